// One whole load of the safety protections form (LoadControls, that is LoadAll: the
// general section and the five protections, each offering its output list), with the
// main window on line against simulated devices, on the program's main loop with the
// form's window exposed (offscreen).  The median of 100 loads, with the paints a load
// causes afterwards.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/FormBench.h"

#include "forms/strategies/Uconfiguracionseguridad.h"
#include "ui/Menus.h"

namespace {

// The form tests' world with the safety form open from its menu item.
struct World : formbench::World {
    TFConfiguracionSeguridad* form = nullptr;
    formbench::PaintCounter formPaints;

    void build()
    {
        formbench::World::build();
        if (!ready)
            return;
        main->Named("Seguridad1")->Click();
        form = FConfiguracionSeguridad;
        ready = form != nullptr && form->isVisible() && expose(form);
        // Nothing else runs between loads.
        formtest::stopFormTimers();
        main->Timer1.SetEnabled(false);
        if (form)
            formPaints.watch(form);
        loop.waitWhilePumping([] { return false; }, 50);
    }
};

World* world() { return formtest::keptWorld<World>(); }

void BM_SafetyFormLoad(benchmark::State& state)
{
    if (!world()->ready) {
        state.SkipWithError("the simulated units did not come on line or the form did not open");
        return;
    }
    World* w = world();
    TFConfiguracionSeguridad* f = w->form;
    long paints = 0;
    for (auto _ : state) {
        f->LoadControls();
        benchmark::ClobberMemory();
        state.PauseTiming();
        paints += formbench::drainPaints(w->loop, w->formPaints);
        state.ResumeTiming();
    }
    formbench::reportPaints(state, paints, formbench::Paints::Counted);
}
BENCHMARK(BM_SafetyFormLoad)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(100)
    ->ReportAggregatesOnly(true);

} // namespace
