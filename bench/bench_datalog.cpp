// Datalog file save and load at 50 samples per second.  Reports the file size and the
// process's peak resident memory; bench/datalog_peer.py reads the same files with pandas.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <filesystem>

#include "datalog/Logger.h"

namespace {

void fill(LoggerT& log, int count)
{
    log.samples.clear();
    log.samples.reserve(static_cast<size_t>(count));
    const int32_t t0 = 1700000000;
    for (int i = 0; i < count; ++i) {
        vk::register_t r = emptyRegister();
        if (i % 50 == 0) {
            r.type = 1;
            r.timeStamp = t0 + i / 50;
        }
        for (int c = 0; c < 64; ++c)
            r.channel[c] = (i % 977) * 0.37 + c;
        log.samples.push_back(r);
    }
}

double peakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

std::string pathFor(int count)
{
    return (std::filesystem::temp_directory_path() / ("velkoran-bench-" + std::to_string(count) + ".csv")).string();
}

void BM_DatalogSave(benchmark::State& state)
{
    LoggerT log;
    fill(log, static_cast<int>(state.range(0)));
    std::string path = pathFor(static_cast<int>(state.range(0)));
    log.SetFileName(QString::fromStdString(path));
    for (auto _ : state)
        benchmark::DoNotOptimize(log.Save());
    state.counters["file_MiB"] = std::filesystem::file_size(path) / 1048576.0;
    state.counters["peak_rss_MiB"] = peakRssMiB();
}

void BM_DatalogLoad(benchmark::State& state)
{
    std::string path = pathFor(static_cast<int>(state.range(0)));
    if (!std::filesystem::exists(path)) {
        LoggerT writer;
        fill(writer, static_cast<int>(state.range(0)));
        writer.SetFileName(QString::fromStdString(path));
        writer.Save();
    }
    LoggerT log;
    for (auto _ : state) {
        log.Clear();
        benchmark::DoNotOptimize(log.LoadFromFile(QString::fromStdString(path)));
    }
    state.counters["samples"] = static_cast<double>(log.samples.size());
    state.counters["recordings"] = log.GetRecordingCount();
    state.counters["peak_rss_MiB"] = peakRssMiB();
}

} // namespace

BENCHMARK(BM_DatalogSave)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DatalogLoad)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
