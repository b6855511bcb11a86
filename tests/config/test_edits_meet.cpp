// Two edit contexts on one record or one word, as two open forms hold them: the first
// edits and stays open, the second edits and is confirmed, then the first is cancelled.

#include <cstring>

#include "ConfigFixture.h"
#include "config/Crc.h"
#include "config/NamedFields.h"

namespace {

// The advance corrections record: map slot 7, rows 4-6, check byte last (byte 47).
constexpr int kSlot = 7, kFirstRow = 4, kLength = 48;

uint8_t recordByte(const Configuration& c, int k) { return c.GetMapCell(kSlot, kFirstRow + k / 16, k % 16); }

bool recordCheckHolds(const Configuration& c)
{
    uint8_t bytes[kLength];
    for (int k = 0; k < kLength; ++k)
        bytes[k] = recordByte(c, k);
    return crc8J1850(bytes, kLength - 1) == bytes[kLength - 1];
}

void setRecordByte(Configuration& c, int k, uint8_t v)
{
    advance_corrections_config_t r;
    c.GetAdvanceCorrections(&r);
    reinterpret_cast<uint8_t*>(&r)[k] = v;
    c.SetAdvanceCorrections(&r);
}

struct MeetCase {
    const char* name;
    void (*editA)(Configuration&);
    void (*editB)(Configuration&);
    // What the image holds once A is cancelled, read through a context of its own.
    void (*check)(const Configuration&);
};

const MeetCase meetCases[] = {
    {"a coolant point, then the recovery rate of the same record",
     [](Configuration& a) { setRecordByte(a, 3, 10); },
     [](Configuration& b) { setRecordByte(b, 33, 16); },
     [](const Configuration& c) {
         EXPECT_EQ(recordByte(c, 3), 0);   // A's point back
         EXPECT_EQ(recordByte(c, 33), 16); // B's rate kept
         EXPECT_TRUE(recordCheckHolds(c));
     }},
    {"the fixed cranking advance, then a coolant point of the same record",
     [](Configuration& a) { setRecordByte(a, 32, 20); },
     [](Configuration& b) { setRecordByte(b, 5, 250); },
     [](const Configuration& c) {
         EXPECT_EQ(recordByte(c, 32), 129); // "not used" again
         EXPECT_EQ(recordByte(c, 5), 250);
         EXPECT_TRUE(recordCheckHolds(c));
     }},
    {"the pulses of rail 1, then its injector count, in VCNF word 9",
     [](Configuration& a) { fields::RailInjectionPulses[0].Set(a, 1); },
     [](Configuration& b) { fields::Rail1Injectors.Set(b, 2); },
     [](const Configuration& c) {
         EXPECT_EQ(uint16_t(c.GetVcnf(9)) >> 8 & 3, 0); // A's bits back
         EXPECT_EQ(c.GetVcnf(9) & 0xF, 2);              // B's count kept
     }},
    {"the idle injection time in both forms that show it (VCNF2 word 8)",
     [](Configuration& a) { fields::IdleInjectionTime.Set(a, 2100); },
     [](Configuration& b) { fields::IdleInjectionTime.Set(b, 3300); },
     [](const Configuration& c) { EXPECT_EQ(c.GetVcnf2(8), 3300); }},
    {"a raw word written whole by both",
     [](Configuration& a) { a.SetVcnf(5, 1500); },
     [](Configuration& b) { b.SetVcnf(5, 1700); },
     [](const Configuration& c) { EXPECT_EQ(c.GetVcnf(5), 1700); }},
};

} // namespace

TEST_F(ConfigTest, CancelWhereAnotherContextEditedKeepsItsEditAndTheCheck)
{
    for (const MeetCase& m : meetCases) {
        SCOPED_TRACE(m.name);
        configurationResetForTests();
        {
            // As a download leaves it: no fixed advance, a rate of 1.50 °/ms.
            Configuration unit;
            setRecordByte(unit, 32, 129);
            setRecordByte(unit, 33, 15);
        }
        Configuration a, b;
        m.editA(a);
        m.editB(b);
        b.TakeSnapshot(); // B confirmed
        a.RevertChanges();
        Configuration reader;
        m.check(reader);
    }
}

TEST_F(ConfigTest, CancelAloneGivesTheRecordBackByteForByte)
{
    Configuration a, other;
    uint8_t before[kLength];
    for (int k = 0; k < kLength; ++k)
        before[k] = recordByte(a, k);
    setRecordByte(a, 3, 10);
    setRecordByte(a, 33, 16);
    a.RevertChanges();
    for (int k = 0; k < kLength; ++k)
        EXPECT_EQ(recordByte(a, k), before[k]) << "byte " << k;
}

// A record whose check already failed when the form opened is left as it was: the
// Cancel has nothing of another form's to keep.
TEST_F(ConfigTest, CancelKeepsAFailedRecordItFoundFailed)
{
    Configuration a;
    const uint8_t crc = recordByte(a, 47);
    imageMaps[kSlot][(kFirstRow + 2) * 16 + 15] = uint8_t(crc ^ 0x5A);
    a.TakeSnapshot();
    setRecordByte(a, 33, 16);
    EXPECT_TRUE(recordCheckHolds(a));
    a.RevertChanges();
    EXPECT_EQ(recordByte(a, 47), uint8_t(crc ^ 0x5A));
}
