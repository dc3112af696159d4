#pragma once
#include "Brevant280Export.h"
// The radio group of module forms: translated captions for the group and each item, and
// optionally the chosen item remembered per user (loaded when the form is loaded, saved
// at every exit).
#include "Komponenten/Z48Control.h"
#include "platform/ui/Component.h"
#include "platform/widgets/RadioGroup.h"

class BREVANT280_EXPORT TQorRadioGroupItem : public TRadioGroupItem
{
    Q_OBJECT
    Q_PROPERTY(int TextNr READ TextNr WRITE SetTextNr)

public:
    explicit TQorRadioGroupItem(QWidget* parent = nullptr);
    int TextNr() const { return m_textNr; }
    // Negative numbers become 0; the caption changes at once.
    void SetTextNr(int value);

private:
    int m_textNr = 0;
};

class BREVANT280_EXPORT TQorRadioGroup : public TRadioGroupBox,
                                         public ITavrinControl,
                                         public Components::IComponentLoaded
{
    Q_OBJECT
    Q_INTERFACES(ITavrinControl)
    Q_PROPERTY(int TextNr READ TextNr WRITE SetTextNr)
    Q_PROPERTY(bool _SaveLastValue MEMBER _SaveLastValue)
    Q_PROPERTY(TZ48Control* Z48Control READ GetMyControl WRITE SetMyControl)

public:
    explicit TQorRadioGroup(QWidget* parent = nullptr);
    ~TQorRadioGroup() override;

    int TextNr() const { return m_textNr; }
    // Negative numbers become 0; the caption changes at once.
    void SetTextNr(int value);
    bool _SaveLastValue = false;
    TQorRadioGroupItem* QorItem(int index) const { return qobject_cast<TQorRadioGroupItem*>(Item(index)); }

    // Outside design time and with _SaveLastValue: the remembered choice.
    void Loaded() override;

    void SetMyControl(TZ48Control* value) override { m_link.Set(value); }
    TZ48Control* GetMyControl() const override { return m_link.Get(); }
    void KeyDown(quint16&, Qt::KeyboardModifiers) override {}
    void DoEnter() override {}
    // TavrinExit; errors get the step "<full name>.DoExit".
    void DoExit() override;
    void LoadLastValue() override;
    void SaveLastValue() override;
    // Remembering on means saving at every exit.
    bool isModifiedByUser() override { return _SaveLastValue; }

protected:
    TRadioGroupItem* CreateItem() override;

private:
    TZ48ControlLink m_link;
    int m_textNr = 0;
    QMetaObject::Connection m_focusWatch;
};
