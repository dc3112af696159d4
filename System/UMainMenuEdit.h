#pragma once
// The main-menu editor: the window TFormMainMenuEdit over the host's menu table mainmenu,
// the action codes and which fields each action uses, and the rights of an entry edited
// through the host program's export EditMenuBerech.
//
// The menu decides which module files every client loads, so posting, deleting, icons
// and rights need administrator rights; other logins see the menu read-only.
#include "outside/Heskel280/UModulForm.h"

#include <QString>
#include <QVariant>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QTabBar;
class QTimer;
class TQorGridView;
class TServSQL2;
struct TGridCellDrawInfo;

namespace UMainMenuEdit {

inline constexpr char kDeleted[] = "DELETED";

// The texts of one action code (the list caption and the four labels of the detail panel).
struct TActionInfo
{
    QString ListCaption; // empty for a code outside the list
    QString Action;
    QString Sql;
    QString Proc;
    QString Options;
    bool Unknown = false; // the raw mm_action column is shown
};
// Null counts as 0 for the labels (its list caption is "menu").
TActionInfo ActionInfo(const QVariant& action);
// The look-up list of actions (id, caption), Null first.
QString ActionsStatement();
// Whether the action does not use the field (only mm_sql, mm_macro, mm_config,
// mm_library, mm_proc and mm_formclassname depend on the action; Null counts as 0).
bool FieldNotUsed(const QString& fieldName, const QVariant& action);
// Whether the column may be edited on a row: used by the action, or still filled.
bool ColumnEditable(const QString& fieldName, const QVariant& action, const QVariant& value);
// Before a post: a row without action that names a procedure gets action 0; a row with
// action 0 and no procedure becomes a menu node (Null).
QVariant NormalizedAction(const QVariant& action, const QVariant& proc);
// mm_library must be a bare file name (no folder, no drive); raises a clear error otherwise.
void CheckLibraryName(const QVariant& library);
// Whether a row is a menu node (action 0 or Null and no procedure).
bool IsNode(const QVariant& action, const QVariant& proc);

// The host's export "EditMenuBerech" (argument mm_id), looked up once in the running
// program; the look-up is replaceable for tests. Raises the critical error
// "Export \"EditMenuBerech\" not found" when the program has none.
using TEditMenuBerech = void (*)(int mmId);
extern std::function<TEditMenuBerech()> LookupEditMenuBerech;
void EditMenuBerech(int mmId);
// Forgets the looked-up address (tests).
void ResetEditMenuBerech();

} // namespace UMainMenuEdit

class TDataSource;
class TQorMainMenuSql;
class TFormMainMenuAbstract;
class QMenu;
class QAction;

class TFormMainMenuEdit : public TModulForm
{
    Q_OBJECT

public:
    explicit TFormMainMenuEdit(QObject* owner);
    ~TFormMainMenuEdit() override;

    TQorMainMenuSql* SqlMainMenu = nullptr;
    TDataSource* DsMainMenu = nullptr;
    TQorGridView* GridMainMenuCX = nullptr;
    QLabel* lbAction = nullptr;
    QLabel* lbSql = nullptr;
    QLabel* lbProc = nullptr;
    QLabel* lbOptions = nullptr;
    QTabBar* TabMemo = nullptr;    // "SQL", "Config", "Macro"
    QPlainTextEdit* mm_sql = nullptr; // shows the field of the chosen tab
    QTimer* SyncTimer = nullptr;
    QMenu* PopupMainMenu = nullptr;
    QAction* miSetIcon = nullptr;
    QAction* miDeleteIcon = nullptr;
    QAction* miRights = nullptr;

    // The parent of the next inserted row (invalid while a row is edited).
    QVariant FCurrentParent;

    // The field the memo shows for the chosen tab.
    QString MemoField() const;
    // Whether a column of the current row may be edited.
    bool ColumnEditable(const QString& fieldName) const;
    // The after-scroll step: labels, editable columns, tab images, memo.
    void AfterScroll(bool fromDataSet = true);
    // Moves the host's menu to the editor's entry.
    void SyncTimerTimer();
    // Reads the menu again, the host's too.
    void RefreshMenu();
    void SetIconClick(const QString& fileName);
    void DeleteIconClick();
    void RightsClick();
    // Double click on the memo: the SQL editor on the field.
    void MemoDblClick();
    // The host's main-menu window (nullptr without one).
    static TFormMainMenuAbstract* HostMenu();
    // Whether the login may change the menu.
    static bool MayEdit();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void DoDestroy() override;

private:
    void BuildGrid();
    void BeforeInsert();
    void AfterInsert();
    void BeforeEdit();
    void BeforePost();
    void AfterPost();
    void BeforeDelete();
    void DrawCell(TGridCellDrawInfo& info, bool& done);
    void ShowMemo();
    QVariant Value(const QString& field) const;
    bool m_afterScrollOn = false;
    bool m_inserted = false;
};
