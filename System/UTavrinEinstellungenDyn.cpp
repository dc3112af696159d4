/*
 * Builds a settings form at run time from the items that TDynSettings delivers. CreateTree makes
 * the tree nodes and their pages; the first focus on a menu item runs CreateChilds, which lets
 * CreateItem build the controls, Register record them and Place put them into the layout. Edits
 * arrive in SettingOnChange, which marks the shared component records, and are saved by the button
 * or on leaving a page. Parts find each other by object name, such as LayoutGroup_ plus the item
 * ID, so parents must exist before their children and the names must not change.
 */
#include "System/UTavrinEinstellungenDyn.h"

#include "Komponenten/Controls/QorControls.BitButtons.h"
#include "Komponenten/Controls/QorControls.Labels.h"
#include "Komponenten/Controls/QorControls.Memo.h"
#include "Komponenten/Controls/QorControls.PageControl.h"
#include "Komponenten/Controls/QorControls.Panels.h"
#include "Komponenten/Controls/QorGridView.h"
#include "Komponenten/Controls/QorTreeList.h"
#include "Komponenten/ULoadForm.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "System/LExportsHalvek.h"
#include "outside/Calbrek280/UAdk.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/GorvathUtils.h"
#include "outside/Gorvath280/TavrinCommon.DynSettings.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "outside/Heskel280/UF2Form.h"
#include "outside/Heskel280/UFrameDBNav.h"
#include "outside/Heskel280/UTranslationCombo.h"
#include "platform/core/Exception.h"
#include "platform/grid/TreeListNode.h"
#include "platform/ui/EventBoundary.h"
#include "platform/widgets/LayoutControl.h"

#include <QAction>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QMenu>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <map>

// Shared by all instances of the form. If it is set, OpenHelpKeyword hands the keyword to it
// instead of opening an address itself.
std::function<void(const QString& keyword)> TFormEinstellungenDyn::HelpHandler;

namespace {

QString ErrorText(const std::exception& e)
{
    if (const auto* ex = dynamic_cast<const Exception*>(&e))
        return ex->Message();
    return QString::fromLocal8Bit(e.what());
}

// An empty name and "?" both mean that the item is not bound to a setting. Such a control is built
// but not registered, and its layout item is disabled.
bool HasSettingsName(const TItem& item)
{
    return !item.SettingsName.isEmpty() && item.SettingsName != QLatin1String("?");
}

// The map is a local static, so it exists as soon as the first caller needs it. Registrations that
// run during static initialisation thus do not depend on the order of the translation units.
std::map<QString, UTavrinEinstellungenDyn::TFrameFactory>& FrameRegistry()
{
    static std::map<QString, UTavrinEinstellungenDyn::TFrameFactory> registry;
    return registry;
}

} // namespace

namespace UTavrinEinstellungenDyn {

// The key is stored in lower case, because CreateItem searches for it that way. A second
// registration under the same name replaces the first.
void RegisterFrameClass(const QString& qualifiedName, TFrameFactory factory)
{
    FrameRegistry()[qualifiedName.toLower()] = std::move(factory);
}

// Returns the lower-case keys in sorted order, not the spelling used at registration.
QStringList RegisteredFrameClasses()
{
    QStringList names;
    for (const auto& entry : FrameRegistry())
        names << entry.first;
    return names;
}

} // namespace UTavrinEinstellungenDyn

// ------------------------------------------------------------------------------ form

TFormEinstellungenDyn::TFormEinstellungenDyn(QObject* owner)
    : TModulForm(owner)
{
    setObjectName(QStringLiteral("FormEinstellungenDyn"));
    ToolButtonAuditLog = ToolBar()->addAction(TavrinCommon::makeText(29746, QStringLiteral("Änderungsprotokoll")));
    ToolButtonAuditLog->setObjectName(QStringLiteral("ToolButtonAuditLog"));
    ConnectGuarded(ToolButtonAuditLog, &QAction::triggered, this, [this] { ToolButtonAuditLogMouseDown(); });

    QorSplitter1 = new QSplitter(Qt::Horizontal, ClientArea());
    QorSplitter1->setObjectName(QStringLiteral("QorSplitter1"));
    ClientLayout()->addWidget(QorSplitter1);

    mTree = new TQorTreeView2(QorSplitter1);
    mTree->setObjectName(QStringLiteral("mTree"));
    mTree->setFont(QFont(QStringLiteral("Arial")));
    mTree->resize(348, mTree->height());
    TTreeListOptions& opt = mTree->Options();
    opt.Editing = false;
    opt.GridLines = true;
    opt.ShowIndicator = true;
    opt.CaseInsensitive = true;
    opt.MultiSelect = false;
    mTree->OptionsChanged();
    // The order of the entries fixes the column numbers that the col constants address, so a new
    // column belongs at the end.
    const char* const columns[][2] = {{"mtcTitle", "Title"}, {"mtcPageIndex", "PageIndex"}, {"mtcItemID", "ItemID"}, {"id", "AbsIdx"}};
    for (const auto& c : columns) {
        TGridColumn& col = mTree->CreateColumn();
        col.Name = QString::fromLatin1(c[0]);
        col.Caption = QString::fromLatin1(c[1]);
        // Without sorting the nodes keep the order in which CreateTree adds them, which the
        // absolute indices of NodeAt and AbsoluteIndexOf are counted by.
        col.Sortable = false;
    }
    mTree->ItemsChanged();
    mTree->SetSortColumn(-1);
    mTree->setRootIsDecorated(false);

    QorStandardPanel1 = new TQorStandardPanel(QorSplitter1);
    QorStandardPanel1->setObjectName(QStringLiteral("QorStandardPanel1"));
    QorStandardPanel1->setMinimumWidth(360);
    auto* right = new QVBoxLayout(QorStandardPanel1);
    right->setContentsMargins(0, 0, 0, 0);
    mPages = new TQorPageControl2(QorStandardPanel1);
    mPages->setObjectName(QStringLiteral("mPages"));
    right->addWidget(mPages, 1);
    mLog = new TQorMemo(QorStandardPanel1);
    mLog->setObjectName(QStringLiteral("mLog"));
    mLog->setFixedHeight(151);
    mLog->setReadOnly(true);
    right->addWidget(mLog);
    pSave = new QWidget(QorStandardPanel1);
    pSave->setObjectName(QStringLiteral("pSave"));
    pSave->setFixedHeight(43);
    // The mouse gesture on the button bar is picked up in eventFilter, as a plain QWidget offers
    // no signal for it.
    pSave->installEventFilter(this);
    auto* buttons = new QHBoxLayout(pSave);
    btLayoutStructure = new TQorButton(pSave);
    btLayoutStructure->setObjectName(QStringLiteral("btLayoutStructure"));
    btLayoutStructure->setText(TavrinCommon::makeText(26606, QStringLiteral("Layoutstruktur")));
    buttons->addWidget(btLayoutStructure);
    buttons->addStretch(1);
    btSave = new TQorButton(pSave);
    btSave->setObjectName(QStringLiteral("btSave"));
    btSave->setText(TavrinCommon::makeText(17266, QStringLiteral("Speichern")));
    buttons->addWidget(btSave);
    btExit = new TQorButton(pSave);
    btExit->setObjectName(QStringLiteral("btExit"));
    btExit->setText(TavrinCommon::makeText(10154, QStringLiteral("Schließen")));
    buttons->addWidget(btExit);
    right->addWidget(pSave);
    QorSplitter1->setSizes({348, 600});

    ConnectGuarded(btSave, &QPushButton::clicked, this, [this] { btSaveClick(); });
    ConnectGuarded(btExit, &QPushButton::clicked, this, [this] { btExitClick(); });
    ConnectGuarded(btLayoutStructure, &QPushButton::clicked, this, [this] { ShowLayoutStructure(); });

    ADK1 = new TADK(this);
    ADK1->setObjectName(QStringLiteral("ADK1"));
    ADK11 = new TADK1(this);
    ADK11->setObjectName(QStringLiteral("ADK11"));
    ADK11->SetParentLink(ADK1);

    // Colours the rows during painting. The callback can run before CreateTree, while Settings is
    // still null, and it must not let an exception escape into the paint event.
    mTree->OnCustomDrawCell = [this](TTreeList& tree, TGridCellDrawInfo& info, bool& done) {
        (void)done;
        try {
            const QModelIndex at = tree.indexAt(info.Bounds.center());
            if (!at.isValid())
                return;
            // The children hang on the first column, so the cell's index is moved there before it
            // is asked for children or compared with the focused row.
            const QModelIndex first = at.sibling(at.row(), 0);
            const bool focused = tree.currentIndex().isValid() && tree.currentIndex().sibling(tree.currentIndex().row(), 0) == first;
            TItemTypes type = itUndefined;
            if (Settings) {
                const int pos = Settings->ItemPosByID(at.sibling(at.row(), colItemId).data(Qt::EditRole).toInt());
                if (pos >= 0)
                    type = Settings->Item(pos).iType;
            }
            // Without a colour the brush stays as the tree has set it, which is the case for rows
            // without children.
            if (const auto color = NodeBrushColor(tree.model()->hasChildren(first), focused, type))
                info.BrushColor = *color;
        } catch (const std::exception& e) {
            TavrinUtils::RaiseWarning(QStringLiteral("TFormEinstellungenDyn.mTreeCustomDrawDataCell: ") + ErrorText(e));
        }
    };

    // Has to come last, since it uses the tree, the pages, the log, the buttons and ADK1 created
    // above.
    FormCreate();
}

TFormEinstellungenDyn::~TFormEinstellungenDyn() = default;

// Sets the state before any data is there. The tabs are hidden because the tree chooses the page,
// and the log stays hidden until AddLog writes the first line.
void TFormEinstellungenDyn::FormCreate()
{
    mPages->SetHideTabs(true);
    mLog->hide();
    setWindowTitle(TavrinCommon::makeText(26060, QStringLiteral("*")));
    // Save is switched per item in mTreeFocusedNodeChanged; the exit button is released by the
    // entry function once the form is built and shown.
    btSave->setEnabled(false);
    btExit->setEnabled(false);
    // The page index and item ID columns and the layout button help with maintaining the
    // definitions and are shown on development systems and to administrators only.
    const bool developer = UQorRtl::Utils::IsDevelopSystem() || CurrentRights().GetIsAdmin();
    mTree->Column(colPageIndex).Visible = developer;
    mTree->Column(colItemId).Visible = developer;
    mTree->ItemsChanged();
    btLayoutStructure->setVisible(developer);
    // The address "#" is a seed row: found, nothing is written.
    if (!ADK1->SearchAddr(QStringLiteral("#")))
        ADK1->AppendAddr(QStringLiteral("#"));
}

// Decides who gets messages about unknown property paths, missing components and failed
// conversions in the configuration lines. For other users the line is simply without effect.
bool TFormEinstellungenDyn::MayShowAdmin() const
{
    return UQorRtl::Utils::IsDevelopSystem() || CurrentRights().GetIsAdmin();
}

// Decides who gets messages about property types the lines cannot set and about list or hint lines
// on an unsuitable control.
bool TFormEinstellungenDyn::MayShowSuperAdmin() const
{
    return UQorRtl::Utils::IsDevelopSystem() || CurrentRights().GetSuperAdmin();
}

void TFormEinstellungenDyn::AddLog(const QString& line)
{
    mLog->appendPlainText(line);
    mLog->show();
}

// ------------------------------------------------------------------------------ tree

TTreeListNode* TFormEinstellungenDyn::NodeAt(int absoluteIndex) const
{
    // The absolute index is the zero-based position in the walk from FirstNode through GetNext. A
    // negative index gives null, so the -1 of GetParentItemNum can be passed in directly. The walk
    // starts anew on each call.
    if (absoluteIndex < 0)
        return nullptr;
    int i = 0;
    for (TTreeListNode* n = mTree->FirstNode(); n; n = n->GetNext(), ++i) {
        if (i == absoluteIndex)
            return n;
    }
    return nullptr;
}

// The reverse of NodeAt; a node that is not in the tree gives -1.
int TFormEinstellungenDyn::AbsoluteIndexOf(const TTreeListNode* node) const
{
    int i = 0;
    for (TTreeListNode* n = mTree->FirstNode(); n; n = n->GetNext(), ++i) {
        if (n == node)
            return i;
    }
    return -1;
}

// False if there is no such node or the tree refuses the focus. A successful change of focus also
// runs mTreeFocusedNodeChanged and so may build a page.
bool TFormEinstellungenDyn::FocusNodeAt(int absoluteIndex)
{
    TTreeListNode* node = NodeAt(absoluteIndex);
    return node && mTree->SetFocusedNode(node);
}

// Focus takes precedence over the type: a focused group gets the dark tone, an unfocused one light
// green, and any other parent row light cyan. Rows without children get no colour.
std::optional<QColor> TFormEinstellungenDyn::NodeBrushColor(bool hasChildren, bool focused, TItemTypes type)
{
    if (!hasChildren)
        return std::nullopt;
    if (focused)
        return QColor(170, 153, 153);
    return type == itGroup ? QColor(221, 255, 221) : QColor(221, 255, 255);
}

// Loads the settings and creates the nodes for groups and menu items; the controls follow later,
// when a node is focused. FModulName must be set before, because it is passed to TDynSettings
// here.
void TFormEinstellungenDyn::CreateTree()
{
    TDM1::ScreenCursorSwitchToHoureGlass(true);
    mTree->BeginUpdate();
    // No focus handler while the nodes are added. Otherwise a focus change in the half-built tree
    // could already build pages and load settings.
    mTree->OnFocusedNodeChanged = nullptr;
    // Both counters live outside the try block so that the handler below can name the item at
    // which the work stopped.
    int pos = 0;
    int last = -1;
    try {
        Settings = std::make_unique<TDynSettings>(mTree, mPages, FModulName);
        if (Settings->ReadOnly()) {
            setWindowTitle(QStringLiteral("%1 (%2)").arg(windowTitle(), TavrinCommon::makeText(26729, QStringLiteral("nicht editierbar"))));
            btLayoutStructure->hide();
            btSave->hide();
        }
        last = Settings->ItemsCount() - 1;
        for (pos = 0; pos <= last; ++pos) {
            const TItem item = Settings->Item(pos);
            // The loop ends at the first group whose ID is not 5. With group 5, a menu item and
            // then group 9, the first two get nodes, and nothing from group 9 on does.
            if (item.iType == itGroup && item.ID != 5)
                break;
            // Other item types are left out here; CreateChilds builds them when their menu item is
            // focused.
            if (item.iType == itGroup || item.iType == itMenuItem)
                CreateItem(item);
        }
    } catch (const std::exception& e) {
        TItem item;
        // Settings is still null if its constructor threw; the message then shows an empty item.
        if (Settings && pos >= 0 && pos < Settings->ItemsCount())
            item = Settings->Item(pos);
        TavrinUtils::RaiseWarning(QStringLiteral("TFormEinstellungenDyn.CreateTree: ") + ErrorText(e) + u'\n'
                                  + QStringLiteral("(id: %1/%2): %3 ParentPos: %4, Verlinkung: %5")
                                        .arg(pos)
                                        .arg(last)
                                        .arg(item.Titel)
                                        .arg(item.ParentItemPos)
                                        .arg(item.ModulVerlinkung.Name));
    }
    mTree->FullExpand();
    // The handler is set only after the tree is built and expanded. It keeps the last node in
    // m_focused, because the tree reports the change without saying where the focus came from.
    mTree->OnFocusedNodeChanged = [this](TTreeList&) {
        TTreeListNode* previous = m_focused.data();
        TTreeListNode* node = mTree->FocusedNode();
        // Stored before the handler runs, so that a further focus change during its work already
        // sees the right previous node.
        m_focused = node;
        if (node != previous)
            EventBoundary::Run([&] { mTreeFocusedNodeChanged(previous, node); });
    };
    mTree->EndUpdate();
    TDM1::ScreenCursorSwitchToHoureGlass(false);
}

// Finds the node of a parent item by its ID and returns its absolute index. On -1, after the
// warning, CreateItem puts the menu item at the top level.
int TFormEinstellungenDyn::GetParentItemNum(int parentId)
{
    int i = 0;
    for (TTreeListNode* n = mTree->FirstNode(); n; n = n->GetNext(), ++i) {
        // A cell without a value converts to 0 and would match the parent ID 0; the null test
        // prevents that.
        if (n->Values(colItemId).toInt() == parentId && !n->Values(colItemId).isNull())
            return i;
    }
    TavrinUtils::RaiseWarning(
        QStringLiteral("TFormEinstellungenDyn.GetParentItemNum: \nItem[%1] hat keinen gültigen ParentMenuItem").arg(parentId));
    return -1;
}

// Returns the page for an item and creates it on the first request. A page holds a layout control
// whose root group carries the same number, for example Page_12, LayoutControl_12 and
// LayoutGroup_12. Failures give a warning and null, which callers must expect.
TQorTabSheet* TFormEinstellungenDyn::GetPage(int parentId, bool mainNodeOnly)
{
    try {
        const int m = Settings->MenuItemParent(parentId, mainNodeOnly);
        // -2 is the answer for an item without a menu item above it; no page may be created under
        // that number.
        if (m == -2) {
            TavrinUtils::RaiseWarning(
                QStringLiteral("TFormEinstellungenDyn.GetPage\nFehler: MenuItemParent(%1) ist nicht gefunden!").arg(parentId));
            return nullptr;
        }
        const QString name = QStringLiteral("Page_%1").arg(m);
        if (auto* page = mPages->findChild<TQorTabSheet*>(name, Qt::FindDirectChildrenOnly))
            return page;
        // Also covers sheets that the page control lists but that are not its direct children, so
        // that no second page with the same name is created.
        for (TKitTabSheet* sheet : mPages->Pages()) {
            if (sheet->objectName() == name)
                return qobject_cast<TQorTabSheet*>(sheet);
        }
        auto* page = new TQorTabSheet(mPages);
        page->setObjectName(name);
        page->SetCaption(name);
        page->setProperty("Tag", parentId);
        page->SetPageControl(mPages);
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* control = new TLayoutControl(page);
        control->setObjectName(QStringLiteral("LayoutControl_%1").arg(m));
        layout->addWidget(control);
        TLayoutGroup* root = control->Root();
        // This name is what ParentGroup and GetParentControl search for when controls are put
        // directly on the page.
        root->setObjectName(QStringLiteral("LayoutGroup_%1").arg(m));
        root->SetCaption(root->objectName() + QStringLiteral("_Root"));
        root->SetShowBorder(false);
        // Disabling the root group locks everything placed on the page at once.
        root->setEnabled(!Settings->ReadOnly());
        return page;
    } catch (const std::exception& e) {
        TavrinUtils::RaiseWarning(QStringLiteral("TFormEinstellungenDyn.GetPage: ") + ErrorText(e));
        return nullptr;
    }
}

// Finds a control of the form by name. A name without an underscore is completed with the number
// of the page: "LayoutGroup" on Page_12 becomes "LayoutGroup_12", and the page is created if
// necessary. A name with an underscore is searched as it is, without creating anything.
QObject* TFormEinstellungenDyn::GetParentControl(int parentId, const QString& name, const QString& modul)
{
    (void)modul;
    try {
        QString full = name;
        if (!full.contains(u'_')) {
            TQorTabSheet* page = GetPage(parentId, false);
            if (!page)
                return nullptr;
            const QString pageName = page->objectName();
            // The part is taken including the underscore: in "Page_12" it is found at 4, which
            // leaves "_12".
            full += pageName.mid(pageName.indexOf(u'_'));
        }
        return findChild<QObject*>(full);
    } catch (const std::exception& e) {
        TavrinUtils::RaiseWarning(QStringLiteral("TFormEinstellungenDyn.GetParentControl: ") + ErrorText(e));
        return nullptr;
    }
}

// Joins the object name and the title: "Item_Button_7" and "Print" give "Item_Button_7_(Print)".
// Without a title just the name remains.
QString TFormEinstellungenDyn::CreateCaption(const QString& name, const QString& title)
{
    return title.isEmpty() ? name : name + QStringLiteral("_(") + title + u')';
}

// Puts the setting's name and type in front of the hint that the configuration lines may have set.
// A blank hint adds no second line.
QString TFormEinstellungenDyn::CreateAutoHint(const TItem& item, const QString& zHint)
{
    // The first two characters of the type name are dropped, so a name such as itInteger would
    // appear as Integer.
    const QString typeName = item.SettingsType == itUnknown ? QStringLiteral("[undefiniert]")
                                                            : UDynSettings::ItemTypeName(item.SettingsType).mid(2);
    QString hint = QStringLiteral("< %1: %2 >").arg(item.SettingsName, typeName);
    if (!zHint.trimmed().isEmpty())
        hint += u'\n' + zHint.trimmed();
    return hint;
}

// ------------------------------------------------------------------------------ pages

void TFormEinstellungenDyn::CreateChilds(int menuItemId)
{
    // Builds the controls of one menu item. The root item is left out. Painting and layout are
    // suspended during the work and resumed after the try block, so this also happens after an
    // exception.
    if (!Settings || menuItemId == Settings->RootId())
        return;
    TLoadForm* progress = nullptr;
    bool drawingOff = false;
    // Guarded pointers, since a layout control might be deleted before EndUpdate is called on it.
    QList<QPointer<TLayoutControl>> frozen;
    try {
        const TItems children = Settings->items_load(menuItemId);
        const int maximum = int(children.size()) - 1;
        // Up to ten children are built without a progress window.
        if (children.size() > 10) {
            progress = new TLoadForm(this, false);
            progress->ProgressBar1->setMaximum(maximum);
            progress->ProgressText->show();
            progress->show();
        }
        mPages->setUpdatesEnabled(false);
        drawingOff = true;
        // The page's items are built out of sight and laid out once at the end.
        const int m = Settings->MenuItemParent(menuItemId, false);
        if (QWidget* page = m == -2 ? nullptr : mPages->findChild<QWidget*>(QStringLiteral("Page_%1").arg(m))) {
            for (TLayoutControl* control : page->findChildren<TLayoutControl*>()) {
                control->BeginUpdate();
                frozen.append(control);
            }
        }
        TDM1::ScreenCursorSwitchToHoureGlass(true);
        const int pos = Settings->ItemPosByID(menuItemId);
        if (pos < 0) {
            TavrinUtils::RaiseWarning(QStringLiteral("MenuItem mit id = %1 existiert nicht!").arg(menuItemId));
        } else {
            if (!Settings->Item(pos).Loaded) {
                // Marked before the children are built, so that a repeated focus change does not
                // build them a second time under the same names. The mark also stays if a child
                // fails.
                Settings->item_loaded_set(pos, true);
                if (TTreeListNode* focused = mTree->FocusedNode())
                    focused->ImageIndex = 1;
            }
            for (int i = 0; i < children.size(); ++i) {
                const TItem& child = children.at(i);
                // The record held by Settings takes precedence over the freshly loaded child; the
                // latter serves only if the ID is not found there.
                const int full = Settings->ItemPosByID(child.ID);
                const TItem item = full >= 0 ? Settings->Item(full) : child;
                if (progress) {
                    const QString text = QStringLiteral("Processing: %1 / %2 (%3)").arg(i + 1).arg(maximum).arg(item.Titel);
                    progress->ProgressBar1->setValue(qMin(i + 1, maximum));
                    progress->ProgressText->setText(text);
                    if (OnProgress)
                        OnProgress(text);
                }
                // CreateItem reports its own exceptions, so a faulty child does not prevent its
                // siblings from being built.
                CreateItem(item);
            }
        }
    } catch (const std::exception& e) {
        TavrinUtils::RaiseWarning(QStringLiteral("TFormEinstellungenDyn.CreateChilds: ") + ErrorText(e));
    }
    delete progress;
    TDM1::ScreenCursorSwitchToHoureGlass(false);
    // Each BeginUpdate above needs its EndUpdate, otherwise the layout would stay frozen.
    for (const QPointer<TLayoutControl>& control : frozen)
        if (control)
            control->EndUpdate();
    if (drawingOff) {
        mPages->setUpdatesEnabled(true);
        mPages->update();
    }
    StartQorComponent();
}

// Searches the group named after the parent ID, which may be the root of a page, the root of a tab
// sheet or a group box. The name contains an underscore, so no page is created; null makes Place
// hide the control.
TLayoutGroup* TFormEinstellungenDyn::ParentGroup(const TItem& item)
{
    return qobject_cast<TLayoutGroup*>(GetParentControl(item.ParentId, QStringLiteral("LayoutGroup_%1").arg(item.ParentId)));
}

// Creates the record through which the setting of a control is tracked. The records are keyed by
// object name, so the name must be set before this call and be unique; an equal name would replace
// the earlier record.
void TFormEinstellungenDyn::Register(QObject* control, const TItem& item, const QString& settingsName)
{
    TQorTabSheet* page = GetPage(item.ID, true);
    TComponentStatus st;
    st.PageIndex = page ? page->PageIndex() : -1;
    st.Component = control;
    st.SettingsName = settingsName;
    st.SettingsType = item.SettingsType;
    // Unchanged until the user edits it; only loaded records are ever saved.
    st.Changed = false;
    st.Loaded = false;
    Settings->Components().insert(control->objectName(), st);
}

// Puts a control into its layout group. With standard set it also does the caption, the
// configuration lines, the tooltip, the change handler and the read-only state. The other callers
// receive the layout item through placed, which may come back as null, and do these steps
// themselves.
void TFormEinstellungenDyn::Place(QWidget* control, const TItem& item, TLayoutGroup* group, bool standard, TLayoutItem** placed)
{
    TLayoutItem* li = nullptr;
    if (group) {
        li = group->CreateItem(control, QStringLiteral("Item_") + control->objectName());
    } else {
        // No parent: built, not placed, not shown.
        control->setParent(this);
        control->hide();
    }
    if (placed)
        *placed = li;
    if (!standard)
        return;
    if (li) {
        li->SetCaption(item.Titel);
        li->CaptionOptions()->SetAlignHorz(TLayoutCaptionOptions::taRightJustify);
        li->CaptionOptions()->SetVisible(true);
        li->SetTag(item.ID);
        // Set before the configuration lines, so a line with the "li" prefix can still change it.
        li->SetEnabled(HasSettingsName(item));
    }
    SetProperties(control, item.ID, li);
    // The current tooltip is the hint from the lines, if there was one; the order of these two
    // calls keeps it.
    control->setToolTip(CreateAutoHint(item, control->toolTip()));
    const bool readOnly = Settings->isReadOnly(item);
    // The handler is attached after the initial text and the lines have been applied, so that
    // neither counts as an edit by the user. The read-only state follows the lines too and
    // overrules them.
    auto onChange = [this](QObject* sender) { SettingOnChange(sender); };
    if (auto* e = qobject_cast<TQorCustomTextEdit*>(control)) {
        e->OnChange = onChange;
        if (readOnly)
            e->setReadOnly(true);
    } else if (auto* p = qobject_cast<TQorPickEditEx*>(control)) {
        p->OnChange = onChange;
        if (readOnly)
            p->setEnabled(false);
    } else if (auto* c = qobject_cast<TQorCheckBoxEx*>(control)) {
        c->OnChange = onChange;
        if (readOnly)
            c->SetReadOnly(true);
    } else if (auto* m = qobject_cast<TQorRecnoEnumComboBoxEx*>(control)) {
        m->OnChange = onChange;
        // Ticking an entry changes the box's model, so the model's signal is passed on to
        // OnChange. With the box as context the connection ends together with it.
        connect(m->model(), &QAbstractItemModel::dataChanged, m, [this, m] {
            EventBoundary::Run([&] {
                if (m->OnChange)
                    m->OnChange(m);
            });
        });
        if (readOnly)
            m->setEnabled(false);
    }
}

// Builds the tree node or control for one item, with object names made of the kind and the item
// ID. Exceptions are reported here and not passed on, so the loops in CreateTree and CreateChilds
// continue.
void TFormEinstellungenDyn::CreateItem(const TItem& item, const QString& modul)
{
    (void)modul;
    try {
        const bool hasName = HasSettingsName(item);
        const QString id = QString::number(item.ID);
        // Becomes part of the object name of edit fields: item 12 gives "intEdit_12", "strEdit_12"
        // or just "Edit_12".
        const QString prefix = item.SettingsType == itInteger ? QStringLiteral("int")
                               : item.SettingsType == itString ? QStringLiteral("str")
                                                               : QString();
        switch (item.iType) {
        case itGroup: {
            TTreeListNode* node = mTree->Add();
            node->SetValue(colTitle, item.Titel);
            node->ImageIndex = 3;
            // The page is created together with the node, since the node has to store its index;
            // -1 stands for no page.
            TQorTabSheet* page = GetPage(item.ID, false);
            node->SetValue(colPageIndex, page ? page->PageIndex() : -1);
            node->SetValue(colItemId, item.ID);
            break;
        }
        case itMenuItem: {
            TTreeListNode* parent = nullptr;
            // The parent's node must already exist, so the items have to list parents before their
            // children. ID 0 means top level.
            if (item.ParentId != 0)
                parent = NodeAt(GetParentItemNum(item.ParentId));
            TTreeListNode* node = parent ? parent->AddChild() : mTree->Add();
            node->SetValue(colTitle, item.Titel);
            node->ImageIndex = 0;
            TQorTabSheet* page = GetPage(item.ID, false);
            node->SetValue(colPageIndex, page ? page->PageIndex() : -1);
            node->SetValue(colItemId, item.ID);
            // Can be determined only after the node is in the tree, and is not updated later. A
            // node inserted further up would make the stored value outdated.
            node->SetValue(colAbsIdx, AbsoluteIndexOf(node));
            break;
        }
        case itTable: {
            TLayoutGroup* group = ParentGroup(item);
            auto* panel = new QWidget(this);
            panel->setObjectName(QStringLiteral("Table_") + id);
            panel->setFixedHeight(200);
            auto* layout = new QVBoxLayout(panel);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* nav = new TFrameDBNav(this, panel);
            nav->setObjectName(QStringLiteral("GridDBNav_") + id);
            layout->addWidget(nav);
            auto* grid = new TQorDBGridEx(panel);
            grid->setObjectName(QStringLiteral("Grid_") + id);
            // Must be set before the lines are applied, because ApplyDataSetLine gives the data
            // set to the navigator through this field.
            grid->DBNav = nav;
            layout->addWidget(grid, 1);
            auto* view = new TQorGridView(grid);
            view->setObjectName(QStringLiteral("View_") + id);
            view->Options().Editing = !Settings->isReadOnly(item);
            view->OptionsChanged();
            grid->AddView(view);
            TLayoutItem* li = nullptr;
            Place(panel, item, group, false, &li);
            if (li) {
                li->SetCaption(CreateCaption(li->objectName(), item.Titel));
                li->CaptionOptions()->SetVisible(false);
                li->SetTag(item.ID);
            }
            // The lines go to the view and not to the panel, since a data set line requires a
            // TQorGridView.
            SetProperties(view, item.ID, li);
            // Repeated after the lines, which may have changed the options. A title such as
            // "Codes_ReadOnly" also locks the table, regardless of the rights.
            if (Settings->isReadOnly(item) || item.Titel.toLower().contains(QStringLiteral("_readonly"))) {
                view->Options().Editing = false;
                view->OptionsChanged();
                nav->SetBtInsertVisible(false);
                nav->SetBtDeleteVisible(false);
            }
            break;
        }
        case itDBEdit: {
            auto* e = new TQorDBEditEx(this);
            e->setObjectName(prefix + QStringLiteral("DBEdit_") + id);
            if (hasName) {
                e->SettingsName = item.SettingsName;
                // A start value set before Place attaches OnChange, so it does not mark the
                // setting as changed.
                e->setText(QStringLiteral("0"));
                Register(e, item, item.SettingsName);
            } else {
                e->setText(QStringLiteral(" - undefiniert - "));
            }
            Place(e, item, ParentGroup(item), true, nullptr);
            break;
        }
        case itPickEdit: {
            auto* p = new TQorPickEditEx(this);
            p->setObjectName(QStringLiteral("PickEdit_") + id);
            if (hasName) {
                p->SettingsName = item.SettingsName;
                Register(p, item, item.SettingsName);
            } else {
                p->setEditable(true);
                p->setEditText(QStringLiteral("-undefiniert-"));
            }
            Place(p, item, ParentGroup(item), true, nullptr);
            break;
        }
        case itCheckBox: {
            auto* c = new TQorCheckBoxEx(this);
            c->setObjectName(QStringLiteral("CheckBox_") + id);
            c->setText(item.Titel);
            if (hasName) {
                c->SettingsName = item.SettingsName;
                Register(c, item, item.SettingsName);
            }
            TLayoutItem* li = nullptr;
            Place(c, item, ParentGroup(item), false, &li);
            if (li) {
                li->SetCaption(CreateCaption(li->objectName(), item.Titel));
                li->CaptionOptions()->SetVisible(false);
                li->SetTag(item.ID);
                li->SetEnabled(hasName);
            }
            // The same order as in the standard path of Place: lines, tooltip, handler, read-only
            // state.
            SetProperties(c, item.ID, li);
            c->setToolTip(CreateAutoHint(item, c->toolTip()));
            c->OnChange = [this](QObject* sender) { SettingOnChange(sender); };
            if (Settings->isReadOnly(item))
                c->SetReadOnly(true);
            break;
        }
        case itFrame: {
            TLayoutGroup* group = ParentGroup(item);
            // Both places take the title: "Foo" gives "UFoo.TFoo", which is searched in lower case
            // among the registered frames.
            const QString qualified = QStringLiteral("U%1.T%1").arg(item.Titel);
            const auto found = FrameRegistry().find(qualified.toLower());
            if (!group || found == FrameRegistry().end())
                break; // not part of the module: nothing is built
            QWidget* frame = found->second(this);
            StartQorComponent();
            {
                TTranslationCombo translate(frame);
                (void)translate;
            }
            // The empty settings name keeps the frame out of SettingOnChange, which ignores empty
            // names and therefore does not mark this record.
            Register(frame, item, QString());
            TLayoutItem* li = nullptr;
            Place(frame, item, group, false, &li);
            if (li) {
                li->SetCaption(CreateCaption(li->objectName(), item.Titel));
                li->CaptionOptions()->SetVisible(false);
                li->SetTag(item.ID);
            }
            frame->setEnabled(!Settings->isReadOnly(item));
            break;
        }
        case itTabSheet: {
            // The page control must have been built before its sheets; without it the sheet is
            // left out without a message.
            auto* pc = findChild<TQorPageControl2*>(QStringLiteral("PageControl_%1").arg(item.ParentId));
            if (!pc)
                break;
            auto* sheet = new TQorTabSheet(pc);
            sheet->setObjectName(QStringLiteral("TabSheet_") + id);
            sheet->SetCaption(item.Titel);
            sheet->SetPageControl(pc);
            auto* layout = new QVBoxLayout(sheet);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* control = new TLayoutControl(sheet);
            control->setObjectName(QStringLiteral("LayoutControl_") + id);
            layout->addWidget(control);
            // With these names a tab sheet serves as a parent just like a page, so items with its
            // ID as parent are placed on it.
            control->Root()->setObjectName(QStringLiteral("LayoutGroup_") + id);
            control->Root()->SetShowBorder(false);
            control->Root()->SetCaption(CreateCaption(control->Root()->objectName(), item.Titel));
            SetProperties(sheet, item.ID, nullptr);
            break;
        }
        case itButton: {
            auto* b = new TQorButtonEx(this);
            b->setObjectName(QStringLiteral("Button_") + id);
            b->setText(item.Titel);
            TLayoutItem* li = nullptr;
            Place(b, item, ParentGroup(item), false, &li);
            if (li) {
                li->SetCaption(CreateCaption(li->objectName(), item.Titel));
                li->CaptionOptions()->SetVisible(false);
                li->SetTag(item.ID);
            }
            SetProperties(b, item.ID, li);
            // After the lines: no line makes a button of a read-only page usable.
            b->setEnabled(!Settings->isReadOnly(item));
            break;
        }
        case itEdit: {
            auto* e = new TQorEditEx(this);
            e->setObjectName(prefix + QStringLiteral("Edit_") + id);
            e->SetNumeric(item.SettingsType == itInteger);
            if (hasName) {
                e->SettingsName = item.SettingsName;
                e->setText(QStringLiteral("0"));
                Register(e, item, item.SettingsName);
            } else {
                e->setText(QStringLiteral("-undefiniert-"));
            }
            Place(e, item, ParentGroup(item), true, nullptr);
            break;
        }
        case itGroupBox: {
            TLayoutGroup* g = nullptr;
            // If the parent is a page or tab sheet, the group goes into its root and gets a
            // border. If the parent is itself a group box, the new group is nested in it and the
            // border is left at its default.
            if (auto* control = findChild<TLayoutControl*>(QStringLiteral("LayoutControl_%1").arg(item.ParentId))) {
                g = control->Root()->CreateGroup(QStringLiteral("LayoutGroup_") + id);
                g->SetCaption(CreateCaption(g->objectName(), item.Titel));
                g->SetShowCaption(false);
                g->SetShowBorder(true);
            } else if (TLayoutGroup* parent = ParentGroup(item)) {
                g = parent->CreateGroup(QStringLiteral("LayoutGroup_") + id);
                g->SetShowCaption(false);
            }
            if (g) {
                g->SetTag(item.ID);
                // No layout item is passed, so the lines address the group directly and "li" has
                // no special meaning here.
                SetProperties(g, item.ID, nullptr);
            }
            break;
        }
        case itPageControl: {
            auto* pc = new TQorPageControl2(this);
            pc->setObjectName(QStringLiteral("PageControl_") + id);
            // The name without an underscore leads to the root group of the page and not to the
            // group with the parent's ID. For parent 30 on Page_12 this is LayoutGroup_12.
            auto* group = qobject_cast<TLayoutGroup*>(GetParentControl(item.ParentId, QStringLiteral("LayoutGroup")));
            Place(pc, item, group, false, nullptr);
            SetProperties(pc, item.ID, nullptr);
            break;
        }
        case itLabel: {
            auto* l = new TQorLabel(this);
            l->setObjectName(QStringLiteral("Label_") + id);
            // The title comes from the data; as plain text, any markup in it is shown and not
            // interpreted.
            l->setTextFormat(Qt::PlainText);
            l->setText(item.Titel);
            TLayoutItem* li = nullptr;
            Place(l, item, ParentGroup(item), false, &li);
            if (li) {
                li->SetCaption(CreateCaption(li->objectName(), item.Titel));
                li->CaptionOptions()->SetVisible(false);
                li->SetTag(item.ID);
            }
            SetProperties(l, item.ID, li);
            break;
        }
        case itMultiEnum: {
            auto* m = new TQorRecnoEnumComboBoxEx(this);
            m->setObjectName(QStringLiteral("MultiEnum_") + id);
            if (hasName) {
                m->SettingsName = item.SettingsName;
                m->SetEditValue(QStringLiteral("0"));
                Register(m, item, item.SettingsName);
            } else {
                m->setEditText(QStringLiteral("-undefiniert-"));
            }
            Place(m, item, ParentGroup(item), true, nullptr);
            break;
        }
        default:
            // An unknown type is no error: the line appears in the log, which becomes visible, and
            // the remaining items are still built.
            AddLog(QStringLiteral("Warnung: SettingsType \"%1\" wurde noch nicht implementiert! {%2, %3}")
                       .arg(item.SettingsTypeName)
                       .arg(item.ID)
                       .arg(item.Titel));
            break;
        }
    } catch (const std::exception& e) {
        const int last = Settings ? Settings->ItemsCount() - 1 : -1;
        TavrinUtils::RaiseWarning(QStringLiteral("TFormEinstellungenDyn.CreateItem: ") + ErrorText(e) + u'\n'
                                  + QStringLiteral("(id: %1/%2): %3 [%4] ParentPos: %5, Verlinkung: %6")
                                        .arg(item.ID)
                                        .arg(last)
                                        .arg(item.Titel, UDynSettings::ItemTypeName(item.iType))
                                        .arg(item.ParentItemPos)
                                        .arg(item.ModulVerlinkung.Name));
    }
}

// ------------------------------------------------------------------------------ events

void TFormEinstellungenDyn::mTreeFocusedNodeChanged(TTreeListNode* previous, TTreeListNode* node)
{
    // Shows the page of the focused node, builds it on the first visit, offers to save the page
    // just left and then loads the settings. Building comes before loading, so that the new
    // controls are already registered when Load runs.
    if (!Settings || !node)
        return;
    try {
        const QVariant page = node->Values(colPageIndex);
        if (!page.isNull())
            mPages->SetActivePageIndex(page.toInt());
        const int pos = Settings->ItemPosByID(node->Values(colItemId).toInt());
        if (pos >= 0) {
            const TItem item = Settings->Item(pos);
            btSave->setEnabled(!Settings->isReadOnly(item));
            // Only menu items have controls to build, and the Loaded mark limits this to the first
            // visit.
            if (item.iType == itMenuItem && !item.Loaded)
                CreateChilds(item.ID);
        }
        int previousPage = -1;
        if (previous && !previous->Values(colPageIndex).isNull())
            previousPage = previous->Values(colPageIndex).toInt();
        // The question concerns the page left behind, so the previous node's index is used; by now
        // the page control already shows the new one.
        if (previousPage >= 0 && Settings->PageChanged(previousPage)) {
            const QString text = TavrinCommon::makeText(26457, QStringLiteral("*"));
            const QString title = previous->Values(colTitle).toString();
            // A translated text may mark the place of the title with %s or in Qt's manner with %1;
            // both are served.
            const QString question = text.contains(QLatin1String("%s")) ? QString(text).replace(QLatin1String("%s"), title)
                                                                        : text.arg(title);
            if (TavrinUtils::RaiseQuestion(question, true))
                Settings->Save(previousPage);
        }
        // Load changes the contents of controls, which triggers their OnChange. The lock keeps
        // SettingOnChange from taking this for edits by the user.
        FChangeEventLocked = true;
        Settings->Load();
        FChangeEventLocked = false;
    } catch (const std::exception& e) {
        // Without this reset an error during loading would leave the lock on, and later edits
        // would no longer be noticed.
        FChangeEventLocked = false;
        TavrinUtils::RaiseWarning(QStringLiteral("TFormEinstellungenDyn.mTreeFocusedNodeChanged: ") + ErrorText(e));
    }
}

// Marks the records as changed by settings name and not by control, so that several controls bound
// to the same setting are marked together. Senders without a name are ignored.
void TFormEinstellungenDyn::SettingOnChange(QObject* sender)
{
    if (FChangeEventLocked || !Settings)
        return;
    const QString name = TDynSettings::Name(sender);
    if (name.isEmpty())
        return;
    for (TComponentStatus& st : Settings->Components()) {
        if (st.SettingsName == name)
            st.Changed = true;
    }
    Settings->SetChanged(true);
}

void TFormEinstellungenDyn::btSaveClick()
{
    if (!Settings)
        return;
    // Passes -1 in place of the single page index that is used when a page is left.
    Settings->Save(-1);
    // Post does nothing without a pending edit.
    ADK1->Post(true);
    ADK11->Post(true);
}

void TFormEinstellungenDyn::btExitClick()
{
    close();
}

void TFormEinstellungenDyn::DoClose(TCloseAction& action)
{
    TModulForm::DoClose(action);
    // Moving the focus to the first node runs mTreeFocusedNodeChanged, which asks about unsaved
    // changes on the page left.
    if (mTree->Count() > 0 && mTree->FocusedNode() != mTree->FirstNode())
        mTree->SetFocusedNode(mTree->FirstNode());
}

bool TFormEinstellungenDyn::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == pSave && event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        EventBoundary::Run([&] { pSaveMouseUp(me->button(), me->modifiers()); });
    }
    // The event is passed on in either case; the gesture is only observed and not consumed.
    return TModulForm::eventFilter(watched, event);
}

void TFormEinstellungenDyn::pSaveMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    // Requires exactly Shift and Ctrl: an additional Alt or Meta fails the comparison, while
    // modifiers outside the mask, such as the keypad, are ignored.
    if (button == Qt::RightButton && (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
                                         == (Qt::ShiftModifier | Qt::ControlModifier))
        ShowLayoutStructure();
}

// Opens the customization of the layout belonging to the focused node. The control is searched by
// the node's item ID; if no layout control has that number, nothing happens.
void TFormEinstellungenDyn::ShowLayoutStructure()
{
    TTreeListNode* node = mTree->FocusedNode();
    if (!node)
        return;
    auto* control = findChild<TLayoutControl*>(QStringLiteral("LayoutControl_%1").arg(node->Values(colItemId).toInt()));
    if (!control)
        return;
    control->AllowQuickCustomize = false;
    control->AllowRename = false;
    control->ShowQuickCustomizationToolbar = false;
    control->TabbedCustomizeForm = true;
    // Attached before customization is switched on, so that the handler is in place when the
    // customize form is prepared.
    control->OnCustomization = [this](TLayoutControl* c, TLayoutCustomizeForm* f) { mLayoutControlCustomization(c, f); };
    control->SetCustomization(true);
}

// Adds the entry for the item definition to the popup menu of the customize form.
void TFormEinstellungenDyn::mLayoutControlCustomization(TLayoutControl* control, TLayoutCustomizeForm* form)
{
    (void)control;
    form->ItemsTree()->setSelectionMode(QAbstractItemView::SingleSelection);
    form->ItemsTree()->setTextElideMode(Qt::ElideRight);
    QMenu* menu = form->ItemsPopupMenu();
    QAction* separator = menu->addSeparator();
    separator->setObjectName(QStringLiteral("miEditSeparator"));
    QAction* definition = menu->addAction(TavrinCommon::makeText(26607, QStringLiteral("Definition")));
    definition->setObjectName(QStringLiteral("miDefinition"));
    connect(definition, &QAction::triggered, this, [this] { EventBoundary::Run([this] { miDefinitionClick(); }); });
    form->resize(600, 600);
}

void TFormEinstellungenDyn::miDefinitionClick()
{
    TTreeListNode* node = mTree->FocusedNode();
    if (!node)
        return;
    // The control is determined again from the focused node and not kept from the opening of the
    // form. If the node, the form or the selection is missing, the click has no effect.
    auto* control = findChild<TLayoutControl*>(QStringLiteral("LayoutControl_%1").arg(node->Values(colItemId).toInt()));
    TLayoutCustomizeForm* form = control ? control->CustomizeForm() : nullptr;
    TLayoutItem* item = form ? form->SelectedItem() : nullptr;
    if (!item)
        return;
    // The table editor on the definitions (main-menu entry 801), positioned on the item.
    QWidget* editor = LExportsHalvek::RunEntry("EditTable", {QStringLiteral("mm_id=801")});
    auto* data = editor ? editor->findChild<TServSQL2*>(QStringLiteral("ServSqlEditTable")) : nullptr;
    // The tag of a layout item holds the item ID, set by Place or CreateItem, and serves here as
    // the key of the definition row. The search is run only on an open data set.
    if (data && data->FGetActive())
        data->DataSetOf()->Locate(QStringLiteral("sd_id"), item->Tag(), {});
}

void TFormEinstellungenDyn::ToolButtonAuditLogMouseDown()
{
    TTreeListNode* node = mTree->FocusedNode();
    UF2Form::TF2Request request;
    // Without a focused node the request carries the ID 0.
    request.NamedValues << QStringLiteral("mtcItemID=%1").arg(node ? node->Values(colItemId).toInt() : 0);
    UF2Form::MakeF2(this, ToolButtonAuditLog, request);
}

// Opens a help topic or a web address. Returns false for an empty keyword, for an address with a
// scheme that is not accepted, and for a plain keyword when no handler is set.
bool TFormEinstellungenDyn::OpenHelpKeyword(const QString& keyword)
{
    QString k = keyword.trimmed();
    if (k.isEmpty())
        return false;
    QString target = k;
    // The prefix is removed only for examining the address; the handler below receives the trimmed
    // keyword with the prefix.
    if (target.startsWith(QLatin1String("Link: "), Qt::CaseInsensitive))
        target = target.mid(6).trimmed();
    const QUrl url(target, QUrl::StrictMode);
    // A scheme needs more than one letter, so the drive letter in "C:/help.htm" does not count as
    // one and the text is treated as a keyword.
    const bool isUrl = url.isValid() && !url.scheme().isEmpty() && url.scheme().size() > 1;
    if (isUrl) {
        const QString scheme = url.scheme().toLower();
        // Other schemes, such as file, end here, before the handler is asked.
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto"))
            return false;
    }
    if (HelpHandler) {
        HelpHandler(k);
        return true;
    }
    return isUrl && QDesktopServices::openUrl(url);
}

// ------------------------------------------------------------------------------ entry

static const LExportsHalvek::TEntryRegistration regEinstellungenDyn(
    "EINSTELLUNGENDYN", [](const LExportsHalvek::TEntryCall& call) -> QWidget* {
        // Runs when the entry is called; the static object merely registers it at program start.
        // The module name has to be set before CreateTree, and the form is shown before the focus
        // change that builds the first page.
        auto* form = new TFormEinstellungenDyn(call.Owner());
        const QString modul = call.Value(QStringLiteral("Modul"));
        if (!modul.isEmpty())
            form->FModulName = modul;
        form->CreateTree();
        call.Show(form);
        // Index 1 is the second node of the walk. Focusing it builds its page through the focus
        // handler; a tree with fewer than two nodes is left without this step.
        if (form->mTree->AbsoluteCount() > 1)
            form->FocusNodeAt(1);
        form->mTree->setFocus();
        // Released at the very end, so the button cannot close the form while it is still being
        // built.
        form->btExit->setEnabled(true);
        return form;
    });
