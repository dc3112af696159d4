// The protocol every entry point of the system module shares, driven on the module's own
// units: the parameter reader, owner and position correction per entry point, entry
// points whose window is not part of the module, and the module's unit start-ups and
// finalizations (run once).
#include "tests/system/SystemFixture.h"

#include "System/LExportsHalvek.h"
#include "outside/Heskel280/UModulForm.h"
#include "outside/Gorvath280/TavrinCommon.StringsHelper.h"

#include <QScreen>
#include <QSet>

namespace {

int g_testUnitStarts = 0;
int g_testUnitFinalizations = 0;

// A unit of the module as a window's unit registers itself (before or after the module's
// load step, as the linker orders the files).
const LExportsHalvek::TUnitRegistration g_testUnit(
    "UEntryProtocolTestUnit", [] { ++g_testUnitStarts; }, [] { ++g_testUnitFinalizations; });

const LExportsHalvek::TEntryDef& Def(const char* name)
{
    for (const LExportsHalvek::TEntryDef& def : LExportsHalvek::kEntries) {
        if (QByteArray(def.Name) == name)
            return def;
    }
    throw std::logic_error(name);
}

class EntryProtocol : public SystemTest
{
};

TEST_F(EntryProtocol, ParameterReader)
{
    const QStringList params = {
        QStringLiteral("ITEM=7"),
        QStringLiteral("item=9"),                       // only the first line of a name counts
        QStringLiteral("LeftText=a=b\nzweite Zeile=c"), // "=" and line breaks stay in the value
        QStringLiteral("autosync=ja"),
        QStringLiteral("flag=False"),
        QStringLiteral("t_nr=12x"),
        QStringLiteral("leer="),
        QStringLiteral("ohne Gleichheitszeichen"),
        QStringLiteral(" name=mit Blank"),
        QStringLiteral("neg=-3"),
        QStringLiteral("quote=O'Brien; DROP TABLE x"),
    };
    const LExportsHalvek::TEntryCall call(Def("EXPIMP"), params);
    struct Case
    {
        const char* name;
        bool has;
        QString text;
        bool asBool;
        int asInt;
    };
    const Case cases[] = {
        {"ITEM", true, "7", false, 7},
        {"Item", true, "7", false, 7},
        {"LeftText", true, "a=b\nzweite Zeile=c", false, 0},
        {"AUTOSYNC", true, "ja", true, 0},
        {"flag", true, "False", false, 0},
        {"t_nr", true, "12x", false, 0},
        {"leer", true, "", false, 0},
        {"fehlt", false, "", false, 0},
        {"ohne Gleichheitszeichen", false, "", false, 0},
        {"name", false, "", false, 0}, // the name is " name"
        {" name", true, "mit Blank", false, 0},
        {"neg", true, "-3", false, -3},
        {"quote", true, "O'Brien; DROP TABLE x", false, 0},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(call.Has(name), c.has) << c.name;
        EXPECT_EQ(call.Value(name), c.text) << c.name;
        EXPECT_EQ(call.ValueBool(name), c.asBool) << c.name;
        EXPECT_EQ(call.ValueInt(name), c.asInt) << c.name;
    }
    // The Boolean reading as a table.
    const struct
    {
        const char* text;
        bool value;
    } booleans[] = {{"T", true},     {"true", true},  {"1", true},   {"Y", true},    {"yes", true},
                    {" JA ", true},  {"j", true},     {"F", false},  {"0", false},   {"nein", false},
                    {"-1", false},   {"wahr", false}, {"", false}};
    for (const auto& b : booleans)
        EXPECT_EQ(TStringsHelper::GetValuesBool({QStringLiteral("x=") + QString::fromUtf8(b.text)}, QStringLiteral("x")),
                  b.value)
            << b.text;
    // The caller's list stays as it was.
    EXPECT_EQ(params.size(), 11);
}

TEST_F(EntryProtocol, OwnerAndPositionCorrectionFollowTheListOfEntryPoints)
{
    const QSet<QString> ownedByMainForm = {"CYCLES", "ONECYCLE", "ITEMCACHE", "EditKeyboard", "ZAHLARTEN"};
    const QSet<QString> corrected = {"F2STANDARD", "DOSQL",     "DOFORMCHECKS", "DOFORMEDITMAINMENU",
                                     "TRANSLATE",  "FIELDALIAS", "EditTable",   "DBUPDATES",
                                     "ITEMCACHE",  "EditKeyboard", "EINSTELLUNGENDYN", "DODIFF"};
    QSet<QString> names;
    for (const LExportsHalvek::TEntryDef& def : LExportsHalvek::kEntries) {
        const QString name = QLatin1String(def.Name);
        names << name;
        const LExportsHalvek::TEntryCall call(def, {});
        EXPECT_EQ(call.Owner(), ownedByMainForm.contains(name) ? mainForm : nullptr) << def.Name;
        EXPECT_EQ(def.CorrectPosition, corrected.contains(name)) << def.Name;
        EXPECT_EQ(QByteArray(def.FormClass).left(5), QByteArray("TForm")) << def.Name;
    }
    EXPECT_EQ(names.size(), 26);
    EXPECT_EQ(LExportsHalvek::kEntryCount, 26);
}

TEST_F(EntryProtocol, ShowCorrectsThePositionOnlyWhereTheListSaysSo)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (const char* name : {"ITEMCACHE", "USERS"}) {
        auto* form = new TSystemTestMainForm();
        form->resize(300, 200);
        form->move(area.right() + 500, area.bottom() + 500);
        const LExportsHalvek::TEntryCall call(Def(name), {});
        call.Show(form);
        EXPECT_TRUE(form->isVisible()) << name;
        // Corrected: back on the monitor (a part may stick out); else left where it was.
        EXPECT_EQ(area.intersects(form->geometry()), Def(name).CorrectPosition) << name;
        delete form;
    }
}

TEST_F(EntryProtocol, AnEntryWhoseWindowIsNotPartOfTheModuleNamesEntryAndWindow)
{
    const QStringList registered = LExportsHalvek::RegisteredEntries();
    int missing = 0;
    for (const LExportsHalvek::TEntryDef& def : LExportsHalvek::kEntries) {
        if (registered.contains(QLatin1String(def.Name)))
            continue;
        ++missing;
        try {
            LExportsHalvek::RunEntry(def.Name, {QStringLiteral("ITEM=0")});
            ADD_FAILURE() << def.Name << " returned without its window";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(def.Name))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QLatin1String(def.FormClass))) << e.Message().toStdString();
        }
    }
    EXPECT_EQ(missing + registered.size(), 26);
    try {
        LExportsHalvek::RunEntry("EINSTELLUNGEN", {});
        ADD_FAILURE() << "an unknown entry ran";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("\"EINSTELLUNGEN\""))) << e.Message().toStdString();
    }
    EXPECT_TRUE(UModulFunctions::ModuleWindows(&TModulForm::staticMetaObject).isEmpty());
}

TEST_F(EntryProtocol, UnitsStartAtLoadAndTheirFinalizationsRunOnce)
{
    // The load step ran when the units were loaded (with this program).
    EXPECT_EQ(g_testUnitStarts, 1);
    EXPECT_TRUE(LExportsHalvek::UnitNames().contains(QStringLiteral("UEntryProtocolTestUnit")));
    const QStringList pending = TavrinCommon::PendingModuleFinalizations();
    EXPECT_EQ(pending.count(QStringLiteral("tst_system_entries/UEntryProtocolTestUnit")), 1) << pending.join(", ").toStdString();
    // A second module's finalization runs before the earlier one (reverse order).
    QStringList order;
    TavrinCommon::RegisterModuleFinalization(QStringLiteral("Zweit.M"), QStringLiteral("UZweit"),
                                             [&order] { order << QStringLiteral("Zweit"); throw Exception("fails"); });
    TavrinCommon::RegisterModuleFinalization(QStringLiteral("Dritt.M"), QStringLiteral("UDritt"),
                                             [&order] { order << QStringLiteral("Dritt"); });
    EXPECT_EQ(TavrinCommon::RunModuleFinalizations(), pending.size() + 2);
    EXPECT_EQ(order, (QStringList{QStringLiteral("Dritt"), QStringLiteral("Zweit")})); // a failure stops no other
    EXPECT_EQ(g_testUnitFinalizations, 1);
    // A second shutdown runs none.
    EXPECT_EQ(TavrinCommon::RunModuleFinalizations(), 0);
    EXPECT_EQ(g_testUnitFinalizations, 1);
    EXPECT_TRUE(TavrinCommon::PendingModuleFinalizations().isEmpty());
}

} // namespace
