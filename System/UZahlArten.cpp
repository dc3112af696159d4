/*
 * Shows the rows of zahlart in an upper grid and, below it, the zahlart_lang texts of the row that
 * is current there. The constructor builds both datasets and their controls and finishes by
 * linking child to parent; no data is read until OpenTable runs. From then on the parent's dataset
 * events decide whether the lower half is usable, and a post or delete on either side leads to a
 * re-read on the other. The registration at the end ties these steps together: create, show, then
 * open.
 */
#include "System/UZahlArten.h"

#include "Komponenten/Controls/QorGridView.h"
#include "System/LExportsHalvek.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Heskel280/UFrameDBNav.h"
#include "outside/Heskel280/UTopLabelFrame.h"
#include "platform/ui/EventBoundary.h"

#include <QSplitter>
#include <QVBoxLayout>

TFormZahlungsArten::TFormZahlungsArten(QObject* owner)
    : TModulForm(owner)
{
    resize(700, 550);
    TopLabel()->SetTextNr(15028);
    TopLabel()->SetBtInsertOn(true);

    ServSqlZahlArt = new TServSQL2(this);
    ServSqlZahlArt->setObjectName(QStringLiteral("ServSqlZahlArt"));
    ServSqlZahlArt->SetSql(QStringLiteral("SELECT * FROM zahlart ORDER BY za_id"));
    ServSqlZahlArt->FSetSqlTable(QStringLiteral("zahlart"));
    ServSqlZahlArt->SetKeyFields(QStringLiteral("dbrid"));
    ServSqlZahlArt->_RefreshAfterPost = true;

    zahlart_lang = new TServSQL2(this);
    zahlart_lang->setObjectName(QStringLiteral("zahlart_lang"));
    // The parameter takes the parent's za_id; a new row gets it in zal_za_id.
    zahlart_lang->SetSql(QStringLiteral("SELECT * FROM zahlart_lang WHERE zal_za_id = :za_id ORDER BY zal_spr_key"));
    zahlart_lang->FSetSqlTable(QStringLiteral("zahlart_lang"));
    zahlart_lang->SetKeyFields(QStringLiteral("dbrid"));
    zahlart_lang->SetFieldIsParam0(QStringLiteral("zal_za_id"));
    zahlart_lang->_RefreshAfterPost = true;

    auto* splitter = new QSplitter(Qt::Vertical, ClientArea());
    splitter->setObjectName(QStringLiteral("Splitter"));
    QorDBGridZahlArtCX = new TQorGridView(splitter);
    QorDBGridZahlArtCX->SetName(QStringLiteral("QorDBGridZahlArtCX"));
    QorDBGridZahlArtCX->SetDataSource(ServSqlZahlArt);
    // A splitter pane holds one widget, so the navigator and the text grid share this wrapper and
    // are resized together.
    auto* lower = new QWidget(splitter);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    FrameDBNavLang = new TFrameDBNav(this, lower);
    FrameDBNavLang->setObjectName(QStringLiteral("FrameDBNavLang"));
    FrameDBNavLang->SetDataSource(zahlart_lang);
    lowerLayout->addWidget(FrameDBNavLang);
    QorDBGridZahlArtLangCX = new TQorGridView(lower);
    QorDBGridZahlArtLangCX->SetName(QStringLiteral("QorDBGridZahlArtLangCX"));
    QorDBGridZahlArtLangCX->SetDataSource(zahlart_lang);
    FrameDBNavLang->SetQorDBGrid(QorDBGridZahlArtLangCX);
    lowerLayout->addWidget(QorDBGridZahlArtLangCX, 1);
    ClientLayout()->addWidget(splitter, 1);
    TopLabel()->SetDataSource(ServSqlZahlArt);
    TopLabel()->SetQorDBGrid(QorDBGridZahlArtCX);
    // Comes last because the handlers installed here reach the lower grid and its navigator
    // through UpdateChildEnabled, so both must exist before an event can fire.
    LinkChild();
}

TFormZahlungsArten::~TFormZahlungsArten() = default;

void TFormZahlungsArten::LinkChild()
{
    zahlart_lang->SetParentLink(ServSqlZahlArt);
    TDataSet* parent = ServSqlZahlArt->DataSetOf();
    TDataSet* child = zahlart_lang->DataSetOf();
    // Assigning AfterScroll replaces the handler it holds, so the one present after SetParentLink
    // is kept and run first, ahead of the enabling.
    const auto prevScroll = parent->AfterScroll;
    parent->AfterScroll = [this, prevScroll](TDataSet& d) {
        if (prevScroll)
            prevScroll(d);
        UpdateChildEnabled();
    };
    parent->AfterOpen = [this](TDataSet&) { UpdateChildEnabled(); };
    parent->AfterInsert = [this](TDataSet&) { UpdateChildEnabled(); };
    // A pending edit of a text is dropped before the parent's own cancel goes on, so it cannot
    // outlive the row it belongs to.
    parent->BeforeCancel = [this](TDataSet&) {
        if (zahlart_lang->FInEdit())
            zahlart_lang->Cancel();
    };
    parent->AfterCancel = [this](TDataSet&) { UpdateChildEnabled(); };
    parent->AfterPost = [this](TDataSet&) {
        UpdateChildEnabled();
        // The child can still be closed here, since OpenTable leaves it closed when there are no
        // payment types.
        if (zahlart_lang->FGetActive())
            zahlart_lang->Refresh();
    };
    parent->AfterDelete = [this](TDataSet&) { UpdateChildEnabled(); };
    const auto refreshParent = [this](TDataSet&) {
        // Read the parent's row again; the child keeps its own position.
        if (ServSqlZahlArt->FGetActive() && !ServSqlZahlArt->IsEmpty() && !ServSqlZahlArt->FInEdit())
            ServSqlZahlArt->RefreshRecord();
    };
    child->AfterPost = refreshParent;
    child->AfterDelete = refreshParent;
}

void TFormZahlungsArten::UpdateChildEnabled()
{
    // While a new payment type is being entered, the dataset is active and not empty but
    // FGetNeuAngelegt is true, so the result is false and both lower controls stay disabled.
    const bool parentRow = ServSqlZahlArt->FGetActive() && !ServSqlZahlArt->IsEmpty() && !ServSqlZahlArt->FGetNeuAngelegt();
    QorDBGridZahlArtLangCX->setEnabled(parentRow);
    FrameDBNavLang->setEnabled(parentRow);
}

void TFormZahlungsArten::OpenTable()
{
    // The parent opens first because the child's query takes its za_id from the parent's current
    // row.
    ServSqlZahlArt->OpenTable();
    QorDBGridZahlArtCX->CreateAllColumns();
    for (int i = 0; i < QorDBGridZahlArtCX->ColumnCount(); ++i) {
        TGridColumn& c = QorDBGridZahlArtCX->Column(i);
        // The remaining columns are only hidden, not removed.
        c.Visible = c.FieldName == QLatin1String("za_id") || c.FieldName == QLatin1String("za_bez")
            || c.FieldName == QLatin1String("za_buchcode");
    }
    QorDBGridZahlArtCX->ItemsChanged();
    // The check for an already active child avoids opening it twice.
    if (!zahlart_lang->FGetActive() && !ServSqlZahlArt->IsEmpty())
        zahlart_lang->OpenTable();
    QorDBGridZahlArtLangCX->CreateAllColumns();
    for (int i = 0; i < QorDBGridZahlArtLangCX->ColumnCount(); ++i) {
        TGridColumn& c = QorDBGridZahlArtLangCX->Column(i);
        c.Visible = c.FieldName == QLatin1String("zal_spr_key") || c.FieldName == QLatin1String("zal_txt");
    }
    QorDBGridZahlArtLangCX->ItemsChanged();
    UpdateChildEnabled();
}

namespace {

const LExportsHalvek::TEntryRegistration kZahlArten("ZAHLARTEN", [](const LExportsHalvek::TEntryCall& call) -> QWidget* {
    auto* form = TForm::Create<TFormZahlungsArten>(call.Owner());
    call.Show(form);
    form->OpenTable();
    return form;
});

} // namespace
