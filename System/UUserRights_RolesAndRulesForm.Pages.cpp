// The roles-and-rules window: the rule, role and relation pages, the trees of the user
// page, page loading, the after-scroll handlers, the rule editor's controls, assignments by
// double-click, drop and menu, row colours and the administrator-mode handler.
#include "System/UUserRights_RolesAndRulesForm.h"

#include "Komponenten/Controls/QorControls.BalloonHint.h"
#include "Komponenten/Controls/QorDBControls.h"
#include "Komponenten/Controls/QorDBControls.Check.h"
#include "Komponenten/Controls/QorDBControls.Edit.h"
#include "Komponenten/Controls/QorDBControls.Memo.h"
#include "Komponenten/Controls/QorGridView.h"
#include "Komponenten/Controls/QorTreeList.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDM_Gorvath.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "outside/Heskel280/UFrameDBNav.h"
#include "outside/Heskel280/UTopLabelFrame.h"
#include "platform/core/Exception.h"
#include "platform/data/DataSet.h"
#include "platform/ui/EventBoundary.h"
#include "platform/ui/Menus.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDrag>
#include <QDropEvent>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <functional>

using namespace UUserRights_RolesAndRulesForm;

// ---------------------------------------------------------------- colours and captions

namespace UUserRights_RolesAndRulesForm {

// Gives the background of a row as a blue-green-red number; 0 means no colour of its own, and the
// callers then leave the cell alone. The tests run in order, so an inactive rule is grey even if
// it is also invisible. In the active-rules tree a row with lro_id 7 under selected role 3 is
// grey, one with lro_id 3 is plain. In the login tree a shared role other than 1 is plain at Ebene
// 1 and grey at Ebene 2.
quint32 RowColour(const QString& control, const TRowValues& row)
{
    if (control == QLatin1String(kTreeRuleStructur)) {
        if (!row.IsActive)
            return kRowGrey;
        return row.IsVisible ? 0 : kRowInvisible;
    }
    if (control == QLatin1String("gridviewUsersWithLRole"))
        return row.Recursive ? kRowGrey : 0;
    if (control == QLatin1String(kTreeLRolesStructur) || control == QLatin1String(kTreeLRolesSelection))
        return row.LroId == 1 ? kRowOrange : 0;
    if (control == QLatin1String(kTreeRulesActive))
        return row.LroId != row.SelectedRoleId ? kRowGrey : 0;
    if (control == QLatin1String(kGridUserRules))
        return row.SelectedRoleShared && row.LroId != row.SelectedRoleId ? kRowGrey : 0;
    if (control == QLatin1String(kTreeLoginRoles)) {
        if (row.LroId == 1 || !row.Shared)
            return kRowOrange;
        return row.Ebene > 1 ? kRowGrey : 0;
    }
    return 0;
}

// A selected row of the focused control keeps its selection look except in the designation column,
// so selection and row colour can both be seen. For such a row RU_BEZ gives true and
// ru_typeDisplayName false; rows that are not selected, or whose control lacks the focus, take the
// colour in all columns.
bool ColourCell(bool selected, bool controlFocused, const QString& fieldName)
{
    if (!(selected && controlFocused))
        return true;
    return fieldName.compare(QLatin1String("ru_bez"), Qt::CaseInsensitive) == 0
        || fieldName.compare(QLatin1String("lro_bez"), Qt::CaseInsensitive) == 0;
}

QString ActiveRulesCaption(int rows)
{
    return TavrinCommon::makeText(12267, QStringLiteral("*")) + QStringLiteral(" (") + QString::number(rows) + u')';
}

} // namespace UUserRights_RolesAndRulesForm

namespace {

QString text(int number)
{
    return TavrinCommon::makeText(number, QStringLiteral("*"));
}

// Red sits in the lowest byte of the number, while QColor takes red first: 0x0000FF becomes pure
// red and 0xFF0000 pure blue.
QColor bgrColour(quint32 bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

// The layout installs itself on the box, which is why the callers can add their tree or grid
// through layout() without creating one first.
QGroupBox* box(QWidget* parent, const QString& name, const QString& caption)
{
    auto* b = new QGroupBox(caption, parent);
    b->setObjectName(name);
    new QVBoxLayout(b);
    return b;
}

// Builds a read-only grid with one band and one column per field, named col_ plus the field.
// Editing is shut twice, for the view and in each column's editor. No data source is set here;
// PageChange binds the grid when its page is shown.
TQorGridView* makeGrid(QWidget* parent, const QString& name, const QStringList& fields)
{
    auto* view = new TQorGridView(parent);
    view->SetName(name);
    view->Options().Editing = false;
    view->OptionsChanged();
    view->AddBand();
    for (const QString& f : fields) {
        TGridColumn& c = view->CreateColumn(f);
        c.Name = QStringLiteral("col_") + f;
        c.Editor.ReadOnly = true;
    }
    view->ItemsChanged();
    return view;
}

// Runs a step with the window's guard set, clearing it also on error.
template <typename F>
void guarded(bool& guard, F&& step)
{
    // The flag ends as false, not as it was before, so a nested call would open the guard while
    // the outer step is still running. AdaptToType, RuleTypeChange, ActionClicked and
    // OnlyOwnChanged return early while it is set and so do not nest.
    guard = true;
    try {
        step();
    } catch (...) {
        guard = false;
        throw;
    }
    guard = false;
}

} // namespace

// The cast is unchecked: the argument must be a TQorClass, such as RulesCatalog or LoginRoles.
// Null or another kind of object ends in undefined behaviour.
TDataSet* TFormRolesAndRules::DataSetOf(QObject* businessDataSet) const
{
    return static_cast<TQorClass*>(businessDataSet)->DataSetOf();
}

// Builds a tree whose rows hang together by key and parent field, for example ru_id and ru_parent.
// Editing is off and each column is read-only; BuildRolePage opens one column again. The menu
// pointer is taken as it is at this moment, so menuDefaultTrees must exist before the first tree
// is built, while its items can follow later in WireTrees.
TQorDBTreeView2* TFormRolesAndRules::MakeTree(QWidget* parent, const QString& name, const QString& key,
                                              const QString& parentField, const QStringList& fields)
{
    auto* tree = new TQorDBTreeView2(parent);
    tree->setObjectName(name);
    for (const QString& f : fields) {
        TGridColumn& c = tree->CreateColumn(f);
        c.Name = QStringLiteral("col_") + f;
        c.Editor.ReadOnly = true;
    }
    tree->SetKeyField(key);
    tree->SetParentField(parentField);
    tree->Options().Editing = false;
    tree->Options().MultiSelect = false;
    tree->OptionsChanged();
    tree->PopupMenu = menuDefaultTrees;
    return tree;
}

// Searches by the object name that MakeTree gave. Trees not built yet are skipped, and a name that
// belongs to no tree, such as that of the user-rules grid, gives null, so the callers have to test
// the result.
TQorDBTreeView2* TFormRolesAndRules::TreeByName(const QString& name) const
{
    for (TQorDBTreeView2* t : {treeRuleStructur, treeLRolesStructur, treeLRolesSelection, treeRulesActive, treeRulesSelection,
                               treeLoginRoles, treeLRolesCatalog, treeRulesCatalog})
        if (t && t->objectName() == name)
            return t;
    return nullptr;
}

// ---------------------------------------------------------------- building the pages

namespace {

// A label that answers a click (the condition variables' label shows its hint).
class TClickLabel : public QLabel
{
public:
    using QLabel::QLabel;
    std::function<void()> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QLabel::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && OnClick)
            EventBoundary::Run(OnClick);
    }
};

// A catalog tree under its navigator frame, in one column of the splitter.
QWidget* navigatorColumn(QSplitter* split, TFrameDBNav*& nav, QObject* owner, TDataSource* source, const QString& name)
{
    auto* column = new QWidget(split);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    // The frame goes back to the caller through nav and the column through the return value. The
    // caller then adds its tree to the column's layout, which places it below the frame.
    nav = new TFrameDBNav(owner, column);
    nav->setObjectName(name);
    nav->SetBtInsertVisible(false);
    nav->SetBtDeleteVisible(false);
    nav->SetBtPostVisible(false);
    nav->SetDataSource(source);
    layout->addWidget(nav);
    return column;
}

} // namespace

// The left side holds the catalog tree, the right side the editor of the current rule and the grid
// of roles that have it. The bound widgets get their data field as they are created and their
// source together at the end. Captions, enabled states and edit names that depend on the rule type
// are left to AdaptToType.
void TFormRolesAndRules::BuildRulePage()
{
    auto* layout = new QHBoxLayout(regRuleStructur);
    auto* split = new QSplitter(regRuleStructur);
    layout->addWidget(split);
    QWidget* left = navigatorColumn(split, navRulesCatalog, this, RulesCatalog, QStringLiteral("navRulesCatalog"));
    treeRuleStructur = MakeTree(left, QString::fromLatin1(kTreeRuleStructur), QStringLiteral("ru_id"), QStringLiteral("ru_parent"),
                                {QStringLiteral("ru_bez"), QStringLiteral("ru_typeDisplayName"), QStringLiteral("ru_isactive"),
                                 QStringLiteral("ru_isvisible")});
    left->layout()->addWidget(treeRuleStructur);
    treeRuleStructur->SetSortColumn(0, Qt::AscendingOrder);

    auto* right = new QWidget(split);
    auto* rightLayout = new QVBoxLayout(right);
    auto* form = new QFormLayout();
    rightLayout->addLayout(form);
    ru_id = new TQorDBEdit(right);
    ru_id->setObjectName(QStringLiteral("ru_id"));
    ru_id->SetDataField(QStringLiteral("ru_id"));
    ru_id->setReadOnly(true);
    form->addRow(QStringLiteral("ID"), ru_id);
    ru_bez = new TQorDBEdit(right);
    ru_bez->setObjectName(QStringLiteral("ru_bez"));
    ru_bez->SetDataField(QStringLiteral("ru_bez"));
    form->addRow(text(587), ru_bez);
    pickRuleType = new QComboBox(right);
    pickRuleType->setObjectName(QStringLiteral("pickRuleType"));
    // The position in this list is the rule type: AdaptToType selects entry int(type), and
    // RuleTypeChange casts the chosen index back to TIntRuleType. The names must therefore keep
    // the order of the enum; sorting the box would store wrong types.
    QStringList typeNames;
    UUserRights::GetAllRuleTypeNames(typeNames);
    pickRuleType->addItems(typeNames);
    form->addRow(QStringLiteral("Typ"), pickRuleType);
    clActions = new QListWidget(right);
    clActions->setObjectName(QStringLiteral("clActions"));
    clActions->setMaximumHeight(140);
    form->addRow(QStringLiteral("Aktionen"), clActions);
    lbObject = new QLabel(right);
    lbObject->setObjectName(QStringLiteral("lbObject"));
    // Neither this edit nor edSubobject gets an object name here, since AdaptToType names both
    // according to the rule type. Their ellipsis buttons come with the first run of
    // RulesCatalogAfterScroll.
    edObject = new TQorDBEdit(right);
    edObject->SetDataField(QStringLiteral("ru_object"));
    ru_object_bez = new QLineEdit(right);
    ru_object_bez->setObjectName(QStringLiteral("ru_object_bez"));
    ru_object_bez->setReadOnly(true);
    auto* objRow = new QHBoxLayout();
    objRow->addWidget(edObject);
    objRow->addWidget(ru_object_bez);
    form->addRow(lbObject, objRow);
    lbSubObject = new QLabel(right);
    lbSubObject->setObjectName(QStringLiteral("lbSubObject"));
    edSubobject = new TQorDBEdit(right);
    edSubobject->SetDataField(QStringLiteral("ru_subobject"));
    ru_subobject_bez = new QLineEdit(right);
    ru_subobject_bez->setObjectName(QStringLiteral("ru_subobject_bez"));
    ru_subobject_bez->setReadOnly(true);
    auto* subRow = new QHBoxLayout();
    subRow->addWidget(edSubobject);
    subRow->addWidget(ru_subobject_bez);
    form->addRow(lbSubObject, subRow);
    // One name serves as object name, data field and key for the caption from the table rules, so
    // it has to be the exact field name.
    auto check = [&](const char* name) {
        auto* c = new TQorDBCheckBox(right);
        c->setObjectName(QString::fromLatin1(name));
        c->SetDataField(QString::fromLatin1(name));
        c->setText(TDM1::GetFieldAliasE(QString::fromLatin1(name), QStringLiteral("rules"), QString::fromLatin1(name)));
        form->addRow(c);
        return c;
    };
    ru_isactive = check("ru_isactive");
    ru_isvisible = check("ru_isvisible");
    ru_forbidden = check("ru_forbidden");
    // This box is not bound to a field. AdaptToType sets it when a rule is shown, and
    // OnlyOwnChanged turns a click into a text in ru_condition.
    cbOnlyOwnObjects = new QCheckBox(QStringLiteral("nur Eigene"), right);
    cbOnlyOwnObjects->setObjectName(QStringLiteral("cbOnlyOwnObjects"));
    form->addRow(cbOnlyOwnObjects);
    ru_condition = new TQorDBMemo(right);
    ru_condition->setObjectName(QStringLiteral("ru_condition"));
    ru_condition->SetDataField(QStringLiteral("ru_condition"));
    ru_condition->setMaximumHeight(80);
    auto* varsLabel = new TClickLabel(QStringLiteral("Variablen"), right);
    lbConditionVars = varsLabel;
    // A click shows the variables at once, next to the label, not only on hovering.
    hintConditionVars = new TQorBalloonHint(this);
    varsLabel->OnClick = [this] {
        if (!lbConditionVars->toolTip().isEmpty())
            hintConditionVars->ShowHintBottomRight(lbConditionVars, lbConditionVars->text(), lbConditionVars->toolTip(), 10);
    };
    lbConditionVars->setObjectName(QStringLiteral("lbConditionVars"));
    form->addRow(lbConditionVars, ru_condition);
    auto* buttons = new QHBoxLayout();
    btNewRule = new QPushButton(text(10231), right);
    btNewRule->setObjectName(QStringLiteral("btNewRule"));
    btNewRule->setToolTip(text(12206));
    btSaveRule = new QPushButton(text(17266), right);
    btSaveRule->setObjectName(QStringLiteral("btSaveRule"));
    btSaveRule->setVisible(false);
    buttons->addWidget(btNewRule);
    buttons->addWidget(btSaveRule);
    rightLayout->addLayout(buttons);
    QGroupBox* rolesBox = box(right, QStringLiteral("gbLRolesWithRule"), text(17261));
    gridviewLRolesWithRule = makeGrid(rolesBox, QStringLiteral("gridviewLRolesWithRule"),
                                      {QStringLiteral("lro_bez"), QStringLiteral("lro_shared"), QStringLiteral("lro_desc")});
    rolesBox->layout()->addWidget(gridviewLRolesWithRule);
    rightLayout->addWidget(rolesBox, 1);
    // The list holds plain QWidget pointers, so the casts find the class whose SetDataSource is to
    // be called. A widget of a fourth class added to the list would match none of them and stay
    // unbound without any message.
    for (QWidget* w : std::initializer_list<QWidget*>{ru_id, ru_bez, edObject, edSubobject, ru_isactive, ru_isvisible, ru_forbidden, ru_condition}) {
        if (auto* e = qobject_cast<TQorDBEdit*>(w))
            e->SetDataSource(RulesCatalog);
        else if (auto* c = qobject_cast<TQorDBCheckBox*>(w))
            c->SetDataSource(RulesCatalog);
        else if (auto* m = qobject_cast<TQorDBMemo*>(w))
            m->SetDataSource(RulesCatalog);
    }
    // The rule id edit carries one ellipsis.
    if (ru_id->ButtonCount() == 0)
        ru_id->AddButton(QIcon(), QStringLiteral("..."));
}

void TFormRolesAndRules::BuildRolePage()
{
    auto* layout = new QHBoxLayout(regLRoleStructur);
    auto* split = new QSplitter(regLRoleStructur);
    layout->addWidget(split);
    QWidget* left = navigatorColumn(split, navLRolesCatalog, this, LRolesCatalog, QStringLiteral("navLRolesCatalog"));
    treeLRolesStructur = MakeTree(left, QString::fromLatin1(kTreeLRolesStructur), QStringLiteral("lro_id"),
                                  QStringLiteral("lro_parent"),
                                  {QStringLiteral("lro_bez"), QStringLiteral("lro_shared"), QStringLiteral("lro_isdbgroup"),
                                   QStringLiteral("lro_desc")});
    left->layout()->addWidget(treeLRolesStructur);
    // The description reads as a line under each role, not as a column.
    treeLRolesStructur->SetPreviewColumn(treeLRolesStructur->ColumnByFieldName(QStringLiteral("lro_desc")));
    // MakeTree closed the tree to editing in two places, so both have to be opened here. Just
    // lro_bez becomes writable; the shared and group columns keep their read-only editors.
    treeLRolesStructur->Options().Editing = true;
    treeLRolesStructur->OptionsChanged();
    if (TGridColumn* c = treeLRolesStructur->ColumnByFieldName(QStringLiteral("lro_bez")))
        c->Editor.ReadOnly = false;
    QGroupBox* usersBox = box(split, QStringLiteral("gbUsersWithLRole"), text(17262));
    gridviewUsersWithLRole = makeGrid(usersBox, QStringLiteral("gridviewUsersWithLRole"),
                                      {QStringLiteral("lro_bez"), QStringLiteral("ll_ad_krz"), QStringLiteral("name")});
    usersBox->layout()->addWidget(gridviewUsersWithLRole);
}

void TFormRolesAndRules::BuildRelationPage()
{
    auto* layout = new QHBoxLayout(regRuleRelation);
    QGroupBox* roles = box(regRuleRelation, QStringLiteral("gbLRolesSelection"), text(12269));
    treeLRolesSelection = MakeTree(roles, QString::fromLatin1(kTreeLRolesSelection), QStringLiteral("lro_id"),
                                   QStringLiteral("lro_parent"), {QStringLiteral("lro_bez")});
    roles->layout()->addWidget(treeLRolesSelection);
    gbAktiv = box(regRuleRelation, QStringLiteral("gbAktiv"), text(12267));
    treeRulesActive = MakeTree(gbAktiv, QString::fromLatin1(kTreeRulesActive), QStringLiteral("ru_id"), QStringLiteral("ru_parent"),
                               {QStringLiteral("ru_bez"), QStringLiteral("ru_typeDisplayName")});
    gbAktiv->layout()->addWidget(treeRulesActive);
    QGroupBox* catalog = box(regRuleRelation, QStringLiteral("gbRulesSelection"), text(12268));
    treeRulesSelection = MakeTree(catalog, QString::fromLatin1(kTreeRulesSelection), QStringLiteral("ru_id"),
                                  QStringLiteral("ru_parent"), {QStringLiteral("ru_bez"), QStringLiteral("ru_typeDisplayName")});
    catalog->layout()->addWidget(treeRulesSelection);
    layout->addWidget(roles);
    layout->addWidget(gbAktiv);
    layout->addWidget(catalog);
}

// Puts four boxes side by side into the host: the roles of the login, the role catalog, the rules
// of the selected role and the rule catalog. The first two exchange roles and the last two
// exchange rules, by double-click, drop or menu.
void TFormRolesAndRules::BuildUserTrees(QWidget* host)
{
    auto* layout = new QHBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    QGroupBox* loginBox = box(host, QStringLiteral("gbLoginRoles"), text(12235));
    treeLoginRoles = MakeTree(loginBox, QString::fromLatin1(kTreeLoginRoles), QStringLiteral("lro_id"), QStringLiteral("lro_parent"),
                              {QStringLiteral("lro_bez"), QStringLiteral("lro_shared"), QStringLiteral("ebene")});
    loginBox->layout()->addWidget(treeLoginRoles);
    QGroupBox* catalogBox = box(host, QStringLiteral("gbLRolesCatalog"), text(12273));
    treeLRolesCatalog = MakeTree(catalogBox, QString::fromLatin1(kTreeLRolesCatalog), QStringLiteral("lro_id"),
                                 QStringLiteral("lro_parent"), {QStringLiteral("lro_bez")});
    catalogBox->layout()->addWidget(treeLRolesCatalog);
    QGroupBox* rulesBox = box(host, QStringLiteral("gbUserRules"), text(12272));
    gridviewUserRules = makeGrid(rulesBox, QString::fromLatin1(kGridUserRules),
                                 {QStringLiteral("ru_bez"), QStringLiteral("ru_typeDisplayName"), QStringLiteral("ru_actionDisplayName")});
    rulesBox->layout()->addWidget(gridviewUserRules);
    gbRulesCatalog = box(host, QStringLiteral("gbRulesCatalog"), text(12268));
    treeRulesCatalog = MakeTree(gbRulesCatalog, QString::fromLatin1(kTreeRulesCatalog), QStringLiteral("ru_id"),
                                QStringLiteral("ru_parent"), {QStringLiteral("ru_bez"), QStringLiteral("ru_typeDisplayName")});
    gbRulesCatalog->layout()->addWidget(treeRulesCatalog);
    // The label shares the box with treeRulesCatalog, and LoginRolesAfterScroll shows exactly one
    // of the two. Plain text format keeps Qt from reading the text as markup.
    lbRulesCatalogHidden = new QLabel(text(17312), gbRulesCatalog);
    lbRulesCatalogHidden->setObjectName(QStringLiteral("lbRulesCatalogHidden"));
    lbRulesCatalogHidden->setAlignment(Qt::AlignCenter);
    lbRulesCatalogHidden->setWordWrap(true);
    lbRulesCatalogHidden->setTextFormat(Qt::PlainText);
    gbRulesCatalog->layout()->addWidget(lbRulesCatalogHidden);
    lbRulesCatalogHidden->setVisible(false);
    for (QWidget* w : {static_cast<QWidget*>(loginBox), static_cast<QWidget*>(catalogBox), static_cast<QWidget*>(rulesBox),
                       static_cast<QWidget*>(gbRulesCatalog)})
        layout->addWidget(w);
}

// ---------------------------------------------------------------- wiring

namespace {
// Double-clicks on the grid's cells (the grid kit edits on a double-click; this one does not).
class TDblClickFilter : public QObject
{
public:
    TDblClickFilter(QObject* parent, std::function<void()> onDblClick)
        : QObject(parent)
        , m_onDblClick(std::move(onDblClick))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonDblClick) {
            EventBoundary::Run([this] { m_onDblClick(); });
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onDblClick;
};

// Dragging keys between the trees and the grid: the drag starts after the mouse moved the
// platform's distance with the left button down; the drop goes to the window's routing
// (a move inside a structure tree re-parents under the node dropped on, the root when none).
const char* const kDragMime = "application/x-tavrin-roles-drag";

// A drag travels in two parts: the MIME data names the source control, while the dragged key waits
// in the window's DraggedItemID. A press notes the position, a move starts the drag, enter and
// move events ask AcceptDrop, and the drop hands over to the window. The router is a child of its
// view and is deleted with it.
class TDragRouter : public QObject
{
public:
    TDragRouter(TFormRolesAndRules* form, QAbstractScrollArea* view, const QString& name)
        : QObject(view)
        , m_form(form)
        , m_view(view)
        , m_name(name)
    {
        // A QAbstractScrollArea receives mouse and drop events through its viewport, so the drop
        // flag and the filter both belong there.
        view->viewport()->setAcceptDrops(true);
        view->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton)
                m_pressAt = e->position().toPoint();
            break;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            // An x of -1 means that no press is waiting. With a press at (10, 10) and a start
            // distance of 10, the point (14, 15) gives 4 + 5 = 9 and does not start a drag, while
            // (16, 15) gives 11 and does.
            if (!(e->buttons() & Qt::LeftButton) || m_pressAt.x() < 0
                || (e->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
                break;
            // Cleared before the drag starts, so that one press leads to one drag at most.
            m_pressAt = QPoint(-1, -1);
            startDrag();
            return true;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Qt's enter and move events both derive from QDropEvent, so one cast serves the two.
            // A drag from elsewhere lacks the MIME type and gives an empty source, which is
            // refused before AcceptDrop is asked.
            auto* e = static_cast<QDropEvent*>(event);
            const QString source = sourceOf(e);
            if (!source.isEmpty() && AcceptDrop(source, m_name, m_form->DraggedItemID, true))
                e->acceptProposedAction();
            else
                e->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(event);
            const QString source = sourceOf(e);
            const QPoint at = e->position().toPoint();
            e->acceptProposedAction();
            EventBoundary::Run([&] { drop(source, at); });
            return true;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static QString sourceOf(const QDropEvent* e)
    {
        const QMimeData* mime = e->mimeData();
        return mime && mime->hasFormat(QString::fromLatin1(kDragMime)) ? QString::fromUtf8(mime->data(QString::fromLatin1(kDragMime)))
                                                                       : QString();
    }

    void startDrag()
    {
        // If StartDrag leaves by an exception, this stays false and no drag begins.
        bool started = false;
        EventBoundary::Run([&] {
            m_form->StartDrag(m_name);
            started = m_form->DraggedItemID != -1;
        });
        if (!started)
            return;
        auto* drag = new QDrag(m_view);
        auto* mime = new QMimeData();
        mime->setData(QString::fromLatin1(kDragMime), m_name.toUtf8());
        drag->setMimeData(mime);
        // exec returns when the drag is over, so a drop has been handled by then. The EndDrag that
        // follows covers drags that were cancelled or refused; a key left behind would keep the
        // after-scroll handlers switched off.
        drag->exec(Qt::MoveAction);
        m_form->EndDrag();
    }

    void drop(const QString& source, const QPoint& at)
    {
        if (source != m_name) {
            m_form->DropOn(m_name, source);
            return;
        }
        // Equal source and target mean a move inside one tree. For the grid the cast gives null,
        // so dropping a grid row on the grid does nothing.
        auto* tree = qobject_cast<TQorDBTreeView2*>(m_view);
        if (!tree || !AcceptDrop(source, m_name, m_form->DraggedItemID, true))
            return;
        const QModelIndex index = tree->indexAt(at);
        auto* node = index.isValid() ? static_cast<TTreeListNode*>(index.internalPointer()) : nullptr;
        // The key is copied because EndDrag resets it. EndDrag comes before MoveNodes since the
        // after-scroll handlers return while a key is being dragged. A drop beside the rows has no
        // node, and the null parent then makes the row a root.
        const int key = m_form->DraggedItemID;
        m_form->EndDrag();
        m_form->MoveNodes(tree, {key}, node ? node->Key() : QVariant());
    }

    TFormRolesAndRules* m_form;
    QAbstractScrollArea* m_view;
    QString m_name;
    QPoint m_pressAt{-1, -1};
};
} // namespace

// Connects what the Build methods created, so all trees, grids, editor controls and the shared
// menu must exist by now. It is meant for one call: a second would append the menu items again and
// run the connected handlers twice.
void TFormRolesAndRules::WireTrees()
{
    for (TQorDBTreeView2* tree : {treeRuleStructur, treeLRolesStructur, treeLRolesSelection, treeRulesActive, treeRulesSelection,
                                  treeLoginRoles, treeLRolesCatalog, treeRulesCatalog}) {
        const QString name = tree->objectName();
        new TDragRouter(this, tree, name);
        ConnectGuarded(tree, &QAbstractItemView::doubleClicked, this, [this, name](const QModelIndex&) { DblClick(name); });
        tree->OnFocusedNodeChanged = [this, tree](TTreeList&) { EventBoundary::Run([this, tree] { FollowPartner(tree); }); };
        auto expand = [this, tree](const QModelIndex& index, bool on) {
            auto* node = index.isValid() ? static_cast<TTreeListNode*>(index.internalPointer()) : nullptr;
            if (node)
                FollowExpand(tree, node->Key(), on);
        };
        ConnectGuarded(tree, &QTreeView::expanded, this, [expand](const QModelIndex& i) { expand(i, true); });
        ConnectGuarded(tree, &QTreeView::collapsed, this, [expand](const QModelIndex& i) { expand(i, false); });
        // Row colours: the designation column of a selected row of the focused tree only.
        tree->OnCustomDrawCell = [this, tree, name](TTreeList&, TGridCellDrawInfo& info, bool&) {
            if (!info.Item || !tree->DataSource() || !tree->DataSource()->DataSet())
                return;
            // The painted row is found through the centre of its cell. The values below are read
            // from that node and not from the dataset's current record, which is usually another
            // row.
            const QModelIndex index = tree->indexAt(info.Bounds.center());
            auto* node = index.isValid() ? static_cast<TTreeListNode*>(index.internalPointer()) : nullptr;
            if (!node)
                return;
            TDataSet* ds = tree->DataSource()->DataSet();
            auto value = [&](const char* field) {
                const TField* f = ds->FindField(QString::fromLatin1(field));
                return f ? tree->NodeFieldValue(node, *f) : QVariant();
            };
            TRowValues v;
            const QVariant active = value("ru_isactive"), visible = value("ru_isvisible"), shared = value("lro_shared");
            // All eight trees share this handler, though each has just some of the fields. A
            // missing or null field counts as active, visible and shared, so a rule whose
            // ru_isactive is null is not drawn grey; lro_id and ebene fall back to 0.
            v.IsActive = active.isNull() || active.toBool();
            v.IsVisible = visible.isNull() || visible.toBool();
            v.LroId = value("lro_id").toInt();
            v.Shared = shared.isNull() || shared.toBool();
            v.Ebene = value("ebene").toInt();
            if (tree == treeRulesActive && LRolesCatalog->FGetActive() && !LRolesCatalog->IsEmpty())
                v.SelectedRoleId = LRolesCatalog->AsInteger(QStringLiteral("lro_id"));
            const quint32 c = RowColour(name, v);
            if (c && ColourCell(info.Selected, info.GridFocused, info.Item->FieldName)) {
                info.BrushColor = bgrColour(c);
                // The text colour is set along with the brush, because a selected cell would
                // otherwise keep the text colour meant for the selection background.
                info.FontColor = tree->palette().color(QPalette::WindowText);
            }
        };
    }
    gridviewUsersWithLRole->OnCustomDrawCell = [this](TGridBandedView&, TGridCellDrawInfo& info, bool&) {
        if (!info.Item)
            return;
        TRowValues v;
        // The grid has no column for recursive; the value comes from the data row behind the
        // painted cell.
        v.Recursive = gridviewUsersWithLRole->DataController().Value(info.Row, QStringLiteral("recursive")).toBool();
        if (const quint32 c = RowColour(QStringLiteral("gridviewUsersWithLRole"), v);
            c && ColourCell(info.Selected, info.GridFocused, info.Item->FieldName)) {
            info.BrushColor = bgrColour(c);
            info.FontColor = gridviewUsersWithLRole->palette().color(QPalette::WindowText);
        }
    };
    gridviewUserRules->OnCustomDrawCell = [this](TGridBandedView&, TGridCellDrawInfo& info, bool&) {
        if (!info.Item || !LoginRoles->FGetActive() || LoginRoles->IsEmpty())
            return;
        TRowValues v;
        v.LroId = gridviewUserRules->DataController().Value(info.Row, QStringLiteral("lro_id")).toInt();
        // RowColour needs both the selected role and its shared flag. With a shared role 3
        // selected, a rule that comes from role 7 is grey; if role 3 is not shared, the same row
        // stays plain.
        v.SelectedRoleId = LoginRoles->AsInteger(QStringLiteral("lro_id"));
        v.SelectedRoleShared = LoginRoles->AsBoolean(QStringLiteral("lro_shared"));
        if (const quint32 c = RowColour(QString::fromLatin1(kGridUserRules), v);
            c && ColourCell(info.Selected, info.GridFocused, info.Item->FieldName)) {
            info.BrushColor = bgrColour(c);
            info.FontColor = gridviewUserRules->palette().color(QPalette::WindowText);
        }
    };
    new TDragRouter(this, gridviewUserRules, QString::fromLatin1(kGridUserRules));
    gridviewUserRules->viewport()->installEventFilter(new TDblClickFilter(this, [this] { DblClick(QString::fromLatin1(kGridUserRules)); }));
    gridviewUserRules->OnFocusedRecordChanged = [this](TGridBandedView&) {
        EventBoundary::Run([this] {
            // The grid leads and the catalog tree follows. There is no way back, since partnerOf
            // knows no partner for treeRulesCatalog. A group row or no focus gives -1, and a rule
            // missing from the catalog gives no node; in both cases the tree keeps its focus.
            if (m_following || !treeRulesCatalog->isEnabled() || !treeRulesCatalog->DataSource() || RulesCatalog->IsEmpty())
                return;
            const int id = FocusedGridRuleId();
            TTreeListNode* node = id < 0 ? nullptr : treeRulesCatalog->FindNodeByKey(id);
            if (!node)
                return;
            m_following = true;
            try {
                treeRulesCatalog->SetFocusedNode(node);
            } catch (...) {
                m_following = false;
                throw;
            }
            m_following = false;
        });
    };

    // Rule editor.
    ConnectGuarded(pickRuleType, qOverload<int>(&QComboBox::activated), this, [this](int i) { RuleTypeChange(i); });
    // Unlike activated, itemChanged and toggled are also sent for changes made by code.
    // AdaptToType therefore fills both controls under IgnoreCbChanges, and their handlers return
    // while it is set; otherwise just showing a rule could put it into edit.
    ConnectGuarded(clActions, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { ActionClicked(item); });
    ConnectGuarded(cbOnlyOwnObjects, &QCheckBox::toggled, this, [this](bool on) { OnlyOwnChanged(on); });
    ConnectGuarded(btNewRule, &QPushButton::clicked, this, [this] { NewRuleClick(); });
    ConnectGuarded(btSaveRule, &QPushButton::clicked, this, [this] { SaveRuleClick(); });
    RulesCatalog->OnStateChange = [this](TDataSource&) { btSaveRule->setVisible(RulesCatalog->FInEdit()); };

    // The shared tree menu.
    auto item = [this](int number, const char* name) {
        auto* mi = new TMenuItem(menuDefaultTrees);
        mi->setObjectName(QString::fromLatin1(name));
        mi->SetCaption(text(number));
        menuDefaultTrees->Items()->Add(mi);
        return mi;
    };
    moTreeMenuExpand = item(879, "moTreeMenuExpand");
    moTreeMenuCollapse = item(1557, "moTreeMenuCollapse");
    moTreeMenuAdd = item(17263, "moTreeMenuAdd");
    moTreeMenuRemove = item(17264, "moTreeMenuRemove");
    moTreeMenuMoveToRoot = item(17265, "moTreeMenuMoveToRoot");
    auto component = [this] {
        // One menu serves all trees, so the tree is looked up when the menu opens or an item is
        // clicked, not when the handlers are set.
        QObject* c = menuDefaultTrees->PopupComponent();
        return c ? c->objectName() : QString();
    };
    menuDefaultTrees->OnPopup = [this, component](QObject*) { TreeMenuPopup(component()); };
    moTreeMenuExpand->OnClick = [this, component](QObject*) {
        if (TQorDBTreeView2* t = TreeByName(component()))
            t->FullExpand();
    };
    moTreeMenuCollapse->OnClick = [this, component](QObject*) {
        if (TQorDBTreeView2* t = TreeByName(component()))
            t->FullCollapse();
    };
    moTreeMenuAdd->OnClick = [this, component](QObject*) { TreeMenuAdd(component()); };
    moTreeMenuRemove->OnClick = [this, component](QObject*) { TreeMenuRemove(component()); };
    moTreeMenuMoveToRoot->OnClick = [this, component](QObject*) { TreeMenuMoveToRoot(component()); };
}

// ---------------------------------------------------------------- after-scroll handlers

void TFormRolesAndRules::AttachAfterScroll(bool attach)
{
    // The two arrays and m_ownAfterScroll run in parallel: rules, roles, login roles. Attaching
    // wraps the stored handler and not the one now on the dataset, so attaching twice does not run
    // the window's handler twice. Detaching puts the stored handlers back.
    TDataSet* sets[3] = {DataSetOf(RulesCatalog), DataSetOf(LRolesCatalog), DataSetOf(LoginRoles)};
    const std::function<void()> handlers[3] = {[this] { RulesCatalogAfterScroll(); }, [this] { LRolesCatalogAfterScroll(); },
                                               [this] { LoginRolesAfterScroll(); }};
    for (int i = 0; i < 3; ++i) {
        if (!attach) {
            sets[i]->AfterScroll = m_ownAfterScroll[i];
            continue;
        }
        sets[i]->AfterScroll = [own = m_ownAfterScroll[i], handler = handlers[i]](TDataSet& ds) {
            if (own)
                own(ds);
            handler();
        };
    }
    TDataSet* rules = DataSetOf(RulesCatalog);
    if (!attach) {
        rules->AfterInsert = m_ownAfterInsert;
        rules->BeforePost = m_ownBeforePost;
        return;
    }
    rules->AfterInsert = [this, own = m_ownAfterInsert](TDataSet& ds) {
        if (own)
            own(ds);
        if (pagesRegisterControl->currentWidget() == regRuleStructur)
            pickRuleType->setEnabled(true);
    };
    // The window's check comes before the dataset's own handler here, the reverse of AfterInsert,
    // so a rule that fails the check does not get as far as that handler.
    rules->BeforePost = [this, own = m_ownBeforePost](TDataSet& ds) {
        RuleBeforePost();
        if (own)
            own(ds);
    };
}

void TFormRolesAndRules::CloseAll()
{
    // The views let go of their sources before the datasets close, so they do not have to follow
    // each closing. PageChange binds again what the new page shows.
    for (TQorDBTreeView2* t : {treeRuleStructur, treeLRolesStructur, treeLRolesSelection, treeRulesActive, treeRulesSelection,
                               treeLoginRoles, treeLRolesCatalog, treeRulesCatalog})
        t->SetDataSource(nullptr);
    for (TQorGridView* g : {gridviewLRolesWithRule, gridviewUsersWithLRole, gridviewUserRules})
        g->SetDataSource(nullptr);
    for (TQorClass* ds : std::initializer_list<TQorClass*>{RulesCatalog, UsersWithLRole, LRolesCatalog, LRolesWithRule,
                                                           RulesActive, LoginRoles, UserRules})
        ds->Close();
}

// Loads a page in a fixed order: close everything, freeze the page's trees, detach the
// after-scroll handlers, bind and read, undo the freeze, then run the page's own handler once.
// With the handlers attached, scrolling during the load would read the detail tables again and
// again.
void TFormRolesAndRules::PageChange()
{
    DraggedItemID = -1;
    CloseAll();
    update();
    QWidget* page = pagesRegisterControl->currentWidget();
    QList<TQorDBTreeView2*> trees;
    if (page == regRuleStructur)
        trees = {treeRuleStructur};
    else if (page == regLRoleStructur)
        trees = {treeLRolesStructur};
    else if (page == regRuleRelation)
        trees = {treeLRolesSelection, treeRulesActive, treeRulesSelection};
    else if (page == regUserRights)
        trees = {treeLoginRoles, treeLRolesCatalog, treeRulesCatalog};
    for (TQorDBTreeView2* t : trees)
        t->BeginUpdate();
    AttachAfterScroll(false);
    m_loadingPage = true;
    // Serves both ways out, so each BeginUpdate gets its EndUpdate and the handlers come back even
    // when reading a catalog fails.
    auto end = [&] {
        m_loadingPage = false;
        for (TQorDBTreeView2* t : trees)
            t->EndUpdate();
        AttachAfterScroll(true);
    };
    try {
        // The header's buttons act on the catalog of its own page.
        TopLabel()->SetDataSource(page == regRuleStructur ? static_cast<TDataSource*>(RulesCatalog)
                                      : page == regLRoleStructur ? static_cast<TDataSource*>(LRolesCatalog)
                                                                 : nullptr);
        TopLabel()->SetQorDBGrid(page == regRuleStructur ? treeRuleStructur : page == regLRoleStructur ? treeLRolesStructur : nullptr);
        if (page == regRuleStructur) {
            TopLabel()->SetHintTextNr(16118);
            treeRuleStructur->SetDataSource(RulesCatalog);
            gridviewLRolesWithRule->SetDataSource(LRolesWithRule);
            RulesCatalog->SearchAll();
        } else if (page == regLRoleStructur) {
            TopLabel()->SetHintTextNr(16119);
            treeLRolesStructur->SetDataSource(LRolesCatalog);
            gridviewUsersWithLRole->SetDataSource(UsersWithLRole);
            LRolesCatalog->SearchAll(true);
        } else if (page == regRuleRelation) {
            TopLabel()->SetHintTextNr(16120);
            treeLRolesSelection->SetDataSource(LRolesCatalog);
            treeRulesActive->SetDataSource(RulesActive);
            treeRulesSelection->SetDataSource(RulesCatalog);
            LRolesCatalog->SearchAll(true);
            RulesCatalog->SearchAll();
        } else if (page == regUserRights) {
            TopLabel()->SetHintTextNr(16121);
            treeLoginRoles->SetDataSource(LoginRoles);
            treeLRolesCatalog->SetDataSource(LRolesCatalog);
            gridviewUserRules->SetDataSource(UserRules);
            treeRulesCatalog->SetDataSource(RulesCatalog);
            LoginExit();
        } else if (page == regRightCheck) {
            TopLabel()->SetHintTextNr(16122);
        }
    } catch (...) {
        end();
        throw;
    }
    // This has to come before the direct handler calls below: they return at once while
    // m_loadingPage is set, and the page's details would stay closed.
    end();
    // One after-scroll for the page.
    if (page == regRuleStructur)
        RulesCatalogAfterScroll();
    else if (page == regLRoleStructur || page == regRuleRelation)
        LRolesCatalogAfterScroll();
    else if (page == regUserRights)
        LoginRolesAfterScroll();
    else if (page == regRightCheck)
        ShowRightCheckPage();
}

void TFormRolesAndRules::RulesCatalogAfterScroll()
{
    // The run is skipped while code sets the controls, while a key is dragged, while a page loads
    // or when another page is in front. AfterScrollRuns counts just the runs that get past this
    // test.
    if (IgnoreCbChanges || DraggedItemID != -1 || m_loadingPage || pagesRegisterControl->currentWidget() != regRuleStructur)
        return;
    ++AfterScrollRuns;
    const bool any = RulesCatalog->FGetActive() && !RulesCatalog->IsEmpty();
    AdaptToType(any ? RuleTypeOf(RulesCatalog->AsVariant(QStringLiteral("ru_type"))) : rtTable);
    // This handler runs on each scroll, so the ButtonCount test is needed to keep a second
    // ellipsis and a second connection to F2BtClick from being added.
    for (TQorDBEdit* e : {edObject, edSubobject}) {
        if (e->ButtonCount() > 0)
            continue;
        const int index = e->AddButton(QIcon(), QStringLiteral("..."));
        (void)index;
        ConnectGuarded(e, &TKitEdit::ButtonClicked, this, [this, e](int i) { F2BtClick(e, i); });
    }
    // Closed in every case, so that an empty catalog does not leave the roles of the previous rule
    // in the grid. The parameter is set before the table is opened, since the query depends on it.
    LRolesWithRule->Close();
    if (any) {
        LRolesWithRule->ParamByName(QStringLiteral("ru_id")).SetValue(RulesCatalog->AsInteger(QStringLiteral("ru_id")));
        LRolesWithRule->OpenTable(false);
    }
}

void TFormRolesAndRules::LRolesCatalogAfterScroll()
{
    if (DraggedItemID != -1 || m_loadingPage)
        return;
    // The page is not part of the early return because this catalog serves two pages with
    // different details: the role page lists the users of the role, the relation page its rules.
    // On the user page, which shows the catalog too, neither branch applies.
    QWidget* page = pagesRegisterControl->currentWidget();
    const bool any = LRolesCatalog->FGetActive() && !LRolesCatalog->IsEmpty();
    if (page == regLRoleStructur) {
        ++AfterScrollRuns;
        UsersWithLRole->Close();
        if (any) {
            UsersWithLRole->ParamByName(QStringLiteral("lro_id")).SetValue(LRolesCatalog->AsInteger(QStringLiteral("lro_id")));
            UsersWithLRole->OpenTable(false);
        }
    } else if (page == regRuleRelation) {
        ++AfterScrollRuns;
        if (any)
            RulesActive->SearchByRole(LRolesCatalog->AsInteger(QStringLiteral("lro_id")), true);
        else
            RulesActive->Close();
        UpdateActiveCaption();
        // RulesActive has just been read again, so the catalog tree is led to the rule now focused
        // in the active tree. Without rows nothing is focused, and the catalog tree stays where it
        // is.
        FollowPartner(treeRulesActive);
    }
}

void TFormRolesAndRules::LoginRolesAfterScroll()
{
    if (DraggedItemID != -1 || m_loadingPage || pagesRegisterControl->currentWidget() != regUserRights)
        return;
    ++AfterScrollRuns;
    // The rule catalog is offered just for a role that is not shared, since its rules are assigned
    // to the login's own role. Starting with false means that a login without roles sees the label
    // instead of the tree.
    bool showCatalog = false;
    if (!LoginRoles->FGetActive() || LoginRoles->IsEmpty()) {
        UserRules->Close();
    } else {
        if (!UserRules->FGetActive() && !DataSetOf(UserRules)->Active())
            UserRules->QorEnable();
        UserRules->SearchByRole(LoginRoles->AsInteger(QStringLiteral("lro_id")), true);
        showCatalog = !LoginRoles->AsBoolean(QStringLiteral("lro_shared"));
    }
    treeRulesCatalog->setVisible(showCatalog);
    lbRulesCatalogHidden->setVisible(!showCatalog);
}

void TFormRolesAndRules::UpdateActiveCaption()
{
    gbAktiv->setTitle(ActiveRulesCaption(RulesActive->RecordCount()));
}

// ---------------------------------------------------------------- partner trees

namespace {
// Each pair is listed in both directions, so the link works from whichever tree the user moves in.
// The structure trees, treeLRolesSelection and treeRulesCatalog have no partner and give null.
TQorDBTreeView2* partnerOf(TFormRolesAndRules& f, TQorDBTreeView2* tree)
{
    if (tree == f.treeRulesActive)
        return f.treeRulesSelection;
    if (tree == f.treeRulesSelection)
        return f.treeRulesActive;
    if (tree == f.treeLoginRoles)
        return f.treeLRolesCatalog;
    if (tree == f.treeLRolesCatalog)
        return f.treeLoginRoles;
    return nullptr;
}

// A tree can be led just while it is enabled, bound and has rows. CloseAll takes the source from
// all trees, so those of a page not in front end at the first test.
bool usable(TQorDBTreeView2* tree)
{
    if (!tree || !tree->isEnabled() || !tree->DataSource())
        return false;
    TDataSet* ds = tree->DataSource()->DataSet();
    return ds && ds->Active() && !ds->IsEmpty();
}
} // namespace

QVariant TFormRolesAndRules::FocusedKey(TQorDBTreeView2* tree) const
{
    TTreeListNode* node = tree ? tree->FocusedNode() : nullptr;
    return node ? node->Key() : QVariant();
}

// The value -1 stands for no rule: nothing focused, a group row, which is no record of its own, or
// a null ru_id. The callers test for a value below 0.
int TFormRolesAndRules::FocusedGridRuleId() const
{
    const int row = gridviewUserRules->FocusedRow();
    if (row < 0 || gridviewUserRules->DataController().RowInfo(row).IsGroup())
        return -1;
    const QVariant v = gridviewUserRules->DataController().Value(row, QStringLiteral("ru_id"));
    return v.isNull() ? -1 : v.toInt();
}

// Leads the partner tree to the row with the same key and gives it the same expanded state.
// SetFocusedNode raises the partner's focus event, which calls this method with the roles swapped;
// m_following stops it there. Focusing rule 12 in treeRulesActive thus moves treeRulesSelection to
// 12 once. If the partner lacks the key, its focus stays.
void TFormRolesAndRules::FollowPartner(TQorDBTreeView2* from)
{
    TQorDBTreeView2* partner = partnerOf(*this, from);
    if (m_following || !partner || !usable(partner))
        return;
    const QVariant key = FocusedKey(from);
    TTreeListNode* node = key.isNull() ? nullptr : partner->FindNodeByKey(key);
    if (!node)
        return;
    m_following = true;
    try {
        partner->SetFocusedNode(node);
        if (TTreeListNode* own = from->FindNodeByKey(key))
            node->SetExpanded(own->Expanded());
    } catch (...) {
        // Without this reset an error would leave the flag set, and the trees would no longer
        // follow each other.
        m_following = false;
        throw;
    }
    m_following = false;
}

// The key comes from the row that was opened or closed, which need not be the focused one, and the
// partner's focus is left alone. Changing the partner's node sends its own signal, which ends at
// m_following.
void TFormRolesAndRules::FollowExpand(TQorDBTreeView2* from, const QVariant& key, bool expanded)
{
    TQorDBTreeView2* partner = partnerOf(*this, from);
    if (m_following || !partner || !usable(partner) || key.isNull())
        return;
    TTreeListNode* node = partner->FindNodeByKey(key);
    if (!node)
        return;
    m_following = true;
    try {
        node->SetExpanded(expanded);
    } catch (...) {
        m_following = false;
        throw;
    }
    m_following = false;
}

// ---------------------------------------------------------------- rule editor

void TFormRolesAndRules::AdaptToType(TIntRuleType type)
{
    // These texts describe the previous rule's objects and are cleared even while code is setting
    // the controls. The rest is skipped in that case, so a caller that wants the editor set up has
    // to call from outside the guard.
    ru_object_bez->clear();
    ru_subobject_bez->clear();
    if (IgnoreCbChanges)
        return;
    guarded(IgnoreCbChanges, [&] {
        const bool any = RulesCatalog->FGetActive() && !RulesCatalog->IsEmpty();
        const quint8 active = any ? RulesCatalog->GetActiveActions() : 0;
        const QString condition = any ? RulesCatalog->AsString(QStringLiteral("ru_condition")) : QString();
        // AdaptToRuleType works out the complete editor state from the type, the rule's data and
        // the administrator right. The lines below just carry it over to the widgets, so a rule
        // about what is enabled belongs there and not here.
        const TRuleEditorState st = AdaptToRuleType(type, active, condition, RulesCatalog->FGetNeuAngelegt(),
                                                    CurrentRights().GetSuperAdmin());
        pickRuleType->setCurrentIndex(int(type));
        clActions->clear();
        for (const TRuleEditorAction& a : st.Actions) {
            auto* item = new QListWidgetItem(a.Caption, clActions);
            // The action is stored with the item because the list is rebuilt for each rule type
            // and the row number does not identify it. ActionClicked reads it back from here.
            item->setData(Qt::UserRole, a.Action);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(a.Checked ? Qt::Checked : Qt::Unchecked);
        }
        pickRuleType->setEnabled(st.PickEnabled);
        lbObject->setText(st.ObjectCaption);
        lbSubObject->setText(st.SubobjectCaption);
        edObject->setEnabled(st.ObjectEnabled);
        edSubobject->setEnabled(st.SubobjectEnabled);
        clActions->setEnabled(st.ActionsEnabled);
        ru_forbidden->setEnabled(st.ForbiddenEnabled);
        cbOnlyOwnObjects->setEnabled(st.OnlyOwnEnabled);
        cbOnlyOwnObjects->setChecked(st.OnlyOwnChecked);
        ru_condition->setEnabled(st.ConditionEnabled);
        lbConditionVars->setToolTip(st.ConditionVars);
        // The look-up of an edit is found by its name: rename and rebind both.
        edObject->setObjectName(st.ObjectEditName);
        edSubobject->setObjectName(st.SubobjectEditName);
        for (TQorDBEdit* e : {edObject, edSubobject}) {
            e->SetDataSource(nullptr);
            e->SetDataSource(RulesCatalog);
        }
    });
}

// Writes the chosen type into the rule, then fits the editor to it. Both AdaptToType calls stand
// outside the guarded step, since inside it the method would return after clearing its two texts.
// After an error it still runs, so the controls match the type shown in the box.
void TFormRolesAndRules::RuleTypeChange(int index)
{
    if (IgnoreCbChanges || index < 0)
        return;
    const TIntRuleType type = TIntRuleType(index);
    try {
        guarded(IgnoreCbChanges, [&] {
            // Edit can bring the box back to the stored type, so the chosen index is set again if
            // it has changed. The type to store was taken from the argument before that.
            if (!RulesCatalog->FInEdit()) {
                RulesCatalog->Edit();
                if (pickRuleType->currentIndex() != index)
                    pickRuleType->setCurrentIndex(index);
            }
            RulesCatalog->SetValue(QStringLiteral("ru_type"), UUserRights::RuleTypeToDBString(type));
        });
    } catch (...) {
        AdaptToType(type);
        throw;
    }
    AdaptToType(type);
}

void TFormRolesAndRules::ActionClicked(QListWidgetItem* item)
{
    if (IgnoreCbChanges || !item)
        return;
    // The wanted state is read before Edit, which can reset the check mark, and is set again
    // afterwards. The guard also keeps AdaptToType from clearing the list meanwhile, which would
    // delete the item still in use here.
    const bool on = item->checkState() == Qt::Checked;
    guarded(IgnoreCbChanges, [&] {
        if (!RulesCatalog->FInEdit()) {
            RulesCatalog->Edit();
            item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        }
        RulesCatalog->SetActiveAction(TIntActionType(item->data(Qt::UserRole).toInt()), on);
    });
}

void TFormRolesAndRules::OnlyOwnChanged(bool checked)
{
    if (IgnoreCbChanges)
        return;
    guarded(IgnoreCbChanges, [&] {
        ru_condition->setEnabled(!checked);
        const TIntRuleType type = TIntRuleType(pickRuleType->currentIndex());
        const QString condition = RulesCatalog->AsString(QStringLiteral("ru_condition"));
        // OnlyOwnTarget gives the condition that fits the new state of the box. The rule goes into
        // edit just when that differs from the trimmed text it has, so a toggle without effect
        // leaves the record untouched. An empty target is stored as null.
        const QString target = OnlyOwnTarget(type, condition, checked);
        if (condition.trimmed() != target) {
            if (!RulesCatalog->FInEdit())
                RulesCatalog->Edit();
            RulesCatalog->SetValue(QStringLiteral("ru_condition"), target.isEmpty() ? QVariant() : QVariant(target));
        }
    });
}

void TFormRolesAndRules::NewRuleClick()
{
    try {
        guarded(IgnoreCbChanges, [&] {
            // Parent and type are read from the current rule before Append, because afterwards the
            // new record is the current one. Without any rule NewRuleFor is told so and gets null
            // values.
            const bool empty = !RulesCatalog->FGetActive() || RulesCatalog->IsEmpty();
            const TNewRule rule = NewRuleFor(empty, empty ? QVariant() : RulesCatalog->AsVariant(QStringLiteral("ru_parent")),
                                             empty ? QVariant() : RulesCatalog->AsVariant(QStringLiteral("ru_type")));
            RulesCatalog->Append();
            if (!rule.Parent.isNull())
                RulesCatalog->SetValue(QStringLiteral("ru_parent"), rule.Parent);
            RulesCatalog->SetValue(QStringLiteral("ru_type"), rule.TypeDBString);
        });
    } catch (...) {
        AdaptToType(RuleTypeOf(RulesCatalog->AsVariant(QStringLiteral("ru_type"))));
        throw;
    }
    // The type is read back from the record, so the editor shows what was stored. The error path
    // makes the same call, as Append or SetValue may have stopped halfway.
    AdaptToType(RuleTypeOf(RulesCatalog->AsVariant(QStringLiteral("ru_type"))));
    // Pending events such as layout and painting are handled before the box is tested and focused;
    // keys and clicks are held back, so no user input gets in between.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (pickRuleType->isVisible() && pickRuleType->isEnabled())
        pickRuleType->setFocus();
}

void TFormRolesAndRules::SaveRuleClick()
{
    // Nothing is checked here, because Post raises BeforePost and RuleBeforePost does the checks,
    // whichever way the post was started.
    RulesCatalog->Post();
}

void TFormRolesAndRules::RuleBeforePost()
{
    // On other pages the type box does not follow the current rule, so its index must not be
    // written into the record there.
    if (pagesRegisterControl->currentWidget() != regRuleStructur)
        return;
    const TIntRuleType type = TIntRuleType(pickRuleType->currentIndex());
    // The objects are checked first, so an exception leaves before the type is touched. Then the
    // type shown in the box is written once more, which makes the saved ru_type the one the user
    // sees.
    CheckRequiredObjects(type, RulesCatalog->AsString(QStringLiteral("ru_object")), RulesCatalog->AsString(QStringLiteral("ru_subobject")));
    RuleTypeChange(pickRuleType->currentIndex());
}

void TFormRolesAndRules::WireDeleteFocus()
{
    // Deleting on a catalog's own page: the next sibling, else the previous visible node,
    // is remembered in the tree's tag and focused after the catalog is read again.
    for (int i = 0; i < 2; ++i) {
        TQorClass* owner = i == 0 ? static_cast<TQorClass*>(RulesCatalog) : static_cast<TQorClass*>(LRolesCatalog);
        TQorDBTreeView2* tree = i == 0 ? treeRuleStructur : treeLRolesStructur;
        QWidget* page = i == 0 ? regRuleStructur : regLRoleStructur;
        TDataSet* ds = owner->DataSetOf();
        // The handler found on the dataset is captured and called first. Unlike AttachAfterScroll
        // this wraps whatever is set at the moment, so a second call would wrap the wrapper.
        ds->BeforeDelete = [this, own = ds->BeforeDelete, tree, page](TDataSet& d) {
            if (own)
                own(d);
            // The neighbour has to be found while the deleted node is still in the tree. Of the
            // siblings 4, 5 and 6, deleting 5 remembers 6, while deleting 6 takes the node before
            // it. On another page the value stays null, and AfterDelete then moves no focus.
            QVariant next;
            TTreeListNode* node = tree->DataSource() ? tree->FocusedNode() : nullptr;
            if (node && pagesRegisterControl->currentWidget() == page) {
                if (TTreeListNode* sibling = node->GetNextSibling())
                    next = sibling->Key();
                else if (TTreeListNode* prev = node->GetPrev())
                    next = prev->Key();
            }
            tree->setProperty("Tag", next);
        };
        ds->AfterDelete = [own = ds->AfterDelete, tree, owner](TDataSet& d) {
            if (own)
                own(d);
            // The tag is cleared as soon as it is read, so an old key cannot steer a later
            // deletion. After Refresh the node is looked up by key, since a node pointer kept from
            // before need not survive the reading.
            const QVariant next = tree->property("Tag");
            tree->setProperty("Tag", QVariant());
            if (next.isNull())
                return;
            owner->Refresh();
            if (TTreeListNode* node = tree->FindNodeByKey(next))
                tree->SetFocusedNode(node);
        };
    }
}

// ---------------------------------------------------------------- assignments

void TFormRolesAndRules::DblClick(const QString& component)
{
    // Double-click and tree menu both end in this method, so a change to an assignment here
    // reaches both; drops have their own branches in DropOn. Every branch works on the focused row
    // of the named control, and -1 stands for no row.
    auto key = [&](TQorDBTreeView2* tree) {
        const QVariant k = FocusedKey(tree);
        return k.isNull() ? -1 : k.toInt();
    };
    if (component == QLatin1String(kTreeRulesSelection)) {
        const int id = key(treeRulesSelection);
        if (id < 0 || !LRolesCatalog->FGetActive() || LRolesCatalog->IsEmpty())
            return;
        AssignRuleToRole(*LRolesCatalog, *RulesActive, id);
        UpdateActiveCaption();
        FollowPartner(treeRulesSelection);
    } else if (component == QLatin1String(kTreeRulesActive)) {
        const int id = key(treeRulesActive);
        if (id < 0)
            return;
        // The catalog is placed on the rule before it leaves the active tree, so the user sees it
        // at the spot from which it can be assigned again. The branches for login roles and user
        // rules do the same with their catalogs.
        RulesCatalog->Locate(QStringLiteral("ru_id"), id);
        RemoveRuleFromHolder(*LRolesCatalog, *RulesActive, id);
        UpdateActiveCaption();
        FollowPartner(treeRulesActive);
    } else if (component == QLatin1String(kTreeLRolesCatalog)) {
        const int id = key(treeLRolesCatalog);
        // The login's details are read again just when AssignRoleToLogin returns true.
        if (id >= 0 && AssignRoleToLogin(*LoginRoles, FLoadedUserLogin, id))
            LoginRolesAfterScroll();
    } else if (component == QLatin1String(kTreeLoginRoles)) {
        const int id = key(treeLoginRoles);
        if (id < 0 || !LoginRoles->Locate(QStringLiteral("lro_id"), id))
            return;
        const QString bez = LoginRoles->AsString(QStringLiteral("lro_bez"));
        const bool own = !LoginRoles->AsBoolean(QStringLiteral("lro_shared"));
        if (!own && bez.compare(FLoadedUserLogin.trimmed(), Qt::CaseInsensitive) == 0) {
            // A shared role named like the login is not its own role.
            TakeRoleFromLogin(*LoginRoles, FLoadedUserLogin, id, QString());
        } else {
            LRolesCatalog->Locate(QStringLiteral("lro_id"), id);
            TakeRoleFromLogin(*LoginRoles, FLoadedUserLogin, id, bez);
        }
        LoginRolesAfterScroll();
    } else if (component == QLatin1String(kTreeRulesCatalog)) {
        const int id = key(treeRulesCatalog);
        if (id >= 0)
            AssignRuleToOwnRole(*LoginRoles, *UserRules, FLoadedUserLogin, id);
    } else if (component == QLatin1String(kGridUserRules)) {
        const int id = FocusedGridRuleId();
        if (id < 0)
            return;
        RulesCatalog->Locate(QStringLiteral("ru_id"), id);
        RemoveRuleFromOwnRole(*LoginRoles, *UserRules, FLoadedUserLogin, id);
    }
}

// Notes the key that the drop will use. Abort leaves by an exception, so without a focused row no
// key is stored and the router begins no drag. Once the key is set, the after-scroll handlers stay
// idle until it is reset.
void TFormRolesAndRules::StartDrag(const QString& source)
{
    if (source == QLatin1String(kGridUserRules)) {
        const int id = FocusedGridRuleId();
        if (id < 0)
            Abort();
        DraggedItemID = id;
        return;
    }
    TQorDBTreeView2* tree = TreeByName(source);
    const QVariant key = FocusedKey(tree);
    if (key.isNull())
        Abort();
    DraggedItemID = key.toInt();
}

void TFormRolesAndRules::EndDrag()
{
    DraggedItemID = -1;
}

// True says that the pair of controls was accepted, not that data changed: a login role that is no
// longer found also gives true. Each pair has its reverse, so dragging an entry back takes the
// assignment away.
bool TFormRolesAndRules::DropOn(const QString& target, const QString& source)
{
    if (source == target || !AcceptDrop(source, target, DraggedItemID, true))
        return false;
    const int id = DraggedItemID;
    // The handlers run as after a finished drag.
    DraggedItemID = -1;
    auto is = [](const QString& a, const char* b) { return a == QLatin1String(b); };
    if (is(source, kTreeRulesSelection) && is(target, kTreeRulesActive)) {
        if (LRolesCatalog->FGetActive() && !LRolesCatalog->IsEmpty())
            AssignRuleToRole(*LRolesCatalog, *RulesActive, id);
        UpdateActiveCaption();
    } else if (is(source, kTreeRulesActive) && is(target, kTreeRulesSelection)) {
        RemoveRuleFromHolder(*LRolesCatalog, *RulesActive, id);
        UpdateActiveCaption();
    } else if (is(source, kTreeLRolesCatalog) && is(target, kTreeLoginRoles)) {
        if (AssignRoleToLogin(*LoginRoles, FLoadedUserLogin, id))
            LoginRolesAfterScroll();
    } else if (is(source, kTreeLoginRoles) && is(target, kTreeLRolesCatalog)) {
        if (!LoginRoles->Locate(QStringLiteral("lro_id"), id))
            return true;
        const bool own = !LoginRoles->AsBoolean(QStringLiteral("lro_shared"));
        TakeRoleFromLogin(*LoginRoles, FLoadedUserLogin, id, own ? LoginRoles->AsString(QStringLiteral("lro_bez")) : QString());
        LoginRolesAfterScroll();
    } else if (is(source, kTreeRulesCatalog) && is(target, kGridUserRules)) {
        // Without a loaded login there is no own role to fill; the drop still counts as accepted
        // but changes nothing.
        if (!FLoadedUserLogin.isEmpty())
            AssignRuleToOwnRole(*LoginRoles, *UserRules, FLoadedUserLogin, id);
    } else if (is(source, kGridUserRules) && is(target, kTreeRulesCatalog)) {
        if (!FLoadedUserLogin.isEmpty())
            RemoveRuleFromOwnRole(*LoginRoles, *UserRules, FLoadedUserLogin, id);
    }
    return true;
}

void TFormRolesAndRules::MoveNodes(TQorDBTreeView2* tree, const QVariantList& keys, const QVariant& newParent)
{
    // Just the two structure trees can be rearranged. Any other tree gives null here, and the call
    // ends without a change.
    TQorClass* ds = tree == treeRuleStructur ? static_cast<TQorClass*>(RulesCatalog)
        : tree == treeLRolesStructur         ? static_cast<TQorClass*>(LRolesCatalog)
                                             : nullptr;
    if (!ds || keys.isEmpty())
        return;
    const QString keyField = tree->KeyField();
    // A database group stays where the server put it.
    if (tree == treeLRolesStructur && keys.size() == 1 && LRolesCatalog->Locate(keyField, keys.first())
        && LRolesCatalog->AsBoolean(QStringLiteral("lro_isdbgroup")))
        TavrinUtils::RaiseCriticalError(text(16158));
    for (const QVariant& key : keys) {
        // A key that is no longer found is skipped. The others are posted one by one: if the third
        // of five fails, its edit is cancelled, the first two keep their new parent and the last
        // two are not tried. A null newParent makes the row a root.
        if (!ds->Locate(keyField, key))
            continue;
        ds->Edit();
        ds->SetValue(tree->ParentField(), newParent);
        try {
            ds->Post();
        } catch (...) {
            ds->Cancel();
            throw;
        }
    }
}

// ---------------------------------------------------------------- tree menu

void TFormRolesAndRules::TreeMenuPopup(const QString& component)
{
    // Moving to the root makes sense just for a row that has a parent, so the tree must have rows
    // and a focused node, and the parent field of the current record must not be null.
    bool hasParent = false;
    if (TQorDBTreeView2* tree = TreeByName(component); tree && usable(tree)) {
        if (TField* f = tree->DataSource()->DataSet()->FindField(tree->ParentField()))
            hasParent = tree->FocusedNode() && !f->IsNull();
    }
    // isHidden reports whether the tree itself was hidden, as LoginRolesAfterScroll does for a
    // shared role. isVisible would also be false whenever the page around it is not showing.
    const TTreeMenuState st = TreeMenuStateFor(component, !treeRulesCatalog->isHidden(), hasParent);
    moTreeMenuExpand->SetEnabled(st.ExpandEnabled);
    moTreeMenuCollapse->SetEnabled(st.CollapseEnabled);
    moTreeMenuAdd->SetVisible(st.AddVisible);
    moTreeMenuAdd->SetEnabled(st.AddEnabled);
    moTreeMenuAdd->Default = st.AddDefault;
    moTreeMenuRemove->SetVisible(st.RemoveVisible);
    moTreeMenuRemove->SetEnabled(st.RemoveEnabled);
    moTreeMenuRemove->Default = st.RemoveDefault;
    moTreeMenuMoveToRoot->SetEnabled(st.MoveToRootEnabled);
}

// The menu reuses the double-click, so both share the same checks. AddTargetFor maps the tree
// under the menu to the control whose double-click assigns; the focused row of that control is
// what gets assigned.
void TFormRolesAndRules::TreeMenuAdd(const QString& component)
{
    DblClick(AddTargetFor(component));
}

void TFormRolesAndRules::TreeMenuRemove(const QString& component)
{
    DblClick(RemoveTargetFor(component));
}

void TFormRolesAndRules::TreeMenuMoveToRoot(const QString& component)
{
    // This check has to come first: below, any name but that of the rule tree is taken as the role
    // catalog, so a wrong component would otherwise change a role.
    CheckMoveToRootTarget(component);
    TQorClass* ds = component == QLatin1String(kTreeRuleStructur) ? static_cast<TQorClass*>(RulesCatalog)
                                                                   : static_cast<TQorClass*>(LRolesCatalog);
    const QString parentField = component == QLatin1String(kTreeRuleStructur) ? QStringLiteral("ru_parent") : QStringLiteral("lro_parent");
    if (ds->IsEmpty())
        return;
    // The dataset's current record is the one moved. If writing fails, Cancel takes it out of edit
    // before the error goes on, so the change does not stay pending.
    ds->Edit();
    try {
        ds->SetValue(parentField, QVariant());
        ds->Post();
    } catch (...) {
        ds->Cancel();
        throw;
    }
}

// ---------------------------------------------------------------- administrator mode

void TFormRolesAndRules::ApplyAdminState()
{
    // Checkbox and column for ru_isvisible follow the super administrator right together. The type
    // box has a second condition: it is also open while RulesCatalog reports a newly created rule,
    // whatever the rights are.
    const bool super = CurrentRights().GetSuperAdmin();
    ru_isvisible->setVisible(super);
    if (TGridColumn* c = treeRuleStructur->ColumnByFieldName(QStringLiteral("ru_isvisible"))) {
        c->Visible = super;
        treeRuleStructur->ItemsChanged();
    }
    pickRuleType->setEnabled(RulesCatalog->FGetNeuAngelegt() || super);
}

// The off branch does not ask CurrentRights but hides the controls directly, so it does not depend
// on whether the rights have already changed when the event arrives. Should one call carry on and
// off flags together, off wins because it runs last.
void TFormRolesAndRules::HandleIsAdminEvent(QObject*, TQorEventFlags flags)
{
    TDM1::LogEvent(QStringLiteral("QorDM_Gorvath.OnIsAdmin: call TFormRolesAndRules.HandleIsAdminEvent ") + TQorEvent::FlagsText(flags));
    if (flags & (TQorDM_Gorvath::IsAdminOn | TQorDM_Gorvath::IsAdminOn2))
        ApplyAdminState();
    if (flags & TQorDM_Gorvath::IsAdminOff) {
        ru_isvisible->setVisible(false);
        if (TGridColumn* c = treeRuleStructur->ColumnByFieldName(QStringLiteral("ru_isvisible"))) {
            c->Visible = false;
            treeRuleStructur->ItemsChanged();
        }
        pickRuleType->setEnabled(RulesCatalog->FGetNeuAngelegt());
    }
}
