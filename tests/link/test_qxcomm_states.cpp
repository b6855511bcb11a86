// Link states across plugging, stations coming and going, boot loaders and losses.

#include "test_qxcomm_fixture.h"

TEST_F(QxcommTest, PlugInUnplugAndReconnect)
{
    ASSERT_TRUE(onLine(kStationEngine));
    ASSERT_TRUE(onLine(kStationThrottle));
    EXPECT_EQ(comm->GetLinkState(kStationPanel), 1);
    EXPECT_EQ(comm->GetLinkState(kStationGearbox), 1);
    EXPECT_EQ(comm->GetLinkState(kStationUsb), 2);
    EXPECT_EQ(comm->GetQxConnectVersion(), static_cast<int>(sim->interfaceVersion() & 0xFFFF));
    EXPECT_TRUE(comm->WaitPollTick());

    sim->unplugInterface();
    ASSERT_TRUE(pumpUntil([&] { return comm->GetLinkState(kStationUsb) == 0; }));
    for (int k = 0; k < kStationCount; ++k)
        EXPECT_EQ(comm->GetLinkState(k), 0) << k;
    EXPECT_TRUE(comm->WaitPollTick()) << "ticks go on while the link is closed";
    EXPECT_EQ(comm->GetStationSystemVar2(kStationEngine, kVar2Firmware), 0);

    const uint32_t generation = comm->GetLinkGeneration();
    sim->plugInterface();
    EXPECT_TRUE(onLine(kStationEngine));
    EXPECT_NE(comm->GetLinkGeneration(), generation);
    EXPECT_TRUE(var2Shows(kStationEngine, kVar2Firmware, sim->systemVar2(0, kVar2Firmware)));
}

TEST_F(QxcommTest, StationLeavingGetsItsSlotResetAndComesBack)
{
    sim->setSerialNumber(kStationThrottle, 0x00120034);
    ASSERT_TRUE(onLine(kStationThrottle));
    ASSERT_TRUE(var2Shows(kStationThrottle, kVar2SerialLow, 0x0034));
    EXPECT_EQ(comm->GetLinkState(kStationPanel), 1);

    sim->unplugStation(kStationThrottle);
    ASSERT_TRUE(pumpUntil([&] { return comm->GetLinkState(kStationThrottle) == 1; }));
    EXPECT_EQ(comm->GetStationSystemVar2(kStationThrottle, kVar2SerialLow), 0);
    EXPECT_EQ(comm->GetActiveMap(kStationThrottle), 0);
    EXPECT_EQ(comm->GetLinkState(kStationEngine), 2) << "the other station stays on line";

    sim->plugStation(kStationPanel);
    sim->plugStation(kStationThrottle);
    EXPECT_TRUE(onLine(kStationPanel));
    EXPECT_TRUE(onLine(kStationThrottle));
    EXPECT_TRUE(var2Shows(kStationThrottle, kVar2SerialLow, 0x0034));
}

TEST_F(QxcommTest, InterfaceInItsBootLoaderShowsNoStation)
{
    sim->setInterfaceVersion(kInterfaceBootVersion);
    ASSERT_TRUE(pumpUntil([&] { return comm->GetLinkState(kStationUsb) == 3; }));
    pumpFor(300);
    for (int k = 0; k < kStationCount; ++k)
        EXPECT_EQ(comm->GetLinkState(k), 1) << k;
    EXPECT_EQ(sim->requestCount(COMM_READ_SYSTEM_VARS), 0);
    EXPECT_EQ(sim->requestCount(COMM_READ_REGISTER_STATUS), 0);
}

// The interface's info (its USB platform among it) exists from firmware 280 on, and in
// its boot loader (27); below 280 nothing is asked and the platform reads 0.
TEST_F(QxcommTest, InterfaceInfoIsAskedOfItsBootLoaderAndFrom280On)
{
    struct Case {
        uint32_t version;
        bool asked;
    };
    for (const Case c : {Case{27, true}, Case{80, false}, Case{279, false}, Case{280, true},
                         Case{0x300, true}}) {
        SCOPED_TRACE(c.version);
        sim->setInterfaceVersion(c.version);
        sim->setInterfacePlatform(43);
        sim->clearTransferLog();
        startLink();
        ASSERT_TRUE(pumpUntil([&] {
            return comm->GetQxConnectVersion() == int(c.version) &&
                   sim->requestCount(COMM_READ_QXCONNECT_STATS) >= 2;
        }));
        EXPECT_EQ(sim->requestCount(COMM_READ_QXCONNECT_INFO) > 0, c.asked);
        EXPECT_EQ(comm->GetPlatformNumber(), c.asked ? 43 : 0);
    }
}

// A station in its boot loader answers with its serial and its check word: the word's
// CRC-32, or all ones in both where the serial was never written.
TEST_F(QxcommTest, StationInItsBootLoaderReadsStateThreeUntilItLeaves)
{
    for (const uint32_t serial : {0x4455u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(serial);
        sim->setSerialNumber(kStationEngine, serial);
        sim->installBootLoader(kStationEngine, std::make_unique<EchoBootLoader>());
        ASSERT_TRUE(onLine(kStationEngine));
        ASSERT_TRUE(var2Shows(kStationEngine, kVar2SerialLow, uint16_t(serial)));

        comm->SendNew(kStationEngine, makeBootStartCommand(NFH_BOOT_START, serial));
        ASSERT_TRUE(pumpUntil([&] { return comm->GetLinkState(kStationEngine) == 3; }));
        EXPECT_EQ(comm->GetStationSystemVar2(kStationEngine, kVar2Firmware), 0) << "second block zeroed";
        EXPECT_EQ(comm->GetActiveMap(kStationEngine), 9);
        EXPECT_EQ(comm->GetActiveHost(kStationEngine), HOST_VELKORAN_TUNNING_TOOL);
        EXPECT_EQ(comm->GetLinkState(kStationThrottle), 2);

        comm->SendNew(kStationEngine, makeBootEndCommand());
        EXPECT_TRUE(onLine(kStationEngine));
        EXPECT_TRUE(var2Shows(kStationEngine, kVar2Firmware, sim->systemVar2(0, kVar2Firmware)));
    }
}

// The link's own clock keeps the reconnect countdown in ticks of the loop's clock: the
// first look 100 ms after the start, then every 1000 ms while nothing is found.
TEST_F(QxcommTest, ReconnectCountdownRunsInTicksOfTheLoopClock)
{
    struct Case {
        int pluggedAfter; // ticks
        int openedAfter;
    };
    const Case cases[] = {{0, 2}, {2, 30}, {29, 30}, {30, 58}};
    for (const Case c : cases) {
        SCOPED_TRACE(c.pluggedAfter);
        sim->unplugInterface();
        startSteppedLink();
        EXPECT_EQ(loop.timerCount(), 0) << "the main loop has no timer of the link's";
        int step = 0;
        for (; step < 70 && comm->GetThreadState() == EDisconnected; ++step) {
            if (step == c.pluggedAfter)
                sim->plugInterface();
            ASSERT_TRUE(stepTick());
        }
        EXPECT_EQ(step, c.openedAfter);
    }
}

// A link created suspended and started long after: the countdown that ran out before the
// start still opens the interface, at once.
TEST_F(QxcommTest, SuspendedLinkStartedLateOpensAtOnce)
{
    startSteppedLink(true);
    loop.advance(1000);
    comm->Start();
    ASSERT_TRUE(settle(0));
    EXPECT_NE(comm->GetThreadState(), EDisconnected);
    loop.setRealTime(true);
    EXPECT_TRUE(onLine(kStationEngine));
}

// A failing live-value read disconnects; an old interface is told to close first.
TEST_F(QxcommTest, LossDisconnectsAndReconnects)
{
    struct Case {
        uint32_t version;
        int closeRequests;
    };
    for (const Case c : {Case{79, 1}, Case{80, 0}, Case{0x300, 0}}) {
        SCOPED_TRACE(c.version);
        sim->setInterfaceVersion(c.version);
        startLink();
        ASSERT_TRUE(onLine(kStationEngine));
        const int before = sim->closeRequests();
        const uint32_t generation = comm->GetLinkGeneration();
        sim->injectFault(COMM_READ_SYSTEM_VARS, sim::Fault{sim::FaultKind::FailData, 1, 1});
        ASSERT_TRUE(pumpUntil([&] { return comm->GetLinkGeneration() != generation; }));
        EXPECT_EQ(sim->closeRequests() - before, c.closeRequests);
        skipAhead(2000);
        EXPECT_TRUE(onLine(kStationEngine)) << "the countdown reopens the link";
    }
}

TEST_F(QxcommTest, DestroyingTheLinkEndsItsThreadWhileConnected)
{
    ASSERT_TRUE(onLine(kStationEngine));
    comm->PostCommand(DCN_GET_STATION_0_MAP);
    comm.reset(); // joins; the sanitizer build checks nothing is left running
    SUCCEED();
}
