#pragma once
// The host's main window: the main menu from the table `mainmenu` as a tree, the login in
// the status bar, and the start of the entry the user picks (double click, Enter, or the
// window message WM_START_MAINMENU with the menu id, which dashboard tiles send). Only the
// entries the user's rights permit are shown, and only they can be started.
#include "host/MainMenuTree.h"
#include "outside/Nashek280/UMainMenuAbstract.h"

#include <QImage>
#include <QList>
#include <QPointer>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class THostSession;
class TImageList;

class TFormMainMenu : public TFormMainMenuAbstract
{
    Q_OBJECT

public:
    explicit TFormMainMenu(THostSession& session, QWidget* parent = nullptr);
    ~TFormMainMenu() override;

    // Reads the menu again from the database and rebuilds the tree; raises on failure.
    void ReloadMenu();
    const TMainMenuTree& Menu() const { return m_menu; }
    // Whether the user's rights let the entry be seen and started.
    bool Permitted(int menuId) const;
    QTreeWidget* Tree() const { return m_tree; }
    QTreeWidget* MenuTree() const override { return m_tree; }
    // The entry of the tree's current item; when the item is an entry that starts
    // something, starts it (nullptr otherwise).
    QWidget* StartCurrentEntry() override;
    // Makes the entry current in the dataset and the tree.
    bool LocateMenuId(int mmId) override;
    // Opens the menu editor of the system module on the current entry.
    void EditCurrentEntry() override;

    // Starts the entry and returns the form it opened (nullptr for a node or an entry
    // without form); raises an exception naming the entry when it cannot be started.
    QWidget* OpenEntry(int menuId);
    // Opens the module whose main-menu entry names the form class, with the start
    // parameters (alternating name and value) added to the entry's lines. Only a class that
    // an entry the user may start names is opened; anything else raises. Links of the
    // context menu start modules this way while this window exists.
    QWidget* OpenModuleByClass(const QString& className, const QStringList& namesAndValues);
    // As OpenEntry, for an id or a caption; reports errors instead of raising them and
    // keeps the last message on the window. False on error.
    bool OpenEntryReported(const QString& idOrText);
    QString LastMessage() const;

    // Opens the window to try the on-screen keyboard with that layout of the table of
    // layouts; raises when the layout cannot be loaded.
    QWidget* OpenKeyboard(const QString& layoutName);
    // As OpenKeyboard, reporting errors instead of raising them. False on error.
    bool OpenKeyboardReported(const QString& layoutName);

    // The forms started from this window that are still open.
    QList<QWidget*> OpenedForms() const;

    // The window as a person sees it: the main window with the started forms drawn on top.
    QImage Screenshot();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenuBar();
    void fillTree();
    void addItems(QTreeWidgetItem* parentItem, int parentId);
    void startFromTree(QTreeWidgetItem* item);
    void showMessage(const QString& text, bool isError);

    THostSession& m_session;
    TMainMenuTree m_menu;
    QTreeWidget* m_tree = nullptr;
    QLabel* m_welcome = nullptr;
    QLabel* m_message = nullptr;
    QSet<int> m_permitted;
    QList<QPointer<QWidget>> m_forms;
    bool m_startsModules = false;
    // The dashboard pictures tiles show, shared through TQorTileControl while this window lives.
    TImageList* m_dashboardImages = nullptr;
};
