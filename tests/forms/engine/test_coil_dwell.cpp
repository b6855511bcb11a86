// The coil dwell form against the simulated engine unit: the base dwell slider, the
// three correction curves in map slot 2 rows 6-8, their axes and their live balls.

#include <array>
#include <cmath>
#include <iterator>

#include <QTimer>

#include "components/GEdit.h"
#include "components/GGraficoXYBMP.h"
#include "config/Register.h"
#include "forms/common/Uconfigkeyinput.h"
#include "forms/engine/Uconfiguracionencendidotiempodecarga.h"
#include "tests/common/FormFixture.h"

namespace {

using Dwell = TFConfiguracionEncendidoTiempoDeCarga;

// Runs in the simulated world only. The helpers open the form once it has live data, fill whole
// correction rows and wait for a chart's ball.
class CoilDwell : public FormFixture {
protected:
    // Waits until the form reports its station on line and then a little longer, so that tests
    // start from a form that has refreshed. It returns null if the form is not found, and the
    // tests assert on that before using it.
    Dwell* openDwell()
    {
        clickMenu("iempodeCarga1");
        auto* f = dynamic_cast<Dwell*>(formInstance("FConfiguracionEncendidoTiempoDeCarga"));
        if (f) {
            EXPECT_TRUE(runUntil([f] { return f->StationOnLine; }));
            run(120);
        }
        return f;
    }
    // Negative corrections are stored as their two's complement byte: -9 becomes 247.
    void storeRow(int row, const std::array<int, 16>& v)
    {
        for (int i = 0; i < 16; ++i)
            storeMapCell(2, row, i, uint8_t(v[size_t(i)] & 0xFF));
    }
    // The ball moves on a later refresh, so this polls instead of comparing once and returns false
    // if the position is never reached. The tiny tolerance absorbs the rounding of decimal
    // fractions.
    bool ballAt(TGGraficoXYBMP* chart, double x, double y)
    {
        return runUntil([&] {
            return chart->BallEnabled && std::fabs(chart->BallPosition.x - x) < 1e-9 &&
                   std::fabs(chart->BallPosition.y - y) < 1e-9;
        });
    }
};

TEST_F(CoilDwell, DefaultsWriteTheBatteryCurveAndFlattenTheOthersLeavingTheDwell)
{
    storeVcnf(70, 3250);
    // Rows 7 and 8 start with values other than 0, at both ends in row 8, so the flattening is
    // visible. Count 9 in row 7 is the 0.9 ms checked on the speed curve before the reset.
    storeRow(7, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    storeRow(8, {-9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4});
    Dwell* f = openDwell();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->isVisible());
    EXPECT_EQ(f->Caption(), QString::fromUtf8("Configuración del Tiempo de Carga de las Bobinas de Encendido"));
    EXPECT_EQ(f->SS_VCNF_IGNITION_LOAD_TIME->Value(), 3250);
    EXPECT_EQ(f->GE_VCNF_IGNITION_LOAD_TIME->Text(), "3.25");
    EXPECT_DOUBLE_EQ(f->Curves->points(Dwell::cSpeed)[0].y, 0.9);

    f->SBResetMapa->Click();
    ASSERT_TRUE(settle());
    const std::array<double, 16> ms = {1.8, 1.5, 1.2, 1.0, 0.8, 0.6, 0.4, 0.3,
                                       0.1, 0.0, -0.1, -0.2, -0.3, -0.4, -0.5, -0.6};
    // Counts of 0.1 ms, the negative ones as their bytes.
    const std::array<uint8_t, 16> stored = {18, 15, 12, 10, 8, 6, 4, 3, 1, 0, 255, 254, 253, 252, 251, 250};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(deviceMapCell(2, 6, i), stored[size_t(i)]) << i;
        EXPECT_EQ(deviceMapCell(2, 7, i), 0) << i;
        EXPECT_EQ(deviceMapCell(2, 8, i), 0) << i;
        EXPECT_NEAR(f->Curves->points(Dwell::cVbat)[size_t(i)].y, ms[size_t(i)], 1e-9) << i;
    }
    // The reset button covers the three curves only; the base dwell must stay at its stored 3250.
    EXPECT_EQ(deviceVcnf(70), 3250);
    screenshot(*f, "coil_dwell");
    f->SBAceptar->Click();
}

TEST_F(CoilDwell, TheSliderStoresTheDwellAndAStoredValueOutsideItsRangeIsShownNotWritten)
{
    storeVcnf(70, 5000);
    Dwell* f = openDwell();
    ASSERT_NE(f, nullptr);
    // The slider stops at its top of 4000 while the text still shows the true 5.00.
    EXPECT_EQ(f->SS_VCNF_IGNITION_LOAD_TIME->Value(), 4000);
    EXPECT_EQ(f->GE_VCNF_IGNITION_LOAD_TIME->Text(), "5.00");
    // The ticks leave time for a write to reach the device, in case loading the clamped slider
    // were taken for a user's change.
    mainTicks(6);
    EXPECT_EQ(deviceVcnf(70), 5000) << "nothing is written until the user moves the slider";

    f->SS_VCNF_IGNITION_LOAD_TIME->SetValue(1750);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceVcnf(70), 1750);
    EXPECT_EQ(f->GE_VCNF_IGNITION_LOAD_TIME->Text(), "1.75");
    f->SBCancelar->Click();
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceVcnf(70), 5000) << "Cancel puts back what the form opened with";
}

TEST_F(CoilDwell, TypedValuesTruncateTowardZeroAndClampToTheCurveLimits)
{
    struct Case {
        int curve;
        double typed;
        int stored;
        double shown;
    };
    // Values become counts of 0.1 ms with the fraction cut off: 0.35 gives 3, -0.35 gives -3 and
    // not -4, and 1.29 gives 12. Beyond the limits they stop at 50 and -50 counts, that is 5.0 and
    // -5.0 ms.
    const Case cases[] = {
        {Dwell::cVbat, 0.35, 3, 0.3},
        {Dwell::cVbat, -0.35, -3, -0.3},
        {Dwell::cVbat, 7.0, 50, 5.0},
        {Dwell::cLoad, -9.0, -50, -5.0},
        {Dwell::cSpeed, 1.29, 12, 1.2},
    };
    Dwell* f = openDwell();
    ASSERT_NE(f, nullptr);
    // These arrays and rows are indexed by the curve constants, so their order has to match. The
    // controls named for air temperature serve the speed curve, and those named for coolant
    // temperature the load curve.
    ui::UpDown* selectors[] = {f->UD_VBATCORRECTION, f->UD_AIRTEMPERATURECORRECTION,
                               f->UD_COOLANTTEMPERATURECORRECTION};
    ui::FloatSpinEdit* spins[] = {f->SE_VBATCORRECTION, f->SE_AIRTEMPERATURECORRECTION,
                                  f->SE_COOLANTTEMPERATURECORRECTION};
    const int rows[] = {6, 7, 8};
    // Each case at a point of its own, so one settle sends them all.
    for (int k = 0; k < int(std::size(cases)); ++k) {
        const Case& c = cases[k];
        selectors[c.curve]->SetPosition(k);
        spins[c.curve]->SetValue(c.typed);
        // Key 13 is Enter, which makes the curve take the value standing in the spin box for the
        // selected point.
        int key = 13;
        f->Curves->spinKey(c.curve, key);
        EXPECT_NEAR(f->Curves->points(c.curve)[size_t(k)].y, c.shown, 1e-9) << c.typed;
    }
    ASSERT_TRUE(settle());
    // The cast to int8_t turns the stored byte back into a signed count, so 206 compares as -50.
    for (int k = 0; k < int(std::size(cases)); ++k)
        EXPECT_EQ(int8_t(deviceMapCell(2, rows[cases[k].curve], k)), cases[k].stored) << cases[k].typed;
    f->SBAceptar->Click();
}

TEST_F(CoilDwell, TheLoadCurveChartsOverPressureAlsoForThrottleLoadTypes)
{
    Dwell* f = openDwell();
    ASSERT_NE(f, nullptr);
    // The expected axis is that of load type 1, and types 0 and 8 must chart the same one. A
    // breakpoint of 1000 lands at 0.0 and one of 0 at -1.0.
    map_axes_t one{};
    initLoadAxis(one, 1);
    for (int type : {0, 8, 1}) {
        // The load type is the low nibble of word 26; the other twelve bits are kept.
        storeVcnf(26, int16_t((uint16_t(imageVcnf[26]) & 0xFFF0) | type));
        mainTicks(2);
        for (int i = 0; i < 16; ++i)
            EXPECT_DOUBLE_EQ(f->Curves->points(Dwell::cLoad)[size_t(i)].x, one.loadBreakpoints[i] / 1000.0 - 1.0)
                << type << "/" << i;
        EXPECT_DOUBLE_EQ(f->GC_COOLANTTEMPERATURECORRECTION->EjeXOrigen, -1.0);
        EXPECT_DOUBLE_EQ(f->GC_COOLANTTEMPERATURECORRECTION->EjeXFin, one.loadFullScale * 0.001 - 1.0);
    }
    // The speed curve follows the maps' RPM range.
    map_axes_t range{};
    initRpmAxis(range, 2);
    storeVcnf(23, 2);
    mainTicks(2);
    EXPECT_DOUBLE_EQ(f->Curves->points(Dwell::cSpeed)[15].x, range.rpmBreakpoints[15]);
    EXPECT_DOUBLE_EQ(f->GC_AIRTEMPERATURECORRECTION->EjeXFin, range.rpmFullScale);
    f->SBAceptar->Click();
}

TEST_F(CoilDwell, TheBatteryBallCutsOffBelowSevenVoltsAndExtendsTheEnds)
{
    Dwell* f = openDwell();
    ASSERT_NE(f, nullptr);
    // The ball's height is read off the battery curve, so the defaults go in first to give the
    // expected values a known base.
    f->SBResetMapa->Click();
    ASSERT_TRUE(settle());
    struct Case {
        uint16_t mv;
        double y;
    };
    // 7.0 V lies one step before the first point: 2 x 1.8 - 1.5.
    const Case cases[] = {{6900, 0.0}, {7000, 2.1}, {15500, -0.6}, {11250, 0.2}};
    for (const Case& c : cases) {
        setLive2(0, 28, c.mv);
        EXPECT_TRUE(ballAt(f->GC_VBATCORRECTION, c.mv * 0.001, c.y)) << c.mv;
    }
    setLive(0, 8, 0);
    setLive(0, 9, 1000);
    // The live dwell arrives in thousandths, so 2730 shows as 2.73.
    setLive2(0, 68, 2730);
    EXPECT_TRUE(runUntil([f] { return f->GE_VCID2_IGNITION_LOAD_TIME->Text() == "2.73"; }));
    f->SBAceptar->Click();
}

TEST_F(CoilDwell, ALockedUnitKeepsTheDwellAndTheNextRefreshPutsTheSliderBack)
{
    TFConfigKeyInput* dlg = FConfigKeyInput;
    ASSERT_NE(dlg, nullptr);
    // Closes the key dialog by itself when the lock brings it up. The 0 ms timer delays the click
    // until OnShow has returned and the event loop runs.
    dlg->OnShow = [dlg](QObject*) { QTimer::singleShot(0, dlg, [dlg] { dlg->SBCancelar->Click(); }); };
    Dwell* f = openDwell();
    ASSERT_NE(f, nullptr);
    const int16_t stored = f->Config->GetVcnf(70);
    sim->lock(0, 1234, 0);
    ASSERT_TRUE(runUntil([] { return !editAllowedStation0; }, 5000));
    // Picks a value that differs from the stored one, so a write that got through could not go
    // unnoticed.
    f->SS_VCNF_IGNITION_LOAD_TIME->SetValue(stored == 3000 ? 3250 : 3000);
    EXPECT_EQ(f->Config->GetVcnf(70), stored);
    // The refused edit leaves the slider at the user's value for a moment; the form's next refresh
    // has to bring it back to the stored dwell.
    EXPECT_TRUE(runUntil([&] { return f->SS_VCNF_IGNITION_LOAD_TIME->Value() == stored; }));
    f->Timer1.SetEnabled(false);
    sim->unlock(0);
    EXPECT_TRUE(runUntil([] { return editAllowedStation0; }, 5000));
    // The dialog is a global that outlives this test. With the handler left in place, it would
    // cancel itself in later tests too.
    dlg->OnShow = nullptr;
    f->Hide();
}

} // namespace
