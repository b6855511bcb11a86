// Opening the nitro form and the additional-settings form (its starter record) repairs a
// record that the engine unit holds damaged, and writes nothing for a sound one.
#include <array>

#include "config/Crc.h"
#include "config/Image.h"
#include "config/RecordTypes.h"
#include "protocol/Protocol.h"
#include "tests/common/FormFixture.h"

namespace {

constexpr int kSlot = 5;          // both records live in rows of this map slot
constexpr int kStarterRow = 6, kNitroRow = 7;

using Row = std::array<uint8_t, 16>;

// A row whose last byte checks bytes 0-14.
Row sealed(Row r)
{
    r[15] = crc8J1850(r.data(), 15);
    return r;
}
uint8_t timersCheck(uint8_t wait, uint8_t out) { return uint8_t((wait + out) ^ kNitroTimersCheckMask); }

class RecordRepair : public FormFixture {
protected:
    Row deviceRow(int row) const
    {
        Row r{};
        for (int c = 0; c < 16; ++c)
            r[size_t(c)] = deviceMapCell(kSlot, row, c);
        return r;
    }
    void storeRow(int row, const Row& r)
    {
        for (int c = 0; c < 16; ++c)
            storeMapCell(kSlot, row, c, r[size_t(c)]);
    }
};

TEST_F(RecordRepair, OpeningAFormRepairsADamagedRecordAndLeavesASoundOne)
{
    struct Case {
        const char* name;
        const char* global;
        int row;
        Row stored;
        bool repaired; // else nothing is written
        Row after;     // what the unit holds once the form was opened
    };
    // Sound records that name no output (the case a reload must not send again).
    const Row starter = sealed({0, 40, 50});
    const Row nitro = sealed({0, 50, 120, 15, 100, 75, 100, 10, 20, timersCheck(10, 20)});
    Row badStarter = sealed({0, 60, 70});
    badStarter[15] ^= 0x5A;
    Row badNitro = nitro;
    badNitro[15] ^= 0x5A;
    const Row badTimers = sealed({0, 50, 120, 15, 100, 75, 100, 10, 20, uint8_t(timersCheck(10, 20) + 1)});
    const Case cases[] = {
        {"sound starter record", "FConfiguracionAdicional", kStarterRow, starter, false, starter},
        {"starter check byte", "FConfiguracionAdicional", kStarterRow, badStarter, true, starter},
        {"sound nitro record", "FConfiguracionControlesNitro", kNitroRow, nitro, false, nitro},
        {"nitro check byte", "FConfiguracionControlesNitro", kNitroRow, badNitro, true,
         sealed({0, 0, 0, 0, 0, 0, 0, 0, 0, timersCheck(0, 0)})},
        {"nitro timers' check byte", "FConfiguracionControlesNitro", kNitroRow, badTimers, true,
         sealed({0, 50, 120, 15, 100, 75, 100, 0, 0, timersCheck(0, 0)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeRow(c.row, c.stored);
        ASSERT_EQ(deviceRow(c.row), c.stored);
        sim->clearTransferLog();
        TFMain::ShowFormNamed(c.global);
        auto* f = dynamic_cast<forms::ConfigForm*>(formInstance(c.global));
        ASSERT_TRUE(f && f->isVisible());
        ASSERT_TRUE(runUntil([f] { return f->StationOnLine; })) << "loaded on line";
        mainTicks(6); // past the sending delay of a write the load may have made
        ASSERT_TRUE(settle());
        EXPECT_EQ(deviceRow(c.row), c.after);
        EXPECT_EQ(sim->requestCount(COMM_WRITE_MAP + kStationEngine) > 0, c.repaired)
            << (c.repaired ? "the repair reaches the unit" : "a sound record is not sent again");
        f->SBAceptar->Click();
    }
}

} // namespace
