/*
 * Implements a push button with a modal result, an image-list icon and a caption resolved by text
 * number. A click passes through Click(), which blocks nested calls, hands the modal result to the
 * form and then calls OnClick. SetTextNr only marks the caption as outdated, and the next paint
 * resolves it through loadCaption. Focus events are forwarded to the form controller by DoEnter
 * and DoExit.
 */
#include "Komponenten/Controls/QorControls.Buttons.h"

#include "Komponenten/Controls/QorControls.Internal.h"
#include "Komponenten/Controls/QorDBControls.h"
#include "platform/core/HotKeyText.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/TavrinUtils.FormLookup.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/ui/Component.h"
#include "platform/ui/EventBoundary.h"
#include "platform/ui/Form.h"
#include "platform/ui/Graphics.h"
#include "rtl/UQorRtl.Exception.h"

using namespace QorControlsInternal;

namespace {
const QString kMarlett = QStringLiteral("Marlett");

// Symbol buttons are recognised by the family asked for, whatever font draws it here.
bool isMarlett(const QFont& font)
{
    return font.family().compare(kMarlett, Qt::CaseInsensitive) == 0;
}
} // namespace

TQorButton2::TQorButton2(QWidget* parent)
    : QPushButton(parent)
    , m_link(this)
{
    setFont(QFont(QStringLiteral("Arial"), 8));
    connect(this, &QPushButton::clicked, this, [this] { EventBoundary::Run([this] { Click(); }); });
}

TQorButton2::~TQorButton2() = default;

void TQorButton2::SetTextNr(int value)
{
    m_textNr = qMax(0, value);
    m_captionLoaded = false;
    // A hidden button needs no update, since it is painted anyway once it is shown.
    if (!IsLoadingOrReading(this) && isVisible())
        update();
}

void TQorButton2::SetOkAbortKind(TOkAbortKind kind)
{
    // Setting the same kind again changes nothing, so an image or modal result adjusted afterwards
    // survives.
    if (kind == m_kind)
        return;
    if (kind == bkCB2OkBt) {
        ModalResult = mrOk;
        setIcon(QIcon());
        SetImages(QorDBControls::DBControlsImagesList);
        SetImageIndex(28);
        SetTextNr(5217);
        // SetTextNr leaves the caption to the next paint; setting it here makes text() correct at
        // once.
        setText(TavrinCommon::makeText(5217, QStringLiteral("*")));
    } else if (kind == bkCB2AbortBt) {
        ModalResult = mrAbort;
        SetImageIndex(69);
        SetTextNr(5218);
        setText(TavrinCommon::makeText(5218, QStringLiteral("*")));
    }
    // Any other kind is merely recorded: modal result, image and text number stay as they were.
    m_kind = kind;
}

void TQorButton2::SetImages(TImageList* images)
{
    m_images = images;
    applyImage();
}

void TQorButton2::SetImageIndex(int index)
{
    m_imageIndex = index;
    applyImage();
}

void TQorButton2::applyImage()
{
    // Without a list, or with a negative index, the icon is cleared.
    setIcon(m_images && m_imageIndex >= 0 ? m_images->Icon(m_imageIndex) : QIcon());
}

bool TQorButton2::IsFontStored() const
{
    return isMarlett(font());
}

// Resolves the caption, then adds the hot key and settles the font. It is called from painting, at
// most once per change of the text number.
void TQorButton2::loadCaption()
{
    if (IsDesigning(this))
        LookAndFeelKind = 1;
    const bool marlett = isMarlett(font());
    if (m_textNr > 0 || !marlett)
        setText(HotKeyText::ToMnemonic(CaptionFor(m_textNr, text())));
    m_captionLoaded = true;
    // Buttons of a special kind get their first letter as hot key unless the text already has one:
    // "Ok" becomes "&Ok".
    if (m_kind != bkCB2None && !text().contains(u'&'))
        setText(u'&' + text());
    // A button with its own font is brought to Arial 8. Marlett is exempt, because another family
    // would turn its symbols into ordinary letters.
    if (!ParentFont && !marlett) {
        QFont f = font();
        if (f.pointSize() != 8)
            f.setPointSize(8);
        if (f.family() != QLatin1String("Arial"))
            f.setFamily(QStringLiteral("Arial"));
        // Compared first because setFont triggers further layout and painting.
        if (f != font())
            setFont(f);
    }
}

void TQorButton2::paintEvent(QPaintEvent* e)
{
    if (!m_captionLoaded) {
        // A failing text look-up must not keep the button from being drawn.
        try {
            loadCaption();
        } catch (...) {
            // Counts the failed attempt as done; otherwise the look-up would run again at every
            // paint. SetTextNr allows a new attempt.
            m_captionLoaded = true;
        }
    }
    QPushButton::paintEvent(e);
}

void TQorButton2::Click()
{
    const QString fullName = Components::FullName(this);
    // A handler that runs its own event loop, such as a modal dialog, can let a second click in
    // before the first has returned. The nested call is logged, reported and dropped, and the flag
    // stays set for the outer call.
    if (m_clicking) {
        TDM1::LogEvent(QStringLiteral("TQorButton2.Click: Doppelaufruf abgefangen > ") + fullName);
        TavrinUtils::RaiseWarning(QStringLiteral("TQorButton2.Click: Doppelaufruf abgefangen...\nVerschachtelt mehrmals auf ")
                                  + fullName + QStringLiteral(" geklickt.\n\nBitte Screenshot an TAVRIN senden."));
        return;
    }
    m_clicking = true;
    try {
        // The modal result is set before OnClick runs, so the handler can still change it on the
        // form. A window that is no TForm is skipped.
        if (ModalResult != mrNone)
            if (auto* form = qobject_cast<TForm*>(window()))
                form->SetModalResult(ModalResult);
        if (OnClick)
            OnClick(this);
    } catch (...) {
        // Reset before the error is passed on, because an exception leaving this block would skip
        // the reset at the end and block every later click.
        m_clicking = false;
        const QObject* owner = Components::Owner(this);
        // An owner without a name is reported by its class name, a missing owner as an empty text.
        const QString ownerName = !owner ? QString()
            : owner->objectName().isEmpty() ? QString::fromLatin1(owner->metaObject()->className())
                                            : owner->objectName();
        const QWidget* form = TavrinUtils::TavrinGetForm(this, true, false);
        const QString formClass = form ? QString::fromLatin1(form->metaObject()->className()) : QString();
        TQorExceptionHelper::InsertStackInfo(StepName(this, QStringLiteral("TQorButton2")) + QStringLiteral(".Click:")
                                             + QStringLiteral(" Owner=") + ownerName + QStringLiteral(" OwnerForm=")
                                             + formClass);
    }
    m_clicking = false;
}

void TQorButton2::SetFocus()
{
    QorDBControls::GuardedSetFocus(this, QStringLiteral("TQorButton2"));
}

void TQorButton2::DoEnter()
{
    QorDBControls::TavrinEnter(this);
}

void TQorButton2::DoExit()
{
    QorDBControls::TavrinExit(this);
}

void TQorButton2::focusInEvent(QFocusEvent* e)
{
    // The controller comes before Qt's own handling, as it may move the focus elsewhere; the base
    // class then sees the event only if the button still has the focus.
    EventBoundary::Run([this] { DoEnter(); });
    if (hasFocus())
        QPushButton::focusInEvent(e);
}

void TQorButton2::focusOutEvent(QFocusEvent* e)
{
    QPushButton::focusOutEvent(e);
    EventBoundary::Run([this] { DoExit(); });
}
