// Firmware upgrades end to end: the upgrade thread and the link's boot-loader
// conversation against the simulated stations and interface with their boot loaders, on
// shrunk platforms so an image is a few dozen records.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <unistd.h>

#include "tests/common/TestWatchdog.h"
#include "link/Firmwarefiles.h"
#include "link/Ufirmwareupgrade.h"
#include "link/Uqxcomm.h"
#include "platform/MainLoop.h"
#include "protocol/UsbTransport.h"
#include "sim/BootLoaderDevices.h"
#include "sim/BootLoaderImages.h"
#include "sim/Simulator.h"
#include "sim/UsbSimulated.h"

namespace fs = std::filesystem;

namespace {

// Platform of each station's boot loader, and of the interface.
constexpr int kPlatformOf[kStationCount] = {48, 58, 44, 65};
constexpr int kInterfacePlatform = 43;
constexpr uint32_t kBlockModeInterface = 0x300;   // firmware 3.00: blocks
constexpr uint32_t kRecordModeInterface = 0x102;  // firmware 1.02: record by record

class FirmwareUpgradeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setMainLoop(&loop);
        dir = fs::temp_directory_path() /
              ("velkoran-fwup-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        sim = std::make_shared<sim::Simulator>();
        sim->freezeClock(true);
        for (int k = 0; k < kStationCount; ++k) {
            loaders[k] = std::make_shared<sim::BootLoaderState>();
            sim->installBootLoader(k, std::make_unique<sim::SimStationBootLoader>(kPlatformOf[k], loaders[k]));
            sim->plugStation(k);
            shrink(kPlatformOf[k], 150);
        }
        usbLoader = std::make_shared<sim::BootLoaderState>();
        sim->installInterfaceBootLoader(std::make_unique<sim::SimInterfaceBootLoader>(kInterfacePlatform, usbLoader));
        shrink(kInterfacePlatform, 150);
        comm = std::make_unique<TQxComm>(
            false, std::make_unique<usb::UsbDiscovery>(usb::simulatedEnumerator(sim), nullptr));
    }

    void TearDown() override
    {
        threads.clear();
        comm.reset();
        platform::setMainLoop(nullptr);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    void shrink(int platform, uint32_t n)
    {
        const uint32_t start = table.record(platform).applicationStart;
        table.setAddressRange(platform, start, start + 4 * n);
    }

    bool pumpUntil(const std::function<bool()>& done, int ms = 20000) { return loop.waitWhilePumping(done, ms); }
    bool onLine(int station) { return pumpUntil([&] { return comm->GetLinkState(station) == 2; }); }
    // On line and polled once, so its serial number is known.
    bool polled(int station)
    {
        return pumpUntil([&] {
            return comm->GetLinkState(station) == 2 && comm->GetStationSystemVar2(station, kVar2SerialLow) != 0;
        });
    }

    // An information file and its image for one platform; returns the image.
    sim::TestImage offer(const std::string& newsFile, int platform, uint32_t seed = 7)
    {
        const firmware::PlatformRecord r = table.record(platform);
        sim::TestImage image = sim::makeTestImage(r.applicationStart, r.lastAddress, seed);
        fs::create_directories(dir / "images");
        std::ofstream(dir / "images" / (newsFile + ".upd"), std::ios::binary) << image.sectionText(r.platformIdentifier);
        std::ofstream(dir / newsFile, std::ios::binary)
            << "QXTUNE_UPGRADE_INFO\r\n8.25\r\nimages\\" << newsFile << ".upd\r\n0\r\ntest\r\n";
        return image;
    }

    TFirmwareUpgrade& thread(const std::string& newsFile)
    {
        threads.push_back(std::make_unique<TFirmwareUpgrade>(false, 500, comm.get(), dir.string(), newsFile, table));
        TFirmwareUpgrade& t = *threads.back();
        EXPECT_TRUE(pumpUntil([&] {
            int state, error, percent;
            t.GetStatus(state, error, percent);
            return state == EIdle;
        }, 5000));
        return t;
    }

    struct Status {
        int state = -1, error = -1, percent = -1;
    };
    Status finish(TFirmwareUpgrade& t, int ms = 60000)
    {
        EXPECT_TRUE(pumpUntil([&] { return !t.Upgrading(); }, ms));
        Status s;
        t.GetStatus(s.state, s.error, s.percent);
        return s;
    }

    int sent(int station, const StationCommand& c)
    {
        int n = 0;
        for (const auto& got : sim->commands(station))
            n += got == c;
        return n;
    }

    // First, so it also bounds the upgrade threads' and the link thread's ends.
    TestWatchdog watchdog{std::chrono::seconds(240)};
    platform::ManualLoop loop{true};
    fs::path dir;
    firmware::PlatformTable table;
    std::shared_ptr<sim::Simulator> sim;
    std::shared_ptr<sim::BootLoaderState> loaders[kStationCount];
    std::shared_ptr<sim::BootLoaderState> usbLoader;
    std::unique_ptr<TQxComm> comm;
    std::vector<std::unique_ptr<TFirmwareUpgrade>> threads;
};

} // namespace

TEST_F(FirmwareUpgradeTest, EveryStationInBlockAndInRecordMode)
{
    const char* news[kStationCount] = {kEcuNewsFile, kPanelNewsFile, kEtcNewsFile, kGbxNewsFile};
    for (uint32_t interface : {kBlockModeInterface, kRecordModeInterface}) {
        sim->setInterfaceVersion(interface);
        // Record mode polls the station for every record: keep those images shorter.
        for (int k = 0; k < kStationCount; ++k)
            shrink(kPlatformOf[k], interface == kRecordModeInterface ? 24 : 150);
        for (int station = 0; station < kStationCount; ++station) {
            SCOPED_TRACE(testing::Message() << "station " << station << " interface " << interface);
            const sim::TestImage image = offer(news[station], kPlatformOf[station], station + interface);
            TFirmwareUpgrade& t = thread(news[station]);
            EXPECT_EQ(t.GetAvailableVersion(), 0x825);
            ASSERT_TRUE(onLine(station));
            // With its file read and no upgrade to run, the thread has no tick waking it,
            // and the link ticks on its own thread: no timer is left on the main loop.
            loop.advance(2 * TFirmwareUpgrade::kTimerIntervalMs);
            EXPECT_EQ(loop.timerCount(), 0);
            const int erasesBefore = loaders[station]->erases();
            ASSERT_TRUE(t.Start(station));
            EXPECT_FALSE(t.Start(station)) << "one start at a time";
            const Status s = finish(t);
            EXPECT_EQ(s.error, FUE_OK);
            EXPECT_EQ(s.state, EIdle);
            EXPECT_EQ(s.percent, 100);
            EXPECT_EQ(t.GetPlatformNumber(), kPlatformOf[station]);
            EXPECT_EQ(loaders[station]->flash(), image.flash());
            EXPECT_EQ(loaders[station]->erases(), erasesBefore + 1);
            EXPECT_FALSE(sim->inBootLoader(station));
            EXPECT_TRUE(onLine(station)) << "back in its application";
            loop.advance(2 * TFirmwareUpgrade::kTimerIntervalMs);
            EXPECT_EQ(loop.timerCount(), 0) << "the tick stops with the upgrade";
            threads.clear();
        }
    }
}

TEST_F(FirmwareUpgradeTest, InterfaceUpgradesThroughItsReEnumeration)
{
    const sim::TestImage image = offer(kPanelNewsFile, kInterfacePlatform);
    TFirmwareUpgrade& t = thread(kPanelNewsFile);
    ASSERT_TRUE(onLine(kStationEngine));
    ASSERT_EQ(comm->GetLinkState(kStationUsb), 2);
    ASSERT_TRUE(t.Start(kStationUsb));
    EXPECT_TRUE(pumpUntil([&] { return comm->GetLinkState(kStationUsb) == 3; }, 20000)) << "in its loader";
    const Status s = finish(t, 90000);
    EXPECT_EQ(s.error, FUE_OK);
    EXPECT_EQ(t.GetPlatformNumber(), kInterfacePlatform);
    EXPECT_EQ(usbLoader->flash(), image.flash());
    EXPECT_EQ(usbLoader->blocks(), 3);  // 151 records: 64 + 64 + 23
    EXPECT_EQ(usbLoader->exits(), 1);
    EXPECT_FALSE(sim->interfaceInBootLoader());
    EXPECT_TRUE(pumpUntil([&] { return comm->GetLinkState(kStationUsb) == 2 && comm->GetLinkState(kStationEngine) == 2; }, 20000));
}

TEST_F(FirmwareUpgradeTest, WrongAnswerSentAgainOnlyWhenItChanged)
{
    const int k = kStationThrottle;
    ASSERT_TRUE(polled(k));
    ASSERT_TRUE(comm->PutInBootMode(k));
    ASSERT_TRUE(comm->FlasErase(k));
    const sim::TestImage image = sim::makeTestImage(0x08004000, 0x08004000 + 4 * 4);
    struct Case {
        bool sameEachTime;
        int minTicks;  // poll ticks the exchange took at least
        int maxTicks;
    };
    // A new wrong answer is a reply to this command: the command goes again at once.  The
    // same wrong answer again may be a reply still showing: it waits out its 100 ticks.
    const Case cases[] = {{false, 0, 60}, {true, 100, 400}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].sameEachTime);
        StationCommand record{};
        uint8_t expected[8];
        putLe32(record.data(), image.words[4 * i]);
        putLe32(record.data() + 4, image.words[4 * i + 1]);
        putLe32(expected, image.words[4 * i + 2]);
        putLe32(expected + 4, image.words[4 * i + 3]);
        loaders[k]->setWrongAnswers(2, cases[i].sameEachTime);
        const uint64_t ticks = comm->GetTicksProcessed();
        EXPECT_TRUE(comm->SendFirmwareUpgradeWord(k, record.data(), expected));
        const int took = int(comm->GetTicksProcessed() - ticks);
        EXPECT_EQ(sent(k, record), 3);
        EXPECT_GE(took, cases[i].minTicks);
        EXPECT_LE(took, cases[i].maxTicks);
    }
    EXPECT_EQ(loaders[k]->flash().size(), 2u);
    EXPECT_TRUE(comm->ExitBootMode(k));
}

TEST_F(FirmwareUpgradeTest, BlockRetriesAreBoundedAndTheStationGoesBack)
{
    offer(kEtcNewsFile, kPlatformOf[kStationThrottle]);
    TFirmwareUpgrade& t = thread(kEtcNewsFile);
    ASSERT_TRUE(onLine(kStationThrottle));
    loaders[kStationThrottle]->setWrongAnswers(-1, true);
    ASSERT_TRUE(t.Start(kStationThrottle));
    const Status s = finish(t);
    EXPECT_EQ(s.error, FUE_ERROR_ANSWERS);
    EXPECT_EQ(loaders[kStationThrottle]->records(), 40 * 64) << "the first block, 40 times";
    EXPECT_TRUE(loaders[kStationThrottle]->flash().empty());
    EXPECT_FALSE(sim->inBootLoader(kStationThrottle)) << "sent back after the failure";
    EXPECT_TRUE(onLine(kStationThrottle));
}

// A block's answers are compared record by record: one record answered wrong on every
// try, past the first eight of the first block, fails the upgrade there.
TEST_F(FirmwareUpgradeTest, ARecordAnsweredWrongAnywhereInABlockFailsTheUpgrade)
{
    const int k = kStationThrottle;
    const int records = 64; // a block
    sim->setInterfaceVersion(kBlockModeInterface);
    for (int wrong : {10, 63}) {
        SCOPED_TRACE(testing::Message() << "record " << wrong);
        const sim::TestImage image = offer(kEtcNewsFile, kPlatformOf[k]);
        TFirmwareUpgrade& t = thread(kEtcNewsFile);
        ASSERT_TRUE(onLine(k));
        const uint32_t start = table.record(kPlatformOf[k]).applicationStart;
        loaders[k]->setWrongAnswerAt(start + 4 * uint32_t(wrong));
        const int recordsBefore = loaders[k]->records();
        ASSERT_TRUE(t.Start(k));
        const Status s = finish(t);
        EXPECT_EQ(s.error, FUE_ERROR_ANSWERS);
        EXPECT_EQ(loaders[k]->records() - recordsBefore, 40 * records) << "the first block, 40 times";
        // The loader took the other records of that block and nothing after it.
        const std::map<uint32_t, uint32_t> flash = loaders[k]->flash();
        EXPECT_EQ(flash.size(), size_t(records - 1));
        EXPECT_EQ(flash.count(start + 4 * uint32_t(wrong)), 0u);
        EXPECT_EQ(flash.lower_bound(start + 4 * uint32_t(records)), flash.end());
        EXPECT_NE(flash, image.flash());
        EXPECT_FALSE(sim->inBootLoader(k)) << "sent back after the failure";
        EXPECT_TRUE(onLine(k));
        threads.clear();
    }
}

TEST_F(FirmwareUpgradeTest, CancelStopsAndSendsTheStationBack)
{
    sim->setInterfaceVersion(kRecordModeInterface);
    offer(kEcuNewsFile, kPlatformOf[kStationEngine]);
    TFirmwareUpgrade& t = thread(kEcuNewsFile);
    ASSERT_TRUE(onLine(kStationEngine));
    ASSERT_TRUE(t.Start(kStationEngine));
    ASSERT_TRUE(pumpUntil([&] { return loaders[kStationEngine]->flash().size() >= 3; }));
    t.Cancel();
    const Status s = finish(t);
    EXPECT_EQ(s.error, FUE_ERROR_CANCELLED);
    EXPECT_LT(s.percent, 100);
    EXPECT_LT(loaders[kStationEngine]->flash().size(), 151u);
    EXPECT_FALSE(sim->inBootLoader(kStationEngine));
    EXPECT_TRUE(onLine(kStationEngine));
}

TEST_F(FirmwareUpgradeTest, OnlyOneConversationAtATime)
{
    offer(kEcuNewsFile, kPlatformOf[kStationEngine]);
    offer(kEtcNewsFile, kPlatformOf[kStationThrottle]);
    TFirmwareUpgrade& ecu = thread(kEcuNewsFile);
    TFirmwareUpgrade& etc = thread(kEtcNewsFile);
    ASSERT_TRUE(onLine(kStationEngine));
    ASSERT_TRUE(onLine(kStationThrottle));
    ASSERT_TRUE(ecu.Start(kStationEngine));
    ASSERT_TRUE(pumpUntil([&] { return sim->inBootLoader(kStationEngine); }));
    ASSERT_TRUE(etc.Start(kStationThrottle));
    const Status refused = finish(etc);
    EXPECT_EQ(refused.error, FUE_ERROR_START);
    EXPECT_EQ(loaders[kStationThrottle]->entries(), 0) << "the second never touched its station";
    EXPECT_EQ(finish(ecu).error, FUE_OK);
    // Once the first has ended, the second may run.
    ASSERT_TRUE(etc.Start(kStationThrottle));
    EXPECT_EQ(finish(etc).error, FUE_OK);
}

TEST_F(FirmwareUpgradeTest, NoFirmwareOffered)
{
    // Before its information file was read a thread offers 0xFFFF and cannot start.
    TFirmwareUpgrade early(false, 5000, comm.get(), dir.string(), kGbxNewsFile, table);
    EXPECT_EQ(early.GetAvailableVersion(), 0xFFFF);
    EXPECT_FALSE(early.Start(kStationGearbox));

    TFirmwareUpgrade& t = thread(kGbxNewsFile);  // no such file
    EXPECT_EQ(t.GetAvailableVersion(), 0);
    ASSERT_TRUE(onLine(kStationGearbox));
    ASSERT_TRUE(t.Start(kStationGearbox));
    const Status s = finish(t);
    EXPECT_EQ(s.error, FUE_ERROR_START);
    EXPECT_FALSE(sim->inBootLoader(kStationGearbox));
}

TEST_F(FirmwareUpgradeTest, ConversationEdges)
{
    const int k = kStationEngine;
    ASSERT_TRUE(polled(k));
    sim->clearCommands(k);
    // A known serial number is returned without asking; a station on line needs no exit.
    EXPECT_EQ(comm->GetSerialNumber(k), 0x0001E240u);
    EXPECT_TRUE(comm->ExitBootMode(k));
    EXPECT_TRUE(sim->commands(k).empty());
    EXPECT_EQ(comm->GetSerialNumber(kStationUsb), sim->info()[4] | (sim->info()[5] << 8) |
                                                       (sim->info()[6] << 16) | (uint32_t(sim->info()[7]) << 24));
    // Operations that need boot mode refuse a station on line, and off-line stations.
    uint8_t answer[8];
    EXPECT_FALSE(comm->BootTxRx(k, makeFlashEraseCommand().data(), answer));
    EXPECT_FALSE(comm->FlasErase(k));
    EXPECT_FALSE(comm->PutInBootMode(7));
    EXPECT_EQ(comm->GetSerialNumber(7), 0u);

    // Identification of a station in its loader, by its identity answer.
    ASSERT_TRUE(comm->PutInBootMode(k));
    EXPECT_EQ(comm->GetLinkState(k), 3);
    EXPECT_EQ(identifyBootPlatform(*comm, table, k), kPlatformOf[k]);
    EXPECT_TRUE(comm->ExitBootMode(k));
    EXPECT_EQ(comm->GetLinkState(k), 2);
}

TEST_F(FirmwareUpgradeTest, EndingTheProgramDuringAnUpgrade)
{
    sim->setInterfaceVersion(kRecordModeInterface);
    offer(kEcuNewsFile, kPlatformOf[kStationEngine]);
    TFirmwareUpgrade& t = thread(kEcuNewsFile);
    ASSERT_TRUE(onLine(kStationEngine));
    ASSERT_TRUE(t.Start(kStationEngine));
    ASSERT_TRUE(pumpUntil([&] { return loaders[kStationEngine]->flash().size() >= 2; }));
    // The main window ends the thread from the main loop, as it does when it closes.
    const int64_t before = loop.nowMs();
    threads.clear();
    EXPECT_LT(loop.nowMs() - before, 5000);
    EXPECT_LT(loaders[kStationEngine]->flash().size(), 151u);
    EXPECT_FALSE(sim->inBootLoader(kStationEngine)) << "sent back on the way out";
    // Nothing holds the conversation any more.
    const uint64_t claim = comm->ClaimBootConversation();
    EXPECT_NE(claim, 0u);
    comm->ReleaseBootConversation(claim);
}
