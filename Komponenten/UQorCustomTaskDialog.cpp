/*
 * Builds a modal task dialog from the public fields of TCustomTaskDialog and leaves the user's
 * choice in the same object. Execute creates the widgets on a local form and, alongside, fills a
 * record with the same texts and buttons, so that an answerer can choose without a user. A closing
 * button carries its result twice: in its object name and in the handler that sets the form's
 * modal result. The fields must be set before Execute, which reads them once; subclasses join in
 * through the virtual hooks.
 */
#include "Komponenten/UQorCustomTaskDialog.h"

#include "platform/ui/EventBoundary.h"
#include "platform/ui/Form.h"
#include "platform/ui/PlainText.h"

#include <QCheckBox>
#include <QCommandLinkButton>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

// One mapping serves a common button's object name, its default mark and its entry in the record,
// so the three agree; a value outside the six gives mrNone.
int TaskDialogButtonResult(_TTaskDialogCommonButton button)
{
    switch (button) {
    case _tcbOk: return mrOk;
    case _tcbYes: return mrYes;
    case _tcbNo: return mrNo;
    case _tcbCancel: return mrCancel;
    case _tcbRetry: return mrRetry;
    case _tcbClose: return mrClose;
    }
    return mrNone;
}

namespace {

QStyle::StandardPixmap iconOf(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return QStyle::SP_MessageBoxWarning;
    case mtError: return QStyle::SP_MessageBoxCritical;
    case mtConfirmation: return QStyle::SP_MessageBoxQuestion;
    default: return QStyle::SP_MessageBoxInformation;
    }
}

// The captions come from the message dialogs, so both kinds of dialog word their buttons alike.
QString commonCaption(_TTaskDialogCommonButton button)
{
    switch (button) {
    case _tcbOk: return MessageDialog::ButtonCaption(mbOK);
    case _tcbYes: return MessageDialog::ButtonCaption(mbYes);
    case _tcbNo: return MessageDialog::ButtonCaption(mbNo);
    case _tcbCancel: return MessageDialog::ButtonCaption(mbCancel);
    case _tcbRetry: return MessageDialog::ButtonCaption(mbRetry);
    case _tcbClose: return MessageDialog::ButtonCaption(mbClose);
    }
    return {};
}

// Execute walks this array rather than the set, which fixes the order on screen: a set of Cancel
// and Yes shows Yes first.
constexpr _TTaskDialogCommonButton kCommonOrder[] = {_tcbOk, _tcbYes, _tcbNo, _tcbCancel, _tcbRetry, _tcbClose};

// The share of the screen a text of the dialog may take: the message dialogs' cap, halved
// when the dialog can show an expanded text as well, so that both fit with the buttons.
QSize TextCap(const QWidget* dialog, bool expandable)
{
    QScreen* screen = dialog && dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    // A free area of 1920 x 1040 gives 1344 x 624, or 1344 x 312 when the dialog has an expander.
    QSize cap(area.width() / 10 * 7, area.height() / 10 * 6);
    if (expandable)
        cap.setHeight(cap.height() / 2);
    return cap;
}

// A word-wrapped label in a scroll area as large as the text needs, up to the cap; a longer
// text scrolls.
QScrollArea* NewCappedArea(QLabel* label, QWidget* dialog, QSize cap, int maxWidth, const QString& name)
{
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* area = new QScrollArea(dialog);
    area->setObjectName(name);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(label);
    if (maxWidth > 0)
        cap.setWidth(std::min(cap.width(), maxWidth));
    // At least one pixel, so that an empty label still gives a usable width for the height query
    // below.
    const int width = std::max(1, std::min(label->sizeHint().width(), cap.width()));
    int height = label->heightForWidth(width);
    if (height < 0)
        height = label->sizeHint().height();
    QSize size(width, height);
    // The scroll bar's width is added on top, so the label keeps the width its height was measured
    // for: with a cap of 312, a text 500 high gets an area 312 high and scrolls.
    if (height > cap.height())
        size = QSize(width + area->style()->pixelMetric(QStyle::PM_ScrollBarExtent), cap.height());
    // Equal minimum and maximum fix the height, while the width may still grow with the dialog.
    area->setMinimumSize(size);
    area->setMaximumHeight(size.height());
    return area;
}

} // namespace

TCustomTaskDialog::TCustomTaskDialog() = default;
TCustomTaskDialog::~TCustomTaskDialog() = default;

// An override must return a widget, never null, because Execute hides it at once and puts it into
// the form's layout. The default uses the halved cap, as an expander is present whenever this is
// called.
QWidget* TCustomTaskDialog::CreateExpandedArea(QWidget* dialog)
{
    auto* label = PlainText::NewLabel(ExpandedText, dialog);
    label->setObjectName(QStringLiteral("ExpandedText"));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return NewCappedArea(label, dialog, TextCap(dialog, true), MaxTextWidth, QStringLiteral("ExpandedTextArea"));
}

void TCustomTaskDialog::AfterConstructed(QWidget&) {}

void TCustomTaskDialog::AfterExpanded(bool) {}

bool TCustomTaskDialog::Execute(QWidget* parent)
{
    // Reset first, so that no result of an earlier run remains if running the dialog throws.
    m_modalResult = mrNone;
    TForm form(nullptr, parent ? parent->window() : nullptr);
    form.setWindowFlag(Qt::Window);
    form.SetBorderStyle(bsDialog);
    form.SetBorderIcons(biSystemMenu);
    form.setWindowTitle(Caption);
    form.setObjectName(QStringLiteral("TaskDialog"));

    TShownDialog record;
    record.Kind = Kind;
    record.Caption = Caption;
    record.Title = Title;
    record.Text = Text;
    record.Footer = Footer;
    record.ExpandedText = ExpandedText;
    record.VerificationText = VerificationText;
    record.VerificationChecked = VerificationChecked;
    record.Icon = MainIcon;
    record.DefaultResult = DefaultButton;

    auto* layout = new QVBoxLayout(&form);
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(&form);
    icon->setObjectName(QStringLiteral("MainIcon"));
    icon->setPixmap(form.style()->standardIcon(iconOf(MainIcon)).pixmap(32, 32));
    head->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    if (!Title.isEmpty()) {
        auto* title = PlainText::NewLabel(Title, &form);
        title->setObjectName(QStringLiteral("Title"));
        QFont font = title->font();
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 1.2);
        title->setFont(font);
        title->setWordWrap(true);
        texts->addWidget(title);
    }
    auto* text = PlainText::NewLabel(Text, &form);
    text->setObjectName(QStringLiteral("Text"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The scroll area may grow with the dialog, so the label needs the limit itself or its lines
    // would run wider than MaxTextWidth.
    if (MaxTextWidth > 0)
        text->setMaximumWidth(MaxTextWidth);
    const bool expandable = !ExpandedText.isEmpty() || !ExpandButtonCaption.isEmpty();
    texts->addWidget(NewCappedArea(text, &form, TextCap(&form, expandable), MaxTextWidth, QStringLiteral("TextArea")));
    head->addLayout(texts, 1);
    layout->addLayout(head);

    for (int i = 0; i < CommandButtons.size(); ++i) {
        const TTaskDialogCommand& command = CommandButtons[i];
        auto* link = new QCommandLinkButton(command.Caption, command.Hint, &form);
        // A link without a result of its own gets one from its position: the third (i = 2) gives
        // -3 and is named "btn-3". The result is never 0, so a DefaultButton of 0 marks no link.
        // Results should differ within a dialog, since an answer finds its button by that name.
        const int result = command.ModalResult != 0 ? command.ModalResult : -(i + 1);
        link->setObjectName(UQorDialogAnswerer::ButtonName(result));
        link->setDefault(result == DefaultButton);
        QObject::connect(link, &QCommandLinkButton::clicked, &form, [&form, result] { form.SetModalResult(result); });
        layout->addWidget(link);
        record.Buttons.append({command.Caption, result, true, command.Hint});
    }

    if (expandable) {
        auto* expander = new QToolButton(&form);
        expander->setObjectName(QStringLiteral("ExpandButton"));
        expander->setText(ExpandButtonCaption);
        expander->setCheckable(true);
        expander->setArrowType(Qt::RightArrow);
        expander->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        layout->addWidget(expander, 0, Qt::AlignLeft);
        QWidget* area = CreateExpandedArea(&form);
        // Hidden explicitly, so that showing the form does not show the area too; it appears when
        // the expander is toggled.
        area->hide();
        layout->addWidget(area, 1);
        // The area is switched before AfterExpanded runs, so an override already finds it in its
        // new state.
        ConnectGuarded(expander, &QToolButton::toggled, &form, [this, expander, area](bool on) {
            expander->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
            area->setVisible(on);
            AfterExpanded(on);
        });
    }

    if (!VerificationText.isEmpty()) {
        auto* check = new QCheckBox(VerificationText, &form);
        check->setObjectName(QStringLiteral("Verification"));
        check->setChecked(VerificationChecked);
        layout->addWidget(check);
    }

    auto* row = new QHBoxLayout;
    for (int i = 0; i < CustomButtons.size(); ++i) {
        const TTaskDialogCustomButton& custom = CustomButtons[i];
        auto* button = new QPushButton(custom.Caption, &form);
        // This name never equals a "btn<result>" name, so an answer cannot press a custom button;
        // the record lists it with result 0.
        button->setObjectName(QStringLiteral("btnCustom%1").arg(i));
        button->setAutoDefault(false);
        // The handler keeps its own copy of the function; an empty one is not connected, as
        // calling it would throw.
        if (custom.OnClick)
            ConnectGuarded(button, &QPushButton::clicked, &form, [click = custom.OnClick] { click(); });
        row->addWidget(button);
        record.Buttons.append({custom.Caption, 0, false, {}});
    }
    row->addStretch();
    for (const _TTaskDialogCommonButton b : kCommonOrder) {
        if (!CommonButtons.contains(b))
            continue;
        const int result = TaskDialogButtonResult(b);
        auto* button = new QPushButton(commonCaption(b), &form);
        button->setObjectName(UQorDialogAnswerer::ButtonName(result));
        button->setDefault(result == DefaultButton);
        QObject::connect(button, &QPushButton::clicked, &form, [&form, result] { form.SetModalResult(result); });
        row->addWidget(button);
        record.Buttons.append({commonCaption(b), result, false, {}});
    }
    layout->addLayout(row);

    if (!Footer.isEmpty()) {
        auto* footer = PlainText::NewLabel(Footer, &form);
        footer->setObjectName(QStringLiteral("Footer"));
        footer->setWordWrap(true);
        layout->addWidget(footer);
    }

    // Runs before the size is computed, so that whatever an override adds or changes is counted in
    // it.
    AfterConstructed(form);
    form.adjustSize();
    // DialogWidth only widens: 0 or a value below the natural width changes nothing.
    if (DialogWidth > form.width())
        form.resize(DialogWidth, form.height());
    // Needs the final size. With the parent window's centre at (500, 400), a form of 300 x 200 has
    // its own centre at (149, 99) and moves to (351, 301).
    if (QWidget* anchor = parent ? parent->window() : nullptr)
        form.move(anchor->geometry().center() - form.rect().center());

    const int result = UQorDialogAnswerer::Execute(form, record, [&form] { return form.ShowModal(); });
    // Closing the window counts as cancelling (the dialog allows it).
    m_modalResult = result == mrNone ? int(mrCancel) : result;
    // Read back while the form still exists, and after a cancel as well, so the caller sees the
    // box's last state whatever the result.
    if (auto* check = form.findChild<QCheckBox*>(QStringLiteral("Verification")))
        VerificationChecked = check->isChecked();
    return true;
}
