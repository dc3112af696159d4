// The field-alias window.
#include "System/UFieldAliases.h"

#include "Komponenten/Controls/QorGridView.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/USysModule.h"
#include "System/LExportsHalvek.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "outside/Heskel280/UF2Form.h"
#include "outside/Heskel280/UFrameDBNav.h"
#include "platform/ui/EventBoundary.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Hour-glass for the span of a scope.
struct THourGlass
{
    // Tied to the scope, so the cursor is switched back on an early return or an exception too.
    THourGlass() { TDM1::ScreenCursorSwitchToHoureGlass(true); }
    ~THourGlass() { TDM1::ScreenCursorSwitchToHoureGlass(false); }
};

} // namespace

// Builds the data source, the tool bar, the navigator, the grid and its menu and connects them,
// but reads no rows; that waits for the first DoShow or a direct call of LoadList.
TFormFieldAlias::TFormFieldAlias(QObject* owner)
    : TFormTavrinGundForm(owner)
{
    setWindowTitle(QStringLiteral("field - translations"));
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(1100, 650);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    ServSql1 = new TServSQL2(this);
    ServSql1->setObjectName(QStringLiteral("ServSql1"));
    ServSql1->SetSql(UFieldAliases::ServSql1Statement());
    ServSql1->FSetSqlTable(QStringLiteral("fieldalias"));
    ServSql1->SetKeyFields(QStringLiteral("dbrid"));
    TDataSet* ds = ServSql1->DataSetOf();
    // The record rules hang on the dataset and not on the grid, so they apply to a post or delete
    // from the navigator as well as from a cell.
    ds->BeforePost = [this](TDataSet&) { BeforePost(); };
    ds->AfterPost = [this](TDataSet&) { AfterPost(); };
    ds->BeforeDelete = [this](TDataSet&) { BeforeDelete(); };

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar"));
    ReloadFieldAlias = bar->addAction(QStringLiteral("Reload"));
    ReloadFieldAlias->setObjectName(QStringLiteral("ReloadFieldAlias"));
    ReloadFieldAlias->setToolTip(TavrinCommon::makeText(17207, QStringLiteral("Feldalias-Cache neu laden")));
    ConnectGuarded(ReloadFieldAlias, &QAction::triggered, this, [this] { ReloadFieldAliasClick(); });
    layout->addWidget(bar);

    FrameDBNav = new TFrameDBNav(this, this);
    FrameDBNav->setObjectName(QStringLiteral("FrameDBNav"));
    FrameDBNav->SetDataSource(ServSql1);
    layout->addWidget(FrameDBNav);

    GridAliasesCX = new TQorGridView(this);
    GridAliasesCX->SetName(QStringLiteral("GridAliasesCX"));
    // The grid does not ask for itself: BeforeDelete decides, through RaiseDeleteMarkable, whether
    // a row is deleted or only marked.
    GridAliasesCX->ConfirmDelete = false;
    GridAliasesCX->SetDataSource(ServSql1);
    GridAliasesCX->OnCustomDrawCell = [this](TGridBandedView&, TGridCellDrawInfo& info, bool& done) { DrawCell(info, done); };
    FrameDBNav->SetQorDBGrid(GridAliasesCX);
    layout->addWidget(GridAliasesCX, 1);

    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PopupAliases"));
    // Takes the member by reference, so one call creates the action, stores it in the form and
    // names it. The text goes to makeText together with its number.
    auto add = [&](QAction*& a, const char* name, int nr, const QString& text) {
        a = menu->addAction(TavrinCommon::makeText(nr, text));
        a->setObjectName(QString::fromLatin1(name));
    };
    add(miPreviewText, "miPreviewText", 17359, QStringLiteral("Text (Vorschau)"));
    add(miPreviewLinks, "miPreviewLinks", 17360, QStringLiteral("Links (Vorschau)"));
    add(miHelp, "miHelp", 2928, QStringLiteral("Hilfe"));
    add(miWiki, "miWiki", 17349, QStringLiteral("Hilfe im Tavrin-Wiki aufrufen"));
    add(miAEnderLogbuch, "miAEnderLogbuch", 17874, QStringLiteral("Änderungs-Logbuch"));
    miPreviewText->setCheckable(true);
    miPreviewLinks->setCheckable(true);
    // The links are the first preview. LoadList reads this check state through PreviewField, so
    // one of the two entries has to be checked before the list is loaded.
    miPreviewLinks->setChecked(true);
    // A click toggles a checkable action before triggered is sent, so clicking the entry that is
    // already on would leave both off. SetPreview therefore sets both states outright instead of
    // relying on the toggle.
    ConnectGuarded(miPreviewText, &QAction::triggered, this, [this] { SetPreview(true); });
    ConnectGuarded(miPreviewLinks, &QAction::triggered, this, [this] { SetPreview(false); });
    ConnectGuarded(miHelp, &QAction::triggered, this, [this] { HelpClick(); });
    ConnectGuarded(miWiki, &QAction::triggered, this, [this] { WikiClick(); });
    ConnectGuarded(miAEnderLogbuch, &QAction::triggered, this, [this] { AEnderLogbuchClick(); });
    GridAliasesCX->SetPopupMenu(menu);
}

TFormFieldAlias::~TFormFieldAlias() = default;

// Showing the window again keeps the loaded list, with its position and columns; only the first
// time does it call LoadList.
void TFormFieldAlias::DoShow()
{
    TFormTavrinGundForm::DoShow();
    if (!m_loaded)
        LoadList();
    StartQorComponent();
}

// Runs the query and sets up the columns from its result. The order matters: parameters, open,
// columns, then sorting and preview, as each step builds on the one before.
void TFormFieldAlias::LoadList()
{
    // Set here and not in DoShow, so that a caller who loads the list before the window is shown
    // does not cause a second load.
    m_loaded = true;
    ServSql1->ParamByName(QStringLiteral("Text0Deleted")).SetValue(QString::fromLatin1(UFieldAliases::kDeleted));
    // The setting's text is a value of the statement, split there.
    ServSql1->ParamByName(QStringLiteral("ServerState"))
        .SetValue(TavrinCommon::GetSetting(QString::fromLatin1(UFieldAliases::kServerStateSetting)));
    // Closing first makes a repeated call run the statement again with the parameter values just
    // set.
    ServSql1->Close();
    ServSql1->OpenTable();
    // The statement selects f.*, so the set of fields is known only once the table is open.
    // Columns outside the list below are hidden, not removed; dbrid is one of them and is still
    // read by the other methods.
    GridAliasesCX->CreateAllColumns();
    static const char* const shown[] = {"sync_state", "fa_fieldname", "fa_tablename", "fa_textno", "fa_textnoLang",
                                        "fa_linkmodules", "fa_displayformat", "fa_editformat", "fa_hint", "fa_hintLang",
                                        "fa_imageindex", "fa_constraints", "fa_wawipos_map"};
    for (int i = 0; i < GridAliasesCX->ColumnCount(); ++i) {
        TGridColumn& c = GridAliasesCX->Column(i);
        // Compared without regard to case, since the statement yields mixed names such as
        // fa_textnoLang; the tests further down use the lower-case copy for the same reason.
        bool visible = false;
        for (const char* s : shown)
            visible = visible || c.FieldName.compare(QLatin1String(s), Qt::CaseInsensitive) == 0;
        c.Visible = visible;
        const QString f = c.FieldName.toLower();
        // These three are computed by the statement and are no columns of fieldalias, so there is
        // nothing an edit could be stored in.
        if (f == QLatin1String("fa_textnolang") || f == QLatin1String("fa_hintlang") || f == QLatin1String("sync_state"))
            c.Editable = false;
        if (f == QLatin1String("fa_hintlang"))
            c.Caption = QStringLiteral("fa_hint");
        if (f == QLatin1String("fa_fieldname"))
            c.Editor.Properties[QStringLiteral("CharCase")] = QStringLiteral("ecUpperCase");
        if (f == QLatin1String("fa_displayformat")) {
            c.Editor.Kind = QStringLiteral("combo");
            c.Editor.Properties[QStringLiteral("Items")] = UFieldAliases::DisplayFormats();
        }
        if (f == QLatin1String("fa_linkmodules") || f == QLatin1String("fa_hint"))
            c.Editor.Kind = QStringLiteral("memo");
        if (f == QLatin1String("sync_state"))
            c.Width = 24;
    }
    // The columns were changed in place through references, so the grid is told afterwards;
    // OptionsChanged does the same for the options below.
    GridAliasesCX->ItemsChanged();
    if (TGridColumn* name = GridAliasesCX->ColumnByFieldName(QStringLiteral("fa_fieldname")))
        GridAliasesCX->SetColumnSortOrder(*name, TGridSortOrder::Ascending);
    GridAliasesCX->Options().ShowPreview = true;
    GridAliasesCX->Options().PreviewFieldName = PreviewField();
    GridAliasesCX->OptionsChanged();
    // The insert button follows the grid's editing option, so a list that cannot be edited offers
    // no new rows.
    FrameDBNav->SetBtInsertVisible(GridAliasesCX->Options().Editing);
}

// The check state of the menu entry is the only place where the choice is kept; there is no
// separate member to hold in step.
QString TFormFieldAlias::PreviewField() const
{
    return miPreviewText->isChecked() ? QStringLiteral("fa_textnoLang") : QStringLiteral("fa_linkmodules");
}

// Both entries must be set before PreviewField is asked, because it reads them. setChecked does
// not send triggered, so the handlers do not call back into this method.
void TFormFieldAlias::SetPreview(bool text)
{
    miPreviewText->setChecked(text);
    miPreviewLinks->setChecked(!text);
    GridAliasesCX->Options().PreviewFieldName = PreviewField();
    GridAliasesCX->OptionsChanged();
}

void TFormFieldAlias::HelpClick()
{
    TavrinUtils::RaiseInformation(UFieldAliases::LinkModulesHelp());
}

void TFormFieldAlias::WikiClick()
{
    if (TavrinUtils::OnHelp)
        TavrinUtils::OnHelp(QStringLiteral("Link: TFormFieldAlias"));
}

// Opens the log through MakeF2 for the field dbrid of the current row. With a closed or empty list
// the request goes out without a key value.
void TFormFieldAlias::AEnderLogbuchClick()
{
    UF2Form::TF2Request request;
    if (ServSql1->FGetActive() && !ServSql1->IsEmpty())
        request.NamedValues = {QStringLiteral("dbrid=") + ServSql1->AsString(QStringLiteral("dbrid"))};
    // MakeF2 takes an object, and this one supplies the field name through its object name. It is
    // created on the first call as a direct child of the grid and found again later, so repeated
    // calls do not pile up objects.
    QObject* component = GridAliasesCX->findChild<QObject*>(QStringLiteral("dbrid"), Qt::FindDirectChildrenOnly);
    if (!component) {
        component = new QObject(GridAliasesCX);
        component->setObjectName(QStringLiteral("dbrid"));
    }
    UF2Form::MakeF2(this, component, request);
}

// Remembers which record is being saved, so that AfterPost can tell whether the dataset still
// stands on it. The key can be empty for a new row, and AfterPost allows for that.
void TFormFieldAlias::BeforePost()
{
    UFieldAliases::TrimTextFields(*ServSql1->DataSetOf());
    FSavedValue = ServSql1->AsString(QStringLiteral("dbrid"));
}

// Makes sure the saved record is still the current one after the post. If it is not, or no row has
// the focus, the filter is dropped, since it may be hiding the record, and the record is looked up
// by its key.
void TFormFieldAlias::AfterPost()
{
    const int row = GridAliasesCX->FocusedRow();
    const QString dbrid = ServSql1->AsString(QStringLiteral("dbrid"));
    // A new row may have had no key before the post; the key it has now is taken instead. The
    // comparison below then holds, and only a missing focused row still leads to the search.
    if (FSavedValue.isEmpty())
        FSavedValue = dbrid;
    // With a saved key of 17, the dataset on 17 and row 3 focused, nothing is done and the user's
    // filter stays. With row -1 the search runs although the keys agree.
    if (row >= 0 && dbrid == FSavedValue)
        return;
    GridAliasesCX->FilterClear();
    if (!ServSql1->Locate(QStringLiteral("dbrid"), FSavedValue))
        TavrinUtils::RaiseErrorIgnore(
            QStringLiteral("Probleme beim Speichern des Fieldalias: DBRID %1 nach Speichern nicht gefunden").arg(FSavedValue));
}

void TFormFieldAlias::BeforeDelete()
{
    // Only a row whose whole fa_constraints text is the marker counts as already marked, the same
    // test as the QorGray column of the statement.
    const bool deleted = ServSql1->AsString(QStringLiteral("fa_constraints")) == QLatin1String(UFieldAliases::kDeleted);
    // True means mark instead of delete: the marker replaces the whole constraints text, and Abort
    // then stops the delete that called this handler. Edit has to come before SetValue, and Abort
    // has to stay last, as nothing after it would run. On false the delete simply goes on.
    if (TavrinUtils::RaiseDeleteMarkable(deleted)) {
        ServSql1->Edit();
        ServSql1->SetValue(QStringLiteral("fa_constraints"), QString::fromLatin1(UFieldAliases::kDeleted));
        QApplication::beep();
        Abort();
    }
}

// CanPost comes before the reload, so that an edit still open in the list is dealt with before the
// alias cache is read again.
void TFormFieldAlias::ReloadFieldAliasClick()
{
    THourGlass wait;
    ServSql1->CanPost();
    TDM1::ReloadFieldAlias();
}

// Closing reloads the cache whether or not anything was changed, and does so before the base class
// closes the form, while the data source is still usable.
void TFormFieldAlias::DoClose(TCloseAction& action)
{
    ReloadFieldAliasClick();
    TFormTavrinGundForm::DoClose(action);
}

// Leaving done untouched lets the grid draw the cell itself, with the brush colour changed here if
// the name is too long. Only the sync_state cell is painted completely in this method.
void TFormFieldAlias::DrawCell(TGridCellDrawInfo& info, bool& done)
{
    if (!info.Item)
        return;
    const QString f = info.Item->FieldName.toLower();
    if (f == QLatin1String("fa_fieldname") && UFieldAliases::NameTooLong(info.Value.toString()))
        info.BrushColor = QColor(255, 255, 128);
    if (f == QLatin1String("sync_state")) {
        // Background, image, focus: in this order the image is not painted over and the focus mark
        // lies on top.
        TGridBandedView::DefaultDrawCell(*info.Canvas, info, gdpBackground);
        const int image = UFieldAliases::SyncStateImage(info.Value);
        // Without the image list, or with an index past its end, the cell keeps just its
        // background. State 0 gives -1 and so shows no image either.
        if (image >= 0 && DMSys && DMSys->ImageListHot && image < DMSys->ImageListHot->Count())
            info.Canvas->drawPixmap(info.Bounds.topLeft() + QPoint(2, 2), DMSys->ImageListHot->Image(image));
        TGridBandedView::DefaultDrawCell(*info.Canvas, info, gdpFocus);
        done = true;
    }
}

namespace {

// The constructor of this constant registers the entry during static initialisation, before any
// call by the name FIELDALIAS. The form belongs to the owner given in the call.
const LExportsHalvek::TEntryRegistration kFieldAlias("FIELDALIAS", [](const LExportsHalvek::TEntryCall& call) -> QWidget* {
    auto* form = TForm::Create<TFormFieldAlias>(call.Owner());
    call.Show(form);
    return form;
});

} // namespace
