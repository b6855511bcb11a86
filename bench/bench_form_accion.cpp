// One on-line tick of the actions form with all six ranges fed by supervisions: the
// frame's poll, the live values and lamps of every range and the paints of the form
// that follow, with the main window on line against simulated devices, on the
// program's main loop with the form's window exposed (offscreen).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/FormBench.h"

#include "forms/strategies/Uconfiguracionaccion.h"
#include "ui/Menus.h"

namespace {

// The main window with the engine unit and the throttle module on line and downloaded,
// every registered form created; built once, as the form tests do.
struct World : formbench::World {
    TFConfiguracionAccion* form = nullptr;
    formbench::PaintCounter formPaints;

    void build()
    {
        formbench::World::build();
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
        main->Named("ConfigurarAcciones1")->Click();
        form = FConfiguracionAccion;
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

void BM_ActionsFormOnLineTickRepainted(benchmark::State& state)
{
    World* w = world();
    if (!w->ready) {
        state.SkipWithError("the simulated units did not come on line or the form did not open");
        return;
    }
    TFConfiguracionAccion* f = w->form;
    f->Timer1Timer(nullptr); // the first on-line tick also reloads
    w->drain();
    // Each repetition is one iteration: the value keeps moving from one to the next.
    static int tick = 0;
    const long before = w->formPaints.count();
    for (auto _ : state) {
        // A moving value, so every gauge and display really changes; the link brings it
        // in before the tick reads it.
        state.PauseTiming();
        const auto rpm = uint16_t(1000 + (++tick % 50) * 100), tps = uint16_t((tick % 100) * 10);
        w->sim->setSystemVar(0, 8, rpm);
        w->sim->setSystemVar(0, 14, tps);
        TQxComm* link = w->main->Comm;
        w->runUntil([&] { return link->GetSystemVar(8) == rpm && link->GetSystemVar(14) == tps; }, 2000);
        state.ResumeTiming();
        f->Timer1Timer(nullptr);
        // What the tick changed reaches the screen.
        w->drain();
    }
    formbench::reportPaints(state, w->formPaints.count() - before, formbench::Paints::Required, "the form");
}
BENCHMARK(BM_ActionsFormOnLineTickRepainted)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(1)
    ->Repetitions(100)
    ->ReportAggregatesOnly(true);

} // namespace
