#pragma once
// "Externe Dokumente einlesen": the window of both document imports. Page 1 finds a
// folder's files and links or stores them by their names; page 2 checks and imports the
// rows of a configured list. The work itself lies in UDokImport.h.
#include "System/UDokImport.h"
#include "outside/Heskel280/UModulForm.h"

#include <QPointer>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TDataSource;
class TQorCompEventListener;
class TQorDocumentViewer;
class TQorGridView;
class TQorQuery2;

class TFormDokImport : public TModulForm
{
    Q_OBJECT

public:
    explicit TFormDokImport(QObject* owner = nullptr);
    ~TFormDokImport() override;

    // ---- both pages
    QTabWidget* PageControlMain = nullptr;
    QWidget* pageFindFiles = nullptr;
    QWidget* pageGetFiles = nullptr;
    QAction* ToolButtonAdmin = nullptr;

    // ---- page 1: files by name
    QTabWidget* PageControlFindFiles = nullptr;
    QComboBox* editType = nullptr;
    QLineEdit* editPath = nullptr;
    QPushButton* btPath = nullptr;
    QCheckBox* cbRecursive = nullptr;
    QCheckBox* cbLinkFiles = nullptr;
    QLineEdit* edFileAge = nullptr;
    QLabel* lbSchema = nullptr;
    QLineEdit* adEditName = nullptr;
    QCheckBox* adEditAktiv = nullptr;
    QLineEdit* adEditTabelle = nullptr;
    QLineEdit* adEditKeyfields = nullptr;
    QLineEdit* adEditSchema = nullptr;
    QLineEdit* adEditSavePath = nullptr;
    QPushButton* btEditSavePath = nullptr;
    QLineEdit* adEditDoktype = nullptr;
    QCheckBox* adEditStandDok = nullptr;
    QPlainTextEdit* adEditSqlString = nullptr;
    QPlainTextEdit* adEditSqlUpdate = nullptr;
    QPlainTextEdit* memoHelpFindFiles = nullptr;
    QPushButton* btSaveKonf = nullptr;
    QGroupBox* gbFiles = nullptr;
    QTreeWidget* lvFiles = nullptr;
    TQorGridView* gridResult = nullptr;
    QPushButton* btEinlesen = nullptr;
    QPushButton* btUebernehmen = nullptr;
    QProgressBar* FindProgress = nullptr;
    QMenu* menuFiles = nullptr;
    QAction* Dokumentffnen1 = nullptr;
    QAction* Explorerffnen1 = nullptr;
    QAction* DokumentUmbenennen1 = nullptr;
    QAction* InArchivVerschieben1 = nullptr;

    // ---- page 2: from a list
    QTabWidget* PageControlGetFiles = nullptr;
    QLineEdit* edTemplate = nullptr;
    QTableWidget* vlParams = nullptr;
    QLineEdit* edStart = nullptr;
    QLineEdit* edCount = nullptr;
    QCheckBox* cbAktiv = nullptr;
    QPlainTextEdit* edSource = nullptr;
    QLineEdit* edRoots = nullptr;
    QPlainTextEdit* memoHelpSource = nullptr;
    QPlainTextEdit* edUpdate = nullptr;
    QPlainTextEdit* memoHelpUpdate = nullptr;
    QPlainTextEdit* edLog = nullptr;
    QLineEdit* edLogHint = nullptr;
    QPushButton* btShowLog = nullptr;
    QPushButton* btClear = nullptr;
    QPushButton* btImport = nullptr;
    QPushButton* btCheck = nullptr;
    QPushButton* btLoad = nullptr;
    QPushButton* btCancel = nullptr;
    QPushButton* btSaveSettings = nullptr;
    QMenu* PopupImportChecks = nullptr;
    QAction* miCheckFindFile = nullptr;
    QAction* miCheckFileAccess = nullptr;
    QAction* miCheckDest = nullptr;
    QAction* miCheckImportID = nullptr;
    QProgressBar* SourceProgress = nullptr;
    TQorGridView* GridSource = nullptr;
    TQorQuery2* sqlSource = nullptr;
    TDataSource* dsSource = nullptr;
    // The preview of the current row's document or file, refreshed by TimerSource.
    TQorDocumentViewer* DocumentViewer = nullptr;
    QTimer* TimerSource = nullptr;

    // ---- handlers of page 1
    void editTypeChange();
    void btEinlesenClick();
    void btUebernehmenClick();
    void cbRecursiveChange();
    void lvFilesSelectItem();
    void Dokumentffnen1Click();
    void Explorerffnen1Click();
    void DokumentUmbenennen1Click();
    void InArchivVerschieben1Click();
    void btPathClick();
    void btEditSavePathClick();
    // Leaving the configuration name: offers a new row for an unknown name.
    void adEditNameLeave();
    // Writes the configuration tab into its row.
    void SaveKonf();

    // ---- handlers of page 2
    // The list configuration named in edTemplate (none: an empty, disabled page).
    void LoadSettings();
    void sqlSettingsLoadParams();
    void vlParamsStringsChange();
    void edSourceChange();
    void CloseSource(bool onlyCancel);
    void btLoadClick();
    void btImportOrCheckClick(QObject* sender);
    void btCancelClick();
    void btShowLogClick();
    void btClearClick();
    void PopupImportChecksPopup(QObject* sender);
    // Writes pending changes of the list configuration (administrators).
    void PostSettings();
    void Log(const QString& text);
    // Shows the current row: its new document, else its found or named file (a file a row
    // names must lie under the root folders when they are set).
    void TimerSourceTimer();
    // The SQL editor on a statement or help memo (read-only as the memo is).
    void edSourceDblClick(QPlainTextEdit* memo);
    // The text dialog on the log memo; the edited text comes back into the memo.
    void edLogDblClick();

    // ---- form level
    void AdminListenerInit();
    void ToolButtonAdminClick();
    bool IsAdmin() const;
    bool ListConfigLoaded() const { return m_settings.loaded; }
    bool ListConfigActive() const { return m_settings.loaded && m_settings.active; }
    // A pass or a file import runs.
    bool InWork() const { return m_inWork || m_passRunning; }
    const std::vector<UDokImport::TFileEntry>& Files() const { return m_files; }
    const UDokImport::TDokImportConfig& Config() const { return m_config; }
    bool ConfigFound() const { return m_configFound; }
    QString LogFileName() const { return m_logFile; }
    // The clock of the list import's pacing (tests put their own).
    UDokImport::TPassClock* PassClock = nullptr;
    // The last list pass.
    UDokImport::TPassResult LastPass;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct TListSettings
    {
        bool loaded = false;
        bool dirty = false;
        int id = 0;
        QString name;
        bool active = false;
        QString sqlString, sqlUpdate, config, roots;
    };

    void buildFindFilesPage();
    void buildGetFilesPage();
    void fillTypes();
    void fillFileList();
    void setStatusOfRow(int row, const QString& status);
    void showResult(const QString& path);
    void guardTab(QTabWidget* tabs, int index, int& last);
    void readSettingsControls();
    QString selectedFile() const;
    QStringList paramLines() const;

    UDokImport::TDokImportConfig m_config;
    bool m_configFound = false;
    std::vector<UDokImport::TFileEntry> m_files;
    bool m_inWork = false;
    bool m_passRunning = false;
    bool m_loadingParams = false;
    TListSettings m_settings;
    QString m_logFile;
    QStringList m_logLines;
    std::unique_ptr<TQorQuery2> m_result;
    TDataSource* m_dsResult = nullptr;
    TQorCompEventListener* m_adminListener = nullptr;
    int m_lastFindTab = 0;
    int m_lastGetTab = 0;
};
