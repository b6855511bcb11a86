// Datalog file save and load at 50 samples per second, beside two peers that read the
// same file: a plain one-pass C++ reader (std::from_chars over every field) and pandas
// (Debian's python3-pandas, installed by scripts/bench).  The save is measured twice:
// the writer alone, to a RAM disk, and to the disk with the flush that ends every save.
// Every figure runs in a process of its own, so each peak resident memory is that
// figure's alone, and the figures take turns round by round, so the ratios of the last
// table compare runs side by side on the same machine.  Every load must return every
// sample.  The files of a run live in temporary folders of its own, so runs at the
// same time never meet.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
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

// The file a child reads or writes, and the count it must find; set from its arguments.
std::string childFile;
bool countWrong = false;

void writeFile(int count)
{
    LoggerT log;
    log.SetDecimalSeparator('.');
    fill(log, count);
    log.SetFileName(QString::fromStdString(childFile));
    log.Save();
}

void BM_DatalogSave(benchmark::State& state)
{
    LoggerT log;
    log.SetDecimalSeparator('.');
    fill(log, static_cast<int>(state.range(0)));
    const std::string& path = childFile;
    log.SetFileName(QString::fromStdString(path));
    for (auto _ : state)
        if (!log.Save())
            state.SkipWithError("the save failed");
    const double bytes = double(std::filesystem::file_size(path));
    state.SetBytesProcessed(int64_t(bytes) * state.iterations());
    state.counters["file_MiB"] = bytes / 1048576.0;
    state.counters["peak_rss_MiB"] = peakRssMiB();
}

// A reader that did not bring every sample measured something else.
void checkCount(benchmark::State& state, size_t got, const char* who)
{
    if (got == size_t(state.range(0)))
        return;
    countWrong = true;
    state.SkipWithError((std::string(who) + " returned " + std::to_string(got) + " samples of " +
                         std::to_string(state.range(0)))
                            .c_str());
}

void BM_DatalogLoad(benchmark::State& state)
{
    const std::string& path = childFile;
    LoggerT log;
    for (auto _ : state) {
        log.Clear();
        benchmark::DoNotOptimize(log.LoadFromFile(QString::fromStdString(path)));
        checkCount(state, log.samples.size(), "the loader");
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
    const std::string& path = childFile;
    std::vector<std::array<double, 64>> rows;
    for (auto _ : state) {
        benchmark::DoNotOptimize(plainRead(path, rows));
        checkCount(state, rows.size(), "the plain reader");
    }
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
    return countWrong ? 2 : 0;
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

// The arguments that go on to the children: the benchmark's own, without the
// repetitions, which are rounds here.
std::vector<std::string> childFlags(int argc, char** argv)
{
    std::vector<std::string> flags;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_repetitions=", 24) != 0 &&
            std::strncmp(argv[i], "--benchmark_report_aggregates_only", 34) != 0)
            flags.push_back(argv[i]);
    return flags;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The folders of a run: one on a disk, for the saves with their flush and the files the
// readers read; one on a RAM disk, for the writer alone (empty when there is none).
std::string diskFolder, ramFolder;

bool onRamDisk(const std::string& folder)
{
    struct statfs fs{};
    return ::statfs(folder.c_str(), &fs) == 0 && fs.f_type == 0x01021994;  // tmpfs
}

// One figure's runs, round by round.
struct Figure {
    std::vector<double> ms, rss, cpu;
    bool empty() const { return ms.empty(); }
};

// The disk's own speed for a file of `bytes`: zeros in 4 MiB direct writes and a flush,
// as `dd if=/dev/zero bs=4M oflag=direct conv=fsync` writes them, into `path`; the
// milliseconds, or 0 when the disk does not take direct writes.
double diskReferenceMs(const std::string& path, double bytes)
{
    constexpr size_t kBlock = size_t{4} << 20, kAlign = 4096;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_DIRECT | O_CLOEXEC, 0644);
    if (fd < 0)
        return 0;
    char* block = static_cast<char*>(std::aligned_alloc(kAlign, kBlock));
    bool ok = block != nullptr;
    if (ok)
        std::memset(block, 0, kBlock);
    // Direct writes take whole blocks: the size rounds up to the next 4 KiB.
    size_t left = (size_t(bytes) + kAlign - 1) / kAlign * kAlign;
    const auto start = std::chrono::steady_clock::now();
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, block, std::min(left, kBlock));
        ok = n > 0;
        left -= ok ? size_t(n) : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    const auto end = std::chrono::steady_clock::now();
    ::close(fd);
    std::free(block);
    std::remove(path.c_str());
    return ok ? std::chrono::duration<double, std::milli>(end - start).count() : 0;
}

// Runs the figures in children, round by round, and prints the tables.
int runAll(const std::string& self, int argc, char** argv)
{
    const std::string result = diskFolder + "/result";
    const int rounds = repetitionsIn(argc, argv);
    const std::vector<std::string> flags = childFlags(argc, argv);
    std::map<std::string, Figure> figures;
    std::map<int, double> savedBytes;
    struct Run {
        const char* figure;
        const char* what;
        bool ram;
    };
    const Run runs[] = {{"load", "load", false}, {"plain", "plain", false}, {"save", "save", false}, {"ram", "save", true}};
    for (int count : kSizes) {
        const std::string k = std::to_string(count), readFile = diskFolder + "/datalog-" + k + ".csv";
        if (!spawnAndWait({self, "--child", "write", k, readFile, result}))
            return 1;
        for (int round = 0; round < rounds; ++round) {
            for (const Run& r : runs) {
                if (r.ram && ramFolder.empty())
                    continue;
                const std::string file = std::string(r.what) == "save"
                                             ? (r.ram ? ramFolder : diskFolder) + "/saved-" + k + ".csv"
                                             : readFile;
                std::vector<std::string> args = {self, "--child", r.what, k, file, result};
                args.insert(args.end(), flags.begin(), flags.end());
                std::remove(result.c_str());
                if (!spawnAndWait(args)) {
                    std::printf("bench_datalog: the %s of %d samples failed\n", r.figure, count);
                    return 1;
                }
                double cpu = 0;
                const auto [ms, rss] = readResult(result, &cpu);
                Figure& f = figures[r.figure + k];
                f.ms.push_back(ms);
                f.rss.push_back(rss);
                f.cpu.push_back(cpu);
                if (!r.ram && std::string(r.what) == "save") {
                    savedBytes[count] = double(std::filesystem::file_size(file));
                    // The disk's speed for the same bytes, right after the save.
                    if (const double ref = diskReferenceMs(diskFolder + "/reference-" + k, savedBytes[count]); ref > 0)
                        figures["dd" + k].ms.push_back(ref);
                }
            }
            // pandas, in its own interpreter; prints "<ms> <peak RSS MiB> <rows>".
            const std::string out = result + "-pandas";
            const std::string cmd =
                "/usr/bin/python3 " VELKORAN_BENCH_DIR "/datalog_peer.py " + readFile + " 1 > " + out + " 2>/dev/null";
            double ms = 0, rss = 0, rows = 0;
            if (std::system(cmd.c_str()) == 0 && (std::ifstream(out) >> ms >> rss >> rows)) {
                if (rows != count) {
                    std::printf("bench_datalog: pandas read %.0f rows of %d\n", rows, count);
                    return 1;
                }
                figures["pandas" + k].ms.push_back(ms);
                figures["pandas" + k].rss.push_back(rss);
            }
            std::remove(out.c_str());
        }
    }
    if (figures["pandas" + std::to_string(kSizes[0])].empty())
        std::printf("pandas did not run (scripts/bench installs python3-pandas)\n");
    std::printf("\nSaves written to %s (a disk, with the flush) and %s (a RAM disk, the writer alone).\n",
                diskFolder.c_str(), ramFolder.empty() ? "nowhere" : ramFolder.c_str());
    std::printf("Datalog figures, median of %d rounds, each figure once a round (ms, peak RSS MiB):\n", rounds);
    std::printf("%9s %16s %16s %16s %16s %16s %11s %11s %12s %10s %10s\n", "samples", "save, flushed", "save, RAM",
                "load", "plain reader", "pandas", "load/plain", "pandas/load", "pandas/plain", "MB/s disk",
                "MB/s RAM");
    for (int count : kSizes) {
        const std::string k = std::to_string(count);
        auto ms = [&](const std::string& key) { return median(figures[key + k].ms); };
        auto cell = [&](const std::string& key) {
            const Figure& f = figures[key + k];
            char buf[40];
            if (f.empty())
                std::snprintf(buf, sizeof(buf), "-");
            else
                std::snprintf(buf, sizeof(buf), "%.0f (%.0f)", median(f.ms), median(f.rss));
            return std::string(buf);
        };
        auto ratio = [&](const std::string& a, const std::string& b) { return ms(b) > 0 ? ms(a) / ms(b) : 0.0; };
        auto rate = [&](const std::string& key) { return ms(key) > 0 ? savedBytes[count] / 1e6 / (ms(key) / 1000) : 0.0; };
        std::printf("%9d %16s %16s %16s %16s %16s %10.2fx %10.2fx %11.2fx %10.0f %10.0f\n", count, cell("save").c_str(),
                    cell("ram").c_str(), cell("load").c_str(), cell("plain").c_str(), cell("pandas").c_str(),
                    ratio("load", "plain"), ratio("pandas", "load"), ratio("pandas", "plain"), rate("save"),
                    rate("ram"));
    }
    // The flushed save beside the disk's own speed, measured round by round in this run.
    std::printf("\nSave with the flush beside 4 MiB direct writes of zeros and a flush (dd bs=4M oflag=direct "
                "conv=fsync), medians:\n%9s %12s %12s %12s %12s %12s\n",
                "samples", "save ms", "dd ms", "save MB/s", "dd MB/s", "save/dd");
    for (int count : kSizes) {
        const std::string k = std::to_string(count);
        const double save = median(figures["save" + k].ms), dd = median(figures["dd" + k].ms);
        const double mb = savedBytes[count] / 1e6;
        if (dd > 0 && save > 0)
            std::printf("%9d %12.0f %12.0f %12.0f %12.0f %11.2fx\n", count, save, dd, mb / (save / 1000),
                        mb / (dd / 1000), dd / save);
        else
            std::printf("%9d %12.0f %12s\n", count, save, "-");
    }
    // Wall time suffers most on a loaded machine.
    std::printf("\nCPU time (ms), medians:\n%9s %14s %14s %14s %14s %12s\n", "samples", "save, flushed",
                "save, RAM", "load", "plain reader", "load/plain");
    for (int count : kSizes) {
        const std::string k = std::to_string(count);
        auto cpu = [&](const std::string& key) { return median(figures[key + k].cpu); };
        std::printf("%9d %14.0f %14.0f %14.0f %14.0f %11.2fx\n", count, cpu("save"), cpu("ram"), cpu("load"),
                    cpu("plain"), cpu("plain") > 0 ? cpu("load") / cpu("plain") : 0.0);
    }
    // The load/plain ratio of each round, so its spread shows.
    std::printf("\nload/plain by round:");
    for (int count : kSizes) {
        const std::string k = std::to_string(count);
        std::printf("\n%9d", count);
        const Figure &load = figures["load" + k], &plain = figures["plain" + k];
        for (size_t r = 0; r < std::min(load.ms.size(), plain.ms.size()); ++r)
            std::printf(" %.2f", plain.ms[r] > 0 ? load.ms[r] / plain.ms[r] : 0.0);
    }
    std::printf("\n");
    return 0;
}

// A temporary folder of this run under `parent`, or "" when none could be made.
std::string makeFolder(const std::string& parent)
{
    std::string pattern = parent + "/velkoran-bench-XXXXXX";
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--child") == 0) {
        if (argc < 6)
            return 1;  // never a run of its own: that would start children again
        // --child <what> <count> <file> <result> [benchmark flags]
        childFile = argv[4];
        std::vector<char*> rest = {argv[0]};
        for (int i = 6; i < argc; ++i)
            rest.push_back(argv[i]);
        int n = int(rest.size());
        return runChild(argv[2], std::atoi(argv[3]), argv[5], n, rest.data());
    }
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    // The disk: VELKORAN_BENCH_DISK, or the temporary folder unless it is held in RAM,
    // or else the program's own folder.
    const char* disk = std::getenv("VELKORAN_BENCH_DISK");
    std::string parent = disk && *disk ? disk : std::filesystem::temp_directory_path().string();
    if (!(disk && *disk) && onRamDisk(parent))
        parent = self.parent_path().string();
    diskFolder = makeFolder(parent);
    if (diskFolder.empty()) {
        std::perror("bench_datalog: temporary folder");
        return 1;
    }
    if (onRamDisk(diskFolder))
        std::printf("bench_datalog: %s is a RAM disk: the flushed saves flush nothing\n", diskFolder.c_str());
    if (onRamDisk("/dev/shm"))
        ramFolder = makeFolder("/dev/shm");
    const int status = runAll(self.string(), argc, argv);
    std::error_code ignored;
    std::filesystem::remove_all(diskFolder, ignored);
    if (!ramFolder.empty())
        std::filesystem::remove_all(ramFolder, ignored);
    return status;
}
