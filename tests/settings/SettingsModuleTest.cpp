// The settings dialog started through the module file: the pages' frames are part of the
// module once it is loaded, and the document-store page's "Weitere Einstellungen" starts an
// entry point this module does not hold yet.
#include "tests/settings/SettingsFixture.h"

#include "outside/Gorvath280/TavrinCommon.Modules.h"
#include "outside/Jeskor280/UCameraFrames.h"
#include "platform/grid/TreeList.h"
#include "platform/grid/TreeListNode.h"

#include <QFile>
#include <QApplication>
#include <QPushButton>

namespace {

// Secret store that refuses every write with the error text "none" and answers a read with an
// empty string, so no camera password can be kept while these tests run.
class TNoSecrets : public ICameraSecretStore
{
public:
    bool Write(const QString&, const QString&, QString& error) override
    {
        error = QStringLiteral("none");
        return false;
    }
    QString Read(const QString&) override { return {}; }
};

} // namespace

class SettingsModule : public SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // `TCameraFrame` holds the store file and the secret store as static state shared by all
        // frames. Both are redirected before any form is built and put back in `TearDown`.
        TCameraFrame::SetStoreFile(store.filePath(QStringLiteral("Cameras.ini")));
        TCameraFrame::SetSecretStore(std::make_unique<TNoSecrets>());
        QFile file(QStringLiteral(QOR_SOURCE_DIR "/db/demo/260_settingsdyn.sql"));
        // A fatal assertion: if the demo rows cannot be opened, `SetUp` ends here instead of
        // running an empty script.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        db.exec(QString::fromUtf8(file.readAll()));
    }
    void TearDown() override
    {
        TCameraFrame::SetSecretStore(nullptr);
        TCameraFrame::SetStoreFile({});
        SettingsTest::TearDown();
    }

    // Walks the tree from its first node with `GetNext` and compares column 2 with the wanted id.
    // The result is false if the form has no `mTree`, if no row carries the id, or if the tree
    // refuses the focus.
    static bool Select(QWidget* form, int itemId)
    {
        auto* tree = form->findChild<TTreeList*>(QStringLiteral("mTree"));
        if (!tree)
            return false;
        for (TTreeListNode* n = tree->FirstNode(); n; n = n->GetNext()) {
            if (n->Values(2).toInt() == itemId)
                return tree->SetFocusedNode(n);
        }
        return false;
    }
};

TEST_F(SettingsModule, PagesFromTheModuleAndTheDocumentsSettingsEntry)
{
    QWidget* form = TavrinCommon::StartLibraryProc(QStringLiteral("Halvek.M"), QStringLiteral("EINSTELLUNGENDYN"));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(QString::fromLatin1(form->metaObject()->className()), QStringLiteral("TFormEinstellungenDyn"));

    ASSERT_TRUE(Select(form, 40));
    EXPECT_NE(form->findChild<QWidget*>(QStringLiteral("FramePageHelp")), nullptr);
    ASSERT_TRUE(Select(form, 30));
    QWidget* dms = form->findChild<QWidget*>(QStringLiteral("FramePageDMS"));
    ASSERT_NE(dms, nullptr);
    auto* more = dms->findChild<QPushButton*>(QStringLiteral("BtEinstellungen"));
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->text(), QStringLiteral("Weitere Einstellungen"));
    // The button opens the document-store settings window of the module.
    more->click();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    QWidget* settings = nullptr;
    // The click hands back no pointer, so the window is searched among the top-level widgets by
    // class name; this way the test needs no header of that form.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (QString::fromLatin1(w->metaObject()->className()) == QStringLiteral("TFormDokuImages"))
            settings = w;
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->windowTitle(), QStringLiteral("Einstellungen DMS"));
    // The test deletes both windows itself. The settings window goes first, because deleting the
    // form would also delete it if it were a child, leaving this pointer dangling.
    delete settings;
    delete form;
}
