#pragma once
// The single-line edit controls of the module forms: TQorEdit (unbound, upper case by
// default, with a numeric mode) and TQorDBEdit (bound to a field). Both forward their
// focus and changes to the form controller, remember their last value per user (F5
// reloads it), insert keyboard-shortcut texts and can open the fast-search popup.
#include "Brevant280Export.h"
#include "Komponenten/TavrinUtils.Colors.h"
#include "Komponenten/UFastSearch.h"
#include "Komponenten/Z48Control.h"
#include "platform/core/Decimal.h"
#include "platform/widgets/FieldDataLink.h"
#include "platform/widgets/KitEdit.h"

#include <QPointer>
#include <optional>

class TQorTimer;
class TServSQL2;
class TFormFastSearch;

enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

// What both text edits share: the controller link, the look, the enter/exit/key cycle and
// the fast-search popup. Not registered on its own.
class BREVANT280_EXPORT TQorCustomTextEdit : public TKitEdit,
                                             public ITavrinControl,
                                             public ITavrinControlIsDisabled,
                                             public IFastSearchTarget
{
    Q_OBJECT
    Q_INTERFACES(ITavrinControl ITavrinControlIsDisabled IFastSearchTarget)
    Q_PROPERTY(TZ48Control* Z48Control READ GetMyControl WRITE SetMyControl)
    Q_PROPERTY(int CharCase READ CharCase WRITE SetCharCase)
    Q_PROPERTY(bool ReadOnly READ isReadOnly WRITE setReadOnly)
    Q_PROPERTY(int FontSize READ FontSize WRITE SetFontSize)
    Q_PROPERTY(bool FontBold READ FontBold WRITE SetFontBold)
    Q_PROPERTY(bool OnEnterAssigned READ OnEnterAssigned)

public:
    explicit TQorCustomTextEdit(QWidget* parent = nullptr);
    ~TQorCustomTextEdit() override;

    // ITavrinControl
    void KeyDown(quint16& key, Qt::KeyboardModifiers shift) override;
    void SetMyControl(TZ48Control* value) override { m_link.Set(value); }
    TZ48Control* GetMyControl() const override { return m_link.Get(); }
    void DoEnter() override;
    void DoExit() override;
    void LoadLastValue() override;
    void SaveLastValue() override;
    bool isModifiedByUser() override { return text() != m_textAtEnter; }
    // ITavrinControlIsDisabled
    void SetDisabled() override;
    bool GetDisabled() override;
    bool GetEnabled() override { return isEnabled(); }
    void SetEnabled(bool value) override { setEnabled(value); }
    bool GetEnabledSetEnabled_And_PropertyEnabled_Implemented_Check() override { return true; }
    // IFastSearchTarget
    void FastSearchPicked(const QString& text) override;

    int CharCase() const { return m_charCase; }
    void SetCharCase(int value);
    int FontSize() const { return m_fontSize; }
    void SetFontSize(int value);
    bool FontBold() const { return m_fontBold; }
    void SetFontBold(bool value);
    bool IsPassword() const { return echoMode() != QLineEdit::Normal; }

    // The text typed and not yet posted.
    QString GetTextCurrent() const { return text(); }
    virtual void SetTextCurrent(const QString& value);
    void SetFocusSelectAll_Error(int errorTxtNr, bool doException);
    // The guarded focus: a failure names the hidden or disabled parent.
    void SetFocus();

    // The control's own OnEnter and OnChange events (Sender: the controller or the edit).
    std::function<void(QObject* sender)> OnEnter;
    std::function<void(QObject* sender)> OnChange;
    bool OnEnterAssigned() const { return bool(OnEnter); }
    Q_INVOKABLE void FireOnEnter(QObject* sender)
    {
        if (OnEnter)
            OnEnter(sender);
    }

    // Fast search.
    QString FastSearchSQL;
    QString FastSearchFilter;
    TServSQL2* FastSearchQuery = nullptr;
    TFormFastSearch* FastSearchForm = nullptr;
    TQorTimer* FastF2Timer() const { return m_timer; }
    // The refresh: runs the look-up and shows or hides the popup.
    void DoFastF2Timer();
    // Clock of the memo-style guards and tests: none here, but the refresh can be driven.
    QString OldFastF2Filter() const { return m_oldFastF2Filter; }

protected:
    // The class name used in messages and call paths.
    virtual QString ClassLabel() const = 0;
    // The maximum length for padding (field size or MaxLength); 0 for none.
    virtual int PadLength() const = 0;
    virtual void PostPending() {}
    virtual bool KeyHandlingActive() const { return true; }
    virtual bool KeyUpActive() const = 0;
    virtual void AfterKeyUp(int vk) { (void)vk; }
    virtual void DoChange();
    // The value the last-value store keeps (the text; the bound edit: its editing value).
    virtual void WriteLoadedValue(const QString& value);
    bool FastSearchVisible() const;
    void KeyUp(quint16& key, Qt::KeyboardModifiers shift);
    void InitFastSearch();
    void HideFastSearch();
    void restartTimer();
    void navigate(int vk);

    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

    QString m_textAtEnter;
    QString m_oldFastF2Filter;
    bool m_inside = false;
    bool m_exiting = false;
    // Set while the edit changes its own text (numeric clean-up).
    bool m_selfChange = false;

private:
    TZ48ControlLink m_link;
    TQorTimer* m_timer = nullptr;
    int m_charCase = ecNormal;
    int m_fontSize = 0;
    bool m_fontBold = false;
};

class BREVANT280_EXPORT TQorEdit : public TQorCustomTextEdit
{
    Q_OBJECT
    Q_PROPERTY(bool _Numeric READ Numeric WRITE SetNumeric)
    Q_PROPERTY(int _NumDigits READ NumDigits WRITE SetNumDigits)
    Q_PROPERTY(int MaxLength READ maxLength WRITE setMaxLength)
    Q_PROPERTY(QString PasswordChar READ PasswordChar WRITE SetPasswordChar)

public:
    explicit TQorEdit(QWidget* parent = nullptr);

    bool Numeric() const { return m_numeric; }
    void SetNumeric(bool value);
    int NumDigits() const { return m_numDigits; }
    void SetNumDigits(int value);
    // The number as text holds it, exactly; zero for an empty text or one that is no number.
    TDecimal NumericDecimal() const;
    // Writes the number: with _NumDigits <= 0 its shortest decimal text, else rounded (half
    // away from zero) to _NumDigits decimals; the locale's decimal separator.
    void SetNumericDecimal(const TDecimal& value);
    // The double view of the same number.
    double NumericValue() const;
    void SetNumericValue(double value);
    qint64 NumericValueInt() const;
    void SetNumericValueInt(qint64 value);
    // "" for none.
    QString PasswordChar() const { return m_passwordChar; }
    void SetPasswordChar(const QString& value);
    bool IsEmpty(bool numericZeroIsEmpty = false) const;
    void SetTextCurrent(const QString& value) override;
    // Set while a form is being read: setters only store.
    bool Loading = false;

    // Reads a typed number: an optional leading "-", digits and one "," or "." as decimal
    // separator. ok false for anything else.
    static double ParseNumber(const QString& text, bool& ok);
    // The same, exactly.
    static std::optional<TDecimal> ParseDecimal(const QString& text);

protected:
    QString ClassLabel() const override { return QStringLiteral("TQorEdit"); }
    int PadLength() const override;
    bool KeyUpActive() const override { return FastSearchForm != nullptr; }
    void DoChange() override;
    void PostPending() override;
    void WriteLoadedValue(const QString& value) override;

private:
    bool normaliseNumber();
    bool m_numeric = false;
    int m_numDigits = 0;
    QString m_passwordChar;
};

class BREVANT280_EXPORT TQorDBEdit : public TQorCustomTextEdit, public IQorFilledStateEdit
{
    Q_OBJECT
    Q_INTERFACES(IQorFilledStateEdit)
    Q_PROPERTY(TDataSource* DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(bool _IgnoreOnFilledComponentPage__Check MEMBER IgnoreOnFilledComponentPage__Check)

public:
    explicit TQorDBEdit(QWidget* parent = nullptr);
    ~TQorDBEdit() override;

    TDataSource* DataSource() const { return m_dataLink.DataSource(); }
    // Sets the source; an empty DataField then becomes the component's own name.
    void SetDataSource(TDataSource* source);
    QString DataField() const { return m_dataLink.FieldName(); }
    void SetDataField(const QString& name) { m_dataLink.SetFieldName(name); }
    TField* Field() const { return m_dataLink.Field(); }
    TFieldDataLink& DataLink() { return m_dataLink; }
    bool IgnoreOnFilledComponentPage__Check = false;
    bool BeepOnEnter = false;

    // Takes part in the filled-state test of its page.
    TDataSource* FilledStateDataSource() const override { return DataSource(); }
    QString FilledStateFieldName() const override { return DataField(); }
    bool IgnoreOnFilledComponentPage() const override { return IgnoreOnFilledComponentPage__Check; }

    void SetTextCurrent(const QString& value) override;
    bool PostEditValue() override;

protected:
    QString ClassLabel() const override { return QStringLiteral("TQorDBEdit"); }
    int PadLength() const override;
    void PostPending() override { PostEditValue(); }
    bool KeyHandlingActive() const override { return DataSource() != nullptr; }
    bool KeyUpActive() const override { return DataSource() && DataSource()->AutoEdit(); }
    void AfterKeyUp(int vk) override;
    void WriteLoadedValue(const QString& value) override;
    void mousePressEvent(QMouseEvent* e) override;

    // The text the edit shows for a field (decimal numbers with the locale's separator).
    static QString FieldText(const TField* f);

private:
    void showField();
    TFieldDataLink m_dataLink{this};
    bool m_showing = false;
};
