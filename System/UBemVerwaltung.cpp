// The remark-text window.
#include "System/UBemVerwaltung.h"

#include "Komponenten/Controls/QorGridView.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "System/LExportsHalvek.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "outside/Heskel280/UTopLabelFrame.h"
#include "platform/ui/EventBoundary.h"
#include "rtl/UQorRtl.Exception.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// Names the dataset and gives it its statement without opening it: LoadLists opens the three
// lists, and ShowGroup opens the texts once their parameters are set.
TServSQL2* makeSet(QObject* owner, const char* name, const QString& sql)
{
    auto* set = new TServSQL2(owner);
    set->setObjectName(QString::fromLatin1(name));
    set->SetSql(sql);
    return set;
}

TQorGridView* makeGrid(QWidget* parent, const char* name, TServSQL2* set, bool editing)
{
    auto* grid = new TQorGridView(parent);
    grid->SetName(QString::fromLatin1(name));
    // Options() is changed in place, so OptionsChanged() has to follow before the grid works with
    // the new value. The text grid is built with true, the module and group lists with false.
    grid->Options().Editing = editing;
    grid->OptionsChanged();
    grid->SetDataSource(set);
    return grid;
}

} // namespace

TFormBelArzu::TFormBelArzu(QObject* owner)
    : TModulForm(owner)
{
    setWindowTitle(QStringLiteral("Bemerkungsverwaltung"));
    resize(1100, 700);
    TopLabel()->SetTextNr(877);
    TopLabel()->SetBtPostOn(false);
    TopLabel()->SetBtDeleteOn(false);

    ServSQLModule = makeSet(this, "ServSQLModule", UBemVerwaltung::ModuleStatement());
    ServSQLModule->DoReadOnly = true;
    ServSQLGruppe = makeSet(this, "ServSQLGruppe", UBemVerwaltung::GroupStatement());
    ServSQLGruppe->DoReadOnly = true;
    // The groups depend on the module row. Because of this link the group set may already be open
    // when LoadLists reaches it, which is why LoadLists tests FGetActive() before opening it.
    ServSQLGruppe->SetParentLink(ServSQLModule);
    SqlBelarzu = makeSet(this, "SqlBelarzu", UBemVerwaltung::TextStatement());
    SqlBelarzu->FSetSqlTable(QStringLiteral("belarzu"));
    SqlBelarzu->SetKeyFields(QStringLiteral("dbrid"));
    ServSQL__Sprach = makeSet(this, "ServSQL__Sprach", UBemVerwaltung::LanguageStatement());
    ServSQL__Sprach->DoReadOnly = true;

    auto* split = new QSplitter(Qt::Horizontal, ClientArea());
    auto* left = new QSplitter(Qt::Vertical, split);
    gridModule = makeGrid(left, "gridModule", ServSQLModule, false);
    gridGruppe = makeGrid(left, "gridGruppe", ServSQLGruppe, false);
    auto* right = new QSplitter(Qt::Vertical, split);
    GridBelarzuCX = makeGrid(right, "GridBelarzuCX", SqlBelarzu, true);
    auto* detail = new QWidget(right);
    auto* form = new QFormLayout(detail);
    zu_gruppe_part1 = new QLineEdit(detail);
    zu_gruppe_part1->setObjectName(QStringLiteral("zu_gruppe_part1"));
    zu_gruppe_part2 = new QLineEdit(detail);
    zu_gruppe_part2->setObjectName(QStringLiteral("zu_gruppe_part2"));
    zu_tit = new QLineEdit(detail);
    zu_tit->setObjectName(QStringLiteral("zu_tit"));
    form->addRow(TavrinCommon::makeText(4556, QStringLiteral("Hauptgruppe")), zu_gruppe_part1);
    form->addRow(TavrinCommon::makeText(4557, QStringLiteral("Untergruppe")), zu_gruppe_part2);
    form->addRow(TavrinCommon::makeText(496, QStringLiteral("Kurzname")), zu_tit);
    ClientLayout()->addWidget(split, 1);
    TopLabel()->SetDataSource(SqlBelarzu);
    TopLabel()->SetQorDBGrid(GridBelarzuCX);

    // textEdited is sent for typing, not for setText(), so AfterScrollText can fill these edits
    // without putting the row into edit mode.
    ConnectGuarded(zu_gruppe_part1, &QLineEdit::textEdited, this, [this] { GroupPartChange(); });
    ConnectGuarded(zu_gruppe_part2, &QLineEdit::textEdited, this, [this] { GroupPartChange(); });
    ConnectGuarded(zu_tit, &QLineEdit::textEdited, this, [this] {
        // Typing starts the edit mode by itself. The name is stored in upper case: typing "abc"
        // writes "ABC" into zu_tit.
        if (!SqlBelarzu->FInEdit())
            SqlBelarzu->Edit();
        SqlBelarzu->SetValue(QStringLiteral("zu_tit"), zu_tit->text().toUpper());
    });
    gridGruppe->OnFocusedRecordChanged = [this](TGridBandedView& view) {
        // A negative index means no focused row and has no RowInfo(), so it is tested first and
        // treated like an ordinary row.
        EventBoundary::Run([this, &view] { ShowGroup(view.FocusedRow() >= 0 && view.DataController().RowInfo(view.FocusedRow()).IsGroup()); });
    };
    TDataSet* texts = SqlBelarzu->DataSetOf();
    // Opening needs the same handler as scrolling: ShowGroup closes and reopens the set, and the
    // lock of the row it lands on has to apply at once.
    texts->AfterScroll = [this](TDataSet&) { AfterScrollText(); };
    texts->AfterOpen = [this](TDataSet&) { AfterScrollText(); };
    texts->AfterInsert = [this](TDataSet&) { AfterInsertText(); };
    texts->BeforeDelete = [this](TDataSet&) { BeforeDeleteText(); };
}

TFormBelArzu::~TFormBelArzu() = default;

void TFormBelArzu::LoadLists()
{
    ServSQL__Sprach->OpenTable();
    // Modules open before groups because the groups are linked to the module row. CreateAllColumns
    // follows the opening of its set, since the columns come from the dataset's fields.
    ServSQLModule->OpenTable();
    gridModule->CreateAllColumns();
    gridModule->ItemsChanged();
    if (!ServSQLGruppe->FGetActive() && !ServSQLModule->IsEmpty())
        ServSQLGruppe->OpenTable();
    gridGruppe->CreateAllColumns();
    gridGruppe->ItemsChanged();
    // Grouping by the main group produces the group rows for which the focus handler calls
    // ShowGroup(true).
    if (TGridColumn* main = gridGruppe->ColumnByFieldName(QStringLiteral("zu_gruppe_part1")))
        gridGruppe->GroupByColumn(*main, 0);
    ShowGroup(false);
    GridBelarzuCX->CreateAllColumns();
    GridBelarzuCX->ItemsChanged();
}

void TFormBelArzu::ShowGroup(bool allSubgroups)
{
    QVariant module;
    QString gp1;
    QString gp2;
    // Without a group the three values stay null, and the texts are still reopened with them, so
    // the list does not keep what was opened for an earlier group.
    if (ServSQLGruppe->FGetActive() && !ServSQLGruppe->IsEmpty()) {
        module = ServSQLGruppe->AsVariant(QStringLiteral("zu_tform_g"));
        gp1 = UBemVerwaltung::LiteralPattern(ServSQLGruppe->AsString(QStringLiteral("zu_gruppe_gp1")));
        // For a main-group row the subgroup pattern is "%", which matches any subgroup text;
        // otherwise the name is escaped so that it matches itself alone.
        gp2 = allSubgroups ? QStringLiteral("%") : UBemVerwaltung::LiteralPattern(ServSQLGruppe->AsString(QStringLiteral("zu_gruppe_gp2")));
    }
    SqlBelarzu->ParamByName(QStringLiteral("zu_tform_g")).SetValue(module);
    SqlBelarzu->ParamByName(QStringLiteral("zu_gruppe_gp1")).SetValue(gp1);
    SqlBelarzu->ParamByName(QStringLiteral("zu_gruppe_gp2")).SetValue(gp2);
    // New parameter values take effect when the set is opened, so it is closed and opened again.
    // The opening fires AfterOpen and thereby AfterScrollText.
    SqlBelarzu->Close();
    SqlBelarzu->OpenTable();
}

void TFormBelArzu::GroupPartChange()
{
    if (!SqlBelarzu->FGetActive())
        return;
    const QVariant group = UBemVerwaltung::ComposeGroup(zu_gruppe_part1->text(), zu_gruppe_part2->text());
    const QVariant old = SqlBelarzu->AsVariant(QStringLiteral("zu_gruppe"));
    // A null variant also gives "" as a string, so the null state is compared as well. Without
    // that, a change between null and an empty group would be taken for no change.
    if (group.isNull() == old.isNull() && group.toString() == old.toString())
        return;
    if (!SqlBelarzu->FInEdit())
        SqlBelarzu->Edit();
    SqlBelarzu->SetValue(QStringLiteral("zu_gruppe"), group);
}

void TFormBelArzu::AfterScrollText()
{
    const bool row = SqlBelarzu->FGetActive() && !SqlBelarzu->IsEmpty();
    // The field is read only when a row exists; an empty or closed set leaves name and column
    // editable.
    const bool readOnly = row && SqlBelarzu->AsBoolean(QStringLiteral("zu_readonly"));
    zu_tit->setReadOnly(readOnly);
    if (TGridColumn* c = GridBelarzuCX->ColumnByFieldName(QStringLiteral("zu_tit")))
        c->Editable = !readOnly;
    GridBelarzuCX->ConfirmDelete = true;
    if (row) {
        const QSignalBlocker b1(zu_gruppe_part1);
        const QSignalBlocker b2(zu_gruppe_part2);
        zu_gruppe_part1->setText(SqlBelarzu->AsString(QStringLiteral("zu_gruppe_part1")));
        zu_gruppe_part2->setText(SqlBelarzu->AsString(QStringLiteral("zu_gruppe_part2")));
        zu_tit->setText(SqlBelarzu->AsString(QStringLiteral("zu_tit")));
    }
}

void TFormBelArzu::BeforeDeleteText()
{
    // The exception leaves the BeforeDelete event, so the delete ends before the row is removed.
    if (SqlBelarzu->AsBoolean(QStringLiteral("zu_readonly")))
        throw EQorException(QStringLiteral("Dieser Text ist schreibgeschützt und kann nicht gelöscht werden."));
}

void TFormBelArzu::AfterInsertText()
{
    SqlBelarzu->DisableControls();
    const bool group = ServSQLGruppe->FGetActive() && !ServSQLGruppe->IsEmpty();
    if (ServSQLModule->FGetActive() && !ServSQLModule->IsEmpty()) {
        SqlBelarzu->SetValue(QStringLiteral("tform_name"), ServSQLModule->AsVariant(QStringLiteral("tform_name")));
        SqlBelarzu->SetValue(QStringLiteral("zu_tform"), ServSQLModule->AsVariant(QStringLiteral("zu_tform_m")));
    }
    if (group) {
        const QVariant g = ServSQLGruppe->AsVariant(QStringLiteral("zu_gruppe_g"));
        const QString part1 = ServSQLGruppe->AsString(QStringLiteral("zu_gruppe_part1"));
        QString part2 = ServSQLGruppe->AsString(QStringLiteral("zu_gruppe_part2"));
        // The group list shows a placeholder for a missing subgroup. It is turned back into an
        // empty text, otherwise ComposeGroup would store it behind the dot as if it were a real
        // subgroup name.
        if (part2 == TavrinCommon::makeText(29314, QStringLiteral("keine Untergruppe")))
            part2.clear();
        SqlBelarzu->SetValue(QStringLiteral("zu_gruppe"), UBemVerwaltung::ComposeGroup(part1, part2));
        SqlBelarzu->SetValue(QStringLiteral("gruppe_name"), g.isNull() ? QVariant(TavrinCommon::makeText(10084, QStringLiteral("Freie Gruppe"))) : g);
        SqlBelarzu->SetValue(QStringLiteral("zu_gruppe_part1"), part1);
        // A missing subgroup is written as null, not as an empty text, in line with the null that
        // ComposeGroup returns for an empty group.
        SqlBelarzu->SetValue(QStringLiteral("zu_gruppe_part2"), part2.isEmpty() ? QVariant() : QVariant(part2));
    }
    SqlBelarzu->SetValue(QStringLiteral("zu_tit"), QVariant());
    // The login's language: the language row of the session's language column.
    if (DM1 && DM1->Connected()) {
        const TPgResult r = DM1->GetQorDatabase().Select(
            QStringLiteral("SELECT s_spr_key, lang_text(s_sprach) FROM adkspco WHERE s_spco = tsystem.current_langc()"));
        if (r.RowCount() > 0) {
            SqlBelarzu->SetValue(QStringLiteral("zu_spr_key"), r.Value(0, 0));
            SqlBelarzu->SetValue(QStringLiteral("sprache_lang"), r.Value(0, 1));
        }
    }
    SqlBelarzu->SetValue(QStringLiteral("zu_readonly"), false);
    SqlBelarzu->EnableControls();
    // Called by hand because the values above were written after the insert had moved to the new
    // row; without it the edits would not show the preset group.
    AfterScrollText();
    zu_tit->setFocus();
}

namespace {

const LExportsHalvek::TEntryRegistration kBelArzu("BELARZU", [](const LExportsHalvek::TEntryCall& call) -> QWidget* {
    auto* form = TForm::Create<TFormBelArzu>(call.Owner());
    call.Show(form);
    form->LoadLists();
    return form;
});

} // namespace
