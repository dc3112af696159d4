#pragma once
#include "QorPlatformWidgetsExport.h"
// The smaller kit editors: check box, pick combo (editable list of texts), look-up combo
// (rows of a data source, key and list fields, headerless columns), memo popup, calculator
// drop-down and the navigator bar. Each takes and gives a QVariant and signals commit and
// cancel; none knows a form controller.
#include "platform/data/DataSource.h"
#include "platform/widgets/KitEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QWidget>

class QTableView;
class QToolButton;
class TDataSetModel;
class QPlainTextEdit;
class QDialog;
class QFrame;
class QSizeGrip;

class QORPLATFORMWIDGETS_EXPORT TCheckEdit : public QCheckBox
{
    Q_OBJECT

public:
    explicit TCheckEdit(QWidget* parent = nullptr);
    // True/False, null when AllowNull and partially checked.
    QVariant EditValue() const;
    void SetEditValue(const QVariant& value);
    bool AllowNull = false;
    // Values written for checked and unchecked (a field may keep "J"/"N" or 1/0).
    QVariant ValueChecked = true;
    QVariant ValueUnchecked = false;

Q_SIGNALS:
    void Committed(const QVariant& value);
    void Cancelled();

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

class QORPLATFORMWIDGETS_EXPORT TPickCombo : public QComboBox
{
    Q_OBJECT

public:
    explicit TPickCombo(QWidget* parent = nullptr);
    // The text (null for empty).
    QVariant EditValue() const;
    void SetEditValue(const QVariant& value);
    // The background colour (the pick edit turns red at a full list).
    void SetBackground(const QColor& color);
    QColor Background() const { return m_background; }
    void showPopup() override;
    void hidePopup() override;

Q_SIGNALS:
    void Committed(const QVariant& value);
    void Cancelled();
    void DroppedDown();
    void ClosedUp();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    QColor m_background;
};

class QORPLATFORMWIDGETS_EXPORT TLookupCombo : public QComboBox
{
    Q_OBJECT

public:
    explicit TLookupCombo(QWidget* parent = nullptr);
    ~TLookupCombo() override;

    // The list rows: a data source, the key field and the list fields (";" separated; the
    // first one is shown in the edit).
    void SetListSource(TDataSource* source);
    TDataSource* ListSource() const { return m_source; }
    void SetKeyFieldName(const QString& name);
    QString KeyFieldName() const { return m_keyField; }
    void SetListFieldName(const QString& names);
    QString ListFieldName() const { return m_listFields; }
    // The selected key (null for none).
    QVariant EditValue() const { return m_key; }
    void SetEditValue(const QVariant& key);

    bool HeaderVisible() const;
    void SetHeaderVisible(bool on);
    // The drop-down shows a size grip; the size the user gives it is kept for the next
    // drop-down of this combo.
    bool Sizeable = false;
    int DropDownWidth = 0;
    // The drop-down window (the list's container), once it was shown; its grip when sizeable.
    QWidget* DropDownWindow() const;
    QSizeGrip* SizeGrip() const;
    // Turning the wheel over the closed combo switches rows only while set.
    bool MouseWheelSelects = true;
    // Rebuilds the list from the data source.
    void RefreshList();

Q_SIGNALS:
    void EditValueChanged();
    void Committed(const QVariant& value);
    void Cancelled();

protected:
    void wheelEvent(QWheelEvent* e) override;
    void showPopup() override;
    void hidePopup() override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void selectRow(int row);
    void placeGrip();

    QPointer<TDataSource> m_source;
    QString m_keyField, m_listFields;
    QVariant m_key;
    QTableView* m_view = nullptr;
    QList<QVariant> m_keys;
    QPointer<QSizeGrip> m_grip;
    QSize m_userSize; // the drop-down size the user chose, invalid until then
};

// A memo edited in a larger window: the edit shows the first line; the button or a
// double click opens the window; OK commits, Cancel cancels.
class QORPLATFORMWIDGETS_EXPORT TMemoPopup : public TKitEdit
{
    Q_OBJECT

public:
    explicit TMemoPopup(QWidget* parent = nullptr);
    // The whole text (the edit value).
    QString MemoText() const { return EditValue().toString(); }
    // Opens the window; answers whether it was accepted. The answer is injectable so that
    // unattended runs never wait: tests set Editor.
    bool OpenWindow();
    std::function<bool(QString& text, bool readOnly)> Editor;

protected:
    bool KeepsTextAsValue() const override { return false; }
    QString ValueToText(const QVariant& value, bool focused) const override;
    QVariant TextToValue(const QString& text, bool& ok) const override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};

// Calculator arithmetic: keys "0-9 , . + - * / = C" build and evaluate a line exactly
// (decimal numbers, no binary rounding).
class QORPLATFORMWIDGETS_EXPORT TCalculator
{
public:
    // Feeds one key; false when the key means nothing to the calculator.
    bool Key(QChar key);
    void Keys(const QString& keys);
    // The display text (German decimal comma); "Fehler" after a division by zero.
    QString Display() const;
    // The display as a number (null after an error).
    QVariant Value() const;
    void Clear();
    void SetValue(const QVariant& value);

private:
    void apply();

    QString m_entry;    // digits being typed
    QString m_acc;      // accumulated value as decimal text
    QChar m_op;         // pending operator
    bool m_error = false;
    bool m_fresh = true; // next digit starts a new entry
};

// The calculator edit: a number edit whose drop-down button opens a keypad below it. The
// keypad starts from the edit's value; each key shows the calculator's display in the edit;
// "=" (or Enter) takes the result as the value, commits and closes; Escape closes and keeps
// the value the edit had.
class QORPLATFORMWIDGETS_EXPORT TCalcEdit : public TKitEdit
{
    Q_OBJECT

public:
    explicit TCalcEdit(QWidget* parent = nullptr);
    TCalculator& Calculator() { return m_calc; }
    // Runs keys through the calculator and takes its result as the value ("=" commits).
    void CalcKeys(const QString& keys);

    // The keypad: created on the first drop-down; its keys are buttons named "Key_" and the
    // key's character ("Key_7", "Key_+", "Key_=").
    QFrame* Popup() const { return m_popup; }
    bool DroppedDown() const;
    // Opens the keypad below the edit; false for a read-only edit.
    bool DropDown();
    void CloseUp();
    // One key of the keypad, as its button or the keyboard gives it.
    void PopupKey(QChar key);

protected:
    bool KeepsTextAsValue() const override { return false; }
    QVariant TextToValue(const QString& text, bool& ok) const override;
    QString ValueToText(const QVariant& value, bool focused) const override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void ensurePopup();
    QString valueAsCalcText() const;

    TCalculator m_calc;
    QPointer<QFrame> m_popup;
};

// The navigator bar: one button per kind, in the kinds' order.
enum TNavigateBtn {
    nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh,
    nbApplyUpdates, nbCancelUpdates,
};

class QORPLATFORMWIDGETS_EXPORT TNavigatorBar : public QWidget
{
    Q_OBJECT

public:
    explicit TNavigatorBar(QWidget* parent = nullptr);
    static constexpr int ButtonKinds = 12;
    static QString KindName(TNavigateBtn kind);
    // The standard hint of a kind (German).
    static QString DefaultHint(TNavigateBtn kind);
    QToolButton* Button(TNavigateBtn kind) const { return m_buttons[kind]; }
    void SetVisibleButtons(const QList<TNavigateBtn>& kinds);
    void SetButtonEnabled(TNavigateBtn kind, bool on);
    bool ButtonEnabled(TNavigateBtn kind) const;
    // Clicks a button as the user does; the modifiers are those held while clicking.
    void Click(TNavigateBtn kind, Qt::KeyboardModifiers modifiers = {});

Q_SIGNALS:
    void ButtonClicked(int kind, Qt::KeyboardModifiers modifiers);

private:
    QToolButton* m_buttons[ButtonKinds] = {};
};
