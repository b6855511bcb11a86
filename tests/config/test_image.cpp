/*
 * Checks the shared configuration image and the edit contexts opened on it: what a write marks,
 * what a discard restores, what a save or an invalidation clears, and which defaults are put back.
 * An accepted change stores the value, marks it pending and arms its group's countdown. Pending
 * marks, countdowns and saved copies are globals shared by the contexts, while touch marks belong
 * to one context. Several tests zero a countdown or take a refresh flag midway, so that a later
 * check sees only the step under test. The last test covers the checksums.
 */
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ConfigFixture.h"
#include "config/Crc.h"
#include "config/Outputchannels.h"

TEST_F(ConfigTest, FirstConstructionLoadsDefaultsSavedAndNothingPending)
{
    Configuration c;
    EXPECT_EQ(c.GetVcnf(0), 3750);
    EXPECT_EQ(c.GetVcnf(25), -26268);
    EXPECT_EQ(c.GetVcnf2(51), 1);
    EXPECT_EQ(c.GetEcnf(34), 44);
    EXPECT_EQ(c.GetEcnf(63), 10000);
    EXPECT_EQ(c.GetGcnf(34), 0); // the gearbox image stays zero until read
    EXPECT_EQ(c.GetDefaultGcnf(34), 65);
    EXPECT_EQ(c.GetSpark1Cell(1, 9), 157);
    EXPECT_EQ(c.GetEtcMapCell(3, 3), 178);
    EXPECT_EQ(deviceModelCode, 40); // the claim pass takes word 34 of the defaults
    EXPECT_FALSE(isImageModified());
    EXPECT_FALSE(imageModified());
    EXPECT_FALSE(anyPending(pendingVcnf, kBank1Words));
    EXPECT_FALSE(anyPending(&pendingMaps[0][0], kEngineMapCount * kMapCells));
    EXPECT_EQ(countdownVcnf, 0);
    EXPECT_FALSE(stationImageValid0);
    // Construction leaves a refresh due and taking it clears it, so a test that looks for a later
    // refresh must take this one first.
    EXPECT_TRUE(c.TakeRefreshNeeded());
    EXPECT_FALSE(c.TakeRefreshNeeded());
}

// The edit context's behaviours, one row each.
struct EditCase {
    const char* name;
    // A plain function pointer, so a row can't capture anything: it builds its own contexts and
    // shares only the globals, which the runner resets before each row.
    void (*run)();
};

static const EditCase editCases[] = {
    {"equal value marks nothing, even while refused",
     [] {
         // Equality is tested before permission: the cells already hold these values, so no
         // refusal is raised although edits are off.
         Configuration c;
         editAllowedStation0 = false;
         c.SetVcnf(5, c.GetVcnf(5));
         c.SetSpark1Cell(1, 0, c.GetSpark1Cell(1, 0));
         EXPECT_FALSE(editRefusedFlag);
         EXPECT_FALSE(c.IsVcnfTouched(5));
         EXPECT_EQ(pendingVcnf[5], 0);
         EXPECT_EQ(countdownVcnf, 0);
         EXPECT_EQ(countdownMaps[0], 0);
     }},
    {"refused write changes nothing and raises the flag once",
     [] {
         Configuration c;
         // Three refused writes raise a single flag, and takeEditRefused clears it as it reads, so
         // the second call gives false.
         editAllowedStation0 = false;
         c.SetVcnf(5, 1234);
         c.SetVcnf2(3, 7);
         c.SetAt12Cell(0, 0, 9);
         EXPECT_TRUE(takeEditRefused());
         EXPECT_FALSE(takeEditRefused());
         EXPECT_EQ(c.GetVcnf(5), 2000);
         EXPECT_FALSE(c.IsVcnfTouched(5));
         EXPECT_EQ(pendingVcnf[5], 0);
         EXPECT_EQ(countdownVcnf, 0);
         EXPECT_EQ(c.GetAt12Cell(0, 0), 0);
         EXPECT_FALSE(isImageModified());
     }},
    {"accepted write marks, arms, flags modified and refreshes others",
     [] {
         Configuration a, b;
         // Both contexts have a refresh due from construction; taking it here means b's flag below
         // can only come from a's write.
         a.TakeRefreshNeeded();
         b.TakeRefreshNeeded();
         // 17 tells setting from adding: a write that added would leave 267.
         countdownVcnf = 17;
         a.SetVcnf(5, 1234);
         EXPECT_EQ(a.GetVcnf(5), 1234);
         EXPECT_TRUE(a.IsVcnfTouched(5));
         EXPECT_FALSE(b.IsVcnfTouched(5));
         EXPECT_EQ(pendingVcnf[5], 1);
         EXPECT_EQ(countdownVcnf, 250); // re-armed, not added
         EXPECT_TRUE(isImageModified());
         EXPECT_TRUE(b.TakeRefreshNeeded());
         EXPECT_TRUE(a.HasChangedValues());
     }},
    {"throttle-module and ordinary map writes refresh nobody; slot 12 does",
     [] {
         Configuration a, b;
         b.TakeRefreshNeeded();
         // Each of these three writes arms its own group's countdown while b's refresh flag stays
         // down.
         a.SetEcnf(14, 61);
         a.SetEtcMapCell(0, 0, 1);
         a.SetVe1Cell(2, 2, 5);
         EXPECT_FALSE(b.TakeRefreshNeeded());
         EXPECT_EQ(countdownEcnf, 250);
         EXPECT_EQ(countdownEtcMap, 250);
         EXPECT_EQ(countdownMaps[slotStorageIndex(3)], 250);
         a.SetAt12Cell(1, 1, 5);
         EXPECT_TRUE(b.TakeRefreshNeeded());
         EXPECT_TRUE(a.HasChangedValues());
     }},
    {"discard from two contexts over the same cell",
     [] {
         Configuration a, b;
         // Both contexts start from 440. When a reverts, the word holds 600 and not the 500 that a
         // wrote, so the value is left alone and only a's touch mark goes. The revert of b then
         // brings back 440, which equals the saved value.
         a.SetVcnf(7, 500);
         b.SetVcnf(7, 600);
         a.RevertChanges(); // b's later change stays: it is no longer a's to undo
         EXPECT_EQ(a.GetVcnf(7), 600);
         EXPECT_FALSE(a.IsVcnfTouched(7));
         b.RevertChanges(); // b's snapshot is the default
         EXPECT_EQ(b.GetVcnf(7), 440);
         EXPECT_FALSE(isImageModified());
     }},
    {"discard after markImageSaved restores nothing",
     [] {
         Configuration a;
         a.SetSpark2Cell(4, 4, 99);
         a.SetEcnf(0, 3);
         markImageSaved();
         // Zeroed so that a revert that wrote the cell back and armed the countdown would show.
         countdownMaps[1] = 0;
         a.RevertChanges();
         EXPECT_EQ(a.GetSpark2Cell(4, 4), 99);
         EXPECT_EQ(a.GetEcnf(0), 3);
         EXPECT_EQ(countdownMaps[1], 0);
     }},
    {"discard restores station 2 and the gearbox words this context changed",
     [] {
         Configuration a, b;
         a.SetEcnf(15, 1);
         a.SetEtcMapCell(15, 15, 7);
         a.SetGcnf(3, 1);
         b.SetGcnf(4, 2);
         // Zeroed so that the 1000 below can only come from the revert, which has to queue the old
         // word for sending again.
         countdownGcnf = 0;
         a.RevertChanges();
         EXPECT_EQ(a.GetEcnf(15), 100);
         EXPECT_EQ(a.GetEtcMapCell(15, 15), 0);
         EXPECT_EQ(a.GetGcnf(3), 0);
         EXPECT_EQ(pendingGcnf[3], 1) << "the controller gets the old word back";
         EXPECT_EQ(countdownGcnf, 1000);
         EXPECT_EQ(a.GetGcnf(4), 2) << "another context's change stays";
     }},
    {"slot 9 and out-of-range arguments do nothing",
     [] {
         Configuration a;
         a.SetMapCell(9, 0, 0, 5);
         a.SetMapCell(20, 0, 0, 5);
         a.SetMapCell(0, 16, 0, 5);
         a.SetVcnf(80, 5);
         a.SetVcnf2(-1, 5);
         // Reads of the gap slot or of an index out of range give 0.
         EXPECT_EQ(a.GetMapCell(9, 0, 0), 0);
         EXPECT_EQ(a.GetVcnf(80), 0);
         EXPECT_EQ(a.GetMapCell(0, 0, 16), 0);
         EXPECT_FALSE(isImageModified());
         EXPECT_FALSE(anyPending(&pendingMaps[0][0], kEngineMapCount * kMapCells));
     }},
    {"slot 10 lands in the first additional-fuel map after the gap",
     [] {
         Configuration a;
         // Storage has no place for slot 9, so the slots above it sit one index lower: 10 is
         // stored at 9 and 19 at 18.
         a.SetAve1Cell(3, 4, 77);
         EXPECT_EQ(imageMaps[9][3 * 16 + 4], 77);
         EXPECT_EQ(a.GetMapCell(10, 3, 4), 77);
         EXPECT_EQ(countdownMaps[9], 250);
         a.SetAt19Cell(0, 0, 1);
         EXPECT_EQ(imageMaps[18][0], 1);
     }},
    {"set-to-defaults on a slot at its defaults arms nothing",
     [] {
         Configuration a;
         a.SetMapToDefaults(2);
         EXPECT_EQ(countdownMaps[2], 0);
         // This edit arms the countdown itself; clearing it next shows that the 250 afterwards
         // comes from putting the default 20 back.
         a.SetSpark3Cell(3, 0, 1);
         countdownMaps[2] = 0;
         a.SetMapToDefaults(2);
         EXPECT_EQ(a.GetSpark3Cell(3, 0), 20);
         EXPECT_EQ(countdownMaps[2], 250);
     }},
};

TEST_F(ConfigTest, EditContextTable)
{
    for (const EditCase& c : editCases) {
        SCOPED_TRACE(c.name);
        configurationResetForTests();
        c.run();
    }
}

TEST_F(ConfigTest, RestoreEcuDefaultsModelCodeTable)
{
    // A known given code is written and marked, even when equal to the stored one. With 0 given,
    // the stored word stays if it is an engine code (62), and otherwise becomes 40 and is marked
    // (44, 99).
    struct Row {
        int stored;
        int given;
        int expectWord;
        bool expectPending;
    } rows[] = {
        {62, 0, 62, false}, // an engine code stays unmarked
        {44, 0, 40, true},  // the throttle module's code is not an engine code
        {99, 0, 40, true},  // unknown
        {48, 48, 48, true}, // a known code is marked even when unchanged
        {40, 65, 65, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.stored * 1000 + r.given);
        configurationResetForTests();
        Configuration c;
        // Written straight into the image, past the setter, so word 34 carries no pending mark
        // before the restore.
        imageVcnf[34] = static_cast<int16_t>(r.stored);
        // Construction set this to 40; zero shows whether the restore writes it, which it does
        // only for a known given code.
        deviceModelCode = 0;
        Configuration::RestoreEcuDefaults(r.given);
        EXPECT_EQ(imageVcnf[34], r.expectWord);
        EXPECT_EQ(pendingVcnf[34] == 1, r.expectPending);
        EXPECT_EQ(countdownVcnf == 250, r.expectPending);
        EXPECT_EQ(deviceModelCode, isKnownModelCode(r.given) ? r.given : 0);
    }
}

TEST_F(ConfigTest, RestoreDefaultsMarksOnlyWhatDiffers)
{
    Configuration c;
    // The image still equals the defaults here, so there is nothing to mark or arm.
    Configuration::RestoreEtcDefaults();
    EXPECT_FALSE(anyPending(pendingEcnf, kBank1Words));
    EXPECT_EQ(countdownEcnf, 0);
    EXPECT_EQ(countdownEtcMap, 0);

    // Direct writes leave no marks and arm no countdown, so those checked below come from the
    // restore alone.
    imageEcnf[34] = 99;
    imageEcnf[5] = 1;
    imageEtcMap[17] = 3;
    imageMaps[3][0] = 1;
    imageVcnf2[0] = 1;
    c.TakeRefreshNeeded();
    Configuration::RestoreDefaults();
    EXPECT_EQ(imageEcnf[34], 99); // the throttle module's model word is never touched
    EXPECT_EQ(pendingEcnf[34], 0);
    EXPECT_EQ(imageEcnf[5], 0);
    EXPECT_EQ(pendingEcnf[5], 1);
    EXPECT_EQ(imageEtcMap[17], 5);
    EXPECT_EQ(pendingEtcMap[17], 1);
    EXPECT_EQ(imageMaps[3][0], 50);
    EXPECT_EQ(countdownMaps[3], 250);
    EXPECT_EQ(countdownMaps[0], 0);
    EXPECT_EQ(pendingVcnf2[0], 1);
    EXPECT_TRUE(c.TakeRefreshNeeded());
    EXPECT_FALSE(c.IsVcnfTouched(0));
}

TEST_F(ConfigTest, MarkImageSavedKeepsPendingAndCountdowns)
{
    Configuration a, b;
    a.SetVcnf(0, 1);
    b.SetEcnf(1, 2);
    ASSERT_TRUE(isImageModified());
    // Saving takes the image as the saved copy and drops the contexts' touch marks. Pending marks
    // and countdowns must survive it, because they concern what the controllers still have to
    // receive, not what has been saved.
    markImageSaved();
    EXPECT_FALSE(isImageModified());
    EXPECT_FALSE(a.IsVcnfTouched(0));
    EXPECT_FALSE(a.HasChangedValues());
    EXPECT_EQ(pendingVcnf[0], 1);
    EXPECT_EQ(pendingEcnf[1], 1);
    EXPECT_EQ(countdownVcnf, 250);
    EXPECT_EQ(countdownEcnf, 250);
    EXPECT_EQ(savedVcnf[0], 1);
}

TEST_F(ConfigTest, InvalidationDropsPendingButKeepsValues)
{
    Configuration a;
    a.SetVcnf(0, 1);
    a.SetVcnf2(0, 2);
    a.SetAt19Cell(0, 0, 3);
    a.SetEcnf(0, 4);
    // Both flags are raised to show that only station 0's falls when the engine unit's image is
    // invalidated.
    stationImageValid0 = stationImageValid2 = true;
    a.TakeRefreshNeeded();
    invalidateEcuImage();
    EXPECT_FALSE(stationImageValid0);
    EXPECT_TRUE(stationImageValid2);
    EXPECT_FALSE(anyPending(pendingVcnf, kBank1Words));
    EXPECT_FALSE(anyPending(pendingVcnf2, kBank2Words));
    EXPECT_FALSE(anyPending(&pendingMaps[0][0], kEngineMapCount * kMapCells));
    EXPECT_EQ(countdownVcnf + countdownVcnf2 + countdownMaps[18], 0);
    EXPECT_EQ(pendingEcnf[0], 1); // station 2 untouched
    EXPECT_EQ(a.GetVcnf(0), 1);
    EXPECT_EQ(a.GetAt19Cell(0, 0), 3);
    EXPECT_TRUE(a.TakeRefreshNeeded());

    syncPendingPercent[2] = 40;
    // The wider call drops station 2's marks and the pending percentage as well.
    invalidateAllStationImages();
    EXPECT_EQ(syncPendingPercent[2], 0);
    EXPECT_FALSE(anyPending(pendingEcnf, kBank1Words));
    EXPECT_TRUE(isImageModified()); // recomputed: values still differ from saved
}

// The unsaved-changes check covers every group of the engine unit and the throttle module,
// each alone and up to its last value; the gearbox controller's values have no saved copy.
TEST_F(ConfigTest, AChangeInAnyOneGroupAloneIsUnsaved)
{
    struct Case {
        std::string what;
        std::function<void(Configuration&)> edit;
        bool unsaved;
    };
    std::vector<Case> cases = {
        {"engine unit, first bank", [](Configuration& c) { c.SetVcnf(79, 1); }, true},
        {"engine unit, second bank", [](Configuration& c) { c.SetVcnf2(63, 1); }, true},
        {"throttle module, first bank", [](Configuration& c) { c.SetEcnf(79, 1); }, true},
        // The second bank has no form of its own: a settings file or a download writes it.
        {"throttle module, second bank", [](Configuration&) { imageEcnf2[63] = 1; updateImageModified(); }, true},
        {"throttle module, map", [](Configuration& c) { c.SetEtcMapCell(15, 15, 1); }, true},
        {"gearbox controller", [](Configuration& c) { c.SetGcnf(79, 1); }, false},
    };
    // Slot 9 is left out because a write to it is dropped and could not count as unsaved. The edit
    // writes 1 into the last cell, so it makes a change only where the default there is not 1.
    for (int slot = 0; slot < 20; ++slot)
        if (slot != 9)
            cases.push_back({"engine unit, map slot " + std::to_string(slot),
                             [slot](Configuration& c) { c.SetMapCell(slot, 15, 15, 1); }, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        configurationResetForTests();
        Configuration cfg;
        ASSERT_FALSE(isImageModified());
        c.edit(cfg);
        // Both queries have to agree, whichever group was edited.
        EXPECT_EQ(isImageModified(), c.unsaved);
        EXPECT_EQ(imageModified(), c.unsaved);
        markImageSaved();
        EXPECT_FALSE(imageModified());
    }
}

TEST_F(ConfigTest, DestroyedContextLeavesTheList)
{
    Configuration a;
    {
        Configuration b;
        // Contexts enter the list on construction and leave it on destruction. If b stayed listed
        // after its scope, the notification below would follow a dangling pointer.
        EXPECT_EQ(configurationList.size(), 2u);
    }
    ASSERT_EQ(configurationList.size(), 1u);
    EXPECT_EQ(configurationList[0], &a);
    notifyConfigurations(); // must not touch the destroyed one
}

TEST_F(ConfigTest, SettingsFilePathRefusesOverlongPaths)
{
    Configuration a;
    EXPECT_TRUE(Configuration::SetSettingsFilePath("/home/tuner/año.vkran"));
    EXPECT_EQ(Configuration::SettingsFilePath(), "/home/tuner/año.vkran");
    EXPECT_FALSE(Configuration::SetSettingsFilePath(nullptr));
    // 2000 is the longest length accepted. The refused path of 2001 leaves the stored one in
    // place, so exact is still there afterwards.
    std::string exact(2000, 'n'), longer(2001, 'n');
    EXPECT_TRUE(Configuration::SetSettingsFilePath(exact.c_str()));
    EXPECT_FALSE(Configuration::SetSettingsFilePath(longer.c_str()));
    EXPECT_EQ(Configuration::SettingsFilePath(), exact);
    std::string wide;
    // A limit checked with size() would refuse this path, as size() counts its bytes.
    for (int i = 0; i < 2000; ++i)
        wide += "ñ"; // 2000 characters, 4000 bytes
    EXPECT_TRUE(Configuration::SetSettingsFilePath(wide.c_str()));
}

TEST(Crc, KnownVectorsAndDefaultRecords)
{
    const char* check = "123456789";
    EXPECT_EQ(crc8J1850(reinterpret_cast<const uint8_t*>(check), 9), 0x4B);
    // With no words the result is the starting value itself, which shows that no final inversion
    // is applied.
    EXPECT_EQ(crc32Words(nullptr, 0), 0xFFFFFFFFu);
    uint32_t word = 0x31323334;
    EXPECT_EQ(crc32Words(&word, 1), 0xA695C4AAu);
    // Words enter most significant byte first: CRC-32/MPEG-2 of the bytes "12345678".
    uint32_t words[2] = {0x31323334, 0x35363738};
    EXPECT_EQ(crc32Words(words, 2), 0x49E3C2FBu);

    // The default rows of slots 2 and 5 that end in a check byte are valid records.
    const std::pair<int, int> records[] = {{2, 10}, {5, 6}, {5, 7}};
    for (auto [slot, row] : records) {
        // A record is one 16-byte row: 15 data bytes, then the check byte over them. Changing a
        // default in such a row means recomputing its last byte.
        const uint8_t* r = &defaultMaps[slotStorageIndex(slot)][row * 16];
        SCOPED_TRACE(slot * 100 + row);
        EXPECT_EQ(crc8J1850(r, 15), r[15]);
    }
}
