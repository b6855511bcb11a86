// The actions form against the simulated engine unit: type changes that keep the
// stored target and value, the target lists of each type, the ranges and their lamps,
// and Cancel against a later close from the caption.
#include <algorithm>

#include "components/GEdit.h"
#include "config/Image.h"
#include "config/Outputchannels.h"
#include "forms/strategies/Uconfiguracionaccion.h"
#include "protocol/Protocol.h"
#include "tests/common/FormFixture.h"
#include "ui/Gauges.h"

namespace {

using TF = TFConfiguracionAccion;

// Every test here fills records through main->Config, opens the form from its menu item and
// compares three places: the widgets, the record read back with action(), and the simulated unit's
// words read with deviceVcnf2(). The unit is read only after settle(), while the record is checked
// straight after an edit. Each store helper starts from a zeroed struct and replaces the whole
// record, so fields without a parameter, such as operation, go back to 0.
class Accion : public FormFixture {
protected:
    TF* openForm()
    {
        clickMenu("ConfigurarAcciones1");
        TF* f = FConfiguracionAccion;
        EXPECT_NE(f, nullptr);
        EXPECT_TRUE(f->isVisible());
        return f;
    }
    // The actions are numbered from 0, but a, b and c hold supervision numbers counted from 1,
    // with 0 meaning none: storeSupervision(0, ...) is referred to here as 1.
    void storeAction(int k, int type, int target, int value, int a = 0, int b = 0, int c = 0)
    {
        action_config_t x{};
        x.type = uint16_t(type);
        x.target = uint16_t(target);
        x.value = uint16_t(value);
        x.supervisionA = uint16_t(a);
        x.supervisionB = uint16_t(b);
        x.supervisionC = uint16_t(c);
        main->Config->SetAction(k, &x);
    }
    action_config_t action(int k)
    {
        action_config_t x{};
        main->Config->GetAction(k, &x);
        return x;
    }
    // varId is one more than the live index, so live value 8 is stored as 9.
    void storeSupervision(int s, int liveIndex)
    {
        supervision_config_t x{};
        x.varId = uint64_t(liveIndex + 1);
        x.loLimit = 4095;
        x.hiLimit = 4095;
        main->Config->SetSupervision(s, &x);
    }
    static QString text(TspSkinGEdit* d) { return d->Text(); }
};

// An output shows on for an odd value; a click stores 0 or 1 in its own action only.
TEST_F(Accion, OutputChoiceClickedStoresItsActionsValue)
{
    // Both actions share type and target on purpose: only the value differs, so a click that
    // reached the wrong action would show up below. The values 3 and 2 check that parity decides,
    // not equality with 1.
    storeAction(0, 1, 5, 3);
    storeAction(1, 1, 5, 2);
    TF* f = openForm();
    EXPECT_EQ(f->actions[0].valueOutput->ItemIndex(), 1);
    EXPECT_EQ(f->actions[1].valueOutput->ItemIndex(), 0);
    f->actions[1].valueOutput->button(1)->click();
    EXPECT_EQ(action(1).value, 1);
    // The neighbour keeps its raw 3; it is not normalised to 1 although it shows as on.
    EXPECT_EQ(action(0).value, 3);
    f->actions[0].valueOutput->button(0)->click();
    EXPECT_EQ(action(0).value, 0);
    EXPECT_EQ(action(1).value, 1);
    EXPECT_EQ(f->actions[0].valueOutput->ItemIndex(), 0);
}

TEST_F(Accion, ChangingTheTypeKeepsTargetAndValue)
{
    storeAction(0, 1, 5, 1);
    TF* f = openForm();
    TActionSettingUI& a = f->actions[0];
    EXPECT_EQ(a.type->ItemIndex(), 1);
    EXPECT_TRUE(a.valueOutput->isVisible());
    EXPECT_EQ(a.valueOutput->ItemIndex(), 1);
    // Only the type changes in the record. The same target 5 and value 1 are now read as an LED
    // and a blink mode, where the mode's item is the value minus one.
    a.type->SetItemIndex(2); // "Encender Led en Panel"
    EXPECT_EQ(action(0).type, 2);
    EXPECT_EQ(action(0).target, 5);
    EXPECT_EQ(a.target->ItemIndex(), 5);
    EXPECT_EQ(a.target->Items().at(5), "Led Azul 1");
    EXPECT_EQ(a.valueLed->ItemIndex(), 0) << "value 1 is a slow blink";
    EXPECT_FALSE(a.valueOutput->isVisible());
    // Target 5 is not among the four quantities of this type, so no item is selected and the
    // slider has no range to work with.
    a.type->SetItemIndex(3); // "Limitar"
    // Without a quantity the value rests at 0, whichever way the form is loaded.
    enum Load { AfterTheWrite, EachBinding, TheForm };
    // The first pass checks the state left by the type change itself, the second reloads the
    // bindings one by one, the third loads the whole form. A result that depended on the order in
    // which type, target and value are loaded would differ between passes.
    for (Load load : {AfterTheWrite, EachBinding, TheForm}) {
        SCOPED_TRACE(load);
        if (load == EachBinding)
            for (const forms::Binding& b : f->Bindings())
                f->LoadBinding(b);
        if (load == TheForm)
            f->LoadControls();
        EXPECT_EQ(a.target->ItemIndex(), -1);
        EXPECT_EQ(a.target->Items().size(), 4);
        EXPECT_FALSE(a.valueSlider->Enabled());
        EXPECT_EQ(a.valueSlider->Value(), 0);
        EXPECT_EQ(text(a.valueDisplay), "");
    }
    // The slider's 0 is display only: after all three loads the record still holds the 1 stored at
    // the start.
    EXPECT_EQ(action(0).value, 1);
    // A target keeps word C and shows it in the target's scale.
    storeAction(0, 3, 5, 250);
    // storeAction changes the record behind the form's back, so the controls have to be loaded
    // again before they are used.
    f->LoadControls();
    a.target->SetItemIndex(0); // "Avance [°]"
    EXPECT_EQ(action(0).target, 0);
    EXPECT_EQ(action(0).value, 250);
    // This quantity has one decimal in the record: 250 is shown as 25.00, and the slider's maximum
    // of 500 is in the same raw units.
    EXPECT_EQ(text(a.valueDisplay), "25.00");
    EXPECT_TRUE(a.valueSlider->Enabled());
    EXPECT_EQ(a.valueSlider->MaxValue(), 500);
    a.target->SetItemIndex(3); // "Corte Encendido/Inyeccion [RPM]"
    // An item's position is not its target number: item 3 stores target 8.
    EXPECT_EQ(action(0).target, 8);
    EXPECT_EQ(a.valueSlider->MinValue(), 1500);
    EXPECT_EQ(text(a.valueDisplay), "250.00") << "stored value shown although below the slider";
    a.valueSlider->SetValue(3000);
    ASSERT_TRUE(settle());
    // The first action starts at word 52. Its second word packs the type in the low bits and the
    // target from bit 4 up, here 3 + 8 * 16 = 131; its third word is the plain value.
    EXPECT_EQ(uint16_t(deviceVcnf2(53)), uint16_t(3 | 8 << 4));
    EXPECT_EQ(uint16_t(deviceVcnf2(54)), 3000);
    EXPECT_EQ(text(a.valueDisplay), "3000.00");
    // Value 0 on an LED selects no mode; type 0 hides every value control.
    storeAction(1, 2, 5, 0);
    f->LoadControls();
    EXPECT_EQ(f->actions[1].valueLed->ItemIndex(), -1);
    // Item 2 stores 3, the inverse of the value-minus-one rule that leaves value 0 without a
    // selection.
    f->actions[1].valueLed->SetItemIndex(2);
    EXPECT_EQ(action(1).value, 3);
    f->actions[1].type->SetItemIndex(0);
    EXPECT_FALSE(f->actions[1].valueLed->isVisible());
    EXPECT_FALSE(f->actions[1].valueSlider->isVisible());
    EXPECT_TRUE(f->actions[1].target->Items().isEmpty());
}

TEST_F(Accion, OutputTargetsAreActionOutputsAndBothActionsMayShareOne)
{
    storeAction(0, 1, 0, 0);
    storeAction(1, 1, 0, 0);
    TF* f = openForm();
    const auto& list = f->actions[0].outputs;
    // The last entry is used below, and with two or more entries it cannot be item 0.
    ASSERT_GE(list.size(), 2u);
    for (const TOutputSequence& s : list) {
        EXPECT_TRUE(s.first != 24 && s.first != 25) << s.first;
        EXPECT_TRUE(outputUsableFor(s.first, kOutputAction)) << s.first;
    }
    // list refers to the form's own member, which later loads may refill, so the item and its
    // output number are copied out first.
    const int item = int(list.size()) - 1;
    const int output = list.back().first;
    f->actions[0].target->SetItemIndex(item);
    EXPECT_EQ(action(0).target, output);
    // Loading again after the first action has taken the output gives the second action's list the
    // chance to drop it.
    f->LoadControls();
    ASSERT_EQ(f->actions[1].outputs.size(), list.size()) << "the first action's claim leaves it offered";
    f->actions[1].target->SetItemIndex(item);
    EXPECT_EQ(action(1).target, output);
    f->LoadControls();
    EXPECT_EQ(f->actions[0].target->ItemIndex(), item);
    EXPECT_EQ(f->actions[1].target->ItemIndex(), item);
    storeAction(1, 3, 1, 1500);
    f->LoadControls();
    run(100);
    screenshot(*f, "configuracionaccion");
}

TEST_F(Accion, RangesShowTheirSupervisionLiveAndItsState)
{
    storeSupervision(0, 8); // RPM
    storeSupervision(1, 14); // TPS
    // Type 0 is enough here: the ranges work without an action type. A refers to supervision 1, B
    // to 2, and C to none.
    storeAction(0, 0, 0, 0, 1, 2, 0);
    setLive(0, 8, 5000);
    setLive(0, 14, 456);
    TF* f = openForm();
    TActionSettingUI& a = f->actions[0];
    EXPECT_EQ(a.ranges[0].combo->currentText(), "#1: RPM [RPM]");
    EXPECT_EQ(a.ranges[1].combo->currentText(), "#2: TPS [%]");
    EXPECT_EQ(a.ranges[2].combo->ItemIndex(), 0);
    EXPECT_DOUBLE_EQ(a.ranges[0].gauge->PositionMax(), 10000);
    struct Case {
        int state, lamp; // 0 green, 1 yellow, 2 red
    };
    // Each pair is a supervision state and the one lamp it lights: 1 is green, 2 and 4 are yellow,
    // and 0, 3 and 5 are red.
    const Case cases[] = {{0, 2}, {1, 0}, {2, 1}, {3, 2}, {4, 1}, {5, 2}};
    for (const Case& c : cases) {
        setLive2(0, kVar2Supervision, uint16_t(c.state));
        // The state must first arrive in Comm; the two ticks after it let the form repaint.
        // Without both waits the lamps could still show the previous case.
        ASSERT_TRUE(runUntil([&] { return main->Comm->GetSupervisionState(0) == c.state; }));
        mainTicks(2);
        const TSignalRangeUI& s = a.ranges[0];
        EXPECT_EQ(s.green->isVisible(), c.lamp == 0) << c.state;
        EXPECT_EQ(s.yellow->isVisible(), c.lamp == 1) << c.state;
        EXPECT_EQ(s.red->isVisible(), c.lamp == 2) << c.state;
        EXPECT_FALSE(s.redOff->isVisible());
        EXPECT_TRUE(a.ranges[2].redOff->isVisible()) << "a range without supervision stays off";
    }
    EXPECT_EQ(text(a.ranges[0].display), "5000.0");
    // The raw 456 is shown with one decimal place, while the engine speed of 5000 is taken
    // unscaled.
    EXPECT_EQ(text(a.ranges[1].display), "45.6");
    EXPECT_DOUBLE_EQ(a.ranges[1].gauge->Position(), 45.6);

    // "Desconectado" stores 0 and the range stays cleared on every tick.
    a.ranges[0].combo->SetItemIndex(0);
    EXPECT_EQ(action(0).supervisionA, 0);
    EXPECT_EQ(action(0).supervisionB, 2);
    mainTicks(2);
    EXPECT_TRUE(a.ranges[0].redOff->isVisible());
    EXPECT_EQ(text(a.ranges[0].display), "");
    a.ranges[2].combo->SetItemIndex(3);
    ASSERT_TRUE(settle());
    // The action's first word holds range C in the four bits from 11 and range A in the four bits
    // from 3. C now reads 3, and A reads 0 from the disconnect above.
    EXPECT_EQ((uint16_t(deviceVcnf2(52)) >> 11) & 0xF, 3);
    EXPECT_EQ((uint16_t(deviceVcnf2(52)) >> 3) & 0xF, 0);
}

TEST_F(Accion, CancelRevertsAndALaterCaptionCloseKeepsItsVisit)
{
    uint16_t before[6];
    // Two actions of three words each, 52 to 57, so both are compared whole after the Cancel.
    for (int i = 0; i < 6; ++i)
        before[i] = uint16_t(imageVcnf2[52 + i]);
    TF* f = openForm();
    // The edits touch both actions and more than one word, so a Cancel that restored just one
    // action would be caught.
    f->actions[0].operation->SetItemIndex(1);
    f->actions[1].type->SetItemIndex(4);
    f->actions[1].target->SetItemIndex(2);
    f->SBCancelarClick(nullptr);
    EXPECT_FALSE(f->isVisible());
    ASSERT_TRUE(settle());
    // The comparison is made on the unit, not the image: the reverted words must have reached it
    // too.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(uint16_t(deviceVcnf2(52 + i)), before[i]) << 52 + i;

    // The second visit makes the same edit, so anything left over from the earlier Cancel would
    // undo it when the form closes.
    f = openForm();
    f->actions[0].operation->SetItemIndex(1);
    EXPECT_EQ(action(0).operation, 1);
    f->Close(); // the caption's close
    // Closing must also stop the form's timer.
    EXPECT_FALSE(f->Timer1.Enabled());
    EXPECT_EQ(action(0).operation, 1) << "only a Cancel of this visit reverts";
    ASSERT_TRUE(settle());
    // The operation is in the low three bits of the action's first word.
    EXPECT_EQ(uint16_t(deviceVcnf2(52)) & 7, 1);
}

} // namespace
