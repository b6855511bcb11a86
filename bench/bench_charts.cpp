// Full redraws of the charts: a 16-series curve chart at 400 x 300 and a 64-series
// plot of 10,000 points per series, each anti-aliased (cairo) and plain (canvas).
#include "components/GGraficoXYBMP.h"
#include "components/GPlotXY.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Times full redraws of two chart widgets, each filled once and then repainted in the timed loop
// with unchanged data. Both benchmarks call ensureApp first, since a widget needs a QApplication;
// it is created once, on the offscreen platform, and kept until the process ends. The benchmark
// argument sets switch 7 and picks the label: 1 for cairo, 0 for canvas.
void ensureApp() {
    if (QApplication::instance()) return;
    static int argc = 1;
    static char name[] = "bench_charts";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    new QApplication(argc, argv);
}

const TColor kColors[] = {clRed, clBlue, clGreen, clFuchsia, clTeal, clMaroon, clNavy, clOlive};

void BM_CurveChartRedraw16Series(benchmark::State& state) {
    ensureApp();
    TGGraficoXYBMP g;
    g.SetBounds(0, 0, 400, 300);
    g.SetHabilitado(7, state.range(0) != 0);
    for (int i : {0, 1, 2, 3, 4}) g.SetHabilitado(i, true);
    g.SetTitulo(0, "Avance");
    g.SetTitulo(1, "RPM");
    g.SetTitulo(2, "Grados");
    g.SetEjes(1, 8000);
    g.SetEjes(3, 40);
    static TPunto points[16][16];
    for (int s = 0; s < 16; ++s) {
        TGSerie* serie = g.Serie(s);
        serie->SetPuntos(points[s]);
        serie->Pen.SetColor(kColors[s % 8]);
        serie->Pen.SetWidth(2);
        serie->SetEjeY(1, 40);
        serie->SetHabilitacion(3, true);
        serie->SetHabilitacion(5, s < 4);
        // The last point, i = 15, lands on x = 8000, the axis end set above, and y stays within 5
        // to 35, below the limit of 40.
        for (int i = 0; i < 16; ++i) serie->AgregarPunto({i * 8000.0 / 15, 20 + 15 * std::sin(i * 0.4 + s * 0.3)});
    }
    for (auto _ : state) {
        g.Repaint();
        benchmark::DoNotOptimize(g.Canvas()->Image().constBits());
    }
    state.SetLabel(state.range(0) ? "cairo" : "canvas");
}
BENCHMARK(BM_CurveChartRedraw16Series)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_PlotRedraw64Series10000Points(benchmark::State& state) {
    ensureApp();
    TGPlotXY p;
    p.SetBounds(0, 0, 400, 300);
    p.SetHabilitado(7, state.range(0) != 0);
    p.SetHabilitado(0, true);
    p.SetHabilitado(1, true);
    p.SetEjes(1, 10000);
    // All 640,000 points go in between Lock and Unlock, before the timed loop, so filling is no
    // part of the figure.
    p.Lock();
    for (int s = 0; s < 64; ++s) {
        TGPlotXYData* d = p.GetPlotXYData(s);
        d->Pen.SetColor(kColors[s % 8]);
        d->SetHabilitacion(3, true);
        // The series number shifts the phase, so the 64 curves differ; y stays within 1 to 9.
        for (int i = 0; i < 10000; ++i) d->AgregarPunto({double(i), 5 + 4 * std::sin(i * 0.01 + s)});
    }
    p.Unlock();
    for (auto _ : state) {
        p.Repaint();
        benchmark::DoNotOptimize(p.Canvas()->Image().constBits());
    }
    state.SetItemsProcessed(state.iterations() * 64 * 10000);
    state.SetLabel(state.range(0) ? "cairo" : "canvas");
}
BENCHMARK(BM_PlotRedraw64Series10000Points)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
