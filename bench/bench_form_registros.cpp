// The datalog viewer in the main window with every form created, on the program's main
// loop with the window exposed: showing a recording of 100,000 and of 1,000,000 samples
// (20 a second, every channel moving as a recorded one does: slow swings, steps, noise
// and a sawtooth) until the plot is on screen, with the peak memory of the process
// beside the container's own; one repaint of the plot at every window width from 1 s to
// the widest, with the samples each pixel column holds; and a download of 50,000
// records from the simulated interface, with the requests it took.  The channels shown
// are the viewer's defaults.
#include "bench/ViewerBench.h"
#include "protocol/Protocol.h"

#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

namespace {

struct World : viewerbench::World {
    // Shows recording 0 and waits until the plot has painted it.
    bool showAndPaint()
    {
        const long before = plotPaints.count();
        form->ShowRecording(0);
        return runUntil([&] { return plotPaints.count() > before; }, 10000);
    }
};

World* world() { return formtest::keptWorld<World>(); }

double peakRssMiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

using viewerbench::containerMiB;

// A pseudo-random value in 0 .. 1 for each sample and channel, the same on every run.
double noise(int i, int c)
{
    uint32_t v = uint32_t(i) * 2654435761u ^ uint32_t(c + 1) * 40503u;
    v ^= v >> 15;
    v *= 2246822519u;
    v ^= v >> 13;
    return (v & 0xFFFFFF) / double(0x1000000);
}

// Channel c of sample i, across the channel's axis, as a recording has them: four
// kinds in turn, so the channels shown by default hold every kind.  Slow swings with a
// little noise (engine speed, pressures), steps held for seconds (gear, switches, the
// launch state), noise over the whole axis (probes, knock), and a sawtooth.
double recordedValue(int i, int c)
{
    const TYAxisInformation& axis = axisInfo[channelInfo[c].Axis];
    const double span = axis.Max - axis.Min;
    double f = 0;
    switch (c % 4) {
    case 0: {
        const double phase = std::fmod(i / (1200.0 + 97 * c), 2.0);
        f = 0.1 + 0.75 * (phase < 1 ? phase : 2 - phase) + 0.02 * noise(i, c);
        break;
    }
    case 1: f = 0.15 * double((i / (150 + 13 * c) * 7 + c) % 6) + 0.05; break;
    case 2: f = 0.2 + 0.6 * noise(i, c); break;
    default: f = double((i * (c + 1)) % 100) / 100.0; break;
    }
    return axis.Min + span * f;
}

// One recording of `count` samples, 20 per second, every channel moving.  The view is
// reset first, as the viewer does before its container changes, and the old samples'
// memory goes back before the new ones take theirs.
void fillLogger(TFRegistros& f, int count)
{
    f.ResetView();
    LoggerT& log = f.Logger;
    log.Clear();
    std::vector<vk::register_t>().swap(log.samples);
    log.samples.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        vk::register_t r = emptyRegister();
        r.type = i == 0 ? 1 : -1;
        r.timeStamp = 1700000000;
        r.seconds = 0.05 * (i + 1);
        for (int c = 0; c < 64; ++c)
            r.channel[c] = recordedValue(i, c);
        log.samples.push_back(r);
    }
    log.marks = {{1700000000, 0, count}};
    f.FillRecordingList();
}

// The viewer holding `count` samples, shown and painted.
bool holding(World* w, int count)
{
    TFRegistros& f = *w->form;
    if (int(f.Logger.samples.size()) == count && f.Plot->GetPlotXYData(0)->CantidadPuntos == count)
        return true;
    fillLogger(f, count);
    return w->showAndPaint();
}

void BM_ShowRecording(benchmark::State& state)
{
    World* w = world();
    if (!w->ready) {
        state.SkipWithError("the simulated units or the viewer did not come up");
        return;
    }
    TFRegistros& f = *w->form;
    const int count = int(state.range(0));
    if (!holding(w, count)) {
        state.SkipWithError("the plot did not paint the recording");
        return;
    }
    const long before = w->plotPaints.count();
    for (auto _ : state)
        if (!w->showAndPaint()) {
            state.SkipWithError("the plot did not paint the recording");
            return;
        }
    state.counters["points_per_series"] = f.Plot->GetPlotXYData(0)->CantidadPuntos;
    state.counters["container_MiB"] = containerMiB(f.Logger);
    state.counters["peak_rss_MiB"] = peakRssMiB();
    state.counters["peak_per_container"] = peakRssMiB() / containerMiB(f.Logger);
    formbench::reportPaints(state, w->plotPaints.count() - before, formbench::Paints::Required, "the plot");
}

// One repaint of the plot, with the window of zoom step `zoom` about the log's middle.
void BM_RepaintWindow(benchmark::State& state)
{
    World* w = world();
    if (!w->ready) {
        state.SkipWithError("the simulated units or the viewer did not come up");
        return;
    }
    TFRegistros& f = *w->form;
    const int count = int(state.range(0)), zoom = int(state.range(1));
    if (!holding(w, count)) {
        state.SkipWithError("the plot did not paint the recording");
        return;
    }
    f.FitRecording();
    f.ZoomIndex = zoom;
    f.CentreView();
    w->drain();
    const long before = w->plotPaints.count();
    for (auto _ : state) {
        f.Plot->Invalidate();
        f.Plot->repaint();
    }
    state.counters["window_s"] = f.Plot->EjeXFin - f.Plot->EjeXOrigen;
    const TGPlotXYData* first = f.Plot->GetPlotXYData(0);
    const int columns = f.Plot->width() - f.Plot->MargenIzquierdoReal - f.Plot->MargenDerechoReal;
    int shown = 0;
    for (int k = 0; k < first->CantidadPuntos; ++k) {
        const double x = first->LeerPunto(k).x;
        shown += x >= f.Plot->EjeXOrigen && x <= f.Plot->EjeXFin;
    }
    state.counters["per_column"] = columns > 0 ? double(shown) / columns : 0;
    int series = 0;
    for (int c = 0; c < 64; ++c)
        series += f.Plot->GetPlotXYData(c) && f.Plot->GetPlotXYData(c)->Habilitada;
    state.counters["series"] = series;
    state.counters["peak_rss_MiB"] = peakRssMiB();
    state.counters["peak_per_container"] = peakRssMiB() / containerMiB(f.Logger);
    formbench::reportPaints(state, w->plotPaints.count() - before, formbench::Paints::Required, "the plot");
}
// Each size whole before the next, so the peak memory of the smaller is its own.
template <int Count>
void repaintArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"samples", "zoom"});
    for (int zoom = 0; zoom < kZoomSteps; ++zoom)
        b->Args({Count, zoom});
}
BENCHMARK(BM_ShowRecording)->ArgName("samples")->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RepaintWindow)->Apply(repaintArgs<100000>)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ShowRecording)->ArgName("samples")->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RepaintWindow)->Apply(repaintArgs<1000000>)->Unit(benchmark::kMillisecond)->Iterations(20);

constexpr int kRecords = 50000;

void BM_Download50kRecords(benchmark::State& state)
{
    World* w = world();
    if (!w->ready) {
        state.SkipWithError("the simulated units or the viewer did not come up");
        return;
    }
    TFRegistros& f = *w->form;
    int requests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w->sim->setDatalogCapacity(kRecords + 1);
        for (int i = 0; i < kRecords; ++i) {
            sim::DatalogRecord r{};
            r[2] = i % 2 ? 0 : 6; // an engine group, then the base record that closes it
            r[4] = uint8_t(i);
            w->sim->appendDatalogRecord(r);
        }
        const bool seen = w->runUntil(
            [&] {
                uint8_t st[kRegisterStatusBytes];
                w->main->Comm->GetRegisterStatus(st);
                int32_t words[5];
                std::memcpy(words, st, sizeof words);
                return words[3] - words[4] == kRecords;
            },
            5000);
        if (!seen) {
            state.SkipWithError("the link did not see the records");
            return;
        }
        w->sim->clearTransferLog();
        const QString file = w->dir.filePath("download.csv");
        w->dialogs->chooseFile(file);
        if (QFileInfo::exists(file))
            w->dialogs->answer(6);
        state.ResumeTiming();
        f.SBDownload->Click();
        state.PauseTiming();
        requests = w->sim->requestCount(COMM_READ_REGISTERS);
        if (f.Logger.samples.size() != size_t(kRecords / 2)) {
            state.SkipWithError("the download did not bring every record");
            return;
        }
        state.ResumeTiming();
    }
    state.counters["records"] = kRecords;
    state.counters["requests"] = requests;
}
BENCHMARK(BM_Download50kRecords)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
