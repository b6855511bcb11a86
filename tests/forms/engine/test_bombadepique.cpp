// The accelerator pump form: VCNF2 words 0-3, the two looks and the two modes, and its
// record in map slot 2 row 10. What it shows and stores runs in the light world; what
// reaches the devices, against the simulated ones.

#include <memory>

#include "tests/common/FormFixture.h"
#include "tests/forms/common/LightWorld.h"
#include "components/GEdit.h"
#include "config/Crc.h"
#include "config/Image.h"
#include "forms/engine/Uconfiguracioninyeccionbombadepique.h"

namespace {

using Pump = TFConfiguracionInyeccionBombaDePique;

// The pump record's values held as plain ints, so negative words and bytes compare without casts.
// The first five are 16-bit words in bytes 0 to 9, and tLo and tHi are bytes 10 and 11.
struct PumpRecord {
    int low, high, hi, temp, half, tLo, tHi;
};

// Builds and reads back the pump record byte by byte, on its own and not through the form's code,
// so a layout mistake in the form cannot cancel itself out in the test.
template <class World>
class PumpFormWorld : public BothWorlds<World> {
protected:
    using BothWorlds<World>::image;

    Pump* openPump()
    {
        return this->template openFromMenu<Pump>("MIInjectionConfiguration", "FConfiguracionInyeccionBombaDePique", 120);
    }
    // The mode is bits 9-10 of word 2; the other bits share the word with other fields and are
    // kept. The cast to uint16_t stops a set bit 15 from spreading into the upper half of the int.
    void storeMode(int mode)
    {
        const int w = uint16_t(image().GetVcnf2(2));
        this->storeVcnf2(2, int16_t((w & ~(3 << 9)) | (mode << 9)));
    }
    // Writes each word low byte first: -250 is 0xFF06 and goes out as 0x06, 0xFF. Bytes 12 to 14
    // get the filler, so a test can tell whether they were preserved. With valid false the
    // checksum is XORed with a constant other than 0 and so cannot match.
    void storeRecord(const PumpRecord& r, bool valid = true, uint8_t filler = 0x5C)
    {
        uint8_t b[16];
        const int words[5] = {r.low, r.high, r.hi, r.temp, r.half};
        for (int k = 0; k < 5; ++k) {
            b[2 * k] = uint8_t(words[k] & 0xFF);
            b[2 * k + 1] = uint8_t((words[k] >> 8) & 0xFF);
        }
        b[10] = uint8_t(r.tLo);
        b[11] = uint8_t(r.tHi);
        b[12] = b[13] = b[14] = filler;
        b[15] = uint8_t(crc8J1850(b, 15) ^ (valid ? 0 : 0x3C));
        for (int i = 0; i < 16; ++i)
            this->storeMapCell(2, 10, i, b[i]);
    }
    // The words are joined low byte first. Only temp and half are cast back to int16_t, because
    // they can be negative; without the cast -250 would read as 65286.
    PumpRecord deviceRecord() const
    {
        auto w = [this](int at) { return int(this->deviceMapCell(2, 10, at) | (this->deviceMapCell(2, 10, at + 1) << 8)); };
        return {w(0), w(2), w(4), int16_t(w(6)), int16_t(w(8)), this->deviceMapCell(2, 10, 10), this->deviceMapCell(2, 10, 11)};
    }
    bool deviceRecordValid() const
    {
        uint8_t b[16];
        for (int i = 0; i < 16; ++i)
            b[i] = this->deviceMapCell(2, 10, i);
        return crc8J1850(b, 15) == b[15];
    }
};

using PumpForm = PumpFormWorld<FormFixture>;
using PumpLogic = PumpFormWorld<LightFixture>;

TEST_F(PumpForm, OffLookAndSwitchingOn)
{
    // Intensity 0 in word 0 is what makes the pump off. The off look shows the second group with
    // its controls disabled and the compensation text empty.
    storeVcnf2(0, 0);
    storeMode(0);
    Pump* f = openPump();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->CB_ENABLE->Checked());
    EXPECT_FALSE(f->SG_MODE_0->isVisibleTo(f));
    EXPECT_TRUE(f->SG_MODE_1->isVisibleTo(f));
    EXPECT_FALSE(f->SS_VCNF2_CORRECCION_TRANSITORIO_DELTA->Enabled());
    EXPECT_FALSE(f->SE_temperatureLimitHi->Enabled());
    EXPECT_TRUE(f->GE_secondHalfCompensation->Text().isEmpty());

    f->CB_ENABLE->SetChecked(true);
    EXPECT_TRUE(f->SG_MODE_0->isVisibleTo(f));
    EXPECT_FALSE(f->SG_MODE_1->isVisibleTo(f));
    EXPECT_EQ(f->GE_VCNF2_CORRECCION_TRANSITORIO_POSITIVO->Text(), "5.0");
    ASSERT_TRUE(settle());
    // Ticking the box writes a starting intensity of 50, in tenths, shown as 5.0. Unticking writes
    // 0 again.
    EXPECT_EQ(deviceVcnf2(0), 50);
    f->CB_ENABLE->SetChecked(false);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceVcnf2(0), 0);
    f->SBAceptar->Click();

    // Anything other than 0 is on, so a test for greater than 0 would get this case wrong.
    storeVcnf2(0, -20);
    f = openPump();
    EXPECT_TRUE(f->CB_ENABLE->Checked()) << "a negative intensity is on";
    f->SBAceptar->Click();
}

TEST_F(PumpForm, ModesReadTheSameWordInTheirOwnUnit)
{
    storeVcnf2(0, 500);
    storeMode(0);
    Pump* f = openPump();
    EXPECT_EQ(f->GE_VCNF2_CORRECCION_TRANSITORIO_POSITIVO->Text(), "50.0");
    f->RG_SS_VCNF2_CORRECCION_TRANSITORIO_DELTA_MODE->SetItemIndex(1);
    EXPECT_TRUE(f->SG_MODE_1->isVisibleTo(f));
    // Mode 1 uses only the low byte of the word: 500 is 0x01F4, and 0xF4 = 244 shows as 24.4 where
    // mode 0 shows 50.0.
    EXPECT_EQ(f->GE_VCNF2_CORRECCION_TRANSITORIO_POSITIVO_TINMAX_LO->Text(), "24.4");
    ASSERT_TRUE(settle());
    EXPECT_EQ((uint16_t(deviceVcnf2(2)) >> 9) & 3, 1);
    EXPECT_EQ(deviceVcnf2(0), 500) << "nothing converted";

    f->SS_VCNF2_CORRECCION_TRANSITORIO_POSITIVO_TINMAX_LO->SetValue(30);
    ASSERT_TRUE(settle());
    // 0x0100 from the old 500 stays and the low byte becomes 30, which makes 286.
    EXPECT_EQ(deviceVcnf2(0), (500 & 0xFF00) | 30) << "bits 8-15 kept";
    f->SBAceptar->Click();

    // Modes 2 and 3 leave both groups as they were, and the mode shows its last item
    // whichever load ran, a refused click's included.
    for (int mode : {2, 3}) {
        SCOPED_TRACE(mode);
        storeMode(mode);
        f = openPump();
        EXPECT_TRUE(f->SG_MODE_1->isVisibleTo(f));
        EXPECT_FALSE(f->SG_MODE_0->isVisibleTo(f));
        ui::RadioGroup* rg = f->RG_SS_VCNF2_CORRECCION_TRANSITORIO_DELTA_MODE;
        EXPECT_EQ(rg->ItemIndex(), 1) << "the form's load";
        f->LoadBindings();
        EXPECT_EQ(rg->ItemIndex(), 1) << "the bindings' load";
        // With editing disallowed the click must be undone: the group goes back to item 1 and bits
        // 9-10 keep the stored mode. The flag is set again right after the click, so the rest of
        // the loop runs with editing allowed.
        editAllowedStation0 = false;
        rg->SetItemIndex(0);
        editAllowedStation0 = true;
        (void)Configuration::TakeEditRefused();
        EXPECT_EQ(rg->ItemIndex(), 1) << "a refused click";
        EXPECT_EQ((uint16_t(main->Config->GetVcnf2(2)) >> 9) & 3, mode) << "nothing written";
        f->SBAceptar->Click();
    }

    // A form opened for the first time on modes 2 and 3 shows one group, not both.
    const auto fresh = std::make_unique<Pump>();
    // Mode 3 is still stored from the loop, and this new form has no earlier state to keep.
    // isVisibleTo() tells whether a group would show if its form were shown, so the form itself
    // can stay hidden.
    EXPECT_FALSE(fresh->SG_MODE_0->isVisibleTo(fresh.get()));
    EXPECT_TRUE(fresh->SG_MODE_1->isVisibleTo(fresh.get()));
    storeMode(0);
}

TEST_F(PumpForm, SpeedInterlocksKeepFiveHundredApart)
{
    storeVcnf2(0, 100);
    storeMode(0);
    // One slider move: the limits stored beforehand, the value set on the slider lowSlider
    // selects, and the pair expected on the device.
    struct Case {
        bool lowSlider;
        int start_low, start_high, value;
        int low, high;
    };
    // The moved slider keeps its value and the other one gives way. Low 7800 pushes high from 8000
    // to 8300, and high 1000 pulls low from 800 down to 500.
    const Case cases[] = {
        {true, 1000, 8000, 7800, 7800, 8300},
        {false, 800, 4000, 1000, 500, 1000},
        {true, 1000, 4000, 3500, 3500, 4000}, // exactly 500 apart stays
    };
    for (const Case& c : cases) {
        storeRecord({c.start_low, c.start_high, 100, 500, -250, 10, 80});
        Pump* f = openPump();
        (c.lowSlider ? f->SS_PER_rpmLimitLow : f->SS_PER_rpmLimitHigh)->SetValue(c.value);
        ASSERT_TRUE(settle());
        const PumpRecord r = deviceRecord();
        EXPECT_EQ(r.low, c.low) << c.value;
        EXPECT_EQ(r.high, c.high) << c.value;
        EXPECT_TRUE(deviceRecordValid());
        // Two sliders in different groups show the same field, so moving one must update the other
        // as well.
        EXPECT_EQ(f->SS_TIM_rpmLimitHigh->Value(), c.high) << "the other group's slider shares the field";
        f->SBAceptar->Click();
    }
}

TEST_F(PumpLogic, TemperaturePairsAtLeastTwentyApart)
{
    storeVcnf2(0, 100);
    struct Case {
        int lo, hi;
        int shownLo, shownHi;
    };
    // A pair is accepted when the limits differ by more than 20. 30/51 is 21 apart and is shown;
    // 30/50 is exactly 20 apart and is already replaced by the defaults 0 and 80, as is 40/55.
    for (const Case& c : {Case{30, 51, 30, 51}, Case{30, 50, 0, 80}, Case{40, 55, 0, 80}}) {
        storeRecord({1000, 4000, 100, 500, -250, c.lo, c.hi});
        Pump* f = openPump();
        EXPECT_EQ(f->SE_temperatureLimitLo->Value(), c.shownLo) << c.lo << "/" << c.hi;
        EXPECT_EQ(f->SE_temperatureLimitHi->Value(), c.shownHi) << c.lo << "/" << c.hi;
        f->SBAceptar->Click();
    }
}

// A typed limit moves the other one as far as a read accepts (more than 20 apart), so
// what is stored is what the form shows, also once it is opened again.
TEST_F(PumpForm, TypedTemperatureLimitKeepsThePairValid)
{
    storeVcnf2(0, 100);
    struct Case {
        const char* what;
        int lo, hi;
        bool lower;
        const char* typed;
        int storedLo, storedHi;
    };
    // The typed value is clamped to its own box first, then the other limit moves to 21 away: 70
    // becomes 50 and pushes the upper one to 71, 40 gives 61, and an upper limit of 50 pulls the
    // lower one to 29. Pairs that are already 21 or more apart are left alone.
    const Case cases[] = {
        {"beyond the lower box's top", 30, 55, true, "70", 50, 71},
        {"the lower limit raises the upper", 30, 55, true, "40", 40, 61},
        {"the upper limit lowers the lower", 30, 80, false, "50", 29, 50},
        {"far enough apart stays", 30, 55, true, "20", 20, 55},
        {"exactly 21 apart stays", 30, 80, false, "51", 30, 51},
    };
    for (const Case& c : cases) {
        storeRecord({1000, 4000, 100, 500, -250, c.lo, c.hi});
        Pump* f = openPump();
        typeInto(c.lower ? f->SE_temperatureLimitLo : f->SE_temperatureLimitHi, c.typed);
        EXPECT_EQ(f->SE_temperatureLimitLo->Value(), c.storedLo) << c.what;
        EXPECT_EQ(f->SE_temperatureLimitHi->Value(), c.storedHi) << c.what;
        ASSERT_TRUE(settle()) << c.what;
        EXPECT_EQ(deviceRecord().tLo, c.storedLo) << c.what;
        EXPECT_EQ(deviceRecord().tHi, c.storedHi) << c.what;
        EXPECT_TRUE(deviceRecordValid()) << c.what;
        f->SBAceptar->Click();
        // Opening again puts the stored pair through the read check. A pair that was too close
        // would come back as 0 and 80.
        f = openPump();
        EXPECT_EQ(f->SE_temperatureLimitLo->Value(), c.storedLo) << c.what << ", opened again";
        EXPECT_EQ(f->SE_temperatureLimitHi->Value(), c.storedHi) << c.what << ", opened again";
        f->SBAceptar->Click();
    }
}

TEST_F(PumpForm, PermanenceSliderRunsBackwards)
{
    storeVcnf2(0, 100);
    // The slider stands at 500 less the word and stops at 0, so 100 gives 400 while 520 and 600
    // both give 0. The text has no such stop: it agrees with (500 - word) / 25 + 1 in integer
    // division, which is 17 for 100, 1 for 520 and -3 for 600.
    for (auto [word3, shown, position] : {std::tuple{600, -3, 0}, std::tuple{520, 1, 0}, std::tuple{100, 17, 400}}) {
        storeVcnf2(3, int16_t(word3));
        Pump* f = openPump();
        EXPECT_EQ(f->GE_VCNF2_CORRECCION_TRANSITORIO_APROXIMACION->Text(), QString::number(shown)) << word3;
        EXPECT_EQ(f->SS_VCNF2_CORRECCION_TRANSITORIO_APROXIMACION->Value(), position) << word3;
        f->SBAceptar->Click();
    }
    Pump* f = openPump();
    f->SS_VCNF2_CORRECCION_TRANSITORIO_APROXIMACION->SetValue(125);
    ASSERT_TRUE(settle());
    // Position 125 is stored as 500 - 125 = 375, and the text is 125 / 25 + 1 = 6.
    EXPECT_EQ(deviceVcnf2(3), 375);
    EXPECT_EQ(f->GE_VCNF2_CORRECCION_TRANSITORIO_APROXIMACION->Text(), "6");
    f->SBAceptar->Click();
}

TEST_F(PumpForm, FirstChangeAfterAFailedCheckWritesTheDefaults)
{
    storeVcnf2(0, 700);
    storeMode(0);
    // The stored values differ from the defaults, and the checksum is wrong on purpose. If any of
    // them appeared on the form or in the rewritten record, the failed check would have been
    // ignored.
    storeRecord({2000, 6000, 10, 10, 10, 10, 90}, false, 0x77);
    Pump* f = openPump();
    EXPECT_EQ(f->SS_PER_rpmLimitLow->Value(), 1000);
    EXPECT_EQ(f->GE_PER_correctionForRpmHi->Text(), "70.0") << "the intensity of word 0";
    // A single edit must replace the whole rejected record: the defaults in the untouched fields,
    // the intensity of word 0 in hi, the edited 95 and a matching checksum. Writing only the
    // edited byte would leave the record invalid.
    f->SE_temperatureLimitHi->SetValue(95);
    ASSERT_TRUE(settle());
    const PumpRecord r = deviceRecord();
    EXPECT_EQ(r.low, 1000);
    EXPECT_EQ(r.high, 4000);
    EXPECT_EQ(r.hi, 700);
    EXPECT_EQ(r.temp, 500);
    EXPECT_EQ(r.half, -250);
    EXPECT_EQ(r.tLo, 0);
    EXPECT_EQ(r.tHi, 95);
    EXPECT_TRUE(deviceRecordValid());
    // Bytes 12 to 14 belong to no field of the record, so the filler has to survive even this full
    // rewrite.
    for (int i = 12; i < 15; ++i)
        EXPECT_EQ(deviceMapCell(2, 10, i), 0x77) << i;
    screenshot(*f, "bombadepique");
    f->SBAceptar->Click();
}

TEST_F(PumpForm, RegisterFieldsKeepTheirNeighbours)
{
    storeVcnf2(0, 100);
    // Both words start with bits set outside the edited fields, so a write that replaced the whole
    // word would show.
    storeVcnf2(1, int16_t(0x4400));
    storeVcnf2(2, int16_t(0x7000 | (1 << 9) | 50));
    Pump* f = openPump();
    EXPECT_EQ(f->GE_VCNF2_CORRECCION_TRANSITORIO_DELTA->Text(), "10.0");
    f->SS_VCNF2_CORRECCION_TRANSITORIO_NEGATIVO_DELTAMAX->SetValue(120);
    f->RG_SS_VCNF2_CORRECCION_TRANSITORIO_DELTA_REFERENCE->SetItemIndex(1);
    f->CB_VCNF2_CORRECCION_TRANSITORIO_DELTA_EXTRA_PULSE->SetChecked(false);
    f->SS_VCNF2_CORRECCION_TRANSITORIO_DELTA->SetValue(100);
    ASSERT_TRUE(settle());
    EXPECT_EQ(uint16_t(deviceVcnf2(1)), 0x4400 | 120);
    // The reference is bit 11 and the value the low byte. The extra pulse is inverted: clearing
    // its box sets bit 8. The mode in bit 9 and the 0x7000 above it must come through unchanged.
    EXPECT_EQ(uint16_t(deviceVcnf2(2)), 0x7000 | (1 << 11) | (1 << 9) | (1 << 8) | 100);
    f->SBAceptar->Click();
}

} // namespace
