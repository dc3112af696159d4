#pragma once
#include "Brevant280Export.h"
// The document preview panel: shows one document of the document store or one file
// beside the data of a form. PDF files in the PDF view (or page 1 rendered as an image in
// the background), raster images decoded in the background, any other file as a file
// link. Small buttons above it open the document, open it externally, print it on a
// chosen printer and show it in the document store. Every public step writes a pair of
// "#DVLoadLog>>" / "<<DVLoadLog#" lines to the event log, so hangs can be located.
#include "outside/Fendril280/UQorDocumentViewerIntf.h"
#include "platform/core/Exception.h"

#include <QFrame>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QMovie;
class QPdfDocument;
class QPdfView;
class QSlider;
class TDokument;
class TQorButton2;
class TQorClass;
class TQorMenuItem;
class TQorPopupMenu;

// An image file that could not be decoded.
class BREVANT280_EXPORT EInvalidGraphic : public Exception
{
    QOR_EXCEPTION(EInvalidGraphic, Exception)
};

// A file that could not be opened; AccessDenied when the system refused the access.
class BREVANT280_EXPORT EFOpenError : public Exception
{
    QOR_EXCEPTION(EFOpenError, Exception)

public:
    bool AccessDenied = false;
};

// A path that names a folder, a named pipe, a device or a socket rather than a file.
class BREVANT280_EXPORT ENotRegularFile : public EFOpenError
{
    QOR_EXCEPTION(ENotRegularFile, EFOpenError)
};

// The image of the preview: the picture fitted proportionally into the control (never
// beyond its own size times the zoom), with a zoom slider at the bottom.
class BREVANT280_EXPORT TQorViewerImage : public QWidget
{
    Q_OBJECT

public:
    explicit TQorViewerImage(QWidget* parent = nullptr);
    QImage Picture() const { return m_picture; }
    void SetPicture(const QImage& picture);
    void ClearPicture() { SetPicture(QImage()); }
    QSlider* ZoomBar() const { return m_zoom; }
    // Percent of the fitted size (100: fitted).
    int Zoom() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QImage m_picture;
    QSlider* m_zoom;
};

// The file-link panel: the desktop's icon for the file type and the file name; a double
// click opens the file.
class BREVANT280_EXPORT TQorViewerFileLink : public QFrame
{
    Q_OBJECT

public:
    explicit TQorViewerFileLink(QWidget* parent = nullptr);
    // Shows the link; raises when the file cannot be read.
    void CreateLinkToFile(const QString& fileName, bool asIcon);
    void DestroyObject();
    QString FileName() const { return m_fileName; }
    bool ShownAsIcon() const { return m_asIcon; }
    std::function<void()> OnOpen;

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    QLabel* m_icon;
    QLabel* m_name;
    QString m_fileName;
    bool m_asIcon = false;
};

class BREVANT280_EXPORT TQorDocumentViewer : public QFrame, public IQorDocumentViewer
{
    Q_OBJECT
    Q_INTERFACES(IQorDocumentViewer)
    Q_PROPERTY(bool _Border READ Border WRITE SetBorder)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int TextNr READ TextNr WRITE SetTextNr)
    Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)

public:
    explicit TQorDocumentViewer(QWidget* parent = nullptr);
    ~TQorDocumentViewer() override;

    // IQorDocumentViewer
    void LoadDocument(TQorClass* getStandardDocumentFrom) override;
    void LoadDocument(int pdid) override;
    void DisableDocument() override;
    int DocumentID() const override { return FDocumentID; }
    void ShowInfo(const QString& hintMessage) override;

    // A file; dokId is its document id, 0 or below for a plain file.
    void LoadDocument(const QString& path, int dokId);
    void LoadDocument(TDokument* dmsGetFileFrom);
    void ShowError(const QString& errorMessage, bool noAccess);

    QString Document() const { return FDocument; }
    bool OpenInDMSEnabled() const { return FOpenInDMSEnabled; }
    void SetOpenInDMSEnabled(bool value);

    bool Border() const { return FBorder; }
    void SetBorder(bool value);
    QString Caption() const;
    void SetCaption(const QString& caption);
    int TextNr() const { return FBorder ? FTextNr : 0; }
    void SetTextNr(int value);
    bool TabStop() const { return focusPolicy() != Qt::NoFocus; }
    void SetTabStop(bool on) { setFocusPolicy(on ? Qt::TabFocus : Qt::NoFocus); }
    std::function<void(QObject* sender)> OnDblClick;

    // Focuses the panel; a failure carries the focus diagnosis.
    void SetFocus();

    // The buttons' and menus' work (also reached by clicks).
    void DoOpen();
    void DoOpenExtern();
    void DoOpenInDMS();
    void DoPrintPopup();
    void DoPrintItemClick(TQorMenuItem* item);

    // The components (for forms that arrange them and for inspection).
    QWidget* Frame() const { return FFrame; }
    TQorButton2* OpenButton() const { return FOpenButton; }
    TQorButton2* PrintButton() const { return FPrintButton; }
    TQorButton2* OpenInDMSButton() const { return FOpenInDMSButton; }
    TQorPopupMenu* OpenPopup() const { return FOpenPopup; }
    TQorPopupMenu* PrintPopup() const { return FPrintPopup; }
    TQorMenuItem* ExternItem() const { return FExternButton; }
    QLabel* ErrorLabel() const { return FLabel; }
    TQorViewerImage* Image() const { return FImage; }
    QLabel* LoadImage() const { return FLoadImage; }
    QPdfView* PdfView() const { return FPdfView; }
    TQorViewerFileLink* FileLink() const { return FOleContainer; }

    // The extensions shown through the image loader (lower case, without point).
    static const QStringList& GraphicExtensions();
    // Pictures that declare more pixels than this are refused before decoding.
    static constexpr qint64 MaxPicturePixels = qint64(20000) * 20000;

    // Opens a file with the desktop's program; tests replace it.
    static std::function<void(const QString& fileName)> OpenWithDesktop;
    // The pause before the second decoding of a completely white picture.
    static std::atomic<int> WhiteRetryPauseMs;

    // The background loaders (run by the task runner; they touch no widget).
    struct TLoadRequest
    {
        QString Path;
        int ControlWidth = 0; // the image control's width, read on the main thread
        int ScreenWidth = 0;  // the first screen's width, read on the main thread
    };
    // Each gives the picture, or nothing when the task went stale meanwhile; errors raise.
    static std::optional<QImage> ThreadedLoadWIC(int taskId, const TLoadRequest& request);
    static std::optional<QImage> ThreadedLoadPDF(int taskId, const TLoadRequest& request);
    // Opens the PDF for the view: the file is opened without blocking and must be a
    // regular file; a document without pages is an invalid format. The document belongs
    // to the calling thread. Nothing when the task went stale meanwhile; errors raise.
    static std::unique_ptr<QPdfDocument> ThreadedLoadPDFDocument(int taskId, const QString& path);
    // Background loads started and not yet ended (for shutdown and tests).
    static int RunningLoads();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    enum class TLoader { WIC, PDF };

    void createFrame(bool border);
    void buildFrameLayout();
    void resetCaption();
    void placeButtons();
    void loadFile(const QString& path, int dokId);
    void loadFileSteps();
    void loadPdf();
    void startBackgroundLoad(TLoader loader);
    void loadSniffed();
    void setRightsButtons(const QString& dokType, int pdId);
    bool parentImplementsStartDMS() const;
    void updateOpenInDMSButton();
    void ShowErrorReplacement(const Exception& error, bool showAsIcon);
    void hideContent();
    void openPlainFile(const QString& fileName);
    // Opens the shown document (a stored one fetched first, for external use when asked);
    // a stored document that cannot be fetched raises, except for external use.
    void openDocument(bool external);
    void buildPrintItems();
    bool createPdfView();
    void pdfViewerLoadFile(const QString& fileName);
    QString stepName() const;

    // The frame of both loaders on the worker thread.
    static void RunLoader(QPointer<TQorDocumentViewer> viewer, TLoader loader, int taskId, const TLoadRequest& request);
    // The show and error steps of a background load (main thread).
    static void ShowLoaded(QPointer<TQorDocumentViewer> viewer, TLoader loader, int taskId, const QImage& picture);
    static void ShowLoadError(QPointer<TQorDocumentViewer> viewer, TLoader loader, int taskId, const Exception& error);
    static void ShowLoadedPdf(QPointer<TQorDocumentViewer> viewer, int taskId, QPdfDocument* document);
    void startPdfViewLoad();

    QWidget* FFrame = nullptr;
    TQorButton2* FOpenButton = nullptr;
    TQorPopupMenu* FOpenPopup = nullptr;
    TQorMenuItem* FExternButton = nullptr;
    TQorButton2* FPrintButton = nullptr;
    TQorPopupMenu* FPrintPopup = nullptr;
    TQorButton2* FOpenInDMSButton = nullptr;
    bool FOpenInDMSEnabled = true;
    QLabel* FLabel = nullptr;
    TQorViewerImage* FImage = nullptr;
    QLabel* FLoadImage = nullptr;
    QMovie* FLoadMovie = nullptr;
    QPdfView* FPdfView = nullptr;
    QPdfDocument* FPdfDocument = nullptr;
    TQorViewerFileLink* FOleContainer = nullptr;
    QString FDocument;
    int FDocumentID = 0;
    bool FBorder = true;
    int FTextNr = 0;
    QString FCaption;
    bool FAcrobatCreated = false;
    bool FFoxitCreated = false;
};
