// The synchronisation passes and the write-and-verify transfers against a fake link.
#include "test_sync_link.h"

namespace {

constexpr int kSlot = 3;        // an engine fuel map
// Row 5, column 7 of a map 16 cells wide, which is cell 87; the map edit in groups() writes the
// same cell by row and column.
constexpr int kCell = 5 * 16 + 7;

// One group of station 0, edited through the context and looked up on the device.
struct GroupCase {
    const char* name;
    const char* write;                                      // the link call that writes it
    std::function<void(Configuration&, int)> edit;          // sets the value
    std::function<int(FakeLink&)> device;                   // the device's value
    std::function<int()> image;                             // the image's value
    std::function<void(FakeDevice&)> refuse;                // the device will not take it
};

// The order matters: the refused-value test pairs its expected write counts with these entries by
// position. The device side is indexed by slot, but the image side needs slotStorageIndex.
std::vector<GroupCase> groups()
{
    return {
        {"bank1", "SendConfiguration1", [](Configuration& c, int v) { c.SetVcnf(5, static_cast<int16_t>(v)); },
         [](FakeLink& l) { return int(l.dev[0].bank1[5]); }, [] { return int(imageVcnf[5]); },
         [](FakeDevice& d) { d.refused1.insert(5); }},
        {"bank2", "SendConfiguration2", [](Configuration& c, int v) { c.SetVcnf2(3, static_cast<int16_t>(v)); },
         [](FakeLink& l) { return int(l.dev[0].bank2[3]); }, [] { return int(imageVcnf2[3]); },
         [](FakeDevice& d) { d.refused2.insert(3); }},
        // Word 34 is the model code only in the first bank.
        {"bank2 word 34", "SendConfiguration2", [](Configuration& c, int v) { c.SetVcnf2(34, static_cast<int16_t>(v)); },
         [](FakeLink& l) { return int(l.dev[0].bank2[34]); }, [] { return int(imageVcnf2[34]); },
         [](FakeDevice& d) { d.refused2.insert(34); }},
        {"map", "SendMap", [](Configuration& c, int v) { c.SetMapCell(kSlot, 5, 7, static_cast<uint8_t>(v)); },
         [](FakeLink& l) { return int(l.dev[0].maps[kSlot][kCell]); },
         [] { return int(imageMaps[slotStorageIndex(kSlot)][kCell]); },
         [](FakeDevice& d) { d.refusedCells.insert(kCell); }},
    };
}

class Sync : public SyncFixture {};

} // namespace

TEST_F(Sync, CountdownNotGreaterThanElapsedSendsInThatPass)
{
    // With 66 ms per pass, 65 and 66 are used up and send at once, while 67 leaves 1 ms and has to
    // wait for another pass.
    struct {
        int countdown;
        bool sent;
        int left;
    } cases[] = {{66, true, 0}, {65, true, 0}, {67, false, 1}};
    int value = 100;
    for (auto& c : cases) {
        SCOPED_TRACE(c.countdown);
        link.log.clear();
        // A new value each round, so no edit repeats what the previous round already sent.
        cfg->SetVcnf(5, static_cast<int16_t>(++value));
        countdownVcnf = c.countdown;
        passes(0, 1);
        EXPECT_EQ(link.count("SendConfiguration1") > 0, c.sent);
        EXPECT_EQ(countdownVcnf, c.left);
        countdownVcnf = 0;
        pendingVcnf[5] = 0;
    }
}

TEST_F(Sync, APassTransfersOnlyTheFirstDueGroup)
{
    cfg->SetVcnf(5, 123);
    cfg->SetVcnf2(3, 45);
    cfg->SetMapCell(kSlot, 0, 0, 9);
    // All three countdowns below are under 66 ms, so every group is due in the first pass and only
    // the order of the groups decides which one goes.
    countdownVcnf = 40;
    countdownVcnf2 = 30;
    countdownMaps[slotStorageIndex(kSlot)] = 20;

    passes(0, 1);
    EXPECT_EQ(link.dev[0].bank1[5], 123);
    EXPECT_EQ(link.count("SendConfiguration2"), 0);
    EXPECT_EQ(countdownVcnf2, 30); // groups after the sent one are not counted down
    EXPECT_EQ(countdownMaps[slotStorageIndex(kSlot)], 20);

    passes(0, 1);
    EXPECT_EQ(link.dev[0].bank2[3], 45);
    EXPECT_EQ(link.count("SendMap"), 0);
    passes(0, 1);
    EXPECT_EQ(link.dev[0].maps[kSlot][0], 9);
    EXPECT_FALSE(stationPending(0));
}

TEST_F(Sync, IdealDeviceIsVerifiedWithTheFewestTransfers)
{
    for (const GroupCase& g : groups()) {
        SCOPED_TRACE(g.name);
        link.log.clear();
        g.edit(*cfg, 77);
        // Three passes take 198 of the 250 ms and leave 52, so nothing may be sent yet, though the
        // pending percentage already shows the change.
        passes(0, 3);
        EXPECT_EQ(link.count(g.write), 0);
        EXPECT_GT(syncPendingPercent[0], 0);
        passes(0, 1); // 250 ms armed: the fourth 66 ms pass sends
        EXPECT_EQ(g.device(link), 77);
        EXPECT_FALSE(stationPending(0));
        EXPECT_TRUE(stationImageValid0);
        // The percentage falls to 0 one pass after the transfer, not in the pass that sends.
        passes(0, 1);
        EXPECT_EQ(syncPendingPercent[0], 0);
    }
    // Per bank: written twice, read three times; map: selected twice before one write,
    // read twice.  Counted over the three cases above.
    link.log.clear();
    cfg->SetVcnf(5, 1);
    passes(0, 4);
    EXPECT_EQ(link.count("ReadConfiguration1"), 3);
    EXPECT_EQ(link.count("SendConfiguration1"), 2);
    link.log.clear();
    cfg->SetVcnf2(3, 1);
    passes(0, 4);
    EXPECT_EQ(link.count("ReadConfigurations"), 3);
    EXPECT_EQ(link.count("SendConfiguration2"), 2);
    link.log.clear();
    cfg->SetMapCell(kSlot, 5, 7, 1);
    passes(0, 4);
    EXPECT_EQ(link.countBefore("SetActiveMap", "SendMap"), 3);
    EXPECT_EQ(link.count("GetMapFromHard"), 2);
    EXPECT_EQ(link.count("SendMap"), 1);
}

TEST_F(Sync, ModelCodeWordIsNotVerified)
{
    // The device keeps its old word 34, yet the transfer ends after the usual two writes, the flag
    // clears and the image keeps 63. The same word in the second bank is verified, as the "bank2
    // word 34" group shows.
    link.dev[0].refused1.insert(34);
    cfg->SetVcnf(34, 63);
    passes(0, 4);
    EXPECT_EQ(link.count("SendConfiguration1"), 2);
    EXPECT_EQ(pendingVcnf[34], 0);
    EXPECT_TRUE(stationImageValid0);
    EXPECT_EQ(imageVcnf[34], 63);
}

TEST_F(Sync, RefusedValueGivesBoundedWritesThenTheDevicesValue)
{
    // In the order of groups(): each of the three bank entries is written 20 times before the
    // transfer gives up, the map 10 times.
    const int writes[] = {20, 20, 20, 10};
    int i = 0;
    for (const GroupCase& g : groups()) {
        SCOPED_TRACE(g.name);
        // Each group gets a fresh fixture, because a refused transfer leaves the image invalid and
        // would spoil the next round.
        SetUp();
        const int before = g.device(link);
        g.refuse(link.dev[0]);
        // One more than the device holds, so the edit is a real change and the image going back to
        // the old value can be seen.
        g.edit(*cfg, before + 1);
        cfg->SetMapCell(12, 0, 0, 200); // another group of the station waiting
        // Takes any refresh request the edits may have raised, so the one expected after the
        // passes comes from the failed transfer.
        cfg->TakeRefreshNeeded();
        passes(0, 4);
        EXPECT_EQ(link.count(g.write), writes[i++]);
        EXPECT_EQ(g.image(), before); // read back from the device
        EXPECT_FALSE(stationPending(0));
        // Giving up on one group also drops the other changes waiting for that station, here slot
        // 12, which was never tried.
        EXPECT_EQ(countdownMaps[slotStorageIndex(12)], 0);
        EXPECT_FALSE(stationImageValid0);
        EXPECT_TRUE(cfg->TakeRefreshNeeded());
        TearDown();
    }
    // The loop ended with TearDown, and gtest runs its own after the test body, so the fixture has
    // to be set up again.
    SetUp();
}

TEST_F(Sync, StationGoingOffLineMidTransferDropsItsChanges)
{
    for (const GroupCase& g : groups()) {
        SCOPED_TRACE(g.name);
        SetUp();
        const std::string write = g.write;
        // Takes the station off line at the moment of the write, after the first read and before
        // any verification.
        link.onCall = [&](const std::string& name) {
            if (name == write)
                link.dev[0].linkState = 1;
        };
        g.edit(*cfg, 55);
        passes(0, 4);
        EXPECT_EQ(link.count(g.write), 1);
        EXPECT_EQ(link.count("ReadConfiguration1") + link.count("ReadConfiguration2") +
                      link.count("ReadConfigurations") + link.count("GetMapFromHard"),
                  1); // nothing read back from a station that is gone
        EXPECT_FALSE(stationPending(0));
        EXPECT_FALSE(stationImageValid0);
        // With no device to read from, the image cannot be restored; it is only marked invalid.
        EXPECT_EQ(g.image(), 55); // left as edited
        TearDown();
    }
    SetUp();
}

TEST_F(Sync, FailedReadBackIsAFailureNotAMatchWithAStaleCopy)
{
    // The link's copies already hold the edited values, as a stale read would.
    struct {
        const char* name;
        std::function<void()> arrange;
        const char* write;
    } cases[] = {
        {"bank2",
         [&] {
             cfg->SetVcnf2(3, 9);
             // The link's copy now equals the edited image, so code that compared it without
             // checking the read's result would see a match and take the change as done.
             std::memcpy(link.dev[0].in2, imageVcnf2, sizeof(imageVcnf2));
             link.dev[0].readFails = true;
         },
         "SendConfiguration2"},
        {"map",
         [&] {
             cfg->SetMapCell(kSlot, 1, 1, 9);
             std::memcpy(link.dev[0].mapIn, imageMaps[slotStorageIndex(kSlot)], kMapCells);
             link.dev[0].mapReadFails = true;
         },
         "SendMap"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.arrange();
        passes(0, 4);
        EXPECT_EQ(link.count(c.write), 0);
        EXPECT_FALSE(stationImageValid0);
        EXPECT_FALSE(stationPending(0));
        TearDown();
    }
    SetUp();
}

TEST_F(Sync, ChangeBlockedByAnotherHostStaysPendingUntilTheStationIsOurs)
{
    link.dev[0].hostOk = false;
    cfg->SetVcnf(5, 321);
    // Twenty passes are 1320 ms, far beyond the countdown, so it is the other host that holds the
    // change back and not the delay. Unlike a lock, this neither drops the change nor invalidates
    // the image.
    passes(0, 20);
    EXPECT_EQ(link.count("SendConfiguration1"), 0);
    EXPECT_EQ(pendingVcnf[5], 1);
    EXPECT_GT(syncPendingPercent[0], 0);
    EXPECT_TRUE(stationImageValid0);

    link.dev[0].hostOk = true;
    passes(0, 4);
    EXPECT_EQ(link.dev[0].bank1[5], 321);
    EXPECT_EQ(pendingVcnf[5], 0);
    passes(0, 1);
    EXPECT_EQ(syncPendingPercent[0], 0);
}

TEST_F(Sync, LockedStationLosesWhatWasWaiting)
{
    cfg->SetVcnf(5, 1);
    cfg->SetMapCell(kSlot, 0, 0, 1);
    // Locked after the edits were accepted, so armed countdowns are waiting when the pass finds
    // the lock. They are dropped, the user is told through editRefusedFlag, and the image no
    // longer counts as valid because it still holds the unsent values.
    link.dev[0].locked = true;
    passes(0, 1);
    EXPECT_TRUE(editRefusedFlag);
    EXPECT_FALSE(stationWritable[0]);
    EXPECT_FALSE(editAllowedStation0);
    EXPECT_FALSE(stationPending(0));
    EXPECT_EQ(countdownVcnf, 0);
    EXPECT_EQ(syncPendingPercent[0], 0);
    EXPECT_FALSE(stationImageValid0);
    EXPECT_EQ(link.count("SendConfiguration1"), 0);

    link.dev[0].locked = false;
    passes(0, 1);
    EXPECT_TRUE(editAllowedStation0);
}

TEST_F(Sync, LockedStationWithNothingWaitingKeepsItsFlags)
{
    // Set directly, since SetVcnf would also arm the countdown. The lock reacts to armed
    // countdowns, so a bare flag is neither reported nor cleared.
    pendingVcnf[5] = 1; // pending without an armed countdown
    link.dev[0].locked = true;
    passes(0, 1);
    EXPECT_FALSE(editRefusedFlag);
    EXPECT_EQ(pendingVcnf[5], 1);
    EXPECT_TRUE(stationImageValid0);
    EXPECT_FALSE(editAllowedStation0);
}

TEST_F(Sync, SlotsBeyondOldFirmwareAreNeverSentButDroppedWhenLocked)
{
    // With this value mainMapCount becomes 9, which leaves slot 15 out of the passes: its
    // countdown stays at the full value even after ten of them.
    link.dev[0].vars2[118] = 2079;
    cfg->SetMapCell(15, 0, 0, 1);
    passes(0, 10);
    EXPECT_EQ(link.count("SendMap"), 0);
    EXPECT_EQ(countdownMaps[slotStorageIndex(15)], kCountdownMs); // not counted down
    EXPECT_EQ(mainMapCount, 9);
    // The lock clears every slot that is waiting, including those the passes skip, otherwise this
    // edit would stay pending for good.
    link.dev[0].locked = true;
    passes(0, 1);
    EXPECT_TRUE(editRefusedFlag);
    EXPECT_EQ(countdownMaps[slotStorageIndex(15)], 0);
    EXPECT_FALSE(anyPending(pendingMaps[slotStorageIndex(15)], kMapCells));
}

TEST_F(Sync, LockedGearboxKeepsPendingFlagsWithoutCountdown)
{
    cfg->SetGcnf(3, 42);
    link.dev[3].locked = true;
    passes(3, 1);
    EXPECT_TRUE(editRefusedFlag);
    EXPECT_EQ(countdownGcnf, 0);
    // Differs from station 0, where a lock clears the pending flags together with the countdown.
    EXPECT_EQ(pendingGcnf[3], 1);
    EXPECT_FALSE(stationImageValid3);
    EXPECT_FALSE(editAllowedStation3);
}

// A locked throttle module or gearbox controller refuses its own edits and nobody
// else's: each station's edits follow that station's lock alone.
TEST_F(Sync, EachStationsEditsFollowItsOwnLock)
{
    struct Edit {
        const char* name;
        int station;
        std::function<void(Configuration&, int)> write;
        std::function<int()> image;
    };
    const Edit edits[] = {
        {"engine register", 0, [](Configuration& c, int v) { c.SetVcnf(6, int16_t(v)); },
         [] { return int(imageVcnf[6]); }},
        {"throttle register", 2, [](Configuration& c, int v) { c.SetEcnf(6, int16_t(v)); },
         [] { return int(imageEcnf[6]); }},
        {"throttle map cell", 2, [](Configuration& c, int v) { c.SetEtcMapCell(1, 2, uint8_t(v)); },
         [] { return int(imageEtcMap[1 * 16 + 2]); }},
        {"gearbox register", 3, [](Configuration& c, int v) { c.SetGcnf(6, int16_t(v)); },
         [] { return int(imageGcnf[6]); }},
    };
    for (int locked : {2, 3}) {
        SCOPED_TRACE(testing::Message() << "station " << locked << " locked");
        for (int station : {0, 2, 3})
            link.dev[station].locked = station == locked;
        for (int station : {0, 2, 3})
            passes(station, 1);
        for (const Edit& e : edits) {
            SCOPED_TRACE(e.name);
            const int before = e.image();
            // Adding the locked station's number makes the value differ between the rounds as well
            // as from the current image.
            const int value = before + 10 + locked;
            // Cleared before each edit, so that a refusal left from the previous one is not
            // counted again.
            editRefusedFlag = false;
            e.write(*cfg, value);
            const bool refused = e.station == locked;
            EXPECT_EQ(editRefusedFlag, refused);
            EXPECT_EQ(e.image(), refused ? before : value);
        }
    }
}

TEST_F(Sync, EditMadeInsideAPumpIsSentByALaterPass)
{
    cfg->SetVcnf(5, 11);
    bool ran = false;
    // The posted task runs when the transfer pumps the event loop, so these edits arrive while the
    // first bank is still being sent. They must neither disturb that transfer nor get lost.
    loop.post([&] {
        ran = true;
        cfg->SetMapCell(kSlot, 2, 2, 99);
        cfg->SetEtcMapCell(0, 0, 98);
    });
    passes(0, 4);
    ASSERT_TRUE(ran); // ran inside the first bank's transfer
    EXPECT_EQ(link.dev[0].bank1[5], 11);
    EXPECT_EQ(link.count("SendMap"), 0);
    // The map's countdown was armed during the transfer and is still running, so the next four
    // passes are the ones that send it.
    EXPECT_GT(countdownMaps[slotStorageIndex(kSlot)], 0);
    passes(0, 4);
    EXPECT_EQ(link.dev[0].maps[kSlot][2 * 16 + 2], 99);
    passes(2, 4);
    EXPECT_EQ(link.dev[2].maps[0][0], 98);
    EXPECT_FALSE(stationPending(0));
    EXPECT_FALSE(stationPending(2));
}

TEST_F(Sync, MapTheStationNeverSelectsIsDroppedUnwritten)
{
    link.dev[0].selects = false;
    // The station stays on map 0 whatever is asked. After 10 attempts to select slot 3 the change
    // is given up without a read or a write, since either would work on the wrong map.
    link.dev[0].activeMap = 0;
    cfg->SetMapCell(kSlot, 0, 0, 1);
    cfg->TakeRefreshNeeded();
    passes(0, 4);
    EXPECT_EQ(link.count("SetActiveMap"), 10);
    EXPECT_EQ(link.count("GetMapFromHard"), 0);
    EXPECT_EQ(link.count("SendMap"), 0);
    EXPECT_FALSE(stationPending(0));
    EXPECT_FALSE(stationImageValid0);
    EXPECT_TRUE(cfg->TakeRefreshNeeded());
}

TEST_F(Sync, NoLinkOrNoElapsedTimeSendsNothing)
{
    cfg->SetVcnf(5, 1);
    // A marker value: it shows that the first two calls return before touching the percentage,
    // while the call without a link resets it to 0 but keeps the countdown for later.
    syncPendingPercent[0] = 50;
    syncStation(&link, 0, 0);
    syncStation(&link, 4, 66);
    EXPECT_EQ(countdownVcnf, kCountdownMs);
    EXPECT_EQ(syncPendingPercent[0], 50);
    syncStation(nullptr, 0, 66);
    EXPECT_EQ(countdownVcnf, kCountdownMs);
    EXPECT_EQ(syncPendingPercent[0], 0);
    EXPECT_TRUE(link.log.empty());
}
