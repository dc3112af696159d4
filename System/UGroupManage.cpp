/*
 * Lists the database groups in a read-only grid and lets the user add one, drop one or open its
 * members. The constructor only wires things up; the list stays empty until Load opens the query.
 * UpdateActions derives the enabled state of the buttons from the current row, and DeleteGroup and
 * ShowMembers test that same state before acting. Creating and dropping are left to UGroupManage,
 * after which the list is read again.
 */
#include "System/UGroupManage.h"

#include "Komponenten/Controls/QorGridView.h"
#include "System/LExportsHalvek.h"
#include "System/URolesRoles_GroupUsers.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/ui/EventBoundary.h"

#include <QAction>
#include <QInputDialog>
#include <QToolBar>
#include <QVBoxLayout>

std::function<QString(const QString& caption, const QString& prompt)> TFormGroups::AskName;

TFormGroups::TFormGroups(QObject* owner)
    : TModulForm(owner)
{
    setWindowTitle(QStringLiteral("Rolle beinhaltet"));
    ServSqlGroups = new TServSQL2(this);
    ServSqlGroups->setObjectName(QStringLiteral("ServSqlGroups"));
    ServSqlGroups->SetSql(UGroupManage::GroupsSql());
    GridGroups = new TQorGridView(ClientArea());
    GridGroups->SetName(QStringLiteral("GridGroups"));
    GridGroups->Options().Editing = false;
    GridGroups->OptionsChanged();
    GridGroups->SetDataSource(ServSqlGroups);
    ClientLayout()->addWidget(GridGroups);
    const QString members = TavrinCommon::makeText(5215, QStringLiteral("Mitglieder"));
    ToolButton1 = ToolBar()->addAction(members);
    ToolButton1->setObjectName(QStringLiteral("ToolButton1"));
    ToolButton1->setToolTip(members);
    ActionInsert = ToolBar()->addAction(QStringLiteral("Neu"));
    ActionDelete = ToolBar()->addAction(QStringLiteral("Löschen"));
    ConnectGuarded(ToolButton1, &QAction::triggered, this, [this] { ShowMembers(); });
    ConnectGuarded(ActionInsert, &QAction::triggered, this, [this] { InsertGroup(); });
    ConnectGuarded(ActionDelete, &QAction::triggered, this, [this] { DeleteGroup(); });
    GridGroups->OnFocusedRecordChanged = [this](TGridBandedView&) { EventBoundary::Run([this] { UpdateActions(); }); };
}

void TFormGroups::Load()
{
    ServSqlGroups->Close();
    ServSqlGroups->OpenTable();
    GridGroups->CreateAllColumns();
    // Columns are created for the whole query, then all but these three are hidden; UpdateActions
    // still reads the hidden flags from the dataset.
    for (int i = 0; i < GridGroups->ColumnCount(); ++i) {
        TGridColumn& c = GridGroups->Column(i);
        c.Visible = c.FieldName == QLatin1String("groname") || c.FieldName == QLatin1String("rolcanlogin")
            || c.FieldName == QLatin1String("roles_in_roles");
    }
    GridGroups->ItemsChanged();
    UpdateActions();
}

void TFormGroups::UpdateActions()
{
    // Tested first so that no field is read from a closed or empty list. Either colour flag is
    // enough to block deleting.
    const bool row = ServSqlGroups->FGetActive() && !ServSqlGroups->IsEmpty();
    ActionDelete->setEnabled(row && !ServSqlGroups->AsBoolean(QStringLiteral("groname_qorred"))
                             && !ServSqlGroups->AsBoolean(QStringLiteral("groname_qoryellow")));
    ToolButton1->setEnabled(row);
}

void TFormGroups::InsertGroup()
{
    const QString caption = QStringLiteral("TAVRIN ERP ") + TavrinCommon::makeText(5191, QStringLiteral("*"));
    const QString prompt = TavrinCommon::makeText(5214, QStringLiteral("*")) + u' ' + TavrinCommon::makeText(2291, QStringLiteral("*"));
    QString name;
    // Without a replacement function the dialog asks; cancelling it gives an empty name, just like
    // empty input.
    if (AskName)
        name = AskName(caption, prompt);
    else
        name = QInputDialog::getText(this, caption, prompt);
    // A failed creation also reloads the list, so it shows the database's real state before the
    // exception travels on.
    try {
        UGroupManage::CreateGroup(DM1->GetQorDatabase(), name);
    } catch (...) {
        Load();
        throw;
    }
    Load();
    if (!name.isEmpty())
        ServSqlGroups->Locate(QStringLiteral("groname"), name);
}

void TFormGroups::DeleteGroup()
{
    // The method can be called without the button, so the button's state serves as the check here
    // too.
    if (!ActionDelete->isEnabled())
        return;
    if (UGroupManage::DropGroup(DM1->GetQorDatabase(), ServSqlGroups->AsString(QStringLiteral("groname"))))
        Load();
}

void TFormGroups::ShowMembers()
{
    if (!ToolButton1->isEnabled())
        return;
    URolesRoles_GroupUsers::EditRole(ServSqlGroups->AsString(QStringLiteral("groname")), true);
}
