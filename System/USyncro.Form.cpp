#include "System/USyncro.Form.h"

#include "System/LExportsHalvek.h"

#include "Komponenten/ImExp/UImpExp.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/GorvathUtils.h"
#include "outside/Gorvath280/TavrinCommon.Modules.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "outside/Heskel280/UModulFunctions.h"
#include "outside/Heskel280/UTopLabelFrame.h"
#include "platform/core/Exception.h"
#include "platform/data/DataSetModel.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/db/PgConnection.h"
#include "platform/ui/EventBoundary.h"
#include "rtl/UQorRtl.Constants.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

using namespace USyncro;

namespace {

const QString kDefaultDB = QStringLiteral("TAVRIN-18.08");
const QColor kLightGreen(0xD0, 0xF0, 0xD0);
const QColor kLightRed(0xF7, 0xB6, 0xA6);
const QColor kLightYellow(0xFF, 0xFF, 0x80);

QString version11(const QString& v)
{
    return v.left(11);
}

QString varText(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return {};
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return v.toString();
}

} // namespace

QString TFormSyncro::DefaultHost()
{
    return TavrinCommon::GetSetting(QStringLiteral("TFormSyncro.SyncHost"));
}
QString TFormSyncro::DefaultUser()
{
    return TavrinCommon::GetSetting(QStringLiteral("TFormSyncro.SyncUser"));
}
QString TFormSyncro::NotifyChannel()
{
    return TavrinCommon::GetSetting(QStringLiteral("TFormSyncro.SyncChannel"));
}

TFormSyncro::TFormSyncro(QObject* owner)
    : TModulForm(owner)
{
    setObjectName(QStringLiteral("FormSyncro"));
    setWindowTitle(QStringLiteral("Synchronisation"));
    TopLabel()->SetTextNr(3252);
    Syncro.WaitOwner = this;
    buildControls();
    // Creation: a fresh transfer with closed connections, the defaults, the set list.
    UImpExp::ImpExpClear(true, false);
    Syncro.autosync = false;
    Syncro.oneonly = false;
    EdSyncDefaultExit(nullptr);
    for (const TSyncroTableMenuEntry& e : cSyncroTableMenu)
        ListBoxSyncSelect->addItem(QString::fromUtf8(e.Caption));
    ListBoxSyncSelect->setCurrentRow(0);
}

TFormSyncro::~TFormSyncro()
{
    UImpExp::ImpExp_DBUpdateDebugMode = false;
    for (auto& c : m_noticeConnections)
        disconnect(c);
    // The result sets go with Syncro, before the children that show them.
    m_serverSource->SetDataSet(nullptr);
    m_localSource->SetDataSet(nullptr);
}

void TFormSyncro::buildControls()
{
    auto* top = new QWidget(ClientArea());
    auto* form = new QGridLayout(top);
    const auto edit = [&](QLineEdit*& e, const char* name, const QString& label, int row, int col) {
        e = new QLineEdit(top);
        e->setObjectName(QString::fromLatin1(name));
        auto* l = new QLabel(label, top);
        l->setBuddy(e);
        form->addWidget(l, row * 2, col);
        form->addWidget(e, row * 2 + 1, col);
        ConnectGuarded(e, &QLineEdit::textEdited, this, [this, e] { EdSyncServerChange(e); });
        ConnectGuarded(e, &QLineEdit::editingFinished, this, [this, e] { EdSyncDefaultExit(e); });
    };
    edit(EdSyncServer, "EdSyncServer", QStringLiteral("Syncronisations-Server"), 0, 0);
    edit(EdSyncPort, "EdSyncPort", QStringLiteral("Port"), 0, 1);
    edit(EdSyncDB, "EdSyncDB", QStringLiteral("Database"), 0, 2);
    edit(EdSyncUser, "EdSyncUser", QStringLiteral("Username"), 0, 3);
    edit(EdSyncPass, "EdSyncPass", QStringLiteral("Password"), 0, 4);
    EdSyncPass->setEchoMode(QLineEdit::Password);
    edit(EdKunde, "EdKunde", QStringLiteral("KUNDE (% = ALLE)"), 1, 0);
    edit(EdVersion, "EdVersion", QStringLiteral("Version"), 1, 1);
    EdVersion->setToolTip(QStringLiteral("Version, bis zu welcher die Syncronisation Daten holt/anziegt.;z.B. DBUpdates; Leer=alles; "
                                         "Leer bei Developsystem - dann keine Versionsprüfung"));
    edit(EdClientVersion, "EdClientVersion", QStringLiteral("ClientVersion"), 1, 2);
    edit(EdDBVersion, "EdDBVersion", QStringLiteral("DBVersion"), 1, 3);
    EdClientVersion->setReadOnly(true);
    EdDBVersion->setReadOnly(true);

    const auto button = [&](QPushButton*& b, const char* name, const QString& caption, int row, int col) {
        b = new QPushButton(caption, top);
        b->setObjectName(QString::fromLatin1(name));
        QFont f = b->font();
        f.setBold(true);
        b->setFont(f);
        form->addWidget(b, row, col);
    };
    button(BtSyncDefault, "BtSyncDefault", QStringLiteral(" D "), 1, 5);
    BtSyncDefault->setToolTip(QStringLiteral("Default-Values (Server, Database, Kunde, ...)\n\nalternative: F5 or ESC into the Edits"));
    button(BtKunde, "BtKunde", QStringLiteral(" C "), 2, 5);
    BtKunde->setToolTip(QStringLiteral("Current Tavrin-Version + Kunde"));
    button(BtDevelop, "BtDevelop", QStringLiteral(" A "), 3, 5);
    BtDevelop->setToolTip(QStringLiteral("All Versions and Kunden (Developsystem)"));
    button(BtLoad, "BtLoad", QStringLiteral("Load"), 0, 6);
    BtLoad->setToolTip(QStringLiteral("or DoubleClick in List"));
    button(BtSyncAll, "BtSyncAll", QStringLiteral("Download ALL"), 1, 6);
    ConnectGuarded(BtSyncDefault, &QPushButton::clicked, this, [this] { EdSyncDefaultExit(BtSyncDefault); });
    ConnectGuarded(BtKunde, &QPushButton::clicked, this, [this] { BtKundeClick(BtKunde); });
    ConnectGuarded(BtDevelop, &QPushButton::clicked, this, [this] { BtKundeClick(BtDevelop); });
    ConnectGuarded(BtLoad, &QPushButton::clicked, this, [this] { BtLoadClick(BtLoad); });
    // The load modes.
    LoadPopup = new QMenu(this);
    LoadPopup->setObjectName(QStringLiteral("LoadPopup"));
    const auto mode = [this](const char* name, const QString& caption, TLoadMode m) {
        QAction* a = LoadPopup->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        ConnectGuarded(a, &QAction::triggered, this, [this, m] { BtLoadClick(BtLoad, m); });
    };
    mode("miLoad", QStringLiteral("Load [DoubleClick]"), lmLoad);
    mode("miLoadAll", QStringLiteral("Load All (incl. unchanged)"), lmLoadAll);
    LoadPopup->addSeparator();
    LoadPopup->addAction(QStringLiteral("> don't compare only the ModifiedDate <"))->setEnabled(false);
    mode("miSmallCompare", QStringLiteral("Compare all Preview-Fields"), lmSmallCompare);
    mode("miFullCompare", QStringLiteral("Compare all Database-Fields"), lmFullCompare);
    BtLoad->setContextMenuPolicy(Qt::CustomContextMenu);
    ConnectGuarded(BtLoad, &QWidget::customContextMenuRequested, this,
                   [this](const QPoint& p) { LoadPopup->popup(BtLoad->mapToGlobal(p)); });
    ConnectGuarded(BtSyncAll, &QPushButton::clicked, this, [this] { BtLoadClick(BtSyncAll); });
    ClientLayout()->addWidget(top);

    auto* split = new QSplitter(Qt::Horizontal, ClientArea());
    ListBoxSyncSelect = new QListWidget(split);
    ListBoxSyncSelect->setObjectName(QStringLiteral("ListBoxSyncSelect"));
    QFont bold = ListBoxSyncSelect->font();
    bold.setBold(true);
    ListBoxSyncSelect->setFont(bold);
    ConnectGuarded(ListBoxSyncSelect, &QListWidget::itemDoubleClicked, this, [this] { BtLoadClick(ListBoxSyncSelect); });

    auto* right = new QWidget(split);
    auto* rightLayout = new QVBoxLayout(right);
    auto* labels = new QHBoxLayout();
    const auto label = [&](QLabel*& l, const char* name, const QString& text) {
        l = new QLabel(text, right);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextFormat(Qt::PlainText);
        labels->addWidget(l);
    };
    label(edSyncID, "edSyncID", QStringLiteral("---"));
    label(edSyncDate, "edSyncDate", QStringLiteral("---"));
    label(edSyncFilter, "edSyncFilter", QStringLiteral("---"));
    label(lbNewRec, "lbNewRec", QStringLiteral("new records"));
    label(lbModified, "lbModified", QStringLiteral("modified"));
    label(lbModifiedDescr, "lbModifiedDescr", QStringLiteral("modified"));
    label(lbRecords, "lbRecords", QStringLiteral("records"));
    label(lbDuration, "lbDuration", QStringLiteral("Duration..."));
    rightLayout->addLayout(labels);

    auto* grids = new QSplitter(Qt::Vertical, right);
    const auto grid = [&](QTableView*& view, const char* name, TDataSource*& source, TDataSetModel*& model, TDataSet* data) {
        source = new TDataSource(this);
        source->SetDataSet(data);
        model = new TDataSetModel(this);
        model->SetDataSource(source);
        view = new QTableView(grids);
        view->setObjectName(QString::fromLatin1(name));
        view->setModel(model);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    };
    grid(GridServer, "GridServer", m_serverSource, m_serverModel, Syncro.ServerQuery);
    grid(GridLocal, "GridLocal", m_localSource, m_localModel, Syncro.LocalQuery);
    ConnectGuarded(GridServer->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && !Syncro.FDoSync && Syncro.ServerQuery->Active())
                    Syncro.ServerQuery->SetRecNo(current.row() + 1);
                FollowPartner(false);
            });
    ConnectGuarded(GridLocal->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && !Syncro.FDoSync && Syncro.LocalQuery->Active())
                    Syncro.LocalQuery->SetRecNo(current.row() + 1);
                FollowPartner(true);
            });
    for (QTableView* view : {GridServer, GridLocal}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        const bool local = view == GridLocal;
        ConnectGuarded(view, &QWidget::customContextMenuRequested, this, [this, view, local](const QPoint& p) {
            QMenu* menu = BuildRowMenu(local);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(view->viewport()->mapToGlobal(p));
        });
    }
    rightLayout->addWidget(grids, 1);

    auto* buttons = new QHBoxLayout();
    MasterDownBt = new QPushButton(QStringLiteral("DOWNLOAD  (SyncServer ► Local)"), right);
    MasterDownBt->setObjectName(QStringLiteral("MasterDownBt"));
    SlaveUpBt = new QPushButton(QStringLiteral("UPLOAD  (Local ► SyncServer)"), right);
    SlaveUpBt->setObjectName(QStringLiteral("SlaveUpBt"));
    buttons->addWidget(MasterDownBt);
    buttons->addWidget(SlaveUpBt);
    rightLayout->addLayout(buttons);
    ConnectGuarded(MasterDownBt, &QPushButton::clicked, this, [this] { UpOrDownLoad(tkDownload); });
    ConnectGuarded(SlaveUpBt, &QPushButton::clicked, this, [this] { UpOrDownLoad(tkUpload); });

    lbDifferences = new QListWidget(right);
    lbDifferences->setObjectName(QStringLiteral("lbDifferences"));
    ConnectGuarded(lbDifferences, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
                if (item && item->data(Qt::UserRole).toString().startsWith(u'd'))
                    CompareClick(item->data(Qt::UserRole + 1).toString());
            });
    rightLayout->addWidget(lbDifferences);

    panelNotice = new QWidget(right);
    panelNotice->setObjectName(QStringLiteral("panelNotice"));
    auto* noticeLayout = new QHBoxLayout(panelNotice);
    MemoNotice = new QPlainTextEdit(panelNotice);
    MemoNotice->setObjectName(QStringLiteral("MemoNotice"));
    MemoNotice->setReadOnly(true);
    BtNotice = new QPushButton(QStringLiteral("r"), panelNotice);
    BtNotice->setObjectName(QStringLiteral("BtNotice"));
    noticeLayout->addWidget(MemoNotice, 1);
    noticeLayout->addWidget(BtNotice);
    ConnectGuarded(BtNotice, &QPushButton::clicked, this, [this] { BtNoticeClick(); });
    panelNotice->hide();
    rightLayout->addWidget(panelNotice);
    split->setStretchFactor(1, 1);
    ClientLayout()->addWidget(split, 1);
}

void TFormSyncro::setColor(QLineEdit* edit, const QColor& color)
{
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, color);
    edit->setPalette(p);
    edit->setProperty("syncColor", color);
}

QColor TFormSyncro::EditColor(const QLineEdit* edit)
{
    return edit->property("syncColor").value<QColor>();
}

void TFormSyncro::EdSyncDefaultExit(QObject* sender)
{
    if (sender == BtSyncDefault && BtSyncDefault) {
        for (QLineEdit* e : {EdSyncServer, EdSyncPort, EdSyncDB, EdSyncUser, EdSyncPass, EdKunde, EdVersion})
            e->clear();
        for (QLabel* l : {edSyncID, edSyncDate, edSyncFilter}) {
            l->setText(QStringLiteral("---"));
            l->setToolTip({});
        }
    }
    TDM1::Cache_ClearSettingCache(QStringLiteral("TavrinVersion,MajorVersion,MinorVersion,PatchVersion,CustomBuildVersion"));
    const QString dbVersion = version11(TavrinCommon::GetSetting(QStringLiteral("TavrinVersion")));
    const auto fill = [](QLineEdit* e, const QString& v) {
        if (e->text().trimmed().isEmpty())
            e->setText(v);
    };
    fill(EdSyncServer, DefaultHost());
    fill(EdSyncPort, QStringLiteral("5432"));
    fill(EdSyncDB, kDefaultDB);
    fill(EdSyncUser, DefaultUser());
    // The default password is empty: libpq's password file supplies it.
    if (EdSyncUser->text().compare(DefaultUser(), Qt::CaseInsensitive) == 0 && sender == BtSyncDefault)
        EdSyncPass->clear();
    const QString kunde = DM1 ? DM1->FGetKunde() : QString();
    fill(EdKunde, kunde.isEmpty() ? QStringLiteral("%") : kunde);
    fill(EdVersion, dbVersion.isEmpty() ? version11(UQorRtl::Constants::TavrinClientVersion) : dbVersion);
    EdClientVersion->setText(version11(UQorRtl::Constants::TavrinClientVersion));
    EdDBVersion->setText(dbVersion);
    const bool kundeEnabled = CurrentRights().GetSuperAdmin() || UQorRtl::Utils::IsDevelopSystem();
    EdKunde->setEnabled(kundeEnabled);
    BtDevelop->setEnabled(kundeEnabled);
    EdSyncServerChange(nullptr);
}

void TFormSyncro::EdSyncServerChange(QObject* sender)
{
    if (sender) {
        Syncro.FCompareMode = lmLoad;
        UImpExp::ImpExpClear(true, false);
        Syncro.ServerQuery->Close();
        Syncro.LocalQuery->Close();
    }
    const auto is = [&](QObject* e) { return !sender || sender == e; };
    if (is(EdSyncServer))
        setColor(EdSyncServer, EdSyncServer->text().compare(DefaultHost(), Qt::CaseInsensitive) == 0 ? kLightGreen : kLightRed);
    if (is(EdSyncUser))
        setColor(EdSyncUser, EdSyncUser->text().compare(DefaultUser(), Qt::CaseInsensitive) == 0 ? kLightGreen : kLightRed);
    if (is(EdSyncPass))
        setColor(EdSyncPass, EdSyncPass->text().isEmpty() ? kLightGreen : palette().color(QPalette::WindowText));
    if (is(EdSyncPort))
        setColor(EdSyncPort, EdSyncPort->text() == u"5432" ? kLightGreen : palette().color(QPalette::WindowText));
    if (is(EdSyncDB)) {
        static const QRegularExpression mask(QStringLiteral("^(TAVRIN-[0-9][0-9].*|TAVRIN-SQL-.*)$"), QRegularExpression::CaseInsensitiveOption);
        const QString db = EdSyncDB->text();
        setColor(EdSyncDB, db.compare(kDefaultDB, Qt::CaseInsensitive) == 0 ? kLightGreen
                               : mask.match(db).hasMatch()                    ? kLightYellow
                                                                              : palette().color(QPalette::Window));
    }
}

void TFormSyncro::BtKundeClick(QObject* sender)
{
    if (sender == BtDevelop) {
        EdKunde->setText(QStringLiteral("%"));
        EdVersion->setText(QStringLiteral("88.88.88.88"));
        return;
    }
    const QString kunde = DM1 ? DM1->FGetKunde() : QString();
    EdKunde->setText(kunde.isEmpty() ? QStringLiteral("%") : kunde);
    const QString db = version11(TavrinCommon::GetSetting(QStringLiteral("TavrinVersion")));
    EdVersion->setText(db.isEmpty() ? version11(UQorRtl::Constants::TavrinClientVersion) : db);
}

void TFormSyncro::BtLoadClick(QObject* sender, TLoadMode mode)
{
    TDM1::ScreenCursorSwitchToHoureGlass(true);
    struct Off
    {
        ~Off() { TDM1::ScreenCursorSwitchToHoureGlass(false); }
    } off;
    panelNotice->hide();
    UImpExp::ImpExpClear(false, true);
    TQorConnection& central = DM1->Syncro_SyncDB();
    if (!central.Connected()) {
        central.Server = EdSyncServer->text().trimmed();
        central.Port = EdSyncPort->text().toInt();
        central.Database = EdSyncDB->text().trimmed();
        central.Username = EdSyncUser->text().trimmed();
        central.SetPassword(EdSyncPass->text());
    }
    Syncro.ConnectBoth();
    // Listen on both connections; names are quoted as identifiers.
    const QString user = EdSyncUser->text().trimmed().toLower();
    const std::pair<TQorConnection*, QString> sides[] = {{&central, QStringLiteral("SERVER")},
                                                         {&DM1->Syncro_LocalDB(), QStringLiteral("LOCAL")}};
    int k = 0;
    for (const auto& [conn, side] : sides) {
        TQorDatabase& db = conn->GetQorDatabase();
        QString listen = QStringLiteral("UNLISTEN *; LISTEN \"_allusers_\"; ");
        if (!NotifyChannel().isEmpty())
            listen += QStringLiteral("LISTEN ") + db.EscapeName(NotifyChannel()) + QStringLiteral("; ");
        if (!user.isEmpty())
            listen += QStringLiteral("LISTEN ") + db.EscapeName(user) + u';';
        db.ExecSql(listen);
        disconnect(m_noticeConnections[k]);
        m_noticeConnections[k++] = ConnectGuarded(conn, &TPgConnection::Notice, this,
                                           [this, side](const TPgNotice& n) { DoNotice(side, n); });
        disconnect(m_noticeConnections[k]);
        m_noticeConnections[k++] = ConnectGuarded(conn, &TPgConnection::Notification, this,
                                           [this, side](const QString&, int, const QString& payload) {
                                               DoNotification(side, payload);
                                           });
    }
    TDM1::Cache_ClearSettingCache(QStringLiteral("TavrinVersion"));
    if (sender == BtSyncAll || ListBoxSyncSelect->currentRow() == synctable_dbupdates)
        CheckVersion();
    UImpExp::ImpExpTransferCols_LastError.clear();
    Syncro.NoToAll = Syncro.YesToAll = false;
    Syncro.Filter.Kunde = EdKunde->text().trimmed().isEmpty() ? QStringLiteral("%") : EdKunde->text().trimmed();
    Syncro.Filter.Version = EdVersion->text().trimmed();
    Syncro.Filter.SyncDB = central.Database;
    Syncro.SyncServerName = EdSyncServer->text();
    if (sender == BtSyncAll) {
        if (!TavrinUtils::RaiseQuestion(QStringLiteral("Download ALL?"), false))
            return;
        BtSyncAll->setEnabled(false);
        struct Enable
        {
            QPushButton* b;
            ~Enable() { b->setEnabled(true); }
        } enable{BtSyncAll};
        for (int i = 0; i < synctable_Count; ++i) {
            ListBoxSyncSelect->setCurrentRow(i);
            Syncro.LoadSyncroTableData(i, lmLoad);
            applyCounters();
            if (Syncro.ServerQuery->Active() && !Syncro.ServerQuery->IsEmpty())
                Syncro.UpOrDownLoad(tkDownloadAll);
        }
        return;
    }
    const int row = ListBoxSyncSelect->currentRow();
    if (row < 0)
        throw Exception(QStringLiteral("ListBoxSyncSelect: nichts selektiert"));
    if (mode == lmFullCompare
        && (row == synctable_DokSealSQL || row == synctable_report_translations || row == synctable_component_options
            || row == synctable_gridlayout || row == synctable_gridfilter || row == synctable_helpindex))
        TavrinUtils::RaiseInformation(QStringLiteral(
            "Einige Felder werden immer als \"geändert\" angezeigt, \nobwohl sie es womöglich nicht sind.\n\nLokale IDs, welche garnicht "
            "oder nicht direkt synchronisiert werden.\n\nTeilweise müssten sie im Vergleich ignoriert werden\n  z.B. co_id, gl_id, gf_id und "
            "hi_id\noder sie müssten für den Vergleich aufgelöst/umgewandelt werden,\num sie \"richtig\" vergleichen zu können.\n  z.B. "
            "dss_pd_id, tr_r_id, co_item, gl_item, gf_item und hi_item"));
    else if (mode == lmFullCompare && row == synctable_Keyboard_Layouts)
        TavrinUtils::RaiseInformation(
            QStringLiteral("Vergleich/Locate hat Probleme mit Umlauten in der sync_id und löst einen Fehler aus. (ErrorStatus)"));
    lbDifferences->clear();
    for (QLabel* l : {edSyncID, edSyncDate, edSyncFilter})
        l->setText(QStringLiteral("---"));
    Syncro.LoadSyncroTableData(row, mode);
    applyCounters();
}

QString TFormSyncro::UnicodeFormat(const QString& text, int style)
{
    if (style != 1 && style != 2)
        return text;
    // Mathematical bold (U+1D400, digits U+1D7CE) and italic (U+1D434; no italic digits).
    const char32_t upper = style == 1 ? 0x1D400 : 0x1D434;
    const char32_t lower = style == 1 ? 0x1D41A : 0x1D44E;
    QString out;
    for (const char32_t c : text.toUcs4()) {
        char32_t r = c;
        if (c >= U'A' && c <= U'Z')
            r = upper + (c - U'A');
        else if (c >= U'a' && c <= U'z')
            r = (style == 2 && c == U'h') ? 0x210E : lower + (c - U'a'); // italic h lives apart
        else if (style == 1 && c >= U'0' && c <= U'9')
            r = 0x1D7CE + (c - U'0');
        out += QString::fromUcs4(&r, 1);
    }
    return out;
}

void TFormSyncro::CheckVersion()
{
    const QString client = version11(UQorRtl::Constants::TavrinClientVersion);
    const QString database = version11(TavrinCommon::GetSetting(QStringLiteral("TavrinVersion")));
    if (!(client > database))
        return;
    const QString maxSub = DM1->Syncro_SyncDB().GetQorDatabase().LoadStr(
        QStringLiteral("SELECT * FROM ( \n  SELECT :DBVersion AS minver \n  UNION \n  SELECT upd_minver FROM dbupdates \n  UNION \n"
                       "  SELECT r_minver FROM reports \n  UNION \n  SELECT sql_minver FROM systemsqlstatement \n) AS temp \n"
                       "WHERE minver <= (substring(:DBVersion, 1, 6) || '99.99') \nORDER BY 1 DESC \nLIMIT 1"),
        {database});
    const bool withMax = maxSub != database;
    QStringList buttons{QStringLiteral("Datenbank-Version belassen")};
    QStringList longs{QStringLiteral("nichts ändern und fortsetzen \n")
                      + UnicodeFormat(QStringLiteral("( Abrechen oder [X] = nicht ändern und nichts downloaden )"), 2)};
    if (withMax) {
        buttons << QStringLiteral("auf Max-SubVersion der Update-Datenbank aktualisieren");
        longs << UnicodeFormat(maxSub.left(5), 1) + UnicodeFormat(maxSub.mid(5), 2);
    }
    buttons << QStringLiteral("Datenbank-Version auf Tavrin-Version upgraden");
    longs << UnicodeFormat(UQorRtl::Constants::TavrinClientVersion, 1);
    const QString expand = QStringLiteral("Nicht, wenn Tavrin-Testversion auf Produktiv-Datenbank. (z.B. ") + UnicodeFormat(QStringLiteral("TEST-LIVE"), 1)
        + QStringLiteral(")\nEbenfalls nicht bei unseren \"älteren\" DEMO-Datenbanken, für bestimmte Tavrin-Versionen. (z.B. ")
        + UnicodeFormat(QStringLiteral("DEMO-23.24"), 1) + QStringLiteral(")\n\n");
    TavrinUtils::RaiseQuestionEx(QStringLiteral("Tavrin-Version ist neuer als Datenbank-Version."),
                                 QStringLiteral("Tavrin:        ") + client + QStringLiteral("\nDatenbank: ") + database, buttons, longs,
                                 expand, 0, _TTaskDialogCommonButtons{_tcbCancel},
                                 QStringLiteral("Upgrade der Datenbank auf Tavrin-Version bestätigen"), false);
    const int r = TavrinUtils::RaiseQuestionExResult.Result;
    const bool confirmed = TavrinUtils::RaiseQuestionExResult.VerificationChecked;
    QString version;
    if (r == 2) // Cancel
        Abort();
    if (r == -1 || r == 7 || r == 5 || r == 0)
        return; // keep
    if (withMax && r == -2)
        version = maxSub;
    else if (r == -int(buttons.size())) {
        if (!confirmed
            && !TavrinUtils::RaiseQuestion(QStringLiteral("Wirklich von ") + database + QStringLiteral(" auf ") + client + QStringLiteral(" upgraden?"),
                                           true))
            Abort();
        version = UQorRtl::Constants::TavrinClientVersion;
    } else
        Abort();
    try {
        const QStringList parts = version.split(u'.');
        if (parts.size() != 4)
            throw Exception(QStringLiteral("Variable TavrinVersion \"%1\" ist ungültig.").arg(version));
        // The stored version steers every client: administrators only.
        if (!CurrentRights().AdminCheck(false))
            throw Exception(QStringLiteral("Nur Administratoren dürfen die Datenbank-Version ändern."));
        TavrinCommon::SetSetting(QStringLiteral("TavrinVersion"), version);
        TavrinCommon::SetSetting(QStringLiteral("MajorVersion"), parts[0]);
        TavrinCommon::SetSetting(QStringLiteral("MinorVersion"), parts[1]);
        TavrinCommon::SetSetting(QStringLiteral("PatchVersion"), parts[2]);
        TavrinCommon::SetSetting(QStringLiteral("CustomBuildVersion"), parts[3]);
        const QSignalBlocker b1(EdDBVersion), b2(EdVersion);
        EdDBVersion->setText(version11(version));
        EdVersion->setText(version11(version));
    } catch (const Exception& e) {
        TavrinUtils::RaiseError(QStringLiteral("Update TavrinVersion-Settings:\n") + e.Message());
    }
    TDM1::Cache_ClearSettingCache(QStringLiteral("TavrinVersion,MajorVersion,MinorVersion,PatchVersion,CustomBuildVersion"));
    EdSyncServerChange(nullptr);
}

void TFormSyncro::applyCounters()
{
    if (Syncro.Set.ItemIndex < 0 || !Syncro.ServerQuery->Active())
        return;
    QString id = Syncro.Set.IdentityExpression();
    edSyncID->setToolTip(id);
    edSyncID->setText(id.size() > 25 ? id.left(25) + QStringLiteral("…") : id);
    edSyncDate->setText(Syncro.Set.DateField);
    const QString t = Syncro.Set.UpdatingTable.toLower();
    if (t == u"dbupdates" || t == u"reports")
        edSyncFilter->setText(QStringLiteral("Kunde\r\nVersion"));
    else if (t == u"f2poss" || t == u"report_links")
        edSyncFilter->setText(QStringLiteral("Kunde"));
    else
        edSyncFilter->setText(QStringLiteral("---"));
    lbNewRec->setText(QStringLiteral("%1 | %2").arg(Syncro.NewLocal).arg(Syncro.NewServer));
    lbModified->setText(QStringLiteral("%1 | %2").arg(Syncro.LocalNewer).arg(Syncro.LocalOlderOrModified));
    lbRecords->setText(QStringLiteral("%1 | %2").arg(Syncro.LocalQuery->RecordCount()).arg(Syncro.ServerQuery->RecordCount()));
    lbModifiedDescr->setText(Syncro.RealModify > 0 ? QStringLiteral("modified +%1").arg(Syncro.RealModify) : QStringLiteral("modified"));
    lbDuration->setText(Syncro.Duration);
}

void TFormSyncro::UpOrDownLoad(TTransferKind kind, bool oneOnly)
{
    Syncro.oneonly = oneOnly;
    Syncro.SyncServerName = EdSyncServer->text();
    Syncro.OnOpenUpdates = [] { TavrinCommon::StartLibraryProc(QStringLiteral("Halvek.M"), QStringLiteral("DBUPDATES")); };
    Syncro.UpOrDownLoad(kind);
    applyCounters();
}

void TFormSyncro::BtNoticeClick()
{
    panelNotice->hide();
}

void TFormSyncro::DoNotice(const QString& side, const TPgNotice& notice)
{
    panelNotice->show();
    MemoNotice->setPlainText(QStringLiteral("NOTICE %1 from %2: %3").arg(0).arg(side, notice.message) + u'\n' + MemoNotice->toPlainText());
    TDM1::Add2SQLMonitor(QStringLiteral("NOTICE ") + notice.message);
}

void TFormSyncro::DoNotification(const QString& side, const QString& payload)
{
    panelNotice->show();
    MemoNotice->setPlainText(QStringLiteral("NOTIFICATION from %1: %2").arg(side, payload) + u'\n' + MemoNotice->toPlainText());
    TDM1::Add2SQLMonitor(QStringLiteral("NOTIFICATION ") + payload);
}

void TFormSyncro::FollowPartner(bool fromLocal)
{
    TSyncroQuery* from = fromLocal ? Syncro.LocalQuery : Syncro.ServerQuery;
    TSyncroQuery* to = fromLocal ? Syncro.ServerQuery : Syncro.LocalQuery;
    QTableView* toView = fromLocal ? GridServer : GridLocal;
    if (Syncro.FDoSync || !from->Active() || from->IsEmpty() || !to->Active() || !to->FindField(QStringLiteral("sync_id"))) {
        LoadDifferences(fromLocal);
        return;
    }
    const QSignalBlocker block(toView->selectionModel());
    if (to->Locate(QStringLiteral("sync_id"), from->FieldValue(QStringLiteral("sync_id"))))
        toView->selectionModel()->setCurrentIndex(toView->model()->index(to->RecNo() - 1, 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        toView->selectionModel()->clearCurrentIndex();
    LoadDifferences(fromLocal);
}

void TFormSyncro::LoadDifferences(bool localFocused)
{
    lbDifferences->clear();
    if (Syncro.FDoSync || !Syncro.LocalQuery->Active() || !Syncro.ServerQuery->Active())
        return;
    TSyncroQuery* focused = localFocused ? Syncro.LocalQuery : Syncro.ServerQuery;
    TSyncroQuery* other = localFocused ? Syncro.ServerQuery : Syncro.LocalQuery;
    const auto add = [&](const QString& kind, const QString& text, const QString& column = {}) {
        auto* item = new QListWidgetItem(kind == u"d" ? QStringLiteral("🗘 ") + text : text, lbDifferences);
        item->setData(Qt::UserRole, kind);
        item->setData(Qt::UserRole + 1, column);
        QFont f = item->font();
        if (kind == u"d") {
            f.setBold(true);
            item->setForeground(Qt::blue);
        } else if (kind == u"e")
            item->setForeground(Qt::red);
        else if (kind == u"i")
            item->setForeground(Qt::gray);
        item->setFont(f);
    };
    if (focused->IsEmpty() || !other->FindField(QStringLiteral("sync_id")) || other->IsEmpty()
        || varText(focused->FieldValue(QStringLiteral("sync_id"))) != varText(other->FieldValue(QStringLiteral("sync_id")))) {
        add(QStringLiteral("i"), QStringLiteral("[ new record ]"));
    } else {
        static const QStringList skip{"sync_fulldiff", "sync_iddummy", "sync_id", "sync_key2", "sync_users", "sync_state",
                                      "sync_depend", "lm", "qorred", "qorgray"};
        const QStringList notThis = Syncro.Set.NotThisFields.split(QRegularExpression(QStringLiteral("[,; ]+")), Qt::SkipEmptyParts);
        int items = 0;
        for (TField* f : other->Fields()) {
            const QString name = f->FieldName();
            if (skip.contains(name, Qt::CaseInsensitive) || name.endsWith(QLatin1String("qorred"), Qt::CaseInsensitive)
                || name.endsWith(QLatin1String("qorgray"), Qt::CaseInsensitive))
                continue;
            TField* mine = focused->FindField(name);
            if (!mine) {
                add(QStringLiteral("e"), name);
                ++items;
                continue;
            }
            const QVariant a = f->Value(), b = mine->Value();
            if (a.isNull() == b.isNull() && (a.isNull() || a == b))
                continue;
            ++items;
            if (notThis.contains(name, Qt::CaseInsensitive) || cNoDiffFields.contains(name, Qt::CaseInsensitive))
                add(QStringLiteral("i"), name);
            else if (DiffableFields().contains(name, Qt::CaseInsensitive))
                add(QStringLiteral("d"), name, name);
            else
                add(QStringLiteral("h"), name);
        }
        if (items == 0)
            add(QStringLiteral("i"), QStringLiteral("[ no changes ]"));
    }
    const QString full = Syncro.LocalQuery->IsEmpty() || !Syncro.LocalQuery->FindField(QStringLiteral("sync_fulldiff"))
        ? QString()
        : Syncro.LocalQuery->FieldValue(QStringLiteral("sync_fulldiff")).toString();
    for (const QString& line : full.split(u'\n', Qt::SkipEmptyParts))
        add(QStringLiteral("h"), line.trimmed());
}

void TFormSyncro::CompareClick(const QString& column)
{
    TSyncroQuery* s = Syncro.ServerQuery;
    TSyncroQuery* l = Syncro.LocalQuery;
    if (!s->Active() || !l->Active() || s->IsEmpty() || l->IsEmpty()
        || varText(s->FieldValue(QStringLiteral("sync_id"))) != varText(l->FieldValue(QStringLiteral("sync_id"))))
        return;
    TField* sf = s->FindField(column);
    TField* lf = l->FindField(column);
    if (!sf || !lf)
        return;
    TavrinCommon::StartLibraryProcPairs(
        QStringLiteral("Halvek.M"), QStringLiteral("DODIFF"),
        {QStringLiteral("LeftName"), QStringLiteral("SERVER: ") + s->UpdatingTable() + u'.' + sf->DisplayLabel(), QStringLiteral("LeftText"),
         sf->AsString(), QStringLiteral("RightName"), QStringLiteral("LOCAL: ") + l->UpdatingTable() + u'.' + lf->DisplayLabel(),
         QStringLiteral("RightText"), lf->AsString()});
}

QMenu* TFormSyncro::BuildRowMenu(bool local)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(local ? QStringLiteral("popupLocal") : QStringLiteral("popupServer"));
    TSyncroQuery* q = local ? Syncro.LocalQuery : Syncro.ServerQuery;
    TSyncroQuery* other = local ? Syncro.ServerQuery : Syncro.LocalQuery;
    const bool rows = q->Active() && !q->IsEmpty();
    const auto add = [&](const char* name, const QString& caption, bool enabled, std::function<void()> f) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        a->setEnabled(enabled);
        ConnectGuarded(a, &QAction::triggered, this, [f = std::move(f)] { f(); });
        return a;
    };
    if (local)
        add("uploadthisone1", QStringLiteral("Upload this"), rows, [this] { UpOrDownLoad(tkUpload, true); });
    else
        add("downloadone1", QStringLiteral("Download this"), rows, [this] { UpOrDownLoad(tkDownload, true); });
    add(local ? "moZurckstellenSlave" : "moZurckstellenMaster", QStringLiteral("Zurückstellen (Nach Refresh wieder da)"), rows,
        [this, q] { Syncro.HideRow(*q); });
    if (local) {
        add("moSetDeletedSlave", QStringLiteral("Löschkennzeichen vergeben - Element wird über Syncronisation überall gelöscht"),
            rows && (Syncro.Set.ItemIndex == synctable_f2poss || Syncro.Set.ItemIndex == synctable_reports),
            [this] { Syncro.SetDeletedLocalRow(); });
        add("moDeleteSlave",
            QStringLiteral("Element lokal ohne Syncronisation löschen - wenn bereits auf Server, würde diese wieder heruntergeladen"), rows,
            [this] { Syncro.DeleteLocalRow(); });
    } else {
        add("moDeleteMaster", QStringLiteral("Endgültig auf dem Server löschen. Achtung - Sync würde erneut hochladen."), rows, [this] {
            Syncro.SyncServerName = EdSyncServer->text();
            Syncro.DeleteServerRow();
        });
    }
    // "Compare " items for the long texts that differ from the partner row.
    if (rows) {
        const bool partner = other->Active() && !other->IsEmpty()
            && varText(other->FieldValue(QStringLiteral("sync_id"))) == varText(q->FieldValue(QStringLiteral("sync_id")));
        for (TField* f : q->Fields()) {
            if (!DiffableFields().contains(f->FieldName(), Qt::CaseInsensitive))
                continue;
            TField* o = partner ? other->FindField(f->FieldName()) : nullptr;
            const bool differs = o && !o->AsString().isEmpty() && o->AsString() != f->AsString();
            const QString column = f->FieldName();
            QAction* a = add("miCompare", QStringLiteral("Compare ") + f->DisplayLabel(), differs, [this, column] { CompareClick(column); });
            a->setObjectName(QStringLiteral("miCompare_") + column);
        }
    }
    return menu;
}

void TFormSyncro::DoClose(TCloseAction& action)
{
    TDM1::ScreenCursorSwitchToHoureGlass(true);
    UImpExp::ImpExpClear(true, false);
    const bool text = Syncro.FTextDownloaded;
    Syncro.FTextDownloaded = false;
    if (text && TavrinUtils::RaiseQuestion(QStringLiteral("Text-Cache aktualisieren? (Text0/FieldAlias)"), false)) {
        TDM1::ReloadTextX();
        try {
            TModulForm::SendReloadEvent(QStringLiteral("LANG"));
        } catch (const std::exception&) {
        }
        TDM1::ReloadFieldAlias();
    }
    TDM1::ScreenCursorSwitchToHoureGlass(false);
    TModulForm::DoClose(action);
}

// ---- the entry point ----

namespace {

const LExportsHalvek::TEntryRegistration kEntry("EXPIMP", [](const LExportsHalvek::TEntryCall& call) -> QWidget* {
    auto* form = UModulFunctions::CreateOrGetModule<TFormSyncro>();
    call.Show(form);
    if (!call.Value(QStringLiteral("ITEM")).isEmpty()) {
        bool ok = false;
        int item = call.Value(QStringLiteral("ITEM")).trimmed().toInt(&ok);
        if (!ok)
            item = 0;
        form->ListBoxSyncSelect->setCurrentRow(item);
        form->BtLoadClick(nullptr);
    }
    if (call.ValueBool(QStringLiteral("autosync"))) {
        form->Syncro.autosync = true;
        if (TavrinUtils::RaiseQuestion(QStringLiteral("Neue Daten liegen auf dem Server bereit (Syncronisation) - diese jetzt herunterladen?"), true))
            form->UpOrDownLoad(tkDownloadAll);
        else {
            TavrinUtils::RaiseInformation(QStringLiteral("Bitte führen Sie eine Syncronisation durch um die aktuellen Daten herunterzuladen."));
            form->close();
        }
    }
    return form;
});

} // namespace
