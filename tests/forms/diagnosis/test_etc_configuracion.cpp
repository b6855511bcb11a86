// The throttle module's basic settings against the simulated module: the RPM
// reference word, the sensor choices, the opening speed, the two-row pedal curve,
// its defaults and the live ball.
#include "tests/common/FormFixture.h"

#include <cmath>

#include "components/GEdit.h"
#include "components/GGraficoXYBMP.h"
#include "config/Image.h"
#include "forms/diagnosis/Uetcconfiguracion.h"

namespace {

// Opens the settings window from the menu, changes its controls and follows each change into the
// image registers, then, after settle, into the simulated module. Register tests seed values with
// storeEcnf before opening, because the form loads them as it comes up. Curve tests enter points
// through typeAt and read back two map rows, one for whole percents and one for tenths. Tests end
// by pressing the accept button.
class EtcSettings : public FormFixture {
protected:
    TFETCConfiguracion* openForm()
    {
        clickMenu("MAjustes1");
        auto* f = dynamic_cast<TFETCConfiguracion*>(formInstance("FETCConfiguracion"));
        if (f)
            f->Activate();
        return f;
    }
    // Imitates a typed entry: select the point, set the value, then pass key 13 (Enter) to the
    // curve helper, which takes the edit for curve 0.
    static void typeAt(TFETCConfiguracion& f, int i, double v)
    {
        f.UD_VBATCORRECTION->SetPosition(i);
        f.SE_VBATCORRECTION->SetValue(v);
        int key = 13;
        f.Curves->spinKey(0, key);
    }
};

TEST_F(EtcSettings, RpmReferenceAndEdgeShareWord11)
{
    storeEcnf(11, 0x0005); // source 5 matches no choice
    auto* f = openForm();
    ASSERT_NE(f, nullptr);
    // Opening the form is enough to replace the unmatched 5 with 0 in the image, before any
    // control is touched.
    EXPECT_EQ(imageEcnf[11], 0);
    EXPECT_EQ(f->CB_RPMRefernce->Text(), "Sin Conectar");
    EXPECT_FALSE(f->RG_CKPEdge->isEnabled());

    struct Step {
        std::function<void()> act;
        int16_t word;
    };
    // The steps build on each other, so their order matters. A cylinder count is stored times 128:
    // 4 gives 0x0200, 7 gives 0x0380 and 8 gives 0x0400. The positive edge adds 0x4000, which must
    // survive each later change of source, hence 0x4380 and 0x4400.
    const Step steps[] = {
        {[&] { f->CB_RPMRefernce->SetItemIndex(5); }, 0x0200},   // "4 Cilindros"
        {[&] { f->RG_CKPEdge->SetItemIndex(1); }, 0x4200},       // "Positivo"
        {[&] { f->CB_RPMRefernce->SetItemIndex(1); }, 0x407F},   // over the CAN network
        {[&] { f->CB_RPMRefernce->SetItemIndex(8); }, 0x4380},   // "7 Cilindros"
        {[&] { f->CB_RPMRefernce->SetItemIndex(9); }, 0x4400},   // "8 Cilindros"
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(imageEcnf[11], s.word);
    }
    EXPECT_EQ(f->CB_RPMRefernce->Text(), "8 Cilindros");
    EXPECT_TRUE(f->RG_CKPEdge->isEnabled());
    EXPECT_EQ(f->RG_CKPEdge->ItemIndex(), 1);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceEcnf(11), 0x4400);
    f->SBAceptar->Click();
}

TEST_F(EtcSettings, SensorChoicesAndOpeningSpeedReachTheModule)
{
    storeEcnf(2, 126);
    storeEcnf(12, 2);
    auto* f = openForm();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->CB_VCNF_TSTG->Text(), "Red CAN (RAN-200/300)");
    EXPECT_EQ(f->CB_ECNF_ACCESORY_INPUT->Text(), "Activo Alto");
    f->CB_VCNF_TSTG->SetItemIndex(5);
    EXPECT_EQ(f->CB_VCNF_TSTG->Text(), "NTC 3K");
    // The register holds a code, not the list position: item 5 stores 3, item 0 stores 127, and a
    // stored 126 shows as the CAN choice.
    EXPECT_EQ(imageEcnf[2], 3);
    f->CB_ECNF_ACCESORY_INPUT->SetItemIndex(1);
    f->SS_ECNF_TPS_VELOCITY->SetValue(400);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceEcnf(2), 3);
    EXPECT_EQ(deviceEcnf(12), 1);
    // The opening speed is stored times ten, so 400 on the slider becomes 4000.
    EXPECT_EQ(deviceEcnf(63), 4000);
    f->CB_VCNF_TSTG->SetItemIndex(0);
    EXPECT_EQ(imageEcnf[2], 127);
    f->SBAceptar->Click();
}

TEST_F(EtcSettings, CurveSplitsIntoWholeAndTenthsRows)
{
    auto* f = openForm();
    ASSERT_NE(f, nullptr);
    typeAt(*f, 4, 23.7);
    typeAt(*f, 15, 100.0);
    // A drag leaves values finer than the edit's one decimal.
    f->UD_VBATCORRECTION->SetPosition(9);
    f->Curves->setSelection(0, 41.36);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceEtcMapCell(1, 4), 23);
    EXPECT_EQ(deviceEtcMapCell(7, 4), 7);
    EXPECT_EQ(deviceEtcMapCell(1, 15), 100);
    EXPECT_EQ(deviceEtcMapCell(7, 15), 0);
    EXPECT_EQ(deviceEtcMapCell(1, 9), 41);
    // Tenths are cut off, not rounded: 41.36 gives 41 and 3, where rounding to 41.4 would give 4.
    EXPECT_EQ(deviceEtcMapCell(7, 9), 3);
    f->SBAceptar->Click();
}

TEST_F(EtcSettings, DefaultsRestoreCurveGainsAndIdleButNotTheOpeningSpeed)
{
    for (int r : {53, 56, 58, 17, 20})
        storeEcnf(r, 1);
    storeEcnf(2, 3);
    storeEcnf(11, 0x0200);
    storeEcnf(63, 4000);
    storeEtcMapCell(1, 3, 77);
    storeEtcMapCell(7, 3, 4);
    auto* f = openForm();
    ASSERT_NE(f, nullptr);
    f->SBResetMapa->Click();
    ASSERT_TRUE(settle());
    Configuration* c = f->Config;
    // Expected values come from the configuration's own defaults, so this check follows that table
    // if it changes.
    for (int r : {53, 56, 58, 17, 20, 2, 11})
        EXPECT_EQ(deviceEcnf(r), c->GetDefaultEcnf(r)) << r;
    EXPECT_EQ(deviceEcnf(63), 4000);
    EXPECT_EQ(deviceEtcMapCell(1, 3), 15);
    EXPECT_EQ(deviceEtcMapCell(7, 3), 0);
    EXPECT_EQ(f->CB_VCNF_TSTG->Text(), "Sin Conectar");
    EXPECT_EQ(f->SS_ECNF_TPS_VELOCITY->Value(), 400);
    f->SBAceptar->Click();
}

TEST_F(EtcSettings, LiveBallAndThrottlePosition)
{
    auto* f = openForm();
    ASSERT_NE(f, nullptr);
    setLive(2, 22, 570);
    setLive(2, 23, 568);
    // The two words may arrive on different ticks, so the wait covers both the ball and the
    // position text.
    ASSERT_TRUE(runUntil([&] {
        return f->GC_VBATCORRECTION->BallEnabled && std::fabs(f->GC_VBATCORRECTION->BallPosition.x - 57.0) < 1e-9 &&
               f->GE_EVID_TPS_POSITION->Text() == "56.8";
    }));
    EXPECT_NEAR(f->GC_VBATCORRECTION->BallPosition.x, 57.0, 1e-9);
    EXPECT_NEAR(f->GC_VBATCORRECTION->BallPosition.y, 56.9, 1e-9);
    EXPECT_EQ(f->GE_EVID_TPS_POSITION->Text(), "56.8");
    EXPECT_NEAR(f->SG_EVID_TPS_POSITION->Position(), 56.8, 1e-9);
    screenshot(*f, "etc_configuracion");
    f->SBAceptar->Click();
}

} // namespace
