// The document-store settings window through its entry point: the seal tab's preview and
// the password gate before saving, the base tree's protection, the missing-node copy and
// the archive path question.
#include "tests/system/SystemFixture.h"

#include "Komponenten/Controls/QorGridView.h"
#include "System/LExportsHalvek.h"
#include "System/UDokuImages.Form.h"
#include "outside/Fendril280/UDokument.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "rtl/UQorRtl.Dialogs.h"

#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

class DokuImagesWindowTest : public SystemTest
{
protected:
    void SetUp() override
    {
        SystemTest::SetUp();
        CurrentRights().DoAdmin(false, false);
        QImage img(64, 32, QImage::Format_RGB32);
        img.fill(Qt::blue);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        img.save(&buffer, "PNG");
        db.exec("INSERT INTO dokutrees (dtl_description) VALUES ('Grundbaum')");
        db.exec("INSERT INTO dokutreenodes (dtn_dtl_id, dtn_nodeid, dtn_position, dtn_caption, dtn_image) "
                "SELECT dtl_id, 1, 1, 'Dokumente', 1 FROM dokutrees");
        db.exec("INSERT INTO dokutreenodes (dtn_dtl_id, dtn_nodeid, dtn_parentid, dtn_position, dtn_caption, dtn_image) "
                "SELECT dtn_dtl_id, 2, dtn_id, 1, 'Eingang', 2 FROM dokutreenodes");
        db.exec("INSERT INTO dokutrees (dtl_description, dtl_tablename) VALUES ('Aufträge', 'auftrag')");
    }

    int addSeal(const QString& file, const QString& password)
    {
        return db.scalar(QString("INSERT INTO picndoku (pd_tablename, pd_dbrid, pd_dokumentfile, pd_dokident, pd_path, pd_blob) "
                                 "VALUES ('dokseals', 0, '%1', %2, 'Stempel', lo_from_bytea(0, decode('%3', 'hex'))) RETURNING pd_id")
                             .arg(file, password.isEmpty() ? QString("NULL") : "'" + password + "'",
                                  QString::fromLatin1(png.toHex())))
            .toInt();
    }

    TFormDokuImages* open()
    {
        auto* form = qobject_cast<TFormDokuImages*>(LExportsHalvek::RunEntry("DOKSEALPICTURES", {}));
        EXPECT_NE(form, nullptr);
        return form;
    }

    QByteArray png;
};

TEST_F(DokuImagesWindowTest, SealPreviewAndPasswordGate)
{
    addSeal("../victim.txt", "geheim");
    TFormDokuImages* form = open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "Einstellungen DMS");
    EXPECT_TRUE(form->ToolButton1->isEnabled());
    EXPECT_EQ(form->lbImageSize->text(), QString("64 x 32     %1 Bytes").arg(png.size()));
    ASSERT_FALSE(form->Image1->pixmap().isNull());

    // Wrong, right, empty (cancelled) answers for a user; the file dialog only after the right one.
    struct Case
    {
        const char* typed;
        int answer;
        bool fileDialog;
    } const cases[]{{"falsch", mrOk, false}, {"geheim", mrOk, true}, {"", mrCancel, false}};
    for (const Case& c : cases) {
        answers.shown.clear();
        int fileDialogs = 0;
        RtlDialog::FRaiseSaveDialog = [&](QObject*, const QString&, const QString&, const QString&, const QString&,
                                         const QString&, const QString&, bool) {
            ++fileDialogs;
            return false;
        };
        answers.whileShown = [&](const TShownDialog& d) {
            if (auto* edit = d.Dialog ? d.Dialog->findChild<QLineEdit*>("edPassword") : nullptr) {
                EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
                edit->setText(c.typed);
            }
        };
        answers.Then(c.answer);
        errors.clear();
        form->miSaveSealImage->trigger();
        ASSERT_GE(answers.shown.size(), 1) << c.typed;
        EXPECT_EQ(answers.shown[0].Text, "Passwort:");
        EXPECT_EQ(fileDialogs, c.fileDialog ? 1 : 0) << c.typed;
        EXPECT_EQ(answers.shown.size(), 1);
        EXPECT_EQ(errors.size(), c.fileDialog ? 0 : 1) << c.typed; // the access error
    }
    answers.whileShown = nullptr;

    // An administrator is not asked.
    ASSERT_TRUE(CurrentRights().DoAdmin(true, false));
    answers.shown.clear();
    int fileDialogs = 0;
    RtlDialog::FRaiseSaveDialog = [&](QObject*, const QString&, const QString& name, const QString&, const QString&,
                                     const QString&, const QString&, bool) {
        ++fileDialogs;
        EXPECT_EQ(name, "../victim.txt");
        return false;
    };
    form->miSaveSealImage->trigger();
    EXPECT_TRUE(answers.shown.isEmpty());
    EXPECT_EQ(fileDialogs, 1);
    RtlDialog::FRaiseSaveDialog = nullptr;
    delete form;
}

TEST_F(DokuImagesWindowTest, BaseTreeProtectedAndMissingNodesCopied)
{
    TFormDokuImages* form = open();
    ASSERT_NE(form, nullptr);
    form->PageControl->setCurrentIndex(4);
    ASSERT_TRUE(form->sqlDokuTrees->FGetActive());
    form->sqlDokuTrees->First();
    EXPECT_TRUE(form->sqlDokuTrees->AsVariant("dtl_tablename").isNull()); // the base tree first
    EXPECT_FALSE(form->btCopyMissing->isEnabled());

    // Editing the base tree: the critical error, nothing changes.
    answers.Then(mrOk);
    try {
        form->sqlDokuTrees->Edit();
        ADD_FAILURE() << "the base tree went into edit";
    } catch (const EAbort&) {
    }
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].Text, "Die Grundtabelle darf nicht gelöscht oder umbenannt werden.");

    // The table tree gets the two base nodes, then none.
    form->sqlDokuTrees->Next();
    EXPECT_TRUE(form->btCopyMissing->isEnabled());
    answers.Then(mrOk).Then(mrOk);
    form->btCopyMissing->click();
    form->btCopyMissing->click();
    ASSERT_EQ(answers.shown.size(), 3);
    EXPECT_EQ(answers.shown[1].Text, "2 Knoten hinzugefügt.");
    EXPECT_EQ(answers.shown[2].Text, "0 Knoten hinzugefügt.");
    EXPECT_EQ(form->sqlDokuItems->RecordCount(), 2);
    EXPECT_EQ(db.count("SELECT 1 FROM dokutreenodes c JOIN dokutreenodes p ON p.dtn_id = c.dtn_parentid "
                       "JOIN dokutrees t ON t.dtl_id = c.dtn_dtl_id AND t.dtl_tablename = 'auftrag' "
                       "WHERE c.dtn_nodeid = 2 AND p.dtn_nodeid = 1 AND p.dtn_dtl_id = c.dtn_dtl_id"),
              1);
    delete form;
}

TEST_F(DokuImagesWindowTest, ArchivePathChangeAsksOnlyWhenDocumentsLieThere)
{
    db.exec("INSERT INTO dokuarchiv (da_name, da_path) VALUES ('A', '/a'), ('B', '/b')");
    db.exec("INSERT INTO picndoku (pd_tablename, pd_dbrid, pd_dmsremotearchiv) VALUES ('x', 1, 'A')");
    TFormDokuImages* form = open();
    ASSERT_NE(form, nullptr);
    form->PageControl->setCurrentIndex(2);
    const struct
    {
        const char* archive;
        int answer; // 0: no question
        const char* stored;
    } cases[]{{"B", 0, "/neu"}, {"A", mrNo, "/a"}, {"A", mrYes, "/neu"}};
    for (const auto& c : cases) {
        answers.shown.clear();
        if (c.answer)
            answers.Then(c.answer);
        ASSERT_TRUE(form->sqlArchiv->Locate("da_name", c.archive));
        form->sqlArchiv->Edit();
        form->sqlArchiv->SetValue("da_path", "/neu");
        try {
            form->sqlArchiv->Post();
        } catch (const EAbort&) {
            form->sqlArchiv->Cancel();
        }
        EXPECT_EQ(answers.shown.size(), c.answer ? 1 : 0) << c.archive;
        if (c.answer)
            EXPECT_EQ(answers.shown[0].Text, "DMS-Pfad wirklich verschieben/ändern?");
        EXPECT_EQ(db.scalar(QString("SELECT da_path FROM dokuarchiv WHERE da_name = '%1'").arg(c.archive)).toString(),
                  c.stored);
        db.exec("UPDATE dokuarchiv SET da_path = '/a' WHERE da_name = 'A'");
    }
    delete form;
}
