/*
 * Takes in files dropped on widgets and starts drags of files from a widget, using Qt's mime data.
 * On the way in, the target filters the events of its attached widgets, maps the proposed action
 * and reports files through OnFileDrop: local URLs first, otherwise files carried inside the data,
 * which are written to the temp folder beforehand. On the way out, CheckDragStart waits until the
 * mouse decides, and ExecuteFileDrag packs paths into mime data and runs the drag at once or from
 * the event loop. Both directions share the descriptor layout and name helpers at the top.
 */
#include "Komponenten/Controls/QorDragDrop.h"
#include "Komponenten/Controls/QorControls.Units.h"

#include "Komponenten/TavrinUtils.Dialogs.h"
#include "outside/Gorvath280/DM1.h"
#include "platform/ui/ClassRegistry.h"
#include "rtl/UQorRtl.Constants.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <QtEndian>
#include <vector>
#include <mutex>

namespace QorDragDrop {

namespace {

// Byte layout of one descriptor entry: the name starts 72 bytes in and has room for 260
// characters. Two-byte characters give 72 + 2 * 260 = 592 bytes, one-byte characters 72 + 260 =
// 332. Parser and builder both compute positions from these values.
constexpr int NameOffset = 72;
constexpr int NameChars = 260;
constexpr int UnicodeEntry = 592;
constexpr int AnsiEntry = 332;

// SaveVirtualFile and the temp check in DoDropFile both ask here, so a file saved by the one is
// recognised as temporary by the other.
QString LocalTemp()
{
    if (auto* c = UQorRtl::Constants::CurrentSession_UConstants(); c && !c->Path_LocalTemp.isEmpty())
        return c->Path_LocalTemp;
    return QDir::tempPath();
}

} // namespace

// Reads a 4-byte little-endian count, then that many entries of fixed size, of which only the name
// field is used. A count of zero gives an empty list; bytes after the last entry are ignored.
QStringList ParseFileGroupDescriptor(const QByteArray& data, bool unicode)
{
    if (data.size() < 4)
        throw EQorDragDrop(QStringLiteral("Drag&Drop: file group descriptor too short"));
    const quint32 count = qFromLittleEndian<quint32>(data.constData());
    const qint64 entry = unicode ? UnicodeEntry : AnsiEntry;
    // Computed in 64 bits so that a huge count cannot wrap round and pass. Two Unicode names need
    // 2 * 592 = 1184 bytes after the count. The pointer arithmetic in the loop relies on this
    // check.
    if (qint64(count) * entry > qint64(data.size()) - 4)
        throw EQorDragDrop(QStringLiteral("Drag&Drop: file group descriptor holds fewer entries than its count (%1)")
                               .arg(count));
    QStringList names;
    for (quint32 i = 0; i < count; ++i) {
        const char* name = data.constData() + 4 + qint64(i) * entry + NameOffset;
        if (unicode) {
            std::vector<char16_t> chars;
            // A name may fill all 260 characters without a terminator, so the bound ends it as
            // well as the null.
            for (int c = 0; c < NameChars; ++c) {
                const char16_t ch = qFromLittleEndian<quint16>(name + 2 * c);
                if (ch == 0)
                    break;
                chars.push_back(ch);
            }
            names << QString::fromUtf16(chars.data(), qsizetype(chars.size()));
        } else {
            const int length = int(qstrnlen(name, NameChars));
            names << QString::fromLatin1(name, length);
        }
    }
    return names;
}

// Counterpart of the parser. The buffer starts zeroed, so the fields before each name stay zero
// and the names need no explicit terminator.
QByteArray BuildFileGroupDescriptor(const QStringList& names, bool unicode)
{
    const int entry = unicode ? UnicodeEntry : AnsiEntry;
    QByteArray data(4 + names.size() * entry, '\0');
    qToLittleEndian<quint32>(quint32(names.size()), data.data());
    for (int i = 0; i < names.size(); ++i) {
        char* name = data.data() + 4 + i * entry + NameOffset;
        // Cutting to 259 characters leaves room for the terminating zero and keeps the copy inside
        // its entry.
        const QString n = names.at(i).left(NameChars - 1);
        if (unicode) {
            for (int c = 0; c < n.size(); ++c)
                qToLittleEndian<quint16>(n.at(c).unicode(), name + 2 * c);
        } else {
            const QByteArray bytes = n.toLatin1();
            memcpy(name, bytes.constData(), size_t(bytes.size()));
        }
    }
    return data;
}

// Both slashes count as separators on every platform: "C:/a\b.txt" gives "b.txt". Without a
// separator lastIndexOf gives -1, so the whole name is returned; a name ending in a separator
// gives an empty string.
QString NameWithoutFolder(const QString& sourceName)
{
    QString name = sourceName;
    name.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return name.mid(name.lastIndexOf(QLatin1Char('\\')) + 1);
}

// Gives the text after the last dot, or nothing unless it is 1 to 16 ASCII letters or digits:
// "scan.tar.gz" gives "gz", while "letter." and "a.b c" give nothing. SaveVirtualFile builds a
// file name from the result, so separators and blanks must not get through.
QString SafeExtension(const QString& sourceName)
{
    const QString name = NameWithoutFolder(sourceName);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    const QString ext = name.mid(dot + 1);
    if (ext.isEmpty() || ext.size() > 16)
        return {};
    for (QChar c : ext) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128))
            return {};
    }
    return ext;
}

// A Windows format can appear under its bare name or in Qt's wrapped spelling. The string returned
// is the key to pass to data(); empty means the format is not offered.
QString VirtualFormat(const QMimeData* data, const QString& name)
{
    if (!data)
        return {};
    const QString qtWindows = QStringLiteral("application/x-qt-windows-mime;value=\"%1\"").arg(name);
    for (const QString& format : data->formats()) {
        if (format == name || format == qtWindows)
            return format;
    }
    return {};
}

// The unnumbered format stands in for the first entry only. With contents null this merely asks
// whether they exist, so CanTake can call it during a drag without fetching the bytes.
bool HasFileContents(const QMimeData* data, int index, QByteArray* contents)
{
    QString format = VirtualFormat(data, QStringLiteral("FileContents:%1").arg(index));
    if (format.isEmpty() && index == 0)
        format = VirtualFormat(data, QStringLiteral("FileContents"));
    if (format.isEmpty())
        return false;
    if (contents)
        *contents = data->data(format);
    return true;
}

} // namespace QorDragDrop

using namespace QorDragDrop;

// --- TQorDropTarget -------------------------------------------------------------------

TQorDropTarget::TQorDropTarget(QObject* owner)
    : TComponent(owner)
{
}

TQorDropTarget::~TQorDropTarget()
{
    // A control destroyed before the target has left a null pointer in the list.
    for (const QPointer<QWidget>& control : FControls) {
        if (control)
            control->removeEventFilter(this);
    }
}

void TQorDropTarget::Attach(QWidget* control)
{
    if (!control || FControls.contains(control))
        return;
    FControls.append(control);
    control->setAcceptDrops(true);
    control->installEventFilter(this);
}

void TQorDropTarget::Detach(QWidget* control)
{
    if (!control)
        return;
    FControls.removeAll(control);
    control->removeEventFilter(this);
}

// A move becomes a copy, so the sender is not told to give up its originals; a link becomes the
// configured override. A result of deNone means the drag is refused.
TDropEffect TQorDropTarget::EffectFor(TDropEffect requested) const
{
    switch (requested) {
    case deMove: return deCopy;
    case deLink: return FLinkOverride;
    default: return requested;
    }
}

// hasUrls() does not tell local files from web addresses; DropRealFiles sorts those out at the
// drop. Virtual files need a descriptor and contents for the first entry, which DropVirtualFiles
// checks again.
bool TQorDropTarget::CanTake(const QMimeData* data) const
{
    if (!data)
        return false;
    if ((FAcceptTextFormats & dtfFiles) && data->hasUrls())
        return true;
    if (FAcceptTextFormats & dtfCustom) {
        const bool descriptor = !VirtualFormat(data, QStringLiteral("FileGroupDescriptorW")).isEmpty()
                                || !VirtualFormat(data, QStringLiteral("FileGroupDescriptor")).isEmpty();
        return descriptor && HasFileContents(data, 0, nullptr);
    }
    return false;
}

namespace {

// Qt actions without a counterpart become deNone, and the event filter then refuses them.
TDropEffect FromQt(Qt::DropAction action)
{
    switch (action) {
    case Qt::CopyAction: return deCopy;
    case Qt::MoveAction: return deMove;
    case Qt::LinkAction: return deLink;
    default: return deNone;
    }
}

Qt::DropAction ToQt(TDropEffect effect)
{
    switch (effect) {
    case deCopy: return Qt::CopyAction;
    case deMove: return Qt::MoveAction;
    case deLink: return Qt::LinkAction;
    default: return Qt::IgnoreAction;
    }
}

} // namespace

// Returning true for enter, move and drop keeps these events from the control's own handlers.
// Everything else passes through, drag leave included.
bool TQorDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    auto* control = qobject_cast<QWidget*>(watched);
    if (!control || !FControls.contains(control))
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both event types.
        auto* e = static_cast<QDragMoveEvent*>(event);
        const TDropEffect effect = EffectFor(FromQt(e->proposedAction()));
        if (CanTake(e->mimeData()) && effect != deNone) {
            // The mapped action is confirmed with accept(); acceptProposedAction() would put the
            // sender's action back.
            e->setDropAction(ToQt(effect));
            e->accept();
        } else {
            e->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        const TDropEffect effect = EffectFor(FromQt(e->proposedAction()));
        if (effect == deNone) {
            e->ignore();
            return true;
        }
        e->setDropAction(ToQt(effect));
        e->accept();
        // Hands over the proposed action because HandleDrop does the mapping itself. Mapping twice
        // could change the result: with a link override of deMove, a link would become deMove and
        // then deCopy.
        HandleDrop(control, e->mimeData(), e->position().toPoint(), FromQt(e->proposedAction()));
        return true;
    }
    default:
        return false;
    }
}

// Without a handler nothing is read from the data. Errors from reading, saving or the handler
// itself go to RaiseError with their text; files reported before the error stay reported.
void TQorDropTarget::HandleDrop(QWidget* acceptor, const QMimeData* data, const QPoint& point, TDropEffect requested)
{
    if (!OnFileDrop || !data)
        return;
    const TDropEffect effect = EffectFor(requested);
    if (effect == deNone)
        return;
    try {
        Drop(acceptor, data, point, effect);
    } catch (const Exception& e) {
        TavrinUtils::RaiseError(e.Message());
    } catch (const std::exception& e) {
        TavrinUtils::RaiseError(QString::fromUtf8(e.what()));
    }
}

// Virtual files get their turn only when the data names no local path. An error while handling
// real files does not lead on to them.
void TQorDropTarget::Drop(QWidget* acceptor, const QMimeData* data, const QPoint& point, TDropEffect effect)
{
    if ((FAcceptTextFormats & dtfFiles) && DropRealFiles(acceptor, data, point, effect))
        return;
    if (FAcceptTextFormats & dtfCustom)
        DropVirtualFiles(acceptor, data, point, effect);
}

bool TQorDropTarget::DropRealFiles(QWidget* acceptor, const QMimeData* data, const QPoint& point, TDropEffect effect)
{
    QStringList paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    if (paths.join(QString()).trimmed().isEmpty())
        return false;
    // The dropped files stay open for reading while they are reported, so that the
    // sender cannot take them away half-way; they are closed when this ends, error or not.
    std::vector<std::unique_ptr<QFile>> held;
    // A file that cannot be opened is just not held; it is still reported below.
    for (const QString& path : paths) {
        auto file = std::make_unique<QFile>(path);
        if (file->open(QIODevice::ReadOnly))
            held.push_back(std::move(file));
    }
    // Files are reported in order, so a folder in third place raises after the first two have
    // reached the handler.
    for (const QString& path : paths) {
        if (QFileInfo(path).isDir())
            throw EQorDragDrop(QStringLiteral("Drag&Drop: File \"%1\" not found.").arg(path));
        DoDropFile(acceptor, path, NameWithoutFolder(path), point, effect);
    }
    return true;
}

void TQorDropTarget::DropVirtualFiles(QWidget* acceptor, const QMimeData* data, const QPoint& point, TDropEffect effect)
{
    QString format = VirtualFormat(data, QStringLiteral("FileGroupDescriptorW"));
    const bool unicode = !format.isEmpty();
    if (!unicode)
        format = VirtualFormat(data, QStringLiteral("FileGroupDescriptor"));
    if (format.isEmpty() || !HasFileContents(data, 0, nullptr))
        return;
    const QStringList names = ParseFileGroupDescriptor(data->data(format), unicode);
    for (int i = 0; i < names.size(); ++i) {
        QByteArray contents;
        if (HasFileContents(data, i, &contents)) {
            const QString saved = SaveVirtualFile(names.at(i), contents);
            // The saved copy has a generated name, so the sender's name travels beside its path.
            DoDropFile(acceptor, saved, NameWithoutFolder(names.at(i)), point, effect);
            continue;
        }
        // No contents for this file: take the data as ordinary files instead, if allowed.
        if ((FAcceptTextFormats & (dtfFiles | dtfCustom)) != (dtfFiles | dtfCustom))
            throw EQorDragDrop(QStringLiteral("Drag&Drop: Could not get interface for \"%1\".").arg(names.at(i)));
        // dtfCustom is off only during the fallback and comes back on both ways out, also when the
        // handler raises.
        const TDroppedTextFormats saved = FAcceptTextFormats;
        FAcceptTextFormats &= ~dtfCustom;
        try {
            if (!DropRealFiles(acceptor, data, point, deCopy))
                throw EQorDragDrop(QStringLiteral("Drag&Drop: the dropped data holds no files."));
        } catch (...) {
            FAcceptTextFormats = saved;
            throw;
        }
        FAcceptTextFormats = saved;
        return;
    }
}

// Writes the contents under a unique name that keeps only the sender's extension. The file
// outlives this call because the handler receives its path; it is removed here only if writing
// fails.
QString TQorDropTarget::SaveVirtualFile(const QString& sourceName, const QByteArray& contents) const
{
    const QString ext = SafeExtension(sourceName);
    QString pattern = QDir(LocalTemp()).filePath(QStringLiteral("pddXXXXXX"));
    if (!ext.isEmpty())
        pattern += QLatin1Char('.') + ext;
    QTemporaryFile file(pattern);
    file.setAutoRemove(false);
    if (!file.open())
        throw EQorDragDrop(QStringLiteral("Drag&Drop: could not create a temporary file in \"%1\": %2")
                               .arg(LocalTemp(), file.errorString()));
    // flush() pushes out buffered bytes, so a full disk is noticed here and not lost when the file
    // closes.
    if (file.write(contents) != contents.size() || !file.flush()) {
        // Read before remove(), which resets the error.
        const QString error = file.errorString();
        file.remove();
        throw EQorDragDrop(QStringLiteral("Drag&Drop: could not write \"%1\": %2").arg(file.fileName(), error));
    }
    return file.fileName();
}

void TQorDropTarget::DoDropFile(QWidget* acceptor, QString fileSaveName, const QString& fileName, const QPoint& point,
                                TDropEffect mode)
{
    const QString sourceName = NameWithoutFolder(fileName);
    if (!QFileInfo::exists(fileSaveName)) {
        TDM1::LogEvent(QStringLiteral("TQorDropTarget.DoDropFile: Datei nicht gefunden \"%1\"").arg(fileSaveName));
        // Only a remainder of control characters and blanks is cut (a line break that
        // came along with the path); a path that still does not exist stays as dropped,
        // it is never swapped for some shorter file that happens to exist.
        qsizetype end = fileSaveName.size();
        // "C:/a/b.pdf" followed by a carriage return and a line feed loses its last two
        // characters. The shorter path is used only if something was cut and it names an existing
        // file.
        while (end > 0 && fileSaveName.at(end - 1).unicode() <= ' ')
            --end;
        const QString shortened = fileSaveName.left(end);
        if (end < fileSaveName.size() && QFileInfo(shortened).isFile()) {
            fileSaveName = shortened;
            TDM1::LogEvent(QStringLiteral("TQorDropTarget.DoDropFile: Variable wurde gek\u00FCrzt \"%1\"").arg(fileSaveName));
        }
    }
    // The closing slash stops a sibling folder from matching: with "C:/Temp", the file
    // "C:/Temp2/x.pdf" is not temporary. Files inside the temp folder are reported as deCopy,
    // whatever the mode passed in.
    const QString temp = QDir::cleanPath(LocalTemp()) + QLatin1Char('/');
    if (QDir::cleanPath(fileSaveName).startsWith(temp, Qt::CaseInsensitive))
        mode = deCopy;
    if (OnFileDrop)
        OnFileDrop(this, acceptor, fileSaveName, sourceName, point.x(), point.y(), mode);
}

// --- TQorDragSource -------------------------------------------------------------------

TQorDragSource::TQorDragSource(QObject* owner)
    : TComponent(owner)
{
}

// Destroying the source also deletes the folder of renamed copies, so it must live until the
// receiver has read them.
TQorDragSource::~TQorDragSource() = default;

QWidget* TQorDragSource::SourceControl() const
{
    return qobject_cast<QWidget*>(Owner());
}

namespace {

// Watches the mouse on one control until a drag is decided: moved far enough with the
// button held (true), or released, or moved without the button (false).
class DragDetector : public QObject
{
public:
    DragDetector(QPoint start, Qt::MouseButton button) : FStart(start), FButton(button) {}
    bool Decided() const { return FDecided; }
    bool Result() const { return FResult; }
    QEventLoop Loop;

protected:
    // Returns false throughout, so the control still gets its mouse events. With a start at
    // (10,10) and a drag distance of 10, a move to (14,13) counts 7 and the wait goes on; (16,15)
    // counts 11 and decides for a drag.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseMove) {
            auto* e = static_cast<QMouseEvent*>(event);
            if (!(e->buttons() & FButton))
                Decide(false);
            else if ((e->position().toPoint() - FStart).manhattanLength() >= QApplication::startDragDistance())
                Decide(true);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            if (static_cast<QMouseEvent*>(event)->button() == FButton)
                Decide(false);
        }
        return false;
    }

private:
    void Decide(bool result)
    {
        // The first decision stands; later events cannot turn it round.
        if (FDecided)
            return;
        FDecided = true;
        FResult = result;
        Loop.quit();
    }
    QPoint FStart;
    Qt::MouseButton FButton;
    bool FDecided = false;
    bool FResult = false;
};

} // namespace

// Blocks in a local event loop until the detector decides. x and y must be in the control's own
// coordinates, since they are compared with the positions of its mouse events.
bool TQorDragSource::CheckDragStart(QObject* source, int x, int y)
{
    QPointer<QWidget> control = qobject_cast<QWidget*>(source);
    if (!control)
        return false;
    DragDetector detector(QPoint(x, y), MouseButton);
    control->installEventFilter(&detector);
    QPointer<QWidget> guard = control;
    // If the control is destroyed while the loop runs, the wait ends undecided and the result is
    // false.
    QObject::connect(control, &QObject::destroyed, &detector.Loop, &QEventLoop::quit);
    // Posted mouse events may already wait; the loop ends as soon as one decides.
    QCoreApplication::sendPostedEvents(control);
    // quit() has no effect on a loop that is not yet running, so a decision made by the posted
    // events must be checked before exec().
    if (!detector.Decided())
        detector.Loop.exec();
    if (guard)
        guard->removeEventFilter(&detector);
    return detector.Decided() && detector.Result();
}

// An empty alternate list drags the files themselves; otherwise both lists must have the same
// length and are paired by position.
std::unique_ptr<QMimeData> TQorDragSource::BuildFileData(const QStringList& fileSaveName,
                                                          const QStringList& alternateFileName)
{
    if (!alternateFileName.isEmpty() && alternateFileName.size() != fileSaveName.size())
        throw EQorDragDrop(QStringLiteral("TQorDragSource: invalid AlternateFileName-Count"));
    QStringList paths = fileSaveName;
    if (!alternateFileName.isEmpty()) {
        // The drop target names copies after the files it gets: the files are copied under
        // their other names into a fresh private folder, which lives until the next drag.
        FRenamedCopies = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("qordragXXXXXX")));
        if (!FRenamedCopies->isValid())
            throw EQorDragDrop(QStringLiteral("TQorDragSource: could not create a temporary folder: %1")
                                   .arg(FRenamedCopies->errorString()));
        for (int i = 0; i < fileSaveName.size(); ++i) {
            QString name = NameWithoutFolder(alternateFileName.at(i));
            // Names that cannot serve as a file name fall back to the file's own name.
            if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
                name = QFileInfo(fileSaveName.at(i)).fileName();
            const QString copy = QDir(FRenamedCopies->path()).filePath(name);
            // QFile::copy does not overwrite, so two alternate names that are equal without their
            // folders, such as "a/x.pdf" and "b/x.pdf", make the second copy raise.
            if (!QFile::copy(fileSaveName.at(i), copy))
                throw EQorDragDrop(QStringLiteral("TQorDragSource: could not copy \"%1\" to \"%2\"")
                                       .arg(fileSaveName.at(i), copy));
            paths[i] = copy;
        }
    }
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    QStringList names;
    for (const QString& path : paths) {
        urls << QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
        names << QFileInfo(path).absoluteFilePath();
    }
    data->setUrls(urls);
    // No FileContents format is added, so a TQorDropTarget takes this data through its URLs.
    data->setData(QStringLiteral("FileGroupDescriptorW"), BuildFileGroupDescriptor(names, true));
    return data;
}

void TQorDragSource::ExecuteFileDrag(const QStringList& fileSaveName, const QStringList& alternateFileName)
{
    if (fileSaveName.isEmpty())
        return;
    // Built before any deferral, so a failed copy or a wrong count raises to the caller in
    // asynchronous mode too.
    std::unique_ptr<QMimeData> data = BuildFileData(fileSaveName, alternateFileName);
    // The effects are captured now, so changing DropEffects before a deferred drag starts does not
    // affect it. The lambda takes over the mime data: a DragExecutor only borrows it for the call,
    // while a QDrag becomes its owner.
    auto run = [this, actions = DropEffects](QMimeData* mime) {
        if (DragExecutor) {
            DragExecutor(mime, actions);
            delete mime;
            return;
        }
        auto* drag = new QDrag(SourceControl() ? static_cast<QObject*>(SourceControl()) : this);
        drag->setMimeData(mime); // the drag owns the data
        drag->exec(actions, Qt::CopyAction);
        drag->deleteLater();
    };
    if (FAsynchronous) {
        QMimeData* mime = data.release();
        // With this object as context, the timer does not run the drag once the source has been
        // destroyed.
        QTimer::singleShot(0, this, [run, mime] { run(mime); });
    } else {
        run(data.release());
    }
}

// Called by the package start-up; later calls change nothing.
void QorDragDrop::RegisterClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ClassRegistry::Register<TQorDropTarget>();
        ClassRegistry::Register<TQorDragSource>();
    });
}
