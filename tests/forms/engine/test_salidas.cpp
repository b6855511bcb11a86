// The fuel-pump and power outputs form: the two lists of free outputs, a stored output no
// longer offered, the timers and the wiring picture of each group. What it shows and
// stores runs in the light world; what reaches the devices, against the simulated ones.

#include "tests/common/FormFixture.h"
#include "tests/forms/common/LightWorld.h"
#include "config/Crc.h"
#include "config/Outputchannels.h"
#include "forms/engine/Uconfiguracionsalidasbombainyectoresbobinas.h"

namespace {

using Outputs = TFConfiguracionSalidasBombaInyectoresBobinas;

// Runs the outputs form against a record written to row 12 of slot 7: byte 0 holds the pump
// output, byte 1 its timer, byte 2 the power output and byte 3 its timer. Each test stores that
// record first and then opens the form, so that the form loads it. It then edits through the lists
// and sliders and reads the bytes back. Tests on the simulated devices call settle() before
// reading a device cell; the light test reads the image directly.
template <class World>
class OutputsFormWorld : public BothWorlds<World> {
protected:
    using BothWorlds<World>::light;

    Outputs* openOutputs()
    {
        // The condition depends on the template parameter, so the branch not taken is never
        // instantiated and may call helpers that the other world lacks.
        if constexpr (light) {
            return this->template open<Outputs>();
        } else {
            this->clickMenu("ConfigurarControlSalidasBombadeNaftaeInyectores1");
            auto* f = dynamic_cast<Outputs*>(formInstance("FConfiguracionSalidasBombaInyectoresBobinas"));
            if (f) {
                // EXPECT rather than ASSERT, because a failing ASSERT returns no value and so
                // can't be used in a function that returns a pointer.
                EXPECT_TRUE(this->runUntil([f] { return f->isVisible(); }));
                this->run(120);
            }
            return f;
        }
    }
    // Row 12 of slot 7 on the device and in the image; a failing check byte unless `valid`.
    void storeRecord(uint8_t pump, uint8_t pumpTimer, uint8_t power, uint8_t powerTimer, bool valid = true)
    {
        uint8_t b[16] = {pump, pumpTimer, power, powerTimer};
        // The check covers bytes 0 to 14, including the unused zeros. XOR with a non-zero constant
        // always changes the byte, so the invalid record can't match by chance.
        b[15] = uint8_t(crc8J1850(b, 15) ^ (valid ? 0 : 0xA5));
        for (int i = 0; i < 16; ++i)
            this->storeMapCell(7, 12, i, b[i]);
    }
    static QStringList items(ui::ComboBox* c) { return c->Items(); }
    // A free output for either group, by its short name.
    static int itemOf(ui::ComboBox* c, const QString& name) { return int(c->Items().indexOf(name)); }
};

using OutputsForm = OutputsFormWorld<FormFixture>;
using OutputsLogic = OutputsFormWorld<LightFixture>;

TEST_F(OutputsForm, FailedCheckAndDefaultsShowTheTwelveVoltOutputs)
{
    // These values differ from the defaults: a timer of 10 would show as 1.0 s, so reading 2.5 s
    // proves the stored bytes were ignored.
    storeRecord(3, 10, 0, 0, false);
    Outputs* f = openOutputs();
    ASSERT_NE(f, nullptr);
    auto expectDefaults = [f](const char* when) {
        EXPECT_EQ(f->CB_FPUMP_outputSignal->Text(), "NB1") << when;
        EXPECT_EQ(f->CB_IIPOWER_outputSignal->Text(), "GC8") << when;
        EXPECT_DOUBLE_EQ(f->SS_FPUMP->Value(), 2.5) << when;
        EXPECT_DOUBLE_EQ(f->SS_IIPOWER->Value(), 2.5) << when;
        EXPECT_TRUE(f->IAA1->isVisibleTo(f)) << when;
        EXPECT_FALSE(f->IAB1->isVisibleTo(f)) << when;
        EXPECT_TRUE(f->IAA2->isVisibleTo(f)) << when;
        EXPECT_FALSE(f->IAB2->isVisibleTo(f)) << when;
    };
    expectDefaults("check byte failed");
    screenshot(*f, "salidas");

    // Looked up by name because an output taken by the other group drops out of this list, which
    // shifts the positions.
    f->CB_FPUMP_outputSignal->SetItemIndex(itemOf(f->CB_FPUMP_outputSignal, "GB3"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceMapCell(7, 12, 0), 11);
    EXPECT_TRUE(f->IAB1->isVisibleTo(f)) << "an output switching to ground";
    EXPECT_FALSE(f->IAA1->isVisibleTo(f));
    screenshot(*f, "salidas_ground");
    f->SBResetMapa->Click();
    expectDefaults("defaults");
    ASSERT_TRUE(settle());
    // 26 is the code of NB1, and the 25 in cell 2 is the code of GC8, not a timer of 2.5 s.
    EXPECT_EQ(deviceMapCell(7, 12, 0), 26);
    EXPECT_EQ(deviceMapCell(7, 12, 2), 25);
    f->SBAceptar->Click();
}

TEST_F(OutputsForm, SinUsarHidesBothPicturesAndKeepsTheTimerShown)
{
    storeRecord(26, 30, 25, 25);
    Outputs* f = openOutputs();
    // Item 0 is the entry for no output and stores code 0.
    f->CB_FPUMP_outputSignal->SetItemIndex(0);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceMapCell(7, 12, 0), 0);
    EXPECT_FALSE(f->SS_FPUMP->Enabled());
    // The stored 30 tenths stay on the disabled slider.
    EXPECT_DOUBLE_EQ(f->SS_FPUMP->Value(), 3.0);
    EXPECT_FALSE(f->IAA1->isVisibleTo(f));
    EXPECT_FALSE(f->IAB1->isVisibleTo(f));
    EXPECT_TRUE(f->IAA2->isVisibleTo(f));
    f->SBAceptar->Click();
}

TEST_F(OutputsForm, EachGroupsOutputIsMissingFromTheOtherList)
{
    storeRecord(11, 25, 12, 25); // "GB3" and "GB4"
    Outputs* f = openOutputs();
    EXPECT_EQ(f->CB_FPUMP_outputSignal->Text(), "GB3");
    EXPECT_EQ(f->CB_IIPOWER_outputSignal->Text(), "GB4");
    EXPECT_EQ(itemOf(f->CB_FPUMP_outputSignal, "GB4"), -1);
    EXPECT_EQ(itemOf(f->CB_IIPOWER_outputSignal, "GB3"), -1);

    // The power output moves: GB4 returns to the pump's list, GB5 leaves it.
    f->CB_IIPOWER_outputSignal->SetItemIndex(itemOf(f->CB_IIPOWER_outputSignal, "GB5"));
    // At least 1, since position 0 belongs to the no-output entry; a missing name would give -1.
    // The list is read before settle(), so it must already be updated when the selection call
    // returns.
    EXPECT_GE(itemOf(f->CB_FPUMP_outputSignal, "GB4"), 1);
    EXPECT_EQ(itemOf(f->CB_FPUMP_outputSignal, "GB5"), -1);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceMapCell(7, 12, 2), 13);
    f->SBAceptar->Click();
}

TEST_F(OutputsForm, StoredOutputsNoLongerOfferedAreCleared)
{
    struct Case {
        uint8_t pump, power;
        uint8_t pumpAfter, powerAfter;
    };
    const Case cases[] = {
        {11, 11, 0, 11}, // one output in both bytes: the power output keeps it
        {27, 12, 0, 12}, // past the outputs either may use
        {40, 0, 0, 0},
    };
    for (const Case& c : cases) {
        storeRecord(c.pump, 25, c.power, 25);
        Outputs* f = openOutputs();
        // Nothing is edited here: the cleared codes come from opening the form alone.
        ASSERT_TRUE(settle());
        // Cast to int because a uint8_t would be streamed as a character.
        EXPECT_EQ(deviceMapCell(7, 12, 0), c.pumpAfter) << int(c.pump);
        EXPECT_EQ(deviceMapCell(7, 12, 2), c.powerAfter) << int(c.pump);
        EXPECT_EQ(f->CB_FPUMP_outputSignal->ItemIndex(), 0) << int(c.pump);
        f->SBAceptar->Click();
    }
}

TEST_F(OutputsForm, TimersStoreTenthsOfASecond)
{
    storeRecord(11, 25, 12, 25);
    Outputs* f = openOutputs();
    struct Case {
        double seconds;
        uint8_t stored;
    };
    // Each value differs from the one before, starting from the stored 2.5 s, so every step is a
    // real change. 0.3 and 0.7 have no exact binary form: 0.7 / 0.1 gives 6.999..., which
    // truncation would store as 6.
    for (const Case& c : {Case{0.3, 3}, Case{2.5, 25}, Case{5.0, 50}, Case{0.7, 7}}) {
        f->SS_FPUMP->SetValue(c.seconds);
        f->SS_IIPOWER->SetValue(c.seconds);
        ASSERT_TRUE(settle());
        EXPECT_EQ(deviceMapCell(7, 12, 1), c.stored) << c.seconds;
        EXPECT_EQ(deviceMapCell(7, 12, 3), c.stored) << c.seconds;
    }
    f->SBAceptar->Click();
}

TEST_F(OutputsLogic, ARefusedChoiceReloadsAtOnce)
{
    storeRecord(11, 25, 12, 25);
    Outputs* f = openOutputs();
    editAllowedStation0 = false;
    f->CB_FPUMP_outputSignal->SetItemIndex(0);
    // Read without waiting, so the reload must happen inside the selection call.
    EXPECT_EQ(f->CB_FPUMP_outputSignal->Text(), "GB3");
    // The check above is an EXPECT, so a failure there still reaches this line and edits are
    // allowed again before the form closes.
    editAllowedStation0 = true;
    (void)Configuration::TakeEditRefused();
    EXPECT_EQ(config->GetMapCell(7, 12, 0), 11);
    f->SBAceptar->Click();
}

} // namespace
