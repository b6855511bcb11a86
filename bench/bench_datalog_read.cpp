// Reading a datalog file into the viewer, as "Abrir Archivo de Log" does, in the main
// window with every form created, on the program's main loop with the window exposed,
// until the plot has painted the last recording.  Two files: a million samples of every
// channel, 20 a second (50,000 s), as the program writes them; and 200 MB of the
// shortest lines a file may hold (24 fields).  Beside each time: the samples read, what
// the container then holds, the peak memory of the process during the read over what
// it held before, their ratio, and the longest the main loop waited meanwhile.
#include "bench/ViewerBench.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

using World = viewerbench::World;

World* world() { return formtest::keptWorld<World>(); }

// A line of /proc/self/status in MiB ("VmHWM", "VmRSS").
double statusMiB(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(key.size())) / 1024.0;
    return 0.0;
}

// From here on the peak resident memory counts afresh.
bool resetPeak()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    return bool(out.flush());
}

using viewerbench::containerMiB;

// A million samples, 20 a second, every channel moving, a second mark every 20 samples.
QString millionSampleFile(const QString& folder)
{
    const QString path = folder + "/million.csv";
    if (QFileInfo::exists(path))
        return path;
    LoggerT log;
    log.samples.reserve(1000000);
    for (int i = 0; i < 1000000; ++i) {
        vk::register_t r = emptyRegister();
        if (i % 20 == 0) {
            r.type = 1;
            r.timeStamp = 1700000000 + i / 20;
        }
        for (int c = 0; c < 64; ++c)
            r.channel[c] = double((i / 7 + c * 13) % 90 + 1);
        log.samples.push_back(r);
    }
    log.SetFileName(path);
    return log.Save() ? path : QString();
}

// 200 MB of the shortest sample lines: three blank leading fields and 21 zeros, with a
// second mark every 20 lines so that they make a recording.
QString minimalLineFile(const QString& folder)
{
    const QString path = folder + "/minimal.csv";
    if (QFileInfo::exists(path))
        return path;
    std::string zeros;
    for (int c = 0; c < 21; ++c)
        zeros += "0;";
    std::FILE* f = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!f)
        return {};
    bool ok = std::fputs("header\r\n", f) >= 0;
    std::string block;
    size_t written = 0;
    for (int32_t second = 1700000000; ok && written < (size_t{200} << 20); ++second) {
        block += "SEGUNDO   ;" + LoggerT::DateText(second) + "1;" + zeros.substr(2) + "\r\n";
        for (int k = 0; k < 19; ++k)
            block += ";;;" + zeros + "\r\n";
        if (block.size() >= (1u << 20)) {
            ok = std::fwrite(block.data(), 1, block.size(), f) == block.size();
            written += block.size();
            block.clear();
        }
    }
    ok = std::fclose(f) == 0 && ok;
    return ok ? path : QString();
}

// The viewer empty, its memory given back, so that a read starts where a fresh viewer does.
void emptyViewer(TFRegistros& f)
{
    f.ResetView();
    f.Logger.Clear();
    std::vector<vk::register_t>().swap(f.Logger.samples);
    std::vector<logger_mark_t>().swap(f.Logger.marks);
    f.FillRecordingList();
}

void readFile(benchmark::State& state, QString (*make)(const QString&))
{
    World* w = world();
    if (!w->ready) {
        state.SkipWithError("the simulated units or the viewer did not come up");
        return;
    }
    TFRegistros& f = *w->form;
    const QString file = make(w->dir.path());
    if (file.isEmpty()) {
        state.SkipWithError("the datalog file could not be written");
        return;
    }
    // How long the main loop goes without running a timer while the file is read.
    QTimer tick;
    tick.setInterval(5);
    QElapsedTimer sinceTick;
    qint64 longestWait = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestWait = std::max(longestWait, sinceTick.restart());
    });
    double peak = 0, before = 0;
    long paints = 0;
    for (auto _ : state) {
        state.PauseTiming();
        emptyViewer(f);
        w->drain();
        before = statusMiB("VmRSS");
        if (!resetPeak()) {
            state.SkipWithError("the peak memory cannot be reset");
            return;
        }
        w->dialogs->chooseFile(file);
        const long paintsBefore = w->plotPaints.count();
        longestWait = 0;
        sinceTick.start();
        tick.start();
        state.ResumeTiming();
        f.SB_LOG_LOAD->Click();
        if (!w->runUntil([&] { return w->plotPaints.count() > paintsBefore; }, 60000)) {
            state.SkipWithError("the plot did not paint the recording");
            return;
        }
        state.PauseTiming();
        tick.stop();
        peak = statusMiB("VmHWM") - before;
        paints += w->plotPaints.count() - paintsBefore;
        if (f.Logger.GetRecordingCount() == 0 || !w->dialogs->shown.empty()) {
            state.SkipWithError("the file was not read");
            return;
        }
        state.ResumeTiming();
    }
    state.counters["samples"] = double(f.Logger.samples.size());
    state.counters["held_MiB"] = containerMiB(f.Logger);
    state.counters["peak_MiB"] = peak;
    state.counters["peak_per_held"] = peak / containerMiB(f.Logger);
    state.counters["longest_wait_ms"] = double(longestWait);
    formbench::reportPaints(state, paints, formbench::Paints::Required, "the plot");
    emptyViewer(f);
}

void BM_ReadMillionSamples(benchmark::State& state) { readFile(state, millionSampleFile); }
void BM_ReadMinimalLines200MB(benchmark::State& state) { readFile(state, minimalLineFile); }

BENCHMARK(BM_ReadMillionSamples)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ReadMinimalLines200MB)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
