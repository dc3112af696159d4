/*
 * Builds the header strip of a window and turns its button clicks into operations on the data set
 * behind an assigned data source. The constructor creates the widgets, a stopped timer and the
 * connections; later setters only change that state. Insert, Post, Delete and Refresh look up the
 * data set on each call and raise if there is none, while the timer tick just skips its turn.
 * Print, Info and Search only run the window's callback, if one is set. Caption colour and warning
 * text are derived in one place from the stored warning and the write flag.
 */
#include "outside/Heskel280/UTopLabelFrame.h"

#include "outside/Gorvath280/TavrinCommon.Text.h"
#include "platform/core/Exception.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/EventBoundary.h"
#include "platform/ui/Menus.h"
#include "platform/ui/PlainText.h"
#include "rtl/UQorRtl.Dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

struct TButtonDef
{
    const char* Name;
    const char* Caption;
    const char* Hint;
    bool OnByDefault;
};

// Insert, post, delete and refresh are on unless a window switches them off; the others
// are offered only where a window asks for them.
const TButtonDef kButtons[TTopLabelFrame::ButtonKinds] = {
    {"BtInsert", "Neu", "Neuen Datensatz anlegen (Einfg)", true},
    {"BtPost", "Speichern", "Änderungen speichern", true},
    {"BtDelete", "Löschen", "Datensatz löschen", true},
    {"BtRefresh", "Aktualisieren", "Daten neu laden (F5)", true},
    {"BtAutoRefresh", "Auto", "Daten regelmäßig neu laden", false},
    {"BtPrint", "Drucken", "Drucken", false},
    {"BtInfo", "Info", "Information", false},
    {"BtSearch", "Suchen", "Suchen", false},
    {"BtMenu", "Menü", "Weitere Funktionen", false},
};

// The second argument is the fallback text, so number 4711 passes "xtt4711".
QString TextOf(int number)
{
    return TavrinCommon::makeText(number, QStringLiteral("xtt") + QString::number(number));
}

} // namespace

TTopLabelFrame::TTopLabelFrame(QObject* owner, QWidget* parent)
    : TFrame(owner, parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->setSpacing(2);

    m_captionArea = new QWidget(this);
    m_captionArea->setObjectName(QStringLiteral("pnCaption"));
    // Without its own background fill the area would not paint the Window colour that
    // UpdateCaptionArea sets.
    m_captionArea->setAutoFillBackground(true);
    auto* captionRow = new QHBoxLayout(m_captionArea);
    captionRow->setContentsMargins(4, 2, 4, 2);
    m_caption = PlainText::NewLabel({}, m_captionArea);
    m_caption->setObjectName(QStringLiteral("lbCaption"));
    QFont big = m_caption->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    m_caption->setFont(big);
    m_warningLabel = PlainText::NewLabel({}, m_captionArea);
    m_warningLabel->setObjectName(QStringLiteral("lbWarning"));
    m_warningLabel->setWordWrap(true);
    m_warningLabel->hide();
    captionRow->addWidget(m_caption);
    captionRow->addWidget(m_warningLabel, 1);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(2);
    for (int kind = 0; kind < ButtonKinds; ++kind) {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(kButtons[kind].Name));
        button->setText(QString::fromUtf8(kButtons[kind].Caption));
        button->setToolTip(QString::fromUtf8(kButtons[kind].Hint));
        button->setAutoRaise(true);
        m_buttons[kind] = button;
        // The default is written straight to m_on because SetButtonOn would already reach for the
        // timer when switching automatic refresh off, and the timer is created further down.
        m_on[kind] = kButtons[kind].OnByDefault;
        button->setVisible(m_on[kind]);
        buttonRow->addWidget(button);
    }
    buttonRow->addStretch(1);
    m_buttons[tbAutoRefresh]->setCheckable(true);

    m_hint = PlainText::NewLabel({}, this);
    m_hint->setObjectName(QStringLiteral("lbHint"));
    m_hint->setWordWrap(true);
    m_hint->hide();

    outer->addWidget(m_captionArea);
    outer->addWidget(m_hint);
    outer->addLayout(buttonRow);

    m_autoRefreshTimer = new QTimer(this);
    m_autoRefreshTimer->setInterval(m_autoRefreshSeconds * 1000);
    ConnectGuarded(m_autoRefreshTimer, &QTimer::timeout, this, [this] { AutoRefreshTick(); });

    // Binds a button to a member action; the checked flag that clicked delivers is dropped. The
    // automatic refresh and menu buttons need more than a plain call and are connected separately
    // below.
    const auto onClick = [this](TButtonKind kind, void (TTopLabelFrame::*action)()) {
        ConnectGuarded(m_buttons[kind], &QToolButton::clicked, this, [this, action](bool) { (this->*action)(); });
    };
    onClick(tbInsert, &TTopLabelFrame::Insert);
    onClick(tbPost, &TTopLabelFrame::Post);
    onClick(tbDelete, &TTopLabelFrame::Delete);
    onClick(tbRefresh, &TTopLabelFrame::Refresh);
    onClick(tbPrint, &TTopLabelFrame::Print);
    onClick(tbInfo, &TTopLabelFrame::Info);
    onClick(tbSearch, &TTopLabelFrame::Search);
    ConnectGuarded(m_buttons[tbAutoRefresh], &QToolButton::toggled, this,
                   [this](bool on) { SetAutoRefreshActive(on); });
    ConnectGuarded(m_buttons[tbMenu], &QToolButton::clicked, this, [this](bool) {
        // m_menu is a QPointer and turns null when the menu is destroyed elsewhere, so it is
        // tested at click time.
        if (m_menu) {
            const QPoint at = m_buttons[tbMenu]->mapToGlobal(QPoint(0, m_buttons[tbMenu]->height()));
            m_menu->Popup(at.x(), at.y());
        }
    });
    UpdateCaptionArea();
}

TTopLabelFrame::~TTopLabelFrame() = default;

void TTopLabelFrame::SetTextNr(int number)
{
    m_textNr = number;
    if (number != 0)
        m_caption->setText(TextOf(number));
}

void TTopLabelFrame::SetHintTextNr(int number)
{
    m_hintTextNr = number;
    if (number != 0)
        SetHintText(TextOf(number));
}

void TTopLabelFrame::SetCaption(const QString& text)
{
    m_caption->setText(text);
}

QString TTopLabelFrame::Caption() const
{
    return m_caption->text();
}

void TTopLabelFrame::SetHintText(const QString& text)
{
    m_hint->setText(text);
    m_hint->setVisible(!text.isEmpty());
}

QString TTopLabelFrame::HintText() const
{
    return m_hint->text();
}

// A number other than 0 replaces whatever SetCaption or SetHintText put there since; with 0 the
// present text stays.
void TTopLabelFrame::ReloadTexts()
{
    SetTextNr(m_textNr);
    SetHintTextNr(m_hintTextNr);
}

void TTopLabelFrame::SetWarning(const QString& text, const QColor& colour)
{
    m_warning = text;
    m_warningColour = colour;
    UpdateCaptionArea();
}

QString TTopLabelFrame::WarningText() const
{
    return m_warning;
}

QColor TTopLabelFrame::CaptionColour() const
{
    return m_captionArea->palette().color(QPalette::Window);
}

void TTopLabelFrame::SetWriteMode(bool on)
{
    m_writeMode = on;
    UpdateCaptionArea();
}

// A warning outranks write mode. If write mode is switched on during a warning, the warning colour
// stays, and the light yellow appears once the warning text is emptied.
void TTopLabelFrame::UpdateCaptionArea()
{
    QPalette palette = m_captionArea->palette();
    if (!m_warning.isEmpty())
        palette.setColor(QPalette::Window, m_warningColour);
    else if (m_writeMode)
        palette.setColor(QPalette::Window, QColor(255, 255, 210)); // editing: a light yellow
    else
        palette.setColor(QPalette::Window, this->palette().color(QPalette::Window));
    m_captionArea->setPalette(palette);
    m_warningLabel->setText(m_warning);
    m_warningLabel->setVisible(!m_warning.isEmpty());
}

void TTopLabelFrame::SetButtonOn(TButtonKind kind, bool on)
{
    if (kind == tbMenu)
        on = on && m_menu; // the menu button follows the menu
    // Must be stored before the call below, and switching automatic refresh on here only offers
    // the button; the timer starts when the button is pressed or SetAutoRefreshActive is called.
    m_on[kind] = on;
    m_buttons[kind]->setVisible(on);
    if (kind == tbAutoRefresh && !on)
        SetAutoRefreshActive(false);
}

TPopupMenu* TTopLabelFrame::PopupMenu() const
{
    return m_menu;
}

void TTopLabelFrame::SetPopupMenu(TPopupMenu* menu)
{
    m_menu = menu;
    m_on[tbMenu] = menu != nullptr;
    m_buttons[tbMenu]->setVisible(menu != nullptr);
}

void TTopLabelFrame::SetDataSource(TDataSource* source)
{
    m_dataSource = source;
}

TDataSet* TTopLabelFrame::DataSet() const
{
    return m_dataSource ? m_dataSource->DataSet() : nullptr;
}

// Raises both when no source is set and when the source has no data set. The action name goes into
// the message, after the full name of the frame.
TDataSet* TTopLabelFrame::RequireDataSet(const char* action) const
{
    TDataSet* dataSet = DataSet();
    if (!dataSet)
        throw Exception(QStringLiteral("%1.%2: keine Datenquelle zugeordnet")
                            .arg(Components::FullName(this), QLatin1String(action)));
    return dataSet;
}

void TTopLabelFrame::Insert()
{
    // Fetched before the handler runs, so a missing data source raises without OnBeforeInsert
    // being called.
    TDataSet* dataSet = RequireDataSet("Insert");
    if (OnBeforeInsert)
        OnBeforeInsert(this); // an abort here stops the insert silently
    dataSet->Insert();
}

void TTopLabelFrame::Post()
{
    TDataSet* dataSet = RequireDataSet("Post");
    // Outside edit and insert state there is nothing to write, and the click does nothing.
    if (dataSet->State() == dsEdit || dataSet->State() == dsInsert)
        dataSet->Post();
}

void TTopLabelFrame::Delete()
{
    TDataSet* dataSet = RequireDataSet("Delete");
    if (!dataSet->Active() || dataSet->IsEmpty())
        return;
    // The question is asked only when there is a record to delete, and _NoQuestions skips it
    // entirely.
    if (!_NoQuestions && !RtlDialog::RaiseQuestionYes(QStringLiteral("Datensatz löschen?"), true))
        return;
    dataSet->Delete();
}

void TTopLabelFrame::Refresh()
{
    TDataSet* dataSet = RequireDataSet("Refresh");
    // Pending changes are posted first so that reloading does not drop them; if Post raises,
    // neither the reload nor OnAfterRefresh happens. OnAfterRefresh does run when the data set is
    // inactive and nothing was reloaded.
    if (dataSet->State() == dsEdit || dataSet->State() == dsInsert)
        dataSet->Post();
    if (dataSet->Active())
        dataSet->Refresh();
    if (OnAfterRefresh)
        OnAfterRefresh(this);
}

void TTopLabelFrame::Print()
{
    if (OnPrintClick)
        OnPrintClick(this);
}

void TTopLabelFrame::Info()
{
    if (OnInfoClick)
        OnInfoClick(this);
}

void TTopLabelFrame::Search()
{
    if (OnSearchClick)
        OnSearchClick(this);
}

void TTopLabelFrame::SetAutoRefreshSeconds(int seconds)
{
    // At least one second: 0 or a negative value becomes 1, giving 1000 ms, because a timer with
    // interval 0 would fire continuously.
    m_autoRefreshSeconds = qMax(1, seconds);
    m_autoRefreshTimer->setInterval(m_autoRefreshSeconds * 1000);
}

bool TTopLabelFrame::AutoRefreshActive() const
{
    return m_autoRefreshTimer->isActive();
}

void TTopLabelFrame::SetAutoRefreshActive(bool on)
{
    // A request to start is turned into a stop while the button is switched off, so the timer
    // cannot run without a visible way to end it.
    on = on && m_on[tbAutoRefresh];
    if (on)
        m_autoRefreshTimer->start();
    else
        m_autoRefreshTimer->stop();
    // The toggled signal of this button calls this method, so setChecked would re-enter it when
    // called from code; the blocker lasts until the method returns.
    QSignalBlocker quiet(m_buttons[tbAutoRefresh]);
    m_buttons[tbAutoRefresh]->setChecked(on);
}

// Unlike Refresh, this neither posts nor raises: an unsuitable moment is skipped, without
// OnAfterRefresh, and the timer keeps running for the next try.
void TTopLabelFrame::AutoRefreshTick()
{
    TDataSet* dataSet = DataSet();
    // A record being edited is never refreshed away under the user.
    if (!dataSet || !dataSet->Active() || dataSet->State() == dsEdit || dataSet->State() == dsInsert)
        return;
    dataSet->Refresh();
    if (OnAfterRefresh)
        OnAfterRefresh(this);
}
