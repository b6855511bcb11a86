// The cranking form against the simulated engine unit, in the main window with every
// form created, on the program's main loop with the form's window exposed: a drag of
// all sixteen points of the injection-time chart, one mouse move every 1/60 s.  Each
// move writes the whole row back into the image and repaints the chart; the main loop
// runs between moves as it would while the user drags.
#include "bench/FormBench.h"
#include "components/GGraficoXYBMP.h"
#include "forms/engine/Uconfiguracioninyeccionenarranque.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// The main window against a simulator of its own, both units on line and downloaded,
// the cranking form shown with its settings on.  Built once and kept.
struct World : formbench::World {
    TFConfiguracionEnArranque* form = nullptr;
    formbench::PaintCounter chartPaints;

    void build()
    {
        formbench::World::build();
        if (!ready)
            return;
        // Settings on, a flat curve in the middle of the chart so a drag has room both ways.
        main->Config->SetVcnf(60, 400);
        for (int i = 0; i < 16; ++i)
            main->Config->SetMapCell(2, 3, i, 100);
        main->Named("Arranque2")->Click();
        form = dynamic_cast<TFConfiguracionEnArranque*>(formInstance(QStringLiteral("FConfiguracionEnArranque")));
        ready = form && form->isVisible() && runUntil([this] { return form->StationOnLine; }, 5000) && expose(form);
        if (!ready)
            return;
        chartPaints.watch(form->GC_AIRTEMPERATURECORRECTION);
        runUntil([] { return false; }, 200);
        dialogs->answers.clear();
        dialogs->shown.clear();
    }
};

World* world() { return formtest::keptWorld<World>(); }

QPoint pixel(const TGGraficoXYBMP& chart, double x, double y)
{
    const int L = chart.MargenIzquierdoReal, R = chart.MargenDerechoReal;
    const int T = chart.MargenSuperiorReal, B = chart.MargenInferiorReal;
    const double W = chart.Width() - L - R, H = chart.Height() - T - B;
    return QPoint(int(std::lround(L + (x - chart.EjeXOrigen) * W / (chart.EjeXFin - chart.EjeXOrigen))),
                  int(std::lround(T + H - (y - chart.EjeYOrigen) * H / (chart.EjeYFin - chart.EjeYOrigen))));
}

void send(TGGraficoXYBMP* chart, QEvent::Type type, QPoint at, Qt::MouseButton b, Qt::MouseButtons held)
{
    QMouseEvent e(type, QPointF(at), QPointF(chart->mapToGlobal(at)), b, held, Qt::NoModifier);
    QCoreApplication::sendEvent(chart, &e);
}

void BM_DragMoveToRepaintedChart(benchmark::State& state)
{
    World* w = world();
    if (!w->ready) {
        state.SkipWithError("the simulated units or the cranking form did not come on line");
        return;
    }
    TFConfiguracionEnArranque& f = *w->form;
    TGGraficoXYBMP* chart = f.GC_AIRTEMPERATURECORRECTION;
    const int c = TFConfiguracionEnArranque::cInjection;
    chart->repaint();
    // Click every point once: the selection grows to the whole curve.
    for (int i = 0; i < 16; ++i) {
        const TPunto p = f.Curves->points(c)[size_t(i)];
        const QPoint at = pixel(*chart, p.x, p.y);
        send(chart, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        send(chart, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        send(chart, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    int selected = 0;
    for (int i = 0; i < 16; ++i)
        selected += f.Curves->selected(c, i) ? 1 : 0;
    if (selected != 16) {
        state.SkipWithError("the clicks did not select the whole curve");
        return;
    }
    const TPunto grip = f.Curves->points(c)[8];
    const QPoint from = pixel(*chart, grip.x, grip.y);
    send(chart, QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
    send(chart, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    const uint8_t before = w->main->Config->GetMapCell(2, 3, 0);

    QElapsedTimer clock;
    clock.start();
    qint64 next = 0;
    int k = 0;
    bool moved = false;
    long paints = 0;
    for (auto _ : state) {
        // The user's hand: one move every 1/60 s, the program idle in between.
        state.PauseTiming();
        moved = moved || w->main->Config->GetMapCell(2, 3, 0) != before;
        next += 1000 / 60;
        w->runUntil([&] { return clock.elapsed() >= next; }, 1000);
        const QPoint to(from.x(), from.y() - 20 + (k++ % 40));
        const long before = w->chartPaints.count();
        state.ResumeTiming();
        send(chart, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        // The chart drawn and on screen, as the window system paints it.
        chart->repaint();
        state.PauseTiming();
        paints += w->chartPaints.count() - before;
        state.ResumeTiming();
    }
    send(chart, QEvent::MouseButtonRelease, from, Qt::LeftButton, Qt::NoButton);
    if (!moved && k > 1) {
        state.SkipWithError("the drag did not reach the image");
        return;
    }
    state.counters["cells"] = 16;
    formbench::reportPaints(state, paints, formbench::Paints::Required, "the chart");
}
BENCHMARK(BM_DragMoveToRepaintedChart)->Unit(benchmark::kMicrosecond)->Iterations(300);

} // namespace
