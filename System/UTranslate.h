#pragma once
// UI texts: the text numbers of table text0, their number ranges ("TEXT0: name" ...
// "TEXT0: name ENDE"), the automatic next number with its remembered setting
// Text0_AutoTextNr, and the maintenance window TFormTranslate.
//
// Text0_AutoTextNr is "YYMMDDHHMMSS|mode|number". It is kept twice: as the user's setting
// "Text0_AutoTextNr~<user>" in the database and as the remembered value
// "Text0_AutoTextNr" (across databases); the later of the two wins when both are complete.
#include "outside/Heskel280/UModulForm.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QAction;
class TQorDatabase;
class TQorGridView;
class TServSQL2;
struct TGridCellDrawInfo;

namespace UTranslate {

inline constexpr char kAutoTextNr[] = "Text0_AutoTextNr";
inline constexpr char kDeleted[] = "*DELETED*";

// The mode and number parts of a Text0_AutoTextNr value: everything up to the first "|"
// (the time stamp) is dropped; of the rest the part before the next "|" is the mode and
// the part after it the number; where a "|" is missing, the whole rest stands for it.
struct TAutoTextNr
{
    QString ModeText;
    QString Nr;
    // The mode as index of the mode box: 0 for anything that is not 0, 1 or 2.
    int Mode() const;
};
TAutoTextNr SplitAutoTextNr(const QString& value);
// The value the window loads: the user's setting A unless both contain "|" and the
// remembered value B is greater as text (its time stamp is later).
QString ChooseAutoTextNr(const QString& a, const QString& b);
QString ComposeAutoTextNr(const QString& stamp, int mode, const QString& nr);
// The database's current time as "YYMMDDHHMMSS"; the local clock when the query fails.
QString AutoTextNrStamp(TQorDatabase* db);
// "Text0_AutoTextNr~" and the login's name.
QString UserSettingName(const QString& user);

// The two stored values. The setting is read only while the main connection is connected
// and, when `forLoad`, not for the logins root, postgres and the sync login. Read errors
// give empty values.
QString ReadUserSetting(bool forLoad);
QString ReadRemembered();
// What TextSettingsLoad reads.
TAutoTextNr LoadAutoTextNr();
// Writes the value when its mode and number differ from what either store holds; the
// setting only while connected. True when something was written.
bool SaveAutoTextNr(int mode, const QString& nr);

// "System.Text0.GetNextNr": the next free number after `textNr` and the next range mark.
struct TNextNr
{
    QVariant NextFreeNr;
    QVariant NextGroupMark;
    // The free number lies beyond the next range mark: the range's end was passed.
    bool PassedRangeEnd() const;
};
TNextNr GetNextNr(TQorDatabase& db, int textNr);
// Whether another text (not `nr`) has the same German text, ignoring case and blanks around.
bool DuplicateText(TQorDatabase& db, int nr, const QString& text);
// The number a double click on a user's row goes to: the highest text at or below LastNr.
int LastNrAtOrBelow(TQorDatabase& db, int lastNr);
// The number a double click on a range goes to: its highest used number; when there is
// none (or it is a mark) the start mark, else its first text, else the end mark.
int RangeTargetNr(TQorDatabase& db, const QVariant& startGroup, int startNr, int endNr, const QVariant& endGroup);

} // namespace UTranslate

class TFormTranslate : public TModulForm
{
    Q_OBJECT

public:
    explicit TFormTranslate(QObject* owner);
    ~TFormTranslate() override;

    // ---- components ----
    QTabWidget* PCMain = nullptr;
    QWidget* tsSmallText = nullptr;  // "Deutsch"
    QWidget* tsFullText = nullptr;   // "Alle Sprachen und Felder"
    QWidget* tsNumCircle = nullptr;  // "Nummernbereiche"
    TServSQL2* sqlSmallText = nullptr;
    TServSQL2* sqlText0 = nullptr;
    TServSQL2* sqlLastNr = nullptr;
    TServSQL2* sqlNumCircles = nullptr;
    TQorGridView* GridSmallText = nullptr;
    TQorGridView* GridText0 = nullptr;
    TQorGridView* GridLastNr = nullptr;
    TQorGridView* GridNumCircles = nullptr;
    QComboBox* cbTextNrMode = nullptr;
    QLineEdit* edLastTextNr = nullptr;
    QLineEdit* t_nr = nullptr;
    QLabel* lbLastNr = nullptr;
    QAction* btReload = nullptr;
    QAction* btSync = nullptr;
    QAction* btExport = nullptr;

    // ---- state ----
    int FAutoTextNr = -1;
    int FSavedTextNr = 0;
    bool FModified = false;
    bool FReloadSmallText = true;
    bool FReloadFullText = true;
    bool FReloadNumCircle = true;

    // Moves the visible page's text dataset to the highest t_nr from nr down to nr - 100;
    // nr <= 0 takes the number in edLastTextNr. True when a row was found.
    bool SelectLastNr(int nr);
    void TextSettingsLoad();
    void TextSettingsSave();
    // Shows a page (0 Deutsch, 1 Alle Sprachen und Felder, 2 Nummernbereiche) carrying the
    // current number over.
    void ShowPage(int index);
    // The dataset of the visible text page.
    TServSQL2* VisibleTextSet() const;
    void ReloadTexts();
    void SyncClick();
    void ExportClick();
    // Double click on the users' grid (users = true) or on the ranges grid.
    void GridNumCirclesDblClick(bool users);
    void cbTextNrModeChange();

    // Starts a module's entry point without parameters (TavrinCommon::StartLibraryProc);
    // tests put a spy here.
    static std::function<QWidget*(const QString& fileName, const QString& procName)> StartModule;

protected:
    void DoClose(TCloseAction& action) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PageChanging(int newIndex);
    int CurrentNumber() const;
    void LoadTextSet(TServSQL2* set, TQorGridView* grid);
    void BeforeEdit(TServSQL2* set);
    void BeforeInsertFull();
    void AfterInsert(TServSQL2* set, TQorGridView* grid);
    void BeforePost(TServSQL2* set);
    void AfterPost(TServSQL2* set, TQorGridView* grid);
    void BeforeDelete(TServSQL2* set);
    void AfterDelete(TServSQL2* set);
    void DrawSyncState(TGridCellDrawInfo& info, bool& done);
    bool LocateNr(TServSQL2* set, TQorGridView* grid, int nr);
    int m_page = -1;
    bool m_closingByUser = true;
};
