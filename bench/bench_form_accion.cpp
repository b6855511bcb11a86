// One on-line tick of the actions form with all six ranges fed by supervisions: the
// frame's poll, the live values and lamps of every range and a render of the whole form,
// with the main window on line against simulated devices, offscreen.
#include <benchmark/benchmark.h>

#include <memory>

#include "tests/common/FormWorld.h"

#include "forms/strategies/Uconfiguracionaccion.h"
#include "ui/Menus.h"

namespace {

// The main window with the engine unit and the throttle module on line and downloaded,
// every registered form created; built once, as the form tests do.
struct World : formtest::World {
    TFConfiguracionAccion* form = nullptr;

    void build()
    {
        formtest::World::build();
        if (!ready)
            return;
        // Three supervisions on live values, both actions watching all three.
        const int liveIndex[3] = {8, 14, 11};
        for (int s = 0; s < 3; ++s) {
            supervision_config_t cfg{};
            cfg.varId = uint64_t(liveIndex[s] + 1);
            cfg.loLimit = 4095;
            cfg.hiLimit = 4095;
            main->Config->SetSupervision(s, &cfg);
        }
        for (int k = 0; k < 2; ++k) {
            action_config_t a{};
            a.supervisionA = 1;
            a.supervisionB = 2;
            a.supervisionC = 3;
            a.type = 3;
            a.target = 0;
            a.value = 100;
            main->Config->SetAction(k, &a);
        }
        main->ConfigurarAcciones1->Click();
        form = FConfiguracionAccion;
        ready = form != nullptr && form->isVisible();
        // Nothing else runs between loads.
        formtest::stopFormTimers();
        main->Timer1.SetEnabled(false);
        loop.waitWhilePumping([] { return false; }, 50);
    }
};

World* world() { return formtest::keptWorld<World>(); }

void BM_ActionsFormOnLineTick(benchmark::State& state)
{
    if (!world()->ready) {
        state.SkipWithError("the simulated units did not come on line or the form did not open");
        return;
    }
    TFConfiguracionAccion* f = world()->form;
    f->Timer1Timer(nullptr); // the first on-line tick also reloads
    int tick = 0;
    for (auto _ : state) {
        // A moving value, so every gauge and display really changes.
        world()->sim->setSystemVar(0, 8, uint16_t(1000 + (++tick % 50) * 100));
        world()->sim->setSystemVar(0, 14, uint16_t((tick % 100) * 10));
        f->Timer1Timer(nullptr);
        benchmark::DoNotOptimize(f->grab());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ActionsFormOnLineTick)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(1)
    ->Repetitions(100)
    ->ReportAggregatesOnly(true);

} // namespace
