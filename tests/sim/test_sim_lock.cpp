// A station holds the key the host stored in its lock record: from its next connection on
// it refuses writes until that key arrives.

#include <cstring>
#include <functional>

#include "SimHost.h"
#include "config/Crc.h"
#include "config/RecordTypes.h"

namespace {

// Each test stores a lock record or sets a lock, lets the station connect again, and then looks at
// the lock from outside: by trying a write, by the lock word and by the status bit. SetUp opens
// the first connection only, so a test that puts a new Simulator in `sim` has to call open() again
// before it sends anything.
class SimLock : public ::testing::Test, public SimHost {
protected:
    void SetUp() override { ASSERT_TRUE(open()); }

    // The record as the host's image writes it, the checksum by the host's own routine.
    static std::array<uint8_t, kLockRecordBytes> record(uint16_t key, int mode, bool openAtPowerUp, bool goodCrc)
    {
        lock_datalogger_config_t r{};
        r.dataloggerRpmLimitLow = 30;
        r.settingsKey = key;
        r.keyMode = uint8_t(mode);
        r.configurationAllowedOnStartup = openAtPowerUp ? 1 : 0;
        std::array<uint8_t, kLockRecordBytes> bytes{};
        std::memcpy(bytes.data(), &r, sizeof r);
        // The checksum covers bytes 0 to 14 and sits in byte 15, so it must be computed after the
        // copy. XOR with the non-zero 0x5A always changes it, which makes a bad record differ from
        // a good one in this byte alone.
        bytes[15] = uint8_t(crc8J1850(bytes.data(), 15) ^ (goodCrc ? 0 : 0x5A));
        return bytes;
    }

    // Writes the record into its row through the protocol, as the program's map upload does.
    void writeRecord(int station, const std::array<uint8_t, kLockRecordBytes>& bytes)
    {
        const int slot = station == kStationEngine ? kEngineLockRecordSlot : 0;
        const int row = station == kStationEngine ? kEngineLockRecordRow : kThrottleLockRecordRow;
        // The map write names a station but no slot and lands in the active one, so the slot is
        // selected first. It stays selected afterwards.
        ASSERT_TRUE(command(station, {NFH_SET_SYSTEM_MAP_NUMBER, uint8_t(slot)}));
        // A map is written whole, so the current cells are fetched and only the 16 of the record's
        // row replaced; row 2, for example, would start at cell 32.
        sim::Map m = sim->map(station, slot);
        std::copy(bytes.begin(), bytes.end(), m.begin() + row * 16);
        ASSERT_EQ(write(uint8_t(COMM_WRITE_MAP + station), {m.begin(), m.end()}, true), kMapBytes);
        ASSERT_EQ(sim->map(station, slot), m);
    }

    // Judges by effect: it changes one byte, writes the bank and reads it again. XOR with 0x5A
    // never yields the same byte (0x10 becomes 0x4A), so an unchanged bank can only mean the write
    // was not taken.
    bool refusesWrites(int station)
    {
        const uint8_t read1 = uint8_t(COMM_READ_CONFIGURATION_1 + station);
        std::vector<uint8_t> bank = this->read(read1, kConfiguration1Bytes);
        std::vector<uint8_t> changed = bank;
        changed[2] ^= 0x5A;
        this->write(uint8_t(COMM_WRITE_CONFIGURATION_1 + station), changed);
        const bool refused = this->read(read1, kConfiguration1Bytes) == bank;
        // An accepted probe is undone, so the check can be repeated without altering the station's
        // configuration.
        if (!refused)
            this->write(uint8_t(COMM_WRITE_CONFIGURATION_1 + station), bank);
        return refused;
    }
    int lockState(int station)
    {
        // Only the low four bits are the lock state; the next four of the same word tell which
        // host is active.
        return word(this->read(uint8_t(COMM_READ_SYSTEM_VARS_2 + station), kSystemVars2Bytes), kVar2LockWord) & 0xF;
    }
    bool statusLocked(int station)
    {
        return word(this->read(uint8_t(COMM_READ_SYSTEM_VARS + station), kSystemVarsBytes), kVarStatus) & 1;
    }
    // The key travels high byte first: 4711 is 0x1267 and goes out as 0x12, 0x67. The assertion
    // covers the sending only, since a wrong key is delivered just as well.
    void code(int station, uint16_t key) { ASSERT_TRUE(command(station, {NFH_ACCESS_CODE, uint8_t(key >> 8), uint8_t(key)})); }
};

TEST_F(SimLock, TheStoredKeyLocksTheStationAtItsNextConnection)
{
    // Opening the interface again needs a new open() from the host; a station that was switched
    // off and on is reached over the connection already there.
    const std::pair<const char*, std::function<void(SimLock&, int)>> reconnects[] = {
        {"interface opened again", [](SimLock& t, int) { t.sim->reEnumerate(); ASSERT_TRUE(t.open()); }},
        {"station switched off and on", [](SimLock& t, int k) { t.sim->unplugStation(k); t.sim->plugStation(k); }},
    };
    struct Case {
        int station;
        int mode;
        int lockState;
    } cases[] = {
        {kStationEngine, 1, 1},
        {kStationEngine, 2, 2},
        {kStationThrottle, 1, 1},
        {kStationThrottle, 2, 2},
    };
    for (const auto& [how, reconnect] : reconnects)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << how << ", station " << c.station << ", mode " << c.mode);
            // A fresh simulator for each case keeps a key stored by the case before from locking
            // this one.
            sim = std::make_shared<sim::Simulator>();
            ASSERT_TRUE(open());
            writeRecord(c.station, record(4711, c.mode, false, true));
            // Only from the next connection on.
            EXPECT_FALSE(refusesWrites(c.station));
            // Code 0 counts as no code, so it must not lock the unit either.
            code(c.station, 0);
            EXPECT_FALSE(statusLocked(c.station));

            reconnect(*this, c.station);
            EXPECT_TRUE(statusLocked(c.station));
            EXPECT_EQ(lockState(c.station), c.lockState);
            EXPECT_TRUE(refusesWrites(c.station));
            // Near misses and limits: no code, the key plus one, the key without its first digit,
            // and the largest 16-bit value.
            for (uint16_t wrong : {0, 4712, 711, 65535})
                code(c.station, wrong);
            EXPECT_TRUE(refusesWrites(c.station)) << "a wrong key opens nothing";
            EXPECT_EQ(lockState(c.station), c.lockState);
            code(c.station, 4711);
            EXPECT_FALSE(statusLocked(c.station));
            EXPECT_EQ(lockState(c.station), 0);
            EXPECT_FALSE(refusesWrites(c.station));

            // The key stays until the host stores none: then the next connection opens it.
            reconnect(*this, c.station);
            // The right key opened the station for that connection only; the stored record locks
            // it again.
            EXPECT_TRUE(refusesWrites(c.station));
            // The key has to come first, because a locked station would refuse the map write that
            // clears the record.
            code(c.station, 4711);
            writeRecord(c.station, record(0, 0, false, true));
            reconnect(*this, c.station);
            EXPECT_FALSE(statusLocked(c.station));
            EXPECT_FALSE(refusesWrites(c.station));
        }
}

TEST_F(SimLock, ARecordWithoutAKeyOrWithoutItsChecksumLocksNothing)
{
    // Each record fails to lock for one reason only; the mode is non-zero in all three, so it
    // cannot be what keeps the station open.
    struct Case {
        const char* name;
        std::array<uint8_t, kLockRecordBytes> bytes;
    } cases[] = {
        {"no key", record(0, 1, false, true)},
        {"checksum fails", record(4711, 2, false, false)},
        {"open at power-up", record(4711, 1, true, true)},
    };
    for (const Case& c : cases)
        for (int station : {kStationEngine, kStationThrottle}) {
            SCOPED_TRACE(testing::Message() << c.name << ", station " << station);
            sim = std::make_shared<sim::Simulator>();
            ASSERT_TRUE(open());
            writeRecord(station, c.bytes);
            sim->unplugStation(station);
            sim->plugStation(station);
            EXPECT_FALSE(statusLocked(station));
            EXPECT_EQ(lockState(station), 0);
            EXPECT_FALSE(refusesWrites(station));
        }
    // A unit open at power-up still holds its key: a wrong one locks it.
    code(kStationThrottle, 1234);
    // This builds on the last pass of the loops above, the throttle station with the "open at
    // power-up" record. Another order of cases or stations would leave a different key here, or
    // none.
    EXPECT_TRUE(refusesWrites(kStationThrottle));
    code(kStationThrottle, 4711);
    EXPECT_FALSE(refusesWrites(kStationThrottle));
}

TEST_F(SimLock, ALockFromTheControlApiStaysWhileNoRecordChecks)
{
    // The lock is set directly in the simulator and no record is written, so connecting again
    // finds nothing that could replace or clear it.
    sim->lock(kStationEngine, 1234, 2);
    sim->reEnumerate();
    ASSERT_TRUE(open());
    EXPECT_TRUE(refusesWrites(kStationEngine));
    EXPECT_EQ(lockState(kStationEngine), 2);
}

} // namespace
