/*
 * Lists the database logins in a grid, creates new ones through a small password dialog and
 * removes existing ones or edits their groups. TFormUsers::Load opens the query and builds
 * columns, styles and footer. A change of the focused record then leads to UpdateActions, and the
 * enabled state set there is what DeleteUser and ShowGroups test before they act. InsertUser runs
 * the dialog, reads the list again and puts the cursor back. Creating and dropping a login is left
 * to UAddUser and UUserManage.
 */
#include "System/UUserManage.h"

#include "Komponenten/Controls/QorGridView.h"
#include "System/LExportsHalvek.h"
#include "System/URolesRoles_GroupUsers.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/ui/EventBoundary.h"
#include "rtl/UQorRtl.Exception.h"

#include <QAction>
#include <QCheckBox>
#include <QColor>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

// ---------------------------------------------------------------- password dialog

TFormAddUser::TFormAddUser(QObject* owner, QWidget* parent)
    : TQorBaseForm(owner, parent)
{
    setObjectName(QStringLiteral("FormAddUser"));
    setWindowTitle(QStringLiteral("Passwort"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* form = new QFormLayout(this);
    username = new QLineEdit(this);
    username->setObjectName(QStringLiteral("username"));
    username->setMaxLength(63);
    passwd = new QLineEdit(this);
    passwd->setObjectName(QStringLiteral("passwd"));
    passwd->setEchoMode(QLineEdit::Password);
    passwdconfirm = new QLineEdit(this);
    passwdconfirm->setObjectName(QStringLiteral("passwdconfirm"));
    passwdconfirm->setEchoMode(QLineEdit::Password);
    form->addRow(TavrinCommon::makeText(587, QStringLiteral("Name")), username);
    form->addRow(TavrinCommon::makeText(3065, QStringLiteral("Passwort")), passwd);
    form->addRow(TavrinCommon::makeText(3065, QStringLiteral("Passwort")), passwdconfirm);
    cbCreateRole = new QCheckBox(QStringLiteral("Can create other users / logins"), this);
    cbCreateRole->setEnabled(false);
    form->addRow(cbCreateRole);
    auto* buttons = new QHBoxLayout();
    BtOk = new QPushButton(TavrinCommon::makeText(5217, QStringLiteral("&Ok")), this);
    BtCancel = new QPushButton(TavrinCommon::makeText(5218, QStringLiteral("&Abbrechen")), this);
    buttons->addWidget(BtOk);
    buttons->addWidget(BtCancel);
    form->addRow(buttons);
    ConnectGuarded(BtOk, &QPushButton::clicked, this, [this] { BtOkClick(); });
    ConnectGuarded(BtCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

void TFormAddUser::BtOkClick()
{
    // The texts are copied before the password edits are emptied, so the comparison and
    // CreateLogin work on these copies and not on the widgets.
    const QString name = username->text();
    const QString pw = passwd->text();
    const QString confirm = passwdconfirm->text();
    // The typed passwords do not stay in the dialog.
    passwd->clear();
    passwdconfirm->clear();
    if (pw != confirm) {
        username->clear();
        throw EQorException(QStringLiteral("Password does not match"));
    }
    // mrOk is set after CreateLogin has returned, so an exception from it leaves the dialog open
    // with the name still typed and just the passwords to enter again.
    UAddUser::CreateLogin(DM1->GetQorDatabase(), name, pw, confirm);
    SetModalResult(mrOk);
}

// ---------------------------------------------------------------- user list

std::function<int(TFormAddUser& dialog)> TFormUsers::ShowAddUser;

TFormUsers::TFormUsers(QObject* owner)
    : TModulForm(owner)
{
    setWindowTitle(QStringLiteral("Benutzerverwaltung"));
    ServSql1Users = new TServSQL2(this);
    ServSql1Users->setObjectName(QStringLiteral("ServSql1Users"));
    ServSql1Users->SetSql(UUserManage::UsersSql());
    GridUsers = new TQorGridView(ClientArea());
    GridUsers->SetName(QStringLiteral("GridUsers"));
    GridUsers->Options().Editing = false;
    GridUsers->Options().ShowFooter = true;
    GridUsers->OptionsChanged();
    GridUsers->SetDataSource(ServSql1Users);
    ClientLayout()->addWidget(GridUsers);
    const QString groups = TavrinCommon::makeText(5214, QStringLiteral("Benutzergruppen"));
    ToolButtonGroups = ToolBar()->addAction(groups);
    ToolButtonGroups->setObjectName(QStringLiteral("ToolButtonGroups"));
    ToolButtonGroups->setToolTip(groups);
    ActionInsert = ToolBar()->addAction(QStringLiteral("Neu"));
    ActionDelete = ToolBar()->addAction(QStringLiteral("Löschen"));
    ConnectGuarded(ToolButtonGroups, &QAction::triggered, this, [this] { ShowGroups(); });
    ConnectGuarded(ActionInsert, &QAction::triggered, this, [this] { InsertUser(); });
    ConnectGuarded(ActionDelete, &QAction::triggered, this, [this] { DeleteUser(); });
    GridUsers->OnFocusedRecordChanged = [this](TGridBandedView&) { EventBoundary::Run([this] { UpdateActions(); }); };
}

// Runs for the first display and again after each change of the logins. Query, columns, hidden
// fields and styles are set up anew each time, the footer item just once.
void TFormUsers::Load()
{
    ServSql1Users->Close();
    ServSql1Users->OpenTable();
    GridUsers->CreateAllColumns();
    for (const char* hidden : {"usesysid", "userepl", "usebypassrls", "passwd", "dbrid"})
        if (TGridColumn* c = GridUsers->ColumnByFieldName(QString::fromLatin1(hidden)))
            c->Visible = false;
    // Super users stand out in red, logins that create roles in light red (the module's
    // StyleRed and StyleInfoBkRed_Light).
    auto style = [this](const char* name, quint32 bgr) {
        TGridStyle s;
        // The number holds red in its lowest byte, so 0xA2BCFB becomes red 0xFB = 251, green 0xBC
        // = 188 and blue 0xA2 = 162.
        s.Color = QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
        GridUsers->Styles().insert(QString::fromLatin1(name), s);
    };
    style("StyleRed", 0xA2BCFB);
    style("StyleInfoBkRed_Light", 0xCCDBFD);
    if (TGridColumn* c = GridUsers->ColumnByFieldName(QStringLiteral("rolsuper")))
        c->StyleName = QStringLiteral("StyleRed");
    if (TGridColumn* c = GridUsers->ColumnByFieldName(QStringLiteral("rolcreaterole")))
        c->StyleName = QStringLiteral("StyleInfoBkRed_Light");
    GridUsers->ItemsChanged();
    // The footer counts the logins.
    QList<TGridSummaryItem>& sums = GridUsers->DataController().FooterSummaries();
    // Load runs repeatedly on the same grid; without this test each further run would add another
    // count to the footer.
    if (sums.isEmpty()) {
        TGridSummaryItem count;
        count.FieldName = QStringLiteral("usename");
        count.Kind = TGridSummaryKind::Count;
        sums << count;
        GridUsers->DataController().SummariesChanged();
    }
    UpdateActions();
}

// The order of the tests matters: the field is read just when the query is open and has a record.
// A null value converts to false and disables both actions.
void TFormUsers::UpdateActions()
{
    const bool tenant = ServSql1Users->FGetActive() && !ServSql1Users->IsEmpty()
        && ServSql1Users->AsVariant(QStringLiteral("role_sys_mandant_is")).toBool();
    ToolButtonGroups->setEnabled(tenant);
    ActionDelete->setEnabled(tenant);
}

void TFormUsers::InsertUser()
{
    std::unique_ptr<TFormAddUser> dialog(TForm::Create<TFormAddUser>(this));
    if (ShowAddUser)
        ShowAddUser(*dialog);
    else
        dialog->ShowModal();
    dialog.reset();
    // The position is kept by login name because the query is closed and opened again. The cursor
    // returns to the login that was current before the dialog, not to the new one; with an empty
    // list the value is null and no Locate follows.
    const QVariant at = ServSql1Users->FGetActive() && !ServSql1Users->IsEmpty() ? ServSql1Users->AsVariant(QStringLiteral("usename")) : QVariant();
    Load();
    if (!at.isNull())
        ServSql1Users->Locate(QStringLiteral("usename"), at);
}

void TFormUsers::DeleteUser()
{
    // The method is public and can be called without the action, so the tenant rule of
    // UpdateActions is tested here once more.
    if (!ActionDelete->isEnabled())
        return;
    const QString name = ServSql1Users->AsString(QStringLiteral("usename"));
    if (UUserManage::DropLogin(DM1->GetQorDatabase(), name))
        Load();
}

void TFormUsers::ShowGroups()
{
    if (!ToolButtonGroups->isEnabled())
        return;
    URolesRoles_GroupUsers::EditRole(ServSql1Users->AsString(QStringLiteral("usename")), false);
}

namespace {
// The constructor of this object does the registration; nothing refers to it by name. Load comes
// before Show, so the window appears with its rows.
const LExportsHalvek::TEntryRegistration usersEntry("USERS", [](const LExportsHalvek::TEntryCall& call) -> QWidget* {
    auto* form = TForm::Create<TFormUsers>(call.Owner());
    form->Load();
    call.Show(form);
    return form;
});
} // namespace
