// Column set-up from the field aliases: captions and hints for each role, the name rules
// and alias options for visibility, read-only and upper case, widths, columns without
// field, editors by field type, and a stored layout that keeps its visibility.
#include "tests/columnhandler/ColumnHandlerFixture.h"

#include "outside/Gorvath280/TavrinCommon.Text.h"

#include <thread>

namespace {

using Role = ColumnHandlerFixture::Role;

class FieldAlias : public ColumnHandlerFixture
{
protected:
    void SetUp() override
    {
        ColumnHandlerFixture::SetUp();
        db.exec("INSERT INTO text0 (t_nr, t_feld0) VALUES (4711, 'Kundenname'), (4712, 'Kundengruppe')");
        TDM1::ReloadTextX();
        db.exec("INSERT INTO kunde (ku_nr, ku_name, me) VALUES ('K1', 'Anna', 'St')");
    }
    void Load(Role role)
    {
        SetRole(role);
        TQorColumnHandler::InternalLoadFieldAlias(view, "kunde", TQorColumnHandler::dmCaption_Auto);
    }
};

TEST_F(FieldAlias, CaptionsAndHintsByRole)
{
    Alias("ku_name", "", 4711, "Name des Kunden");
    Alias("ku_nr", "", 999999); // a text number without text keeps the label
    Open("SELECT dbrid, ku_nr, ku_name, 1 AS xtt4712 FROM kunde");
    struct Case {
        Role role;
        QString nameCaption, nameHint, nrCaption, nrHint, refCaption;
    };
    const QList<Case> cases{
        {Role::User, "Kundenname", "Name des Kunden", "ku_nr", "", "Kundengruppe"},
        {Role::AdminUser, "Kundenname", "Kundenname (ku_name)\n\nName des Kunden", "ku_nr", "ku_nr", "Kundengruppe"},
        {Role::Administrator, "ku_name", "Name des Kunden", "ku_nr", "", "xtt4712"},
    };
    for (const Case& c : cases) {
        Load(c.role);
        SCOPED_TRACE(int(c.role));
        EXPECT_EQ(Col("ku_name").Caption, c.nameCaption);
        EXPECT_EQ(Col("ku_name").Hint, c.nameHint);
        EXPECT_EQ(Col("ku_nr").Caption, c.nrCaption);
        EXPECT_EQ(Col("ku_nr").Hint, c.nrHint);
        EXPECT_EQ(Col("xtt4712").Caption, c.refCaption);
    }
}

TEST_F(FieldAlias, NameRulesAndVisibilityOptions)
{
    Alias("ku_gruppe_id", "Visible");
    Alias("ku_memo", "Hidden,HideCustomize");
    Alias("ku_nr", "HiddenForNonAdmin");
    Open("SELECT dbrid, ku_nr, ku_name, ku_gruppe_id, ku_memo, 1 AS plain_id, 2 AS shown_id FROM kunde");
    Alias("shown_id", "Visible,ShowCustomize");
    struct Expect {
        QString field;
        bool visible;
        bool customizable;
    };
    Load(Role::User);
    for (const Expect& e : QList<Expect>{{"dbrid", false, false},
                                         {"plain_id", false, false},
                                         {"ku_gruppe_id", true, false},
                                         {"shown_id", true, true},
                                         {"ku_memo", false, false},
                                         {"ku_nr", false, true},
                                         {"ku_name", true, true}}) {
        EXPECT_EQ(Col(e.field).Visible, e.visible) << e.field.toStdString();
        EXPECT_EQ(Col(e.field).VisibleForCustomization, e.customizable) << e.field.toStdString();
    }
    // The admin user sees the column hidden for non-administrators; the name rule stays.
    for (int i = 0; i < view->ColumnCount(); ++i)
        view->Column(i).Visible = true;
    Load(Role::AdminUser);
    EXPECT_TRUE(Col("ku_nr").Visible);
    EXPECT_FALSE(Col("plain_id").Visible);
    // Administrators see and customise everything but what the aliases hide.
    for (int i = 0; i < view->ColumnCount(); ++i)
        view->Column(i).Visible = true;
    Load(Role::Administrator);
    EXPECT_TRUE(Col("plain_id").Visible);
    EXPECT_TRUE(Col("plain_id").VisibleForCustomization);
    EXPECT_TRUE(Col("ku_memo").Visible); // "Hidden" is for non-administrators
    EXPECT_TRUE(Col("ku_memo").VisibleForCustomization);
}

TEST_F(FieldAlias, StoredLayoutKeepsItsVisibilityButNotTheNameRules)
{
    Alias("ku_name", "Hidden");
    Alias("ku_nr", "HiddenForNonAdmin");
    Open("SELECT dbrid, ku_nr, ku_name, 2 AS shown_id FROM kunde");
    Alias("shown_id", "Visible");
    view->SetLoadedGridLayout("Global", {});
    SetRole(Role::User);
    TQorColumnHandler::InternalLoadFieldAlias(view, "kunde", TQorColumnHandler::dmCaption_Auto | TQorColumnHandler::dmVisible_ShowAll);
    EXPECT_TRUE(Col("ku_name").Visible);   // "Hidden" gives way to the layout
    EXPECT_FALSE(Col("shown_id").Visible); // the name rule still hides, "Visible" gives way
    EXPECT_FALSE(Col("ku_nr").Visible);    // "HiddenForNonAdmin" still applies
    // Without the layout the same call shows what ShowAll and "Visible" ask for.
    view->SetLoadedGridLayout({}, {});
    TQorColumnHandler::InternalLoadFieldAlias(view, "kunde", TQorColumnHandler::dmCaption_Auto | TQorColumnHandler::dmVisible_ShowAll);
    EXPECT_FALSE(Col("ku_name").Visible);
    EXPECT_TRUE(Col("shown_id").Visible);
}

TEST_F(FieldAlias, ReadOnlyAndUpperCaseByRole)
{
    Alias("ku_nr", "ReadOnly,UpperCase");
    Alias("ku_name", "ReadOnlyForNonAdmin,Nullable");
    Open("SELECT dbrid, ku_nr, ku_name, me FROM kunde");
    query->FieldByName("ku_name")->SetRequired(true);
    Load(Role::User);
    const TGridColumn& nr = Col("ku_nr");
    EXPECT_TRUE(nr.Editor.ReadOnly);
    EXPECT_EQ(nr.Editor.Properties.value("Class").toString(), "TcxButtonEditProperties");
    EXPECT_EQ(nr.Editor.Properties.value("CharCase").toString(), "upper");
    EXPECT_EQ(nr.StyleName, TQorColumnHandler::StyleInfoBkName);
    EXPECT_TRUE(Col("ku_name").Editor.ReadOnly);
    EXPECT_TRUE(Col("dbrid").Editor.ReadOnly);
    EXPECT_FALSE(Col("me").Editor.ReadOnly);
    EXPECT_FALSE(query->FieldByName("ku_name")->Required());

    // The admin user: "ReadOnly" still applies, "ReadOnlyForNonAdmin" does not.
    Open("SELECT dbrid, ku_nr, ku_name, me FROM kunde");
    Load(Role::AdminUser);
    EXPECT_TRUE(Col("ku_nr").Editor.ReadOnly);
    EXPECT_FALSE(Col("ku_name").Editor.ReadOnly);

    // An administrator edits everything, upper case still holds.
    Open("SELECT dbrid, ku_nr, ku_name, me FROM kunde");
    Load(Role::Administrator);
    EXPECT_FALSE(Col("ku_nr").Editor.ReadOnly);
    EXPECT_TRUE(Col("ku_nr").StyleName.isEmpty());
    EXPECT_EQ(Col("ku_nr").Editor.Properties.value("CharCase").toString(), "upper");
    EXPECT_FALSE(Col("dbrid").Editor.ReadOnly);

    // Reset access makes a read-only column editable again.
    Load(Role::User);
    ASSERT_TRUE(Col("ku_nr").Editor.ReadOnly);
    SetRole(Role::Administrator);
    TQorColumnHandler::InternalLoadFieldAlias(view, "kunde", TQorColumnHandler::dmCaption_Auto | TQorColumnHandler::dmVisible_ResetAccess);
    EXPECT_FALSE(Col("ku_nr").Editor.ReadOnly);
    EXPECT_TRUE(Col("ku_nr").StyleName.isEmpty());
}

TEST_F(FieldAlias, WidthsBandsAndColumnsWithoutField)
{
    Open("SELECT dbrid, ku_nr, ku_name, me, adressename, ku_memo FROM kunde");
    Col("ku_nr").Width = 1500;
    Col("ku_name").Width = 1000;
    Col("me").Width = 300;
    Col("adressename").Width = 20;
    Col("ku_memo").Width = 400;
    Col("ku_name").BandIndex = 7;
    TGridColumn& loose = view->CreateColumn(QString());
    loose.Name = "Loose";
    TGridColumn& kept = view->CreateColumn(QString());
    kept.Name = "FieldsViewRealVisible";
    TGridColumn& handled = view->CreateColumn(QString());
    handled.Name = "Handled";
    handled.Editor.Properties.insert("OnEditValueChanged", "ValueChanged");
    Load(Role::User);
    EXPECT_EQ(Col("ku_nr").Width, 100);
    EXPECT_EQ(Col("ku_name").Width, 1000);
    EXPECT_EQ(Col("me").Width, 40);
    EXPECT_EQ(Col("adressename").Width, 100);
    // A memo of a real table column gets the blob editor, at most 100 wide.
    EXPECT_EQ(Col("ku_memo").Editor.Properties.value("Class").toString(), "TcxBlobEditProperties");
    EXPECT_EQ(Col("ku_memo").Width, 100);
    EXPECT_EQ(Col("ku_name").BandIndex, 0);
    EXPECT_EQ(view->ColumnByName("Loose"), nullptr);
    EXPECT_NE(view->ColumnByName("FieldsViewRealVisible"), nullptr);
    EXPECT_NE(view->ColumnByName("Handled"), nullptr);
}

TEST_F(FieldAlias, EditorsByFieldType)
{
    Open("SELECT dbrid, ku_nr, true AS flag, current_date AS day, localtimestamp AS stamp, ku_memo, ku_memo || '' AS computed FROM kunde");
    struct Case {
        QString field;
        QString editorClass;
    };
    for (const Case& c : QList<Case>{{"ku_nr", "TcxButtonEditProperties"},
                                     {"flag", "TcxCustomCheckBoxProperties"},
                                     {"day", "TcxDateEditProperties"},
                                     {"computed", ""}}) {
        TField* field = query->FieldByName(c.field);
        TQorColumnHandler::SetPropertiesClass(&Col(c.field), field, view);
        EXPECT_EQ(Col(c.field).Editor.Properties.value("Class").toString(), c.editorClass) << c.field.toStdString();
    }
    // A new button edit without action or handler has its buttons removed.
    EXPECT_TRUE(Col("ku_nr").Editor.Properties.value("Buttons").toList().isEmpty());
    EXPECT_TRUE(Col("day").Editor.Properties.value("ShowWeekNumbers").toBool());
    EXPECT_EQ(Col("day").Editor.Properties.value("DateButtons").toStringList(), (QStringList{"Clear", "Today"}));
    // The set-up gives a date-time field a date editor of its own, a memo of no table none.
    TQorColumnHandler::InternalLoadFieldAlias(view, "kunde", TQorColumnHandler::dmCaption_Auto);
    EXPECT_EQ(Col("stamp").Editor.Properties.value("Class").toString(), QString()); // a timestamp is no date-time of the kit
    EXPECT_EQ(Col("ku_memo").Editor.Properties.value("Class").toString(), "TcxBlobEditProperties");
    EXPECT_EQ(Col("computed").Editor.Properties.value("Class").toString(), QString());
    // Blob handling can be left out.
    Open("SELECT dbrid, ku_memo FROM kunde");
    TQorColumnHandler::InternalLoadFieldAlias(view, "kunde", TQorColumnHandler::dmCaption_Auto | TQorColumnHandler::dmProperties_NoBlobs);
    EXPECT_EQ(Col("ku_memo").Editor.Properties.value("Class").toString(), QString());
    // _BlobAsText keeps a plain editor for memo fields.
    view->_BlobAsText = true;
    Open("SELECT dbrid, ku_memo FROM kunde");
    TQorColumnHandler::InternalLoadFieldAlias(view, "kunde", TQorColumnHandler::dmCaption_Auto);
    EXPECT_EQ(Col("ku_memo").Editor.Properties.value("Class").toString(), QString());
}

TEST_F(FieldAlias, DevelopHintIsShownAfterTheTextLockIsReleased)
{
    TavrinCommon::SetSetting(QStringLiteral("IsDevelopSystem"), true);
    TDM1::Cache_ClearSettingCache();
    Alias("ku_nr", "ReadOnly");
    Open("SELECT dbrid, ku_nr FROM kunde");
    Col("ku_nr").Editor.Properties.insert("Class", "TcxSpinEditProperties");
    bool lockFree = false;
    answers.whileShown = [&](const TShownDialog&) {
        // Another thread must be able to take the text lock while the hint is up.
        std::thread other([&] {
            lockFree = TDM1::FTextBlock.try_lock();
            if (lockFree)
                TDM1::FTextBlock.unlock();
        });
        other.join();
    };
    answers.Then(1);
    Load(Role::User);
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_TRUE(answers.shown[0].Text.startsWith("[Develop-Hint] TQorColumnHandler.InitColumns: SetColumnReadOnly/SetPropertiesClass für"))
        << answers.shown[0].Text.toStdString();
    EXPECT_TRUE(answers.shown[0].Text.contains("Properties=TcxSpinEditProperties ist nicht implementiert."));
    EXPECT_TRUE(answers.shown[0].Text.endsWith("Diese Meldung wird nur auf einer Develop-Datenbank angezeigt."));
    EXPECT_TRUE(lockFree);
    EXPECT_TRUE(query->FieldByName("ku_nr")->ReadOnly());
}

TEST_F(FieldAlias, EditorOptionsOnlyOnTheGridControlAndF2Code)
{
    // Outside the grid control the editor options change nothing.
    Alias("ku_memo", "SQLEditor,TextEditor");
    Open("SELECT dbrid, ku_memo FROM kunde");
    Load(Role::User);
    EXPECT_FALSE(Col("ku_memo").Editor.Properties.contains("OnInitPopup"));
    EXPECT_FALSE(TQorColumnHandler::HasF2ButtonCode(Col("ku_memo")));
}

} // namespace
