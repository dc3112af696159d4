// The list import's small helpers: log ids, rename targets, the file-access probe, the log.
#include "System/UDokImport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace UDokImport;

// Checks helpers of the list import against literal tables and real files in temporary folders,
// without a database or window. Each test builds its own data, so their order does not matter. The
// tests for file access and root folders depend on the file system as well as the text: links,
// locks and missing folders decide the result.
TEST(DokImportList, QuoteAndCombineFilePath)
{
    // Plain text passes unchanged; empty text, white space or a quote mark forces quotes, and
    // inner quotes are doubled.
    const QList<QPair<QString, QString>> quotes{
        {"A-4711", "A-4711"},      {"", "\"\""},          {"A 1", "\"A 1\""},
        {"A\t1", "\"A\t1\""},      {"say \"hi\"", "\"say \"\"hi\"\"\""}, {"a\"b", "\"a\"\"b\""},
    };
    for (const auto& [in, out] : quotes)
        EXPECT_EQ(Quote(in), out) << in.toStdString();

    // A bare name takes the folder of the second path; an absolute path is kept.
    EXPECT_EQ(CombineFilePath("b.pdf", "/data/in/a.pdf"), "/data/in/b.pdf");
    EXPECT_EQ(CombineFilePath("/data/out/b.pdf", "/data/in/a.pdf"), "/data/out/b.pdf");
}

TEST(DokImportList, FileAccessNeedsARegularReadableUnlockedFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("a.pdf");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    EXPECT_TRUE(CheckFileAccess(file));
    EXPECT_FALSE(CheckFileAccess(dir.filePath("fehlt.pdf")));
    EXPECT_FALSE(CheckFileAccess(dir.path())); // a folder is no file
    ASSERT_EQ(::symlink(file.toUtf8().constData(), dir.filePath("link.pdf").toUtf8().constData()), 0);
    EXPECT_FALSE(CheckFileAccess(dir.filePath("link.pdf")));

    // Another open file holding a write lock: the file is in use.
    const int fd = ::open(file.toUtf8().constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    // Zeroed start and length cover the whole file, and F_OFD_SETLK needs l_pid to be 0. The lock
    // belongs to the open file description, so it conflicts even within this process and ends with
    // the close below.
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
    EXPECT_FALSE(CheckFileAccess(file));
    ::close(fd);
    EXPECT_TRUE(CheckFileAccess(file));
}

TEST(DokImportList, LogMemoIsTrimmedInBlocksAndTheFileIsUtf8)
{
    // Trimming starts above 5000 lines and cuts back to 4000: of 5001 lines the oldest 1001 go,
    // leaving "1001" to "5000".
    const struct
    {
        int before, after;
    } cases[]{{10, 10}, {5000, 5000}, {5001, 4000}, {9000, 4000}};
    for (const auto& c : cases) {
        QStringList lines;
        for (int i = 0; i < c.before; ++i)
            lines << QString::number(i);
        TrimLogLines(lines);
        ASSERT_EQ(lines.size(), c.after) << c.before;
        EXPECT_EQ(lines.last(), QString::number(c.before - 1)); // the newest stay
    }

    QTemporaryDir dir;
    const QString log = dir.filePath("_FileImport 2026-12-18.txt");
    ASSERT_TRUE(AppendLogLine(log, "Größe € 1"));
    ASSERT_TRUE(AppendLogLine(log, "zwei"));
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QString("Größe € 1\nzwei\n").toUtf8());
    // A missing folder is not created for the log; the call reports failure.
    EXPECT_FALSE(AppendLogLine(dir.filePath("fehlt/x.txt"), "x"));
}

TEST(DokImportList, PathsMustLieUnderARootFolder)
{
    QTemporaryDir dir;
    const QString in = dir.filePath("in"), in2 = dir.filePath("in2"), out = dir.filePath("out");
    for (const QString& d : QStringList{in, in2 + "/sub", out})
        ASSERT_TRUE(QDir().mkpath(d));
    for (const QString& f : QStringList{in + "/a.pdf", in2 + "/sub/b.pdf", out + "/victim.txt"}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(::symlink(out.toUtf8().constData(), (in + "/escape").toUtf8().constData()), 0);
    // One root ends with a slash and one does not; both must work. A missing file is accepted only
    // if its folder exists, hence new.pdf passes and fehlt/x.pdf does not.
    const QString roots = in + ";" + in2 + "/";
    const struct
    {
        QString path;
        bool under;
    } cases[]{
        {in + "/a.pdf", true},
        {in2 + "/sub/b.pdf", true},
        {in + "/new.pdf", true},               // a target not there yet
        {in + "/../out/victim.txt", false},
        {in + "/escape/victim.txt", false},    // a link out of the root
        {in + "/escape/neu.txt", false},
        {out + "/victim.txt", false},
        {dir.filePath("in-nachbar/x.pdf"), false}, // a sibling sharing the root's name as prefix
        {in, false},                           // the root itself is no file under it
        {in + "/fehlt/x.pdf", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathUnderRoots(c.path, roots), c.under) << c.path.toStdString();
    EXPECT_FALSE(PathUnderRoots(in + "/a.pdf", ""));
    EXPECT_FALSE(PathUnderRoots(in + "/a.pdf", " ; "));
}
