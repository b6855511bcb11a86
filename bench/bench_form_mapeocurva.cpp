// The dual-rail fuel curve editor against the simulated engine unit, in the main
// window with every form created, on the program's main loop with the form's window
// exposed: one pointer move of a drag on the shared RPM curve, which rewrites both fuel
// slots (512 cell writes) and repaints the charts.
#include "bench/FormBench.h"
#include "maps/Umapeocurvavedual.h"

#include "components/GGraficoXYBMP.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// The main window against a simulator of its own, both units on line and downloaded,
// the fuel maps in simple mode.  Built once and kept for the whole program.
struct World : formbench::World {
    TFMapeoCurvaVEDual* form = nullptr;
    formbench::PaintCounter chartPaints;

    void build()
    {
        formbench::World::build();
        if (!ready)
            return;
        // Both fuel maps in simple mode with two rails, as the menu item then shows them.
        main->Config->CollapseToSimpleMap(3, 1);
        main->Config->CollapseToSimpleMap(4, 1);
        main->Config->SetVcnf(3, int16_t(uint16_t(main->Config->GetVcnf(3)) | 0x6000));
        main->Config->SetVcnf(9, 0x0044);
        main->TablaCombustibleRampas1y2Click(nullptr);
        form = FMapeoCurvaVEDual;
        ready = form && form->isVisible() && runUntil([this] { return form->StationOnLine; }, 5000) && expose(form);
        if (!ready)
            return;
        formtest::stopFormTimers();
        chartPaints.watch(form->GC_RPM);
        chartPaints.watch(form->GC_MAP);
        drain();
        dialogs->answers.clear();
        dialogs->shown.clear();
    }
};

World* world() { return formtest::keptWorld<World>(); }

QPoint pixel(TGGraficoXYBMP& chart, double x, double y)
{
    const int L = chart.MargenIzquierdoReal, R = chart.MargenDerechoReal;
    const int T = chart.MargenSuperiorReal, B = chart.MargenInferiorReal;
    const double W = chart.Width() - L - R, H = chart.Height() - T - B;
    return QPoint(int(std::lround(L + (x - chart.EjeXOrigen) * W / (chart.EjeXFin - chart.EjeXOrigen))),
                  int(std::lround(T + H - (y - chart.EjeYOrigen) * H / (chart.EjeYFin - chart.EjeYOrigen))));
}

void BM_DualRailRpmDragMoveRepainted(benchmark::State& state)
{
    World* w = world();
    if (!w->ready) {
        state.SkipWithError("the simulated units or the dual-rail form did not come on line");
        return;
    }
    TFMapeoCurvaVEDual& f = *w->form;
    forms::CurveEditor& curves = f.curves();
    constexpr int c = TFMapeoCurvaVEDual::cRpm;
    f.GC_RPM->Repaint();
    // A press on point 8; every move then rewrites both fuel slots.
    const TPunto& p = curves.points(c)[8];
    const QPoint at = pixel(*f.GC_RPM, p.x, p.y);
    curves.mouseMove(c, at.x(), at.y());
    curves.mouseDown(c);
    if (curves.dragged(c) < 0) {
        state.SkipWithError("the press caught no point");
        return;
    }
    // The move must reach rail 2's slot, or the figure measures nothing.
    const uint8_t before = w->main->Config->GetMapCell(4, 1, 8);
    curves.mouseMove(c, at.x(), at.y() - 12);
    const bool moved = w->main->Config->GetMapCell(4, 1, 8) != before;
    curves.mouseMove(c, at.x(), at.y());
    if (!moved) {
        state.SkipWithError("the drag left slot 4 as it was");
        return;
    }
    int flip = 0;
    w->drain();
    const long paintsBefore = w->chartPaints.count();
    for (auto _ : state) {
        flip ^= 1;
        curves.mouseMove(c, at.x(), at.y() - (flip ? 12 : 0));
        // Both charts drawn and on screen now, as the window system paints them.
        f.GC_RPM->repaint();
        f.GC_MAP->repaint();
    }
    const long paints = w->chartPaints.count() - paintsBefore;
    curves.mouseUp(c);
    state.counters["cell_writes"] = 512;
    formbench::reportPaints(state, paints, formbench::Paints::Required, "the charts");
}
BENCHMARK(BM_DualRailRpmDragMoveRepainted)->Unit(benchmark::kMillisecond)->Iterations(500);

} // namespace
