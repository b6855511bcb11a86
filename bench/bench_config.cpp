// Cost of the unsaved-changes bookkeeping that every accepted edit pays.
#include <benchmark/benchmark.h>

#include "config/Configuration.h"

// Times a save mark followed by the modified scan, and a single cell edit, with the shared
// configuration state reset before and after each.
static void BM_MarkSavedAndScan(benchmark::State& state)
{
    configurationResetForTests();
    Configuration contexts[8];
    for (auto _ : state) {
        markImageSaved();
        benchmark::DoNotOptimize(imageModified());
    }
    configurationResetForTests();
}
BENCHMARK(BM_MarkSavedAndScan);

static void BM_EditWithModifiedScan(benchmark::State& state)
{
    configurationResetForTests();
    Configuration c;
    // Incremented before each edit, so consecutive writes always carry different values: 1, 2, 3.
    int16_t v = 0;
    for (auto _ : state)
        c.SetVcnf(10, ++v);
    configurationResetForTests();
}
BENCHMARK(BM_EditWithModifiedScan);
