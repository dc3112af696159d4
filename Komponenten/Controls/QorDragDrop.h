#pragma once
#include "Brevant280Export.h"
// Files dropped on a form and files dragged out of it.
//
// TQorDropTarget watches the controls it is attached to and reports every dropped file,
// one by one. Besides ordinary file lists it takes "virtual" files (a file-group descriptor
// plus the contents of each file, as mail programs offer attachments on the original
// platform): each is saved to a temporary file first. Linux programs do not offer these
// formats, but a program of ours or a bridge may, so the descriptor is read in both layouts.
//
// TQorDragSource starts a drag of existing files as file URLs; other names for the dropped
// copies are honoured by dragging copies made under those names in a private temp folder.
#include "platform/ui/Component.h"

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class QMimeData;
class QTemporaryDir;
class QWidget;

enum TDropEffect { deNone, deCopy, deMove, deLink, deScroll };

enum TDroppedTextFormat { dtfText = 1, dtfFiles = 2, dtfURL = 4, dtfCustom = 8 };
using TDroppedTextFormats = int;

class BREVANT280_EXPORT EQorDragDrop : public Exception
{
    QOR_EXCEPTION(EQorDragDrop, Exception)
};

namespace QorDragDrop {

// The names of a file-group descriptor (32-bit count, then one entry per file with the name
// at byte 72: 592-byte entries of wide characters, or 332-byte entries of single bytes).
// Raises EQorDragDrop when the data is shorter than its count says.
BREVANT280_EXPORT QStringList ParseFileGroupDescriptor(const QByteArray& data, bool unicode);

// A descriptor as a sender writes it (used by our own drag source and by tests).
BREVANT280_EXPORT QByteArray BuildFileGroupDescriptor(const QStringList& names, bool unicode);

// The extension a temporary copy may take from a sender's name: letters and digits only,
// at most 16, so that nothing from outside reaches a path but that one word. Empty if none.
BREVANT280_EXPORT QString SafeExtension(const QString& sourceName);

// The name without folder; both "/" and "\" end a folder.
BREVANT280_EXPORT QString NameWithoutFolder(const QString& sourceName);

// Formats as the dropped data names them: the plain name, or Qt's Windows custom-format form.
QString VirtualFormat(const QMimeData* data, const QString& name);
// The contents of virtual file index: format "FileContents" for the first file,
// "FileContents:<index>" for any file.
bool HasFileContents(const QMimeData* data, int index, QByteArray* contents);

} // namespace QorDragDrop

class BREVANT280_EXPORT TQorDropTarget : public TComponent
{
    Q_OBJECT
    Q_PROPERTY(bool AcceptFileLinking READ AcceptFileLinking WRITE SetAcceptFileLinking)
    Q_PROPERTY(int AcceptTextFormats READ AcceptTextFormats WRITE SetAcceptTextFormats)
public:
    using TQorDropFile = std::function<void(QObject* sender, QWidget* acceptor, const QString& fileSaveName,
                                            const QString& fileName, int x, int y, TDropEffect mode)>;

    explicit TQorDropTarget(QObject* owner = nullptr);
    ~TQorDropTarget() override;

    TQorDropFile OnFileDrop;

    bool AcceptFileLinking() const { return FLinkOverride == deLink; }
    void SetAcceptFileLinking(bool value) { FLinkOverride = value ? deLink : deNone; }
    TDroppedTextFormats AcceptTextFormats() const { return FAcceptTextFormats; }
    void SetAcceptTextFormats(TDroppedTextFormats formats) { FAcceptTextFormats = formats; }

    // Makes control take drops; the target forgets it when it is destroyed.
    void Attach(QWidget* control);
    void Detach(QWidget* control);

    // The effect a drop is carried out with: a move counts as a copy, a link only with linking.
    TDropEffect EffectFor(TDropEffect requested) const;

    // Handles one drop on acceptor; errors are shown in the error dialog and do not propagate.
    void HandleDrop(QWidget* acceptor, const QMimeData* data, const QPoint& point, TDropEffect requested);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool CanTake(const QMimeData* data) const;
    void Drop(QWidget* acceptor, const QMimeData* data, const QPoint& point, TDropEffect effect);
    bool DropRealFiles(QWidget* acceptor, const QMimeData* data, const QPoint& point, TDropEffect effect);
    void DropVirtualFiles(QWidget* acceptor, const QMimeData* data, const QPoint& point, TDropEffect effect);
    QString SaveVirtualFile(const QString& sourceName, const QByteArray& contents) const;
    void DoDropFile(QWidget* acceptor, QString fileSaveName, const QString& fileName, const QPoint& point,
                    TDropEffect mode);

    TDroppedTextFormats FAcceptTextFormats = dtfFiles | dtfCustom;
    TDropEffect FLinkOverride = deNone;
    QList<QPointer<QWidget>> FControls;
};

class BREVANT280_EXPORT TQorDragSource : public TComponent
{
    Q_OBJECT
    Q_PROPERTY(bool Asynchronous READ Asynchronous WRITE SetAsynchronous)
public:
    explicit TQorDragSource(QObject* owner = nullptr);
    ~TQorDragSource() override;

    bool Asynchronous() const { return FAsynchronous; }
    void SetAsynchronous(bool value) { FAsynchronous = value; }
    // The effects offered to the drop target (Qt's actions; default copy only).
    Qt::DropActions DropEffects = Qt::CopyAction;
    Qt::MouseButton MouseButton = Qt::LeftButton;

    // True when source is a control and the mouse, with MouseButton held, moves at least
    // Qt's drag distance from (x, y) before the button is released or moved without it.
    // Decided by the mouse events that follow; call it on the button press.
    bool CheckDragStart(QObject* source, int x, int y);

    // Starts a drag of the files; alternateFileName, when given, names the dropped copies
    // (one entry per file, an empty entry keeps the file's own name).
    void ExecuteFileDrag(const QStringList& fileSaveName, const QStringList& alternateFileName = {});

    // The data a drag of these files offers (file URLs, descriptor); built for ExecuteFileDrag.
    std::unique_ptr<QMimeData> BuildFileData(const QStringList& fileSaveName, const QStringList& alternateFileName);

    // Runs the drag; by default a QDrag from the owner control. Tests replace it.
    std::function<Qt::DropAction(QMimeData* data, Qt::DropActions actions)> DragExecutor;

private:
    QWidget* SourceControl() const;
    bool FAsynchronous = false;
    std::unique_ptr<QTemporaryDir> FRenamedCopies;
};
