// Faults the control API injects, plugging, the transfer log, the boot-loader hooks and
// concurrent use.

#include <atomic>
#include <thread>

#include "SimHost.h"

namespace {

// Plays the host against the simulated interface: requests and bulk transfers go through `dev`,
// while `sim` changes what the other end does by injecting faults, pulling plugs, installing boot
// loaders or reading back what arrived. A reply takes two steps, an accepted request and then its
// bulk reads, and `gather` keeps the partial count that shows where the second step stopped. SetUp
// opens the interface for each test. After an unplug or a restart into or out of the interface's
// loader the handle is dead, and the test has to call `open()` again before it goes on.
class SimFaults : public ::testing::Test, public SimHost {
protected:
    void SetUp() override { ASSERT_TRUE(open()); }

    // Bytes of a read phase as the host would gather them, stopping at the first failure.
    int gather(uint8_t op, int bytes)
    {
        // A refused request gets its own value, -100, so it cannot be mistaken for a failed bulk
        // read (-1) or an empty reply (0).
        if (!request(op))
            return -100;
        std::vector<uint8_t> buf(static_cast<size_t>(bytes));
        int got = 0;
        while (got < bytes) {
            const int n = dev->bulkRead(dev->bulkInEndpoint(), buf.data() + got,
                                        std::min(128, bytes - got), 100);
            // A failure after some bytes returns the bytes so far, like a short reply; only a
            // failure on the very first read gives -1.
            if (n <= 0)
                return n < 0 ? (got ? got : -1) : got;
            got += n;
        }
        return got;
    }
};

TEST_F(SimFaults, InjectedFaultsOnAChosenRequestAndThenNormalService)
{
    struct Case {
        const char* name;
        sim::Fault fault;
        // The short case loses 16 bytes: the reads add up to kSystemVarsBytes - 16, the next one
        // brings nothing more, and `gather` returns that sum.
        int expected;  // gather() result while the fault applies
    } cases[] = {
        {"refused control", {sim::FaultKind::RefuseControl}, -100},
        {"failing data", {sim::FaultKind::FailData}, -1},
        {"empty data", {sim::FaultKind::EmptyData}, 0},
        {"short data", {sim::FaultKind::ShortData, 16}, kSystemVarsBytes - 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim->injectFault(COMM_READ_SYSTEM_VARS, c.fault);
        // Made while the fault is pending: a different request must neither suffer from it nor use
        // it up, or the next line would see normal service.
        EXPECT_EQ(gather(COMM_READ_SYSTEM_VARS_2, kSystemVars2Bytes), kSystemVars2Bytes);  // other request
        EXPECT_EQ(gather(COMM_READ_SYSTEM_VARS, kSystemVarsBytes), c.expected);
        EXPECT_EQ(gather(COMM_READ_SYSTEM_VARS, kSystemVarsBytes), kSystemVarsBytes);  // count 1
    }

    // With -1 as its last value the fault is not used up by the first request; all three rounds
    // fail, and only clearFaults ends it.
    sim->injectFault(COMM_READ_TIME, {sim::FaultKind::FailData, 1, -1});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(gather(COMM_READ_TIME, 4), -1);
    sim->clearFaults();
    EXPECT_EQ(gather(COMM_READ_TIME, 4), 4);
}

TEST_F(SimFaults, ShortWriteIsNotStored)
{
    const sim::Bank1 before = sim->configuration1(0);
    sim->injectFault(COMM_WRITE_CONFIGURATION_1, {sim::FaultKind::ShortData, 1});
    std::vector<uint8_t> b1(kConfiguration1Bytes, 0x5A);
    // One byte fewer is accepted than sent, and the bank must then equal the copy taken before,
    // with no part of the block stored.
    EXPECT_EQ(write(COMM_WRITE_CONFIGURATION_1, b1), kConfiguration1Bytes - 1);
    EXPECT_EQ(sim->configuration1(0), before);
    EXPECT_EQ(write(COMM_WRITE_CONFIGURATION_1, b1), kConfiguration1Bytes);
    // Both bytes of the word are 0x5A, so the check does not depend on byte order.
    EXPECT_EQ(sim->configuration1(0)[0], 0x5A5A);
}

TEST_F(SimFaults, UnpluggingFailsTheNextTransferUntilReopened)
{
    // Accepted before the plug is pulled, so the failure below belongs to the data phase of a
    // running request.
    ASSERT_TRUE(request(COMM_READ_QXCONNECT_STATS));
    sim->unplugInterface();
    uint8_t buf[20];
    EXPECT_LT(dev->bulkRead(dev->bulkInEndpoint(), buf, 20, 100), 0);
    EXPECT_FALSE(request(COMM_READ_QXCONNECT_STATS));
    // The old handle is set aside, not destroyed, so that it can be tried again once the interface
    // is back.
    auto old = std::move(dev);
    EXPECT_FALSE(open());

    sim->plugInterface();
    dev = std::move(old);
    EXPECT_FALSE(request(COMM_READ_QXCONNECT_STATS)) << "the old handle stays dead";
    ASSERT_TRUE(open());
    EXPECT_FALSE(read(COMM_READ_QXCONNECT_STATS, kStatsBytes).empty());

    // A station that leaves in the middle of a reply: the reply stops, the stats show it
    // absent, and what is still sent to it is taken and dropped (the host sends some
    // commands to every station), reads of it giving zeros.
    ASSERT_TRUE(request(COMM_READ_SYSTEM_VARS_2 + kStationThrottle));
    // Twenty bytes are taken first, so the station leaves with its reply begun but not finished.
    ASSERT_EQ(dev->bulkRead(dev->bulkInEndpoint(), buf, 20, 100), 20);
    sim->unplugStation(kStationThrottle);
    EXPECT_LT(dev->bulkRead(dev->bulkInEndpoint(), buf, 20, 100), 0);
    auto stats = read(COMM_READ_QXCONNECT_STATS, kStatsBytes);
    // The first four bytes come before the station words, then each station has one little-endian
    // 32-bit word: station n is at byte 4 + 4n, 0 for absent and 1 for present.
    EXPECT_EQ(getLe32(stats.data() + 4 + 4 * kStationThrottle), 0u);
    EXPECT_EQ(read(COMM_READ_SYSTEM_VARS_2 + kStationThrottle, kSystemVars2Bytes),
              std::vector<uint8_t>(kSystemVars2Bytes, 0));
    // Emptied first, so that an empty list afterwards proves the command was dropped although its
    // transfer succeeded.
    sim->clearCommands(kStationThrottle);
    EXPECT_TRUE(command(kStationThrottle, {NFH_ACCESS_CODE}));
    EXPECT_TRUE(sim->commands(kStationThrottle).empty());
    sim->plugStation(kStationGearbox);
    stats = read(COMM_READ_QXCONNECT_STATS, kStatsBytes);
    EXPECT_EQ(getLe32(stats.data() + 4 + 4 * kStationGearbox), 1u);
    auto vars2 = read(COMM_READ_SYSTEM_VARS_2 + kStationGearbox, kSystemVars2Bytes);
    EXPECT_EQ(word(vars2, kVar2ModelId), 65);
}

TEST_F(SimFaults, RequestBlockMustMatchItsRequest)
{
    auto block = RequestBlock{COMM_READ_TIME, 0, 0}.bytes();
    EXPECT_LT(dev->controlTransfer(kRequestTypeVendorOut, COMM_READ_QXCONNECT_STATS, 0, 0,
                                   block.data(), 12, 100), 0);
    // Here the request matches, but the block carries a 1 where the transfer passes 0 for both
    // value and index.
    block = RequestBlock{COMM_READ_TIME, 1, 0}.bytes();
    EXPECT_LT(dev->controlTransfer(kRequestTypeVendorOut, COMM_READ_TIME, 0, 0, block.data(), 12, 100), 0);
    EXPECT_FALSE(request(99));

    // The readiness query is the one device-to-host request.
    sim->setNotReadyReplies(1);
    auto ready = RequestBlock{COMM_QXCONNECT_READY, 0, 0}.bytes();
    ASSERT_EQ(dev->controlTransfer(kRequestTypeVendorIn, COMM_QXCONNECT_READY, 0, 0, ready.data(), 12, 100), 12);
    // Non-zero means not ready. The single reply set above is used up here, so the same query then
    // reads 0.
    EXPECT_NE(getLe32(ready.data()), 0u);
    ASSERT_EQ(dev->controlTransfer(kRequestTypeVendorIn, COMM_QXCONNECT_READY, 0, 0, ready.data(), 12, 100), 12);
    EXPECT_EQ(getLe32(ready.data()), 0u);
}

TEST_F(SimFaults, TransferLogShowsEveryTransferInOrder)
{
    sim->clearTransferLog();
    ASSERT_TRUE(command(kStationThrottle, {NFH_ETC_CALIBRATE, 1}));
    const auto log = sim->transferLog();
    // One command is two transfers: the 12-byte request block, then the 8 command bytes. Clearing
    // the log first makes the count exact.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].kind, sim::TransferRecord::Kind::Control);
    EXPECT_EQ(log[0].request, COMM_SEND_NEW + kStationThrottle);
    EXPECT_EQ(log[0].requestType, kRequestTypeVendorOut);
    EXPECT_EQ(log[0].data.size(), 12u);
    EXPECT_EQ(log[1].kind, sim::TransferRecord::Kind::BulkOut);
    EXPECT_EQ(log[1].result, 8);
    EXPECT_EQ(log[1].data[0], NFH_ETC_CALIBRATE);
    EXPECT_EQ(sim->requestCount(COMM_SEND_NEW + kStationThrottle), 1);
    EXPECT_EQ(sim->commands(kStationThrottle).back()[1], 1);
}

// The log keeps the newest transfers once full, oldest first, each with its own bytes
// only, also where it takes the place of a longer one.
TEST_F(SimFaults, TransferLogKeepsTheNewestWhenFull)
{
    constexpr int kKept = 20000;
    sim->clearTransferLog();
    // A 256-byte write goes in first, so that shorter records later replace a longer one.
    write(COMM_WRITE_MAP, std::vector<uint8_t>(256, 1), true);
    const size_t before = sim->transferLog().size();
    ASSERT_GE(before, 2u);
    for (int k = 0; k < kKept; ++k) {
        auto ready = RequestBlock{COMM_QXCONNECT_READY, 0, 0}.bytes();
        // The loop number travels as the request's value and marks each query; 20000 fits in 16
        // bits, so no two are alike.
        ASSERT_EQ(dev->controlTransfer(kRequestTypeVendorIn, COMM_QXCONNECT_READY, uint16_t(k), 0, ready.data(), 12,
                                       100), 12);
    }
    // The write's transfers went first; the last queries took their places.
    const auto log = sim->transferLog();
    ASSERT_EQ(log.size(), size_t(kKept));
    for (int i = 0; i < kKept; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(log[i].kind, sim::TransferRecord::Kind::Control);
        ASSERT_EQ(log[i].value, uint16_t(i));
        // A length or endpoint left over from the replaced bulk write would show here.
        ASSERT_EQ(log[i].data.size(), 12u);
        ASSERT_EQ(log[i].endpoint, 0);
    }
}

// A boot loader that answers each command with the command's bytes 1-7 shifted, and
// starts the application on NFH_BOOT_END.
class EchoLoader : public sim::StationBootLoader {
public:
    sim::Answer enter() override { return {0xB0, 0x07}; }
    sim::Answer command(const uint8_t* c, bool& start) override
    {
        // Setting `start` is what takes the station out of the loader.
        start = c[0] == NFH_BOOT_END;
        sim::Answer a{};
        // For example, the record 0 to 7 is answered with 1 to 7 and then 0xEE.
        for (int i = 0; i < 7; ++i)
            a[size_t(i)] = c[i + 1];
        a[7] = 0xEE;
        return a;
    }
};

TEST_F(SimFaults, StationBootLoaderTakesOverAfterAValidBootStart)
{
    sim->installBootLoader(0, std::make_unique<EchoLoader>());
    const uint32_t serial = 0x0001E240;
    // One off the station's serial: the command must leave the station in its application.
    command(0, makeBootStartCommand(NFH_BOOT_START, serial + 1));  // someone else's serial
    EXPECT_FALSE(sim->inBootLoader(0));
    command(0, makeBootStartCommand(NFH_BOOT_START_2, serial));
    ASSERT_TRUE(sim->inBootLoader(0));

    auto vars = read(COMM_READ_SYSTEM_VARS, kSystemVarsBytes);
    ASSERT_TRUE(isBootAnswer(vars.data()));
    EXPECT_EQ((vars)[0], 0xB0);
    // EchoLoader supplies only the 0xB0, 0x07 start; the serial stands behind its eight bytes,
    // high byte first.
    EXPECT_EQ(getBe32(vars.data() + 8), serial);

    // A firmware block: each 8-byte record answered by the loader, through the interface.
    std::vector<uint8_t> block(16);
    // Counting bytes make two records, 0-7 and 8-15, whose answers start with 1 and 9, so a
    // swapped or skipped record would show.
    for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i);
    const uint32_t n = uint32_t(block.size());
    EXPECT_EQ(write(firmwareBlockSendOpcode(0), block, true, n), 16);
    auto answers = read(firmwareBlockReceiveOpcode(0), 16, n);
    ASSERT_FALSE(answers.empty());
    EXPECT_EQ((answers)[0], 1);
    EXPECT_EQ((answers)[8], 9);
    EXPECT_EQ((answers)[15], 0xEE);

    command(0, makeBootEndCommand());
    EXPECT_FALSE(sim->inBootLoader(0));
    EXPECT_FALSE(isBootAnswer(read(COMM_READ_SYSTEM_VARS, kSystemVarsBytes).data()));
}

class UsbLoader : public sim::InterfaceBootLoader {
public:
    // Accepts only the 64 information bytes the host read and sent back, so entering also shows
    // that they reached the loader.
    bool enter(uint8_t, const uint8_t* info, int length) override { return length == 64 && info[2] == 43; }
    void block(const uint8_t*, int length, uint8_t* answers) override { std::fill(answers, answers + length, 0x77); }
};

TEST_F(SimFaults, InterfaceBootStartReEnumeratesIntoItsLoader)
{
    auto info = read(COMM_READ_QXCONNECT_INFO, kInfoBytes);
    // Without a boot loader the request is taken and nothing happens.
    EXPECT_EQ(write(COMM_USB_BOOT_START, info), 64);
    EXPECT_FALSE(read(COMM_READ_QXCONNECT_STATS, kStatsBytes).empty());

    sim->installInterfaceBootLoader(std::make_unique<UsbLoader>());
    EXPECT_EQ(write(COMM_USB_BOOT_START_2, info), 64);
    EXPECT_FALSE(request(COMM_READ_QXCONNECT_STATS)) << "the interface restarted";
    ASSERT_TRUE(open());
    auto stats = read(COMM_READ_QXCONNECT_STATS, kStatsBytes);
    // The first word tells the two states apart: the boot version here, 0x300 once the application
    // runs again.
    EXPECT_EQ(getLe32(stats.data()), kInterfaceBootVersion);
    EXPECT_EQ(getLe32(stats.data() + 4), 0u);
    // While the interface is in its loader, station requests are refused.
    EXPECT_FALSE(request(COMM_READ_SYSTEM_VARS));

    std::vector<uint8_t> block(8, 1);
    EXPECT_EQ(write(COMM_FIRMWARE_BLOCK_SEND_USB, block, true, 8), 8);
    EXPECT_EQ(read(COMM_FIRMWARE_BLOCK_RECEIVE_USB, 8, 8).at(0), 0x77);

    EXPECT_TRUE(request(COMM_USB_BOOT_END));
    ASSERT_TRUE(open());
    EXPECT_EQ(getLe32(read(COMM_READ_QXCONNECT_STATS, kStatsBytes).data()), 0x300u);
}

TEST_F(SimFaults, LinkThreadAndTestThreadMayUseItTogether)
{
    std::atomic<bool> stop{false};
    std::atomic<int> good{0};
    // Only this thread uses `dev`; the test thread keeps to `sim`, so the two meet inside the
    // simulator.
    std::thread link([&] {
        SimHost& h = *this;
        while (!stop) {
            if (!h.read(COMM_READ_SYSTEM_VARS, kSystemVarsBytes).empty())
                ++good;
            h.write(COMM_WRITE_MAP, std::vector<uint8_t>(256, 1), true);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        // The remainder keeps the variable's index within 0-71.
        sim->setSystemVar(0, i % 72, uint16_t(i));
        sim->lock(0, 1, 0);
        sim->unlock(0);
        (void)sim->transferLog().size();
    }
    // The 2000 rounds may end before the link thread has read much; waiting for ten good reads
    // makes sure both really ran.
    while (good < 10)
        std::this_thread::yield();
    // Must come before the join, which would otherwise wait on a loop that never ends.
    stop = true;
    link.join();
    EXPECT_GE(good.load(), 10);
}

} // namespace
