// One timer tick of the general inputs form with eight steady inputs, offscreen, with
// the main window on line against simulated devices, on the program's main loop with
// the form's window exposed: the time per tick, and how many enabled-state changes,
// indicator-colour changes and paints the ticks made (all must stay 0: a steady input
// costs one gauge position and one display update, and changes nothing on screen).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/FormBench.h"
#include <QEvent>

#include "forms/strategies/Uconfiguracionsensores.h"

namespace {

// Counts the enabled-state changes of every widget it watches.
class EnabledCounter : public QObject {
public:
    long changes = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::EnabledChange)
            ++changes;
        return false;
    }
};

struct World : formbench::World {
    TFConfiguracionSensores* form = nullptr;
    EnabledCounter counter;
    formbench::PaintCounter formPaints;

    World()
    {
        build();
        if (!ready)
            return;
        formtest::stopFormTimers();
        form = FConfiguracionSensores;
        if (!form) {
            ready = false;
            return;
        }
        // Eight inputs that all show a live value, each with its own steady word.
        const int codes[sensores::kInputs] = {1, 2, 3, 4, 6, 9, 12, 15};
        for (int i = 0; i < sensores::kInputs; ++i) {
            form->Config->SetGeneralInput(i, sensores::makeWord(codes[i], 1, 18));
            sim->setSystemVar(0, 18 + i, uint16_t(100 * (i + 1)));
        }
        loop.waitWhilePumping([this] { return main->Comm->GetSystemVar(25) == 800; }, 5000);
        TFMain::ShowFormNamed("FConfiguracionSensores");
        form->Activate();
        form->Timer1.SetEnabled(false);
        // The first tick reloads for the unit on line and shows the values once.
        form->Timer1Timer(form);
        for (QWidget* w : form->findChildren<QWidget*>())
            w->installEventFilter(&counter);
        ready = form->online() && expose(form);
        formPaints.watch(form);
        // What the first tick changed is on screen before the figure.
        drain();
    }
};

World& world()
{
    static World w;
    return w;
}

void BM_GeneralInputsSteadyTick(benchmark::State& state)
{
    World& w = world();
    if (!w.ready) {
        state.SkipWithError("the simulated units did not come on line or the form did not open");
        return;
    }
    uint32_t colours[sensores::kInputs];
    for (int i = 0; i < sensores::kInputs; ++i)
        colours[i] = w.form->SG_Sensor[i]->IndicatorColor();
    long colourChanges = 0, paints = 0;
    const long enabledBefore = w.counter.changes;
    for (auto _ : state) {
        w.form->Timer1Timer(w.form);
        state.PauseTiming();
        for (int i = 0; i < sensores::kInputs; ++i)
            if (w.form->SG_Sensor[i]->IndicatorColor() != colours[i]) {
                colours[i] = w.form->SG_Sensor[i]->IndicatorColor();
                ++colourChanges;
            }
        paints += formbench::drainPaints(w.loop, w.formPaints);
        state.ResumeTiming();
    }
    state.counters["enabled_changes"] = double(w.counter.changes - enabledBefore);
    state.counters["colour_changes"] = double(colourChanges);
    formbench::reportPaints(state, paints, formbench::Paints::Counted);
}
BENCHMARK(BM_GeneralInputsSteadyTick)->Unit(benchmark::kMicrosecond);

} // namespace
