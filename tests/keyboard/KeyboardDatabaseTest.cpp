/*
 * Runs the keyboard and its two tables against a real database. The first test stores layouts,
 * hooks a look-up into the keyboard class and lets a layout name pull its text through that hook.
 * The second checks that the tables themselves refuse duplicate names, duplicate shortcuts and a
 * bad key state. Each test creates its own TestDatabase, so rows do not carry over.
 */
#include "Komponenten/QorKeyboard.h"
#include "tests/support/QtPrinting.h"
#include "tests/support/TestDatabase.h"

#include <libpq-fe.h>

#include <gtest/gtest.h>

namespace {

// Stands in for the business layer's layout look-up until it exists: the layout text of a
// name, read with a bound parameter.
class LayoutLookup
{
public:
    // The temporary UTF-8 bytes live until the end of this expression, long enough for the connect
    // call.
    explicit LayoutLookup(const QString& conninfo)
        : m_conn(PQconnectdb(conninfo.toUtf8().constData()))
    {
    }
    // libpq wants PQfinish even for a connection that failed to open.
    ~LayoutLookup() { PQfinish(m_conn); }
    // The object owns its connection; a copy would finish the same one twice.
    LayoutLookup(const LayoutLookup&) = delete;
    LayoutLookup& operator=(const LayoutLookup&) = delete;

    // Gives an empty string when the name is unknown, the row is marked deleted or the query
    // fails.
    QString Text(const QString& name) const
    {
        // Kept in a variable because params holds only a pointer into these bytes.
        const QByteArray value = name.toUtf8();
        const char* params[] = {value.constData()};
        PGresult* result = PQexecParams(m_conn,
                                        "SELECT kblay_data FROM keyboard_layouts WHERE kblay_name = $1 AND NOT kblay_deleted",
                                        1, nullptr, params, nullptr, nullptr, 0);
        QString text;
        if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1)
            text = QString::fromUtf8(PQgetvalue(result, 0, 0));
        // A result must be cleared on failure too; the text has been copied out by now.
        PQclear(result);
        return text;
    }

private:
    PGconn* m_conn;
};

TEST(KeyboardTables, KeyboardLoadsItsLayoutFromTheTable)
{
    TestDatabase db;
    db.exec(QStringLiteral("INSERT INTO keyboard_layouts (kblay_name, kblay_data) VALUES "
                           "('Num', E'@Comment=Ziffern\\r\\n1=None:1\\r\\n2=None:2;PosX:40'), "
                           "('Alt', 'A=None:a')"));
    db.exec(QStringLiteral("UPDATE keyboard_layouts SET kblay_deleted = true WHERE kblay_name = 'Alt'"));
    EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM keyboard_layouts WHERE insert_date IS NOT NULL AND kblay_id > 0")), 2);

    const LayoutLookup lookup(db.conninfo());
    // The hook is static and refers to the local lookup, so it is reset at the end of the test,
    // before lookup goes away.
    TQorKeyboard::FLoadLayoutText = [&lookup](const QString& name) { return lookup.Text(name); };
    TQorKeyboard keyboard;
    keyboard.SetLayoutName(QStringLiteral("Num"));
    EXPECT_EQ(keyboard.GetKeyList(), QStringList({"1", "2"}));
    EXPECT_EQ(keyboard.Comment(), QStringLiteral("Ziffern"));
    keyboard.SetLayoutName(QStringLiteral("Alt")); // deleted: the keyboard keeps its keys
    EXPECT_EQ(keyboard.GetKeyList(), QStringList({"1", "2"}));
    TQorKeyboard::FLoadLayoutText = nullptr;
}

TEST(KeyboardTables, NamesAndShortcutKeysAreUniquePerCustomer)
{
    TestDatabase db;
    db.exec(QStringLiteral("INSERT INTO keyboard_layouts (kblay_name, kblay_kunde) VALUES ('Std', NULL), ('Std', 'VORLAGE')"));
    // "STD" collides with "Std" although both rows have no customer: case is ignored and two NULL
    // customers count as the same one. The row for VORLAGE above was no conflict.
    EXPECT_ANY_THROW(db.exec(QStringLiteral("INSERT INTO keyboard_layouts (kblay_name) VALUES ('STD')")));

    db.exec(QStringLiteral("INSERT INTO keyboard_shortcuts (kbsc_keycode, kbsc_keystate, kbsc_keyvalue) VALUES (112, 6, 'mfG')"));
    EXPECT_ANY_THROW(db.exec(QStringLiteral("INSERT INTO keyboard_shortcuts (kbsc_keycode, kbsc_keystate) VALUES (112, 6)")));
    // Code 113 is not in use yet, so it is the state 8 that the table refuses.
    EXPECT_ANY_THROW(db.exec(QStringLiteral("INSERT INTO keyboard_shortcuts (kbsc_keycode, kbsc_keystate) VALUES (113, 8)")));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT kbsc_keyvalue FROM keyboard_shortcuts WHERE kbsc_keycode = 112")).toString(),
              QStringLiteral("mfG"));
}

} // namespace
