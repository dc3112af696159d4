// The console's stored-state and parameter rules without a window or a connection.
#include "System/UExecSql.Store.h"
#include "System/UExecSql.Tools.h"
#include "platform/core/Exception.h"
#include "rtl/UQorRtl.StrUtils.h"
#include "tests/support/QtPrinting.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace UExecSql;

namespace {

// Turns the outcome of BackupRead into text that a table can compare: the message of a thrown
// Exception, or a fixed marker when the bytes are accepted. Broken input that is read without
// complaint therefore fails the comparison visibly. Exceptions of other types pass through to the
// test framework.
QString errorOf(const QByteArray& bytes)
{
    try {
        BackupRead(bytes);
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("(no error)");
}

} // namespace

TEST(SqlConsoleStoreRules, PairListsRoundTripAnyText)
{
    // The lists cover no pairs at all, an empty value, line breaks inside a value and text beyond
    // ASCII. The value of y holds the separator 0x1F itself followed by backslashes, so it fails
    // if the encoding leaves its own special characters unescaped.
    const QList<TPairList> cases{
        {},
        {{QStringLiteral("a"), QString()}},
        {{QStringLiteral("kunde"), QStringLiteral("ABC")}, {QStringLiteral("datum"), QStringLiteral("01.02.2026")}},
        {{QStringLiteral("x"), QStringLiteral("line1\r\nline2")}, {QStringLiteral("y"), QString(QChar(0x1F)) + QStringLiteral("\\s\\")}},
        {{QStringLiteral("dbrid"), QStringLiteral("40")}, {QStringLiteral("name"), QString()}, {QStringLiteral("z"), QStringLiteral("€@%&_")}},
    };
    for (const TPairList& pairs : cases) {
        const QString stored = PairsToListText(pairs);
        // The stored form drops the leading separator.
        EXPECT_FALSE(stored.startsWith(QChar(0x1F))) << stored.toStdString();
        // QString compares a null and an empty string as equal, so an empty value may come back as
        // either.
        EXPECT_EQ(ListTextToPairs(stored), pairs) << stored.toStdString();
    }
}

TEST(SqlConsoleStoreRules, LongPairListsLoseTheirOldestPairs)
{
    TPairList pairs;
    // Each value repeats its own letter, from a for p0 to f for p5, so the comparison below shows
    // which pairs were kept and not just how many.
    for (int i = 0; i < 6; ++i)
        pairs.append({QStringLiteral("p%1").arg(i), QString(10000, QChar(u'a' + i))});
    const QString stored = PairsToListText(pairs);
    EXPECT_LE(stored.size(), kListTextCap);
    const TPairList back = ListTextToPairs(stored);
    // Three pairs of 10,000 characters fit, a fourth does not: the newest three stay.
    ASSERT_EQ(back.size(), 3);
    // The last pairs of a list are its newest: p3, p4 and p5 stay, in their old order.
    EXPECT_EQ(back, pairs.mid(3));

    // Exactly at the cap nothing goes; one character more drops the oldest pair.
    // Four separators and two one-letter names, less the dropped leading separator.
    const int fill = kListTextCap - 5;
    // The value of m is empty and adds no characters, so the stored text is fill + 5, which is
    // exactly kListTextCap.
    TPairList edge{{QStringLiteral("n"), QString(fill, u'x')}, {QStringLiteral("m"), QString()}};
    EXPECT_EQ(PairsToListText(edge).size(), kListTextCap);
    EXPECT_EQ(ListTextToPairs(PairsToListText(edge)).size(), 2);
    // With one more character the text is one over the cap. The pair n goes as a whole; its value
    // is not cut down to fit.
    edge[0].second += u'x';
    EXPECT_EQ(ListTextToPairs(PairsToListText(edge)), TPairList({{QStringLiteral("m"), QString()}}));
}

TEST(SqlConsoleStoreRules, BackupRoundTripsEveryValue)
{
    // A field that the writer or the reader leaves out comes back with its default and breaks the
    // comparison with s below. A field added to TConsoleState therefore needs a value here that
    // differs from its default.
    TConsoleState s;
    s.Sql = QStringLiteral("SELECT 'ä€' -- \"quoted\"\r\n\tFROM x");
    s.Notes = QStringLiteral("notes\n\\ / \u2592");
    // The second tab holds only blanks. It must survive as a tab, because just the empty string
    // marks the end of the tabs. The third begins with the separator of the pair lists, which has
    // no special meaning in a tab.
    s.Tabs = {{QStringLiteral("eins"), QStringLiteral("SELECT 1")}, {QStringLiteral("blank"), QStringLiteral("   ")},
              {QStringLiteral("drei"), QString(QChar(0x1F)) + QStringLiteral("x")}};
    s.Page = 2;
    s.ParamsPage = 1;
    // Params is itself an encoded list, so its text passes through two encodings, the pair list
    // and then the backup. Its value also holds U+2592, the separator of the value history.
    s.Params = PairsToListText({{QStringLiteral("a"), QStringLiteral("1\u25922")}});
    s.ParamsCurWidth = 120;
    s.ParamsOldWidth = 33;
    s.SaveColumnWidth = true;
    s.ColumnWidth = PairsToListText({{QStringLiteral("dbrid"), QStringLiteral("64")}});
    s.DoubleClickIsZoom = true;
    s.ZoomWithControl = true;
    s.NoIsolatedConnect = true;
    s.QueryInThreads = qtcRealThread;
    s.QueryIsClass = qccPgQuery;

    const QByteArray bytes = BackupWrite(s);
    // The check fixes the start of the file: the three bytes of the byte-order mark, then last_sql
    // as the first entry.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF{\"last_sql\":")) << bytes.left(20).toHex().toStdString();
    EXPECT_TRUE(bytes.contains("\"last_sql4\":\"\"")) << "end mark behind the last tab";
    // The enum is stored as its number, here 3 for qtcRealThread. Renumbering the enum would
    // change the meaning of backups already written.
    EXPECT_TRUE(bytes.contains("\"last_sql_QueryInThreads\":3"));
    EXPECT_EQ(BackupRead(bytes), s);
    // A file without the byte-order mark reads the same.
    EXPECT_EQ(BackupRead(bytes.mid(3)), s);
    // Defaults come back as defaults.
    EXPECT_EQ(BackupRead(BackupWrite(TConsoleState())), TConsoleState());
}

TEST(SqlConsoleStoreRules, BrokenBackupsAreRefusedWithTheirReason)
{
    // Empty bytes, text that breaks off and a root that is not an object give the plain message.
    // Once an object is there, the message names the item at which reading stopped, counted from
    // 0: the object without entries stops at item 0, the one with two entries at item 2.
    const struct
    {
        QByteArray bytes;
        const char* error;
    } cases[] = {
        {QByteArray(), "Fehler beim Laden der Datei"},
        {QByteArray("\xEF\xBB\xBF{\"last_sql\": "), "Fehler beim Laden der Datei"},
        {QByteArray("[1,2]"), "Fehler beim Laden der Datei"},
        {QByteArray("{}"), "Fehler beim Laden der Datei (Item 0)"},
        {QByteArray("\xEF\xBB\xBF{\"last_sql\":\"x\",\"last_sqlpage\":1}"), "Fehler beim Laden der Datei (Item 2)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf(c.bytes), QString::fromUtf8(c.error)) << c.bytes.toStdString();
}

TEST(SqlConsoleStoreRules, ParameterLines)
{
    // A parameter line starts in its first column with : or &, then has a name, a type in
    // parentheses, = and the value. The last three rows each break one of these rules: leading
    // blanks, text in front, no type.
    const struct
    {
        const char* line;
        bool recognised;
        // The colon is dropped from the name, but the & of a macro stays part of it.
        const char* name;
        // The type decides how the value is read. A String loses its outer quotes and the blanks
        // behind them, so 'O'Brien' gives O'Brien, while a Memo keeps its quotes. A Boolean
        // becomes True or False whatever its case, and other text such as ja stays. Just the =
        // behind the type separates, so a=b remains whole.
        const char* value;
    } cases[] = {
        {":kunde(String[20])='ABC'", true, "kunde", "ABC"},
        {":kunde(String[20],IN)='O'Brien'  ", true, "kunde", "O'Brien"},
        {":flag(Boolean)=true", true, "flag", "True"},
        {":flag(Boolean,IN)=FALSE", true, "flag", "False"},
        {":flag(Boolean)=ja", true, "flag", "ja"},
        {":id(Integer)=42", true, "id", "42"},
        {":text(Memo)='quoted'", true, "text", "'quoted'"},
        {"&table(Macro)=public.x", true, "&table", "public.x"},
        {":eq(String)=a=b", true, "eq", "a=b"},
        {"  :id(Integer)=1", false, "", ""},
        {"SELECT :id(Integer)=1", false, "", ""},
        {":id=1", false, "", ""},
    };
    for (const auto& c : cases) {
        const QString line = QString::fromUtf8(c.line);
        EXPECT_EQ(IsParamLine(line), c.recognised) << c.line;
        const std::optional<TParamLine> parsed = ParseParamLine(line);
        // Both functions must agree on what a parameter line is. The assertion also guards the
        // access to parsed below.
        ASSERT_EQ(parsed.has_value(), c.recognised) << c.line;
        if (parsed) {
            EXPECT_EQ(parsed->Name, QString::fromUtf8(c.name)) << c.line;
            EXPECT_EQ(parsed->Value, QString::fromUtf8(c.value)) << c.line;
        }
    }
    // The text mixes the three kinds of line end, CR LF, LF and CR alone. ParamLinesOf has to
    // split at all of them and writes CR LF itself; the first and the last line are no parameter
    // lines and drop out.
    const QString text = QStringLiteral("SELECT :a, :b\r\n:a(Integer)=1\n:b(Integer)=2\r:a(Integer)=3\r\n-- end");
    // From the last line to the first; a name given twice keeps its upper line.
    EXPECT_EQ(ParamLinesOf(text), QStringLiteral(":a(Integer)=3\r\n:b(Integer)=2\r\n:a(Integer)=1\r\n"));
    // The value 3 from the lower line of a is lost to the 1 above it. The order of the pairs
    // counts too: a comes before b, as in the text.
    EXPECT_EQ(ParamValuesFromText(text), TPairList({{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("b"), QStringLiteral("2")}}));
}

TEST(SqlConsoleStoreRules, HistoryKeepsFiveAndMovesReusedValues)
{
    QString history;
    // New values go to the end. When 6 arrives the history already holds five, so 1, the oldest,
    // drops out at the front.
    for (int i = 1; i <= 6; ++i)
        history = HistoryAdd(history, QString::number(i));
    EXPECT_EQ(HistoryValues(history), QStringList({"2", "3", "4", "5", "6"}));
    history = HistoryAdd(history, QStringLiteral("3"));
    // Adding 3 again moves it to the end instead of storing it twice, so the count stays at five
    // and nothing drops out.
    EXPECT_EQ(HistoryValues(history), QStringList({"2", "4", "5", "6", "3"}));
    EXPECT_EQ(history, QStringLiteral("2\u25924\u25925\u25926\u25923"));
    // A value holding the separator would split into two: the history stays.
    EXPECT_EQ(HistoryAdd(history, QStringLiteral("a\u2592b")), history);
}

TEST(SqlConsoleStoreRules, SystemParametersAndPickList)
{
    // Clock, language and version come in through the source, so the expected values do not depend
    // on the day or the machine.
    TSysParamSource source;
    source.Now = QDateTime(QDate(2026, 12, 18), QTime(9, 5, 7, 42));
    source.Lang = QStringLiteral("DE");
    source.LangNr = 1;
    source.ClientVersion = QStringLiteral("28.0.1.2'x");
    // Doubles inner quotes and puts quotes around the result. Among the names below this shows
    // just for &TavrinClientVersion; &TIMESTAMP comes back without quotes.
    source.EscapeString = [](const QString& s) -> QString { return u'\'' + QString(s).replace(u'\'', QStringLiteral("''")) + u'\''; };
    const struct
    {
        const char* name;
        // Not the same as having a value: timestamp_full_string gets one from SysParamValue
        // although IsSysParam denies it.
        bool system;
        const char* value;
    } cases[] = {
        {"LANG", true, "DE"},
        {"langc", true, "1"},
        {"timestamp", true, "090507042"},
        {"&TIMESTAMP", true, "090507042"},
        {"timestamp_full_string", false, "26.12.18-09:05:07.042"},
        {"TavrinClientVersion", true, "28.0.1.2'x"},
        {"&TavrinClientVersion", true, "'28.0.1.2''x'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSysParam(QString::fromUtf8(c.name)), c.system) << c.name;
        EXPECT_EQ(SysParamValue(QString::fromUtf8(c.name), source).value_or(QStringLiteral("?")), QString::fromUtf8(c.value)) << c.name;
    }
    EXPECT_FALSE(SysParamValue(QStringLiteral("kunde"), source).has_value());

    const QLocale de(QLocale::German, QLocale::Germany);
    // 18 December 2026 is a Friday. The dates are the first day of the year, of the month and of
    // the week (Monday the 14th), then the day itself, then the last day of the week, of the month
    // and of the year. In December the last two coincide, and the fixed part keeps both.
    const QStringList fixed{"<NULL>", "False", "True", "", "01.01.26", "01.12.26", "14.12.26", "", "18.12.26", "", "20.12.26", "31.12.26", "31.12.26"};
    // Without a history the list starts directly with the fixed values; the empty entry that sets
    // the history apart is left out.
    EXPECT_EQ(ParamPickList(source.Now.date(), de, {}), fixed);
    // History values first, newest on top; values already in the list are not repeated.
    EXPECT_EQ(ParamPickList(source.Now.date(), de, {"a", "True", "b"}), QStringList({"b", "a", ""}) + fixed);
    // A week that starts on Sunday.
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    // Entry 6 is the first day of the week, here Sunday the 13th instead of Monday the 14th.
    EXPECT_EQ(ParamPickList(QDate(2026, 12, 18), us, {}).at(6), us.toString(QDate(2026, 12, 13), QLocale::ShortFormat));
}

TEST(SqlConsoleToolRules, BlobTextViewsRoundTripEveryByte)
{
    // Bytes that are valid UTF-8 are shown as such, others as single-byte text in which 80 is the
    // euro sign and undefined bytes such as 81 keep their own number. The byte-order mark of
    // efbbbf61 is hidden in the view but is there again after the edit.
    const struct
    {
        const char* hex;
        bool utf8;
        const char16_t* shown;       // the text view
        // Control characters become visible signs: U+2400 plus the code, so 01 gives U+2401, and
        // U+2421 for 7f.
        const char16_t* binary;      // the binary-text view
        const char16_t* edited;      // typed into the text view (nullptr: unchanged)
        // The same edit can pass or fail: the Chinese character has no single byte, so it is
        // refused for e4, but it is written for c3a4, whose text is UTF-8.
        const char* writtenHex;      // bytes written back (nullptr: refused)
    } cases[] = {
        {"00017f41", true, u"\u0000\u0001\u007fA", u"\u2400\u2401\u2421A", nullptr, "00017f41"},
        {"e4", false, u"ä", u"ä", u"äö", "e4f6"},
        {"efbbbf61", true, u"a", u"a", u"b", "efbbbf62"},
        {"80", false, u"€", u"€", nullptr, "80"},
        {"81", false, u"\u0081", u"\u0081", nullptr, "81"},
        {"8d8f909d", false, u"\u008d\u008f\u0090\u009d", u"\u008d\u008f\u0090\u009d", nullptr, "8d8f909d"},
        {"e4", false, u"ä", u"ä", u"中", nullptr},
        {"c3a4", true, u"ä", u"ä", u"中", "e4b8ad"},
    };
    for (const auto& c : cases) {
        const QByteArray bytes = QByteArray::fromHex(c.hex);
        const UExecSql::TBlobText text = UExecSql::BlobToText(bytes);
        // With length -1 fromUtf16 stops at the first null character. The first row begins with
        // one and would come out empty, so its length of 4 is given; another row with a null
        // inside needs the same.
        const QString shown = QString::fromUtf16(c.shown, std::strcmp(c.hex, "00017f41") == 0 ? 4 : -1);
        EXPECT_EQ(text.Utf8, c.utf8) << c.hex;
        EXPECT_EQ(text.Text, shown) << c.hex;
        EXPECT_EQ(UExecSql::BlobBinaryText(text.Text), QString::fromUtf16(c.binary)) << c.hex;
        const QString edited = c.edited ? QString::fromUtf16(c.edited) : text.Text;
        // The value from BlobToText goes back in with the edited text, because the characters
        // alone do not tell the encoding: e4 and c3a4 both show as ä.
        const std::optional<QByteArray> written = UExecSql::TextToBlob(edited, text);
        ASSERT_EQ(written.has_value(), c.writtenHex != nullptr) << c.hex;
        if (written) {
            EXPECT_EQ(written->toHex(), QByteArray(c.writtenHex)) << c.hex;
        }
    }
    // Every single byte that is not UTF-8 comes back unchanged.
    for (int b = 0x80; b <= 0xFF; ++b) {
        const QByteArray one(1, char(b));
        const UExecSql::TBlobText text = UExecSql::BlobToText(one);
        // A refusal becomes an empty array here, which cannot equal the one byte expected.
        EXPECT_EQ(UExecSql::TextToBlob(text.Text, text).value_or(QByteArray()), one) << b;
    }
}

TEST(SqlConsoleToolRules, CsvLinesAndFieldNameLists)
{
    // Fields with a comma, a quote or a line break are put in quotes, and inner quotes are
    // doubled. Other signs stay bare, an empty field leaves two commas side by side, and no line
    // end is added.
    EXPECT_EQ(UExecSql::CsvLine({"1", "a,b", "say \"hi\"", "line\r\nbreak", "", "@%&€_"}),
              QStringLiteral("1,\"a,b\",\"say \"\"hi\"\"\",\"line\r\nbreak\",,@%&€_"));
    EXPECT_EQ(UExecSql::CsvHeader({"dbrid", "name"}), QStringLiteral(";dbrid,name"));
    QStringList names;
    for (int i = 1; i <= 12; ++i)
        names << QStringLiteral("f%1").arg(i);
    // Ten names fit on a line. With true as the second argument each name gets its own line and
    // the last one keeps its comma, so more text can follow.
    EXPECT_EQ(UExecSql::FieldNamesText(names, false),
              QStringLiteral("  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10,\r\n  f11, f12"));
    EXPECT_EQ(UExecSql::FieldNamesText({"a", "b"}, true), QStringLiteral("  a,\r\n  b,\r\n"));
    EXPECT_EQ(UExecSql::FieldNamesText({}, true), QString());
}
