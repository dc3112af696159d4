#pragma once
#include "Brevant280Export.h"
// The root class of the system's forms and the window helpers forms and modules share:
// file, save and folder dialogs behind the dialog facade, non-modal and blocking message
// boxes, keeping a form on its monitor or inside its parent, two forms side by side,
// repainting during long operations, a frame shown in a generated form and the name
// under which a component's remembered values are stored.
#include "platform/core/Hook.h"
#include "platform/ui/Form.h"
#include "platform/ui/MessageDialog.h"
#include <QMetaObject>
#include <QRect>
#include <functional>

class QScreen;

// Every form of the system derives from it. A failing create, show, hide or destroy step
// reaches the caller with the form's name and the step added to the call path; a failing
// close or close query is shown as an unhandled error.
class BREVANT280_EXPORT TQorBaseForm : public TForm
{
    Q_OBJECT
public:
    explicit TQorBaseForm(QObject* owner = nullptr, QWidget* parent = nullptr);

    // Reader error while the form is streamed in: an error on "OldCreateOrder" (letter case
    // ignored) is handled and handed to GReaderErrorProc; other errors stay unhandled.
    static void ReaderError(const QString& propertyName, const QString& message, bool& handled);

protected:
    void DoCreate() override;
    void DoDestroy() override;
    void DoShow() override;
    void DoHide() override;
    // A failing check is shown and keeps the form open (closing could lose unsaved data).
    bool CloseQuery() override;
    void DoClose(TCloseAction& action) override;

private:
    QString StepText(const char* step) const;
    void ShowUnhandled(const char* step);
};

namespace TavrinCommonVcl {

using TReaderErrorProc = std::function<void(const QString& message)>;
// The design-time helper's receiver of form-reader errors; empty otherwise.
extern BREVANT280_EXPORT Hook<TReaderErrorProc> GReaderErrorProc;
// Height of the main form's ribbon; 0 unless the host sets it.
extern int RibbonHeight;
// The alternative class name a module form stores remembered values under (its start
// parameter "LastVal_AlternativeClassName"); filled by the module base form's unit.
extern BREVANT280_EXPORT Hook<QString(const QWidget* form)> FormAlternativeClassName;

// Monitor arguments: the form's own (nearest) monitor, or the whole desktop.
inline QScreen* const ScreenOverMonitor = nullptr;
extern QScreen* const ScreenOverDesktop;

enum TFormMode { fmShowModal, fmShow, fmShowAndDestroyFrame, fmGetForm };

// ---- file dialogs ----
enum class TFileDialogKind { Open, Save, Dir };
// How a dialog is set up from the caller's arguments.
struct TFileDialogSetup
{
    QString folder;          // initial folder, no trailing delimiter
    QString fileName;        // name part of the default file name
    QString defaultExt;      // without "*" and leading dots
    QStringList nameFilters; // Qt name filters, one per file type
    int selectedFilter = 0;  // 1-based; 0 when none matches the default extension
};
BREVANT280_EXPORT TFileDialogSetup PrepareFileDialog(TFileDialogKind kind, const QString& defaultFileName, const QString& defaultExt,
                                   const QString& defaultDir, const QString& filter);
bool RaiseOpenDialog(QWidget* owner, const QString& clientID, const QString& defaultFileName,
                     const QString& defaultExt, const QString& defaultDir, const QString& filter,
                     const QString& title, bool multiSelect);
bool RaiseSaveDialog(QWidget* owner, const QString& clientID, const QString& defaultFileName,
                     const QString& defaultExt, const QString& defaultDir, const QString& filter,
                     const QString& title, bool multiSelect);
bool RaiseDirDialog(QWidget* owner, const QString& clientID, const QString& dirName, const QString& title);
QString RaiseDialogFileName();
QStringList RaiseDialogFileNames();
int RaiseDialogFileFilter();

// ---- message boxes ----
// The answer of a non-modal message dialog. The dialog and its caller share it, so the
// dialog never writes into a variable that may be gone by the time it closes.
using TNonModalResult = std::shared_ptr<int>;
// Shows a message dialog without waiting. With a result, a dialog still using it is closed
// first; the result receives the modal result (Cancel when none) when the dialog goes,
// unless the caller set it non-zero before, which closes the dialog.
BREVANT280_EXPORT void NonModalMessageDlg(const TNonModalResult& result, const QString& msg, TMsgDlgButtons buttons,
                        TMsgDlgBtn defaultButton, TMsgDlgType type);
BREVANT280_EXPORT void NonModalMessageDlg(const TNonModalResult& result, const QString& msg, TMsgDlgType type);
BREVANT280_EXPORT void NonModalMessageDlg(const QString& msg, TMsgDlgType type);
BREVANT280_EXPORT void NonModalMessageDlgClose(int& result);
// Shows a message dialog and waits for the answer while the other forms only repaint;
// returns the modal result (Cancel when the application terminates).
BREVANT280_EXPORT int BlockingMessageDlg(const QString& msg, TMsgDlgButtons buttons, TMsgDlgBtn defaultButton, TMsgDlgType type);
BREVANT280_EXPORT int BlockingMessageDlg(const QString& msg, TMsgDlgType type);

// ---- window placement ----
// The rectangle of a window of rect kept inside area, allowed to stick out by dx at the
// sides and dy at the bottom, never at the top.
BREVANT280_EXPORT QRect CorrectedWindowRect(const QRect& rect, const QRect& area, int dx, int dy);
BREVANT280_EXPORT void CorrectWindowPosition(QWidget* form, QScreen* monitor = ScreenOverMonitor);
// Left form on the left half, right form on the rest of the area.
BREVANT280_EXPORT void DoSplitScreen(QWidget* leftForm, QWidget* rightForm, QScreen* monitor = ScreenOverMonitor);

// ---- repainting during long operations ----
void ProcessDrawMessages(bool removeUserMessages);
void RemoveUserMessages(bool keyboardMessagesOnly);

// ---- other helpers ----
// Shows the frame in a generated form owned by the frame. fmGetForm returns the unshown
// form, fmShowModal stores the modal result in *modalResult; the other modes return nullptr.
BREVANT280_EXPORT TForm* ShowFrameInForm(TFrame* frame, const QString& caption, TFormMode mode,
                       TBorderIcons borderIcons = biSystemMenu | biMinimize | biMaximize,
                       TBorderStyle borderStyle = bsSizeable, QWidget* popupParent = nullptr,
                       int* modalResult = nullptr);
// The name under which a component's remembered values are stored.
BREVANT280_EXPORT QString GetComponentName(const QObject* comp, const QString& option = {});
bool QorFormExists(const QWidget* form, const QMetaObject& formClass);

// Installs the file-dialog hooks of the dialog facade and the database layer's component
// name hook; Finalize clears them.
BREVANT280_EXPORT void Initialize();
BREVANT280_EXPORT void Finalize();

} // namespace TavrinCommonVcl
