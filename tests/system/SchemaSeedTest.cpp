// The columns the look-ups and runtime forms read, and the seeded runtime form 10010 (the
// connect dialog): it reads through the runtime-form reader, optional controls hidden.
#include "tests/system/SystemFixture.h"

#include "Komponenten/Controls/QorControls.Register.h"
#include "Komponenten/Controls/QorDBControls.h"
#include "outside/Heskel280/URuntimeForm.h"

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
    // Read as every caller reads it: through the runtime-form reader, which refuses classes
    // outside its list, undeclared properties and handlers (any such problem raises).
    QorControls::Register();
    QorDBControls::Register();
    const std::unique_ptr<TRuntimeForm> form = URuntimeForm::CreateRTF(10010);
    ASSERT_NE(form, nullptr);
    for (const char* name : {"edHost", "edPort", "edDatabase", "edUsername", "edPassword"}) {
        auto* control = qobject_cast<QWidget*>(form->FindComponent(QLatin1String(name)));
        ASSERT_NE(control, nullptr) << name;
        EXPECT_FALSE(control->isHidden()) << name;
    }
    // The optional controls wait for the caller's "VisibleControls".
    for (const char* name : {"edUsernameAfterConnect", "lbUsernameAfterConnect", "lbUsernameAfterConnect2", "lbReset",
                             "cbReset"}) {
        auto* control = qobject_cast<QWidget*>(form->FindComponent(QLatin1String(name)));
        ASSERT_NE(control, nullptr) << name;
        EXPECT_TRUE(control->isHidden()) << name;
    }
    auto* password = qobject_cast<QLineEdit*>(form->FindComponent(QStringLiteral("edPassword")));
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
