// The closed-loop lambda form: what the PID terms and the injector count enable, the
// error cut-out, and the register coding of the window limits and probe choices. What it
// shows and stores runs in the light world; what reaches the devices, against the
// simulated ones.

#include "tests/common/FormFixture.h"
#include "tests/forms/common/LightWorld.h"
#include "forms/engine/Uconfiguracionafr.h"

namespace {

// The helpers are written once for two worlds: AfrForm runs them on FormFixture, where settle()
// and the device reads are available, and AfrLogic on LightFixture for checks of the form and the
// image alone. The base depends on World, so its members are reached through this->; a plain name
// would not be looked up there.
template <class World>
class AfrFormWorld : public BothWorlds<World> {
protected:
    TFConfiguracionAFR* openAfr()
    {
        return this->template openFromMenu<TFConfiguracionAFR>(nullptr, "FConfiguracionAFR", 60);
    }
    // The form works out its enabling from words 53, 54 and 55 when it opens, so this has to run
    // before openAfr(). Changing them under an active form does not switch the controls.
    void setPid(int16_t p, int16_t i, int16_t d)
    {
        this->storeVcnf(53, p);
        this->storeVcnf(54, i);
        this->storeVcnf(55, d);
    }
    // Collects the controls that must be disabled while the three PID terms are 0, with the
    // injector combo boxes appended last. A control missing from this list is simply not checked,
    // so a new edit on the form has to be added here.
    std::vector<ui::Control*> editing(TFConfiguracionAFR* f)
    {
        std::vector<ui::Control*> c = {f->SE_VCNF_INJECTION_PID_P,        f->SE_VCNF_INJECTION_PID_I,
                                       f->SE_VCNF_INJECTION_PID_D,        f->SE_VCNF_INJECTION_PID_ERROR_LIMIT,
                                       f->SE_VCNF_AFR_TEMPRED_MIN,        f->SE_VCNF_AFR_TIME_MIN,
                                       f->SE_VCNF_AFRLOOP_LIMITS_LO_RPM,  f->SE_VCNF_AFRLOOP_LIMITS_LO_MAP,
                                       f->SE_VCNF2_AFRLOOP_LIMITS_HI_RPM, f->SE_VCNF2_AFRLOOP_LIMITS_HI_MAP,
                                       f->CB_VCNF_AFR_ERROR_LIMITS,       f->SE_VCNF_AFR_ERROR_LIMITS_LO,
                                       f->SE_VCNF_AFR_ERROR_LIMITS_HI};
        for (ui::ComboBox* cb : f->CB_VCNF_LAMBDA_FEEDBACK_INJECTORS)
            c.push_back(cb);
        return c;
    }
};

using AfrForm = AfrFormWorld<FormFixture>;
using AfrLogic = AfrFormWorld<LightFixture>;

TEST_F(AfrForm, PidTermsAndInjectorCountDecideWhatCanBeEdited)
{
    // Word 41 is stored as 2610, which means the cut-out is on. The limits being disabled below
    // therefore comes from the PID terms being 0 and not from the cut-out being off.
    setPid(0, 0, 0);
    storeVcnf(41, 2610);
    // Only the low byte of word 9 is replaced: its low nibble gives 4 injectors on rail 1 and the
    // next one 2 on rail 2.
    storeVcnf(9, int16_t((main->Config->GetVcnf(9) & 0xFF00) | 0x24));
    TFConfiguracionAFR* f = openAfr();
    ASSERT_NE(f, nullptr);
    for (ui::Control* c : editing(f))
        EXPECT_FALSE(c->Enabled()) << c->widget()->objectName().toStdString();
    EXPECT_TRUE(f->SBAceptar->Enabled());
    EXPECT_TRUE(f->SBCancelar->Enabled());
    f->SBAceptar->Click();

    // Four injectors on rail 1 and two on rail 2.
    setPid(200, 0, 0);
    f = openAfr();
    // 4 + 2 injectors make indexes 0 to 5 editable; the labels have to follow their boxes.
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(f->CB_VCNF_LAMBDA_FEEDBACK_INJECTORS[k]->Enabled(), k < 6) << k;
        EXPECT_EQ(f->LL_VCNF_LAMBDA_FEEDBACK_INJECTORS[k]->Enabled(), k < 6) << k;
    }
    EXPECT_TRUE(f->SE_VCNF_INJECTION_PID_P->Enabled());
    EXPECT_TRUE(f->SE_VCNF_AFR_ERROR_LIMITS_LO->Enabled());

    // An edit while the form is active leaves the enabling as it was.
    f->SE_VCNF_INJECTION_PID_P->SetValue(0);
    // The wait gives a late refresh the chance to disable the controls. All three terms are now 0,
    // which at opening would have disabled them.
    run(150);
    EXPECT_EQ(main->Config->GetVcnf(53), 0);
    EXPECT_TRUE(f->SE_VCNF_INJECTION_PID_P->Enabled());
    EXPECT_TRUE(f->CB_VCNF_LAMBDA_FEEDBACK_INJECTORS[0]->Enabled());
    f->SBAceptar->Click();
}

TEST_F(AfrForm, ErrorCutOutSwitchesOnWithItsDefaults)
{
    setPid(200, 5, 10);
    // A whole word of 0 is the cut-out switched off, and both limits then show 0 rather than their
    // defaults.
    storeVcnf(41, 0);
    storeVcnf(9, int16_t((main->Config->GetVcnf(9) & 0xFF00) | 0x24));
    TFConfiguracionAFR* f = openAfr();
    EXPECT_FALSE(f->CB_VCNF_AFR_ERROR_LIMITS->Checked());
    EXPECT_FALSE(f->SE_VCNF_AFR_ERROR_LIMITS_LO->Enabled());
    EXPECT_FALSE(f->SE_VCNF_AFR_ERROR_LIMITS_HI->Enabled());
    EXPECT_EQ(f->SE_VCNF_AFR_ERROR_LIMITS_LO->Value(), 0);
    EXPECT_EQ(f->SE_VCNF_AFR_ERROR_LIMITS_HI->Value(), 0);

    f->CB_VCNF_AFR_ERROR_LIMITS->SetChecked(true);
    EXPECT_EQ(f->SE_VCNF_AFR_ERROR_LIMITS_LO->Value(), 50);
    EXPECT_EQ(f->SE_VCNF_AFR_ERROR_LIMITS_HI->Value(), 10);
    EXPECT_TRUE(f->SE_VCNF_AFR_ERROR_LIMITS_LO->Enabled());
    EXPECT_TRUE(f->SE_VCNF_AFR_ERROR_LIMITS_HI->Enabled());
    ASSERT_TRUE(settle());
    // Both limits share word 41, the high one in the upper byte and the low one in the lower: 10 *
    // 256 + 50 = 2610.
    EXPECT_EQ(deviceVcnf(41), 2610);
    screenshot(*f, "afr");
    f->SBAceptar->Click();

    // A stored time below the cut-out's minimum shows the minimum.
    storeVcnf(41, 0x0532);
    f = openAfr();
    // 0x0532 carries 5 in the upper byte, shown as 10, and 0x32 = 50 in the lower one, shown as
    // stored.
    EXPECT_EQ(f->SE_VCNF_AFR_ERROR_LIMITS_HI->Value(), 10);
    EXPECT_EQ(f->SE_VCNF_AFR_ERROR_LIMITS_LO->Value(), 50);
    f->SBAceptar->Click();
}

TEST_F(AfrLogic, StoredWordsShowInTheirUnits)
{
    setPid(200, 5, 10);
    // One row per stored word and box: shown reads the box, converted to double so that whole and
    // fractional boxes share a table.
    struct Case {
        int bank, word;
        int16_t value;
        std::function<double(TFConfiguracionAFR*)> shown;
        double expected;
    };
    // Speeds are the upper byte times 100, so 0x78 = 120 gives 12000, while 0x0A would give 1000
    // and is raised to 2000. Pressures are the lower byte in tenths less 1: 0x14 = 20 gives 1.0
    // and 0 gives -1.0. In word 78 the upper byte is unsigned (0xC8 = 200) but the lower one is
    // signed, so 0xFF shows -1.
    const Case cases[] = {
        {2, 49, 0x7814, [](auto* f) { return double(f->SE_VCNF2_AFRLOOP_LIMITS_HI_RPM->Value()); }, 12000},
        {2, 49, 0x7814, [](auto* f) { return f->SE_VCNF2_AFRLOOP_LIMITS_HI_MAP->Value(); }, 1.0},
        {2, 49, 0x0A14, [](auto* f) { return double(f->SE_VCNF2_AFRLOOP_LIMITS_HI_RPM->Value()); }, 2000},
        {1, 39, 0x1400, [](auto* f) { return double(f->SE_VCNF_AFRLOOP_LIMITS_LO_RPM->Value()); }, 2000},
        {1, 39, 0x1400, [](auto* f) { return f->SE_VCNF_AFRLOOP_LIMITS_LO_MAP->Value(); }, -1.0},
        {1, 78, int16_t(0xC832), [](auto* f) { return double(f->SE_VCNF_AFR_TIME_MIN->Value()); }, 200},
        {1, 78, int16_t(0xC832), [](auto* f) { return double(f->SE_VCNF_AFR_TEMPRED_MIN->Value()); }, 50},
        {1, 78, int16_t(0xC8FF), [](auto* f) { return double(f->SE_VCNF_AFR_TEMPRED_MIN->Value()); }, -1},
        {1, 56, 25, [](auto* f) { return f->SE_VCNF_INJECTION_PID_ERROR_LIMIT->Value(); }, 2.5},
    };
    // The form is opened again for each row because the stored word is set before the form loads
    // it.
    for (const Case& c : cases) {
        if (c.bank == 1)
            storeVcnf(c.word, c.value);
        else
            storeVcnf2(c.word, c.value);
        TFConfiguracionAFR* f = openAfr();
        EXPECT_DOUBLE_EQ(c.shown(f), c.expected) << "word " << c.word << " = " << c.value;
        f->SBAceptar->Click();
    }
}

TEST_F(AfrForm, EditsWriteTheirOwnBitsOnly)
{
    setPid(200, 5, 10);
    // Eight injectors on rail 1 and none on rail 2 leave all eight boxes editable, index 6
    // included.
    storeVcnf(9, int16_t((main->Config->GetVcnf(9) & 0xFF00) | 0x08));
    storeVcnf(68, 0x1111);
    storeVcnf(39, 0x1405);
    TFConfiguracionAFR* f = openAfr();
    EXPECT_EQ(f->CB_VCNF_LAMBDA_FEEDBACK_INJECTORS[4]->Text(), "Lambda 2");

    // Index 6 is the third nibble of word 68, so item 4 turns 0x1111 into 0x1411 and the other
    // three choices stay.
    f->CB_VCNF_LAMBDA_FEEDBACK_INJECTORS[6]->SetItemIndex(4);
    f->SE_VCNF_INJECTION_PID_ERROR_LIMIT->SetValue(10);
    f->SE_VCNF_AFRLOOP_LIMITS_LO_MAP->SetValue(-0.9);
    f->SE_VCNF_AFR_TEMPRED_MIN->SetValue(-1);
    f->SE_VCNF2_AFRLOOP_LIMITS_HI_RPM->SetValue(7500);
    ASSERT_TRUE(settle());
    EXPECT_EQ(uint16_t(deviceVcnf(68)), 0x1411);
    EXPECT_EQ(deviceVcnf(56), 100);
    // -0.9 is stored as (-0.9 + 1) * 10 = 1 in the lower byte; the 0x14 of the speed limit above
    // it must survive.
    EXPECT_EQ(uint16_t(deviceVcnf(39)), 0x1401);
    EXPECT_EQ(uint16_t(deviceVcnf(78)) & 0xFF, 0xFF);
    // 7500 is stored in hundreds, as 75 in the upper byte.
    EXPECT_EQ(uint16_t(deviceVcnf2(49)) >> 8, 75);
    f->SBAceptar->Click();

    // A nibble past the list selects nothing.
    storeVcnf(67, 0x000C);
    f = openAfr();
    // Index 0 reads bits 0-3 of word 67, here 12. The box must show no selection instead of the
    // nearest item.
    EXPECT_EQ(f->CB_VCNF_LAMBDA_FEEDBACK_INJECTORS[0]->ItemIndex(), -1);
    f->SBCancelar->Click();
}

TEST_F(AfrForm, CancelPutsTheRegistersBack)
{
    // These stores come before the snapshot, so it holds 0 in word 41 and 5 in word 54, the two
    // values Cancel has to bring back.
    setPid(200, 5, 10);
    storeVcnf(41, 0);
    // Cancel goes back to what the form opened on.
    dynamic_cast<TFConfiguracionAFR*>(formInstance("FConfiguracionAFR"))->Config->TakeSnapshot();
    TFConfiguracionAFR* f = openAfr();
    f->CB_VCNF_AFR_ERROR_LIMITS->SetChecked(true);
    f->SE_VCNF_INJECTION_PID_I->SetValue(40);
    f->SBCancelar->Click();
    // Settling first makes the checks below read what reached the device after Cancel, not just
    // the image.
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceVcnf(41), 0);
    EXPECT_EQ(deviceVcnf(54), 5);
}

} // namespace
