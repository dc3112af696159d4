// The standard look-up window.
#include "System/UStandardF2.h"

#include "Komponenten/Controls/QorGridView.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "System/LExportsHalvek.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "outside/Heskel280/UFrameDBNav.h"
#include "outside/Heskel280/UTopLabelFrame.h"

#include <QVBoxLayout>

// Builds in order of need: the datasets first, then the navigator and the grid that show
// F2Standard, and OpenLists last, because it opens both datasets and creates columns in the
// finished grid.
TFormStandardF2::TFormStandardF2(QObject* owner)
    : TModulForm(owner)
{
    setWindowTitle(QStringLiteral("Standard-F2"));
    resize(1000, 600);
    TopLabel()->SetTextNr(3022);
    TopLabel()->SetHintTextNr(17776);
    TopLabel()->SetBtPostOn(false);
    TopLabel()->SetBtDeleteOn(false);

    SQLdrsType = new TServSQL2(this);
    SQLdrsType->setObjectName(QStringLiteral("SQLdrsType"));
    SQLdrsType->SetSql(UStandardF2::DrsTypeStatement());
    SQLdrsType->DoReadOnly = true;

    F2Standard = new TServSQL2(this);
    F2Standard->setObjectName(QStringLiteral("F2Standard"));
    F2Standard->DataSetOf()->setObjectName(QStringLiteral("F2Standard"));
    F2Standard->Set_StandardSQL(QString::fromLatin1(UStandardF2::kStatement));
    F2Standard->FSetSqlTable(QStringLiteral("f2standard"));
    F2Standard->SetKeyFields(QStringLiteral("dbrid"));
    // The check hangs on BeforePost, so it reads the query text as it stands in the edited row,
    // before that row is written.
    F2Standard->DataSetOf()->BeforePost = [this](TDataSet&) { F2StandardBeforePost(); };

    FrameDBNav = new TFrameDBNav(this, ClientArea());
    FrameDBNav->setObjectName(QStringLiteral("FrameDBNav"));
    FrameDBNav->SetDataSource(F2Standard);
    ClientLayout()->addWidget(FrameDBNav);

    GridStandardF2CX = new TQorGridView(ClientArea());
    GridStandardF2CX->SetName(QStringLiteral("GridStandardF2CX"));
    GridStandardF2CX->SetDataSource(F2Standard);
    FrameDBNav->SetQorDBGrid(GridStandardF2CX);
    ClientLayout()->addWidget(GridStandardF2CX, 1);
    TopLabel()->SetDataSource(F2Standard);
    TopLabel()->SetQorDBGrid(GridStandardF2CX);

    OpenLists();
}

TFormStandardF2::~TFormStandardF2() = default;

void TFormStandardF2::OpenLists()
{
    SQLdrsType->OpenTable();
    F2Standard->OpenTable();
    GridStandardF2CX->CreateAllColumns();
    for (int i = 0; i < GridStandardF2CX->ColumnCount(); ++i) {
        // A reference, so the settings below change the grid's own column. Names are lowered first
        // and every literal here must be lower case: "Insert_By" becomes "insert_by" and is hidden
        // by its prefix.
        TGridColumn& c = GridStandardF2CX->Column(i);
        const QString f = c.FieldName.toLower();
        if (f == QLatin1String("f2s_stamp") || f == QLatin1String("f2s_modified") || f == QLatin1String("dbrid")
            || f == QLatin1String("f2s_id") || f == QLatin1String("xtt15865_sort") || f.startsWith(QLatin1String("qor"))
            || f.startsWith(QLatin1String("insert_")) || f.startsWith(QLatin1String("modified_")))
            c.Visible = false;
        if (f == QLatin1String("f2s_query"))
            c.Filterable = false;
        // An exact comparison: this column stays visible but cannot be edited, while its companion
        // xtt15865_sort was hidden above.
        if (f == QLatin1String("xtt15865")) {
            c.Caption = TavrinCommon::makeText(15865, QStringLiteral("Verwendung"));
            c.Editable = false;
        }
    }
    // The loop writes straight into the columns, so the grid is told once after all of them are
    // set.
    GridStandardF2CX->ItemsChanged();
}

void TFormStandardF2::F2StandardBeforePost()
{
    // An empty query contains none of the three words and passes without a message.
    if (UStandardF2::QueryHasClauses(F2Standard->AsString(QStringLiteral("f2s_query"))))
        TavrinUtils::RaiseInformation(
            TavrinCommon::makeText(5125, QStringLiteral("Im StandardF2-Fenster sollte kein WHERE/GROUP BY/ORDER BY usw. stehen!")));
}

namespace {

// A static object, so the entry is registered while the library loads. Its handler creates a new
// window on each call, shows it through the call and hands it back.
const LExportsHalvek::TEntryRegistration kF2Standard("F2STANDARD", [](const LExportsHalvek::TEntryCall& call) -> QWidget* {
    auto* form = TForm::Create<TFormStandardF2>(call.Owner());
    call.Show(form);
    return form;
});

} // namespace
