// The nitrous form: the solenoid list and the window seeding of a first output, the
// 5-step interlocks, the unit conversions, and the looks of the on and off states. What
// it shows and stores runs in the light world; what reaches the devices, against the
// simulated ones.
#include "tests/common/FormFixture.h"
#include "tests/forms/common/LightWorld.h"
#include "components/GEdit.h"
#include "config/Crc.h"
#include "config/Image.h"
#include "config/NamedFields.h"
#include "forms/strategies/Uconfiguracioncontrolesnitro.h"

namespace {

using TF = TFConfiguracionControlesNitro;

// A test stores a whole nitrous record and, where needed, the input code, opens the form on them,
// then compares the record with what the controls show. The record and the input are stored in
// different places, and either one can switch the form on, so most tests set both.
template <class World>
class NitroWorld : public BothWorlds<World> {
protected:
    using BothWorlds<World>::image;

    TF* openForm() { return this->openShown("Nitro1", FConfiguracionControlesNitro); }
    void storeRecord(const nitro_config_t& r) { image().SetNitroConfig(&r); }
    nitro_config_t record()
    {
        nitro_config_t r{};
        image().GetNitroConfig(&r);
        return r;
    }
    void storeInput(int code)
    {
        // The input is the low four bits of word 26; the upper 12, which include the advance, are
        // kept. The code is not masked, so it must lie in 0-15.
        image().SetVcnf2(26, int16_t((uint16_t(image().GetVcnf2(26)) & ~0xFu) | unsigned(code)));
    }
    // A record with the first offered output and the given windows.
    TF* openWithOutput(nitro_config_t r)
    {
        // The form has to be opened once on an empty record to learn which outputs it offers. Only
        // then can the wanted record be stored with a valid output and loaded into the open form.
        storeRecord({});
        TF* f = openForm();
        // An ASSERT cannot be used in a function that returns a value, so the line below guards
        // the empty list itself.
        EXPECT_FALSE(f->nitroOutputs.empty());
        // The record holds the channel number plus one, because 0 means no output.
        r.nitro_output = uint8_t(f->nitroOutputs.empty() ? 0 : f->nitroOutputs[0].first + 1);
        storeRecord(r);
        f->LoadControls();
        return f;
    }
};

using Nitro = NitroWorld<FormFixture>;
using NitroLogic = NitroWorld<LightFixture>;

TEST(NitroConversions, ShownValuesTruncateToSteps)
{
    // One step is 100 rpm, and the rest is dropped: 9050 gives 90, not 91.
    EXPECT_EQ(nitro::rpmSteps(9050), 90);
    EXPECT_EQ(nitro::rpmSteps(12500), 125);
    // One step is 0.05, counted from -1: (1.2 + 1) x 20 = 44, and (-0.25 + 1) x 20 = 15. A value
    // between steps, such as 1.23, goes down to 44.
    EXPECT_EQ(nitro::mapSteps(1.2), 44);
    EXPECT_EQ(nitro::mapSteps(-0.25), 15);
    EXPECT_EQ(nitro::mapSteps(1.23), 44);
    EXPECT_EQ(nitro::mapSteps(4.0), 100);
    // The wait is in steps of 0.02 s, so 0.03 gives 1; the timeout below is in steps of 0.1 s.
    EXPECT_EQ(nitro::waitSteps(0.03), 1);
    EXPECT_EQ(nitro::waitSteps(0.02), 1);
    EXPECT_EQ(nitro::waitSteps(5.0), 250);
    EXPECT_EQ(nitro::timeoutSteps(25.0), 250);
    EXPECT_EQ(nitro::timeoutSteps(0.2), 2);

    struct Case {
        bool low;
        int value, lo, hi, wantLo, wantHi;
    };
    // The end being set keeps its value, and the other moves only if it is closer than 5. A low of
    // 90 takes a high of 92 to 95. At the ends of a byte the gap may shrink: a high of 3 leaves
    // the low at 0, and a low of 253 leaves the high at 255.
    const Case cases[] = {
        {true, 90, 0, 92, 90, 95},   {true, 125, 50, 120, 125, 130}, {false, 20, 18, 40, 15, 20},
        {false, 3, 2, 40, 0, 3},     {true, 253, 0, 100, 253, 255},  {false, 80, 50, 120, 50, 80},
    };
    for (const Case& c : cases) {
        uint8_t lo = uint8_t(c.lo), hi = uint8_t(c.hi);
        (c.low ? nitro::setLow : nitro::setHigh)(lo, hi, c.value);
        EXPECT_EQ(lo, c.wantLo) << c.value;
        EXPECT_EQ(hi, c.wantHi) << c.value;
    }
}

// Without input and output the two sliders rest at their lowest, their boxes blank: the
// form's load, the bindings' load and a refused edit all show the same.
TEST_F(NitroLogic, RestingSlidersShowTheSameWhicheverLoadRan)
{
    storeRecord({});
    storeInput(0);
    // Values other than the resting ones are stored, so a slider that showed its stored value
    // while off would be noticed.
    fields::NitroFuelCompensation.Set(*config, 40);
    fields::NitroAdvance.Set(*config, 20);
    TF* f = openForm();
    // The lowest position depends on the advance mode, so it is read from the slider instead of
    // being fixed here.
    const int advanceRest = f->SS_NITRO_advanceLimit->MinValue();
    auto expectShown = [&](const char* view) {
        EXPECT_EQ(f->SS_NITRO_fuelCompensation->Value(), -100) << view;
        EXPECT_FALSE(f->SS_NITRO_fuelCompensation->Enabled()) << view;
        EXPECT_EQ(f->SS_NITRO_advanceLimit->Value(), advanceRest) << view;
        EXPECT_FALSE(f->SS_NITRO_advanceLimit->Enabled()) << view;
        EXPECT_EQ(f->GE_NITRO_fuelCompensation->Text(), " ") << view;
        EXPECT_EQ(f->GE_NITRO_advanceLimit->Text(), " ") << view;
    };
    expectShown("the form's load");
    f->LoadBindings();
    expectShown("the bindings' load");
    // Down would choose an input and so switch the form on; once refused, everything must look as
    // it did before.
    ASSERT_TRUE(keyWhileRefused(f, f->CB_NITRO_inputSelector, Qt::Key_Down));
    expectShown("a refused edit");
    EXPECT_EQ(fields::NitroInput.Get(*config), 0) << "nothing written";
    f->SBCancelar->Click();
}

TEST_F(Nitro, AFirstOutputSeedsTheWindowsAndReachesTheDevice)
{
    storeRecord({});
    storeInput(0);
    TF* f = openForm();
    EXPECT_FALSE(f->SS_NITRO_fuelCompensation->Enabled());
    EXPECT_FALSE(f->SE_nitro_rpm_lo->isEnabled());
    EXPECT_EQ(f->GE_NITRO_advanceLimit->Text(), " ");
    ASSERT_FALSE(f->nitroOutputs.empty());
    for (const TOutputSequence& s : f->nitroOutputs)
        EXPECT_TRUE(s.first >= 16 && s.first <= 19);
    // Item 0 is "Sin Usar", so item 1 is the first offered output.
    f->CB_nitro_output->SetItemIndex(1);
    ASSERT_TRUE(settle());
    uint8_t row[16];
    for (int c = 0; c < 16; ++c)
        row[c] = deviceMapCell(5, 7, c);
    // The record is one row of 16 bytes: the output, three pairs of low and high ends, the wait,
    // the timeout, and check bytes at 9 and 15.
    EXPECT_EQ(row[0], f->nitroOutputs[0].first + 1);
    EXPECT_EQ(row[1], 50);
    EXPECT_EQ(row[2], 120);
    EXPECT_EQ(row[3], 15);
    EXPECT_EQ(row[4], 100);
    EXPECT_EQ(row[5], 75);
    EXPECT_EQ(row[6], 100);
    EXPECT_EQ(row[7], 0);
    EXPECT_EQ(row[8], 0);
    // Byte 9 guards the two times on their own: their sum, inverted in part by 0xAA. With both at
    // 0 it is 0xAA.
    EXPECT_EQ(row[9], uint8_t((row[7] + row[8]) ^ 0xAA));
    // This one covers the 15 bytes before it, byte 9 included, so byte 9 has to be set first.
    EXPECT_EQ(row[15], crc8J1850(row, 15));
    EXPECT_TRUE(f->SE_nitro_rpm_lo->isEnabled());
    EXPECT_EQ(f->SE_nitro_rpm_hi->Value(), 12000);
    EXPECT_DOUBLE_EQ(f->SE_nitro_map_lo->Value(), -0.25);
    EXPECT_TRUE(f->SS_NITRO_fuelCompensation->Enabled()) << "an output alone switches the form on";
    screenshot(*f, "configuracioncontrolesnitro");

    // "Sin Usar" with no input switches it all off again; the windows stay stored.
    f->CB_nitro_output->SetItemIndex(0);
    EXPECT_EQ(record().nitro_output, 0);
    EXPECT_EQ(record().nitro_rpm_hi, 120);
    EXPECT_FALSE(f->SS_NITRO_advanceLimit->Enabled());
    EXPECT_FALSE(f->SE_nitro_tps_hi->isEnabled());
    // The two lists stay usable while all else is off, as they are the way to switch the form on
    // again.
    EXPECT_TRUE(f->CB_nitro_output->isEnabled());
    EXPECT_TRUE(f->CB_NITRO_inputSelector->isEnabled());
}

TEST_F(NitroLogic, SeedingFillsOnlyWindowsWhoseLowEndIsZero)
{
    nitro_config_t r{};
    // The speed window has a low end of its own and must be left alone; the other two are still 0
    // and get the default values.
    r.nitro_rpm_lo = 30;
    r.nitro_rpm_hi = 60;
    storeRecord(r);
    TF* f = openForm();
    // With "Sin Usar" at item 0, the number of outputs is also the index of the last one.
    f->CB_nitro_output->SetItemIndex(int(f->nitroOutputs.size()));
    const nitro_config_t got = record();
    EXPECT_EQ(got.nitro_output, f->nitroOutputs.back().first + 1) << "the last offered output";
    EXPECT_EQ(got.nitro_rpm_lo, 30);
    EXPECT_EQ(got.nitro_rpm_hi, 60);
    EXPECT_EQ(got.nitro_map_lo, 15);
    EXPECT_EQ(got.nitro_tps_lo, 75);
}

// Only a first output seeds the windows: another output, chosen by the keys while one
// is set, keeps them as stored, a low end of 0 included.
TEST_F(Nitro, AnotherOutputKeepsTheWindowsAsStored)
{
    nitro_config_t r{};
    // Low ends of 0 are just what would set off the seeding for a first output, so this record
    // shows whether it is wrongly done for a change of output.
    r.nitro_rpm_hi = 5;
    r.nitro_tps_hi = 8;
    TF* f = openWithOutput(r);
    ASSERT_GE(f->nitroOutputs.size(), 2u);
    // The window must be active for the list to take the focus and receive the keys.
    ASSERT_TRUE(activate(f));
    f->CB_nitro_output->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), f->CB_nitro_output);
    QTest::keyClick(f->CB_nitro_output, Qt::Key_Down);
    nitro_config_t got = record();
    EXPECT_EQ(got.nitro_output, f->nitroOutputs[1].first + 1);
    EXPECT_EQ(got.nitro_rpm_lo, 0);
    EXPECT_EQ(got.nitro_rpm_hi, 5);
    EXPECT_EQ(got.nitro_map_lo, 0);
    EXPECT_EQ(got.nitro_tps_lo, 0);
    EXPECT_EQ(got.nitro_tps_hi, 8);
    EXPECT_EQ(f->CB_nitro_output->ItemIndex(), 2);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceMapCell(5, 7, 0), f->nitroOutputs[1].first + 1);
    EXPECT_EQ(deviceMapCell(5, 7, 1), 0);

    // "Sin Usar", then an output again: a first output, so the windows are seeded.
    QTest::keyClick(f->CB_nitro_output, Qt::Key_Home);
    // Only the output is cleared here. The windows keep their low ends of 0, which is why the next
    // choice seeds them.
    EXPECT_EQ(record().nitro_output, 0);
    QTest::keyClick(f->CB_nitro_output, Qt::Key_End);
    got = record();
    EXPECT_EQ(got.nitro_output, f->nitroOutputs.back().first + 1);
    EXPECT_EQ(got.nitro_rpm_lo, 50);
    // Seeding replaces both ends of a pair: the stored high end of 5 goes too, although it was not
    // 0.
    EXPECT_EQ(got.nitro_rpm_hi, 120);
    EXPECT_EQ(got.nitro_map_lo, 15);
    EXPECT_EQ(got.nitro_tps_lo, 75);
    EXPECT_EQ(got.nitro_tps_hi, 100);
}

TEST_F(NitroLogic, WindowEditsKeepFiveStepsAndShowWhatWasStored)
{
    nitro_config_t r{};
    r.nitro_rpm_lo = 50;
    r.nitro_rpm_hi = 92;
    r.nitro_map_lo = 18;
    r.nitro_map_hi = 60;
    r.nitro_tps_lo = 75;
    r.nitro_tps_hi = 100;
    TF* f = openWithOutput(r);
    f->SE_nitro_rpm_lo->SetValue(9000);
    // 9000 rpm is step 90, only 2 below the stored high end of 92, so that end moves to 95.
    EXPECT_EQ(record().nitro_rpm_lo, 90);
    EXPECT_EQ(record().nitro_rpm_hi, 95);
    EXPECT_EQ(f->SE_nitro_rpm_hi->Value(), 9500);
    f->SE_nitro_rpm_lo->SetValue(12500);
    EXPECT_EQ(record().nitro_rpm_hi, 130);
    // The record may hold 130 while the box cannot go beyond 12500, so here the box and the record
    // differ.
    EXPECT_EQ(f->SE_nitro_rpm_hi->Value(), 12500) << "held at the spin edit's end";
    f->SE_nitro_map_hi->SetValue(0.0);
    // 0.0 is step 20, and a low end of 18 is too close, so it drops to 15.
    EXPECT_EQ(record().nitro_map_hi, 20);
    EXPECT_EQ(record().nitro_map_lo, 15);
    f->SE_nitro_map_hi->SetValue(1.2);
    EXPECT_EQ(record().nitro_map_hi, 44);
    EXPECT_DOUBLE_EQ(f->SE_nitro_map_hi->Value(), 1.2);
    f->SE_nitro_tps_hi->SetValue(3);
    EXPECT_EQ(record().nitro_tps_hi, 3);
    // Five below 3 would be negative, so the low end stops at 0 and the gap is only 3.
    EXPECT_EQ(record().nitro_tps_lo, 0);

    // The wait is kept in 0.02 s: the box shows what was stored, not what was typed.
    f->SE_time_to_wait_before_activation->SetValue(0.03);
    EXPECT_EQ(record().time_to_wait_before_activation, 1);
    EXPECT_DOUBLE_EQ(f->SE_time_to_wait_before_activation->Value(), 0.02);
    f->SE_time_out_once_activated->SetValue(25.0);
    EXPECT_EQ(record().time_out_once_activated, 250);
    // Shows that the values survive the way back from the record: 1 step reads as 0.02 s and 250
    // steps as 25.0 s.
    f->LoadControls();
    EXPECT_DOUBLE_EQ(f->SE_time_to_wait_before_activation->Value(), 0.02);
    EXPECT_DOUBLE_EQ(f->SE_time_out_once_activated->Value(), 25.0);
}

TEST_F(NitroLogic, RegisterFieldsAndAnUnofferedOutput)
{
    nitro_config_t r{};
    r.nitro_output = 1; // output 0 is never offered here
    r.nitro_rpm_lo = 50;
    storeRecord(r);
    storeInput(7);
    // Clears bits 8-9, the advance mode, before the form opens, so that the advance slider can be
    // used.
    config->SetVcnf2(27, int16_t(uint16_t(config->GetVcnf2(27)) & ~0x300u)); // "Fijar"
    TF* f = openForm();
    EXPECT_EQ(record().nitro_output, 0) << "the load clears an output the list does not offer";
    EXPECT_EQ(record().nitro_rpm_lo, 50);
    // As with the launch input, a code such as 7 is shown as the single sensor item.
    EXPECT_EQ(f->CB_NITRO_inputSelector->ItemIndex(), 1);
    EXPECT_TRUE(f->SS_NITRO_advanceLimit->Enabled());
    EXPECT_FALSE(f->SE_nitro_rpm_lo->isEnabled()) << "windows need an output";
    // Taken after the load and before the edits, so that each write can be checked for the bits it
    // must keep.
    const uint16_t w26 = uint16_t(imageVcnf2[26]), w27 = uint16_t(imageVcnf2[27]);
    f->SS_NITRO_advanceLimit->SetValue(-20);
    // The advance is a signed byte in bits 4-11. The mask keeps the input code below it and the
    // four bits above, and -20 becomes 0xEC.
    EXPECT_EQ(uint16_t(imageVcnf2[26]), uint16_t((w26 & 0xF00F) | 0xEC << 4));
    EXPECT_EQ(f->GE_NITRO_advanceLimit->Text(), "-10.0");
    f->SS_NITRO_fuelCompensation->SetValue(30);
    EXPECT_EQ(uint16_t(imageVcnf2[27]), uint16_t((w27 & 0xFF00) | 30));
    f->RG_NITRO_advanceMode->SetItemIndex(1);
    EXPECT_EQ((uint16_t(imageVcnf2[27]) >> 8) & 3, 1);
    // The new mode allows nothing above zero; the stored -20 is still in range, so the text stays
    // the same.
    EXPECT_EQ(f->SS_NITRO_advanceLimit->MaxValue(), 0);
    EXPECT_EQ(f->GE_NITRO_advanceLimit->Text(), "-10.0");
    f->RG_NITRO_advanceMode->SetItemIndex(3);
    EXPECT_FALSE(f->SS_NITRO_advanceLimit->Enabled());
    EXPECT_EQ(f->GE_NITRO_advanceLimit->Text(), " ");
    f->CB_NITRO_inputSelector->SetItemIndex(0);
    EXPECT_EQ(uint16_t(imageVcnf2[26]) & 0xF, 0);
    EXPECT_FALSE(f->SS_NITRO_fuelCompensation->Enabled());
}

TEST_F(NitroLogic, ANegativeFuelCompensationIsStoredAndShownNegative)
{
    storeInput(7);
    TF* f = openForm();
    ASSERT_TRUE(f->SS_NITRO_fuelCompensation->Enabled());
    const uint16_t w27 = uint16_t(imageVcnf2[27]);
    // -30 %: from the slider's end at -50 %, eight steps of 2.5 % up.
    f->SS_NITRO_fuelCompensation->setFocus();
    // Home goes to -100, which is -50 %, and each key press adds 5 half per cents: -100 + 8 x 5 =
    // -60, or 0xC4 as a byte.
    QTest::keyClick(f->SS_NITRO_fuelCompensation, Qt::Key_Home);
    for (int step = 0; step < 8; ++step)
        QTest::keyClick(f->SS_NITRO_fuelCompensation, Qt::Key_Right);
    EXPECT_EQ(uint16_t(imageVcnf2[27]), uint16_t((w27 & 0xFF00) | 0xC4)) << "-60 half per cent";
    EXPECT_EQ(f->GE_NITRO_fuelCompensation->Text(), "-30.0");
    f->LoadControls();
    // Read without its sign, the byte 0xC4 would be 196, far from the -60 that was set.
    EXPECT_EQ(f->SS_NITRO_fuelCompensation->Value(), -60);
    EXPECT_EQ(f->GE_NITRO_fuelCompensation->Text(), "-30.0") << "read back signed";
}

} // namespace
