/*
 * Exercises both ends of file dragging without a real drag: drop tests hand MIME data built in
 * memory to HandleDrop, and drag tests replace the executor that would start the system drag. The
 * drop tests with a DropFixture read three outputs after the call: reports from OnFileDrop, texts
 * of error dialogs and event-log lines. The temp path, dialog answerer and event log are shared by
 * the whole process, so the fixture sets them up before a drop and puts path and answerer back
 * afterwards. The descriptor tests check the byte layout and name rules that the virtual-file
 * drops build on.
 */
#include "Komponenten/Controls/QorDragDrop.h"

#include "Komponenten/UQorDialogAnswerer.h"
#include "outside/Gorvath280/DM1.h"
#include "rtl/UQorRtl.Constants.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>
#include <gtest/gtest.h>

using namespace QorDragDrop;

namespace {

// Holds one OnFileDrop call by value, so a test can check it after HandleDrop has returned. The
// mode is the effect the target reported, which can differ from the one requested.
struct Report
{
    // The path to read from: the dropped file itself, or for a virtual file its saved copy in the
    // local temp folder.
    QString saveName;
    // The name without folders. For a virtual file it differs from the file name in saveName,
    // which starts with "pdd".
    QString name;
    int x = 0;
    int y = 0;
    TDropEffect mode = deNone;
};

// A drop target on a control, with a private local temp folder, recording reports, error
// dialogs and event-log lines.
struct DropFixture
{
    // Ordinary source files are kept apart from temp, because a file inside the local temp folder
    // is reported as a copy even when a link was asked for.
    QTemporaryDir files;
    QTemporaryDir temp;
    QString oldTemp;
    QWidget control;
    // Declared after control, so it is destroyed first, while the widget it is attached to still
    // exists.
    TQorDropTarget target;
    QList<Report> reports;
    QStringList errors;

    DropFixture()
    {
        // These constants belong to the session, not to the fixture, so the old path must be saved
        // before it is overwritten.
        auto* constants = UQorRtl::Constants::CurrentSession_UConstants();
        oldTemp = constants->Path_LocalTemp;
        constants->Path_LocalTemp = temp.path();
        target.Attach(&control);
        // The handler captures this, so the fixture must stay at its address while the target can
        // still call it.
        target.OnFileDrop = [this](QObject* sender, QWidget* acceptor, const QString& saveName, const QString& name,
                                   int x, int y, TDropEffect mode) {
            EXPECT_EQ(sender, &target);
            EXPECT_EQ(acceptor, &control);
            reports << Report{saveName, name, x, y, mode};
        };
        // Answers a dialog with its own default result, so an error doesn't hold up the test
        // waiting for a click.
        UQorDialogAnswerer::Install([this](const TShownDialog& d) {
            errors << d.Text;
            return TDialogAnswer{d.DefaultResult};
        });
        TDM1::GetZ48Events(nullptr, true);
    }
    // The body runs before the members are destroyed: the answerer, which captures this, is gone
    // before errors is, and the session's path is back before the temp folder is deleted.
    ~DropFixture()
    {
        UQorDialogAnswerer::Install({});
        UQorRtl::Constants::CurrentSession_UConstants()->Path_LocalTemp = oldTemp;
    }
    // Returns the full path of the new file. A failed open is recorded but doesn't end the test,
    // and the bytes are written out when f closes at the return.
    QString MakeFile(const QString& name, const QByteArray& bytes = "x")
    {
        const QString path = files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Reading also empties the log, so a test calls this once to discard old lines before the step
    // it wants to check.
    QStringList Events()
    {
        QStringList events;
        TDM1::GetZ48Events(&events, true);
        return events;
    }
    // Calls the target directly with a fixed position, 7 and 9, which differs from the zeros in
    // Report, so a position that isn't passed on shows up.
    void Drop(const QMimeData& data, TDropEffect effect = deCopy) { target.HandleDrop(&control, &data, {7, 9}, effect); }
};

// The caller owns the result. Paths become file URLs just as they are, so trailing line breaks or
// tabs reach the target.
QMimeData* Files(const QStringList& paths)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    return data;
}

// A file that can't be opened reads as empty, so a missing copy fails the comparison with its
// non-empty expected bytes.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Only the end of a line is compared, so whatever the log puts in front of the message doesn't
// matter.
bool AnyEndsWith(const QStringList& lines, const QString& tail)
{
    for (const QString& l : lines)
        if (l.endsWith(tail))
            return true;
    return false;
}

} // namespace

TEST(DropTarget, EffectsOfTheDrop)
{
    TQorDropTarget target;
    // A move becomes a copy with or without linking. A link stays a link only where linking is
    // accepted and otherwise becomes deNone, so the target refuses it rather than copying.
    const struct { TDropEffect requested; bool linking; TDropEffect expected; } cases[] = {
        {deCopy, false, deCopy}, {deMove, false, deCopy}, {deLink, false, deNone},
        {deLink, true, deLink}, {deMove, true, deCopy}, {deNone, true, deNone},
    };
    for (const auto& c : cases) {
        target.SetAcceptFileLinking(c.linking);
        EXPECT_EQ(target.AcceptFileLinking(), c.linking);
        EXPECT_EQ(target.EffectFor(c.requested), c.expected) << c.requested << " " << c.linking;
    }
    EXPECT_EQ(target.AcceptTextFormats(), dtfFiles | dtfCustom);
}

TEST(DropTarget, ThreeFilesMovedAreReportedAsCopies)
{
    DropFixture f;
    const QStringList paths{f.MakeFile("a.txt"), f.MakeFile("b b.pdf"), f.MakeFile("c")};
    std::unique_ptr<QMimeData> data(Files(paths));
    f.Drop(*data, deMove);
    // The loop below indexes the reports, so a shorter list must stop the test here.
    ASSERT_EQ(f.reports.size(), 3);
    const QStringList names{"a.txt", "b b.pdf", "c"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f.reports[i].saveName, paths[i]);
        EXPECT_EQ(f.reports[i].name, names[i]);
        EXPECT_EQ(f.reports[i].mode, deCopy);
        EXPECT_EQ(QPoint(f.reports[i].x, f.reports[i].y), QPoint(7, 9));
    }
    EXPECT_TRUE(f.errors.isEmpty());

    // A link drop is no drop unless linking is accepted; then it stays a link.
    f.reports.clear();
    f.Drop(*data, deLink);
    EXPECT_TRUE(f.reports.isEmpty());
    f.target.SetAcceptFileLinking(true);
    f.Drop(*data, deLink);
    ASSERT_EQ(f.reports.size(), 3);
    EXPECT_EQ(f.reports[0].mode, deLink);
}

// The folder's error ends the whole drop: first.txt was already reported and stays so, while
// third.txt is not reached. That gives one report and one error.
TEST(DropTarget, AFolderStopsTheDropAfterTheFilesBeforeIt)
{
    DropFixture f;
    const QString first = f.MakeFile("first.txt");
    const QString folder = f.files.filePath("sub");
    ASSERT_TRUE(QDir().mkpath(folder));
    std::unique_ptr<QMimeData> data(Files({first, folder, f.MakeFile("third.txt")}));
    f.Drop(*data);
    ASSERT_EQ(f.reports.size(), 1);
    EXPECT_EQ(f.reports[0].saveName, first);
    ASSERT_EQ(f.errors.size(), 1);
    // The dialog routines take a single ampersand for a hot-key mark and show the rest.
    EXPECT_EQ(f.errors[0], QStringLiteral("DragDrop: File \"%1\" not found.").arg(folder));
}

// A path that isn't found is still reported, once. Only a trailing run such as CR LF or blank and
// tab is cut off: "report.pdf\r\n" becomes "report.pdf", while ".part" or a line break followed by
// text leaves the path whole.
TEST(DropTarget, MissingPathsAreCutOnlyByTrailingControlCharacters)
{
    DropFixture f;
    const QString report = f.MakeFile("report.pdf");
    const struct { const char* label; QString dropped; QString expected; bool shortened; } cases[] = {
        {"line-break remainder", report + "\r\n", report, true},
        {"blank and tab", report + " \t", report, true},
        {"longer name is not swapped", report + ".part", report + ".part", false},
        {"inner remainder is kept", report + "\nx", report + "\nx", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        f.reports.clear();
        // Without this, the shortening line logged by the first two cases would still be found in
        // the last two, which expect none for the same path.
        f.Events();
        std::unique_ptr<QMimeData> data(Files({c.dropped}));
        f.Drop(*data);
        ASSERT_EQ(f.reports.size(), 1);
        EXPECT_EQ(f.reports[0].saveName, c.expected);
        const QStringList events = f.Events();
        // The not-found line carries the path as it was dropped, while the shortening line below
        // carries the result of the cut.
        EXPECT_TRUE(AnyEndsWith(events, QStringLiteral("TQorDropTarget.DoDropFile: Datei nicht gefunden \"%1\"").arg(c.dropped)));
        EXPECT_EQ(AnyEndsWith(events, QStringLiteral("TQorDropTarget.DoDropFile: Variable wurde gek\u00FCrzt \"%1\"").arg(report)),
                  c.shortened);
    }
}

// The effect is settled for each file, not for the drop: in one link drop the file from the temp
// folder turns into a copy and the one outside stays a link.
TEST(DropTarget, FilesInsideTheLocalTempFolderAreCopies)
{
    DropFixture f;
    f.target.SetAcceptFileLinking(true);
    const QString inTemp = f.temp.filePath("Upper.TXT");
    QFile(inTemp).open(QIODevice::WriteOnly);
    std::unique_ptr<QMimeData> data(Files({inTemp, f.MakeFile("out.txt")}));
    f.Drop(*data, deLink);
    ASSERT_EQ(f.reports.size(), 2);
    EXPECT_EQ(f.reports[0].mode, deCopy);
    EXPECT_EQ(f.reports[1].mode, deLink);
}

TEST(Descriptor, ParsesBothLayouts)
{
    const QStringList names{"Anhang.msg", QStringLiteral("R\u00E9sum\u00E9 2024.pdf")};
    for (bool unicode : {true, false}) {
        const QByteArray bytes = BuildFileGroupDescriptor(names, unicode);
        // An entry is 72 bytes of fixed fields plus 260 characters: 592 bytes with two-byte
        // characters, 332 with single bytes. With the 4-byte count in front, two names take 1188
        // or 668 bytes.
        EXPECT_EQ(bytes.size(), 4 + 2 * (unicode ? 592 : 332));
        // The name starts at byte 72 of its entry.
        EXPECT_EQ(bytes.at(4 + 72), 'A');
        EXPECT_EQ(ParseFileGroupDescriptor(bytes, unicode), names);
    }
    // A count larger than the data, and data shorter than the count field, are refused.
    QByteArray lying = BuildFileGroupDescriptor({"a"}, true);
    // The count is stored lowest byte first, so this claims two entries where the data holds one.
    lying[0] = 2;
    EXPECT_THROW(ParseFileGroupDescriptor(lying, true), EQorDragDrop);
    EXPECT_THROW(ParseFileGroupDescriptor(QByteArray("\x01\x00", 2), false), EQorDragDrop);
    // As a count this is -1 if read as signed and 4294967295 if unsigned. No entry follows it, so
    // both readings must end in the exception.
    QByteArray huge(4, '\xFF');
    EXPECT_THROW(ParseFileGroupDescriptor(huge, true), EQorDragDrop);
}

// Both slash kinds separate folders, and only the last part is kept, so ".." can come out as a
// name. An extension with a blank, a non-ASCII letter or 17 letters yields an empty string, not a
// cleaned or shortened one; letter case is kept.
TEST(Descriptor, NamesAndExtensions)
{
    const struct { const char* source; const char* name; const char* ext; } cases[] = {
        {"mail.msg", "mail.msg", "msg"},
        {"C:\\Users\\x\\report.PDF", "report.PDF", "PDF"},
        {"dir/sub/file.tar.gz", "file.tar.gz", "gz"},
        {"..\\..\\evil.sh/..", "..", ""},
        {"noext", "noext", ""},
        {"a.ex e", "a.ex e", ""},
        {"a.abcdefghijklmnopq", "a.abcdefghijklmnopq", ""},
        {"x.\xC3\xA4", "x.\xC3\xA4", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NameWithoutFolder(QString::fromUtf8(c.source)), QString::fromUtf8(c.name)) << c.source;
        EXPECT_EQ(SafeExtension(QString::fromUtf8(c.source)), QString::fromUtf8(c.ext)) << c.source;
    }
}

// A virtual file has no path of its own: the descriptor lists the names, and "FileContents:n"
// holds the bytes of entry n, counted from 0. The target writes the bytes to a temp file and
// reports that path together with the bare name.
TEST(DropTarget, VirtualFilesAreSavedAsTempFiles)
{
    DropFixture f;
    QMimeData data;
    data.setData("FileGroupDescriptorW",
                 BuildFileGroupDescriptor({"Outlook\\Anhang.msg", "../../../etc/x/../bericht.pdf"}, true));
    data.setData("FileContents:0", "MSG-BYTES");
    // The explicit length keeps the zero byte and the byte after it. Contents handled as text
    // would end at "%PDF".
    data.setData("FileContents:1", QByteArray("%PDF\0\x01", 6));
    f.Drop(data, deMove);
    ASSERT_TRUE(f.errors.isEmpty()) << f.errors.join('\n').toStdString();
    ASSERT_EQ(f.reports.size(), 2);
    const struct { const char* name; const char* suffix; QByteArray bytes; } expected[] = {
        {"Anhang.msg", "msg", "MSG-BYTES"},
        {"bericht.pdf", "pdf", QByteArray("%PDF\0\x01", 6)},
    };
    for (int i = 0; i < 2; ++i) {
        const QFileInfo saved(f.reports[i].saveName);
        EXPECT_EQ(saved.absolutePath(), QFileInfo(f.temp.path()).absoluteFilePath()); // never outside the temp folder
        EXPECT_TRUE(saved.fileName().startsWith("pdd"));
        EXPECT_EQ(saved.suffix(), expected[i].suffix);
        EXPECT_EQ(ReadAll(saved.filePath()), expected[i].bytes);
        EXPECT_EQ(f.reports[i].name, expected[i].name);
        EXPECT_EQ(f.reports[i].mode, deCopy);
    }
}

TEST(DropTarget, VirtualFileWithoutContents)
{
    // Only the first file has contents: the second either fails (custom formats alone)
    // or the data is taken as ordinary files with copy.
    DropFixture f;
    const QString real = f.MakeFile("real.txt");
    QMimeData data;
    data.setData("FileGroupDescriptor", BuildFileGroupDescriptor({"one.txt", "two.txt"}, false));
    // Contents without an index serve the first entry, so one.txt is reported and two.txt finds
    // nothing.
    data.setData("FileContents", "1");
    data.setUrls({QUrl::fromLocalFile(real)});

    // With ordinary files switched off, the URL of real.txt is passed over, and the missing
    // contents end in an error instead of a fallback.
    f.target.SetAcceptTextFormats(dtfCustom);
    f.Drop(data);
    ASSERT_EQ(f.reports.size(), 1);
    EXPECT_EQ(f.reports[0].name, "one.txt");
    ASSERT_EQ(f.errors.size(), 1);
    EXPECT_EQ(f.errors[0], QStringLiteral("DragDrop: Could not get interface for \"two.txt\"."));

    f.reports.clear();
    f.errors.clear();
    f.target.SetAcceptTextFormats(dtfFiles | dtfCustom);
    QMimeData virtualOnly;
    virtualOnly.setData("FileGroupDescriptor", data.data("FileGroupDescriptor"));
    virtualOnly.setData("FileContents", "1");
    f.Drop(virtualOnly, deMove);
    ASSERT_EQ(f.reports.size(), 1);
    ASSERT_EQ(f.errors.size(), 1); // no files to fall back on
    EXPECT_EQ(f.target.AcceptTextFormats(), dtfFiles | dtfCustom); // switched back on after the error
}

// The fixture's handler is removed and a folder dropped, which would otherwise bring up the
// not-found dialog. No dialog means that the drop ends before the paths are looked at.
TEST(DropTarget, WithoutHandlerNothingHappens)
{
    DropFixture f;
    f.target.OnFileDrop = nullptr;
    const QString folder = f.files.filePath("sub");
    QDir().mkpath(folder);
    std::unique_ptr<QMimeData> data(Files({folder}));
    f.Drop(*data);
    EXPECT_TRUE(f.errors.isEmpty());
}

TEST(DragSource, FileDataAndAlternateNames)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.txt");
    const QString b = dir.filePath("b.txt");
    const QString c = dir.filePath("c.txt");
    // Each file contains its own path, so a renamed copy can later be traced to its original.
    for (const QString& p : {a, b, c}) {
        QFile file(p);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(p.toUtf8());
    }
    TQorDragSource source;
    QList<QUrl> dragged;
    int drags = 0;
    // Replaces the system drag, so ExecuteFileDrag returns without a mouse. The URLs are copied
    // out for checks after the call.
    source.DragExecutor = [&](QMimeData* data, Qt::DropActions actions) {
        ++drags;
        dragged = data->urls();
        EXPECT_EQ(actions, Qt::DropActions(Qt::CopyAction));
        return Qt::CopyAction;
    };
    source.ExecuteFileDrag({});
    EXPECT_EQ(drags, 0); // an empty list starts no drag

    source.ExecuteFileDrag({a, b, c});
    ASSERT_EQ(drags, 1);
    ASSERT_EQ(dragged.size(), 3);
    EXPECT_EQ(dragged[1].toLocalFile(), b);

    // Two names for three files are refused. The inner handler checks the text and rethrows, so
    // that EXPECT_THROW can still see the type.
    EXPECT_THROW(
        {
            try {
                source.ExecuteFileDrag({a, b, c}, {"x", "y"});
            } catch (const EQorDragDrop& e) {
                EXPECT_EQ(e.Message(), "TQorDragSource: invalid AlternateFileName-Count");
                throw;
            }
        },
        EQorDragDrop);
    EXPECT_EQ(drags, 1);

    // Alternate names lose their folders, and an empty one keeps the file's own name, here b.txt.
    source.ExecuteFileDrag({a, b, c}, {"C:\\tmp\\Erster.txt", "", "../zweiter.txt"});
    ASSERT_EQ(drags, 2);
    ASSERT_EQ(dragged.size(), 3);
    const QStringList names{"Erster.txt", "b.txt", "zweiter.txt"};
    const QStringList originals{a, b, c};
    for (int i = 0; i < 3; ++i) {
        // The copies are read after ExecuteFileDrag has returned, so they must outlast the call.
        const QFileInfo copy(dragged[i].toLocalFile());
        EXPECT_EQ(copy.fileName(), names[i]);
        EXPECT_EQ(ReadAll(copy.filePath()), originals[i].toUtf8());
        EXPECT_EQ(copy.absolutePath(), QFileInfo(dragged[0].toLocalFile()).absolutePath()); // one private folder
    }
}

// Events are queued before CheckDragStart runs and takes them in order. A drag starts once the
// pointer is the start distance away from 10, 10 with the configured button held; a release before
// that ends the wait with false.
TEST(DragSource, CheckDragStartFollowsTheMouse)
{
    QWidget control;
    TQorDragSource source;
    const int d = QApplication::startDragDistance();
    auto post = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        // postEvent takes ownership of the event, so it must come from the heap and is not deleted
        // here.
        QCoreApplication::postEvent(&control, new QMouseEvent(type, QPointF(at), QPointF(at), button, held, Qt::NoModifier));
    };
    const struct
    {
        const char* label;
        Qt::MouseButton configured;
        // In the first case x moves from 10 to 10 + d / 2, which is too short, then to 10 + d:
        // exactly the distance already counts.
        std::vector<std::tuple<QEvent::Type, QPoint, Qt::MouseButton, Qt::MouseButtons>> events;
        bool expected;
    } cases[] = {
        {"moved far enough", Qt::LeftButton,
         {{QEvent::MouseMove, {10 + d / 2, 10}, Qt::NoButton, Qt::LeftButton},
          {QEvent::MouseMove, {10 + d, 10}, Qt::NoButton, Qt::LeftButton}}, true},
        {"released first", Qt::LeftButton,
         {{QEvent::MouseButtonRelease, {10, 10}, Qt::LeftButton, Qt::NoButton},
          {QEvent::MouseMove, {10 + d, 10}, Qt::NoButton, Qt::LeftButton}}, false},
        {"other button held", Qt::RightButton,
         {{QEvent::MouseMove, {10 + 2 * d, 10}, Qt::NoButton, Qt::LeftButton}}, false},
        {"right button configured", Qt::RightButton,
         {{QEvent::MouseMove, {10, 10 + d}, Qt::NoButton, Qt::RightButton}}, true},
    };
    for (const auto& c : cases) {
        source.MouseButton = c.configured;
        for (const auto& [type, at, button, held] : c.events)
            post(type, at, button, held);
        EXPECT_EQ(source.CheckDragStart(&control, 10, 10), c.expected) << c.label;
        // CheckDragStart may decide before the queue is empty, as after the early release, and
        // leftovers would reach the next case.
        QCoreApplication::removePostedEvents(&control);
    }
    QObject notAControl;
    EXPECT_FALSE(source.CheckDragStart(&notAControl, 0, 0));
}
