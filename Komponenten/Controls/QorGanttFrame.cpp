/*
 * Keeps a Gantt plan in memory and feeds the chart control that draws it. Tasks lie in one flat
 * list in display order, where the outline level alone expresses nesting; hashes find them by ID
 * and UID, and two further indexes, for row positions and assignments, are rebuilt on demand once
 * marked dirty. Changes end in Repaint, which holds back while an update block is open. An
 * order-structure tree is gathered flat between BeginUpdate(true) and EndUpdate, with parent and
 * node IDs kept as custom values; EndUpdate then derives order, levels and summary dates from
 * them.
 */
#include "Komponenten/Controls/QorGanttFrame.Shared.h"


TGanttExtValue* TGanttTask::FindValue(const QString& name)
{
    return FindIn(Values, name);
}

TGanttExtValue* TGanttResource::FindValue(const QString& name)
{
    return FindIn(Values, name);
}

// --- TGanttFrame: creation ------------------------------------------------------------

TGanttFrame::TGanttFrame(QObject* owner, QWidget* parent)
    : TFrame(owner, parent)
{
    try {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* panel = new QWidget(this);
        panel->setObjectName(QStringLiteral("Panel1"));
        panel->setFixedHeight(23);
        auto* buttons = new QHBoxLayout(panel);
        buttons->setContentsMargins(0, 0, 0, 0);
        const auto button = [&](const char* name, const QString& caption, std::function<void()> action) {
            auto* b = new QToolButton(panel);
            b->setObjectName(QString::fromLatin1(name));
            b->setText(caption);
            b->setAutoRaise(true);
            connect(b, &QToolButton::clicked, this, [action] { action(); });
            buttons->addWidget(b);
            return b;
        };
        // German captions like the rest of the frame; the object names stay.
        button("btViewSettings", QStringLiteral("Einstellungen"), [this] { Settings_Show(); });
        // The appended plus sign makes View_Select step to the view after the current one.
        FBtViewMode = button("btViewMode", QStringLiteral("Ansicht"), [this] { View_Select(View_Name() + QLatin1Char('+')); });
        button("btZoomOut", QStringLiteral("-"), [this] { ZoomOut(); });
        button("btZoomIn", QStringLiteral("+"), [this] { ZoomIn(); });
        button("btGanttClear", QStringLiteral("Leeren"), [this] { Task_Clear(); });
        button("btGanttDebug", QStringLiteral("Debug"), [this] { TavrinUtils::RaiseInformation(GetDebugText()); })
            ->setVisible(false);
        buttons->addStretch();
        layout->addWidget(panel);

        FGantt = new TQorGanttControl(this, this);
        FGantt->setObjectName(QStringLiteral("Gantt"));
        layout->addWidget(FGantt);

        FPopup = new QMenu(this);
        FPopup->setObjectName(QStringLiteral("GantPopup"));
        FPopup->addAction(QStringLiteral("zum Ersten springen"), this, [this] { JumpFirst(); })
            ->setObjectName(QStringLiteral("miJumpFirst"));
        FPopup->addAction(QStringLiteral("zum Letzten springen"), this, [this] { JumpLast(); })
            ->setObjectName(QStringLiteral("miJumpLast"));

        // The columns come after the control has been created, because each Column_Add ends in a
        // Repaint that reaches it.
        Column_Reset(grcDefault);
    } catch (const Exception& e) {
        Reraise(e, QStringLiteral("TGanttFrame.Create\n"));
    }
}

TGanttFrame::~TGanttFrame()
{
    Components::IncludeState(this, Components::csDestroying);
    FTasks.clear();
    FTaskByID.clear();
    FTaskByUID.clear();
}

// --- columns --------------------------------------------------------------------------

QString TGanttFrame::ColumnTypeName(TGanttColumnType type)
{
    return QString::fromLatin1(ColumnKinds[type].name);
}

// Ignores case and searches the chart sheet before the resource sheet, each from its last column.
// For a type present on both sheets the chart's column is therefore the one returned.
TGanttColumn* TGanttFrame::Column_Find_ByName(const QString& colName)
{
    for (const Columns* sheet : {&FChartColumns, &FResourceColumns}) {
        for (auto it = sheet->rbegin(); it != sheet->rend(); ++it) {
            if ((*it)->Caption.compare(colName, Qt::CaseInsensitive) == 0)
                return it->get();
        }
    }
    return nullptr;
}

// Uses the same search order as the lookup by name. Custom value columns share one type, so for
// them this yields just the last one added.
TGanttColumn* TGanttFrame::Column_Find_ByType(TGanttColumnType colType)
{
    for (const Columns* sheet : {&FChartColumns, &FResourceColumns}) {
        for (auto it = sheet->rbegin(); it != sheet->rend(); ++it) {
            if ((*it)->Type == colType)
                return it->get();
        }
    }
    return nullptr;
}

// The sign of the width carries the visibility and its size the width, with 0, 1 and -1 standing
// for the default of 100. So 110 gives a visible column of 110, -35 a hidden one of 35, -1 a
// hidden one of 100 and 1 a visible one of 100. Captions must be unique over both sheets, and so
// must types, except for custom value columns; both checks throw before anything is added.
TGanttColumn* TGanttFrame::Column_Add(const QString& colName, TGanttColumnType colType, int width)
{
    if (Column_Find_ByName(colName))
        throw EGanttError(QStringLiteral("TGanttFrame.Column_Add: Column \"%1\" already exists").arg(colName));
    if (colType != gctExtendetValue && Column_Find_ByType(colType))
        throw EGanttError(QStringLiteral("TGanttFrame.Column_Add: Column %1 already exists").arg(ColumnTypeName(colType)));
    // These two types have their own default of 35, and here 0 means visible, whereas for other
    // types it means hidden.
    if (colType == gctIndicator || colType == gctMode) {
        if (width == -1)
            width = -35;
        else if (width == 0 || width == 1)
            width = 35;
    }
    const bool visible = width > 0;
    const int magnitude = std::abs(width);
    const int columnWidth = magnitude > 1 ? magnitude : DefaultColumnWidth;
    TGanttColumn* result = nullptr;
    // An empty class name in the table means that the sheet has no such column. Indicator and name
    // columns have a class for both sheets and so produce two independent objects.
    const auto add = [&](Columns& sheet, const char* className) {
        if (!*className)
            return static_cast<TGanttColumn*>(nullptr);
        auto column = std::make_unique<TGanttColumn>();
        column->Caption = colName;
        column->Type = colType;
        column->Width = columnWidth;
        column->Visible = visible;
        column->ClassName = QString::fromLatin1(className);
        sheet.push_back(std::move(column));
        return sheet.back().get();
    };
    TGanttColumn* chart = add(FChartColumns, ColumnKinds[colType].chartClass);
    TGanttColumn* resource = add(FResourceColumns, ColumnKinds[colType].resourceClass);
    // When both sheets received a column, the caller gets the chart's; later changes through that
    // pointer leave the resource sheet's column alone.
    result = chart ? chart : resource;
    Repaint();
    return result;
}

void TGanttFrame::Column_Width_Set(TGanttColumn* column, int width)
{
    if (!column)
        return;
    column->Width = qMax(10, width);
    Repaint();
}

// The menu is emptied while the columns its entries point at still exist. Pointers obtained
// earlier from Column_Add or the find methods are void after this call.
void TGanttFrame::RemoveAllColumns()
{
    if (FGantt)
        FGantt->ClearQuickCustomizationMenu();
    FChartColumns.clear();
    FResourceColumns.clear();
}

void TGanttFrame::AddSystemDefaultColumns()
{
    for (TGanttColumnType type : {gctIndicator, gctMode, gctName, gctDuration, gctStart, gctFinish, gctPredecessors,
                                  gctResourceName, gctResourceType, gctResourceGroup})
        Column_Add(DefaultCaption(type), type, type == gctIndicator || type == gctMode ? 35 : DefaultColumnWidth);
}

// Starts from empty sheets, since Column_Add would throw on captions or types that are already
// there. With grcNone the sheets stay empty and the sheet width keeps its value.
void TGanttFrame::Column_Reset(TGanttResetColumns reset)
{
    RemoveAllColumns();
    switch (reset) {
    case grcNone:
        break;
    case grcPlantafel: {
        FRowHeaderWidth = 35;
        const struct { QString caption; TGanttColumnType type; int width; } columns[] = {
            {QStringLiteral("GandID"), gctExtendetValue, -1},
            {DefaultCaption(gctIndicator), gctIndicator, -1},
            {DefaultCaption(gctMode), gctMode, -1},
            {QStringLiteral("Arbeitspaket"), gctExtendetValue, 110},
            {QStringLiteral("Caption"), gctName, 350},
            {DefaultCaption(gctResourceName), gctResourceName, 100},
            {QStringLiteral("AT"), gctStart, 105},
            {QStringLiteral("ET"), gctFinish, 105},
            {QStringLiteral("Kapaz"), gctExtendetValue, -35},
            {QStringLiteral("Dauer"), gctDuration, -80},
            {QStringLiteral("Status"), gctExtendetValue, -35},
            {QStringLiteral("AG-Typ"), gctExtendetValue, -20},
            {QStringLiteral("Zust\u00E4ndig"), gctExtendetValue, -35},
            {QStringLiteral("AP-AG"), gctExtendetValue, -1},
            {DefaultCaption(gctPredecessors), gctPredecessors, -1},
            {DefaultCaption(gctPercentComplete), gctPercentComplete, -1},
            {DefaultCaption(gctResourceType), gctResourceType, -1},
            {DefaultCaption(gctResourceGroup), gctResourceGroup, -1},
        };
        for (const auto& c : columns)
            Column_Add(c.caption, c.type, c.width);
        ColumnSheet_Width_Set(495);
        break;
    }
    case grcDefault:
        Column_Add(DefaultCaption(gctIndicator), gctIndicator, -35);
        Column_Add(QStringLiteral("Mode"), gctMode, -35);
        Column_Add(QStringLiteral("Name"), gctName, 150);
        ColumnSheet_Width_Set(0);
        break;
    case grcSystemDefault:
        AddSystemDefaultColumns();
        ColumnSheet_Width_Set(200);
        break;
    }
    Repaint();
}

void TGanttFrame::ColumnSheet_Width_Set(int width)
{
    // Zero or less asks for a width that just fits the visible chart columns. After the default
    // reset only the 150 wide "Name" column is visible, which gives the row header width plus 151.
    if (width <= 0) {
        width = FRowHeaderWidth + 1;
        for (const auto& c : FChartColumns) {
            if (c->Visible)
                width += c->Width;
        }
    }
    FSheetWidth = width;
    Repaint();
}

// --- custom values --------------------------------------------------------------------

void TGanttFrame::CustomValue_Register(const QString& valueName, bool registerOnRessources, bool clearBeforeAdd)
{
    // Clearing comes before the check for an empty name, so an empty name with clearBeforeAdd just
    // empties the list. The field ID counter runs on, and IDs of cleared attributes are not handed
    // out again.
    if (clearBeforeAdd)
        FAttributes.clear();
    const int level = registerOnRessources ? GanttLevelResource : GanttLevelTask;
    if (valueName.isEmpty())
        return;
    // Registering a name twice on one level changes nothing, while the same name on the other
    // level becomes an attribute with its own ID.
    for (const TGanttAttribute& a : FAttributes) {
        if (a.Level == level && a.FieldName == valueName)
            return;
    }
    FAttributes.append({FNextFieldID++, level, valueName});
}

// For resources the first argument is the resource's name, not an ID. An unknown task or resource
// throws, in contrast to CustomValue_Get, which answers with an invalid QVariant.
void TGanttFrame::CustomValue_Set(const QString& taskID, const QString& valueName, const QVariant& value, bool isResource)
{
    QList<TGanttExtValue>* values = nullptr;
    if (isResource) {
        TGanttResource* res = Resource_Find_ByName(taskID);
        if (!res)
            throw EGanttError(QStringLiteral("TGanttFrame.CustomValue_Set: unknown Resource %1").arg(taskID));
        values = &res->Values;
    } else {
        TGanttTask* task = Task_Find_ByID(taskID);
        if (!task)
            throw EGanttError(QStringLiteral("TGanttFrame.CustomValue_Set: unknown Task %1").arg(taskID));
        values = &task->Values;
    }
    TGanttExtValue* entry = FindIn(*values, valueName);
    if (!entry) {
        TGanttExtValue added;
        added.ValueGUID = valueName;
        const int level = isResource ? GanttLevelResource : GanttLevelTask;
        // Registration is optional for storing a value. The field ID is looked up just once, when
        // the entry is created, so attributes must be registered before the first value is set if
        // the entry is to carry their ID.
        for (const TGanttAttribute& a : FAttributes) {
            if (a.Level == level && a.FieldName == valueName) {
                added.FieldID = a.FieldID;
                break;
            }
        }
        values->append(added);
        // The pointer is taken after the append, as it has to aim at the element inside the list
        // and not at the local copy.
        entry = &values->last();
    }
    entry->Value = value;
}

QVariant TGanttFrame::CustomValue_Get(const QString& taskID, const QString& valueName, bool isResource)
{
    TGanttExtValue* entry = nullptr;
    if (isResource) {
        if (TGanttResource* res = Resource_Find_ByName(taskID))
            entry = res->FindValue(valueName);
    } else if (TGanttTask* task = Task_Find_ByID(taskID)) {
        entry = task->FindValue(valueName);
    }
    return entry ? entry->Value : QVariant();
}

QVariant TGanttFrame::Task_Value_Get(const QString& taskID, const QString& valName)
{
    return CustomValue_Get(taskID, valName, false);
}

void TGanttFrame::Task_Value_Set(const QString& taskID, const QString& valName, const QVariant& value)
{
    CustomValue_Set(taskID, valName, value, false);
}

void TGanttFrame::Task_Value_Set(const QString& taskID, const QStringList& valNamedValues)
{
    // The list alternates names and values; a last name without a value is ignored, so "A", "1",
    // "B" sets only A.
    for (int i = 0; i + 1 < valNamedValues.size(); i += 2)
        CustomValue_Set(taskID, valNamedValues.at(i), valNamedValues.at(i + 1), false);
}

// --- tasks ----------------------------------------------------------------------------

TGanttTask* TGanttFrame::Task_Add(TGanttItemTypes mode, const QString& parentTaskID, const QString& taskIDOrEmpty,
                                  const QString& caption, double start, double finish, int percent, TColor eventColor)
{
    // "#" counts as a root parent only while an automatic tree is gathered; otherwise it is looked
    // up like any other ID.
    const bool noParent = parentTaskID == CRootID || (FAutoABKTree && parentTaskID == CRootIDAuto);
    // Generated IDs run "id1", "id2" and so on. They pass the same duplicate check as given ones,
    // so a caller who uses that pattern for its own IDs can provoke the exception.
    const QString id = taskIDOrEmpty.isEmpty() ? QStringLiteral("id%1").arg(++FAutoID) : taskIDOrEmpty;
    if (FTaskByID.contains(id))
        throw EGanttError(QStringLiteral("TGanttFrame.Task_Add: dupplicate Task \"%1\"").arg(id));
    TGanttTask* parent = nullptr;
    size_t position = FTasks.size();
    int level = 1;
    if (!noParent) {
        parent = Task_Find_ByID(parentTaskID);
        if (!parent)
            throw EGanttError(QStringLiteral("TGanttFrame.Task_Add: parent %1 not found").arg(parentTaskID));
        // Skips the parent's whole subtree, so the new task becomes its last child. With a parent
        // of level 1 in row 3 and levels 2, 3, 1 in rows 4 to 6, the scan stops at row 6 and the
        // task is inserted there with level 2.
        size_t i = size_t(IndexOfTask(parent)) + 1;
        while (i < FTasks.size() && FTasks[i]->OutlineLevel > parent->OutlineLevel)
            ++i;
        position = i;
        level = parent->OutlineLevel + 1;
    }
    auto task = std::make_unique<TGanttTask>();
    task->UID = FNextTaskUID++;
    task->GUID = id;
    task->Name = caption;
    task->Start = start;
    // A missing finish, or one not after the start, makes a milestone whose finish is its start:
    // 45000 to 45000 and 45000 to 44990 both end as a milestone at 45000.
    if (std::isnan(finish) || finish == start || finish < start) {
        task->Milestone = true;
        task->Finish = start;
    } else {
        task->Finish = finish;
    }
    if (percent > 0)
        task->PercentComplete = percent;
    task->OutlineLevel = level;
    task->Blank = (mode & gitBlank) != 0;
    task->Summary = (mode & gitSummary) != 0;
    task->ShowOnTimeline = (mode & gisNotDisplayOnTimeline) == 0;
    task->Color = eventColor;
    // The mode bit acts on the parent, not on the new task, and has no effect for a task at root
    // level.
    if ((mode & gisAutoCollapse) && parent)
        parent->Summary = true;
    TGanttTask* added = task.get();
    FTasks.insert(FTasks.begin() + qsizetype(position), std::move(task));
    FTaskByID.insert(id, added);
    FTaskByUID.insert(added->UID, added);
    // Appending at the end shifts no other row, so a valid index can simply be extended, which
    // keeps bulk loading cheap. An insertion further up moves all later rows and forces a rebuild.
    if (position + 1 == FTasks.size() && !FIndexDirty)
        FIndexOf.insert(added, int(position));
    else
        FIndexDirty = true;
    Repaint();
    return added;
}

TGanttTask* TGanttFrame::Task_Add(const QString& taskIDOrEmpty, const QString& caption, double start, double finish,
                                  TColor eventColor)
{
    return Task_Add(0, CRootID, taskIDOrEmpty, caption, start, finish, 0, eventColor);
}

TGanttTask* TGanttFrame::Task_AddInto(const QString& parentTaskID, const QString& taskIDOrEmpty, const QString& caption,
                                      double start, double finish, TColor eventColor)
{
    return Task_Add(0, parentTaskID, taskIDOrEmpty, caption, start, finish, 0, eventColor);
}

TGanttTask* TGanttFrame::Task_Group_Add(const QString& taskIDOrEmpty, const QString& caption, double start,
                                        double finish, TColor eventColor)
{
    return Task_Add(gitSummary, CRootID, taskIDOrEmpty, caption, start, finish, 0, eventColor);
}

TGanttTask* TGanttFrame::Task_Group_AddInto(const QString& parentTaskID, const QString& taskIDOrEmpty,
                                            const QString& caption, double start, double finish, TColor eventColor)
{
    return Task_Add(gitSummary, parentTaskID, taskIDOrEmpty, caption, start, finish, 0, eventColor);
}

TGanttTask* TGanttFrame::Task_Blank_Add(const QString& parentTaskID)
{
    // With both dates NaN the entry also gets the milestone flag, which is why date searches have
    // to test Blank themselves.
    return Task_Add(gitBlank, parentTaskID, QString(), QString(), qQNaN(), qQNaN(), 0, clDefault);
}

void TGanttFrame::Task_Connection_Add(const QString& fromTaskID, const QString& toTaskID)
{
    // The link is stored with the successor and names the predecessor by UID. Summary tasks are
    // refused with the same exception as unknown IDs. Links are not compared with existing ones,
    // so a repeated call stores a second link.
    TGanttTask* from = Task_Find_ByID(fromTaskID);
    TGanttTask* to = Task_Find_ByID(toTaskID);
    if (!from || !to || from->Summary || to->Summary)
        throw EGanttError(
            QStringLiteral("TGanttFrame.Task_Connection_Add: Task \"%1\" or \"%2\" not found").arg(fromTaskID, toTaskID));
    to->Predecessors.append({from->UID, ltFinishToStart});
    Repaint();
}

// Everything is emptied inside one update block, so the control is refreshed once at the end.
// Generated IDs start again at "id1", but the counters for task and resource UIDs run on, and
// columns and registered attributes stay.
void TGanttFrame::Task_Clear()
{
    Data_Update_Begin();
    FAssignments.clear();
    FAssignmentIndexDirty = true;
    FTasks.clear();
    FTaskByID.clear();
    FTaskByUID.clear();
    FResources.clear();
    FIndexOf.clear();
    // An empty index is an exact match for the empty list, so the next Task_Add can extend it at
    // once.
    FIndexDirty = false;
    FAutoID = 0;
    if (FGantt)
        FGantt->SetFocusedRow(-1);
    Data_Update_End();
}

TGanttTask* TGanttFrame::Task_Find_ByID(const QString& taskID) const
{
    // IDs are unique, so the index answers what a search from the last would.
    return FTaskByID.value(taskID);
}

TGanttTask* TGanttFrame::Task_Find_ByValue(const QString& valName, const QVariant& value) const
{
    // An empty search value finds nothing, even if tasks hold an empty value of that name.
    // Otherwise the first match in list order wins.
    if (!value.isValid() || value.isNull() || value.toString().isEmpty())
        return nullptr;
    for (const auto& t : FTasks) {
        const TGanttExtValue* v = t->FindValue(valName);
        if (v && !v->Value.isNull() && SameValue(v->Value, value))
            return t.get();
    }
    return nullptr;
}

// Gives -1 for a task that is not in the list. Code that reorders, inserts or removes in FTasks
// must set FIndexDirty, or this method returns stale rows.
int TGanttFrame::IndexOfTask(const TGanttTask* task) const
{
    if (FIndexDirty) {
        FIndexOf.clear();
        FIndexOf.reserve(qsizetype(FTasks.size()));
        for (size_t i = 0; i < FTasks.size(); ++i)
            FIndexOf.insert(FTasks[i].get(), int(i));
        FIndexDirty = false;
    }
    return FIndexOf.value(task, -1);
}

QString TGanttFrame::Task_Resource_Get(const QString& taskID) const
{
    const TGanttTask* task = Task_Find_ByID(taskID);
    if (!task)
        return {};
    QStringList names;
    // Names follow the order of the assignments. An assignment whose UID belongs to no resource
    // adds no name, as can happen with numbers passed straight to Task_Resource_Set.
    for (const qsizetype i : AssignmentsOf(task->UID)) {
        const TGanttAssignment& a = FAssignments[i];
        for (const auto& r : FResources) {
            if (r->UID == a.ResourceUID) {
                names << r->Name;
                break;
            }
        }
    }
    return names.join(QStringLiteral(", "));
}

// A resource ID of -1 takes away the task's last assignment, other IDs overwrite it, and a first
// assignment is added when there is none yet. Earlier assignments of the same task stay untouched.
void TGanttFrame::Task_Resource_Set(const QString& taskID, int resID)
{
    const TGanttTask* task = Task_Find_ByID(taskID);
    const int uid = task ? task->UID : -1;
    // The task's last assignment changes; found through the index, not by a scan per call.
    const QList<qsizetype>& positions = AssignmentsOf(uid);
    if (!positions.isEmpty()) {
        const qsizetype i = positions.last();
        if (resID == -1) {
            // Removal shifts the positions of all later assignments, so the index is void;
            // overwriting the resource in place leaves the positions as they are.
            FAssignments.removeAt(i);
            FAssignmentIndexDirty = true;
        } else {
            FAssignments[i].ResourceUID = resID;
        }
        Repaint();
        return;
    }
    if (resID != -1) {
        FAssignments.append({uid, resID});
        if (!FAssignmentIndexDirty)
            FAssignmentIndex[uid].append(FAssignments.size() - 1);
    }
    Repaint();
}

// The reference aims into the index or at a shared empty list, so it must not be held across a
// change to the assignments. Looking up with constFind avoids adding an empty entry for a task
// without assignments.
const QList<qsizetype>& TGanttFrame::AssignmentsOf(int taskUID) const
{
    if (FAssignmentIndexDirty) {
        FAssignmentIndex.clear();
        for (qsizetype i = 0; i < FAssignments.size(); ++i)
            FAssignmentIndex[FAssignments[i].TaskUID].append(i);
        FAssignmentIndexDirty = false;
    }
    static const QList<qsizetype> none;
    const auto it = FAssignmentIndex.constFind(taskUID);
    return it == FAssignmentIndex.constEnd() ? none : *it;
}

void TGanttFrame::Task_Resource_Set(const QString& taskID, const QString& resName)
{
    // An empty name yields no resource and so turns into -1, which removes the last assignment. A
    // name not yet known creates the resource on the way.
    TGanttResource* res = Resource_FindOrAdd(resName);
    Task_Resource_Set(taskID, res ? res->UID : -1);
}

// The comparison respects case, unlike the one for column captions, and the resource added last
// wins.
TGanttResource* TGanttFrame::Resource_Find_ByName(const QString& resName) const
{
    for (auto it = FResources.rbegin(); it != FResources.rend(); ++it) {
        if ((*it)->Name == resName)
            return it->get();
    }
    return nullptr;
}

TGanttResource* TGanttFrame::Resource_FindOrAdd(const QString& resName)
{
    if (resName.isEmpty())
        return nullptr;
    if (TGanttResource* found = Resource_Find_ByName(resName))
        return found;
    auto res = std::make_unique<TGanttResource>();
    res->UID = FNextResourceUID++;
    res->Name = resName;
    FResources.push_back(std::move(res));
    return FResources.back().get();
}

void TGanttFrame::Task_SetGUID(TGanttTask* task, const QString& guid)
{
    if (!task)
        throw EGanttError(QStringLiteral("TdxGanttControlTask(nil).SetGUID"));
    // The old entry goes only if it still belongs to this task. When tasks A "1" and B "2" swap
    // IDs, A first takes over the entry "2"; B, still called "2", must then not remove it before
    // registering as "1".
    if (FTaskByID.value(task->GUID) == task)
        FTaskByID.remove(task->GUID);
    task->GUID = guid;
    FTaskByID.insert(guid, task);
}

void TGanttFrame::Task_SetUID(TGanttTask* task, int uid)
{
    if (!task)
        throw EGanttError(QStringLiteral("TdxGanttControlTask(nil).SetUID"));
    // Guarded like the change of the ID. Links and assignments refer to tasks by UID and are not
    // renumbered here.
    if (FTaskByUID.value(task->UID) == task)
        FTaskByUID.remove(task->UID);
    task->UID = uid;
    FTaskByUID.insert(uid, task);
}

void TGanttFrame::Resource_SetGUID(TGanttResource* res, const QString& guid)
{
    if (!res)
        throw EGanttError(QStringLiteral("TdxGanttControlResource(nil).SetGUID"));
    res->GUID = guid;
}

void TGanttFrame::Resource_SetUID(TGanttResource* res, int uid)
{
    if (!res)
        throw EGanttError(QStringLiteral("TdxGanttControlResource(nil).SetUID"));
    res->UID = uid;
}

// Needs a task that is in the list, and destroys it. The UID is copied first and the hashes are
// cleared before the erase, because the erase frees the object they are keyed by. Links from other
// tasks to it and its assignments go as well; child tasks are left alone.
void TGanttFrame::RemoveTask(TGanttTask* task)
{
    const int uid = task->UID;
    FAssignments.removeIf([uid](const TGanttAssignment& a) { return a.TaskUID == uid; });
    FAssignmentIndexDirty = true;
    for (const auto& t : FTasks)
        t->Predecessors.removeIf([uid](const TGanttLink& l) { return l.PredecessorUID == uid; });
    FTaskByID.remove(task->GUID);
    FTaskByUID.remove(uid);
    std::erase_if(FTasks, [task](const std::unique_ptr<TGanttTask>& t) { return t.get() == task; });
    FIndexDirty = true;
}

// Only marks the row index as stale; the work is done by the next IndexOfTask.
void TGanttFrame::Reindex()
{
    FIndexDirty = true;
}

// --- selection ------------------------------------------------------------------------

void TGanttFrame::Task_Selected_Clear()
{
    FGantt->SetFocusedRow(-1);
}

// An unknown ID leaves the focus where it was. The row is looked up in the full task list, and the
// second parameter has no influence.
void TGanttFrame::Task_Selected_Set(const QString& taskID, bool)
{
    if (const TGanttTask* task = Task_Find_ByID(taskID))
        FGantt->SetFocusedRow(IndexOfTask(task));
}

TGanttTask* TGanttFrame::Task_Selected_GetItem() const
{
    // The control stores a bare row number that can outlast the list it was set for, hence the
    // range check on every read.
    const int row = FGantt->FocusedRow();
    return (row >= 0 && row < TaskCount()) ? TaskAt(row) : nullptr;
}

QString TGanttFrame::Task_Selected_Get() const
{
    const TGanttTask* task = Task_Selected_GetItem();
    return task ? task->GUID : QString();
}

QStringList TGanttFrame::Task_Selected_List() const
{
    // At most one task can be selected, so the list holds one ID or none.
    const TGanttTask* task = Task_Selected_GetItem();
    return task ? QStringList{task->GUID} : QStringList{};
}

void TGanttFrame::FocusedRowChanged()
{
    if (OnSelectionChanged)
        OnSelectionChanged(this, Task_Selected_Get());
}

// --- dates ----------------------------------------------------------------------------

double TGanttFrame::StartDate() const
{
    return FView == gvChart ? FGantt->FirstVisible() : 0.0;
}

// Aligns the date to the timescale before scrolling, so the chart begins at the edge of a cell.
// Outside the chart view, or with an unassigned date, nothing happens.
void TGanttFrame::SetStartDate(double date)
{
    if (FView != gvChart || std::isnan(date))
        return;
    double cut = std::floor(date);
    if (FChartUnit == 0) {
        // The hour view snaps down to steps of four hours: 45000.30 times 6 is 270001.8, cut to
        // 270001, which is 45000 at 04:00.
        cut = std::trunc(date * 6) / 6;
    } else if (FChartUnit == 3) {
        // Weeks start on Monday; day 0 (1899-12-30) was a Saturday.
        const qint64 day = qint64(std::floor(date));
        // Goes back to Monday: for day 45000, a Wednesday, (45000 + 5) % 7 is 2, giving 44998.
        // Adding 7 and taking the remainder again keeps the step between 0 and 6 for negative days
        // as well.
        cut = double(day - (((day + 5) % 7) + 7) % 7);
    }
    FGantt->SetFirstVisible(cut);
}

double TGanttFrame::EndDate() const
{
    return FView == gvChart ? FGantt->LastVisible() : 0.0;
}

double TGanttFrame::Task_Date_First() const
{
    double first = 0;
    for (const auto& t : FTasks) {
        // Written as a negated comparison so that NaN is rejected along with 0. The result 0 means
        // that no task has a date.
        if (t->Blank || !(t->Start > 0))
            continue;
        if (first == 0 || t->Start < first)
            first = t->Start;
    }
    return first;
}

double TGanttFrame::Task_Date_Last() const
{
    double last = 0;
    for (const auto& t : FTasks) {
        if (t->Blank)
            continue;
        // NaN needs no test of its own here, as it fails the comparison with 0 below.
        const double d = t->Milestone ? t->Start : t->Finish;
        if (d > 0 && d > last)
            last = d;
    }
    return last;
}

// A selected task with a real start is the target; otherwise the earliest start of the whole plan
// is used.
void TGanttFrame::JumpFirst()
{
    const TGanttTask* task = Task_Selected_GetItem();
    if (task && task->Start > RealDateFrom)
        SetStartDate(task->Start);
    else
        SetStartDate(Task_Date_First());
}

void TGanttFrame::JumpLast()
{
    // Taking one day off the visible span leaves the target about a day inside the right edge.
    // With 45000 to 45030 in view the span is 29, so a last date of 45100 scrolls to 45071 before
    // alignment.
    const double span = EndDate() - StartDate() - 1;
    const TGanttTask* task = Task_Selected_GetItem();
    if (task && task->Start > RealDateFrom)
        SetStartDate(OrZero(task->Finish) - span);
    else
        SetStartDate(Task_Date_Last() - span);
}

// --- views ----------------------------------------------------------------------------

void TGanttFrame::SetTimescaleUnit(int unit)
{
    // Units 1, 4 and 7 are valid here although no view name stands for them; View_Name is then
    // empty.
    FChartUnit = qBound(0, unit, 8);
    Repaint();
}

// A plus sign anywhere in the name asks for the view after the named one. An unknown name without
// it changes nothing, and the result is true in either case.
bool TGanttFrame::View_Select(const QString& viewName)
{
    QString name = viewName;
    const bool next = name.contains(QLatin1Char('+'));
    name.remove(QLatin1Char('+'));
    if (name.isEmpty())
        name = QStringLiteral("CustomView");
    int index = -1;
    for (int i = 0; i < ViewNames.size(); ++i) {
        if (ViewNames.at(i).compare(name, Qt::CaseInsensitive) == 0)
            index = i;
    }
    // Wraps from the last name to the first: (9 + 1) % 10 is 0. An unknown name has index -1, so
    // stepping on from it also lands on the first view.
    if (next)
        index = (index + 1) % ViewNames.size();
    if (index < 0)
        return true;
    Data_Update_Begin();
    if (index <= 5) {
        FView = gvChart;
        FChartUnit = ViewChartUnits[index];
    } else if (index == 6) {
        FView = gvResourceSheet;
    } else {
        FView = gvTimeline;
        // Names 7, 8 and 9 become timeline units 0, 1 and 2; View_Name adds the 7 back.
        FTimelineUnit = index - 7;
    }
    Data_Update_End();
    return true;
}

QString TGanttFrame::View_Name() const
{
    switch (FView) {
    case gvChart:
        for (int i = 0; i < 6; ++i) {
            if (ViewChartUnits[i] == FChartUnit)
                return ViewNames.at(i);
        }
        return {};
    case gvResourceSheet:
        return ViewNames.at(6);
    case gvTimeline:
        return (FTimelineUnit >= 0 && FTimelineUnit <= 2) ? ViewNames.at(7 + FTimelineUnit) : QString();
    }
    return {};
}

// --- updates --------------------------------------------------------------------------

void TGanttFrame::Data_Update_Begin()
{
    // Blocks may be nested. Each call needs its Data_Update_End, otherwise the control is no
    // longer refreshed by Repaint.
    ++FUpdateCount;
}

void TGanttFrame::Data_Update_End()
{
    // A surplus end call is absorbed, so the count cannot become negative and block later
    // repaints.
    if (FUpdateCount > 0)
        --FUpdateCount;
    Repaint();
}

void TGanttFrame::Repaint()
{
    if (FUpdateCount == 0 && FGantt)
        FGantt->UpdateScrollRange();
}

// --- settings, information, diagnostics -----------------------------------------------

void TGanttFrame::SetSettings(const QString& text)
{
    // The text is read as INI lines; no setting of the display is taken from it.
    Data_Update_Begin();
    for (const QString& line : text.split(QLatin1Char('\n')))
        (void)line.section(QLatin1Char('='), 0, 0);
    Data_Update_End();
}

TGanttSettings* TGanttFrame::Settings_Show()
{
    // The dialog is found again by the name it is given below, so the two strings must match. An
    // open dialog is brought forward and returned; a new one runs modally and the method then
    // returns null.
    if (auto* open = qobject_cast<TGanttSettings*>(Components::FindComponent(this, QStringLiteral("GanttSettingsDialog")))) {
        open->activateWindow();
        open->setFocus(Qt::OtherFocusReason);
        return open;
    }
    // The dialog frees itself when closed; it may also go with the frame while it is open.
    struct FreeOnClose {
        QPointer<TGanttSettings> form;
        ~FreeOnClose() { delete form.data(); }
    } dialog{new TGanttSettings(this)};
    dialog.form->SetName(QStringLiteral("GanttSettingsDialog"));
    TShownDialog record;
    record.Kind = TShownDialogKind::Input;
    record.Caption = dialog.form->windowTitle();
    record.Text = dialog.form->windowTitle();
    record.Buttons = {{QStringLiteral("OK"), mrOk, false, {}}, {QStringLiteral("Cancel"), mrCancel, false, {}}};
    record.DefaultResult = mrOk;
    TGanttSettings* shown = dialog.form;
    UQorDialogAnswerer::Execute(*shown, record, [shown] { return shown->ShowModal(); });
    return nullptr;
}

void TGanttFrame::ShowTaskInformation(const TGanttTask* task)
{
    if (!task)
        return;
    // The cast is there because FindValue is not const; the task is only read. Without a
    // description text no message appears.
    auto* self = const_cast<TGanttTask*>(task);
    const TGanttExtValue* description = self->FindValue(QStringLiteral("Description"));
    if (description && !description->Value.toString().isEmpty())
        TavrinUtils::RaiseInformation(task->Name + QLatin1Char('\n') + description->Value.toString());
}

QString TGanttFrame::GetDebugText() const
{
    const QString crlf = QStringLiteral("\r\n");
    const auto values = [](const QList<TGanttExtValue>& list) {
        QString s;
        for (const TGanttExtValue& v : list)
            s += QStringLiteral(" %1:%2=%3").arg(v.ValueGUID).arg(v.FieldID).arg(
                v.Value.isNull() || !v.Value.isValid() ? QStringLiteral("NULL") : ShortText(v.Value.toString()));
        return s;
    };
    const TGanttTask* selected = Task_Selected_GetItem();
    QString text;
    for (const auto& t : FTasks) {
        QString flags;
        if (t.get() == selected)
            flags += QStringLiteral("SELECTED ");
        if (t->Summary)
            flags += QStringLiteral("Summary ");
        if (t->Milestone)
            flags += QStringLiteral("Milestone ");
        if (t->Blank)
            flags += QStringLiteral("Blank ");
        QStringList res;
        for (const qsizetype i : AssignmentsOf(t->UID))
            res << QString::number(FAssignments[i].ResourceUID);
        // The four texts go into a single arg call, which fills their places in one pass, so a
        // percent sign in a task name is not taken for a placeholder.
        text += QStringLiteral("ID %1 \"%2\" Level %3 Name \"%4\" %5..%6 [%7]")
                    .arg(t->UID)
                    .arg(t->GUID)
                    .arg(t->OutlineLevel)
                    .arg(ShortText(t->Name), DebugDate(t->Start), DebugDate(t->Finish), flags.trimmed());
        text += res.isEmpty() ? QStringLiteral(" Res=-") : QStringLiteral(" Res=") + res.join(QLatin1Char(' '));
        text += values(t->Values) + crlf;
        for (const TGanttLink& l : t->Predecessors) {
            // Indexed by the link type, so the texts must stay in the order of that enum.
            static const char* const types[] = {" FinishToFinish", " FinishToStart", " StartToFinish", " StartToStart"};
            text += QStringLiteral("  Link to TaskUID %1").arg(l.PredecessorUID) + QString::fromLatin1(types[l.Type]) + crlf;
        }
    }
    text += crlf;
    for (const auto& r : FResources)
        text += QStringLiteral("Resource %1 : %2").arg(r->UID).arg(ShortText(r->Name)) + values(r->Values) + crlf;
    text += crlf;
    for (size_t i = 0; i < FChartColumns.size(); ++i) {
        const TGanttColumn& c = *FChartColumns[i];
        // Hidden columns are printed with a negative width, the same notation that Column_Add
        // accepts.
        text += QStringLiteral("Column %1 : Width %2, %3 : %4")
                    .arg(i)
                    .arg(c.Visible ? c.Width : -c.Width)
                    .arg(c.ClassName, c.Caption)
                + crlf;
    }
    for (int i = 0; i < FAttributes.size(); ++i) {
        const TGanttAttribute& a = FAttributes.at(i);
        QString level;
        switch (a.Level) {
        case 20: level = QStringLiteral("Task"); break;
        case 21: level = QStringLiteral("Resource"); break;
        case 22: level = QStringLiteral("Assignment"); break;
        case 255: level = QStringLiteral("Unknown"); break;
        default: level = QStringLiteral("Level(%1)").arg(a.Level); break;
        }
        text += QStringLiteral("Attr %1 FieldID %2 %3: %4").arg(i).arg(a.FieldID).arg(level, a.FieldName) + crlf;
    }
    text += QStringLiteral("ColumnSheetWidth %1, ViewName : %2").arg(FSheetWidth).arg(View_Name()) + crlf;
    return text;
}

// --- order-structure tree -------------------------------------------------------------

void TGanttFrame::BeginUpdate(bool aAutoABKTree)
{
    // With true, tasks may arrive in any order, children before their parents included, because
    // EndUpdate sorts out the structure. The call must be paired with EndUpdate, which also resets
    // the flag.
    FAutoABKTree = aAutoABKTree;
    Data_Update_Begin();
}

void TGanttFrame::EndUpdate(TAutoABKTreeMode aMode)
{
    try {
        if (FAutoABKTree)
            AutoBuildABKTree(aMode);
    } catch (...) {
        // The flag and the update count are restored before the exception travels on; otherwise
        // the frame would stay locked against repaints.
        FAutoABKTree = false;
        Data_Update_End();
        throw;
    }
    FAutoABKTree = false;
    Data_Update_End();
    // Scrolls only after the update block has closed, when the dates rolled up by the tree are
    // final and the control has taken in the new rows.
    SetStartDate(Task_Date_First());
}

// Builds the node ID: 12, 20 and "7" give "12;20;7", and an a2n of zero or less is written as 0.
// Without a positive abix the ID is empty, and Task_Add then generates one.
QString TGanttFrame::Task_Ident_Genereate__by_abix_a2n(int abix, int a2n, const QString& rowident)
{
    if (abix <= 0)
        return {};
    if (a2n <= 0)
        return QStringLiteral("%1;0;%2").arg(abix).arg(rowident);
    return QStringLiteral("%1;%2;%3").arg(abix).arg(a2n).arg(rowident);
}

QString TGanttFrame::Task_Add__ABKTree(TGanttItemTypes aMode, const QString& aParentID, const QString& aNodeID,
                                       const QString& aCaption, double aat, double aet, int aPerecentComplete,
                                       TColor aColor)
{
    // While the tree is gathered, tasks are appended at root level and their real parent is just
    // noted in the custom values, which AutoBuildABKTree reads later. Outside that mode the parent
    // must already exist, or Task_Add throws.
    const QString parentID = aParentID.isEmpty() ? CRootID : aParentID;
    TGanttTask* task = Task_Add(aMode, FAutoABKTree ? CRootIDAuto : parentID, aNodeID, aCaption, aat, aet,
                                aPerecentComplete, aColor);
    CustomValue_Set(task->GUID, ParentIDValue, parentID);
    CustomValue_Set(task->GUID, NodeIDValue, aNodeID);
    return task->GUID;
}

QString TGanttFrame::Task_Add__abk(int aparent_abix, int aabix, const QString& aapnr, const QString&,
                                   const QString& aakbez, double aat, double aet, TColor aColor)
{
    try {
        // For aapnr "10", aakbez "Welle" and aabix 5 this gives "10 - Welle (5)", and with parent
        // 3 "10 - Welle (5 3)".
        const QString caption = aparent_abix <= 0
                                    ? QStringLiteral("%1 - %2 (%3)").arg(aapnr, aakbez).arg(aabix)
                                    : QStringLiteral("%1 - %2 (%3 %4)").arg(aapnr, aakbez).arg(aabix).arg(aparent_abix);
        const QString id = Task_Add__ABKTree(gitSummary, QString::number(aparent_abix), QString::number(aabix), caption,
                                             aat, aet, 0, aColor == clDefault ? TColor(0xFF0000) : aColor);
        Task_Value_Set(id, QStringLiteral("GandID"), id);
        Task_Value_Set(id, QStringLiteral("Arbeitspaket"), aapnr);
        Task_Value_Set(id, QStringLiteral("Description"), QString());
        // The number is stored as the resource UID directly; no resource is created for it.
        Task_Resource_Set(id, aabix);
        return id;
    } catch (const Exception& e) {
        Reraise(e, QStringLiteral("TGanttFrame.Task_Add__abk:\n"));
    }
}

namespace {
// An explicit colour takes precedence, and the selection matters only for clDefault.
TColor OperationColor(TColor color, bool selected)
{
    if (color != clDefault)
        return color;
    return selected ? TColor(0xFF00FF) : TColor(0x008000);
}
} // namespace

QString TGanttFrame::Task_AddInto__ab2__by__abk(int aparent_abix, int aabix, int aa2n, const QString&,
                                                const QString& aa2_subject, const QString& aa2w_resource_ks,
                                                const QString& aa2w_resource_caption, const QString& arowident,
                                                bool aa2_ausw, double aat, double aet, TColor aColor)
{
    try {
        // The parent's ID is the plain number, the same form that Task_Add__abk uses as node ID,
        // and this is how the operation finds its group.
        const QString id = Task_Add__ABKTree(0, QString::number(aparent_abix),
                                             Task_Ident_Genereate__by_abix_a2n(aabix, aa2n, arowident), aa2_subject,
                                             aat, aet, 0, OperationColor(aColor, aa2_ausw));
        Task_Value_Set(id, QStringLiteral("GandID"), id);
        Task_Value_Set(id, QStringLiteral("Arbeitspaket"), QVariant(QString::number(aa2n) + QLatin1Char(':') + aa2w_resource_ks));
        Task_Value_Set(id, QStringLiteral("Description"), QString());
        // The caption is preferred as resource name and the short key steps in when it is empty.
        // Operations with the same text share one resource.
        Task_Resource_Set(id, aa2w_resource_caption.isEmpty() ? aa2w_resource_ks : aa2w_resource_caption);
        return id;
    } catch (const Exception& e) {
        Reraise(e, QStringLiteral("TGanttFrame.Task_AddInto__ab2__by__abk:\n"));
    }
}

QString TGanttFrame::Task_AddInto__ab2__by__resource(int abix, int a2n, const QString& a2ks, const QString& akbez,
                                                     const QString& a2_subject, const QString& rowident, bool a2_ausw,
                                                     double start, double finish, TColor aColor)
{
    if (abix <= 0)
        return {};
    try {
        // Takes the first task in list order whose "Arbeitspaket" equals a2ks, or the root if
        // there is none. Since the new task stores a2ks there too, without an earlier match the
        // first task added becomes the parent of later ones with the same key.
        const TGanttTask* parent = Task_Find_ByValue(QStringLiteral("Arbeitspaket"), a2ks);
        const QString parentID = parent ? parent->GUID : CRootID;
        const QString id = Task_Add__ABKTree(0, parentID, Task_Ident_Genereate__by_abix_a2n(abix, a2n, rowident), akbez,
                                             start, finish, 0, OperationColor(aColor, a2_ausw));
        Task_Value_Set(id, QStringLiteral("GandID"), id);
        Task_Value_Set(id, QStringLiteral("Arbeitspaket"), a2ks);
        Task_Resource_Set(id, a2_subject);
        return id;
    } catch (const Exception& e) {
        Reraise(e, QStringLiteral("TGanttFrame.Task_Add__ab2__by__ressource:\n"));
    }
}

// Turns the flat list into a tree in fixed steps: deal with orphans, collect children by parent
// ID, roll dates up, sort siblings by start, then rewrite the list parent first. Dates must be
// rolled up before sorting, since groups are sorted by the start they get from their children.
void TGanttFrame::AutoBuildABKTree(TAutoABKTreeMode aMode)
{
    FAutoABKTree = false;
    const auto valueOf = [](TGanttTask* t, const QString& name) {
        const TGanttExtValue* v = t->FindValue(name);
        return v ? v->Value.toString() : QString();
    };
    const auto buildNodes = [&] {
        QHash<QString, TGanttTask*> nodes;
        for (const auto& t : FTasks) {
            const QString node = valueOf(t.get(), NodeIDValue);
            // When several tasks carry the same node ID, the first in the list represents it.
            if (!node.isEmpty() && !nodes.contains(node))
                nodes.insert(node, t.get());
        }
        return nodes;
    };
    QHash<QString, TGanttTask*> nodes = buildNodes();

    // Walks the parent chain: true when it ends at a root. Chains that come back to a node
    // already seen are cycles and never end at a root.
    const auto reachesRoot = [&](TGanttTask* task) {
        QSet<TGanttTask*> seen;
        TGanttTask* current = task;
        while (true) {
            seen.insert(current);
            const QString parentID = valueOf(current, ParentIDValue);
            if (parentID == CRootID)
                return true;
            TGanttTask* parent = nodes.value(parentID);
            if (!parent || parent->GUID.isEmpty() || seen.contains(parent))
                return false;
            current = parent;
        }
    };
    if (aMode == atmOrphanedDelete) {
        // Orphans are collected first because RemoveTask changes the list being walked, and
        // because a branch must be judged while its upper nodes still exist. Everything below an
        // orphan fails the test too and goes with it.
        std::vector<TGanttTask*> orphans;
        for (const auto& t : FTasks) {
            if (!t->GUID.isEmpty() && !reachesRoot(t.get()))
                orphans.push_back(t.get());
        }
        for (TGanttTask* t : orphans)
            RemoveTask(t);
        // The old map still holds pointers to the deleted tasks.
        nodes = buildNodes();
    } else if (aMode == atmOrphanedAutoCorrect) {
        for (const auto& t : FTasks) {
            if (t->GUID.isEmpty())
                continue;
            // Corrections take effect at once and list order matters: if A and B are each other's
            // parent, A becomes a root, after which B reaches the root through A and keeps its
            // place. Tasks already at the root also enter this branch and get the same value
            // again.
            if (!nodes.contains(valueOf(t.get(), ParentIDValue)) || !reachesRoot(t.get())) {
                if (TGanttExtValue* v = t->FindValue(ParentIDValue))
                    v->Value = CRootID;
                else
                    CustomValue_Set(t->GUID, ParentIDValue, CRootID);
            }
        }
    }

    QHash<QString, QList<TGanttTask*>> children;
    QList<TGanttTask*> roots;
    for (const auto& t : FTasks) {
        if (t->GUID.isEmpty())
            continue;
        const QString parentID = valueOf(t.get(), ParentIDValue);
        if (parentID == CRootID)
            roots << t.get();
        else
            children[parentID] << t.get();
    }

    // Date roll-up, bottom-up; a node seen before ends the descent.
    QSet<TGanttTask*> rolled;
    std::function<void(TGanttTask*)> rollUp = [&](TGanttTask* node) {
        rolled.insert(node);
        // A group takes the earliest start and latest finish of its children, replacing its own:
        // 45000 to 45005 and 45002 to 45010 give 45000 to 45010. Dates that are NaN or 0 do not
        // count, and a node without dated children keeps what it has.
        double minStart = CMaxDate;
        double maxFinish = CMinDate;
        bool haveStart = false;
        for (TGanttTask* child : children.value(valueOf(node, NodeIDValue))) {
            if (rolled.contains(child))
                continue;
            rollUp(child);
            const double s = OrZero(child->Start);
            if (s != 0 && s < minStart) {
                minStart = s;
                haveStart = true;
            }
            if (OrZero(child->Finish) > maxFinish)
                maxFinish = OrZero(child->Finish);
        }
        if (haveStart)
            node->Start = minStart;
        if (maxFinish != 0)
            node->Finish = maxFinish;
        // A group added without a time span was marked as a milestone by Task_Add; once its
        // children give it a span, the mark has to go.
        if (node->Milestone && Assigned(node->Start) && Assigned(node->Finish) && node->Finish > node->Start)
            node->Milestone = false;
    };
    for (TGanttTask* root : roots)
        rollUp(root);

    // NaN is mapped to 0 because comparing it directly would break the strict ordering the sort
    // requires. Undated tasks thus come first, and equal starts are decided by name.
    const auto byStartThenName = [](const TGanttTask* a, const TGanttTask* b) {
        const double sa = OrZero(a->Start);
        const double sb = OrZero(b->Start);
        if (sa != sb)
            return sa < sb;
        return a->Name < b->Name;
    };
    // Moves one task as a list move does: out of the list, then in at the target position.
    const auto moveTo = [&](TGanttTask* task, size_t target) {
        const auto it = std::find_if(FTasks.begin(), FTasks.end(),
                                     [task](const std::unique_ptr<TGanttTask>& t) { return t.get() == task; });
        if (it == FTasks.end())
            return;
        std::unique_ptr<TGanttTask> owned = std::move(*it);
        FTasks.erase(it);
        target = std::min(target, FTasks.size());
        FTasks.insert(FTasks.begin() + qsizetype(target), std::move(owned));
    };

    // The targets start at 1, yet the moves settle into order: with A, B, C, moving A to 1 gives
    // B, A, C, moving B to 2 gives A, C, B, and moving C to 2, the capped target, gives A, B, C.
    // The loop body runs only if there is a task, so size minus one cannot underflow.
    std::stable_sort(roots.begin(), roots.end(), byStartThenName);
    for (int k = 0; k < roots.size(); ++k)
        moveTo(roots[k], std::min(size_t(k + 1), FTasks.size() - 1));

    // Each node's children follow it in sorted order, each followed by its own subtree;
    // tasks outside every tree keep their places relative to each other. A node reached
    // a second time (a cycle) is not descended into again.
    QSet<TGanttTask*> placed;
    QHash<TGanttTask*, QList<TGanttTask*>> sortedKids;
    std::function<void(TGanttTask*)> collect = [&](TGanttTask* node) {
        placed.insert(node);
        QList<TGanttTask*> kids;
        for (TGanttTask* child : children.value(valueOf(node, NodeIDValue))) {
            if (!placed.contains(child))
                kids << child;
        }
        std::stable_sort(kids.begin(), kids.end(), byStartThenName);
        // All siblings are marked before any of them is descended into, so that a deeper node
        // cannot claim one of them as its own child.
        for (TGanttTask* child : kids) {
            child->OutlineLevel = node->OutlineLevel + 1;
            placed.insert(child);
        }
        sortedKids.insert(node, kids);
        for (TGanttTask* child : kids)
            collect(child);
    };
    for (TGanttTask* root : roots) {
        root->OutlineLevel = 1;
        collect(root);
    }
    std::vector<std::unique_ptr<TGanttTask>> ordered;
    ordered.reserve(FTasks.size());
    // Maps each task to the address of its owning pointer inside FTasks, so FTasks must not grow,
    // shrink or be reordered until all owners have been moved out.
    QHash<TGanttTask*, std::unique_ptr<TGanttTask>*> slot;
    for (auto& t : FTasks)
        slot.insert(t.get(), &t);
    std::function<void(TGanttTask*)> emitTree = [&](TGanttTask* node) {
        ordered.push_back(std::move(*slot.value(node)));
        for (TGanttTask* child : sortedKids.value(node))
            emitTree(child);
    };
    QSet<TGanttTask*> isChild;
    for (const auto& kids : sortedKids)
        for (TGanttTask* k : kids)
            isChild.insert(k);
    for (auto& t : FTasks) {
        TGanttTask* task = t.get();
        // A null pointer marks a task already moved out with its tree. A child met before its
        // parent is skipped here, as its parent will emit it in the right place.
        if (!task || isChild.contains(task))
            continue;
        // Every node reached from a root has an entry, even without children; the other branch
        // keeps tasks that belong to no tree.
        if (sortedKids.contains(task))
            emitTree(task);
        else
            ordered.push_back(std::move(t));
    }
    FTasks = std::move(ordered);
    FIndexDirty = true;

    // From here on a missing date is NaN again, so that 0 or the search limit is not taken for a
    // real day.
    for (const auto& t : FTasks) {
        if (t->Start == 0 || t->Start == CMaxDate)
            t->Start = qQNaN();
        if (t->Finish == 0 || t->Finish == CMaxDate)
            t->Finish = qQNaN();
    }
    Reindex();
}

// Called by the package start-up; later calls change nothing.
void QorGanttFrame::RegisterClasses()
{
    static std::once_flag once;
    // Threads that arrive during the first call wait until the registration is complete.
    std::call_once(once, [] {
        ClassRegistry::Register<TGanttFrame>();
    });
}
