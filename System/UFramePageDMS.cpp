/*
 * Builds the settings page for document storage, file import defaults and five camera sources, and
 * moves their values between the controls and the settings. The constructor creates the controls,
 * attaches them to one change controller and then calls LoadSettings; SaveSettings goes the other
 * way. FIsLoading keeps the filling of the controls from counting as a user's change, and
 * FIsChanged records whether there is something to save. The import rows take their own path
 * through a data set with hand-written SQL, and the camera password is handled apart from the
 * other camera fields. A static initialiser at the end registers the page by name.
 */
#include "System/UFramePageDMS.h"

#include "Komponenten/Controls/QorControls.Buttons.h"
#include "Komponenten/Controls/QorControls.PageControl.h"
#include "Komponenten/Controls/QorDBControls.Check.h"
#include "Komponenten/Controls/QorDBControls.Edit.h"
#include "Komponenten/Controls/QorDBGrid2.h"
#include "Komponenten/Controls/QorGridView.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/TavrinUtils.InputQuestion.h"
#include "System/UTavrinEinstellungenDyn.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Gorvath280/QorDB.h"
#include "platform/data/DataSource.h"
#include "outside/Gorvath280/TavrinCommon.Modules.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "outside/Heskel280/UFrameDBNav.h"
#include "outside/Jeskor280/UCameraFrames.h"
#include "platform/core/Exception.h"
#include "platform/ui/EventBoundary.h"
#include "rtl/UQorRtl.Dialogs.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

// Preset for a new row in the import grid. It has to begin with DMSFileImport.NoIsDefault, because
// the insert and update statements ignore names without that prefix.
const QString TFramePageDMS::kNewRowName = QStringLiteral("DMSFileImport.NoIsDefault~TModuleName");

namespace {

QLabel* TextLabel(QWidget* parent, int nr, const char* text)
{
    auto* label = new QLabel(TavrinCommon::makeText(nr, QString::fromUtf8(text)), parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Copies the name into a QString, so a caller may pass a temporary buffer such as the one behind
// qPrintable.
TQorEdit* Edit(QWidget* parent, const char* name, bool numeric = false)
{
    auto* e = new TQorEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->SetCharCase(ecNormal); // paths, addresses and passwords keep their case
    e->SetNumeric(numeric);
    return e;
}

// A whole number from an edit: empty gives `empty`; anything else must be a number in range.
int CheckedNumber(const TQorEdit* edit, const QString& field, int low, int high, int empty)
{
    // Blanks around the number are accepted, so " 80 " gives 80. A value too large for int makes
    // toInt fail and ends in the same message as letters do. With the port limits, "70000" throws
    // because it is above 65535. The `empty` value is returned without a range check, so the
    // caller must pass one that fits.
    const QString text = edit->text().trimmed();
    if (text.isEmpty())
        return empty;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        throw Exception(QStringLiteral("%1: \"%2\" ist keine ganze Zahl von %3 bis %4. Es wurde nichts gespeichert.")
                            .arg(field, text)
                            .arg(low)
                            .arg(high));
    return value;
}

// The caption as stored: a caption equal to the default is stored as typed and shown empty.
void ShowCaption(TQorEdit* edit, const QString& stored, const QString& def)
{
    // The default appears only as a placeholder, so text() stays empty for it and SaveSettings
    // passes an empty caption on. A caption that differs from the default is shown as real text.
    edit->setPlaceholderText(def);
    edit->setText(stored == def ? QString() : stored);
}

} // namespace

// The order matters towards the end: the change controller is attached once all the edits and
// check boxes exist, and LoadSettings comes last because it writes to every one of them. The
// widgets are created with a parent, which deletes them with the page.
TFramePageDMS::TFramePageDMS(QObject* owner)
    : TFrame(owner)
{
    setObjectName(QStringLiteral("FramePageDMS"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TextLabel(this, 15452, "Dokumentenverwaltung"));
    layout->addWidget(TextLabel(this, 11505, "Standardpfad für abgelegte Dokumente"));
    auto* pathRow = new QHBoxLayout;
    DMSStandardPath = Edit(this, "DMSStandardPath");
    DMSStandardPath->setToolTip(TavrinCommon::makeText(17431, QStringLiteral("Pfad aus Sicht des Application-Servers")));
    pathRow->addWidget(DMSStandardPath, 1);
    DMSStandardPath_Button = new TQorButton2(this);
    DMSStandardPath_Button->setObjectName(QStringLiteral("DMSStandardPath_Button"));
    DMSStandardPath_Button->setText(QStringLiteral("..."));
    pathRow->addWidget(DMSStandardPath_Button);
    layout->addLayout(pathRow);
    layout->addWidget(TextLabel(this, 17938, "Die Pfadangabe gilt aus Sicht des Application-Servers."));
    BtEinstellungen = new TQorButton2(this);
    BtEinstellungen->setObjectName(QStringLiteral("BtEinstellungen"));
    BtEinstellungen->setText(TavrinCommon::makeText(11506, QStringLiteral("Weitere Einstellungen")));
    layout->addWidget(BtEinstellungen);
    DMSAlwaysCopyFile = new TQorCheckBox(this);
    DMSAlwaysCopyFile->setObjectName(QStringLiteral("DMSAlwaysCopyFile"));
    DMSAlwaysCopyFile->setText(TavrinCommon::makeText(17838, QStringLiteral("Bei Dokument aufnehmen \"Immer kopieren\"")));
    DMSAlwaysCopyFile->setToolTip(TavrinCommon::makeText(17979, QStringLiteral("*")));
    layout->addWidget(DMSAlwaysCopyFile);
    layout->addWidget(TextLabel(this, 17977, "Dokumente nur verknüpfen"));

    sqlDMSFileImportDefNo = new TServSQL2(this);
    sqlDMSFileImportDefNo->setObjectName(QStringLiteral("sqlDMSFileImportDefNo"));
    // The setting's name is itself the editable column s_vari, and ILIKE matches the prefix in any
    // letter case. The three statements below repeat the prefix test, so that a name typed into
    // the grid cannot touch other settings.
    sqlDMSFileImportDefNo->SetSql(QStringLiteral("SELECT s_vari, TSystem.Settings__GetBool(s_vari) AS active\n"
                                                 "FROM settings\n"
                                                 "WHERE s_vari ILIKE 'DMSFileImport.NoIsDefault%'\n"
                                                 "ORDER BY s_vari"));
    // The function is called from a SELECT with a WHERE: if the name lacks the prefix, no row
    // qualifies and the function is not called, without an error being raised.
    sqlDMSFileImportDefNo->SetInsertSQL(QStringLiteral("SELECT TSystem.Settings__Set(:s_vari, :active)\n"
                                                      "WHERE :s_vari ILIKE 'DMSFileImport.NoIsDefault%'"));
    // The name may have been edited, so the old name is set to False first and the new one gets
    // its value second. If the name stayed the same, the second call has the last word; in the
    // reverse order every saved row would end up False.
    sqlDMSFileImportDefNo->SetUpdateSQL(QStringLiteral("SELECT TSystem.Settings__Set(:old_s_vari, False)\n"
                                                      "WHERE :old_s_vari ILIKE 'DMSFileImport.NoIsDefault%';\n"
                                                      "SELECT TSystem.Settings__Set(:s_vari, :active)\n"
                                                      "WHERE :s_vari ILIKE 'DMSFileImport.NoIsDefault%';"));
    sqlDMSFileImportDefNo->SetDeleteSQL(QStringLiteral("DELETE FROM settings\n"
                                                      "WHERE s_vari = :s_vari\n"
                                                      "  AND :s_vari ILIKE 'DMSFileImport.NoIsDefault%'"));
    sqlDMSFileImportDefNo->DataSetOf()->AfterInsert = [this](TDataSet&) { sqlDMSFileImportDefNoAfterInsert(); };
    DMSFileImportDefNoNav = new TFrameDBNav(this, this);
    DMSFileImportDefNoNav->setObjectName(QStringLiteral("DMSFileImportDefNoNav"));
    DMSFileImportDefNoNav->SetDataSource(sqlDMSFileImportDefNo);
    layout->addWidget(DMSFileImportDefNoNav);
    DMSFileImportDefNoCX = new TQorDBGrid2(this);
    DMSFileImportDefNoCX->setObjectName(QStringLiteral("DMSFileImportDefNoCX"));
    DMSFileImportDefNoCX->setToolTip(TavrinCommon::makeText(17978, QStringLiteral("*")));
    DMSFileImportDefNo = new TQorGridView(DMSFileImportDefNoCX);
    DMSFileImportDefNo->setObjectName(QStringLiteral("DMSFileImportDefNo"));
    DMSFileImportDefNoCX->AddView(DMSFileImportDefNo);
    DMSFileImportDefNo->SetDataSource(sqlDMSFileImportDefNo);
    DMSFileImportDefNoCX->setMinimumHeight(120);
    layout->addWidget(DMSFileImportDefNoCX);

    pcCamera = new TQorPageControl2(this);
    pcCamera->setObjectName(QStringLiteral("pcCamera"));
    // The position in this list is used throughout: as the index into cbCamActive, as the page
    // index and as the bit in the mask of active cameras. Positions 2 to 4 are also MotionJPEG
    // cameras 0 to 2. Reordering the sheets would therefore assign stored activations to other
    // cameras.
    const char* const sheets[5] = {"CAPI", "JPEG", "MotionJPEG", "MotionJPEG 2", "MotionJPEG 3"};
    for (int i = 0; i < 5; ++i) {
        auto* sheet = new TQorTabSheet(pcCamera);
        sheet->setObjectName(QStringLiteral("tsCam%1").arg(i));
        sheet->SetCaption(QString::fromLatin1(sheets[i]));
        sheet->SetPageControl(pcCamera);
        auto* form = new QFormLayout(sheet);
        cbCamActive[i] = new TQorCheckBox(sheet);
        cbCamActive[i]->setText(QStringLiteral("Aktiv"));
        cbCamActive[i]->setObjectName(QStringLiteral("cbCamActive%1").arg(i));
        // cbCamActiveClick reads this number back to find the sheet that belongs to the box.
        cbCamActive[i]->setProperty("Tag", i);
        form->addRow(cbCamActive[i]);
        QCheckBox* box = cbCamActive[i];
        // toggled also fires when LoadSettings changes the state of a box, so the tab image
        // follows loaded values as well as clicks.
        ConnectGuarded(box, &QCheckBox::toggled, this, [this, box] { cbCamActiveClick(box); });
        if (i == 0) {
            edCamCapiCaption = Edit(sheet, "edCamCapiCaption");
            cbCamCapiNoOverlay = new TQorCheckBox(sheet);
            cbCamCapiNoOverlay->setText(QStringLiteral("Overlay deaktivieren"));
            cbCamCapiNoOverlay->setObjectName(QStringLiteral("cbCamCapiNoOverlay"));
            edCamCapiDriverID = Edit(sheet, "edCamCapiDriverID", true);
            btCamCapiDriverSelect = new TQorButton2(sheet);
            btCamCapiDriverSelect->setObjectName(QStringLiteral("btCamCapiDriverSelect"));
            btCamCapiDriverSelect->setText(QStringLiteral("Treiber auswählen"));
            form->addRow(QStringLiteral("Bezeichnung"), edCamCapiCaption);
            form->addRow(cbCamCapiNoOverlay);
            form->addRow(QStringLiteral("Treiber"), edCamCapiDriverID);
            form->addRow(btCamCapiDriverSelect);
        } else if (i == 1) {
            edCamJpegCaption = Edit(sheet, "edCamJpegCaption");
            edCamJpegImageURL = Edit(sheet, "edCamJpegImageURL");
            edCamJpegPreviewURL = Edit(sheet, "edCamJpegPreviewURL");
            edCamJpegPreviewInterval = Edit(sheet, "edCamJpegPreviewInterval", true);
            edCamJpegPreviewInterval->setText(QStringLiteral("250"));
            edCamJpegUsername = Edit(sheet, "edCamJpegUsername");
            edCamJpegPassword = Edit(sheet, "edCamJpegPassword");
            // Masks the display only; text() still returns the typed password, which SaveSettings
            // compares with the loaded one.
            edCamJpegPassword->setEchoMode(QLineEdit::Password);
            form->addRow(QStringLiteral("Bezeichnung"), edCamJpegCaption);
            form->addRow(QStringLiteral("Bild-URL"), edCamJpegImageURL);
            form->addRow(QStringLiteral("Vorschau-URL"), edCamJpegPreviewURL);
            form->addRow(QStringLiteral("Vorschau-Intervall (ms)"), edCamJpegPreviewInterval);
            form->addRow(QStringLiteral("Benutzer"), edCamJpegUsername);
            form->addRow(QStringLiteral("Passwort"), edCamJpegPassword);
        } else {
            const int c = i - 2;
            // The first MotionJPEG camera has no number in its object names, the others count from
            // 2: sheet 3 gives c = 1 and the name "edCamMJpeg2Host".
            const QString n = c == 0 ? QString() : QString::number(c + 1);
            edCamMJpegCaption[c] = Edit(sheet, qPrintable(QStringLiteral("edCamMJpeg%1Caption").arg(n)));
            edCamMJpegHost[c] = Edit(sheet, qPrintable(QStringLiteral("edCamMJpeg%1Host").arg(n)));
            // The port edit is not switched to numeric, so what is typed here is checked by
            // CheckedNumber when saving.
            edCamMJpegPort[c] = Edit(sheet, qPrintable(QStringLiteral("edCamMJpeg%1Port").arg(n)));
            edCamMJpegPath[c] = Edit(sheet, qPrintable(QStringLiteral("edCamMJpeg%1Path").arg(n)));
            form->addRow(QStringLiteral("Bezeichnung"), edCamMJpegCaption[c]);
            form->addRow(QStringLiteral("Host"), edCamMJpegHost[c]);
            form->addRow(QStringLiteral("Port"), edCamMJpegPort[c]);
            form->addRow(QStringLiteral("Pfad"), edCamMJpegPath[c]);
        }
    }
    layout->addWidget(pcCamera);
    BtSave = new TQorButton2(this);
    BtSave->setObjectName(QStringLiteral("BtSave"));
    BtSave->setText(QStringLiteral("Übernehmen"));
    BtSave->setToolTip(QStringLiteral("Speichern [OK] ohne Schließen"));
    layout->addWidget(BtSave, 0, Qt::AlignRight);

    ConnectGuarded(BtSave, &QPushButton::clicked, this, [this] { BtSaveClick(); });
    ConnectGuarded(BtEinstellungen, &QPushButton::clicked, this, [this] { BtEinstellungenClick(); });
    ConnectGuarded(DMSStandardPath_Button, &QPushButton::clicked, this, [this] { DMSStandardPath_ButtonClick(); });
    ConnectGuarded(btCamCapiDriverSelect, &QPushButton::clicked, this, [this] { btCamCapiDriverSelectClick(); });
    // Every value control of the page reports its changes through the controller; it never
    // saves on its own (the dialog or "Übernehmen" does).
    Z48Control1 = new TZ48Control(this);
    Z48Control1->setObjectName(QStringLiteral("Z48Control1"));
    Z48Control1->SetOptions(NoAutoSave);
    Z48Control1->OnChange = [this](TZ48Control*, QObject*, bool) { Z48Control1Change(); };
    for (ITavrinControl* c : std::initializer_list<ITavrinControl*>{
             DMSStandardPath, DMSAlwaysCopyFile, edCamCapiCaption, cbCamCapiNoOverlay, edCamCapiDriverID, edCamJpegCaption,
             edCamJpegImageURL, edCamJpegPreviewURL, edCamJpegPreviewInterval, edCamJpegUsername, edCamJpegPassword})
        c->SetMyControl(Z48Control1);
    for (int i = 0; i < 5; ++i)
        cbCamActive[i]->SetMyControl(Z48Control1);
    for (int c = 0; c < 3; ++c)
        for (TQorEdit* e : {edCamMJpegCaption[c], edCamMJpegHost[c], edCamMJpegPort[c], edCamMJpegPath[c]})
            e->SetMyControl(Z48Control1);

    LoadSettings();
}

TFramePageDMS::~TFramePageDMS() = default;

// Changes reported while LoadSettings fills the controls are ignored; without that, the page would
// count as edited as soon as it was opened.
void TFramePageDMS::Z48Control1Change()
{
    if (!FIsLoading)
        FIsChanged = true;
}

void TFramePageDMS::LoadSettings()
{
    FIsLoading = true;
    // The local object resets FIsLoading in its destructor, also when one of the reads below
    // throws. Otherwise the flag would stay set and later edits by the user would no longer be
    // noticed.
    struct Done
    {
        TFramePageDMS* self;
        ~Done() { self->FIsLoading = false; }
    } done{this};
    DMSStandardPath->setText(TavrinCommon::GetSetting(QStringLiteral("DMSStandardPath")));
    DMSAlwaysCopyFile->setChecked(TavrinCommon::GetBoolSetting(QStringLiteral("DMSAlwaysCopyFile"), false));
    sqlDMSFileImportDefNo->OpenTable(false);
    DMSFileImportDefNo->CreateAllColumns();

    // Bit i stands for sheet i: a mask of 9 (binary 01001) ticks CAPI and MotionJPEG 2, which are
    // sheets 0 and 3.
    const quint32 active = TCameraFrame::GetActiveCameraModuls();
    for (int i = 0; i < 5; ++i)
        cbCamActive[i]->setChecked(active & (1u << i));
    ShowCaption(edCamCapiCaption, TCameraFrameCAPI::GetCaption(), TCameraFrameCAPI::GetDefCaption());
    cbCamCapiNoOverlay->setChecked(TCameraFrameCAPI::GetNoOverlay());
    edCamCapiDriverID->setText(QString::number(TCameraFrameCAPI::GetDriverID()));
    ShowCaption(edCamJpegCaption, TCameraFrameJPEG::GetCaption(), TCameraFrameJPEG::GetDefCaption());
    edCamJpegImageURL->setText(TCameraFrameJPEG::GetImageURL());
    edCamJpegPreviewURL->setText(TCameraFrameJPEG::GetPreviewURL());
    edCamJpegPreviewInterval->setText(QString::number(TCameraFrameJPEG::GetPInterval()));
    edCamJpegUsername->setText(TCameraFrameJPEG::GetUsername());
    // Kept as the reference for SaveSettings, which writes the password only if the edit differs
    // from it.
    m_loadedPassword = TCameraFrameJPEG::GetPassword();
    edCamJpegPassword->setText(m_loadedPassword);
    for (int c = 0; c < 3; ++c) {
        ShowCaption(edCamMJpegCaption[c], TCameraFrameMJpeg::GetCaption(c), TCameraFrameMJpeg::GetDefCaption(c));
        edCamMJpegHost[c]->setText(TCameraFrameMJpeg::GetHost(c));
        const int port = TCameraFrameMJpeg::GetPort(c);
        // Port 0 means that none is set and is shown as an empty field; SaveSettings turns the
        // empty field back into 0, so the value survives a load and save unchanged.
        edCamMJpegPort[c]->setText(port == 0 ? QString() : QString::number(port));
        edCamMJpegPath[c]->setText(TCameraFrameMJpeg::GetPath(c));
    }
    // Opens the first active camera's sheet, for a mask of 9 sheet 0. With no active camera the
    // current page is left alone.
    for (int i = 0; i < 5; ++i) {
        if (active & (1u << i)) {
            pcCamera->SetActivePageIndex(i);
            break;
        }
    }
    // Reached only when everything was loaded; after an exception FIsChanged keeps its former
    // value.
    FIsChanged = false;
}

// CheckedNumber throws on a bad number, and all five numbers are read before the first setting is
// written, so a typing error in the last port leaves the stored values untouched. A new checked
// field belongs in this first block, not next to its setter. The writes that follow are separate
// calls with no rollback here, so an exception among them leaves the earlier ones in place.
void TFramePageDMS::SaveSettings()
{
    // Every camera field is checked before anything is written.
    const int driver = CheckedNumber(edCamCapiDriverID, QStringLiteral("Treiber (CAPI)"), 0, 255, 0);
    const int interval = CheckedNumber(edCamJpegPreviewInterval, QStringLiteral("Vorschau-Intervall (JPEG)"), 0, 3600000, 0);
    int ports[3];
    for (int c = 0; c < 3; ++c)
        ports[c] = CheckedNumber(edCamMJpegPort[c], QStringLiteral("Port (MotionJPEG %1)").arg(c + 1), 0, 65535, 0);

    TavrinCommon::SetSetting(QStringLiteral("DMSStandardPath"), DMSStandardPath->text());
    TavrinCommon::SetSetting(QStringLiteral("DMSAlwaysCopyFile"), DMSAlwaysCopyFile->isChecked());
    sqlDMSFileImportDefNo->CanPost();

    // Rebuilds the mask from nothing, so an unticked box clears its bit: JPEG and MotionJPEG 3
    // ticked give 2 + 16 = 18.
    quint32 active = 0;
    for (int i = 0; i < 5; ++i)
        active |= cbCamActive[i]->isChecked() ? (1u << i) : 0u;
    TCameraFrame::SetActiveCameraModuls(active);
    TCameraFrameCAPI::SetCaption(edCamCapiCaption->text());
    TCameraFrameCAPI::SetNoOverlay(cbCamCapiNoOverlay->isChecked());
    TCameraFrameCAPI::SetDriverID(driver);
    TCameraFrameJPEG::SetCaption(edCamJpegCaption->text());
    TCameraFrameJPEG::SetImageURL(edCamJpegImageURL->text());
    TCameraFrameJPEG::SetPreviewURL(edCamJpegPreviewURL->text());
    TCameraFrameJPEG::SetPInterval(interval);
    TCameraFrameJPEG::SetUsername(edCamJpegUsername->text());
    for (int c = 0; c < 3; ++c) {
        TCameraFrameMJpeg::SetCaption(c, edCamMJpegCaption[c]->text());
        TCameraFrameMJpeg::SetHost(c, edCamMJpegHost[c]->text());
        TCameraFrameMJpeg::SetPort(c, ports[c]);
        TCameraFrameMJpeg::SetPath(c, edCamMJpegPath[c]->text());
    }
    // Cleared before the password is handled: if storing that fails, the other settings are
    // already written and the page no longer counts as changed.
    FIsChanged = false;
    // The password goes only to the secret store; without one it is not kept.
    const QString password = edCamJpegPassword->text();
    // An unchanged password is not written again, so saving other fields does not depend on the
    // secret store being available.
    if (password != m_loadedPassword) {
        try {
            TCameraFrameJPEG::SetPassword(password);
            // Updated only after SetPassword has returned. After a failure the old reference
            // remains, the edit still differs from it, and the next save tries again.
            m_loadedPassword = password;
        } catch (const Exception& e) {
            TavrinUtils::RaiseWarning(e.Message());
        }
    }
}

// Saves while the page stays open. An exception for an invalid number is not caught here but
// passes on to the caller.
void TFramePageDMS::BtSaveClick()
{
    SaveSettings();
}

void TFramePageDMS::BtEinstellungenClick()
{
    // Module and procedure are given as plain strings, so the compiler does not notice if either
    // is renamed.
    TavrinCommon::StartLibraryProc(QStringLiteral("Halvek.M"), QStringLiteral("DOKSEALPICTURES"));
}

void TFramePageDMS::DMSStandardPath_ButtonClick()
{
    // The hint comes before the dialog because the dialog shows directories as this machine sees
    // them, while the stored path has to be valid on the application server.
    TavrinUtils::RaiseInformation(
        QStringLiteral("Achtung: Die Pfadangabe muß aus Sicht des Application-Servers angegeben werden.\r\nDer nachfolgende Dialog "
                       "kann aber dennoch verwendet werden, wenn das gewünschte Verzeichnis vom TAVRIN aus genauso lautet."));
    // Through the dialog routines, so the answerer sees it and unattended runs never wait.
    if (RtlDialog::RaiseDirDialog(window(), QStringLiteral("TavrinConfig"), DMSStandardPath->text(), QStringLiteral("DMSStandardPath")))
        DMSStandardPath->setText(RtlDialog::RaiseDialogFileName);
}

void TFramePageDMS::btCamCapiDriverSelectClick()
{
    QStringList drivers;
    TCameraFrameCAPI::GetDriverList(drivers, true);
    // Serves as input and output: the question starts with the present driver number and leaves
    // the answer in the same variable.
    QVariant value = edCamCapiDriverID->text();
    QString label;
    // RaiseInputQuestion is a replaceable hook and may be empty, hence the test before the call;
    // without it the button does nothing. The answer is not checked here, SaveSettings limits it
    // to 0 to 255.
    if (TavrinUtils::RaiseInputQuestion
        && TavrinUtils::RaiseInputQuestion(QStringLiteral("WebCam"), QStringLiteral("WebCam-TreiberIndex auswählen:\r\n") + drivers.join(u'\n'),
                                           value, label, 0, true, window(), QStringLiteral("TFramePageDMS"), QString()))
        edCamCapiDriverID->setText(value.toString());
}

void TFramePageDMS::cbCamActiveClick(QCheckBox* box)
{
    const int index = box->property("Tag").toInt();
    // Page may return null, in which case there is no tab to change. The lookup works because Tag
    // was set to the same index at which the sheet was added.
    if (TKitTabSheet* sheet = pcCamera->Page(index))
        sheet->SetImageIndex(box->isChecked() ? 28 : -1);
}

// Runs after the data set has opened a new row, so the user starts from an active entry whose name
// already passes the prefix test of the insert statement.
void TFramePageDMS::sqlDMSFileImportDefNoAfterInsert()
{
    TDataSet* ds = sqlDMSFileImportDefNo->DataSetOf();
    ds->FieldByName(QStringLiteral("s_vari"))->SetValue(kNewRowName);
    ds->FieldByName(QStringLiteral("active"))->SetValue(true);
}

// Part of the module: the settings dialog creates the page by its qualified name.
static const bool registeredDMS = [] {
    // The registration runs during static initialisation, before any code asks for the page; the
    // bool exists only to give the lambda a variable to initialise. The string is the lookup key
    // and must stay the same as the one the settings dialog uses.
    UTavrinEinstellungenDyn::RegisterFrameClass(QStringLiteral("UFramePageDMS.TFramePageDMS"),
                                                [](QObject* owner) -> QWidget* { return new TFramePageDMS(owner); });
    return true;
}();
