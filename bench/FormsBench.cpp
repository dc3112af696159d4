// Form look-up and placeholder filling on realistic forms, each next to a Qt peer doing
// the least the same job needs: QWidget::window() for the walk to the form, and one
// regular-expression pass with values already in a hash for the placeholders.
#include "Komponenten/TavrinUtils.FormLookup.h"
#include "Komponenten/TavrinUtils.FormValues.h"
#include "Komponenten/TavrinUtils.GrundForm.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHash>
#include <QLineEdit>
#include <QRegularExpression>

namespace {

// A form with a control nested ten levels deep (panels in panels).
struct DeepForm
{
    TZ48GrundForm form;
    QWidget* leaf = nullptr;

    DeepForm()
    {
        QWidget* parent = &form;
        for (int level = 0; level < 9; ++level)
            parent = new QWidget(parent);
        leaf = new QLineEdit(parent);
    }
};

void BM_TavrinGetForm_TenLevels(benchmark::State& state)
{
    DeepForm f;
    for (auto _ : state)
        benchmark::DoNotOptimize(TavrinUtils::TavrinGetForm(f.leaf, true, false));
}
BENCHMARK(BM_TavrinGetForm_TenLevels);

void BM_Peer_QWidgetWindow_TenLevels(benchmark::State& state)
{
    DeepForm f;
    for (auto _ : state)
        benchmark::DoNotOptimize(f.leaf->window());
}
BENCHMARK(BM_Peer_QWidgetWindow_TenLevels);

// A form of 500 owned edits; the statement names 30 of them (spread over the form).
struct BigForm
{
    TZ48GrundForm form;
    QString sql;
    QHash<QString, QString> literals;

    BigForm()
    {
        QWidget* panel = &form;
        for (int i = 0; i < 500; ++i) {
            if (i % 50 == 0)
                panel = new QWidget(&form);
            auto* edit = new QLineEdit(QStringLiteral("Wert %1 mit 'Quote'").arg(i), panel);
            edit->setObjectName(QStringLiteral("ed%1").arg(i));
            Components::SetOwner(edit, &form);
        }
        QStringList columns;
        for (int i = 0; i < 30; ++i) {
            const QString name = QStringLiteral("ed%1").arg(i * 16 + 7);
            columns << QStringLiteral("<#%1#> AS c%2").arg(name).arg(i);
            literals.insert(name, u'\'' + QStringLiteral("Wert %1 mit ''Quote''").arg(i * 16 + 7) + u'\'');
        }
        sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM dual");
    }
};

void BM_FillPlaceholders_30of500(benchmark::State& state)
{
    BigForm f;
    for (auto _ : state) {
        QString text = f.sql;
        TavrinUtils::FillStringParamsWithFormValuesOrDataSources(text, &f.form, nullptr, QStringLiteral("Bench"));
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_FillPlaceholders_30of500)->Unit(benchmark::kMicrosecond);

void BM_Peer_RegexReplaceKnownValues_30(benchmark::State& state)
{
    BigForm f;
    static const QRegularExpression pattern(QStringLiteral("<#([[:alnum:]_]*?)#>"),
                                            QRegularExpression::CaseInsensitiveOption);
    for (auto _ : state) {
        QString text = f.sql;
        QString out;
        qsizetype last = 0;
        for (auto it = pattern.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            out += QStringView(text).mid(last, m.capturedStart() - last);
            out += f.literals.value(m.captured(1), QStringLiteral("NULL"));
            last = m.capturedEnd();
        }
        out += QStringView(text).mid(last);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_Peer_RegexReplaceKnownValues_30)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
