// The map table editor against the simulated engine unit, in the main window with
// every form created, on the program's main loop with the form's window exposed: a +1
// step with spreading on all 256 cells, from the button click to the repainted grid,
// and a timer tick that moves the cursor to another cell, alone, with the grid's whole
// repaint and with the repaint it asks for.  Each figure counts the grid paints its
// work caused.
#include "bench/FormBench.h"
#include "forms/common/GridEditor.h"
#include "maps/Umapeo.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace {

// The form tests' world with the map form open; built once and kept for the whole program.
struct World : formbench::World {
    TFMapeo* form = nullptr;
    formbench::PaintCounter gridPaints;

    void build()
    {
        formbench::World::build();
        if (!ready)
            return;
        form = showForm<TFMapeo>(QStringLiteral("FMapeo"));
        ready = form != nullptr && expose(form);
        if (!ready)
            return;
        // The benchmarks run the form's timer themselves.
        formtest::stopFormTimers();
        gridPaints.watch(form->SGMapeo);
        drain();
        dialogs->answers.clear();
        dialogs->shown.clear();
    }

    int loadWord() const
    {
        const int type = main->Config->GetVcnf(26) & 0xF;
        return type == 0 || type == 8 ? 14 : 9;
    }
};

World* world() { return formtest::keptWorld<World>(); }

void BM_StepAllCellsToRepaintedGrid(benchmark::State& state)
{
    World* w = world();
    if (!w->ready) {
        state.SkipWithError("the simulated units or the map form did not come on line");
        return;
    }
    TFMapeo& f = *w->form;
    f.RBGradual->SetChecked(true);
    f.SGMapeo->SetSelection({1, 1, 16, 16});
    // The step must change the table, or the figure measures nothing.
    const int slot = f.mapSlot();
    const uint8_t before = w->main->Config->GetMapCell(slot, 7, 7);
    f.SBMapeoMas1->Click();
    const bool changed = w->main->Config->GetMapCell(slot, 7, 7) != before;
    f.applyStep(-1);
    if (!changed) {
        state.SkipWithError("the +1 step left the cells as they were");
        return;
    }
    w->drain();
    long paints = 0;
    for (auto _ : state) {
        const long before = w->gridPaints.count();
        f.SBMapeoMas1->Click();
        f.SGMapeo->repaint();
        // Step back outside the figure so the cells never reach their limit.
        state.PauseTiming();
        paints += w->gridPaints.count() - before;
        f.applyStep(-1);
        w->drain();
        state.ResumeTiming();
    }
    f.RBGradual->SetChecked(false);
    w->drain();
    state.counters["cells"] = 256;
    formbench::reportPaints(state, paints, formbench::Paints::Required, "the grid");
}
BENCHMARK(BM_StepAllCellsToRepaintedGrid)->Unit(benchmark::kMillisecond)->Iterations(2000);

// One tick of the form's timer after the live words moved the operating point to
// another cell.  Paint::Whole also paints the whole grid, Paint::Asked what the tick
// asked to be repainted, as the window's next paint does; with Paint::None the paints
// the tick asked for come after the figure, and are counted.
enum class Paint { None, Whole, Asked };
void tick(benchmark::State& state, Paint paint)
{
    World* w = world();
    if (!w->ready) {
        state.SkipWithError("the simulated units or the map form did not come on line");
        return;
    }
    TFMapeo& f = *w->form;
    const forms::GridAxes& a = f.editor().Axes();
    const int load = w->loadWord();
    const int cells[2][2] = {{3, 4}, {10, 12}};
    int which = 0;
    int64_t moved = 0;
    long paints = 0;
    w->drain();
    for (auto _ : state) {
        state.PauseTiming();
        which ^= 1;
        const int row = cells[which][0], col = cells[which][1];
        const auto rpm = uint16_t(int16_t(a.colPoints[size_t(col)]));
        const auto mapLoad = uint16_t(int16_t(a.rowPoints[size_t(row)]));
        w->sim->setSystemVar(0, 8, rpm);
        w->sim->setSystemVar(0, load, mapLoad);
        // Let the link bring the new words in before the tick reads them.
        w->runUntil(
            [&] {
                TQxComm* c = w->main->Comm;
                return c && c->GetSystemVar(8) == rpm && c->GetSystemVar(load) == mapLoad;
            },
            2000);
        const long before = w->gridPaints.count();
        state.ResumeTiming();
        f.Timer1Timer(&f);
        if (paint == Paint::Whole)
            f.SGMapeo->repaint();
        else if (paint == Paint::Asked)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        state.PauseTiming();
        w->drain();
        paints += w->gridPaints.count() - before;
        if (f.cursorRow() == row && f.cursorCol() == col)
            ++moved;
        state.ResumeTiming();
    }
    state.counters["moved_fraction"] = state.iterations() ? double(moved) / double(state.iterations()) : 0.0;
    formbench::reportPaints(state, paints, paint == Paint::None ? formbench::Paints::Counted : formbench::Paints::Required,
                            "the grid");
}

void BM_TickMovingCursor(benchmark::State& state) { tick(state, Paint::None); }
void BM_TickMovingCursorWithRepaint(benchmark::State& state) { tick(state, Paint::Whole); }
void BM_TickMovingCursorToScreen(benchmark::State& state) { tick(state, Paint::Asked); }
BENCHMARK(BM_TickMovingCursor)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_TickMovingCursorWithRepaint)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_TickMovingCursorToScreen)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
