// The live words of the engine unit and the throttle module from the one simulated engine,
// through the shared table of what each word means.

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "DemoUnits.h"
#include "SimHost.h"
#include "sim/Engine.h"
#include "sim/LiveWords.h"

namespace {

using livewords::Id;
using livewords::nth;

class LiveWords : public ::testing::Test, public SimHost {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(open());
        storeDemonstration(*sim);
        demoBank = sim->configuration1(0);
    }

    // The demonstration's engine: four cylinders, four injectors on rail 1, four coils,
    // two probes, closed loop, switches on the general inputs.
    sim::Bank1 demoBank{};

    struct Blocks {
        std::vector<uint16_t> first, second;
    };
    Blocks readStation(int station)
    {
        const auto a = read(uint8_t(COMM_READ_SYSTEM_VARS + station), kSystemVarsBytes);
        const auto b = read(uint8_t(COMM_READ_SYSTEM_VARS_2 + station), kSystemVars2Bytes);
        Blocks out{std::vector<uint16_t>(kSystemVarsWords), std::vector<uint16_t>(kSystemVars2Words)};
        if (a.size() == size_t(kSystemVarsBytes) && b.size() == size_t(kSystemVars2Bytes)) {
            for (int i = 0; i < kSystemVarsWords; ++i)
                out.first[size_t(i)] = word(a, i);
            for (int i = 0; i < kSystemVars2Words; ++i)
                out.second[size_t(i)] = word(b, i);
        }
        return out;
    }
    static double value(Id id, const Blocks& b)
    {
        return livewords::read(id, b.first.data(), b.second.data(), b.second[kVar2Firmware]);
    }
    double shown(Id id) { return value(id, readStation(livewords::entry(id).station)); }
};

TEST_F(LiveWords, EveryLiveWordIsPlausibleWhileTheEngineIdles)
{
    sim->setLiveEngine(true);
    // A few polls apart, so the small wobble of the idle is seen at several points.
    for (int poll = 0; poll < 4; ++poll) {
        std::map<int, Blocks> blocks;
        for (int station : {kStationEngine, kStationThrottle})
            blocks[station] = readStation(station);
        for (const sim::LiveValue& r : sim::liveValues()) {
            const livewords::Word& w = livewords::entry(r.id);
            const double v = value(r.id, blocks[w.station]);
            EXPECT_GE(v, r.idleMin - 1e-9) << w.station << "/" << w.index << " " << w.name << " " << r.n;
            EXPECT_LE(v, r.idleMax + 1e-9) << w.station << "/" << w.index << " " << w.name << " " << r.n;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    // The windows that read them show a connected, healthy throttle module and the same
    // throttle as the engine unit.
    EXPECT_EQ(shown(Id::EtcState), 1);
    EXPECT_EQ(shown(Id::EtcError), 0);
    EXPECT_NEAR(shown(Id::EtcThrottlePosition), shown(Id::ThrottlePosition), 0.2);
    EXPECT_NEAR(shown(Id::EtcRpm), shown(Id::Rpm), 60);
}

TEST_F(LiveWords, WordsFollowTheConfigurationTheUnitRuns)
{
    struct Case {
        const char* name;
        int cylinders, injectors, coils;
    };
    const Case cases[] = {{"four", 4, 4, 4}, {"six", 6, 6, 6}, {"eight on two rails", 8, 0x44, 8}, {"two coils", 4, 4, 2}};
    sim->setLiveEngine(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Bank1 b = demoBank;
        b[6] = int16_t(c.cylinders);
        b[9] = int16_t(c.injectors);
        b[10] = int16_t(c.coils);
        sim->setConfiguration1(0, b);
        const int injectors = (c.injectors & 0xF) + (c.injectors >> 4);
        const Blocks blk = readStation(kStationEngine);
        for (int n = 1; n <= 8; ++n) {
            const double time = value(nth(Id::InjectorTime1, n - 1), blk);
            const double peak = value(nth(Id::CoilPeak1, n - 1), blk);
            if (n <= injectors) {
                EXPECT_GT(time, 1.0) << "injector " << n;
            } else {
                EXPECT_EQ(time, 0) << "injector " << n;
            }
            if (n <= c.coils) {
                EXPECT_GT(peak, 100) << "coil " << n;
            } else {
                EXPECT_EQ(peak, 0) << "coil " << n;
            }
        }
    }
    // A general input reports what its function measures: an additional RPM sensor the
    // engine speed, a switch at rest nothing.
    sim::Bank1 b = demoBank;
    b[61] = 9;
    sim->setConfiguration1(0, b);
    EXPECT_NEAR(livewords::entry(Id::GeneralInput1).raw(readStation(0).first[18]), shown(Id::Rpm), 60);
    EXPECT_EQ(shown(Id::GeneralInput2), 0);
}

// The running engine takes a configuration the host writes at the next live read, however
// little of it changed.
TEST_F(LiveWords, TheEngineRunsWhatTheHostWritesFromTheNextLiveRead)
{
    auto writeBankWord = [this](int index, int16_t v) {
        std::vector<uint8_t> b = read(COMM_READ_CONFIGURATION_1, kConfiguration1Bytes);
        putLe16(b.data() + 2 * index, uint16_t(v));
        ASSERT_EQ(write(COMM_WRITE_CONFIGURATION_1, b), kConfiguration1Bytes);
    };
    auto fillAdvanceMap = [this](uint8_t cells) {
        ASSERT_TRUE(command(kStationEngine, {NFH_SET_SYSTEM_MAP_NUMBER, 0}));
        ASSERT_EQ(write(COMM_WRITE_MAP, std::vector<uint8_t>(kMapBytes, cells), true), kMapBytes);
    };
    const struct {
        const char* name;
        std::function<void(bool)> write;  // the configuration before (false) and after (true)
        Id shows;
        double grows;
    } cases[] = {
        {"dwell base (first bank word 70) 2500 to 3500 us", [&](bool after) { writeBankWord(70, after ? 3500 : 2500); },
         Id::Dwell, 1.0},
        {"advance map's cells 50 to 100 counts of 0.2 degrees", [&](bool after) { fillAdvanceMap(after ? 100 : 50); },
         Id::Advance, 10.0},
    };
    sim->setLiveEngine(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.write(false);
        const double before = shown(c.shows);
        c.write(true);
        EXPECT_NEAR(shown(c.shows) - before, c.grows, 0.05);
    }
}

TEST_F(LiveWords, StationCommandsShowInWhatTheStationsReport)
{
    sim->setLiveEngine(true);
    // The cam sensor analysed follows the selection, so the diagnosis stops asking.
    ASSERT_TRUE(command(0, {NFH_CMP_SELECT, 2}));
    EXPECT_EQ(shown(Id::CamInputAnalysed), 2);
    ASSERT_TRUE(command(0, {NFH_RAIL_EXCHANGE, 1}));
    EXPECT_EQ(shown(Id::RailsExchanged), 1);
    ASSERT_TRUE(command(0, {NFH_RAIL_EXCHANGE, 0}));
    EXPECT_EQ(shown(Id::RailsExchanged), 0);
    // A stopped engine reports no speed and no injection; the module stays connected.
    ASSERT_TRUE(command(0, {NFH_STOP}));
    EXPECT_EQ(shown(Id::Rpm), 0);
    EXPECT_EQ(shown(Id::InjectorTime1), 0);
    EXPECT_EQ(shown(Id::EtcState), 1);
}

// The module's automatic calibration, in the engine's own time.
TEST(SimEngine, ThrottleCalibrationRunsItsStatesAndEndsConnected)
{
    sim::Engine e;
    e.reset(0);
    const uint8_t start[8] = {NFH_ETC_CALIBRATE, 1, 0, 0, 0, 0, 0, 0};
    e.command(kStationThrottle, start);
    std::set<int> states;
    int lastProgress = -1;
    for (int64_t ms = 50; ms <= 10000; ms += 50) {
        e.advanceTo(ms);
        if (e.state().etcState != 1) {
            states.insert(e.state().etcState);
            EXPECT_GE(e.state().etcProgress, lastProgress);
            lastProgress = e.state().etcProgress;
        }
    }
    EXPECT_EQ(states, (std::set<int>{2, 3, 4}));
    EXPECT_EQ(e.state().etcState, 1);
    EXPECT_EQ(e.state().etcProgress, 1000);
}

// What the TPS end-stop learning and the map cursors meet under the program's simulation.
TEST(SimEngine, PedalSweepTakesTheEngineThroughItsLoadsAndBackToIdle)
{
    sim::Engine e;
    e.reset(0);
    e.setPedalSweep(true);
    double lowV = 5, highV = 0, topRpm = 0, topMap = 0;
    std::vector<uint16_t> first(kSystemVarsWords), second(kSystemVars2Words);
    for (int64_t ms = 50; ms <= 15000; ms += 50) {
        e.advanceTo(ms);
        sim::writeLiveWords(e.state(), 0, livewords::kNewestFirmware, first.data(), second.data());
        const double v = livewords::read(Id::TpsSensorVolts, first.data(), second.data());
        lowV = std::min(lowV, v);
        highV = std::max(highV, v);
        topRpm = std::max(topRpm, e.state().rpm);
        topMap = std::max(topMap, e.state().mapMbar);
    }
    EXPECT_LT(lowV, 0.7);
    EXPECT_GT(highV, 4.3);
    EXPECT_GT(highV - lowV, 0.5) << "the learning form's OK needs a span above 500 mV";
    EXPECT_GT(topRpm, 4000);
    EXPECT_GT(topMap, 900);
    // One period later the pedal is up and the engine idles again.
    for (int64_t ms = 15050; ms <= 16500; ms += 50)
        e.advanceTo(ms);
    EXPECT_EQ(e.state().pedal, 0);
    EXPECT_NEAR(e.state().rpm, 850, 60);
    // A held pedal ends the sweep.
    e.setPedal(30);
    for (int64_t ms = 17050; ms <= 40000; ms += 50)
        e.advanceTo(ms);
    EXPECT_EQ(e.state().pedal, 30);
}

TEST_F(LiveWords, WithoutTheLiveEngineWordsStayAsSetAndResetToZero)
{
    sim->setLiveEngine(true);
    EXPECT_GT(shown(Id::Rpm), 0);
    sim->setLiveEngine(false);
    sim->resetLiveWords();
    for (int station : {kStationEngine, kStationThrottle}) {
        const Blocks b = readStation(station);
        for (int i = 0; i < kSystemVarsWords; ++i) {
            if (i != kVarStatus) {
                EXPECT_EQ(b.first[size_t(i)], 0) << station << "/" << i;
            }
        }
        for (int i = 0; i < kVar2LockWord; ++i)
            EXPECT_EQ(b.second[size_t(i)], 0) << station << "/" << i;
    }
    sim->setSystemVar(0, 8, 1234);
    sim->setSystemVar2(2, 16, 777);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(readStation(0).first[8], 1234);
    EXPECT_EQ(readStation(2).second[16], 777);

    // Words kept as the start (a simulation's fixed gearbox words) are what a reset gives.
    sim->keepLiveWordsAsStart();
    sim->setSystemVar(0, 8, 99);
    sim->setSystemVar2(2, 16, 0);
    sim->resetLiveWords();
    EXPECT_EQ(sim->systemVar(0, 8), 1234);
    EXPECT_EQ(sim->systemVar2(2, 16), 777);
}

// The interface's ring while the datalogger records: typed records, each sample closed by
// its base record, at the interface's pace however seldom it is polled.
TEST_F(LiveWords, DatalogRingHoldsTypedSamplesOfTheEngine)
{
    sim->setLiveEngine(true);
    ASSERT_TRUE(command(0, {NFH_DATALOGGER, 1}));
    read(COMM_READ_QXCONNECT_STATS, kStatsBytes);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    read(COMM_READ_QXCONNECT_STATS, kStatsBytes);
    ASSERT_TRUE(command(0, {NFH_DATALOGGER, 0}));
    const uint32_t waiting = sim->datalogWaiting();
    const auto data = read(COMM_READ_REGISTERS, int(waiting) * kDatalogRecordBytes, waiting * kDatalogRecordBytes,
                           uint16_t(waiting));
    ASSERT_EQ(data.size(), size_t(waiting) * kDatalogRecordBytes);
    int samples = 0, marks = 0;
    bool open = false;
    for (size_t at = 0; at < data.size(); at += kDatalogRecordBytes) {
        const int16_t type = int16_t(getLe16(&data[at + 2]));
        EXPECT_TRUE(type == 0 || (type >= 6 && type <= 14)) << type;
        if (type == 6) {
            open = true;
            EXPECT_NEAR(getLe16(&data[at + 4]), 850, 60) << "engine speed";
            EXPECT_EQ(data[at + 14], 2) << "throttle, whole per cent";
        }
        if (type == 0) {
            EXPECT_TRUE(open) << "a base record closes the groups of its sample";
            open = false;
            ++samples;
            const int16_t sampleType = int16_t(getLe16(&data[at + 4]));
            marks += sampleType == 1;
            EXPECT_TRUE(sampleType == 1 || sampleType == -1);
            EXPECT_NEAR(double(getLe32(&data[at + 8])), double(sim->clock()), 2);
        }
    }
    EXPECT_FALSE(open);
    EXPECT_GE(samples, 6) << "one sample every 50 ms";
    EXPECT_GE(marks, 1);
}

} // namespace
