// The throttle module's idle control against the simulated module: the flag word's
// rules, the enabled and shown controls, the writes, the curve's defaults and ball.
#include "tests/common/FormFixture.h"

#include <cmath>

#include "components/GGraficoXYBMP.h"
#include "config/Image.h"
#include "forms/diagnosis/Uetcralenti.h"

namespace {

class EtcIdle : public FormFixture {
protected:
    TFETCRalenti* openForm()
    {
        clickMenu("ConfiguracinControldeRalent1");
        auto* f = dynamic_cast<TFETCRalenti*>(formInstance("FETCRalenti"));
        if (f)
            f->Activate();
        return f;
    }
};

TEST_F(EtcIdle, FlagWordDecidesWhatIsOn)
{
    struct Case {
        int16_t rpm, ac, flags, flagsAfter;
        bool vsRpmOn, vsRpmChecked, idlingEdits, accBoxOn, maxAccShown, minAccOn;
    };
    const Case cases[] = {
        {0, 0, 0, 0, false, false, false, false, false, false},                // default: all off
        {0x0200, 0, 0x0028, 0x0008, false, false, true, false, false, false},  // bit 5 cleared on load
        {0x0200, 1, 0x0020, 0x0020, true, true, false, false, false, true},    // curve on, loop off
        {0x0200, 0, 0x0010, 0x0010, false, false, false, false, true, false},  // A/C box checked, no input
        {0x0200, 2, 0x0000, 0x0000, true, false, false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.rpm << "/" << c.ac << "/" << c.flags);
        storeEcnf(11, c.rpm);
        storeEcnf(12, c.ac);
        storeEcnf(25, c.flags);
        auto* f = openForm();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(imageEcnf[25], c.flagsAfter);
        EXPECT_EQ(f->RB_ECNF_MIN_FLAGS_VS_RPM->isEnabled(), c.vsRpmOn);
        EXPECT_EQ(f->RB_ECNF_MIN_FLAGS_VS_RPM->Checked(), c.vsRpmChecked);
        EXPECT_EQ(f->GC_VBATCORRECTION->isEnabled(), c.vsRpmChecked);
        EXPECT_EQ(f->SS_ECNF_TARGET_IDLE->isEnabled(), c.idlingEdits);
        EXPECT_EQ(f->SS_ECNF_TARGET_IDLE_TPS_MAX->isEnabled(), c.idlingEdits);
        EXPECT_EQ(f->RB_ECNF_MIN_FLAGS_IDLING_ACCESORY->isEnabled(), c.accBoxOn);
        EXPECT_EQ(f->SS_ECNF_TARGET_IDLE_TPS_MAX_ACC->isVisibleTo(f), c.maxAccShown);
        EXPECT_EQ(f->SS_ECNF_MIN_POSITION_ACCESORY->isVisibleTo(f), !c.maxAccShown);
        EXPECT_EQ(f->SS_ECNF_MIN_POSITION_ACCESORY->isEnabled(), c.minAccOn);
        f->SBAceptar->Click();
    }
    ASSERT_TRUE(settle());
    auto* f = openForm();
    screenshot(*f, "etc_ralenti");
    f->SBAceptar->Click();
}

TEST_F(EtcIdle, EditsReachTheModule)
{
    storeEcnf(11, 0x0200);
    storeEcnf(12, 2);
    storeEcnf(25, 0x0018);
    auto* f = openForm();
    ASSERT_NE(f, nullptr);
    f->SS_ECNF_TARGET_IDLE_TPS_MAX->SetValue(3.1);
    f->SS_ECNF_TARGET_IDLE_TPS_MAX_ACC->SetValue(12.3);
    f->SS_ECNF_TARGET_IDLE->SetValue(900);
    f->RB_ECNF_MIN_FLAGS_IDLING_ACCESORY->click();
    EXPECT_EQ(imageEcnf[25], 0x0008);
    // With the A/C idle loop off, its minimum opening takes the place of its TPS limit.
    EXPECT_FALSE(f->SS_ECNF_TARGET_IDLE_TPS_MAX_ACC->isVisibleTo(f));
    EXPECT_TRUE(f->SS_ECNF_MIN_POSITION_ACCESORY->isVisibleTo(f));
    EXPECT_TRUE(f->SS_ECNF_MIN_POSITION_ACCESORY->isEnabled());
    f->SS_ECNF_MIN_POSITION_ACCESORY->SetValue(3.1);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceEcnf(18), 31);
    EXPECT_EQ(deviceEcnf(20), 123);
    EXPECT_EQ(deviceEcnf(17), 900);
    EXPECT_EQ(deviceEcnf(14), 31);
    EXPECT_EQ(deviceEcnf(25), 0x0008);
    f->SBAceptar->Click();
}

// The live ball marks the operating point on the rest-position curve only while the
// curve is in use: a disabled chart shows none, also at the form's first showing.
TEST_F(EtcIdle, TheBallShowsOnlyOnTheCurveInUse)
{
    struct Case {
        const char* name;
        int16_t rpmSource, flags;
        bool ball;
    };
    const Case cases[] = {
        {"no engine speed: the curve is off", 0, 0x0020, false},
        {"closed-loop idle control on instead", 0x0200, 0x0008, false},
        {"the curve on", 0x0200, 0x0020, true},
    };
    setLive(2, 8, 1500);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeEcnf(11, c.rpmSource);
        storeEcnf(25, c.flags);
        auto* f = dynamic_cast<TFETCRalenti*>(formInstance("FETCRalenti"));
        ASSERT_NE(f, nullptr);
        // As the first showing finds it: no ball shown yet.
        f->Curves->hideBalls();
        f = openForm();
        ASSERT_TRUE(runUntil([f] { return f->StationOnLine; }));
        mainTicks(4);
        EXPECT_EQ(f->GC_VBATCORRECTION->isEnabled(), c.ball);
        EXPECT_EQ(f->GC_VBATCORRECTION->BallEnabled, c.ball);
        if (!c.ball)
            screenshot(*f, "etc_ralenti_curve_off");
        f->SBAceptar->Click();
        ASSERT_TRUE(settle());
    }
    // The user turns the curve off while its ball shows: the next tick takes the ball away.
    storeEcnf(11, 0x0200);
    storeEcnf(25, 0x0020);
    auto* f = openForm();
    ASSERT_TRUE(runUntil([f] { return f->StationOnLine; }));
    mainTicks(4);
    ASSERT_TRUE(f->GC_VBATCORRECTION->BallEnabled);
    f->RB_ECNF_MIN_FLAGS_VS_RPM->click();
    ASSERT_FALSE(f->GC_VBATCORRECTION->isEnabled());
    mainTicks(1);
    EXPECT_FALSE(f->GC_VBATCORRECTION->BallEnabled);
    f->SBAceptar->Click();
    ASSERT_TRUE(settle());
}

TEST_F(EtcIdle, DefaultsCurveAndBall)
{
    storeEcnf(11, 0x0200);
    storeEcnf(25, 0x0038);
    storeEcnf(17, 950);
    for (int i = 0; i < 16; ++i)
        storeEtcMapCell(6, i, uint8_t(i == 0 ? 50 : i == 15 ? 90 : 60));
    auto* f = openForm();
    ASSERT_NE(f, nullptr);
    f->SBResetMapa->Click();
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceEcnf(25), 0x0018);
    EXPECT_EQ(deviceEcnf(17), 950);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(deviceEtcMapCell(6, i), 0) << i;

    storeEcnf(25, 0x0020);
    storeEtcMapCell(6, 0, 50);
    storeEtcMapCell(6, 1, 60);
    storeEtcMapCell(6, 15, 90);
    f->LoadControls();
    ASSERT_TRUE(f->RB_ECNF_MIN_FLAGS_VS_RPM->Checked());
    auto at = [&](double x, double y) {
        TGGraficoXYBMP* g = f->GC_VBATCORRECTION;
        return g->BallEnabled && std::fabs(g->BallPosition.x - x) < 1e-9 && std::fabs(g->BallPosition.y - y) < 1e-9;
    };
    setLive(2, 8, 200);
    EXPECT_TRUE(runUntil([&] { return at(200, 3.0); })) << f->GC_VBATCORRECTION->BallEnabled << " " << f->GC_VBATCORRECTION->BallPosition.x << "," << f->GC_VBATCORRECTION->BallPosition.y;
    setLive(2, 8, 2000);
    EXPECT_TRUE(runUntil([&] { return at(2000, 9.0); }));

    // Typed beyond the curve's limit: the point stops at 25.0.
    f->UD_VBATCORRECTION->SetPosition(4);
    f->SE_VBATCORRECTION->SetValue(100);
    int key = 13;
    f->Curves->spinKey(0, key);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceEtcMapCell(6, 4), 250);
    f->SBAceptar->Click();
}

} // namespace
