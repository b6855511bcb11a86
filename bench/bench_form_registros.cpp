// The datalog viewer in the main window with every form created: plotting a recording
// of 100,000 samples into the 64 series (with the peak memory of the process) and one
// repaint of it at the narrowest and the widest usual windows; and a download of
// 50,000 records from the simulated interface, with the requests it took.
#include "bench/FormBench.h"
#include "components/GPlotXY.h"
#include "datalog/forms/Uregistros.h"
#include "link/Protocol.h"

#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// The main window against a simulator of its own, both units on line and downloaded.
// Built once and kept for the whole program.
struct World : formbench::World {
    TFRegistros* form = nullptr;
    formbench::PaintCounter plotPaints;

    void build()
    {
        formbench::World::build();
        if (!ready)
            return;
        TFMain::ShowFormNamed(QStringLiteral("FRegistros"));
        form = dynamic_cast<TFRegistros*>(formInstance(QStringLiteral("FRegistros")));
        ready = form && form->isVisible() && expose(form);
        if (!ready)
            return;
        plotPaints.watch(form->Plot);
        formtest::stopFormTimers();
        dialogs->answers.clear();
        dialogs->shown.clear();
    }
};

World* world() { return formtest::keptWorld<World>(); }

double peakRssMiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

constexpr int kSamples = 100000;

// One recording of kSamples samples, 20 per second, every channel moving.
void fillLogger(LoggerT& log)
{
    log.Clear();
    log.samples.reserve(kSamples);
    for (int i = 0; i < kSamples; ++i) {
        vk::register_t r = emptyRegister();
        r.type = i == 0 ? 1 : -1;
        r.timeStamp = 1700000000;
        r.seconds = 0.05 * (i + 1);
        for (int c = 0; c < 64; ++c)
            r.channel[c] = (i * (c + 1)) % 100;
        log.samples.push_back(r);
    }
    log.marks = {{1700000000, 0, kSamples}};
}

void BM_ShowRecording100k(benchmark::State& state)
{
    World* w = world();
    if (!w->ready) {
        state.SkipWithError("the simulated units or the viewer did not come up");
        return;
    }
    TFRegistros& f = *w->form;
    fillLogger(f.Logger);
    f.FillRecordingList();
    for (auto _ : state)
        f.ShowRecording(0);
    state.counters["samples"] = kSamples;
    state.counters["points_per_series"] = f.Plot->GetPlotXYData(0)->CantidadPuntos;
    state.counters["peak_rss_MiB"] = peakRssMiB();
}
BENCHMARK(BM_ShowRecording100k)->Unit(benchmark::kMillisecond)->Iterations(5);

// One repaint of the plot holding the 100,000 samples, with a window of `width` seconds.
void repaint(benchmark::State& state, int zoomIndex)
{
    World* w = world();
    if (!w->ready) {
        state.SkipWithError("the simulated units or the viewer did not come up");
        return;
    }
    TFRegistros& f = *w->form;
    if (f.Plot->GetPlotXYData(0)->CantidadPuntos != kSamples) {
        fillLogger(f.Logger);
        f.FillRecordingList();
        f.ShowRecording(0);
    }
    f.ZoomIndex = zoomIndex;
    f.ViewStart = 1000;
    f.CentreView();
    w->drain();
    const long before = w->plotPaints.count();
    for (auto _ : state) {
        f.Plot->Invalidate();
        f.Plot->repaint();
    }
    state.counters["window_s"] = zoomWidths[zoomIndex];
    formbench::reportPaints(state, w->plotPaints.count() - before, formbench::Paints::Required, "the plot");
}
void BM_RepaintWindow10s(benchmark::State& state) { repaint(state, 3); }
void BM_RepaintWindow5000s(benchmark::State& state) { repaint(state, 11); }
BENCHMARK(BM_RepaintWindow10s)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_RepaintWindow5000s)->Unit(benchmark::kMillisecond)->Iterations(20);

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
