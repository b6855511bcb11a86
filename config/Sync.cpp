/*
 * Transfers changed banks and maps to a station and checks them by reading back. On each tick
 * syncStation counts the station's armed countdowns down, and one that runs out starts sendBank or
 * sendTableToTarget. Those repeat read, compare and write, clearing the pending mark of each value
 * the device already holds. A group that still differs after the last pass costs the station its
 * image changes and is read back from the device. syncLock covers one pass, writeVerifyLock one
 * transfer.
 */
#include "config/Sync.h"

#include <algorithm>

#include "config/Download.h"
#include "config/Link.h"
#include "config/SyncGroups.h"
#include "platform/MainLoop.h"

using namespace syncgroups;

namespace {

constexpr int kBankWrites = 20;
constexpr int kBankVerifiedFrom = 2; // a bank is always written at least twice
constexpr int kBankWritePauseMs = 20;
constexpr int kMapWrites = 10;
// Pass 0 writes even when the map already matches; from pass 1 on a match ends the loop, so a map
// is written at least once.
constexpr int kMapVerifiedFrom = 1;
constexpr int kMapSelectTries = 10;
constexpr int kModelCodeWord = 34;

// A group that could not be sent now (another host holds the station, or the transfer
// lock was taken) stays pending and is tried again a countdown later, so the change is
// neither lost nor shown as sent.
void retryLater(int32_t* countdown, int station) { *countdown = armedCountdownMs(station); }

// Failure ending of a bank transfer: the station's changes are dropped and the device's
// bank is shown instead.
void bankFailed(Link* link, int station, bool second)
{
    invalidateStationImage(station);
    if (second)
        readRegisterBlock2(link, station);
    else
        readRegisterBlock(link, station);
    notifyConfigurations();
}

void sendBank(Link* link, int station, bool second)
{
    if (!link)
        return;
    Bank bank = second ? secondBank(station) : firstBank(station);
    platform::TryGuard guard(writeVerifyLock);
    if (!guard) {
        bankFailed(link, station, second);
        return;
    }
    // The pending marks stay untouched here; only the countdown, which has run down to 0 when the
    // timer started this transfer, is armed again.
    if (!link->SetActiveHost(station)) {
        if (bank)
            retryLater(bank.countdown, station);
        return;
    }
    // Station 1 has no banks and stops here, before the null pointers of an empty Bank are used.
    if (!bank)
        return;
    int16_t device[kBank1Words];
    for (int pass = 0; pass < kBankWrites; ++pass) {
        // A bank that cannot be read back is never compared against an old copy.
        bool read = link->GetLinkState(station) == kOnLine &&
                    (second ? link->ReadConfigurations(station) : link->ReadConfiguration1(station));
        // With no fresh copy from the device there is nothing to verify against, so the transfer
        // ends and the image is invalidated.
        if (!read) {
            invalidateStationImage(station);
            return;
        }
        if (second)
            link->GetConfiguration2(station, device);
        else
            link->GetConfiguration1(station, device);
        int different = 0;
        // Only words still pending are compared, so a word the device changed by itself does not
        // cause another write.
        for (int i = 0; i < bank.words; ++i) {
            if (!bank.pending[i])
                continue;
            // The device keeps its own model code in the first bank.
            if (device[i] == bank.image[i] || (!second && i == kModelCodeWord))
                bank.pending[i] = 0;
            else
                ++different;
        }
        // Passes 0 and 1 write whatever the comparison says; pass 2 is the first that can end on a
        // match, even though the pending marks may all be clear earlier.
        if (different == 0 && pass >= kBankVerifiedFrom)
            return;
        if (second)
            link->SendConfiguration2(station, bank.image);
        else
            link->SendConfiguration1(station, bank.image);
        // The pause separates a write from the next read-back. Handlers may run in pumpPending,
        // and the next pass compares and sends the image as they left it.
        platform::mainLoop().sleepMs(kBankWritePauseMs);
        platform::mainLoop().pumpPending();
    }
    bankFailed(link, station, second);
}

bool mapExists(Link& link, int station, int map)
{
    // For station 0 the firmware decides: word 2080 or above gives kEngineSlots maps, 2079 gives
    // kUnusedSlot. The shared mainMapCount is refreshed on the way.
    if (station == 0) {
        mainMapCount = engineMapCount(link);
        if (map >= mainMapCount)
            return false;
    }
    return mapOf(station, map).current != nullptr;
}

// Counts the station's countdowns down; transfers the first that runs out.
void countDown(Link* link, int station, int elapsedMs)
{
    // Zero means not armed. A countdown of 50 with ticks of 20 goes 50, 30, 10 and is due on the
    // third tick, when it is set to 0 so that it fires once. The pointer must not be null, which
    // is why station 1 may not come here.
    auto due = [&](int32_t* countdown) {
        if (*countdown == 0)
            return false;
        if (*countdown <= elapsedMs) {
            *countdown = 0;
            return true;
        }
        *countdown -= elapsedMs;
        return false;
    };
    // Returning after a transfer leaves the later groups' countdowns as they are for this tick, so
    // two groups due together go out on successive ticks, banks before maps.
    if (due(firstBank(station).countdown)) {
        sendConfiguration1ToTarget(link, station);
        return;
    }
    if (due(secondBank(station).countdown)) {
        sendConfiguration2ToTarget(link, station);
        return;
    }
    int maps = 0;
    switch (station) {
    case 0: maps = mainMapCount = engineMapCount(*link); break;
    case 2: maps = 1; break;
    case 3: maps = kGbxMapCount; break;
    default: break;
    }
    for (int m = 0; m < maps; ++m) {
        map_slot_t slot = mapOf(station, m);
        if (slot.countdown && due(slot.countdown)) {
            sendTableToTarget(link, station, m);
            return;
        }
    }
}

// The station refuses configuration writes: nothing can reach it.
void dropLockedStation(int station)
{
    int32_t* countdowns[2 + kEngineMapCount] = {};
    int n = 0;
    countdowns[n++] = firstBank(station).countdown;
    countdowns[n++] = secondBank(station).countdown;
    // All of station 0's slots are covered, whatever its firmware, so no countdown stays armed on
    // a slot mapExists would refuse.
    const int maps = station == 0 ? kEngineSlots : station == 2 ? 1 : kGbxMapCount;
    for (int m = 0; m < maps; ++m)
        if (int32_t* c = mapOf(station, m).countdown)
            countdowns[n++] = c;
    bool armed = std::any_of(countdowns, countdowns + n, [](int32_t* c) { return *c != 0; });
    if (armed)
        editRefusedFlag = true;
    for (int i = 0; i < n; ++i)
        *countdowns[i] = 0;
    // Tests the flag and not `armed`, so a refusal flagged earlier and not yet cleared also drops
    // this station's image.
    if (editRefusedFlag)
        invalidateStationImage(station);
}

} // namespace

void sendConfiguration1ToTarget(Link* link, int station) { sendBank(link, station, false); }

void sendConfiguration2ToTarget(Link* link, int station) { sendBank(link, station, true); }

void sendTableToTarget(Link* link, int station, int map)
{
    if (!link)
        return;
    map_slot_t slot = mapOf(station, map);
    platform::TryGuard guard(writeVerifyLock);
    // The lock is tested first, so the active host is not switched while another transfer holds
    // it. Either refusal keeps the cells pending.
    if (!guard || !link->SetActiveHost(station)) {
        if (slot.countdown)
            retryLater(slot.countdown, station);
        return;
    }
    // Must come before the loops below, which read slot.current without a null check.
    if (!mapExists(*link, station, map))
        return;

    // The first selection never counts: the station may still report an older choice.
    bool selected = false;
    // The earliest success is the second try, attempt 1; after ten tries without the station
    // reporting this map, the transfer is given up before a single cell is written.
    for (int attempt = 0; attempt < kMapSelectTries && !selected; ++attempt) {
        if (link->GetLinkState(station) != kOnLine) {
            invalidateStationImage(station);
            return;
        }
        link->SetActiveMap(station, map);
        selected = selectedMap(*link, station) == map && attempt >= 1;
    }
    if (!selected) {
        invalidateStationImage(station);
        notifyConfigurations();
        return;
    }

    uint8_t device[kMapCells];
    bool different = true;
    for (int pass = 0; pass < kMapWrites; ++pass) {
        // A map that cannot be read back is never compared against an old copy.
        if (link->GetLinkState(station) != kOnLine || !link->GetMapFromHard(station)) {
            invalidateStationImage(station);
            return;
        }
        link->GetMapBuffer(station, device);
        int count = 0;
        // Every cell is compared, pending or not, unlike the banks; one cell that differs sends
        // the whole map again.
        for (int i = 0; i < kMapCells; ++i) {
            if (device[i] == slot.current[i])
                slot.pending[i] = 0;
            else
                ++count;
        }
        different = count != 0;
        if (!different && pass >= kMapVerifiedFrom)
            break;
        // SendMap takes no map number, so the selection is renewed before each write to make it
        // land in this map.
        link->SetActiveMap(station, map);
        link->SendMap(station, slot.current);
        platform::mainLoop().pumpPending();
    }
    if (different) {
        invalidateStationImage(station);
        getTableFromTarget(link, station, map);
        notifyConfigurations();
    }
}

void syncStation(Link* link, int station, int elapsedMs)
{
    if (station < 0 || station > 3 || elapsedMs <= 0)
        return;
    updateImageModified();
    if (!link) {
        syncPendingPercent[station] = 0;
        return;
    }
    if (station == 1) {
        // When syncLock is taken the station is skipped without waiting, and this tick's time is
        // not counted off its countdowns.
        syncPendingPercent[1] = 0;
    } else if (platform::TryGuard guard(syncLock); guard) {
        // Stations 0, 2 and 3 give 0, 1 and 2; the -1 for station 1 cannot occur in this branch.
        const int w = writableIndex(station);
        if (configurationLocked(*link, station)) {
            stationWritable[w] = false;
            dropLockedStation(station);
            syncPendingPercent[station] = 0;
        } else {
            stationWritable[w] = true;
            // Worked out before countDown, so it shows the state before any transfer of this tick.
            syncPendingPercent[station] = stationPendingPercent(station);
            countDown(link, station, elapsedMs);
        }
    }
    // Copied on each pass with a link, even a skipped one, so the three flags follow the last
    // known state of their stations.
    editAllowedStation0 = stationWritable[0];
    editAllowedStation2 = stationWritable[1];
    editAllowedStation3 = stationWritable[2];
}
