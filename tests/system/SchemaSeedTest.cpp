// The columns the look-ups and runtime forms read, and the seeded runtime form 10010 (the
// connect dialog): its text reads with the registered control classes, without errors.
#include "tests/system/SystemFixture.h"

#include "Komponenten/Controls/QorControls.Register.h"
#include "Komponenten/Controls/QorDBControls.h"
#include "platform/stream/FormStream.h"
#include "platform/ui/ClassRegistry.h"

#include <QLineEdit>

namespace {

class SchemaSeed : public SystemTest
{
};

TEST_F(SchemaSeed, LookupAndRuntimeFormColumnsExist)
{
    const struct
    {
        const char* table;
        const char* column;
    } columns[] = {
        {"f2poss", "modulname"},          {"f2poss", "feldname"},         {"f2poss", "pos"},
        {"f2poss", "f2_query"},           {"f2poss", "f2_config"},        {"f2poss", "f2_standard"},
        {"f2rck", "f2r_f2rckfieldn"},     {"f2rck", "f2r_forcomponent"},  {"f2rck", "f2r_forfield"},
        {"f2rck", "f2r_pos"},             {"f2standard", "f2s_query"},    {"runtimeforms", "rtf_textdfm"},
    };
    for (const auto& c : columns)
        EXPECT_EQ(db.count(QStringLiteral("SELECT 1 FROM information_schema.columns WHERE table_name = '%1' AND "
                                          "column_name = '%2'")
                               .arg(QLatin1String(c.table), QLatin1String(c.column))),
                  1)
            << c.table << "." << c.column;
    // New runtime forms get ids past the seeded one.
    db.exec("INSERT INTO runtimeforms (rtf_name) VALUES ('neu')");
    EXPECT_GT(db.scalar("SELECT max(rtf_id) FROM runtimeforms WHERE rtf_name = 'neu'").toInt(), 10010);
}

TEST_F(SchemaSeed, ConnectDialogReadsWithRegisteredClassesOnly)
{
    QorControls::Register();
    QorDBControls::Register();
    const QString text = db.scalar("SELECT rtf_textdfm FROM runtimeforms WHERE rtf_id = 10010").toString();
    ASSERT_FALSE(text.isEmpty());
    TSystemTestMainForm root;
    // The control classes a runtime form may hold, taken from the class registry.
    const QStringList controls = {"TQorLabel", "TQorEdit", "TQorCheckBox"};
    TFormReader reader;
    reader.OnFindClass = [&controls](const QString& className) -> const QMetaObject* {
        return controls.contains(className) ? ClassRegistry::FindClass(className) : nullptr;
    };
    reader.Read(text, &root);
    QStringList problems;
    for (const TReadError& e : reader.Errors())
        problems << QStringLiteral("%1: %2 %3").arg(e.line).arg(e.property, e.message);
    EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
    for (const char* name : {"edHost", "edPort", "edDatabase", "edUsername", "edPassword", "edUsernameAfterConnect",
                             "lbUsernameAfterConnect", "lbUsernameAfterConnect2", "cbReset"})
        EXPECT_NE(root.FindComponent(QLatin1String(name)), nullptr) << name;
    auto* password = qobject_cast<QLineEdit*>(root.FindComponent(QStringLiteral("edPassword")));
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
}

} // namespace

namespace {

TEST_F(SchemaSeed, CustomerCodeIsReadAtConnect)
{
    EXPECT_EQ(dm->FGetKunde(), QString());
    db.exec("INSERT INTO settings (s_vari, s_inha) VALUES ('Kunde', '  K-4711 ')");
    dm->Disconnect();
    EXPECT_EQ(dm->FGetKunde(), QString());
    dm->Connect();
    EXPECT_EQ(dm->FGetKunde(), QStringLiteral("K-4711"));
}

} // namespace
