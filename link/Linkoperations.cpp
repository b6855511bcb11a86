// The link operations other code calls: they run on the caller's thread, read the station
// slots the link thread fills, and start transfers by posting thread commands.  The waits
// let the main loop's events run where the callers expect it; every wait is bounded and
// ends early when the link is closed or reopened underneath it.

#include <algorithm>
#include <cstring>

#include "link/Uqxcomm.h"

namespace {

bool validStation(int station) { return station >= 0 && station < kStationCount; }
// The signed difference keeps the order right when the counter wraps: ready 2 against wanted
// 0xFFFFFFFE gives 4, which counts as reached. Ready 5 against wanted 6 gives -1. This holds while
// the two are less than 2^31 apart.
bool seqReached(uint32_t ready, uint32_t wanted) { return static_cast<int32_t>(ready - wanted) >= 0; }

// Clears a flag on every way out of a scope.
struct ClearOnExit {
    std::atomic<bool>& flag;
    ~ClearOnExit() { flag = false; }
};

} // namespace

// ---------------------------------------------------------------------------------------
// Waiting

bool TQxComm::OnMainThread() const { return std::this_thread::get_id() == mainThreadId; }

// Does nothing on other threads, so the polling loops below can call it from wherever they run.
void TQxComm::PumpMessages()
{
    if (OnMainThread())
        platform::mainLoop().pumpPending();
}

void TQxComm::PauseMs(int ms)
{
    if (OnMainThread())
        platform::mainLoop().sleepMs(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Tests `done` before the deadline, so off the main thread even a zero timeout checks it once. On
// the main thread, events handled during the wait may change link state, which is why callers
// check their conditions again afterwards.
bool TQxComm::WaitPumping(const std::function<bool()>& done, int timeoutMs)
{
    if (OnMainThread())
        return platform::mainLoop().waitWhilePumping(done, timeoutMs);
    // The steady clock keeps the timeout right when the system time is changed.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool TQxComm::WaitPollTick(int timeoutMs)
{
    tickProcessed = false;
    // Both values are taken before waiting, so a tick or a reopened link during the wait shows up
    // as a difference.
    const uint64_t before = ticksProcessed.load();
    const uint32_t generation = linkGeneration.load();
    WaitPumping([&] { return ticksProcessed.load() != before || linkGeneration.load() != generation; },
                timeoutMs);
    // The wait also ends when the link generation changes, so its end alone proves nothing.
    // Success needs a new tick within the same generation.
    return ticksProcessed.load() != before && linkGeneration.load() == generation;
}

// ---------------------------------------------------------------------------------------
// Live values

uint16_t TQxComm::GetStationSystemVar(int station, int index)
{
    // An index or station out of range reads as 0, which a caller can't tell from a real value of
    // 0.
    if (!validStation(station) || index < 0 || index >= kSystemVarsWords)
        return 0;
    std::lock_guard guard(lockSection);
    return stationSlots[station].systemVars[index];
}

uint16_t TQxComm::GetStationSystemVar2(int station, int index)
{
    if (!validStation(station) || index < 0 || index >= kSystemVars2Words)
        return 0;
    std::lock_guard guard(lockSection);
    return stationSlots[station].systemVars2[index];
}

uint16_t TQxComm::GetSystemVar(int index) { return GetStationSystemVar(kStationEngine, index); }
uint16_t TQxComm::GetSystemVar2(int index) { return GetStationSystemVar2(kStationEngine, index); }
uint16_t TQxComm::GetPanelSystemVar2(int index) { return GetStationSystemVar2(kStationPanel, index); }

// Answers for k from 0 to 2 while the engine station is in state 2. Otherwise it gives 0, so stale
// words of an absent station are not shown.
int TQxComm::GetSupervisionState(int k)
{
    if (k < 0 || k > 2 || GetLinkState(kStationEngine) != 2)
        return 0;
    return liveRaw(livewords::nth(livewords::Id::SupervisionState1, k));
}

int TQxComm::GetMaxExhaustTemp()
{
    // A byte of 220 or more is no reading.  One snapshot of the four words.
    int highest = 0;
    std::lock_guard guard(lockSection);
    for (int b = 0; b < 8; ++b) {
        const int raw = liveRaw(livewords::nth(livewords::Id::ExhaustTemperature1, b));
        // The highest raw byte is picked first and scaled once at the end. Raw values 100, 230 and
        // 219 give 219, as 230 is no reading; with no valid byte the result is 0.
        if (raw < 220 && raw > highest)
            highest = raw;
    }
    return int(highest * livewords::entry(livewords::Id::ExhaustTemperature1).scale);
}

// ---------------------------------------------------------------------------------------
// Link and interface state

int TQxComm::GetLinkState(int station)
{
    // Loaded once, so the tests below agree with each other even if the link closes meanwhile. The
    // results are 0 for a closed link, 1 for a station that is not present, 2 for normal running
    // and 3 for boot mode.
    const int state = linkState.load();
    if (state == 0)
        return 0;
    // The interface is handled ahead of the station checks: with the link not in state 0 it
    // reports 2 or 3, without needing a station to be present.
    if (station == kStationUsb)
        return InterfaceVersion() == kInterfaceBootVersion ? 3 : 2;
    if (!validStation(station))
        return state;
    if (state == 1)
        return 1;
    const StationSlot& s = stationSlots[station];
    if (s.stationPresence.load() != 1)
        return 1;
    return s.bootMode ? 3 : 2;
}

int TQxComm::GetQxConnectVersion() { return static_cast<int>(InterfaceVersion() & 0xFFFF); }

int TQxComm::GetPlatformNumber()
{
    int platform;
    {
        std::lock_guard guard(lockSection);
        // Both bytes are read under the lock so they belong to the same information block.
        platform = getLe16(qxConnectInfo + kInfoPlatformOffset);
    }
    // Numbers above 70 are reported as 0, so 70 passes and 71 does not.
    return platform > 70 ? 0 : platform;
}

void TQxComm::GetQxConnectInfo(uint8_t* dest)
{
    // Cleared first, so a closed link leaves zeros instead of old data. `dest` must hold
    // kInfoBytes.
    std::memset(dest, 0, kInfoBytes);
    if (GetLinkState(kStationUsb) == 0)
        return;
    std::lock_guard guard(lockSection);
    std::memcpy(dest, qxConnectInfo, kInfoBytes);
}

int TQxComm::GetActiveMap(int station)
{
    if (!validStation(station))
        return 9;
    std::lock_guard guard(lockSection);
    return ActiveMapOf(stationSlots[station]);
}

// The engine range includes 9, although SetActiveMap refuses that number because it marks an idle
// slot.
bool TQxComm::IsValidActiveMap(int map, int station)
{
    switch (station) {
    case kStationEngine: return map >= 0 && map <= 19;
    case kStationGearbox: return map >= 0 && map <= 8;
    case kStationPanel:
    case kStationThrottle: return map == 0;
    default: return false;
    }
}

int TQxComm::GetActiveHost(int station)
{
    if (!validStation(station))
        return HOST_VELKORAN_TUNNING_TOOL;
    std::lock_guard guard(lockSection);
    const StationSlot& s = stationSlots[station];
    // In boot mode or with firmware below the minimum, the lock word is not consulted and the
    // result is the value SetActiveHost accepts as success. The version is compared as a signed
    // 16-bit number, so 0xFFFF counts as -1.
    if (s.bootMode || static_cast<int16_t>(s.systemVars2[kVar2Firmware]) < static_cast<int16_t>(kActiveHostFirmwareMin))
        return HOST_VELKORAN_TUNNING_TOOL;
    return (s.systemVars2[kVar2LockWord] >> kActiveHostShift) & kActiveHostMask;
}

// ---------------------------------------------------------------------------------------
// Clock

uint32_t TQxComm::GetTime()
{
    std::lock_guard guard(lockSection);
    return deviceTime;
}

void TQxComm::SetTime(uint32_t seconds)
{
    int platform;
    {
        std::lock_guard guard(lockSection);
        platform = getLe16(qxConnectInfo + kInfoPlatformOffset);
    }
    // The request is dropped without notice for an interface in boot mode and for platforms 63 and
    // 64.
    if (InterfaceVersion() == kInterfaceBootVersion || platform == 63 || platform == 64)
        return;
    {
        std::lock_guard guard(lockSection);
        // Stored before the command is posted, so the value is in place when the command is
        // handled. A second call before that replaces the first value.
        timeToSet = seconds;
    }
    PostCommand(DCN_SET_TIME);
}

// ---------------------------------------------------------------------------------------
// Register banks

void TQxComm::GetConfiguration1(int station, int16_t* dest)
{
    // For an invalid station `dest` is left untouched, so the caller must not rely on its
    // contents. The call copies what was last received; ReadConfiguration1 is what requests fresh
    // words.
    if (!validStation(station))
        return;
    std::lock_guard guard(lockSection);
    std::memcpy(dest, stationSlots[station].configuration1In, sizeof stationSlots[station].configuration1In);
}

void TQxComm::GetConfiguration2(int station, int16_t* dest)
{
    if (!validStation(station))
        return;
    std::lock_guard guard(lockSection);
    std::memcpy(dest, stationSlots[station].configuration2In, sizeof stationSlots[station].configuration2In);
}

// Queues the words and returns without waiting, so there is no result to tell whether the station
// took them.
void TQxComm::SendConfiguration1(int station, const int16_t* words)
{
    if (!validStation(station))
        return;
    {
        std::lock_guard guard(lockSection);
        std::memcpy(stationSlots[station].configuration1Out, words, sizeof stationSlots[station].configuration1Out);
        // The posted command carries no station number, so this flag marks which slot has words to
        // send. Setting it under the same lock as the copy keeps flag and data together.
        stationSlots[station].configuration1OutPending = true;
    }
    PostCommand(DCN_SEND_CONFIGURATION_1);
}

void TQxComm::SendConfiguration2(int station, const int16_t* words)
{
    if (!validStation(station))
        return;
    {
        std::lock_guard guard(lockSection);
        std::memcpy(stationSlots[station].configuration2Out, words, sizeof stationSlots[station].configuration2Out);
        stationSlots[station].configuration2OutPending = true;
    }
    PostCommand(DCN_SEND_CONFIGURATION_2);
}

// Ends on the answer, on the station leaving state 2, on a new link generation or after
// kReplyWaitMs. An answer that arrived counts even if the station has since left state 2, but not
// if the link was reopened.
bool TQxComm::WaitSeq(std::atomic<uint32_t>& ready, uint32_t wanted, int station, uint32_t generation)
{
    WaitPumping([&] {
        return seqReached(ready.load(), wanted) || GetLinkState(station) != 2 ||
               linkGeneration.load() != generation;
    }, kReplyWaitMs);
    return seqReached(ready.load(), wanted) && linkGeneration.load() == generation;
}

bool TQxComm::ReadConfiguration1(int station)
{
    if (!validStation(station) || !StationOnLine(station))
        return false;
    StationSlot& s = stationSlots[station];
    // Taken before the request is numbered and posted, so a reopen at any later point makes the
    // wait fail.
    const uint32_t generation = linkGeneration.load();
    const uint32_t seq = ++s.configuration1InRequested;
    // Adding the station relies on the command codes of the stations being consecutive.
    PostCommand(DCN_GET_STATION_0_CONFIGURATION_1 + station);
    return WaitSeq(s.configuration1InReady, seq, station, generation);
}

bool TQxComm::ReadConfiguration2(int station)
{
    if (!validStation(station) || !StationOnLine(station))
        return false;
    StationSlot& s = stationSlots[station];
    const uint32_t generation = linkGeneration.load();
    const uint32_t seq = ++s.configuration2InRequested;
    PostCommand(DCN_GET_STATION_0_CONFIGURATION_2 + station);
    return WaitSeq(s.configuration2InReady, seq, station, generation);
}

bool TQxComm::ReadConfigurations(int station)
{
    if (!validStation(station) || !StationOnLine(station))
        return false;
    StationSlot& s = stationSlots[station];
    const uint32_t generation = linkGeneration.load();
    const uint32_t seq1 = ++s.configuration1InRequested;
    const uint32_t seq2 = ++s.configuration2InRequested;
    // Both requests are posted before the first wait, so the second can be served meanwhile. The
    // waits follow one another and may take up to twice kReplyWaitMs; if the first fails, the
    // second is skipped.
    PostCommand(DCN_GET_STATION_0_CONFIGURATION_1 + station);
    PostCommand(DCN_GET_STATION_0_CONFIGURATION_2 + station);
    return WaitSeq(s.configuration1InReady, seq1, station, generation) &&
           WaitSeq(s.configuration2InReady, seq2, station, generation);
}

// ---------------------------------------------------------------------------------------
// Maps

bool TQxComm::GetMapFromHard(int station)
{
    if (!validStation(station) || !StationOnLine(station))
        return false;
    StationSlot& s = stationSlots[station];
    const uint32_t generation = linkGeneration.load();
    const uint32_t seq = ++s.mapInRequested;
    PostCommand(DCN_GET_STATION_0_MAP + station);
    // True means the map has arrived in the station's slot; GetMapBuffer then copies it out.
    return WaitSeq(s.mapInReady, seq, station, generation);
}

void TQxComm::GetMapBuffer(int station, uint8_t* dest)
{
    if (!validStation(station))
        return;
    std::lock_guard guard(lockSection);
    std::memcpy(dest, stationSlots[station].mapIn, kMapBytes);
}

bool TQxComm::SendMap(int station, const uint8_t* map)
{
    if (!validStation(station) || !StationOnLine(station))
        return false;
    StationSlot& s = stationSlots[station];
    const uint32_t generation = linkGeneration.load();
    uint32_t seq;
    {
        // The map, its sequence number and the pending flag change together under the lock, so the
        // link thread can't pair a new number with an old map.
        std::lock_guard guard(lockSection);
        std::memcpy(s.mapOut, map, kMapBytes);
        seq = ++s.mapOutRequested;
        s.mapOutPending = true;
    }
    PostCommand(DCN_SEND_MAP);
    // Up to 100 passes with 5 ms pauses, about half a second. Success is first possible on pass 6,
    // after six pauses or some 30 ms.
    for (int pass = 0; pass < 100; ++pass) {
        PumpMessages();
        if (!StationOnLine(station) || linkGeneration.load() != generation)
            return false;
        // Never sooner than six passes: the station needs the time to take the map in.
        if (seqReached(s.mapWritten.load(), seq) && pass >= 6)
            return true;
        PauseMs(5);
    }
    return false;
}

bool TQxComm::SetActiveMap(int station, int map)
{
    // 9 stands for "no change running", so it can never be asked for.
    if (!validStation(station) || !StationOnLine(station) || map == 9 || !IsValidActiveMap(map, station))
        return false;
    StationSlot& s = stationSlots[station];
    int none = 9;
    // Swaps 9 for the new map in one atomic step, so of two simultaneous callers for a station one
    // gets the slot and the other returns false.
    if (!s.pendingActiveMap.compare_exchange_strong(none, map))
        return false; // another change of this station is running
    // Results of the previous change are cleared after the slot is won and before the command is
    // posted; otherwise an old confirmation could end this change at once.
    s.mapChangeDone = false;
    s.mapChangeConfirmed = false;
    s.mapChangeGivenUp = false;
    const uint32_t generation = linkGeneration.load();
    bool result = false;
    // The command is repeated after 25 checks of 5 ms, about 125 ms, up to 20 times, so the call
    // gives up after roughly 2.5 seconds.
    for (int post = 0; post < 20; ++post) {
        PostCommand(DCN_SET_STATION_0_SYSTEM_MAP_NUMBER + station);
        for (int check = 0; check < 25; ++check) {
            PumpMessages();
            if (s.mapChangeConfirmed) {
                // A confirmation also ends the wait when the change was given up, so that flag
                // decides the result.
                result = !s.mapChangeGivenUp;
                goto done;
            }
            if (!StationOnLine(station) || linkGeneration.load() != generation)
                goto done;
            PauseMs(5);
        }
    }
done:
    // Every way out after winning the slot passes here. Without this reset later changes for the
    // station would be refused.
    s.pendingActiveMap = 9;
    return result;
}

// ---------------------------------------------------------------------------------------
// Active host

bool TQxComm::SetActiveHost(int station)
{
    if (!validStation(station) || !StationOnLine(station))
        return false;
    const int host = GetActiveHost(station);
    // Already holding the claim, or a station for which GetActiveHost reports it by default, needs
    // no command.
    if (host == HOST_VELKORAN_TUNNING_TOOL)
        return true;
    // The exchange is skipped when another host is active, so the flag is not set by a call that
    // returns here for that reason. The flag is shared by the stations, so one claim runs at a
    // time.
    if (host == HOST_OTHER || hostClaimRunning.exchange(true))
        return false;
    // Created after the flag was won, so a call refused above can't clear the flag of the claim
    // still running.
    ClearOnExit clear{hostClaimRunning};
    const uint32_t generation = linkGeneration.load();
    const StationCommand claim = makeSetActiveHostCommand();
    // Up to 50 claims, each followed by 20 checks of 5 ms, about 5 seconds in total. Success is
    // read from the station's own lock word, not from a reply to the command.
    for (int attempt = 0; attempt < 50; ++attempt) {
        SendNew(station, claim);
        for (int check = 0; check < 20; ++check) {
            PumpMessages();
            if (GetActiveHost(station) == HOST_VELKORAN_TUNNING_TOOL)
                return true;
            if (!StationOnLine(station) || linkGeneration.load() != generation)
                return false;
            PauseMs(5);
        }
    }
    return false;
}

// Renews the claim with one command and no wait; true means the command was handed over, not that
// the station accepted it.
bool TQxComm::KeepActiveHost(int station)
{
    if (!validStation(station) || !StationOnLine(station) || GetActiveHost(station) == HOST_OTHER)
        return false;
    SendNew(station, makeSetActiveHostCommand());
    return true;
}

// ---------------------------------------------------------------------------------------
// Datalog ring

void TQxComm::GetRegisterStatus(uint8_t* dest)
{
    std::lock_guard guard(lockSection);
    std::memcpy(dest, registerStatus, kRegisterStatusBytes);
}

int TQxComm::ReadRegisters(uint8_t* buffer, int count)
{
    // The record count travels in the 16-bit value field of the request.
    if (count < 0 || count > 0xFFFF || (count > 0 && !buffer))
        return -1;
    // Needs an interface in normal running with a version of at least 404.
    if (GetLinkState(kStationUsb) != 2 || InterfaceVersion() <= 403)
        return -1;
    uint32_t id;
    {
        std::lock_guard guard(lockSection);
        // Also turns away a nested call from an event handled by PumpMessages below, which would
        // otherwise replace the buffer in use.
        if (datalogRequest != 0)
            return -1; // one read at a time
        // Zero marks an idle request, so the counter skips it on wrapping: after 0xFFFFFFFF comes
        // 1.
        id = ++datalogLastId;
        if (id == 0)
            id = ++datalogLastId;
        datalogRequest = id;
        // The buffer is lent to the link thread until `finish` clears the pointer under this same
        // lock, so it must stay valid until the call returns.
        datalogBuffer = buffer;
        datalogCount = count;
        datalogResult = 0;
        datalogDone = false;
    }
    const uint32_t generation = linkGeneration.load();
    PostCommand(DCN_READ_REGISTERS);
    // Takes the answer when it came; otherwise withdraws the request, so the link thread
    // never writes into the buffer after this call returned.
    auto finish = [&](bool giveUp, int* result) {
        std::lock_guard guard(lockSection);
        // A different number means the request is no longer this call's, so its fields are left
        // alone.
        if (datalogRequest != id) {
            *result = -1;
            return true;
        }
        if (!datalogDone && !giveUp)
            return false;
        *result = datalogDone ? datalogResult : -1;
        datalogRequest = 0;
        datalogBuffer = nullptr;
        datalogCount = 0;
        return true;
    };
    int result = -1;
    // The time allowed grows with the count: 300 records give 500 passes of 10 ms, about 5
    // seconds.
    for (int pass = 0; pass < count + 200; ++pass) {
        if (finish(false, &result))
            return result;
        PauseMs(10);
        if (GetLinkState(kStationUsb) != 2 || linkGeneration.load() != generation)
            break;
        PumpMessages();
    }
    // An answer that came after the last check is still taken here; if there is none, the request
    // is withdrawn and the result is -1.
    finish(true, &result);
    return result;
}

// Posts the command and returns at once, without reporting whether the erase took place.
void TQxComm::EraseRegisters() { PostCommand(DCN_ERASE_REGISTERS); }

// ---------------------------------------------------------------------------------------
// Firmware-block error code

void TQxComm::SetLastError(int code)
{
    std::lock_guard guard(lockSection);
    lastError = code;
}

int TQxComm::GetLastError()
{
    std::lock_guard guard(lockSection);
    return lastError;
}
