// The special columns of the grid view on real rows: typed record parameters (editors,
// display texts, number and date conversions, range editing and colouring, the enumeration
// written at once through the record-parameter store), percent-done bars, the icon-status
// table, the print-settings column and the order-type choices.
#include "tests/rowstyle/RowStyleFixture.h"

#include "Komponenten/Controls/QorColumnHandler.h"
#include "Komponenten/Controls/QorGridSpecialColumns.h"
#include "Komponenten/UPrintSettings.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Gorvath280/QorDM_Gorvath.h"
#include "outside/Gorvath280/RecnoParams.h"
#include "platform/data/Field.h"
#include "platform/ui/Graphics.h"

#include <QLocale>
#include <QScrollBar>

// Adds no behaviour of its own: only the class and its Q_OBJECT meta-object differ from TAuftg,
// and the order-type test uses that difference as its input. Q_OBJECT in a .cpp file is also why
// SpecialColumnsTest.moc is included further down.
class TBest : public TQorClass2
{
    Q_OBJECT

public:
    using TQorClass2::TQorClass2;
};

class TAuftg : public TQorClass2
{
    Q_OBJECT

public:
    using TQorClass2::TQorClass2;
};

namespace {

// Restores the default locale when a test changed it.
struct LocaleGuard
{
    // The default constructor copies the default locale of that moment, so a guard has to be
    // created before the first QLocale::setDefault of a test.
    QLocale saved;
    ~LocaleGuard() { QLocale::setDefault(saved); }
};

// Rebuilds the colour without the pixel's alpha. QColor's comparison includes alpha, so a pixel
// that is not fully opaque would otherwise differ from an opaque expected colour of the same red,
// green and blue.
QColor RgbOf(QRgb pixel)
{
    return QColor(qRed(pixel), qGreen(pixel), qBlue(pixel));
}

} // namespace

class SpecialColumnsTest : public GridOverQueryTest
{
protected:
    void SetUp() override
    {
        GridOverQueryTest::SetUp();
        // One definition for each parameter type, except for two enumerations that differ only in
        // reg_exclusive: farbe (true) gets a lookup editor, tags (false) a plain text one.
        db.exec("INSERT INTO RecNoGroup (reg_pname, reg_paramtype, reg_exclusive) VALUES ('farbe', 'ptENUM', true),"
                " ('tags', 'ptENUM', false), ('menge', 'ptNUMERIC', false), ('datum', 'ptDATE', false),"
                " ('flag', 'ptBOOLEAN', false), ('anzahl', 'ptINTEGER', false), ('code', 'ptHEX', false)");
        // The positions run against the insert order (Rot 2, Grün 1), so a list that ignored
        // rege_pos would be likely to start with R instead of G.
        db.exec("INSERT INTO RecNoEnums (rege_reg_pname, rege_code, rege_bez, rege_pos) VALUES ('farbe', 'R', 'Rot', 2),"
                " ('farbe', 'G', 'Grün', 1)");
        // Record 500 holds a usable value for each parameter. Record 501 holds text that does not
        // fit its type, "abc" for a number and "kein Datum" for a date, to reach the failing
        // conversions. The flag row has a stored range of 0 to 1 although ranges are not editable
        // for it.
        db.exec("INSERT INTO RecNoKeyword (r_reg_pname, r_dbrid, r_value, r_min, r_max) VALUES ('farbe', 500, 'R', NULL, NULL),"
                " ('tags', 500, 'x,y', NULL, NULL), ('menge', 500, '1234.5', 1, 9999), ('menge', 501, 'abc', NULL, NULL),"
                " ('datum', 500, '2024-03-05', NULL, NULL), ('datum', 501, 'kein Datum', NULL, NULL),"
                " ('flag', 500, 'true', 0, 1), ('anzahl', 500, '7', 1, 10), ('code', 500, '0x1F', NULL, NULL)");
        // Each test works on a fresh database: no definition of an earlier one may linger.
        QorDM_Gorvath()->CacheUpdate();
    }

    // Opens all parameter rows in insert order and then runs the column set-up over the view's
    // columns. The set-up has to follow Open, which supplies the columns. The updating table is
    // named because tests put the query into edit mode.
    void OpenParams()
    {
        Open(QStringLiteral("SELECT dbrid, r_reg_pname, r_dbrid, r_value, r_min, r_max FROM RecNoKeyword ORDER BY r_id"));
        query->SetUpdatingTable(QStringLiteral("RecNoKeyword"));
        for (int i = 0; i < view->ColumnCount(); ++i)
            view->InitRecnoParamColumns(view->Column(i));
    }

    // Finds a grid row by name and record id together, since menge and datum occur twice. The
    // result is a row position, not a record index. A miss is reported but does not stop the test:
    // the caller goes on with -1.
    int RowOf(const QString& pname, qint64 dbrid)
    {
        for (int row = 0; row < view->DataController().RowCount(); ++row)
            if (view->DataController().Value(row, QStringLiteral("r_reg_pname")).toString() == pname
                && view->DataController().Value(row, QStringLiteral("r_dbrid")).toLongLong() == dbrid)
                return row;
        ADD_FAILURE() << "no row " << pname.toStdString();
        return -1;
    }

    // Gives the text the view would show for a cell. DisplayText wants the record index, which
    // RowInfo derives from the row position; the two need not be equal once rows are sorted or
    // grouped.
    QString Shown(int row, const char* field)
    {
        const TGridColumn* column = view->ColumnByFieldName(QString::fromLatin1(field));
        const int record = view->DataController().RowInfo(row).RecordIndex;
        return view->DisplayText(*column, record, view->DataController().Value(row, QString::fromLatin1(field)));
    }

    // Asks for the editor of one particular cell. It can differ from the column's own Editor,
    // because the parameter type changes from row to row.
    QString EditorKind(int row, const char* field)
    {
        const TGridColumn* column = view->ColumnByFieldName(QString::fromLatin1(field));
        return view->EditorFor(*column, view->DataController().RowInfo(row).RecordIndex).Kind;
    }
};

TEST_F(SpecialColumnsTest, ParameterRowsGetEditorsAndTextsByTheirType)
{
    LocaleGuard guard;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    OpenParams();
    // Built with the same locale instead of written out, because the short date format comes from
    // Qt's locale data.
    const QString shortDate = QLocale().toString(QDate(2024, 3, 5), QLocale::ShortFormat);
    struct Case
    {
        const char* pname;
        qint64 dbrid;
        QString shown;
        const char* valueEditor;
        const char* rangeEditor;
    };
    // Numeric text gets group separators and four decimals (1234.5 becomes 1,234.5000), while the
    // integer 7 and the hexadecimal 0x1F stay as stored. Text that is no number is shown
    // unchanged, but text that is no date is shown as "Error".
    const Case cases[] = {
        {"farbe", 500, QStringLiteral("Rot"), "lookup", ""}, // "": the column's own editor
        {"tags", 500, QStringLiteral("x,y"), "text", ""},
        {"menge", 500, QStringLiteral("1,234.5000"), "mask", "mask"},
        {"menge", 501, QStringLiteral("abc"), "mask", "mask"},
        {"datum", 500, shortDate, "date", "date"},
        {"datum", 501, QStringLiteral("Error"), "date", "date"},
        {"flag", 500, QStringLiteral("true"), "check", ""},
        {"anzahl", 500, QStringLiteral("7"), "mask", "mask"},
        {"code", 500, QStringLiteral("0x1F"), "mask", "mask"},
    };
    for (const Case& c : cases) {
        const int row = RowOf(QString::fromLatin1(c.pname), c.dbrid);
        EXPECT_EQ(Shown(row, "r_value"), c.shown) << c.pname << c.dbrid;
        EXPECT_EQ(EditorKind(row, "r_value"), QString::fromLatin1(c.valueEditor)) << c.pname;
        // An empty rangeEditor has '\0' as its first character, so *c.rangeEditor is false and the
        // column's own editor kind is expected instead.
        const QString ownRange = view->ColumnByFieldName(QStringLiteral("r_min"))->Editor.Kind;
        EXPECT_EQ(EditorKind(row, "r_min"), *c.rangeEditor ? QString::fromLatin1(c.rangeEditor) : ownRange) << c.pname;
    }
    TQorGridSpecialColumns& special = view->SpecialColumns();
    // Still the "abc" of menge 501, although the rows for datum, flag, anzahl and code were shown
    // after it: neither the failed date nor the valid values replace it.
    EXPECT_EQ(special.LastValStr(), QStringLiteral("abc"));
    // As a whole-text pattern this takes 1F and 0x1F, but not a bare 0x, since at least one digit
    // has to follow.
    EXPECT_EQ(special.RecNoEditors().HexEdit->Properties.value("EditMask").toString(), QStringLiteral("(0x)?[0-9A-Fa-f]+"));
    // The mask knows only the dot as decimal separator: -12.5 fits as a whole, 12. and 1,5 do not.
    EXPECT_EQ(special.RecNoEditors().NumericEdit->Properties.value("EditMask").toString(), QStringLiteral("-?\\d+(\\.\\d+)?"));

    // The same open row is shown again after the switch, so the locale has to be read at display
    // time and not kept from the column set-up.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(Shown(RowOf(QStringLiteral("menge"), 500), "r_value"), QStringLiteral("1.234,5000"));
}

TEST_F(SpecialColumnsTest, RangesFollowTheFocusedDefinitionAndArePaintedWhenTheyDoNotApply)
{
    OpenParams();
    const int flag = RowOf(QStringLiteral("flag"), 500);
    const int anzahl = RowOf(QStringLiteral("anzahl"), 500);
    // ReadOnly sits on the column and is therefore shared by all rows. It is updated when the
    // focus moves, so the focus has to be set before the flag is read: a boolean locks the range,
    // an integer opens it again.
    view->SetFocusedRow(flag);
    EXPECT_TRUE(view->ColumnByFieldName(QStringLiteral("r_min"))->Editor.ReadOnly);
    EXPECT_TRUE(view->ColumnByFieldName(QStringLiteral("r_max"))->Editor.ReadOnly);
    view->SetFocusedRow(anzahl);
    EXPECT_FALSE(view->ColumnByFieldName(QStringLiteral("r_min"))->Editor.ReadOnly);

    // With no row selected, no selection colour can cover the cell backgrounds that are compared
    // below.
    view->DataController().SetMultiSelect(true);
    view->DataController().ClearSelection();
    const QImage image = Paint();
    const QColor info = Graphics::ToQColor(clInfoBk);
    EXPECT_EQ(RgbOf(PixelOf(image, flag, QStringLiteral("r_min"))), info);
    // The date row is coloured too, although its range cells get a date editor. The integer row
    // stays uncoloured, and so does r_value in the flag row: the colour belongs to the range cells
    // only.
    EXPECT_EQ(RgbOf(PixelOf(image, RowOf(QStringLiteral("datum"), 500), QStringLiteral("r_max"))), info);
    EXPECT_NE(RgbOf(PixelOf(image, anzahl, QStringLiteral("r_min"))), info);
    EXPECT_NE(RgbOf(PixelOf(image, flag, QStringLiteral("r_value"))), info);
}

TEST_F(SpecialColumnsTest, ExclusiveEnumerationChoiceIsWrittenAtOnce)
{
    OpenParams();
    const int row = RowOf(QStringLiteral("farbe"), 500);
    const int record = view->DataController().RowInfo(row).RecordIndex;
    TQorGridSpecialColumns& special = view->SpecialColumns();

    // The caller owns the returned dataset, hence the unique_ptr. It is null for tags, which is an
    // enumeration but not an exclusive one.
    std::unique_ptr<TServSQL2> list(special.OpenEnumList(record));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->RecordCount(), 2);
    EXPECT_EQ(list->AsString(QStringLiteral("rege_code")), QStringLiteral("G")); // by position
    EXPECT_EQ(special.OpenEnumList(view->DataController().RowInfo(RowOf(QStringLiteral("tags"), 500)).RecordIndex), nullptr);

    special.StoreEnumChoice(record, QStringLiteral("G"));
    EXPECT_EQ(db.scalar("SELECT r_value FROM RecNoKeyword WHERE r_reg_pname = 'farbe' AND r_dbrid = 500").toString(), "G");
    // The choice has to change the existing row. A second row for the same parameter and record
    // would make this 2.
    EXPECT_EQ(db.count("SELECT 1 FROM RecNoKeyword WHERE r_reg_pname = 'farbe'"), 1);
    special.StoreEnumChoice(record, QString()); // no entry chosen: nothing
    EXPECT_EQ(db.scalar("SELECT r_value FROM RecNoKeyword WHERE r_reg_pname = 'farbe' AND r_dbrid = 500").toString(), "G");

    // The parameter editor of the system module keeps its choice for its own post.
    view->setObjectName(QStringLiteral("GRIDPARAMS"));
    // R differs from the stored G, so an unchanged G proves that nothing was written.
    special.StoreEnumChoice(record, QStringLiteral("R"));
    EXPECT_EQ(db.scalar("SELECT r_value FROM RecNoKeyword WHERE r_reg_pname = 'farbe' AND r_dbrid = 500").toString(), "G");
}

TEST_F(SpecialColumnsTest, RecordParameterStoreWritesTextsAndRefusesBadInput)
{
    IRecnoParamLoader store = dm->GetQorDatabase().RecnoParams();
    // The ids come as a comma-separated list in which a blank is allowed, and each id gets its own
    // row with the same value.
    store.SetVarchar(QStringLiteral("tags"), QStringLiteral("600, 601"), QStringLiteral("a,b"), false);
    EXPECT_EQ(db.count("SELECT 1 FROM RecNoKeyword WHERE r_reg_pname = 'tags' AND r_dbrid IN (600, 601) AND r_value = 'a,b'"), 2);
    // With true as last argument an existing value wins, so 600 keeps "a,b". With false on the
    // next line, 601 is overwritten with "d".
    store.SetVarchar(QStringLiteral("tags"), QStringLiteral("600"), QStringLiteral("c"), true); // keeps the value
    store.SetVarchar(QStringLiteral("tags"), QStringLiteral("601"), QStringLiteral("d"), false);
    EXPECT_EQ(store.GetVarchar(QStringLiteral("tags"), QStringLiteral("600")), QStringLiteral("a,b"));
    EXPECT_EQ(store.GetEnum(QStringLiteral("tags"), QStringLiteral("601")), QStringLiteral("d"));
    // No row exists yet, so the given default "-" comes back. The id is 2^53 + 1, the smallest
    // positive integer a double cannot hold: a detour through double would turn it into
    // 9007199254740992, and the count below would be 0.
    EXPECT_EQ(store.GetVarchar(QStringLiteral("tags"), QStringLiteral("9007199254740993"), QStringLiteral("-")), QStringLiteral("-"));
    store.SetVarchar(QStringLiteral("tags"), QStringLiteral("9007199254740993"), QStringLiteral("big"), false);
    EXPECT_EQ(db.count("SELECT 1 FROM RecNoKeyword WHERE r_dbrid = 9007199254740993"), 1); // a 64-bit id stays exact

    // Taken before the refused calls, to show that none of them leaves a row behind.
    const int before = db.count("SELECT 1 FROM RecNoKeyword");
    EXPECT_THROW(store.SetVarchar(QStringLiteral("tags"), QStringLiteral("602;603"), QStringLiteral("x"), false), EConvertError);
    // The first id is valid and only the second is not, so the whole list has to be checked before
    // anything is written; otherwise a row for 602 would remain.
    EXPECT_THROW(store.SetVarchar(QStringLiteral("tags"), QStringLiteral("602,x"), QStringLiteral("x"), false), EConvertError);
    // A well-formed name is refused as well when RecNoGroup has no definition for it.
    EXPECT_THROW(store.SetVarchar(QStringLiteral("gibtsnicht"), QStringLiteral("602"), QStringLiteral("x"), false), Exception);
    // The quote has to be treated as part of the name, which then matches no definition. The count
    // below can only succeed if the table still exists with its rows.
    EXPECT_THROW(store.SetVarchar(QStringLiteral("tags'; DROP TABLE RecNoKeyword; --"), QStringLiteral("602"), QStringLiteral("x"), false), Exception);
    EXPECT_EQ(db.count("SELECT 1 FROM RecNoKeyword"), before);
    store.Remove(QStringLiteral("tags"), QStringLiteral("600,601"));
    EXPECT_EQ(db.count("SELECT 1 FROM RecNoKeyword WHERE r_reg_pname = 'tags' AND r_dbrid IN (600, 601)"), 0);
}

TEST_F(SpecialColumnsTest, FieldTextsConvertByTheFieldsOwnRecord)
{
    LocaleGuard guard;
    OpenParams();
    TQorGridSpecialColumns& special = view->SpecialColumns();
    TField* value = query->FieldByName(QStringLiteral("r_value"));
    ASSERT_TRUE(query->Locate(QStringLiteral("r_reg_pname;r_dbrid"), QVariant(QVariantList{QStringLiteral("menge"), 500})));
    // Focus elsewhere: the type comes from the field's own record.
    view->SetFocusedRow(RowOf(QStringLiteral("flag"), 500));
    // Located a second time so that the edit starts on menge 500, wherever the focus change has
    // left the dataset.
    ASSERT_TRUE(query->Locate(QStringLiteral("r_reg_pname;r_dbrid"), QVariant(QVariantList{QStringLiteral("menge"), 500})));
    query->Edit();
    struct Case
    {
        QLocale locale;
        const char* typed;
        const char* stored; // nullptr: refused, the field keeps its value
    };
    // Typed text is read by the current locale and stored with a dot and no grouping: the German
    // 1.234,5 becomes 1234.5. The value with 22 digits is more than a double can hold, so it only
    // survives if the conversion works on the digits themselves.
    const Case cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), "1.234,5", "1234.5"},
        {QLocale(QLocale::German, QLocale::Germany), "-0,125", "-0.125"},
        {QLocale::c(), "98765432109876543210.01", "98765432109876543210.01"},
        {QLocale::c(), "12x", nullptr},
        {QLocale(QLocale::German, QLocale::Germany), "1.2.3,4,5", nullptr},
    };
    for (const Case& c : cases) {
        QLocale::setDefault(c.locale);
        // Resets the field before each case, so that a refused input is recognised by the 5 that
        // stays.
        value->SetAsString(QStringLiteral("5"));
        special.FieldSetText(*value, QString::fromLatin1(c.typed));
        EXPECT_EQ(value->AsString(), c.stored ? QString::fromLatin1(c.stored) : QStringLiteral("5")) << c.typed;
    }
    // Holds the last numeric input that was refused, from the final case of the loop.
    EXPECT_EQ(special.LastValStr(), QStringLiteral("1.2.3,4,5"));
    QLocale::setDefault(QLocale::c());
    value->SetAsString(QStringLiteral("1234.5"));
    // Display adds what storage leaves out: the same field gives 1234.5 as its value and
    // 1,234.5000 as its text.
    EXPECT_EQ(special.FieldGetText(*value), QStringLiteral("1,234.5000"));
    // Drops the edit, so that moving to the date row does not have to post the test value.
    query->Cancel();

    ASSERT_TRUE(query->Locate(QStringLiteral("r_reg_pname;r_dbrid"), QVariant(QVariantList{QStringLiteral("datum"), 500})));
    query->Edit();
    // Typed in the short format of the current locale, stored in ISO form whatever that format is.
    special.FieldSetText(*value, QLocale().toString(QDate(2025, 12, 31), QLocale::ShortFormat));
    EXPECT_EQ(value->AsString(), QStringLiteral("2025-12-31"));
    // Refused input keeps the previous date, whereas the empty text below is accepted and clears
    // the field to NULL.
    special.FieldSetText(*value, QStringLiteral("31.02.2025x"));
    EXPECT_EQ(value->AsString(), QStringLiteral("2025-12-31"));
    special.FieldSetText(*value, QString());
    EXPECT_TRUE(value->IsNull());
    query->Cancel();
}

TEST_F(SpecialColumnsTest, PercentDoneBarsAreColouredByValueAndMadeOncePerCell)
{
    // The values share one numeric column in which each keeps its own decimals, which is why the
    // bar texts read 111.0 %, 95 % and 95.01 %.
    Open(QStringLiteral("SELECT ab_nr, p AS ab_proz_fertig FROM (VALUES (1, 111.0), (2, 100), (3, 95), (4, NULL), (5, 95.01))"
                        " v(ab_nr, p) ORDER BY ab_nr"));
    view->DataController().SetMultiSelect(true);
    view->DataController().ClearSelection();
    for (int i = 0; i < view->ColumnCount(); ++i)
        view->InitFieldProzFertigColumn(view->Column(i));
    TQorGridSpecialColumns& special = view->SpecialColumns();
    struct Case
    {
        int row;
        const char* text;
        TColor colour; // clNone: no bar
    };
    // The rows pin the colour limits: 95 is still green, 95.01 already yellow, 100 still yellow
    // and 111 red. NULL counts as 0 in the text but gets no bar.
    const Case cases[] = {
        {0, "111.0 %", TQorGridSpecialColumns::kLightRed},
        {1, "100 %", TQorGridSpecialColumns::kLightYellow},
        {2, "95 %", TQorGridSpecialColumns::kLightGreen},
        {3, "0 %", clNone},
        {4, "95.01 %", TQorGridSpecialColumns::kLightYellow},
    };
    const QImage image = Paint();
    const TGridColumn* column = view->ColumnByFieldName(QStringLiteral("ab_proz_fertig"));
    for (const Case& c : cases) {
        const TGridEditorDescription& d = view->EditorFor(*column, view->DataController().RowInfo(c.row).RecordIndex);
        EXPECT_EQ(d.Properties.value("Text").toString(), QString::fromLatin1(c.text)) << c.row;
        // Without a bar the BeginColor property is missing altogether, and the cell shows the
        // plain base colour.
        if (c.colour == clNone) {
            EXPECT_FALSE(d.Properties.contains("BeginColor")) << c.row;
            EXPECT_EQ(RgbOf(PixelOf(image, c.row, QStringLiteral("ab_proz_fertig"))), view->palette().color(QPalette::Base));
        } else {
            EXPECT_EQ(d.Properties.value("BeginColor").toInt(), c.colour) << c.row;
            EXPECT_EQ(RgbOf(PixelOf(image, c.row, QStringLiteral("ab_proz_fertig"))), Graphics::ToQColor(c.colour)) << c.row;
        }
    }
    // One editor for each of the five cells of the single percent column. Painting again, also
    // after scrolling, has to reuse them; otherwise the number would grow with each repaint.
    const int made = special.ProzFertigEditorCount();
    EXPECT_EQ(made, 5);
    Paint();
    view->verticalScrollBar()->setValue(1);
    Paint();
    EXPECT_EQ(special.ProzFertigEditorCount(), made);
}

TEST_F(SpecialColumnsTest, IconStatusColumnsShowTheirImageOnTheirBackground)
{
    struct Lookup
    {
        const char* name;
        int index;
        int image;
    };
    // ABKHINT is found in upper case, and ab2hint shares its entry 0, so one entry can serve
    // several names. "abk" is not found although ABKHINT starts with it: the whole name has to
    // match. Unknown and empty names give -1 for both indexes.
    const Lookup lookups[] = {{"ABKHINT", 0, 4}, {"ab2hint", 0, 4}, {"stv", 6, 10}, {"auslieferbar", 7, 178},
                              {"fehlteile", 4, 307}, {"lgs_sernr_is_ausschuss", 11, 69}, {"abk", -1, -1}, {"", -1, -1}};
    for (const Lookup& l : lookups) {
        EXPECT_EQ(TQorGridView::GetIconStatusIndex(QString::fromLatin1(l.name)), l.index) << l.name;
        EXPECT_EQ(TQorGridView::GetIconStatusImageIndex(QString::fromLatin1(l.name)), l.image) << l.name;
        EXPECT_EQ(TQorGridView::IsIconStatusColumn(QString::fromLatin1(l.name)), l.index >= 0) << l.name;
    }

    // Each image has a single colour, so one pixel tells which was drawn: number 178 is magenta,
    // the others are black.
    TImageList images(nullptr, 16, 16);
    for (int i = 0; i < 310; ++i) {
        QPixmap p(16, 16);
        p.fill(i == 178 ? QColor(255, 0, 255) : QColor(0, 0, 0));
        images.Add(p);
    }
    // A shared pointer to a local list. It is cleared at the end of the test, because the list is
    // destroyed there and later painting would follow a dangling pointer.
    TQorGridSpecialColumns::FImageListHot = &images;
    // The three rows give true, false and NULL, with the second flag opposite to the first, since
    // one column shows its image for true and the other for false.
    Open(QStringLiteral("SELECT n, a AS auslieferbar, d AS ab_doeinkauf FROM (VALUES (1, true, false), (2, false, true), (3, NULL, NULL))"
                        " v(n, a, d) ORDER BY n"));
    view->DataController().SetMultiSelect(true);
    view->DataController().ClearSelection();
    for (int i = 0; i < view->ColumnCount(); ++i)
        view->InitIconStatusColumn(view->Column(i));
    // Only columns that show a status lose the focus; n went through the same set-up and stays as
    // it was.
    EXPECT_FALSE(view->ColumnByFieldName(QStringLiteral("auslieferbar"))->Focusable);
    EXPECT_TRUE(view->ColumnByFieldName(QStringLiteral("n"))->Focusable);
    const QImage image = Paint();
    const qreal dpr = image.devicePixelRatio();
    // Reads a pixel relative to the image's left upper corner. The cell loses one pixel at the
    // right and bottom, and the 16-pixel image is centred with one pixel of margin on each side.
    // So (8, 8) lies in the image, and dx -3 left of it on the background. The factor dpr turns
    // logical into device pixels.
    const auto at = [&](int row, const char* field, int dx, int dy) {
        const QRect r = view->CellRect(row, view->ColumnIndex(view->ColumnByFieldName(QString::fromLatin1(field))));
        const QRect client = r.adjusted(0, 0, -1, -1);
        const int left = client.left() + (client.width() - 16 - 2) / 2 + 1;
        return RgbOf(image.pixel(int((left + dx) * dpr), int((client.top() + 2 + dy) * dpr)));
    };
    EXPECT_EQ(at(0, "auslieferbar", 8, 8), QColor(255, 0, 255));
    EXPECT_EQ(at(0, "auslieferbar", -3, 0), Graphics::ToQColor(TQorGridSpecialColumns::kLightGreen));
    // Neither false nor NULL draws the image, and the background stays uncoloured as well.
    EXPECT_EQ(at(1, "auslieferbar", 8, 8), view->palette().color(QPalette::Base));
    EXPECT_EQ(at(2, "auslieferbar", 8, 8), view->palette().color(QPalette::Base));
    // Shown for False: the image 176 (black here) on light red.
    EXPECT_EQ(at(0, "ab_doeinkauf", 8, 8), QColor(0, 0, 0));
    EXPECT_EQ(at(0, "ab_doeinkauf", -3, 0), Graphics::ToQColor(TQorGridSpecialColumns::kLightRed));
    EXPECT_EQ(at(1, "ab_doeinkauf", -3, 0), view->palette().color(QPalette::Base));
    TQorGridSpecialColumns::FImageListHot = nullptr;
}

TEST_F(SpecialColumnsTest, PrintSettingsColumnIsAddedAndPaintsOneImagePerFlag)
{
    TImageList images(nullptr, 16, 16);
    TPrintSettings defaults;
    // The image numbers are asked from TPrintSettings, so the two flags under test get red and
    // blue wherever their images lie in the list.
    for (int i = 0; i < 300; ++i) {
        QPixmap p(16, 16);
        p.fill(i == defaults.GetImageIndex(psPageBreak) ? QColor(255, 0, 0) : i == defaults.GetImageIndex(psPosTxt) ? QColor(0, 0, 255) : QColor(0, 0, 0));
        images.Add(p);
    }
    TQorGridSpecialColumns::FImageListHot = &images;
    const QString flags = TPrintSettings::PrintSettingsToDBString({psPageBreak, psPosTxt});
    // The placeholder has no quotes around it, so EscapeString has to return the text already
    // quoted. The second row stays NULL to test a cell without flags.
    Open(QStringLiteral("SELECT n, f AS ps_settings FROM (VALUES (1, %1), (2, NULL)) v(n, f) ORDER BY n").arg(dm->GetQorDatabase().EscapeString(flags)));
    view->DataController().SetMultiSelect(true);
    view->DataController().ClearSelection();
    // Open has already made a column for the field. It is removed so that the call with nullptr,
    // which names no column, has to add one itself.
    view->DeleteColumn(view->ColumnIndex(view->ColumnByFieldName(QStringLiteral("ps_settings"))));
    const int before = view->ColumnCount();
    view->InitPrintSettingsColumn(nullptr);
    ASSERT_EQ(view->ColumnCount(), before + 1);
    // The added column comes last, so its index is the former column count.
    const TGridColumn& column = view->Column(before);
    EXPECT_EQ(column.Name, QStringLiteral("ps_settings"));
    EXPECT_EQ(column.Width, 71);
    EXPECT_EQ(column.Caption, QStringLiteral("Druckeinstellungen"));
    EXPECT_FALSE(column.Focusable);
    EXPECT_FALSE(column.Filterable);

    const QImage image = Paint();
    const qreal dpr = image.devicePixelRatio();
    const QRect client = view->CellRect(0, before).adjusted(0, 0, -1, -1);
    // Two images take 18 pixels each, 16 plus a margin on both sides, and are centred as a group.
    // A client width of 70 gives (70 - 36) / 2 + 1 = 18 for the first; the second starts 18 pixels
    // further right.
    const int left = client.left() + (client.width() - 2 * 18) / 2 + 1;
    const auto px = [&](int x, int y) { return RgbOf(image.pixel(int(x * dpr), int(y * dpr))); };
    EXPECT_EQ(px(left + 8, client.top() + 8), QColor(255, 0, 0));
    EXPECT_EQ(px(left + 18 + 8, client.top() + 8), QColor(0, 0, 255));
    const QRect empty = view->CellRect(1, before).adjusted(0, 0, -1, -1);
    EXPECT_EQ(px(left + 8, empty.top() + 8), view->palette().color(QPalette::Base));

    // A dataset without the field gets no column.
    Open(QStringLiteral("SELECT 1 AS n"));
    view->InitPrintSettingsColumn(nullptr);
    EXPECT_EQ(view->ColumnCount(), 1);
    TQorGridSpecialColumns::FImageListHot = nullptr;
}

TEST_F(SpecialColumnsTest, OrderTypesOfferAByTheOwningBusinessDataset)
{
    struct Case
    {
        bool order; // TAuftg, else TBest
        const char* code;
        int pos;
        QStringList items;
    };
    // A is offered for code R at the positions tried, and for E only at position 0. E at 2 or 3
    // and X at 0 go without it. Both classes follow the same pattern, each with its own field
    // names.
    const Case cases[] = {
        {false, "R", 3, {"E", "M", "A"}},
        {false, "E", 3, {"E", "M"}},
        {false, "E", 0, {"E", "M", "A"}},
        {false, "X", 0, {"E", "M"}},
        {true, "R", 5, {"E", "M", "A"}},
        {true, "E", 2, {"E", "M"}},
    };
    for (const Case& c : cases) {
        // Declared before the grid, so it is destroyed after it: the grid holds only a plain
        // pointer to this dataset.
        std::unique_ptr<TQorClass2> owner;
        if (c.order)
            owner = std::make_unique<TAuftg>();
        else
            owner = std::make_unique<TBest>();
        const char* codeField = c.order ? "ag_astat" : "ld_code";
        const char* posField = c.order ? "ag_pos" : "ld_pos";
        // The first arg call fills %1 and %2 together, and the next two fill %3 and %4. The first
        // case gives SELECT 'R'::text AS ld_code, 3 AS ld_pos, followed by the two type fields.
        owner->SetSql(QStringLiteral("SELECT '%1'::text AS %2, %3 AS %4, 'E'::text AS az_type, 'M'::text AS a1z_type")
                          .arg(QString::fromLatin1(c.code), QString::fromLatin1(codeField)).arg(c.pos).arg(QString::fromLatin1(posField)));
        // Opened before the grid is attached, because the columns are created from the fields of
        // the open dataset.
        owner->OpenTable(false);
        TQorGridView grid;
        grid.SetDataSource(owner.get());
        grid.CreateAllColumns();
        // The set-up is offered each column and has to pick the type columns itself; the code
        // column must end up without Items.
        for (int i = 0; i < grid.ColumnCount(); ++i)
            grid.InitAbZuTypeColumn(grid.Column(i));
        for (const char* f : {"az_type", "a1z_type"}) {
            const TGridColumn* column = grid.ColumnByFieldName(QString::fromLatin1(f));
            EXPECT_EQ(column->Editor.Kind, QStringLiteral("combo"));
            EXPECT_EQ(column->Editor.Properties.value("Items").toStringList(), c.items) << c.code << c.pos << f;
        }
        EXPECT_FALSE(grid.ColumnByFieldName(QString::fromLatin1(codeField))->Editor.Properties.contains("Items"));
    }
}

#include "SpecialColumnsTest.moc"

// The column set-up from the field aliases hands every column to the special-column set-up
// and adds the print-settings column when the dataset has the field but the view no column.
TEST_F(GridOverQueryTest, ColumnSetUpFromFieldAliasesReachesTheSpecialColumns)
{
    // Runs on the base fixture, so the parameter rows of SpecialColumnsTest are not there. The
    // aliases provide a percent, an order-type and a print-settings field beside the plain ak_nr.
    Open(QStringLiteral("SELECT ak_nr, 95 AS ag_proz_fertig, 'E'::text AS az_type, ''::text AS ps_settings"
                        " FROM (VALUES ('A1')) v(ak_nr)"));
    const int psIndex = view->ColumnIndex(view->ColumnByFieldName(QStringLiteral("ps_settings")));
    ASSERT_GE(psIndex, 0);
    view->DeleteColumn(psIndex);
    // Makes sure the column is really gone, so that the one found after the set-up can only have
    // been added by it.
    ASSERT_EQ(view->ColumnByFieldName(QStringLiteral("ps_settings")), nullptr);

    TQorColumnHandler::InternalLoadFieldAlias(view.get(), QStringLiteral("kunde"), TQorColumnHandler::dmCaption_Auto);

    EXPECT_EQ(view->ColumnByFieldName(QStringLiteral("ag_proz_fertig"))->Editor.Kind, QStringLiteral("progress"));
    EXPECT_FALSE(view->ColumnByFieldName(QStringLiteral("ak_nr"))->Editor.Kind == QStringLiteral("progress"));
    const TGridColumn* ps = view->ColumnByFieldName(QStringLiteral("ps_settings"));
    // Has to be an assertion that stops the test, since the pointer is dereferenced next.
    ASSERT_NE(ps, nullptr);
    EXPECT_FALSE(ps->Focusable);
    // A column that merely exists is not enough: the draw handler must be attached too, as it
    // paints the images for the flags.
    EXPECT_TRUE(bool(ps->OnCustomDrawCell));
}
