// The database's list of disabled user triggers, which the update window and the SQL console
// warn about.
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

TEST(DisabledTriggersTest, ListsExactlyTheUserTriggersSwitchedOff)
{
    TestDatabase db;
    const QString list = QStringLiteral(
        "SELECT coalesce(string_agg(schema_name || '.' || table_name || '.' || trigger_name, ' '), '') "
        "FROM tsystem.database__triggers_inaktiv__get()");
    const QString any = QStringLiteral("SELECT EXISTS(SELECT * FROM tsystem.database__triggers_inaktiv__get())");
    // Whatever the schema itself disables counts as well; start from its own state.
    const QString before = db.scalar(list).toString();

    db.exec(QStringLiteral(
        "CREATE TABLE trg_t (id int PRIMARY KEY, parent int REFERENCES trg_t(id));"
        "CREATE FUNCTION trg_f() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;"
        "CREATE TRIGGER \"Trg One\" BEFORE INSERT ON trg_t FOR EACH ROW EXECUTE FUNCTION trg_f();"
        "CREATE TRIGGER trg_two BEFORE UPDATE ON trg_t FOR EACH ROW EXECUTE FUNCTION trg_f();"));
    EXPECT_EQ(db.scalar(list).toString(), before);

    db.exec(QStringLiteral("ALTER TABLE trg_t DISABLE TRIGGER trg_two"));
    const QString one = db.scalar(list).toString();
    EXPECT_TRUE(one.contains(QStringLiteral("public.trg_t.trg_two"))) << qPrintable(one);
    EXPECT_FALSE(one.contains(QStringLiteral("Trg One"))) << qPrintable(one);
    EXPECT_TRUE(db.scalar(any).toString() == QLatin1String("t"));

    // DISABLE TRIGGER ALL also switches off the foreign key's internal triggers: those are
    // not the user's and stay out of the list.
    db.exec(QStringLiteral("ALTER TABLE trg_t DISABLE TRIGGER ALL"));
    const QString all = db.scalar(list).toString();
    EXPECT_TRUE(all.contains(QStringLiteral("public.trg_t.Trg One"))) << qPrintable(all);
    EXPECT_FALSE(all.contains(QStringLiteral("RI_ConstraintTrigger"))) << qPrintable(all);

    db.exec(QStringLiteral("ALTER TABLE trg_t ENABLE TRIGGER ALL"));
    EXPECT_EQ(db.scalar(list).toString(), before);
}
