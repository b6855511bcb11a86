#pragma once
// The real link thread against the simulated interface, on a test main loop whose waits
// also sleep for real so the link thread can answer.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "link/Uqxcomm.h"
#include "link/UsbTransport.h"
#include "platform/MainLoop.h"
#include "sim/Simulator.h"

// The link with its lock reachable, so a test can hold the link thread at a chosen point.
class ProbeComm : public TQxComm {
public:
    using TQxComm::TQxComm;
    platform::RecursiveLock& lock() { return lockSection; }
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

    bool onLine(int station) { return pumpUntil([&] { return comm->GetLinkState(station) == 2; }); }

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

    platform::ManualLoop loop{true};
    std::shared_ptr<sim::Simulator> sim;
    std::unique_ptr<ProbeComm> comm;
};
