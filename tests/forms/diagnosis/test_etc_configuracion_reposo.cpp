// The throttle module's rest positions against the simulated module: which boxes the
// sensor settings allow, the flag word, the byte curves' limits, defaults and balls.
#include "tests/common/FormFixture.h"

#include <cmath>

#include "components/GGraficoXYBMP.h"
#include "config/Image.h"
#include "forms/diagnosis/Uetcconfiguracionreposo.h"
#include "forms/diagnosis/Uetcralenti.h"

namespace {

// Tests how stored settings decide which rest-position controls are available, and how flags,
// curve cells and defaults travel through the image to the simulated module. Sensor registers 2
// and 11 and flag register 25 are seeded before openForm, because the form works out its enabled
// boxes from them. The curves share one helper object, and typeAt picks the controls of the chosen
// curve. The last test compares painted pixels instead of registers.
class EtcRest : public FormFixture {
protected:
    using F = TFETCConfiguracionReposo;
    F* openForm()
    {
        clickMenu("MConfiguracionPosicindeReposo1");
        auto* f = dynamic_cast<F*>(formInstance("FETCConfiguracionReposo"));
        if (f)
            f->Activate();
        return f;
    }
    static void typeAt(F& f, int c, int i, double v)
    {
        (c == F::cStart ? f.UD_VBATCORRECTION : f.UD_COOLANTTEMPERATURECORRECTION)->SetPosition(i);
        (c == F::cStart ? f.SE_VBATCORRECTION : f.SE_COOLANTTEMPERATURECORRECTION)->SetValue(v);
        int key = 13;
        f.Curves->spinKey(c, key);
    }
};

TEST_F(EtcRest, BoxesFollowTheSensorSettings)
{
    struct Case {
        int16_t tstg, rpm;
        bool start, running;
    };
    // The running box needs only the temperature sensor (127 means none), while the start box
    // needs that and an RPM source. With 3 and 0 only running is available; with 3 and 0x0200 both
    // are, and with them the starting time.
    const Case cases[] = {
        {127, 0, false, false},
        {127, 0x0200, false, false},
        {3, 0, false, true},
        {3, 0x0200, true, true},
    };
    // Both boxes' bits are set throughout, so an unchecked box in the loop comes from the sensor
    // settings and not from the flag word.
    storeEcnf(25, 0x0005);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tstg << "/" << c.rpm);
        storeEcnf(2, c.tstg);
        storeEcnf(11, c.rpm);
        auto* f = openForm();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->RB_ECNF_MIN_FLAGS_STARTER->isEnabled(), c.start);
        EXPECT_EQ(f->RB_ECNF_MIN_FLAGS_STARTER->Checked(), c.start);
        EXPECT_EQ(f->RB_ECNF_MIN_FLAGS_ENGINE_TEMPERATURE->isEnabled(), c.running);
        EXPECT_EQ(f->GC_COOLANTTEMPERATURECORRECTION->isEnabled(), c.running);
        EXPECT_EQ(f->SS_ECNF_MIN_POSITION_STARTING_TIME->isEnabled(), c.start && c.running);
        EXPECT_EQ(imageEcnf[25], 0x0005); // a disabled box keeps its bit
        // Closes the window so that the next case is loaded afresh by openForm.
        f->SBAceptar->Click();
    }
    // Reopened with the last case still stored, so both boxes are available and one click clears
    // only bit 0, turning 5 into 4.
    auto* f = openForm();
    f->RB_ECNF_MIN_FLAGS_STARTER->click();
    EXPECT_EQ(imageEcnf[25], 0x0004);
    EXPECT_FALSE(f->GC_VBATCORRECTION->isEnabled());
    EXPECT_FALSE(f->SS_ECNF_RPM_MAX_IN_START_CONDITION->isEnabled());
    EXPECT_FALSE(f->SS_ECNF_MIN_POSITION_STARTING_TIME->isEnabled());
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceEcnf(25), 0x0004);
    screenshot(*f, "etc_configuracion_reposo");
    f->SBAceptar->Click();
}

TEST_F(EtcRest, CurvesStoreTenthsWithinTheirLimits)
{
    storeEcnf(2, 3);
    storeEcnf(11, 0x0200);
    storeEcnf(25, 0x0005);
    auto* f = openForm();
    ASSERT_NE(f, nullptr);
    // Cells hold tenths with the rest cut off, so 2.35 gives 23. The 2.3 below must also give 23
    // and not slip to 22, although it has no exact binary form.
    typeAt(*f, F::cRunning, 2, 2.35);
    typeAt(*f, F::cRunning, 3, 2.3);
    // Out-of-range entries stop at each curve's own limit: 35.0 would be 350 but is held at 200,
    // and the start curve's 100 is held at 250. Neither raw figure would fit in a byte.
    typeAt(*f, F::cRunning, 4, 35.0);
    typeAt(*f, F::cStart, 5, 100);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceEtcMapCell(0, 2), 23);
    EXPECT_EQ(deviceEtcMapCell(0, 3), 23);
    EXPECT_EQ(deviceEtcMapCell(0, 4), 200);
    EXPECT_EQ(deviceEtcMapCell(3, 5), 250);
    f->SBAceptar->Click();
}

TEST_F(EtcRest, DefaultsClearTheFlagsAndKeepTheStartingTime)
{
    storeEcnf(25, 0x00FF);
    storeEcnf(16, 123);
    storeEcnf(21, 900);
    storeEtcMapCell(2, 7, 9);
    storeEtcMapCell(0, 0, 1);
    auto* f = openForm();
    ASSERT_NE(f, nullptr);
    f->SBResetMapa->Click();
    ASSERT_TRUE(settle());
    // Only the low three bits are cleared; the upper bits of 0x00FF stay, leaving 0x00F8.
    EXPECT_EQ(deviceEcnf(25), 0x00F8);
    EXPECT_EQ(deviceEcnf(16), 123);
    EXPECT_EQ(deviceEcnf(21), 400);
    EXPECT_EQ(deviceEtcMapCell(2, 7), 0);
    EXPECT_EQ(deviceEtcMapCell(0, 0), 85);
    EXPECT_EQ(deviceEtcMapCell(3, 0), 200);
    f->SBAceptar->Click();
}

TEST_F(EtcRest, BallsFollowTheCoolantTemperature)
{
    storeEcnf(2, 3);
    storeEcnf(11, 0x0200);
    storeEcnf(25, 0x0005);
    // The last cells, 77 and 33, stand well apart from their neighbours 50 and 20, so a ball read
    // from the wrong end segment would miss.
    const uint8_t start[16] = {200, 200, 200, 178, 157, 135, 114, 92, 82, 71, 60, 50, 50, 50, 50, 77};
    const uint8_t running[16] = {85, 60, 40, 30, 25, 22, 22, 22, 21, 21, 21, 21, 21, 20, 20, 33};
    for (int i = 0; i < 16; ++i) {
        storeEtcMapCell(3, i, start[i]);
        storeEtcMapCell(0, i, running[i]);
    }
    auto* f = openForm();
    ASSERT_NE(f, nullptr);
    auto at = [](TGGraficoXYBMP* g, double x, double y) {
        return g->BallEnabled && std::fabs(g->BallPosition.x - x) < 1e-9 && std::fabs(g->BallPosition.y - y) < 1e-9;
    };
    setLive(2, 11, uint16_t(-10));
    EXPECT_TRUE(runUntil([&] {
        // The start curve is flat here, so it stays at 20.0. The running curve continues its first
        // slope: from 6.0 to 8.5 is 2.5, and 8.5 plus 2.5 gives 11.0.
        return at(f->GC_VBATCORRECTION, -10, 20.0) && at(f->GC_COOLANTTEMPERATURECORRECTION, -10, 11.0);
    }));
    setLive(2, 11, 125);
    EXPECT_TRUE(runUntil([&] {
        // At this end both balls sit at their last cell, 7.7 and 3.3.
        return at(f->GC_VBATCORRECTION, 125, 7.7) && at(f->GC_COOLANTTEMPERATURECORRECTION, 125, 3.3);
    }));
    f->SBAceptar->Click();
}

// The rest-position and idle curves mark their sixteen points filled orange: far more
// orange than the live ball's ring alone.
TEST_F(EtcRest, PointMarksAreOrange)
{
    TFMain::ShowFormNamed("FETCConfiguracionReposo");
    TFMain::ShowFormNamed("FETCRalenti");
    // Gives both windows time to load and paint before their charts are grabbed.
    run(300);
    struct Case {
        const char* form;
        TGGraficoXYBMP* chart;
    };
    auto* rest = dynamic_cast<F*>(formInstance("FETCConfiguracionReposo"));
    auto* idle = dynamic_cast<TFETCRalenti*>(formInstance("FETCRalenti"));
    // Must come before the table, which dereferences both pointers.
    ASSERT_TRUE(rest && idle);
    const Case cases[] = {
        {"start", rest->GC_VBATCORRECTION},
        {"running", rest->GC_COOLANTTEMPERATURECORRECTION},
        {"idle", idle->GC_VBATCORRECTION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        const QImage image = c.chart->grab().toImage();
        int orange = 0;
        // Only exact matches count, each adding one; a blended edge pixel does not.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                orange += image.pixel(x, y) == qRgb(255, 128, 0);
        EXPECT_GT(orange, 100);
    }
    rest->SBAceptar->Click();
    idle->SBAceptar->Click();
}

} // namespace
