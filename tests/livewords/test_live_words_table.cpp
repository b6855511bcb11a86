// The one table of what each live word means: its entries never share a bit, and a value
// the simulated stations write through an entry reads back through the link, as every
// window reads it, unchanged.

#include <map>
#include <set>
#include <string>
#include <tuple>

#include "config/Supervision.h"
#include "livewords/LiveWords.h"
#include "tests/link/test_qxcomm_fixture.h"

namespace {

using livewords::Block;
using livewords::Id;
using livewords::Word;

std::string describe(const Word& w)
{
    return std::to_string(w.station) + (w.block == Block::First ? " first " : " second ") + std::to_string(w.index) +
           " bit " + std::to_string(w.shift) + ": " + w.name;
}

// Two meanings in one bit would make one reader see the other's value; a word the station
// fills in itself would hide the value.
TEST(LiveWordTable, EntriesNeverShareABitAndLeaveTheStationsOwnWords)
{
    std::map<std::tuple<int, Block, int>, uint16_t> used;
    for (const Word& w : livewords::table()) {
        SCOPED_TRACE(describe(w));
        EXPECT_NE(w.scale, 0.0);
        EXPECT_STRNE(w.name, "");
        if (w.sameAs != Id::Count) {
            // Another reading of a field: the very same bits.
            const Word& of = livewords::entry(w.sameAs);
            EXPECT_EQ(of.sameAs, Id::Count);
            EXPECT_EQ(std::tie(w.station, w.block, w.index, w.shift, w.bits, w.isSigned),
                      std::tie(of.station, of.block, of.index, of.shift, of.bits, of.isSigned));
            continue;
        }
        uint16_t& bits = used[{w.station, w.block, w.index}];
        EXPECT_EQ(bits & w.mask(), 0) << "overlaps another entry";
        bits |= w.mask();
        if (w.block == Block::First) {
            EXPECT_NE(w.index, kVarStatus);
        } else {
            EXPECT_TRUE(w.index < kVar2LockWord || w.index > kVar2SerialHigh);
        }
        EXPECT_EQ(livewords::find(w.station, w.block, w.index, w.shift), &w);
    }
    const uint16_t display = used[{kStationEngine, Block::First, kVarStatusDisplay}];
    EXPECT_EQ(display & 0x1E, 0) << "the model-name count's bits";
}

// A supervision stores the word it watches; the windows show it through that word's entry.
TEST(LiveWordTable, EverySupervisionVariableIsAnEntry)
{
    for (const supervision_variable_t& v : supervisionVariables) {
        if (v.liveIndex >= 0) {
            EXPECT_NE(livewords::find(kStationEngine, Block::First, v.liveIndex), nullptr) << v.name;
        }
    }
}

// What a writer meets at a field's ends: a value beyond it stops at the largest reading.
TEST(LiveWordTable, ValuesBeyondAFieldStopAtItsEnds)
{
    const struct {
        Id id;
        int firmware;
        double written, read;
    } cases[] = {
        {Id::CamAngleIntake1, 0x820, 60.0, 50.8},  // not the all-ones "no reading"
        {Id::CamAngleIntake1, 0x884, 60.0, 60.0},
        {Id::CamDutyIntake1, 0x820, 150.0, 102.0},
        {Id::InjectionTime1, 0x820, -1.0, 0.0},
        {Id::Advance, 0x820, -4000.0, -3276.8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(livewords::entry(c.id).name);
        uint16_t first[kSystemVarsWords] = {}, second[kSystemVars2Words] = {};
        livewords::write(c.id, c.written, first, second, c.firmware);
        EXPECT_NEAR(livewords::read(c.id, first, second, c.firmware), c.read, 1e-9);
    }
}

class LiveWordsThroughTheLink : public QxcommTest {
protected:
    // A value of its own for the k-th entry, inside its field, negative for every other
    // signed one, never the field's "no reading".
    static int rawFor(const Word& w, int k)
    {
        const int span = w.isSigned ? (1 << (w.bits - 1)) - 1 : (1 << w.bits) - 1;
        int r = (37 * k + 11) % span + 1;
        if (r == w.noReading)
            --r;
        return w.isSigned && k % 2 ? -r : r;
    }
};

TEST_F(LiveWordsThroughTheLink, EveryEntryReadsBackWhatTheSimulatorWrote)
{
    sim->plugStation(kStationGearbox);
    for (int station : {kStationEngine, kStationThrottle, kStationGearbox})
        ASSERT_TRUE(onLine(station)) << station;
    // Either side of the firmware versions from which some words change their steps.
    for (const int firmware : {0x820, 0x884}) {
        SCOPED_TRACE(firmware);
        sim->setFirmwareVersion(kStationEngine, uint16_t(firmware));
        std::map<Id, int> raw;
        int k = 0;
        for (const Word& w : livewords::table()) {
            if (w.sameAs != Id::Count)
                continue;
            raw[w.id] = rawFor(w, k++ + firmware);
            sim->setLiveValue(w.id, raw[w.id] * w.scaleAt(firmware) + w.offset);
        }
        auto rawOf = [&](const Word& w) { return raw.at(w.sameAs == Id::Count ? w.id : w.sameAs); };
        const bool arrived = pumpUntil([&] {
            for (const Word& w : livewords::table())
                if (comm->liveRaw(w.id) != rawOf(w))
                    return false;
            return comm->GetStationSystemVar2(kStationEngine, kVar2Firmware) == firmware;
        });
        EXPECT_TRUE(arrived);
        for (const Word& w : livewords::table()) {
            SCOPED_TRACE(describe(w));
            EXPECT_EQ(comm->liveRaw(w.id), rawOf(w));
            EXPECT_DOUBLE_EQ(comm->liveValue(w.id, firmware), rawOf(w) * w.scaleAt(firmware) + w.offset);
        }
    }
}

} // namespace
