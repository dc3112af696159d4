// The document object storing files in large objects and reading them back, and the
// keyboard-layout dataset.
#include "tests/fendril/FendrilFixture.h"

#include "outside/Fendril280/UDokument.h"
#include "outside/Fendril280/UKeyLayout.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// The pattern repeats after 256 bytes and contains each byte value once per period, because 7 and
// 256 share no factor.
QByteArray content()
{
    QByteArray bytes;
    for (int i = 0; i < 70000; ++i)
        bytes.append(char(i * 7 % 256)); // binary, with zero bytes, larger than one chunk
    return bytes;
}

// Returns void because the ASSERT macros require it. A failure leaves this helper but not the
// calling test, which carries on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A file that cannot be opened reads as empty, so a comparison with expected content fails instead
// of crashing.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class DokumentTest : public FendrilTest
{
protected:
    // Created anew for each test and deleted with its files when the fixture object goes.
    QTemporaryDir dir;
};

TEST_F(DokumentTest, StoresAFileInALargeObjectAndReadsItBack)
{
    const QString source = dir.filePath("Lieferschein 4711.pdf");
    writeFile(source, content());

    TDokument doc;
    // The result is false, but the call is still needed: it sets the table and row that the append
    // below files the document under, here art and 5.
    EXPECT_FALSE(doc.AssignToRecNo("art", "5", nullptr, {}, false, true)); // no document yet
    // The second argument marks the standard document, and the last one chooses between storing
    // the content (false) and keeping a link (true).
    const int id = doc.AppendDokFromFile(source, true, "LS", false);
    EXPECT_GT(id, 0);
    EXPECT_EQ(db.count(QString("SELECT 1 FROM picndoku WHERE pd_id = %1 AND pd_tablename = 'art' AND pd_dbrid = 5 "
                               "AND pd_blob IS NOT NULL AND pd_dokumentfile = 'Lieferschein 4711.pdf' AND pd_standard")
                           .arg(id)),
              1);

    // A different object from doc, so the document has to be found through its id in the database.
    TDokument& shared = TDokument::Instance();
    ASSERT_TRUE(shared.AssignToDokId(id));
    EXPECT_TRUE(shared.isDMSDokument());
    EXPECT_FALSE(shared.isFileLink());
    const QString target = dir.filePath("zurueck.pdf");
    EXPECT_EQ(shared.DMSGetFile(target), target);
    EXPECT_EQ(readFile(target), content());

    // Without a target the file lands in the local store folder under the document's name.
    const QString local = shared.DMSGetFile(QString());
    EXPECT_TRUE(local.endsWith("Lieferschein 4711.pdf"));
    EXPECT_EQ(readFile(local), content());
    QFile::remove(local);

    EXPECT_FALSE(shared.AssignToDokId(id + 1000));
    // After a failed assignment no document is current, and an empty path is returned instead of
    // the previous file.
    EXPECT_EQ(shared.DMSGetFile(target), QString());
}

TEST_F(DokumentTest, RecordDocumentsStandardDocumentAndLinks)
{
    const QString a = dir.filePath("a.txt");
    const QString b = dir.filePath("b.txt");
    writeFile(a, "aaa");
    writeFile(b, "bbb");
    TDokument doc;
    doc.AssignToRecNo("art", "9", nullptr, {}, false, true);
    doc.AppendDokFromFile(a, false, {}, false);
    // The link is also the standard document, so the restricted search below must return this id
    // and not the stored a.txt.
    const int link = doc.AppendDokFromFile(b, true, {}, true);

    // The table name is matched without regard to case.
    EXPECT_TRUE(doc.AssignToRecNo("ART", "9", nullptr, {}, false, true));
    EXPECT_EQ(doc.RecordCount(), 2);
    // The fifth argument limits the result to the standard document, which cuts two rows to one.
    EXPECT_TRUE(doc.AssignToRecNo("art", "9", nullptr, {}, true, true));
    ASSERT_EQ(doc.RecordCount(), 1);
    EXPECT_EQ(doc.AsInteger("pd_id"), link);
    EXPECT_TRUE(doc.isFileLink());
    EXPECT_EQ(doc.DMSGetFile(QString()), QFileInfo(b).absoluteFilePath()); // a link is its own file

    // The record number is passed as text but has to be numeric.
    EXPECT_THROW(doc.AssignToRecNo("art", "neun", nullptr, {}, false, true), Exception);
}

TEST_F(DokumentTest, ContentGoesWithItsRowAndAFailedAppendLeavesNothing)
{
    const QString a = dir.filePath("a.bin");
    writeFile(a, content());
    TDokument doc;
    doc.AssignToRecNo("art", "1", nullptr, {}, false, true);
    const int id = doc.AppendDokFromFile(a, false, {}, false);
    // The column holds the large object's id. It is noted now because the row will point to
    // another object after the replacement.
    const qint64 oid = db.scalar(QString("SELECT pd_blob FROM picndoku WHERE pd_id = %1").arg(id)).toLongLong();
    ASSERT_GT(oid, 0);

    // Replacing the content removes the old large object.
    doc.LoadBlobFromFile("pd_blob", a);
    doc.Post();
    // The same file was loaded again, yet the old object is gone: content is replaced by a new
    // object, not overwritten in place.
    EXPECT_EQ(db.count(QString("SELECT 1 FROM pg_largeobject_metadata WHERE oid = %1").arg(oid)), 0);
    const qint64 newOid = db.scalar(QString("SELECT pd_blob FROM picndoku WHERE pd_id = %1").arg(id)).toLongLong();

    doc.Delete();
    EXPECT_EQ(db.count(QString("SELECT 1 FROM pg_largeobject_metadata WHERE oid = %1").arg(newOid)), 0);

    // Taken as a baseline, so the check after the failed append compares counts and does not
    // assume that the database has no other large objects.
    const int objects = db.count("SELECT 1 FROM pg_largeobject_metadata");
    EXPECT_THROW(doc.AppendDokFromFile(dir.filePath("fehlt.bin"), false, {}, false), Exception);
    EXPECT_EQ(db.count("SELECT 1 FROM picndoku"), 0);
    EXPECT_EQ(db.count("SELECT 1 FROM pg_largeobject_metadata"), objects);
}

TEST_F(DokumentTest, StandardDocumentOfABusinessRow)
{
    db.exec("CREATE TABLE art (dbrid serial PRIMARY KEY, ak_nr varchar(20))");
    // The ids are given explicitly because the document below is attached to row "3".
    db.exec("INSERT INTO art (dbrid, ak_nr) VALUES (3, 'A1'), (4, 'A2')");
    const QString a = dir.filePath("bild.png");
    writeFile(a, "png");
    TDokument doc;
    doc.AssignToRecNo("art", "3", nullptr, {}, false, true);
    doc.AppendDokFromFile(a, true, {}, false);

    TQorClass2 art;
    art.FSetSqlTable("art");
    art.BuildSQLImmediatly("*", "art", "", "dbrid");
    art.OpenTable();
    // Finds the document through the dataset's table and the dbrid of its current row; after
    // Next() that is row 4, which has none.
    const QString file = art.GetStandardDokument(true);
    EXPECT_EQ(readFile(file), QByteArray("png"));
    QFile::remove(file);
    art.Next();
    EXPECT_EQ(art.GetStandardDokument(true), QString());
}

TEST_F(DokumentTest, KeyLayoutByNameCustomerRowFirstDeletedNotFound)
{
    db.exec("INSERT INTO keyboard_layouts (kblay_name, kblay_data, kblay_kunde, kblay_deleted) VALUES "
            "('Numpad', 'vorlage', 'VORLAGE', false), ('Numpad', 'eigen', 'KUNDE1', false),"
            "('Alt', 'weg', NULL, true)");
    TKeyLayout layout;
    // The name is found regardless of case. Of the two Numpad rows the one for KUNDE1 wins over
    // VORLAGE, hence "eigen".
    ASSERT_TRUE(layout.LoadLayout("numpad"));
    EXPECT_EQ(layout.kblay_Data(), "eigen");
    EXPECT_EQ(layout.FieldByName("kblay_Data")->AsString(), "eigen");
    EXPECT_FALSE(layout.LoadLayout("Alt"));
    // A failed load also clears the data, so the Numpad layout does not linger.
    EXPECT_EQ(layout.kblay_Data(), "");
    layout.LoadAll();
    // LoadAll includes the row marked deleted, LoadVisible leaves it out: three against two.
    EXPECT_EQ(layout.RecordCount(), 3);
    layout.LoadVisible();
    EXPECT_EQ(layout.RecordCount(), 2);
}
