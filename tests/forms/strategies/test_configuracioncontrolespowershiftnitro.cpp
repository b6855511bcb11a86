// The power-shift form: word 61's fields, words 46 and 47 carried through, the 35 per-
// gear spin edits (gear 5 standing for 5-7), the minimum times gated by general input 3,
// and the records' defaults after a CRC failure. What it shows and stores runs in the
// light world; what reaches the devices, against the simulated ones.
#include "tests/common/FormFixture.h"
#include "tests/forms/common/LightWorld.h"
#include "components/GEdit.h"
#include "config/Crc.h"
#include "config/Image.h"
#include "forms/strategies/Uconfiguracioncontrolespowershiftnitro.h"

namespace {

using TF = TFConfiguracionControlesPowerShiftNitro;

// The helpers are written once over World, so a test can run on FormFixture, with the simulated
// devices, or on LightFixture, without them. BothWorlds<World> is a dependent base, which is why
// image needs the using line and other inherited names need this->.
template <class World>
class PowerShiftWorld : public BothWorlds<World> {
protected:
    using BothWorlds<World>::image;

    TF* openForm() { return this->openShown("PowerShiftNitro1", FConfiguracionControlesPowerShiftNitro); }
    // Takes the words in the order 61, 46, 47. The casts keep the bit pattern while making it
    // signed, so 0x8001 goes in as a negative number.
    void storeWords(uint16_t w61, uint16_t w46, uint16_t w47)
    {
        image().SetVcnf2(61, int16_t(w61));
        image().SetVcnf2(46, int16_t(w46));
        image().SetVcnf2(47, int16_t(w47));
    }
    void storeInput3Function(int function)
    {
        // Inputs count from 0 here, so index 2 is input 3. Only the low four bits are replaced;
        // function must stay within 0 to 15, or its higher bits would be ORed into the rest of the
        // word.
        image().SetGeneralInput(2, uint16_t((image().GetGeneralInput(2) & ~0xFu) | unsigned(function)));
    }
    powershift_duration_config_t durations()
    {
        powershift_duration_config_t d{};
        image().GetPowerShiftDurations(nullptr, &d);
        return d;
    }
    powershift_reduction_config_t reductions()
    {
        powershift_reduction_config_t r{};
        image().GetPowerShiftReductions(&r);
        return r;
    }
    // Breaks a record's check byte (its last byte, row r column 15).
    void breakCheckByte(int slot, int row)
    {
        const uint8_t b = image().GetMapCell(slot, row, 15);
        // XOR with a nonzero value changes the byte whatever it held, so a check byte that matched
        // its record no longer does.
        image().SetMapCell(slot, row, 15, uint8_t(b ^ 0x5A));
    }
    // Unsigned, so that a word with bit 15 set compares equal to 0x8001 and not to a negative int.
    static uint16_t word(int i) { return uint16_t(imageVcnf2[i]); }
};

using PowerShift = PowerShiftWorld<FormFixture>;
using PowerShiftLogic = PowerShiftWorld<LightFixture>;

TEST_F(PowerShiftLogic, AdvanceChoicesCodeWordSixtyOne)
{
    storeWords(0x0001, 0, 0);
    storeInput3Function(1);
    TF* f = openForm();
    EXPECT_EQ(f->GB_advanceMode->ItemIndex(), 1);
    struct Step {
        int item;
        uint16_t word;
        bool advanceEditable;
    };
    // Bits 1-2 carry the choice: item 1 stores 0, item 3 stores 2 (0x0005) and item 4 stores 3
    // (0x0007). Item 0 stores 3 there as well and adds bit 14, so the step from item 0 to item 4
    // also proves that bit 14 is cleared again.
    const Step steps[] = {{0, 0x4007, false}, {4, 0x0007, false}, {1, 0x0001, true}, {3, 0x0005, true}};
    for (const Step& s : steps) {
        f->GB_advanceMode->SetItemIndex(s.item);
        EXPECT_EQ(word(61), s.word) << s.item;
        EXPECT_EQ(f->GB_advanceMode->ItemIndex(), s.item);
        EXPECT_EQ(f->SE_advanceLimit[0]->isEnabled(), s.advanceEditable) << s.item;
    }
    f->GB_advanceMode->SetItemIndex(1);
    EXPECT_DOUBLE_EQ(f->SE_advanceLimit[2]->MinValue(), -40);
    EXPECT_DOUBLE_EQ(f->SE_advanceLimit[2]->MaxValue(), 50);
    // Bit 14 shows "Corte Encendo" whatever bits 1-2 hold.
    storeWords(0x4003, 0, 0);
    // storeWords changes the image behind the form's back, so the controls follow only after a
    // load.
    f->LoadControls();
    EXPECT_EQ(f->GB_advanceMode->ItemIndex(), 0);
    EXPECT_EQ(f->SE_advanceLimit[0]->text(), "");
    // "Corte Inyección" sets bit 15 and empties the fuel edits; their bytes stay.
    storeWords(0x0001, 0, 0);
    f->LoadControls();
    // Taken before the mode changes, so the last check compares against the bytes as they were. A
    // stored byte counts halves: 10 shows as 5.0.
    const powershift_reduction_config_t before = reductions();
    f->GB_InjectionMode->SetItemIndex(0);
    EXPECT_EQ(word(61), 0x8001);
    EXPECT_FALSE(f->SE_fuelCompensation[3]->isEnabled());
    EXPECT_EQ(f->SE_fuelCompensation[3]->text(), "");
    f->GB_InjectionMode->SetItemIndex(1);
    EXPECT_EQ(word(61), 0x0001);
    EXPECT_DOUBLE_EQ(f->SE_fuelCompensation[3]->Value(), before.fuelCompensation[3] * 0.5);
}

TEST_F(PowerShiftLogic, OffStateEmptiesEverythingAndTheInputTogglesOnlyBitZero)
{
    // Bits 3-8 hold the lower limit in steps of 200 rpm, so 25 shows 5000. The high byte of word
    // 47 counts 40 rpm a step, so 20 is 800. 0x1234 and the low byte 0x56 are bystanders that must
    // survive the toggling.
    storeWords(0x0001 | 25 << 3, 0x1234, uint16_t(20 << 8 | 0x56));
    TF* f = openForm();
    EXPECT_EQ(f->GE_POWERSHIFT_lower_limit_rpm->Text(), "5000");
    EXPECT_EQ(f->SS_PS_freeRPMDelta->Value(), 20);
    f->CB_POWERSHIFT_inputSelector->SetItemIndex(0);
    EXPECT_EQ(word(61), uint16_t(25 << 3));
    EXPECT_EQ(word(46), 0x1234);
    EXPECT_EQ(word(47), uint16_t(20 << 8 | 0x56));
    EXPECT_FALSE(f->GB_advanceMode->Enabled());
    EXPECT_FALSE(f->SS_PS_freeRPMDelta->Enabled());
    EXPECT_EQ(f->SS_PS_freeRPMDelta->Value(), 20) << "the free-RPM slider stays where it was";
    // The slider drops to 0 while word 61 still holds 25. That move must not be stored, or
    // switching the input on again below couldn't bring back 5000.
    EXPECT_EQ(f->SS_POWERSHIFT_lower_limit_rpm->Value(), 0);
    EXPECT_EQ(f->GE_POWERSHIFT_lower_limit_rpm->Text(), " ");
    EXPECT_EQ(f->GE_PS_freeRPMDelta->Text(), " ");
    for (int n = 0; n < powershift::kGears; ++n) {
        EXPECT_FALSE(f->SE_duration[n]->isEnabled());
        EXPECT_EQ(f->SE_powerReduction[n]->text(), "");
    }
    screenshot(*f, "configuracioncontrolespowershiftnitro_off");
    f->CB_POWERSHIFT_inputSelector->SetItemIndex(1);
    EXPECT_EQ(word(61), uint16_t(1 | 25 << 3));
    EXPECT_EQ(f->GE_POWERSHIFT_lower_limit_rpm->Text(), "5000");
}

TEST_F(PowerShiftLogic, SlidersAndDisplaysShowTheStoredFields)
{
    struct Case {
        uint16_t w61, w47;
        int lowerSlider;
        QString lowerShown;
        int freeSlider;
        QString freeShown;
    };
    // The second case lies outside both sliders. 60 shows 60 * 200 = 12000 while the slider stops
    // at 50; the byte 200 is read as signed, -56 * 40 = -2240, and its slider stops at 0. The
    // texts follow the stored field, not the slider.
    const Case cases[] = {
        {uint16_t(1 | 25 << 3), uint16_t(20 << 8), 25, "5000", 20, "800"},
        {uint16_t(1 | 60 << 3), uint16_t(200 << 8), 50, "12000", 0, "-2240"},
    };
    for (const Case& c : cases) {
        storeWords(c.w61, 0, c.w47);
        TF* f = openForm();
        EXPECT_EQ(f->SS_POWERSHIFT_lower_limit_rpm->Value(), c.lowerSlider);
        EXPECT_EQ(f->GE_POWERSHIFT_lower_limit_rpm->Text(), c.lowerShown);
        EXPECT_EQ(f->SS_PS_freeRPMDelta->Value(), c.freeSlider);
        EXPECT_EQ(f->GE_PS_freeRPMDelta->Text(), c.freeShown);
        EXPECT_EQ(word(47), c.w47) << "a load writes nothing";
        f->SBAceptarClick(nullptr);
    }
    TF* f = openForm();
    f->SS_PS_freeRPMDelta->SetValue(35);
    EXPECT_EQ(word(47) >> 8, 35);
    EXPECT_EQ(f->GE_PS_freeRPMDelta->Text(), "1400");
}

TEST_F(PowerShift, PerGearEditsStoreTruncatedAndGearFiveStandsForSixAndSeven)
{
    storeWords(0x0001, 0, 0);
    storeInput3Function(6);
    TF* f = openForm();
    ASSERT_TRUE(f->SE_filter_time[0]->isEnabled());
    // Index 4 is the gear 5 edit, so this one value must land in bytes 4, 5 and 6 of the duration
    // record.
    f->SE_duration[4]->SetValue(80);
    // Times are stored in tenths and cut, not rounded: 1.25 becomes 12 and 0.75 becomes 7. Fuel
    // and advance are stored in halves, cut toward zero: -0.7 gives -1.4 and so -1, 12.3 gives
    // 24.6 and so 24.
    f->SE_filter_time[1]->SetValue(1.25);
    f->SE_filter_time[2]->SetValue(0.75);
    f->SE_fuelCompensation[0]->SetValue(-0.7);
    f->SE_advanceLimit[3]->SetValue(12.3);
    f->SE_powerReduction[4]->SetValue(40);
    EXPECT_DOUBLE_EQ(f->SE_filter_time[1]->Value(), 1.2) << "the box shows what it stored";
    ASSERT_TRUE(settle());
    // Both records are 32 bytes over two map rows, with the check byte last. Durations start at
    // byte 0 and minimum times at 14; in the other record advance starts at 0, fuel at 7 and power
    // at 14, seven gears to a block.
    uint8_t dur[32], red[32];
    for (int i = 0; i < 32; ++i) {
        dur[i] = deviceMapCell(5, i / 16, i % 16);
        red[i] = deviceMapCell(7, 8 + i / 16, i % 16);
    }
    EXPECT_EQ(dur[4], 80);
    EXPECT_EQ(dur[5], 80);
    EXPECT_EQ(dur[6], 80);
    EXPECT_EQ(dur[14 + 1], 12);
    EXPECT_EQ(dur[14 + 2], 7);
    EXPECT_EQ(dur[31], crc8J1850(dur, 31));
    EXPECT_EQ(int8_t(red[7 + 0]), -1);
    EXPECT_EQ(red[3], 24);
    EXPECT_EQ(red[18], 40);
    EXPECT_EQ(red[19], 40);
    EXPECT_EQ(red[20], 40);
    EXPECT_EQ(red[31], crc8J1850(red, 31));
    f->LoadControls();
    EXPECT_DOUBLE_EQ(f->SE_filter_time[1]->Value(), 1.2);
    EXPECT_DOUBLE_EQ(f->SE_fuelCompensation[0]->Value(), -0.5);
    EXPECT_DOUBLE_EQ(f->SE_advanceLimit[3]->Value(), 12.0);
    EXPECT_FALSE(f->GearGroups[5]->isVisible());
    EXPECT_FALSE(f->GearGroups[6]->isVisible());
    screenshot(*f, "configuracioncontrolespowershiftnitro");

    // Cancel takes back every byte this form wrote, gears 6 and 7 included.
    f->SBCancelarClick(nullptr);
    ASSERT_TRUE(settle());
    // The baseline map is flat, so index 5 is row 0, column 5: the duration byte of gear 6.
    EXPECT_EQ(deviceMapCell(5, 0, 5), world->baseline.maps[slotStorageIndex(5)][5]);
    EXPECT_EQ(deviceMapCell(5, 0, 6), world->baseline.maps[slotStorageIndex(5)][6]);
}

TEST_F(PowerShiftLogic, MinimumTimesNeedGeneralInputThreeAsAGearSignal)
{
    storeWords(0x0001, 0, 0);
    for (int function : {0, 1, 2, 6, 7}) {
        storeInput3Function(function);
        TF* f = openForm();
        // Functions 1 and 6 open the minimum times; the duration edits stay open for the whole
        // list.
        const bool on = function == 1 || function == 6;
        EXPECT_EQ(f->SE_filter_time[0]->isEnabled(), on) << function;
        if (!on) {
            EXPECT_EQ(f->SE_filter_time[0]->text(), "");
        }
        EXPECT_TRUE(f->SE_duration[0]->isEnabled());
        f->SBAceptarClick(nullptr);
    }
}

TEST_F(PowerShift, FailedRecordsShowTheirDefaultsAndOneEditWritesEveryGear)
{
    // The words match the values expected below: 30 << 9 is 30 steps of 10 ms, 2580 is 10 << 8 |
    // 20 (fuel 5.0, advance 10.0) and the low byte of 6430 is 30, the power reduction.
    storeWords(uint16_t(0x0001 | 30 << 9), 2580, 6430);
    storeInput3Function(1);
    breakCheckByte(5, 1);
    breakCheckByte(7, 9);
    TF* f = openForm();
    for (int n = 0; n < 5; ++n) {
        EXPECT_EQ(f->SE_duration[n]->Value(), 250) << "300 ms held at the edit's end";
        EXPECT_DOUBLE_EQ(f->SE_filter_time[n]->Value(), 0.0);
        EXPECT_DOUBLE_EQ(f->SE_advanceLimit[n]->Value(), 10.0);
        EXPECT_DOUBLE_EQ(f->SE_fuelCompensation[n]->Value(), 5.0);
        EXPECT_EQ(f->SE_powerReduction[n]->Value(), 30);
    }
    // The stored record is invalid, so writing a single byte wouldn't do: the edit has to write
    // the seven gears of the three blocks, defaults included, with a fresh check byte.
    f->SE_powerReduction[1]->SetValue(50);
    ASSERT_TRUE(settle());
    uint8_t red[32];
    for (int i = 0; i < 32; ++i)
        red[i] = deviceMapCell(7, 8 + i / 16, i % 16);
    EXPECT_EQ(red[31], crc8J1850(red, 31));
    for (int n = 0; n < 7; ++n) {
        EXPECT_EQ(red[n], 20) << n;
        EXPECT_EQ(red[7 + n], 10) << n;
        EXPECT_EQ(red[14 + n], n == 1 ? 50 : 30) << n;
    }
}

} // namespace
