// The simulated engine running the demonstration's calibration, in its own time: the closed
// loop, the valve timing, the boost and the actuator tests as the unit's configuration sets
// them up.

#include <gtest/gtest.h>

#include "DemoUnits.h"
#include "protocol/Protocol.h"
#include "sim/Engine.h"

namespace {

class RunningEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine.reset(0);
        apply();
    }
    // The unit runs what it holds now.
    void apply() { engine.setSetup(sim::EngineSetup::of(units.engine1, units.engine2, units.maps)); }
    // The engine's own time moved on in the link's poll steps.
    void run(int ms)
    {
        for (int t = 0; t < ms; t += 50)
            engine.advanceTo(now += 50);
    }
    const sim::EngineState& state() const { return engine.state(); }
    uint8_t* row(int slot, int r) { return units.maps[size_t(slot)].data() + r * 16; }
    // A settings record of one map row, its check byte made good.
    void storeRecord(int slot, int r, std::array<uint8_t, 15> bytes)
    {
        std::copy(bytes.begin(), bytes.end(), row(slot, r));
        row(slot, r)[15] = crc8J1850Bits(bytes.data(), bytes.size());
        apply();
    }
    void command(std::array<uint8_t, 8> c)
    {
        engine.command(kStationEngine, c.data());
    }

    DemoUnits units = demonstrationUnits();
    sim::Engine engine;
    int64_t now = 0;
};

TEST_F(RunningEngine, TheClosedLoopHoldsTheTargetWhereItWorksAndAsFarAsItsLimit)
{
    // 2300 RPM at part load: inside the window of 1200-6500 RPM and -0.5 to 1.0 bar.
    engine.setPedal(30);
    run(4000);
    ASSERT_TRUE(state().closedLoopHolding);
    EXPECT_NEAR(state().lambda1, state().lambdaTarget, 0.02);
    // A fuel map a fifth too lean: the loop adds what it may, 15 %, and the rest shows.
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
            row(3, r)[c] = uint8_t(row(3, r)[c] * 4 / 5);
    apply();
    run(2000);
    EXPECT_NEAR(state().correctionPercent, 15, 0.5);
    EXPECT_GT(state().lambda1, state().lambdaTarget * 1.05);
    // Idling below its window the loop lets go, and the probe reads what the map gives.
    engine.setPedal(0);
    run(8000);
    EXPECT_FALSE(state().closedLoopHolding);
    EXPECT_NEAR(state().correctionPercent, 0, 0.5);
    EXPECT_GT(state().lambda1, state().lambdaTarget * 1.15);
}

TEST_F(RunningEngine, TheCamsFollowTheirTargetsInsideTheirSpeedWindow)
{
    engine.setPedal(30);
    run(4000);
    const double rpm = state().rpm;
    ASSERT_GT(rpm, 2200);
    ASSERT_LT(rpm, 2600);
    // Between 2200 and 2600 RPM the curves ask 35 degrees of the intake cams, 20 of the
    // exhaust ones (half degrees 70 and 40); each channel is read on its own phase input.
    const double expected[4] = {35, 35, 20, 20};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(state().camDeg[size_t(k)], expected[k], 1) << k;
        EXPECT_GT(state().vvtDutyPercent[size_t(k)], 20) << k;
    }
    // A new intake target at this speed.
    row(2, 15)[7] = row(2, 15)[8] = 40;
    apply();
    run(1000);
    EXPECT_NEAR(state().camDeg[0], 20, 1);
    EXPECT_NEAR(state().camDeg[2], 20, 1) << "the exhaust keeps its own curve";
    // Above the exhaust pair's window (now up to 2000 RPM) its actuators let go.
    for (int r : {12, 13}) {
        std::array<uint8_t, 15> v{};
        std::copy(row(5, r), row(5, r) + 15, v.begin());
        v[5] = 20;
        storeRecord(5, r, v);
    }
    run(1000);
    EXPECT_EQ(state().vvtDutyPercent[2], 0);
    EXPECT_NEAR(state().camDeg[2], 0, 0.5);
    EXPECT_NEAR(state().camDeg[0], 20, 1);
}

TEST_F(RunningEngine, ManifoldPressureRisesAboveTheAtmosphereUnderLoadOnlyWithBoostControl)
{
    struct Case {
        const char* name;
        int16_t outputWord;  // VCNF2 40: the pressure output in bits 10-15
        bool boosted;
    };
    const int16_t demo = units.engine2[40];
    const Case cases[] = {{"boost control set up", demo, true}, {"no pressure output", int16_t(demo & 0x3FF), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        units.engine2[40] = c.outputWord;
        engine.reset(now);
        apply();
        engine.setPedal(100);
        run(6000);
        ASSERT_GT(state().rpm, 5000);
        if (c.boosted) {
            EXPECT_GT(state().mapMbar, 1500);
        } else {
            EXPECT_LT(state().mapMbar, 1000);
        }
        // Idle is below the boost control's 2000 RPM whatever it is set to.
        engine.setPedal(0);
        run(6000);
        EXPECT_LT(state().mapMbar, 600);
    }
}

TEST_F(RunningEngine, ActuatorTestsRunWhileTheEngineStandsStill)
{
    // Injectors 1 and 2 with the fuel pump, 25 pulses of 5 ms every 60 ms.
    const std::array<uint8_t, 8> injectors{NFH_INJECTOR_TEST, 2, 0x03, 0, 25, 0, 50, 55};
    command(injectors);
    EXPECT_NEAR(state().injectorOpenMs(1), state().injectionMs, 1e-9) << "refused while the engine runs";
    engine.setRunning(false);
    ASSERT_EQ(state().injectorOpenMs(1), 0);
    ASSERT_FALSE(state().fuelPumpOn());
    command(injectors);
    EXPECT_EQ(state().injectorOpenMs(1), 5.0);
    EXPECT_EQ(state().injectorOpenMs(2), 5.0);
    EXPECT_EQ(state().injectorOpenMs(3), 0);
    EXPECT_TRUE(state().fuelPumpOn());
    run(1600);
    EXPECT_EQ(state().injectorOpenMs(1), 0) << "over after its pulses";
    EXPECT_FALSE(state().fuelPumpOn());

    // Coils 1 and 3.
    command({NFH_COIL_TEST, 1, 0x05, 0, 25, 0, 0, 55});
    EXPECT_TRUE(state().coilFiring(1));
    EXPECT_FALSE(state().coilFiring(2));
    EXPECT_TRUE(state().coilFiring(3));
    EXPECT_TRUE(state().supplyOn());

    // The fuel pump alone for two seconds, the first intake actuator for four.
    command({NFH_OUTPUT_TEST, 2, 0xD0, 0x07, 0, 0, 0, 0});
    command({NFH_OUTPUT_TEST, 64, 0xA0, 0x0F, 0, 0, 0, 0});
    EXPECT_TRUE(state().fuelPumpOn());
    EXPECT_EQ(state().vvtDutyPercent[0], 50);
    run(2500);
    EXPECT_FALSE(state().fuelPumpOn());
    EXPECT_EQ(state().vvtDutyPercent[0], 50);
    run(2000);
    EXPECT_EQ(state().vvtDutyPercent[0], 0);
}

TEST_F(RunningEngine, GeneralInputs7And8TakeTheirFunctionsFromTheirRecord)
{
    // The demonstration has no record that checks: the unit's own choice, a switch and an
    // analog input.
    EXPECT_EQ(state().setup.inputFunction[6], 3);
    EXPECT_EQ(state().setup.inputFunction[7], 1);
    storeRecord(12, 12, {9, 0, 13, 0});
    EXPECT_EQ(state().setup.inputFunction[6], 9);
    EXPECT_EQ(state().setup.inputFunction[7], 13);
}

} // namespace
