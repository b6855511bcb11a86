// Reading the engine unit's whole configuration (both register banks and every map)
// through the link thread from a simulated interface that answers at once, on the
// program's own Qt main loop: wall time, USB transfers, and where the time goes (map
// selection, reads, poll ticks), beside the floor the link's own waits set for the
// confirmed map selections (LinkFloors.h): no run can come in under it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "bench/LinkFloors.h"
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

// The system-variable requests take four consecutive codes each, base to base + 3, and the station
// number picks one of them, as in COMM_READ_SYSTEM_VARS_2 + kStationEngine. The upper bound is
// therefore exclusive.
bool isPollRequest(uint8_t op)
{
    return op == COMM_READ_TIME || op == COMM_READ_QXCONNECT_STATS || op == COMM_READ_QXCONNECT_INFO ||
           op == COMM_READ_REGISTER_STATUS || (op >= COMM_READ_SYSTEM_VARS && op < COMM_READ_SYSTEM_VARS + 4) ||
           (op >= COMM_READ_SYSTEM_VARS_2 && op < COMM_READ_SYSTEM_VARS_2 + 4);
}

} // namespace

static void BM_ReadWholeEngineConfiguration(benchmark::State& state)
{
    // Qt allows one application object per process, and the benchmark library may call this
    // function more than once. The object keeps referring to argc and argv for its whole life, so
    // they are static, and it is never deleted, so a later call finds it.
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "bench_link";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    platform::QtMainLoop loop;
    platform::setMainLoop(&loop);
    auto sim = std::make_shared<sim::Simulator>();
    {
        TQxComm comm(false, std::make_unique<usb::UsbDiscovery>(usb::simulatedEnumerator(sim), nullptr));
        // Events are handled during the wait, which gives up after 5 seconds; link state 2 is what
        // counts as on line here.
        if (!loop.waitWhilePumping([&] { return comm.GetLinkState(kStationEngine) == 2; }, 5000)) {
            state.SkipWithError("engine unit not on line");
            platform::setMainLoop(nullptr);
            return;
        }
        const int maps = sim->mapCount(kStationEngine);
        double banksMs = 0, selectMs = 0, mapReadMs = 0;
        double transfers = 0, requests = 0, pollRequests = 0, ticks = 0, selectCommands = 0, selections = 0;
        bool ok = true;
        int16_t bank1[kConfiguration1Words], bank2[kConfiguration2Words];
        uint8_t map[kMapBytes];
        for (auto _ : state) {
            // Both logs grow until cleared: without this, the counts below would take the first of
            // three iterations three times. The tick counter is not cleared, so its starting value
            // is subtracted instead.
            sim->clearTransferLog();
            sim->clearCommands(kStationEngine);
            const uint64_t ticks0 = comm.GetTicksProcessed();
            auto t = Clock::now();
            // `&=` still makes the call after an earlier failure, so a failed read does not
            // shorten the run; it is reported after the loop.
            ok &= comm.ReadConfigurations(kStationEngine);
            comm.GetConfiguration1(kStationEngine, bank1);
            comm.GetConfiguration2(kStationEngine, bank2);
            banksMs += msSince(t);
            for (int slot = 0; slot < maps; ++slot) {
                // Slot 9 is neither selected nor read: a count of 12 slots would give 11
                // selections.
                if (slot == 9)
                    continue;
                t = Clock::now();
                // GetMapFromHard takes no slot number, so the selection has to come first.
                // Restarting the clock between the two keeps their times apart.
                ok &= comm.SetActiveMap(kStationEngine, slot);
                selectMs += msSince(t);
                t = Clock::now();
                ok &= comm.GetMapFromHard(kStationEngine);
                comm.GetMapBuffer(kStationEngine, map);
                mapReadMs += msSince(t);
            }
            benchmark::DoNotOptimize(bank1);
            benchmark::DoNotOptimize(bank2);
            benchmark::DoNotOptimize(map);
            for (const auto& r : sim->transferLog()) {
                ++transfers;
                // Bulk transfers count in usb_transfers alone; each request is one control
                // transfer.
                if (r.kind == sim::TransferRecord::Kind::Control) {
                    ++requests;
                    pollRequests += isPollRequest(r.request);
                }
            }
            ticks += double(comm.GetTicksProcessed() - ticks0);
            for (const auto& c : sim->commands(kStationEngine)) {
                selectCommands += c[0] == NFH_SET_SYSTEM_MAP_NUMBER;
                // A confirmed selection ends with three of these commands, so each adds a third:
                // 33 of them make 11 selections.
                selections += (c[0] == NFH_SET_SYSTEM_MAP_END) / 3.0;
            }
        }
        if (!ok)
            state.SkipWithError("a read or map selection failed");
        const double n = double(state.iterations());
        state.counters["usb_transfers"] = transfers / n;
        state.counters["requests"] = requests / n;
        state.counters["poll_requests"] = pollRequests / n;
        state.counters["poll_ticks"] = ticks / n;
        state.counters["select_commands"] = selectCommands / n;
        state.counters["banks_ms"] = banksMs / n;
        state.counters["map_select_ms"] = selectMs / n;
        state.counters["map_read_ms"] = mapReadMs / n;
        state.counters["selections"] = selections / n;
        // Built from the selections the station was seen to receive, not from the number of slots
        // asked for.
        state.counters["floor_ms"] = selections / n * linkfloors::kSelectionMs;
    }
    // The link was destroyed with the block above, and the loop is a local, so its pointer is
    // withdrawn before it goes.
    platform::setMainLoop(nullptr);
}
// Wall time, because time spent waiting on the link would hardly show as CPU time.
BENCHMARK(BM_ReadWholeEngineConfiguration)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
