// The synchronisation engine and the whole-configuration download through the link
// thread against the simulated devices, on the program's own Qt main loop: how long a
// station's download takes and how many USB transfers it makes, and how long an edit
// takes to arrive, verified, on the device while the main window's 66 ms timer runs the
// passes.  Beside each figure stands the floor the link's own waits set (LinkFloors.h):
// no run can come in under it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "bench/LinkFloors.h"
#include "config/Configuration.h"
#include "config/Download.h"
#include "config/Sync.h"
#include "link/Uqxcomm.h"
#include "platform/MainLoop.h"
#include "platform/qt/QtMainLoop.h"
#include "protocol/UsbTransport.h"
#include "sim/Simulator.h"
#include "sim/UsbSimulated.h"

#include <QCoreApplication>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

void ensureApp()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "bench_sync";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

// Map selections the station confirmed: each ends with three "selection end" commands.
double confirmedSelections(const sim::Simulator& sim, int station)
{
    int ends = 0;
    for (const auto& c : sim.commands(station))
        ends += c[0] == NFH_SET_SYSTEM_MAP_END;
    return ends / 3.0;
}

bool isPollRequest(uint8_t op)
{
    return op == COMM_READ_TIME || op == COMM_READ_QXCONNECT_STATS || op == COMM_READ_QXCONNECT_INFO ||
           op == COMM_READ_REGISTER_STATUS || (op >= COMM_READ_SYSTEM_VARS && op < COMM_READ_SYSTEM_VARS + 4) ||
           (op >= COMM_READ_SYSTEM_VARS_2 && op < COMM_READ_SYSTEM_VARS_2 + 4);
}

// A link to the simulated devices on the program's main loop, with a fresh image whose
// engine-unit contents the device also holds.
struct Bench {
    bool app = (ensureApp(), true);
    platform::QtMainLoop loop;
    std::shared_ptr<sim::Simulator> sim = std::make_shared<sim::Simulator>();
    std::unique_ptr<TQxComm> comm;
    std::unique_ptr<Configuration> cfg;

    Bench()
    {
        configurationResetForTests();
        platform::setMainLoop(&loop);
        cfg = std::make_unique<Configuration>();
        sim::Bank1 b1{};
        std::copy(imageVcnf, imageVcnf + kBank1Words, b1.begin());
        b1[34] = 48;
        sim->setConfiguration1(kStationEngine, b1);
        comm = std::make_unique<TQxComm>(false,
                                         std::make_unique<usb::UsbDiscovery>(usb::simulatedEnumerator(sim), nullptr));
    }
    ~Bench()
    {
        comm.reset();
        cfg.reset();
        platform::setMainLoop(nullptr);
        configurationResetForTests();
    }

    bool ready(int station)
    {
        return loop.waitWhilePumping(
            [&] { return comm->GetLinkState(station) == 2 && comm->GetStationSystemVar2(station, 118) != 0; }, 5000);
    }
};

void downloadStation(benchmark::State& state, int station)
{
    Bench b;
    if (!b.ready(station)) {
        state.SkipWithError("station not on line");
        return;
    }
    double transfers = 0, requests = 0, ownRequests = 0, selections = 0;
    bool ok = true;
    for (auto _ : state) {
        b.sim->clearTransferLog();
        b.sim->clearCommands(station);
        ok &= GetCompleteSystemConfigurationFromTarget(*b.cfg, b.comm.get(), station, nullptr);
        selections += confirmedSelections(*b.sim, station);
        for (const auto& r : b.sim->transferLog()) {
            ++transfers;
            if (r.kind == sim::TransferRecord::Kind::Control) {
                ++requests;
                ownRequests += !isPollRequest(r.request);
            }
        }
    }
    if (!ok)
        state.SkipWithError("download failed");
    const double n = double(state.iterations());
    state.counters["usb_transfers"] = transfers / n;
    state.counters["requests"] = requests / n;
    state.counters["download_requests"] = ownRequests / n;
    state.counters["selections"] = selections / n;
    state.counters["floor_ms"] = selections / n * linkfloors::kSelectionMs;
}

// Edits one value after another, each only once the previous one has arrived, and
// measures from the edit until the device holds the value and the image has nothing
// pending (the write was verified).
void editToArrival(benchmark::State& state, bool map)
{
    Bench b;
    if (!b.ready(kStationEngine)) {
        state.SkipWithError("engine unit not on line");
        return;
    }
    // The image takes what the device holds, as after a download.
    const sim::Bank1 b1 = b.sim->configuration1(kStationEngine);
    std::copy(b1.begin(), b1.end(), imageVcnf);
    const sim::Map m3 = b.sim->map(kStationEngine, 3);
    std::copy(m3.begin(), m3.end(), imageMaps[slotStorageIndex(3)]);
    markImageSaved();
    stationImageValid0 = true;
    auto timer1 = b.loop.startTimer(66, [&] { syncStation(b.comm.get(), kStationEngine, 66); });

    constexpr int kEdits = 100;
    std::vector<double> times;
    double selections = 0, fewestSelections = 0;
    bool ok = true;
    for (auto _ : state) {
        times.clear();
        for (int i = 0; i < kEdits && ok; ++i) {
            b.sim->clearCommands(kStationEngine);
            const auto t = Clock::now();
            bool arrived;
            if (map) {
                const uint8_t v = static_cast<uint8_t>(imageMaps[slotStorageIndex(3)][0] + 1);
                b.cfg->SetMapCell(3, 0, 0, v);
                arrived = b.loop.waitWhilePumping(
                    [&] {
                        return b.sim->map(kStationEngine, 3)[0] == v &&
                               pendingMaps[slotStorageIndex(3)][0] == 0 && countdownMaps[slotStorageIndex(3)] == 0;
                    },
                    10000);
            } else {
                const int16_t v = static_cast<int16_t>(imageVcnf[5] + 1);
                b.cfg->SetVcnf(5, v);
                arrived = b.loop.waitWhilePumping(
                    [&] {
                        return b.sim->configuration1(kStationEngine)[5] == v && pendingVcnf[5] == 0 &&
                               countdownVcnf == 0;
                    },
                    10000);
            }
            ok &= arrived && stationImageValid0;
            times.push_back(msSince(t));
            const double made = confirmedSelections(*b.sim, kStationEngine);
            fewestSelections = times.size() == 1 ? made : std::min(fewestSelections, made);
            selections += made;
        }
    }
    b.loop.stopTimer(timer1);
    if (!ok) {
        state.SkipWithError("an edit did not arrive");
        return;
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["worst_ms"] = times.back();
    state.counters["edits"] = double(times.size());
    const double perEdit = selections / double(times.size());
    state.counters["selections"] = perEdit;
    // No edit arrives sooner than its countdown, then the bank's two writes, or the map's
    // selections (the fewest any edit made) and one write.
    state.counters["floor_ms"] =
        linkfloors::kCountdownMs +
        (map ? fewestSelections * linkfloors::kSelectionMs + linkfloors::kMapWriteMs : linkfloors::kBankWritesMs);
}

} // namespace

static void BM_DownloadEngineUnit(benchmark::State& state) { downloadStation(state, kStationEngine); }
BENCHMARK(BM_DownloadEngineUnit)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

static void BM_DownloadThrottleModule(benchmark::State& state) { downloadStation(state, kStationThrottle); }
BENCHMARK(BM_DownloadThrottleModule)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

static void BM_RegisterEditToVerifiedArrival(benchmark::State& state) { editToArrival(state, false); }
BENCHMARK(BM_RegisterEditToVerifiedArrival)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

static void BM_MapCellEditToVerifiedArrival(benchmark::State& state) { editToArrival(state, true); }
BENCHMARK(BM_MapCellEditToVerifiedArrival)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
