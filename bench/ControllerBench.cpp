// The form controller's cost per focus change on a form with six keys and 300 registered
// controls, next to the same focus changes with the controller unbound and with plain Qt
// line edits (the peer); and the filled-state test of a page with 300 nested data-bound
// edits next to a plain findChildren walk doing the same field checks.
#include "Komponenten/TavrinUtils.Colors.h"
#include "Komponenten/Z48Control.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/ui/EventBoundary.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <memory>
#include <vector>

namespace {

// A line edit that tells its controller about focus changes and names the field behind it. Without
// a controller, m_link.Get() is null and only the plain QLineEdit handling runs, which is what the
// ControllerOff case measures.
class BenchEdit : public QLineEdit, public ITavrinControl, public IQorFilledStateEdit
{
    Q_OBJECT
    Q_INTERFACES(ITavrinControl IQorFilledStateEdit)
    Q_PROPERTY(TZ48Control* Z48Control READ GetMyControl WRITE SetMyControl)
public:
    explicit BenchEdit(QWidget* parent, TDataSource* source = nullptr)
        : QLineEdit(parent), m_link(this), m_source(source)
    {
    }
    void KeyDown(quint16&, Qt::KeyboardModifiers) override {}
    void SetMyControl(TZ48Control* v) override { m_link.Set(v); }
    TZ48Control* GetMyControl() const override { return m_link.Get(); }
    void DoEnter() override {}
    void DoExit() override {}
    void LoadLastValue() override {}
    void SaveLastValue() override {}
    bool isModifiedByUser() override { return false; }
    TDataSource* FilledStateDataSource() const override { return m_source; }
    QString FilledStateFieldName() const override { return QStringLiteral("s"); }

protected:
    void focusInEvent(QFocusEvent* e) override
    {
        // The base class goes first, so Qt's own focus work is done when the controller is called.
        QLineEdit::focusInEvent(e);
        if (TZ48Control* c = m_link.Get())
            EventBoundary::Run([&] { c->DoEnter(this); });
    }
    void focusOutEvent(QFocusEvent* e) override
    {
        QLineEdit::focusOutEvent(e);
        if (TZ48Control* c = m_link.Get())
            EventBoundary::Run([&] { c->DoExit(this); });
    }

private:
    TZ48ControlLink m_link;
    TDataSource* m_source;
};

// The form of the focus cases: plain line edits, or BenchEdits with or without their controller.
// The widget form is the parent of the edits and the controller, so the raw pointers hold as long
// as this object.
struct ControllerForm
{
    QWidget form;
    TZ48Control* ctrl = nullptr;
    std::vector<QLineEdit*> fields;

    explicit ControllerForm(bool plainPeer, bool bound)
    {
        ctrl = new TZ48Control(&form);
        for (int k = 0; k < 6; ++k) {
            // Both branches meet in QLineEdit*, so the casts back to BenchEdit* are valid only
            // where plainPeer is false.
            auto* key = plainPeer ? new QLineEdit(&form) : new BenchEdit(&form);
            key->setText(QStringLiteral("K%1").arg(k));
            if (!plainPeer) {
                // The keys are registered in the unbound case too; there, just the edits' own link
                // to the controller stays empty.
                ctrl->SetControlEdit(k, key);
                if (bound)
                    static_cast<BenchEdit*>(key)->SetMyControl(ctrl);
            }
        }
        for (int i = 0; i < 300; ++i) {
            QLineEdit* e = plainPeer ? new QLineEdit(&form) : new BenchEdit(&form);
            if (!plainPeer && bound)
                static_cast<BenchEdit*>(e)->SetMyControl(ctrl);
            fields.push_back(e);
        }
        form.show();
        // Qt gives keyboard focus only within the active window; otherwise setFocus() would just
        // note the widget and the focus handlers would not run.
        QApplication::setActiveWindow(&form);
    }
};

void runFocus(benchmark::State& state, bool plainPeer, bool bound)
{
    ControllerForm f(plainPeer, bound);
    size_t i = 0;
    for (auto _ : state) {
        // Steps through the fields and returns to the first after 300, so the target differs from
        // the previous one and focus really moves. The six keys are not in fields and are not
        // visited.
        f.fields[i % f.fields.size()]->setFocus(Qt::TabFocusReason);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

// On less Off is the price of the controller's DoEnter and DoExit; Off less plain Qt is that of
// BenchEdit and the registered keys.
void BM_FocusChange_ControllerOn(benchmark::State& state) { runFocus(state, false, true); }
void BM_FocusChange_ControllerOff(benchmark::State& state) { runFocus(state, false, false); }
void BM_Peer_FocusChange_PlainQt(benchmark::State& state) { runFocus(state, true, false); }
BENCHMARK(BM_FocusChange_ControllerOn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FocusChange_ControllerOff)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Peer_FocusChange_PlainQt)->Unit(benchmark::kMicrosecond);

// A page of 10 panels in two levels holding 300 bound edits whose field is blank, so the
// test visits every edit.
struct FilledPage
{
    // The order matters: page is destroyed first, then source, then cds, so the edits do not
    // outlive the source they point to.
    TClientDataSet cds;
    TDataSource source;
    QWidget page;

    FilledPage()
    {
        cds.FieldDefs().Add(QStringLiteral("s"), ftString, 20);
        cds.CreateDataSet();
        cds.Append();
        // Two blanks trim to an empty string, so the peer's check finds nothing filled and does
        // not break off early.
        cds.FieldByName(QStringLiteral("s"))->SetValue(QStringLiteral("  "));
        cds.Post();
        source.SetDataSet(&cds);
        for (int p = 0; p < 10; ++p) {
            auto* outer = new QWidget(&page);
            auto* inner = new QWidget(outer);
            for (int i = 0; i < 30; ++i)
                new BenchEdit(inner, &source);
        }
    }
};

void BM_FilledState_300NestedEdits(benchmark::State& state)
{
    FilledPage f;
    for (auto _ : state)
        benchmark::DoNotOptimize(TavrinUtils::IsFilledEditOnComponent_State(&f.page));
}
BENCHMARK(BM_FilledState_300NestedEdits)->Unit(benchmark::kMicrosecond);

void BM_Peer_FindChildrenFieldCheck_300(benchmark::State& state)
{
    FilledPage f;
    for (auto _ : state) {
        bool filled = false;
        // The search goes through both panel levels and builds its list anew in each iteration,
        // which is part of the figure.
        for (QLineEdit* e : f.page.findChildren<QLineEdit*>()) {
            // Valid because the page holds no line edits other than BenchEdits.
            auto* b = static_cast<BenchEdit*>(e);
            const TField* field = b->FilledStateDataSource()->DataSet()->FindField(b->FilledStateFieldName());
            if (field && !field->AsString().trimmed().isEmpty()) {
                filled = true;
                break;
            }
        }
        benchmark::DoNotOptimize(filled);
    }
}
BENCHMARK(BM_Peer_FindChildrenFieldCheck_300)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Read when QApplication is constructed, so it must be set before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#include "ControllerBench.moc"
