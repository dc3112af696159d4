#pragma once
#include "Brevant280Export.h"
// The package data module: what the controls of the package share (the icon lists, the
// named cell styles, the look-and-feel controller), the database-update check that opens
// the system module's update forms, the listener for the database layer's notices (scan
// requests, information texts, progress texts for the wait form) and the entry for
// capturing documents of the document store. One instance exists: DMSys.
#include "platform/core/Hook.h"
#include "platform/ui/Graphics.h"

#include <QDate>
#include <QPointer>
#include <QStringList>
#include <functional>

class TDokument;
class TLoadForm;
class TZ48Message_ListenerClass;

// Record states of synchronisation and of the database-update list, with their icons.
inline constexpr int UpdateState_NewDeleted = -9;
inline constexpr int UpdateState_Deleted = -8;
inline constexpr int UpdateState_RealModify = -2;
inline constexpr int UpdateState_LocalOlder = -1;
inline constexpr int UpdateState_Equal = 0;
inline constexpr int UpdateState_LocalNewer = 1;
inline constexpr int UpdateState_New = 2;
inline constexpr int UpdateState_NewConflict = 3;

inline constexpr int UpdateIcon_NewDeleted = 293;
inline constexpr int UpdateIcon_Deleted = 294;
inline constexpr int UpdateIcon_RealModify = 327;
inline constexpr int UpdateIcon_LocalOlder = 298;
inline constexpr int UpdateIcon_Equal = 295;
inline constexpr int UpdateIcon_LocalNewer = 296;
inline constexpr int UpdateIcon_New = 292;
inline constexpr int UpdateIcon_NewConflict = 328;
inline constexpr int UpdateIcon_Dependency = 315;
inline constexpr int UpdateIcon__Unknown = 135;
inline constexpr int UpdateIcon__Nothing = -1;

// The look-and-feel settings the controls follow.
class BREVANT280_EXPORT TcxLookAndFeelController : public TComponent
{
    Q_OBJECT

public:
    using TComponent::TComponent;
    bool NativeStyle = true;
    QString SkinName;
    enum TScrollbarMode { sbmDefault, sbmClassic, sbmTouch, sbmHybrid } ScrollbarMode = sbmHybrid;
};

using TDokumentEvent = std::function<void(TDokument* dokument)>;

class BREVANT280_EXPORT TDMSys : public TComponent
{
    Q_OBJECT

public:
    enum TDMSSource { dsScannerMehrseitig, dsScannerEinseitig, dsScannerManuell, dsCamera, dsFile, dsNonImageFile };
    enum TDMSOption { doScannerSetup = 1 };
    using TDMSOptions = int;
    using TDMSScanProc = std::function<void(QObject* owner, bool scannerSetup, TDokument* dokument,
                                            QStringList& scanParams, const QString& dokType, const QString& dokIdent,
                                            const TDokumentEvent& onDokEvent)>;

    explicit TDMSys(QObject* owner = nullptr);
    ~TDMSys() override;

    static void ModulInitialize(QObject* owner);
    static void ModulFinalize();

    // For an administrator (or a new database): asks to run the updates when the client is
    // newer than the database, updates are pending, the database is new or force is set.
    void CheckDBUpdate(bool force, bool newDB);

    static void DMSLoad(TDMSSource source, QObject* dOwner, const QString& dokType, const QString& dokIdent,
                        const QString& tableName, const QString& recId, const QString& config,
                        const QString& scanPath, const QString& caption, int parentNodeIdent, TDMSOptions options,
                        const TDokumentEvent& onDokEvent);
    static void DMSLoadFromScanner(QObject* dOwner, const QString& dokType, const QString& dokIdent,
                                   const QString& tableName, const QString& recId, const QString& config,
                                   const TDokumentEvent& onDokEvent, bool einseitig);
    static void DMSLoadFromCamera(QObject* dOwner, const QString& dokType, const QString& dokIdent,
                                  const QString& tableName, const QString& recId, const QString& config,
                                  const TDokumentEvent& onDokEvent);
    static void DMSLoadFromFile(QObject* dOwner, const QString& dokType, const QString& dokIdent,
                                const QString& tableName, const QString& recId, const QString& config,
                                const TDokumentEvent& onDokEvent);
    void Scan(QObject* owner, bool scannerSetup, TDokument* dokument, QStringList& scanParams, const QString& dokType,
              const QString& dokIdent, const TDokumentEvent& onDokEvent);

    // Filled by the document-viewer package; the capture itself is its work.
    static Hook<TDMSScanProc> _DMSScan;
    // The client version and the build's revision that the update check compares and shows.
    static QString ClientVersion();
    static QString BuildRevision();
    // Today's date for the "heute nicht" answer; tests fix it.
    static std::function<QDate()> Today;

    void Z48Message_ListenerClass1Notify(QObject* sender, int msgKind, const QString& notifyMessage);

    TZ48Message_ListenerClass* Z48Message_ListenerClass1;
    TImageList* SystemImages;
    TImageList* ImageListHot;
    TImageList* ImageList24;
    TcxLookAndFeelController* cxLookAndFeelController1;
    QPointer<TLoadForm> MyLoadForm;

    // The named styles.
    TcxStyle* StyleOdd;
    TcxStyle* StyleInfoBk;
    TcxStyle* StyleInfoBk_GreyText;
    TcxStyle* StyleInfoBkGreen;
    TcxStyle* StyleInfoBk_FontSize8;
    TcxStyle* StyleInfoBk_Link;
    TcxStyle* StyleLink;
    TcxStyle* StyleLink_Size8;
    TcxStyle* Style_FontSize8;
    TcxStyle* StyleRed;
    TcxStyle* StyleGray;
    TcxStyle* StyleIncSearch;
    TcxStyle* StylePfeilBackGroundGross;
    TcxStyle* StylePfeilBackGroundGross_noBold;
    TcxStyle* StylePfeilBackGroundDokuments;
    TcxStyle* StyleSmallFontsBluePreview;
    TcxStyle* StyleGrossBlue;
    TcxStyle* StyleInfoBkRed_Light;
    TcxStyle* StyleInfoBkGreen_Light;
    TcxStyle* StyleInfoBk_Assistenten_Artial8_FontBold;
    TcxStyle* StyleFontBold;

    // The style of that name, or nullptr.
    TcxStyle* Style(const QString& name) const;

private:
    void DataModuleCreate();
    void DataModuleDestroy();
    TcxStyle* AddStyle(const char* name);
    void OnScanRequest(const QString& text);
    void OnInformation(const QString& text);
    void OnProgress(const QString& text);

    std::unique_ptr<QPixmap> m_linkIcon;
    std::unique_ptr<QPixmap> m_infoHeaderIcon;
};

extern BREVANT280_EXPORT TDMSys* DMSys;

// The hour-glass switch of the database layer: the SQL-wait cursor or the default one.
void DMSysScreenCursorSwitchTo(bool showHourGlass);

// Sets the colour scheme of the whole client by number.
class BREVANT280_EXPORT TTavrinSkinController : public TComponent
{
    Q_OBJECT
    Q_PROPERTY(int StyleUseSkin READ StyleUseSkin WRITE SetStyleUseSkin STORED false)

public:
    using TComponent::TComponent;

    int StyleUseSkin() const { return m_styleUseSkin; }
    // Applies the scheme; without DMSys, ribbon or left panel those parts are left out.
    void SetStyleUseSkin(int skin);

    // The main form's ribbon (takes the property "ColorSchemeName") and left panel (takes
    // "SkinName" and its palette's window colour).
    QPointer<QObject> RibbonMain;
    QPointer<QObject> PanelLeft;
    TcxLookAndFeelController* cxLookAndFeelController1() const;

private:
    int m_styleUseSkin = -1;
};

namespace USysModule {
// Draws the package's icon sets: the hot list (329 images, 16 x 16), the system list
// (41 images) and the 24 x 24 list (2 images).
void FillImageLists(TImageList& hot, TImageList& system, TImageList& list24);

// The unit's start-up: fills the lower packages' wait-cursor and RTF hooks; inside the
// development environment queues the loading of the design-time package, outside it puts
// the menu-loop popup list in place.
BREVANT280_EXPORT void InitializeUnit();
// The reverse: unloads the design-time package (never raises), puts the plain popup list
// back, clears the three hooks and ends the package data module (TDMSys::ModulFinalize).
BREVANT280_EXPORT void FinalizeUnit();

// File name of the design-time package, loaded only from the program's own folder.
BREVANT280_EXPORT QString DesignTimePackageFileName();
BREVANT280_EXPORT bool DesignTimePackageLoaded();
// Whether this process is the development environment (tests replace it).
extern BREVANT280_EXPORT std::function<bool()> FIsIDEProcess;
// The program's own folder (tests replace it).
extern BREVANT280_EXPORT std::function<QString()> FProgramFolder;
} // namespace USysModule
