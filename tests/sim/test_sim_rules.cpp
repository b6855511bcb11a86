// The simulated devices' own rules, which the demonstration and every test driven by the
// simulator rely on: one row per rule, what the host sees against literal values.

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DemoUnits.h"
#include "SimHost.h"
#include "livewords/LiveWords.h"
#include "sim/BootLoaderDevices.h"
#include "sim/BootLoaderImages.h"

namespace {

using livewords::Id;
using livewords::nth;

class SimRules : public ::testing::Test, public SimHost {
protected:
    void SetUp() override { ASSERT_TRUE(open()); }

    // 1 when a station loader of `platform`, just entered, takes the image's first record
    // without having been sent a flash erase; 0 when it refuses it.
    long firstRecordTakenWithoutErase(int platform)
    {
        const uint32_t serial = 0x0001E240;
        auto state = std::make_shared<sim::BootLoaderState>();
        sim->installBootLoader(kStationEngine, std::make_unique<sim::SimStationBootLoader>(platform, state));
        if (!command(kStationEngine, makeBootStartCommand(NFH_BOOT_START, serial)) ||
            !sim->inBootLoader(kStationEngine))
            return -1;
        const sim::TestImage image = sim::makeTestImage(0x08008000, 0x08008000 + 4 * 8);
        StationCommand record{};
        putLe32(record.data(), image.words[0]);
        putLe32(record.data() + 4, image.words[1]);
        command(kStationEngine, record);
        const auto vars = read(COMM_READ_SYSTEM_VARS + kStationEngine, kSystemVarsBytes);
        command(kStationEngine, makeBootEndCommand()); // back to the application for the next rule
        if (vars.empty() || !isBootAnswer(vars.data()) || sim->inBootLoader(kStationEngine))
            return -1;
        return getLe32(vars.data()) == image.words[2] && getLe32(vars.data() + 4) == image.words[3];
    }

    // The records of the ring as the host reads them, all that wait.
    std::vector<sim::DatalogRecord> readRing()
    {
        const uint32_t waiting = sim->datalogWaiting();
        const auto data = read(COMM_READ_REGISTERS, int(waiting) * kDatalogRecordBytes, waiting * kDatalogRecordBytes,
                               uint16_t(waiting));
        std::vector<sim::DatalogRecord> out(data.size() / kDatalogRecordBytes);
        for (size_t i = 0; i < out.size(); ++i)
            std::copy_n(data.begin() + long(i * kDatalogRecordBytes), kDatalogRecordBytes, out[i].begin());
        return out;
    }

    // How many records each sample of a recording of `samples` samples takes, its base
    // record (packet type 0) included.
    std::vector<long> recordsPerSample(int samples)
    {
        sim->recordDatalog(samples);
        std::vector<long> counts;
        long open = 0;
        for (const sim::DatalogRecord& r : readRing()) {
            ++open;
            if (getLe16(r.data() + 2) == 0) {
                counts.push_back(open);
                open = 0;
            }
        }
        return counts;
    }

    // A ring of `capacity` records after `appended` numbered ones: what waits, then the
    // numbers read back in order.
    std::vector<long> ringAfter(uint32_t capacity, int appended)
    {
        sim->setDatalogCapacity(capacity);
        for (int i = 1; i <= appended; ++i) {
            sim::DatalogRecord r{};
            r[4] = uint8_t(i);
            sim->appendDatalogRecord(r);
        }
        std::vector<long> out{long(sim->datalogWaiting())};
        for (const sim::DatalogRecord& r : readRing())
            out.push_back(r[4]);
        return out;
    }

    // The running engine of `cylinders` cylinders (as many injectors and coils): each
    // injector's activation angle, then each coil's angle after coil 1's, whole degrees.
    std::vector<long> phaseAngles(int cylinders)
    {
        storeDemonstration(*sim);
        sim::Bank1 b = sim->configuration1(kStationEngine);
        b[6] = int16_t(cylinders);
        b[9] = int16_t(cylinders);
        b[10] = int16_t(cylinders);
        sim->setConfiguration1(kStationEngine, b);
        sim->setLiveEngine(true);
        const auto first = read(COMM_READ_SYSTEM_VARS + kStationEngine, kSystemVarsBytes);
        const auto second = read(COMM_READ_SYSTEM_VARS_2 + kStationEngine, kSystemVars2Bytes);
        if (first.empty() || second.empty())
            return {};
        std::vector<uint16_t> w1(kSystemVarsWords), w2(kSystemVars2Words);
        for (int i = 0; i < kSystemVarsWords; ++i)
            w1[size_t(i)] = word(first, i);
        for (int i = 0; i < kSystemVars2Words; ++i)
            w2[size_t(i)] = word(second, i);
        auto value = [&](Id id) { return livewords::read(id, w1.data(), w2.data(), w2[kVar2Firmware]); };
        std::vector<long> out;
        for (int n = 0; n < cylinders; ++n)
            out.push_back(std::lround(value(nth(Id::InjectorAngle1, n))));
        const double coil1 = value(Id::CoilAngle1);
        for (int n = 0; n < cylinders; ++n)
            out.push_back(std::lround(std::fmod(value(nth(Id::CoilAngle1, n)) - coil1 + 720.0, 720.0)) % 720);
        return out;
    }
};

TEST_F(SimRules, EachRuleAsTheHostSeesIt)
{
    const struct {
        std::string rule;
        std::function<std::vector<long>()> observe;
        std::vector<long> expected;
    } rules[] = {
        {"the loader of platform 63 erases itself on entry", [&] { return std::vector<long>{firstRecordTakenWithoutErase(63)}; },
         {1}},
        {"the loader of platform 64 erases itself on entry", [&] { return std::vector<long>{firstRecordTakenWithoutErase(64)}; },
         {1}},
        {"the loader of platform 44 waits for a flash erase", [&] { return std::vector<long>{firstRecordTakenWithoutErase(44)}; },
         {0}},
        {"the slower channel groups go with the first sample and every fifth", [&] { return recordsPerSample(11); },
         {10, 3, 3, 3, 3, 10, 3, 3, 3, 3, 10}},
        {"a ring filled past its size holds its newest records", [&] { return ringAfter(8, 20); },
         {7, 14, 15, 16, 17, 18, 19, 20}},
        {"four cylinders: injectors at 360 degrees past their cylinder, coils 180 apart", [&] { return phaseAngles(4); },
         {360, 540, 0, 180, 0, 180, 360, 540}},
        {"six cylinders: 120 degrees apart", [&] { return phaseAngles(6); },
         {360, 480, 600, 0, 120, 240, 0, 120, 240, 360, 480, 600}},
    };
    for (const auto& r : rules) {
        SCOPED_TRACE(r.rule);
        EXPECT_EQ(r.observe(), r.expected);
    }
}

} // namespace
