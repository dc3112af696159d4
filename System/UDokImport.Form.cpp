/*
 * Lets users import external documents into the database by two separate routes. One page walks a
 * folder, matches file names to records through a configured query and imports the matched files;
 * the other loads a list by SQL into a grid and runs a check or import pass over its rows. Both
 * are configured in the table DokVerwaltung, where dv_tablename = '*' marks a list configuration
 * and any other value, or null, a folder one. Both routes keep events running while they work, so
 * m_inWork and m_passRunning block a second start and closing. Admin rights decide which tabs show
 * and which settings can be stored.
 */
#include "System/UDokImport.Form.h"

#include "Komponenten/Controls/QorColumnHandler.h"
#include "Komponenten/Controls/QorDocumentViewer.h"
#include "Komponenten/Controls/QorGridView.h"
#include "Komponenten/TavrinUtils.FormValues.h"
#include "Komponenten/UQorDialogAnswerer.h"
#include "System/LExportsHalvek.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDB.h"
#include "outside/Gorvath280/QorDM_Gorvath.h"
#include "outside/Gorvath280/QorQuery.h"
#include "outside/Gorvath280/TavrinCommon.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "outside/Gorvath280/UQorRtl.Events.h"
#include "platform/data/DataSource.h"
#include "platform/ui/EventBoundary.h"
#include "rtl/UQorRtl.Constants.h"
#include "rtl/UQorRtl.Dialogs.h"
#include "rtl/UQorRtl.Exception.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <atomic>

using namespace UDokImport;

namespace {

// Runs `work` on a double click into a memo (inside the event boundary).
class TDoubleClickFilter : public QObject
{
public:
    TDoubleClickFilter(QObject* parent, std::function<void()> work)
        : QObject(parent), m_work(std::move(work))
    {
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Every other event returns false and so reaches the memo unchanged; typing, scrolling and
        // single clicks work as before.
        if (event->type() != QEvent::MouseButtonDblClick)
            return false;
        EventBoundary::Run([this] { m_work(); });
        // Returning true consumes the double click. Otherwise the memo would also select the word
        // under the mouse while the work runs.
        return true;
    }

private:
    std::function<void()> m_work;
};

// A QPlainTextEdit receives its mouse events on the viewport, so the filter has to sit there and
// not on the memo itself. The memo is the parent of the filter and deletes it; whatever the work
// captures must live as long as the memo.
void onDoubleClick(QPlainTextEdit* memo, std::function<void()> work)
{
    memo->viewport()->installEventFilter(new TDoubleClickFilter(memo, std::move(work)));
}

} // namespace

namespace {

// Text colour of the status column for every status other than StatusOK. fillFileList and
// setStatusOfRow apply the same rule and have to stay in step.
const QColor kNotOkText(247, 182, 166);

// Display text only: changing it does not change which parameters are bound.
const QString kHelpFindFiles = QStringLiteral(
    "Parameter der Zuordnungsabfrage (SQL-String):\n"
    "  :<Platzhalter>   Wert aus dem Dateinamen, z.B. [aknr] -> :aknr\n"
    "  &DestTable / :DestTable   Tabelle der Datensätze\n"
    "  :DokuType        Dokumenttyp\n"
    "Parameter des SQL-Update (nach jedem Dokument):\n"
    "  :DokuDBRID :DokumentID :DocumentID :DestDBRID :DokIdent :RevisionID :FileName :FilePath");

// The &ControlFields shown here is not optional. btLoadClick replaces the macro with
// ControlFieldsSql and refuses a list whose result has no Status field.
const QString kHelpSource = QStringLiteral(
    "SELECT ..., &ControlFields FROM ...\n"
    "Spalten (* = Pflicht): ImportSource, ImportID*, ImportFile*, FileName, AlternateFile, Recursive,\n"
    "DestTable*, DestDBRID*, DokIdent, DokuType, DokuParent, Caption, Description, CreateDate,\n"
    "ModifiedDate, Preview, Hidden, Archive, RevisionPDID, RevisionSID, LinkFile, DeleteFile, RenameFile\n"
    "Stammordner: Dateien werden nur darunter verschoben, umbenannt oder gelöscht (mehrere mit ;).");

const QString kHelpUpdate = QStringLiteral(
    "Parameter: :ImportID :DokuDBRID :DokumentID :DocumentID &DestTable :DestTable :DestDBRID\n"
    ":DokIdent :DokuType :RevisionID, dann Werte aus Parameter, Quellzeile und Formular.");

// The parent owns the memo, so no caller deletes it. Because it is read-only, edSourceDblClick
// opens the text in the editor dialog but never writes a result back. Long lines are not wrapped,
// which keeps the indented parameter lists readable.
QPlainTextEdit* helpMemo(QWidget* parent, const QString& text)
{
    auto* m = new QPlainTextEdit(parent);
    m->setPlainText(text);
    m->setReadOnly(true);
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    m->setFont(QFont(QStringLiteral("Lucida Console")));
    m->setBackgroundRole(QPalette::Button);
    return m;
}

// The colour goes into the style sheet as a hex name, for example QColor(40, 211, 0) as #28d300.
// The same colour is kept as the property barColour, so it can be read back without parsing the
// sheet.
void setBarColour(QProgressBar* bar, const QColor& c)
{
    bar->setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: %1; }").arg(c.name()));
    bar->setProperty("barColour", c);
}

// Deletes from the last column to the first, so no index shifts under the loop. The grids keep
// their old columns when the data set changes, which is why this runs before CreateAllColumns.
void clearColumns(TQorGridView& view)
{
    while (view.ColumnCount() > 0)
        view.DeleteColumn(view.ColumnCount() - 1);
}

// There is no null check, so DM1 must exist before a form is created. The constructor already uses
// this connection.
TQorConnection& mainConnection()
{
    return DM1->GetConnection();
}

} // namespace

TFormDokImport::TFormDokImport(QObject* owner)
    : TModulForm(owner)
{
    setObjectName(QStringLiteral("FormDokImport"));
    setWindowTitle(QStringLiteral("Externe Dokumente einlesen"));
    PageControlMain = new QTabWidget(ClientArea());
    PageControlMain->setObjectName(QStringLiteral("PageControlMain"));
    ClientLayout()->addWidget(PageControlMain);
    pageFindFiles = new QWidget();
    pageFindFiles->setObjectName(QStringLiteral("pageFindFiles"));
    pageGetFiles = new QWidget();
    pageGetFiles->setObjectName(QStringLiteral("pageGetFiles"));
    PageControlMain->addTab(pageFindFiles, TavrinCommon::makeText(31048, QStringLiteral("Dateien suchen und über Dateinamen verlinken")));
    PageControlMain->addTab(pageGetFiles, TavrinCommon::makeText(31047, QStringLiteral("Dateien über vorgegebene Liste importieren")));

    ToolButtonAdmin = ToolBar()->addAction(QStringLiteral("Admin"));
    ToolButtonAdmin->setObjectName(QStringLiteral("ToolButtonAdmin"));
    ToolButtonAdmin->setToolTip(TavrinCommon::makeText(100, QStringLiteral("Administrator-Modus")));
    ToolButtonAdmin->setCheckable(true);
    ConnectGuarded(ToolButtonAdmin, &QAction::triggered, this, [this] { ToolButtonAdminClick(); });

    // Both pages must exist before the rest of the constructor runs: Log writes to edLog,
    // fillTypes fills editType, and AdminListenerInit touches fields on both pages.
    buildFindFilesPage();
    buildGetFilesPage();

    // FormCreate: the log file of the day, switches of this login cleared, the first type.
    const auto* constants = UQorRtl::Constants::CurrentSession_UConstants();
    const QString logFolder = constants ? constants->Path_LOG : QString();
    // The folder is joined without a separator, so Path_LOG has to end with one. On 5 March 2024
    // the name ends in "_FileImport 2024-03-05.txt". The date is taken once, so a form left open
    // past midnight goes on writing to the same file.
    m_logFile = logFolder + QStringLiteral("_FileImport ") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))
                + QStringLiteral(".txt");
    edLogHint->setText(m_logFile);
    // Each switch has its own try block: a failure on the first does not keep the second from
    // being cleared, and neither stops the form from opening. The error goes to the log only.
    for (const QString& s : {SwitchDate, SwitchRevision}) {
        try {
            SetImportSwitch(mainConnection(), s, false);
        } catch (const Exception& e) {
            Log(QStringLiteral("%1 %2").arg(e.ClassName(), e.Message()));
        }
    }

    m_adminListener = new TQorCompEventListener(this);
    // The handler is set before the listener is attached, so no event can arrive while it is still
    // empty.
    m_adminListener->OnEvent = [this](QObject*, TQorEventFlags) { EventBoundary::Run([this] { AdminListenerInit(); }); };
    if (QorDM_Gorvath())
        m_adminListener->SetEvent(&QorDM_Gorvath()->OnIsAdmin);
    // fillTypes changes the combo box with its signals blocked, so editTypeChange has to be called
    // explicitly below to bring the fields and buttons in line with the text shown.
    fillTypes();
    AdminListenerInit();
    editTypeChange();
}

TFormDokImport::~TFormDokImport()
{
    // Covers a form that is deleted without having been closed. The child objects are still alive
    // here, because QObject deletes them only after this destructor body, so the query and the
    // grid can still be used.
    CloseSource(false);
}

// ---------------------------------------------------------------- page 1

void TFormDokImport::buildFindFilesPage()
{
    auto* layout = new QVBoxLayout(pageFindFiles);
    PageControlFindFiles = new QTabWidget(pageFindFiles);
    PageControlFindFiles->setObjectName(QStringLiteral("PageControlFindFiles"));
    layout->addWidget(PageControlFindFiles);

    auto* tabImport = new QWidget();
    auto* form = new QFormLayout(tabImport);
    editType = new QComboBox(tabImport);
    editType->setObjectName(QStringLiteral("editType"));
    editType->setEditable(true);
    // The field is editable so that a name can be typed, but a typed name must not end up as a new
    // entry in the list. fillTypes alone decides what the list holds, apart from the name added by
    // openDokImport.
    editType->setInsertPolicy(QComboBox::NoInsert);
    form->addRow(QStringLiteral("Typ"), editType);
    auto* pathRow = new QHBoxLayout();
    editPath = new QLineEdit(tabImport);
    editPath->setObjectName(QStringLiteral("editPath"));
    btPath = new QPushButton(QStringLiteral("..."), tabImport);
    btPath->setObjectName(QStringLiteral("btPath"));
    pathRow->addWidget(editPath);
    pathRow->addWidget(btPath);
    form->addRow(QStringLiteral("Pfad"), pathRow);
    cbRecursive = new QCheckBox(QStringLiteral("Unterverzeichnisse durchsuchen"), tabImport);
    cbRecursive->setObjectName(QStringLiteral("cbRecursive"));
    cbLinkFiles = new QCheckBox(QStringLiteral("Dateien nur verlinken"), tabImport);
    cbLinkFiles->setObjectName(QStringLiteral("cbLinkFiles"));
    edFileAge = new QLineEdit(tabImport);
    edFileAge->setObjectName(QStringLiteral("edFileAge"));
    edFileAge->setToolTip(TavrinCommon::makeText(17717, QStringLiteral("Maximales Dateialter in Tagen (leer: alle)")));
    lbSchema = new QLabel(tabImport);
    lbSchema->setObjectName(QStringLiteral("lbSchema"));
    lbSchema->setTextFormat(Qt::PlainText);
    form->addRow(cbRecursive);
    form->addRow(cbLinkFiles);
    form->addRow(QStringLiteral("Dateialter"), edFileAge);
    form->addRow(lbSchema);
    PageControlFindFiles->addTab(tabImport, TavrinCommon::makeText(1048, QStringLiteral("&1 Importieren")));

    auto* tabKonf = new QWidget();
    // guardTab reads this property to refuse the page to users without admin rights.
    // AdminListenerInit hides the same page by its index 1, so the order of the addTab calls
    // matters.
    tabKonf->setProperty("adminOnly", true);
    auto* kf = new QFormLayout(tabKonf);
    adEditName = new QLineEdit(tabKonf);
    adEditName->setObjectName(QStringLiteral("adEditName"));
    adEditAktiv = new QCheckBox(QStringLiteral("Aktiv"), tabKonf);
    adEditTabelle = new QLineEdit(tabKonf);
    adEditKeyfields = new QLineEdit(tabKonf);
    adEditSchema = new QLineEdit(tabKonf);
    adEditSavePath = new QLineEdit(tabKonf);
    btEditSavePath = new QPushButton(QStringLiteral("..."), tabKonf);
    adEditDoktype = new QLineEdit(tabKonf);
    adEditStandDok = new QCheckBox(QStringLiteral("StandardDokument"), tabKonf);
    adEditSqlString = new QPlainTextEdit(tabKonf);
    adEditSqlString->setObjectName(QStringLiteral("adEditSqlString"));
    adEditSqlUpdate = new QPlainTextEdit(tabKonf);
    adEditSqlUpdate->setObjectName(QStringLiteral("adEditSqlUpdate"));
    memoHelpFindFiles = helpMemo(tabKonf, kHelpFindFiles);
    // The help memo is included so that it can be opened in the larger editor too;
    // edSourceDblClick sees that it is read-only and writes nothing back.
    for (QPlainTextEdit* memo : {adEditSqlString, adEditSqlUpdate, memoHelpFindFiles})
        onDoubleClick(memo, [this, memo] { edSourceDblClick(memo); });
    btSaveKonf = new QPushButton(QStringLiteral("Speichern"), tabKonf);
    btSaveKonf->setObjectName(QStringLiteral("btSaveKonf"));
    kf->addRow(QStringLiteral("Name"), adEditName);
    kf->addRow(adEditAktiv);
    kf->addRow(QStringLiteral("Tabelle"), adEditTabelle);
    kf->addRow(QStringLiteral("Schlüsselfelder"), adEditKeyfields);
    kf->addRow(QStringLiteral("Schema"), adEditSchema);
    auto* saveRow = new QHBoxLayout();
    saveRow->addWidget(adEditSavePath);
    saveRow->addWidget(btEditSavePath);
    kf->addRow(QStringLiteral("Speicherpfad"), saveRow);
    kf->addRow(QStringLiteral("Dokumenttyp"), adEditDoktype);
    kf->addRow(adEditStandDok);
    kf->addRow(QStringLiteral("SQL-String"), adEditSqlString);
    kf->addRow(QStringLiteral("SQL-Update (AfterInsert pro Dokument)"), adEditSqlUpdate);
    kf->addRow(memoHelpFindFiles);
    kf->addRow(btSaveKonf);
    PageControlFindFiles->addTab(tabKonf, TavrinCommon::makeText(70, QStringLiteral("&2 Konfiguration")));

    auto* split = new QSplitter(Qt::Vertical, pageFindFiles);
    gbFiles = new QGroupBox(QStringLiteral("Dateien:"), split);
    auto* gl = new QVBoxLayout(gbFiles);
    lvFiles = new QTreeWidget(gbFiles);
    lvFiles->setObjectName(QStringLiteral("lvFiles"));
    lvFiles->setHeaderLabels({QStringLiteral("Datei"), QStringLiteral("Status")});
    lvFiles->setRootIsDecorated(false);
    lvFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvFiles->setContextMenuPolicy(Qt::CustomContextMenu);
    gl->addWidget(lvFiles);
    auto* gbResult = new QGroupBox(QStringLiteral("Zuweisung an"), split);
    auto* rl = new QVBoxLayout(gbResult);
    gridResult = new TQorGridView(gbResult);
    gridResult->SetName(QStringLiteral("gridResult"));
    gridResult->Options().Editing = false;
    gridResult->OptionsChanged();
    // The grid stays bound to this data source for the life of the form. showResult and the two
    // work methods only exchange the data set behind it.
    m_dsResult = new TDataSource(this);
    gridResult->SetDataSource(m_dsResult);
    rl->addWidget(gridResult);
    layout->addWidget(split, 1);
    FindProgress = new QProgressBar(pageFindFiles);
    FindProgress->setObjectName(QStringLiteral("FindProgress"));
    layout->addWidget(FindProgress);
    auto* buttons = new QHBoxLayout();
    btEinlesen = new QPushButton(TavrinCommon::makeText(10103, QStringLiteral("Dateien einlesen")), pageFindFiles);
    btEinlesen->setObjectName(QStringLiteral("btEinlesen"));
    btUebernehmen = new QPushButton(TavrinCommon::makeText(10115, QStringLiteral("Dokumente übernehmen")), pageFindFiles);
    btUebernehmen->setObjectName(QStringLiteral("btUebernehmen"));
    // Both buttons start disabled. editTypeChange enables reading once a configuration is found,
    // and btEinlesenClick enables the import once files are in the list.
    btEinlesen->setEnabled(false);
    btUebernehmen->setEnabled(false);
    buttons->addWidget(btEinlesen);
    buttons->addWidget(btUebernehmen);
    layout->addLayout(buttons);

    menuFiles = new QMenu(this);
    Dokumentffnen1 = menuFiles->addAction(QStringLiteral("Dokument öffnen"));
    Explorerffnen1 = menuFiles->addAction(QStringLiteral("Explorer öffnen"));
    DokumentUmbenennen1 = menuFiles->addAction(QStringLiteral("Dokument umbenennen"));
    InArchivVerschieben1 = menuFiles->addAction(QStringLiteral("In Archiv verschieben"));

    // This signal also comes for each typed character, so the configuration is looked up for every
    // intermediate text as well, and the file list is emptied each time.
    ConnectGuarded(editType, &QComboBox::currentTextChanged, this, [this] { editTypeChange(); });
    ConnectGuarded(btEinlesen, &QPushButton::clicked, this, [this] { btEinlesenClick(); });
    ConnectGuarded(btUebernehmen, &QPushButton::clicked, this, [this] { btUebernehmenClick(); });
    ConnectGuarded(btPath, &QPushButton::clicked, this, [this] { btPathClick(); });
    ConnectGuarded(btEditSavePath, &QPushButton::clicked, this, [this] { btEditSavePathClick(); });
    // textEdited here and clicked below report user input only. That matters because
    // editTypeChange sets these four fields one after the other: if setting the path already ran
    // cbRecursiveChange, the old check marks would be copied into the new m_config before they
    // were updated.
    ConnectGuarded(editPath, &QLineEdit::textEdited, this, [this] { cbRecursiveChange(); });
    ConnectGuarded(edFileAge, &QLineEdit::textEdited, this, [this] { cbRecursiveChange(); });
    ConnectGuarded(cbRecursive, &QCheckBox::clicked, this, [this] { cbRecursiveChange(); });
    ConnectGuarded(cbLinkFiles, &QCheckBox::clicked, this, [this] { cbRecursiveChange(); });
    ConnectGuarded(lvFiles, &QTreeWidget::itemSelectionChanged, this, [this] { lvFilesSelectItem(); });
    ConnectGuarded(lvFiles, &QTreeWidget::itemDoubleClicked, this, [this] { Dokumentffnen1Click(); });
    ConnectGuarded(lvFiles, &QWidget::customContextMenuRequested, this,
                   [this](const QPoint& p) { menuFiles->popup(lvFiles->viewport()->mapToGlobal(p)); });
    ConnectGuarded(Dokumentffnen1, &QAction::triggered, this, [this] { Dokumentffnen1Click(); });
    ConnectGuarded(Explorerffnen1, &QAction::triggered, this, [this] { Explorerffnen1Click(); });
    ConnectGuarded(DokumentUmbenennen1, &QAction::triggered, this, [this] { DokumentUmbenennen1Click(); });
    ConnectGuarded(InArchivVerschieben1, &QAction::triggered, this, [this] { InArchivVerschieben1Click(); });
    ConnectGuarded(adEditName, &QLineEdit::editingFinished, this, [this] { adEditNameLeave(); });
    ConnectGuarded(btSaveKonf, &QPushButton::clicked, this, [this] { SaveKonf(); });
    ConnectGuarded(PageControlFindFiles, &QTabWidget::currentChanged, this,
                   [this](int i) { guardTab(PageControlFindFiles, i, m_lastFindTab); });
}

// Refills the combo box and keeps the text that stood in it, even when that text is not in the
// list. IS DISTINCT FROM keeps rows whose dv_tablename is null, such as one just inserted by
// adEditNameLeave; a plain <> would yield null for them and drop them.
void TFormDokImport::fillTypes()
{
    const QString current = editType->currentText();
    // Without the blocker, clear and the first addItem would change the text and run
    // editTypeChange, which would load a configuration nobody chose.
    QSignalBlocker block(editType);
    editType->clear();
    const TPgResult r = mainConnection().GetQorDatabase().Select(QStringLiteral(
        "SELECT dv_showname FROM DokVerwaltung WHERE dv_aktiv AND dv_tablename IS DISTINCT FROM '*' ORDER BY dv_showname"));
    for (int i = 0; i < r.RowCount(); ++i)
        editType->addItem(r.Text(i, 0));
    editType->setEditText(current);
}

// Loads the configuration for the text in editType and rebuilds the page from it. The file list is
// emptied because its matches belong to the type shown before, and the import stays off until the
// files are read again.
void TFormDokImport::editTypeChange()
{
    m_configFound = LoadConfig(mainConnection(), editType->currentText(), m_config);
    // A failed lookup must not leave values of the previous type behind, so the configuration goes
    // back to its defaults and the fields below show those.
    if (!m_configFound)
        m_config = TDokImportConfig();
    editPath->setEnabled(m_configFound);
    btPath->setEnabled(m_configFound);
    btEinlesen->setEnabled(m_configFound);
    btUebernehmen->setEnabled(false);
    lbSchema->setText(m_configFound ? TavrinCommon::makeText(1304, QStringLiteral("Dateiname")) + QStringLiteral(": ")
                                          + m_config.fileSchema
                                    : QString());
    editPath->setText(m_config.filePath);
    cbRecursive->setChecked(m_config.recursive);
    cbLinkFiles->setChecked(m_config.onlyAsLink);
    // A null age means no limit and shows as an empty field. An age of 0 is a value of its own and
    // shows as "0".
    edFileAge->setText(m_config.maxFileAge.isNull() ? QString() : QString::number(m_config.maxFileAge.toInt()));
    m_files.clear();
    fillFileList();
    if (IsAdmin()) {
        adEditName->setText(editType->currentText());
        // The admin fields come from the table row itself and not from m_config. The query has no
        // condition on dv_aktiv, so an inactive configuration can be opened and switched on again
        // here.
        const TPgResult r = mainConnection().GetQorDatabase().Select(
            QStringLiteral("SELECT dv_aktiv, dv_tablename, dv_keyfields, dv_fileschema, dv_savepath, dv_doktype, "
                           "dv_standdok, dv_sqlstring, dv_sqlupdate FROM DokVerwaltung "
                           "WHERE lower(dv_showname) = lower(:name) AND dv_tablename IS DISTINCT FROM '*'"),
            {editType->currentText()});
        // Without a row all fields are emptied, so values of another type cannot be saved under
        // this name by mistake.
        const bool has = r.RowCount() > 0;
        adEditAktiv->setChecked(has && r.Value(0, 0).toBool());
        adEditTabelle->setText(has ? r.Text(0, 1) : QString());
        adEditKeyfields->setText(has ? r.Text(0, 2) : QString());
        adEditSchema->setText(has ? r.Text(0, 3) : QString());
        adEditSavePath->setText(has ? r.Text(0, 4) : QString());
        adEditDoktype->setText(has ? r.Text(0, 5) : QString());
        adEditStandDok->setChecked(has && r.Value(0, 6).toBool());
        adEditSqlString->setPlainText(has ? r.Text(0, 7) : QString());
        adEditSqlUpdate->setPlainText(has ? r.Text(0, 8) : QString());
    }
}

// Copies the search settings from the fields into m_config. The matches found so far belong to the
// old settings, so the list is emptied and the import disabled until the next read.
void TFormDokImport::cbRecursiveChange()
{
    m_config.filePath = editPath->text();
    m_config.recursive = cbRecursive->isChecked();
    m_config.onlyAsLink = cbLinkFiles->isChecked();
    bool ok = false;
    // toInt fails on empty or non-numeric text, which then counts as no limit: "30" gives 30,
    // while "" and "abc" give a null value.
    const int age = edFileAge->text().trimmed().toInt(&ok);
    m_config.maxFileAge = ok ? QVariant(age) : QVariant();
    m_files.clear();
    fillFileList();
    btUebernehmen->setEnabled(false);
}

// Rebuilds the tree from m_files in the same order, so row i of the tree is element i of the
// vector. Import, renaming, archiving and setStatusOfRow rely on this; the tree must therefore not
// be sorted.
void TFormDokImport::fillFileList()
{
    // Clearing the tree would otherwise report a changed selection and make lvFilesSelectItem run
    // a match query for a list that is being replaced.
    QSignalBlocker block(lvFiles);
    lvFiles->clear();
    for (const TFileEntry& e : m_files) {
        auto* item = new QTreeWidgetItem(lvFiles, {e.path, e.status});
        item->setForeground(1, e.status == StatusOK ? QBrush(Qt::black) : QBrush(kNotOkText));
    }
    gbFiles->setTitle(m_files.empty() ? QStringLiteral("Dateien:") : ReadCaption(m_files));
}

// Reads the folder and matches the names in a worker thread, while a local event loop keeps the
// window alive. The method returns only when the worker has ended, so callers can treat it as one
// blocking step.
void TFormDokImport::btEinlesenClick()
{
    // The local event loop further down still delivers clicks, so m_inWork is what keeps a second
    // run from starting inside the first.
    if (!m_configFound || m_inWork)
        return;
    cbRecursiveChange();
    btEinlesen->setEnabled(false);
    m_inWork = true;
    // The data source lets go of the result before reset destroys it; otherwise the grid would
    // point to a deleted query. The same order is kept in btUebernehmenClick and showResult.
    m_dsResult->SetDataSet(nullptr);
    m_result.reset();
    FindProgress->setFormat(TavrinCommon::makeText(17716, QStringLiteral("Dateien suchen...")));
    // A range of 0 to 0 makes QProgressBar show a busy indicator, since the number of files is not
    // known during the folder walk.
    FindProgress->setRange(0, 0);

    // The folder walk and the matching run on a connection of their own beside the window.
    std::atomic<int> done{0}, total{0};
    // These two need no lock: only the worker writes them, and this thread reads them after wait.
    // The counters above are atomic because the timer reads them while the worker is still
    // running.
    std::vector<TFileEntry> found;
    QString failure;
    // The worker gets its own copy, because the fields remain usable during the run and
    // cbRecursiveChange may write to m_config meanwhile.
    const TDokImportConfig config = m_config;
    const QDate today = QDate::currentDate();
    // Connected and closed here, used only by the worker in between (as threaded opens do).
    std::unique_ptr<TQorConnection> connection = mainConnection().CloneLogin();
    connection->Connect();
    // No exception may leave the thread function, as that would end the program. Errors are
    // therefore carried over as text and shown by this thread after the run.
    QThread* worker = QThread::create([&] {
        try {
            found = ReadAndMatch(*connection, config, today, [&](int d, int t) {
                done = d;
                total = t;
            });
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        } catch (...) {
            failure = QStringLiteral("Fehler beim Einlesen");
        }
    });
    QEventLoop loop;
    QTimer tick;
    // Runs in the window's thread, so it may touch the progress bar, which the worker must not.
    // While total is still 0 the busy indicator stays. With 40 of 200 files matched the text ends
    // in "40 / 200".
    ConnectGuarded(&tick, &QTimer::timeout, this, [&] {
        if (total > 0) {
            FindProgress->setRange(0, total);
            FindProgress->setValue(done);
            FindProgress->setFormat(TavrinCommon::makeText(10111, QStringLiteral("Ordne Datensätze zu ..."))
                                    + QStringLiteral(" %1 / %2").arg(int(done)).arg(int(total)));
        }
    });
    // The loop belongs to this thread and the signal comes from the worker, so the quit is queued.
    // Even a worker that finishes before exec is entered still ends the loop.
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    tick.start(100);
    worker->start();
    loop.exec();
    // The finished signal is sent shortly before the thread has really ended, and deleting a
    // QThread that still runs aborts the program. After wait the connection is also free to be
    // closed here.
    worker->wait();
    delete worker;
    connection->Disconnect();
    connection.reset();
    tick.stop();

    // If ReadAndMatch threw, found was never assigned and the list becomes empty, so the import
    // button stays disabled as well.
    m_files = std::move(found);
    fillFileList();
    FindProgress->setRange(0, 1);
    FindProgress->setValue(1);
    FindProgress->setFormat(QString());
    // Must be cleared before the first row is selected below, because lvFilesSelectItem does
    // nothing while it is set and the assignment grid would stay empty.
    m_inWork = false;
    btEinlesen->setEnabled(true);
    btUebernehmen->setEnabled(!m_files.empty());
    if (lvFiles->topLevelItemCount() > 0)
        lvFiles->setCurrentItem(lvFiles->topLevelItem(0));
    if (!failure.isEmpty())
        RtlDialog::RaiseError(failure);
    // The folder, recursion, link option and age chosen are kept with the configuration.
    if (IsAdmin())
        mainConnection().GetQorDatabase().ExecSql(
            QStringLiteral("UPDATE DokVerwaltung SET dv_filepath = :p, dv_recursive = :r, dv_onlyaslink = :l, "
                           "dv_maxfileage = :a::integer WHERE lower(dv_showname) = lower(:name) "
                           "AND dv_tablename IS DISTINCT FROM '*'"),
            {m_config.filePath, m_config.recursive, m_config.onlyAsLink,
             m_config.maxFileAge.isNull() ? QVariant() : QVariant(m_config.maxFileAge.toString()), m_config.showName});
}

// Imports the files with StatusOK one after the other over the main connection, in the window's
// thread. At the end the folder is read again.
void TFormDokImport::btUebernehmenClick()
{
    if (!m_configFound || m_inWork || m_files.empty())
        return;
    btUebernehmen->setEnabled(false);
    m_inWork = true;
    m_dsResult->SetDataSet(nullptr);
    m_result.reset();
    const int count = int(m_files.size());
    FindProgress->setRange(0, count);
    QStringList errors;
    for (int i = 0; i < count; ++i) {
        FindProgress->setValue(i);
        FindProgress->setFormat(TavrinCommon::makeText(10111, QStringLiteral("Ordne Datensätze zu ..."))
                                + QStringLiteral(" %1 / %2").arg(i + 1).arg(count));
        // This makes the current file visible. The selection change runs no query, since
        // lvFilesSelectItem returns early while m_inWork is set.
        lvFiles->setCurrentItem(lvFiles->topLevelItem(i));
        // Lets the window repaint between files but holds back mouse and keyboard input, so the
        // user cannot change the list or the settings while the loop is using them.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        const TFileEntry& e = m_files[size_t(i)];
        if (e.status != StatusOK)
            continue;
        const TImportResult r = ImportFile(mainConnection(), m_config, e.path, QDateTime::currentDateTime());
        // An empty status means there is nothing to show, and the row keeps the one it has.
        if (!r.status.isEmpty())
            setStatusOfRow(i, r.status);
        if (!r.error.isEmpty())
            RtlDialog::RaiseError(r.error);
    }
    FindProgress->setValue(count);
    FindProgress->setFormat(QString());
    // The flag has to be down before the call below, which would otherwise return at once. The new
    // read replaces m_files, so the statuses set in the loop give way to those of a fresh match.
    m_inWork = false;
    btEinlesenClick();
}

// Keeps the two copies of the status together: the one in m_files decides whether a file is
// imported, the one in the tree is what the user sees.
void TFormDokImport::setStatusOfRow(int row, const QString& status)
{
    if (row < 0 || row >= int(m_files.size()))
        return;
    m_files[size_t(row)].status = status;
    if (QTreeWidgetItem* item = lvFiles->topLevelItem(row)) {
        item->setText(1, status);
        item->setForeground(1, status == StatusOK ? QBrush(Qt::black) : QBrush(kNotOkText));
    }
}

// Column 0 holds the path itself, so it can be used to open, rename or move the file. An empty
// string means that no row is current.
QString TFormDokImport::selectedFile() const
{
    const QTreeWidgetItem* item = lvFiles->currentItem();
    return item ? item->text(0) : QString();
}

// Shows the records the query finds for one file. An empty path or a missing configuration just
// leaves the grid empty. Errors of the query are not caught here but go to the caller.
void TFormDokImport::showResult(const QString& path)
{
    m_dsResult->SetDataSet(nullptr);
    m_result.reset();
    if (path.isEmpty() || !m_configFound)
        return;
    // Matching works on the file name alone: for /data/in/4711_A.pdf the query gets "4711_A.pdf".
    m_result = BuildAndDoQuery(mainConnection(), m_config, QFileInfo(path).fileName(), false);
    m_dsResult->SetDataSet(m_result.get());
    // Each configuration brings its own SELECT, so the columns of the previous result may not fit
    // and are built anew.
    clearColumns(*gridResult);
    gridResult->CreateAllColumns();
}

void TFormDokImport::lvFilesSelectItem()
{
    // The import loop moves the current row for each file; without this test every step would run
    // an extra match query.
    if (m_inWork)
        return;
    showResult(selectedFile());
}

void TFormDokImport::Dokumentffnen1Click()
{
    const QString file = selectedFile();
    if (!file.isEmpty())
        TavrinCommon::DoExecute(file, QString());
}

void TFormDokImport::Explorerffnen1Click()
{
    const QString file = selectedFile();
    // With no file selected the search path opens, otherwise the folder that holds the file. With
    // subfolders included that can be deeper than the search path.
    TavrinCommon::DoExecute(file.isEmpty() ? editPath->text() : QFileInfo(file).absolutePath(), QString());
}

// Renames the file on disk first and only then updates the list, so a failed rename leaves the row
// as it was. The match is then repeated, because the new name may belong to another record or to
// none.
void TFormDokImport::DokumentUmbenennen1Click()
{
    const QString file = selectedFile();
    if (file.isEmpty())
        return;
    const std::optional<QString> name = UQorDialogAnswerer::InputLine(
        QStringLiteral("Datei umbenennen"), QStringLiteral("Bitte geben Sie den neuen Dateinamen ein:"),
        QFileInfo(file).fileName(), this);
    // No value means that the dialog was cancelled.
    if (!name)
        return;
    QString newPath, error;
    if (!RenameInFolder(file, *name, &newPath, &error))
        RtlDialog::RaiseCriticalError(error);
    const int row = lvFiles->indexOfTopLevelItem(lvFiles->currentItem());
    m_files[size_t(row)].path = newPath;
    lvFiles->currentItem()->setText(0, newPath);
    QString status;
    try {
        auto q = BuildAndDoQuery(mainConnection(), m_config, QFileInfo(newPath).fileName(), false);
        // No record found gives StatusNoMatch, one or more give StatusOK. A query that fails is
        // caught below and turned into an error status, so the row is never left with the result
        // for its old name.
        status = q->GetCount() == 0 ? StatusNoMatch : StatusOK;
    } catch (const Exception&) {
        status = StatusMatchErrorPrefix + newPath;
    }
    // The status is set before showResult, which runs the query again and lets an error through.
    // The row is then already correct.
    setStatusOfRow(row, status);
    showResult(newPath);
}

void TFormDokImport::InArchivVerschieben1Click()
{
    const QString file = selectedFile();
    if (file.isEmpty())
        return;
    if (!RtlDialog::RaiseQuestionYes(QStringLiteral("Dokument wird in den Backup-Ordner verschoben. Fortfahren?"), true))
        return;
    QString error;
    // The list is changed only after the move has worked. On failure the row stays, and the user
    // can try again.
    if (!MoveIntoBackup(file, QDateTime::currentDateTime(), &error)) {
        RtlDialog::RaiseError(QStringLiteral("Datei konnte nicht verschoben werden\r\n") + error);
        return;
    }
    const int row = lvFiles->indexOfTopLevelItem(lvFiles->currentItem());
    // Vector and tree lose the same row, which keeps their indexes in step. takeTopLevelItem hands
    // the item over to the caller, so it has to be deleted here.
    m_files.erase(m_files.begin() + row);
    delete lvFiles->takeTopLevelItem(row);
}

void TFormDokImport::btPathClick()
{
    if (RtlDialog::RaiseDirDialog(this, QString::fromLatin1(metaObject()->className()), editPath->text(), {})) {
        // The dialog returns only yes or no and leaves the folder in the shared
        // RaiseDialogFileName, which is read at once. setText does not send textEdited, so
        // cbRecursiveChange has to be called by hand.
        editPath->setText(RtlDialog::RaiseDialogFileName);
        cbRecursiveChange();
    }
}

void TFormDokImport::btEditSavePathClick()
{
    if (RtlDialog::RaiseDirDialog(this, QString::fromLatin1(metaObject()->className()), adEditSavePath->text(), {}))
        adEditSavePath->setText(RtlDialog::RaiseDialogFileName);
}

// Offers to create a configuration when an admin leaves the name field with a name that is not in
// the table yet. After the insert the new type is selected, so that its remaining fields can be
// filled in and saved with SaveKonf.
void TFormDokImport::adEditNameLeave()
{
    const QString name = adEditName->text().trimmed();
    if (name.isEmpty() || !IsAdmin())
        return;
    TQorDatabase& d = mainConnection().GetQorDatabase();
    // This lookup does not leave out the '*' rows, so a name used by a list configuration also
    // counts as taken and is not offered for creation.
    if (d.LoadBool(QStringLiteral("SELECT true FROM DokVerwaltung WHERE lower(dv_showname) = lower(:name)"), {name}))
        return;
    if (!RtlDialog::RaiseQuestionYes(QStringLiteral("Kein Eintrag für Dokumenttyp ") + name
                                        + QStringLiteral(" gefunden.\nNeu anlegen?"),
                                    true))
        return;
    // dv_tablename stays null in the new row, which counts as a folder configuration in fillTypes
    // and SaveKonf.
    d.ExecSql(QStringLiteral("INSERT INTO DokVerwaltung (dv_showname, dv_aktiv) VALUES (:name, true)"), {name});
    fillTypes();
    editType->setEditText(name);
}

void TFormDokImport::SaveKonf()
{
    if (!IsAdmin())
        return;
    const QString name = adEditName->text().trimmed();
    if (name.isEmpty())
        return;
    // Blank input is stored as null and not as an empty text. Other input is stored as typed: "  "
    // becomes null, while " a " keeps its spaces.
    const auto orNull = [](const QString& s) { return s.trimmed().isEmpty() ? QVariant() : QVariant(s); };
    const qint64 n = mainConnection().GetQorDatabase().ExecSql(
        QStringLiteral("UPDATE DokVerwaltung SET dv_aktiv = :aktiv, dv_tablename = :tab, dv_keyfields = :keys, "
                       "dv_fileschema = :schema, dv_savepath = :save, dv_doktype = :typ, dv_standdok = :std, "
                       "dv_sqlstring = :sql, dv_sqlupdate = :upd, modified_date = currenttime(), modified_by = current_user "
                       "WHERE lower(dv_showname) = lower(:name) AND dv_tablename IS DISTINCT FROM '*'"),
        {adEditAktiv->isChecked(), orNull(adEditTabelle->text()), orNull(adEditKeyfields->text()),
         orNull(adEditSchema->text()), orNull(adEditSavePath->text()), orNull(adEditDoktype->text()),
         adEditStandDok->isChecked(), orNull(adEditSqlString->toPlainText()), orNull(adEditSqlUpdate->toPlainText()),
         name});
    // A count of 0 means that the name has no folder configuration, for instance because it was
    // typed but never created. Throwing here keeps the user from believing that it was saved.
    if (n != 1)
        throw EQorException(QStringLiteral("Kein Eintrag für Dokumenttyp ") + name + QStringLiteral(" gefunden."));
    // fillTypes works with blocked signals, so the saved values take effect only through the
    // explicit editTypeChange below.
    fillTypes();
    editTypeChange();
}

// ---------------------------------------------------------------- page 2

void TFormDokImport::buildGetFilesPage()
{
    auto* layout = new QVBoxLayout(pageGetFiles);
    PageControlGetFiles = new QTabWidget(pageGetFiles);
    PageControlGetFiles->setObjectName(QStringLiteral("PageControlGetFiles"));
    layout->addWidget(PageControlGetFiles);

    auto* tabImport = new QWidget();
    auto* form = new QFormLayout(tabImport);
    edTemplate = new QLineEdit(tabImport);
    edTemplate->setObjectName(QStringLiteral("edTemplate"));
    form->addRow(TavrinCommon::makeText(3268, QStringLiteral("Konfiguration")), edTemplate);
    vlParams = new QTableWidget(0, 2, tabImport);
    vlParams->setObjectName(QStringLiteral("vlParams"));
    vlParams->setHorizontalHeaderLabels({QStringLiteral("Parameter"), QStringLiteral("Value")});
    vlParams->horizontalHeader()->setStretchLastSection(true);
    form->addRow(vlParams);
    edStart = new QLineEdit(tabImport);
    edStart->setObjectName(QStringLiteral("edStart"));
    edCount = new QLineEdit(tabImport);
    edCount->setObjectName(QStringLiteral("edCount"));
    // The upper limit fits into an int, so toInt in btImportOrCheckClick can convert it. An empty
    // field gives 0 there.
    edCount->setValidator(new QIntValidator(0, 1'000'000'000, edCount));
    cbAktiv = new QCheckBox(QStringLiteral("Aktiv"), tabImport);
    cbAktiv->setObjectName(QStringLiteral("cbAktiv"));
    form->addRow(QStringLiteral("Beginnen bei ID"), edStart);
    form->addRow(QStringLiteral("Anzahl"), edCount);
    form->addRow(cbAktiv);
    PageControlGetFiles->addTab(tabImport, TavrinCommon::makeText(1048, QStringLiteral("&1 Importieren")));

    auto* tabSource = new QWidget();
    // Marks the page for guardTab. AdminListenerInit hides pages 1 and 2 by index and
    // btImportOrCheckClick jumps to the log page at index 3, so a new page or another order has to
    // be matched there.
    tabSource->setProperty("adminOnly", true);
    auto* sl = new QVBoxLayout(tabSource);
    edSource = new QPlainTextEdit(tabSource);
    edSource->setObjectName(QStringLiteral("edSource"));
    auto* rootsRow = new QFormLayout();
    edRoots = new QLineEdit(tabSource);
    edRoots->setObjectName(QStringLiteral("edRoots"));
    edRoots->setToolTip(QStringLiteral("Stammordner der Dateien (mehrere mit ;)"));
    rootsRow->addRow(QStringLiteral("Stammordner"), edRoots);
    memoHelpSource = helpMemo(tabSource, kHelpSource);
    sl->addWidget(edSource, 2);
    sl->addLayout(rootsRow);
    sl->addWidget(memoHelpSource, 1);
    PageControlGetFiles->addTab(tabSource, TavrinCommon::makeText(701, QStringLiteral("&2 Quelle")));

    auto* tabUpdate = new QWidget();
    tabUpdate->setProperty("adminOnly", true);
    auto* ul = new QVBoxLayout(tabUpdate);
    edUpdate = new QPlainTextEdit(tabUpdate);
    edUpdate->setObjectName(QStringLiteral("edUpdate"));
    memoHelpUpdate = helpMemo(tabUpdate, kHelpUpdate);
    ul->addWidget(edUpdate, 2);
    ul->addWidget(memoHelpUpdate, 1);
    PageControlGetFiles->addTab(tabUpdate, TavrinCommon::makeText(11198, QStringLiteral("&3 Aktualisieren")));

    auto* tabLog = new QWidget();
    auto* ll = new QVBoxLayout(tabLog);
    edLog = new QPlainTextEdit(tabLog);
    edLog->setObjectName(QStringLiteral("edLog"));
    edLog->setReadOnly(true);
    edLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    edLogHint = new QLineEdit(tabLog);
    edLogHint->setObjectName(QStringLiteral("edLogHint"));
    edLogHint->setReadOnly(true);
    auto* logButtons = new QHBoxLayout();
    btShowLog = new QPushButton(QStringLiteral("Log"), tabLog);
    btClear = new QPushButton(TavrinCommon::makeText(17178, QStringLiteral("Leeren")), tabLog);
    logButtons->addWidget(edLogHint, 1);
    logButtons->addWidget(btShowLog);
    logButtons->addWidget(btClear);
    ll->addWidget(edLog, 1);
    ll->addLayout(logButtons);
    PageControlGetFiles->addTab(tabLog, TavrinCommon::makeText(17874, QStringLiteral("&4 Änderungs-Logbuch")));

    auto* buttons = new QHBoxLayout();
    btLoad = new QPushButton(TavrinCommon::makeText(12718, QStringLiteral("Daten laden")), pageGetFiles);
    btLoad->setObjectName(QStringLiteral("btLoad"));
    btCheck = new QPushButton(TavrinCommon::makeText(31049, QStringLiteral("Prüfen")), pageGetFiles);
    btCheck->setObjectName(QStringLiteral("btCheck"));
    btImport = new QPushButton(TavrinCommon::makeText(1048, QStringLiteral("Importieren")), pageGetFiles);
    btImport->setObjectName(QStringLiteral("btImport"));
    btCancel = new QPushButton(TavrinCommon::makeText(10053, QStringLiteral("Abbrechen")), pageGetFiles);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setEnabled(false);
    btSaveSettings = new QPushButton(QStringLiteral("Speichern"), pageGetFiles);
    btSaveSettings->setObjectName(QStringLiteral("btSaveSettings"));
    auto* checksButton = new QPushButton(QStringLiteral("Checks"), pageGetFiles);
    checksButton->setObjectName(QStringLiteral("btChecks"));
    for (QPushButton* b : {btLoad, btCheck, btImport, btCancel, checksButton, btSaveSettings})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    SourceProgress = new QProgressBar(pageGetFiles);
    SourceProgress->setObjectName(QStringLiteral("SourceProgress"));
    layout->addWidget(SourceProgress);

    PopupImportChecks = new QMenu(this);
    PopupImportChecks->setObjectName(QStringLiteral("PopupImportChecks"));
    miCheckFindFile = PopupImportChecks->addAction(QStringLiteral("Check: FileExists"));
    miCheckFileAccess = PopupImportChecks->addAction(QStringLiteral("Check: FileAccess"));
    miCheckDest = PopupImportChecks->addAction(QStringLiteral("Check: Destination (DBRID)"));
    miCheckImportID = PopupImportChecks->addAction(QStringLiteral("Check and Skip: ImportID exists"));
    // All checks start switched on. btImportOrCheckClick reads their state at the start of a run
    // and passes it on to the pass.
    for (QAction* a : {miCheckFindFile, miCheckFileAccess, miCheckDest, miCheckImportID}) {
        a->setCheckable(true);
        a->setChecked(true);
    }
    checksButton->setMenu(PopupImportChecks);

    sqlSource = new TQorQuery2(this);
    sqlSource->setObjectName(QStringLiteral("sqlSource"));
    dsSource = new TDataSource(this);
    dsSource->SetDataSet(sqlSource);
    GridSource = new TQorGridView(pageGetFiles);
    GridSource->SetName(QStringLiteral("GridSource"));
    GridSource->Options().Editing = false;
    GridSource->OptionsChanged();
    if (GridSource->ColumnHandler())
        GridSource->ColumnHandler()->SetActive(true);
    GridSource->SetDataSource(dsSource);
    auto* sourceSplit = new QSplitter(Qt::Horizontal, pageGetFiles);
    sourceSplit->addWidget(GridSource);
    DocumentViewer = new TQorDocumentViewer(sourceSplit);
    DocumentViewer->setObjectName(QStringLiteral("DocumentViewer"));
    DocumentViewer->SetOpenInDMSEnabled(false);
    sourceSplit->addWidget(DocumentViewer);
    sourceSplit->setStretchFactor(0, 3);
    sourceSplit->setStretchFactor(1, 1);
    layout->addWidget(sourceSplit, 1);
    // start on a running timer begins the interval anew, so a preview loads only after the
    // selection has rested for 1.5 seconds. Scrolling through 20 rows at five rows a second loads
    // one document and not 20.
    TimerSource = new QTimer(this);
    TimerSource->setObjectName(QStringLiteral("TimerSource"));
    TimerSource->setSingleShot(true);
    TimerSource->setInterval(1500);
    sqlSource->AfterScroll = [this](TDataSet&) { TimerSource->start(); };
    ConnectGuarded(TimerSource, &QTimer::timeout, this, [this] { TimerSourceTimer(); });
    for (QPlainTextEdit* memo : {edSource, edUpdate, memoHelpSource, memoHelpUpdate})
        onDoubleClick(memo, [this, memo] { edSourceDblClick(memo); });
    onDoubleClick(edLog, [this] { edLogDblClick(); });

    ConnectGuarded(edTemplate, &QLineEdit::editingFinished, this, [this] { LoadSettings(); });
    ConnectGuarded(vlParams, &QTableWidget::itemChanged, this, [this] { vlParamsStringsChange(); });
    // m_loadingParams is set while LoadSettings fills the memo, so that only a change by the user
    // counts as unsaved. A real change also rebuilds the parameter table through edSourceChange.
    ConnectGuarded(edSource, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_loadingParams) {
            m_settings.sqlString = edSource->toPlainText();
            m_settings.dirty = true;
            edSourceChange();
        }
    });
    ConnectGuarded(edUpdate, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_loadingParams) {
            m_settings.sqlUpdate = edUpdate->toPlainText();
            m_settings.dirty = true;
        }
    });
    // textEdited comes only with typing, so unlike the two memos above this field needs no
    // m_loadingParams test when LoadSettings sets it.
    ConnectGuarded(edRoots, &QLineEdit::textEdited, this, [this] {
        m_settings.roots = edRoots->text();
        m_settings.dirty = true;
    });
    ConnectGuarded(cbAktiv, &QCheckBox::clicked, this, [this] {
        m_settings.active = cbAktiv->isChecked();
        m_settings.dirty = true;
    });
    ConnectGuarded(btLoad, &QPushButton::clicked, this, [this] { btLoadClick(); });
    ConnectGuarded(btCheck, &QPushButton::clicked, this, [this] { btImportOrCheckClick(btCheck); });
    ConnectGuarded(btImport, &QPushButton::clicked, this, [this] { btImportOrCheckClick(btImport); });
    ConnectGuarded(btCancel, &QPushButton::clicked, this, [this] { btCancelClick(); });
    ConnectGuarded(btShowLog, &QPushButton::clicked, this, [this] { btShowLogClick(); });
    ConnectGuarded(btClear, &QPushButton::clicked, this, [this] { btClearClick(); });
    ConnectGuarded(btSaveSettings, &QPushButton::clicked, this, [this] { PostSettings(); });
    ConnectGuarded(PopupImportChecks, &QMenu::aboutToShow, this, [this] { PopupImportChecksPopup(btCheck); });
    ConnectGuarded(PageControlGetFiles, &QTabWidget::currentChanged, this,
                   [this](int i) { guardTab(PageControlGetFiles, i, m_lastGetTab); });
}

// Loads the list configuration named in edTemplate. A list already open belongs to the old
// configuration and is closed first. If there is no such row, m_settings stays at its defaults
// with loaded false, and PostSettings then writes nothing.
void TFormDokImport::LoadSettings()
{
    CloseSource(false);
    m_settings = TListSettings();
    const TPgResult r = mainConnection().GetQorDatabase().Select(
        QStringLiteral("SELECT dv_id, dv_showname, dv_aktiv, dv_sqlstring, dv_sqlupdate, dv_config, dv_filepath "
                       "FROM DokVerwaltung WHERE lower(dv_showname) = lower(:name) AND dv_tablename = '*'"),
        {edTemplate->text().trimmed()});
    if (r.RowCount() > 0) {
        m_settings.loaded = true;
        m_settings.id = r.Value(0, 0).toInt();
        m_settings.name = r.Text(0, 1);
        m_settings.active = r.Value(0, 2).toBool();
        m_settings.sqlString = r.Text(0, 3);
        m_settings.sqlUpdate = r.Text(0, 4);
        m_settings.config = r.Text(0, 5);
        m_settings.roots = r.Text(0, 6);
    }
    m_loadingParams = true;
    edSource->setPlainText(m_settings.sqlString);
    edUpdate->setPlainText(m_settings.sqlUpdate);
    edRoots->setText(m_settings.roots);
    cbAktiv->setChecked(m_settings.active);
    m_loadingParams = false;
    // The order matters: first the stored parameters fill the table, then edSourceChange adds
    // those that the SQL names and the table lacks. The other way round, the refill would wipe out
    // the added rows.
    sqlSettingsLoadParams();
    edSourceChange();
    // edSourceChange above may have set this flag by adding or removing parameter rows. Opening a
    // configuration is not a change by the user, so the flag is cleared last.
    m_settings.dirty = false;
}

// Turns the stored text of name=value lines into table rows and sets whether they can be edited.
// AdminListenerInit also calls it when the rights change, so the rows are rebuilt from
// m_settings.config.
void TFormDokImport::sqlSettingsLoadParams()
{
    m_loadingParams = true;
    vlParams->setRowCount(0);
    for (const QString& line : m_settings.config.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Splitting at the line feed leaves a carriage return at the end of texts stored with
        // Windows line ends; it would otherwise become part of the value.
        const QString l = line.endsWith(QLatin1Char('\r')) ? line.chopped(1) : line;
        // Only the first equals sign separates, so values may contain more of them: "Filter=a=b"
        // gives the name Filter and the value "a=b". A line without one becomes a name with an
        // empty value.
        const qsizetype eq = l.indexOf(QLatin1Char('='));
        const int row = vlParams->rowCount();
        vlParams->insertRow(row);
        vlParams->setItem(row, 0, new QTableWidgetItem(eq < 0 ? l : l.left(eq)));
        vlParams->setItem(row, 1, new QTableWidgetItem(eq < 0 ? QString() : l.mid(eq + 1)));
    }
    const bool editable = m_settings.loaded && IsAdmin();
    vlParams->setEditTriggers(editable ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
    m_loadingParams = false;
}

// The counterpart of sqlSettingsLoadParams: builds the name=value lines used for storing and for
// filling query parameters. Rows without a name are left out, those without a value are kept as
// "name=".
QStringList TFormDokImport::paramLines() const
{
    QStringList lines;
    for (int r = 0; r < vlParams->rowCount(); ++r) {
        const QTableWidgetItem* n = vlParams->item(r, 0);
        const QTableWidgetItem* v = vlParams->item(r, 1);
        if (n && !n->text().isEmpty())
            lines << n->text() + QLatin1Char('=') + (v ? v->text() : QString());
    }
    return lines;
}

void TFormDokImport::vlParamsStringsChange()
{
    // Rows set by the code itself are no edits, and without a loaded configuration there is
    // nothing the text could be stored in.
    if (m_loadingParams || !m_settings.loaded)
        return;
    const QString text = paramLines().join(QLatin1Char('\n'));
    // White space at both ends is ignored, so a stored text with a final line break does not count
    // as changed merely because paramLines writes none.
    if (text.trimmed() != m_settings.config.trimmed()) {
        m_settings.config = text;
        m_settings.dirty = true;
    }
}

// Keeps the parameter table in step with the SQL text. Example: the rows are Von=1, Alt= and
// Rest=5, and the SQL names :Von and :Bis. Bis is added empty, Alt goes because it is empty and
// not in the SQL, and Rest stays because it has a value.
void TFormDokImport::edSourceChange()
{
    // A list already loaded no longer fits the changed statement, so it is closed and its cached
    // changes are dropped.
    CloseSource(false);
    sqlSource->SetSQL(edSource->toPlainText());
    QStringList names;
    try {
        names = sqlSource->ParamNames();
    } catch (const Exception&) {
        return; // a statement still being typed
    }
    m_loadingParams = true;
    for (const QString& p : names) {
        bool present = false;
        for (int r = 0; r < vlParams->rowCount(); ++r)
            present = present || (vlParams->item(r, 0) && vlParams->item(r, 0)->text().compare(p, Qt::CaseInsensitive) == 0);
        if (!present) {
            const int row = vlParams->rowCount();
            vlParams->insertRow(row);
            vlParams->setItem(row, 0, new QTableWidgetItem(p));
            vlParams->setItem(row, 1, new QTableWidgetItem(QString()));
        }
    }
    // Runs from the bottom up, so removing a row does not move those still to be checked.
    for (int r = vlParams->rowCount() - 1; r >= 0; --r) {
        const QString n = vlParams->item(r, 0) ? vlParams->item(r, 0)->text() : QString();
        const QString v = vlParams->item(r, 1) ? vlParams->item(r, 1)->text() : QString();
        bool isParam = false;
        for (const QString& p : names)
            isParam = isParam || p.compare(n, Qt::CaseInsensitive) == 0;
        // A filled row is kept even if the SQL does not name it: paramLines is also passed to the
        // pass next to the update statement, and a value typed by hand would otherwise be lost
        // during an edit.
        if (v.isEmpty() && !isParam)
            vlParams->removeRow(r);
    }
    m_loadingParams = false;
    // The changes above were made with m_loadingParams set and reported nothing, so the comparison
    // with the stored text is made once here.
    vlParamsStringsChange();
}

// With onlyCancel set, just an unfinished row edit is dropped and the list stays open, as needed
// right before a pass. Otherwise the list is closed, its cached changes are thrown away, and grid,
// progress bar and preview go back to their empty state.
void TFormDokImport::CloseSource(bool onlyCancel)
{
    if (m_passRunning) {
        btCancelClick();
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    if (!sqlSource)
        return;
    if (sqlSource->Active() && (sqlSource->State() == dsEdit || sqlSource->State() == dsInsert))
        sqlSource->Cancel();
    if (onlyCancel)
        return;
    if (sqlSource->Active()) {
        sqlSource->CancelUpdates();
        sqlSource->Close();
    }
    sqlSource->SetCachedUpdates(false);
    if (GridSource)
        clearColumns(*GridSource);
    if (SourceProgress) {
        SourceProgress->setValue(0);
        SourceProgress->setStyleSheet(QString());
    }
    // A preview still waiting would look for a row of the closed list.
    if (TimerSource)
        TimerSource->stop();
    if (DocumentViewer)
        DocumentViewer->DisableDocument();
}

void TFormDokImport::TimerSourceTimer()
{
    // The grid is disabled for the length of a pass, so no documents are loaded while the pass
    // works on the rows.
    if (!GridSource->isEnabled())
        return;
    if (!sqlSource->Active() || sqlSource->IsEmpty()) {
        DocumentViewer->DisableDocument();
        return;
    }
    // A positive ImportedPDID means that the row has its document already, and that one is shown
    // by its number. Otherwise the source file is tried, with SearchFile before ImportFile; a null
    // or blank field is passed over.
    const TField* imported = sqlSource->FindField(QStringLiteral("ImportedPDID"));
    if (imported && !imported->IsNull() && imported->AsInteger() > 0) {
        DocumentViewer->LoadDocument(imported->AsInteger());
        return;
    }
    QString file;
    for (const char* name : {"SearchFile", "ImportFile"}) {
        const TField* f = sqlSource->FindField(QString::fromLatin1(name));
        if (f && !f->IsNull() && !f->AsString().trimmed().isEmpty()) {
            file = f->AsString().trimmed();
            break;
        }
    }
    // A row's path is data: with roots set only files under them are read.
    if (file.isEmpty() || (!m_settings.roots.trimmed().isEmpty() && !UDokImport::PathUnderRoots(file, m_settings.roots))) {
        DocumentViewer->DisableDocument();
        return;
    }
    DocumentViewer->LoadDocument(file, 0);
}

void TFormDokImport::edSourceDblClick(QPlainTextEdit* memo)
{
    if (!memo)
        return;
    const QString caption = memo == edUpdate || memo == adEditSqlUpdate ? QStringLiteral("SQL-Update") : QStringLiteral("SQL");
    const QString before = memo->toPlainText();
    const QString after = RtlDialog::EditSql(caption, before, memo->isReadOnly(), QStringLiteral("SQL"));
    // Setting the text sends textChanged, which for edSource and edUpdate also updates m_settings
    // and marks it as unsaved. The two memos of the folder page are stored only through SaveKonf.
    if (!memo->isReadOnly() && after != before)
        memo->setPlainText(after);
}

void TFormDokImport::edLogDblClick()
{
    const QString before = edLog->toPlainText();
    const QString after = RtlDialog::EditText(QStringLiteral("edLog"), before, 0, false, false, QChar(0), false);
    if (after == before)
        return;
    // m_logLines must follow the edited text, because Log rebuilds the memo from it after trimming
    // and would bring deleted lines back. The log file is not touched.
    m_logLines = after.split(QLatin1Char('\n'));
    edLog->setPlainText(after);
}

void TFormDokImport::PostSettings()
{
    // With these tests callers may call this at any time: without a loaded configuration, a change
    // or admin rights it does nothing.
    if (!m_settings.loaded || !m_settings.dirty || !IsAdmin())
        return;
    mainConnection().GetQorDatabase().ExecSql(
        QStringLiteral("UPDATE DokVerwaltung SET dv_aktiv = :a, dv_sqlstring = :s, dv_sqlupdate = :u, dv_config = :c, "
                       "dv_filepath = :p, modified_date = currenttime(), modified_by = current_user WHERE dv_id = :id"),
        {m_settings.active, m_settings.sqlString, m_settings.sqlUpdate, m_settings.config,
         m_settings.roots.trimmed().isEmpty() ? QVariant() : QVariant(m_settings.roots), m_settings.id});
    // Cleared only after the update. If the statement throws, the settings stay marked and the
    // next call tries again.
    m_settings.dirty = false;
}

void TFormDokImport::Log(const QString& text)
{
    AppendLogLine(m_logFile, text);
    m_logLines << text;
    // The count is taken after the new line is added, so a difference means that old lines were
    // cut. Only then is the whole memo rebuilt; in the normal case one line is appended.
    const int before = int(m_logLines.size());
    TrimLogLines(m_logLines);
    if (int(m_logLines.size()) != before)
        edLog->setPlainText(m_logLines.join(QLatin1Char('\n')));
    else
        edLog->appendPlainText(text);
}

// Opens the list from the SQL text and sets up the grid for it. Changed settings are stored first
// and the old list is closed. If anything fails up to the check for the control columns, the query
// is closed again and no half-loaded list is left for btImportOrCheckClick.
void TFormDokImport::btLoadClick()
{
    PostSettings();
    CloseSource(false);
    if (!ListConfigActive())
        RtlDialog::RaiseCriticalError(QStringLiteral("Import nicht aktiv"));
    Log(QString());
    Log(QString(60, QLatin1Char('*')));
    Log(QString());
    Log(QStringLiteral("LOAD ") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    try {
        sqlSource->SetSQL(edSource->toPlainText());
        // The macros come from the statement just set, and they have to be filled before Open.
        // Other macros are left alone.
        for (TPgMacro& m : sqlSource->Macros())
            if (m.Name().compare(QStringLiteral("ControlFields"), Qt::CaseInsensitive) == 0)
                m.SetValue(ControlFieldsSql);
        // Values come from two places: the parameter table of the configuration and the form
        // itself. Both calls must come before Open.
        TavrinUtils::FillQueryParamsWithFormValues(sqlSource, paramLines(), QStringLiteral("vlParams"));
        TavrinUtils::FillQueryParamsWithFormValues(sqlSource, static_cast<QObject*>(this), QStringLiteral("OnwerModul"));
        // Switched on before opening, so changes to list rows are cached. CloseSource discards
        // whatever is still cached and turns the mode off again.
        sqlSource->SetCachedUpdates(true);
        sqlSource->Open(false);
        // Status is one of the control columns and here stands for all of them. Without it a pass
        // has nowhere to record its result, so the list is refused right after opening.
        if (!sqlSource->FindField(QStringLiteral("Status")))
            throw EQorException(QStringLiteral("Die Liste hat keine Kontrollspalten (&ControlFields fehlt)."));
    } catch (const Exception& e) {
        if (sqlSource->Active())
            sqlSource->Close();
        sqlSource->SetCachedUpdates(false);
        Log(QString());
        Log(e.ClassName() + QLatin1Char(' ') + e.Message());
        RtlDialog::RaiseError(e.Message());
        return;
    }
    // Places the cursor on the row with the chosen ImportID, so the user sees where a run would
    // start.
    if (!edStart->text().isEmpty())
        sqlSource->LocateIC(QStringLiteral("ImportID"), edStart->text());
    // Unknown columns do not stop the load. They may be extra parameters for the update or
    // misspelled names, so they are only listed in the log.
    const QStringList unknown = UnknownListColumns(*sqlSource);
    if (!unknown.isEmpty()) {
        Log(QStringLiteral("unknown fields (additional or misspelled)"));
        for (const QString& u : unknown)
            Log(QStringLiteral("   ") + u);
    }
    clearColumns(*GridSource);
    GridSource->CreateAllColumns();
    if (GridSource->ColumnHandler())
        GridSource->ColumnHandler()->InitColumns();
    // Done after InitColumns, so that this setting is the last to act on the column. It may be
    // missing from the list, hence the test.
    if (TGridColumn* c = GridSource->ColumnByFieldName(QStringLiteral("DestDBRID")))
        c->Visible = true;
    GridSource->ApplyBestFit();
}

void TFormDokImport::PopupImportChecksPopup(QObject* sender)
{
    const bool fromImport = sender == btImport;
    for (QAction* a : {miCheckFindFile, miCheckFileAccess, miCheckDest})
        a->setEnabled(!fromImport);
}

// Runs one pass over the loaded list, as a check or as an import depending on the button given.
// The window stays responsive through processEvents, so the controls that could disturb the pass
// are locked first and released on every way out.
void TFormDokImport::btImportOrCheckClick(QObject* sender)
{
    const bool import = sender == btImport;
    PostSettings();
    // Ends an unfinished row edit but keeps the list open, since the pass works on exactly these
    // rows.
    CloseSource(true);
    // This test and the next come before any control is locked, so an error raised here leaves the
    // window usable.
    if (!ListConfigActive())
        RtlDialog::RaiseCriticalError(QStringLiteral("Import nicht aktiv"));
    if (!sqlSource->Active() || !sqlSource->FindField(QStringLiteral("Status")))
        RtlDialog::RaiseCriticalError(QStringLiteral("Keine Daten geladen"));

    // All options are copied before the pass starts, so that edits in the window during the run do
    // not change it halfway.
    TPassOptions o;
    o.import = import;
    o.checkFindFile = miCheckFindFile->isChecked();
    o.checkFileAccess = miCheckFileAccess->isChecked();
    o.checkDest = miCheckDest->isChecked();
    o.checkImportId = miCheckImportID->isChecked();
    o.startId = edStart->text();
    o.count = edCount->text().trimmed().toInt();
    o.roots = m_settings.roots;
    o.updateSql = edUpdate->toPlainText();
    o.params = paramLines();

    btCheck->setEnabled(false);
    btImport->setEnabled(false);
    btLoad->setEnabled(false);
    // The enabled state of this button doubles as the cancel flag: btCancelClick disables it, and
    // isCancelled below reads that. It has to be enabled before the pass starts, or the pass would
    // count as cancelled from the beginning.
    btCancel->setEnabled(true);
    GridSource->setEnabled(false);
    setBarColour(SourceProgress, QColor(40, 211, 0));
    SourceProgress->setValue(0);
    m_passRunning = true;

    TListImportPass pass(mainConnection(), *sqlSource);
    pass.clock = PassClock;
    pass.onLog = [this](const QString& l) { Log(l); };
    pass.isCancelled = [this] { return !btCancel->isEnabled(); };
    // User input is let through here on purpose, because the click on Cancel arrives this way.
    pass.processEvents = [] { QApplication::processEvents(); };
    pass.confirmDeletes = [](int rows) {
        return RtlDialog::RaiseQuestionYes(
            QStringLiteral("%1 Dateien werden nach dem Import gelöscht. Fortfahren?").arg(rows), true);
    };
    pass.onProgress = [this](int done, int total) {
        // A maximum of 0 would turn the bar into a busy indicator, so an empty list still gets 1.
        SourceProgress->setMaximum(std::max(total, 1));
        SourceProgress->setValue(done);
    };
    pass.fillFormValues = [this](TQorQuery2& q) {
        TavrinUtils::FillQueryParamsWithFormValues(&q, static_cast<QObject*>(this), QStringLiteral("OnwerModul"));
    };
    sqlSource->DisableControls();
    TPassResult result;
    // The catch block undoes the locks and passes the exception on. Without it, buttons and grid
    // would stay disabled and m_passRunning would keep the form from closing. A new lock needs its
    // release both here and below.
    try {
        result = pass.Run(o);
    } catch (...) {
        sqlSource->EnableControls();
        m_passRunning = false;
        btCheck->setEnabled(true);
        btImport->setEnabled(true);
        btLoad->setEnabled(true);
        btCancel->setEnabled(false);
        GridSource->setEnabled(true);
        throw;
    }
    sqlSource->EnableControls();
    m_passRunning = false;
    LastPass = result;
    btCheck->setEnabled(true);
    btImport->setEnabled(true);
    btLoad->setEnabled(true);
    btCancel->setEnabled(false);
    GridSource->setEnabled(true);
    if (!result.critical.isEmpty())
        RtlDialog::RaiseCriticalError(result.critical);
    // Green is the colour of a normal run, yellow marks a cancelled one or one with problems, red
    // one with failures. The next test comes later and wins: a run both cancelled and failed ends
    // up red.
    if (result.cancelled)
        setBarColour(SourceProgress, QColor(255, 255, 0));
    if (result.failed || result.problems) {
        setBarColour(SourceProgress, result.failed ? QColor(255, 0, 0) : QColor(255, 255, 0));
        // Index 3 is the log page, where the details of the problems are listed.
        PageControlGetFiles->setCurrentIndex(3);
        RtlDialog::RaiseInformation(QStringLiteral("Einige Probleme sind aufgetreten."));
    }
}

// Disabling the button is the cancel signal itself. A running pass notices it the next time it
// asks isCancelled, so it may still go on for a moment after this returns.
void TFormDokImport::btCancelClick()
{
    if (m_passRunning) {
        Log(QString());
        Log(QStringLiteral("ABORT"));
    }
    btCancel->setEnabled(false);
}

void TFormDokImport::btShowLogClick()
{
    // The folder of the log: Linux has no "select this file" for every file manager.
    TavrinCommon::DoExecute(QFileInfo(m_logFile).absolutePath(), QString());
}

void TFormDokImport::btClearClick()
{
    // Empties the lines kept in memory and the memo; the log file keeps its content.
    m_logLines.clear();
    edLog->clear();
}

// ---------------------------------------------------------------- form level

bool TFormDokImport::IsAdmin() const
{
    return CurrentRights().GetIsAdmin();
}

void TFormDokImport::ToolButtonAdminClick()
{
    // The rights decide and not the check mark, which Qt has already flipped when this runs.
    // AdminListenerInit sets the mark again from the rights.
    if (!IsAdmin())
        CurrentRights().DoAdmin(true, false);
    else
        CurrentRights().UndoAdmin();
    // The data module's listeners run AdminListenerInit; without one it runs here.
    if (!QorDM_Gorvath())
        AdminListenerInit();
}

// Brings both pages in line with the current rights: what can be edited, what can be saved and
// which tabs show. It runs at the start and after each reported change.
void TFormDokImport::AdminListenerInit()
{
    const bool admin = IsAdmin();
    ToolButtonAdmin->setChecked(admin);
    // A user without admin rights can name a configuration as long as none is loaded, and cannot
    // switch to another one afterwards.
    edTemplate->setEnabled(admin || !m_settings.loaded);
    for (QPlainTextEdit* m : {edSource, edUpdate, adEditSqlString, adEditSqlUpdate})
        m->setReadOnly(!admin);
    edRoots->setReadOnly(!admin);
    cbAktiv->setEnabled(admin);
    btSaveSettings->setEnabled(admin);
    btSaveKonf->setEnabled(admin);
    PageControlFindFiles->setTabVisible(1, admin);
    for (int i = 1; i <= 2; ++i)
        PageControlGetFiles->setTabVisible(i, admin);
    // Without rights both pages return to their first tab, since the one in front may just have
    // been hidden. An admin with a loaded list goes straight to its SQL.
    if (!admin) {
        PageControlFindFiles->setCurrentIndex(0);
        PageControlGetFiles->setCurrentIndex(0);
    } else if (m_settings.loaded) {
        PageControlGetFiles->setCurrentIndex(1);
    }
    sqlSettingsLoadParams();
}

// Sends users without admin rights back to the last allowed tab when they reach an admin page.
// Hiding the tabs is the normal barrier; this also covers a change of page made by code.
void TFormDokImport::guardTab(QTabWidget* tabs, int index, int& last)
{
    QWidget* page = tabs->widget(index);
    if (page && page->property("adminOnly").toBool() && !IsAdmin()) {
        // Going back changes the page once more, and without the blocker that would call this
        // method again.
        QSignalBlocker block(tabs);
        tabs->setCurrentIndex(last);
        // A tooltip makes sense only on a visible form; while it is being built there is no place
        // to show it.
        if (isVisible())
            QToolTip::showText(tabs->mapToGlobal(QPoint(0, 0)), QStringLiteral("Admin: Zugriff verweigert"), tabs);
        return;
    }
    // Reached only by pages that passed the test, so a refused page never becomes the one to go
    // back to.
    last = index;
}

void TFormDokImport::closeEvent(QCloseEvent* event)
{
    // Both kinds of work run in methods of this form that are still on the call stack, so closing
    // now would pull it away beneath them. The request is refused and a running pass cancelled;
    // the user has to close again when it has ended.
    if (m_passRunning || m_inWork) {
        btCancelClick();
        event->ignore();
        return;
    }
    EventBoundary::Run([this] {
        PostSettings();
        CloseSource(false);
    });
    TModulForm::closeEvent(event);
}

// ---------------------------------------------------------------- entry point

namespace {

// Opens the form for a call from outside. Without a name the full form with both pages appears.
// With a name the table decides on the page, the tab bar is hidden, and only an admin can switch
// to another configuration.
QWidget* openDokImport(const LExportsHalvek::TEntryCall& call)
{
    auto* form = new TFormDokImport(call.Owner());
    call.Show(form);
    const QString name = call.Value(QStringLiteral("name"));
    if (name.isEmpty())
        return form;
    const bool admin = form->IsAdmin();
    const bool isList = mainConnection().GetQorDatabase().LoadBool(
        QStringLiteral("SELECT dv_tablename = '*' FROM DokVerwaltung WHERE lower(dv_showName) = lower(:name)"), {name});
    if (isList) {
        form->PageControlMain->setCurrentWidget(form->pageGetFiles);
        form->PageControlMain->tabBar()->hide();
        // Setting the text by code does not send editingFinished, so LoadSettings has to be called
        // directly. The field is enabled or locked only afterwards, by the rights.
        form->edTemplate->setText(name);
        form->LoadSettings();
        form->edTemplate->setEnabled(admin);
        if (!form->ListConfigActive() || form->edSource->toPlainText().trimmed().isEmpty()) {
            RtlDialog::RaiseError(QStringLiteral("Fehlerhafte Konfiguration oder inaktive Konfiguration. (Typ \"") + name
                                    + QStringLiteral("\")"));
        } else if (!admin) {
            // For users without admin rights the list is loaded at once. The import itself is not
            // started, only its button gets the focus.
            form->btLoadClick();
            form->btImport->setFocus();
        }
        return form;
    }
    form->PageControlMain->setCurrentWidget(form->pageFindFiles);
    form->PageControlMain->tabBar()->hide();
    // An unknown name is added as well, so that the field can show it next to the error message
    // below.
    if (form->editType->findText(name) < 0)
        form->editType->addItem(name);
    if (!admin)
        form->editType->setFocus();
    form->editType->setEditText(name);
    form->editType->setEnabled(admin);
    // setEditText reports a change only if the text really differs. If the name already stood in
    // the field, nothing would be loaded, hence the explicit call.
    form->editTypeChange();
    form->adEditName->setText(form->editType->currentText());
    if (!form->ConfigFound()) {
        RtlDialog::RaiseError(QStringLiteral("Fehlerhafte Konfiguration von Hauptmenüpunkt oder Datenbankeintrag. (Typ \"")
                                + name + QStringLiteral("\" nicht gefunden)"));
        if (!admin) {
            form->btEinlesen->setEnabled(false);
            form->btUebernehmen->setEnabled(false);
        }
    } else if (!admin) {
        // Users without admin rights get the folder read straight away. An admin can adjust the
        // configuration first and starts the read by hand.
        form->btEinlesenClick();
    }
    return form;
}

// The constructor of this constant runs during program start, so the name is tied to openDokImport
// without any other code in this file calling it.
const LExportsHalvek::TEntryRegistration reg("DOKIMPORT", &openDokImport);

} // namespace
