// Reading a datalog file into the viewer, as "Abrir Archivo de Log" does, in the main
// window with every form created, on the program's main loop with the window exposed,
// until the plot has painted the last recording.  Two files: a million samples of every
// channel, 20 a second (50,000 s), as the program writes them; and 200 MB of the
// shortest lines a file may hold (24 fields).  Beside each time: the samples read, what
// the container then holds, the peak memory of the process during the read over what
// it held before, their ratio, and the longest the main loop waited in any round, with
// every wait over 100 ms and when it began after the click.  Beside them, in the same
// run and on the same file, the container's own read (LoggerT::LoadFromFile without a
// main loop), round by round before or after the program's, and the program's time
// over it: medians of the rounds.
#include "bench/ViewerBench.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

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

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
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
    QElapsedTimer sinceTick, sinceClick;
    qint64 longestWait = 0;
    std::string longWaits;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 wait = sinceTick.restart();
        longestWait = std::max(longestWait, wait);
        if (wait > 100)
            longWaits += " " + std::to_string(wait) + "ms@+" + std::to_string(sinceClick.elapsed() - wait);
    });
    double peak = 0, before = 0;
    long paints = 0;
    std::vector<double> programMs, containerMs;
    size_t aloneSamples = 0, samples = 0;
    double heldMiB = 0;
    int round = 0;
    auto readAlone = [&] {
        LoggerT alone;
        const auto start = std::chrono::steady_clock::now();
        const bool read = alone.LoadFromFile(file);
        containerMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        aloneSamples = alone.samples.size();
        if (!read || alone.GetRecordingCount() == 0)
            state.SkipWithError("the container alone did not read the file");
        return read && alone.GetRecordingCount() > 0;
    };
    for (auto _ : state) {
        state.PauseTiming();
        emptyViewer(f);
        w->drain();
        // The container alone, before the program's read in one round and after it in the
        // next: the first read of a round takes memory the machine has not lent before,
        // which costs more.
        const bool aloneFirst = round % 2 == 0;
        if (aloneFirst && !readAlone())
            return;
        before = statusMiB("VmRSS");
        if (!resetPeak()) {
            state.SkipWithError("the peak memory cannot be reset");
            return;
        }
        w->dialogs->chooseFile(file);
        const long paintsBefore = w->plotPaints.count();
        longWaits += " |";
        sinceTick.start();
        sinceClick.start();
        tick.start();
        state.ResumeTiming();
        const auto programStart = std::chrono::steady_clock::now();
        f.SB_LOG_LOAD->Click();
        if (!w->runUntil([&] { return w->plotPaints.count() > paintsBefore; }, 60000)) {
            state.SkipWithError("the plot did not paint the recording");
            return;
        }
        programMs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - programStart).count());
        state.PauseTiming();
        tick.stop();
        peak = statusMiB("VmHWM") - before;
        paints += w->plotPaints.count() - paintsBefore;
        if (f.Logger.GetRecordingCount() == 0 || !w->dialogs->shown.empty()) {
            state.SkipWithError("the file was not read");
            return;
        }
        samples = f.Logger.samples.size();
        heldMiB = containerMiB(f.Logger);
        if (!aloneFirst) {
            emptyViewer(f);
            if (!readAlone())
                return;
        }
        if (samples != aloneSamples) {
            state.SkipWithError("the container alone read other samples");
            return;
        }
        ++round;
        state.ResumeTiming();
    }
    // Medians: a round whose memory came slowly moves them little.  The ratio is the
    // median of the rounds' own ratios, each of two reads side by side.
    std::vector<double> ratios;
    for (size_t i = 0; i < std::min(programMs.size(), containerMs.size()); ++i)
        ratios.push_back(containerMs[i] > 0 ? programMs[i] / containerMs[i] : 0.0);
    state.counters["samples"] = double(samples);
    state.counters["held_MiB"] = heldMiB;
    state.counters["peak_MiB"] = peak;
    state.counters["peak_per_held"] = peak / heldMiB;
    state.counters["longest_wait_ms"] = double(longestWait);
    state.counters["program_ms"] = median(programMs);
    state.counters["container_ms"] = median(containerMs);
    state.counters["program_per_container"] = median(ratios);
    state.SetLabel("waits over 100 ms, per round:" + longWaits);
    formbench::reportPaints(state, paints, formbench::Paints::Required, "the plot");
    emptyViewer(f);
}

void BM_ReadMillionSamples(benchmark::State& state) { readFile(state, millionSampleFile); }
void BM_ReadMinimalLines200MB(benchmark::State& state) { readFile(state, minimalLineFile); }

// An even count of rounds, so that each read comes first as often.
BENCHMARK(BM_ReadMillionSamples)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_ReadMinimalLines200MB)->Unit(benchmark::kMillisecond)->Iterations(4);

} // namespace
