/*
 * Shows the permitted menu entries as a tree, starts the modules behind them and keeps track of
 * the forms they open. The constructor leaves the tree empty; ReloadMenu must run before anything
 * can be started, as it fills the menu, the set of permitted ids and the tree together. Activated
 * items and window messages go through OpenEntryReported to OpenEntry, links of context menus
 * through OpenModuleByClass, and both check the permitted ids. Opened forms are held as weak
 * pointers, which the screenshot and the closing of the window go through. Process-wide hooks
 * point to this window from its constructor to its destructor.
 */
#include "host/FormMainMenu.h"

#include "host/HostErrors.h"
#include "host/HostSession.h"
#include "Komponenten/Controls/QorDBControls.h"
#include "Komponenten/Controls/QorTileControl.h"
#include "Komponenten/QorMainMenu.h"
#include "Komponenten/USysModule.h"
#include "Komponenten/UQorRTL.WM_USER_CONST.h"
#include "outside/Fendril280/UUserRights.h"
#ifdef TAVRIN_HOST_WITH_BREVANT
#include "Komponenten/VirtKeyboardTryForm.h"
#endif
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Modules.h"
#include "outside/Heskel280/UModulFunctions.h"
#include "platform/core/Exception.h"
#include "platform/ui/EventBoundary.h"
#include "platform/ui/Form.h"
#include "platform/ui/PlainText.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace {

constexpr int kMenuIdRole = Qt::UserRole;
constexpr int kCloseAction = 5000;
// Rights of main-menu entries are interface rules of this form, the entry's id the component.
constexpr char kRightsForm[] = "TFormMainMenu";

// The three values are filled in by one call, so a "%2" inside a menu caption stays plain text.
QString entryDescription(const TMainMenuEntry& e)
{
    return QStringLiteral("\"%1\" (%2, %3)").arg(e.Text, e.Library, e.Proc);
}

} // namespace

TFormMainMenu::TFormMainMenu(THostSession& session, QWidget* parent)
    : TFormMainMenuAbstract(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("FormMainMenu"));
    setWindowTitle(QStringLiteral("TAVRIN ERP - %1").arg(session.Current().Describe()));
    resize(1100, 700);

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("TreeMainMenu"));
    m_tree->setHeaderHidden(true);
    m_tree->setMinimumWidth(320);
    ConnectGuarded(m_tree, &QTreeWidget::itemActivated, this,
                   [this](QTreeWidgetItem* item, int) { startFromTree(item); });

    auto* panel = new QWidget(this);
    auto* layout = new QVBoxLayout(panel);
    m_welcome = new QLabel(panel);
    m_welcome->setObjectName(QStringLiteral("LabelWelcome"));
    m_welcome->setWordWrap(true);
    // Formatted by us; the user, database and host names in it are escaped.
    m_welcome->setTextFormat(Qt::RichText);
    m_message = PlainText::NewLabel({}, panel);
    m_message->setObjectName(QStringLiteral("LabelMessage"));
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_welcome);
    layout->addWidget(m_message);
    layout->addStretch(1);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(m_tree);
    splitter->addWidget(panel);
    splitter->setStretchFactor(1, 1);
    setCentralWidget(splitter);

    buildMenuBar();

    const THostLogin& login = session.Current();
    // The login name stays if the user's name is empty or cannot be read; otherwise both are
    // shown, the login in brackets.
    QString userName = login.User;
    try {
        if (!CurrentUser().GetName().isEmpty())
            userName = CurrentUser().GetName() + QStringLiteral(" (") + login.User + QLatin1Char(')');
    } catch (...) {
        // The user's name is only decoration; the login name stands in.
    }
    m_welcome->setText(QStringLiteral("<h2>TAVRIN ERP</h2><p>Angemeldet als <b>%1</b> an der Datenbank <b>%2</b> "
                                      "(%3:%4).</p><p>Doppelklick oder Enter auf einen Menüpunkt startet ihn.</p>")
                           .arg(PlainText::Escaped(userName), PlainText::Escaped(login.Database), PlainText::Escaped(login.Host))
                           .arg(login.Port));
    statusBar()->showMessage(login.Describe());

    // Module links of context menus start modules by form class through this window.
    QorDBControls::DoStartModuleByClass = [this](const QString& className, const QStringList& params, TForm*,
                                                 QObject*) -> TForm* {
        return qobject_cast<TForm*>(OpenModuleByClass(className, params));
    };
    // The record menu of context menus is the module form "TMenuForm" of the main menu.
    TQorMenuItem::MenuFormClass = [this](QObject*) -> QObject* {
        return OpenModuleByClass(QStringLiteral("TMenuForm"), {});
    };
    m_startsModules = true;

    // Tiles on dashboard pages pick their pictures by index from the package's icon set.
    m_dashboardImages = new TImageList(this, 32, 32);
    // The pictures are copied in order, so an index into the icon set means the same picture here.
    // Without the system data module the list is shared empty.
    if (DMSys && DMSys->ImageListHot) {
        for (int i = 0; i < DMSys->ImageListHot->Count(); ++i)
            m_dashboardImages->Add(DMSys->ImageListHot->Image(i));
    }
    TQorTileControl::FDashBoardsImageList = m_dashboardImages;
}

TFormMainMenu::~TFormMainMenu()
{
    if (m_startsModules) {
        QorDBControls::DoStartModuleByClass = nullptr;
        TQorMenuItem::MenuFormClass = nullptr;
    }
    // Cleared only while it is still this window's list, so that a list set later by someone else
    // stays in place.
    if (TQorTileControl::FDashBoardsImageList == m_dashboardImages)
        TQorTileControl::FDashBoardsImageList = nullptr;
}

QWidget* TFormMainMenu::OpenModuleByClass(const QString& className, const QStringList& namesAndValues)
{
    // The lookup is given the permitted ids, yet its result is checked again below. A class known
    // only through a refused entry is thus reported and logged as a refusal, not as missing from
    // the menu.
    const TMainMenuEntry* e = m_menu.FindByFormClass(className, m_permitted);
    if (!e)
        throw Exception(QStringLiteral("Das Modul \"%1\" ist im Hauptmenü nicht eingetragen").arg(className));
    if (!m_permitted.contains(e->Id)) {
        const QString refusal = QStringLiteral("Keine Berechtigung für das Modul \"%1\" (Menüpunkt \"%2\")").arg(className, e->Text);
        TDM1::LogEvent(refusal + QStringLiteral(" (") + m_session.Current().User + u')', true);
        throw Exception(refusal);
    }
    const QStringList params = TMainMenuTree::ModuleParams(*e, namesAndValues);
    TDM1::LogEvent(QStringLiteral("Modul %1 (Menüpunkt %2) Parameter: %3").arg(className).arg(e->Id).arg(params.join(QStringLiteral("; "))));
    QWidget* form = TavrinCommon::StartLibraryProcList(e->Library, e->Proc, params);
    if (form) {
        // The pointer turns null when the form is deleted, but its place in the list remains. Code
        // that walks the list must test each one.
        m_forms << QPointer<QWidget>(form);
        TDM1::LogEvent(QStringLiteral("Modul %1 gestartet: %2").arg(className, form->objectName()));
    }
    return form;
}

void TFormMainMenu::buildMenuBar()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&Datei"));
    QAction* reload = file->addAction(QStringLiteral("Hauptmenü neu laden"));
    reload->setShortcut(QKeySequence::Refresh);
    // A failed reload is shown on the window, and the menu loaded before stays usable.
    ConnectGuarded(reload, &QAction::triggered, this, [this](bool) {
        try {
            ReloadMenu();
        } catch (...) {
            showMessage(HostErrors::CurrentMessage(), true);
        }
    });
    QAction* quit = file->addAction(QStringLiteral("Beenden"));
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, this, &QWidget::close);
#ifdef TAVRIN_HOST_WITH_BREVANT
    QMenu* extras = menuBar()->addMenu(QStringLiteral("&Extras"));
    QAction* keyboard = extras->addAction(QStringLiteral("Bildschirmtastatur (Deutsch)"));
    ConnectGuarded(keyboard, &QAction::triggered, this, [this](bool) { OpenKeyboardReported(QStringLiteral("Deutsch")); });
#endif
}

QWidget* TFormMainMenu::OpenKeyboard(const QString& layoutName)
{
#ifdef TAVRIN_HOST_WITH_BREVANT
    // The form has no parent; its place in m_forms is what lets it close with the main window. If
    // its constructor raises, nothing is listed.
    auto* form = new TVirtKeyboardTryForm(layoutName);
    m_forms << QPointer<QWidget>(form);
    form->show();
    showMessage(QStringLiteral("Bildschirmtastatur: %1").arg(layoutName), false);
    return form;
#else
    throw Exception(QStringLiteral("Dieses Hauptprogramm hat keine Bildschirmtastatur (Layout \"%1\")").arg(layoutName));
#endif
}

// A silent cancel (EAbort) also returns false but leaves the last message as it was; other
// exceptions replace it with their text.
bool TFormMainMenu::OpenKeyboardReported(const QString& layoutName)
{
    try {
        OpenKeyboard(layoutName);
        return true;
    } catch (const EAbort&) {
        return false;
    } catch (...) {
        showMessage(HostErrors::CurrentMessage(), true);
        return false;
    }
}

void TFormMainMenu::ReloadMenu()
{
    // Loaded into a local first: if reading the menu or checking the rights raises, the old menu,
    // permissions and tree are still there and still match.
    TMainMenuTree menu = TMainMenuTree::Load(m_session.DataModule().GetQorDatabase());
    TUserRights& rights = CurrentRights();
    // Each rights id is asked as a component name of the form, so id 42 becomes "42". The same
    // read right decides whether an entry is shown and whether it starts.
    m_permitted = menu.Permitted([&rights](int rightsId) {
        return rights.CanDoGUIAction(QLatin1String(kRightsForm), QString::number(rightsId), atRead);
    });
    m_menu = std::move(menu);
    fillTree();
}

bool TFormMainMenu::Permitted(int menuId) const
{
    return m_permitted.contains(menuId);
}

void TFormMainMenu::fillTree()
{
    m_tree->clear();
    addItems(nullptr, 0);
    m_tree->expandAll();
}

void TFormMainMenu::addItems(QTreeWidgetItem* parentItem, int parentId)
{
    for (int id : m_menu.Children(parentId)) {
        // Skipping an entry also skips the recursion below it, so a permitted child of a refused
        // parent does not appear in the tree.
        if (!m_permitted.contains(id))
            continue;
        const TMainMenuEntry* e = m_menu.Find(id);
        auto* item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(m_tree);
        item->setText(0, e->Text);
        item->setData(0, kMenuIdRole, e->Id);
        // An entry with children looks like a folder even if it is not a node itself. OpenEntry
        // asks IsNode() alone, so such an entry can still start its module.
        const bool isNode = e->IsNode() || !m_menu.Children(id).isEmpty();
        item->setIcon(0, style()->standardIcon(isNode ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
        if (isNode) {
            QFont font = item->font(0);
            font.setBold(true);
            item->setFont(0, font);
        } else {
            item->setToolTip(0, PlainText::ToolTip(QStringLiteral("%1 / %2").arg(e->Library, e->Proc)));
        }
        addItems(item, id);
    }
}

// The checks run in a fixed order: unknown id, missing right, node, close action, then entries
// that cannot be started. The right comes before the rest, so even closing the window through the
// menu needs it.
QWidget* TFormMainMenu::OpenEntry(int menuId)
{
    const TMainMenuEntry* e = m_menu.Find(menuId);
    if (!e)
        throw Exception(QStringLiteral("Den Menüpunkt %1 gibt es im Hauptmenü nicht").arg(menuId));
    if (!m_permitted.contains(menuId)) {
        const QString refusal = QStringLiteral("Keine Berechtigung für den Menüpunkt \"%1\"").arg(e->Text);
        TDM1::LogEvent(refusal + QStringLiteral(" (") + m_session.Current().User + u')', true);
        throw Exception(refusal);
    }
    if (e->IsNode())
        return nullptr;
    // An entry without an action does not compare equal and goes on to the checks below. Forms
    // that refuse to close can keep the window open; the result is nullptr either way.
    if (e->Action == kCloseAction) {
        close();
        return nullptr;
    }
    if (e->LacksEntryPoint())
        throw Exception(QStringLiteral("Menüpunkt \"%1\": kein Einsprungpunkt angegeben").arg(e->Text));
    if (!e->StartsModule())
        throw Exception(QStringLiteral("Menüpunkt \"%1\": die Aktion %2 kann dieses Hauptprogramm nicht ausführen")
                            .arg(e->Text)
                            .arg(*e->Action));
    QWidget* form = nullptr;
    try {
        form = TavrinCommon::StartLibraryProcList(e->Library, e->Proc, e->Params);
    } catch (const EAbort&) {
        // Must be caught ahead of the general handler: wrapped in an Exception, the cancel would
        // reach the user as an error in OpenEntryReported.
        throw; // the module's silent cancel
    } catch (...) {
        // Whatever the module raised, the user learns which entry failed.
        throw Exception(QStringLiteral("Menüpunkt %1 kann nicht gestartet werden:\n%2")
                            .arg(entryDescription(*e), HostErrors::CurrentMessage()));
    }
    // No form is not a failure, since an entry may do its work without one; it is still reported
    // as started.
    if (form) {
        m_forms << QPointer<QWidget>(form);
        SetLastStartedForm(form);
        TDM1::LogEvent(QStringLiteral("Menüpunkt %1 gestartet: %2").arg(entryDescription(*e), form->objectName()));
    }
    showMessage(QStringLiteral("Gestartet: %1").arg(e->Text), false);
    return form;
}

bool TFormMainMenu::OpenEntryReported(const QString& idOrText)
{
    try {
        const TMainMenuEntry* e = m_menu.FindByIdOrText(idOrText);
        if (!e)
            throw Exception(QStringLiteral("Den Menüpunkt \"%1\" gibt es im Hauptmenü nicht").arg(idOrText));
        OpenEntry(e->Id);
        return true;
    } catch (const EAbort&) {
        return false;
    } catch (...) {
        showMessage(HostErrors::CurrentMessage(), true);
        return false;
    }
}

void TFormMainMenu::startFromTree(QTreeWidgetItem* item)
{
    if (item)
        OpenEntryReported(QString::number(item->data(0, kMenuIdRole).toInt()));
}

void TFormMainMenu::showMessage(const QString& text, bool isError)
{
    // An empty style sheet takes away the red of an earlier error.
    m_message->setStyleSheet(isError ? QStringLiteral("color: #b00020; font-weight: bold;") : QString());
    PlainText::Set(m_message, text);
    statusBar()->showMessage(text);
    if (isError)
        HostErrors::Report(text, this);
}

QString TFormMainMenu::LastMessage() const
{
    return m_message->text();
}

QList<QWidget*> TFormMainMenu::OpenedForms() const
{
    QList<QWidget*> forms;
    for (const QPointer<QWidget>& form : m_forms) {
        // A form that was closed but still exists is hidden, and so counts as no longer open.
        if (form && form->isVisible())
            forms << form.data();
    }
    return forms;
}

QImage TFormMainMenu::Screenshot()
{
    // The window the menu lies in (the main form when it holds the menu).
    QWidget* base = window();
    QImage image = base->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QPainter painter(&image);
    // Started forms are windows of their own; they are drawn where they would lie over the
    // main window, with a title strip, shifted inside when they lie elsewhere.
    int shift = 0;
    for (QWidget* form : OpenedForms()) {
        const QImage formImage = form->grab().toImage();
        const int titleHeight = 24;
        QPoint at = form->geometry().topLeft() - base->geometry().topLeft();
        // A form is moved if its title strip would be cut off at the top, or if less than 40
        // pixels would remain inside at the right or bottom. With a tree 320 wide it goes to (200,
        // 80).
        if (at.x() < 0 || at.y() < titleHeight || at.x() + 40 > image.width() || at.y() + 40 > image.height())
            at = QPoint(m_tree->width() / 2 + 40, 80);
        // Each further form is moved 30 pixels more, by 0, 30, 60 and so on, so that forms in the
        // same place do not hide each other.
        at += QPoint(shift, shift);
        shift += 30;
        // One pixel of border all round plus the title strip: a 400 x 300 form at (250, 200) gets
        // a frame at (249, 175) of 402 x 326.
        const QRect frame(at.x() - 1, at.y() - titleHeight - 1, formImage.width() + 2, formImage.height() + titleHeight + 2);
        painter.fillRect(frame, QColor(0x33, 0x55, 0x88));
        painter.setPen(Qt::white);
        painter.drawText(QRect(at.x() + 6, at.y() - titleHeight, formImage.width() - 12, titleHeight),
                         Qt::AlignVCenter | Qt::AlignLeft, form->windowTitle());
        painter.drawImage(at, formImage);
    }
    return image;
}

bool TFormMainMenu::event(QEvent* event)
{
    if (TMessageEvent* message = Messages::AsMessage(event); message && message->Msg() == WM_START_MAINMENU) {
        OpenEntryReported(QString::number(message->WParam));
        // Set even if the entry could not be started: the error has been reported here, and the
        // sender learns only that the message was handled.
        message->Result = 1;
        return true;
    }
    return TFormMainMenuAbstract::event(event);
}

void TFormMainMenu::closeEvent(QCloseEvent* event)
{
    // Module forms have no owner: they go with the main window. Each is asked; one that
    // refuses (unsaved data) keeps the main window open, so it is never left orphaned.
    for (const QPointer<QWidget>& form : std::as_const(m_forms)) {
        // Closing stops at the first refusal. If the second of three forms refuses, the first is
        // already closed and the third has not been asked.
        if (form && form->isVisible() && !form->close()) {
            showMessage(QStringLiteral("Das Formular \"%1\" lässt sich nicht schließen; das Hauptfenster bleibt offen.")
                            .arg(form->windowTitle()),
                        false);
            event->ignore();
            return;
        }
    }
    event->accept();
    TFormMainMenuAbstract::closeEvent(event);
}

QWidget* TFormMainMenu::StartCurrentEntry()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item)
        return nullptr;
    const int id = item->data(0, kMenuIdRole).toInt();
    // The dataset is moved to the entry before the start, so that it and the tree agree while the
    // module opens.
    SqlMainMenu()->LocateMenuId(id);
    return OpenEntry(id);
}

bool TFormMainMenu::LocateMenuId(int mmId)
{
    // The tree is searched even if the dataset lacks the entry. True needs both: an entry hidden
    // for lack of rights gives false although the dataset has moved to it.
    const bool inDataset = TFormMainMenuAbstract::LocateMenuId(mmId);
    QTreeWidgetItemIterator it(m_tree);
    for (; *it; ++it) {
        if ((*it)->data(0, kMenuIdRole).toInt() == mmId) {
            m_tree->setCurrentItem(*it);
            return inDataset;
        }
    }
    return false;
}

void TFormMainMenu::EditCurrentEntry()
{
    // The editor belongs to the system module; an open editor is brought up.
    UModulFunctions::StartModule(QStringLiteral("Halvek.M"), QStringLiteral("DOFORMEDITMAINMENU"),
                                 QStringLiteral("TFormMainMenuEdit"), {});
}
