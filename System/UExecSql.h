#pragma once
// The SQL console: runs any SQL text of its tabs against the database and shows rows,
// plans, errors at their place and the server's messages.
//
// The form's source is split by concern:
//   UExecSql.cpp            window, tabs, editor, keys, close checks, the entry DOSQL
//   UExecSql.Run.cpp        the run handler btSelectClick with its modes, the background
//                           worker, streaming, the error display and the run log
//   UExecSql.Result.cpp     result pages: binding, data size, fields list, info lists
//   UExecSql.Connection.cpp ExecConnection, after connect, server messages, keep-alive,
//                           the connect dialog, the notification and data-server tests
//   UExecSql.Text.cpp       text rules without a window (namespace UExecSql)
//
// Runs: every mode runs on the connection in use, never on a clone (a test run, a
// switched role and session variables live in that session). Row-returning statements
// on the console's own connection stream: the grid binds at the first rows and the run
// lasts until the last row is in. The background mode runs executes in a worker; the
// main thread keeps its event loop turning, Esc (or a close request) cancels on the
// server, and the run ends with the server's cancel error.
#include "outside/Heskel280/UModulForm.h"
#include "platform/data/DataSource.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QHash>
#include <QKeySequence>
#include <QPointer>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>

class QLabel;
class QThread;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTableView;
class QTableWidget;
class QTimer;
class QToolButton;
class TDataSetModel;
class TDataSource;
class TMenuItem;
class TPgQuery;
class TPopupMenu;
class TQorBalloonHint;
class TQorConnection;
class TQorQuery2;
class TQorSQLMemo;
class TCachedSQL;
class TServSQL2;
struct TPgNotice;

namespace UExecSql {

// The memory a streamed result may take; past it the run stops with kTooLargeMessage.
inline constexpr qint64 kResultByteLimit = qint64(1) << 30;
extern const QString kTooLargeMessage;
// Most SQL tabs (the first and 34 restorable ones).
inline constexpr int kMaxTabs = 35;
inline constexpr int kTabWarning = 30;
// Lines the run log keeps.
inline constexpr int kLastErrorLines = 200;

// EXPLAIN options by server version number (90200, 100000 thresholds).
QString ExplainPrefix(int serverVersion);
// True when the selection, trimmed, is too short to be run alone (fewer than 15 characters).
bool RunsWholeText(const QString& selectedText);
// '2 "Abfrage"' or '2 "Abfrage [selected]"'.
QString MemoName(int pageIndex, const QString& caption, bool selected);
// A tab name shorter than 15 characters gets three blanks on each side.
QString PadTabCaption(const QString& name);
// Caret place in the memo for an error position (1-based UTF-16 position in the text sent,
// as the connection reports it): the editor counts characters (code points) from the
// selection start; -1 when the position lies in the console's prefix or is unknown.
int ErrorCaret(int position, int prefixLength, int selectionStart, const QString& runText);
// "%.0n": the number rounded, with the locale's thousands separator.
QString FormatN0(double value);
// Run-log entry (without error: the header line only).
QString LogEntry(const QString& startTime, double milliseconds, const QString& memoName, const QString& errorClass,
                 const QString& errorMessage, const QStringList& extraBlocks = {});
// The log after putting the entry on top, capped at `maxLines` lines.
QString InsertLogEntry(const QString& log, const QString& entry, int maxLines = kLastErrorLines);
// The function name to suggest for: the identifier at the error position of the statement
// (1-based UTF-16 position), else the one the English message names; empty when none.
QString MissingFunctionName(const QString& statement, int position, const QString& message);
// The look-up of functions whose name starts with :n (already escaped for ILIKE).
extern const QString kSuggestionSql;
// Escapes %, _ and \ for a LIKE pattern with the default escape character.
QString EscapeLike(const QString& text);
// SQL -> source-code literal lines and back (first line starting with "'").
QStringList ConvertLiteral(const QStringList& lines);
// "#t1 t2 alias" of the tables after FROM/JOIN (aliases when they differ), "%" when it
// cannot tell. Linear in the text.
QString LoadedSqlTables(const QString& sql);

} // namespace UExecSql

class TFormSql : public TModulForm
{
    Q_OBJECT

public:
    explicit TFormSql(QObject* owner);
    ~TFormSql() override;

    // Thread modes of a run.
    enum TThreadMode { tmDefault, tmAlways, tmNever, tmRealThread };

    // ---- run path ----
    void btSelectClick(QObject* sender);
    bool Running() const { return m_running; }
    QThread* SqlThread() const { return m_sqlThread.get(); }
    // Asks the server to stop the running statement; true when a run was in progress.
    bool CancelRun();
    TQorSQLMemo* AktivesMemo() const;
    bool AktivesMemoDoAll() const;
    QString AktivesMemoSQL() const;
    QString AktivesMemoName() const;
    void miQueryIsTQorQuery2Click(QObject* sender);
    TThreadMode ThreadMode() const;
    void SetThreadMode(TThreadMode mode);
    // The connection statements run on: ExecConnection when isolated, else the main one.
    TQorConnection& ConnectionInUse() const;
    TQorConnection& ExecConnection() const { return *m_execConnection; }
    TPgQuery* LocalQuery() const { return m_localQuery; }
    TDataSource* CurDataSource() const { return m_curDataSource; }
    TDataSource* LocalDataSrc() const { return m_localDataSrc; }
    TServSQL2* LocalServSql() const { return m_localServSql; }
    TCachedSQL* CachedServSql() const { return m_cachedServSql; }
    // What is shown and the SQL that belongs to it (copied with the source SQL).
    QString SourceAdd() const { return m_sourceAdd; }
    QObject* SourceComp() const { return m_sourceComp; }
    // A component link shows a data source (or a dataset) without running anything; the
    // grid (or grid view) it came from is kept as its origin.
    void ShowComponentLink(QObject* dataSourceOrSet, QObject* sourceComp = nullptr);
    // Test seams: the byte limit of a streamed result (kResultByteLimit by default), the
    // server version the EXPLAIN options are chosen for (0: the connection's).
    qint64 ResultByteLimit = UExecSql::kResultByteLimit;
    int ServerVersionOverride = 0;
    // Runs longer than this bring the window to the front (an execute also shows the
    // balloon "Query executed"); a seam for tests.
    int LongRunMs = 3000;
    TQorBalloonHint* Balloon() const { return m_balloon; }
    // Runs when the first rows of a stream are bound and when a run ended (for tests and
    // the benchmark; no sleeping needed to see them).
    std::function<void()> OnFirstRows;
    std::function<void()> OnRunEnd;
    std::function<void()> OnRunWait; // each turn of the wait loop of a run
    std::function<void()> OnGridLoad; // inside the result display (a seam for display errors)

    // ---- window ----
    QTabWidget* SQLPages() const { return m_sqlPages; }
    TQorSQLMemo* MemoSql() const { return m_memoSql; }
    QTabWidget* ResultPages() const { return m_resultPages; }
    QTableView* DBGrid() const { return m_grid; }
    QTableView* PlainDBGrid() const { return m_plainGrid; }
    // The display option buttons by name (cbNoDisplayLabels, cbNoCustomizeDisplayLabels,
    // cbBlobMemos, cbMultiSelect, cbShowHidden, cbShowControl).
    QToolButton* OptionButton(const QString& name) const;
    // Applies the option buttons to the shown result (captions, hidden columns, memo
    // widths, multi-select); `userClick` names the button a user clicked.
    void cbShowColumnsClick(QToolButton* userClick = nullptr);
    // The header hint of mixed captions: the field name, or "label (field name)" when the
    // display label differs.
    static QString MixedHeaderHint(const QString& fieldName, const QString& displayLabel);
    // The result grid's quick customization (the header's context menu, one entry per
    // column to show or hide): field names with "DisplayLabels" or "Customization" down,
    // else the captions.
    QStringList QuickCustomizationEntries() const;
    QPlainTextEdit* LastErrors() const { return m_lastErrors; }
    QPlainTextEdit* NotifyMemo() const { return m_meNotify; }
    QLabel* NotifyCountLabel() const { return m_lbNotifyCount; }
    QLabel* SqlTimeLabel() const { return m_edSqlTime; }
    QLabel* GridTimeLabel() const { return m_edGridTime; }
    QLabel* DataSizeLabel() const { return m_edDataSize; }
    QLabel* MemoPosLabel() const { return m_lbMemoPos; }
    QPushButton* ExecButton() const { return m_btExec; }
    QToolButton* SelectButton() const { return m_btSelect; }
    QTableWidget* FieldsList() const { return m_fields; }
    QTableWidget* SettingsList() const { return m_settings; }
    TMenuItem* MenuItem(const QString& name) const;
    TPopupMenu* SelectPopupMenu() const { return m_selectPopup; }
    TPopupMenu* OptionsMenu() const { return m_pmOptions; }
    QString SourceName() const { return m_sourceName; }

    // Tabs.
    TQorSQLMemo* CreateMemo(int index, const QString& caption, const QString& text);
    // New tab: after the active one (menu), at the end (Ctrl+T) or at the end for text
    // handed over (caption "neu*"). Nullptr and "Tabs sind voll" past kMaxTabs.
    TQorSQLMemo* AddPage(bool afterActive, const QString& caption);
    void miRemovePageClick();
    void miRenamePageClick();
    void UpdateMemoPos();
    void miAddFieldsClick(bool multiLine);
    void miAddLangTextClick();
    void miTextConvertClick();
    // The notes in the text dialog (double click on them); OK replaces them.
    void memoNotizenDblClick();
    QPlainTextEdit* NotesMemo() const { return m_memoNotizen; }
    // Inserts text at the caret with the blank rule (a blank when the character just
    // before the caret is a letter, digit or underscore).
    void InsertAtCaret(const QString& text, bool multiLine);

    // Double click (or middle button) in a memo: the modal SQL editor on the active memo,
    // or, with "Doppelklick = Zoom", the result pages hidden and shown again.
    void MemoSqlDblClick(bool ctrlOrMiddle);
    bool Zoomed() const;

    // Find and replace (plain or regular expression): Ctrl+F / Ctrl+Shift+F and Ctrl+R /
    // Ctrl+Shift+R in a memo open the dialog, or close it when it is open.
    void ToggleFindDialog(bool replace, bool regex);
    QDialog* FindDialog() const { return m_findDialog; }
    QDialog* ReplaceDialog() const { return m_replaceDialog; }
    // One search step of the open dialog: the next match selected (or replaced); false at the end.
    bool FindNext(const QString& text, bool regex, bool matchCase, bool wholeWord, bool forward);
    int ReplaceAll(const QString& text, const QString& replacement, bool regex, bool matchCase, bool wholeWord);

    // Server messages.
    void ExecConnectionNotice(const TPgNotice& notice);
    void ExecConnectionNotification(const QString& channel, int pid, const QString& payload);
    void ExecConnectionError(const QString& line);
    void NotifyTimerTimer();
    void ExecConnectionAfterConnect();
    // The user to switch to right after connecting (empty: none).
    QString UsernameAfter;
    // Connect dialog (form 10010) and the two diagnostics.
    void miConnectToDBClick();
    void miCheckNotificationClick();
    void miCheckAppServerClick();
    QTimer* NotifyTimer() const { return m_notifyTimer; }

    // Result display.
    // The Info tab's settings list: session, server and client values.
    void FillSettingsList();
    void SetInfoValue(const QString& key, const QString& value);
    QString InfoValue(const QString& key) const;
    void ClearFields(bool keepTableEdits);
    void LoadFields();
    static QString DataSizeText(int fieldCount, qint64 recordCount, qint64 recordSize, qint64 blobBytes);

    // Result display: the full-text filter (rows whose shown text of any field contains
    // the typed text, letter case ignored, every character taken as itself), the fields
    // list's "Visible umschalten", the Info tab's event log and the pick panel.
    QLineEdit* FullTextFilterEdit() const { return m_edFullTextFilter; }
    void edFullTextFilterChange();
    void edFullTextFilterPropertiesButtonClick();
    void miSwitchVisibleClick();
    QPlainTextEdit* EventsMemo() const { return m_meEvents; }
    QWidget* ScanPanel() const { return m_pnScan; }
    QTableWidget* SourceSettingsList() const { return m_sourceSettings; }

protected:
    void DoCreate() override;
    bool CloseQuery() override;
    void DoDestroy() override;
    void keyPressEvent(QKeyEvent* event) override;
    // WM_ExecSQL_CloseData: the result goes (after the run in progress).
    bool event(QEvent* event) override;

private:
    bool m_closeDataPending = false;
    bool eventFilter(QObject* watched, QEvent* event) override;
    QDialog* makeFindDialog(bool replace);
    QPointer<QDialog> m_findDialog;
    QPointer<QDialog> m_replaceDialog;
    bool m_findRegex = false;
    void buildWindow();
    void buildMenus();
    void initMemo(TQorSQLMemo* memo);
    TMenuItem* addItem(TPopupMenu* menu, const QString& name, const QString& caption, const QKeySequence& key = {});

    // Run path pieces (UExecSql.Run.cpp).
    void cleanUp(QObject* sender);
    void ensureConnected();
    void runExec(QObject* sender, QElapsedTimer& clock);
    void runOpen(QObject* sender, QElapsedTimer& clock);
    void openQuery(QObject* sender);
    void waitFor(const std::function<bool()>& done);
    void showSqlError(QObject* sender, const std::exception_ptr& error, double ms);
    void showLastError(const Exception* error, bool keepPage, double ms);
    void showSqlResult();
    void addSuggestions(Exception& error);
    void showResult(QObject* sender, double sqlMs);
    void dropResult();
    QString headerTitle() const;

    // Connection pieces.
    void wireConnection();
    // Lines are queued and appended once per turn of the event loop, so a flood of
    // notices costs its lines and not a relayout each.
    void appendNotifyLines(const QStringList& lines);
    void flushNotifyLines();
    QStringList m_pendingNotify;
    bool m_notifyFlushPosted = false;

    TQorSQLMemo* m_memoSql = nullptr;
    QTabWidget* m_sqlPages = nullptr;
    QTabWidget* m_resultPages = nullptr;
    int m_zoomHeight = 0;
    TQorBalloonHint* m_balloon = nullptr;
    void toFront();
    QTableView* m_grid = nullptr;
    TDataSetModel* m_gridModel = nullptr;
    QTableView* m_plainGrid = nullptr;
    TDataSetModel* m_plainModel = nullptr;
    QWidget* m_navigator = nullptr;
    QHash<QString, QToolButton*> m_optionButtons;
    void bindPlainGrid();
    void showQuickCustomization(const QPoint& pos);
    QTableWidget* m_fields = nullptr;
    QTableWidget* m_settings = nullptr;
    QPlainTextEdit* m_lastErrors = nullptr;
    QPlainTextEdit* m_meNotify = nullptr;
    QPlainTextEdit* m_memoNotizen = nullptr;
    QLabel* m_lbNotifyCount = nullptr;
    QLabel* m_edSqlTime = nullptr;
    QLabel* m_edGridTime = nullptr;
    QLabel* m_edDataSize = nullptr;
    QLabel* m_lbMemoPos = nullptr;
    QLineEdit* m_edSqlTable = nullptr;
    QLineEdit* m_edFieldAliasTable = nullptr;
    QToolButton* m_btSelect = nullptr;
    QPushButton* m_btExec = nullptr;
    TPopupMenu* m_selectPopup = nullptr;
    TPopupMenu* m_pmOptions = nullptr;
    TPopupMenu* m_sqlPopup = nullptr;
    QHash<TMenuItem*, QKeySequence> m_shortcuts;
    QHash<QString, TMenuItem*> m_items;
    QTimer* m_notifyTimer = nullptr;

    std::unique_ptr<TQorConnection> m_execConnection;
    TPgQuery* m_purePgQuery = nullptr;
    TQorQuery2* m_localQorQuery = nullptr;
    TDataSource* m_pureDataSource = nullptr;
    TDataSource* m_myDataSource = nullptr;
    TPgQuery* m_localQuery = nullptr;
    TDataSource* m_localDataSrc = nullptr;
    QPointer<TDataSource> m_curDataSource; // a linked source may go while shown
    TServSQL2* m_localServSql = nullptr;
    TCachedSQL* m_cachedServSql = nullptr;
    QString m_sourceName;
    QString m_sourceAdd;
    QPointer<QObject> m_sourceComp;
    QPointer<QObject> m_linkComp;
    // The background worker of the run in progress (FSqlThread); joined before the form goes.
    std::unique_ptr<QThread> m_sqlThread;
    QString m_title;

    // The run in progress.
    bool m_running = false;
    bool m_cancelled = false;
    bool m_rowsAffectedResult = false;
    bool m_explainResult = false;
    bool m_selectRun = false; // the shown result came from the SELECT button
    int m_runPrefixLength = 0;     // characters the console put before the run text
    int m_runSelectionStart = -1;  // memo position of the run text; 0 for the whole text
    QString m_runText;
    QString m_runMemoName;
    QPointer<QObject> m_runMemo; // the memo of the run (a tab may go meanwhile)
    QString m_startTime;
    bool m_loadingSettings = false;
    // Result display additions (UExecSql.Result.cpp).
    QLineEdit* m_edFullTextFilter = nullptr;
    QPlainTextEdit* m_meEvents = nullptr;
    QWidget* m_pnScan = nullptr;
    QTableWidget* m_sourceSettings = nullptr;
    void fillSourceSettings();
    bool m_selectFilterRun = false; // the shown result came from a SELECT run
    std::unique_ptr<TDataLink> m_queryDataLink; // the events log's link to the shown source
    void fillRealVisible();
    void resultPageChanged();
    void postOrDeleteError(const Exception& error);
};
