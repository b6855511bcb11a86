// Datalog file save and load at 50 samples per second, beside two peers that read the
// same file: a plain one-pass C++ reader (std::from_chars over every field) and pandas
// (Debian's python3-pandas, installed by scripts/bench).  Every figure runs in a process
// of its own, so each peak resident memory is that figure's alone; the last table gives
// the ratios.  The files of a run live in a temporary folder of its own, so runs at the
// same time never meet.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "datalog/Logger.h"

extern char** environ;

namespace {

constexpr int kSizes[] = {100000, 1000000};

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

// The folder of this run, made by the parent and handed to every child, so that runs
// at the same time never share a file.
std::string runFolder;

std::string pathFor(int count) { return runFolder + "/datalog-" + std::to_string(count) + ".csv"; }

void writeFile(int count)
{
    LoggerT log;
    log.SetDecimalSeparator('.');
    fill(log, count);
    log.SetFileName(QString::fromStdString(pathFor(count)));
    log.Save();
}

void BM_DatalogSave(benchmark::State& state)
{
    LoggerT log;
    log.SetDecimalSeparator('.');
    fill(log, static_cast<int>(state.range(0)));
    std::string path = pathFor(static_cast<int>(state.range(0)));
    log.SetFileName(QString::fromStdString(path));
    for (auto _ : state)
        benchmark::DoNotOptimize(log.Save());
    const double bytes = double(std::filesystem::file_size(path));
    state.SetBytesProcessed(int64_t(bytes) * state.iterations());
    state.counters["file_MiB"] = bytes / 1048576.0;
    state.counters["peak_rss_MiB"] = peakRssMiB();
}

void BM_DatalogLoad(benchmark::State& state)
{
    std::string path = pathFor(static_cast<int>(state.range(0)));
    LoggerT log;
    for (auto _ : state) {
        log.Clear();
        benchmark::DoNotOptimize(log.LoadFromFile(QString::fromStdString(path)));
    }
    state.SetBytesProcessed(int64_t(std::filesystem::file_size(path)) * state.iterations());
    state.counters["samples"] = static_cast<double>(log.samples.size());
    state.counters["recordings"] = log.GetRecordingCount();
    state.counters["peak_rss_MiB"] = peakRssMiB();
}

// The plain reader: every line after the header, every field after the three of marker,
// date and time, parsed with std::from_chars into a row of doubles.
size_t plainRead(const std::string& path, std::vector<std::array<double, 64>>& rows)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return 0;
    rows.clear();
    rows.reserve(std::filesystem::file_size(path) / 400 + 16);
    std::vector<char> buf(size_t{1} << 20);
    size_t held = 0;
    bool header = true, eof = false;
    while (!eof) {
        if (held == buf.size())
            buf.resize(buf.size() * 2);
        const size_t got = std::fread(buf.data() + held, 1, buf.size() - held, f);
        eof = got == 0;
        held += got;
        size_t begin = 0;
        for (;;) {
            const char* s = buf.data() + begin;
            const char* nl = static_cast<const char*>(std::memchr(s, '\n', held - begin));
            if (!nl)
                break;
            begin = size_t(nl - buf.data()) + 1;
            if (header) {
                header = false;
                continue;
            }
            std::array<double, 64>& row = rows.emplace_back();
            int field = 0;
            for (const char* p = s; p < nl; ++field) {
                const char* semi = static_cast<const char*>(std::memchr(p, ';', size_t(nl - p)));
                const char* end = semi ? semi : nl;
                if (field >= 3 && field < 67) {
                    while (p < end && *p == ' ')
                        ++p;
                    std::from_chars(p, end, row[size_t(field - 3)]);
                }
                p = end + 1;
            }
        }
        std::memmove(buf.data(), buf.data() + begin, held - begin);
        held -= begin;
    }
    std::fclose(f);
    return rows.size();
}

void BM_PlainReader(benchmark::State& state)
{
    std::string path = pathFor(static_cast<int>(state.range(0)));
    std::vector<std::array<double, 64>> rows;
    for (auto _ : state)
        benchmark::DoNotOptimize(plainRead(path, rows));
    state.SetBytesProcessed(int64_t(std::filesystem::file_size(path)) * state.iterations());
    state.counters["samples"] = static_cast<double>(rows.size());
    state.counters["peak_rss_MiB"] = peakRssMiB();
}

// Passes the console output on and keeps the median (or the only) wall and CPU time of
// the run and its peak memory for the parent's table.
class Keeper : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (median || (r.run_type == Run::RT_Iteration && !haveMedian)) {
                ms = r.GetAdjustedRealTime();
                cpu = r.GetAdjustedCPUTime();
                auto it = r.counters.find("peak_rss_MiB");
                rss = it != r.counters.end() ? double(it->second) : 0;
                haveMedian = haveMedian || median;
            }
        }
    }
    double ms = 0, rss = 0, cpu = 0;
    bool haveMedian = false;
};

int runChild(const std::string& what, int count, const std::string& resultPath, int argc, char** argv)
{
    if (what == "write") {
        writeFile(count);
        return 0;
    }
    auto* b = what == "save"   ? benchmark::RegisterBenchmark("BM_DatalogSave", BM_DatalogSave)
              : what == "load" ? benchmark::RegisterBenchmark("BM_DatalogLoad", BM_DatalogLoad)
                               : benchmark::RegisterBenchmark("BM_PlainReader", BM_PlainReader);
    b->Arg(count)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    Keeper keeper;
    benchmark::RunSpecifiedBenchmarks(&keeper);
    std::ofstream(resultPath) << keeper.ms << ' ' << keeper.rss << ' ' << keeper.cpu << '\n';
    return 0;
}

// Runs argv as a child and waits; its output goes where ours goes.
bool spawnAndWait(std::vector<std::string> args)
{
    std::vector<char*> raw;
    for (std::string& a : args)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, raw[0], nullptr, nullptr, raw.data(), environ) != 0)
        return false;
    std::fflush(stdout);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::pair<double, double> readResult(const std::string& path, double* cpu = nullptr)
{
    double ms = 0, rss = 0, third = 0;
    std::ifstream(path) >> ms >> rss >> third;
    if (cpu)
        *cpu = third;
    return {ms, rss};
}

int repetitionsIn(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_repetitions=", 24) == 0)
            return std::max(1, std::atoi(argv[i] + 24));
    return 1;
}

// Runs the figures in children and prints the table; the files live in the run folder.
int runAll(const std::string& self, int argc, char** argv)
{
    const std::string result = runFolder + "/result";
    const int reps = repetitionsIn(argc, argv);
    std::map<std::string, std::pair<double, double>> figures;
    std::map<std::string, double> cpu;
    for (int count : kSizes) {
        if (!spawnAndWait({self, "--child", "write", std::to_string(count), runFolder}))
            return 1;
        for (const char* what : {"save", "load", "plain"}) {
            std::vector<std::string> args = {self, "--child", what, std::to_string(count), runFolder};
            for (int i = 1; i < argc; ++i)
                args.push_back(argv[i]);
            std::remove(result.c_str());
            if (!spawnAndWait(args))
                return 1;
            const std::string key = std::string(what) + std::to_string(count);
            figures[key] = readResult(result, &cpu[key]);
        }
        // pandas, in its own interpreter; prints "<median ms> <peak RSS MiB> <rows>".
        const std::string out = result + "-pandas";
        const std::string cmd = "/usr/bin/python3 " VELKORAN_BENCH_DIR "/datalog_peer.py " + pathFor(count) + " " +
                                std::to_string(reps) + " > " + out;
        if (std::system(cmd.c_str()) == 0)
            figures["pandas" + std::to_string(count)] = readResult(out);
        else
            std::printf("pandas did not run (scripts/bench installs python3-pandas)\n");
        std::remove(out.c_str());
    }
    std::printf("\nDatalog figures, median of %d (ms, peak RSS MiB):\n", reps);
    std::printf("%9s %18s %18s %18s %18s %12s %12s %12s %10s\n", "samples", "save", "load", "plain reader", "pandas",
                "load/plain", "pandas/load", "pandas/plain", "save MB/s");
    for (int count : kSizes) {
        const std::string k = std::to_string(count);
        auto cell = [&](const std::string& key) {
            auto it = figures.find(key + k);
            char buf[40];
            if (it == figures.end())
                std::snprintf(buf, sizeof(buf), "-");
            else
                std::snprintf(buf, sizeof(buf), "%.0f (%.0f)", it->second.first, it->second.second);
            return std::string(buf);
        };
        auto ratio = [&](const std::string& a, const std::string& b) {
            auto ia = figures.find(a + k), ib = figures.find(b + k);
            if (ia == figures.end() || ib == figures.end() || ib->second.first <= 0)
                return 0.0;
            return ia->second.first / ib->second.first;
        };
        double mbps = 0;
        if (figures.count("save" + k) && figures["save" + k].first > 0)
            mbps = double(std::filesystem::file_size(pathFor(count))) / 1e6 / (figures["save" + k].first / 1000);
        std::printf("%9d %18s %18s %18s %18s %11.2fx %11.2fx %11.2fx %10.0f\n", count, cell("save").c_str(),
                    cell("load").c_str(), cell("plain").c_str(), cell("pandas").c_str(), ratio("load", "plain"),
                    ratio("pandas", "load"), ratio("pandas", "plain"), mbps);
    }
    // Wall time suffers most on a loaded machine.
    std::printf("\nCPU time (ms):\n%9s %12s %12s %12s %12s\n", "samples", "save", "load", "plain reader", "load/plain");
    for (int count : kSizes) {
        const std::string k = std::to_string(count);
        const double plain = cpu["plain" + k];
        std::printf("%9d %12.0f %12.0f %12.0f %11.2fx\n", count, cpu["save" + k], cpu["load" + k], plain,
                    plain > 0 ? cpu["load" + k] / plain : 0.0);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 5 && std::strcmp(argv[1], "--child") == 0) {
        // --child <what> <count> <run folder> [benchmark flags]
        runFolder = argv[4];
        std::vector<char*> rest = {argv[0]};
        for (int i = 5; i < argc; ++i)
            rest.push_back(argv[i]);
        int n = int(rest.size());
        return runChild(argv[2], std::atoi(argv[3]), runFolder + "/result", n, rest.data());
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string pattern = (std::filesystem::temp_directory_path() / "velkoran-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("bench_datalog: temporary folder");
        return 1;
    }
    runFolder = pattern;
    const int status = runAll(self, argc, argv);
    std::error_code ignored;
    std::filesystem::remove_all(runFolder, ignored);
    return status;
}
