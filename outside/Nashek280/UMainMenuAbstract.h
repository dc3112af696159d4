#pragma once
#include "Nashek280Export.h"
// The host's main form and its main-menu window, as the system module reaches them.
//
// HauptFormAbstract: the application's main form; it holds the main-menu window and knows
// the log window while that exists (the field is cleared when the window goes).
// TFormMainMenuAbstract: the main-menu window: the menu dataset with its current entry, the
// tree, the start of the current entry, the form the last start opened, the editor of the
// menu (virtual) and the mark that the editor is open.
// TQorMainMenuSql: the menu dataset (table `mainmenu`), with the entry's picture.
#include "outside/Gorvath280/QorQuery.h"

#include <QMainWindow>
#include <QPointer>

class QTreeWidget;
class TExecLogFormAbstract;
class TFormMainMenuAbstract;

class NASHEK280_EXPORT TQorMainMenuSql : public TQorQuery2
{
    Q_OBJECT

public:
    explicit TQorMainMenuSql(QObject* owner = nullptr);

    // The statement of the menu: every row of `mainmenu` in tree order.
    static const QString MenuSQL;
    // Largest picture file SetIcon takes.
    static constexpr qint64 MaxIconBytes = 1024 * 1024;

    // The current entry's id (0 when there is none).
    int CurrentMenuId() const;
    // Makes the entry current; false when there is no such entry.
    bool LocateMenuId(int mmId);
    // Reads the rows again and keeps the current entry when it still exists.
    void RefreshKeepingEntry();

    // The picture of the current entry from a picture file (a regular file the image
    // readers understand, at most MaxIconBytes); raises naming the file otherwise.
    void SetIcon(const QString& fileName);
    // Removes the current entry's picture.
    void DeleteIcon();

private:
    int RequireCurrent(const char* action) const;
};

class NASHEK280_EXPORT TFormMainMenuAbstract : public QMainWindow
{
    Q_OBJECT

public:
    explicit TFormMainMenuAbstract(QWidget* parent = nullptr);
    ~TFormMainMenuAbstract() override;

    // The menu dataset (opened on first use on the session's main connection).
    TQorMainMenuSql* SqlMainMenu();
    // Makes the entry current in the dataset and in the tree; false when it is not there.
    virtual bool LocateMenuId(int mmId);
    // Reads the menu again (dataset and tree).
    virtual void RefreshMenu();
    // The tree of the menu.
    virtual QTreeWidget* MenuTree() const = 0;
    // Starts the current entry; returns the form it opened (also kept as LastStartedForm).
    virtual QWidget* StartCurrentEntry() = 0;
    QWidget* LastStartedForm() const { return m_lastStarted; }
    // Opens the menu editor on the current entry.
    virtual void EditCurrentEntry() = 0;
    // Set while the menu editor is open.
    bool EditorOpen() const { return m_editorOpen; }
    void SetEditorOpen(bool open) { m_editorOpen = open; }

protected:
    void SetLastStartedForm(QWidget* form) { m_lastStarted = form; }

private:
    TQorMainMenuSql* m_sql = nullptr;
    QPointer<QWidget> m_lastStarted;
    bool m_editorOpen = false;
};

class NASHEK280_EXPORT HauptFormAbstract : public QMainWindow
{
    Q_OBJECT

public:
    explicit HauptFormAbstract(QWidget* parent = nullptr);
    ~HauptFormAbstract() override;

    // The application's main form when it is one, else nullptr.
    static HauptFormAbstract* Instance();

    TFormMainMenuAbstract* MainMenuForm() const { return m_mainMenu; }
    void SetMainMenuForm(TFormMainMenuAbstract* form) { m_mainMenu = form; }
    // The log window while it exists (cleared when it goes).
    TExecLogFormAbstract* LogForm() const;
    void SetLogForm(TExecLogFormAbstract* form);

private:
    QPointer<TFormMainMenuAbstract> m_mainMenu;
    QPointer<QObject> m_logForm;
};
