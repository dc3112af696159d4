/*
 * Shows two texts side by side and colours the lines that were added, deleted or modified.
 * SetSource1 and SetSource2 store the lines with their hashes and normalised forms, Compare hands
 * these to TDiff, and the grid then shows one row per compare record; without a result it lists
 * both texts plainly. Model, delegate and grid hold no data of their own but ask the form through
 * Cell, CellColor and Row. The form counts rows from 1, with 0 for the header, while the model
 * counts from 0. New sources or options discard the result, as its records point into the old
 * lines; an option change compares again at once, new sources wait for a call of Compare.
 */
#include "System/UFormDiff.h"

#include "System/LExportsHalvek.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Heskel280/UTopLabelFrame.h"
#include "platform/ui/EventBoundary.h"
#include "platform/ui/Graphics.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// TColor holds blue in the high byte and red in the low one, so 0xFFAAAA is full blue with less
// green and red.
constexpr TColor kAddColor = 0xFFAAAA;    // light blue
constexpr TColor kDeleteColor = 0xAAAAFF; // light red
constexpr TColor kModifyColor = 0xAAFFAA; // light green
constexpr TColor kDarkSeparator = 0x333333;

// The hour-glass for as long as it lives.
struct THourGlass
{
    THourGlass() { TDM1::ScreenCursorSwitchToHoureGlass(true); }
    ~THourGlass() { TDM1::ScreenCursorSwitchToHoureGlass(false); }
    // A copy would switch the cursor back a second time when it is destroyed, hence no copying.
    THourGlass(const THourGlass&) = delete;
    THourGlass& operator=(const THourGlass&) = delete;
};

QLabel* PlainLabel(QWidget* parent, const QString& name, const QString& text = {})
{
    auto* label = new QLabel(text, parent);
    // The names come from the caller; by default QLabel guesses the format and would render a name
    // containing tags as rich text.
    label->setTextFormat(Qt::PlainText);
    Components::SetName(label, name);
    return label;
}

// Fills each cell with its colour, writes its text plainly and draws the separators.
class TFormDiffDelegate : public QStyledItemDelegate
{
public:
    TFormDiffDelegate(TFormDiff* form, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_form(form)
    {
    }

    // Paints the cell entirely by itself and never calls the base class, so the selection colour
    // does not cover the colour of the change. The current row is marked by the frame that the
    // grid draws in its paintEvent.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect r = option.rect;
        const int col = index.column();
        const int row = index.row() + 1;
        // The view uses one painter for all cells, so pen and font must be put back afterwards.
        painter->save();
        painter->fillRect(r, Graphics::ToQColor(m_form->CellColor(col, row)));
        painter->setPen(Graphics::ToQColor(clWindowText));
        painter->setFont(option.font);
        painter->drawText(r.adjusted(3, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
        // With two empty texts the one blank row stays without separators.
        if (!m_form->Source1().isEmpty() || !m_form->Source2().isEmpty()) {
            if (col == 0 || col == 2) {
                painter->setPen(Graphics::ToQColor(clWhite));
                painter->drawLine(r.right(), r.top(), r.right(), r.bottom());
            }
            // The dark line at the right edge of the left text divides the two halves.
            if (col == 1) {
                painter->setPen(Graphics::ToQColor(kDarkSeparator));
                painter->drawLine(r.right(), r.top(), r.right(), r.bottom());
            }
            if (col == 1 || col == 3) {
                painter->setPen(Graphics::ToQColor(clSilver));
                painter->drawLine(r.left(), r.top(), r.left(), r.bottom());
            }
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return {TFormDiff::kLineColWidth, TFormDiff::kRowHeight};
    }

private:
    TFormDiff* m_form;
};

} // namespace

// ---- model ----

TFormDiffModel::TFormDiffModel(TFormDiff* form)
    : QAbstractTableModel(form)
    , m_form(form)
{
}

// The count switches with the result: compare records once there is one, otherwise m_plainRows,
// the length of the longer text but at least 1. A table has no child rows, so a valid parent gives
// 0.
int TFormDiffModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return m_form->m_hasResult ? m_form->m_diff->CompareCount() : m_form->m_plainRows;
}

int TFormDiffModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant TFormDiffModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    // Model row 0 is row 1 of the form, because Cell treats row 0 as the header.
    return m_form->Cell(index.column(), index.row() + 1);
}

QVariant TFormDiffModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    return (section == 0 || section == 2) ? QStringLiteral("Line") : QStringLiteral("Source");
}

// ---- grid ----

TFormDiffGrid::TFormDiffGrid(TFormDiff* form)
    : QTableView(form->ClientArea())
    , m_form(form)
{
}

// Draws a dotted frame around the whole current row. It comes after the base class, which would
// otherwise paint the cells over it, and it uses the viewport, as that is the widget the cells are
// drawn on.
void TFormDiffGrid::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    const int row = m_form->Row();
    if (row < 1)
        return;
    const QModelIndex first = model()->index(row - 1, 0);
    const QModelIndex last = model()->index(row - 1, 3);
    const QRect a = visualRect(first);
    const QRect b = visualRect(last);
    // An index that does not exist in the model gives an empty rectangle, and no frame is drawn.
    if (!a.isValid() || !b.isValid())
        return;
    QPainter painter(viewport());
    QPen pen(Graphics::ToQColor(clBlack));
    pen.setStyle(Qt::DotLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(QPoint(0, a.top()), QPoint(b.right(), a.bottom())));
}

// The text columns share the width of the viewport, so each change of size has to distribute it
// anew.
void TFormDiffGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    m_form->AlignColumns();
}

// ---- form ----

TFormDiff::TFormDiff(QObject* owner)
    : TModulForm(owner)
    , m_diff(std::make_unique<TDiff>())
{
    setObjectName(QStringLiteral("FormDiff"));
    setWindowTitle(QStringLiteral("Textcompare-Tool"));
    TopLabel()->hide();
    ToolBar()->hide();
    StatusBar()->hide();

    QWidget* client = ClientArea();
    m_namePanel = new QWidget(client);
    m_namePanel->setObjectName(QStringLiteral("PanelNames"));
    m_namePanel->setFixedHeight(20);
    m_lblFile1 = PlainLabel(m_namePanel, QStringLiteral("lblFile1"));
    m_lblFile2 = PlainLabel(m_namePanel, QStringLiteral("lblFile2"));

    m_model = new TFormDiffModel(this);
    m_grid = new TFormDiffGrid(this);
    Components::SetName(m_grid, QStringLiteral("ResultGrid"));
    m_grid->setModel(m_model);
    m_grid->setItemDelegate(new TFormDiffDelegate(this, m_grid));
    // With a fixed pitch, equal characters stand at the same place on both sides.
    m_grid->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_grid->setShowGrid(false);
    m_grid->setWordWrap(false);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // In this mode the scroll bar's value is a row number, which TopRow and SetTopRow rely on;
    // scrolling by pixel would break both.
    m_grid->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // Not needed, since AlignColumns fits the four columns into the viewport.
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Minimum and default are the same, so every row is kRowHeight tall and VisibleRowCount may
    // divide by it.
    m_grid->verticalHeader()->setMinimumSectionSize(kRowHeight);
    m_grid->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->horizontalHeader()->setHighlightSections(false);
    m_grid->horizontalHeader()->setSectionsClickable(false);
    // The grid usually has the focus and would handle the arrow keys itself, before the form's
    // keyPressEvent could see them.
    m_grid->installEventFilter(this);

    auto* bottom = new QWidget(client);
    bottom->setObjectName(QStringLiteral("PanelBottom"));
    auto* row = new QHBoxLayout(bottom);
    row->setContentsMargins(0, 2, 0, 2);
    m_cbIgnoreCase = new QCheckBox(QStringLiteral("Ignore Case"), bottom);
    Components::SetName(m_cbIgnoreCase, QStringLiteral("cbIgnoreCase"));
    m_cbIgnoreWhite = new QCheckBox(QStringLiteral("Ignore Whitespaces"), bottom);
    Components::SetName(m_cbIgnoreWhite, QStringLiteral("cbIgnoreWhiteSpace"));
    m_lblMatches = PlainLabel(bottom, QStringLiteral("lblMatches"), QStringLiteral("Matches: "));
    m_lblAdds = PlainLabel(bottom, QStringLiteral("lblAdds"), QStringLiteral("Adds: "));
    m_lblModifies = PlainLabel(bottom, QStringLiteral("lblModifies"), QStringLiteral("Modifies: "));
    m_lblDeletes = PlainLabel(bottom, QStringLiteral("lblDeletes"), QStringLiteral("Deletes: "));
    m_btPrevious = new QPushButton(QStringLiteral("Previous"), bottom);
    Components::SetName(m_btPrevious, QStringLiteral("btPrevious"));
    m_btNext = new QPushButton(QStringLiteral("Next"), bottom);
    Components::SetName(m_btNext, QStringLiteral("btNext"));
    row->addWidget(m_cbIgnoreCase);
    row->addWidget(m_cbIgnoreWhite);
    row->addSpacing(12);
    row->addWidget(m_lblMatches);
    row->addWidget(m_lblAdds);
    row->addWidget(m_lblModifies);
    row->addWidget(m_lblDeletes);
    row->addStretch(1);
    row->addWidget(m_btPrevious);
    row->addWidget(m_btNext);

    ClientLayout()->setSpacing(0);
    ClientLayout()->addWidget(m_namePanel);
    ClientLayout()->addWidget(m_grid, 1);
    ClientLayout()->addWidget(bottom);

    // Uses clicked and not toggled: SetIgnoreCase sets the box itself, which would send toggled
    // and start the comparison a second time.
    ConnectGuarded(m_cbIgnoreCase, &QCheckBox::clicked, this, [this](bool on) { SetIgnoreCase(on); });
    ConnectGuarded(m_cbIgnoreWhite, &QCheckBox::clicked, this, [this](bool on) { SetIgnoreWhiteSpace(on); });
    ConnectGuarded(m_btPrevious, &QPushButton::clicked, this, [this] { Previous(); });
    ConnectGuarded(m_btNext, &QPushButton::clicked, this, [this] { Next(); });

    AlignColumns();
}

TFormDiff::~TFormDiff() = default;

// Cuts the text at CR LF, at a single CR and at a single LF. A break ends a line and does not open
// a new one: "a\r\n\nb\n" gives "a", "" and "b", with no empty line at the end. An empty text
// gives an empty list.
QStringList TFormDiff::SplitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines << text.mid(start, i - start);
        // Steps over the LF of a pair; otherwise each CR LF would add an empty line.
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines << text.mid(start);
    return lines;
}

void TFormDiff::AlignColumns()
{
    // What the two number columns leave is halved; with 501 pixels left each text gets 250 and one
    // stays unused. The lower bound of 0 covers a viewport narrower than the number columns.
    const int text = std::max(0, (m_grid->viewport()->width() - 2 * kLineColWidth) / 2);
    m_grid->setColumnWidth(0, kLineColWidth);
    m_grid->setColumnWidth(1, text);
    m_grid->setColumnWidth(2, kLineColWidth);
    m_grid->setColumnWidth(3, text);
    // The names stand over the text columns.
    const int x0 = m_grid->x() - m_namePanel->x() + m_grid->viewport()->x();
    // The labels live in the name panel and not in the grid, so x0 first converts the viewport's
    // left edge into the panel's coordinates.
    m_lblFile1->setGeometry(x0 + kLineColWidth, 0, text, m_namePanel->height());
    m_lblFile2->setGeometry(x0 + 2 * kLineColWidth + text, 0, text, m_namePanel->height());
}

// Builds for each side two lists parallel to its source: entry i of the hashes and of the
// normalised lines belongs to line i. Both options enter into these values, so a change of either
// one makes both sides out of date.
void TFormDiff::BuildHashList(bool left, bool right)
{
    auto build = [this](const QStringList& src, QList<quint32>& hashes, QStringList& norm) {
        hashes.clear();
        norm.clear();
        hashes.reserve(src.size());
        norm.reserve(src.size());
        for (const QString& line : src) {
            norm << Diff::NormaliseLine(line, m_ignoreCase, m_ignoreWhiteSpace);
            hashes << HashLine(line, m_ignoreCase, m_ignoreWhiteSpace);
        }
    };
    if (left)
        build(m_source1, m_hashlist1, m_norm1);
    if (right)
        build(m_source2, m_hashlist2, m_norm2);
}

// Empties the chosen sides, but drops the result in either case, because each compare record
// refers to lines of both texts.
void TFormDiff::Clear(bool left, bool right)
{
    if (left) {
        m_source1.clear();
        m_hashlist1.clear();
        m_norm1.clear();
        m_lblFile1->clear();
    }
    if (right) {
        m_source2.clear();
        m_hashlist2.clear();
        m_norm2.clear();
        m_lblFile2->clear();
    }
    m_diff->Clear();
    // Must be false before the model is reset: the view then reads the cells again, and Cell would
    // look up old record indexes in a list that is now empty.
    m_hasResult = false;
    m_plainRows = 1;
    m_model->Reset();
}

// Replaces the left text and keeps the right one. The comparison is not started here, so both
// sides can be set first and compared once.
void TFormDiff::SetSource1(const QStringList& lines, const QString& name)
{
    Clear(true, false);
    m_source1 = lines;
    m_lblFile1->setText(name);
    BuildHashList(true, false);
    // Two texts of 12 and 30 lines give 30 plain rows, two empty ones still give 1.
    m_plainRows = std::max<int>(1, int(std::max(m_source1.size(), m_source2.size())));
    m_model->Reset();
}

void TFormDiff::SetSource2(const QStringList& lines, const QString& name)
{
    Clear(false, true);
    m_source2 = lines;
    m_lblFile2->setText(name);
    BuildHashList(false, true);
    m_plainRows = std::max<int>(1, int(std::max(m_source1.size(), m_source2.size())));
    m_model->Reset();
}

// Needs lines on both sides; if one text is empty it returns at once and the plain listing stays.
// The same listing remains when the very first comparison is cancelled, since the result flag is
// set only afterwards.
void TFormDiff::Compare()
{
    if (m_hashlist1.isEmpty() || m_hashlist2.isEmpty())
        return;
    THourGlass hourGlass;
    m_diff->Execute(m_hashlist1, m_norm1, m_hashlist2, m_norm2);
    if (m_diff->Cancelled())
        return;
    m_hasResult = true;
    m_model->Reset();
    ShowCounts();
    if (m_diff->CompareCount() > 0) {
        // Row 1 is the starting point for Next, which goes nowhere without a current row. If row 1
        // is already a change it stays selected; if there is no change at all, Next runs through
        // to the last row.
        SelectRow(1);
        if (m_diff->Compares(0).Kind == Diff::ckNone)
            Next();
    }
}

void TFormDiff::ShowCounts()
{
    const Diff::TDiffStats& s = m_diff->DiffStats();
    m_lblMatches->setText(QStringLiteral("Matches: %1").arg(s.matches));
    m_lblAdds->setText(QStringLiteral("Adds: %1").arg(s.adds));
    m_lblModifies->setText(QStringLiteral("Modifies: %1").arg(s.modifies));
    m_lblDeletes->setText(QStringLiteral("Deletes: %1").arg(s.deletes));
}

// Drops the result and shows the plain listing before the hashes are rebuilt, so that listing is
// what remains if Compare returns without a result.
void TFormDiff::OptionsChanged()
{
    m_diff->Clear();
    m_hasResult = false;
    m_plainRows = std::max<int>(1, int(std::max(m_source1.size(), m_source2.size())));
    m_model->Reset();
    BuildHashList(true, true);
    Compare();
}

void TFormDiff::SetIgnoreCase(bool on)
{
    m_ignoreCase = on;
    // Keeps the box in step when the option is set from code; after a click it already has this
    // state.
    m_cbIgnoreCase->setChecked(on);
    OptionsChanged();
}

void TFormDiff::SetIgnoreWhiteSpace(bool on)
{
    m_ignoreWhiteSpace = on;
    m_cbIgnoreWhite->setChecked(on);
    OptionsChanged();
}

// Counts the header as row 0, so the rows with lines are 1 to RowCount() - 1.
int TFormDiff::RowCount() const
{
    return m_model->rowCount() + 1;
}

// Returns 0 when no row is current, which the callers take as nothing selected.
int TFormDiff::Row() const
{
    const QModelIndex current = m_grid->currentIndex();
    return current.isValid() ? current.row() + 1 : 0;
}

void TFormDiff::SelectRow(int row)
{
    // A row out of range, the header included, leaves the present selection as it is.
    if (row < 1 || row >= RowCount())
        return;
    const QModelIndex index = m_model->index(row - 1, 0);
    m_grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The dotted frame spans all the columns, so the whole viewport is repainted to remove it from
    // the old row as well.
    m_grid->viewport()->update();
}

int TFormDiff::TopRow() const
{
    return m_grid->verticalScrollBar()->value() + 1;
}

void TFormDiff::SetTopRow(int row)
{
    m_grid->verticalScrollBar()->setValue(row - 1);
}

// Counts whole rows only: a height of ten and a half rows gives 10. At least 1 is returned, so
// GoToRow can reckon with it in a tiny window.
int TFormDiff::VisibleRowCount() const
{
    return std::max(1, m_grid->viewport()->height() / kRowHeight);
}

// Rows outside the result count as unchanged, so callers need no range check of their own.
Diff::TChangeKind TFormDiff::RowKind(int row) const
{
    if (!m_hasResult || row < 1 || row > m_diff->CompareCount())
        return Diff::ckNone;
    return m_diff->Compares(row - 1).Kind;
}

// Gives the text of one cell: columns 0 and 1 are number and line of the left text, 2 and 3 those
// of the right. Row 0 gives the header.
QString TFormDiff::Cell(int col, int row) const
{
    const int i = row - 1;
    if (i < 0)
        return m_model->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString();
    if (m_hasResult) {
        if (i >= m_diff->CompareCount())
            return {};
        const Diff::TCompareRec& rec = m_diff->Compares(i);
        switch (col) {
        case 0:
            // An added line has no counterpart on the left and a deleted one none on the right;
            // that side stays blank and its index in the record is not used. Indexes count from 0,
            // the numbers shown from 1.
            return rec.Kind != Diff::ckAdd ? QString::number(rec.oldIndex1 + 1) : QString();
        case 1:
            return rec.Kind != Diff::ckAdd ? m_source1.at(rec.oldIndex1) : QString();
        case 2:
            return rec.Kind != Diff::ckDelete ? QString::number(rec.oldIndex2 + 1) : QString();
        case 3:
            return rec.Kind != Diff::ckDelete ? m_source2.at(rec.oldIndex2) : QString();
        default:
            return {};
        }
    }
    const QStringList& src = col < 2 ? m_source1 : m_source2;
    // Without a result each side ends by itself: with 2 lines on the left and 5 on the right, rows
    // 3 to 5 are blank on the left.
    if (i >= src.size())
        return {};
    return (col == 0 || col == 2) ? QString::number(i + 1) : src.at(i);
}

// Before a comparison every cell is white, the number columns too. Afterwards only the text
// columns carry the colour of the change.
qint32 TFormDiff::CellColor(int col, int row) const
{
    if (!m_hasResult)
        return clWhite;
    if (col == 1 || col == 3) {
        switch (RowKind(row)) {
        case Diff::ckAdd:
            return kAddColor;
        case Diff::ckDelete:
            return kDeleteColor;
        case Diff::ckModify:
            return kModifyColor;
        default:
            return clWhite;
        }
    }
    return clBtnFace;
}

// Selects the row and places the window so that the direction of travel shows: going forward a row
// below the window moves to the top, going back a row above it moves to the bottom. A row already
// in view leaves the window where it was.
void TFormDiff::GoToRow(int row, bool forward)
{
    const int oldTop = TopRow();
    const int visible = VisibleRowCount();
    SelectRow(row);
    // Selecting may have scrolled already; the window scrolls as the original did.
    int top = oldTop;
    // With top row 1, 20 visible rows and 100 lines RowCount is 101: row 50 becomes the top row,
    // while for row 95 the limit 101 - 20 = 81 keeps the last page full. Going back from top row
    // 50 to row 30 gives 30 - 20 + 1 = 11.
    if (forward && row >= oldTop + visible)
        top = std::max(1, std::min(row, RowCount() - visible));
    else if (!forward && row < oldTop)
        top = std::max(1, row - visible + 1);
    SetTopRow(top);
}

// Goes to the first row of the next change. Neighbouring blocks of different kinds are separate
// stops: for the kinds none, add, add, modify, none, it leads from row 1 to 2 and from 2 to 4.
void TFormDiff::Next()
{
    if (!m_hasResult)
        return;
    const int last = m_diff->CompareCount();
    int r = Row();
    if (r < 1 || r >= last)
        return;
    const Diff::TChangeKind kind = RowKind(r);
    while (r < last && RowKind(r) == kind)
        ++r;
    // The block ended in unchanged lines, which are skipped too. If no change follows, the loop
    // stops at the last row, and that one is selected.
    if (RowKind(r) == Diff::ckNone) {
        while (r < last && RowKind(r) == Diff::ckNone)
            ++r;
    }
    GoToRow(r, true);
}

// The mirror of Next, except that it arrives from below and so stops on the last row of the
// earlier change: for none, add, add, modify it goes from row 4 to 3. With no earlier change it
// ends on row 1.
void TFormDiff::Previous()
{
    if (!m_hasResult)
        return;
    int r = Row();
    if (r <= 1)
        return;
    const Diff::TChangeKind kind = RowKind(r);
    while (r > 1 && RowKind(r) == kind)
        --r;
    if (RowKind(r) == Diff::ckNone) {
        while (r > 1 && RowKind(r) == Diff::ckNone)
            --r;
    }
    GoToRow(r, false);
}

bool TFormDiff::HandleKey(QKeyEvent* event)
{
    // Shift and the keypad flag are left out of the comparison, so Shift+Q closes the window as
    // well, and arrow keys that carry the keypad flag still match.
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if ((event->key() == Qt::Key_Escape || event->key() == Qt::Key_Q) && mods == Qt::NoModifier) {
        Close();
        return true;
    }
    if (mods == Qt::ControlModifier && event->key() == Qt::Key_Up) {
        Previous();
        return true;
    }
    if (mods == Qt::ControlModifier && event->key() == Qt::Key_Down) {
        Next();
        return true;
    }
    return false;
}

void TFormDiff::keyPressEvent(QKeyEvent* event)
{
    bool used = false;
    // If HandleKey does not come to its end, used stays false and the key goes on to the base
    // class.
    EventBoundary::Run([&] { used = HandleKey(event); });
    if (used) {
        event->accept();
        return;
    }
    TModulForm::keyPressEvent(event);
}

// Sees the grid's keys before the grid does. Returning true ends the event there, so Ctrl+Down
// does not also move the table's own current cell.
bool TFormDiff::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        bool used = false;
        EventBoundary::Run([&] { used = HandleKey(static_cast<QKeyEvent*>(event)); });
        if (used)
            return true;
    }
    return TModulForm::eventFilter(watched, event);
}

// ---- entry point ----

namespace {

// Each tab becomes four blanks wherever it stands, not up to the next tab stop. The text is taken
// by value, so the caller's string is not changed.
QStringList TabsToBlanks(QString text)
{
    return TFormDiff::SplitLines(text.replace(u'\t', QStringLiteral("    ")));
}

// Registered during static initialisation under the name DODIFF. The form is shown before the
// texts are set, so that the jump to the first change in Compare reckons with the viewport of a
// visible window. Compare has to come last, as setting either source drops the result.
const LExportsHalvek::TEntryRegistration kDoDiff("DODIFF", [](const LExportsHalvek::TEntryCall& call) -> QWidget* {
    auto* form = TForm::Create<TFormDiff>(call.Owner());
    call.Show(form);
    form->SetSource1(TabsToBlanks(call.Value(QStringLiteral("LeftText"))), call.Value(QStringLiteral("LeftName")));
    form->SetSource2(TabsToBlanks(call.Value(QStringLiteral("RightText"))), call.Value(QStringLiteral("RightName")));
    form->Compare();
    return form;
});

} // namespace
