#pragma once
// The real link thread against the simulated interface, on a test main loop whose waits
// also sleep for real so the link thread can answer.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "tests/common/TestWatchdog.h"
#include "link/Uqxcomm.h"
#include "platform/MainLoop.h"
#include "protocol/UsbTransport.h"
#include "sim/Simulator.h"
#include "sim/UsbSimulated.h"

// The link with its lock reachable, so a test can hold the link thread at a chosen point.
class ProbeComm : public TQxComm {
public:
    using TQxComm::TQxComm;
    platform::RecursiveLock& lock() { return lockSection; }

    // The caller's half of a firmware-block exchange, as the boot-loader conversation does it.
    void stageBlock(int target, const std::vector<uint8_t>& records)
    {
        std::lock_guard guard(lockSection);
        blockSize = static_cast<int>(records.size());
        std::memcpy(blockData, records.data(), records.size());
        blockTarget = target;
        blockAnswerReady = false;
    }
    bool takeBlockAnswers(std::vector<uint8_t>& answers)
    {
        std::lock_guard guard(lockSection);
        if (!blockAnswerReady)
            return false;
        answers.assign(blockAnswers, blockAnswers + blockSize);
        return true;
    }
};

// A station boot loader that enters on a boot start, answers every command with the
// command itself and hands back to the application on a boot end.
class EchoBootLoader : public sim::StationBootLoader {
public:
    sim::Answer enter() override { return sim::Answer{NFH_BOOT_START, 1, 2, 3, 4, 5, 6, 7}; }
    sim::Answer command(const uint8_t* command, bool& startApplication) override
    {
        startApplication = command[0] == NFH_BOOT_END;
        sim::Answer a{};
        std::memcpy(a.data(), command, a.size());
        return a;
    }
};

class QxcommTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setMainLoop(&loop);
        sim = std::make_shared<sim::Simulator>();
        sim->freezeClock(true);
        startLink();
    }

    void TearDown() override
    {
        comm.reset();
        platform::setMainLoop(nullptr);
    }

    void startLink()
    {
        comm.reset();
        comm = std::make_unique<ProbeComm>(
            false, std::make_unique<usb::UsbDiscovery>(usb::simulatedEnumerator(sim), nullptr));
    }

    // Pumps the main loop (so the link's timer ticks) until `done` holds.
    bool pumpUntil(const std::function<bool()>& done, int ms = 3000)
    {
        return loop.waitWhilePumping(done, ms);
    }
    void pumpFor(int ms) { loop.advance(ms); }
    // Lets `ms` of timer ticks fire without waiting for them, to get past a reconnect
    // countdown; the link thread works through the ticks as fast as it can.
    void skipAhead(int ms)
    {
        loop.setRealTime(false);
        loop.advance(ms);
        loop.setRealTime(true);
    }

    bool onLine(int station) { return pumpUntil([&] { return comm->GetLinkState(station) == 2; }); }

    // A new link on a clock that moves only by stepTick(), its thread started or not.
    void startSteppedLink(bool suspended = false)
    {
        comm.reset();
        loop.setRealTime(false);
        comm = std::make_unique<ProbeComm>(
            suspended, std::make_unique<usb::UsbDiscovery>(usb::simulatedEnumerator(sim), nullptr));
    }
    // Moves the clock one tick on, then waits (without moving it) until the link thread has
    // handled everything due by then: a tick posted behind the clock's comes after it.  So
    // no tick of a stepped link is folded into another.
    bool stepTick()
    {
        const uint64_t before = comm->GetTicksProcessed();
        loop.advance(TQxComm::kTimerIntervalMs);
        return settle(before + 1);
    }
    // `clockTicks`: the ticks handled once those due by now are.
    bool settle(uint64_t clockTicks)
    {
        comm->PostCommand(DCN_TIMERTICK);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (comm->GetTicksProcessed() < clockTicks + 1)
            if (std::chrono::steady_clock::now() > end)
                return false;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    }

    // Until the station's live words show `value` at `index` of the second block.
    bool var2Shows(int station, int index, uint16_t value)
    {
        return pumpUntil([&] { return comm->GetStationSystemVar2(station, index) == value; });
    }

    int commandsWithCode(int station, uint8_t code)
    {
        int n = 0;
        for (const auto& c : sim->commands(station))
            n += c[0] == code;
        return n;
    }

    // First, so it also bounds the members' ends (the link thread's join).
    TestWatchdog watchdog{std::chrono::seconds(240)};
    platform::ManualLoop loop{true};
    std::shared_ptr<sim::Simulator> sim;
    std::unique_ptr<ProbeComm> comm;
};
