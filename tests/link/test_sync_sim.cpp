// The synchronisation engine and the whole-configuration download end to end: the
// configuration image, the real link thread and the simulated devices.

#include "test_qxcomm_fixture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "config/Configuration.h"
#include "config/Download.h"
#include "config/Sync.h"

namespace {

// This is both the timer's period and the elapsed time handed to syncStation. The two must agree,
// or the engine's idea of time drifts from the loop's.
constexpr int kTimer1Ms = 66;

// Cells count up from seed * 7 modulo 256, so slot 3 starts 21, 22, 23 and slot 4 starts at 28.
// Different slots therefore get different maps, and a map stored under the wrong slot shows up in
// a comparison.
sim::Map patternMap(int seed)
{
    sim::Map m{};
    for (int i = 0; i < kMapBytes; ++i)
        m[i] = static_cast<uint8_t>(seed * 7 + i);
    return m;
}

bool anyPending(const int32_t* flags, int n) { return std::any_of(flags, flags + n, [](int32_t f) { return f != 0; }); }

// Covers the engine station only: both register banks and its maps. The two-dimensional map flags
// are scanned as one flat run of kEngineMapCount * kMapCells entries. The throttle's flags are
// separate arrays, which a test has to check itself.
bool enginePending()
{
    return anyPending(pendingVcnf, kBank1Words) || anyPending(pendingVcnf2, kBank2Words) ||
           anyPending(&pendingMaps[0][0], kEngineMapCount * kMapCells);
}

// The image, the pending flags and the validity flags are globals shared with the synchronisation
// code. They are reset before and after each test so that no edit leaks into the next one.
class SyncSim : public QxcommTest {
protected:
    void SetUp() override
    {
        // The reset comes first, because the simulated engine is filled further down by copying
        // the global image, which must not hold what an earlier test left there.
        configurationResetForTests();
        QxcommTest::SetUp();
        cfg = std::make_unique<Configuration>();
        // The engine unit holds a consistent configuration (the program's defaults with its
        // own model code), so rebuilding the output assignment after a download changes
        // nothing; the maps are its own.
        sim::Bank1 b1{};
        std::copy(imageVcnf, imageVcnf + kBank1Words, b1.begin());
        // The download test expects this same 48 back in deviceModelCode.
        b1[34] = 48;
        sim::Bank2 b2{};
        std::copy(imageVcnf2, imageVcnf2 + kBank2Words, b2.begin());
        sim->setConfiguration1(kStationEngine, b1);
        sim->setConfiguration2(kStationEngine, b2);
        for (int s = 0; s < kEngineSlots; ++s) {
            // The unused slot is left out wherever the slots are walked, so slotStorageIndex is
            // not called for it.
            if (s == kUnusedSlot)
                continue;
            sim::Map m{};
            // Slot 12 takes its content from the image, since a counting pattern would not form
            // valid settings records.
            if (s == 12) // settings records
                std::copy(imageMaps[slotStorageIndex(s)], imageMaps[slotStorageIndex(s)] + kMapCells, m.begin());
            else
                m = patternMap(s);
            sim->setMap(kStationEngine, s, m);
        }
    }
    void TearDown() override
    {
        // The timer goes first because its callback uses comm and the configuration globals, which
        // the following steps take down.
        stopTimer1();
        cfg.reset();
        QxcommTest::TearDown();
        configurationResetForTests();
    }

    // On line with its live words polled (the firmware version decides the map count).
    bool ready(int station)
    {
        // Being on line is not enough: word 118 reads 0 until the first poll has brought it in, so
        // a nonzero value proves that live words have arrived.
        return onLine(station) && pumpUntil([&] { return comm->GetStationSystemVar2(station, 118) != 0; });
    }

    // The main window's Timer1: one pass per tick for each station on line.
    void startTimer1(std::vector<int> stations)
    {
        // The station list is captured by copy, as the parameter is gone by the time the first
        // tick comes. A station whose link state is not 2 is passed over for that tick and looked
        // at again on the next.
        timer1 = loop.startTimer(kTimer1Ms, [this, stations] {
            for (int st : stations)
                if (comm->GetLinkState(st) == 2)
                    syncStation(comm.get(), st, kTimer1Ms);
        });
    }
    void stopTimer1()
    {
        // An id of 0 means no timer is running. That makes a second call harmless, which is needed
        // when a test stops the timer itself and TearDown does so again.
        if (timer1)
            loop.stopTimer(timer1);
        timer1 = 0;
    }

    // Makes the image what the engine unit holds, as a download would, without the
    // minutes of map selections a download takes.
    void takeDeviceImage()
    {
        // Needs both stations' simulated data but no transfer. Call it before startTimer1, so that
        // the first pass finds image and device already equal and the only differences are the
        // test's own edits.
        const sim::Bank1 b1 = sim->configuration1(kStationEngine);
        const sim::Bank2 b2 = sim->configuration2(kStationEngine);
        std::copy(b1.begin(), b1.end(), imageVcnf);
        std::copy(b2.begin(), b2.end(), imageVcnf2);
        for (int s = 0; s < kEngineSlots; ++s)
            if (s != kUnusedSlot) {
                const sim::Map m = sim->map(kStationEngine, s);
                std::copy(m.begin(), m.end(), imageMaps[slotStorageIndex(s)]);
            }
        const sim::Bank1 e1 = sim->configuration1(kStationThrottle);
        const sim::Bank2 e2 = sim->configuration2(kStationThrottle);
        std::copy(e1.begin(), e1.end(), imageEcnf);
        std::copy(e2.begin(), e2.end(), imageEcnf2);
        const sim::Map em = sim->map(kStationThrottle, 0);
        std::copy(em.begin(), em.end(), imageEtcMap);
        // The image is marked saved after the last copy, so the copied values count as the saved
        // state. Both validity flags are then set by hand, as no real download ran to set them.
        markImageSaved();
        stationImageValid0 = stationImageValid2 = true;
    }

    // Runs the real download and returns its result. With a null progress pointer the percentages
    // are dropped.
    bool download(int station, std::vector<int>* progress = nullptr)
    {
        return GetCompleteSystemConfigurationFromTarget(*cfg, comm.get(), station, [progress](int p) {
            if (progress)
                progress->push_back(p);
        });
    }

    std::unique_ptr<Configuration> cfg;
    platform::MainLoop::TimerId timer1 = 0;
};

} // namespace

TEST_F(SyncSim, EditedRegisterAndCellArriveOnTheDevice)
{
    ASSERT_TRUE(ready(kStationEngine));
    ASSERT_TRUE(ready(kStationThrottle));
    takeDeviceImage();
    startTimer1({kStationEngine, kStationThrottle});

    // One edit for each kind of data: both engine banks, an engine map, the throttle's map and its
    // first bank. The negative value also checks that the sign survives the transfer.
    cfg->SetVcnf(5, 2345);
    cfg->SetVcnf2(3, -17);
    cfg->SetMapCell(3, 4, 5, 201);
    cfg->SetEtcMapCell(1, 2, 99);
    cfg->SetEcnf(7, 1234);
    // Maps are stored as rows of 16, so cell (4, 5) is byte 69 and cell (1, 2) is byte 18. The
    // wait also asks for cleared pending flags, because a value can be on the device before its
    // flag is taken back.
    EXPECT_TRUE(pumpUntil(
        [&] {
            return sim->configuration1(kStationEngine)[5] == 2345 && sim->configuration2(kStationEngine)[3] == -17 &&
                   sim->map(kStationEngine, 3)[4 * 16 + 5] == 201 && sim->map(kStationThrottle, 0)[1 * 16 + 2] == 99 &&
                   sim->configuration1(kStationThrottle)[7] == 1234 && !enginePending() &&
                   !anyPending(pendingEtcMap, kMapCells) && !anyPending(pendingEcnf, kBank1Words);
        },
        15000));
    // Successful writes must not cost the image its validity; a refused one does, as
    // RefusedRegisterIsReadBackAndNothingStaysPending shows.
    EXPECT_TRUE(stationImageValid0);
    EXPECT_TRUE(stationImageValid2);
    // Three more passes run before the percentage is read, so it is taken after the work has
    // ended.
    pumpFor(3 * kTimer1Ms);
    EXPECT_EQ(averagePendingPercent(), 0);
}

TEST_F(SyncSim, DownloadReadsTheDeviceAndMarksTheImageSaved)
{
    ASSERT_TRUE(ready(kStationEngine));
    // Any name will do. It has to be non-empty so that the check for an empty path after the
    // download means something.
    settingsFilePath = "motor.vkran";
    std::vector<int> progress;
    ASSERT_TRUE(download(kStationEngine, &progress));
    const sim::Bank1 b1 = sim->configuration1(kStationEngine);
    const sim::Bank2 b2 = sim->configuration2(kStationEngine);
    EXPECT_TRUE(std::equal(b1.begin(), b1.end(), imageVcnf));
    EXPECT_TRUE(std::equal(b2.begin(), b2.end(), imageVcnf2));
    for (int s = 0; s < kEngineSlots; ++s) {
        if (s == kUnusedSlot)
            continue;
        const sim::Map m = sim->map(kStationEngine, s);
        EXPECT_TRUE(std::equal(m.begin(), m.end(), imageMaps[slotStorageIndex(s)])) << "slot " << s;
    }
    EXPECT_TRUE(stationImageValid0);
    EXPECT_FALSE(isImageModified());
    EXPECT_FALSE(enginePending());
    EXPECT_TRUE(settingsFilePath.empty());
    EXPECT_EQ(deviceModelCode, 48);
    // The 23 values are k * 100 / 22 rounded down for k from 0 to 22: step 1 gives 4, step 3 gives
    // 13, step 11 gives 50 and step 22 gives 100.
    EXPECT_EQ(progress, (std::vector<int>{0, 4, 9, 13, 18, 22, 27, 31, 36, 40, 45, 50, 54, 59, 63, 68, 72, 77, 81,
                                          86, 90, 95, 100}));

    ASSERT_TRUE(ready(kStationThrottle));
    progress.clear();
    ASSERT_TRUE(download(kStationThrottle, &progress));
    const sim::Map em = sim->map(kStationThrottle, 0);
    EXPECT_TRUE(std::equal(em.begin(), em.end(), imageEtcMap));
    EXPECT_TRUE(stationImageValid2);
    // Three steps, again rounded down: 100 / 3 = 33 and 200 / 3 = 66.
    EXPECT_EQ(progress, (std::vector<int>{0, 33, 66, 100}));
}

TEST_F(SyncSim, UnstableReadsFailAfterTheirBoundAndLeaveTheImage)
{
    ASSERT_TRUE(ready(kStationEngine));
    int16_t bank[kBank1Words];
    // A copy of the bank is kept to prove that failed reads write nothing into the image.
    std::memcpy(bank, imageVcnf, sizeof(bank));
    sim->setUnstableReads(kStationEngine, sim::Block::Configuration1);
    sim->clearTransferLog();
    EXPECT_FALSE(readRegisterBlock(comm.get(), kStationEngine));
    // The log was cleared just before, so the count belongs to this call alone: five requests,
    // then it gives up.
    EXPECT_EQ(sim->requestCount(COMM_READ_CONFIGURATION_1 + kStationEngine), 5);
    EXPECT_EQ(std::memcmp(bank, imageVcnf, sizeof(bank)), 0);
    // The whole download fails along with its block and leaves the station's image marked as not
    // valid.
    EXPECT_FALSE(download(kStationEngine));
    EXPECT_FALSE(stationImageValid0);
    EXPECT_EQ(std::memcmp(bank, imageVcnf, sizeof(bank)), 0);

    // The bank is made stable again before the maps are disturbed, so the second half fails for
    // the map alone.
    sim->setUnstableReads(kStationEngine, sim::Block::Configuration1, false);
    sim->setUnstableReads(kStationEngine, sim::Block::Map);
    uint8_t map[kMapCells];
    std::memcpy(map, imageMaps[slotStorageIndex(4)], kMapCells);
    sim->clearTransferLog();
    EXPECT_FALSE(getTableFromTarget(comm.get(), kStationEngine, 4));
    EXPECT_EQ(sim->requestCount(COMM_READ_MAP + kStationEngine), 5);
    EXPECT_EQ(std::memcmp(map, imageMaps[slotStorageIndex(4)], kMapCells), 0);
}

TEST_F(SyncSim, InterfaceTooOldForTheSecondBankSkipsIt)
{
    sim->setInterfaceVersion(631);
    ASSERT_TRUE(ready(kStationThrottle));
    // The version is awaited as comm reports it, because the download decides from that value
    // whether to read the second bank.
    ASSERT_TRUE(pumpUntil([&] { return comm->GetQxConnectVersion() == 631; }));
    int16_t bank2[kBank2Words];
    std::memcpy(bank2, imageEcnf2, sizeof(bank2));
    sim::Bank2 other{};
    // The device's second bank is filled with 77 so that a read that should not happen would
    // change the image and be noticed.
    other.fill(77);
    sim->setConfiguration2(kStationThrottle, other);
    sim->clearTransferLog();
    std::vector<int> progress;
    ASSERT_TRUE(download(kStationThrottle, &progress));
    EXPECT_EQ(sim->requestCount(COMM_READ_CONFIGURATION_2 + kStationThrottle), 0);
    EXPECT_EQ(std::memcmp(bank2, imageEcnf2, sizeof(bank2)), 0);
    // The skipped bank still counts as a step, so the percentages match those of a full throttle
    // download.
    EXPECT_EQ(progress, (std::vector<int>{0, 33, 66, 100}));
    EXPECT_TRUE(stationImageValid2);
}

TEST_F(SyncSim, RefusedRegisterIsReadBackAndNothingStaysPending)
{
    ASSERT_TRUE(ready(kStationEngine));
    takeDeviceImage();
    const int16_t held = sim->configuration1(kStationEngine)[6];
    sim->refuseRegister(kStationEngine, 1, 6);
    startTimer1({kStationEngine});
    // One more than the held value guarantees a real difference to send. The cast is there because
    // the sum is an int.
    cfg->SetVcnf(6, static_cast<int16_t>(held + 1));
    // The validity flag dropping is the sign that the refusal was noticed. The timer is then
    // stopped, so no later pass can alter the image while it is checked.
    EXPECT_TRUE(pumpUntil([&] { return !stationImageValid0; }, 10000));
    stopTimer1();
    // The edit is lost on purpose: the image returns to the device's value, which is why nothing
    // remains to be sent.
    EXPECT_EQ(imageVcnf[6], held);
    EXPECT_FALSE(enginePending());
    EXPECT_EQ(sim->configuration1(kStationEngine)[6], held);
}

TEST_F(SyncSim, ChangeHeldOffByAnotherHostArrivesWhenTheStationIsOurs)
{
    ASSERT_TRUE(ready(kStationEngine));
    takeDeviceImage();
    sim->setOtherHost(kStationEngine, true);
    // The change is made only after comm has seen the other host, otherwise it could slip out
    // before the station is held.
    ASSERT_TRUE(pumpUntil([&] { return comm->GetActiveHost(kStationEngine) == 1; }));
    startTimer1({kStationEngine});
    cfg->SetVcnf(5, 4321);
    // One second allows about 15 passes of 66 ms, enough for a wrongly sent change to arrive.
    pumpFor(1000);
    EXPECT_NE(sim->configuration1(kStationEngine)[5], 4321);
    // The flag stays set, so the edit is kept for later and not dropped as it is on a locked
    // station.
    EXPECT_EQ(pendingVcnf[5], 1);
    EXPECT_GT(averagePendingPercent(), 0);

    sim->setOtherHost(kStationEngine, false);
    EXPECT_TRUE(pumpUntil([&] { return sim->configuration1(kStationEngine)[5] == 4321 && pendingVcnf[5] == 0; },
                          10000));
    EXPECT_TRUE(stationImageValid0);
}

TEST_F(SyncSim, LockedStationDropsTheChangeAndRaisesTheRefusal)
{
    ASSERT_TRUE(ready(kStationEngine));
    takeDeviceImage();
    sim->lock(kStationEngine, 1234);
    // Bit 0 of live word 39 shows the lock. Waiting for it makes sure the edit meets a station
    // already known to be locked.
    ASSERT_TRUE(pumpUntil([&] { return comm->GetStationSystemVar(kStationEngine, 39) & 1; }));
    startTimer1({kStationEngine});
    const int16_t held = sim->configuration1(kStationEngine)[5];
    cfg->SetVcnf(5, static_cast<int16_t>(held + 3));
    EXPECT_TRUE(pumpUntil([&] { return editRefusedFlag; }));
    // In contrast to a station held by another host, the pending change is discarded, and the
    // device keeps its old value.
    EXPECT_FALSE(enginePending());
    EXPECT_FALSE(editAllowedStation0);
    EXPECT_EQ(sim->configuration1(kStationEngine)[5], held);
}
