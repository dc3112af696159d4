/*
 * Implements editors that exchange their content as a QVariant, where null means no value,
 * together with a calculator and a navigation button bar. The editors signal Committed when the
 * user takes a value and Cancelled when an edit is given up, so a host can treat them alike. The
 * lookup combo copies its rows from a dataset and keeps the keys beside them. The calculator is a
 * plain state machine fed one character at a time; its edit mirrors the display and posts the
 * result on "=". The navigator bar only reports which button was clicked and moves no dataset
 * itself.
 */
#include "platform/widgets/KitControls.h"

#include "platform/core/Decimal.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/ui/EventBoundary.h"

#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QSizeGrip>
#include <QStyle>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>

namespace {

// Enter commits and Escape cancels; the key stays unhandled so a host (a grid) moves on.
template <class Editor>
bool CommitOrCancelKey(Editor* editor, QKeyEvent* e)
{
    // A true result tells the caller that the key is dealt with and the base class must not see
    // it.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        Q_EMIT editor->Committed(editor->EditValue());
    else if (e->key() == Qt::Key_Escape)
        Q_EMIT editor->Cancelled();
    else
        return false;
    e->ignore();
    return true;
}

} // namespace

// ---------------------------------------------------------------- TCheckEdit

TCheckEdit::TCheckEdit(QWidget* parent)
    : QCheckBox(parent)
{
}

QVariant TCheckEdit::EditValue() const
{
    // The middle state counts as null only while AllowNull is set.
    if (AllowNull && checkState() == Qt::PartiallyChecked)
        return {};
    return isChecked() ? ValueChecked : ValueUnchecked;
}

void TCheckEdit::SetEditValue(const QVariant& value)
{
    if (value.isNull() || !value.isValid()) {
        setTristate(AllowNull);
        setCheckState(AllowNull ? Qt::PartiallyChecked : Qt::Unchecked);
        return;
    }
    bool on = value == ValueChecked;
    // A value that matches neither configured value is judged by toBool. With "J" and "N"
    // configured, the text "0" clears the box, while "X" ticks it, as Qt takes other non-empty
    // text for true.
    if (!on && value != ValueUnchecked)
        on = value.toBool();
    setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void TCheckEdit::keyPressEvent(QKeyEvent* e)
{
    if (CommitOrCancelKey(this, e))
        return;
    QCheckBox::keyPressEvent(e);
}

// ---------------------------------------------------------------- TPickCombo

TPickCombo::TPickCombo(QWidget* parent)
    : QComboBox(parent)
{
    setEditable(true);
    // Without this, Enter would add the typed text to the list as a new item.
    setInsertPolicy(QComboBox::NoInsert);
}

QVariant TPickCombo::EditValue() const
{
    // An empty edit counts as null, so an empty string is never returned as a value.
    return currentText().isEmpty() ? QVariant() : QVariant(currentText());
}

void TPickCombo::SetEditValue(const QVariant& value)
{
    setEditText(value.isNull() ? QString() : value.toString());
}

void TPickCombo::SetBackground(const QColor& color)
{
    m_background = color;
    QPalette p = palette();
    p.setColor(QPalette::Base, color);
    setPalette(p);
    if (lineEdit())
        lineEdit()->setPalette(p);
}

void TPickCombo::showPopup()
{
    QComboBox::showPopup();
    Q_EMIT DroppedDown();
    // Qt drops no empty list down; a handler of the drop-down may just have filled it.
    if (!view()->isVisible() && count() > 0)
        QComboBox::showPopup();
}

void TPickCombo::hidePopup()
{
    QComboBox::hidePopup();
    Q_EMIT ClosedUp();
}

void TPickCombo::keyPressEvent(QKeyEvent* e)
{
    if (CommitOrCancelKey(this, e))
        return;
    QComboBox::keyPressEvent(e);
}

// ---------------------------------------------------------------- TLookupCombo

TLookupCombo::TLookupCombo(QWidget* parent)
    : QComboBox(parent)
{
    setEditable(false);
    auto* model = new QStandardItemModel(this);
    setModel(model);
    m_view = new QTableView(this);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->verticalHeader()->hide();
    m_view->setShowGrid(false);
    setView(m_view);
    // Qt sends activated for a user's choice even when the same row is picked again. Committed
    // therefore goes out each time, while selectRow signals EditValueChanged only for a new key.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int row) {
        selectRow(row);
        Q_EMIT Committed(m_key);
    });
}

TLookupCombo::~TLookupCombo() = default;

void TLookupCombo::SetListSource(TDataSource* source)
{
    m_source = source;
    RefreshList();
}

void TLookupCombo::SetKeyFieldName(const QString& name)
{
    m_keyField = name;
    RefreshList();
}

void TLookupCombo::SetListFieldName(const QString& names)
{
    m_listFields = names;
    RefreshList();
}

bool TLookupCombo::HeaderVisible() const
{
    return !m_view->horizontalHeader()->isHidden();
}

void TLookupCombo::SetHeaderVisible(bool on)
{
    m_view->horizontalHeader()->setVisible(on);
}

void TLookupCombo::RefreshList()
{
    auto* model = static_cast<QStandardItemModel*>(this->model());
    // Clearing and refilling the model moves the current index; the blocker keeps the combo from
    // reporting those moves as changes.
    const QSignalBlocker block(this);
    model->clear();
    m_keys.clear();
    TDataSet* ds = m_source ? m_source->DataSet() : nullptr;
    const QStringList fields = m_listFields.split(u';', Qt::SkipEmptyParts);
    // With no open dataset or incomplete field names the list stays empty, but m_key is kept, so a
    // later refresh can select its row again.
    if (!ds || !ds->Active() || fields.isEmpty() || m_keyField.isEmpty()) {
        setCurrentIndex(-1);
        return;
    }
    model->setColumnCount(int(fields.size()));
    for (int c = 0; c < fields.size(); ++c)
        model->setHorizontalHeaderItem(c, new QStandardItem(ds->FieldByName(fields[c])->DisplayLabel()));
    // The rows are read by moving the dataset's own cursor. The bookmark brings it back
    // afterwards, and disabled controls do not follow the walk.
    const TBookmark mark = ds->GetBookmark();
    ds->DisableControls();
    try {
        for (ds->First(); !ds->Eof(); ds->Next()) {
            QList<QStandardItem*> row;
            for (const QString& f : fields)
                row << new QStandardItem(ds->FieldByName(f)->DisplayText());
            model->appendRow(row);
            // m_keys runs parallel to the model: entry n is the key of row n. Both must be filled
            // in the same pass, or a choice would yield the wrong key.
            m_keys << ds->FieldByName(m_keyField)->Value();
        }
        if (ds->BookmarkValid(mark))
            ds->GotoBookmark(mark);
    } catch (...) {
        // The disable must be undone on this path too, or an error while reading would leave the
        // dataset's controls switched off.
        ds->EnableControls();
        throw;
    }
    ds->EnableControls();
    // A key that is not in the list gives -1, so nothing is shown as selected while m_key keeps
    // its value.
    setCurrentIndex(int(m_keys.indexOf(m_key)));
}

void TLookupCombo::SetEditValue(const QVariant& key)
{
    // The key is stored even when no row has it, so it may be set before the list is filled;
    // RefreshList then finds the row. Setting it from code emits no signal.
    m_key = key;
    const QSignalBlocker block(this);
    setCurrentIndex(key.isNull() ? -1 : int(m_keys.indexOf(key)));
}

void TLookupCombo::selectRow(int row)
{
    // A row outside the list, such as -1, yields an invalid variant and so a null key.
    const QVariant key = m_keys.value(row);
    // Nullness is compared separately because a typed null can equal the default value of its
    // type. Going from a null integer key to key 0 thus still counts as a change.
    if (key == m_key && key.isNull() == m_key.isNull())
        return;
    m_key = key;
    Q_EMIT EditValueChanged();
}

void TLookupCombo::wheelEvent(QWheelEvent* e)
{
    if (!MouseWheelSelects) {
        // An ignored wheel event goes on to the parent, so a form can scroll while the pointer is
        // over the combo.
        e->ignore();
        return;
    }
    const int before = currentIndex();
    QComboBox::wheelEvent(e);
    // If the activated handler has already taken the row over, selectRow finds the same key and
    // signals nothing twice.
    if (currentIndex() != before)
        selectRow(currentIndex());
}

QSizeGrip* TLookupCombo::SizeGrip() const
{
    return m_grip.data();
}

QWidget* TLookupCombo::DropDownWindow() const
{
    return view() ? view()->parentWidget() : nullptr;
}

void TLookupCombo::showPopup()
{
    // Set before the popup opens, so that its layout already takes the wider list into account.
    if (DropDownWidth > 0)
        view()->setMinimumWidth(DropDownWidth);
    QComboBox::showPopup();
    QWidget* window = DropDownWindow();
    if (!Sizeable || !window)
        return;
    // The grip is created at the first sizeable drop-down as a child of the popup window and
    // reused later. The filter on the window keeps the grip in its corner, the one on the grip
    // notices the end of a drag.
    if (!m_grip) {
        m_grip = new QSizeGrip(window);
        m_grip->setObjectName(QStringLiteral("DropDownSizeGrip"));
        m_grip->installEventFilter(this);
        window->installEventFilter(this);
    }
    // The combo places its list anew on every drop-down; the user's size wins over that.
    if (m_userSize.isValid())
        window->resize(m_userSize);
    m_grip->show();
    placeGrip();
}

void TLookupCombo::hidePopup()
{
    QComboBox::hidePopup();
}

void TLookupCombo::placeGrip()
{
    QWidget* window = DropDownWindow();
    if (!m_grip || !window)
        return;
    // No layout manages the grip, so it is pinned to the bottom right corner by hand. In a window
    // of 200 by 150 with a hint of 16 by 16 it lands at 184, 134.
    const QSize hint = m_grip->sizeHint();
    m_grip->setGeometry(window->width() - hint.width(), window->height() - hint.height(), hint.width(), hint.height());
    m_grip->raise();
}

bool TLookupCombo::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == DropDownWindow() && e->type() == QEvent::Resize)
        placeGrip();
    // Letting go of the grip ends the user's resize: that size is kept.
    if (watched == m_grip && e->type() == QEvent::MouseButtonRelease && DropDownWindow())
        m_userSize = DropDownWindow()->size();
    // Both events are only observed here and still reach their target, so resizing itself works as
    // usual.
    return QComboBox::eventFilter(watched, e);
}

void TLookupCombo::keyPressEvent(QKeyEvent* e)
{
    // Escape is taken before the base class sees it and left ignored, so the host can react as
    // well.
    if (e->key() == Qt::Key_Escape) {
        Q_EMIT Cancelled();
        e->ignore();
        return;
    }
    // Arrow keys and typing a first letter can move the index inside the base class; comparing
    // before and after catches each such move.
    const int before = currentIndex();
    QComboBox::keyPressEvent(e);
    if (currentIndex() != before)
        selectRow(currentIndex());
}

// ---------------------------------------------------------------- TMemoPopup

TMemoPopup::TMemoPopup(QWidget* parent)
    : TKitEdit(parent)
{
    setReadOnly(true);
    AddButton(QIcon(), QStringLiteral("Text bearbeiten"));
    // A slot must not let an error through Qt: a missing window is reported by the boundary.
    connect(this, &TKitEdit::ButtonClicked, this, [this](int) { EventBoundary::Run([this] { OpenWindow(); }); });
}

bool TMemoPopup::OpenWindow()
{
    if (!Editor)
        throw Exception(QStringLiteral("TMemoPopup: kein Memofenster eingerichtet"));
    // The editor works on a local copy. If it returns false, the copy is dropped and the value
    // stays as it was.
    QString text = MemoText();
    if (!Editor(text, false)) {
        Q_EMIT Cancelled();
        return false;
    }
    SetModifiedAfterEnter(true);
    // Text emptied in the window is stored as null, not as an empty string.
    SetEditValue(text.isEmpty() ? QVariant() : QVariant(text));
    Q_EMIT Committed(EditValue());
    return true;
}

QString TMemoPopup::ValueToText(const QVariant& value, bool) const
{
    // "Zeile 1\nZeile 2" shows as "Zeile 1"; the rest is reachable only through the window.
    return value.toString().section(u'\n', 0, 0);
}

QVariant TMemoPopup::TextToValue(const QString&, bool& ok) const
{
    // The edit shows only the first line: the value is kept whole.
    ok = true;
    return EditValue();
}

void TMemoPopup::mouseDoubleClickEvent(QMouseEvent*)
{
    try {
        OpenWindow();
    } catch (...) {
    }
}

// ---------------------------------------------------------------- TCalculator

namespace {
// Reads calculator or edit text with either separator. Nothing, or a separator alone, counts as 0,
// and "5," is completed to "5.0" before parsing. Other text that does not parse gives no value,
// which callers must check.
std::optional<TDecimal> dec(const QString& s)
{
    QString t = s;
    t.replace(u',', u'.');
    if (t.isEmpty() || t == QLatin1String("."))
        return TDecimal::Parse(QStringView(u"0"));
    if (t.endsWith(u'.'))
        t += u'0';
    return TDecimal::Parse(QStringView(t));
}
} // namespace

void TCalculator::Clear()
{
    m_entry.clear();
    m_acc.clear();
    m_op = QChar();
    m_error = false;
    // Fresh means that the next digit starts a new entry instead of extending the one shown.
    m_fresh = true;
}

void TCalculator::SetValue(const QVariant& value)
{
    // Clear leaves the entry fresh, so a loaded value is replaced by a digit but continued by an
    // operator. With 12 loaded, "5" shows 5, while "+5=" gives 17.
    Clear();
    if (!value.isNull())
        m_entry = value.toString();
}

// Folds the entry into the accumulator with the operator typed before it. There is no precedence:
// "2+3*4=" first makes 5 at the "*" and then 20.
void TCalculator::apply()
{
    const auto b = dec(m_entry);
    if (!b) {
        m_error = true;
        return;
    }
    // With no pending operator or no left operand, the entry itself becomes the left operand.
    if (m_op.isNull() || m_acc.isEmpty()) {
        m_acc = b->ToString();
        return;
    }
    // Dereferenced without a check because m_acc is only ever filled from TDecimal::ToString.
    const TDecimal a = *dec(m_acc);
    TDecimal r;
    switch (m_op.unicode()) {
    case '+': r = a + *b; break;
    case '-': r = a - *b; break;
    case '*': r = a * *b; break;
    case '/':
        if (b->ToDouble() == 0) {
            m_error = true;
            return;
        }
        // The kit's decimals do not divide; 15 significant digits are kept.
        r = TDecimal::FromDouble(a.ToDouble() / b->ToDouble());
        break;
    default: r = *b;
    }
    m_acc = r.ToString();
}

bool TCalculator::Key(QChar key)
{
    if (key == u'C' || key == u'c') {
        Clear();
        return true;
    }
    // After an error, such as a division by zero, every key but C is refused.
    if (m_error)
        return false;
    if (key.isDigit() || key == u',' || key == u'.') {
        // This comes before the separator test, so a separator typed after a result starts a new
        // number instead of being dropped because the old one had one.
        if (m_fresh) {
            m_entry.clear();
            m_fresh = false;
        }
        // A second separator changes nothing but is reported as handled.
        if ((key == u',' || key == u'.') && (m_entry.contains(u'.') || m_entry.contains(u',')))
            return true;
        // The entry is kept with a dot, and Display turns it into a comma.
        m_entry += key == u',' ? u'.' : key;
        return true;
    }
    if (key == u'+' || key == u'-' || key == u'*' || key == u'/' || key == u'=') {
        // An operator that directly follows another only replaces it, since no new operand was
        // typed: "5+*3=" gives 15. With an empty accumulator the shown entry is still taken over,
        // which lets a calculation go on from a result or a loaded value.
        if (!m_fresh || m_acc.isEmpty())
            apply();
        m_entry = m_acc;
        m_op = key == u'=' ? QChar() : key;
        // The result stays in the entry alone. A following operator picks it up from there, and a
        // digit begins a new calculation.
        if (key == u'=')
            m_acc.clear();
        m_fresh = true;
        return true;
    }
    return false;
}

void TCalculator::Keys(const QString& keys)
{
    for (QChar k : keys)
        Key(k);
}

QString TCalculator::Display() const
{
    if (m_error)
        return QStringLiteral("Fehler");
    QString s = m_entry.isEmpty() ? QStringLiteral("0") : m_entry;
    return s.replace(u'.', u',');
}

QVariant TCalculator::Value() const
{
    // Null stands for an error here, whereas an empty entry yields 0.
    if (m_error)
        return {};
    const auto d = dec(m_entry);
    return d ? QVariant::fromValue(*d) : QVariant();
}

// ---------------------------------------------------------------- TCalcEdit

TCalcEdit::TCalcEdit(QWidget* parent)
    : TKitEdit(parent)
{
    setAlignment(Qt::AlignRight);
    AddButton(QIcon(), QStringLiteral("Rechner"));
    connect(this, &TKitEdit::ButtonClicked, this, [this](int) { DroppedDown() ? CloseUp() : void(DropDown()); });
}

QString TCalcEdit::valueAsCalcText() const
{
    const QVariant v = EditValue();
    if (v.isNull())
        return {};
    // The calculator text uses a dot whatever the value's type, so other types have their comma
    // replaced.
    return v.metaType() == QMetaType::fromType<TDecimal>() ? v.value<TDecimal>().ToString()
                                                           : v.toString().replace(u',', u'.');
}

void TCalcEdit::ensurePopup()
{
    // The popup is built on first use and then kept, which also keeps the button connections from
    // being made twice.
    if (m_popup)
        return;
    m_popup = new QFrame(this, Qt::Popup);
    m_popup->setObjectName(QStringLiteral("CalculatorPopup"));
    m_popup->setFrameShape(QFrame::Box);
    m_popup->installEventFilter(this);
    auto* grid = new QGridLayout(m_popup);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(1);
    // Each string is one row of the keypad and each character one button. The same character
    // serves as label, object name suffix and calculator key.
    static const char* rows[] = {"C", "789/", "456*", "123-", "0,=+"};
    for (int r = 0; r < 5; ++r) {
        const QString keys = QString::fromLatin1(rows[r]);
        for (int c = 0; c < keys.size(); ++c) {
            const QChar key = keys[c];
            auto* b = new QToolButton(m_popup);
            b->setObjectName(QStringLiteral("Key_") + key);
            b->setText(key);
            // Without focus on the buttons, typed keys arrive at the popup frame, where
            // eventFilter turns them into calculator keys.
            b->setFocusPolicy(Qt::NoFocus);
            b->setMinimumSize(24, 22);
            connect(b, &QToolButton::clicked, this, [this, key] { PopupKey(key); });
            grid->addWidget(b, r, c);
        }
    }
}

bool TCalcEdit::DroppedDown() const
{
    return m_popup && m_popup->isVisible();
}

bool TCalcEdit::DropDown()
{
    if (isReadOnly() || !isEnabled())
        return false;
    ensurePopup();
    // The keypad goes on from what the edit shows, typed or posted.
    bool ok = true;
    const QVariant typed = TextToValue(text(), ok);
    // Text that is empty or does not parse falls back on the stored value.
    const QString start = ok && !typed.isNull() ? typed.value<TDecimal>().ToString() : valueAsCalcText();
    m_calc.SetValue(start.isEmpty() ? QVariant() : QVariant(start));
    // The size must be settled before the move, which uses the popup's width to line up the right
    // edges. An edit 80 wide with a popup 100 wide puts it 20 to the left of the edit.
    m_popup->adjustSize();
    m_popup->move(mapToGlobal(QPoint(width() - m_popup->width(), height())));
    m_popup->show();
    return true;
}

void TCalcEdit::CloseUp()
{
    if (m_popup && m_popup->isVisible())
        m_popup->hide();
}

void TCalcEdit::PopupKey(QChar key)
{
    if (!m_calc.Key(key))
        return;
    // Each accepted key is mirrored in the edit as unposted text; only "=" goes on to post it.
    SetEditingText(m_calc.Display());
    SetModifiedAfterEnter(true);
    if (key != u'=')
        return;
    // If posting fails, the popup stays open and nothing is committed.
    if (PostEditValue()) {
        CloseUp();
        Q_EMIT Committed(EditValue());
    }
}

bool TCalcEdit::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_popup && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Escape) {
            // Nothing taken: the edit shows its value again.
            CloseUp();
            SetErrorShown(false);
            RefreshText();
            SetModifiedAfterEnter(false);
            return true;
        }
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            PopupKey(u'=');
            return true;
        }
        // Both keys clear the whole calculation, not just the last digit.
        if (k->key() == Qt::Key_Delete || k->key() == Qt::Key_Backspace) {
            PopupKey(u'C');
            return true;
        }
        // Any other single character is offered to the calculator and consumed, even when the
        // calculator has no use for it.
        if (k->text().size() == 1) {
            PopupKey(k->text()[0]);
            return true;
        }
    }
    return TKitEdit::eventFilter(watched, e);
}

void TCalcEdit::keyPressEvent(QKeyEvent* e)
{
    // Alt+Down and F4 drop the keypad down, as a drop-down edit does.
    if ((e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier)) || e->key() == Qt::Key_F4) {
        DropDown();
        return;
    }
    TKitEdit::keyPressEvent(e);
}

// Feeds the keys without opening the popup. Unlike DropDown it starts from the stored value, not
// from text being typed: with 10 stored, "+5=" posts 15. Each "=" posts; without one the result
// only stands in the edit.
void TCalcEdit::CalcKeys(const QString& keys)
{
    const QVariant v = EditValue();
    QString start;
    if (!v.isNull())
        start = v.metaType() == QMetaType::fromType<TDecimal>() ? v.value<TDecimal>().ToString()
                                                                  : v.toString().replace(u',', u'.');
    m_calc.SetValue(start.isEmpty() ? QVariant() : QVariant(start));
    for (QChar k : keys) {
        m_calc.Key(k);
        SetEditingText(m_calc.Display());
        if (k == u'=') {
            SetModifiedAfterEnter(true);
            if (PostEditValue())
                Q_EMIT Committed(EditValue());
        }
    }
}

QVariant TCalcEdit::TextToValue(const QString& text, bool& ok) const
{
    ok = true;
    // Blank text is a valid null. Text that does not parse also returns null, so the caller has to
    // look at ok to tell them apart.
    if (text.trimmed().isEmpty())
        return {};
    const auto d = dec(text.trimmed());
    ok = d.has_value();
    return ok ? QVariant::fromValue(*d) : QVariant();
}

QString TCalcEdit::ValueToText(const QVariant& value, bool) const
{
    if (value.isNull())
        return {};
    const QString s = value.canConvert<TDecimal>() && value.metaType() == QMetaType::fromType<TDecimal>()
        ? value.value<TDecimal>().ToString()
        : value.toString();
    // The counterpart of dec: 12.5 is shown as "12,5" and read back as 12.5.
    return QString(s).replace(u'.', u',');
}

// ---------------------------------------------------------------- TNavigatorBar

QString TNavigatorBar::KindName(TNavigateBtn kind)
{
    // The kind indexes this table directly, so its order must follow TNavigateBtn. The same holds
    // for the hints and the glyphs; a new kind needs an entry in each.
    static const char* names[] = {"nbFirst", "nbPrior", "nbNext", "nbLast", "nbInsert", "nbDelete",
        "nbEdit", "nbPost", "nbCancel", "nbRefresh", "nbApplyUpdates", "nbCancelUpdates"};
    return QString::fromLatin1(names[kind]);
}

QString TNavigatorBar::DefaultHint(TNavigateBtn kind)
{
    static const char* hints[] = {"Erster Datensatz", "Voriger Datensatz", "Nächster Datensatz",
        "Letzter Datensatz", "Datensatz einfügen", "Datensatz löschen", "Datensatz bearbeiten",
        "Bearbeitung bestätigen", "Bearbeitung abbrechen", "Daten aktualisieren",
        "Aktualisierungen übernehmen", "Aktualisierungen verwerfen"};
    return QString::fromUtf8(hints[kind]);
}

TNavigatorBar::TNavigatorBar(QWidget* parent)
    : QWidget(parent)
{
    static const char* glyphs[] = {"|<", "<", ">", ">|", "+", "-", "^", "✓", "✗", "↻", "✓✓", "✗✗"};
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int k = 0; k < ButtonKinds; ++k) {
        auto* b = new QToolButton(this);
        b->setObjectName(KindName(TNavigateBtn(k)));
        b->setText(QString::fromUtf8(glyphs[k]));
        b->setToolTip(DefaultHint(TNavigateBtn(k)));
        // A click leaves the focus where it was, so the control being edited does not lose it to
        // the bar.
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QToolButton::clicked, this, [this, k] {
            Q_EMIT ButtonClicked(k, QGuiApplication::keyboardModifiers());
        });
        row->addWidget(b);
        m_buttons[k] = b;
        // The update buttons start hidden and appear only when SetVisibleButtons lists them. The
        // test relies on their kinds coming last.
        if (k >= nbApplyUpdates)
            b->hide();
    }
}

void TNavigatorBar::SetVisibleButtons(const QList<TNavigateBtn>& kinds)
{
    // The list is the complete new set: a kind that is not in it gets hidden.
    for (int k = 0; k < ButtonKinds; ++k)
        m_buttons[k]->setVisible(kinds.contains(TNavigateBtn(k)));
}

void TNavigatorBar::SetButtonEnabled(TNavigateBtn kind, bool on)
{
    m_buttons[kind]->setEnabled(on);
}

bool TNavigatorBar::ButtonEnabled(TNavigateBtn kind) const
{
    return m_buttons[kind]->isEnabled();
}

void TNavigatorBar::Click(TNavigateBtn kind, Qt::KeyboardModifiers modifiers)
{
    // Stands in for a user's click with chosen modifiers and is dropped when the button is
    // disabled. Visibility is not tested, so a hidden but enabled button still signals.
    if (m_buttons[kind]->isEnabled())
        Q_EMIT ButtonClicked(kind, modifiers);
}
