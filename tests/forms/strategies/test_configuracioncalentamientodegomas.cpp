// The burnout form: the packed words 16-19 and 58-60, the input codes, the warning-light
// list, the interlocks and gradual limits, and the looks that follow the launch input.
// What it shows and stores runs in the light world; what reaches the devices, against the
// simulated ones.
#include "tests/common/FormFixture.h"
#include "tests/forms/common/LightWorld.h"
#include "components/GEdit.h"
#include "config/Image.h"
#include "forms/strategies/Uconfiguracioncalentamientodegomas.h"

namespace {

using TF = TFConfiguracionCalentamientoDeGomas;

// The helpers set the packed words in the image before a form opens and read them back after it
// has acted, so the checks do not rely on the form's own decoding.
template <class World>
class BurnoutWorld : public BothWorlds<World> {
protected:
    using BothWorlds<World>::image;

    TF* openForm() { return this->openShown("CalentamientodeGomas1", FConfiguracionCalentamientoDeGomas); }
    // Launch control's input, burnout's input and its speeds, the launch-in-burnout speeds.
    void storeState(int launchInput, uint16_t word16, int start = 300, int end = 700, int limit = 300, int cut = 700)
    {
        // Apart from word 16, which is replaced whole, just the bits of the named value change;
        // the neighbours packed in the same word keep theirs. Speeds are in tens of rpm, so 300 is
        // 3000 rpm.
        Configuration& c = image();
        // The launch input is the low nibble of word 20; zero means that there is none.
        c.SetVcnf2(20, int16_t((uint16_t(c.GetVcnf2(20)) & ~0xFu) | unsigned(launchInput)));
        c.SetVcnf2(16, int16_t(word16));
        c.SetVcnf2(17, int16_t((uint16_t(c.GetVcnf2(17)) & 0xF000) | unsigned(start)));
        c.SetVcnf2(18, int16_t((uint16_t(c.GetVcnf2(18)) & 0xF000) | unsigned(end)));
        // Here the speed takes the upper 12 bits, unlike in words 17, 18 and 60: 300 is stored as
        // 0x12C, followed by the nibble that was there.
        c.SetVcnf2(58, int16_t((uint16_t(c.GetVcnf2(58)) & 0xF) | unsigned(limit) << 4));
        c.SetVcnf2(60, int16_t((uint16_t(c.GetVcnf2(60)) & 0xF000) | unsigned(cut)));
    }
    void storeGradual(int launchInBurnout, int burnoutMode)
    {
        rpm_gradual_intervention_config_t r{};
        // Read first, so the fields not set here keep their stored values.
        image().GetRpmGradualIntervention(&r);
        r.launchInBurnoutControlRPMGradualInterventionLimit = uint16_t(launchInBurnout);
        r.burnoutControlRPMGradualInterventionLimit = uint16_t(burnoutMode);
        // A recognisable value in a limit this form does not edit, to show that saving the other
        // two leaves it alone.
        r.launchControlRPMGradualInterventionLimit = 4321;
        image().SetRpmGradualIntervention(&r);
    }
    rpm_gradual_intervention_config_t gradual()
    {
        rpm_gradual_intervention_config_t r{};
        image().GetRpmGradualIntervention(&r);
        return r;
    }
    // Unsigned, so that shifting a word with its top bit set does not drag the sign along.
    static uint16_t word(int i) { return uint16_t(imageVcnf2[i]); }
    // Keys to a control of the active form, as a person presses them on it.
    static void press(QWidget* control, std::initializer_list<Qt::Key> keys)
    {
        // Keys go to the focused widget, so the window has to be active first. An ASSERT that
        // fails here ends this helper only, not the test that called it.
        ASSERT_TRUE(FormFixture::activate(control->window()));
        control->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), control);
        // The focus is looked up again for each key, as the previous one may have moved it.
        for (Qt::Key k : keys)
            QTest::keyClick(QApplication::focusWidget(), k);
    }
    static QString text(TspSkinGEdit* d) { return d->Text(); }
};

using Burnout = BurnoutWorld<FormFixture>;
using BurnoutLogic = BurnoutWorld<LightFixture>;

TEST_F(Burnout, ChoosingTheMiddleKeyOnceKeepsTheRestOfWordSixteen)
{
    // 0x0C04 holds two values: input code 4 in the low nibble and output number 3 from bit 10 up
    // (0x0C04 >> 10 is 3).
    storeState(2, 0x0C04);
    ASSERT_TRUE(settle());
    TF* f = openForm();
    EXPECT_EQ(f->CB_BURNOUT_inputSelector->ItemIndex(), 1);
    EXPECT_TRUE(f->SS_BURNOUT_rpmStart->Enabled());
    EXPECT_EQ(text(f->GE_BURNOUT_rpmStart), "3000");
    f->CB_BURNOUT_inputSelector->SetItemIndex(2);
    ASSERT_TRUE(settle());
    // Item 2 has code 11, so only the low nibble goes from 4 to 0xB.
    EXPECT_EQ(uint16_t(deviceVcnf2(16)), 0x0C0B);
    f->SS_LAUNCH_rpmLimit->SetValue(400);
    ASSERT_TRUE(settle());
    // The slider's 400 is stored as it is in the upper 12 bits, and the display shows it times
    // ten.
    EXPECT_EQ(uint16_t(deviceVcnf2(58)) >> 4, 400);
    EXPECT_EQ(text(f->GE_LAUNCH_rpmLimit), "4000");
    screenshot(*f, "configuracioncalentamientodegomas");

    // Each item stores its code, and a stored code shows its item.
    const int codes[] = {0, 4, 11, 12};
    // Downwards from 3, as the list stands at item 2: this way every step is a real change, and
    // the loop ends with burnout off, which the check after it needs.
    for (int item = 3; item >= 0; --item) {
        f->CB_BURNOUT_inputSelector->SetItemIndex(item);
        EXPECT_EQ(word(16) & 0xF, codes[item]);
        EXPECT_EQ(word(16) & 0xFFF0, 0x0C00);
        EXPECT_EQ(f->CB_BURNOUT_inputSelector->ItemIndex(), item);
    }
    EXPECT_FALSE(f->SS_LAUNCH_rpmLimit->Enabled()) << "burnout off also switches its launch limiter off";
}

// The launch input governs the whole form: with none, the controls look off whatever burnout's own
// words hold.
TEST_F(BurnoutLogic, WithoutALaunchInputBothGroupsLookOffAndNothingIsWritten)
{
    // Burnout's input is stored as code 11, yet the list must show item 0 without that display
    // being written back.
    storeState(0, 0x0C0B);
    TF* f = openForm();
    EXPECT_FALSE(f->CB_BURNOUT_inputSelector->Enabled());
    EXPECT_EQ(f->CB_BURNOUT_inputSelector->ItemIndex(), 0);
    EXPECT_FALSE(f->SS_BURNOUT_rpmStart->Enabled());
    EXPECT_FALSE(f->CB_BURNOUT_outputMode->Enabled());
    EXPECT_FALSE(f->RG_BURNOUT_advanceMode->Enabled());
    // Item 3 is "Ninguno", shown here only for the look.
    EXPECT_EQ(f->RG_BURNOUT_advanceMode->ItemIndex(), 3);
    EXPECT_FALSE(f->SS_LAUNCH_rpmCut->Enabled());
    // A single space is the form's blank, not an empty text.
    EXPECT_EQ(text(f->GE_LAUNCH_rpmCut), " ");
    EXPECT_EQ(text(f->GE_burnoutControlRPMGradualInterventionLimit), " ");
    EXPECT_EQ(word(16), 0x0C0B);
    EXPECT_FALSE(anyPending() && word(16) != 0x0C0B);
}

// In both groups the end must stay at least 20 steps, or 200 rpm, above the start. Moving one
// slider too close pushes the other along, unless that one would leave its range.
TEST_F(BurnoutLogic, ActivationAndCutKeepTwentyStepsApart)
{
    struct Case {
        bool burnoutGroup, moveStart;
        int position, start, end;
        // What the words must hold, then what the sliders must show: after a refused move the
        // slider has to return too.
        int wantStart, wantEnd, startSlider, endSlider;
    };
    // In the first case 1180 + 20 is 1200, so the end moves up from 1100. In the second, 1200 + 20
    // is 1220, past 1200. An end of 50 would need a start of 30, below 50. A cut of 300 takes the
    // limit from 290 down to 280, and a limit of 1190 would need a cut of 1210.
    const Case cases[] = {
        {true, true, 1180, 300, 1100, 1180, 1200, 1180, 1200},
        // The other would pass its slider's end (50-1200): refused, both as stored.
        {true, true, 1200, 300, 1100, 300, 1100, 300, 1100},
        {true, false, 50, 100, 700, 100, 700, 100, 700},
        {false, false, 300, 290, 700, 280, 300, 280, 300},
        {false, true, 1190, 300, 1200, 300, 1200, 300, 1200},
    };
    for (const Case& c : cases) {
        // The group not under test gets 300 and 700, far enough apart to play no part.
        if (c.burnoutGroup)
            storeState(2, 4, c.start, c.end);
        else
            storeState(2, 4, 300, 700, c.start, c.end);
        TF* f = openForm();
        ui::Slider* start = c.burnoutGroup ? f->SS_BURNOUT_rpmStart : f->SS_LAUNCH_rpmLimit;
        ui::Slider* end = c.burnoutGroup ? f->SS_BURNOUT_rpmEnd : f->SS_LAUNCH_rpmCut;
        TspSkinGEdit* endDisplay = c.burnoutGroup ? f->GE_BURNOUT_rpmEnd : f->GE_LAUNCH_rpmCut;
        (c.moveStart ? start : end)->SetValue(c.position);
        // Start and limit lie differently in their words: the low 12 bits of word 17, but the
        // upper 12 of word 58.
        const int storedStart = c.burnoutGroup ? word(17) & 0xFFF : word(58) >> 4;
        const int storedEnd = c.burnoutGroup ? word(18) & 0xFFF : word(60) & 0xFFF;
        EXPECT_EQ(storedStart, c.wantStart) << c.position;
        EXPECT_EQ(storedEnd, c.wantEnd) << c.position;
        EXPECT_EQ(start->Value(), c.startSlider);
        EXPECT_EQ(end->Value(), c.endSlider);
        EXPECT_EQ(text(endDisplay), QString::number(c.wantEnd * 10));
        // Closes the form, so that the next case opens one that loads its own stored words.
        f->SBAceptarClick(nullptr);
    }
}

TEST_F(BurnoutLogic, AdvanceStraddlesWordsEighteenAndNineteen)
{
    storeState(2, 4);
    // Bits 12 and 13 of word 19 are the advance mode; zero leaves the advance slider enabled, as
    // "Ninguno" would not.
    config->SetVcnf2(19, int16_t(uint16_t(config->GetVcnf2(19)) & ~0x3000u)); // "Fijar"
    TF* f = openForm();
    const uint16_t w18 = word(18), w19 = word(19);
    f->SS_BURNOUT_advanceLimit->SetValue(-20);
    // The advance is a signed byte of half degrees: -20 is 0xEC, with 0xC in the top nibble of
    // word 18 and 0xE in the low nibble of word 19.
    EXPECT_EQ(word(18) >> 12, 0xC);
    EXPECT_EQ(word(19) & 0xF, 0xE);
    // The low 12 bits of word 18 are burnout's end speed, which an advance change must not touch.
    EXPECT_EQ(word(18) & 0x0FFF, w18 & 0x0FFF);
    EXPECT_EQ(word(19) & 0xFFF0, w19 & 0xFFF0);
    EXPECT_EQ(text(f->GE_BURNOUT_advanceLimit), "-10.0");
    f->SS_BURNOUT_fuelCompensation->SetValue(-15);
    // The fuel compensation is a signed byte too, in bits 4 to 11 of word 19: -15 is 0xF1 and
    // shows as -7.5.
    EXPECT_EQ((word(19) >> 4) & 0xFF, 0xF1);
    EXPECT_EQ(text(f->GE_BURNOUT_fuelCompensation), "-7.5");
    // "Ninguno" disables and blanks the pair; the value stays.
    f->RG_BURNOUT_advanceMode->SetItemIndex(3);
    EXPECT_EQ((word(19) >> 12) & 3, 3);
    EXPECT_FALSE(f->SS_BURNOUT_advanceLimit->Enabled());
    EXPECT_FALSE(f->GE_BURNOUT_advanceLimit->isEnabled());
    EXPECT_EQ(text(f->GE_BURNOUT_advanceLimit), " ");
    EXPECT_EQ(word(18) >> 12, 0xC);
    // "Limitar" in the launch group: 0..100, a negative value held at 0.
    f->RG_LAUNCH_advanceMode->SetItemIndex(2);
    // The launch group's mode sits in bits 12 and 13 of word 60, right above the cut speed.
    EXPECT_EQ((word(60) >> 12) & 3, 2);
    EXPECT_EQ(f->SS_LAUNCH_advanceLimit->MinValue(), 0);
    EXPECT_EQ(f->SS_LAUNCH_advanceLimit->MaxValue(), 100);
}

// Each stored input code shows its item (any other code than 11 and 12 the sensor
// input's) and a load writes nothing; the keys store each item's code and keep the
// rest of word 16.
TEST_F(Burnout, TheInputSelectorShowsEveryCodeAndTheKeysStoreTheirs)
{
    // Code 7 has no item of its own and shows as item 1, the sensor input.
    for (auto [code, item] : {std::pair{0, 0}, {4, 1}, {7, 1}, {11, 2}, {12, 3}}) {
        storeState(2, uint16_t(0x0C00 | code));
        // The words just stored must have gone out before the form opens, or they would count as
        // pending writes of the load below.
        ASSERT_TRUE(settle());
        TF* f = openForm();
        EXPECT_EQ(f->CB_BURNOUT_inputSelector->ItemIndex(), item) << code;
        EXPECT_TRUE(f->CB_BURNOUT_inputSelector->isEnabled()) << code;
        EXPECT_EQ(f->SS_BURNOUT_rpmStart->Enabled(), code != 0) << code;
        EXPECT_FALSE(anyPending()) << code;
        // Code 7 stays 7: showing it as item 1 must not turn it into that item's code 4.
        EXPECT_EQ(word(16), 0x0C00 | code);
        f->SBAceptarClick(nullptr);
    }
    TF* f = openForm();
    struct Step {
        Qt::Key key;
        uint16_t word16;
    };
    // The form opens on item 3, from the last stored code, 12. Up goes to item 2 (0xB), Home to 0,
    // Down to 1 (code 4) and End back to 3 (0xC).
    for (const Step& k : {Step{Qt::Key_Up, 0x0C0B}, Step{Qt::Key_Home, 0x0C00}, Step{Qt::Key_Down, 0x0C04},
                          Step{Qt::Key_End, 0x0C0C}}) {
        press(f->CB_BURNOUT_inputSelector, {k.key});
        EXPECT_EQ(word(16), k.word16) << k.key;
        EXPECT_EQ(f->SS_BURNOUT_rpmStart->Enabled(), (k.word16 & 0xF) != 0) << "both groups follow it";
        EXPECT_EQ(f->SS_LAUNCH_rpmLimit->Enabled(), (k.word16 & 0xF) != 0);
    }
    ASSERT_TRUE(settle());
    EXPECT_EQ(uint16_t(deviceVcnf2(16)), 0x0C0C);
}

// A key step of the advance carries from word 18's nibble into word 19's.
TEST_F(Burnout, AnAdvanceKeyStepCarriesIntoTheNextWord)
{
    storeState(2, 4);
    Configuration& c = *main->Config;
    // The top nibble F in word 18 and a zero low nibble in word 19 make 0x0F, one step before the
    // carry.
    c.SetVcnf2(18, int16_t((uint16_t(c.GetVcnf2(18)) & 0x0FFF) | 0xF000)); // advance 15: 7.5 degrees
    // The mask clears both the mode in bits 12 and 13 and the upper nibble of the advance.
    c.SetVcnf2(19, int16_t(uint16_t(c.GetVcnf2(19)) & ~0x300Fu));         // "Fijar"
    TF* f = openForm();
    EXPECT_EQ(f->SS_BURNOUT_advanceLimit->Value(), 15);
    EXPECT_EQ(text(f->GE_BURNOUT_advanceLimit), "7.5");
    const uint16_t w18 = word(18), w19 = word(19);
    press(f->SS_BURNOUT_advanceLimit, {Qt::Key_Right});
    // 16 is 0x10: the nibble in word 18 falls to 0 and the one in word 19 rises to 1. Writing just
    // one of the words would give 0 or 31.
    EXPECT_EQ(word(18), w18 & 0x0FFF);
    EXPECT_EQ(word(19), (w19 & 0xFFF0) | 1);
    EXPECT_EQ(text(f->GE_BURNOUT_advanceLimit), "8.0");
    // Two steps back, from 16 to 14, borrow across the same border: 0x0E leaves zero in word 19.
    press(f->SS_BURNOUT_advanceLimit, {Qt::Key_Left, Qt::Key_Left});
    EXPECT_EQ(word(18) >> 12, 0xE);
    EXPECT_EQ(word(19) & 0xF, 0);
    EXPECT_EQ(text(f->GE_BURNOUT_advanceLimit), "7.0");
    ASSERT_TRUE(settle());
    EXPECT_EQ(uint16_t(deviceVcnf2(18)) >> 12, 0xE);
}

TEST_F(BurnoutLogic, GradualLimitsStayWithinTheirWindows)
{
    struct Case {
        int stored, shown, after;
    };
    // The window is 3000 to 7000. A stored value outside it is brought to the nearer end and
    // written back on loading: 9000 becomes 7000 and 1000 becomes 3000. Zero is the exception: it
    // shows 5000 and stays zero in the record.
    const Case cases[] = {{0, 5000, 0}, {9000, 7000, 7000}, {1000, 3000, 3000}, {4000, 4000, 4000}};
    for (const Case& c : cases) {
        storeState(2, 4, 300, 700, 300, 700);
        storeGradual(c.stored, c.stored);
        TF* f = openForm();
        EXPECT_EQ(f->SS_burnoutControlRPMGradualInterventionLimit->Value(), c.shown) << c.stored;
        EXPECT_EQ(text(f->GE_burnoutControlRPMGradualInterventionLimit), QString::number(c.shown));
        EXPECT_EQ(f->SS_launchInBurnoutControlRPMGradualInterventionLimit->Value(), c.shown);
        const rpm_gradual_intervention_config_t r = gradual();
        EXPECT_EQ(r.burnoutControlRPMGradualInterventionLimit, c.after) << c.stored;
        EXPECT_EQ(r.launchInBurnoutControlRPMGradualInterventionLimit, c.after) << c.stored;
        EXPECT_EQ(r.launchControlRPMGradualInterventionLimit, 4321) << "the launch form's limit is carried";
        f->SBAceptarClick(nullptr);
    }
    // Opens with 4000 in both limits, from the last case, so moving one shows that the other stays
    // put.
    TF* f = openForm();
    f->SS_burnoutControlRPMGradualInterventionLimit->SetValue(6000);
    EXPECT_EQ(gradual().burnoutControlRPMGradualInterventionLimit, 6000);
    EXPECT_EQ(gradual().launchInBurnoutControlRPMGradualInterventionLimit, 4000);
}

TEST_F(Burnout, WarningLightListStoresItsOutputAndKeepsTheSecondOutput)
{
    // Input code 4 with a 5 from bit 4 up; the warning light's bits, from 10 up, start at zero.
    storeState(2, 0x0004 | (5 << 4));
    TF* f = openForm();
    const auto& list = f->warningLightOutputs;
    ASSERT_FALSE(list.empty());
    // One item more than there are outputs, as "Sin Usar" takes the first place and shifts the
    // outputs by one.
    EXPECT_EQ(f->CB_BURNOUT_outputMode->Count(), int(list.size()) + 1);
    EXPECT_EQ(f->CB_BURNOUT_outputMode->itemText(0), "Sin Usar");
    // Outputs 24 and 25 must not be offered for the warning light.
    for (const TOutputSequence& s : list)
        EXPECT_TRUE(s.first != 24 && s.first != 25);
    const int last = int(list.size());
    // The word stores the output's number plus one, which keeps zero free for "Sin Usar".
    const int number = list.back().first + 1;
    f->CB_BURNOUT_outputMode->SetItemIndex(last);
    ASSERT_TRUE(settle());
    EXPECT_EQ(uint16_t(deviceVcnf2(16)) >> 10, number);
    EXPECT_EQ(f->CB_BURNOUT_outputMode->ItemIndex(), last);
    EXPECT_EQ(uint16_t(deviceVcnf2(16)) & 0xF, 4);
    // Back to "Sin Usar": the output bits return to zero while the input code beside them stays 4.
    f->CB_BURNOUT_outputMode->SetItemIndex(0);
    EXPECT_EQ(word(16) >> 10, 0);
    EXPECT_EQ(word(16) & 0xF, 4);
}

} // namespace
