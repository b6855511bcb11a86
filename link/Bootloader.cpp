// The boot-loader conversation: serial number, boot entry, erase, records, blocks and the
// way back to the application, for the stations (through their mailbox, answers latched
// from the station poll) and for the USB interface itself (re-enumerating in its loader).
//
// These run on the caller's thread (the upgrade dialog on the main thread, or an upgrade
// thread); the waits let the main loop run when called from the main thread.  Only one
// conversation at a time: callers claim it first (ClaimBootConversation).

#include <cstring>

#include "protocol/StationCommands.h"
#include "link/Uqxcomm.h"

namespace {

// Covers the mailbox stations alone. Methods that also serve the USB interface test for
// kStationUsb separately.
bool validStation(int station) { return station >= 0 && station < kStationCount; }

} // namespace

// Tokens count up from 1, so 0 is free to mean both "nobody holds the conversation" and "claim
// refused". The exchange succeeds only while the holder is 0. A refused claim still uses up a
// number: the first caller gets 1, a second draws 2 but receives 0, and after a release the next
// claimant gets 3.
uint64_t TQxComm::ClaimBootConversation()
{
    static std::atomic<uint64_t> nextToken{1};
    const uint64_t token = nextToken.fetch_add(1);
    uint64_t none = 0;
    return bootConversation.compare_exchange_strong(none, token) ? token : 0;
}

// The claim is cleared only if this token still holds it, so a late or repeated release cannot end
// another caller's conversation. The 0 from a refused claim is ignored.
void TQxComm::ReleaseBootConversation(uint64_t token)
{
    if (token != 0)
        bootConversation.compare_exchange_strong(token, 0);
}

// Returns 0 when the serial number can't be had. A station's number is asked for only once: a
// stored non-zero value is returned without any traffic. Otherwise the wait is at most 100 pauses
// of 10 ms, about one second.
uint32_t TQxComm::GetSerialNumber(int station)
{
    if (station == kStationUsb) {
        if (GetLinkState(kStationUsb) == 0)
            return 0;
        std::lock_guard guard(lockSection);
        return getLe32(qxConnectInfo + kInfoSerialOffset);
    }
    if (!validStation(station))
        return 0;
    // State 2 is a station running its application, 3 one in its boot loader; the methods below
    // wait for these same values.
    const int state = GetLinkState(station);
    if (state != 2 && state != 3)
        return 0;
    StationSlot& s = stationSlots[station];
    if (const uint32_t known = s.serialNumber.load())
        return known;
    {
        std::lock_guard guard(lockSection);
        awaitingBootAnswer = true;
        awaitedStation = station;
        s.bootAnswerCount = -3;  // the one boot answer to come must not count towards boot mode
    }
    SendNew(station, makeStationCommand(NFH_GET_SERIAL_NUMBER));
    for (int i = 0; i < 100; ++i) {
        PauseMs(10);
        {
            std::lock_guard guard(lockSection);
            if (!awaitingBootAnswer || s.serialNumber.load() != 0)
                break;
        }
        if (GetLinkState(station) != 2)
            break;
        PumpMessages();
    }
    // However the loop ended, the request is withdrawn here, so a later answer is not taken for
    // this one. Reading the number again under the lock still catches an answer that came during
    // the last pause.
    std::lock_guard guard(lockSection);
    awaitedStation = kStationNone;
    awaitingBootAnswer = false;
    return s.serialNumber.load();
}

// The start command carries the station's serial number, and this method does not ask for it:
// unless GetSerialNumber has already stored one, it returns false without sending anything.
bool TQxComm::PutInBootMode(int station)
{
    if (station == kStationUsb)
        return PutUsbInBootMode();
    if (!validStation(station))
        return false;
    const int state = GetLinkState(station);
    if (state != 2 && state != 3)
        return false;
    StationSlot& s = stationSlots[station];
    uint32_t serial;
    {
        std::lock_guard guard(lockSection);
        awaitedStation = station;
        // Answers counted before this call must not count towards the boot mode requested now.
        s.bootAnswerCount = 0;
        s.bootMode = false;
        serial = s.serialNumber.load();
    }
    if (serial == 0)
        return false;
    // Each code gets up to 300 pauses of 35 ms, 10.5 s, while the station stays in state 2. With
    // two codes and 250 passes a station that never reacts holds the caller for about 87 minutes.
    for (int pass = 0; pass < 250; ++pass) {
        for (uint8_t code : {NFH_BOOT_START, NFH_BOOT_START_2}) {
            SendNew(station, makeBootStartCommand(code, serial));
            PostCommand(DCN_TIMERTICK);
            for (int i = 0; i < 300; ++i) {
                PauseMs(35);
                const int now = GetLinkState(station);
                if (now == 3)
                    return true;
                // Leaves only the wait for this code; the next code is still sent. With the link
                // gone throughout, each of the 500 sends costs one pause, about 17.5 s in all.
                if (now != 2)
                    break;
                PumpMessages();
            }
        }
    }
    return false;
}

bool TQxComm::ExitBootMode(int station)
{
    if (station == kStationUsb)
        return ExitUsbBootMode();
    if (!validStation(station))
        return false;
    const int state = GetLinkState(station);
    if (state == 2)
        return true;
    if (state != 3)
        return false;
    const StationCommand end = makeBootEndCommand();
    for (int attempt = 0; attempt < 10; ++attempt) {
        SendNew(station, end);
        for (int i = 0; i < 10; ++i) {
            PauseMs(10);
            if (GetLinkState(station) == 2)
                return true;
            PumpMessages();
        }
    }
    return false;
}

bool TQxComm::FlasErase(int station)
{
    // For the USB interface this step only enters its loader; no erase command is sent from here.
    if (station == kStationUsb)
        return PutInBootMode(kStationUsb);
    if (!validStation(station) || GetLinkState(station) != 3)
        return false;
    return BootTxRxCompare(station, makeFlashEraseCommand().data(), kFlashEraseAnswer.data());
}

bool TQxComm::SendFirmwareUpgradeWord(int station, const uint8_t* record, const uint8_t* expected)
{
    if (!validStation(station) || GetLinkState(station) != 3)
        return false;
    return BootTxRxCompare(station, record, expected);
}

// Hands back the first answer that arrives, without judging it. The caller's buffer must hold
// kBootAnswerBytes and is left untouched on failure. Leaving state 3 ends the exchange at once,
// with no further sends.
bool TQxComm::BootTxRx(int station, const uint8_t* command, uint8_t* answer)
{
    if (!validStation(station) || GetLinkState(station) != 3)
        return false;
    for (int attempt = 0; attempt < 55; ++attempt) {
        {
            // The latch is cleared before the command goes out; otherwise an answer left from an
            // earlier command would be returned as the reply to this one.
            std::lock_guard guard(lockSection);
            awaitedStation = station;
            bootAnswerArrived = false;
            bootAnswerChanged = false;
            awaitingBootAnswer = true;
            std::memset(bootAnswer, 0xFF, sizeof bootAnswer);
        }
        SendNew(station, command);
        PostCommand(DCN_TIMERTICK);
        for (int tick = 0; tick < 200; ++tick) {
            WaitPollTick();
            if (GetLinkState(station) != 3)
                return false;
            std::lock_guard guard(lockSection);
            awaitingBootAnswer = true;
            if (bootAnswerArrived) {
                bootAnswerArrived = false;
                std::memcpy(answer, bootAnswer, kBootAnswerBytes);
                return true;
            }
        }
    }
    return false;
}

// Succeeds only on an exact match of kBootAnswerBytes. A changed wrong answer at the third tick
// ends that attempt there, while an unchanged one lets it run its full 100 ticks; both lead to
// another send, up to 50.
bool TQxComm::BootTxRxCompare(int station, const uint8_t* command, const uint8_t* expected)
{
    if (!validStation(station) || GetLinkState(station) != 3)
        return false;
    for (int attempt = 0; attempt < 50; ++attempt) {
        {
            std::lock_guard guard(lockSection);
            awaitedStation = station;
            bootAnswerArrived = false;
            bootAnswerChanged = false;
            awaitingBootAnswer = true;
        }
        SendNew(station, command);
        PostCommand(DCN_TIMERTICK);
        bool sendAgain = false;
        for (int tick = 0; tick < 100 && !sendAgain; ++tick) {
            WaitPollTick();
            if (GetLinkState(station) != 3)
                return false;
            std::lock_guard guard(lockSection);
            awaitingBootAnswer = true;
            if (!bootAnswerArrived)
                continue;
            bootAnswerArrived = false;
            if (std::memcmp(bootAnswer, expected, kBootAnswerBytes) == 0)
                return true;
            // A new wrong answer is the loader's reply to this command: send it again.  The
            // same answer as before may be the reply to the previous one still showing.
            sendAgain = bootAnswerChanged;
        }
    }
    return false;
}

bool TQxComm::WaitForBootMode(int station)
{
    for (int tick = 0; tick < 100; ++tick) {
        if (GetLinkState(station) == 3)
            return true;
        WaitPollTick();
    }
    // Without this last look, a change during the hundredth tick would be reported as a failure.
    if (GetLinkState(station) == 3)
        return true;
    SetLastError(8);
    return false;
}

// Sends count records in one go and returns equally many bytes, so answers needs room for count *
// kStationCommandBytes. It is written only on success.
bool TQxComm::SendReceiveFirmwareUpgradeBlock(int station, const uint8_t* records, int count,
                                              uint8_t* answers)
{
    if (count <= 0 || count * kStationCommandBytes > kFirmwareBlockMaxBytes)
        return false;
    if (!validStation(station) && station != kStationUsb)
        return false;
    if (!WaitForBootMode(station))
        return false;
    const int size = count * kStationCommandBytes;
    {
        // The whole block is in place and the old ready flag cleared before the command is posted,
        // so its handler never meets a half-filled block.
        std::lock_guard guard(lockSection);
        blockSize = size;
        std::memcpy(blockData, records, size);
        blockTarget = station;
        blockAnswerReady = false;
        awaitedStation = station;
    }
    PostCommand(DCN_SEND_RECEIVE_FIRMWARE_UPGRADE_BLOCK);
    // Takes the lock itself, so it is called only where this method does not already hold it.
    auto ready = [&] {
        std::lock_guard guard(lockSection);
        return blockAnswerReady;
    };
    for (int tick = 0; tick < 1000; ++tick) {
        // Sampled before the wait, so a tick that falls in between ends the wait at once instead
        // of being missed.
        const uint64_t before = ticksProcessed.load();
        WaitPumping([&] { return ticksProcessed.load() != before || ready() || GetLinkState(station) != 3; },
                    2000);
        // A brief loss of boot mode is tolerated: if the station returns within WaitForBootMode's
        // 100 ticks, waiting goes on without posting the block again. Otherwise error 10 is set
        // after that method's 8.
        if (GetLinkState(station) != 3 && !WaitForBootMode(station)) {
            SetLastError(10);
            return false;
        }
        std::lock_guard guard(lockSection);
        if (blockAnswerReady && blockTarget == station) {
            blockAnswerReady = false;
            std::memcpy(answers, blockAnswers, size);
            return true;
        }
    }
    return false;
}

// The command is posted once, then state 3 is awaited for up to 1500 pauses of 20 ms, 30 s. Other
// states don't end the wait, since the device drops off the bus while it re-enumerates.
bool TQxComm::PutUsbInBootMode()
{
    const int state = GetLinkState(kStationUsb);
    if (state == 3)
        return true;
    if (state != 2)
        return false;
    PostCommand(DCN_USB_BOOT_START);
    for (int i = 0; i < 1500; ++i) {
        PauseMs(20);
        if (GetLinkState(kStationUsb) == 3)
            return true;
        PumpMessages();
    }
    return false;
}

// Any state but 3 counts as already out of the loader, even no link at all, whereas ExitBootMode
// accepts only state 2 as done.
bool TQxComm::ExitUsbBootMode()
{
    if (GetLinkState(kStationUsb) != 3)
        return true;
    PostCommand(DCN_USB_BOOT_END);
    for (int i = 0; i < 1500; ++i) {
        PauseMs(20);
        if (GetLinkState(kStationUsb) == 2)
            return true;
        PumpMessages();
    }
    return false;
}
