// The handler's switches: defaults per class, the old "Options" set of earlier form files
// (read, never written), the Active rule for handlers made by code or read from a form,
// and the settings object that cannot be replaced.
#include "Komponenten/Controls/QorColumnHandler.h"
#include "Komponenten/Controls/QorControls.Units.h"
#include "platform/stream/FormStream.h"
#include "platform/ui/ClassRegistry.h"

#include <gtest/gtest.h>

namespace {

// Root for the form texts read below, with the handlers as its child objects. A Q_OBJECT class in
// a .cpp file needs the "SettingsTest.moc" include at the end, otherwise its meta-object has no
// definition to link.
class TTestHolder : public TComponent
{
    Q_OBJECT
public:
    // Q_INVOKABLE puts the constructor into the meta-object, so an instance can be made from the
    // class information alone.
    Q_INVOKABLE explicit TTestHolder(QObject* owner = nullptr) : TComponent(owner) {}
};

using S = TQorColumnHandlerSettings;

// The fifteen switches in their published order.
QList<bool> Switches(const S& s)
{
    // The expected lists compare by position, so a switch inserted here shifts every list in the
    // tests. Counting from 0, EnableColor is 8, EnableSort 9, GrayOutOnExit 11 and
    // ReadOnlyJoinedFields 12.
    return {s.FEnableKeyValueLinks, s.FEnableDokID,      s.FEnableDokuTable,       s.FEnableDokuFromArt, s.FHideDokuIfEmpty,
            s.FDelayedLoading,      s.FEnableRepository, s.FEnablePreviewText,     s.FEnableColor,       s.FEnableSort,
            s.FDisableAutoWidth,    s.FGrayOutOnExit,    s.FReadOnlyJoinedFields, s.FReadOnlyCalcFields, s.FAlwaysCustomize};
}

// The two classes differ at positions 12 and 13 alone: joined and calculated fields are read-only
// by default in the plain settings and editable in the assistant's.
TEST(ColumnHandlerSettings, DefaultsOfThePlainAndTheAssistantSettings)
{
    S plain;
    TQorColumnHandlerSettings_Assistent assistant;
    EXPECT_EQ(Switches(plain), (QList<bool>{false, false, false, false, true, true, false, false, true, true, true, false, true, true, false}));
    EXPECT_EQ(Switches(assistant), (QList<bool>{false, false, false, false, true, true, false, false, true, true, true, false, false, false, false}));
}

TEST(ColumnHandlerSettings, OldOptionsSetMapsOntoTheSwitches)
{
    struct Case {
        QStringList options;
        QList<bool> expected;
    };
    // A set states everything it covers: a name left out switches off even what is on by default,
    // as the empty set does with colour, sorting and delayed loading. Two names work in reverse:
    // "NotGrayOutOnExit" clears FGrayOutOnExit and "AlwaysOpen" clears FHideDokuIfEmpty.
    // "EnableArt" becomes FEnableDokuFromArt, and "enablerepository" shows that case does not
    // matter.
    const QList<Case> cases{
        {{}, {false, false, false, false, true, false, false, false, false, false, true, true, false, false, false}},
        {{"EnableColor", "EnableSort", "NotGrayOutOnExit", "DelayedLoading"},
         {false, false, false, false, true, true, false, false, true, true, true, false, false, false, false}},
        {{"EnableArt", "AlwaysOpen", "enablerepository", "ReadOnlyCalcFields", "AlwaysCustomize", "EnableKeyValueLinks"},
         {true, false, false, true, false, false, true, false, false, false, true, true, false, true, true}},
    };
    for (const Case& c : cases) {
        S s;
        // None of the sets names this switch, and it must come out unchanged at position 10.
        s.FDisableAutoWidth = true;
        s.ApplyOldOptions(c.options);
        EXPECT_EQ(Switches(s), c.expected) << c.options.join(',').toStdString();
    }
    S s;
    // An unknown name throws instead of being skipped, so a misspelt option cannot pass unnoticed.
    EXPECT_THROW(s.ApplyOldOptions({"EnableColour"}), EConvertError);
}

TEST(ColumnHandlerSettings, WorkingCopiesFollowResetAndDisable)
{
    S s;
    s.FEnableDokID = true;
    s.FEnableRepository = true;
    // Reset copies the published F switches into the underscore copies. Colour comes out true by
    // its default, DokuTable false because nothing switched it on.
    s.ResetRuntimeSettings();
    EXPECT_TRUE(s._EnableDokID);
    EXPECT_TRUE(s._EnableRepository);
    EXPECT_TRUE(s._EnableColor);
    EXPECT_FALSE(s._EnableDokuTable);
    s.DisableRuntimeSettings();
    for (bool b : {s._EnableKeyValueLinks, s._EnableDokID, s._EnableDokuTable, s._EnableDokuFromArt, s._EnableRepository,
                   s._EnablePreviewText, s._EnableColor})
        EXPECT_FALSE(b);
    EXPECT_TRUE(s.FEnableDokID); // the published switch stays
}

// The default of Active depends on how the handler came about. Read from a form without an Active
// line, a TQorGridViewColumnHandler is inactive (H1) while a plain TQorColumnHandler stays active
// (H3); a stored value decides for H2 and H4.
TEST(ColumnHandler, ActiveByClassForCodeAndForStoredForms)
{
    // Made by code: every class is active.
    TQorColumnHandler plain;
    TQorGridViewColumnHandler viewHandler;
    TQorGridViewColumnHandler_Assistent assistant;
    EXPECT_TRUE(plain.Active());
    EXPECT_TRUE(viewHandler.Active());
    EXPECT_TRUE(assistant.Active());
    EXPECT_FALSE(assistant.Settings()->FReadOnlyJoinedFields);
    EXPECT_TRUE(viewHandler.Settings()->FReadOnlyJoinedFields);

    QorColumnHandler::RegisterClasses(); // as the package start-up does
    ClassRegistry::Register<TTestHolder>();
    // The holder is a class of this test, so RegisterClasses does not cover it and it has to be
    // registered before the reader meets its name.
    ClassRegistry::SetStreamable(&TTestHolder::staticMetaObject);
    const QString text = QStringLiteral(
        "object Holder: TTestHolder\n"
        "  object H1: TQorGridViewColumnHandler\n  end\n"
        "  object H2: TQorGridViewColumnHandler\n    Active = True\n  end\n"
        "  object H3: TQorColumnHandler\n  end\n"
        "  object H4: TQorGridViewColumnHandler_Assistent\n    Active = False\n  end\n"
        "  object H5: TQorColumnHandler\n"
        "    Options = [EnableColor, EnableSort, NotGrayOutOnExit, DelayedLoading]\n"
        "    Settings.EnablePreviewText = True\n  end\n"
        "end\n");
    TFormReader reader;
    std::unique_ptr<QObject> root(reader.Read(text));
    ASSERT_FALSE(reader.HasErrors()) << reader.Errors().first().message.toStdString();
    // The cast yields null for a missing child as well as for one of another class, hence the
    // check of all five before the first is used.
    auto handler = [&](const char* name) { return qobject_cast<TQorColumnHandler*>(Components::FindComponent(root.get(), name)); };
    ASSERT_TRUE(handler("H1") && handler("H2") && handler("H3") && handler("H4") && handler("H5"));
    EXPECT_FALSE(handler("H1")->Active());
    EXPECT_TRUE(handler("H2")->Active());
    EXPECT_TRUE(handler("H3")->Active());
    EXPECT_FALSE(handler("H4")->Active());
    const S& s = *handler("H5")->Settings();
    // The old set turns on positions 5, 8 and 9 and clears 11 to 13; the Settings line after it
    // adds EnablePreviewText at 7, so both forms work together in one object.
    EXPECT_EQ(Switches(s), (QList<bool>{false, false, false, false, true, true, false, true, true, true, true, false, false, false, false}));

    // The old set is never written back; the switches are.
    TFormWriter writer;
    const QString written = writer.Write(root.get());
    EXPECT_FALSE(written.contains("Options")) << written.toStdString();
    EXPECT_TRUE(written.contains("Settings.EnablePreviewText = True")) << written.toStdString();
    // The old set cleared this switch against the plain default of true, so the False has to be
    // stored or the next read would bring the default back.
    EXPECT_TRUE(written.contains("Settings.ReadOnlyJoinedFields = False")) << written.toStdString();
}

TEST(ColumnHandler, StoredOptionsWithAnUnknownMemberAreAReadError)
{
    // Registered again because gtest can run this test alone; in a full run the calls simply
    // repeat.
    QorColumnHandler::RegisterClasses();
    ClassRegistry::Register<TTestHolder>();
    ClassRegistry::SetStreamable(&TTestHolder::staticMetaObject);
    TFormReader reader;
    std::unique_ptr<QObject> root(reader.Read(QStringLiteral(
        "object Holder: TTestHolder\n  object H: TQorColumnHandler\n    Options = [EnableColor, Bogus]\n  end\nend\n")));
    // The conversion error does not leave Read as an exception; it arrives in the reader's error
    // list with the offending name in its message.
    ASSERT_TRUE(reader.HasErrors());
    EXPECT_TRUE(reader.Errors().first().message.contains("Bogus")) << reader.Errors().first().message.toStdString();
}

TEST(ColumnHandler, SettingsCannotBeReplacedAndSwitchingOffDisables)
{
    TQorColumnHandler handler;
    S other;
    // Caught by hand rather than with EXPECT_THROW, because the message text is compared too.
    try {
        handler.SetSettings(&other);
        FAIL() << "no error";
    } catch (const ENotImplemented& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TQorColumnHandler.Settings-Setter not implemented"));
    }
    int disabled = 0;
    handler.OnDisable = [&](QObject*) { ++disabled; };
    // Fills the working copies first; without it _EnableColor might be false already and the check
    // after SetActive(false) would prove nothing.
    handler.Settings()->ResetRuntimeSettings();
    ASSERT_TRUE(handler.Settings()->_EnableColor);
    handler.SetActive(false);
    EXPECT_EQ(disabled, 1);
    EXPECT_FALSE(handler.Settings()->_EnableColor);
    // Without view or query the look-ups answer empty.
    EXPECT_EQ(handler.FindColumn("x"), nullptr);
    EXPECT_EQ(handler.FindField("x"), nullptr);
    EXPECT_TRUE(handler.FindColumns("x").isEmpty());
    EXPECT_TRUE(handler.FindFields(QRegularExpression("x")).isEmpty());
}

} // namespace

#include "SettingsTest.moc"
