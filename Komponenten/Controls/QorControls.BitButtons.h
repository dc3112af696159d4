#pragma once
#include "Brevant280Export.h"
// The speed button and the bit button of the module forms: captioned by text number or
// field alias at the first paint, taking part in a form controller. The bit button
// forwards its enter and exit to the controller; the speed button never takes the focus.
#include "Komponenten/Z48Control.h"
#include "platform/core/HotKeyText.h"
#include "platform/widgets/TextNrCaption.h"

#include <QPushButton>
#include <QToolButton>
#include <functional>

class BREVANT280_EXPORT TQorSpeedButton : public QToolButton, public ITavrinControl
{
    Q_OBJECT
    Q_INTERFACES(ITavrinControl)
    Q_PROPERTY(int TextNr READ TextNr WRITE SetTextNr)
    Q_PROPERTY(TZ48Control* Z48Control READ GetMyControl WRITE SetMyControl)
    Q_PROPERTY(QString Caption READ text WRITE SetCaption)

public:
    // A stored caption: "&&" a literal "&", "&" before a letter or digit the hot key, any
    // other "&" shown as typed.
    void SetCaption(const QString& caption) { setText(HotKeyText::ToMnemonic(caption)); }
    explicit TQorSpeedButton(QWidget* parent = nullptr);

    int TextNr() const { return m_caption.TextNr(); }
    void SetTextNr(int value) { m_caption.SetTextNr(value); }
    bool CaptionLoaded() const { return m_caption.CaptionLoaded(); }

    void SetMyControl(TZ48Control* value) override { m_link.Set(value); }
    TZ48Control* GetMyControl() const override { return m_link.Get(); }
    void KeyDown(quint16&, Qt::KeyboardModifiers) override {}
    void DoEnter() override {}
    void DoExit() override {}
    void LoadLastValue() override {}
    void SaveLastValue() override {}
    bool isModifiedByUser() override { return false; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    TTextNrCaption m_caption;
    TZ48ControlLink m_link;
};

class BREVANT280_EXPORT TQorButton : public QPushButton, public ITavrinControl
{
    Q_OBJECT
    Q_INTERFACES(ITavrinControl)
    Q_PROPERTY(int TextNr READ TextNr WRITE SetTextNr)
    Q_PROPERTY(TZ48Control* Z48Control READ GetMyControl WRITE SetMyControl)
    Q_PROPERTY(QString Caption READ text WRITE SetCaption)

public:
    // A stored caption: "&&" a literal "&", "&" before a letter or digit the hot key, any
    // other "&" shown as typed.
    void SetCaption(const QString& caption) { setText(HotKeyText::ToMnemonic(caption)); }
    explicit TQorButton(QWidget* parent = nullptr);

    int TextNr() const { return m_caption.TextNr(); }
    void SetTextNr(int value) { m_caption.SetTextNr(value); }
    bool CaptionLoaded() const { return m_caption.CaptionLoaded(); }

    void SetMyControl(TZ48Control* value) override { m_link.Set(value); }
    TZ48Control* GetMyControl() const override { return m_link.Get(); }
    void KeyDown(quint16&, Qt::KeyboardModifiers) override {}
    // The controller first; the button's own enter handler only while it still has the
    // focus (the controller may have moved it).
    void DoEnter() override;
    // The own exit handler, then the controller.
    void DoExit() override;
    void LoadLastValue() override {}
    void SaveLastValue() override {}
    bool isModifiedByUser() override { return false; }

    // Guarded focus: a failure names what keeps the button from taking it.
    void SetFocus();

    std::function<void(QObject* sender)> OnEnter;
    std::function<void(QObject* sender)> OnExit;

protected:
    void paintEvent(QPaintEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    TTextNrCaption m_caption;
    TZ48ControlLink m_link;
    bool m_inside = false;
};

namespace QorControlsButtons {
// The caption rule of both buttons: a positive text number gives the translated text;
// without one the caption becomes its field alias, except in the symbol font "Marlett",
// whose characters are pictures.
BREVANT280_EXPORT void LoadButtonCaption(QAbstractButton* button, int textNr);
} // namespace QorControlsButtons
