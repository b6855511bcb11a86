// The simulated boot loaders, spoken to through the raw protocol: identity, erase,
// records and blocks answered as the test images expect, the way back to the
// application, and the faults a test can script.

#include "SimHost.h"

#include "sim/BootLoaderDevices.h"
#include "sim/BootLoaderImages.h"

namespace {

constexpr uint32_t kStart = 0x08004000;

class SimBootLoaders : public ::testing::Test, public SimHost {
protected:
    void SetUp() override { ASSERT_TRUE(open()); }

    // The 8-byte answer of the station's next system-vars reply (which must be a boot answer).
    sim::Answer shown(int station)
    {
        const auto vars = read(uint8_t(COMM_READ_SYSTEM_VARS + station), kSystemVarsBytes);
        EXPECT_TRUE(!vars.empty() && isBootAnswer(vars.data()));
        sim::Answer a{};
        if (!vars.empty())
            std::copy_n(vars.begin(), a.size(), a.begin());
        return a;
    }
    static sim::Answer answerOf(const std::vector<uint32_t>& words, size_t record)
    {
        sim::Answer a{};
        putLe32(a.data(), words[4 * record + 2]);
        putLe32(a.data() + 4, words[4 * record + 3]);
        return a;
    }
    static StationCommand commandOf(const std::vector<uint32_t>& words, size_t record)
    {
        StationCommand c{};
        putLe32(c.data(), words[4 * record]);
        putLe32(c.data() + 4, words[4 * record + 1]);
        return c;
    }

    std::shared_ptr<sim::BootLoaderState> state = std::make_shared<sim::BootLoaderState>();
};

} // namespace

TEST_F(SimBootLoaders, StationLoaderProgramsTheImageAndStartsTheApplication)
{
    const uint32_t serial = 0x0001E242;
    sim->installBootLoader(kStationThrottle, std::make_unique<sim::SimStationBootLoader>(44, state));
    ASSERT_TRUE(command(kStationThrottle, makeBootStartCommand(NFH_BOOT_START, serial)));
    ASSERT_TRUE(sim->inBootLoader(kStationThrottle));
    EXPECT_EQ(shown(kStationThrottle), platformIdentityAnswer(44));
    // The identity query in boot mode, in either form.
    command(kStationThrottle, makeBootStartCommand(NFH_BOOT_START_2, serial));
    EXPECT_EQ(shown(kStationThrottle), platformIdentityAnswer(44));

    const sim::TestImage image = sim::makeTestImage(kStart, kStart + 4 * 70);
    // Not erased yet: a record is refused with an answer no image expects.
    command(kStationThrottle, commandOf(image.words, 0));
    EXPECT_NE(shown(kStationThrottle), answerOf(image.words, 0));
    EXPECT_TRUE(state->flash().empty());

    command(kStationThrottle, makeFlashEraseCommand());
    EXPECT_EQ(shown(kStationThrottle), kFlashEraseAnswer);
    // Record by record through the mailbox, then the rest in one firmware block.
    for (size_t r = 0; r < 3; ++r) {
        command(kStationThrottle, commandOf(image.words, r));
        EXPECT_EQ(shown(kStationThrottle), answerOf(image.words, r)) << r;
    }
    std::vector<uint8_t> block, expected;
    for (size_t r = 3; r < image.words.size() / 4; ++r) {
        const StationCommand c = commandOf(image.words, r);
        const sim::Answer a = answerOf(image.words, r);
        block.insert(block.end(), c.begin(), c.end());
        expected.insert(expected.end(), a.begin(), a.end());
    }
    const uint32_t n = uint32_t(block.size());
    ASSERT_EQ(write(firmwareBlockSendOpcode(kStationThrottle), block, true, n), int(n));
    EXPECT_EQ(read(firmwareBlockReceiveOpcode(kStationThrottle), int(n), n), expected);
    EXPECT_EQ(state->flash(), image.flash());

    command(kStationThrottle, makeBootEndCommand());
    EXPECT_FALSE(sim->inBootLoader(kStationThrottle));
    EXPECT_EQ(state->exits(), 1);
    EXPECT_FALSE(isBootAnswer(read(COMM_READ_SYSTEM_VARS + kStationThrottle, kSystemVarsBytes).data()));
}

TEST_F(SimBootLoaders, ScriptedFaultsOfAStationLoader)
{
    const uint32_t serial = 0x0001E240;
    // Platform 63 erases itself: records are taken without an erase command.
    sim->installBootLoader(kStationEngine, std::make_unique<sim::SimStationBootLoader>(63, state));
    command(kStationEngine, makeBootStartCommand(NFH_BOOT_START, serial));
    const sim::TestImage image = sim::makeTestImage(kStart, kStart + 4 * 8);

    // Slow: the previous answer goes on showing for two polls.
    state->setSlowPolls(2);
    command(kStationEngine, commandOf(image.words, 0));
    EXPECT_EQ(shown(kStationEngine), platformIdentityAnswer(63));
    EXPECT_EQ(shown(kStationEngine), answerOf(image.words, 0));
    state->setSlowPolls(0);

    // Wrong answers: the same one each time, or a new one each time; then right again.
    state->setWrongAnswers(2, true);
    command(kStationEngine, commandOf(image.words, 1));
    const sim::Answer first = shown(kStationEngine);
    command(kStationEngine, commandOf(image.words, 1));
    EXPECT_EQ(shown(kStationEngine), first);
    EXPECT_NE(first, answerOf(image.words, 1));
    state->setWrongAnswers(2, false);
    command(kStationEngine, commandOf(image.words, 1));
    const sim::Answer a = shown(kStationEngine);
    command(kStationEngine, commandOf(image.words, 1));
    EXPECT_NE(shown(kStationEngine), a);
    command(kStationEngine, commandOf(image.words, 1));
    EXPECT_EQ(shown(kStationEngine), answerOf(image.words, 1));
    EXPECT_EQ(state->flash().size(), 2u) << "refused records are not written";

    // Silent: commands are taken, the replies never change.
    state->setSilent(true);
    command(kStationEngine, commandOf(image.words, 2));
    EXPECT_EQ(shown(kStationEngine), answerOf(image.words, 1));
    EXPECT_EQ(state->flash().size(), 3u);
}

TEST_F(SimBootLoaders, InterfaceLoaderStartsOnlyWithItsPlatformsRequest)
{
    sim->setInterfacePlatform(67);  // started with the second form of the request
    sim->installInterfaceBootLoader(std::make_unique<sim::SimInterfaceBootLoader>(67, state));
    const auto info = read(COMM_READ_QXCONNECT_INFO, kInfoBytes);
    EXPECT_EQ(write(COMM_USB_BOOT_START, info), kInfoBytes);
    EXPECT_FALSE(sim->interfaceInBootLoader());
    EXPECT_EQ(write(COMM_USB_BOOT_START_2, info), kInfoBytes);
    ASSERT_TRUE(sim->interfaceInBootLoader());
    ASSERT_TRUE(open());
    EXPECT_EQ(getLe32(read(COMM_READ_QXCONNECT_STATS, kStatsBytes).data()), kInterfaceBootVersion);

    // Erased on start; each block's answers wait behind "busy" replies when asked to.
    state->setNotReadyPerBlock(2);
    const sim::TestImage image = sim::makeTestImage(kStart, kStart + 4 * 3);
    std::vector<uint8_t> block, expected;
    for (size_t r = 0; r < 4; ++r) {
        const StationCommand c = commandOf(image.words, r);
        const sim::Answer a = answerOf(image.words, r);
        block.insert(block.end(), c.begin(), c.end());
        expected.insert(expected.end(), a.begin(), a.end());
    }
    ASSERT_EQ(write(COMM_FIRMWARE_BLOCK_SEND_USB, block, true, 32), 32);
    auto ready = [&] {
        uint8_t reply[kReadyReplyBytes] = {};
        dev->controlTransfer(kRequestTypeVendorIn, COMM_QXCONNECT_READY, 0, 0, reply, kReadyReplyBytes, 100);
        return getLe32(reply) == 0;
    };
    EXPECT_FALSE(ready());
    EXPECT_FALSE(ready());
    EXPECT_TRUE(ready());
    EXPECT_EQ(read(COMM_FIRMWARE_BLOCK_RECEIVE_USB, 32, 32), expected);
    EXPECT_EQ(state->flash(), image.flash());

    EXPECT_TRUE(request(COMM_USB_BOOT_END));
    EXPECT_FALSE(sim->interfaceInBootLoader());
    EXPECT_EQ(state->exits(), 1);
}

// A station's loader answers its serial and the serial's CRC-32 (big-endian, bytes 8-15);
// one whose serial was never written answers all ones for both, a form the link accepts
// as well, so only the bytes themselves show which one the loader sent.
TEST_F(SimBootLoaders, TheBootAnswerCarriesTheSerialAndItsCheckWord)
{
    struct Case {
        uint32_t serial, check;
    };
    for (const Case c : {Case{0x0001E242, 0xB8432618}, Case{0, 0xC704DD7B}, Case{0xFFFFFFFF, 0xFFFFFFFF}}) {
        SCOPED_TRACE(c.serial);
        sim->setSerialNumber(kStationEngine, c.serial);
        sim->installBootLoader(kStationEngine, std::make_unique<sim::SimStationBootLoader>(44, state));
        ASSERT_TRUE(command(kStationEngine, makeBootStartCommand(NFH_BOOT_START, c.serial)));
        ASSERT_TRUE(sim->inBootLoader(kStationEngine));
        const auto vars = read(COMM_READ_SYSTEM_VARS + kStationEngine, kSystemVarsBytes);
        ASSERT_EQ(vars.size(), size_t(kSystemVarsBytes));
        EXPECT_EQ(getBe32(vars.data() + 8), c.serial);
        EXPECT_EQ(getBe32(vars.data() + 12), c.check);
        command(kStationEngine, makeBootEndCommand());
        ASSERT_FALSE(sim->inBootLoader(kStationEngine));
    }
}

// A firmware block is a whole number of 8-byte records, at most 2048 bytes.
TEST_F(SimBootLoaders, AFirmwareBlockIsWholeRecordsUpTo2048Bytes)
{
    sim->installBootLoader(kStationThrottle, std::make_unique<sim::SimStationBootLoader>(44, state));
    ASSERT_TRUE(command(kStationThrottle, makeBootStartCommand(NFH_BOOT_START, 0x0001E242)));
    ASSERT_TRUE(sim->inBootLoader(kStationThrottle));
    struct Case {
        uint32_t length;
        bool taken;
    };
    for (const Case c : {Case{0, false}, Case{8, true}, Case{12, false}, Case{2048, true}, Case{2056, false}}) {
        SCOPED_TRACE(c.length);
        const std::vector<uint8_t> block(c.length, 0);
        EXPECT_EQ(write(firmwareBlockSendOpcode(kStationThrottle), block, true, c.length),
                  c.taken ? int(c.length) : -1);
    }
}
