// Save and load of a complete settings file (both stations, every map slot), with and
// without the file system.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "config/Configuration.h"
#include "config/Settings.h"

namespace {

// An image with a value of every width in every register and cell.
void fillImage(Configuration& c)
{
    // Each register gets its own value, negative ones included: register 10 holds -23890 in the
    // engine unit's bank (10 * 811 - 32000) and -970 in the throttle module's.
    for (int i = 0; i < kBank1Words; ++i) {
        c.SetVcnf(i, static_cast<int16_t>(i * 811 - 32000));
        c.SetEcnf(i, static_cast<int16_t>(-i * 97));
    }
    // This has to follow the loop, which leaves -4426 in register 34 (34 * 811 - 32000) and would
    // overwrite the 48.
    c.SetVcnf(34, 48);
    for (int i = 0; i < kBank2Words; ++i)
        c.SetVcnf2(i, static_cast<int16_t>(i * 1009));
    // The sum is cut to a byte, so it wraps: 262 becomes 6. Adding the slot number makes
    // neighbouring maps differ in every cell.
    for (int s = 0; s < kEngineSlots; ++s)
        for (int r = 0; r < kMapSide; ++r)
            for (int col = 0; col < kMapSide; ++col)
                c.SetMapCell(s, r, col, static_cast<uint8_t>(r * 31 + col * 7 + s));
}

std::string benchFile()
{
    // The process id keeps two runs at the same time from sharing a file.
    return (std::filesystem::temp_directory_path() / ("bench-settings-" + std::to_string(::getpid()) + ".vkran"))
        .string();
}

} // namespace

static void BM_SettingsText(benchmark::State& state)
{
    // settingsFileText takes no Configuration: the setters of `c` fill an image shared by the
    // whole program. It is reset before and after, so no benchmark starts from another's values.
    configurationResetForTests();
    Configuration c;
    fillImage(c);
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = settingsFileText("bench.vkran", true, true);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    // The image does not change during the loop, so the last text's size stands for every
    // iteration.
    state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
    configurationResetForTests();
}
BENCHMARK(BM_SettingsText);

static void BM_ReadSettingsFromMemory(benchmark::State& state)
{
    configurationResetForTests();
    Configuration c;
    fillImage(c);
    // Made once before the timed loop, so that only the reading is measured.
    std::string text = settingsFileText("bench.vkran", true, true);
    for (auto _ : state)
        benchmark::DoNotOptimize(readSettingsData(c, text.data(), text.size(), "bench"));
    state.SetBytesProcessed(static_cast<int64_t>(text.size() * state.iterations()));
    configurationResetForTests();
}
BENCHMARK(BM_ReadSettingsFromMemory);

// The whole save: text, temporary file, flush to disk, rename.
static void BM_SaveSettingsFile(benchmark::State& state)
{
    configurationResetForTests();
    Configuration c;
    fillImage(c);
    std::string path = benchFile();
    for (auto _ : state)
        if (!c.SaveSettingsFileAs(path.c_str()))
            state.SkipWithError("save failed");
    // Each iteration saves to the same path, so one removal is enough.
    std::filesystem::remove(path);
    configurationResetForTests();
}
BENCHMARK(BM_SaveSettingsFile)->Unit(benchmark::kMicrosecond);

static void BM_LoadSettingsFile(benchmark::State& state)
{
    configurationResetForTests();
    Configuration c;
    fillImage(c);
    std::string path = benchFile();
    // One save outside the timing supplies the file that each iteration then loads again.
    if (!c.SaveSettingsFileAs(path.c_str()))
        state.SkipWithError("save failed");
    for (auto _ : state)
        if (!c.LoadSettingsFile(path.c_str()))
            state.SkipWithError("load failed");
    std::filesystem::remove(path);
    configurationResetForTests();
}
BENCHMARK(BM_LoadSettingsFile)->Unit(benchmark::kMicrosecond);
