// F2 look-ups on a real database: by the control's definition and by standard number,
// values bound as parameters, OK writing the mapped controls, Cancel writing nothing.
#include "Komponenten/TavrinUtils.FormLookup.h"
#include "Komponenten/UBrevantPackage.h"
#include "Komponenten/UQorDialogAnswerer.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorQuery.h"
#include "outside/Heskel280/Heskel280Package.h"
#include "outside/Heskel280/UF2Form.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestSession.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QWidget>

#include <functional>

namespace {

// A customer window as the look-ups see it: module name and three edits.
class CustomerForm : public QWidget, public IFindModuleName
{
public:
    CustomerForm()
    {
        // The object names link the edits to the database rows: they are matched with the field
        // name of a definition and with the target control of a mapping.
        for (const char* name : {"edKunde", "edOrt", "edFilter"}) {
            auto* e = new QLineEdit(this);
            e->setObjectName(QLatin1String(name));
        }
    }
    // Must equal the module name in the definitions inserted by the fixture, or no look-up by
    // control would find its row.
    QString GetModulName() override { return QStringLiteral("TFormKunde"); }
    QLineEdit* edit(const char* name) { return findChild<QLineEdit*>(QLatin1String(name)); }
};

// Builds the definitions, mappings and customer rows in a test database, connects a session and
// starts both packages. An installed answerer stands in for the user, so MakeF2 runs through its
// real dialog without waiting for input.
class F2FormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The columns the look-ups read (the schema has them once they have landed there).
        db.exec(QStringLiteral("ALTER TABLE f2poss ADD COLUMN IF NOT EXISTS pos varchar(20), "
                               "ADD COLUMN IF NOT EXISTS f2_config text"));
        db.exec(QStringLiteral("ALTER TABLE f2rck ADD COLUMN IF NOT EXISTS f2r_f2rckfieldn varchar(100), "
                               "ADD COLUMN IF NOT EXISTS f2r_forcomponent varchar(100), "
                               "ADD COLUMN IF NOT EXISTS f2r_forfield varchar(100), "
                               "ADD COLUMN IF NOT EXISTS f2r_pos integer"));
        db.exec(QStringLiteral("CREATE TABLE kunden (k_nr integer, k_name text, k_ort text)"));
        // The third name holds a quote, a semicolon and SQL text as ordinary data. The doubled
        // quote is just how SQL writes a single one inside a literal.
        db.exec(QStringLiteral("INSERT INTO kunden VALUES (1, 'Anna', 'Bonn'), (2, 'Bert', 'Köln'), "
                               "(3, 'O''Brien; DROP TABLE kunden', 'Cork'), (4, 'Otto', 'Ulm')"));
        // Definition 501 has two parameters. :edFilter bears the name of an edit on the form,
        // while :notort has no such control and must come with the request. The doubled quotes
        // around the percent sign become single ones in the stored query, which gives a prefix
        // search.
        db.exec(QStringLiteral(
            "INSERT INTO f2poss (f2_id, modulname, feldname, f2_query) VALUES "
            "(501, 'TFormKunde', 'edKunde', 'SELECT k_nr, k_name, k_ort FROM kunden "
            "WHERE k_name LIKE :edFilter || ''%'' AND k_ort <> :notort ORDER BY k_nr'), "
            "(502, 'TFormKunde', 'edOrt', 'SELECT k_ort FROM kunden ORDER BY k_ort')"));
        // Gives the second definition a position, so that it can be asked for by that position.
        db.exec(QStringLiteral("UPDATE f2poss SET pos = '2' WHERE f2_id = 502"));
        // Maps result columns to edits: for 501 the name goes to edKunde and the town to edOrt.
        // K_ORT is in capitals while the query returns k_ort, so the match has to ignore case.
        db.exec(QStringLiteral("INSERT INTO f2rck (f2r_f2_id, f2r_f2rckfieldn, f2r_forcomponent, f2r_pos) VALUES "
                               "(501, 'k_name', 'edKunde', 1), (501, 'K_ORT', 'edOrt', 2)"));
        db.exec(QStringLiteral("INSERT INTO f2standard (f2s_id, f2s_name, f2s_query) VALUES "
                               "(77, 'Orte', 'SELECT DISTINCT k_ort FROM kunden ORDER BY k_ort')"));
        session = ConnectTestSession(db);
        // The packages start in this order and are finalized in reverse, the module forms before
        // the package started ahead of them.
        UBrevantPackage::PackageInitialize();
        Heskel280Package::PackageInitialize();
    }
    void TearDown() override
    {
        // The installed routine holds a pointer to this fixture, so it is removed before the
        // fixture goes away.
        UQorDialogAnswerer::Install({});
        Heskel280Package::PackageFinalize();
        UBrevantPackage::PackageFinalize();
        session.reset();
    }
    // Answers the look-up: `rows` steps down the result first, then presses `answer`.
    void Answer(int rows, int answer)
    {
        // Cleared on each call, so a loop over several cases counts just the dialog of the current
        // one.
        shown.clear();
        seenRows = -1;
        UQorDialogAnswerer::Install([this, rows, answer](const TShownDialog& d) {
            shown.append(d);
            auto* f2 = qobject_cast<TF2Form*>(d.Dialog);
            EXPECT_NE(f2, nullptr);
            if (f2) {
                // Read before stepping, so it is the size of the result as the dialog opened.
                seenRows = f2->Query()->GetCount();
                // Moves the current row as a user would. From the first row, one step reaches the
                // second, and OK then takes the row it stands on.
                for (int i = 0; i < rows; ++i)
                    f2->Query()->Next();
            }
            return TDialogAnswer{answer};
        });
    }
    TestDatabase db;
    std::unique_ptr<TDM1> session;
    QList<TShownDialog> shown;
    int seenRows = -1;
};

TEST_F(F2FormTest, LooksUpByNameAndByNumber)
{
    struct Case
    {
        const char* name;
        const char* component;
        UF2Form::TF2Request request;
        int steps;
        int answer;
        int rows;            // rows the dialog showed
        QString kunde, ort;  // the edits afterwards
        QString caption;
    };
    // Traced by case. With an empty prefix and Ulm excluded, 501 gives Anna, Bert and O'Brien, so
    // one step lands on Bert in Köln. Position 2 lists Bonn, Cork, Köln, Ulm, and two steps give
    // Köln. Standard 77 lists the same four towns, and three steps give Ulm. Neither of the last
    // two has mappings, so the value goes into the control that asked.
    const Case cases[] = {
        {"by name, ok on the second row", "edKunde", {{}, {}, {QStringLiteral("notort=Ulm"), QStringLiteral("edFilter=")}, {}}, 1, mrOk, 3,
         QStringLiteral("Bert"), QStringLiteral("Köln"), QStringLiteral("F2: TFormKunde.edKunde")},
        {"by name, cancel", "edKunde", {{}, {}, {QStringLiteral("notort=Ulm"), QStringLiteral("edFilter=")}, {}}, 1, mrCancel, 3, QStringLiteral("-"),
         QStringLiteral("-"), QStringLiteral("F2: TFormKunde.edKunde")},
        {"by position", "edOrt", {QStringLiteral("2"), {}, {}, {}}, 2, mrOk, 4, QStringLiteral("-"),
         QStringLiteral("Köln"), QStringLiteral("F2: TFormKunde.edOrt")},
        {"by number", "edOrt", {{}, QStringLiteral("77"), {}, {}}, 3, mrOk, 4, QStringLiteral("-"), QStringLiteral("Ulm"),
         QStringLiteral("F2: Standard 77")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CustomerForm form;
        // The dash marks an edit as untouched. An empty edit could not be told apart from one that
        // was written with an empty value.
        form.edit("edKunde")->setText(QStringLiteral("-"));
        form.edit("edOrt")->setText(QStringLiteral("-"));
        Answer(c.steps, c.answer);
        const TF2Result r = UF2Form::MakeF2(&form, form.edit(c.component), c.request);
        EXPECT_EQ(r.ModalResult, c.answer);
        EXPECT_EQ(seenRows, c.rows);
        EXPECT_EQ(form.edit("edKunde")->text(), c.kunde);
        EXPECT_EQ(form.edit("edOrt")->text(), c.ort);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].Caption, c.caption);
        // On Cancel the result carries no row and no list of written controls, although the cursor
        // had been moved in the dialog.
        if (c.answer == mrCancel) {
            EXPECT_TRUE(r.Row.isEmpty());
            EXPECT_TRUE(r.Written.isEmpty());
        }
    }
}

TEST_F(F2FormTest, AValueWithQuoteAndSemicolonStaysAValue)
{
    CustomerForm form;
    // The request gives no value for edFilter, so the parameter takes the text of the edit with
    // that name. As a prefix it fits the third customer alone.
    form.edit("edFilter")->setText(QStringLiteral("O'Brien; DROP"));
    Answer(0, mrOk);
    int callbacks = 0;
    QVariant chosen;
    UF2Form::TF2Request request;
    // Pasted into the query, this text would end the literal and start a second statement. Bound
    // as a parameter it is merely a town name that no row has, so it excludes nobody.
    request.NamedValues = {QStringLiteral("notort=x'; DELETE FROM kunden; --")};
    // The callback gets the same kind of result that is returned. k_nr is mapped to no control but
    // can still be read from it by name.
    request.Callback = [&](const TF2Result& r) {
        ++callbacks;
        chosen = r.Value(QStringLiteral("k_nr"));
    };
    const TF2Result r = UF2Form::MakeF2(&form, form.edit("edKunde"), request);
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(seenRows, 1); // the filter matched the one row whose name holds the same text
    EXPECT_EQ(form.edit("edKunde")->text(), QStringLiteral("O'Brien; DROP TABLE kunden"));
    EXPECT_EQ(form.edit("edOrt")->text(), QStringLiteral("Cork"));
    // The written controls are listed in the order of the mapping positions, 1 and then 2.
    EXPECT_EQ(r.Written, (QStringList{QStringLiteral("edKunde"), QStringLiteral("edOrt")}));
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(chosen.toInt(), 3);
    // The four inserted rows are still there, so the text in the parameter was not run as a
    // statement.
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM kunden")), 4);
}

TEST_F(F2FormTest, AMissingDefinitionNamesBothNames)
{
    // A missing definition has to raise before a dialog opens. ADD_FAILURE is used because FAIL
    // returns from the function without a value, which a lambda returning an answer cannot do.
    UQorDialogAnswerer::Install([](const TShownDialog&) {
        ADD_FAILURE() << "no dialog expected";
        return TDialogAnswer{mrCancel};
    });
    CustomerForm form;
    struct Case
    {
        const char* name;
        const char* component;
        UF2Form::TF2Request request;
        QStringList mentions;
    };
    // edFilter exists on the form but has no definition, position 9 does not exist for edOrt, and
    // 99999 is no standard number. The message must name what was searched for, so that the
    // missing row can be found in the tables.
    const Case cases[] = {
        {"unknown control", "edFilter", {}, {QStringLiteral("TFormKunde"), QStringLiteral("edFilter")}},
        {"unknown position", "edOrt", {QStringLiteral("9"), {}, {}, {}},
         {QStringLiteral("TFormKunde"), QStringLiteral("edOrt"), QStringLiteral("9")}},
        {"unknown standard", "edOrt", {{}, QStringLiteral("99999"), {}, {}}, {QStringLiteral("99999")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            UF2Form::MakeF2(&form, form.edit(c.component), c.request);
            ADD_FAILURE() << "no error";
        } catch (const EF2Error& e) {
            const QString message = QString::fromUtf8(e.what());
            for (const QString& m : c.mentions)
                EXPECT_TRUE(message.contains(m)) << message.toStdString();
        }
    }
    // A deleted definition counts as missing.
    db.exec(QStringLiteral("UPDATE f2poss SET f2_deleted = true WHERE f2_id = 501"));
    EXPECT_THROW(UF2Form::MakeF2(&form, form.edit("edKunde"), {}), EF2Error);
}

TEST_F(F2FormTest, ABadMappingWritesNothing)
{
    // A third mapping is added after the two good ones, with a column the query does not return.
    // It is inserted after the packages have started, so mappings have to be read when the look-up
    // runs.
    db.exec(QStringLiteral("INSERT INTO f2rck (f2r_f2_id, f2r_f2rckfieldn, f2r_forcomponent, f2r_pos) VALUES "
                           "(501, 'no_such_column', 'edOrt', 3)"));
    CustomerForm form;
    form.edit("edKunde")->setText(QStringLiteral("-"));
    form.edit("edOrt")->setText(QStringLiteral("-"));
    Answer(0, mrOk);
    UF2Form::TF2Request request;
    request.NamedValues = {QStringLiteral("notort=Ulm"), QStringLiteral("edFilter=")};
    try {
        UF2Form::MakeF2(&form, form.edit("edKunde"), request);
        ADD_FAILURE() << "no error";
    } catch (const EF2Error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("no_such_column")));
    }
    // The good mappings come first by position, yet neither edit has changed. The mapped columns
    // must therefore be checked before the first control is written, otherwise the form would be
    // left half filled.
    EXPECT_EQ(form.edit("edKunde")->text(), QStringLiteral("-"));
    EXPECT_EQ(form.edit("edOrt")->text(), QStringLiteral("-"));
}

} // namespace
