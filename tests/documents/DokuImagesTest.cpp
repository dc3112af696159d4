// The document-store settings without their window: copying missing tree nodes, the seal
// password gate, the seal preview from the bytes, the size text and the archive colours.
#include "System/UDokuImages.h"

#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDB.h"
#include "tests/support/TestSession.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace UDokuImages;

TEST(DokuImages, PasswordGateAndSizeText)
{
    // An empty optional in typed stands for a cancelled question, which is not the same as an
    // empty text, though both are refused when a password is set.
    const struct
    {
        bool admin;
        QString password;
        std::optional<QString> typed;
        bool accepted;
    } cases[]{
        {true, "geheim", std::nullopt, true},      // an administrator is not asked
        {false, "geheim", QString("falsch"), false},
        {false, "geheim", QString("geheim"), true},
        {false, "geheim", QString("Geheim"), false}, // exact
        {false, "geheim", QString("geheim "), false},
        {false, "geheim", std::nullopt, false},    // cancelled: the empty answer
        {false, "geheim", QString(""), false},
        {false, "", std::nullopt, true},           // no password: no question
    };
    for (const auto& c : cases)
        EXPECT_EQ(SealPasswordAccepted(c.admin, c.password, c.typed), c.accepted)
            << c.admin << " " << c.password.toStdString() << " " << c.typed.value_or("<cancel>").toStdString();
    // Two-byte characters compare like others, and a common beginning is not enough when the
    // lengths differ.
    EXPECT_TRUE(ConstantTimeEquals("äö", "äö"));
    EXPECT_FALSE(ConstantTimeEquals("ab", "abc"));

    // Dots group the bytes in threes from 1000 on, so 999 has none and 1234567 has two.
    EXPECT_EQ(ImageSizeText(64, 32, 1234), "64 x 32     1.234 Bytes");
    EXPECT_EQ(ImageSizeText(1, 1, 999), "1 x 1     999 Bytes");
    EXPECT_EQ(ImageSizeText(800, 600, 1234567), "800 x 600     1.234.567 Bytes");
}

// Gives each test a fresh database with a session on it; rows are prepared through db, and the
// functions under test get the connection of that session.
class DokuImagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetCurrentUser();
        dm = ConnectTestSession(db);
    }
    void TearDown() override
    {
        ResetCurrentUser();
        dm.reset();
    }
    TQorConnection& conn() { return dm->GetConnection(); }
    // The condition is pasted into the statement as it stands. If no tree matches, the result is
    // 0.
    int treeId(const QString& where) { return db.scalar("SELECT dtl_id FROM dokutrees WHERE " + where).toInt(); }
    // "nodeid<parentnodeid:caption" of a tree, by node number.
    QStringList nodes(int tree)
    {
        // dtn_parentid holds the parent's dtn_id, which differs from tree to tree, so the query
        // translates it into the parent's node number. That makes two trees comparable as text.
        // The LEFT JOIN keeps the roots, which show "-" as parent.
        QStringList out;
        const TPgResult r = conn().GetQorDatabase().Select(
            "SELECT n.dtn_nodeid, p.dtn_nodeid, n.dtn_caption, n.dtn_position, n.dtn_image FROM dokutreenodes n "
            "LEFT JOIN dokutreenodes p ON p.dtn_id = n.dtn_parentid AND p.dtn_dtl_id = n.dtn_dtl_id "
            "WHERE n.dtn_dtl_id = :t ORDER BY n.dtn_nodeid",
            {tree});
        // A NULL position is written as "null" so that it cannot pass for an empty text or 0: node
        // 3 reads "3<1:Verträge/null/2", that is number, parent, caption, position and image.
        for (int i = 0; i < r.RowCount(); ++i)
            out << r.Text(i, 0) + "<" + (r.Value(i, 1).isNull() ? QString("-") : r.Text(i, 1)) + ":" + r.Text(i, 2) + "/"
                       + (r.Value(i, 3).isNull() ? QString("null") : r.Text(i, 3)) + "/" + r.Text(i, 4);
        return out;
    }

    // Declared before dm, so the database is still there when the session is destroyed.
    TestDatabase db;
    std::unique_ptr<TDM1> dm;
};

TEST_F(DokuImagesTest, CopyMissingNodesParentsFirstAndOnlyOnce)
{
    // Base tree: 1 > 3 > 2 (the child sorts before its parent by number and by position),
    // plus 4 under 1. The table tree has 1 and 4 already, under another caption.
    db.exec("INSERT INTO dokutrees (dtl_description) VALUES ('Grundbaum')");
    db.exec("INSERT INTO dokutrees (dtl_description, dtl_tablename) VALUES ('Aufträge', 'auftrag')");
    const int base = treeId("dtl_tablename IS NULL");
    const int table = treeId("dtl_tablename = 'auftrag'");
    db.exec(QString("INSERT INTO dokutreenodes (dtn_dtl_id, dtn_nodeid, dtn_position, dtn_caption, dtn_image) "
                    "VALUES (%1, 1, 1, 'Dokumente', 1)").arg(base));
    // A child is inserted by selecting its parent through the node number, because the dtn_id
    // needed for dtn_parentid is given by the database. Each parent must therefore exist before
    // its child.
    db.exec(QString("INSERT INTO dokutreenodes (dtn_dtl_id, dtn_nodeid, dtn_parentid, dtn_position, dtn_caption, dtn_image) "
                    "SELECT %1, 3, dtn_id, NULL, 'Verträge', 2 FROM dokutreenodes WHERE dtn_dtl_id = %1 AND dtn_nodeid = 1").arg(base));
    db.exec(QString("INSERT INTO dokutreenodes (dtn_dtl_id, dtn_nodeid, dtn_parentid, dtn_position, dtn_caption, dtn_image) "
                    "SELECT %1, 2, dtn_id, 0, 'Anlagen', 3 FROM dokutreenodes WHERE dtn_dtl_id = %1 AND dtn_nodeid = 3").arg(base));
    db.exec(QString("INSERT INTO dokutreenodes (dtn_dtl_id, dtn_nodeid, dtn_parentid, dtn_position, dtn_caption, dtn_image) "
                    "SELECT %1, 4, dtn_id, 2, 'Eingang', 2 FROM dokutreenodes WHERE dtn_dtl_id = %1 AND dtn_nodeid = 1").arg(base));
    db.exec(QString("INSERT INTO dokutreenodes (dtn_dtl_id, dtn_nodeid, dtn_position, dtn_caption, dtn_image) "
                    "VALUES (%1, 1, 1, 'Belege', 1)").arg(table));
    db.exec(QString("INSERT INTO dokutreenodes (dtn_dtl_id, dtn_nodeid, dtn_parentid, dtn_position, dtn_caption, dtn_image) "
                    "SELECT %1, 4, dtn_id, 2, 'Post', 2 FROM dokutreenodes WHERE dtn_dtl_id = %1 AND dtn_nodeid = 1").arg(table));

    // A null source stands for the base tree, the one without a table name. Nodes 2 and 3 are
    // missing in the table tree, hence 2; node 2 can only be attached once its parent 3 has been
    // copied.
    EXPECT_EQ(CopyMissingNodes(conn(), QVariant(), table), 2);
    // Nodes 1 and 4 keep their own captions, and the copied node 3 hangs under the table tree's
    // own node 1, not under that of the base tree.
    EXPECT_EQ(nodes(table), (QStringList{"1<-:Belege/1/1", "2<3:Anlagen/0/3", "3<1:Verträge/null/2", "4<1:Post/2/2"}));
    EXPECT_EQ(CopyMissingNodes(conn(), QVariant(), table), 0);
    EXPECT_EQ(nodes(table).size(), 4);

    // A new tree from the table tree: every node, the chain kept.
    db.exec("INSERT INTO dokutrees (dtl_description, dtl_tablename) VALUES ('Kopie', 'lieferung')");
    const int copy = treeId("dtl_tablename = 'lieferung'");
    // The target is empty, so all four nodes are copied, including the captions in which the table
    // tree differs from the base tree.
    EXPECT_EQ(CopyMissingNodes(conn(), QString("auftrag"), copy), 4);
    EXPECT_EQ(nodes(copy), nodes(table));
    // An unknown source tree copies nothing.
    EXPECT_EQ(CopyMissingNodes(conn(), QString("gibtsnicht"), copy), 0);
    EXPECT_EQ(nodes(base).size(), 4);
}

TEST_F(DokuImagesTest, SealPictureComesFromTheBytesAndWritesNoFile)
{
    QTemporaryDir dir;
    QImage img(64, 32, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(img.save(&buffer, "PNG"));
    // A file name that would climb out of any folder it were written to.
    const QString victim = dir.filePath("victim.txt");
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    // lo_from_bytea with 0 lets the server choose the number of the new large object, which goes
    // straight into pd_blob. The stored file name is "../victim.txt", which from a folder beneath
    // dir would hit the existing file.
    const int pdId = conn().GetQorDatabase().LoadInt(
        "INSERT INTO picndoku (pd_tablename, pd_dbrid, pd_dokumentfile, pd_blob) "
        "VALUES ('dokseals', 0, :f, lo_from_bytea(0, :b)) RETURNING pd_id",
        {QString("../" + QFileInfo(victim).fileName()), png});
    QImage shown;
    qint64 bytes = 0;
    ASSERT_TRUE(LoadSealPicture(conn(), pdId, shown, bytes));
    EXPECT_EQ(shown.size(), QSize(64, 32));
    EXPECT_EQ(bytes, png.size());
    // The old contents show that the file was not overwritten, and the folder listing that no
    // other file was written beside it.
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "keep");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"victim.txt"});

    // Without bytes or without a file name: no picture.
    db.exec(QString("UPDATE picndoku SET pd_dokumentfile = NULL WHERE pd_id = %1").arg(pdId));
    EXPECT_FALSE(LoadSealPicture(conn(), pdId, shown, bytes));
    // shown still held the picture of the first call, so a null image proves that a failed load
    // clears it instead of leaving the old one on display.
    EXPECT_TRUE(shown.isNull());
}

TEST_F(DokuImagesTest, ArchiveColoursFollowTheLegend)
{
    db.exec("INSERT INTO dokuarchiv (da_name) VALUES ('LEER'), ('NURDOKS'), ('TYP'), ('BEIDES')");
    // A type can name an archive in either of two columns. TYP is named by type 7 in the first and
    // by type 3 in the second, and both are listed, in numeric order: "3,7".
    db.exec("INSERT INTO dokutypes (dt_id, dt_descr, dt_da_name, dt_da_name_archive) VALUES "
            "(7, 'a', 'TYP', NULL), (3, 'b', NULL, 'TYP'), (5, 'c', 'BEIDES', NULL)");
    db.exec("INSERT INTO picndoku (pd_tablename, pd_dbrid, pd_dmsremotearchiv) VALUES ('x', 1, 'NURDOKS'), ('x', 2, 'BEIDES')");
    const TPgResult r = conn().GetQorDatabase().Select(ArchivSql());
    QStringList rows;
    for (int i = 0; i < r.RowCount(); ++i) {
        rows << r.Text(i, r.ColumnIndex("da_name")) + " [" + r.Text(i, r.ColumnIndex("indokutypes")) + "] "
                    + (r.Value(i, r.ColumnIndex("qorred")).toBool() ? "red" : "")
                    + (r.Value(i, r.ColumnIndex("qoryellow")).toBool() ? "yellow" : "");
    }
    // Red means that neither a type nor a document uses the archive, yellow that only documents
    // do. BEIDES has both and stays without colour, as does TYP, which has types only.
    EXPECT_EQ(rows, (QStringList{"BEIDES [5] ", "LEER [] red", "NURDOKS [] yellow", "TYP [3,7] "}));
}

TEST(DokuImages, NodeCellsDifferingFromTheBaseTreeAreColoured)
{
    // One node of a table tree beside its base-tree node: node 2 under node 1 there, under
    // node 3 here; same position, other caption, same image.
    const QVariantHash same{{"parentnodeid", 3},       {"org_parentnodeid", 1}, {"dtn_position", 4},
                            {"org_position", qlonglong(4)}, {"dtn_caption", "Post"}, {"org_caption", "Eingang"},
                            {"dtn_image", 2},          {"org_image", 2},        {"dtn_parentid", 17},
                            {"org_parentid", 5}};
    // Passes the row as a lookup function. A field that the row lacks comes back as an invalid
    // QVariant.
    const auto colour = [](const QVariantHash& row, const char* column) {
        return NodeCompareColour(column, [&](const QString& f) { return row.value(f); });
    };
    // Columns are compared in pairs. If a pair differs, the base tree's cell turns red and the
    // table tree's own cell blue; equal pairs and columns without a partner get no colour.
    const struct
    {
        const char* column;
        std::optional<QRgb> expected;
    } cases[]{
        {"org_parentnodeid", CompareRed}, {"org_parentid", CompareRed},  {"parentnodeid", CompareBlue},
        {"dtn_parentid", CompareBlue},    {"org_caption", CompareRed},   {"dtn_caption", CompareBlue},
        {"org_position", std::nullopt},   {"dtn_position", std::nullopt}, // 4 and 4 of another width
        {"org_image", std::nullopt},      {"dtn_image", std::nullopt},
        {"dtn_nodeid", std::nullopt},     {"DTN_CAPTION", CompareBlue},   // names without case
    };
    for (const auto& c : cases)
        EXPECT_EQ(colour(same, c.column), c.expected) << c.column;
    EXPECT_EQ(qRed(CompareRed), 250);
    EXPECT_EQ(qBlue(CompareBlue), 255);

    // NULL equals only NULL: a node the base tree lacks differs in every compared cell, a
    // root equals a root.
    QVariantHash missing = same;
    for (const char* f : {"org_parentnodeid", "org_position", "org_caption", "org_image", "org_parentid"})
        missing[f] = QVariant();
    // Both node numbers of the parents are NULL now, while dtn_parentid is still 17 and
    // org_parentid NULL. That org_parentid gets no colour below shows that the parent cells go by
    // the node numbers, not by the row ids, which differ between trees anyway.
    missing["parentnodeid"] = QVariant();
    EXPECT_EQ(colour(missing, "org_caption"), CompareRed);
    EXPECT_EQ(colour(missing, "dtn_image"), CompareBlue);
    EXPECT_EQ(colour(missing, "parentnodeid"), std::nullopt);
    EXPECT_EQ(colour(missing, "org_parentid"), std::nullopt);
    // Texts compare exactly, numbers by value.
    EXPECT_TRUE(SameNodeValue(QVariant(7), QVariant(qlonglong(7))));
    // Two texts are not turned into numbers, so a leading zero makes a difference.
    EXPECT_FALSE(SameNodeValue(QVariant("01"), QVariant("1")));
    EXPECT_FALSE(SameNodeValue(QVariant("a"), QVariant("A")));
    EXPECT_FALSE(SameNodeValue(QVariant(""), QVariant()));
}
