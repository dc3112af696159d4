/*
 * Gives the forms a base class that adds the step's name to errors in their lifecycle events, plus
 * free functions for file dialogs, message boxes, window placement and frames shown in a form of
 * their own. A file dialog request is first turned into a plain setup, then run as a Qt dialog,
 * and its answer is left in the shared RtlDialog variables, which stay valid until the next
 * request. Non-modal message boxes report through a shared integer that both the caller and the
 * box watch. Initialize puts the dialog and component-name functions into the hooks of the lower
 * layers, and Finalize has to run before those hooks may no longer be called.
 */
#include "Komponenten/TavrinCommonVcl.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/UQorDialogAnswerer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Component.h"
#include "platform/ui/EventBoundary.h"
#include "platform/ui/EventLoop.h"
#include "outside/Gorvath280/TavrinCommon.h"
#include "rtl/UQorRtl.Dialogs.h"
#include "rtl/UQorRtl.Exception.h"
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <cstdint>

// ======================================================================== TQorBaseForm

TQorBaseForm::TQorBaseForm(QObject* owner, QWidget* parent)
    : TForm(owner, parent)
{
}

// The step is passed with its leading dot, so a form whose full name is Form1 gives
// "Form1.DoCreate". A form without a name falls back to the literal base class name, so the text
// never begins with the dot.
QString TQorBaseForm::StepText(const char* step) const
{
    QString name = Components::FullName(this);
    if (name.isEmpty())
        name = QStringLiteral("TQorBaseForm");
    return name + QLatin1String(step);
}

// Swallows the error for this one property, compared without regard to case. For other properties
// handled keeps the value the caller gave it, so their errors take the usual course.
void TQorBaseForm::ReaderError(const QString& propertyName, const QString& message, bool& handled)
{
    if (propertyName.compare(QLatin1String("OldCreateOrder"), Qt::CaseInsensitive) != 0)
        return;
    handled = true;
    if (TavrinCommonVcl::GReaderErrorProc)
        TavrinCommonVcl::GReaderErrorProc(message);
}

// The helper gets just the step's name, so it has to be called inside the catch block, while the
// exception is still the current one. DoDestroy, DoShow and DoHide follow the same pattern.
void TQorBaseForm::DoCreate()
{
    try {
        TForm::DoCreate();
    } catch (...) {
        TQorExceptionHelper::InsertStackInfo(StepText(".DoCreate"));
    }
}

void TQorBaseForm::DoDestroy()
{
    try {
        TForm::DoDestroy();
    } catch (...) {
        TQorExceptionHelper::InsertStackInfo(StepText(".DoDestroy"));
    }
}

void TQorBaseForm::DoShow()
{
    try {
        TForm::DoShow();
    } catch (...) {
        TQorExceptionHelper::InsertStackInfo(StepText(".DoShow"));
    }
}

void TQorBaseForm::DoHide()
{
    try {
        TForm::DoHide();
    } catch (...) {
        TQorExceptionHelper::InsertStackInfo(StepText(".DoHide"));
    }
}

// Inside a catch block: shows the exception being handled as unhandled. When even that
// fails (no dialog loaded), the original error goes to the event boundary's handler.
void TQorBaseForm::ShowUnhandled(const char* step)
{
    // Must be captured before the inner try: in the inner catch block the current exception is the
    // one thrown by the dialog, and the original could no longer be reached from there.
    const std::exception_ptr original = std::current_exception();
    try {
        UQorRtl::Exception::QorShowExceptionDialog(nullptr, StepText(step), {},
                                                   TQorShowExceptionOption::sxoUnhandled);
    } catch (...) {
        EventBoundary::Handle(original);
    }
}

bool TQorBaseForm::CloseQuery()
{
    try {
        return TForm::CloseQuery();
    } catch (...) {
        ShowUnhandled(".CloseQuery");
        // An error while asking counts as a "no", so the form stays open instead of closing with
        // its checks half done.
        return false;
    }
}

void TQorBaseForm::DoClose(TCloseAction& action)
{
    try {
        TForm::DoClose(action);
    } catch (...) {
        // Unlike CloseQuery there is no answer to give here: action keeps whatever value it had
        // when the exception was thrown, and the caller goes on with that.
        ShowUnhandled(".DoClose");
    }
}

// ===================================================================== TavrinCommonVcl

namespace TavrinCommonVcl {

Hook<TReaderErrorProc> GReaderErrorProc;
int RibbonHeight = 0;
Hook<QString(const QWidget* form)> FormAlternativeClassName;
// A tag compared by address only, never used as a screen.
QScreen* const ScreenOverDesktop = reinterpret_cast<QScreen*>(std::uintptr_t(1));

// ---------------------------------------------------------------------- file dialogs

namespace {

QString folderOf(const QString& path)
{
    // Without this return an empty path would become "/dummy" and yield the root folder, instead
    // of meaning that no folder was given.
    if (path.isEmpty())
        return {};
    // Appending a name and taking its folder drops a trailing delimiter.
    return QFileInfo(QDir::cleanPath(path) + QStringLiteral("/dummy")).path();
}

struct FilterPair
{
    QString display;
    QString masks;
};

// Splits "Text|*.txt|All|*.*" into two pairs of display text and masks. A last part without a
// partner is dropped, and an empty filter gives an empty list.
QList<FilterPair> splitFilter(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QList<FilterPair> pairs;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        pairs.append({parts[i], parts[i + 1]});
    return pairs;
}

// Qt reads the masks out of the brackets at the end of a name filter. "Text" with "*.txt;*.csv"
// becomes "Text (*.txt *.csv)". A display text that already ends in brackets is used as it stands,
// so then its own bracket text decides what is listed, not the masks.
QString qtNameFilter(const FilterPair& pair)
{
    QStringList masks = pair.masks.split(u';', Qt::SkipEmptyParts);
    for (QString& m : masks) {
        m = m.trimmed();
        // As a Qt wildcard "*.*" asks for a dot in the name; "*" also shows files without an
        // extension.
        if (m == QLatin1String("*.*"))
            m = QStringLiteral("*");
    }
    const QString maskText = masks.join(u' ');
    if (pair.display.contains(u'(') && pair.display.trimmed().endsWith(u')'))
        return pair.display.trimmed();
    return pair.display + QStringLiteral(" (") + maskText + u')';
}

// Falls back from the given widget's top-level window to the active form and then to the main
// form. The result may still be null, which gives a dialog without a parent.
QWidget* dialogOwner(QWidget* owner)
{
    if (owner)
        return owner->window();
    if (QWidget* active = QorApplication::ActiveForm())
        return active;
    return QorApplication::MainForm();
}

// The filter index counts from 1, so 1 is its neutral value. Clearing before each run means that a
// cancelled dialog leaves empty names behind and not those of the previous one.
void resetResults()
{
    RtlDialog::RaiseDialogFileName.clear();
    RtlDialog::RaiseDialogFileNames.clear();
    RtlDialog::RaiseDialogFileFilter = 1;
}

const QString kDefaultFilter = QStringLiteral("Alle Dateien (*.*)|*.*");

// Common path of the three dialogs. Returns true only when the dialog was accepted with at least
// one file, and only then are the shared results filled.
bool runFileDialog(TFileDialogKind kind, QWidget* owner, const QString& defaultFileName, const QString& defaultExt,
                   const QString& defaultDir, const QString& filter, const QString& title, bool multiSelect)
{
    // The setup is computed before the results are cleared. The names arrive by reference, so a
    // caller may pass the last dialog's result variable as the new default name.
    const TFileDialogSetup setup = PrepareFileDialog(kind, defaultFileName, defaultExt, defaultDir, filter);
    resetResults();
    // Indexed by the numeric value of the kind, so the order here has to follow the enumeration.
    static const char* const kKindNames[] = {"RaiseOpenDialog", "RaiseSaveDialog", "RaiseDirDialog"};
    if (QorApplication::Unattended()) {
        // Nobody could pick a file: the dialog counts as cancelled.
        TavrinUtils::LogUnattended(QString::fromLatin1(kKindNames[int(kind)]) + QStringLiteral(": ") + title, false);
        return false;
    }
    QFileDialog dialog(dialogOwner(owner), title);
    // An answered dialog is Qt's own, so that its buttons can be pressed like a user does.
    if (UQorDialogAnswerer::Installed())
        dialog.setOption(QFileDialog::DontUseNativeDialog);
    // A folder that does not exist is ignored, and the dialog opens where Qt would open it by
    // itself.
    if (!setup.folder.isEmpty() && QFileInfo(setup.folder).isDir())
        dialog.setDirectory(setup.folder);
    switch (kind) {
    case TFileDialogKind::Open:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        break;
    case TFileDialogKind::Save:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        break;
    case TFileDialogKind::Dir:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    // The filters must be set before one of them can be selected. A directory dialog takes neither
    // filters nor a file name.
    if (kind != TFileDialogKind::Dir) {
        dialog.setNameFilters(setup.nameFilters);
        // The selected filter counts from 1 and 0 means none, hence the minus one for the list.
        if (setup.selectedFilter > 0)
            dialog.selectNameFilter(setup.nameFilters.value(setup.selectedFilter - 1));
        dialog.setDefaultSuffix(setup.defaultExt);
        if (!setup.fileName.isEmpty())
            dialog.selectFile(setup.fileName);
    }
    TShownDialog record;
    record.Kind = TShownDialogKind::File;
    record.Style = QString::fromLatin1(kKindNames[int(kind)]);
    record.Caption = title;
    record.Text = setup.fileName;
    record.DefaultResult = mrOk;
    if (auto* box = dialog.findChild<QDialogButtonBox*>())
        UQorDialogAnswerer::NameButtons(*box, record);
    if (UQorDialogAnswerer::ExecuteDialog(dialog, record) != mrOk || dialog.selectedFiles().isEmpty())
        return false;
    RtlDialog::RaiseDialogFileNames = dialog.selectedFiles();
    RtlDialog::RaiseDialogFileName = RtlDialog::RaiseDialogFileNames.constFirst();
    // Back to counting from 1: the third filter has index 2 and is reported as 3. A filter that is
    // not in the list gives -1 + 1 = 0, which is raised to 1.
    RtlDialog::RaiseDialogFileFilter = std::max<int>(1, int(setup.nameFilters.indexOf(dialog.selectedNameFilter())) + 1);
    return true;
}

} // namespace

// Works out folder, file name, extension and filters without opening a dialog, so the rules can be
// checked on their own. All three kinds pass through here.
TFileDialogSetup PrepareFileDialog(TFileDialogKind kind, const QString& defaultFileName, const QString& defaultExt,
                                   const QString& defaultDir, const QString& filter)
{
    TFileDialogSetup setup;
    const QFileInfo given(defaultFileName);
    QString folder = defaultDir;
    // For open and save a given default folder wins over the one in the file name. For a directory
    // dialog the name alone counts: "D:/x/y" starts in D:/x, while "D:/x/y/" starts in D:/x/y. A
    // name without "/" gives no folder.
    if (folder.isEmpty() || kind == TFileDialogKind::Dir)
        folder = defaultFileName.contains(u'/') ? given.path() : QString();
    setup.folder = folderOf(folder);
    setup.fileName = kind == TFileDialogKind::Dir ? QString() : given.fileName();

    // Accepts the extension in the forms "txt", ".txt" and "*.txt"; all three end up as "txt", the
    // form used for the masks below.
    QString ext = defaultExt;
    ext.remove(u'*');
    while (ext.startsWith(u'.'))
        ext.remove(0, 1);
    QString effectiveFilter = filter;
    // When a save request names neither extension nor filter, both are taken from the file name:
    // "report.pdf" gives the extension "pdf" and the single filter "Files (*.pdf)|*.pdf".
    if (kind == TFileDialogKind::Save && ext.isEmpty() && filter.isEmpty() && !given.suffix().isEmpty()) {
        ext = given.suffix();
        effectiveFilter = QStringLiteral("Files (*.") + ext + QStringLiteral(")|*.") + ext;
    }
    setup.defaultExt = ext;

    const QList<FilterPair> pairs = splitFilter(effectiveFilter.isEmpty() ? kDefaultFilter : effectiveFilter);
    for (const FilterPair& pair : pairs)
        setup.nameFilters.append(qtNameFilter(pair));
    if (!ext.isEmpty()) {
        // The semicolons on both sides make whole masks match: "xls" looks for ";*.xls;", which is
        // found in ";*.xls;*.csv;" but not in ";*.xlsx;". The first pair that matches wins.
        const QString wanted = QStringLiteral(";*.") + ext + u';';
        for (int i = 0; i < pairs.size(); ++i) {
            if (QString(u';' + pairs[i].masks + u';').contains(wanted, Qt::CaseInsensitive)) {
                setup.selectedFilter = i + 1;
                break;
            }
        }
    }
    // A save dialog names the default file after the selected type's first mask.
    if (kind == TFileDialogKind::Save && setup.selectedFilter > 0 && !setup.fileName.isEmpty()) {
        const QString firstMask = pairs[setup.selectedFilter - 1].masks.section(u';', 0, 0);
        // "*.docx" leaves ".docx", so "plan.v2.txt" becomes "plan.v2.docx"; only the last
        // extension is replaced. "*.*" leaves ".*", which still holds a star, and the test below
        // then keeps the name unchanged.
        const QString maskExt = firstMask.mid(firstMask.indexOf(u'*') + 1);
        if (maskExt.startsWith(u'.') && !maskExt.contains(u'*'))
            setup.fileName = QFileInfo(setup.fileName).completeBaseName() + maskExt;
    }
    return setup;
}

// The unnamed second parameter is the client ID of the hook's signature; it has no effect here,
// nor in the save and directory variants.
bool RaiseOpenDialog(QWidget* owner, const QString&, const QString& defaultFileName, const QString& defaultExt,
                     const QString& defaultDir, const QString& filter, const QString& title, bool multiSelect)
{
    return runFileDialog(TFileDialogKind::Open, owner, defaultFileName, defaultExt, defaultDir, filter, title,
                         multiSelect);
}

bool RaiseSaveDialog(QWidget* owner, const QString&, const QString& defaultFileName, const QString& defaultExt,
                     const QString& defaultDir, const QString& filter, const QString& title, bool multiSelect)
{
    return runFileDialog(TFileDialogKind::Save, owner, defaultFileName, defaultExt, defaultDir, filter, title,
                         multiSelect);
}

bool RaiseDirDialog(QWidget* owner, const QString&, const QString& dirName, const QString& title)
{
    return runFileDialog(TFileDialogKind::Dir, owner, dirName, {}, {}, {}, title, false);
}

QString RaiseDialogFileName()
{
    return RtlDialog::RaiseDialogFileName;
}

QStringList RaiseDialogFileNames()
{
    return RtlDialog::RaiseDialogFileNames;
}

int RaiseDialogFileFilter()
{
    return RtlDialog::RaiseDialogFileFilter;
}

// --------------------------------------------------------------------- message boxes

namespace {
// The checks of the open non-modal dialogs; each dialog holds its own alive.
std::vector<std::weak_ptr<std::function<void()>>>& nonModalChecks()
{
    static std::vector<std::weak_ptr<std::function<void()>>> checks;
    return checks;
}
} // namespace

// Tells the boxes that share this result to close, then makes it ready for a new box. A value of 0
// or 11 skips the telling and is just set to 0.
void NonModalMessageDlgClose(int& result)
{
    if (result != 0 && result != 11) {
        // 11 is the marker the checks react to, as they do to other non-zero values. It has to be
        // written before they run.
        result = 11;
        // Let every dialog see the marker now (their timers would see it a moment later).
        auto& checks = nonModalChecks();
        std::erase_if(checks, [](const auto& weak) { return weak.expired(); });
        // Works on a copy because a check closes dialogs, and handlers running then may open a new
        // box and so change the shared list during the loop.
        const auto live = checks;
        for (const auto& weak : live) {
            if (auto check = weak.lock())
                (*check)();
        }
        ProcessDrawMessages(false);
    }
    // Only now, after the boxes have let go of the result; a box that still watched it would take
    // 0 as "keep waiting".
    result = 0;
}

void NonModalMessageDlg(const TNonModalResult& result, const QString& msg, TMsgDlgButtons buttons,
                        TMsgDlgBtn defaultButton, TMsgDlgType type)
{
    MessageDialog::Normalise(buttons, defaultButton);
    // A non-zero value left from an earlier answer has to go before the new box starts watching,
    // or its first timer tick would close it at once.
    if (result)
        NonModalMessageDlgClose(*result);
    TForm* dialog = MessageDialog::Create(msg, type, buttons, defaultButton);
    // The shared result, until the caller detaches it by setting it non-zero.
    auto target = std::make_shared<TNonModalResult>(result);
    dialog->OnClose = [](TCloseAction& action) { action = caFree; };
    // Writes the answer when the box goes away; closing it without a button counts as cancel. If
    // the result was detached before, the caller's value is left alone.
    dialog->OnDestroy = [dialog, target] {
        if (*target)
            **target = dialog->ModalResult() != mrNone ? dialog->ModalResult() : int(mrCancel);
    };
    auto* timer = new QTimer(dialog);
    timer->setInterval(10);
    // Runs every 10 ms and on demand from NonModalMessageDlgClose. It closes the box either
    // because the caller set the result or because a button set the modal result.
    auto check = std::make_shared<std::function<void()>>([dialog, target, timer] {
        EventBoundary::Run([&] {
            if (*target && **target != 0) {
                // Detach first: closing leads to OnDestroy, which would otherwise overwrite the
                // caller's value with mrCancel.
                target->reset();
                timer->stop();
                dialog->Close();
            } else if (dialog->ModalResult() != mrNone) {
                timer->stop();
                dialog->Close();
            }
        });
    });
    nonModalChecks().push_back(check);
    // This connection keeps the only lasting strong reference to the check, so the entry in the
    // shared list expires together with the timer and the dialog.
    QObject::connect(timer, &QTimer::timeout, dialog, [check] { (*check)(); });
    timer->start();
    dialog->adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        dialog->move(screen->availableGeometry().center() - dialog->rect().center());
    dialog->Show();
}

void NonModalMessageDlg(const TNonModalResult& result, const QString& msg, TMsgDlgType type)
{
    NonModalMessageDlg(result, msg, mbOK, mbOK, type);
}

// With no result object the answer is dropped, and the caller has no marker through which to close
// the box.
void NonModalMessageDlg(const QString& msg, TMsgDlgType type)
{
    NonModalMessageDlg(nullptr, msg, mbOK, mbOK, type);
}

// Waits for the answer and never returns mrNone: a box closed without a button gives mrCancel.
int BlockingMessageDlg(const QString& msg, TMsgDlgButtons buttons, TMsgDlgBtn defaultButton, TMsgDlgType type)
{
    MessageDialog::Normalise(buttons, defaultButton);
    const int defaultResult = MessageDialog::ModalResultOf(defaultButton);
    // Asked before the Terminated test, so an unattended run still logs the message while the
    // application is shutting down. The answer is that of the default button.
    if (QorApplication::Unattended()) {
        TavrinUtils::LogUnattended(QStringLiteral("BlockingMessageDlg: ") + msg, type == mtError);
        return defaultResult == mrNone ? int(mrCancel) : defaultResult;
    }
    if (QorApplication::Terminated())
        return mrCancel;
    std::unique_ptr<TForm> dialog(MessageDialog::Create(msg, type, buttons, defaultButton));
    dialog->adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        dialog->move(screen->availableGeometry().center() - dialog->rect().center());
    TShownDialog record;
    record.Kind = TShownDialogKind::Message;
    record.Style = QStringLiteral("blocking");
    record.Caption = dialog->windowTitle();
    record.Text = msg;
    record.Icon = type;
    record.DefaultResult = defaultResult;
    for (TMsgDlgBtn b : MessageDialog::ButtonsInOrder(buttons))
        record.Buttons.append({MessageDialog::ButtonCaption(b), MessageDialog::ModalResultOf(b), false, {}});
    // The answerer decides how the dialog is run; ShowModal is handed over as the way to show it.
    // The dialog stays owned by the unique_ptr above and is deleted on return.
    const int result = UQorDialogAnswerer::Execute(*dialog, record, [&dialog] { return dialog->ShowModal(); });
    return result == mrNone ? int(mrCancel) : result;
}

int BlockingMessageDlg(const QString& msg, TMsgDlgType type)
{
    return BlockingMessageDlg(msg, mbOK, mbOK, type);
}

// -------------------------------------------------------------------- window placement

namespace {

// The area a form may occupy, in the same coordinates as its pos(): the parent's rectangle for an
// embedded form, otherwise a screen area. With nearest set and no monitor given, the screen under
// the form's centre comes first, then the other fallbacks. Empty when no screen can be found.
QRect areaFor(const QWidget* form, QScreen* monitor, bool nearest)
{
    if (!form->isWindow() && form->parentWidget())
        return form->parentWidget()->rect();
    // Has to come before the monitor is used as a screen, since this tag does not point to an
    // object and must not be dereferenced.
    if (monitor == ScreenOverDesktop) {
        QScreen* primary = QGuiApplication::primaryScreen();
        return primary ? primary->virtualGeometry() : QRect();
    }
    QScreen* screen = monitor;
    if (!screen && nearest)
        screen = QGuiApplication::screenAt(form->geometry().center());
    if (!screen)
        screen = form->screen();
    if (!screen && QorApplication::MainForm())
        screen = QorApplication::MainForm()->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// Frame allowance of a tool form beside its owner.
int toolFrameAllowance(const QWidget* owner)
{
    const auto* ownerForm = qobject_cast<const TForm*>(owner);
    if (!ownerForm)
        return 4;
    switch (ownerForm->BorderStyle()) {
    case bsToolWindow:
    case bsSizeToolWin:
    case bsSizeable:
    case bsDialog:
        return 1;
    default:
        return 4;
    }
}

} // namespace

// Moves and shrinks rect to fit area, letting it stick out by up to dx at the sides and dy at the
// bottom, but not at the top. With area 0 to 1000, width 200 and dx 40, a left of -30 stays (-30 +
// 40 = 10), -50 becomes 0, and 850 becomes 800 because 850 + 200 - 40 = 1010.
QRect CorrectedWindowRect(const QRect& rect, const QRect& area, int dx, int dy)
{
    int left = rect.x();
    int top = rect.y();
    // Size is limited first, so that aligning to the right or bottom edge can't push the window
    // past the left or top one.
    const int width = std::min(rect.width(), area.width());
    const int height = std::min(rect.height(), area.height());
    // Added up by hand because QRect::right() and bottom() are one less than position plus size.
    const int areaRight = area.x() + area.width();
    const int areaBottom = area.y() + area.height();
    if (left + dx < area.x())
        left = area.x();
    if (top < area.y())
        top = area.y();
    if (left + width - dx > areaRight)
        left = areaRight - width;
    if (top + height - dy > areaBottom)
        top = areaBottom - height;
    return {left, top, width, height};
}

void CorrectWindowPosition(QWidget* form, QScreen* monitor)
{
    if (!form || form->isMinimized() || form->isMaximized())
        return;
    QRect rect(form->pos(), form->size());
    // A fifth of the width and a third of the height may lie outside: for a 500 x 300 form that is
    // 100 at each side and 100 below.
    int dx = rect.width() / 5;
    int dy = rect.height() / 3;

    auto* owner = qobject_cast<QWidget*>(Components::Owner(form));
    // Compares the exact class name, so derived classes don't count. Such a form is first placed
    // beside its owner and, with both allowances at 0, must then fit completely.
    if (qstrcmp(form->metaObject()->className(), "TToolForm") == 0 && qobject_cast<TForm*>(owner)) {
        dx = dy = 0;
        const int g = toolFrameAllowance(owner);
        QWidget* mainForm = QorApplication::MainForm();
        if (mainForm && form->parentWidget() == mainForm) {
            const QPoint origin = owner->mapToGlobal(QPoint(0, 0));
            const QRect main = mainForm->geometry();
            // Converted to the main form's coordinates, since the tool form is its child. With the
            // owner at 300, the main form at 100 and g = 1: max(266, 70) - 100 - 1 = 165. Negative
            // results become 0.
            rect.moveLeft(std::max(std::max(origin.x() - 34, main.x() - 30) - main.x() - g, 0));
            rect.moveTop(std::max(origin.y(), main.y()) - main.y() + (owner->isMaximized() ? 27 : 0));
        } else {
            rect.moveLeft(owner->x() - 24 - g);
            rect.moveTop(owner->y() + 20);
        }
    }
    const QRect area = areaFor(form, monitor, true);
    // Without an area the correction would shrink the form to nothing.
    if (area.isEmpty())
        return;
    const QRect corrected = CorrectedWindowRect(rect, area, dx, dy);
    // Forms that already fit are neither moved nor repainted.
    if (corrected != QRect(form->pos(), form->size())) {
        form->move(corrected.topLeft());
        form->resize(corrected.size());
        ProcessDrawMessages(false);
    }
}

void DoSplitScreen(QWidget* leftForm, QWidget* rightForm, QScreen* monitor)
{
    if (!qobject_cast<TForm*>(leftForm) || !qobject_cast<TForm*>(rightForm))
        throw Exception(QStringLiteral("DoSplitScreen: es müssen zwei TForms übergeben werden"));
    if (leftForm->parentWidget() != rightForm->parentWidget())
        throw Exception(QStringLiteral("DoSplitScreen: beide Forms müssen auf dem selben Parent liegen"));
    // Both forms leave the maximised or minimised state before they get their new geometry, and
    // the paint events in between let that change take effect.
    leftForm->showNormal();
    rightForm->showNormal();
    ProcessDrawMessages(false);
    const QRect area = areaFor(leftForm, monitor, false);
    // The right form takes the remainder, so an odd width leaves no gap: 1921 splits into 960 and
    // 961. The left form alone determines the area for both.
    const int half = area.width() / 2;
    leftForm->setGeometry(area.x(), area.y(), half, area.height());
    rightForm->setGeometry(area.x() + half, area.y(), area.width() - half, area.height());
    ProcessDrawMessages(false);
}

// ------------------------------------------------------------------------- repainting

void ProcessDrawMessages(bool removeUserMessages)
{
    // Errors raised while painting are logged and not passed on, so callers in the middle of
    // arranging windows carry on.
    try {
        EventLoop::ProcessPaintEvents(removeUserMessages);
    } catch (...) {
        std::unique_ptr<Exception> e = Exception::FromCurrent();
        UQorRtl::Exception::LogEvent(QStringLiteral("ERROR ProcessDrawMessages-Draw"), {}, e.get(), false);
    }
}

void RemoveUserMessages(bool keyboardMessagesOnly)
{
    EventLoop::DiscardUserInput(keyboardMessagesOnly);
}

// ------------------------------------------------------------------------ other helpers

TForm* ShowFrameInForm(TFrame* frame, const QString& caption, TFormMode mode, TBorderIcons borderIcons,
                       TBorderStyle borderStyle, QWidget* popupParent, int* modalResult)
{
    if (!frame)
        return nullptr;
    // The frame owns the form and at the same time becomes its child widget further down.
    // OnDestroy has to undo this circle.
    auto* form = new TForm(frame);
    form->setWindowTitle(caption);
    form->SetBorderIcons(borderIcons);
    form->SetBorderStyle(borderStyle);
    QPointer<TFrame> framePtr(frame);
    form->OnClose = [](TCloseAction& action) { action = caFree; };
    // Takes the frame out before the form's destructor deletes its child widgets; afterwards it is
    // hidden, has no parent and belongs to the caller again. The guarded pointer covers a frame
    // that has already been deleted.
    form->OnDestroy = [form, framePtr, mode] {
        Components::SetOwner(form, nullptr);
        // Without fmShowAndDestroyFrame the frame outlives its form.
        if (mode != fmShowAndDestroyFrame && framePtr) {
            framePtr->hide();
            framePtr->setParent(nullptr);
        }
    };
    // With an empty name the frame drops out of the path GetComponentName builds for the controls
    // on it.
    frame->setObjectName(QString());
    // Read before the layout takes over the frame and may resize it.
    const QSize frameSize = frame->size();
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    frame->setParent(form);
    layout->addWidget(frame);
    frame->show();
    form->resize(frameSize);
    if (QWidget* main = QorApplication::MainForm())
        form->move(main->geometry().center() - form->rect().center());
    if (popupParent) {
        // Forces the native window into being; before that windowHandle() would be null and the
        // transient parent could not be set.
        form->winId();
        if (form->windowHandle() && popupParent->window()->windowHandle())
            form->windowHandle()->setTransientParent(popupParent->window()->windowHandle());
    }
    // Only fmGetForm returns the form, and does so without showing it; the other modes return null
    // even though the form was shown. modalResult is written in the modal case alone.
    switch (mode) {
    case fmShow:
    case fmShowAndDestroyFrame:
        form->Show();
        return nullptr;
    case fmGetForm:
        return form;
    case fmShowModal: {
        const int result = form->ShowModal();
        if (modalResult)
            *modalResult = result;
        return nullptr;
    }
    }
    return nullptr;
}

// Builds a path such as "TOrderForm.Frame1.Edit1": the form's class, the named frames from outside
// to inside, then the component. A form or frame passed in itself doesn't add its own object name,
// and a component that is not a widget yields just its name.
QString GetComponentName(const QObject* comp, const QString& option)
{
    if (!comp)
        return option;
    QStringList parts;
    const QWidget* form = qobject_cast<const TForm*>(comp);
    if (!form && !qobject_cast<const TFrame*>(comp))
        parts.append(comp->objectName());
    if (!form && comp->isWidgetType()) {
        // Climbs to the nearest form and prepends each frame on the way, which puts the outermost
        // frame first.
        for (const QWidget* w = static_cast<const QWidget*>(comp)->parentWidget(); w; w = w->parentWidget()) {
            if (qobject_cast<const TForm*>(w)) {
                form = w;
                break;
            }
            if (qobject_cast<const TFrame*>(w))
                parts.prepend(w->objectName());
        }
    }
    if (form) {
        // The host may supply another name for the form; no hook or an empty answer leads to the
        // real class name.
        const auto alternativeName = FormAlternativeClassName.Get();
        QString formName = alternativeName ? (*alternativeName)(form) : QString();
        if (formName.isEmpty())
            formName = QString::fromLatin1(form->metaObject()->className());
        parts.prepend(formName);
    }
    // Unnamed components and frames would otherwise leave doubled dots in the path.
    parts.removeAll(QString());
    QString name = parts.join(u'.');
    if (!option.isEmpty())
        name += (name.isEmpty() ? QString() : QStringLiteral(".")) + option;
    return name;
}

// The pointer may belong to a form that was already deleted. It is therefore first looked up by
// address among the live top-level widgets, and only a hit is dereferenced for the class test; the
// order of the two conditions matters. An embedded form is not top-level and gives false.
bool QorFormExists(const QWidget* form, const QMetaObject& formClass)
{
    if (!form)
        return false;
    const QWidgetList forms = QApplication::topLevelWidgets();
    return forms.contains(const_cast<QWidget*>(form)) && form->metaObject()->inherits(&formClass);
}

// ---------------------------------------------------------------------- hooks

void Initialize()
{
    // The hooks carry the owner as a QObject. One that is not a widget becomes null in the cast,
    // and the dialog then picks the active or main form.
    RtlDialog::FRaiseOpenDialog = [](QObject* owner, const QString& clientID, const QString& fileName,
                                     const QString& ext, const QString& dir, const QString& filter,
                                     const QString& title, bool multi) {
        return RaiseOpenDialog(qobject_cast<QWidget*>(owner), clientID, fileName, ext, dir, filter, title, multi);
    };
    RtlDialog::FRaiseSaveDialog = [](QObject* owner, const QString& clientID, const QString& fileName,
                                     const QString& ext, const QString& dir, const QString& filter,
                                     const QString& title, bool multi) {
        return RaiseSaveDialog(qobject_cast<QWidget*>(owner), clientID, fileName, ext, dir, filter, title, multi);
    };
    RtlDialog::FRaiseDirDialog = [](QObject* owner, const QString& clientID, const QString& dirName,
                                    const QString& title) {
        return RaiseDirDialog(qobject_cast<QWidget*>(owner), clientID, dirName, title);
    };
    // Wrapped because the hook takes the component alone, without the option suffix.
    TavrinCommon::GetComponentName = [](const QObject* component) { return GetComponentName(component); };
}

void Finalize()
{
    RtlDialog::FRaiseOpenDialog = nullptr;
    RtlDialog::FRaiseSaveDialog = nullptr;
    RtlDialog::FRaiseDirDialog = nullptr;
    TavrinCommon::GetComponentName = nullptr;
}

} // namespace TavrinCommonVcl
