#pragma once
#include "Brevant280Export.h"
// The unbound memo and the rich-text edit of module forms. The memo takes part in the
// form controller's enter, exit and change handling.
#include "Komponenten/Z48Control.h"

#include <QPlainTextEdit>
#include <QTextEdit>
#include <functional>

class BREVANT280_EXPORT TQorMemo : public QPlainTextEdit, public ITavrinControl
{
    Q_OBJECT
    Q_INTERFACES(ITavrinControl)
    Q_PROPERTY(TZ48Control* Z48Control READ GetMyControl WRITE SetMyControl)

public:
    explicit TQorMemo(QWidget* parent = nullptr);
    ~TQorMemo() override;

    std::function<void(QObject* sender)> OnChange;
    // Guarded focus: a failure carries the focus diagnosis.
    void SetFocus();

    void SetMyControl(TZ48Control* value) override { m_link.Set(value); }
    TZ48Control* GetMyControl() const override { return m_link.Get(); }
    void KeyDown(quint16&, Qt::KeyboardModifiers) override {}
    // TavrinEnter / TavrinExit; an abort stays silent, other errors get the step
    // "<full name>.DoEnter" or ".DoExit".
    void DoEnter() override;
    void DoExit() override;
    void LoadLastValue() override {}
    void SaveLastValue() override {}
    bool isModifiedByUser() override { return false; }

protected:
    // TavrinChange, then OnChange.
    virtual void DoChange();
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    TZ48ControlLink m_link;
    bool m_inside = false;
};

class BREVANT280_EXPORT TQorRichEdit : public QTextEdit
{
    Q_OBJECT

public:
    explicit TQorRichEdit(QWidget* parent = nullptr);
    void SetFocus();
};
