/*
 * Builds the shared data module with its image lists, cell styles and look-and-feel controller,
 * and publishes them through global pointers that other units read. Notices from the database
 * arrive through a listener and become a scan request, an information box or a progress window.
 * Captures started by a notice or by the DMSLoad functions meet in Scan, which passes them to the
 * _DMSScan hook; that hook must be set first. ModulInitialize creates the module, and
 * ModulFinalize deletes it, which withdraws the published pointers. The remaining code offers
 * database updates, switches the wait cursor and applies colour schemes.
 */
#include "Komponenten/USysModule.h"

#include "Komponenten/Controls/QorDBControls.h"
#include "Komponenten/QorControls.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/TavrinUtils.Print.h"
#include "Komponenten/UDataModul_Brevant.h"
#include "Komponenten/ULoadForm.h"
#include "outside/Fendril280/UDokument.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Modules.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "outside/Gorvath280/UZ48Message.h"
#include "rtl/UQorRtl.Constants.h"
#include "rtl/UQorRtl.Exception.h"

#include <QDate>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QWidget>

// Null until the constructor has finished and again from the start of destruction, so code that
// may run outside that span has to test it.
TDMSys* DMSys = nullptr;
// Empty until a capture implementation is assigned; until then Scan throws.
Hook<TDMSys::TDMSScanProc> TDMSys::_DMSScan;

namespace {

const QString kSystemModule = QStringLiteral("Halvek.M");
const QString kCRLF = QStringLiteral("\r\n");
// Whether this unit has an override cursor on Qt's stack, so that at most one is pushed and only
// that one is popped.
bool g_waitCursorShown = false;

void loadLog(const char* stage, const QObject* o)
{
    TDM1::LogEvent(QStringLiteral("LOAD %1 %2").arg(QLatin1String(stage), QLatin1String(o->metaObject()->className())));
}

// Works only inside a catch block, because it reads the exception being handled there.
QString currentMessage()
{
    std::unique_ptr<Exception> e = Exception::FromCurrent();
    return e ? e->Message() : QStringLiteral("unknown error");
}

// Returns the value of the first line with that name, ignoring letter case and surrounding blanks:
// " DbRid = 42" yields "42" for "dbrid". Only the first equals sign separates, so the value may
// contain more. A missing name and an empty value both give an empty string.
QString valueOf(const QStringList& lines, const QString& name)
{
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).trimmed();
    }
    return {};
}

// Replaces the first line with that name or appends a new one; an empty value removes the line
// instead. Returning at once matters after a removal, because the positions behind it have
// shifted.
void setValue(QStringList& lines, const QString& name, const QString& value)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype eq = lines[i].indexOf(u'=');
        if (eq > 0 && lines[i].left(eq).compare(name, Qt::CaseInsensitive) == 0) {
            if (value.isEmpty())
                lines.removeAt(i);
            else
                lines[i] = name + u'=' + value;
            return;
        }
    }
    if (!value.isEmpty())
        lines.append(name + u'=' + value);
}

// Accepts CR LF, CR and LF as line ends, even mixed: "a", CR LF, "b", CR, "c" gives three lines.
// Empty lines are dropped, so an empty text gives an empty list.
QStringList linesOf(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QStringList lines = t.split(u'\n');
    lines.removeAll(QString());
    return lines;
}

// Frees the document unless the capture gave it an owner.
void releaseDokument(std::unique_ptr<TDokument>& dokument)
{
    // An owner will delete the document itself, so the pointer is given up to avoid a second
    // delete. Without an owner it stays in the unique_ptr and is destroyed when the caller's scope
    // ends.
    if (dokument && Components::Owner(dokument.get()))
        (void)dokument.release();
}

// A record a scan request names must be a real table and an integer id.
void checkScanTarget(const QString& table, const QString& recId)
{
    // The whole trimmed text must be a 64-bit integer: "42a", an empty text and a number out of
    // range all fail, before the database is asked.
    bool ok = false;
    recId.trimmed().toLongLong(&ok);
    if (!ok)
        throw EQorException(QStringLiteral("Datensatz-ID \"%1\" ist keine Zahl").arg(recId));
    if (!DM1 || !DM1->Connected())
        throw EQorException(QStringLiteral("keine Datenbankverbindung"));
    TQorDatabase& db = DM1->GetQorDatabase();
    // The name as written (a quoted mixed-case table) or as an unquoted name folds it; the
    // first schema of the search path that has it wins, as an unqualified name would.
    const TPgResult found = db.Select(
        QStringLiteral("SELECT schemaname, tablename FROM pg_catalog.pg_tables"
                       " WHERE (tablename = :t OR tablename = lower(:t))"
                       " AND schemaname = ANY (current_schemas(false))"
                       " ORDER BY tablename = :t DESC, array_position(current_schemas(false), schemaname::text)"
                       " LIMIT 1"),
        {table.trimmed()});
    if (found.RowCount() < 1)
        throw EQorException(QStringLiteral("Tabelle \"%1\" nicht gefunden").arg(table));
    // SQL cannot bind a table name as a parameter, so it is inserted through the &Tab placeholder.
    // Schema and table are escaped separately to keep the dot between them a separator, and they
    // come from the catalogue result, not from the request.
    const QString qualified = db.EscapeName(found.Text(0, 0)) + u'.' + db.EscapeName(found.Text(0, 1));
    if (db.LoadInt64(QStringLiteral("SELECT count(*) FROM &Tab WHERE dbrid = :id"), {recId.trimmed().toLongLong()},
                     {{QStringLiteral("Tab"), qualified}})
        < 1)
        throw EQorException(QStringLiteral("Datensatz %1 in Tabelle \"%2\" nicht gefunden").arg(recId.trimmed(), table));
}

} // namespace

// ---- the data module ----

TDMSys::TDMSys(QObject* owner)
    : TComponent(owner)
{
    setObjectName(QStringLiteral("DMSys"));
    Z48Message_ListenerClass1 = new TZ48Message_ListenerClass(this);
    Z48Message_ListenerClass1->setObjectName(QStringLiteral("Z48Message_ListenerClass1"));
    Z48Message_ListenerClass1->MSGCode = 1;
    Z48Message_ListenerClass1->OnNotify = [this](QObject* sender, int kind, const QString& text) {
        Z48Message_ListenerClass1Notify(sender, kind, text);
    };
    SystemImages = new TImageList(this, 16, 16);
    SystemImages->setObjectName(QStringLiteral("SystemImages"));
    ImageListHot = new TImageList(this, 16, 16);
    ImageListHot->setObjectName(QStringLiteral("ImageListHot"));
    ImageList24 = new TImageList(this, 24, 24);
    ImageList24->setObjectName(QStringLiteral("ImageList24"));
    // The lists must be filled before DataModuleCreate runs, since it takes icons 92 and 11 from
    // ImageListHot.
    USysModule::FillImageLists(*ImageListHot, *SystemImages, *ImageList24);
    cxLookAndFeelController1 = new TcxLookAndFeelController(this);
    cxLookAndFeelController1->setObjectName(QStringLiteral("cxLookAndFeelController1"));

    // Colours BBGGRR, fonts by pixel height as the library writes them.
    StyleOdd = AddStyle("StyleOdd");
    StyleOdd->SetColor(0xF0F0F0);
    StyleInfoBk = AddStyle("StyleInfoBk");
    StyleInfoBk->SetColor(clInfoBk);
    StyleInfoBk_GreyText = AddStyle("StyleInfoBk_GreyText");
    StyleInfoBk_GreyText->SetColor(clInfoBk);
    StyleInfoBk_GreyText->SetTextColor(clGray);
    StyleInfoBkGreen = AddStyle("StyleInfoBkGreen");
    // Read as BBGGRR, this is blue 0x9A, green 0xE7 and red 0xC0, a light green; read as RRGGBB it
    // would come out bluish.
    StyleInfoBkGreen->SetColor(0x9AE7C0);
    StyleInfoBk_FontSize8 = AddStyle("StyleInfoBk_FontSize8");
    StyleInfoBk_FontSize8->SetColor(clInfoBk);
    // At 96 dpi a height of 11 pixels is about 8 points (11 * 72 / 96 = 8.25), and the 12 used for
    // links is 9 points.
    StyleInfoBk_FontSize8->SetFont(QStringLiteral("Arial"), -11);
    StyleInfoBk_Link = AddStyle("StyleInfoBk_Link");
    StyleInfoBk_Link->SetColor(clInfoBk);
    StyleInfoBk_Link->SetFont(QStringLiteral("Arial"), -12, false, true);
    StyleInfoBk_Link->SetTextColor(clBlue);
    StyleLink = AddStyle("StyleLink");
    StyleLink->SetFont(QStringLiteral("Arial"), -12, false, true);
    StyleLink->SetTextColor(clBlue);
    StyleLink_Size8 = AddStyle("StyleLink_Size8");
    StyleLink_Size8->SetTextColor(clBlue);
    StyleLink_Size8->SetFont(QStringLiteral("Arial"), -11, false, true);
    Style_FontSize8 = AddStyle("Style_FontSize8");
    Style_FontSize8->SetFont(QStringLiteral("Arial"), -11);
    StyleRed = AddStyle("StyleRed");
    StyleRed->SetColor(0xA2BCFB);
    StyleGray = AddStyle("StyleGray");
    StyleGray->SetColor(0xC8C8C8);
    StyleIncSearch = AddStyle("StyleIncSearch");
    StyleIncSearch->SetColor(0x8CD8F0);
    StylePfeilBackGroundGross = AddStyle("StylePfeilBackGroundGross");
    StylePfeilBackGroundGross->SetFont(QStringLiteral("Arial"), -16, true);
    StylePfeilBackGroundGross_noBold = AddStyle("StylePfeilBackGroundGross_noBold");
    StylePfeilBackGroundGross_noBold->SetFont(QStringLiteral("Arial"), -16);
    StylePfeilBackGroundDokuments = AddStyle("StylePfeilBackGroundDokuments");
    StylePfeilBackGroundDokuments->SetFont(QStringLiteral("Arial"), -13, true);
    StyleSmallFontsBluePreview = AddStyle("StyleSmallFontsBluePreview");
    StyleSmallFontsBluePreview->SetFont(QStringLiteral("Small Fonts"), -9);
    StyleSmallFontsBluePreview->SetTextColor(clBlue);
    StyleGrossBlue = AddStyle("StyleGrossBlue");
    StyleGrossBlue->SetTextColor(clBlue);
    StyleGrossBlue->SetFont(QStringLiteral("Arial"), -16, true);
    StyleInfoBkRed_Light = AddStyle("StyleInfoBkRed_Light");
    StyleInfoBkRed_Light->SetColor(0xCCDBFD);
    StyleInfoBkGreen_Light = AddStyle("StyleInfoBkGreen_Light");
    StyleInfoBkGreen_Light->SetColor(0xCBF3DF);
    StyleInfoBk_Assistenten_Artial8_FontBold = AddStyle("StyleInfoBk_Assistenten_Artial8_FontBold");
    StyleInfoBk_Assistenten_Artial8_FontBold->SetColor(clInfoBk);
    StyleInfoBk_Assistenten_Artial8_FontBold->SetFont(QStringLiteral("Arial"), -11, true);
    StyleFontBold = AddStyle("StyleFontBold");
    StyleFontBold->SetFont(QStringLiteral("Segoe UI"), -12, true);

    // Last, because it publishes pointers to the lists and styles created above.
    DataModuleCreate();
}

// The clean-up runs in the destructor's body, while the members and the base class still exist.
TDMSys::~TDMSys()
{
    DataModuleDestroy();
}

// The name given here is what Style() searches for, so it has to be unique within the module.
TcxStyle* TDMSys::AddStyle(const char* name)
{
    auto* style = new TcxStyle(this);
    style->setObjectName(QLatin1String(name));
    return style;
}

// Yields nullptr for an unknown name and also for a component of another type, such as
// "ImageListHot".
TcxStyle* TDMSys::Style(const QString& name) const
{
    return qobject_cast<TcxStyle*>(FindComponent(name));
}

void TDMSys::DataModuleCreate()
{
    loadLog("CREATE", this);
    // These globals are plain pointers and the objects remain the module's own. Whatever is
    // published here has to be cleared in DataModuleDestroy, or it would dangle after the module
    // is gone.
    QorDBControls::DBControlsImagesList = ImageListHot;
    QorDBControls::StyleLink = StyleLink;
    // The icon globals need an address that stays valid, so the images are kept in members instead
    // of passing the address of a temporary.
    m_linkIcon = std::make_unique<QPixmap>(ImageListHot->Image(92));
    m_infoHeaderIcon = std::make_unique<QPixmap>(ImageListHot->Image(11));
    QorDBControls::StyleLinkIcon = m_linkIcon.get();
    QorDBControls::StyleInfoHeaderIcon = m_infoHeaderIcon.get();
    QorDBControls::StyleInfoBk = StyleInfoBk;
    QorDBControls::StyleInfoBk_Link = StyleInfoBk_Link;
    if (QorDM_Brevant) {
        QorDM_Brevant->StyleOdd = StyleOdd;
        QorDM_Brevant->StyleInfoBk = StyleInfoBk;
    }
    // Notices are optional: if attaching fails, the error is logged and the module is still
    // created.
    if (DM1 && DM1->Connected()) {
        try {
            TZ48Message::AttachConnection(DM1->GetConnection(), DM1->FGetUsername());
        } catch (...) {
            TDM1::LogEvent(QStringLiteral("TDMSys: Notices der Datenbank nicht verfügbar: ") + currentMessage());
        }
    }
}

void TDMSys::DataModuleDestroy()
{
    loadLog("DESTROY", this);
    // Cleared first, so that code running during the rest of the clean-up finds no module. The
    // comparison leaves the global alone if it names a different instance.
    if (DMSys == this)
        DMSys = nullptr;
    if (DM1)
        TZ48Message::DetachConnection(DM1->GetConnection());
    // OnProgress switched the wait cursor on once for this form, so it is switched off once before
    // the form goes.
    if (MyLoadForm) {
        TDM1::ScreenCursorSwitchToHoureGlass(false);
        delete MyLoadForm.data();
    }
    // The globals are emptied before the icons are freed below, so no published pointer ever
    // refers to a deleted pixmap.
    QorDBControls::DBControlsImagesList = nullptr;
    QorDBControls::StyleLink = nullptr;
    QorDBControls::StyleLinkIcon = nullptr;
    QorDBControls::StyleInfoHeaderIcon = nullptr;
    QorDBControls::StyleInfoBk = nullptr;
    QorDBControls::StyleInfoBk_Link = nullptr;
    m_linkIcon.reset();
    m_infoHeaderIcon.reset();
    if (QorDM_Brevant) {
        QorDM_Brevant->StyleOdd = nullptr;
        QorDM_Brevant->StyleInfoBk = nullptr;
    }
}

void TDMSys::ModulInitialize(QObject* owner)
{
    TDM1::LogEvent(QStringLiteral("LOAD INIT TDMSys"));
    try {
        DMSys = new TDMSys(owner);
    } catch (...) {
        // When the constructor throws, the assignment never happens; the explicit null also covers
        // a pointer left from before.
        DMSys = nullptr;
        const QString message = currentMessage();
        TDM1::LogEvent(QStringLiteral("Initilisierung von TDMSys fehlgesachlagen. ") + message, true);
        // Callers receive one exception type whatever went wrong, with the original message
        // appended after a blank line.
        throw EQorException(QStringLiteral("Initilisierung von TDMSys fehlgesachlagen.\r\n\r\n") + message);
    }
    // Set only after the module was created; ModulFinalize takes the hook away again.
    TDokument::_PrintDocument = [](const QString& fileName, const QString& printerName, QObject* parent,
                                   bool checkOnly) {
        return TavrinUtils::PrintDocument(fileName, printerName, parent, checkOnly);
    };
}

void TDMSys::ModulFinalize()
{
    TDM1::LogEvent(QStringLiteral("LOAD FINAL TDMSys"));
    TDokument::_PrintDocument = nullptr;
    // Deleting null does nothing, so this also works when initialisation failed or the module was
    // already finalised.
    delete DMSys;
    DMSys = nullptr;
}

QString TDMSys::ClientVersion()
{
    return UQorRtl::Constants::TavrinClientVersion;
}

QString TDMSys::BuildRevision()
{
#ifdef QOR_BUILD_REVISION
    return QStringLiteral(QOR_BUILD_REVISION);
#else
    // Without a defined revision, the time at which this source was compiled stands in for it,
    // behind the client version.
    return ClientVersion() + QStringLiteral(" (") + QLatin1String(__DATE__) + u' ' + QLatin1String(__TIME__) + u')';
#endif
}

// ---- database-update check ----

void TDMSys::CheckDBUpdate(bool force, bool newDB)
{
    // Only administrators are asked about updates, except for a new database, where the user's
    // rights are not consulted.
    if (!(newDB || CurrentRights().GetAdmin_User()))
        return;
    const QString client = ClientVersion();
    // Stays in place when no version is stored or reading it fails, and compares lower than a real
    // version number, so the client then counts as newer.
    QString dbVersion = QStringLiteral("00.00.00.00");
    // -1 means that the number of open updates could not be determined.
    int newUpdates = -1;
    try {
        // Drops the cached version settings so that the comparison uses what the database holds
        // now.
        TDM1::Cache_ClearSettingCache(QStringLiteral("TavrinVersion,MajorVersion,MinorVersion,PatchVersion,CustomBuildVersion"));
        const QString stored = TavrinCommon::GetSetting(QStringLiteral("TavrinVersion"));
        if (!stored.isEmpty())
            dbVersion = stored;
        if (!DM1)
            throw EQorException(QStringLiteral("keine Datenbankverbindung"));
        // Counts the updates that are not done, not flagged upd_sperr and whose minimum version
        // the client has reached. As text, "02.09" sorts before "02.10" only thanks to the leading
        // zero, so versions have to be padded.
        newUpdates = DM1->GetQorDatabase().LoadInt(
            QStringLiteral("SELECT count(*) FROM dbupdates WHERE upd_donedat IS NULL AND upd_minver <= :ver AND NOT upd_sperr"),
            {client});
    } catch (...) {
        // The check goes on after an error; a version read before the failure is kept.
        TDM1::LogEvent(QStringLiteral("CheckDBUpdate: ") + currentMessage());
        newUpdates = -1;
    }
    // Versions are compared as text, as the scripts' minimum versions are.
    const bool clientNewer = QString::compare(client, dbVersion, Qt::CaseSensitive) > 0;
    // A count that failed (-1) does not open the dialog by itself; one of the other conditions
    // must hold.
    if (!(force || newDB || clientNewer || newUpdates > 0))
        return;

    QString reasons;
    if (clientNewer)
        reasons += QStringLiteral("Tavrin wurde upgedadet ,") + kCRLF;
    if (newUpdates != 0)
        reasons += QStringLiteral("DB-Updates sind vorhanden ,") + kCRLF;
    if (newDB)
        reasons += QStringLiteral("Neue Datenbank ,") + kCRLF;
    if (force)
        reasons += QStringLiteral("DBRID, Trigger oder Views fehlen ,") + kCRLF;
    // Each reason ends in blank, comma, CR and LF, and these four characters are cut from the last
    // one. At least one reason is present, because each condition that leads past the return above
    // also adds its text.
    reasons.chop(4);

    const QString message = QStringList{QStringLiteral("CHECK DB-Updates!"),
                                        QString(),
                                        QStringLiteral("GitRevesion:       ") + BuildRevision(),
                                        QStringLiteral("Version (Client): ") + client,
                                        QStringLiteral("Version (lt. DB):  ") + dbVersion,
                                        QStringLiteral("Offene DB-Updates: ") + QString::number(newUpdates),
                                        QString(),
                                        QStringLiteral("Grund: ") + reasons}
                                .join(kCRLF);
    // Postponing until tomorrow is offered only if neither force nor newDB is set.
    const QString buttons = (force || newDB) ? QStringLiteral("Yes|No") : QStringLiteral("Yes|No|Ignore=heute nicht");
    const int answer = TavrinUtils::RaiseQuestionBtn(message, buttons, mbYes, mtInformation);
    if (answer == mrIgnore) {
        // Remembers today's date under a key containing the user name, so one user's postponement
        // does not count for another.
        TavrinCommon::SaveLastVal(QStringLiteral("CheckUpdates~") + (DM1 ? DM1->FGetUsername() : QString()),
                                  Today().toString(QStringLiteral("yyyyMMdd")), true);
    } else if (answer == mrYes) {
        // A failure of the first call must not prevent the updates from starting, so it is held
        // back and rethrown afterwards. If DBUPDATES throws as well, that exception leaves the
        // function and the first one is lost.
        std::exception_ptr syncError;
        try {
            TavrinCommon::StartLibraryProc(kSystemModule, QStringLiteral("EXPIMP"), QStringLiteral("ITEM=0"));
        } catch (...) {
            syncError = std::current_exception();
        }
        TavrinCommon::StartLibraryProc(kSystemModule, QStringLiteral("DBUPDATES"));
        if (syncError)
            std::rethrow_exception(syncError);
    }
}

// The date source can be exchanged, but it must not be empty: CheckDBUpdate calls it untested, and
// an empty std::function throws.
std::function<QDate()> TDMSys::Today = [] { return QDate::currentDate(); };

// ---- notices ----

void TDMSys::Z48Message_ListenerClass1Notify(QObject*, int msgKind, const QString& notifyMessage)
{
    // The order of the tests decides: kind 100 is a scan request whatever its text, and "#READY"
    // closes the progress form for all other kinds, including 2.
    if (msgKind == 100) {
        OnScanRequest(notifyMessage);
    } else if (notifyMessage == QLatin1String("#READY")) {
        if (MyLoadForm) {
            TDM1::ScreenCursorSwitchToHoureGlass(false);
            delete MyLoadForm.data();
        }
    } else if (msgKind == 2) {
        OnInformation(notifyMessage);
    } else {
        OnProgress(notifyMessage);
    }
}

void TDMSys::OnScanRequest(const QString& text)
{
    QStringList params = linesOf(text);
    try {
        QString question = QStringLiteral("Dokument(e) in Scanner einlegen") + kCRLF + kCRLF;
        // The user sees each line of the request before anything is looked up or created;
        // declining ends it here.
        for (const QString& line : params)
            question += line + kCRLF;
        if (!TavrinUtils::RaiseQuestionYes(question, false))
            return;
        const QString table = valueOf(params, QStringLiteral("tablename"));
        const QString recId = valueOf(params, QStringLiteral("dbrid"));
        // Checked before a document object exists, so a bad table name or id leaves nothing to
        // clean up.
        checkScanTarget(table, recId);
        auto dokument = std::make_unique<TDokument>(nullptr);
        dokument->setObjectName(QStringLiteral("TDMSys_Z48Message_ListenerClass1Notify_Dokument"));
        dokument->AssignToRecNo(table, recId, nullptr, {}, false, true);
        // Both ways out must call releaseDokument before the unique_ptr is destroyed, or a
        // document that the capture has given to an owner would be deleted twice.
        try {
            Scan(this, false, dokument.get(), params, valueOf(params, QStringLiteral("doktype")),
                 valueOf(params, QStringLiteral("dokident")), {});
        } catch (...) {
            releaseDokument(dokument);
            throw;
        }
        releaseDokument(dokument);
    } catch (const EAbort&) {
        // A deliberate abort travels on without an error box, so it has to be caught ahead of the
        // general handler.
        throw;
    } catch (...) {
        // Other failures, those of checkScanTarget included, are reported as one message with the
        // original text.
        TavrinUtils::RaiseError(QStringLiteral("Probleme beim Scannen : ") + currentMessage());
    }
}

void TDMSys::OnInformation(const QString& text)
{
    // The user "BDE", in exactly this spelling, gets no message box. Without a data module the box
    // is shown.
    if (!DM1 || DM1->FGetUsername().compare(QLatin1String("BDE"), Qt::CaseSensitive) != 0)
        TavrinUtils::RaiseInformation(text);
    // Depends on the exact wording of the notice: if the database text changes, the settings form
    // no longer opens. The test also applies when the box was suppressed.
    if (text.contains(QStringLiteral("\"Basiswährung\", \"Menusprache\", \"Datensprache\" not set!"))) {
        // The system module offers its settings form under EINSTELLUNGENDYN.
        try {
            TavrinCommon::StartLibraryProc(kSystemModule, QStringLiteral("EINSTELLUNGENDYN"));
        } catch (...) {
            TDM1::LogEvent(QStringLiteral("TDMSys: Einstellungen nicht geöffnet: ") + currentMessage(), true);
        }
    }
}

void TDMSys::OnProgress(const QString& text)
{
    // The first notice creates the form and is shown as plain status text, even if it is a
    // percentage; only later notices move the bar.
    if (!MyLoadForm) {
        auto* form = new TLoadForm(this, false);
        MyLoadForm = form;
        form->ProgressBar1->hide();
        form->StatusText->setText(text);
        form->StatusText->show();
        form->Show();
        // Paints at once instead of waiting for the event loop.
        form->repaint();
        // One switch per form: "#READY" switches it off again.
        TDM1::ScreenCursorSwitchToHoureGlass(true);
        return;
    }
    if (text.endsWith(u'%')) {
        bool ok = false;
        // The first character is a prefix and the last the percent sign; both are cut off. "#45%"
        // has four characters, so two are taken from position 1, giving 45. Without a prefix,
        // "45%" would be read as 5.
        const int percent = text.mid(1, text.size() - 2).trimmed().toInt(&ok);
        // A text that is not a number is logged, shortened to 80 characters, and the form keeps
        // what it shows.
        if (!ok || text.size() < 2) {
            TDM1::LogEvent(QStringLiteral("TDMSys: Fortschritt ignoriert, keine Zahl: ") + text.left(80));
            return;
        }
        // Values outside the bar's range are moved to its nearest end.
        MyLoadForm->ProgressBar1->setValue(qBound(MyLoadForm->ProgressBar1->minimum(), percent,
                                                  MyLoadForm->ProgressBar1->maximum()));
        MyLoadForm->ProgressBar1->show();
        MyLoadForm->StatusText->hide();
    } else {
        MyLoadForm->ProgressText->setText(text);
    }
}

// ---- documents ----

void TDMSys::DMSLoad(TDMSSource source, QObject* dOwner, const QString& dokType, const QString& dokIdent,
                     const QString& tableName, const QString& recId, const QString& config, const QString& scanPath,
                     const QString& caption, int parentNodeIdent, TDMSOptions options,
                     const TDokumentEvent& onDokEvent)
{
    // The caller's config lines are the starting point, and the arguments handled below overwrite
    // lines of the same name.
    QStringList params = linesOf(config.trimmed());
    switch (source) {
    case dsScannerEinseitig: setValue(params, QStringLiteral("ScanSource"), QStringLiteral("einseitig")); break;
    case dsScannerManuell: setValue(params, QStringLiteral("ScanSource"), QStringLiteral("manuell")); break;
    case dsCamera: setValue(params, QStringLiteral("ScanSource"), QStringLiteral("camera")); break;
    case dsFile: setValue(params, QStringLiteral("ScanSource"), QStringLiteral("file")); break;
    case dsNonImageFile: setValue(params, QStringLiteral("ScanSource"), QStringLiteral("otherfile")); break;
    // Multi-page scanning sets nothing, so a ScanSource given in config stays in force.
    case dsScannerMehrseitig: break;
    }
    // An empty path or caption removes such a line from config instead of keeping it. The
    // DMSLoadFrom functions pass both empty.
    setValue(params, QStringLiteral("ScanPath"), scanPath);
    setValue(params, QStringLiteral("Caption"), caption);
    // Zero or a negative number leaves a parentnodeident from config untouched.
    if (parentNodeIdent > 0)
        setValue(params, QStringLiteral("parentnodeident"), QString::number(parentNodeIdent));

    // True when exactly one of the two is empty; giving both or neither is allowed.
    if (tableName.isEmpty() != recId.isEmpty())
        TavrinUtils::RaiseCriticalError(
            QStringLiteral("TDMSys.DMSLoad: Parameter TableName und RecID müssen zusammen übergeben werden."));
    auto dokument = std::make_unique<TDokument>(nullptr);
    dokument->_RefreshAfterPost = false;
    try {
        // With a record given, the document is attached to it; otherwise it starts with document
        // id 0.
        if (!tableName.isEmpty())
            dokument->AssignToRecNo(tableName, recId, nullptr, {}, false, true);
        else
            dokument->AssignToDokId(0);
        if (!DMSys)
            throw EQorException(QStringLiteral("TDMSys ist nicht initialisiert"));
        DMSys->Scan(dOwner, options & doScannerSetup, dokument.get(), params, dokType, dokIdent, onDokEvent);
    } catch (...) {
        // As in OnScanRequest, ownership is settled before the exception destroys the local
        // pointer.
        releaseDokument(dokument);
        throw;
    }
    releaseDokument(dokument);
}

void TDMSys::DMSLoadFromScanner(QObject* dOwner, const QString& dokType, const QString& dokIdent,
                                const QString& tableName, const QString& recId, const QString& config,
                                const TDokumentEvent& onDokEvent, bool einseitig)
{
    // Passes no path, caption, parent node or options, so the scanner setup is not requested.
    DMSLoad(einseitig ? dsScannerEinseitig : dsScannerMehrseitig, dOwner, dokType, dokIdent, tableName, recId, config,
            {}, {}, -1, 0, onDokEvent);
}

void TDMSys::DMSLoadFromCamera(QObject* dOwner, const QString& dokType, const QString& dokIdent,
                               const QString& tableName, const QString& recId, const QString& config,
                               const TDokumentEvent& onDokEvent)
{
    DMSLoad(dsCamera, dOwner, dokType, dokIdent, tableName, recId, config, {}, {}, -1, 0, onDokEvent);
}

void TDMSys::DMSLoadFromFile(QObject* dOwner, const QString& dokType, const QString& dokIdent,
                             const QString& tableName, const QString& recId, const QString& config,
                             const TDokumentEvent& onDokEvent)
{
    DMSLoad(dsFile, dOwner, dokType, dokIdent, tableName, recId, config, {}, {}, -1, 0, onDokEvent);
}

void TDMSys::Scan(QObject* owner, bool scannerSetup, TDokument* dokument, QStringList& scanParams,
                  const QString& dokType, const QString& dokIdent, const TDokumentEvent& onDokEvent)
{
    if (!_DMSScan)
        throw EQorException(QStringLiteral("Heskel nicht geladen (UFileViewerTIFF)"));
    _DMSScan(owner, scannerSetup, dokument, scanParams, dokType, dokIdent, onDokEvent);
}

void DMSysScreenCursorSwitchTo(bool showHourGlass)
{
    // An override cursor needs a QGuiApplication. The cast also gives null when no application
    // object exists, so console programs pass through here without effect.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    // Calls are not counted: after two requests to show the cursor, a single request to hide it
    // restores the old one.
    if (showHourGlass && !g_waitCursorShown) {
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        g_waitCursorShown = true;
    } else if (!showHourGlass && g_waitCursorShown) {
        QGuiApplication::restoreOverrideCursor();
        g_waitCursorShown = false;
    }
}

// ---- skin ----

namespace {

// One colour scheme as applied by SetStyleUseSkin; colours are BBGGRR.
struct TSkinRow
{
    bool useSkin;
    TColor groupBox, menuPanel, normalPanel, topLabel, topLabelFont;
    bool native;
    // Unchanged leaves the controller's skin name as it is, Empty clears it and Name sets
    // controllerSkinName, which is not read in the other two cases.
    enum { Unchanged, Empty, Name } controllerSkin;
    const char* controllerSkinName;
    TColor styleOdd;
    const char* ribbonScheme; // nullptr: SkinSharp
    const char* leftPanelSkin; // nullptr: SkinSharp
};

// Any number without a row of its own, 0 included, gets the default scheme. It is the only one
// that uses a skin and turns the native style off.
TSkinRow skinRow(int skin)
{
    switch (skin) {
    case 1:
        return {false, 0x88DBEA, 0x96D396, 0xFFB5B5, clInfoBk, 0x800000, true, TSkinRow::Unchanged, "", 0xFFF8F4,
                "Blue", "Silver"};
    case 2:
        return {false, 0xD1D8CF, 0xFBD2CE, 0xE6E6E6, 0x9EE1FE, 0x800000, true, TSkinRow::Empty, "", 0xFFF8F4,
                "Silver", nullptr};
    case 612:
        return {false, 0x88DBEA, 0xE8E8F9, 0xF9F5E8, clInfoBk, 0x800000, true, TSkinRow::Name, "Xmas2008Blue",
                0xFFF8F4, "Xmas2008Blue", "Xmas2008Blue"};
    case 666:
        return {false, 0x88DBEA, 0x96D396, 0xFFB5B5, clBlack, 0x800000, true, TSkinRow::Empty, "", 0xFFF8F4, "Blue",
                nullptr};
    default:
        return {true, 0x88DBEA, 0x96D396, 0xFFB5B5, 0x6D5C58, 0xD9CDCB, false, TSkinRow::Name, "Silver", 0xF0F0F0,
                nullptr, nullptr};
    }
}

} // namespace

// Null as long as the data module does not exist, so callers must test the result.
TcxLookAndFeelController* TTavrinSkinController::cxLookAndFeelController1() const
{
    return DMSys ? DMSys->cxLookAndFeelController1 : nullptr;
}

// May run before the data module exists: the colour globals are then set, but the controller and
// StyleOdd are skipped. A module created later starts with its constructor's values, so the scheme
// has to be applied again to reach them.
void TTavrinSkinController::SetStyleUseSkin(int skin)
{
    m_styleUseSkin = skin;
    const TSkinRow row = skinRow(skin);
    QorDBControls::UseSkin = row.useSkin ? 1 : 0;
    QorControls::ColorGroupBox = row.groupBox;
    QorControls::ColorMenuPanel = row.menuPanel;
    QorControls::ColorNormalPanel = row.normalPanel;
    QorControls::ColorTopLabel = row.topLabel;
    QorControls::ColorTopLabelFont = row.topLabelFont;
    if (TcxLookAndFeelController* controller = cxLookAndFeelController1()) {
        controller->NativeStyle = row.native;
        if (row.controllerSkin == TSkinRow::Empty)
            controller->SkinName.clear();
        else if (row.controllerSkin == TSkinRow::Name)
            controller->SkinName = QLatin1String(row.controllerSkinName);
    }
    // The existing style object is recoloured rather than replaced, so the pointer given to
    // QorDM_Brevant stays valid and refers to the new colour.
    if (DMSys)
        DMSys->StyleOdd->SetColor(row.styleOdd);
    // The ribbon is optional. A null name in the row selects QorControls::SkinSharp, as it does
    // for the left panel below.
    if (RibbonMain)
        RibbonMain->setProperty("ColorSchemeName",
                                row.ribbonScheme ? QString::fromLatin1(row.ribbonScheme) : QorControls::SkinSharp);
    if (PanelLeft) {
        PanelLeft->setProperty("SkinName",
                               row.leftPanelSkin ? QString::fromLatin1(row.leftPanelSkin) : QorControls::SkinSharp);
        // The left panel is a menu panel: its colour follows the scheme.
        if (PanelLeft->isWidgetType()) {
            // The static cast is allowed because isWidgetType() has just confirmed that the object
            // is a QWidget.
            auto* panel = static_cast<QWidget*>(PanelLeft.data());
            QPalette palette = panel->palette();
            palette.setColor(QPalette::Window, Graphics::ToQColor(QorControls::ColorMenuPanel));
            panel->setPalette(palette);
            // A plain child widget does not paint its palette's window colour unless this is
            // switched on, so the new colour would stay invisible.
            panel->setAutoFillBackground(true);
        }
    }
}
