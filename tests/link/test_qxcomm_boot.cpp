// The link thread's side of the boot loaders: the firmware-block exchange with its error
// codes, and the interface sent into and out of its own boot loader.

#include "test_qxcomm_fixture.h"

namespace {

std::vector<uint8_t> records(int count)
{
    std::vector<uint8_t> r(8 * count);
    for (size_t i = 0; i < r.size(); ++i)
        r[i] = static_cast<uint8_t>(0x40 + i);
    return r;
}

class SilentInterfaceLoader : public sim::InterfaceBootLoader {
public:
    bool enter(uint8_t opcode, const uint8_t*, int length) override
    {
        enteredWith = opcode;
        return length == kInfoBytes;
    }
    void block(const uint8_t*, int, uint8_t*) override {}
    uint8_t enteredWith = 0;
};

} // namespace

// Which system-vars replies are boot answers: bytes 8-11 the serial W and 12-15 the check
// word C, both big-endian; C must be W's CRC-32/MPEG-2, or W and C both all ones.
TEST(BootAnswer, TheSerialAndCheckWordsDecide)
{
    const struct {
        const char* what;
        uint32_t serial, check;
        bool boot;
    } cases[] = {
        {"serial and check word all ones", 0xFFFFFFFFu, 0xFFFFFFFFu, true},
        {"a serial with its CRC-32/MPEG-2", 0x31323334u, 0xA695C4AAu, true},
        {"another serial with its CRC-32/MPEG-2", 0x0001E240u, 0xB1C11D76u, true},
        {"all-ones serial with another check word", 0xFFFFFFFFu, 0x12345678u, false},
        {"all-ones check word with another serial", 0x31323334u, 0xFFFFFFFFu, false},
        {"a serial with a wrong check word", 0x31323334u, 0xA695C4ABu, false},
        {"live values", 0x03520000u, 0x00140055u, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t reply[kSystemVarsBytes] = {};
        putBe32(reply + 8, c.serial);
        putBe32(reply + 12, c.check);
        EXPECT_EQ(isBootAnswer(reply), c.boot);
    }
}

class BootSideTest : public QxcommTest {
protected:
    // Brings the engine unit into its (echoing) boot loader.
    void engineInBoot()
    {
        sim->setSerialNumber(kStationEngine, 0x7788);
        sim->installBootLoader(kStationEngine, std::make_unique<EchoBootLoader>());
        ASSERT_TRUE(var2Shows(kStationEngine, kVar2SerialLow, 0x7788));
        comm->SendNew(kStationEngine, makeBootStartCommand(NFH_BOOT_START, 0x7788));
        ASSERT_TRUE(pumpUntil([&] { return comm->GetLinkState(kStationEngine) == 3; }));
    }

    // Runs one exchange; the answers, or nothing when the thread gave none.
    bool exchange(const std::vector<uint8_t>& block, std::vector<uint8_t>& answers)
    {
        comm->stageBlock(kStationEngine, block);
        comm->PostCommand(DCN_SEND_RECEIVE_FIRMWARE_UPGRADE_BLOCK);
        const uint32_t generation = comm->GetLinkGeneration();
        pumpUntil([&] { return comm->takeBlockAnswers(answers) || comm->GetLinkGeneration() != generation; });
        return comm->takeBlockAnswers(answers);
    }
};

TEST_F(BootSideTest, FirmwareBlockExchangeAndItsErrorCodes)
{
    engineInBoot();
    const std::vector<uint8_t> block = records(16);
    std::vector<uint8_t> answers;
    sim->setNotReadyReplies(3);
    ASSERT_TRUE(exchange(block, answers));
    EXPECT_EQ(answers, block) << "the station answered every record";
    EXPECT_EQ(comm->GetLastError(), 0);

    struct Case {
        uint8_t opcode;
        sim::FaultKind kind;
        int lastError;
    };
    for (const Case c : {Case{32, sim::FaultKind::RefuseControl, 5}, Case{32, sim::FaultKind::ShortData, 4},
                         Case{COMM_QXCONNECT_READY, sim::FaultKind::RefuseControl, 3},
                         Case{33, sim::FaultKind::RefuseControl, 2}, Case{33, sim::FaultKind::FailData, 1}}) {
        SCOPED_TRACE(c.lastError);
        skipAhead(2000); // past the reconnect countdown of the last failure
        ASSERT_TRUE(pumpUntil([&] { return comm->GetThreadState() != EDisconnected; }));
        sim->injectFault(c.opcode, sim::Fault{c.kind, 8, 1});
        EXPECT_FALSE(exchange(block, answers));
        EXPECT_EQ(comm->GetLastError(), c.lastError);
    }
}

TEST_F(BootSideTest, BlockWithoutATargetGetsZeroAnswersAtOnce)
{
    ASSERT_TRUE(onLine(kStationEngine));
    sim->clearTransferLog();
    comm->stageBlock(kStationNone, records(2));
    comm->PostCommand(DCN_SEND_RECEIVE_FIRMWARE_UPGRADE_BLOCK);
    std::vector<uint8_t> answers;
    ASSERT_TRUE(pumpUntil([&] { return comm->takeBlockAnswers(answers); }));
    EXPECT_EQ(answers, std::vector<uint8_t>(16, 0));
    EXPECT_EQ(sim->requestCount(32), 0);
}

// Every platform of the interface: the boot start it is sent into its loader with, or
// none; the way back once for each opcode.
TEST_F(BootSideTest, InterfaceIntoItsBootLoaderAndBack)
{
    struct Case {
        uint16_t platform;
        uint8_t opcode; // 0: the platform has no boot start
        bool back;      // also out of the loader again and on line
    };
    const Case cases[] = {
        {17, COMM_USB_BOOT_START, false},   {42, COMM_USB_BOOT_START, false},   {43, COMM_USB_BOOT_START, true},
        {58, COMM_USB_BOOT_START, false},   {66, COMM_USB_BOOT_START, false},   {68, COMM_USB_BOOT_START, false},
        {63, COMM_USB_BOOT_START_2, true},  {64, COMM_USB_BOOT_START_2, false}, {67, COMM_USB_BOOT_START_2, false},
        {69, COMM_USB_BOOT_START_2, false}, {44, 0, false},                     {70, 0, false},
    };
    for (const Case c : cases) {
        SCOPED_TRACE(c.platform);
        auto owned = std::make_unique<SilentInterfaceLoader>();
        SilentInterfaceLoader* loader = owned.get();
        sim->installInterfaceBootLoader(std::move(owned));
        sim->setInterfacePlatform(c.platform);
        ASSERT_TRUE(pumpUntil([&] {
            return comm->GetThreadState() != EDisconnected && comm->GetPlatformNumber() == c.platform;
        }));
        sim->clearTransferLog();
        comm->PostCommand(DCN_USB_BOOT_START);
        if (!c.opcode) {
            pumpFor(300);
            EXPECT_EQ(sim->requestCount(COMM_USB_BOOT_START) + sim->requestCount(COMM_USB_BOOT_START_2), 0);
            EXPECT_EQ(comm->GetLinkState(kStationUsb), 2);
            continue;
        }
        ASSERT_TRUE(pumpUntil([&] { return sim->interfaceInBootLoader() && comm->GetThreadState() == EDisconnected; }));
        pumpFor(20);
        EXPECT_EQ(loader->enteredWith, c.opcode);
        EXPECT_EQ(sim->requestCount(c.opcode), 1);
        const uint8_t other = c.opcode == COMM_USB_BOOT_START ? COMM_USB_BOOT_START_2 : COMM_USB_BOOT_START;
        EXPECT_EQ(sim->requestCount(other), 0);
        if (!c.back) {
            // A new loader is the interface restarted into its application.
            sim->installInterfaceBootLoader(std::make_unique<SilentInterfaceLoader>());
            skipAhead(5000);
            continue;
        }
        skipAhead(5000); // the interface restarts before the link looks again
        ASSERT_TRUE(pumpUntil([&] { return comm->GetLinkState(kStationUsb) == 3; }));
        EXPECT_EQ(comm->GetLinkState(kStationEngine), 1);

        comm->PostCommand(DCN_USB_BOOT_END);
        ASSERT_TRUE(pumpUntil([&] { return !sim->interfaceInBootLoader() && comm->GetThreadState() == EDisconnected; }));
        pumpFor(20);
        skipAhead(5000);
        ASSERT_TRUE(pumpUntil([&] { return comm->GetLinkState(kStationEngine) == 2; }));
        EXPECT_EQ(comm->GetLinkState(kStationUsb), 2);
    }
}

// A station answers a few live-word reads in the boot loader's form (a serial-number answer
// does this) while its application runs: only four in a row put it in boot mode, and four
// ordinary answers take it out again.  The link reads the second block only outside boot
// mode, so the reads that skip it count the polls spent in boot mode.  (A station just
// found is flagged by its first boot answer: a silent boot loader at power-up.)
TEST_F(BootSideTest, StrayBootAnswersNeedFourInARow)
{
    struct Case {
        int strayAnswers;
        int pollsInBootMode;
    };
    const uint8_t vars = COMM_READ_SYSTEM_VARS + kStationEngine;
    const uint8_t vars2 = COMM_READ_SYSTEM_VARS_2 + kStationEngine;
    ASSERT_TRUE(onLine(kStationEngine));
    // A station just found starts at the top of the hysteresis: let it count down first.
    sim->clearTransferLog();
    ASSERT_TRUE(pumpUntil([&] { return sim->requestCount(vars2) >= 4; }));
    for (const Case c : {Case{1, 0}, Case{3, 0}, Case{4, 4}, Case{6, 6}}) {
        SCOPED_TRACE(c.strayAnswers);
        sim->clearTransferLog();
        sim->setStrayBootAnswers(kStationEngine, c.strayAnswers);
        // On until the counter has run down again, so no case inherits the last one's.
        ASSERT_TRUE(pumpUntil([&] { return sim->requestCount(vars2) >= c.strayAnswers + 4; }));
        int skipped = 0;
        bool awaitingVars2 = false;
        for (const sim::TransferRecord& r : sim->transferLog()) {
            if (r.kind != sim::TransferRecord::Kind::Control)
                continue;
            if (r.request == vars) {
                skipped += awaitingVars2;
                awaitingVars2 = true;
            } else if (r.request == vars2) {
                awaitingVars2 = false;
            }
        }
        EXPECT_EQ(skipped, c.pollsInBootMode);
        EXPECT_EQ(comm->GetLinkState(kStationEngine), 2);
    }
}
