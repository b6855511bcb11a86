/*
 * Answers host requests for one simulated station from state held in memory. The reply methods
 * build a block from copies of the stored words and overlay the computed fields, so building a
 * reply never alters the stored data. Host writes and mailbox commands change that state, and
 * later replies show the result. While the boot loader runs, mailbox commands go to it instead,
 * and live-word reads carry its answer. Slot count, map vectors and active map must stay in step,
 * because map reads and writes index without a check.
 */
#include "sim/Station.h"

#include <cstring>

namespace sim {

namespace {

constexpr size_t kCommandHistory = 1000;
constexpr uint16_t kFirstVersionWith20Maps = 0x820;

} // namespace

// The live banks stay zero here; only the factory copies are filled, and restoreFactory moves them
// across. Bank 1 values run from 1 to 100, so none is zero: word 0 is 8 and word 1 is 21.
Station::Station(int number) : number_(number)
{
    // Recognisable factory contents, so a read-back shows which bytes the host changed.
    for (int i = 0; i < kConfiguration1Words; ++i)
        factoryBank1[i] = int16_t((i * 13 + 7) % 100 + 1);
    for (int i = 0; i < kConfiguration2Words; ++i)
        factoryBank2[i] = int16_t((i * 29 + 3) % 200);
    resizeMaps();
}

int Station::mapCount() const
{
    switch (number_) {
    case kStationEngine: return firmwareVersion >= kFirstVersionWith20Maps ? 20 : 9;
    case kStationGearbox: return 9;
    default: return 1;
    }
}

// Assigning firmwareVersion directly would leave the map vectors at their old length. Going from
// 0x819 to 0x820 on the engine unit adds slots 9 to 19.
void Station::setFirmwareVersion(uint16_t version)
{
    firmwareVersion = version;
    resizeMaps();
}

// Slots that survive keep their contents. Shrinking discards the rest, and growing again refills
// them with the pattern, not with what was lost.
void Station::resizeMaps()
{
    const size_t n = size_t(mapCount());
    while (factoryMaps.size() < n) {
        Map m{};
        const size_t slot = factoryMaps.size();
        // Slot 2, byte 5 holds 37. The sum wraps at 256, so slot 16 starts with the same bytes as
        // slot 0.
        for (int c = 0; c < kMapBytes; ++c)
            m[c] = uint8_t(slot * 16 + c);
        factoryMaps.push_back(m);
        maps.push_back(m);
    }
    factoryMaps.resize(n);
    maps.resize(n);
    if (activeMap >= int(n))
        activeMap = 0;
}

void Station::restoreFactory()
{
    bank1 = factoryBank1;
    bank2 = factoryBank2;
    // Must follow the bank copy, which would otherwise overwrite the model number with the factory
    // pattern.
    bank1[34] = int16_t(modelId);
    maps = factoryMaps;
}

uint16_t Station::statusWord() const
{
    uint16_t w = vars[kVarStatus];
    // Clears the computed fields first, so stale bits set through vars cannot mix with the real
    // state.
    w &= uint16_t(~(kStatusLockedBit | (kStatusActiveMapMask << kStatusActiveMapShift) | kStatusDataloggerBit));
    if (writeLocked)
        w |= kStatusLockedBit;
    w |= uint16_t((activeMap & kStatusActiveMapMask) << kStatusActiveMapShift);
    if (datalogging)
        w |= kStatusDataloggerBit;
    return w;
}

uint16_t Station::lockWord() const
{
    uint16_t w = vars2[kVar2LockWord];
    w &= uint16_t(~(kLockStateMask | (kActiveHostMask << kActiveHostShift)));
    w |= reportedLockState() & kLockStateMask;
    // Another host hides the station's own activeHost without erasing it, so the old value shows
    // again once that host lets go.
    const uint8_t host = otherHostHolds ? HOST_OTHER : activeHost;
    w |= uint16_t((host & kActiveHostMask) << kActiveHostShift);
    return w;
}

void Station::takeLockRecord()
{
    int slot = 0, row = 0;
    if (number_ == kStationEngine) {
        slot = kEngineLockRecordSlot;
        row = kEngineLockRecordRow;
    } else if (number_ == kStationThrottle) {
        row = kThrottleLockRecordRow;
    } else {
        return;
    }
    if (size_t(slot) >= maps.size())
        return;
    const uint8_t* r = maps[size_t(slot)].data() + row * 16;
    // The last byte of the record is the check over all bytes before it.
    if (crc8J1850Bits(r, kLockRecordBytes - 1) != r[kLockRecordBytes - 1])
        return;
    key = getLe16(r + kLockRecordKeyOffset);
    hasKey = key != 0;
    const uint8_t flags = r[kLockRecordFlagsOffset];
    // With the open flag set, the key is kept but writes are allowed, and the reported lock state
    // is 0 until something locks the station.
    writeLocked = hasKey && !(flags & kLockOpenAtPowerUp);
    lockState = hasKey ? uint8_t((flags >> kLockKeyModeShift) & kLockStateMask) : 0;
}

uint32_t Station::nextPerturbation(Block b)
{
    if (!unstable[int(b)])
        return 0;
    // The counter is shared by all blocks and rises before use, so the first unstable read already
    // differs from the stored value by 1.
    return ++readCounter;
}

namespace {

constexpr uint32_t kBlankSerialNumber = 0xFFFFFFFFu;

// A loader whose serial number was never written answers all ones for it, and all ones
// for its check word too.
void putBootAnswer(uint8_t* out, const uint8_t* answer, uint32_t serial)
{
    makeBootAnswer(out, answer, serial);
    if (serial == kBlankSerialNumber)
        putBe32(out + kBootAnswerCrcOffset, kBlankSerialNumber);
}

} // namespace

void Station::replySystemVars(uint8_t* out)
{
    std::memset(out, 0, kSystemVarsBytes);
    if (inBootLoader) {
        // Polled on each read, so the loader can change its answer between reads.
        const Answer a = bootLoader->poll(bootAnswer);
        putBootAnswer(out, a.data(), serialNumber);
        return;
    }
    if (serialAnswersPending > 0) {
        --serialAnswersPending;
        putBootAnswer(out, kSerialNumberAnswer.data(), serialNumber);
        return;
    }
    auto v = vars;
    v[kVarStatus] = statusWord();
    v[0] = uint16_t(v[0] + nextPerturbation(Block::SystemVars));
    for (int i = 0; i < kSystemVarsWords; ++i)
        putLe16(out + 2 * i, v[i]);
}

void Station::replySystemVars2(uint8_t* out)
{
    std::memset(out, 0, kSystemVars2Bytes);
    if (inBootLoader)
        return;
    auto v = vars2;
    v[kVar2LockWord] = lockWord();
    v[kVar2Firmware] = firmwareVersion;
    v[kVar2ModelId] = modelId;
    // The serial number is split low word first: 0x00430001 gives 0x0001 here and 0x0043 in the
    // next word.
    v[kVar2SerialLow] = uint16_t(serialNumber);
    v[kVar2SerialHigh] = uint16_t(serialNumber >> 16);
    v[0] = uint16_t(v[0] + nextPerturbation(Block::SystemVars2));
    for (int i = 0; i < kSystemVars2Words; ++i)
        putLe16(out + 2 * i, v[i]);
}

void Station::replyConfiguration1(uint8_t* out)
{
    auto b = bank1;
    b[0] = int16_t(b[0] + int16_t(nextPerturbation(Block::Configuration1)));
    for (int i = 0; i < kConfiguration1Words; ++i)
        putLe16(out + 2 * i, uint16_t(b[i]));
}

void Station::replyConfiguration2(uint8_t* out)
{
    auto b = bank2;
    b[0] = int16_t(b[0] + int16_t(nextPerturbation(Block::Configuration2)));
    for (int i = 0; i < kConfiguration2Words; ++i)
        putLe16(out + 2 * i, uint16_t(b[i]));
}

void Station::replyMap(uint8_t* out)
{
    std::memcpy(out, maps[size_t(activeMap)].data(), kMapBytes);
    out[0] = uint8_t(out[0] + nextPerturbation(Block::Map));
}

void Station::writeConfiguration1(const uint8_t* in)
{
    if (writeLocked)
        return;
    for (int i = 0; i < kConfiguration1Words; ++i)
        if (!refused1.count(i))
            bank1[i] = int16_t(getLe16(in + 2 * i));
}

void Station::writeConfiguration2(const uint8_t* in)
{
    if (writeLocked)
        return;
    for (int i = 0; i < kConfiguration2Words; ++i)
        if (!refused2.count(i))
            bank2[i] = int16_t(getLe16(in + 2 * i));
}

// Goes to the active slot, so the host has to select the map first. A lock record written this way
// takes effect only when takeLockRecord next runs.
void Station::writeMap(const uint8_t* in)
{
    if (writeLocked)
        return;
    std::memcpy(maps[size_t(activeMap)].data(), in, kMapBytes);
}

void Station::mailbox(const uint8_t* command)
{
    StationCommand c;
    std::memcpy(c.data(), command, kStationCommandBytes);
    // Recorded before any dispatch, so the history also holds boot loader commands and ignored
    // ones.
    commands.push_back(c);
    if (commands.size() > kCommandHistory)
        commands.pop_front();

    if (inBootLoader) {
        bool start = false;
        bootAnswer = bootLoader->command(command, start);
        if (start)
            inBootLoader = false;
        return;
    }

    switch (command[0]) {
    case NFH_SET_SYSTEM_MAP_NUMBER:
        if (command[1] < mapCount())
            activeMap = command[1];
        break;
    case NFH_SET_ACTIVE_HOST:
        if (firmwareVersion >= kActiveHostFirmwareMin && !otherHostHolds)
            activeHost = command[1] & kActiveHostMask;
        break;
    case NFH_ACCESS_CODE: {
        // 0 is "no code": the host sends it before its own key, which must not lock.
        const uint16_t code = uint16_t((command[1] << 8) | command[2]);
        // A wrong code locks a station that was open. The code arrives high byte first, so 0x04
        // 0xD2 is 1234, unlike the key in the lock record, which is low byte first.
        if (hasKey && code != 0)
            writeLocked = code != key;
        break;
    }
    case NFH_GET_SERIAL_NUMBER:
        // Set rather than added to, so repeated requests before a read still yield one answer; the
        // next live-word read uses it up.
        serialAnswersPending = 1;
        break;
    case NFH_FACTORY_RESET:
        // The whole command must match, not just its first byte.
        if (c == makeFactoryResetCommand())
            restoreFactory();
        break;
    case NFH_DATALOGGER:
        datalogging = command[1] == 1;
        break;
    case NFH_START:
        engineRunning = true;
        break;
    case NFH_STOP:
        engineRunning = false;
        break;
    case NFH_BOOT_START:
    case NFH_BOOT_START_2:
        // Ignored unless a loader is installed and the command matches this station's serial
        // number.
        if (bootLoader && isBootStartFor(command, serialNumber)) {
            inBootLoader = true;
            bootAnswer = bootLoader->enter();
        }
        break;
    default:
        break;  // kept in the history; the station has nothing to show for it
    }
}

Answer Station::firmwareRecord(const uint8_t* record)
{
    if (!inBootLoader)
        return Answer{};
    bool start = false;
    Answer a = bootLoader->command(record, start);
    // Kept as well as returned, so the next live-word read polls the loader with this answer.
    bootAnswer = a;
    if (start)
        inBootLoader = false;
    return a;
}

} // namespace sim
