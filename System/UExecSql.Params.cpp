// The SQL console's query parameters: the current list (vlParams), the history
// (vlOldParams), system parameters, the pick list and the values handed to a run.
#include "System/UExecSql.h"

#include "Komponenten/TavrinUtils.Dialogs.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDB.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "outside/Heskel280/QorSQLMemo.h"
#include "platform/db/PgSqlText.h"
#include "platform/query/PgQuery.h"
#include "platform/ui/EventBoundary.h"
#include "platform/ui/Menus.h"
#include "rtl/UQorRtl.Constants.h"

#include "Komponenten/QsciHeaders.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace UExecSql;

namespace {

// Number of entries the pick list shows at once before it scrolls.
constexpr int kPickListRows = 19;

// The value column's editor: a combo box with the row's pick list, else a line edit.
class TParamValueDelegate : public QStyledItemDelegate
{
public:
    TParamValueDelegate(TFormSql* form, QObject* parent)
        : QStyledItemDelegate(parent), m_form(form)
    {
    }

    // The pick list is asked for anew at each edit, so it follows the history as it stands. The
    // combo box is editable because its entries are only proposals; NoInsert keeps typed text from
    // becoming an entry of the list.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QStringList pick = m_form->vlParamsGetPickList(index.row());
        if (pick.isEmpty())
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto* combo = new QComboBox(parent);
        combo->setObjectName(QStringLiteral("vlParamsPickList"));
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setMaxVisibleItems(kPickListRows);
        combo->addItems(pick);
        return combo;
    }

    // The cell's text goes into the edit field directly, so a value that is not among the entries
    // is shown too.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            combo->setEditText(index.data(Qt::EditRole).toString());
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    // currentText is the content of the edit field, so typed and picked values are stored the same
    // way.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            model->setData(index, combo->currentText(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    TFormSql* m_form;
};

// Keys typed into either list, and the double click on the current list.
class TParamListFilter : public QObject
{
public:
    TParamListFilter(TFormSql* form, QTableWidget* list)
        : QObject(list), m_form(form), m_list(list)
    {
    }

protected:
    // Returns false even when the key was used: the table must still get it, because AnyKeyPressed
    // then opens the editor with that key. vlParamsKeyDown has by then blanked a NULL marker, so
    // the typed text replaces it.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            EventBoundary::Run([&] { m_form->vlParamsKeyDown(m_list, static_cast<QKeyEvent*>(event)); });
        return false;
    }

private:
    TFormSql* m_form;
    QTableWidget* m_list;
};

QTableWidget* makeList(QWidget* parent, const QString& name)
{
    auto* list = new QTableWidget(0, 2, parent);
    list->setObjectName(name);
    list->setHorizontalHeaderLabels({QStringLiteral("Param"), QStringLiteral("Value")});
    list->verticalHeader()->hide();
    list->horizontalHeader()->setStretchLastSection(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // A double click edits nothing.
    list->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    list->setColumnWidth(0, kDefaultListWidth);
    return list;
}

QPushButton* makeButton(QWidget* parent, QHBoxLayout* bar, const QString& name, const QString& caption, const QString& hint)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setToolTip(hint);
    bar->addWidget(button);
    return button;
}

// The row must exist already, so callers set the row count first. The table takes over both items
// and deletes the ones they replace. Other methods use the items of both columns without a test,
// so a row is not to be left without them. The name cell is read-only because the name is the key
// to the history.
void setRow(QTableWidget* list, int row, const QString& name, const QString& value)
{
    auto* nameItem = new QTableWidgetItem(name);
    nameItem->setFlags(nameItem->flags() & ~Qt::ItemIsEditable);
    list->setItem(row, 0, nameItem);
    list->setItem(row, 1, new QTableWidgetItem(value));
}

// Anything outside the list reads as false, including an empty text and the NULL marker. The
// German J and JA count as well, in any letter case.
bool readsTrue(const QString& value)
{
    static const QStringList yes{QStringLiteral("TRUE"), QStringLiteral("T"), QStringLiteral("1"), QStringLiteral("Y"),
                                 QStringLiteral("YES"), QStringLiteral("J"), QStringLiteral("JA")};
    return yes.contains(value.trimmed(), Qt::CaseInsensitive);
}

} // namespace

// Builds the pages for the current and the old parameters, then the menu entries. The popup menus,
// the notes memo and the pageParams tab widget must exist before. The order inside matters too:
// the buttons of the first page have to be registered before updateParamButtons looks them up.
void TFormSql::buildStoreAndParams()
{
    m_pageParams = findChild<QTabWidget*>(QStringLiteral("pageParams"));

    auto* current = new QWidget();
    current->setObjectName(QStringLiteral("tsParams"));
    auto* currentLayout = new QVBoxLayout(current);
    currentLayout->setContentsMargins(0, 0, 0, 0);
    m_vlParams = makeList(current, QStringLiteral("vlParams"));
    // A view does not take over a delegate set for a column; the list passed as parent is what
    // deletes it.
    m_vlParams->setItemDelegateForColumn(1, new TParamValueDelegate(this, m_vlParams));
    m_vlParams->installEventFilter(new TParamListFilter(this, m_vlParams));
    currentLayout->addWidget(m_vlParams, 1);
    auto* currentBar = new QHBoxLayout();
    currentLayout->addLayout(currentBar);
    // Registers a button under its object name and connects its click to a member function.
    // updateParamButtons finds the buttons by these names, so a renamed button has to be renamed
    // there as well.
    const auto wire = [this](QPushButton* button, void (TFormSql::*handler)()) {
        m_paramButtons.insert(button->objectName(), button);
        connect(button, &QPushButton::clicked, this, [this, handler] { EventBoundary::Run([&] { (this->*handler)(); }); });
    };
    wire(makeButton(current, currentBar, QStringLiteral("btClearAllParams"), QStringLiteral("Clear All"),
                    QStringLiteral("Setzt alle aktuellen Parameter auf NULL.")),
         &TFormSql::btClearAllParamsClick);
    wire(makeButton(current, currentBar, QStringLiteral("btClearParam"), QStringLiteral("Clear"),
                    QStringLiteral("Setzt den ausgewählten Parameter auf NULL.")),
         &TFormSql::btClearParamClick);
    wire(makeButton(current, currentBar, QStringLiteral("btToggleBoolParam"), QStringLiteral("T/F"),
                    QStringLiteral("Schaltet einen (booleschen) Parameter zwischen TRUE und FALSE um.")),
         &TFormSql::btToggleBoolParamClick);

    auto* old = new QWidget();
    old->setObjectName(QStringLiteral("tsOldParams"));
    auto* oldLayout = new QVBoxLayout(old);
    oldLayout->setContentsMargins(0, 0, 0, 0);
    m_vlOldParams = makeList(old, QStringLiteral("vlOldParams"));
    m_vlOldParams->installEventFilter(new TParamListFilter(this, m_vlOldParams));
    oldLayout->addWidget(m_vlOldParams, 1);
    auto* oldBar = new QHBoxLayout();
    oldLayout->addLayout(oldBar);
    m_vlOldParamsCount = new QLabel(QStringLiteral("Count: 0"), old);
    m_vlOldParamsCount->setObjectName(QStringLiteral("vlOldParamsCount"));
    oldBar->addWidget(m_vlOldParamsCount);
    wire(makeButton(old, oldBar, QStringLiteral("btDeleteAllParams"), QStringLiteral("Delete All"),
                    QStringLiteral("Löscht alle gespeicherten Parameter und setzt sie Aktuellen auf NULL.")),
         &TFormSql::btDeleteAllParamsClick);
    wire(makeButton(old, oldBar, QStringLiteral("btDeleteParam"), QStringLiteral("Delete"),
                    QStringLiteral("Löscht den ausgewählten Parameter und setzt einen eventuell vorhandenen Aktuellen auf NULL.")),
         &TFormSql::btDeleteParamClick);
    // itemChanged also fires when the program fills the table. m_paramsUpdating keeps those
    // changes out, so only edits in the value column, by the user or through vlParamsKeyDown,
    // reach the current list.
    connect(m_vlOldParams, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!m_paramsUpdating && item->column() == 1)
            EventBoundary::Run([&] { vlOldParamsSetEditText(item->row()); });
    });

    if (m_pageParams) {
        m_pageParams->insertTab(0, current, QStringLiteral("Parameter"));
        m_pageParams->insertTab(1, old, QStringLiteral("[ Alt ]"));
        m_pageParams->setCurrentIndex(0);
    }
    // A Tag of -1 marks the notes as changed. Text that arrives while the settings are loading is
    // the stored state itself and must not set the mark.
    connect(m_memoNotizen, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_loadingSettings)
            m_memoNotizen->setProperty("Tag", -1);
    });
    // Both lists start empty and disabled; ParamsCurrentCreate and setOldParams enable them once
    // they have rows.
    m_vlParams->setEnabled(false);
    m_vlOldParams->setEnabled(false);
    updateParamButtons();

    // Menu entries of the stored state and of the parameters.
    TMenuItem* save = addItem(m_pmOptions, QStringLiteral("miSaveJSON"), QStringLiteral("Backup-Datei speichern"));
    save->OnClick = [this](QObject*) { miSaveJSONClick(); };
    TMenuItem* load = addItem(m_pmOptions, QStringLiteral("miLoadJSON"), QStringLiteral("Backup-Datei laden"));
    load->OnClick = [this](QObject*) { miLoadJSONClick(); };
    TMenuItem* widths = addItem(m_pmOptions, QStringLiteral("miSaveColumnWidth"), QStringLiteral("Spaltenbreiten speichern und wiederherstellen"));
    widths->AutoCheck = true;
    addItem(m_sqlPopup, QStringLiteral("miCopyFullSQL"), QStringLiteral("Copy SQL and replace Params"))->OnClick =
        [this](QObject*) { miCopyFullSQLClick(); };
    addItem(m_selectPopup, QStringLiteral("miShowSQLParams"), QStringLiteral("» SQL-Parameter anzeigen (mit STRG inkl SQL)"))->OnClick =
        [this](QObject*) { miShowSQLParamsClick(QApplication::keyboardModifiers() & Qt::ControlModifier); };
    buildActions();
    // Needs the entries miStandardSQL and miCachedQueries, to which it only attaches handlers.
    buildLinks();
    buildHandover();
}

// To be called once for each memo: a second call would connect a second handler and run
// MemoSqlChange twice per change. The memo is captured because the change may come from one that
// is not active.
void TFormSql::initMemoStore(TQorSQLMemo* memo)
{
    connect(memo, &QsciScintilla::textChanged, this, [this, memo] { EventBoundary::Run([&] { MemoSqlChange(memo); }); });
}

// Rebuilds the parameter list for the tab now active. Values typed for the previous tab are put
// into the history first, inside ParamsCurrentCreate, and ParamsCurrentLoad reads from it, so tabs
// that use the same parameter name share its last value.
void TFormSql::SQLPagesChange()
{
    if (!m_vlParams)
        return;
    ParamsCurrentCreate();
    ParamsCurrentLoad();
    // Saving waits until the settings are loaded, so that a tab change during start does not write
    // an incomplete state over the stored one. A failure to save is only logged, and the tab
    // change goes through.
    if (m_settingsLoaded && DM1) {
        try {
            EinstellungenSpeichernSQL(false);
        } catch (const std::exception& e) {
            TDM1::LogEvent(QStringLiteral("TFormSql.SQLPagesChange: "), e);
        }
    }
}

// Handles each text change of a memo. The parameter lines are remembered per memo even while
// settings load, so the first real edit is compared with the loaded text and not with nothing. An
// inactive memo is only marked as changed, because the list shows the active one.
void TFormSql::MemoSqlChange(TQorSQLMemo* memo)
{
    if (!memo || !m_vlParams)
        return;
    const QString lines = GetParamsFromSQL(memo);
    const QString previous = m_lastParams.value(memo);
    m_lastParams.insert(memo, lines);
    if (m_loadingSettings)
        return;
    memo->setProperty("Tag", -1);
    if (memo != AktivesMemo())
        return;
    ParamsCurrentCreate();
    ParamsCurrentLoad();
    // Values written in the SQL text win over the history only when those lines themselves have
    // changed. Otherwise each key typed elsewhere in the SQL would overwrite what the user entered
    // in the list.
    if (lines != previous)
        ParamsCurrentLoadFromSQL();
}

QString TFormSql::GetParamsFromSQL(TQorSQLMemo* memo) const
{
    return memo ? ParamLinesOf(memo->Text()) : QString();
}

// Names are compared without regard to case, and the first match counts. The result is -1 when
// there is none.
int TFormSql::paramRow(const QString& name) const
{
    for (int row = 0; row < m_vlParams->rowCount(); ++row) {
        if (m_vlParams->item(row, 0)->text().compare(name, Qt::CaseInsensitive) == 0)
            return row;
    }
    return -1;
}

int TFormSql::oldParamRow(const QString& name) const
{
    for (int row = 0; row < m_vlOldParams->rowCount(); ++row) {
        if (m_vlOldParams->item(row, 0)->text().compare(name, Qt::CaseInsensitive) == 0)
            return row;
    }
    return -1;
}

// Gives an empty string both for a missing parameter and for an empty value. Where the difference
// matters, as in ParamsCurrentSetToSQL, paramRow has to be asked instead.
QString TFormSql::ParamValue(const QString& name) const
{
    const int row = paramRow(name);
    return row < 0 ? QString() : m_vlParams->item(row, 1)->text();
}

// A name that is not in the list is passed over, so callers may offer values the current SQL does
// not use.
void TFormSql::SetParamValue(const QString& name, const QString& value)
{
    const int row = paramRow(name);
    if (row >= 0)
        m_vlParams->item(row, 1)->setText(value);
}

QString TFormSql::OldParamValue(const QString& name) const
{
    const int row = oldParamRow(name);
    return row < 0 ? QString() : m_vlOldParams->item(row, 1)->text();
}

// A copy in row order: index i is row i. Callers change the copy and give it back to setOldParams,
// which rebuilds the table.
TPairList TFormSql::oldParamPairs() const
{
    TPairList pairs;
    for (int row = 0; row < m_vlOldParams->rowCount(); ++row)
        pairs.append({m_vlOldParams->item(row, 0)->text(), m_vlOldParams->item(row, 1)->text()});
    return pairs;
}

// Replaces the whole history table. The flag stays set while the rows are filled, or each new
// value cell would be taken for a user's edit and overwrite the current parameter; the scope guard
// clears it on an exception too. The list is enabled only when it has rows.
void TFormSql::setOldParams(const TPairList& pairs)
{
    m_paramsUpdating = true;
    const auto done = qScopeGuard([this] { m_paramsUpdating = false; });
    m_vlOldParams->setRowCount(0);
    m_vlOldParams->setRowCount(int(pairs.size()));
    for (int row = 0; row < pairs.size(); ++row)
        setRow(m_vlOldParams, row, pairs.at(row).first, pairs.at(row).second);
    m_vlOldParams->setEnabled(!pairs.isEmpty());
    m_vlOldParamsCount->setText(QStringLiteral("Count: %1").arg(pairs.size()));
}

void TFormSql::updateParamButtons()
{
    const bool on = m_vlParams->isEnabled();
    for (const char* name : {"btClearAllParams", "btClearParam", "btToggleBoolParam"})
        m_paramButtons.value(QString::fromLatin1(name))->setEnabled(on);
}

// Moves the current values into the history. System parameters are left out because they are
// computed anew, and empty markers because they hold no value. A parameter with a value is taken
// out and appended, so names used last stand last: with A, B, C stored and a value for A, the
// order becomes B, C, A.
void TFormSql::ParamsCurrentSave()
{
    if (!m_vlParams || m_vlParams->rowCount() == 0)
        return;
    TPairList pairs = oldParamPairs();
    bool changed = false;
    for (int row = 0; row < m_vlParams->rowCount(); ++row) {
        const QString name = m_vlParams->item(row, 0)->text();
        const QString value = m_vlParams->item(row, 1)->text();
        if (IsSysParam(name) || IsEmptyMarker(name, value))
            continue;
        QString history;
        for (qsizetype i = 0; i < pairs.size(); ++i) {
            if (pairs.at(i).first.compare(name, Qt::CaseInsensitive) == 0) {
                history = pairs.at(i).second;
                pairs.removeAt(i);
                break;
            }
        }
        // The older values go along into the new entry; a name without history starts from an
        // empty string.
        pairs.append({name, HistoryAdd(history, value)});
        changed = true;
    }
    if (changed)
        setOldParams(pairs);
}

// Rebuilds the list from the active memo's SQL, with no values yet; ParamsCurrentLoad has to
// follow to fill them in.
void TFormSql::ParamsCurrentCreate()
{
    // Must come before the rows are cleared, or the values typed so far are lost. It also has to
    // precede the flag below, because setOldParams clears that flag when it ends.
    ParamsCurrentSave();
    m_paramsUpdating = true;
    // Runs on each way out, so the list and its buttons are also disabled when there is no memo or
    // the text could not be read.
    const auto done = qScopeGuard([this] {
        m_paramsUpdating = false;
        m_vlParams->setEnabled(m_vlParams->rowCount() > 0);
        updateParamButtons();
    });
    m_vlParams->setRowCount(0);
    TQorSQLMemo* memo = AktivesMemo();
    if (!memo)
        return;
    try {
        const QString text = memo->Text();
        const QStringList params = PgSqlText::ParamNames(text);
        const QStringList macros = PgSqlText::MacroNames(text);
        // Both name lists are read before rows are added, so SQL that cannot be read leaves the
        // list empty and not with rows lacking their items.
        m_vlParams->setRowCount(int(params.size() + macros.size()));
        int row = 0;
        for (const QString& name : params)
            setRow(m_vlParams, row++, name, kNullMarker);
        // The & keeps a macro apart from a parameter of the same name. Macros start empty and not
        // with the NULL marker, since their value goes into the SQL as text: a parameter id and a
        // macro tab give the rows id and &tab.
        for (const QString& name : macros)
            setRow(m_vlParams, row++, u'&' + name, QString());
    } catch (const std::exception& e) {
        TDM1::LogEvent(QStringLiteral("TFormSql - Auslesen der Params"), e);
    }
}

// Takes the last value of each history; a parameter without one keeps what ParamsCurrentCreate put
// there. System parameters are filled last, so that a computed value wins over a stored one.
void TFormSql::ParamsCurrentLoad()
{
    for (int row = 0; row < m_vlParams->rowCount(); ++row) {
        const QStringList values = HistoryValues(OldParamValue(m_vlParams->item(row, 0)->text()));
        if (!values.isEmpty())
            m_vlParams->item(row, 1)->setText(values.last());
    }
    FillSysParams();
}

// Overwrites values from the history with those found in the SQL text, so it has to run after
// ParamsCurrentLoad. Names not in the list are ignored.
void TFormSql::ParamsCurrentLoadFromSQL()
{
    TQorSQLMemo* memo = AktivesMemo();
    if (!memo)
        return;
    for (const auto& [name, value] : ParamValuesFromText(memo->Text()))
        SetParamValue(name, value);
    FillSysParams();
}

// An override replaces the whole source, including the time. Without a database connection the
// language fields and EscapeString stay unset, while the time and the client version are still
// given.
TSysParamSource TFormSql::sysParamSource() const
{
    if (SysParamSourceOverride)
        return SysParamSourceOverride();
    TSysParamSource source;
    source.Now = QDateTime::currentDateTime();
    if (DM1) {
        // Limited to 0 to 8, so a setting of 12 gives 8 and -1 gives 0.
        source.LangNr = std::clamp(TavrinCommon::GetIntegerSetting(QStringLiteral("LangC"), 0), 0, 8);
        source.Lang = TavrinCommon::GetSetting(QStringLiteral("Lang")).trimmed();
        // The function keeps a bare pointer to the database object, so the source must not outlive
        // DM1. The callers here use it at once and drop it.
        TQorDatabase* database = &DM1->GetQorDatabase();
        source.EscapeString = [database](const QString& text) { return database->EscapeString(text); };
    }
    source.ClientVersion = UQorRtl::Constants::TavrinClientVersion;
    return source;
}

bool TFormSql::isSysParam(const QString& name)
{
    return IsSysParam(name);
}

// Writes the computed values over whatever stands in the system parameters' cells. The methods
// that change the list call it last for that reason: a system parameter that was cleared or
// toggled gets its value back.
void TFormSql::FillSysParams()
{
    if (!m_vlParams || m_vlParams->rowCount() == 0)
        return;
    std::optional<TSysParamSource> source;
    for (int row = 0; row < m_vlParams->rowCount(); ++row) {
        const QString name = m_vlParams->item(row, 0)->text();
        if (!IsSysParam(name) && name.compare(QStringLiteral("timestamp_full_string"), Qt::CaseInsensitive) != 0)
            continue;
        // Built on first need and then shared by the remaining rows, so that all time values of
        // one pass come from the same moment. SQL without system parameters does not read the
        // settings at all.
        if (!source)
            source = sysParamSource();
        if (const std::optional<QString> value = SysParamValue(name, *source))
            m_vlParams->item(row, 1)->setText(*value);
    }
}

// Hands the list's values to the query, whose SQL must be set before so that its parameters exist.
// A parameter that is not in the list or shows the NULL marker becomes NULL; an empty cell is
// passed as an empty string. The marker is recognised in any letter case and with blanks around
// it.
void TFormSql::ParamsCurrentSetToSQL(TPgQuery* query)
{
    if (!query)
        return;
    for (TPgParam& param : query->Params()) {
        const int row = paramRow(param.Name());
        const QString value = row < 0 ? QString() : m_vlParams->item(row, 1)->text();
        if (row >= 0 && value.trimmed().compare(kNullMarker, Qt::CaseInsensitive) != 0)
            param.SetAsString(value);
        else
            param.Clear();
    }
    // Macro values go in as typed: the user writes the SQL.
    for (TPgMacro& macro : query->Macros())
        macro.SetValue(ParamValue(u'&' + macro.Name()));
}

// EmptyMarker depends on the name, as parameters and macros have different empty values. The
// history is left alone, so stored values come back when the list is next rebuilt.
void TFormSql::btClearAllParamsClick()
{
    for (int row = 0; row < m_vlParams->rowCount(); ++row)
        m_vlParams->item(row, 1)->setText(EmptyMarker(m_vlParams->item(row, 0)->text()));
    FillSysParams();
    if (m_vlParams->isEnabled() && m_vlParams->isVisible())
        m_vlParams->setFocus();
}

void TFormSql::btClearParamClick()
{
    const int row = m_vlParams->currentRow();
    if (row >= 0)
        m_vlParams->item(row, 1)->setText(EmptyMarker(m_vlParams->item(row, 0)->text()));
    if (m_vlParams->isVisible())
        m_vlParams->setFocus();
    FillSysParams();
}

// Whatever does not read as true becomes True, so a NULL parameter goes to True first and then to
// False. The old spelling is not kept: JA turns into False, and the next click gives True.
void TFormSql::btToggleBoolParamClick()
{
    const int row = m_vlParams->currentRow();
    if (row >= 0) {
        QTableWidgetItem* item = m_vlParams->item(row, 1);
        item->setText(readsTrue(item->text()) ? QStringLiteral("False") : QStringLiteral("True"));
    }
    if (m_vlParams->isVisible())
        m_vlParams->setFocus();
    FillSysParams();
}

void TFormSql::btDeleteAllParamsClick()
{
    setOldParams({});
    // The current values have to be emptied as well. ParamsCurrentSave skips empty markers, but a
    // value left standing here would go back into the history at the next save.
    for (int row = 0; row < m_vlParams->rowCount(); ++row)
        m_vlParams->item(row, 1)->setText(EmptyMarker(m_vlParams->item(row, 0)->text()));
    FillSysParams();
    m_vlOldParams->setEnabled(false);
}

// Empties the current parameter of that name too, so that the next save does not bring the deleted
// entry back. The name and the row are read before setOldParams rebuilds the table, which drops
// the selected row.
void TFormSql::btDeleteParamClick()
{
    const int row = m_vlOldParams->currentRow();
    if (row < 0)
        return;
    const QString name = m_vlOldParams->item(row, 0)->text();
    SetParamValue(name, EmptyMarker(name));
    TPairList pairs = oldParamPairs();
    pairs.removeAt(row);
    setOldParams(pairs);
    if (m_vlOldParams->isEnabled() && m_vlOldParams->isVisible())
        m_vlOldParams->setFocus();
}

// An empty result makes the delegate use a plain line edit. That is the case for macros, whose
// value is free SQL text, and for system parameters, which are computed. The date comes from
// sysParamSource, so the proposals follow an override of the time.
QStringList TFormSql::vlParamsGetPickList(int row) const
{
    if (row < 0 || row >= m_vlParams->rowCount())
        return {};
    const QString name = m_vlParams->item(row, 0)->text();
    if (name.startsWith(u'&') || IsSysParam(name))
        return {};
    return ParamPickList(sysParamSource().Now.date(), QLocale(), HistoryValues(OldParamValue(name)));
}

// Blanks a cell that shows the NULL marker when the user starts to type, so the marker need not be
// deleted by hand. Other values are left alone. Keys with Alt or Ctrl are excluded because they
// are commands; Shift is allowed for capital letters.
bool TFormSql::vlParamsKeyDown(QTableWidget* list, QKeyEvent* key)
{
    if (!list || (key->modifiers() & (Qt::AltModifier | Qt::ControlModifier)))
        return false;
    const int code = key->key();
    // Key codes cover A to Z and 0 to 9 only; the test on the typed text adds other letters such
    // as ä. Backspace, Space and Delete count too, so they also clear the marker.
    const bool typing = code == Qt::Key_Backspace || code == Qt::Key_Space || code == Qt::Key_Delete
        || (code >= Qt::Key_0 && code <= Qt::Key_9) || (code >= Qt::Key_A && code <= Qt::Key_Z)
        || (key->modifiers() & Qt::KeypadModifier) || (!key->text().isEmpty() && key->text().at(0).isLetterOrNumber());
    const int row = list->currentRow();
    if (!typing || row < 0)
        return false;
    QTableWidgetItem* item = list->item(row, 1);
    if (!item || item->text().trimmed().compare(kNullMarker, Qt::CaseInsensitive) != 0)
        return false;
    item->setText(QString());
    return true;
}

// Carries an edited history over to the current list: its last value becomes the parameter's
// value, and an emptied history sets the empty marker. Nothing happens if the current SQL does not
// use that name.
void TFormSql::vlOldParamsSetEditText(int row)
{
    if (row < 0 || row >= m_vlOldParams->rowCount())
        return;
    const QString name = m_vlOldParams->item(row, 0)->text();
    if (paramRow(name) < 0)
        return;
    const QStringList values = HistoryValues(m_vlOldParams->item(row, 1)->text());
    SetParamValue(name, values.isEmpty() ? EmptyMarker(name) : values.last());
}

void TFormSql::miCopyFullSQLClick()
{
    // Without a connection the menu entry does nothing, whereas FinalRunSql would throw.
    if (!DM1)
        return;
    QApplication::clipboard()->setText(FinalRunSql());
}

// Gives the active memo's SQL with the list's values put in, for copying and for the external
// tool. It works on a query of its own, so the one behind the result grid is not touched. System
// parameters are refreshed before the values are handed over, so the text carries the time of this
// call.
QString TFormSql::FinalRunSql()
{
    if (!DM1)
        throw Exception(QStringLiteral("Keine Verbindung zur Datenbank"));
    TPgQuery query;
    query.SetSQL(AktivesMemoSQL());
    FillSysParams();
    ParamsCurrentSetToSQL(&query);
    QVariantList params;
    // A NULL parameter is passed as an invalid QVariant, which keeps it distinct from an empty
    // string. The list follows the order of the query's parameters.
    for (const TPgParam& param : query.Params())
        params << (param.IsNull() ? QVariant() : param.Value());
    TPgValues macros;
    for (const TPgMacro& macro : query.Macros())
        macros.Set(macro.Name(), macro.Value());
    return DM1->GetQorDatabase().GetFinalSQL(query.SQL(), params, macros, true);
}

// Shows the parameters of the current data source's query, not those in the list, which may have
// been edited since. A data set that is no TPgQuery has none to show and ends in the exception.
void TFormSql::miShowSQLParamsClick(bool withSql)
{
    TDataSource* source = CurDataSource();
    TDataSet* set = source ? source->DataSet() : nullptr;
    if (!set)
        throw Exception(QStringLiteral("no datasource"));
    auto* query = qobject_cast<TPgQuery*>(set);
    if (!query)
        throw Exception(QStringLiteral("no parameters"));
    // For the form's own data source the class of its data set is named; for any other, the class
    // of the data source itself.
    QString text = QStringLiteral("ClassName = ")
        + QString::fromLatin1(source == m_myDataSource ? set->metaObject()->className() : source->metaObject()->className());
    for (const TPgParam& param : query->Params()) {
        text += QStringLiteral("\r\n") + param.Name() + QStringLiteral(" = ");
        if (param.IsNull())
            text += QStringLiteral("NULL");
        else if (param.Value().typeId() == QMetaType::QString)
            text += u'\'' + param.AsString().replace(u'\'', QStringLiteral("''")) + u'\'';
        else
            text += param.Value().toString();
    }
    if (withSql)
        text += QStringLiteral("\r\n\r\n") + query->SQL();
    TavrinUtils::RaiseInformation(text);
}
