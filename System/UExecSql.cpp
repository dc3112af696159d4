// The SQL console's window: layout, menus, SQL tabs and editor, keys, close checks and
// the entry point DOSQL.
#include "System/UExecSql.h"

#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/TavrinUtils.InputQuestion.h"
#include "Komponenten/UQorRTL.WM_USER_CONST.h"
#include "System/LExportsHalvek.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDB.h"
#include "outside/Gorvath280/QorQuery.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "Komponenten/QorMainMenu.h"
#include "Komponenten/Controls/QorDBControls.Navigator.h"
#include "outside/Heskel280/QorSQLMemo.h"
#include "outside/Heskel280/UF2Form.h"
#include "outside/Heskel280/UMemoFormEx.h"
#include "outside/Heskel280/UTopLabelFrame.h"
#include "platform/data/DataSetModel.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/grid/GridValueText.h"
#include "platform/query/PgQuery.h"
#include "platform/ui/EventBoundary.h"
#include "platform/ui/Menus.h"
#include "rtl/UQorRtl.Dialogs.h"
#include "rtl/UQorRtl.Exception.h"
#include "rtl/UQorRtl.StrUtils.h"

#include "Komponenten/QsciHeaders.h"

#include <QApplication>
#include <QThread>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QAction>
#include <QGroupBox>
#include <QIcon>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QRegularExpression>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace UExecSql;

namespace {

// This object is built during static initialisation, so nothing in the window code has to call it.
// The function it carries creates the form for the caller's owner, has the call show it and
// returns it as the widget of the entry DOSQL.
const LExportsHalvek::TEntryRegistration g_entry("DOSQL", [](const LExportsHalvek::TEntryCall& call) -> QWidget* {
    auto* form = TForm::Create<TFormSql>(call.Owner());
    call.Show(form);
    return form;
});

// Text cells holding an empty string are silver, so they stand apart from NULL cells. Cells
// show and edit through the grid kit's one formatter: an editor starts with the value's
// exact text, and only a changed text is read back and posted.
class TExecSqlCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The silver goes down first and the standard painting draws over it. The test reads the value
    // behind the cell, not the shown text: a NULL would look just as empty there.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QVariant value = index.data(Qt::EditRole);
        if (value.isValid() && !value.isNull() && value.typeId() == QMetaType::QString && value.toString().isEmpty())
            painter->fillRect(option.rect, QColor(192, 192, 192));
        QStyledItemDelegate::paint(painter, option, index);
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* edit = new QLineEdit(parent);
        edit->setFrame(false);
        return edit;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* edit = qobject_cast<QLineEdit*>(editor);
        const TField* field = fieldOf(index);
        if (!edit || !field)
            return;
        const QString text = GridValueText::EditText(index.data(Qt::EditRole), field->DataType());
        edit->setText(text);
        // The start text is kept on the editor itself, so that setModelData can tell a changed
        // text from one that was merely opened.
        edit->setProperty(kStartText, text);
    }

    // Runs when an editor is committed: compare with the start text, parse by the field's type,
    // then hand the value to the model, whose setData posts it.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* edit = qobject_cast<QLineEdit*>(editor);
        const TField* field = fieldOf(index);
        if (!edit || !field)
            return;
        const QString text = edit->text();
        // Comparing texts rather than values keeps a cell that was opened and left from being
        // written, even where parsing the text again would give a slightly different value.
        if (text == edit->property(kStartText).toString())
            return; // unchanged: nothing is posted
        EventBoundary::Run([&] {
            const std::optional<QVariant> value = GridValueText::Parse(text, field->DataType());
            // Thrown before setData is reached, so a text that does not parse leaves the dataset
            // as it was.
            if (!value)
                throw EConvertError(QStringLiteral("'%1' ist kein gültiger Wert für das Feld \"%2\"").arg(text, field->DisplayLabel()));
            model->setData(index, *value, Qt::EditRole);
        });
    }

protected:
    // Replaces the display text that the base class made, so that numbers follow the locale of the
    // view while editing uses EditText.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (const TField* field = fieldOf(index))
            option->text = GridValueText::Display(index.data(Qt::EditRole), field->DataType(),
                                                  TGridNumberFormatSettings::FromLocale(option->locale), option->locale);
    }

private:
    static constexpr const char* kStartText = "qorEditStartText";
    // Gives nullptr for a model that is not a TDataSetModel or for a column without a field; the
    // callers test for it.
    static const TField* fieldOf(const QModelIndex& index)
    {
        const auto* model = qobject_cast<const TDataSetModel*>(index.model());
        return model ? model->FieldAt(index.column()) : nullptr;
    }
};

} // namespace

// The console's grids: the dataset model with in-place editing of writable columns (not
// during a run), the mixed header hint, and a value edited in a cell posted through the
// dataset at once (a record already in edit or insert state keeps it, for its navigator).
class TExecSqlGridModel : public TDataSetModel
{
public:
    explicit TExecSqlGridModel(TFormSql& form, QObject* parent)
        : TDataSetModel(parent)
        , m_form(form)
    {
    }

    // The one rule for whether a column can be edited, asked by flags() when a view wants to open
    // an editor and again by setData() when the value comes back. During a run nothing is
    // writable.
    bool Writable(const TField& field) const
    {
        const TDataSet* ds = DataSet();
        if (!ds || m_form.Running() || !ds->CanModify() || field.ReadOnly() || field.Calculated())
            return false;
        const TFieldType type = field.DataType();
        // The cell editor is a single line of text, so the binary types are kept out of it.
        return type != ftBlob && type != ftBytes && type != ftVarBytes;
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags result = TDataSetModel::flags(index);
        if (const TField* field = FieldAt(index.column()); field && Writable(*field))
            result |= Qt::ItemIsEditable;
        return result;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // The hint joins field name and display label; the other roles, and the row header, stay
        // with the base class.
        if (role == Qt::ToolTipRole && orientation == Qt::Horizontal)
            if (const TField* field = FieldAt(section))
                return TFormSql::MixedHeaderHint(field->FieldName(), field->DisplayLabel());
        return TDataSetModel::headerData(section, orientation, role);
    }

    // Writes one cell into the dataset. A row already being edited just takes the value; any other
    // row is fetched, edited and posted in one go.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        TField* field = FieldAt(index.column());
        TDataSet* ds = DataSet();
        // Writable is asked again because a run may have started since the editor was opened.
        if (role != Qt::EditRole || !field || !ds || !Writable(*field))
            return false;
        return EventBoundary::Run([&] {
            // The record stays in edit state and is not posted here, so further changes to it can
            // be collected and posted or cancelled together.
            if (ds->State() == dsEdit && ds->CurrentIndex() == index.row()) {
                setValue(*field, value);
                return;
            }
            // The row by its bookmark: posting a record in edit or insert state first (as
            // leaving it in a grid does) may move rows.
            const TBookmark row = ds->RecordBookmark(index.row());
            // A failing Post leaves through the exception before the new value is touched, and the
            // pending record keeps its state.
            if (ds->State() == dsEdit || ds->State() == dsInsert)
                ds->Post();
            ds->GotoBookmark(row);
            ds->Edit();
            try {
                setValue(*field, value);
                ds->Post();
            } catch (...) {
                // Without Cancel the refused record would stay in edit state, and the next cell
                // would try to post it again. The error is passed on so that it gets reported.
                ds->Cancel();
                throw;
            }
        });
    }

private:
    // A null value clears the field, so NULL and an empty string stay apart on writing too.
    static void setValue(TField& field, const QVariant& value)
    {
        if (value.isNull())
            field.Clear();
        else
            field.SetValue(value);
    }
    // Asked for Running(). The form must outlive the model, which holds since the model belongs to
    // a grid inside the form.
    TFormSql& m_form;
};

namespace {

QString firstTabCaption()
{
    // The blanks widen the tab; AktivesMemoName trims them off again.
    return QStringLiteral("          SQL          ");
}

} // namespace

// Creates the connection, the queries and their data sources first, then the menus, then the
// window. The menus must come before the window, because buildWindow hands m_pmOptions to the top
// label.
TFormSql::TFormSql(QObject* owner)
    : TModulForm(owner)
{
    setObjectName(QStringLiteral("FormSql"));
    m_title = TavrinCommon::makeText(5065, QStringLiteral("SQL-Abfragen"));
    setWindowTitle(m_title);

    // Held by the form as a plain member and not as a Qt child, unlike the queries below. It
    // therefore goes before them, and the destructor has to take it away from them.
    m_execConnection = std::make_unique<TQorConnection>();
    m_execConnection->setObjectName(QStringLiteral("ExecConnection"));
    m_execConnection->AssignFromMain = true;
    m_execConnection->AssignWithLogin = true;
    m_execConnection->AssignAddName = QStringLiteral("ExecSQL");

    m_purePgQuery = new TPgQuery(this);
    m_purePgQuery->setObjectName(QStringLiteral("PurePgQuery"));
    // The second of two parallel sets: each query has a data source of its own, so the choice in
    // the options menu can switch between finished pairs.
    m_localQorQuery = new TQorQuery2(this);
    m_localQorQuery->setObjectName(QStringLiteral("LocalQorQuery"));
    // A failed post or delete of the console's own queries is named as such in the log.
    for (TDataSet* own : {static_cast<TDataSet*>(m_purePgQuery), static_cast<TDataSet*>(m_localQorQuery)})
        own->OnPostError = own->OnDeleteError = [this](TDataSet&, const Exception& error, TDataAction&) { postOrDeleteError(error); };
    m_pureDataSource = new TDataSource(this);
    m_pureDataSource->setObjectName(QStringLiteral("PureDataSource"));
    m_pureDataSource->SetDataSet(m_purePgQuery);
    m_myDataSource = new TDataSource(this);
    m_myDataSource->setObjectName(QStringLiteral("MyDataSource"));
    m_myDataSource->SetDataSet(m_localQorQuery);
    m_localServSql = new TServSQL2(this);
    m_localServSql->setObjectName(QStringLiteral("LocalServSql"));
    m_cachedServSql = new TCachedSQL(this);
    m_cachedServSql->setObjectName(QStringLiteral("CachedServSql"));

    buildMenus();
    buildWindow();
    wireConnection();
    // Quitting the application stops a running statement at once.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { CancelRun(); });
}

TFormSql::~TFormSql()
{
    // Host shutdown: a run still waiting is cancelled and its worker joined before
    // anything goes.
    if (m_running)
        CancelRun();
    // CancelRun merely asks the run to stop. wait() must come before reset(), as the thread object
    // must not go while its thread still runs.
    if (m_sqlThread) {
        m_sqlThread->wait();
        m_sqlThread.reset();
    }
    // The queries go after this body (children of the form): they must not keep the
    // connection that goes first.
    for (TPgQuery* q : {static_cast<TPgQuery*>(m_purePgQuery), static_cast<TPgQuery*>(m_localQorQuery),
                        static_cast<TPgQuery*>(m_localServSql->FGetQuerySql()),
                        static_cast<TPgQuery*>(m_cachedServSql->FGetQuerySql())}) {
        // Closed first and then detached, so that closing still has its connection.
        q->Close();
        q->SetConnection(nullptr);
    }
    if (m_execConnection)
        m_execConnection->Close();
}

// Creates an item and enters it in m_items under its name, where MenuItem() finds it. A shortcut
// is kept in m_shortcuts, from which keyPressEvent and the drop-down of the SELECT button take it.
TMenuItem* TFormSql::addItem(TPopupMenu* menu, const QString& name, const QString& caption, const QKeySequence& key)
{
    auto* item = new TMenuItem(this);
    item->setObjectName(name);
    item->SetCaption(caption);
    menu->Items()->Add(item);
    m_items.insert(name, item);
    if (!key.isEmpty())
        m_shortcuts.insert(item, key);
    return item;
}

TMenuItem* TFormSql::MenuItem(const QString& name) const
{
    // An unknown name gives nullptr, and callers here use the result unchecked. A name must
    // therefore be changed in buildMenus and at its callers together.
    return m_items.value(name);
}

// Builds three menus: the ways to run a statement, the options a run reads, and the editor's menu.
// The handlers use widgets that buildWindow creates later, which works because they run on a click
// and not here.
void TFormSql::buildMenus()
{
    m_selectPopup = new TPopupMenu(this);
    m_selectPopup->setObjectName(QStringLiteral("SelectPopupMenu"));
    // The run items share this handler; btSelectClick learns which of them was chosen from the
    // sender.
    const auto run = [this](QObject* sender) { btSelectClick(sender); };
    addItem(m_selectPopup, QStringLiteral("miSelect"), QStringLiteral("&SELECT (TQorQuery2/TServSQL2)"), QKeySequence(Qt::ALT | Qt::Key_S))->OnClick = run;
    addItem(m_selectPopup, QStringLiteral("miAnalyze"), QStringLiteral("E&XPLAIN ANALYZE"), QKeySequence(Qt::ALT | Qt::Key_X))->OnClick = run;
    addItem(m_selectPopup, QStringLiteral("miAnalyzeEx"), QStringLiteral("EXPLAIN ANALYZE &VERBOSE"))->OnClick = run;
    addItem(m_selectPopup, QStringLiteral("miTransact"), QStringLiteral("Query&Test > in einer Transaktion"), QKeySequence(Qt::ALT | Qt::Key_T))->OnClick = run;
    addItem(m_selectPopup, QStringLiteral("miCachedSelect"), QStringLiteral("&Cached-SELECT (TCachedSQL, keine Parameter)"), QKeySequence(Qt::ALT | Qt::Key_C))->OnClick = run;
    addItem(m_selectPopup, QStringLiteral("miCachedSelectX"), QStringLiteral("&Cached-SELECT > CreateSQL + SelectSQL"))->OnClick = run;
    // The loaded cached queries and standard statements: the item carries the view or
    // statement name in DataString (its entries are filled by the loading menus).
    for (const auto& [name, caption] : {std::pair{"miCachedQueries", "« Cached Queries (aktive TCachedSQL, z.B. Assistenten)"},
                                        std::pair{"miStandardSQL", "« StandardSQL"}}) {
        auto* loaded = new TQorMenuItem(this);
        loaded->setObjectName(QString::fromLatin1(name));
        loaded->SetCaption(QString::fromUtf8(caption));
        m_selectPopup->Items()->Add(loaded);
        m_items.insert(loaded->objectName(), loaded);
        loaded->OnClick = run;
    }
    addItem(m_selectPopup, QStringLiteral("N1"), QStringLiteral("-"));
    addItem(m_selectPopup, QStringLiteral("miConnectToDB"), QStringLiteral("Connect to other Database or use other Login"))->OnClick =
        [this](QObject*) { miConnectToDBClick(); };
    addItem(m_selectPopup, QStringLiteral("miCheckNotification"), QStringLiteral("Notification-Test"))->OnClick =
        [this](QObject*) { miCheckNotificationClick(); };
    addItem(m_selectPopup, QStringLiteral("miCheckAppServer"), QStringLiteral("AppServer-Test"))->OnClick =
        [this](QObject*) { miCheckAppServerClick(); };

    m_pmOptions = new TPopupMenu(this);
    m_pmOptions->setObjectName(QStringLiteral("pmOptions"));
    // Starts checked, and a click on it leads to the same handler as the choice of the query class
    // below, since both settle which query and connection are used.
    TMenuItem* isolated = addItem(m_pmOptions, QStringLiteral("miIsolatedConnect"), QStringLiteral("Isolierte Connection (OFF = über MainConnection)"));
    isolated->AutoCheck = true;
    isolated->SetChecked(true);
    isolated->OnClick = [this](QObject* sender) { miQueryIsTQorQuery2Click(sender); };
    addItem(m_pmOptions, QStringLiteral("N2"), QStringLiteral("-"));
    // Radio items of one group, so checking one unchecks the others; one of the three calls passes
    // true, which gives the group its start value.
    const auto queryItem = [&](const QString& name, const QString& caption, bool checked) {
        TMenuItem* item = addItem(m_pmOptions, name, caption);
        item->AutoCheck = true;
        item->RadioItem = true;
        item->GroupIndex = 5;
        item->SetChecked(checked);
        item->OnClick = [this](QObject* sender) { miQueryIsTQorQuery2Click(sender); };
    };
    queryItem(QStringLiteral("miQueryIsTPgQuery"), QStringLiteral("LocalQuery = TPgQuery + TDataSource"), false);
    queryItem(QStringLiteral("miQueryIsTQorQuery2"), QStringLiteral("LocalQuery = TQorQuery2 + TQorDataSource"), true);
    queryItem(QStringLiteral("miQueryIsTServSql"), QStringLiteral("LocalQuery = TServSql2"), false);
    addItem(m_pmOptions, QStringLiteral("N3"), QStringLiteral("-"));
    TMenuItem* label = addItem(m_pmOptions, QStringLiteral("miQueryInThreads"), QStringLiteral("QueryInThreads : Setting im MainMenu \\ System"));
    // Disabled because it serves as a heading for the four thread choices that follow.
    label->SetEnabled(false);
    // A group of its own with index 8, apart from the query classes in group 5. These items get no
    // handler: their check mark is all they hold.
    const auto threadItem = [&](const QString& name, const QString& caption, bool checked) {
        TMenuItem* item = addItem(m_pmOptions, name, caption);
        item->AutoCheck = true;
        item->RadioItem = true;
        item->GroupIndex = 8;
        item->SetChecked(checked);
    };
    threadItem(QStringLiteral("miQueryInThreadsDefault"), QStringLiteral("QueryInThreads (Default)"), true);
    threadItem(QStringLiteral("miQueryInThreadsAlways"), QStringLiteral("QueryInThreads (immer)"), false);
    threadItem(QStringLiteral("miQueryInThreadsDisable"), QStringLiteral("QueryInThreads (nie)"), false);
    threadItem(QStringLiteral("miQueryInThreadsRealThread"), QStringLiteral("QueryInThreads (BackgroundThread)"), false);
    addItem(m_pmOptions, QStringLiteral("N4"), QStringLiteral("-"));
    TMenuItem* discard = addItem(m_pmOptions, QStringLiteral("miClearCacheBeforeExplain"), QStringLiteral("Clear Cache before EXPLAIN ANALYZE"));
    discard->AutoCheck = true;
    discard->SetChecked(true);
    TMenuItem* dialogs = addItem(m_pmOptions, QStringLiteral("miDialogExceptions"), QStringLiteral("Exceptions als Dialog"));
    dialogs->AutoCheck = true;
    dialogs->OnClick = [this](QObject*) {
        const bool on = MenuItem(QStringLiteral("miDialogExceptions"))->Checked();
        // The page is found through the memo's parent, so the code does not depend on the position
        // of the tab.
        const int index = m_resultPages->indexOf(m_lastErrors->parentWidget());
        // The page is left before it is hidden; index 0 is the main grid, which stays.
        if (m_resultPages->currentIndex() == index)
            m_resultPages->setCurrentIndex(0);
        m_resultPages->setTabVisible(index, !on);
        m_lastErrors->clear();
    };
    TMenuItem* zoom = addItem(m_pmOptions, QStringLiteral("miDoubleClickIsZoom"), QStringLiteral("Doppelklick = Zoom  (sonst = EditWindow)"));
    zoom->AutoCheck = true;
    TMenuItem* zoomCtrl = addItem(m_pmOptions, QStringLiteral("miZoomWithControl"), QStringLiteral("Zoom mit Strg+Doppelklick (oder ohne Strg)"));
    zoomCtrl->AutoCheck = true;
    TMenuItem* onTop = addItem(m_pmOptions, QStringLiteral("miAlwaysOnTop"), QStringLiteral("Immer im Vordergrund"));
    onTop->AutoCheck = true;
    onTop->OnClick = [this](QObject*) {
        const bool on = MenuItem(QStringLiteral("miAlwaysOnTop"))->Checked();
        setWindowFlag(Qt::WindowStaysOnTopHint, on);
        // Changing a window flag hides a visible window in Qt, so it has to be shown again. A
        // window not yet shown stays hidden.
        if (isVisible())
            show();
    };
    // The options cannot change during a run (the run reads them).
    m_pmOptions->OnPopup = [this](QObject*) {
        if (m_running)
            Abort();
    };

    m_sqlPopup = new TPopupMenu(this);
    m_sqlPopup->setObjectName(QStringLiteral("SQLPopupMenu"));
    addItem(m_sqlPopup, QStringLiteral("miAddPage"), QStringLiteral("Neue Seite einfügen"), QKeySequence(Qt::CTRL | Qt::Key_T))->OnClick =
        [this](QObject*) { AddPage(true, QStringLiteral("neu")); };
    addItem(m_sqlPopup, QStringLiteral("miRenamePage"), QStringLiteral("Seite umbenennen"))->OnClick = [this](QObject*) { miRenamePageClick(); };
    addItem(m_sqlPopup, QStringLiteral("miRemovePage"), QStringLiteral("Seite löschen"), QKeySequence(Qt::CTRL | Qt::Key_F4))->OnClick =
        [this](QObject*) { miRemovePageClick(); };
    addItem(m_sqlPopup, QStringLiteral("miAddFields"), QStringLiteral("Felder/Tabellen einfügen - einzeilig"), QKeySequence(Qt::Key_F2))->OnClick =
        [this](QObject*) { miAddFieldsClick(false); };
    addItem(m_sqlPopup, QStringLiteral("miAddFields2"), QStringLiteral("Felder/Tabellen einfügen - mehrzeilig"))->OnClick =
        [this](QObject*) { miAddFieldsClick(true); };
    addItem(m_sqlPopup, QStringLiteral("miAddLangText"), QStringLiteral("lang_text einfügen"))->OnClick =
        [this](QObject*) { miAddLangTextClick(); };
    addItem(m_sqlPopup, QStringLiteral("miTextConvert"), QStringLiteral("SQL <-> Quelltext-String umwandeln"))->OnClick =
        [this](QObject*) { miTextConvertClick(); };
    m_sqlPopup->OnPopup = [this](QObject*) {
        // Index 0 is the fixed first page, which can be neither renamed nor removed; the two click
        // handlers keep the same rule for themselves.
        const bool notFirst = m_sqlPages->currentIndex() > 0;
        MenuItem(QStringLiteral("miRenamePage"))->SetEnabled(notFirst);
        MenuItem(QStringLiteral("miRemovePage"))->SetEnabled(notFirst);
    };
}

// Lays out the upper half with SQL tabs, notes and button bar, and the lower half with the result
// pages. The main grid has to stay the first result page, because other code goes back to index 0.
// Members are set as their widgets are made, and handlers that can fire earlier test for null.
void TFormSql::buildWindow()
{
    resize(1100, 800);
    TopLabel()->SetTextNr(5065);
    TopLabel()->SetPopupMenu(m_pmOptions);

    auto* split = new QSplitter(Qt::Vertical, ClientArea());
    split->setObjectName(QStringLiteral("splittResults"));
    ClientLayout()->addWidget(split, 1);

    // Top: SQL tabs beside the notes, the button bar below.
    auto* panelControls = new QWidget(split);
    panelControls->setObjectName(QStringLiteral("PanelControls"));
    panelControls->setMinimumHeight(78);
    auto* top = new QVBoxLayout(panelControls);
    top->setContentsMargins(0, 0, 0, 0);
    auto* editSplit = new QSplitter(Qt::Horizontal, panelControls);
    editSplit->setObjectName(QStringLiteral("splittNotizen"));
    m_sqlPages = new QTabWidget(editSplit);
    m_sqlPages->setObjectName(QStringLiteral("SQLPages"));
    m_sqlPages->setMovable(true);
    m_memoSql = new TQorSQLMemo();
    m_memoSql->setObjectName(QStringLiteral("MemoSql"));
    auto* firstTab = new QWidget();
    firstTab->setObjectName(QStringLiteral("SQLTabSheet"));
    auto* firstLayout = new QVBoxLayout(firstTab);
    firstLayout->setContentsMargins(0, 0, 0, 0);
    firstLayout->addWidget(m_memoSql);
    m_sqlPages->addTab(firstTab, firstTabCaption());
    // Called when m_memoSql is already set, since initMemo recognises the first editor by
    // comparing with it.
    initMemo(m_memoSql);
    // The first tab stays first: a move that displaces it is undone.
    connect(m_sqlPages->tabBar(), &QTabBar::tabMoved, this, [this](int from, int to) {
        if (from == 0 || to == 0) {
            QSignalBlocker block(m_sqlPages->tabBar());
            m_sqlPages->tabBar()->moveTab(to, from);
        }
    });
    connect(m_sqlPages, &QTabWidget::currentChanged, this, [this](int) {
        if (!m_loadingSettings)
            UpdateMemoPos();
    });
    auto* pageParams = new QTabWidget(editSplit);
    pageParams->setObjectName(QStringLiteral("pageParams"));
    m_memoNotizen = new QPlainTextEdit();
    m_memoNotizen->setObjectName(QStringLiteral("memoNotizen"));
    m_memoNotizen->setLineWrapMode(QPlainTextEdit::NoWrap);
    pageParams->addTab(m_memoNotizen, QStringLiteral("  Notizen  "));
    // Mouse events of a scrolling text widget arrive at its viewport, so the filter for the double
    // click has to sit there and not on the widget.
    m_memoNotizen->viewport()->installEventFilter(this);
    // The notes get a fifth of any extra width.
    editSplit->setStretchFactor(0, 4);
    editSplit->setStretchFactor(1, 1);
    top->addWidget(editSplit, 1);

    auto* buttons = new QWidget(panelControls);
    buttons->setObjectName(QStringLiteral("PanelButtons"));
    auto* bar = new QHBoxLayout(buttons);
    bar->setContentsMargins(2, 2, 2, 2);
    // The pick panel: pressed and dragged onto a data-aware control, it shows that
    // control's data (the component links).
    auto* scan = new QLabel(QStringLiteral("\u2316"), buttons);
    scan->setObjectName(QStringLiteral("pnScan"));
    scan->setToolTip(QStringLiteral("Click and Select a Window-Control"));
    scan->setFrameShape(QFrame::Panel);
    scan->setFrameShadow(QFrame::Raised);
    scan->setAlignment(Qt::AlignCenter);
    scan->setFixedSize(25, 25);
    m_pnScan = scan;
    bar->addWidget(scan);
    m_btSelect = new QToolButton(buttons);
    m_btSelect->setObjectName(QStringLiteral("btSelect"));
    m_btSelect->setText(QStringLiteral("&SELECT  (F5)"));
    m_btSelect->setPopupMode(QToolButton::MenuButtonPopup);
    connect(m_btSelect, &QToolButton::clicked, this, [this] { EventBoundary::Run([this] { btSelectClick(m_btSelect); }); });
    auto* dropDown = new QMenu(m_btSelect);
    connect(dropDown, &QMenu::aboutToShow, this, [this, dropDown] {
        // The entries are made afresh each time the menu opens, so captions and enabled states
        // that changed since are shown as they are now.
        dropDown->clear();
        for (TMenuItem* item : m_selectPopup->Items()->Items()) {
            if (item->IsLine()) {
                dropDown->addSeparator();
                continue;
            }
            QAction* action = dropDown->addAction(item->Caption());
            action->setShortcut(m_shortcuts.value(item));
            action->setEnabled(item->Enabled());
            // Goes through the item's Click(), so its OnClick sees the TMenuItem as sender, just
            // as from the popup menu. With the item as context the connection ends when the item
            // does.
            connect(action, &QAction::triggered, item, [item] { EventBoundary::Run([item] { item->Click(); }); });
        }
    });
    m_btSelect->setMenu(dropDown);
    m_btExec = new QPushButton(QStringLiteral("&ExecSql"), buttons);
    m_btExec->setObjectName(QStringLiteral("btExec"));
    connect(m_btExec, &QPushButton::clicked, this, [this] { EventBoundary::Run([this] { btSelectClick(m_btExec); }); });
    bar->addWidget(m_btSelect);
    bar->addWidget(m_btExec);
    // Adds a caption and a value label to the bar and returns the value label; "-" stands until
    // there is something to show.
    const auto timeLabel = [&](const QString& caption, const QString& name) {
        bar->addWidget(new QLabel(caption, buttons));
        auto* value = new QLabel(QStringLiteral("-"), buttons);
        value->setObjectName(name);
        value->setMinimumWidth(90);
        bar->addWidget(value);
        return value;
    };
    m_edSqlTime = timeLabel(QStringLiteral("SQL-Time:"), QStringLiteral("edSqlTime"));
    m_edGridTime = timeLabel(QStringLiteral("Grid-Time:"), QStringLiteral("edGridTime"));
    m_edDataSize = timeLabel(QStringLiteral("DataSize:"), QStringLiteral("edDataSize"));
    bar->addWidget(new QLabel(QStringLiteral("SqlTable"), buttons));
    m_edSqlTable = new QLineEdit(buttons);
    m_edSqlTable->setObjectName(QStringLiteral("edSqlTable"));
    m_edSqlTable->setToolTip(QStringLiteral("TQorClass._SqlTable"));
    bar->addWidget(m_edSqlTable);
    bar->addWidget(new QLabel(QStringLiteral("FieldAliasTable"), buttons));
    m_edFieldAliasTable = new QLineEdit(buttons);
    m_edFieldAliasTable->setObjectName(QStringLiteral("edFieldAliasTable"));
    m_edFieldAliasTable->setToolTip(QStringLiteral("TQorQuery.FieldAliasViewTableName"));
    bar->addWidget(m_edFieldAliasTable);
    // Display options of the result.
    const auto optionButton = [&](const QString& name, const QString& caption, const QString& hint, bool down) {
        auto* button = new QToolButton(buttons);
        button->setObjectName(name);
        button->setText(caption);
        button->setToolTip(hint);
        button->setCheckable(true);
        button->setChecked(down);
        bar->addWidget(button);
        m_optionButtons.insert(name, button);
        connect(button, &QToolButton::clicked, this, [this, button] { EventBoundary::Run([this, button] { cbShowColumnsClick(button); }); });
        return button;
    };
    optionButton(QStringLiteral("cbNoDisplayLabels"), QStringLiteral("DisplayLabels"), QStringLiteral("DisplayLabels ausblenden"), false);
    optionButton(QStringLiteral("cbNoCustomizeDisplayLabels"), QStringLiteral("Customization"),
                 QStringLiteral("DisplayLabels in QuickCustomization/Filter ausblenden"), false);
    optionButton(QStringLiteral("cbBlobMemos"), QStringLiteral("BlobEdit"), QStringLiteral("MemoFields als BlobEdit anzeigen (sonst als TextEdit)"), true);
    optionButton(QStringLiteral("cbMultiSelect"), QStringLiteral("MultiSelect"), QStringLiteral("MultiSelect aktivieren"), false);
    optionButton(QStringLiteral("cbShowHidden"), QStringLiteral("Hidden"), QStringLiteral("Versteckte Spalten anzeigen"), true);
    optionButton(QStringLiteral("cbShowControl"), QStringLiteral("Control"), QStringLiteral("Versteckte Controlfelder anzeigen (z.B. qorred, ...)"), false);
    bar->addStretch(1);
    // The full-text filter of the shown rows, with its clear button; enabled after a
    // SELECT run.
    m_edFullTextFilter = new QLineEdit(buttons);
    m_edFullTextFilter->setObjectName(QStringLiteral("edFullTextFilter"));
    m_edFullTextFilter->setEnabled(false);
    QAction* clearFilter = m_edFullTextFilter->addAction(QIcon::fromTheme(QStringLiteral("edit-clear")), QLineEdit::TrailingPosition);
    clearFilter->setObjectName(QStringLiteral("edFullTextFilterButton"));
    clearFilter->setToolTip(TavrinCommon::makeText(12852, QStringLiteral("Volltext-Filter (alle Spalten)")));
    connect(clearFilter, &QAction::triggered, this, [this] { EventBoundary::Run([this] { edFullTextFilterPropertiesButtonClick(); }); });
    // textEdited comes from typing alone. Code that sets or clears the text does not start the
    // filter through this line.
    connect(m_edFullTextFilter, &QLineEdit::textEdited, this, [this] { EventBoundary::Run([this] { edFullTextFilterChange(); }); });
    bar->addWidget(m_edFullTextFilter);
    m_lbMemoPos = new QLabel(buttons);
    m_lbMemoPos->setObjectName(QStringLiteral("lbMemoPos"));
    m_lbMemoPos->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bar->addWidget(m_lbMemoPos);
    top->addWidget(buttons);

    // Bottom: the result pages.
    m_resultPages = new QTabWidget(split);
    m_resultPages->setObjectName(QStringLiteral("ResultPages"));
    auto* resultTab = new QWidget();
    resultTab->setObjectName(QStringLiteral("ResultTabSheet"));
    auto* resultLayout = new QVBoxLayout(resultTab);
    resultLayout->setContentsMargins(0, 0, 0, 0);
    auto* notifySplit = new QSplitter(Qt::Vertical, resultTab);
    m_grid = new QTableView(notifySplit);
    m_grid->setObjectName(QStringLiteral("DBGrid"));
    // The model takes the form to ask whether a run is in progress. The plain grid below has a
    // model and delegate of its own, so both pages follow the same editing rules.
    m_gridModel = new TExecSqlGridModel(*this, m_grid);
    m_grid->setModel(m_gridModel);
    m_grid->setItemDelegate(new TExecSqlCellDelegate(m_grid));
    m_grid->horizontalHeader()->setSectionsMovable(true);
    // The context menu of the header is replaced by the quick customisation of the columns.
    m_grid->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid->horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
            [this](const QPoint& pos) { EventBoundary::Run([&] { showQuickCustomization(pos); }); });
    // Rows of one height: the row header costs nothing per row of a long result.
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_meNotify = new QPlainTextEdit(notifySplit);
    m_meNotify->setObjectName(QStringLiteral("meNotify"));
    m_meNotify->setReadOnly(true);
    m_meNotify->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_meNotify->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_meNotify->hide();
    resultLayout->addWidget(notifySplit, 1);
    m_lbNotifyCount = new QLabel(resultTab);
    m_lbNotifyCount->setObjectName(QStringLiteral("lbNotifyCount"));
    m_lbNotifyCount->hide();
    resultLayout->addWidget(m_lbNotifyCount);
    m_resultPages->addTab(resultTab, QStringLiteral("     TQorDBGrid2 (DX)     "));

    // The same data in the plain table view with a navigator.
    auto* plainTab = new QWidget();
    plainTab->setObjectName(QStringLiteral("PlainResultTabSheet"));
    auto* plainLayout = new QVBoxLayout(plainTab);
    plainLayout->setContentsMargins(0, 0, 0, 0);
    auto* navigator = new TQorDBNavigator(plainTab);
    navigator->setObjectName(QStringLiteral("DBNavigator1"));
    m_navigator = navigator;
    plainLayout->addWidget(navigator);
    m_plainGrid = new QTableView(plainTab);
    m_plainGrid->setObjectName(QStringLiteral("PlainDBGrid"));
    m_plainModel = new TExecSqlGridModel(*this, m_plainGrid);
    m_plainGrid->setItemDelegate(new TExecSqlCellDelegate(m_plainGrid));
    m_plainGrid->setModel(m_plainModel);
    m_plainGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_plainGrid->verticalHeader()->setDefaultSectionSize(m_plainGrid->fontMetrics().height() + 6);
    plainLayout->addWidget(m_plainGrid, 1);
    m_resultPages->addTab(plainTab, QStringLiteral("     QTableView (plain)     "));
    connect(m_resultPages, &QTabWidget::currentChanged, this, [this](int) {
        // Entering the Info tab starts its event log afresh.
        if (m_meEvents && m_resultPages->currentWidget() == m_meEvents->parentWidget()->parentWidget())
            m_meEvents->clear();
        EventBoundary::Run([this] { resultPageChanged(); });
    });

    // The column order matters to the handler below, which reads the field name from column 2 and
    // the check mark from column 11.
    m_fields = new QTableWidget(0, 12);
    m_fields->setObjectName(QStringLiteral("FieldsGrid"));
    m_fields->setHorizontalHeaderLabels({QStringLiteral("idx"), QStringLiteral("Visible"), QStringLiteral("FieldName"),
                                         QStringLiteral("DisplayLabel"), QStringLiteral("FieldClass"),
                                         QStringLiteral("FieldType / DataType"), QStringLiteral("DataType"),
                                         QStringLiteral("QorTable"), QStringLiteral("Source"), QStringLiteral("FieldAlias"),
                                         QStringLiteral("Options"), QStringLiteral("RealVisible")});
    m_fields->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_fields->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_fields->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Ticking "RealVisible" shows or hides the grid column of the row's field.
    connect(m_fields, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // itemChanged also fires when code fills the table. Just the cells of column 11 that carry
        // true in their user data count as a tick.
        if (item->column() != 11 || !item->data(Qt::UserRole).toBool())
            return;
        const QTableWidgetItem* name = m_fields->item(item->row(), 2);
        if (!name)
            return;
        // The row number here need not be the grid column, so the column is looked up by field
        // name. The loop does not stop at the first hit, so all columns of that name change
        // together.
        for (int c = 0; c < m_gridModel->columnCount(); ++c)
            if (const TField* field = m_gridModel->FieldAt(c); field && field->FieldName() == name->text())
                m_grid->setColumnHidden(c, item->checkState() != Qt::Checked);
    });
    m_fields->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_fields, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(m_fields);
        menu.setObjectName(QStringLiteral("PopupFields"));
        connect(menu.addAction(QStringLiteral("Visible umschalten")), &QAction::triggered, this,
                [this] { EventBoundary::Run([this] { miSwitchVisibleClick(); }); });
        // exec() blocks until the menu is closed, so the menu can live on the stack.
        menu.exec(m_fields->viewport()->mapToGlobal(at));
    });
    m_resultPages->addTab(m_fields, QStringLiteral("     Fields     "));

    // Info: the shown source's settings, the session's settings and the dataset's events.
    auto* infoTab = new QSplitter(Qt::Horizontal);
    infoTab->setObjectName(QStringLiteral("tabInfo"));
    const auto infoBox = [&](const QString& caption, QWidget* content) {
        auto* box = new QGroupBox(caption, infoTab);
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(2, 2, 2, 2);
        layout->addWidget(content);
        infoTab->addWidget(box);
    };
    // Makes an empty two-column table that cannot be edited; the source settings and the session
    // settings both use it.
    const auto keyValueList = [](const QString& name) {
        auto* list = new QTableWidget(0, 2);
        list->setObjectName(name);
        list->setHorizontalHeaderLabels({QStringLiteral("Key"), QStringLiteral("Value")});
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->horizontalHeader()->setStretchLastSection(true);
        list->verticalHeader()->hide();
        return list;
    };
    infoBox(QStringLiteral(" Source Settings   ( DataSource / DataSet ) "), m_sourceSettings = keyValueList(QStringLiteral("vlSourceSettings")));
    for (const char* key : {"Enabled / Active", "SqlTable", "Sql", "SqlInsert", "SqlUpdate", "SqlDelete", "SqlRefresh", "StandardSQL",
                            "StandardSQLMacros", "StandardSQLLoaded", "Filter / ClientFilter", "_Filter / FilterSQL", "Filtered",
                            "FilterOptions", "FilterFullText", "IndexFieldNames", "SQL_OrderByField", "FieldAliasViewTableName",
                            "FieldAliasViewTableNameAutoLoaded", "FieldAliasViewTableNameAutoLoadDisabled", "FieldIsParam0",
                            "FieldIsParam1", "FieldIsParam2", "DefaultValues", "SQL_CachedUpdates", "SQL_EmptyStringsNull",
                            "RefreshAfterPost", "MasterSource", "MasterFields", "DetailFields", "KeyFields", "KeySequence",
                            "SequenceMode", "CheckMode", "RefreshOptions", "AutoCommit", "UniDirectional", "CachedUpdates",
                            "DataSource.Class", "DataSource.Name", "DataSet.Class", "DataSet.Name"}) {
        // The keys are fixed rows in this order, each with an empty value cell ready beside it.
        const int r = m_sourceSettings->rowCount();
        m_sourceSettings->insertRow(r);
        m_sourceSettings->setItem(r, 0, new QTableWidgetItem(QString::fromLatin1(key)));
        m_sourceSettings->setItem(r, 1, new QTableWidgetItem());
    }
    infoBox(QStringLiteral(" TAVRIN Settings ( GetSetting / @ Constants / \u20AA DBServer/SessionVar ) "),
            m_settings = keyValueList(QStringLiteral("lvTavrinSettings")));
    m_meEvents = new QPlainTextEdit();
    m_meEvents->setObjectName(QStringLiteral("meEvents"));
    m_meEvents->setReadOnly(true);
    m_meEvents->setLineWrapMode(QPlainTextEdit::NoWrap);
    infoBox(QStringLiteral(" Events   ( DataSet ) "), m_meEvents);
    m_resultPages->addTab(infoTab, QStringLiteral("    Info    "));

    auto* errorsTab = new QWidget();
    errorsTab->setObjectName(QStringLiteral("LastErrorsTabSheet"));
    auto* errorsLayout = new QVBoxLayout(errorsTab);
    errorsLayout->setContentsMargins(0, 0, 0, 0);
    m_lastErrors = new QPlainTextEdit(errorsTab);
    m_lastErrors->setObjectName(QStringLiteral("LastErrors"));
    m_lastErrors->setReadOnly(true);
    m_lastErrors->setLineWrapMode(QPlainTextEdit::NoWrap);
    errorsLayout->addWidget(m_lastErrors);
    m_resultPages->addTab(errorsTab, QStringLiteral("     Last Errors     "));

    // Extra height goes to the results; the editor half keeps its size when the window grows.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({269, 500});

    m_notifyTimer = new QTimer(this);
    m_notifyTimer->setObjectName(QStringLiteral("NotifyTimer"));
    // Ticks once a second when started; building the window does not start it.
    m_notifyTimer->setInterval(1000);
    connect(m_notifyTimer, &QTimer::timeout, this, [this] { EventBoundary::Run([this] { NotifyTimerTimer(); }); });
}

// Gives an editor its filters, menu and position display, and sets up completion. The first editor
// loads the word list; each later page copies source and threshold from it, so the first must be
// set up before any other.
void TFormSql::initMemo(TQorSQLMemo* memo)
{
    // Keys and focus changes reach the memo itself while mouse events reach its viewport, so
    // eventFilter has to be installed on both.
    memo->installEventFilter(this);
    memo->viewport()->installEventFilter(this);
    memo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(memo, &QWidget::customContextMenuRequested, this, [this, memo](const QPoint& at) {
        const QPoint global = memo->mapToGlobal(at);
        m_sqlPopup->Popup(global.x(), global.y());
    });
    connect(memo, &QsciScintilla::cursorPositionChanged, this, [this](int, int) { UpdateMemoPos(); });
    connect(memo, &QsciScintilla::selectionChanged, this, [this] { UpdateMemoPos(); });
    if (memo == m_memoSql && DM1) {
        // The completion list is a named statement (editable by developers); a missing one
        // leaves the editor without it.
        try {
            const QString words = DM1->GetQorDatabase().StandardSQL_Get(QStringLiteral("System.EditSQL.CodeCompletion"), ssoUnchanged);
            // Completion words belong to a lexer; without one, or with an empty list, the editor
            // keeps its defaults.
            if (!words.trimmed().isEmpty() && memo->lexer()) {
                auto* api = new QsciAPIs(memo->lexer());
                for (const QString& word : words.split(QRegularExpression(QStringLiteral("[\\s,;]+")), Qt::SkipEmptyParts))
                    api->add(word);
                // Words added to the list take effect after prepare().
                api->prepare();
                memo->setAutoCompletionSource(QsciScintilla::AcsAll);
                // The list opens after three typed characters.
                memo->setAutoCompletionThreshold(3);
            }
        } catch (const std::exception& e) {
            // A missing statement or a failing database is logged, and the editor opens without
            // its completion list.
            TDM1::LogEvent(QStringLiteral("TFormSql.InitMemo: "), e);
        }
    } else if (m_memoSql && memo != m_memoSql) {
        memo->setAutoCompletionSource(m_memoSql->autoCompletionSource());
        memo->setAutoCompletionThreshold(m_memoSql->autoCompletionThreshold());
    }
}

bool TFormSql::Zoomed() const
{
    // isHidden() is true after an explicit hide. Asking isVisible() would also report zoom while
    // the window itself is not shown yet.
    return m_resultPages->isHidden();
}

// The options decide what happens: without the zoom option the SQL opens in the edit dialog,
// otherwise the results are hidden or brought back. With "miZoomWithControl" set, a double click
// without Ctrl does nothing here; a middle click counts as one with Ctrl.
void TFormSql::MemoSqlDblClick(bool ctrlOrMiddle)
{
    if (!MenuItem(QStringLiteral("miDoubleClickIsZoom"))->Checked()) {
        if (TQorSQLMemo* memo = AktivesMemo())
            RtlDialog::EditSql(memo, false, QStringLiteral("SQL"));
        return;
    }
    if (MenuItem(QStringLiteral("miZoomWithControl"))->Checked() && !ctrlOrMiddle)
        return;
    auto* split = qobject_cast<QSplitter*>(m_resultPages->parentWidget());
    if (!Zoomed()) {
        if (split)
            m_zoomHeight = split->sizes().value(0);
        m_resultPages->hide();
    } else {
        m_resultPages->show();
        // With a splitter 800 high and a remembered 269, the results get 531. The lower part never
        // falls below 1, even if the window was made smaller in the meantime.
        if (split && m_zoomHeight > 0)
            split->setSizes({m_zoomHeight, qMax(1, split->height() - m_zoomHeight)});
    }
}

void TFormSql::memoNotizenDblClick()
{
    // The notes in the text dialog, titled like their tab, the caret where it was.
    auto* pages = qobject_cast<QTabWidget*>(m_memoNotizen->parentWidget() ? m_memoNotizen->parentWidget()->parentWidget() : nullptr);
    const QString caption = pages ? pages->tabText(pages->indexOf(m_memoNotizen)).trimmed() : QStringLiteral("Notizen");
    // Created without an owner, so the unique_ptr alone deletes the dialog.
    std::unique_ptr<TMemoFormEx> dialog(TForm::Create<TMemoFormEx>(nullptr));
    dialog->LoadText(m_memoNotizen->toPlainText(), QString(), false, m_memoNotizen->textCursor().position(), QChar());
    // The text goes back when the dialog is confirmed; otherwise the notes stay untouched.
    if (dialog->Execute(caption))
        m_memoNotizen->setPlainText(dialog->PlainText());
}

// One filter serves the notes, the SQL editors and their viewports, and tells them apart by the
// watched object. Returning true keeps the event from the editor, so a handled double click does
// not mark a word as well.
bool TFormSql::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick && m_memoNotizen && watched == m_memoNotizen->viewport()) {
        EventBoundary::Run([this] { memoNotizenDblClick(); });
        return true;
    }
    // The watched object is the viewport here, so the editor is its parent.
    if ((event->type() == QEvent::MouseButtonDblClick || event->type() == QEvent::MouseButtonPress) && watched->parent()
        && qobject_cast<TQorSQLMemo*>(watched->parent())) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const bool middle = mouse->button() == Qt::MiddleButton;
        // The middle button acts on the press already; the other buttons need a double click.
        if (event->type() == QEvent::MouseButtonDblClick || middle) {
            EventBoundary::Run([&] { MemoSqlDblClick(middle || (mouse->modifiers() & Qt::ControlModifier)); });
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress && qobject_cast<TQorSQLMemo*>(watched)) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The mask drops modifiers such as the keypad flag, which would make the exact comparisons
        // below fail.
        const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
        const bool ctrl = mods == Qt::ControlModifier;
        const bool ctrlShift = mods == (Qt::ControlModifier | Qt::ShiftModifier);
        // F searches and R replaces; with Shift added the search text is a regular expression.
        if ((ctrl || ctrlShift) && (key->key() == Qt::Key_F || key->key() == Qt::Key_R)) {
            EventBoundary::Run([&] { ToggleFindDialog(key->key() == Qt::Key_R, ctrlShift); });
            return true;
        }
        if (mods == Qt::NoModifier && key->key() == Qt::Key_F2) {
            EventBoundary::Run([&] { miAddFieldsClick(false); });
            return true;
        }
    }
    if (event->type() == QEvent::FocusOut && qobject_cast<TQorSQLMemo*>(watched)) {
        // Leaving a memo for another control of the window closes both dialogs.
        QWidget* next = QApplication::focusWidget();
        // The find dialogs are windows of their own, so moving into one of them does not close it.
        // The focus is also null when it leaves the application, and the dialogs then stay open.
        if (next && next->window() == this) {
            if (m_findDialog)
                m_findDialog->close();
            if (m_replaceDialog)
                m_replaceDialog->close();
        }
    }
    return TModulForm::eventFilter(watched, event);
}

// Builds the search dialog, with a second line and button for replacing. The buttons work on the
// page that is active at the click, not on the one the dialog was opened from.
QDialog* TFormSql::makeFindDialog(bool replace)
{
    auto* dialog = new QDialog(this);
    // Closing deletes the dialog. ToggleFindDialog holds it in a QPointer, which becomes null by
    // itself.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(replace ? QStringLiteral("ReplaceDialog") : QStringLiteral("FindDialog"));
    auto* layout = new QGridLayout(dialog);
    auto* what = new QLineEdit(dialog);
    what->setObjectName(QStringLiteral("edFind"));
    layout->addWidget(new QLabel(QStringLiteral("Suchen nach:"), dialog), 0, 0);
    layout->addWidget(what, 0, 1);
    QLineEdit* with = nullptr;
    if (replace) {
        with = new QLineEdit(dialog);
        with->setObjectName(QStringLiteral("edReplace"));
        layout->addWidget(new QLabel(QStringLiteral("Ersetzen durch:"), dialog), 1, 0);
        layout->addWidget(with, 1, 1);
    }
    auto* matchCase = new QCheckBox(QStringLiteral("Groß-/Kleinschreibung"), dialog);
    auto* wholeWord = new QCheckBox(QStringLiteral("Nur ganzes Wort"), dialog);
    auto* down = new QCheckBox(QStringLiteral("Abwärts"), dialog);
    down->setChecked(true);
    layout->addWidget(matchCase, 2, 0);
    layout->addWidget(wholeWord, 2, 1);
    layout->addWidget(down, 3, 0);
    auto* next = new QPushButton(QStringLiteral("Weitersuchen"), dialog);
    next->setObjectName(QStringLiteral("btFindNext"));
    layout->addWidget(next, 0, 2);
    // The widget pointers are copied into the function. That is sound because the button belongs
    // to the same dialog and goes with it, which also ends the connection.
    connect(next, &QPushButton::clicked, this, [=, this] {
        FindNext(what->text(), m_findRegex, matchCase->isChecked(), wholeWord->isChecked(), down->isChecked());
    });
    if (replace) {
        auto* all = new QPushButton(QStringLiteral("Alle ersetzen"), dialog);
        all->setObjectName(QStringLiteral("btReplaceAll"));
        layout->addWidget(all, 1, 2);
        connect(all, &QPushButton::clicked, this, [=, this] {
            ReplaceAll(what->text(), with->text(), m_findRegex, matchCase->isChecked(), wholeWord->isChecked());
        });
    }
    return dialog;
}

// The same key opens and closes: an open dialog of the kind asked for is closed and nothing else
// happens, even if the regex setting differs. Opening one closes the other kind, so the two are
// not in use side by side.
void TFormSql::ToggleFindDialog(bool replace, bool regex)
{
    QPointer<QDialog>& own = replace ? m_replaceDialog : m_findDialog;
    QPointer<QDialog>& other = replace ? m_findDialog : m_replaceDialog;
    if (own) {
        own->close();
        return;
    }
    if (other)
        other->close();
    // Stored in the form and not in the dialog; the buttons read it when they are clicked.
    m_findRegex = regex;
    own = makeFindDialog(replace);
    own->setWindowTitle(replace ? (regex ? QStringLiteral("RegEx-Ersetzen") : QStringLiteral("Ersetzen"))
                                : (regex ? QStringLiteral("RegEx-Suchen") : QStringLiteral("Suchen")));
    own->show();
    own->raise();
}

// Searches on from the selection: forward from its end, backward from its start, so the hit that
// is marked now is not found again. The search does not wrap, and false means no further hit, no
// editor or an empty search text.
bool TFormSql::FindNext(const QString& text, bool regex, bool matchCase, bool wholeWord, bool forward)
{
    TQorSQLMemo* memo = AktivesMemo();
    if (!memo || text.isEmpty())
        return false;
    int line = 0, index = 0;
    if (forward) {
        int l1 = 0, i1 = 0;
        memo->getSelection(&l1, &i1, &line, &index);
        // Without a selection getSelection() yields -1, and the caret is the starting point.
        if (line < 0)
            memo->getCursorPosition(&line, &index);
    } else {
        int l2 = 0, i2 = 0;
        memo->getSelection(&line, &index, &l2, &i2);
        if (line < 0)
            memo->getCursorPosition(&line, &index);
    }
    // Regular expressions in the ECMAScript form (groups in plain brackets).
    return memo->findFirst(text, regex, matchCase, wholeWord, false, forward, line, index, true, false, regex);
}

// Replaces from the start of the text to its end, whatever is selected, and returns the number of
// replacements.
int TFormSql::ReplaceAll(const QString& text, const QString& replacement, bool regex, bool matchCase, bool wholeWord)
{
    TQorSQLMemo* memo = AktivesMemo();
    if (!memo || text.isEmpty())
        return 0;
    int count = 0;
    // The group makes all replacements one step for undo.
    memo->beginUndoAction();
    // Starting at 0, 0 without wrapping matters: with wrapping, a replacement that contains the
    // search text would be found again and again.
    bool found = memo->findFirst(text, regex, matchCase, wholeWord, false, true, 0, 0, false, false, regex);
    while (found) {
        memo->replace(replacement);
        ++count;
        // Goes on behind the text just inserted, with the settings of findFirst().
        found = memo->findNext();
    }
    memo->endUndoAction();
    return count;
}

// Runs after the base class has done its part. The query choice is applied first, so that the
// later steps meet the source the options name.
void TFormSql::DoCreate()
{
    TModulForm::DoCreate();
    miQueryIsTQorQuery2Click(nullptr);
    TDM1::Cache_ClearSettingCache(QStringLiteral("TavrinVersion,MajorVersion,MinorVersion,PatchVersion,CustomBuildVersion"));
    try {
        FillSettingsList();
    } catch (const std::exception& e) {
        // The settings list is for information, so a failure is logged and the window still opens.
        TDM1::LogEvent(QStringLiteral("TFormSql.FormCreate - Settings: "), e);
    }
    ClearFields(false);
    // The same call that event() makes for WM_ExecSQL_CloseData.
    btSelectClick(nullptr);
    UpdateMemoPos();
}

// Makes a page with its editor and inserts it without selecting it; AddPage does that. The editors
// share one object name, so a page's editor is looked up through the page.
TQorSQLMemo* TFormSql::CreateMemo(int index, const QString& caption, const QString& text)
{
    auto* tab = new QWidget();
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* memo = new TQorSQLMemo(tab);
    memo->setObjectName(QStringLiteral("MemoSql"));
    layout->addWidget(memo);
    m_sqlPages->insertTab(index, tab, PadTabCaption(caption));
    initMemo(memo);
    memo->SetText(text);
    return memo;
}

// Adds a page behind the active one or at the end and makes it the current one. Behind the active
// page the user is asked for a name; if that is cancelled, the page keeps the caption passed in.
TQorSQLMemo* TFormSql::AddPage(bool afterActive, const QString& caption)
{
    const int count = m_sqlPages->count();
    if (count >= kMaxTabs) {
        // More would not come back at the next start.
        TavrinUtils::RaiseError(QStringLiteral("Tabs sind voll"));
        return nullptr;
    }
    if (count >= kTabWarning)
        TavrinUtils::RaiseError(QStringLiteral("Ist es nicht langsam genug? (%1)").arg(count));
    // At least 1, so nothing gets in front of the fixed first page. With page 3 of six active
    // (index 2) the new index is 3; at the end it is 6.
    const int index = afterActive ? qMax(1, m_sqlPages->currentIndex() + 1) : count;
    TQorSQLMemo* memo = CreateMemo(index, caption, {});
    m_sqlPages->setCurrentIndex(index);
    if (afterActive)
        miRenamePageClick();
    memo->setFocus();
    return memo;
}

void TFormSql::miRemovePageClick()
{
    const int index = m_sqlPages->currentIndex();
    if (index <= 0)
        return;
    TQorSQLMemo* memo = AktivesMemo();
    // An empty page goes without a question.
    if (memo && !memo->Text().trimmed().isEmpty()) {
        const QString question = QStringLiteral("Seite %1 \"%2\" löschen?").arg(index + 1).arg(m_sqlPages->tabText(index).trimmed());
        if (!TavrinUtils::RaiseQuestion(question))
            return;
    }
    QWidget* page = m_sqlPages->widget(index);
    // removeTab() takes the page out of the tab widget but does not delete it, hence the delete
    // below.
    m_sqlPages->removeTab(index);
    delete page;
}

void TFormSql::miRenamePageClick()
{
    const int index = m_sqlPages->currentIndex();
    if (index <= 0)
        return;
    // RaiseInputQuestion is a hook that may be unset; calling it then would crash, so a readable
    // error is raised instead.
    if (!TavrinUtils::RaiseInputQuestion)
        throw Exception(QStringLiteral("Die Eingabe-Abfrage ist nicht verfügbar"));
    // Goes in as the proposed name and comes back as the answer.
    QVariant value = m_sqlPages->tabText(index).trimmed();
    QString label;
    if (!TavrinUtils::RaiseInputQuestion(QStringLiteral("TAVRIN ERP"), QStringLiteral("Seiten-Name eingeben"), value, label, 0, false,
                                         this, QString(), QString()))
        return;
    // Tab names end up in settings keys and captions: control characters go.
    const QString name = UQorRtl::StrUtils::TavrinTextEscape(value.toString().trimmed(), QStringLiteral("_"));
    // Padded again, since the blanks were trimmed before the name was offered.
    m_sqlPages->setTabText(index, PadTabCaption(name));
}

// The editor of the current page. Index 0 and "no page" both give the first editor, which makes it
// usable while the window is being built. Other pages are searched for their editor, so the result
// can be null and callers test it.
TQorSQLMemo* TFormSql::AktivesMemo() const
{
    const int index = m_sqlPages ? m_sqlPages->currentIndex() : -1;
    if (index <= 0)
        return m_memoSql;
    QWidget* page = m_sqlPages->widget(index);
    return page ? page->findChild<TQorSQLMemo*>() : nullptr;
}

// True when the whole text counts, because the selection is too short by RunsWholeText or there is
// no editor. Text, name and conversion ask this one method, so they agree on what is meant.
bool TFormSql::AktivesMemoDoAll() const
{
    TQorSQLMemo* memo = AktivesMemo();
    return !memo || RunsWholeText(memo->SelText());
}

// What a run would send: the whole text or the selection.
QString TFormSql::AktivesMemoSQL() const
{
    TQorSQLMemo* memo = AktivesMemo();
    if (!memo)
        return {};
    return AktivesMemoDoAll() ? memo->Text() : memo->SelText();
}

QString TFormSql::AktivesMemoName() const
{
    const int index = m_sqlPages->currentIndex();
    // Gives, for the second page with a long enough selection, something like: 2 "neu [selected]".
    return MemoName(index, m_sqlPages->tabText(index), !AktivesMemoDoAll());
}

void TFormSql::UpdateMemoPos()
{
    TQorSQLMemo* memo = AktivesMemo();
    // The label is created after the first editor, whose signals may arrive before it exists.
    if (!memo || !m_lbMemoPos)
        return;
    // Line, column and offset in characters (the editor itself counts bytes).
    const long bytePos = memo->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
    const int line = int(memo->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, static_cast<unsigned long>(bytePos)));
    const long lineStart = memo->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    // Counting from the line start makes an umlaut one column, although it takes two bytes in
    // UTF-8.
    const int column = int(memo->SendScintilla(QsciScintilla::SCI_COUNTCHARACTERS, static_cast<unsigned long>(lineStart), bytePos));
    const int offset = int(memo->SendScintilla(QsciScintilla::SCI_COUNTCHARACTERS, 0UL, bytePos));
    // Line and column are shown one-based, the offset zero-based: the start of the text reads
    // "Position 1:1 (0)".
    m_lbMemoPos->setText(QStringLiteral("Position %1:%2 (%3)").arg(line + 1).arg(column + 1).arg(offset));
}

// Inserts text at the caret with the breaks or blanks its surroundings call for and leaves the
// caret behind it. Nothing that is marked gets overwritten.
void TFormSql::InsertAtCaret(const QString& text, bool multiLine)
{
    TQorSQLMemo* memo = AktivesMemo();
    if (!memo)
        return;
    // A selection collapses to its end.
    const int end = memo->SelStart() + memo->SelLength();
    memo->SetSelection(end, 0);
    int line = 0;
    int index = 0;
    memo->getCursorPosition(&line, &index);
    const QString lineText = memo->text(line);
    const QByteArray lineBytes = lineText.toUtf8();
    const QString before = QString::fromUtf8(lineBytes.left(index));
    QString after = QString::fromUtf8(lineBytes.mid(index));
    while (after.endsWith(u'\n') || after.endsWith(u'\r'))
        after.chop(1);
    QString insert = text;
    bool trailingBreak = false;
    // With text before the caret the insertion starts on a new line indented by two blanks; at the
    // very start of a line just the indent is added; behind an existing indent it is left as it
    // is.
    if (multiLine) {
        if (!before.trimmed().isEmpty())
            insert = QStringLiteral("\r\n  ") + insert;
        else if (before.isEmpty())
            insert = QStringLiteral("  ") + insert;
        // Text behind the caret moves to a line of its own.
        if (!after.trimmed().isEmpty()) {
            insert += QStringLiteral("\r\n");
            trailingBreak = true;
        }
    } else if (!before.isEmpty()) {
        // The blank rule: the character just before the caret.
        const QChar last = before.at(before.size() - 1);
        // "SELECT" followed by "a, b" becomes "SELECT a, b"; after a blank, a bracket or a point
        // nothing is added.
        if (last.isLetterOrNumber() || last == u'_')
            insert = u' ' + insert;
    }
    memo->insert(insert);
    // insert() leaves the caret where it was, so the new place is worked out: an end of 6 and " a,
    // b" with 5 characters give 11.
    int pos = end + int(insert.size());
    if (trailingBreak)
        pos -= 2;
    memo->SetSelection(pos, 0);
}

namespace {

// The memo's look-up (by the memo's name and the position "lang_text" for text
// references). The chosen row goes into the memo by the insertion rules, not by a mapping
// of the look-up, so the look-up is opened for a stand-in of the memo's name.
TF2Result memoLookup(QWidget* form, const QString& pos, bool multiSelect)
{
    QObject key;
    key.setObjectName(QStringLiteral("MemoSql"));
    UF2Form::TF2Request request;
    request.Pos = pos;
    request.MultiSelect = multiSelect;
    return UF2Form::MakeF2(form, &key, request);
}

} // namespace

void TFormSql::miAddFieldsClick(bool multiLine)
{
    // Asked before the look-up opens, so the user does not choose rows that could go nowhere.
    if (!AktivesMemo())
        return;
    // Every selected row's field name, joined for one line or one per line.
    const TF2Result result = memoLookup(this, QString(), true);
    if (!result.Ok())
        return;
    QStringList names;
    for (const QVariantHash& row : result.Rows) {
        const QString name = row.value(QStringLiteral("fieldname")).toString();
        // Rows without a field name are passed over, so no empty place appears between two commas.
        if (!name.isEmpty())
            names << name;
    }
    if (!names.isEmpty())
        InsertAtCaret(names.join(multiLine ? QStringLiteral(",\r\n  ") : QStringLiteral(", ")), multiLine);
}

void TFormSql::miAddLangTextClick()
{
    if (!AktivesMemo())
        return;
    const TF2Result result = memoLookup(this, QStringLiteral("lang_text"), false);
    const QVariant nr = result.Ok() ? result.Row.value(QStringLiteral("t_nr")) : QVariant();
    // A cancelled look-up gives an invalid value and a row may hold NULL; neither inserts
    // anything. The number 5065 gives "lang_text(5065)".
    if (!nr.isNull() && nr.isValid())
        InsertAtCaret(QStringLiteral("lang_text(") + nr.toString() + u')', false);
}

// Converts between SQL and a source-code string with ConvertLiteral, which finds the direction
// itself. As for a run, a selection under 15 characters means the whole text.
void TFormSql::miTextConvertClick()
{
    TQorSQLMemo* memo = AktivesMemo();
    if (!memo)
        return;
    const QString text = memo->Text();
    if (AktivesMemoDoAll()) {
        const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n")));
        memo->SetText(ConvertLiteral(lines).join(QStringLiteral("\r\n")));
        return;
    }
    // The whole lines of the selection.
    int lineFrom = 0, indexFrom = 0, lineTo = 0, indexTo = 0;
    memo->getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
    if (indexTo == 0 && lineTo > lineFrom)
        --lineTo;
    QStringList lines;
    for (int l = lineFrom; l <= lineTo; ++l) {
        QString s = memo->text(l);
        // The break is cut off because ConvertLiteral expects bare lines; the join below puts
        // breaks back between them.
        while (s.endsWith(u'\n') || s.endsWith(u'\r'))
            s.chop(1);
        lines << s;
    }
    const QString converted = ConvertLiteral(lines).join(QStringLiteral("\r\n"));
    // Widens the selection to whole lines. The break of the last line stays outside, so the
    // following line does not move up.
    memo->setSelection(lineFrom, 0, lineTo, memo->text(lineTo).remove(u'\n').remove(u'\r').toUtf8().size());
    memo->replaceSelectedText(converted);
}

// Handles the keys of the window in a fixed order: Esc during a run, a new page, F5, then the
// shortcuts of the run menu. What is left goes to the base class.
void TFormSql::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // During a run Esc stops the statement; the window stays.
    if (key == Qt::Key_Escape && m_running) {
        CancelRun();
        event->accept();
        return;
    }
    if (key == Qt::Key_T && event->modifiers() == Qt::ControlModifier) {
        // Adds the page at the end without asking for a name, unlike the menu item "miAddPage",
        // which inserts it behind the active page and asks.
        AddPage(false, QStringLiteral("neu"));
        event->accept();
        return;
    }
    if (key == Qt::Key_F5 && event->modifiers() == Qt::NoModifier) {
        if (m_btSelect->isEnabled())
            btSelectClick(m_btSelect);
        // F5 is used up even while the button is disabled, so it does nothing else then.
        event->accept();
        return;
    }
    // No shortcut starts a second statement while one is running.
    if (m_btSelect->isEnabled() && !m_running) {
        const QKeySequence pressed(event->keyCombination());
        for (auto it = m_shortcuts.cbegin(); it != m_shortcuts.cend(); ++it) {
            // m_shortcuts also holds keys of the editor menu; the look into m_selectPopup leaves
            // those out.
            if (it.value() == pressed && m_selectPopup->Items()->IndexOf(it.key()) >= 0) {
                event->accept();
                it.key()->Click();
                return;
            }
        }
    }
    TModulForm::keyPressEvent(event);
}

bool TFormSql::event(QEvent* event)
{
    // Other code asks the window by this message to close its data. The answer is 1 in both cases,
    // also when the closing is put off until the run has ended.
    if (TMessageEvent* message = Messages::AsMessage(event); message && message->Msg() == WM_ExecSQL_CloseData) {
        if (m_running)
            m_closeDataPending = true; // the run in progress ends first
        else
            EventBoundary::Run([this] { btSelectClick(nullptr); });
        message->Result = 1;
        return true;
    }
    return TModulForm::event(event);
}

// Decides whether the window may close. A running statement is cancelled and the window stays, so
// it has to be closed once more afterwards.
bool TFormSql::CloseQuery()
{
    // A run in progress: stop it on the server and keep the window; the run ends with the
    // server's cancel error.
    if (m_running) {
        CancelRun();
        return false;
    }
    try {
        // Asks the database whether triggers are switched off; if so the user has to confirm, and
        // "no" keeps the window open. Without a data module the question is skipped.
        if (DM1 && DM1->GetQorDatabase().LoadBool(QStringLiteral("SELECT EXISTS(SELECT * FROM tsystem.database__triggers_inaktiv__get())"))) {
            if (!TavrinUtils::RaiseQuestion(QStringLiteral("SELECT * FROM tsystem.database__triggers_inaktiv__get()\r\nTRIGGERS ARE DISABLED!\r\nClose?")))
                return false;
        }
    } catch (const Exception& e) {
        // The error is shown but does not keep the window open; otherwise a lost connection would
        // make it impossible to close.
        UQorRtl::Exception::QorShowExceptionDialog(&e);
    } catch (const std::exception& e) {
        // The dialog takes an Exception, so a standard exception is wrapped with its text.
        const Exception wrapped(QString::fromLocal8Bit(e.what()));
        UQorRtl::Exception::QorShowExceptionDialog(&wrapped);
    }
    return TModulForm::CloseQuery();
}

// Stops a run or ends the data through btSelectClick before the base class takes the form down.
void TFormSql::DoDestroy()
{
    try {
        if (m_running)
            CancelRun();
        else
            btSelectClick(this);
    } catch (...) {
    }
    TModulForm::DoDestroy();
}
