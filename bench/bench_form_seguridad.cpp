// One whole load of the safety protections form (LoadControls, that is LoadAll: the
// general section and the five protections, each offering its output list), with the
// main window on line against simulated devices, offscreen.  The median of 100 loads.
#include <benchmark/benchmark.h>

#include <memory>

#include "tests/common/FormWorld.h"

#include "forms/strategies/Uconfiguracionseguridad.h"
#include "ui/Menus.h"

namespace {

// The form tests' world with the safety form open from its menu item.
struct World : formtest::World {
    TFConfiguracionSeguridad* form = nullptr;

    void build()
    {
        formtest::World::build();
        if (!ready)
            return;
        main->Seguridad1->Click();
        form = FConfiguracionSeguridad;
        ready = form != nullptr && form->isVisible();
        // Nothing else runs between loads.
        formtest::stopFormTimers();
        main->Timer1.SetEnabled(false);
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
    TFConfiguracionSeguridad* f = world()->form;
    for (auto _ : state) {
        f->LoadControls();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SafetyFormLoad)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(100)
    ->ReportAggregatesOnly(true);

} // namespace
