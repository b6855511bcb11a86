// Register banks, maps, the active map, the active host, the clock and station commands,
// end to end through the link thread and the simulated devices.

#include "test_qxcomm_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Words start at seed * 1000 and fall by 37, so a bank carries both signs: with seed 1, word 0 is
// 1000 and word 28 is -36. The largest seed used here, 30, starts at 30000 and still fits in 16
// signed bits.
sim::Bank1 patternBank1(int seed)
{
    sim::Bank1 b{};
    for (int i = 0; i < kConfiguration1Words; ++i)
        b[i] = static_cast<int16_t>(seed * 1000 - i * 37);
    return b;
}

// Starts below zero and climbs, the opposite of the first bank, so a mix-up of the two banks shows
// at once: for seed 1, word 0 is -500 here and 1000 there.
sim::Bank2 patternBank2(int seed)
{
    sim::Bank2 b{};
    for (int i = 0; i < kConfiguration2Words; ++i)
        b[i] = static_cast<int16_t>(-seed * 500 + i * 11);
    return b;
}

// Bytes count up from seed * 7 and wrap at 256. The seeds used here give maps that differ in every
// byte: seed 3 starts at 21, seed 4 at 28.
sim::Map patternMap(int seed)
{
    sim::Map m{};
    for (int i = 0; i < kMapBytes; ++i)
        m[i] = static_cast<uint8_t>(seed * 7 + i);
    return m;
}

} // namespace

TEST_F(QxcommTest, BanksRoundTrip)
{
    for (int station : {kStationEngine, kStationThrottle}) {
        SCOPED_TRACE(station);
        ASSERT_TRUE(onLine(station));
        // The seed depends on the station, so a bank stored in the wrong station's slot would not
        // match.
        const sim::Bank1 b1 = patternBank1(station + 1);
        const sim::Bank2 b2 = patternBank2(station + 1);
        comm->SendConfiguration1(station, b1.data());
        comm->SendConfiguration2(station, b2.data());
        // The two sends report no result. This read is what waits for the link thread, and the
        // checks below expect both writes to have reached the device by the time it returns.
        ASSERT_TRUE(comm->ReadConfigurations(station));
        sim::Bank1 got1{};
        sim::Bank2 got2{};
        comm->GetConfiguration1(station, got1.data());
        comm->GetConfiguration2(station, got2.data());
        EXPECT_EQ(got1, b1);
        EXPECT_EQ(got2, b2);
        // The device is checked as well as the link's copy; otherwise a link that merely handed
        // back the bank it was given would pass.
        EXPECT_EQ(sim->configuration1(station), b1);
        EXPECT_EQ(sim->configuration2(station), b2);
    }
    // A device-side change shows in the next single-bank read.
    sim->setConfiguration1(kStationEngine, patternBank1(9));
    ASSERT_TRUE(comm->ReadConfiguration1(kStationEngine));
    sim::Bank1 got{};
    comm->GetConfiguration1(kStationEngine, got.data());
    EXPECT_EQ(got, patternBank1(9));
}

TEST_F(QxcommTest, BankHandedInDuringAWriteIsNotLost)
{
    ASSERT_TRUE(onLine(kStationEngine));
    // Many hand-overs in a row: whatever the link thread is doing meanwhile, the last
    // bank handed in is the one that ends up on the device.
    for (int seed = 1; seed <= 30; ++seed)
        comm->SendConfiguration1(kStationEngine, patternBank1(seed).data());
    // The read doubles as the wait for the pending write. How many of the thirty banks were really
    // sent is left open; only the last one must be on the device.
    ASSERT_TRUE(comm->ReadConfiguration1(kStationEngine));
    EXPECT_EQ(sim->configuration1(kStationEngine), patternBank1(30));
}

TEST_F(QxcommTest, ReadsFailAtOnceOffLineAndWhenTheTransferFails)
{
    // The loop has not been pumped yet, so no station is on line and these calls must fail without
    // a transfer to wait for.
    EXPECT_FALSE(comm->ReadConfiguration1(kStationGearbox)) << "not present";
    EXPECT_FALSE(comm->GetMapFromHard(kStationPanel));
    EXPECT_FALSE(comm->ReadConfiguration1(7));
    ASSERT_TRUE(onLine(kStationEngine));
    struct Case {
        uint8_t opcode;
        sim::FaultKind kind;
        std::function<bool()> call;
    };
    const std::vector<Case> cases{
        {COMM_READ_CONFIGURATION_1, sim::FaultKind::RefuseControl, [&] { return comm->ReadConfiguration1(0); }},
        {COMM_READ_CONFIGURATION_2, sim::FaultKind::FailData, [&] { return comm->ReadConfiguration2(0); }},
        {COMM_READ_CONFIGURATION_2, sim::FaultKind::EmptyData, [&] { return comm->ReadConfigurations(0); }},
        {COMM_READ_MAP, sim::FaultKind::ShortData, [&] { return comm->GetMapFromHard(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.opcode));
        skipAhead(2000); // past the reconnect after the last failure
        ASSERT_TRUE(onLine(kStationEngine));
        sim->injectFault(c.opcode, sim::Fault{c.kind, 8, 1});
        const int64_t start = loop.nowMs();
        EXPECT_FALSE(c.call());
        // Staying below the reply wait shows that the failure was reported to the caller, not
        // found out by a timeout.
        EXPECT_LT(loop.nowMs() - start, TQxComm::kReplyWaitMs);
    }
}

TEST_F(QxcommTest, MapRoundTripThroughTheActiveMap)
{
    ASSERT_TRUE(onLine(kStationEngine));
    // SendMap and GetMapFromHard take no map number and work on the station's active map, so map 5
    // has to be selected first.
    ASSERT_TRUE(comm->SetActiveMap(kStationEngine, 5));
    EXPECT_EQ(sim->activeMap(kStationEngine), 5);
    EXPECT_EQ(comm->GetActiveMap(kStationEngine), 5);

    const sim::Map m = patternMap(3);
    // The neighbouring map is kept to show that the write does not spill into it.
    const sim::Map other = sim->map(kStationEngine, 4);
    const int64_t start = loop.nowMs();
    ASSERT_TRUE(comm->SendMap(kStationEngine, m.data()));
    EXPECT_GE(loop.nowMs() - start, 30) << "a map write is never reported sooner";
    EXPECT_EQ(sim->map(kStationEngine, 5), m);
    EXPECT_EQ(sim->map(kStationEngine, 4), other) << "only the active map is written";

    // Changed behind the link's back and with another seed than the map just written, so the read
    // passes only if it really fetches from the device.
    sim->setMap(kStationEngine, 5, patternMap(4));
    ASSERT_TRUE(comm->GetMapFromHard(kStationEngine));
    sim::Map got{};
    comm->GetMapBuffer(kStationEngine, got.data());
    EXPECT_EQ(got, patternMap(4));
}

TEST_F(QxcommTest, ShortMapWriteFailsTheRequestAndTheLinkRecovers)
{
    ASSERT_TRUE(onLine(kStationEngine));
    const sim::Map before = sim->map(kStationEngine, 0);
    sim->injectFault(COMM_WRITE_MAP, sim::Fault{sim::FaultKind::ShortData, 1, 1});
    EXPECT_FALSE(comm->SendMap(kStationEngine, patternMap(1).data()));
    // The cut-off write must leave the old map whole on the device, with no part of the new one in
    // it.
    EXPECT_EQ(sim->map(kStationEngine, 0), before);

    skipAhead(2000);
    ASSERT_TRUE(onLine(kStationEngine));
    // The same map again, now without the fault: the earlier refusal came from the transfer and
    // not from the data, and nothing of it lingers after the reconnect.
    EXPECT_TRUE(comm->SendMap(kStationEngine, patternMap(1).data()));
    EXPECT_EQ(sim->map(kStationEngine, 0), patternMap(1));
}

TEST_F(QxcommTest, ShortBankWriteClosesTheLinkWithoutStoringIt)
{
    ASSERT_TRUE(onLine(kStationEngine));
    const sim::Bank1 before = sim->configuration1(kStationEngine);
    // SendConfiguration1 returns nothing, so a change of the link generation is the only sign that
    // the write failed. It has to be noted before the send, or the loss could already be included
    // in it.
    const uint32_t generation = comm->GetLinkGeneration();
    sim->injectFault(COMM_WRITE_CONFIGURATION_1, sim::Fault{sim::FaultKind::ShortData, 1, 1}); // 159 bytes
    comm->SendConfiguration1(kStationEngine, patternBank1(5).data());
    ASSERT_TRUE(pumpUntil([&] { return comm->GetLinkGeneration() != generation; }));
    EXPECT_EQ(sim->configuration1(kStationEngine), before);
    skipAhead(2000);
    ASSERT_TRUE(onLine(kStationEngine));
    ASSERT_TRUE(comm->ReadConfiguration1(kStationEngine));
    sim::Bank1 got{};
    comm->GetConfiguration1(kStationEngine, got.data());
    // The old bank is still there after the reconnect, so the link has not sent the failed bank
    // again on its own.
    EXPECT_EQ(got, before);
}

TEST_F(QxcommTest, ActiveMapChangesOnlyToValidMaps)
{
    ASSERT_TRUE(onLine(kStationEngine));
    ASSERT_TRUE(onLine(kStationThrottle));
    struct Case {
        int station, map;
        bool accepted;
    };
    // Station 0 takes maps 0 to 19 except 9, and station 2 refuses map 1 but takes map 0.
    // Selecting 0 on station 0 comes after 10, so it is a real change and not a repeat.
    for (const Case c : {Case{0, 20, false}, Case{0, 9, false}, Case{0, -1, false}, Case{2, 1, false},
                         Case{0, 19, true}, Case{0, 10, true}, Case{0, 0, true}, Case{2, 0, true}}) {
        SCOPED_TRACE(std::to_string(c.station) + "/" + std::to_string(c.map));
        const int before = sim->activeMap(c.station);
        EXPECT_EQ(comm->SetActiveMap(c.station, c.map), c.accepted);
        // A refused change must leave the device on the map it had, which is the one from the last
        // accepted case.
        EXPECT_EQ(sim->activeMap(c.station), c.accepted ? c.map : before);
    }
    // Commands still queued after the confirmation select nothing, least of all map 9.
    ASSERT_TRUE(comm->SetActiveMap(kStationEngine, 3));
    // SetActiveMap returns once the new map is confirmed, with commands possibly still queued;
    // this gives them time to arrive before the log is checked.
    pumpFor(600);
    EXPECT_EQ(sim->activeMap(kStationEngine), 3);
    for (const auto& command : sim->commands(kStationEngine)) {
        if (command[0] == NFH_SET_SYSTEM_MAP_NUMBER) {
            EXPECT_NE(command[1], 9);
        }
    }
}

TEST_F(QxcommTest, ActiveMapIsSelectedSevenTimesAtLeastThenEndedThreeTimes)
{
    // A station that reports the new map at once still gets the selection seven times,
    // so a station that is slow to take it cannot be left on the old one.
    ASSERT_TRUE(onLine(kStationEngine));
    // The log may already hold commands from before, so only those past this index are counted.
    const size_t before = sim->commands(kStationEngine).size();
    ASSERT_TRUE(comm->SetActiveMap(kStationEngine, 5));
    // The end commands may still be on their way when SetActiveMap returns.
    pumpFor(200);
    const auto all = sim->commands(kStationEngine);
    int selects = 0, ends = 0;
    for (size_t i = before; i < all.size(); ++i) {
        if (all[i][0] == NFH_SET_SYSTEM_MAP_NUMBER) {
            EXPECT_EQ(all[i][1], 5);
            EXPECT_EQ(ends, 0) << "every selection comes before the end";
            ++selects;
        }
        ends += all[i][0] == NFH_SET_SYSTEM_MAP_END;
    }
    // Seven is a lower bound for the selections, while the number of ends is exact.
    EXPECT_GE(selects, 7);
    EXPECT_EQ(ends, 3);
}

TEST_F(QxcommTest, ActiveMapChangeRunningRefusesASecondOne)
{
    ASSERT_TRUE(onLine(kStationEngine));
    sim->clearCommands(kStationEngine);
    // Starts as true so that the false expected below also proves that the posted call ran.
    bool nested = true;
    loop.post([&] { nested = comm->SetActiveMap(kStationEngine, 4); }); // inside the first one's wait
    EXPECT_TRUE(comm->SetActiveMap(kStationEngine, 6));
    EXPECT_FALSE(nested);
    EXPECT_EQ(sim->activeMap(kStationEngine), 6);
    for (const auto& command : sim->commands(kStationEngine)) {
        if (command[0] == NFH_SET_SYSTEM_MAP_NUMBER) {
            EXPECT_EQ(command[1], 6) << "the refused change sent nothing";
        }
    }
    // Afterwards a new change may start.
    EXPECT_TRUE(comm->SetActiveMap(kStationEngine, 4));
    EXPECT_EQ(sim->activeMap(kStationEngine), 4);
}

TEST_F(QxcommTest, ActiveHostClaim)
{
    ASSERT_TRUE(onLine(kStationEngine));
    sim->setOtherHost(kStationEngine, true);
    ASSERT_TRUE(pumpUntil([&] { return comm->GetActiveHost(kStationEngine) == HOST_OTHER; }));
    sim->clearCommands(kStationEngine);
    EXPECT_FALSE(comm->SetActiveHost(kStationEngine));
    EXPECT_FALSE(comm->KeepActiveHost(kStationEngine));
    // Time for a wrongly queued claim to reach the station; without it the zero count would prove
    // nothing.
    pumpFor(200);
    EXPECT_EQ(commandsWithCode(kStationEngine, NFH_SET_ACTIVE_HOST), 0) << "never claimed from another host";

    sim->setOtherHost(kStationEngine, false);
    // The calls decide by the host the link last polled, so the release has to show there before a
    // claim can succeed.
    ASSERT_TRUE(pumpUntil([&] { return comm->GetActiveHost(kStationEngine) != HOST_OTHER; }));
    bool nested = true;
    loop.post([&] { nested = comm->SetActiveHost(kStationEngine); });
    EXPECT_TRUE(comm->SetActiveHost(kStationEngine));
    EXPECT_FALSE(nested) << "a claim inside a running claim is refused";
    EXPECT_EQ(sim->activeHost(kStationEngine), HOST_VELKORAN_TUNNING_TOOL);
    EXPECT_EQ(comm->GetActiveHost(kStationEngine), HOST_VELKORAN_TUNNING_TOOL);

    // Held already: true at once; the keep-alive still sends the claim.
    sim->clearCommands(kStationEngine);
    EXPECT_TRUE(comm->SetActiveHost(kStationEngine));
    EXPECT_TRUE(comm->KeepActiveHost(kStationEngine));
    // One claim from two calls: SetActiveHost sends nothing when the host is already held, so the
    // one that arrives is the keep-alive's.
    ASSERT_TRUE(pumpUntil([&] { return commandsWithCode(kStationEngine, NFH_SET_ACTIVE_HOST) == 1; }));
    const auto sent = sim->commands(kStationEngine).back();
    EXPECT_EQ(sent, (StationCommand{NFH_SET_ACTIVE_HOST, HOST_VELKORAN_TUNNING_TOOL, 0, 0, 0, 0, 0, 0}));

    // A station too old for host bits counts as held by this program.
    sim->setOtherHost(kStationThrottle, true);
    sim->setFirmwareVersion(kStationThrottle, 0x793);
    // Waits until the link has polled the old firmware word, since the link goes by that word when
    // it judges the host bits.
    ASSERT_TRUE(var2Shows(kStationThrottle, kVar2Firmware, 0x793));
    EXPECT_TRUE(comm->SetActiveHost(kStationThrottle));
}

// Another host holds the throttle module; its firmware word decides whether the host bits
// count.  The word is signed: below 0x794 (negative included) the station has none and
// counts as this program's, which then keeps claiming it.
TEST_F(QxcommTest, ActiveHostBitsCountFromFirmware0x794ReadSigned)
{
    // 0x793 and 0x794 sit on either side of the limit. 0x8000 and 0xFFFF read as -32768 and -1, so
    // they fall below it; taken as unsigned they would lie above it and give the other host.
    const struct {
        uint16_t firmware;
        int host;
        bool claim;
    } cases[] = {{0x0793, HOST_VELKORAN_TUNNING_TOOL, true},
                 {0x0794, HOST_OTHER, false},
                 {0x8000, HOST_VELKORAN_TUNNING_TOOL, true},
                 {0xFFFF, HOST_VELKORAN_TUNNING_TOOL, true}};
    const int k = kStationThrottle;
    ASSERT_TRUE(onLine(k));
    sim->setOtherHost(k, true);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "firmware 0x" << c.firmware);
        sim->setFirmwareVersion(k, c.firmware);
        ASSERT_TRUE(var2Shows(k, kVar2Firmware, c.firmware));
        EXPECT_EQ(comm->GetActiveHost(k), c.host);
        // Clears the claims of the case before, so that the counts below belong to this firmware
        // alone.
        sim->clearCommands(k);
        EXPECT_EQ(comm->SetActiveHost(k), c.claim);
        EXPECT_EQ(comm->KeepActiveHost(k), c.claim);
        if (c.claim) {
            // Both calls return true but one claim is awaited: the station already counts as held,
            // so only KeepActiveHost sends.
            EXPECT_TRUE(pumpUntil([&] { return commandsWithCode(k, NFH_SET_ACTIVE_HOST) == 1; }));
        } else {
            pumpFor(200);
            EXPECT_EQ(commandsWithCode(k, NFH_SET_ACTIVE_HOST), 0);
        }
    }
}

TEST_F(QxcommTest, ClockReadAndSetWithItsGates)
{
    sim->setClock(1700000000u);
    ASSERT_TRUE(onLine(kStationEngine));
    // SetTime is checked on the simulator's clock, while this value has to come up through the
    // link's own polling.
    ASSERT_TRUE(pumpUntil([&] { return comm->GetTime() == 1700000000u; }));
    comm->SetTime(1800000000u);
    ASSERT_TRUE(pumpUntil([&] { return sim->clock() == 1800000000u; }));

    struct Case {
        uint32_t version;
        uint16_t platform;
    };
    // The interface's boot loader and platforms 63 and 64 take no clock write; the first case has
    // a platform other than those two, so there the version alone must stop it.
    for (const Case c : {Case{kInterfaceBootVersion, 43}, Case{0x300, 63}, Case{0x300, 64}}) {
        SCOPED_TRACE(c.platform);
        sim->setInterfaceVersion(c.version);
        sim->setInterfacePlatform(c.platform);
        // The gates go by the version and platform the link has polled, so SetTime must wait until
        // both are known; for the boot loader only the version is awaited.
        ASSERT_TRUE(pumpUntil([&] {
            return comm->GetQxConnectVersion() == int(c.version) &&
                   (c.version == kInterfaceBootVersion || comm->GetPlatformNumber() == c.platform);
        }));
        // The accepted SetTime above has left a clock write in the log, which would spoil the zero
        // count.
        sim->clearTransferLog();
        comm->SetTime(1900000000u);
        pumpFor(200);
        EXPECT_EQ(sim->requestCount(COMM_WRITE_TIME), 0);
    }
}

TEST_F(QxcommTest, StationCommandsReachTheStationAndTheAccessCodeStaysOutOfTraces)
{
    std::vector<std::string> trace;
    std::mutex traceMutex;
    comm->SetTrace([&](const std::string& line) {
        std::lock_guard lock(traceMutex);
        trace.push_back(line);
    });
    ASSERT_TRUE(onLine(kStationEngine));
    sim->clearCommands(kStationEngine);
    // The code goes out high byte first: 7777 is 0x1E * 256 + 0x61, which would read "1E 61" in a
    // trace.
    comm->SendNew(kStationEngine, makeAccessCodeCommand(0x1E61)); // 7777
    comm->SendFixedAdvance(kStationEngine, 12);
    comm->SendCmpSelect(kStationEngine, 2);
    comm->SendNew(kStationUsb, makeDataloggerCommand(true)); // not a station: nothing
    // Three of the four commands sent: the one for the interface must not turn up at the station.
    ASSERT_TRUE(pumpUntil([&] { return sim->commands(kStationEngine).size() == 3; }));
    const auto sent = sim->commands(kStationEngine);
    EXPECT_EQ(sent[0], (StationCommand{NFH_ACCESS_CODE, 0x1E, 0x61, 0, 0, 0, 0, 0}));
    EXPECT_EQ(sent[1], (StationCommand{NFH_FIXED_ADVANCE, 12, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(sent[2], (StationCommand{NFH_CMP_SELECT, 2, 0, 0, 0, 0, 0, 0}));

    std::lock_guard lock(traceMutex);
    bool sawAccessCode = false;
    for (const std::string& line : trace) {
        EXPECT_EQ(line.find("1E 61"), std::string::npos) << line;
        // Without this check an empty trace would pass as well. The command has to be traced, with
        // its code byte in the clear and the digits masked.
        sawAccessCode |= line.find("15 ** **") != std::string::npos;
    }
    EXPECT_TRUE(sawAccessCode);
}

TEST_F(QxcommTest, StationCommandBuildersFollowTheCatalogue)
{
    struct Case {
        StationCommand built, expected;
    };
    for (const Case& c : {
             // Values wider than a byte go high byte first, as 1234 = 0x04D2 gives 0x04, 0xD2, and
             // unused bytes are zero.
             Case{makeAccessCodeCommand(1234), {NFH_ACCESS_CODE, 0x04, 0xD2, 0, 0, 0, 0, 0}},
             Case{makeDataloggerCommand(false), {NFH_DATALOGGER, 0, 0, 0, 0, 0, 0, 0}},
             Case{makeStartCommand(150), {NFH_START, 150, 0, 0, 0, 0, 0, 0}},
             Case{makeFixedAdvanceCommand(kFixedAdvanceRelease), {NFH_FIXED_ADVANCE, 128, 0, 0, 0, 0, 0, 0}},
             Case{makeSetActiveHostCommand(), {NFH_SET_ACTIVE_HOST, 2, 0, 0, 0, 0, 0, 0}},
             Case{makeSetSystemMapNumberCommand(7), {NFH_SET_SYSTEM_MAP_NUMBER, 7, 0, 0, 0, 0, 0, 0}},
         })
        EXPECT_EQ(c.built, c.expected);
    // All seven bytes after the command code are masked, the zero ones too, and not just the two
    // that carry the access code. Other commands are written out in full, as the start command
    // below with 25 as 19 in hex.
    EXPECT_EQ(FormatStationCommand(makeAccessCodeCommand(1234).data()), "15 ** ** ** ** ** ** **");
    EXPECT_EQ(FormatStationCommand(makeStartCommand(25).data()), "A5 19 00 00 00 00 00 00");
}
