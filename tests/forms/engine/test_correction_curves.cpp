// The fuel and advance correction-curve forms against the simulated engine unit: what
// they show, what an edit leaves on the device, and where the live balls stand.

#include <array>
#include <cmath>

#include "tests/common/FormFixture.h"
#include "components/GGraficoXYBMP.h"
#include "config/Crc.h"
#include "forms/engine/Uconfiguracionencendidocompensaciones.h"
#include "forms/engine/Uconfiguracioninyeccionadicional.h"

namespace {

using Fuel = TFConfiguracionInyeccionAdicional;
using Advance = TFConfiguracionEncendidoCompensaciones;

// Three rows of 16 cells, from row 4 of slot 7: bytes 0 to 15 are the coolant curve, 16 to 31 the
// air curve, 32 the cranking advance, 33 the return angle, and the last of the 48 is the checksum.
constexpr int kAdvanceSlot = 7, kAdvanceRow = 4, kAdvanceBytes = 48;
using AdvanceBlock = std::array<uint8_t, kAdvanceBytes>;

// Holds what both forms need: opening them past their reloads, reading and preparing the advance
// record, typing a point, and waiting for a ball.
class CorrectionCurves : public FormFixture {
protected:
    Fuel* openFuel()
    {
        clickMenu("MIColdCorrection");
        return ready(dynamic_cast<Fuel*>(formInstance("FConfiguracionInyeccionAdicional")));
    }
    Advance* openAdvance()
    {
        clickMenu("Compensaciones1");
        return ready(dynamic_cast<Advance*>(formInstance("FConfiguracionEncendidoCompensaciones")));
    }
    // Past the reloads the first ticks make (the new snapshot's flag, the first tick on
    // line), so none of them reloads over an edit.
    template <typename F>
    F* ready(F* f)
    {
        // A null form goes straight back, before its station flag is read, so a test can report
        // the failed opening itself.
        if (!f)
            return f;
        EXPECT_TRUE(runUntil([f] { return f->StationOnLine; }));
        run(120);
        return f;
    }

    AdvanceBlock deviceAdvance() const
    {
        AdvanceBlock b{};
        // The linear index becomes a row and a column: byte 18 is row 4 + 1, column 2.
        for (int i = 0; i < kAdvanceBytes; ++i)
            b[size_t(i)] = deviceMapCell(kAdvanceSlot, kAdvanceRow + i / 16, i % 16);
        return b;
    }
    // The checksum covers the first 47 bytes and sits in the last. An edit that changes a curve
    // byte must renew it, so tests look at it after each kind of write.
    static bool checksumHolds(const AdvanceBlock& b) { return crc8J1850(b.data(), kAdvanceBytes - 1) == b.back(); }
    // On the device and in the image as a download leaves it; `sealed` false leaves a
    // wrong checksum.
    void storeAdvance(AdvanceBlock b, bool sealed = true)
    {
        // The block is taken by value, so the caller's copy keeps its own last byte. Later
        // comparisons with that copy must leave the checksum out.
        b.back() = crc8J1850(b.data(), kAdvanceBytes - 1);
        // Flipping bits with a nonzero constant can't give the same byte back, so the checksum is
        // certain to be wrong whatever the data.
        if (!sealed)
            b.back() ^= 0x5A;
        for (int i = 0; i < kAdvanceBytes; ++i)
            storeMapCell(kAdvanceSlot, kAdvanceRow + i / 16, i % 16, b[size_t(i)]);
    }
    void storeRow(int slot, int row, const std::array<int, 16>& v)
    {
        // Negative corrections are stored in two's complement: -5 becomes 251 in the cell, and the
        // form has to read it as signed.
        for (int i = 0; i < 16; ++i)
            storeMapCell(slot, row, i, uint8_t(v[size_t(i)] & 0xFF));
    }

    // Selects point `i` with the point selector and types `v` + Enter, as the user does.
    static void typeAt(forms::CurveEditor& curves, int c, ui::UpDown* selector, ui::FloatSpinEdit* spin, int i,
                       double v)
    {
        // The point is selected before the value is set, so that Enter applies the value to point
        // `i`. The curve, the selector and the spin edit passed in must belong together.
        selector->SetPosition(i);
        spin->SetValue(v);
        int key = 13;
        curves.spinKey(c, key);
    }

    bool ballAt(TGGraficoXYBMP* chart, double x, double y)
    {
        // All three conditions must hold in the same poll, because the ball may still stand where
        // the previous live value put it. The tolerance only absorbs floating point error.
        return runUntil([&] {
            return chart->BallEnabled && std::fabs(chart->BallPosition.x - x) < 1e-9 &&
                   std::fabs(chart->BallPosition.y - y) < 1e-9;
        });
    }
};

TEST_F(CorrectionCurves, FuelDefaultsFlattenTheThreeRowsOnTheDeviceAndNothingElse)
{
    // Row 0 is coolant, row 1 air and row 2 battery. Row 3 is not this form's, and its nines show
    // whether the reset writes too far. The 60 in row 1 lies above the curve's limit of 50.
    storeRow(2, 0, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, -5});
    storeRow(2, 1, {60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    storeRow(2, 2, {-3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7});
    storeRow(2, 3, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    Fuel* f = openFuel();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->isVisible());
    // A byte beyond the limits shows as the limit.
    EXPECT_EQ(f->Curves->points(Fuel::cAir)[0].y, 50.0);
    EXPECT_EQ(f->Curves->points(Fuel::cCoolant)[15].y, -5.0);
    EXPECT_EQ(f->Curves->points(Fuel::cVbat)[15].y, 7.0);

    f->SBResetMapa->Click();
    ASSERT_TRUE(settle());
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < 16; ++i)
            ASSERT_EQ(deviceMapCell(2, row, i), 0) << row << "/" << i;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(deviceMapCell(2, 3, i), 9);
    for (int c : {Fuel::cVbat, Fuel::cAir, Fuel::cCoolant})
        for (const TPunto& p : f->Curves->points(c))
            EXPECT_EQ(p.y, 0.0);
    f->SBAceptar->Click();
}

TEST_F(CorrectionCurves, FuelEditTruncatesOnTheDeviceAndTheChartShowsWhatWasStored)
{
    Fuel* f = openFuel();
    // The air curve stores whole numbers: 37.6 must end as 37, where rounding would give 38.
    typeAt(*f->Curves, Fuel::cAir, f->UD_AIRTEMPERATURECORRECTION, f->SE_AIRTEMPERATURECORRECTION, 3, 37.6);
    // Beyond the battery curve's limits: the limit, shown in the spin edit too.
    typeAt(*f->Curves, Fuel::cVbat, f->UD_VBATCORRECTION, f->SE_VBATCORRECTION, 15, 40);
    ASSERT_TRUE(settle());
    EXPECT_EQ(int8_t(deviceMapCell(2, 1, 3)), 37);
    EXPECT_EQ(f->Curves->points(Fuel::cAir)[3].y, 37.0);
    EXPECT_EQ(int8_t(deviceMapCell(2, 2, 15)), 25);
    EXPECT_EQ(f->SE_VBATCORRECTION->Value(), 25.0);

    // Cancel takes both back on the device.
    f->SBCancelar->Click();
    EXPECT_FALSE(f->isVisible());
    ASSERT_TRUE(settle());
    // The baseline is one flat array per slot, so row 1, column 3 is at 16 + 3. Both edits had
    // already reached the device, so cancelling has to send the old bytes again.
    EXPECT_EQ(deviceMapCell(2, 1, 3), world->baseline.maps[slotStorageIndex(2)][16 + 3]);
    EXPECT_EQ(deviceMapCell(2, 2, 15), world->baseline.maps[slotStorageIndex(2)][32 + 15]);
}

TEST_F(CorrectionCurves, BatteryBallAndTheTemperatureBallsFollowTheLiveWords)
{
    // The first two points are 10 and 20, so the first segment carried back below 7.5 V falls to 4
    // at 7.2 V, while holding the end value would give 10. The last point is 12, not 20, so that
    // the value past the end can't be mistaken for a neighbour's.
    storeRow(2, 2, {10, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 12});
    storeRow(2, 0, {0, 0, 0, 0, 4, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Fuel* f = openFuel();
    struct Case {
        uint16_t mV;
        double x, y;
    };
    // At 6.9 V the extended segment would be near -2, so the expected 0 proves that the cut below
    // 7 V is a rule of its own.
    const Case cases[] = {
        {6900, 6.9, 0},   // below 7 V no correction, whatever the curve holds
        {7200, 7.2, 4},   // the first segment extended below 7.5 V, truncated
        {15500, 15.5, 12} // past the last point, its value
    };
    for (const Case& c : cases) {
        setLive2(0, 28, c.mV);
        EXPECT_TRUE(ballAt(f->GC_VBATCORRECTION, c.x, c.y)) << c.mV << " mV: ball at " << f->GC_VBATCORRECTION->BallPosition.x
                                                          << ", " << f->GC_VBATCORRECTION->BallPosition.y;
    }
    // 45 lies halfway between the points holding 4 and 6, which gives 5.
    setLive(0, 11, 45);
    EXPECT_TRUE(ballAt(f->GC_COOLANTTEMPERATURECORRECTION, 45, 5));
    screenshot(*f, "fuel_correction_curves");

    // Off line the balls go.
    ASSERT_TRUE(unplugStation(0));
    // Only the first ball is waited for. The second is read at once, so both must go in the same
    // step.
    EXPECT_TRUE(runUntil([&] { return !f->GC_VBATCORRECTION->BallEnabled; }, 10000));
    EXPECT_FALSE(f->GC_COOLANTTEMPERATURECORRECTION->BallEnabled);
    ASSERT_TRUE(plugStation(0));
    f->SBAceptar->Click();
}

TEST_F(CorrectionCurves, AdvanceDefaultsKeepTheCrankingAdvanceAndTheReturnAngle)
{
    AdvanceBlock b{};
    // The curves run from -10 to 21 and, apart from byte 10, hold no zero, so the flat result
    // can't be what was already there.
    for (int i = 0; i < 32; ++i)
        b[size_t(i)] = uint8_t(i - 10);
    b[0] = 127; // 25.4 degrees
    b[32] = 40;
    b[33] = 7;
    storeAdvance(b);
    Advance* f = openAdvance();
    ASSERT_NE(f, nullptr);
    // One unit is 0.2 degrees. Byte 0 would be 25.4, and the chart stops at 25; byte 16 holds 6,
    // which is 1.2.
    EXPECT_EQ(f->Curves->points(Advance::cCoolant)[0].y, 25.0);
    EXPECT_DOUBLE_EQ(f->Curves->points(Advance::cAir)[0].y, 6 * 0.2);

    f->SBResetMapa->Click();
    ASSERT_TRUE(settle());
    const AdvanceBlock d = deviceAdvance();
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(d[size_t(i)], 0) << i;
    EXPECT_EQ(d[32], 40);
    EXPECT_EQ(d[33], 7);
    EXPECT_TRUE(checksumHolds(d));
    f->SBAceptar->Click();
}

TEST_F(CorrectionCurves, AdvanceEditKeepsTheOtherBytesAndSealsTheRecordOnTheDevice)
{
    AdvanceBlock b{};
    // The 32 values, -40 to 53, all differ, so a byte written to the wrong place shows.
    for (int i = 0; i < 32; ++i)
        b[size_t(i)] = uint8_t(3 * i - 40);
    b[32] = 131;
    b[33] = 25;
    storeAdvance(b);
    Advance* f = openAdvance();
    typeAt(*f->Curves, Advance::cCoolant, f->UD_COOLANTTEMPERATURECORRECTION, f->SE_COOLANTTEMPERATURECORRECTION, 4,
           3.7);
    ASSERT_TRUE(settle());
    const AdvanceBlock d = deviceAdvance();
    // 3.7 / 0.2 is 18.5, cut to 18, and the chart must then show 18 * 0.2 = 3.6 rather than the
    // typed number.
    EXPECT_EQ(int8_t(d[4]), 18); // 3.6 degrees
    EXPECT_DOUBLE_EQ(f->Curves->points(Advance::cCoolant)[4].y, 3.6);
    for (int i = 0; i < 34; ++i)
        if (i != 4) {
            EXPECT_EQ(d[size_t(i)], b[size_t(i)]) << i;
        }
    EXPECT_TRUE(checksumHolds(d));

    // Beyond the curve's limits, inside the spin edit's: the limit is stored and shown.
    typeAt(*f->Curves, Advance::cAir, f->UD_AIRTEMPERATURECORRECTION, f->SE_AIRTEMPERATURECORRECTION, 0, 40);
    ASSERT_TRUE(settle());
    // The limit of 25.0 degrees is 125 units, slightly less than a signed byte could hold.
    EXPECT_EQ(int8_t(deviceAdvance()[16]), 125);
    EXPECT_EQ(f->SE_AIRTEMPERATURECORRECTION->Value(), 25.0);
    f->SBAceptar->Click();
}

TEST_F(CorrectionCurves, BadChecksumShowsFlatCurvesWritesNothingAndTheFirstEditSealsTheDefaults)
{
    AdvanceBlock b{};
    for (int i = 0; i < 34; ++i)
        b[size_t(i)] = uint8_t(20 + i);
    storeAdvance(b, false);
    Advance* f = openAdvance();
    for (int c : {Advance::cCoolant, Advance::cAir})
        for (const TPunto& p : f->Curves->points(c))
            EXPECT_EQ(p.y, 0.0);
    // A tick is forced as well as waited for, since a reload from the timer must not write the
    // defaults back either.
    f->Timer1.Fire();
    run(300);
    EXPECT_FALSE(anyPending());
    EXPECT_EQ(deviceAdvance()[0], 20) << "the stored bytes stay until an edit";

    typeAt(*f->Curves, Advance::cAir, f->UD_AIRTEMPERATURECORRECTION, f->SE_AIRTEMPERATURECORRECTION, 2, -1.0);
    ASSERT_TRUE(settle());
    const AdvanceBlock d = deviceAdvance();
    EXPECT_TRUE(checksumHolds(d));
    // Point 2 of the air curve is byte 16 + 2 = 18, and -1.0 / 0.2 gives -5. The other curve bytes
    // must be 0, not the rejected ones from 20 up, because the edit starts from the defaults.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(int8_t(d[size_t(i)]), i == 18 ? -5 : 0) << i;
    EXPECT_EQ(d[32], 129); // the getter's defaults: cranking advance off
    EXPECT_EQ(d[33], 10);
    f->SBAceptar->Click();
}

TEST_F(CorrectionCurves, AdvanceBallsStandAtTheTruncatedCurveValue)
{
    // Interpolating 2.4 and 3.8 at 45 degC gives 3.1, which would be cut to 3. The expected 2 fits
    // points cut to 2 and 3 first, then 2.5 cut to 2. The two air points are equal, so that ball
    // stands at 50 * 0.2 = 10 anywhere between them.
    AdvanceBlock b{};
    b[4] = 12; // 2.4 degrees at 40 degC
    b[5] = 19; // 3.8 degrees at 50 degC
    b[16 + 2] = 50;
    b[16 + 3] = 50;
    storeAdvance(b);
    Advance* f = openAdvance();
    setLive(0, 11, 45);
    setLive(0, 10, 25);
    EXPECT_TRUE(ballAt(f->GC_COOLANTTEMPERATURECORRECTION, 45, 2)) << f->GC_COOLANTTEMPERATURECORRECTION->BallPosition.y;
    EXPECT_TRUE(ballAt(f->GC_AIRTEMPERATURECORRECTION, 25, 10));
    screenshot(*f, "advance_correction_curves");
    f->SBAceptar->Click();
}

} // namespace
