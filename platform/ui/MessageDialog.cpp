/*
 * Assembles an unshown form from a title, an optional icon, a scrollable text and a row of
 * buttons. Create first normalises the button set, so at least one button exists and the default
 * is among them, then has the text area sized against the screen and adds the buttons in bit
 * order. A click only stores its result on the form; showing and freeing the form remain with the
 * caller. The switch functions supply what depends on the message kind or button, with a fallback
 * for other values.
 */
#include "platform/ui/MessageDialog.h"
#include "platform/ui/PlainText.h"
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace MessageDialog {

int ModalResultOf(TMsgDlgBtn button)
{
    switch (button) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
    case mbAll: return mrAll;
    case mbNoToAll: return mrNoToAll;
    case mbYesToAll: return mrYesToAll;
    case mbClose: return mrClose;
    case mbHelp: return mrNone;
    }
    // Reached for a value that is no single button, such as a combination of flags.
    return mrNone;
}

QString ButtonCaption(TMsgDlgBtn button)
{
    switch (button) {
    case mbYes: return QStringLiteral("&Ja");
    case mbNo: return QStringLiteral("&Nein");
    case mbOK: return QStringLiteral("OK");
    case mbCancel: return QStringLiteral("Abbrechen");
    case mbAbort: return QStringLiteral("&Abbrechen");
    case mbRetry: return QStringLiteral("&Wiederholen");
    case mbIgnore: return QStringLiteral("&Ignorieren");
    case mbAll: return QStringLiteral("&Alle");
    case mbNoToAll: return QStringLiteral("N&ein für alle");
    case mbYesToAll: return QStringLiteral("Ja für a&lle");
    case mbHelp: return QStringLiteral("&Hilfe");
    case mbClose: return QStringLiteral("&Schließen");
    }
    return {};
}

QList<TMsgDlgBtn> ButtonsInOrder(TMsgDlgButtons buttons)
{
    QList<TMsgDlgBtn> result;
    // Walks the bits by doubling, from 1 up to 1 << 11, so the enum values set the order: mbCancel
    // | mbYes gives mbYes, then mbCancel. A new button needs a single bit within this range or the
    // loop bounds must change.
    for (int bit = mbYes; bit <= mbClose; bit <<= 1) {
        if (buttons.testFlag(TMsgDlgBtn(bit)))
            result.append(TMsgDlgBtn(bit));
    }
    return result;
}

void Normalise(TMsgDlgButtons& buttons, TMsgDlgBtn& defaultButton)
{
    if (!buttons)
        buttons = mbOK;
    // Relies on the set having been filled above, since constFirst needs a non-empty list. For
    // mbYes | mbNo with default mbOK, the default becomes mbYes.
    if (!buttons.testFlag(defaultButton))
        defaultButton = ButtonsInOrder(buttons).constFirst();
}

static QString captionOf(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return QStringLiteral("Warnung");
    case mtError: return QStringLiteral("Fehler");
    case mtInformation: return QStringLiteral("Information");
    case mtConfirmation: return QStringLiteral("Bestätigung");
    case mtCustom: break;
    }
    // A custom message has no kind to name, so the title is the application's display name.
    return QApplication::applicationDisplayName();
}

static QStyle::StandardPixmap iconOf(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return QStyle::SP_MessageBoxWarning;
    case mtError: return QStyle::SP_MessageBoxCritical;
    case mtInformation: return QStyle::SP_MessageBoxInformation;
    case mtConfirmation: return QStyle::SP_MessageBoxQuestion;
    case mtCustom: break;
    }
    return QStyle::SP_CustomBase;
}

QSize MaxTextSize(const QWidget* near)
{
    // Without a widget or its screen the primary screen counts, and without any screen a fixed 800
    // by 600 area.
    QScreen* screen = near && near->screen() ? near->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    // Seven tenths of the width and six tenths of the height, divided first in whole numbers: 1920
    // by 1040 gives 1344 by 624, and a width of 1366 gives 952.
    return {area.width() / 10 * 7, area.height() / 10 * 6};
}

QScrollArea* NewTextArea(const QString& msg, QWidget* dialog)
{
    QLabel* text = PlainText::NewLabel(msg, dialog);
    text->setObjectName(QStringLiteral("Message"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* area = new QScrollArea(dialog);
    area->setObjectName(QStringLiteral("MessageArea"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    // The scroll area takes ownership of the label.
    area->setWidget(text);
    // The area is as large as the text needs, up to the screen's share; a longer text
    // scrolls, so the buttons below always stay on the screen.
    const QSize limit = MaxTextSize(dialog);
    QSize wanted = text->sizeHint();
    // Wrapping is switched on only when the longest line is too wide, so shorter texts keep their
    // own line breaks. The height must then be asked again, because wrapped lines need more of it.
    if (wanted.width() > limit.width()) {
        text->setWordWrap(true);
        wanted = QSize(limit.width(), text->heightForWidth(limit.width()));
    }
    const int bar = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    QSize size = wanted;
    // The vertical scroll bar takes its width from the text, so that width is added. With a limit
    // of 1344 by 624 and a bar of 17, a text of 1344 by 900 gets an area of 1361 by 624.
    if (size.height() > limit.height()) {
        size.setHeight(limit.height());
        size.setWidth(std::min(size.width() + bar, limit.width() + bar));
    }
    // As a minimum, the size keeps the layout from squeezing the text while still letting the area
    // grow.
    area->setMinimumSize(size);
    return area;
}

TForm* Create(const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons, TMsgDlgBtn defaultButton)
{
    Normalise(buttons, defaultButton);
    auto* form = new TForm;
    form->SetBorderStyle(bsDialog);
    form->SetBorderIcons(biSystemMenu);
    form->setWindowTitle(captionOf(type));
    auto* layout = new QVBoxLayout(form);
    auto* body = new QHBoxLayout;
    if (type != mtCustom) {
        auto* icon = new QLabel(form);
        icon->setObjectName(QStringLiteral("Image"));
        icon->setPixmap(form->style()->standardIcon(iconOf(type)).pixmap(32, 32));
        body->addWidget(icon, 0, Qt::AlignTop);
    }
    // The stretch factor gives extra width to the text, not to the icon.
    body->addWidget(NewTextArea(msg, form), 1);
    layout->addLayout(body);
    auto* row = new QHBoxLayout;
    // The leading stretch pushes the buttons to the right edge.
    row->addStretch();
    for (TMsgDlgBtn b : ButtonsInOrder(buttons)) {
        auto* button = new QPushButton(ButtonCaption(b), form);
        const int result = ModalResultOf(b);
        button->setObjectName(QStringLiteral("btn%1").arg(result));
        button->setDefault(b == defaultButton);
        if (b == defaultButton)
            button->setFocus();
        // The result is captured by value, one per button. With the form as context, the
        // connection ends when the form is destroyed.
        QObject::connect(button, &QPushButton::clicked, form, [form, result] { form->SetModalResult(result); });
        row->addWidget(button);
    }
    layout->addLayout(row);
    return form;
}

} // namespace MessageDialog
