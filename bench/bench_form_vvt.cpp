// The variable valve timing form against the simulated engine unit, in the main window
// with every form created, on the program's main loop with the form's window exposed:
// timer ticks while the live values stand still (the cursors should neither move nor
// paint anything) and one whole reload of the tab.
#include "bench/FormBench.h"
#include "components/GGraficoXYBMP.h"
#include "forms/strategies/Uconfiguracionvvt.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// The main window against a simulator of its own, both units on line and downloaded.
// Built once and kept for the whole program.
struct World : formbench::World {
    TFConfiguracionVVT* form = nullptr;
    formbench::PaintCounter formPaints;

    void build()
    {
        formbench::World::build();
        if (!ready)
            return;
        form = showForm<TFConfiguracionVVT>(QStringLiteral("FConfiguracionVVT"));
        ready = form != nullptr && expose(form);
        if (!ready)
            return;
        formtest::stopFormTimers();
        // The intake pair in open loop with both outputs and phase inputs, so every live
        // value and both cursors are shown.
        TFConfiguracionVVT& f = *form;
        vvt_config_t a{}, b{};
        main->Config->GetVvtConfig(0, &a);
        a.output = uint16_t(f.vvt1Outputs.at(0).first + 1);
        a.mode = VVT_MODE_RPM;
        a.input = 1;
        main->Config->SetVvtConfig(0, &a);
        main->Config->GetVvtConfig(1, &b);
        b.output = uint16_t(f.vvt2Outputs.at(0).first + 1);
        b.input = 2;
        main->Config->SetVvtConfig(1, &b);
        for (int i = 0; i < 16; ++i) {
            main->Config->SetMapCell(2, 15, i, uint8_t(10 + 5 * i));
            main->Config->SetMapCell(5, 8, i, uint8_t(i));
        }
        f.LoadAll();
        sim->setSystemVar(0, 8, 3100);
        sim->setSystemVar(0, 9, 1400);
        sim->setSystemVar(0, 14, 300);
        sim->setSystemVar2(0, 102, 80 << 4);
        sim->setSystemVar2(0, 103, 150 << 8);
        runUntil([this] { return main->Comm && main->Comm->GetSystemVar(8) == 3100; }, 2000);
        formPaints.watch(form);
        dialogs->answers.clear();
        dialogs->shown.clear();
    }
};

World* world() { return formtest::keptWorld<World>(); }

void BM_TickSteadyLiveValues(benchmark::State& state)
{
    World* w = world();
    if (!w->ready) {
        state.SkipWithError("the simulated units or the valve timing form did not come on line");
        return;
    }
    TFConfiguracionVVT& f = *w->form;
    // The first tick places the cursors; the figure is of the ticks after it.
    f.Timer1Timer(&f);
    if (!f.GC_RPM->BallEnabled) {
        state.SkipWithError("the cursors are not shown");
        return;
    }
    w->drain();
    int64_t moves = 0;
    long paints = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const TPunto r = f.GC_RPM->BallPosition, m = f.GC_MAP->BallPosition;
        state.ResumeTiming();
        f.Timer1Timer(&f);
        state.PauseTiming();
        moves += (f.GC_RPM->BallPosition.x != r.x || f.GC_RPM->BallPosition.y != r.y) +
                 (f.GC_MAP->BallPosition.x != m.x || f.GC_MAP->BallPosition.y != m.y);
        // Whatever the tick invalidated is painted now, and counted.
        paints += formbench::drainPaints(w->loop, w->formPaints);
        state.ResumeTiming();
    }
    state.counters["cursor_moves"] = double(moves);
    formbench::reportPaints(state, paints, formbench::Paints::Counted);
}
BENCHMARK(BM_TickSteadyLiveValues)->Unit(benchmark::kMicrosecond)->Iterations(500);

void BM_LoadAll(benchmark::State& state)
{
    World* w = world();
    if (!w->ready) {
        state.SkipWithError("the simulated units or the valve timing form did not come on line");
        return;
    }
    TFConfiguracionVVT& f = *w->form;
    long paints = 0;
    for (auto _ : state) {
        f.LoadAll();
        state.PauseTiming();
        paints += formbench::drainPaints(w->loop, w->formPaints);
        state.ResumeTiming();
    }
    formbench::reportPaints(state, paints, formbench::Paints::Counted);
    state.counters["points"] = double(f.GC_RPM->Serie00->CantidadPuntos + f.GC_MAP->Serie00->CantidadPuntos);
}
BENCHMARK(BM_LoadAll)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
