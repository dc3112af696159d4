/*
 * Builds the help settings page, fills its controls from the stored settings and writes them back
 * on save. Control changes reach Z48Control1Change through the form controller, which sets
 * FIsChanged unless LoadSettings is running, so filling the page does not count as an edit. The
 * path buttons only fill the edits; nothing is stored until SaveSettings runs. The server buttons
 * combine the host of the main database connection with the port that the data server reports, and
 * the info check falls back to HelpInfoPort when none is reported.
 */
#include "System/UFramePageHelp.h"

#include "Komponenten/Controls/QorControls.Buttons.h"
#include "Komponenten/Controls/QorDBControls.Edit.h"
#include "Komponenten/Controls/QorDBControls.Pick.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/ULoadForm.h"
#include "System/UTavrinEinstellungenDyn.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "outside/Rendak280/QorDM_Rendak_Client.h"
#include "platform/core/Exception.h"
#include "platform/ui/EventBoundary.h"
#include "rtl/UQorRtl.Constants.h"

#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QVBoxLayout>

int TFramePageHelp::HelpInfoPort = 212;
int TFramePageHelp::HelpInfoTimeoutMs = 5000;

namespace {

TQorEdit* Edit(QWidget* parent, const char* name, int hintNr, const char* hint)
{
    auto* e = new TQorEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->SetCharCase(ecNormal); // paths, addresses and passwords keep their case
    e->setToolTip(TavrinCommon::makeText(hintNr, QString::fromUtf8(hint)));
    return e;
}

TQorButton2* Button(QWidget* parent, const char* name, int nr, const char* text)
{
    auto* b = new TQorButton2(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(nr > 0 ? TavrinCommon::makeText(nr, QString::fromUtf8(text)) : QString::fromUtf8(text));
    return b;
}

// GET of a small page, bounded in time; empty with `ok` false on any failure.
QByteArray FetchInfoPage(const QUrl& url, int timeoutMs, bool& ok)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // This limit starts again whenever data moves, so a slowly sending server could stretch the
    // request; the single-shot timer below caps the total time.
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    // Aborting makes the reply emit finished, which quits the loop, and leaves an error code, so a
    // timeout ends with `ok` false.
    QObject::connect(&limit, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    limit.start(timeoutMs);
    // A reply that has already finished will not signal again, and the loop would wait for
    // nothing. User input is held back meanwhile, so no second click can start another action
    // while this call is still on the stack.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    ok = reply->error() == QNetworkReply::NoError;
    // Takes at most 1 << 20 = 1,048,576 bytes; a longer page is cut there.
    const QByteArray body = ok ? reply->read(1 << 20) : QByteArray();
    delete reply;
    return body;
}

} // namespace

TFramePageHelp::TFramePageHelp(QObject* owner)
    : TFrame(owner)
{
    setObjectName(QStringLiteral("FramePageHelp"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    edHelp_HomePath = Edit(this, "edHelp_HomePath", 17375, "*");
    edHelp_HelpPath = Edit(this, "edHelp_HelpPath", 17376, "*");
    cbHelp_Browser = new TQorPickEdit(this);
    cbHelp_Browser->setObjectName(QStringLiteral("cbHelp_Browser"));
    // The positions are the values stored in Help_Browser: 0 internal window, 1 standard browser,
    // 2 external browser. cbHelp_BrowserChange tests for 2, so reordering the entries would change
    // what saved settings mean.
    cbHelp_Browser->SetItems({TavrinCommon::makeText(17370, QStringLiteral("Internes Hilfefenster")),
                              TavrinCommon::makeText(17371, QStringLiteral("Standardbrowser")),
                              TavrinCommon::makeText(17372, QStringLiteral("externer Browser"))});
    edHelp_BrowserPath = Edit(this, "edHelp_BrowserPath", 17377, "*");
    edHelp_BrowserParam = Edit(this, "edHelp_BrowserParam", 17378, "*");
    edHelp_BrowserPath->setEnabled(false);
    edHelp_BrowserParam->setEnabled(false);
    form->addRow(TavrinCommon::makeText(17367, QStringLiteral("Startseite")), edHelp_HomePath);
    form->addRow(TavrinCommon::makeText(17519, QStringLiteral("Hilfepfad")), edHelp_HelpPath);
    form->addRow(TavrinCommon::makeText(17368, QStringLiteral("Anzeige")), cbHelp_Browser);
    form->addRow(TavrinCommon::makeText(17369, QStringLiteral("Browser")), edHelp_BrowserPath);
    form->addRow(TavrinCommon::makeText(17373, QStringLiteral("Parameter")), edHelp_BrowserParam);
    layout->addLayout(form);
    auto* row = new QHBoxLayout;
    btHelp_SetToTavrin = Button(this, "btHelp_SetToTavrin", 17474, "auf Tavrin-Verzeichnis");
    btHelp_SetToApps = Button(this, "btHelp_SetToApps", 17475, "auf APPs-Pfad");
    btHelp_Reset = Button(this, "btHelp_Reset", 17476, "Reset");
    btHelpInfo = Button(this, "btHelpInfo", 17477, "Hilfe-Server-InfoSeite aufrufen");
    for (QWidget* b : {static_cast<QWidget*>(btHelp_SetToTavrin), static_cast<QWidget*>(btHelp_SetToApps),
                       static_cast<QWidget*>(btHelp_Reset), static_cast<QWidget*>(btHelpInfo)})
        row->addWidget(b);
    layout->addLayout(row);
    BtSave = Button(this, "BtSave", 0, "Übernehmen");
    BtSave->setToolTip(QStringLiteral("Speichern [OK] ohne Schließen"));
    layout->addWidget(BtSave, 0, Qt::AlignRight);

    ConnectGuarded(BtSave, &QPushButton::clicked, this, [this] { BtSaveClick(); });
    ConnectGuarded(btHelp_Reset, &QPushButton::clicked, this, [this] { btHelp_ResetClick(); });
    ConnectGuarded(btHelp_SetToApps, &QPushButton::clicked, this, [this] { btHelp_SetToAppsClick(); });
    ConnectGuarded(btHelp_SetToTavrin, &QPushButton::clicked, this, [this] { btHelp_SetToTavrinClick(); });
    ConnectGuarded(btHelpInfo, &QPushButton::clicked, this, [this] { btHelpInfoClick(); });
    Z48Control1 = new TZ48Control(this);
    Z48Control1->setObjectName(QStringLiteral("Z48Control1"));
    Z48Control1->OnChange = [this](TZ48Control*, QObject*, bool) { Z48Control1Change(); };
    for (ITavrinControl* c : std::initializer_list<ITavrinControl*>{edHelp_HomePath, edHelp_HelpPath, cbHelp_Browser,
                                                                    edHelp_BrowserPath, edHelp_BrowserParam})
        c->SetMyControl(Z48Control1);
    // A pick from the list changes no edit text, so the kit reports it to nobody: tell the
    // controller here.
    ConnectGuarded(cbHelp_Browser, &QComboBox::currentIndexChanged, this, [this] {
        cbHelp_BrowserChange();
        Z48Control1->DoChange(cbHelp_Browser);
    });

    // Comes last because loading writes to the edits created above and the pick handler uses
    // Z48Control1, which must exist by then.
    LoadSettings();
}

TFramePageHelp::~TFramePageHelp() = default;

void TFramePageHelp::Z48Control1Change()
{
    if (!FIsLoading)
        FIsChanged = true;
}

void TFramePageHelp::LoadSettings()
{
    FIsLoading = true;
    // Resets the flag on every way out, including an exception from a settings call; otherwise the
    // page would go on ignoring edits.
    struct Done
    {
        TFramePageHelp* self;
        ~Done() { self->FIsLoading = false; }
    } done{this};
    edHelp_HomePath->setText(TavrinCommon::GetSetting(QStringLiteral("Help_HomePath")));
    edHelp_HelpPath->setText(TavrinCommon::GetSetting(QStringLiteral("Help_HelpPath")));
    edHelp_BrowserPath->setText(TavrinCommon::GetSetting(QStringLiteral("Help_BrowserPath")));
    edHelp_BrowserParam->setText(TavrinCommon::GetSetting(QStringLiteral("Help_BrowserParam")));
    const int kind = TavrinCommon::GetIntegerSetting(QStringLiteral("Help_Browser"), 0);
    // A stored number outside the list selects nothing: with three entries, 0 to 2 are taken over,
    // while 3 becomes -1.
    cbHelp_Browser->setCurrentIndex(kind >= 0 && kind < cbHelp_Browser->count() ? kind : -1);
    // The combo box signals only a changed index, so a reload with the same choice would not run
    // the handler. This call sets the enabled state either way.
    cbHelp_BrowserChange();
    FIsChanged = false;
}

// Writes the five values one by one and clears FIsChanged last, so the page still counts as
// changed if a write throws. With nothing picked, -1 is stored and loads back as no selection.
void TFramePageHelp::SaveSettings()
{
    TavrinCommon::SetSetting(QStringLiteral("Help_HomePath"), edHelp_HomePath->text());
    TavrinCommon::SetSetting(QStringLiteral("Help_HelpPath"), edHelp_HelpPath->text());
    TavrinCommon::SetSetting(QStringLiteral("Help_Browser"), cbHelp_Browser->currentIndex());
    TavrinCommon::SetSetting(QStringLiteral("Help_BrowserPath"), edHelp_BrowserPath->text());
    TavrinCommon::SetSetting(QStringLiteral("Help_BrowserParam"), edHelp_BrowserParam->text());
    FIsChanged = false;
}

void TFramePageHelp::BtSaveClick()
{
    SaveSettings();
}

void TFramePageHelp::cbHelp_BrowserChange()
{
    const bool external = cbHelp_Browser->currentIndex() == 2;
    edHelp_BrowserPath->setEnabled(external);
    edHelp_BrowserParam->setEnabled(external);
}

// Takes only the two paths back from the stored settings; the browser choice and its fields keep
// their unsaved edits.
void TFramePageHelp::btHelp_ResetClick()
{
    edHelp_HomePath->setText(TavrinCommon::GetSetting(QStringLiteral("Help_HomePath")));
    edHelp_HelpPath->setText(TavrinCommon::GetSetting(QStringLiteral("Help_HelpPath")));
}

void TFramePageHelp::btHelp_SetToTavrinClick()
{
    edHelp_HomePath->clear();
    const auto* constants = UQorRtl::Constants::CurrentSession_UConstants();
    // Without session constants the help path is emptied as well.
    edHelp_HelpPath->setText(constants ? constants->Path_Help : QString());
}

QString TFramePageHelp::DataServerHost()
{
    // A missing DM1 is handled like an empty host name, so both end in the same exception.
    const QString host = DM1 ? DM1->FGetHost().trimmed() : QString();
    if (host.isEmpty() || host.startsWith(u'/'))
        throw Exception(QStringLiteral("Der Datenbankserver hat keinen Rechnernamen (\"%1\"); der Hilfe-Server ist so nicht erreichbar.")
                            .arg(host));
    return host;
}

void TFramePageHelp::btHelp_SetToAppsClick()
{
    const QString port = QorDM_Rendak_Client().ClientMethods().HelpPort().trimmed();
    if (port.isEmpty()) {
        TavrinUtils::RaiseError(QStringLiteral("Der Hilfe-Server ist nicht aktiviert."));
        return;
    }
    const QString host = DataServerHost();
    edHelp_HomePath->clear();
    edHelp_HelpPath->setText(QStringLiteral("http://%1:%2/").arg(host, port));
}

// A port reported by the data server is used directly and its info page opened without a test.
// With no port reported, the page at HelpInfoPort is fetched first and opened only if it answers
// like a help server.
void TFramePageHelp::btHelpInfoClick()
{
    QString port;
    try {
        port = QorDM_Rendak_Client().ClientMethods().HelpPort().trimmed();
    } catch (const Exception& e) {
        TavrinUtils::RaiseCriticalError(TavrinCommon::makeText(17479, QStringLiteral("*")) + u'\n' + e.Message());
    }
    const QString host = DataServerHost();
    if (!port.isEmpty()) {
        TFormEinstellungenDyn::OpenHelpKeyword(QStringLiteral("Link: http://%1:%2/info").arg(host, port));
        return;
    }
    const QString address = QStringLiteral("http://%1:%2/info").arg(host).arg(HelpInfoPort);
    bool ok = false;
    QByteArray body;
    {
        TLoadForm wait(this, false);
        wait.show();
        body = FetchInfoPage(QUrl(address), HelpInfoTimeoutMs, ok);
    }
    // An answer alone is not enough, since some other web server could be listening on that port;
    // the body must contain this marker.
    if (ok && body.contains("HelpName:")) {
        TavrinUtils::RaiseInformation(TavrinCommon::makeText(17480, QStringLiteral("*")));
        TFormEinstellungenDyn::OpenHelpKeyword(QStringLiteral("Link: ") + address);
        return;
    }
    TavrinUtils::RaiseCriticalError(TavrinCommon::makeText(17481, QStringLiteral("*")));
}

// Runs during static initialization, so the page's factory is registered without an explicit call.
// The returned bool only gives the constant a value.
static const bool registeredHelp = [] {
    UTavrinEinstellungenDyn::RegisterFrameClass(QStringLiteral("UFramePageHelp.TFramePageHelp"),
                                                [](QObject* owner) -> QWidget* { return new TFramePageHelp(owner); });
    return true;
}();
