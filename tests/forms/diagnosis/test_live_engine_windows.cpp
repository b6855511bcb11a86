// The diagnosis and throttle-module windows against the simulated engine running: what a
// tuner sees under the program's simulation, with the throttle module on line.
#include <algorithm>
#include <functional>

#include "tests/common/FormFixture.h"

#include "components/GEdit.h"
#include "forms/diagnosis/Udiagnosis.h"
#include "forms/diagnosis/Uetccalibracion.h"
#include "forms/diagnosis/Uetcconfiguracion.h"
#include "forms/diagnosis/Uetcdiagnosis.h"

namespace {

// The caption both before and after a calibration, so a test waiting for the end has to see
// another caption in between.
const QString kConnected = "Sistema conectado. Sin problemas.";

// Runs the form tests with the simulated engine switched on for the length of each test, so the
// displays are compared with running values rather than with words the test has set.
class LiveEngineWindows : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function; without this check the code
        // would go on to use a simulator that may not be there.
        if (HasFatalFailure())
            return;
        sim->setLiveEngine(true);
    }
    void TearDown() override
    {
        // The engine stops before its live words are reset, and both happen while the base
        // fixture's simulator is still up.
        sim->setLiveEngine(false);
        sim->resetLiveWords();
        FormFixture::TearDown();
    }
    // Opens a window by its menu item and finds it by its global name. The result is null when
    // there is no such form or it is of another type, so callers check it before use.
    template <class T>
    T* show(ui::MenuItem* item, const QString& global)
    {
        clickMenu(item);
        auto* f = dynamic_cast<T*>(formInstance(global));
        if (f)
            f->Activate();
        return f;
    }
    // Text that isn't a number, a blank display included, reads as 0, so a result of 0 doesn't
    // tell a zero from a blank.
    static double number(TspSkinGEdit* e) { return e->Text().trimmed().toDouble(); }
};

TEST_F(LiveEngineWindows, ThrottleModuleWindowsShowItConnectedWithTheEnginesThrottle)
{
    auto* diagnosis = show<TFETCDiagnosis>(main->Named("Diagnostico1"), "FETCDiagnosis");
    auto* calibration = show<TFETCCalibracion>(main->Named("MCalibracinSensores1"), "FETCCalibracion");
    auto* settings = show<TFETCConfiguracion>(main->Named("MAjustes1"), "FETCConfiguracion");
    // Checked before the table is built, because its functions use all three pointers.
    ASSERT_TRUE(diagnosis && calibration && settings);
    // Each case reads its display through a function, so that every poll sees the present text and
    // not the one at the time the table was built.
    struct Case {
        const char* name;
        std::function<QString()> shown;
        std::function<bool(const QString&)> plausible;
    };
    // Builds a check that copies the value and tolerance, as it is used after this call has
    // returned. Blank text is refused outright, since it would otherwise count as 0. For example,
    // near(2.0, 0.15) takes 1.85 to 2.15.
    auto near = [](double v, double tolerance) {
        return [=](const QString& t) { return !t.trimmed().isEmpty() && std::abs(t.toDouble() - v) <= tolerance; };
    };
    const Case cases[] = {
        {"diagnosis state", [&] { return diagnosis->L_EVID_ETC_STATE->Caption(); },
         [](const QString& t) { return t == kConnected; }},
        {"calibration state", [&] { return calibration->L_EVID_ETC_STATE->Caption(); },
         [](const QString& t) { return t == kConnected; }},
        {"diagnosis TPS", [&] { return diagnosis->Rows[1].display->Text(); }, near(2.0, 0.15)},
        {"diagnosis RPM", [&] { return diagnosis->Rows[5].display->Text(); }, near(850, 100)},
        {"diagnosis coolant", [&] { return diagnosis->Rows[0].display->Text(); }, near(85, 5)},
        {"calibration TPS track 1", [&] { return calibration->GE_EVID2_V_TPS_1->Text(); }, near(0.58, 0.05)},
        {"calibration pedal track 1", [&] { return calibration->GE_EVID2_V_PEDAL_1->Text(); }, near(0.7, 0.05)},
        {"settings TPS", [&] { return settings->GE_EVID_TPS_POSITION->Text(); }, near(2.0, 0.15)},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(runUntil([&] { return c.plausible(c.shown()); })) << c.name << ": " << c.shown().toStdString();
    // The same throttle as the engine unit reports to the dashboard.
    ASSERT_TRUE(runUntil([&] { return main->Comm->GetSystemVar(14) != 0; }));
    // The engine unit's word is signed and in tenths, so 20 stands for 2.0. The tolerance of 0.15
    // allows for one step of difference between two values that reach the program separately.
    EXPECT_NEAR(number(settings->GE_EVID_TPS_POSITION), int16_t(main->Comm->GetSystemVar(14)) * 0.1, 0.15);
}

TEST_F(LiveEngineWindows, AutomaticCalibrationRunsToTheEndAndTheModuleReportsItsEndStops)
{
    auto* f = show<TFETCCalibracion>(main->Named("MCalibracinSensores1"), "FETCCalibracion");
    ASSERT_NE(f, nullptr);
    // The order, closed then open for track A and the same for track B, has to match the expected
    // values further down.
    TspSkinGEdit* const endStops[] = {f->GE_ECNF_VOLTAGE_FOR_TPS_A_CLOSED, f->GE_ECNF_VOLTAGE_FOR_TPS_A_FULL_THROTTLE,
                                      f->GE_ECNF_VOLTAGE_FOR_TPS_B_CLOSED, f->GE_ECNF_VOLTAGE_FOR_TPS_B_FULL_THROTTLE};
    for (TspSkinGEdit* e : endStops)
        ASSERT_EQ(number(e), 0.0) << "a module not calibrated yet";
    // The module must be connected before the button is pressed; this also fixes the caption the
    // run starts from.
    ASSERT_TRUE(runUntil([&] { return f->L_EVID_ETC_STATE->Caption() == kConnected; }));
    f->spSkinButton5->Click();
    // Without this wait the later one for the connected caption could pass at once, on the caption
    // from before the start.
    EXPECT_TRUE(runUntil([&] { return f->L_EVID_ETC_STATE->Caption() == QString::fromUtf8("Autocalibración en Progreso"); }));
    EXPECT_TRUE(runUntil([&] { return number(f->GE_EVID_ETC_CALIBRATION_PROGRESS) > 0; }));
    // The whole run has to fit in this wait, hence a limit of its own.
    EXPECT_TRUE(runUntil([&] { return f->L_EVID_ETC_STATE->Caption() == kConnected; }, 15000));
    EXPECT_DOUBLE_EQ(number(f->GE_EVID_ETC_CALIBRATION_PROGRESS), 100.0);
    // The module keeps what it found; its configuration read again shows it: the closed
    // and the open throttle on both tracks, track 2 falling as track 1 rises.
    ASSERT_TRUE(unplugStation(2));
    // Coming back on line makes the program read the module's configuration afresh, so the
    // displays show what the module kept and not what the form had gathered during the run.
    ASSERT_TRUE(plugStation(2));
    const double expected[] = {0.5, 4.5, 4.5, 0.5};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(runUntil([&] { return std::abs(number(endStops[i]) - expected[i]) < 0.01; }))
            << i << ": " << endStops[i]->Text().toStdString();
}

TEST_F(LiveEngineWindows, EngineDiagnosisShowsTheInjectionTheDashboardShows)
{
    // Four injectors on rail 1 and two on rail 2: the unit reports a time for each of them.
    storeVcnf(9, 0x24);
    // The new injector setting has to reach the unit before its injection times are looked at.
    ASSERT_TRUE(settle());
    auto* f = open<TFDiagnosis>("FDiagnosis");
    ASSERT_NE(f, nullptr);
    f->Activate();
    // Waits for a real injection time, so that neither the blank nor the zero of the first moments
    // is compared.
    ASSERT_TRUE(runUntil([&] { return number(f->GETIN[0]) > 1.0; })) << f->GETIN[0]->Text().toStdString();
    // The word is in thousandths of what the display shows: 2500 would be 2.5.
    const double dashboard = main->Comm->GetSystemVar(1) * 0.001;
    // The stored 0x24 has 4 in its low digit and 2 in its high one: 4 + 2 = 6.
    const int injectors = 6;
    // The first six of the eight displays must follow the dashboard's time, and the last two must
    // read 0.
    for (int n = 0; n < 8; ++n) {
        if (n < injectors)
            EXPECT_NEAR(number(f->GETIN[n]), dashboard, 0.2) << "injector " << n + 1;
        else
            EXPECT_EQ(number(f->GETIN[n]), 0.0) << "injector " << n + 1;
    }
    EXPECT_EQ(f->GE_CMPEngaged->Text(), "SI");
    // The cam input picked in the window is the one the unit reports on.
    f->CB_cmp_id->SetItemIndex(2);
    // The low four bits of this word name the cam input the unit reports on, so the wait ends with
    // the unit's answer and not with the click.
    EXPECT_TRUE(runUntil([&] { return (main->Comm->GetSystemVar2(110) & 0xF) == 2; }));
    // The main window talks to the unit too; only the cam selections count.
    auto selections = [&] {
        // A copy of the commands received so far is counted by first byte, which tells a cam
        // selection from the rest.
        const auto all = sim->commands(0);
        return std::count_if(all.begin(), all.end(), [](const StationCommand& c) { return c[0] == NFH_CMP_SELECT; });
    };
    // Counted once the unit has reported input 2: three more ticks must not raise the number.
    const auto sent = selections();
    mainTicks(3);
    EXPECT_EQ(selections(), sent) << "nothing more is asked once the unit reports the sensor";
    // Picks the first input again, which checks the way back and leaves the unit on it.
    f->CB_cmp_id->SetItemIndex(0);
    EXPECT_TRUE(runUntil([&] { return (main->Comm->GetSystemVar2(110) & 0xF) == 0; }));
}

} // namespace
