#pragma once
// The text compare window "Textcompare-Tool": two texts side by side, line against line,
// added, deleted and modified lines coloured, jumps from difference to difference. The
// entry point DODIFF opens it with two named texts.
//
// The grid is a view over the engine's records (before a comparison: over the two sources),
// never a cell store. Grid rows count as the original's do: row 0 is the fixed header, the
// lines start at row 1.
#include "outside/Heskel280/UModulForm.h"
#include "outside/Ozrin280/Diff.h"

#include <QAbstractTableModel>
#include <QList>
#include <QTableView>

class QCheckBox;
class QLabel;
class QPushButton;
class TFormDiff;

// The records (or, before a comparison, the two sources) as grid cells.
class TFormDiffModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TFormDiffModel(TFormDiff* form);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void Reset() { beginResetModel(); endResetModel(); }

private:
    TFormDiff* m_form;
};

// The result grid: no default drawing, one focus rectangle across the selected row.
class TFormDiffGrid : public QTableView
{
    Q_OBJECT
public:
    explicit TFormDiffGrid(TFormDiff* form);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TFormDiff* m_form;
};

class TFormDiff : public TModulForm
{
    Q_OBJECT
public:
    explicit TFormDiff(QObject* owner);
    ~TFormDiff() override;

    static constexpr int kLineColWidth = 40;
    static constexpr int kRowHeight = 17;

    // Replaces one side (lines and name) and shows it; does not compare.
    void SetSource1(const QStringList& lines, const QString& name);
    void SetSource2(const QStringList& lines, const QString& name);
    // Compares both sides when both hold lines and fills the grid with the records.
    void Compare();
    // Empties the chosen sides; the grid goes back to one empty row, the result is gone.
    void Clear(bool left, bool right);
    // Hashes (and normalises) every line of the chosen sides with the current options.
    void BuildHashList(bool left, bool right);
    // To the first row of the next difference block / the last row of the previous one.
    void Next();
    void Previous();

    // The options as the check boxes set them; setting one compares again.
    bool IgnoreCase() const { return m_ignoreCase; }
    bool IgnoreWhiteSpace() const { return m_ignoreWhiteSpace; }
    void SetIgnoreCase(bool on);
    void SetIgnoreWhiteSpace(bool on);

    // Grid rows as the original counts them (row 0 is the header).
    int RowCount() const;
    int Row() const;
    void SelectRow(int row);
    int TopRow() const;
    void SetTopRow(int row);
    int VisibleRowCount() const;
    // The text of a cell (column 0 to 3, row from 1).
    QString Cell(int col, int row) const;
    // The kind of the record of a grid row; ckNone without a result.
    Diff::TChangeKind RowKind(int row) const;
    bool HasResult() const { return m_hasResult; }

    const QStringList& Source1() const { return m_source1; }
    const QStringList& Source2() const { return m_source2; }
    const QList<quint32>& HashList1() const { return m_hashlist1; }
    const QList<quint32>& HashList2() const { return m_hashlist2; }
    const TDiff& Engine() const { return *m_diff; }
    TFormDiffGrid* ResultGrid() const { return m_grid; }

    // A text as lines: split at CR LF, LF or CR; a final line break adds no empty line.
    static QStringList SplitLines(const QString& text);

    // The colour of a cell as drawn (blue-green-red value or a system colour).
    qint32 CellColor(int col, int row) const;
    // Lays the columns and the name labels out over the grid's width.
    void AlignColumns();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TFormDiffModel;
    // Esc, Q, Ctrl+Up, Ctrl+Down; true when the key was used.
    bool HandleKey(QKeyEvent* event);
    void OptionsChanged();
    void ShowCounts();
    void GoToRow(int row, bool forward);

    std::unique_ptr<TDiff> m_diff;
    QStringList m_source1, m_source2;
    QList<quint32> m_hashlist1, m_hashlist2;
    QStringList m_norm1, m_norm2;
    bool m_ignoreCase = false;
    bool m_ignoreWhiteSpace = false;
    bool m_hasResult = false;
    int m_plainRows = 1;

    TFormDiffModel* m_model = nullptr;
    TFormDiffGrid* m_grid = nullptr;
    QWidget* m_namePanel = nullptr;
    QLabel* m_lblFile1 = nullptr;
    QLabel* m_lblFile2 = nullptr;
    QCheckBox* m_cbIgnoreCase = nullptr;
    QCheckBox* m_cbIgnoreWhite = nullptr;
    QLabel* m_lblMatches = nullptr;
    QLabel* m_lblAdds = nullptr;
    QLabel* m_lblModifies = nullptr;
    QLabel* m_lblDeletes = nullptr;
    QPushButton* m_btPrevious = nullptr;
    QPushButton* m_btNext = nullptr;
};
