// The curve editor on a form of three curves (fuel corrections over battery voltage,
// air and coolant temperature), on the program's main loop with the form's window
// exposed: 200 timer ticks of steady live values, which must paint nothing, and one
// drag move from the mouse event to the repainted chart, with the paints it causes.
#include "bench/FormBench.h"
#include "components/GGraficoXYBMP.h"
#include "config/Configuration.h"
#include "config/Image.h"
#include "forms/common/CurveEditor.h"
#include "ui/Controls.h"
#include "ui/Form.h"

#include <QApplication>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

// Drives a curve editor bound to three charts, either through its own calls or through synthetic
// mouse events. CurveForm builds the form, the charts and the editor; each benchmark then acts and
// runs the main loop, so that queued paints are delivered and counted. The application, the loop
// and the pending cells are shared by the whole process, so each benchmark calls programLoop and
// resets the configuration before it builds a CurveForm.
void ensureApp()
{
    if (QApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "bench_curve_editor";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    new QApplication(argc, argv);
}

// The program's loop for the editor's timers and the window's events.
platform::QtMainLoop& programLoop()
{
    ensureApp();
    // Built on the first call, after the application exists, and reused by every later call.
    static platform::QtMainLoop loop;
    platform::setMainLoop(&loop);
    return loop;
}

// The predicate is never true, so only the limit of 0 ms ends the wait.
void drain() { programLoop().waitWhilePumping([] { return false; }, 0); }

// Member order matters: the editor is built from the form and the configuration, so both come
// first and are destroyed after it. The paint counter also goes before the form whose charts it
// watches.
struct CurveForm {
    ui::Form form{QStringLiteral("FBenchCurves")};
    Configuration config;
    // Every edit allowed: the benchmark measures the drawing.
    forms::CurveEditor editor{form, config, [] { return true; }};
    TGGraficoXYBMP* charts[3];
    formbench::PaintCounter chartPaints;
    bool exposed = false;

    CurveForm()
    {
        const int16_t temps[16] = {0, 10, 20, 30, 40, 50, 60, 70, 75, 80, 85, 90, 95, 100, 110, 120};
        for (int c = 0; c < 3; ++c) {
            auto* chart = new TGGraficoXYBMP(&form);
            chartPaints.watch(chart);
            chart->SetBounds(4, 4 + 180 * c, 661, 170);
            chart->SetEjes(0, c == 0 ? 7 : -10);
            chart->SetEjes(1, c == 0 ? 16 : 130);
            chart->SetEjes(2, -50);
            chart->SetEjes(3, 50);
            chart->Serie00->SetEjeY(0, -50);
            chart->Serie00->SetEjeY(1, 50);
            charts[c] = chart;
            forms::CurveSpec s;
            s.chart = chart;
            s.selector = new ui::UpDown(&form, 0, 100, Qt::Horizontal);
            s.spin = new ui::FloatSpinEdit(&form, -50, 50, 0, 2);
            s.interpolate = new ui::Button(&form, QStringLiteral("Interpolar"));
            for (int i = 0; i < 16; ++i) {
                // Each point has its place on the chart's axis and the same value in device units.
                // For the voltage curve the factor is 1000: point 3 is 9.0 and 9000. The
                // temperatures are equal in both.
                s.axis.x[size_t(i)] = c == 0 ? 7.5 + 0.5 * i : temps[i];
                s.axis.device[size_t(i)] = c == 0 ? int16_t(7500 + 500 * i) : temps[i];
            }
            // Charts 0, 1 and 2 take rows 2, 1 and 0; the drag benchmark relies on chart 0 having
            // row 2.
            s.storage = forms::CurveStorage::mapRow(2, 2 - c, true);
            s.lo = -50;
            s.hi = 50;
            s.spinMin = -50;
            s.spinMax = 50;
            editor.add(s);
        }
        form.SetClientSize(760, 560);
        form.Show();
        exposed = formbench::World::expose(&form);
        editor.resetEditing();
        editor.loadAll();
        editor.shadeAll();
        drain();
    }
};

void BM_SteadyLiveTicks(benchmark::State& state)
{
    programLoop();
    configurationResetForTests();
    CurveForm f;
    // Without this check a hidden window would also paint nothing and pass for the result hoped
    // for.
    if (!f.exposed) {
        state.SkipWithError("the form's window was not exposed");
        return;
    }
    f.editor.placeBall(0, 12000, 12.0);
    f.editor.placeBall(1, 25, 25.0);
    f.editor.placeBall(2, 85, 85.0);
    f.editor.showBalls();
    drain();
    // Taken after the drain, so the paints of the first placement are not counted.
    const long paintsBefore = f.chartPaints.count();
    int moves = 0;
    for (auto _ : state) {
        const TPunto before[3] = {f.charts[0]->BallPosition, f.charts[1]->BallPosition, f.charts[2]->BallPosition};
        for (int tick = 0; tick < 200; ++tick) {
            // Sensor noise well inside the thresholds.
            const int jitter = tick % 3 - 1;
            // The jitter runs through -1, 0 and 1, so the device value goes 11980, 12000, 12020,
            // and the axis value 11.98, 12.00, 12.02.
            f.editor.placeBall(0, int16_t(12000 + 20 * jitter), (12000 + 20 * jitter) * 0.001);
            f.editor.placeBall(1, 25, 25.0);
            f.editor.placeBall(2, 85, 85.0);
            f.editor.showBalls();
            drain();
        }
        // A chart adds 1 at most per 200 ticks, when its ball ends somewhere other than where it
        // began.
        for (int c = 0; c < 3; ++c)
            moves += f.charts[c]->BallPosition.x != before[c].x || f.charts[c]->BallPosition.y != before[c].y;
    }
    state.counters["paints_per_200_ticks"] =
        benchmark::Counter(double(f.chartPaints.count() - paintsBefore), benchmark::Counter::kAvgIterations);
    state.counters["ball_moves_per_200_ticks"] = benchmark::Counter(moves, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SteadyLiveTicks)->Unit(benchmark::kMicrosecond);

// One pointer move of a drag over a range of all 16 points: the mouse event, the
// clamped move, the mean, the write-back of 16 cells and the chart's repaint.
void BM_DragMoveToPendingCells(benchmark::State& state)
{
    programLoop();
    configurationResetForTests();
    CurveForm f;
    if (!f.exposed) {
        state.SkipWithError("the form's window was not exposed");
        return;
    }
    TGGraficoXYBMP* chart = f.charts[0];
    chart->Repaint();
    // Turns axis values into whole widget pixels inside the margins. Height is subtracted because
    // Qt's y grows downwards: on an axis from -50 to 50, y = 10 lies 40 % of the plot height below
    // the top margin.
    auto px = [&](double x, double y) {
        const int L = chart->MargenIzquierdoReal, R = chart->MargenDerechoReal;
        const int T = chart->MargenSuperiorReal, B = chart->MargenInferiorReal;
        const double W = chart->Width() - L - R, H = chart->Height() - T - B;
        return QPointF(std::lround(L + (x - chart->EjeXOrigen) * W / (chart->EjeXFin - chart->EjeXOrigen)),
                       std::lround(T + H - (y - chart->EjeYOrigen) * H / (chart->EjeYFin - chart->EjeYOrigen)));
    };
    // A move names no button of its own, while `held` gives the buttons down after the event: left
    // for a press, none for a release. sendEvent returns only once the event has been handled, so
    // a local event will do.
    auto send = [&](QEvent::Type type, QPointF p, Qt::MouseButtons held) {
        QMouseEvent e(type, p, chart->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(chart, &e);
    };
    // Select 0..15, then hold point 0.
    f.editor.selectorChange(0);
    for (int i : {0, 15}) {
        send(QEvent::MouseMove, px(f.editor.points(0)[size_t(i)].x, 0), Qt::NoButton);
        send(QEvent::MouseButtonPress, px(f.editor.points(0)[size_t(i)].x, 0), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, px(f.editor.points(0)[size_t(i)].x, 0), Qt::NoButton);
    }
    const double x0 = f.editor.points(0)[0].x;
    send(QEvent::MouseMove, px(x0, 0), Qt::NoButton);
    // Not released until after the loop, so each timed move is part of one drag.
    send(QEvent::MouseButtonPress, px(x0, 0), Qt::LeftButton);
    long pendingCells = 0, paints = 0;
    int flip = 0;
    drain();
    for (auto _ : state) {
        state.PauseTiming();
        // Cleared outside the timing, so the cells counted below were marked by this move alone.
        std::fill(std::begin(pendingMaps[slotStorageIndex(2)]), std::end(pendingMaps[slotStorageIndex(2)]), 0);
        state.ResumeTiming();
        // Alternates the target between 10 and -10, so no move repeats the height of the one
        // before.
        flip ^= 1;
        send(QEvent::MouseMove, px(x0, flip ? 10.0 : -10.0), Qt::LeftButton);
        // The invalidated chart paints as the loop gets to it: part of the move.
        paints += formbench::drainPaints(programLoop(), f.chartPaints);
        state.PauseTiming();
        // Row 2 of 16 columns is cells 32 to 47, where chart 0 is stored; one move can add at most
        // 16.
        for (int i = 0; i < 16; ++i)
            pendingCells += pendingMaps[slotStorageIndex(2)][2 * 16 + i] != 0;
        state.ResumeTiming();
    }
    formbench::reportPaints(state, paints, formbench::Paints::Required, "the chart");
    send(QEvent::MouseButtonRelease, px(x0, 0), Qt::NoButton);
    state.counters["pending_cells_per_move"] = benchmark::Counter(double(pendingCells), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DragMoveToPendingCells)->Unit(benchmark::kMicrosecond);

} // namespace
