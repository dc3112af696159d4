/*
 * Keeps an editable combo box, its list query and, in TQorDBPickEdit, a bound field in step. The
 * first focus copies the SQL into the query; after that each drop-down or key release goes through
 * ListKeyUp, which may run the query again and replace the items without touching the typed text.
 * Leaving the edit posts the text to the field before the common exit handling. TQorPickEdit fills
 * its list from xttItems instead, at load time or when the SQL flag is set.
 */
#include "Komponenten/Controls/QorDBControls.Pick.h"

#include "Komponenten/Controls/QorDBControls.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorQuery.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/core/VirtualKeys.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/ui/Component.h"
#include "platform/ui/EventBoundary.h"
#include "rtl/UQorRtl.Exception.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>

using namespace QorDBControls;

namespace {
// Passed in place of a virtual-key code; those stay below 0x100, so no real key can be mistaken
// for it.
constexpr int SpecialDropDownKey = 0xFFFF;
}

QString TQorCustomPickEdit::LikePrefix(const QString& typed)
{
    // The typed text matches itself: LIKE's escape character and wildcards are escaped.
    QString pattern;
    pattern.reserve(typed.size() + 1);
    for (QChar c : typed) {
        // Typing 50%_a gives 50\%\_a% as the pattern; an empty text gives just %, which matches
        // every text.
        if (c == u'\\' || c == u'%' || c == u'_')
            pattern += u'\\';
        pattern += c;
    }
    return pattern + u'%';
}

TQorCustomPickEdit::TQorCustomPickEdit(QWidget* parent)
    : TPickCombo(parent)
    , m_link(this)
    , m_query(new TQorQuery2(this))
{
    setFont(QFont(QStringLiteral("Arial"), 9));
    setFixedHeight(21);
    connect(this, &QObject::objectNameChanged, this, [this](const QString& name) {
        m_query->setObjectName(name + QStringLiteral("_MySql"));
    });
    // This signal also comes when code sets the text, as showField and LoadLastValue do, so
    // OnChange does not prove that the user typed.
    connect(this, &QComboBox::editTextChanged, this, [this] {
        EventBoundary::Run([this] {
            TavrinChange(this);
            if (OnChange)
                OnChange(this);
        });
    });
    connect(this, &TPickCombo::DroppedDown, this, [this] { EventBoundary::Run([this] { ListKeyUp(SpecialDropDownKey); }); });
}

TQorCustomPickEdit::~TQorCustomPickEdit() = default;

QStringList TQorCustomPickEdit::Items() const
{
    QStringList items;
    for (int i = 0; i < count(); ++i)
        items << itemText(i);
    return items;
}

void TQorCustomPickEdit::SetItems(const QStringList& items)
{
    // Clearing empties the text, and the first item added to an empty combo box becomes current:
    // with the text X and the items A and B the edit would show A. The text is therefore put back,
    // and the blocker keeps these steps from reaching OnChange.
    const QString keep = currentText();
    const QSignalBlocker block(this);
    clear();
    addItems(items);
    setEditText(keep);
}

void TQorCustomPickEdit::prepareQuery()
{
    // Runs once, on the first focus with an SQL text. A SetSQL after that no longer reaches the
    // query, and before it ListKeyUp returns at once because the query is empty.
    if (m_query->SQL().isEmpty() && !m_sql.isEmpty()) {
        m_query->SetSQL(WithRowLimit(m_sql));
        // The list narrows by the typed text itself; an inline completion would put the
        // completed rest of an item into the text and so into the narrowing parameter.
        setCompleter(nullptr);
    }
}

void TQorCustomPickEdit::ListKeyUp(int key)
{
    if (m_query->SQL().isEmpty())
        return;
    const bool special = key == SpecialDropDownKey;
    if (!special && !view()->isVisible())
        return;
    const QString current = currentText();
    const bool hasParams = !m_query->Params().isEmpty();
    const QString pattern = LikePrefix(current);
    // Keys that leave the text alone, such as the arrows, give the same pattern and cost no query.
    // The drop-down always runs, with % as parameter, so it offers the list regardless of the
    // typed text. A query without parameters runs again on each key release while the list is
    // open.
    if (!special && hasParams && m_query->Params().first().AsString() == pattern)
        return;
    m_query->Close();
    if (hasParams)
        m_query->Params().first().SetValue(special ? QStringLiteral("%") : pattern);
    m_query->Open(false);
    ++m_runs;
    QStringList items;
    const TFields& fields = m_query->Fields();
    for (m_query->First(); !m_query->Eof(); m_query->Next()) {
        QString item = fields.Field(0)->AsString();
        // The second column is shown after a separator no code reads back.
        if (TwoColumnItems() && fields.Count() >= 2)
            item += QStringLiteral(" ") + QChar(1) + fields.Field(1)->AsString();
        items << item;
    }
    SetItems(items);
    // Exactly 100 rows: the list was cut at its limit, so more may exist.
    SetBackground(items.size() == 100 ? QColor(Qt::red) : QColor(Qt::white));
    setEditText(current);
    if (lineEdit())
        lineEdit()->setCursorPosition(qMin(1000, int(current.size())));
}

void TQorCustomPickEdit::KeyDown(quint16& key, Qt::KeyboardModifiers)
{
    if (key != 116)
        return;
    // The derived classes decide what is loaded; the bound edit also writes it into its field.
    // Afterwards the whole text is selected, so the next character replaces it.
    LoadLastValue();
    if (lineEdit()) {
        lineEdit()->setCursorPosition(int(lineEdit()->selectedText().size()));
        lineEdit()->selectAll();
    }
}

void TQorCustomPickEdit::DoEnter()
{
    try {
        TavrinEnter(this);
        prepareQuery();
    } catch (...) {
        TQorExceptionHelper::InsertStackInfo(Components::FullName(this) + QStringLiteral(".DoEnter"));
    }
}

void TQorCustomPickEdit::DoExit()
{
    try {
        // The field gets the text before TavrinExit runs. If posting raises, neither the exit
        // handling nor the reset of a red background takes place.
        if (auto* db = qobject_cast<TQorDBPickEdit*>(this))
            db->PostText();
        TavrinExit(this);
        SetBackground(QColor(Qt::white));
    } catch (...) {
        TQorExceptionHelper::InsertStackInfo(Components::FullName(this) + QStringLiteral(".DoExit"));
    }
}

bool TQorCustomPickEdit::event(QEvent* e)
{
    return TPickCombo::event(e);
}

void TQorCustomPickEdit::focusInEvent(QFocusEvent* e)
{
    TPickCombo::focusInEvent(e);
    if (m_inside)
        return;
    m_inside = true;
    // Taken before DoEnter, as the base that isModifiedByUser compares with. Focus coming back
    // from the open list returns above and leaves it unchanged.
    m_textAtEnter = currentText();
    EventBoundary::Run([this] { DoEnter(); });
}

void TQorCustomPickEdit::focusOutEvent(QFocusEvent* e)
{
    TPickCombo::focusOutEvent(e);
    // The drop-down list takes the focus for a moment: that is no exit.
    if (!m_inside || (view() && view()->isVisible()) || hasFocus())
        return;
    m_inside = false;
    EventBoundary::Run([this] { DoExit(); });
}

void TQorCustomPickEdit::keyPressEvent(QKeyEvent* e)
{
    TPickCombo::keyPressEvent(e);
    RunKeyDown(e, [this](quint16& key, Qt::KeyboardModifiers shift) { KeyDown(key, shift); });
}

void TQorCustomPickEdit::keyReleaseEvent(QKeyEvent* e)
{
    TPickCombo::keyReleaseEvent(e);
    // A key held down narrows the list once, at its real release, not at each repeat.
    if (e->isAutoRepeat())
        return;
    const int key = VirtualKeys::VirtualKeyFromQtKey(e->key(), e->modifiers());
    EventBoundary::Run([&] { ListKeyUp(key); });
}

// ---------------------------------------------------------------- TQorPickEdit

TQorPickEdit::TQorPickEdit(QWidget* parent)
    : TQorCustomPickEdit(parent)
{
}

void TQorPickEdit::SetXttItemsIsSQL(bool value)
{
    m_xttIsSql = value;
    // SetXttItems alone loads nothing, so at run time set the lines first and this flag second.
    // With Loading set, Loaded does the work once both are there.
    if (!Loading)
        loadXttItems();
}

void TQorPickEdit::Loaded()
{
    Loading = false;
    loadXttItems();
}

void TQorPickEdit::loadXttItems()
{
    if (m_xtt.isEmpty())
        return;
    if (m_xttIsSql) {
        std::unique_ptr<TQorQuery2> q = DM1->GetQorDatabase().OpenSql(m_xtt.join(u'\n'));
        // One field of the first row holds the whole list, one item per line. A value of "A ", an
        // empty line, "B" and a final line break gives A, an empty item and B: spaces at line ends
        // go, and so do empty items at the end, but not those between. No row gives an empty list.
        QString text = q->IsEmpty() ? QString() : q->Fields().Field(0)->AsString() + u'\n';
        QStringList items = text.split(u'\n');
        for (QString& s : items) {
            while (!s.isEmpty() && (s.back().isSpace()))
                s.chop(1);
        }
        while (!items.isEmpty() && items.back().isEmpty())
            items.removeLast();
        SetItems(items);
        return;
    }
    QStringList items;
    for (const QString& line : m_xtt)
        items << TavrinCommon::makeText(line, QStringLiteral("*"));
    SetItems(items);
}

void TQorPickEdit::DoEnter()
{
    const QString upper = objectName().toUpper();
    if ((upper.contains(QLatin1String("STAT")) || upper.contains(QLatin1String("CODE"))) && count() > 0
        && itemText(0).size() == 1 && lineEdit() && !m_upperCase) {
        // Status and code lists hold one-letter upper-case values.
        connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& t) {
            if (t != t.toUpper()) {
                const int pos = lineEdit()->cursorPosition();
                lineEdit()->setText(t.toUpper());
                lineEdit()->setCursorPosition(pos);
            }
        });
        m_upperCase = true;
    }
    TQorCustomPickEdit::DoEnter();
}

void TQorPickEdit::LoadLastValue()
{
    const QString key = Tavrin_LastValueName_Get(this, false);
    if (key.isEmpty() || !TavrinCommon::ExistsLastVal(key))
        return;
    const QString value = TavrinCommon::LoadLastVal(key);
    setEditText(value);
    // Changing the index rewrites the text: a value missing from the list gives -1 and empties the
    // edit, and an empty value selects item 0. The text is set once more afterwards so that the
    // stored value is what stays visible.
    setCurrentIndex(value.isEmpty() ? 0 : findText(value));
    setEditText(value);
}

void TQorPickEdit::SaveLastValue()
{
    const QString key = Tavrin_LastValueName_Get(this, false);
    if (!key.isEmpty())
        TavrinCommon::SaveLastValIfNotEmpty(key, currentText());
}

// ---------------------------------------------------------------- TQorDBPickEdit

TQorDBPickEdit::TQorDBPickEdit(QWidget* parent)
    : TQorCustomPickEdit(parent)
{
    m_dataLink.OnDataChange = [this] { showField(); };
    m_dataLink.OnUpdateData = [this] { PostText(); };
}

TQorDBPickEdit::~TQorDBPickEdit()
{
    // The callbacks go first, so that detaching the source cannot call showField on an edit being
    // destroyed.
    m_dataLink.OnDataChange = nullptr;
    m_dataLink.OnUpdateData = nullptr;
    m_dataLink.SetDataSource(nullptr);
}

void TQorDBPickEdit::SetDataSource(TDataSource* source)
{
    m_dataLink.SetDataSource(source);
    showField();
}

void TQorDBPickEdit::showField()
{
    if (m_showing)
        return;
    m_showing = true;
    TField* f = m_dataLink.Field();
    setEditText(f ? f->DisplayText() : QString());
    m_showing = false;
}

void TQorDBPickEdit::PostText()
{
    TField* f = m_dataLink.Field();
    const QString typed = currentText();
    // A null field counts as empty text, so leaving an untouched edit does not put the record into
    // edit mode.
    if (!f || m_showing || typed == (f->IsNull() ? QString() : f->AsString()))
        return;
    // Writing the field can report a data change back; with the flag set showField ignores it and
    // the typed text stays. The catch resets the flag too, otherwise the edit would never show or
    // post again after one failure.
    m_showing = true;
    try {
        if (m_dataLink.EditField()) {
            // An empty text is stored as null, not as an empty string.
            if (typed.isEmpty())
                f->Clear();
            else
                f->SetAsString(typed);
        }
    } catch (...) {
        m_showing = false;
        throw;
    }
    m_showing = false;
}

void TQorDBPickEdit::LoadLastValue()
{
    const QString key = Tavrin_LastValueName_Get(this, false);
    if (key.isEmpty() || !TavrinCommon::ExistsLastVal(key))
        return;
    setEditText(TavrinCommon::LoadLastVal(key));
    // The loaded value goes into the field at once, without waiting for the exit.
    PostText();
}

void TQorDBPickEdit::SaveLastValue()
{
    const QString key = Tavrin_LastValueName_Get(this, false);
    if (!key.isEmpty())
        TavrinCommon::SaveLastValIfNotEmpty(key, currentText());
}

void TQorCustomPickEdit::SetFocus()
{
    QorDBControls::GuardedSetFocus(this, QString::fromLatin1(metaObject()->className()));
}
