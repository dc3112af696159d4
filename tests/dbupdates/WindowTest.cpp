// The update window around the executor: the list and its 90-day filter, inserting,
// posting, links and rights.
#include "tests/dbupdates/DbUpdatesFixture.h"

#include "Komponenten/Controls/QorTreeList.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "platform/grid/TreeListNode.h"

TEST_F(DbUpdatesTest, ProjectLinksOpenOnlyWebAddressesAndPositiveIssueNumbers)
{
    db.exec("UPDATE settings SET s_inha = 'http://tracker.example/issues/' WHERE s_vari = 'DBUpdates.IssueUrlPrefix'");
    OpenForm();
    const struct
    {
        const char* projekt;
        QStringList links;
    } cases[] = {
        {"123;456", {"https://tracker.example/issues/123", "https://tracker.example/issues/456"}},
        {"https://host.example/p?q=1", {"https://host.example/p?q=1"}},
        {"httpd.sh", {}},
        {"file:///etc/passwd", {}},
        {"0;-5;abc", {}},
        {"http:relative", {}},
        {" 77 ", {"https://tracker.example/issues/77"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(form->ProjectLinks(c.projekt), c.links) << c.projekt;
}

TEST_F(DbUpdatesTest, CILinkEncodesTheIdWithTheColonEscaped)
{
    db.exec("UPDATE settings SET s_inha = 'https://ci.example/sources/dbupdates/edit/?q=' WHERE s_vari = 'DBUpdates.CIUrl'");
    OpenForm();
    EXPECT_EQ(form->CIUpdateLink("A:1"), "https://ci.example/sources/dbupdates/edit/?q=A%3A1");
    EXPECT_EQ(form->CIUpdateLink("a b&c"), "https://ci.example/sources/dbupdates/edit/?q=a%20b%26c");
}

TEST_F(DbUpdatesTest, CustomerMaskMatchesWithoutCaseAndPercentAsWildcard)
{
    const struct
    {
        const char* mask;
        const char* customer;
        bool match;
    } cases[] = {{"ACME", "acme", true}, {"AC%", "Acme GmbH", true}, {"ACME", "ACMEX", false},
                 {"A.ME", "ACME", false}, {"%", "", true},          {"B%", "ACME", false}};
    for (const auto& c : cases)
        EXPECT_EQ(TFormDBUpdates::CustomerMatches(c.mask, c.customer), c.match) << c.mask << " / " << c.customer;
}

