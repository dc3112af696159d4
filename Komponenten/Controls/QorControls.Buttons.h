#pragma once
#include "Brevant280Export.h"
// The button of module forms: caption by text number (or the field alias of the designed
// caption) worked out at the first paint after a change, ready-made OK and Abort kinds,
// a guard against nested clicks, and enter and exit through the form controller.
#include "Komponenten/Z48Control.h"
#include "platform/ui/Graphics.h"

#include <QPointer>
#include <QPushButton>
#include <QVariant>
#include <functional>

enum TOkAbortKind { bkCB2None, bkCB2OkBt, bkCB2AbortBt };

class BREVANT280_EXPORT TQorButton2 : public QPushButton, public ITavrinControl
{
    Q_OBJECT
    Q_INTERFACES(ITavrinControl)
    Q_PROPERTY(int TextNr READ TextNr WRITE SetTextNr)
    Q_PROPERTY(int _OkAbortKind READ OkAbortKindInt WRITE SetOkAbortKindInt)
    Q_PROPERTY(QVariant DataValue MEMBER DataValue)
    Q_PROPERTY(int ModalResult MEMBER ModalResult)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(bool ParentFont MEMBER ParentFont)
    Q_PROPERTY(TZ48Control* Z48Control READ GetMyControl WRITE SetMyControl)

public:
    explicit TQorButton2(QWidget* parent = nullptr);
    ~TQorButton2() override;

    int TextNr() const { return m_textNr; }
    // Negative numbers become 0; the caption is worked out again at the next paint.
    void SetTextNr(int value);
    TOkAbortKind OkAbortKind() const { return m_kind; }
    void SetOkAbortKind(TOkAbortKind kind);
    int OkAbortKindInt() const { return int(m_kind); }
    void SetOkAbortKindInt(int kind) { SetOkAbortKind(TOkAbortKind(kind)); }
    QVariant DataValue;
    // The form's modal result after a click (0: none).
    int ModalResult = 0;
    bool ParentFont = false;
    TImageList* Images() const { return m_images.data(); }
    void SetImages(TImageList* images);
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);
    bool CaptionLoaded() const { return m_captionLoaded; }
    // The look the designer forces (1: standard); kept as a value.
    int LookAndFeelKind = 0;
    // The font is stored only for symbol buttons ("Marlett").
    bool IsFontStored() const;

    // The click as the user makes it: refused while a click of this button runs; errors
    // travel on with the step "<full name>.Click: Owner=... OwnerForm=...".
    virtual void Click();
    std::function<void(QObject* sender)> OnClick;
    // Guarded focus: a failure carries the focus diagnosis.
    void SetFocus();

    void SetMyControl(TZ48Control* value) override { m_link.Set(value); }
    TZ48Control* GetMyControl() const override { return m_link.Get(); }
    void KeyDown(quint16&, Qt::KeyboardModifiers) override {}
    void DoEnter() override;
    void DoExit() override;
    void LoadLastValue() override {}
    void SaveLastValue() override {}
    bool isModifiedByUser() override { return false; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void loadCaption();
    void applyImage();

    TZ48ControlLink m_link;
    int m_textNr = 0;
    TOkAbortKind m_kind = bkCB2None;
    bool m_captionLoaded = false;
    bool m_clicking = false;
    QPointer<TImageList> m_images;
    int m_imageIndex = -1;
};
