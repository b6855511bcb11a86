// The boost control form against the simulated engine unit, in the main window with
// every form created, on the program's main loop with the form's window exposed: one
// mouse move while a whole 50-point selection is dragged (50 cell writes, the curve
// read back, the plot repainted).
#include "bench/FormBench.h"
#include "components/GPlotXY.h"
#include "forms/strategies/Uconfiguracionboostcontrol.h"

#include <QPoint>

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// The main window against a simulator of its own, both units on line and downloaded.
// Built once and kept for the whole program.
struct World : formbench::World {
    TFConfiguracionBoostControl* form = nullptr;
    formbench::PaintCounter plotPaints;

    void build()
    {
        formbench::World::build();
        if (!ready)
            return;
        form = showForm<TFConfiguracionBoostControl>(QStringLiteral("FConfiguracionBoostControl"));
        ready = form != nullptr && expose(form);
        if (!ready)
            return;
        formtest::stopFormTimers();
        plotPaints.watch(form->Plot);
        dialogs->answers.clear();
        dialogs->shown.clear();
    }
};

World* world() { return formtest::keptWorld<World>(); }

QPoint pixel(TGPlotXY* p, double x, double y)
{
    const int L = p->MargenIzquierdoReal, R = p->MargenDerechoReal;
    const int T = p->MargenSuperiorReal, B = p->MargenInferiorReal;
    const double W = p->Width() - L - R, H = p->Height() - T - B;
    return QPoint(int(std::lround(L + (x - p->EjeXOrigen) * W / (p->EjeXFin - p->EjeXOrigen))),
                  int(std::lround(T + H - (y - p->EjeYOrigen) * H / (p->EjeYFin - p->EjeYOrigen))));
}

void BM_DragWholeSelectionRepainted(benchmark::State& state)
{
    World* w = world();
    if (!w->ready) {
        state.SkipWithError("the simulated units or the boost form did not come on line");
        return;
    }
    TFConfiguracionBoostControl& f = *w->form;
    // Boost control on, open loop from the launch button, every point at 50 %.
    f.CB_BOOSTCONTROL_output1->SetItemIndex(1);
    for (int k = 0; k < 50; ++k)
        w->main->Config->SetMapCell(8, k / 16, k % 16, 100);
    f.LoadControls();
    TGPlotXY* plot = f.Plot;
    const TPunto p25 = plot->PlotXYData00->LeerPunto(25);
    const QPoint press = pixel(plot, p25.x, p25.y);
    plot->MouseMove(0, press.x(), press.y());
    plot->MouseDown(TMouseButton::Left, 0, press.x(), press.y());
    f.Seleccionado.fill(true);
    // Alternate between two heights so every move changes all 50 cells.
    const int offsets[2] = {-30, 30};
    int which = 0;
    const uint8_t before = w->main->Config->GetMapCell(8, 0, 0);
    w->drain();
    const long paintsBefore = w->plotPaints.count();
    for (auto _ : state) {
        which ^= 1;
        plot->MouseMove(0, press.x(), press.y() + offsets[which]);
        // The plot drawn and on screen, as the window system paints it.
        plot->repaint();
    }
    const long paints = w->plotPaints.count() - paintsBefore;
    const bool changed = w->main->Config->GetMapCell(8, 0, 0) != before;
    plot->MouseUp(TMouseButton::Left, 0, press.x(), press.y());
    if (!changed) {
        state.SkipWithError("the drag left the curve as it was");
        return;
    }
    state.counters["cells"] = 50;
    formbench::reportPaints(state, paints, formbench::Paints::Required, "the plot");
}
BENCHMARK(BM_DragWholeSelectionRepainted)->Unit(benchmark::kMillisecond)->Iterations(500);

} // namespace
