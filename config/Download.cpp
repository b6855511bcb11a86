/*
 * Fills a station's part of the image from the device and reports how much of it is still pending.
 * A full download runs the bank reads first and then the map reads, copying each block to the
 * saved copy as soon as it is accepted. Every block is read repeatedly into local buffers and
 * reaches the image only after two consecutive reads agree. The download holds syncLock throughout
 * its reads, and each read takes writeVerifyLock inside it, so other code that needs both must
 * take them in that order.
 */
#include "config/Download.h"

#include <algorithm>
#include <cstring>

#include "config/Configuration.h"
#include "config/Link.h"
#include "config/SyncGroups.h"

using namespace syncgroups;

namespace {

// Interface firmware 2.78 is the first that reads the second bank.
constexpr int kQxConnectWithBank2 = 632;
constexpr int kBankReads = 5;
constexpr int kBankAgreeFrom = 2; // the third read is the first that may be accepted
constexpr int kMapReads = 5;
constexpr int kMapAgreeFrom = 3;  // the fourth
constexpr int kMapSelectTries = 25;
constexpr int kModelCodeWord = 34;

// The bank is stored only when two consecutive reads agree, so a value changing under
// the read never reaches the image.
bool readBank(Link* link, int station, const Bank& bank, bool second)
{
    if (!bank || !link)
        return false;
    // An offline station invalidates its image, while a missing bank or link, or a lock not
    // obtained, only returns false.
    if (link->GetLinkState(station) != kOnLine) {
        invalidateStationImage(station);
        return false;
    }
    platform::TryGuard guard(writeVerifyLock);
    if (!guard)
        return false;
    // Both buffers have the first bank's size and serve the second bank too, so bank.words must
    // not exceed kBank1Words for either.
    int16_t previous[kBank1Words];
    int16_t current[kBank1Words];
    std::fill(previous, previous + bank.words, static_cast<int16_t>(0xAAAA));
    for (int read = 0; read < kBankReads; ++read) {
        if (!(second ? link->ReadConfiguration2(station) : link->ReadConfiguration1(station)))
            return false;
        if (second)
            link->GetConfiguration2(station, current);
        else
            link->GetConfiguration1(station, current);
        bool same = std::equal(current, current + bank.words, previous);
        std::copy(current, current + bank.words, previous);
        // Reads A, A, B, B are accepted at the fourth: the early match at index 1 comes too soon,
        // and index 2 differs. The 0xAAAA filling is compared only at index 0, so it can never
        // cause an acceptance.
        if (read >= kBankAgreeFrom && same) {
            std::copy(current, current + bank.words, bank.image);
            std::fill(bank.pending, bank.pending + bank.words, 0);
            return true;
        }
    }
    return false;
}

// Number of maps of a download: map numbers 0 .. n-1 (station 0's number 9 is a gap).
int downloadMapCount(Link& link, int station)
{
    switch (station) {
    // Also refreshes the shared mainMapCount, which stationPendingPercent uses later without a
    // link.
    case 0: return mainMapCount = engineMapCount(link);
    case 2: return 1;
    case 3: return kGbxMapCount;
    default: return 0;
    }
}

bool* downloadedFlag(int station)
{
    switch (station) {
    case 0: return &stationImageValid0;
    case 2: return &stationImageValid2;
    case 3: return &stationImageValid3;
    default: return nullptr;
    }
}

} // namespace

bool readRegisterBlock(Link* link, int station) { return readBank(link, station, firstBank(station), false); }

bool readRegisterBlock2(Link* link, int station) { return readBank(link, station, secondBank(station), true); }

bool getTableFromTarget(Link* link, int station, int map)
{
    if (!link)
        return false;
    // The engine's map count comes from the link on every call, so a map number beyond it is
    // refused before the device is asked to select anything.
    if (station == 0) {
        mainMapCount = engineMapCount(*link);
        if (map >= mainMapCount)
            return false;
    }
    map_slot_t slot = mapOf(station, map);
    if (!slot.current)
        return false;
    platform::TryGuard guard(writeVerifyLock);
    if (!guard)
        return false;
    uint8_t previous[kMapCells];
    uint8_t current[kMapCells];
    std::fill(std::begin(previous), std::end(previous), 0xAA);
    for (int read = 0; read < kMapReads; ++read) {
        // The device holds one active map; select ours again before every read.
        bool selected = false;
        // A selection counts only once the device reports our map number back. Losing the link or
        // a refused command invalidates the image at once; 25 selections that don't take effect
        // return false and leave it as it was.
        for (int attempt = 0; attempt < kMapSelectTries && !selected; ++attempt) {
            if (link->GetLinkState(station) != kOnLine || !link->SetActiveHost(station) ||
                !link->SetActiveMap(station, map)) {
                invalidateStationImage(station);
                return false;
            }
            selected = selectedMap(*link, station) == map;
        }
        if (!selected)
            return false;
        if (!link->GetMapFromHard(station)) {
            invalidateStationImage(station);
            return false;
        }
        link->GetMapBuffer(station, current);
        bool same = std::equal(std::begin(current), std::end(current), previous);
        std::copy(std::begin(current), std::end(current), previous);
        // Reads X, X, Y, Y are accepted at index 3, and X, X, X, Y, Y at index 4. With X, X, X, Y,
        // Z no late pair agrees, so the slot keeps its old cells and pending marks.
        if (read >= kMapAgreeFrom && same) {
            std::copy(std::begin(current), std::end(current), slot.current);
            std::fill(slot.pending, slot.pending + kMapCells, 0);
            return true;
        }
    }
    return false;
}

namespace {

// What a download stored is the device's, not an edit of the user's: it becomes the
// saved copy too, so a download that stops half-way leaves nothing unsaved of its own.
void keepBankAsSaved(int station, bool second)
{
    // Stays null for station 3, whose banks are therefore not copied.
    int16_t* saved = nullptr;
    const Bank bank = second ? secondBank(station) : firstBank(station);
    if (station == 0)
        saved = second ? savedVcnf2 : savedVcnf;
    else if (station == 2)
        saved = second ? savedEcnf2 : savedEcnf;
    if (saved && bank)
        std::copy(bank.image, bank.image + bank.words, saved);
}

void keepMapAsSaved(int station, int map)
{
    const map_slot_t slot = mapOf(station, map);
    if (slot.saved && slot.current)
        std::copy(slot.current, slot.current + kMapCells, slot.saved);
}

} // namespace

bool GetCompleteSystemConfigurationFromTarget(Configuration& cfg, Link* link, int station,
                                              const std::function<void(int)>& progress)
{
    auto report = [&](int percent) {
        if (progress)
            progress(percent);
    };
    // The old image stops counting as valid before the first read, so a download that ends early
    // can't pass it off as current.
    invalidateStationImage(station);
    report(0);
    bool* downloaded = downloadedFlag(station);
    if (!downloaded || !link)
        return false;
    const int n = downloadMapCount(*link, station);
    *downloaded = false;
    // Blocks accepted before the failure stay in the image and in the saved copy, so the modified
    // state has to be worked out again.
    auto fail = [] {
        updateImageModified();
        return false;
    };
    {
        // The reads wait for the link with the main loop running, so the user may edit
        // meanwhile; what they read would replace the edit unseen.
        struct Reading {
            // The destructor lowers the flag on every way out, including the early returns. Since
            // it is declared before the guard, the flag falls only after syncLock is released.
            bool& flag;
            explicit Reading(bool& f) : flag(f) { flag = true; }
            ~Reading() { flag = false; }
        } reading(stationBeingRead[station]);
        platform::TryGuard guard(syncLock);
        // Nothing has been stored yet, so this exit doesn't need fail().
        if (!guard)
            return false;
        if (!readRegisterBlock(link, station))
            return fail();
        keepBankAsSaved(station, false);
        // Progress is split into n + 2 shares, two for the banks and one for each map. With n = 1
        // the reports are 33, 66 and 100; the last map always reports 100 as its read starts, not
        // when it ends.
        report(100 / (n + 2));
        // An older interface cannot read the second bank: the image keeps its own.
        if (link->GetQxConnectVersion() >= kQxConnectWithBank2) {
            if (!readRegisterBlock2(link, station))
                return fail();
            keepBankAsSaved(station, true);
        }
        report(200 / (n + 2));
        for (int i = 0; i < n; ++i) {
            report((300 + 100 * i) / (n + 2));
            if (station == 0 && i == kUnusedSlot)
                continue;
            if (!getTableFromTarget(link, station, i))
                return fail();
            keepMapAsSaved(station, i);
        }
    }
    if (station == 0) {
        // The device's own model code wins over the word in the bank just read. This must follow
        // the bank reads, which would overwrite the correction, and it runs after the block above
        // has released syncLock and lowered the reading flag.
        deviceModelCode = link->GetStationSystemVar2(0, kModelWord);
        if (imageVcnf[kModelCodeWord] != static_cast<int16_t>(deviceModelCode))
            cfg.SetVcnf(kModelCodeWord, static_cast<int16_t>(deviceModelCode));
        cfg.RebuildOutputAssignments();
    }
    markImageSaved();
    settingsFilePath.clear();
    *downloaded = true;
    // Comes last so that whoever is notified finds the downloaded flag, the saved mark and the
    // cleared file name already in place.
    notifyConfigurations();
    return true;
}

bool isVcnfBlank()
{
    return std::all_of(imageVcnf, imageVcnf + 20, [](int16_t v) { return v == 0; });
}

bool isEcnfBlank()
{
    return std::all_of(imageEcnf, imageEcnf + 20, [](int16_t v) { return v == 0; });
}

int stationPendingPercent(int station)
{
    if (station < 0 || station > 3)
        return 0;
    platform::TryGuard guard(syncLock);
    if (!guard)
        return 0;
    int groups = 0;
    int armed = 0;
    auto count = [&](int32_t countdown) {
        ++groups;
        if (countdown != 0)
            ++armed;
    };
    switch (station) {
    case 0:
        // Only two map counts are accepted; any other, such as 0, becomes kEngineSlots, which also
        // bounds the walk through mapSlotTable below.
        if (mainMapCount != kUnusedSlot && mainMapCount != kEngineSlots)
            mainMapCount = kEngineSlots;
        count(countdownVcnf);
        count(countdownVcnf2);
        for (int s = 0; s < mainMapCount; ++s)
            if (s != kUnusedSlot)
                count(*mapSlotTable[s].countdown);
        break;
    case 2:
        count(countdownEcnf);
        count(countdownEcnf2);
        count(countdownEtcMap);
        break;
    case 3:
        count(countdownGcnf);
        count(countdownGcnf2);
        for (int m = 0; m < kGbxMapCount; ++m)
            count(countdownGbxMaps[m]);
        break;
    default:
        return 0;
    }
    // Rounds down, so 100 means every group is armed: one of station 2's three groups gives 33.
    // Each case counts at least two banks, so the divisor is never 0.
    return armed * 100 / groups;
}

int averagePendingPercent()
{
    int sum = 0;
    int nonZero = 0;
    // Zero entries are left out of the mean rather than pulling it down: 50, 0 and 100 give 75,
    // not 50.
    for (int32_t p : syncPendingPercent)
        if (p != 0) {
            sum += p;
            ++nonZero;
        }
    return nonZero ? sum / nonZero : 0;
}
