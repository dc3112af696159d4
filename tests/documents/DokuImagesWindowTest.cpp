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

#include "Komponenten/USysModule.h"

#include <QBuffer>
#include <QComboBox>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

// Drives the settings window against a real test database: each test seeds rows, opens the form
// through open(), acts on its datasets, buttons and grids, and then checks the widgets, the tables
// or both. SetUp leaves one base tree (no table name) with a two-node chain and an empty tree for
// 'auftrag', and the tests rely on exactly that stock. Message boxes and prompts are scripted:
// answers.Then() queues a reply before the action, answers.whileShown types into the open dialog,
// and answers.shown is read afterwards. Extra rows go in before open(), and the test that opened
// the form also destroys it.
class DokuImagesWindowTest : public SystemTest
{
protected:
    void SetUp() override
    {
        // The base class comes first because everything below already needs the rights object and
        // the database connection.
        SystemTest::SetUp();
        // Tests start without administrator rights, since an administrator is not asked for the
        // seal password and the gate could not be seen.
        CurrentRights().DoAdmin(false, false);
        QImage img(64, 32, QImage::Format_RGB32);
        img.fill(Qt::blue);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        img.save(&buffer, "PNG");
        // dtl_tablename stays NULL, and that is what marks this row as the base tree in the
        // queries below.
        db.exec("INSERT INTO dokutrees (dtl_description) VALUES ('Grundbaum')");
        // The tree id comes from a SELECT over the whole table, so this has to run while the base
        // tree is the sole row; a second tree would get a root node too.
        db.exec("INSERT INTO dokutreenodes (dtn_dtl_id, dtn_nodeid, dtn_position, dtn_caption, dtn_image) "
                "SELECT dtl_id, 1, 1, 'Dokumente', 1 FROM dokutrees");
        // Again one source row gives one new row: the root's dtn_id becomes the parent of node 2.
        // dtn_parentid refers to dtn_id, not to dtn_nodeid.
        db.exec("INSERT INTO dokutreenodes (dtn_dtl_id, dtn_nodeid, dtn_parentid, dtn_position, dtn_caption, dtn_image) "
                "SELECT dtn_dtl_id, 2, dtn_id, 1, 'Eingang', 2 FROM dokutreenodes");
        // Inserted last so that the two statements above do not reach it. It has no nodes, which
        // the copy and first-root tests depend on.
        db.exec("INSERT INTO dokutrees (dtl_description, dtl_tablename) VALUES ('Aufträge', 'auftrag')");
    }

    // Stores the fixture's PNG as a seal and returns its pd_id. An empty password becomes SQL NULL
    // rather than an empty text. The picture travels as hex text, is decoded by the server and put
    // in a large object, whose id lands in pd_blob.
    int addSeal(const QString& file, const QString& password)
    {
        return db.scalar(QString("INSERT INTO picndoku (pd_tablename, pd_dbrid, pd_dokumentfile, pd_dokident, pd_path, pd_blob) "
                                 "VALUES ('dokseals', 0, '%1', %2, 'Stempel', lo_from_bytea(0, decode('%3', 'hex'))) RETURNING pd_id")
                             .arg(file, password.isEmpty() ? QString("NULL") : "'" + password + "'",
                                  QString::fromLatin1(png.toHex())))
            .toInt();
    }

    // Opens the window the way the program does. ASSERT_* cannot be used in a function that
    // returns a value, so a failed cast is reported here and still returns null; callers have to
    // check before using the form. They also take over its deletion.
    TFormDokuImages* open()
    {
        auto* form = qobject_cast<TFormDokuImages*>(LExportsHalvek::RunEntry("DOKSEALPICTURES", {}));
        EXPECT_NE(form, nullptr);
        return form;
    }

    // The encoded file bytes, not the pixels; filled in SetUp, stored by addSeal() and used for
    // the expected size text.
    QByteArray png;
};

TEST_F(DokuImagesWindowTest, SealPreviewAndPasswordGate)
{
    addSeal("../victim.txt", "geheim");
    TFormDokuImages* form = open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "Einstellungen DMS");
    EXPECT_TRUE(form->ToolButton1->isEnabled());
    // The byte count is that of the stored PNG. The decoded picture would be 64 x 32 x 4 = 8192
    // bytes.
    EXPECT_EQ(form->lbImageSize->text(), QString("64 x 32     %1 Bytes").arg(png.size()));
    ASSERT_FALSE(form->Image1->pixmap().isNull());
    // The password column shows stars only.
    const TGridColumn* password = form->GridDokImages->ColumnByFieldName("pd_dokident");
    ASSERT_NE(password, nullptr);
    // Six letters in, six stars out. The cell text and the cell editor are masked by separate
    // settings, so both are checked.
    EXPECT_EQ(form->GridDokImages->DisplayText(*password, 0, QVariant("geheim")), "******");
    EXPECT_EQ(password->Editor.Properties.value("PasswordChar").toString(), "*");

    // Wrong, right, empty (cancelled) answers for a user; the file dialog only after the right one.
    struct Case
    {
        const char* typed;
        int answer;
        bool fileDialog;
    } const cases[]{{"falsch", mrOk, false}, {"geheim", mrOk, true}, {"", mrCancel, false}};
    // "falsch" confirmed gives one error and no file dialog, "geheim" gives the file dialog and no
    // error, and the cancelled prompt ends like a wrong password, with one error.
    for (const Case& c : cases) {
        answers.shown.clear();
        int fileDialogs = 0;
        // Takes the place of the real save dialog and just counts. Returning false means no file
        // was chosen, so nothing is written to disk. The lambda refers to this round's counter and
        // is replaced in the next round.
        RtlDialog::FRaiseSaveDialog = [&](QObject*, const QString&, const QString&, const QString&, const QString&,
                                         const QString&, const QString&, bool) {
            ++fileDialogs;
            return false;
        };
        // Runs while the prompt is open, which is the only moment its edit can be filled. Dialogs
        // without an edPassword field are left alone.
        answers.whileShown = [&](const TShownDialog& d) {
            if (auto* edit = d.Dialog ? d.Dialog->findChild<QLineEdit*>("edPassword") : nullptr) {
                EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
                edit->setText(c.typed);
            }
        };
        answers.Then(c.answer);
        errors.clear();
        form->miSaveSealImage->trigger();
        // Has to be fatal, because the next line reads the first entry.
        ASSERT_GE(answers.shown.size(), 1) << c.typed;
        EXPECT_EQ(answers.shown[0].Text, "Passwort:");
        EXPECT_EQ(fileDialogs, c.fileDialog ? 1 : 0) << c.typed;
        EXPECT_EQ(answers.shown.size(), 1);
        EXPECT_EQ(errors.size(), c.fileDialog ? 0 : 1) << c.typed; // the access error
    }
    // The lambda refers to the loop variable, which no longer exists here.
    answers.whileShown = nullptr;

    // An administrator is not asked.
    ASSERT_TRUE(CurrentRights().DoAdmin(true, false));
    answers.shown.clear();
    int fileDialogs = 0;
    // The earlier hook points at a counter that ended with the loop, so a new one is set before
    // the menu item is triggered again.
    RtlDialog::FRaiseSaveDialog = [&](QObject*, const QString&, const QString& name, const QString&, const QString&,
                                     const QString&, const QString&, bool) {
        ++fileDialogs;
        EXPECT_EQ(name, "../victim.txt");
        return false;
    };
    form->miSaveSealImage->trigger();
    EXPECT_TRUE(answers.shown.isEmpty());
    EXPECT_EQ(fileDialogs, 1);
    // The hook outlives this test while the lambda refers to its locals, so it must not stay set.
    RtlDialog::FRaiseSaveDialog = nullptr;
    delete form;
}

// Checks the row colour on the painted grid itself, once with a seal inserted by TAVRIN and once
// after that mark is gone.
TEST_F(DokuImagesWindowTest, SealsOfTavrinArePaintedSkyBlue)
{
    addSeal("eigen.png", "");
    const int tavrin = addSeal("tavrin.png", "");
    db.exec(QString("UPDATE picndoku SET insert_by = 'TAVRIN', pd_path = 'zz' WHERE pd_id = %1").arg(tavrin));
    std::unique_ptr<TFormDokuImages> form(open());
    ASSERT_NE(form, nullptr);
    form->resize(900, 600);
    form->show();
    // Counts the pixel lines whose middle pixel has exactly the highlight colour. Just one column
    // is sampled and text may cover it, so the caller tests for more than zero and not for an
    // exact height.
    const auto skyBlueRows = [&] {
        const QImage image = form->GridDokImages->grab().toImage();
        int rows = 0;
        for (int y = 0; y < image.height(); ++y)
            rows += image.pixelColor(image.width() / 2, y) == QColor(166, 202, 240) ? 1 : 0;
        return rows;
    };
    EXPECT_GT(skyBlueRows(), 0);
    // Without the maker's seal nothing is sky blue.
    db.exec(QString("UPDATE picndoku SET insert_by = 'someone' WHERE pd_id = %1").arg(tavrin));
    // The UPDATE went past the form's dataset. Calling the tab handler makes the form read the
    // seals again; without it the old colour would still be painted.
    form->PageControlChange();
    EXPECT_EQ(skyBlueRows(), 0);
}

TEST_F(DokuImagesWindowTest, BaseTreeProtectedAndMissingNodesCopied)
{
    TFormDokuImages* form = open();
    ASSERT_NE(form, nullptr);
    // Index 4 is the tab with the trees, and switching to it has to leave their dataset open.
    form->PageControl->setCurrentIndex(4);
    ASSERT_TRUE(form->sqlDokuTrees->FGetActive());
    form->sqlDokuTrees->First();
    EXPECT_TRUE(form->sqlDokuTrees->AsVariant("dtl_tablename").isNull()); // the base tree first
    EXPECT_FALSE(form->btCopyMissing->isEnabled());

    // Editing the base tree: the critical error, nothing changes.
    answers.Then(mrOk);
    // Edit() must leave by EAbort. Arriving at the next line means the edit was allowed, and an
    // exception of another type is not caught here, so it fails the test as well.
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
    // One reply for each click, queued beforehand because each click ends in a message box that
    // waits for an answer.
    answers.Then(mrOk).Then(mrOk);
    form->btCopyMissing->click();
    form->btCopyMissing->click();
    // The list was not cleared since the refused edit: entry 0 is that error, entries 1 and 2
    // belong to the two clicks.
    ASSERT_EQ(answers.shown.size(), 3);
    EXPECT_EQ(answers.shown[1].Text, "2 Knoten hinzugefügt.");
    EXPECT_EQ(answers.shown[2].Text, "0 Knoten hinzugefügt.");
    EXPECT_EQ(form->sqlDokuItems->RecordCount(), 2);
    // The copied node 2 must hang under the copied node 1. A parent id taken over unchanged would
    // still point into the base tree, and the comparison of the two dtn_dtl_id values would drop
    // the row.
    EXPECT_EQ(db.count("SELECT 1 FROM dokutreenodes c JOIN dokutreenodes p ON p.dtn_id = c.dtn_parentid "
                       "JOIN dokutrees t ON t.dtl_id = c.dtn_dtl_id AND t.dtl_tablename = 'auftrag' "
                       "WHERE c.dtn_nodeid = 2 AND p.dtn_nodeid = 1 AND p.dtn_dtl_id = c.dtn_dtl_id"),
              1);
    delete form;
}

TEST_F(DokuImagesWindowTest, ArchivePathChangeAsksOnlyWhenDocumentsLieThere)
{
    db.exec("INSERT INTO dokuarchiv (da_name, da_path) VALUES ('A', '/a'), ('B', '/b')");
    // The document names its archive by da_name, so 'A' is in use and 'B' is not.
    db.exec("INSERT INTO picndoku (pd_tablename, pd_dbrid, pd_dmsremotearchiv) VALUES ('x', 1, 'A')");
    TFormDokuImages* form = open();
    ASSERT_NE(form, nullptr);
    form->PageControl->setCurrentIndex(2);
    // B is empty and takes the new path without a question. A asks: No keeps "/a", Yes stores
    // "/neu".
    const struct
    {
        const char* archive;
        int answer; // 0: no question
        const char* stored;
    } cases[]{{"B", 0, "/neu"}, {"A", mrNo, "/a"}, {"A", mrYes, "/neu"}};
    for (const auto& c : cases) {
        answers.shown.clear();
        // Nothing is queued for 0, as no dialog is expected then.
        if (c.answer)
            answers.Then(c.answer);
        ASSERT_TRUE(form->sqlArchiv->Locate("da_name", c.archive));
        form->sqlArchiv->Edit();
        form->sqlArchiv->SetValue("da_path", "/neu");
        try {
            // Answering No makes Post() end in EAbort with the row still being edited, so Cancel()
            // is needed before the next round can move to another row.
            form->sqlArchiv->Post();
        } catch (const EAbort&) {
            form->sqlArchiv->Cancel();
        }
        EXPECT_EQ(answers.shown.size(), c.answer ? 1 : 0) << c.archive;
        if (c.answer)
            EXPECT_EQ(answers.shown[0].Text, "DMS-Pfad wirklich verschieben/ändern?");
        // Read from the table, because the dataset could still show a value that was never stored.
        EXPECT_EQ(db.scalar(QString("SELECT da_path FROM dokuarchiv WHERE da_name = '%1'").arg(c.archive)).toString(),
                  c.stored);
        db.exec("UPDATE dokuarchiv SET da_path = '/a' WHERE da_name = 'A'");
    }
    delete form;
}

// Each row plays the whole dialogue: the table is asked first, then the name, then possibly an
// error box. Rows share one form and one database and build on each other, so their order matters:
// the last row copies the 'lieferung' tree that the row before it created.
TEST_F(DokuImagesWindowTest, CopyingATreeAsksTableAndNameAndCopiesEveryNode)
{
    // Table and name typed (null: the dialog is cancelled), the name proposed, the trees
    // and errors afterwards.
    const struct
    {
        const char* source; // dtl_tablename of the selected tree; "" for the base tree
        const char* table;
        const char* name;
        // The text already standing in the name prompt; null when that prompt is never reached.
        const char* proposed;
        // Null when no error box is expected.
        const char* error;
        int copied; // nodes of the new tree; -1: no new tree
    } cases[]{
        {"", "lieferung", nullptr, "Grundbaum", nullptr, -1},           // name cancelled
        {"", nullptr, nullptr, nullptr, nullptr, -1},                      // table cancelled
        {"", "rechnung", "  ", "Grundbaum", "Kein Name angegeben.", -1},  // no alias: the tree's name proposed
        {"", "  ", "Leer", "Grundbaum", "Keine Tabelle angegeben.", -1},
        {"", " lieferung ", " Lieferbaum ", "Grundbaum", nullptr, 2},
        {"lieferung", "bestellung", "Bestellbaum", "Lieferbaum", nullptr, 2}, // from a table tree
    };
    TFormDokuImages* form = open();
    ASSERT_NE(form, nullptr);
    form->PageControl->setCurrentIndex(4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table ? c.table : "<cancel>");
        const int treesBefore = db.count("SELECT 1 FROM dokutrees");
        // First() is called for its effect and the comma operator supplies the true that the
        // assertion needs.
        ASSERT_TRUE(*c.source ? form->sqlDokuTrees->Locate("dtl_tablename", c.source) : (form->sqlDokuTrees->First(), true));
        answers.shown.clear();
        // Texts for the prompts in the order they open; a prompt to be cancelled gets none.
        QStringList typed;
        if (c.table)
            typed << c.table;
        if (c.name)
            typed << c.name;
        QStringList shownValues;
        // Notes the text a prompt opens with before overwriting it. For the first row this gives
        // "" and "Grundbaum" although a single text is typed, so the proposal is checked even when
        // the name is cancelled.
        answers.whileShown = [&](const TShownDialog& d) {
            auto* edit = d.Dialog ? d.Dialog->findChild<QLineEdit*>("edValue") : nullptr;
            if (!edit)
                return;
            shownValues << edit->text();
            if (!typed.isEmpty())
                edit->setText(typed.takeFirst());
        };
        // A cancelled table prompt must end the dialogue, so replies for the name and the error
        // follow only where those dialogs are expected.
        answers.Then(c.table ? mrOk : mrCancel);
        if (c.table)
            answers.Then(c.name ? mrOk : mrCancel);
        if (c.error)
            answers.Then(mrOk);
        errors.clear();
        // The click may end in EAbort or return normally; the checks below decide, not the way it
        // ended.
        try {
            form->btCopyTree->click();
        } catch (const EAbort&) {
        }
        answers.whileShown = nullptr;
        // A reply left over would mean that an expected dialog did not open.
        EXPECT_TRUE(answers.ScriptDone());
        if (c.proposed) {
            ASSERT_EQ(shownValues.size(), 2);
            EXPECT_EQ(shownValues[0], "");
            EXPECT_EQ(shownValues[1], c.proposed);
        }
        if (c.error) {
            // Table prompt, name prompt, error: a blank table is also reported only after the name
            // has been asked.
            ASSERT_EQ(answers.shown.size(), 3);
            EXPECT_EQ(answers.shown[2].Text, c.error);
        }
        if (c.copied < 0) {
            EXPECT_EQ(db.count("SELECT 1 FROM dokutrees"), treesBefore);
            continue;
        }
        EXPECT_EQ(db.count("SELECT 1 FROM dokutrees"), treesBefore + 1);
        // " lieferung " has to be stored as "lieferung", and the name is trimmed in the same way.
        const QString table = QString(c.table).trimmed();
        EXPECT_EQ(db.scalar("SELECT dtl_description FROM dokutrees WHERE dtl_tablename = '" + table + "'").toString(),
                  QString(c.name).trimmed());
        EXPECT_EQ(db.count("SELECT 1 FROM dokutreenodes n JOIN dokutrees t ON t.dtl_id = n.dtn_dtl_id "
                           "WHERE t.dtl_tablename = '" + table + "'"),
                  c.copied);
        // The new tree is current and its nodes are shown.
        EXPECT_EQ(form->sqlDokuTrees->AsString("dtl_tablename"), table);
        EXPECT_EQ(form->sqlDokuItems->RecordCount(), c.copied);
    }
    // The copy of the base tree keeps its chain: node 2 under node 1 of the same tree.
    EXPECT_EQ(db.count("SELECT 1 FROM dokutreenodes c JOIN dokutreenodes p ON p.dtn_id = c.dtn_parentid "
                       "JOIN dokutrees t ON t.dtl_id = c.dtn_dtl_id AND t.dtl_tablename = 'lieferung' "
                       "WHERE c.dtn_nodeid = 2 AND p.dtn_nodeid = 1 AND p.dtn_dtl_id = c.dtn_dtl_id AND c.dtn_caption = 'Eingang'"),
              1);
    delete form;
}

// The test sets neither the parent nor the tree of the new row. Both have to come from the records
// that are current when Append() is called.
TEST_F(DokuImagesWindowTest, ANewNodeBecomesAChildOfTheCurrentNode)
{
    TFormDokuImages* form = open();
    ASSERT_NE(form, nullptr);
    form->PageControl->setCurrentIndex(4);
    form->sqlDokuTrees->First(); // the base tree with its two nodes
    ASSERT_EQ(form->sqlDokuItems->RecordCount(), 2);
    const int base = form->sqlDokuTrees->AsInteger("dtl_id");
    // The node number alone identifies the row here, because 'auftrag' has no nodes yet.
    const int eingang = db.scalar("SELECT dtn_id FROM dokutreenodes WHERE dtn_nodeid = 2").toInt();
    // Makes 'Eingang' the current node, and so the parent the new one must get.
    ASSERT_TRUE(form->sqlDokuItems->Locate("dtn_id", eingang));
    form->sqlDokuItems->Append();
    form->sqlDokuItems->SetValue("dtn_nodeid", 7);
    form->sqlDokuItems->SetValue("dtn_caption", "Neu");
    form->sqlDokuItems->SetValue("dtn_image", 3);
    form->sqlDokuItems->Post();
    EXPECT_EQ(db.count(QString("SELECT 1 FROM dokutreenodes WHERE dtn_nodeid = 7 AND dtn_caption = 'Neu' "
                               "AND dtn_parentid = %1 AND dtn_dtl_id = %2").arg(eingang).arg(base)),
              1);

    // In an empty tree the first node is a root.
    form->sqlDokuTrees->DataSetOf()->Last();
    ASSERT_EQ(form->sqlDokuTrees->AsString("dtl_tablename"), "auftrag");
    ASSERT_EQ(form->sqlDokuItems->RecordCount(), 0);
    // With no current node there is nothing to hang the new one under, so its parent must stay
    // NULL.
    form->sqlDokuItems->Append();
    form->sqlDokuItems->SetValue("dtn_nodeid", 1);
    form->sqlDokuItems->SetValue("dtn_caption", "Wurzel");
    form->sqlDokuItems->SetValue("dtn_image", 1);
    form->sqlDokuItems->Post();
    EXPECT_EQ(db.count("SELECT 1 FROM dokutreenodes n JOIN dokutrees t ON t.dtl_id = n.dtn_dtl_id "
                       "WHERE t.dtl_tablename = 'auftrag' AND n.dtn_caption = 'Wurzel' AND n.dtn_parentid IS NULL"),
              1);
    delete form;
}

TEST_F(DokuImagesWindowTest, NodeTreeShowsImagesComparesAndMovesNodesOnlyInside)
{
    // The system module may already exist. It is created just when absent, and then this test also
    // has to finalize it.
    const bool ownSys = !DMSys;
    if (ownSys)
        TDMSys::ModulInitialize(nullptr);
    // A destructor does the clean-up so that it also runs when a failed ASSERT returns early. It
    // is declared before the form and therefore destroyed after it, which keeps the image list
    // alive as long as the window.
    struct Finish
    {
        bool own;
        ~Finish()
        {
            if (own)
                TDMSys::ModulFinalize();
        }
    } finish{ownSys};
    // More than three images are needed because the picker part below chooses index 3.
    ASSERT_TRUE(DMSys && DMSys->ImageListHot && DMSys->ImageListHot->Count() > 3);

    std::unique_ptr<TFormDokuImages> form(open());
    ASSERT_NE(form, nullptr);
    form->PageControl->setCurrentIndex(4);
    form->sqlDokuTrees->First();
    TDokuNodeTree* tree = form->treeDokuItems;
    TDataSet* nodes = form->sqlDokuItems->DataSetOf();
    // Walks all nodes, children included, and gives null if the number is absent. Looking the node
    // up at each use avoids keeping a pointer across a reload.
    const auto node = [&](int nodeId) -> TTreeListNode* {
        for (TTreeListNode* n = tree->FirstNode(); n; n = n->GetNext())
            if (tree->NodeFieldValue(n, *nodes->FieldByName("dtn_nodeid")).toInt() == nodeId)
                return n;
        return nullptr;
    };
    // Reads the stored parent of a base tree node as a node number, with 0 for a root. A node that
    // is not found would also read as 0.
    const auto parentOf = [&](int nodeId) {
        return db.scalar(QString("SELECT coalesce(p.dtn_nodeid, 0) FROM dokutreenodes n LEFT JOIN dokutreenodes p "
                                 "ON p.dtn_id = n.dtn_parentid JOIN dokutrees t ON t.dtl_id = n.dtn_dtl_id "
                                 "WHERE t.dtl_tablename IS NULL AND n.dtn_nodeid = %1").arg(nodeId))
            .toInt();
    };

    // The base tree: node 2 under node 1, each with its image; nothing is compared.
    ASSERT_EQ(tree->AbsoluteCount(), 2);
    // Count() covers the top level alone, AbsoluteCount() the whole tree: one root, two nodes.
    ASSERT_EQ(tree->Count(), 1);
    EXPECT_EQ(tree->Items(0), node(1));
    EXPECT_EQ(node(2)->Parent(), node(1));
    EXPECT_EQ(node(1)->ImageIndex, 1);
    EXPECT_EQ(node(2)->ImageIndex, 2);
    EXPECT_FALSE(tree->CompareOn);
    const int orgCaption = tree->ColumnIndex(tree->ColumnByFieldName("org_caption"));
    const int caption = tree->ColumnIndex(tree->ColumnByFieldName("dtn_caption"));
    // An invalid colour means that the cell is not highlighted.
    EXPECT_FALSE(tree->CompareColour(node(2), orgCaption).isValid());
    EXPECT_FALSE(form->dtn_parentid_hint->isVisibleTo(form.get())); // dtn_parentid starts hidden

    // Moving: never below itself; to the root and back.
    EXPECT_FALSE(tree->MoveNode(node(1), node(2)));
    EXPECT_FALSE(tree->MoveNode(node(1), node(1)));
    EXPECT_EQ(parentOf(1), 0);
    // A null target stands for the top level. The move is in the database at once, without a
    // Post() by the test, and the tree then has two roots.
    EXPECT_TRUE(tree->MoveNode(node(2), nullptr));
    EXPECT_EQ(parentOf(2), 0);
    EXPECT_EQ(tree->Count(), 2);
    EXPECT_TRUE(tree->MoveNode(node(2), node(1)));
    EXPECT_EQ(parentOf(2), 1);
    // A drop that does not come from the tree itself is refused: node 2 pressed, then a
    // drop from elsewhere on the empty area would make it a root.
    const QPoint onNode = tree->CellRect(node(2), caption).center();
    // The press picks node 2 as the one to be dragged. Without it the drop below would have
    // nothing to move and the test would prove little.
    QMouseEvent press(QEvent::MouseButtonPress, onNode, tree->viewport()->mapToGlobal(onNode), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree->viewport(), &press);
    ASSERT_EQ(tree->NodeAt(onNode), node(2));
    const QPoint empty(5, tree->viewport()->height() - 3);
    ASSERT_EQ(tree->NodeAt(empty), nullptr);
    QMimeData mime;
    // The tree's own data format is used on purpose, so that the refusal can rest only on where
    // the drop comes from.
    mime.setData(TDokuNodeTree::MimeType, "1");
    QDropEvent drop(QPointF(empty), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // No drag is running, so this event carries no source widget. Item views take their mouse and
    // drop events at the viewport.
    QCoreApplication::sendEvent(tree->viewport(), &drop);
    EXPECT_FALSE(tree->AcceptsDropFrom(nullptr));
    EXPECT_FALSE(tree->AcceptsDropFrom(form->gridDokuTrees));
    EXPECT_TRUE(tree->AcceptsDropFrom(tree));
    EXPECT_EQ(parentOf(2), 1);

    // The table tree with the base nodes, one caption changed: red on the base's value,
    // blue on its own.
    form->sqlDokuTrees->Next();
    answers.Then(mrOk);
    form->btCopyMissing->click();
    // Only the copy changes: node 2 now reads 'Post' against 'Eingang' in the base tree, while
    // node 1 is equal in both.
    db.exec("UPDATE dokutreenodes n SET dtn_caption = 'Post' FROM dokutrees t "
            "WHERE t.dtl_id = n.dtn_dtl_id AND t.dtl_tablename = 'auftrag' AND n.dtn_nodeid = 2");
    // The change was made directly in the table, so the nodes have to be read again before
    // comparing.
    form->LoadItems();
    ASSERT_TRUE(tree->CompareOn);
    ASSERT_NE(node(2), nullptr);
    EXPECT_EQ(tree->CompareColour(node(2), orgCaption), QColor(250, 0, 5));
    EXPECT_EQ(tree->CompareColour(node(2), caption), QColor(80, 158, 255));
    // Equal captions get no colour, and the node number is not highlighted either.
    EXPECT_FALSE(tree->CompareColour(node(1), caption).isValid());
    EXPECT_FALSE(tree->CompareColour(node(2), tree->ColumnIndex(tree->ColumnByFieldName("dtn_nodeid"))).isValid());
    form->resize(900, 600);
    // Leaves a picture for looking at; its content is not checked.
    form->grab().save(QStringLiteral(QOR_BIN_DIR "/../dokuimages_table_tree_compared.png"));
    // The picker column is not coloured.
    EXPECT_FALSE(tree->CompareColour(node(2), tree->ColumnIndex(tree->ColumnByName(TDokuNodeTree::PickerColumn))).isValid());

    // The image picker: every image of the hot list, 30 rows; a pick is stored.
    ASSERT_TRUE(tree->SetFocusedNode(node(1)));
    // The editor opens in the focused cell, so node and column are set before ShowEditor().
    tree->SetFocusedColumn(tree->ColumnIndex(tree->ColumnByName(TDokuNodeTree::PickerColumn)));
    ASSERT_TRUE(tree->ShowEditor());
    auto* combo = qobject_cast<QComboBox*>(tree->InplaceEditor());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), DMSys->ImageListHot->Count());
    EXPECT_EQ(combo->maxVisibleItems(), 30);
    // The entries show image numbers, and the copied node 1 still has the base node's image 1.
    EXPECT_EQ(combo->currentText(), "1");
    EXPECT_EQ(combo->itemData(3).toInt(), 3);
    combo->setCurrentIndex(3);
    // Closing the editor with true hands the pick to the dataset, and only Post() then writes it
    // to the table.
    tree->HideEditor(true);
    form->sqlDokuItems->Post();
    EXPECT_EQ(db.scalar("SELECT n.dtn_image FROM dokutreenodes n JOIN dokutrees t ON t.dtl_id = n.dtn_dtl_id "
                        "WHERE t.dtl_tablename = 'auftrag' AND n.dtn_nodeid = 1")
                  .toInt(),
              3);
    EXPECT_EQ(node(1)->ImageIndex, 3);
    form.reset();
}

TEST_F(DokuImagesWindowTest, DocumentTypesInSixBands)
{
    db.exec("INSERT INTO dokutypes (dt_id, dt_descr, dt_sync) VALUES (1, 'Rechnung', true), (2, 'Eigener Typ', false)");
    std::unique_ptr<TFormDokuImages> form(open());
    ASSERT_NE(form, nullptr);
    form->PageControl->setCurrentIndex(1);
    TQorGridView* g = form->GriddokutypeCX;
    ASSERT_EQ(form->sqlDokType->RecordCount(), 2);
    const QStringList captions{"Dokutype", "Links", "Default", "Revision (no sync)", "Archive (no sync)", "EDI (no sync)"};
    // Fatal on a mismatch, because the loop below indexes the bands by this count.
    ASSERT_EQ(g->BandCount(), captions.size());
    for (int b = 0; b < captions.size(); ++b)
        EXPECT_EQ(g->Band(b).Caption, captions[b]);
    // Band, order inside it and visibility of the columns.
    const struct
    {
        const char* field;
        // An order of -1 leaves the position unchecked, as for the two hidden columns at the end
        // of the list.
        int band, order;
        bool visible;
    } cases[]{{"dt_id", 0, 0, true},           {"dt_config", 0, 5, true},        {"dt_modified", 0, 7, false},
              {"dt_display_limit", 0, 8, true}, {"dt_linkto", 1, 0, true},        {"dt_dbridsql", 1, 3, true},
              {"dt_archive_hideold", 2, 2, true}, {"dt_auto_rev_period", 3, 1, true}, {"dt_write_once", 4, 3, true},
              {"dt_external_dms_dokutype", 5, 1, true}, {"QorYellow", 0, -1, false}, {"dt_stamp", 0, -1, false}};
    for (const auto& c : cases) {
        const TGridColumn* column = g->ColumnByFieldName(c.field);
        ASSERT_NE(column, nullptr) << c.field;
        EXPECT_EQ(column->BandIndex, c.band) << c.field;
        if (c.order >= 0) {
            EXPECT_EQ(column->ColIndex, c.order) << c.field;
        }
        EXPECT_EQ(column->Visible, c.visible) << c.field;
    }
    EXPECT_EQ(g->ColumnByFieldName("dt_config")->Editor.Kind, "memo");
    EXPECT_TRUE(g->ColumnByFieldName("dt_archive_hideold")->Hint.startsWith("Wenn true, werden vorherige Versionen"));
    // Coming back to the tab keeps six bands.
    form->PageControl->setCurrentIndex(2);
    // Entering the tab again must not append the bands a second time, which would give twelve.
    form->PageControl->setCurrentIndex(1);
    EXPECT_EQ(g->BandCount(), captions.size());
    EXPECT_EQ(g->ColumnByFieldName("dt_linkto")->BandIndex, 1);
}

TEST_F(DokuImagesWindowTest, InsertingATreeOffersTheCopy)
{
    std::unique_ptr<TFormDokuImages> form(open());
    ASSERT_NE(form, nullptr);
    form->PageControl->setCurrentIndex(4);
    form->sqlDokuTrees->First();
    const int trees = db.count("SELECT 1 FROM dokutrees");
    // No: a plain new row.
    answers.Then(mrNo);
    form->sqlDokuTrees->Append();
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].Text, "Ausgewählten Baum kopieren (klonen)?");
    EXPECT_EQ(answers.shown[0].DefaultResult, mrNo);
    EXPECT_EQ(form->sqlDokuTrees->DataSetOf()->State(), dsInsert);
    // Ends the pending insert, so that the second Append() starts from browse state.
    form->sqlDokuTrees->Cancel();
    // Yes: the copy runs (here cancelled at its first question) and the plain insert does not.
    answers.Then(mrYes).Then(mrCancel);
    // The first reply accepts the copy, the second cancels its table prompt. EAbort then keeps the
    // dataset from going on into the plain insert.
    EXPECT_THROW(form->sqlDokuTrees->Append(), EAbort);
    // One question from the first Append() plus two dialogs from this one, as the list was not
    // cleared.
    EXPECT_EQ(answers.shown.size(), 3);
    EXPECT_EQ(form->sqlDokuTrees->DataSetOf()->State(), dsBrowse);
    EXPECT_EQ(db.count("SELECT 1 FROM dokutrees"), trees);
}

TEST_F(DokuImagesWindowTest, NodesSortByPositionWithTheUnplacedLast)
{
    // One root joined with four value rows gives four siblings of 'Eingang', which has position 1.
    // The positions are then 0, 1, 5, 5 and none, so ties and the missing value are both covered.
    db.exec("INSERT INTO dokutreenodes (dtn_dtl_id, dtn_nodeid, dtn_parentid, dtn_position, dtn_caption, dtn_image) "
            "SELECT dtn_dtl_id, v.n, dtn_id, v.p, v.c, 2 FROM dokutreenodes, "
            "(VALUES (3, NULL::int, 'Ohne'), (4, 0, 'Zuerst'), (5, 5, 'b klein'), (6, 5, 'A groß')) v (n, p, c) "
            "WHERE dtn_nodeid = 1");
    std::unique_ptr<TFormDokuImages> form(open());
    ASSERT_NE(form, nullptr);
    form->PageControl->setCurrentIndex(4);
    form->sqlDokuTrees->First();
    TDokuNodeTree* tree = form->treeDokuItems;
    ASSERT_EQ(tree->Count(), 1);
    const int caption = tree->ColumnIndex(tree->ColumnByFieldName("dtn_caption"));
    // Lists the captions directly under the root in the order the tree shows them.
    const auto children = [&] {
        QStringList out;
        for (TTreeListNode* n = tree->Items(0)->GetFirstChild(); n; n = n->GetNextSibling())
            out << tree->NodeText(n, caption);
        return out;
    };
    // By position, equal positions by caption without case, no position last.
    EXPECT_EQ(children(), (QStringList{"Zuerst", "Eingang", "A groß", "b klein", "Ohne"}));
    const int position = tree->ColumnIndex(tree->ColumnByFieldName("dtn_position"));
    // Clicks on the position header sort by this column instead, which also gives a node without a
    // position its place.
    const int order = tree->ColumnIndex(tree->ColumnByFieldName("sd_order"));
    // A click on the position turns the direction and keeps the unplaced node at the end
    // of that order.
    Q_EMIT tree->header()->sectionClicked(position);
    EXPECT_EQ(tree->SortColumn(), order);
    EXPECT_EQ(tree->SortOrder(), Qt::DescendingOrder);
    // Descending is the exact reverse: the unplaced node, last when ascending, now comes first.
    EXPECT_EQ(children().first(), "Ohne");
    EXPECT_EQ(children().last(), "Zuerst");
    Q_EMIT tree->header()->sectionClicked(position);
    EXPECT_EQ(tree->SortOrder(), Qt::AscendingOrder);
    EXPECT_EQ(children().last(), "Ohne");
    // Another column sorts as the tree does.
    Q_EMIT tree->header()->sectionClicked(caption);
    // Here the clicked column itself is the sort column; the detour through sd_order is for the
    // position alone.
    EXPECT_EQ(tree->SortColumn(), caption);
    EXPECT_EQ(children(), (QStringList{"A groß", "b klein", "Eingang", "Ohne", "Zuerst"})); // without case
}
