// Time to the first paint of a form with 300 controls captioned by text numbers (labels,
// buttons, group boxes), next to the same form built from plain Qt labels, buttons and
// group boxes with fixed texts, in one run against a private PostgreSQL cluster. Also
// counts the reads of the text table per form (the aim: one, not one per control).
#include "Komponenten/Controls/QorControls.BitButtons.h"
#include "Komponenten/Controls/QorControls.Labels.h"
#include "Komponenten/Controls/QorControls.Panels.h"
#include "Komponenten/Controls/QorControls.Register.h"
#include "bench/BenchCluster.h"
#include "bench/BenchSession.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorDB.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kControls = 300;
constexpr int kRounds = 15;

// Controls in three columns of a 1200 x 1100 form.
QRect cell(int i)
{
    return QRect(10 + (i % 3) * 400, 10 + (i / 3) * 11, 380, 10);
}

std::unique_ptr<QWidget> captionedForm()
{
    auto form = std::make_unique<QWidget>();
    form->resize(1200, 1120);
    for (int i = 0; i < kControls; ++i) {
        const int nr = 50000 + i;
        QWidget* w = nullptr;
        switch (i % 3) {
        case 0: {
            auto* l = new TQorLabel(form.get());
            l->SetTextNr(nr);
            w = l;
            break;
        }
        case 1: {
            auto* b = new TQorButton(form.get());
            b->SetTextNr(nr);
            w = b;
            break;
        }
        default: {
            auto* g = new TQorGroupBox(form.get());
            g->SetTextNr(nr);
            w = g;
        }
        }
        w->setGeometry(cell(i));
    }
    return form;
}

std::unique_ptr<QWidget> plainForm()
{
    auto form = std::make_unique<QWidget>();
    form->resize(1200, 1120);
    for (int i = 0; i < kControls; ++i) {
        const QString text = QStringLiteral("Beschriftung %1").arg(50000 + i);
        QWidget* w = nullptr;
        switch (i % 3) {
        case 0: w = new QLabel(text, form.get()); break;
        case 1: w = new QPushButton(text, form.get()); break;
        default: w = new QGroupBox(text, form.get());
        }
        w->setGeometry(cell(i));
    }
    return form;
}

int textReads()
{
    QStringList log;
    TDM1::GetSQLLog(&log, true, true);
    return int(std::count_if(log.cbegin(), log.cend(), [](const QString& s) { return s.contains(QStringLiteral("text0")); }));
}

// Milliseconds from building the form to its first paint done; the text cache is dropped
// before each captioned round, so every round pays its read of the text table.
double timeToFirstPaint(bool captioned, int* reads)
{
    if (captioned)
        TDM1::ReloadTextX();
    textReads();
    QElapsedTimer t;
    t.start();
    auto form = captioned ? captionedForm() : plainForm();
    form->grab();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (reads)
        *reads = textReads();
    return ms;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int run(const QHash<QString, QString>& env)
{
    TDM1 dm;
    BenchCluster::PointSession(dm, env, QStringLiteral("qor_bench_template"));
    dm.Connect();
    dm.GetQorDatabase().ExecSql(QStringLiteral(
        "INSERT INTO text0 (t_nr, t_feld0) SELECT n, 'Beschriftung ' || n FROM generate_series(50000, 50299) n"));
    QorControls::InitializeUnit();

    std::vector<double> ours, peer;
    int reads = 0, maxReads = 0;
    for (int round = 0; round < kRounds; ++round) {
        ours.push_back(timeToFirstPaint(true, &reads));
        maxReads = std::max(maxReads, reads);
        peer.push_back(timeToFirstPaint(false, nullptr));
    }
    const double o = median(ours), p = median(peer);
    std::printf("form of %d controls, time to first paint (median of %d):\n", kControls, kRounds);
    std::printf("  captioned by text number: %8.2f ms  (text-table reads per form: %d)\n", o, maxReads);
    std::printf("  plain Qt, fixed texts:    %8.2f ms\n", p);
    std::printf("  ratio:                    %8.2f\n", o / p);
    QorControls::FinalizeUnit();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return BenchCluster::RunOnFreshCluster(run);
}
