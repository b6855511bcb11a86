// Whole-configuration download, the read-backs and the progress percentages.
#include <array>

#include "test_sync_link.h"

namespace {

// Checks downloads by making the scripted devices and the image differ, running one, then
// comparing the image, the pending state and the link's log. SetUp starts from SyncFixture, which
// copies the image to the devices, and then changes both sides. The callback passed by download()
// gathers the reported percentages in progress. Tests that loop over cases call SetUp and TearDown
// themselves, so that each case gets a new link and an empty log.
class Download : public SyncFixture {
protected:
    std::vector<int> progress;

    void SetUp() override
    {
        SyncFixture::SetUp();
        progress.clear();
        // The engine unit holds a consistent configuration (the defaults, whose output
        // assignment is valid) and maps of its own; the image holds something else.
        link.dev[0].bank1[34] = 48;
        // Station 0 keeps the banks that SyncFixture mirrored from the image and gets only new
        // maps here; stations 2 and 3 get new banks as well.
        for (int st : {0, 2, 3}) {
            FakeDevice& d = link.dev[st];
            if (st != 0) {
                // The value names its station and word: word 0 of station 2 is 2001, word 79 of
                // station 3 is 3080. A word from the wrong place therefore shows.
                for (int i = 0; i < 80; ++i)
                    d.bank1[i] = static_cast<int16_t>(1000 * st + i + 1);
                // Negative, so the second bank cannot pass for the first: word 0 of station 2 is
                // -2001.
                for (int i = 0; i < 64; ++i)
                    d.bank2[i] = static_cast<int16_t>(-(1000 * st + i + 1));
            }
            // The factor 7 gives each slot its own pattern: cell 0 of slot 4 on station 0 holds
            // 28, of slot 5 holds 35. Sums past 255 wrap in the cast.
            for (int m = 0; m < 20; ++m)
                for (int c = 0; c < 256; ++c)
                    if (m != 12) // slot 12 holds settings records
                        d.maps[m][c] = static_cast<uint8_t>(c + 7 * m + st);
        }
        // Must follow SyncFixture::SetUp: filled earlier, this value would be mirrored to the
        // devices too.
        std::fill(imageVcnf, imageVcnf + kBank1Words, 12345);
        std::fill(imageVcnf2, imageVcnf2 + kBank2Words, 12345);
        // A path to lose: a successful download empties it, a failed one leaves it.
        settingsFilePath = "motor.vkran";
    }

    bool download(int station)
    {
        return GetCompleteSystemConfigurationFromTarget(*cfg, &link, station,
                                                        [this](int p) { progress.push_back(p); });
    }
};

bool sameMap(const uint8_t* image, const uint8_t* device) { return std::memcmp(image, device, kMapCells) == 0; }

} // namespace

TEST_F(Download, ReadsWhatTheDeviceHoldsAndMarksItSaved)
{
    // Leaves an edit pending, so the checks below can show that the download clears it.
    cfg->SetVcnf(5, 1);
    ASSERT_TRUE(download(0));
    EXPECT_EQ(std::memcmp(imageVcnf, link.dev[0].bank1, sizeof(imageVcnf)), 0);
    EXPECT_EQ(std::memcmp(imageVcnf2, link.dev[0].bank2, sizeof(imageVcnf2)), 0);
    // The device numbers its maps by slot, while the image packs them, so its index goes through
    // slotStorageIndex.
    for (int s = 0; s < kEngineSlots; ++s) {
        if (s != kUnusedSlot) {
            EXPECT_TRUE(sameMap(imageMaps[slotStorageIndex(s)], link.dev[0].maps[s])) << "slot " << s;
        }
    }
    // A bank is accepted on its third read, a map on its fourth.
    EXPECT_EQ(link.count("ReadConfiguration1"), 3);
    EXPECT_EQ(link.count("ReadConfiguration2"), 3);
    // Nineteen maps at four reads each make 76 calls, with no retries.
    EXPECT_EQ(link.count("GetMapFromHard"), 19 * 4);
    EXPECT_FALSE(stationPending(0));
    EXPECT_FALSE(isImageModified());
    EXPECT_FALSE(imageModified());
    EXPECT_TRUE(settingsFilePath.empty());
    EXPECT_TRUE(stationImageValid0);
    EXPECT_EQ(deviceModelCode, 48);
    EXPECT_EQ(mainMapCount, 20);
}

// Each figure is 100 * step / steps, rounded down. Firmware 2080 has 22 steps, two banks and
// twenty maps, so step 1 gives 4 and step 3 gives 13. Firmware 2079 has 11, for nine maps; station
// 2 has three, for two banks and one map.
TEST_F(Download, ProgressSequences)
{
    struct {
        int station;
        int firmware;
        std::vector<int> expected;
    } cases[] = {
        {0, 2080, {0, 4, 9, 13, 18, 22, 27, 31, 36, 40, 45, 50, 54, 59, 63, 68, 72, 77, 81, 86, 90, 95, 100}},
        {0, 2079, {0, 9, 18, 27, 36, 45, 54, 63, 72, 81, 90, 100}},
        {2, 2080, {0, 33, 66, 100}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.station * 10000 + c.firmware);
        // Also empties progress, which would otherwise still hold the previous case's figures.
        SetUp();
        // Has to come after SetUp, which replaces the link and writes 2080 here.
        link.dev[0].vars2[118] = static_cast<uint16_t>(c.firmware);
        ASSERT_TRUE(download(c.station));
        EXPECT_EQ(progress, c.expected);
        TearDown();
    }
    // The last case has already torn the fixture down; this gives the framework's own TearDown
    // something to undo.
    SetUp();
}

TEST_F(Download, ModelCodeOfTheDeviceBecomesAPendingChange)
{
    // The bank says 40 while the unit's variable 119 says 48; the variable wins, and the corrected
    // word waits to be sent.
    link.dev[0].bank1[34] = 40;
    link.dev[0].vars2[119] = 48;
    ASSERT_TRUE(download(0));
    EXPECT_EQ(deviceModelCode, 48);
    EXPECT_EQ(imageVcnf[34], 48);
    EXPECT_EQ(pendingVcnf[34], 1);
    EXPECT_GT(countdownVcnf, 0);

    // Edits not allowed: the word keeps the device's value and the refusal is raised.
    SetUp();
    link.dev[0].bank1[34] = 40;
    editAllowedStation0 = false;
    // The download itself still succeeds; only the correction of word 34 is refused.
    ASSERT_TRUE(download(0));
    EXPECT_EQ(imageVcnf[34], 40);
    EXPECT_TRUE(editRefusedFlag);
}

// A value that changes on every read never repeats, so the reader gives up after its fifth try.
// The image must not receive any of those tries.
TEST_F(Download, UnstableReadsFailAndLeaveTheImage)
{
    int16_t bank[kBank1Words];
    std::memcpy(bank, imageVcnf, sizeof(bank));
    link.dev[0].unstableWord = 7;
    EXPECT_FALSE(readRegisterBlock(&link, 0));
    EXPECT_EQ(link.count("ReadConfiguration1"), 5);
    EXPECT_EQ(std::memcmp(bank, imageVcnf, sizeof(bank)), 0);
    EXPECT_FALSE(download(0));
    EXPECT_FALSE(stationImageValid0);
    EXPECT_EQ(std::memcmp(bank, imageVcnf, sizeof(bank)), 0);

    // The new link drops the unstable word and the earlier log, so the map reads below count from
    // zero.
    SetUp();
    uint8_t map[kMapCells];
    std::memcpy(map, imageMaps[slotStorageIndex(4)], kMapCells);
    link.dev[0].unstableCell = 100;
    EXPECT_FALSE(getTableFromTarget(&link, 0, 4));
    EXPECT_EQ(link.count("GetMapFromHard"), 5);
    EXPECT_TRUE(sameMap(map, imageMaps[slotStorageIndex(4)]));
}

// The second bank is read from interface firmware 632 (2.78) on; below it the image keeps
// its own (consistent) second bank, not the device's, and the progress still passes it.
TEST_F(Download, InterfaceTooOldForTheSecondBankSkipsIt)
{
    struct {
        int interfaceFirmware;
        bool readsSecondBank;
    } cases[] = {{631, false}, {632, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interfaceFirmware);
        SetUp();
        // Replaces the fixture's filler of 12345, since in the 631 case this bank stays in the
        // image and has to be consistent.
        std::copy(defaultVcnf2, defaultVcnf2 + kBank2Words, imageVcnf2);
        for (int i = 0; i < kBank2Words; ++i)
            link.dev[0].bank2[i] = static_cast<int16_t>(i + 1);
        int16_t bank2[kBank2Words];
        // The expected bank is copied before the download, because the image may be overwritten by
        // it.
        std::memcpy(bank2, c.readsSecondBank ? link.dev[0].bank2 : imageVcnf2, sizeof(bank2));
        link.qxVersion = c.interfaceFirmware;
        ASSERT_TRUE(download(0));
        EXPECT_EQ(link.count("ReadConfiguration2"), c.readsSecondBank ? 3 : 0);
        EXPECT_EQ(std::memcmp(bank2, imageVcnf2, sizeof(bank2)), 0);
        // Step 2 of 22, 200 / 22 rounded down, is reported whether or not the bank was read.
        EXPECT_EQ(progress[2], 9);
        EXPECT_TRUE(stationImageValid0);
        TearDown();
    }
    SetUp();
}

// The pending edit belongs to the engine unit, yet downloading station 2 alone leaves the whole
// image counted as unmodified.
TEST_F(Download, ThrottleModuleDownloadSavesTheWholeImage)
{
    cfg->SetVcnf(5, 1);
    ASSERT_TRUE(isImageModified());
    ASSERT_TRUE(download(2));
    EXPECT_FALSE(isImageModified());
    EXPECT_TRUE(settingsFilePath.empty());
    EXPECT_TRUE(stationImageValid2);
    EXPECT_TRUE(sameMap(imageEtcMap, link.dev[2].maps[0]));
    EXPECT_EQ(std::memcmp(imageEcnf, link.dev[2].bank1, sizeof(imageEcnf)), 0);
}

// Each case breaks one stage of the download. In the map selection case SetActiveMap still returns
// true, but the status word keeps reporting map 15, so the answer alone does not prove the
// selection.
TEST_F(Download, StationThatCannotBeReadFailsTheDownload)
{
    struct {
        const char* name;
        std::function<void()> arrange;
    } cases[] = {
        {"off line", [&] { link.dev[0].linkState = 1; }},
        {"bank read fails", [&] { link.dev[0].readFails = true; }},
        {"map never selected", [&] { link.dev[0].selects = false; link.dev[0].activeMap = 15; }},
        {"map read fails", [&] { link.dev[0].mapReadFails = true; }},
        {"host refused", [&] { link.dev[0].hostOk = false; }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Runs after SetUp, whose new link would wipe out the fault.
        c.arrange();
        EXPECT_FALSE(download(0));
        EXPECT_FALSE(stationImageValid0);
        EXPECT_EQ(settingsFilePath, "motor.vkran");
        // An upper bound of 125 calls, so that a map which is never selected cannot be retried
        // without end.
        EXPECT_LE(link.count("SetActiveMap"), 5 * 25);
        TearDown();
    }
    SetUp();
}

// One pending block counts as one step: 100 / 22 gives 4 with twenty maps and 100 / 11 gives 9
// with nine. Slot 12 is not counted when there are nine maps, hence 0. Two of station 2's three
// blocks give 66, and station 1 has nothing to report.
TEST_F(Download, PendingPercentages)
{
    struct {
        int station;
        int maps;
        std::function<void()> arm;
        int percent;
    } cases[] = {
        {0, 20, [] { countdownVcnf = 1; }, 4},
        {0, 9, [] { countdownVcnf = 1; }, 9},
        {0, 5, [] { countdownVcnf = 1; }, 4}, // an odd count is taken as 20
        {0, 9, [] { countdownMaps[slotStorageIndex(12)] = 1; }, 0},
        {2, 20, [] { countdownEcnf = 1; countdownEtcMap = 1; }, 66},
        {3, 20, [] { countdownGbxMaps[8] = 1; }, 9},
        {1, 20, [] { countdownVcnf = 1; }, 0},
    };
    for (auto& c : cases) {
        // Clears the countdowns of the previous case, which would add to this one's percentage;
        // the map count is set afterwards.
        configurationResetForTests();
        mainMapCount = c.maps;
        c.arm();
        EXPECT_EQ(stationPendingPercent(c.station), c.percent) << c.station << "/" << c.maps;
    }

    // Zero entries are left out of the mean: 50 and 100 give 150 / 2 = 75, not 150 / 4. With
    // nothing but zeros the result is 0.
    struct {
        std::array<int32_t, 4> entries;
        int mean;
    } means[] = {{{0, 50, 0, 100}, 75}, {{0, 0, 0, 0}, 0}, {{33, 0, 0, 0}, 33}};
    for (auto& m : means) {
        std::copy(m.entries.begin(), m.entries.end(), syncPendingPercent);
        EXPECT_EQ(averagePendingPercent(), m.mean);
    }
}

// Only words 0 to 19 decide: a 5 in word 20 leaves the bank blank, a 1 in word 19 does not.
TEST_F(Download, BlankBank)
{
    std::fill(imageVcnf, imageVcnf + 20, 0);
    imageVcnf[20] = 5;
    EXPECT_TRUE(isVcnfBlank());
    imageVcnf[19] = 1;
    EXPECT_FALSE(isVcnfBlank());
}
