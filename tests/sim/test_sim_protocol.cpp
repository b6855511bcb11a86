// The simulator against the layouts the host expects, and write-then-read of what it stores.

#include <functional>

#include "SimHost.h"

namespace {

// The tests talk to the simulator in two ways: requests go through the protocol as a host sends
// them, while `sim` sets up conditions and shows the stored state directly. Comparing the two
// catches an error that a write and a read would otherwise make alike. SetUp opens the connection,
// and every test starts from its own fixture.
class SimProtocol : public ::testing::Test, public SimHost {
protected:
    void SetUp() override { ASSERT_TRUE(open()); }
};

TEST_F(SimProtocol, EveryReadRequestReturnsTheLayoutTheHostExpects)
{
    // A known serial number with different halves shows a swap: the second block carries 0xCDEF as
    // its low word and 0x00AB as its high word.
    sim->setSerialNumber(0, 0x00ABCDEF);
    struct Case {
        const char* name;
        uint8_t opcode;
        int bytes;
        std::function<void(const std::vector<uint8_t>&)> check;
    };
    const Case cases[] = {
        {"stats", COMM_READ_QXCONNECT_STATS, kStatsBytes,
         [](const auto& d) {
             EXPECT_EQ(getLe32(d.data()), 0x300u);
             const int32_t presence[4] = {1, 0, 1, 0};
             // The four presence words follow the first word, 4 bytes each, so entry 2 is at byte
             // 12.
             for (int k = 0; k < 4; ++k)
                 EXPECT_EQ(int32_t(getLe32(d.data() + 4 + 4 * k)), presence[k]) << k;
         }},
        {"info", COMM_READ_QXCONNECT_INFO, kInfoBytes,
         [](const auto& d) {
             EXPECT_GE(getLe16(d.data()), 280);
             EXPECT_EQ(getLe16(d.data() + 2), 43);
             EXPECT_NE(getLe32(d.data() + 4), 0u);
         }},
        {"register status", COMM_READ_REGISTER_STATUS, kRegisterStatusBytes,
         [](const auto& d) {
             EXPECT_EQ(getLe32(d.data() + 8), 4096u);
             // Equal write and read positions mean an empty ring.
             EXPECT_EQ(getLe32(d.data() + 12), getLe32(d.data() + 16));
         }},
        {"system vars", COMM_READ_SYSTEM_VARS, kSystemVarsBytes,
         [](const auto& d) {
             EXPECT_FALSE(isBootAnswer(d.data()));
             // Bit 0 of the status word is the lock and bits 1 to 5 are the active map, wide
             // enough for slots 0 to 19.
             EXPECT_EQ((word(d, kVarStatus) >> 1) & 0x1F, 0);
             EXPECT_EQ(word(d, kVarStatus) & 1, 0);
         }},
        {"system vars 2", COMM_READ_SYSTEM_VARS_2, kSystemVars2Bytes,
         [](const auto& d) {
             EXPECT_EQ(word(d, kVar2Firmware), 0x820);  // 20 map slots, lock state, host bits
             EXPECT_EQ(word(d, kVar2ModelId), 48);
             EXPECT_EQ(word(d, kVar2SerialLow) + 65536u * word(d, kVar2SerialHigh), 0x00ABCDEFu);
             EXPECT_EQ(word(d, kVar2LockWord) & 0xF, 0);
         }},
        {"first bank", COMM_READ_CONFIGURATION_1, kConfiguration1Bytes,
         [](const auto& d) { EXPECT_EQ(word(d, 34), 48); }},
        {"second bank", COMM_READ_CONFIGURATION_2, kConfiguration2Bytes, [](const auto&) {}},
        {"map", COMM_READ_MAP, kMapBytes, [](const auto& d) { EXPECT_EQ(d[17], 17); }},
        {"clock", COMM_READ_TIME, kClockBytes,
         [](const auto& d) { EXPECT_GT(getLe32(d.data()), 1700000000u); }},
        {"big block", COMM_READ_BIG_BLOCK, kBigBlockBytes, [](const auto&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = read(c.opcode, c.bytes);
        ASSERT_FALSE(d.empty());
        c.check(d);
        // The reply ends where the host expects it: nothing more is waiting.
        uint8_t extra[8];
        // A negative result means that nothing came before the short timeout. Bytes left over here
        // would be taken for the start of the next reply.
        EXPECT_LT(dev->bulkRead(dev->bulkInEndpoint(), extra, sizeof extra, 10), 0);
    }
    // The throttle module answers on its own opcodes.
    auto etc = read(COMM_READ_SYSTEM_VARS_2 + kStationThrottle, kSystemVars2Bytes);
    // The station number is added to the engine's opcode to address another station.
    ASSERT_FALSE(etc.empty());
    EXPECT_EQ(word(etc, kVar2ModelId), 44);
    EXPECT_EQ(word(etc, kVar2Firmware), 0x125);
}

TEST_F(SimProtocol, WhatTheHostWritesIsReadBack)
{
    for (int k : {kStationEngine, kStationThrottle}) {
        SCOPED_TRACE(k);
        std::vector<uint8_t> b1(kConfiguration1Bytes), b2(kConfiguration2Bytes), map(kMapBytes);
        // The bank patterns depend on the station, and one rises while the other falls, so data
        // stored under the wrong station or in the wrong bank does not compare equal.
        for (size_t i = 0; i < b1.size(); ++i) b1[i] = uint8_t(0x40 + i + k);
        for (size_t i = 0; i < b2.size(); ++i) b2[i] = uint8_t(0x90 - i - k);
        for (size_t i = 0; i < map.size(); ++i) map[i] = uint8_t(255 - i);

        EXPECT_EQ(write(uint8_t(COMM_WRITE_CONFIGURATION_1 + k), b1), kConfiguration1Bytes);
        EXPECT_EQ(write(uint8_t(COMM_WRITE_CONFIGURATION_2 + k), b2), kConfiguration2Bytes);
        EXPECT_EQ(write(uint8_t(COMM_WRITE_MAP + k), map, true), kMapBytes);

        EXPECT_EQ(read(uint8_t(COMM_READ_CONFIGURATION_1 + k), kConfiguration1Bytes), b1);
        EXPECT_EQ(read(uint8_t(COMM_READ_CONFIGURATION_2 + k), kConfiguration2Bytes), b2);
        EXPECT_EQ(read(uint8_t(COMM_READ_MAP + k), kMapBytes), map);
        // Registers are little-endian words: for k = 0, bytes 2 and 3 are 0x42 and 0x43, so
        // register 1 is 0x4342.
        EXPECT_EQ(sim->configuration1(k)[1], int16_t(getLe16(b1.data() + 2)));
    }

    std::vector<uint8_t> clock(4);
    putLe32(clock.data(), 1234567890u);
    // With a running clock the value read back could already be later than the one written.
    sim->freezeClock(true);
    EXPECT_EQ(write(COMM_WRITE_TIME, clock, false, 4), 4);
    EXPECT_EQ(read(COMM_READ_TIME, 4), clock);

    std::vector<uint8_t> big(kBigBlockBytes);
    // The factor 7 is odd, so 256 bytes in a row all differ and a block shifted by a few bytes is
    // noticed; byte 37 holds 259 - 256 = 3.
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7);
    EXPECT_EQ(write(COMM_WRITE_BIG_BLOCK, big, true), kBigBlockBytes);
    EXPECT_EQ(read(COMM_READ_BIG_BLOCK, kBigBlockBytes), big);
}

TEST_F(SimProtocol, ActiveMapSelectsTheSlotThatIsReadAndWritten)
{
    std::vector<uint8_t> map(kMapBytes, 0x33);
    ASSERT_TRUE(command(0, {NFH_SET_SYSTEM_MAP_NUMBER, 14}));
    auto vars = read(COMM_READ_SYSTEM_VARS, kSystemVarsBytes);
    // Slot 14 appears as 28 in the status word, one bit up from the lock bit.
    EXPECT_EQ((word(vars, kVarStatus) >> 1) & 0x1F, 14);
    EXPECT_EQ(write(COMM_WRITE_MAP, map, true), kMapBytes);
    sim::Map filled;
    filled.fill(0x33);
    EXPECT_EQ(sim->map(0, 14), filled);
    // The slot next to it shows that the write went to the selected one alone.
    EXPECT_NE(sim->map(0, 13)[0], 0x33);

    // A map the firmware does not have leaves the selection alone.
    ASSERT_TRUE(command(0, {NFH_SET_SYSTEM_MAP_NUMBER, 20}));
    // Slots count from 0, so 20 is the first number past the end. The command itself still
    // succeeds, and only the unchanged selection shows that it had no effect.
    EXPECT_EQ(sim->activeMap(0), 14);
    ASSERT_TRUE(command(kStationThrottle, {NFH_SET_SYSTEM_MAP_NUMBER, 1}));
    EXPECT_EQ(sim->activeMap(kStationThrottle), 0);
    // Older engine firmware has only nine slots.
    sim->setFirmwareVersion(0, 0x819);
    EXPECT_EQ(sim->mapCount(0), 9);
}

TEST_F(SimProtocol, LockedStationRefusesWritesUntilItsKeyArrives)
{
    sim->lock(0, 1234, 2);
    // Reading works while the station is locked; only writes are held back.
    auto bank = read(COMM_READ_CONFIGURATION_1, kConfiguration1Bytes);
    auto vars = read(COMM_READ_SYSTEM_VARS, kSystemVarsBytes);
    auto vars2 = read(COMM_READ_SYSTEM_VARS_2, kSystemVars2Bytes);
    EXPECT_EQ(word(vars, kVarStatus) & 1, 1);
    EXPECT_EQ(word(vars2, kVar2LockWord) & 0xF, 2);

    std::vector<uint8_t> changed = bank;
    changed[0] ^= 0xFF;
    // The result of the write is not checked, because the refusal is judged by what is read back.
    write(COMM_WRITE_CONFIGURATION_1, changed);
    EXPECT_EQ(read(COMM_READ_CONFIGURATION_1, kConfiguration1Bytes), bank);
    // Nor a map: the active one keeps its cells.
    const sim::Map before = sim->map(0, sim->activeMap(0));
    // The fill is the inverse of cell 0, so at least that cell would change if the write were
    // taken.
    write(COMM_WRITE_MAP, std::vector<uint8_t>(kMapBytes, uint8_t(before[0] ^ 0xFF)), true);
    EXPECT_EQ(sim->map(0, sim->activeMap(0)), before);

    const uint16_t key = 1234;
    command(0, {NFH_ACCESS_CODE, 0x99, 0x99});  // wrong key
    EXPECT_TRUE(sim->locked(0));
    // 1234 is 0x04D2, sent as 0x04 and then 0xD2.
    command(0, {NFH_ACCESS_CODE, uint8_t(key >> 8), uint8_t(key)});
    EXPECT_FALSE(sim->locked(0));
    vars2 = read(COMM_READ_SYSTEM_VARS_2, kSystemVars2Bytes);
    EXPECT_EQ(word(vars2, kVar2LockWord) & 0xF, 0);
    // The same bytes that were refused above are now stored, which shows that the lock alone held
    // them back.
    write(COMM_WRITE_CONFIGURATION_1, changed);
    EXPECT_EQ(read(COMM_READ_CONFIGURATION_1, kConfiguration1Bytes), changed);

    // Code 0 (what the host sends first when it re-sends its codes) is no code: the unit
    // stays open; a wrong key locks it again.
    command(0, {NFH_ACCESS_CODE, 0, 0});
    EXPECT_FALSE(sim->locked(0));
    command(0, {NFH_ACCESS_CODE, 0x99, 0x99});
    EXPECT_TRUE(sim->locked(0));
}

TEST_F(SimProtocol, ActiveHostClaimUnlessAnotherHostHoldsTheStation)
{
    // Bits 4 to 7 of the lock word: 0 when no host is active, 2 after this host's claim, 1 while
    // another host holds the station. Each call reads the block afresh.
    auto host = [&] { return (word(read(COMM_READ_SYSTEM_VARS_2, kSystemVars2Bytes), kVar2LockWord) >> 4) & 0xF; };
    EXPECT_EQ(host(), 0);
    command(0, {NFH_SET_ACTIVE_HOST, HOST_VELKORAN_TUNNING_TOOL});
    EXPECT_EQ(host(), 2);
    sim->setOtherHost(0, true);
    command(0, {NFH_SET_ACTIVE_HOST, HOST_VELKORAN_TUNNING_TOOL});
    EXPECT_EQ(host(), 1);
    sim->setOtherHost(0, false);
    // The claim made before the other host came is gone too, so the host has to claim again.
    EXPECT_EQ(host(), 0) << "the claim refused while the other host held the unit left nothing";
    command(0, {NFH_SET_ACTIVE_HOST, HOST_VELKORAN_TUNNING_TOOL});
    EXPECT_EQ(host(), 2);
}

TEST_F(SimProtocol, SerialNumberQueryIsAnsweredByOneBootAnswer)
{
    sim->setSerialNumber(0, 0x01020304);
    // The query's answer takes the place of the next system vars reply and is given once; the read
    // after that is an ordinary one again.
    command(0, {NFH_GET_SERIAL_NUMBER});
    auto first = read(COMM_READ_SYSTEM_VARS, kSystemVarsBytes);
    ASSERT_TRUE(isBootAnswer(first.data()));
    // The serial number is big-endian here, unlike the little-endian words of the ordinary blocks.
    EXPECT_EQ(getBe32(first.data() + 8), 0x01020304u);
    auto second = read(COMM_READ_SYSTEM_VARS, kSystemVarsBytes);
    EXPECT_FALSE(isBootAnswer(second.data()));
}

TEST_F(SimProtocol, RefusedRegisterKeepsItsValueAndUnstableReadsNeverRepeat)
{
    const sim::Bank1 before = sim->configuration1(0);
    // Register 5 of the first bank is refused while the rest of the same write goes through; its
    // neighbour, register 4, proves that with 0x1111, two bytes of 0x11.
    sim->refuseRegister(0, 1, 5);
    std::vector<uint8_t> b1(kConfiguration1Bytes, 0x11);
    write(COMM_WRITE_CONFIGURATION_1, b1);
    const sim::Bank1 after = sim->configuration1(0);
    EXPECT_EQ(after[5], before[5]);
    EXPECT_EQ(after[4], 0x1111);

    sim->setUnstableReads(0, sim::Block::Map);
    auto a = read(COMM_READ_MAP, kMapBytes), b = read(COMM_READ_MAP, kMapBytes);
    // Nothing is written between the two reads, so the difference comes from the simulated
    // instability alone.
    EXPECT_NE(a, b);
    sim->setUnstableReads(0, sim::Block::Map, false);
    EXPECT_EQ(read(COMM_READ_MAP, kMapBytes), read(COMM_READ_MAP, kMapBytes));
}

TEST_F(SimProtocol, FactoryResetNeedsItsGuardBytes)
{
    std::vector<uint8_t> b1(kConfiguration1Bytes, 0x22);
    write(COMM_WRITE_CONFIGURATION_1, b1);
    // The wrong guard bytes leave the written pattern 0x2222 in place.
    command(0, {NFH_FACTORY_RESET, 1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(sim->configuration1(0)[0], 0x2222);
    command(0, makeFactoryResetCommand());
    EXPECT_NE(sim->configuration1(0)[0], 0x2222);
    // The pattern had overwritten the model number in register 34 as well; the reset brings back
    // 48.
    EXPECT_EQ(sim->configuration1(0)[34], 48);
    // The command log keeps both resets, the ignored one included.
    EXPECT_EQ(sim->commands(0).size(), 2u);
}

TEST_F(SimProtocol, DatalogRingRecordsReadsAndErases)
{
    for (uint8_t i = 1; i <= 3; ++i) {
        sim::DatalogRecord r{};
        r[0] = i;
        sim->appendDatalogRecord(r);
    }
    auto status = read(COMM_READ_REGISTER_STATUS, kRegisterStatusBytes);
    // Write position minus read position is the number of records waiting; the ring has not
    // wrapped, so a plain difference is enough.
    EXPECT_EQ(getLe32(status.data() + 12) - getLe32(status.data() + 16), 3u);

    // A placeholder arrives alone and does not consume a record.
    sim->setDatalogPlaceholderReads(1);
    ASSERT_TRUE(request(COMM_READ_REGISTERS, 3 * 16, 3));
    uint8_t buf[48];
    // The placeholder is a 16-byte transfer of its own, so this one request for three records
    // takes two bulk reads: 16 bytes, then the 48 asked for.
    EXPECT_EQ(dev->bulkRead(dev->bulkInEndpoint(), buf, 48, 100), 16);
    EXPECT_EQ(getLe16(buf + 2), kDatalogPlaceholderMark);
    EXPECT_EQ(dev->bulkRead(dev->bulkInEndpoint(), buf, 48, 100), 48);
    EXPECT_EQ(buf[0], 1);
    // Records are 16 bytes long, so byte 32 is the first byte of the third.
    EXPECT_EQ(buf[32], 3);
    EXPECT_EQ(sim->datalogWaiting(), 0u);

    // The datalogger command starts recording: the first interface poll finds a sample.
    command(0, {NFH_DATALOGGER, 1});
    auto vars = read(COMM_READ_SYSTEM_VARS, kSystemVarsBytes);
    EXPECT_TRUE(word(vars, kVarStatus) & kStatusDataloggerBit);
    // Only the poll matters here, as it is what brings in a sample; the reply is dropped.
    read(COMM_READ_QXCONNECT_STATS, kStatsBytes);
    EXPECT_GT(sim->datalogWaiting(), 0u);
    // Recording ends before the erase, so no new sample can spoil the count of zero.
    command(0, {NFH_DATALOGGER, 0});

    EXPECT_TRUE(request(COMM_ERASE_REGISTERS));
    EXPECT_EQ(sim->datalogWaiting(), 0u);
    EXPECT_EQ(sim->eraseRequests(), 1);
}

TEST_F(SimProtocol, WrappedDatalogRingIsReadAcrossItsEnd)
{
    sim->setDatalogCapacity(1000);
    // The write position is 10 and the read position 990, so 10 + 1000 - 990 = 20 records wait:
    // 990 to 999, then 0 to 9.
    sim->setDatalogPositions(10, 990);
    auto status = read(COMM_READ_REGISTER_STATUS, kRegisterStatusBytes);
    EXPECT_EQ(getLe32(status.data() + 8), 1000u);
    EXPECT_EQ(getLe32(status.data() + 12), 10u);
    EXPECT_EQ(getLe32(status.data() + 16), 990u);
    EXPECT_EQ(sim->datalogWaiting(), 20u);
    EXPECT_EQ(read(COMM_READ_REGISTERS, 20 * 16, 20 * 16, 20).size(), 20u * 16);
    EXPECT_EQ(sim->datalogWaiting(), 0u);
    sim->setDatalogCapacity(4096);
}

TEST_F(SimProtocol, FaultCanSkipItsFirstOccurrences)
{
    // The last value lets two requests pass, so the third is refused and reads as empty. The
    // fourth succeeds because the fault is used up by then.
    sim->injectFault(COMM_READ_TIME, {sim::FaultKind::RefuseControl, 1, 1, 2});
    EXPECT_EQ(read(COMM_READ_TIME, kClockBytes).size(), size_t(kClockBytes));
    EXPECT_EQ(read(COMM_READ_TIME, kClockBytes).size(), size_t(kClockBytes));
    EXPECT_TRUE(read(COMM_READ_TIME, kClockBytes).empty());
    EXPECT_EQ(read(COMM_READ_TIME, kClockBytes).size(), size_t(kClockBytes));
}

} // namespace

namespace {

TEST_F(SimProtocol, LiveEngineIdlesUntilStopped)
{
    sim->setLiveEngine(true);
    // Word 8 is taken as signed and read anew on every call, so each check sees the engine as it
    // is at that moment.
    auto rpm = [&] { return int16_t(word(read(COMM_READ_SYSTEM_VARS, kSystemVarsBytes), 8)); };
    EXPECT_NEAR(rpm(), 850, 30);
    auto vars2 = read(COMM_READ_SYSTEM_VARS_2, kSystemVars2Bytes);
    EXPECT_NEAR(word(vars2, 30), 13800, 60);
    command(0, {NFH_STOP});
    EXPECT_EQ(rpm(), 0);
    command(0, {NFH_START, 150});
    // A lower bound is enough after the restart, as the speed varies around its idle value of 850.
    EXPECT_GT(rpm(), 800);
}

} // namespace
