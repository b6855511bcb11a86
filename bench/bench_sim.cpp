// The simulator's own step on the demonstration's calibration: the engine moved on one
// poll and both stations' live words written from it; and one live block as the link
// reads it (request, bulk phase), which runs that step under the simulator's lock.
#include <benchmark/benchmark.h>

#include <memory>

#include "config/Settings.h"
#include "protocol/Protocol.h"
#include "sim/Engine.h"
#include "sim/LiveWords.h"
#include "sim/Simulator.h"

namespace {

// Passed to writeLiveWords for both stations, the throttle module included.
constexpr int kFirmware = 0x820;  // the simulated engine unit's

// Holds the demonstration file's registers and maps in the simulator's own types, so that the
// benchmarks can hand them over without touching the file again.
struct Demonstration {
    sim::Bank1 engine1{}, throttle1{};
    sim::Bank2 engine2{};
    std::vector<sim::Map> maps = std::vector<sim::Map>(kEngineSlots);
    bool read = false;

    Demonstration()
    {
        auto file = std::make_unique<DeviceSettingsContents>();
        // Remembers whether the file could be read, since a constructor has no result to return;
        // BM_EngineStep skips itself when it is false.
        read = readDeviceSettingsContents(VELKORAN_DEMO_SETTINGS, *file) == kSettingsOk;
        std::copy(file->vcnf, file->vcnf + kBank1Words, engine1.begin());
        std::copy(file->vcnf2, file->vcnf2 + kBank2Words, engine2.begin());
        std::copy(file->ecnf, file->ecnf + kBank1Words, throttle1.begin());
        // The file's maps are plain arrays of kMapCells bytes, copied cell by cell into one
        // sim::Map per slot.
        for (int slot = 0; slot < kEngineSlots; ++slot)
            std::copy(file->maps[slot], file->maps[slot] + kMapCells, maps[size_t(slot)].begin());
    }
};

void BM_EngineStep(benchmark::State& state)
{
    const Demonstration demo;
    if (!demo.read) {
        state.SkipWithError("no demonstration file");
        return;
    }
    sim::Engine engine;
    engine.reset(0);
    engine.setPedalSweep(true);
    std::vector<uint16_t> first(kSystemVarsWords), second(kSystemVars2Words);
    int64_t ms = 0;
    for (auto _ : state) {
        // The setup is derived from the banks and maps again on every step, so its cost is part of
        // the figure.
        engine.setSetup(sim::EngineSetup::of(demo.engine1, demo.engine2, demo.maps));
        // Simulated time, independent of the clock: the engine starts at 0 and is moved to 50,
        // 100, 150 ms and so on, so each iteration covers an equal step.
        engine.advanceTo(ms += 50);
        sim::writeLiveWords(engine.state(), kStationEngine, kFirmware, first.data(), second.data());
        // Overwrites the words just written for the engine unit; only the cost of writing matters
        // here, and both stations can share the buffers.
        sim::writeLiveWords(engine.state(), kStationThrottle, kFirmware, first.data(), second.data());
        benchmark::DoNotOptimize(first.data());
        benchmark::DoNotOptimize(second.data());
    }
}
BENCHMARK(BM_EngineStep);

void BM_LiveBlockRead(benchmark::State& state)
{
    const Demonstration demo;
    sim::Simulator s;
    s.setConfiguration1(kStationEngine, demo.engine1);
    s.setConfiguration2(kStationEngine, demo.engine2);
    // The simulator's own slot count sets the limit, and it must not exceed the kEngineSlots maps
    // the demonstration holds.
    for (int slot = 0; slot < s.mapCount(kStationEngine); ++slot)
        s.setMap(kStationEngine, slot, demo.maps[size_t(slot)]);
    s.setLiveEngine(true);
    s.setPedalSweep(true);
    const uint64_t session = s.connect();
    // The station number is added to the base code, so the request itself names the station.
    const uint8_t op = COMM_READ_SYSTEM_VARS_2 + kStationEngine;
    // The block repeats the request's code and its two zero arguments; being the same each time,
    // it is built once outside the timing.
    auto block = RequestBlock{op, 0, 0}.bytes();
    uint8_t data[kSystemVars2Bytes];
    for (auto _ : state) {
        s.control(session, kRequestTypeVendorOut, op, 0, 0, block.data(), kRequestBlockBytes);
        // The block comes in pieces, and `got` moves on by what each call delivered. The loop ends
        // only once the whole block is in, so every call has to deliver something.
        for (int got = 0; got < kSystemVars2Bytes;)
            got += s.bulkRead(session, sim::kSimBulkIn, data + got, kBulkPieceBytes);
        benchmark::DoNotOptimize(data);
    }
}
BENCHMARK(BM_LiveBlockRead);

} // namespace
