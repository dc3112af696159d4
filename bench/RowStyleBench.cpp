// Row styling cost: a grid view showing 60 rows x 30 columns over a client dataset with
// six marker columns and a five-item format column, repainted 1,000 times with styling
// on; the peer is the same grid in the same run with styling off. Prints both medians of
// five rounds and the ratio (aim: within 1.5x).
#include "Komponenten/Controls/QorRowStyle.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/grid/GridBandedView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRows = 60;
// The data columns are ak_nr, ak_bez and f2 to f22, which makes 23; the five flags, QorColor and
// QorFormat bring the grid to the 30 columns that main sizes for and prints.
constexpr int kDataColumns = 23;
constexpr int kRepaints = 1000;

// A row carries values without names, so the order in which it is built must match the order of
// the field definitions.
void Fill(TClientDataSet& cds)
{
    cds.FieldDefs().Add(QStringLiteral("ak_nr"), ftString, 20);
    cds.FieldDefs().Add(QStringLiteral("ak_bez"), ftString, 40);
    for (int c = 2; c < kDataColumns; ++c)
        cds.FieldDefs().Add(QStringLiteral("f%1").arg(c), ftInteger);
    for (const char* m : {"QorRed", "ak_nr_QorGreen", "QorBold", "QorFontRed", "ak_bez_QorYellow_1"})
        cds.FieldDefs().Add(QString::fromLatin1(m), ftBoolean);
    cds.FieldDefs().Add(QStringLiteral("QorColor"), ftString, 10);
    cds.FieldDefs().Add(QStringLiteral("QorFormat"), ftString, 80);
    cds.CreateDataSet();
    for (int r = 0; r < kRows; ++r) {
        QVariantList row{QStringLiteral("A%1").arg(r), QStringLiteral("Bezeichnung %1").arg(r)};
        for (int c = 2; c < kDataColumns; ++c)
            row << r * c;
        row << (r % 3 == 0) << (r % 2 == 0) << (r % 5 == 0) << (r % 7 == 0) << (r % 4 == 0);
        // Rows 1, 7, 13 and so on get a colour, ten of the 60, and the others null; as r % 6 == 1
        // rules out r % 3 == 0, no row has both this colour and QorRed set.
        row << (r % 6 == 1 ? QVariant(QStringLiteral("#F80")) : QVariant());
        row << QStringLiteral("Italic, ak_nr_Blue=True, FontSize=9, f2_Bold, StrikeOut=0");
        cds.AppendRecord(row);
    }
    cds.First();
}

// Returns milliseconds for a whole round of kRepaints, not for one repaint. The image takes the
// viewport's size once, so the view needs its final size before the call.
double MedianMs(TGridBandedView& view)
{
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> rounds;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kRepaints; ++i)
            view.viewport()->render(&image);
        rounds.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(rounds.begin(), rounds.end());
    // Index 2 is the middle of five sorted rounds; change it together with the round count.
    return rounds[2];
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TClientDataSet cds;
    Fill(cds);
    TDataSource source;
    source.SetDataSet(&cds);
    TGridBandedView view;
    view.SetDataSource(&source);
    view.CreateAllColumns();
    for (int i = 0; i < view.ColumnCount(); ++i)
        view.Column(i).Width = 40;
    view.ItemsChanged();
    view.resize(30 * 40 + 60, kRows * view.RecordHeight() + 80);

    // The plain run has to come first, because the handler set below stays on the view.
    const double off = MedianMs(view);
    bool enableColor = true;
    view.OnCustomDrawCell = [&](TGridBandedView& v, TGridCellDrawInfo& cell, bool&) {
        TQorRowStyle::RowStyle(v, cell, enableColor, false);
    };
    const double on = MedianMs(view);
    std::printf("row styling, %d repaints of %d rows x 30 columns: styled %.1f ms, plain %.1f ms, ratio %.2f%s\n", kRepaints,
                kRows, on, off, on / off, enableColor ? "" : " (styling switched itself off!)");
    // A high ratio is only printed; the exit code depends on enableColor alone.
    return enableColor ? 0 : 1;
}
