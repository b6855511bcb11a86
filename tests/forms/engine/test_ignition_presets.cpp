// The ignition presets form against the simulated engine unit: eight bytes in VCNF
// 72-75, the enable rule, the cut range and the live displays.

#include <algorithm>
#include <array>

#include "tests/common/FormFixture.h"
#include "components/GEdit.h"
#include "forms/engine/Uconfiguracionencendidoporpresets.h"
#include "ui/Gauges.h"

namespace {

using Presets = TFConfiguracionEncendidoPorPresets;
using Bytes = std::array<int, 8>;

// Fixture for eight bytes packed in pairs into words 72-75, the even-numbered byte in the low
// half. Bytes 1-5 decide whether presets are on, and bytes 6 and 7 are the ends of the cut range.
// Tests store bytes, let the form reload over a few main ticks, then compare its controls or the
// device's words.
class IgnitionPresets : public FormFixture {
protected:
    Presets* openPresets()
    {
        // Opened by its global name, since its menu entry is not visible.
        auto* f = open<Presets>("FConfiguracionEncendidoPorPresets");
        if (f)
            run(120);
        return f;
    }
    void storeBytes(const Bytes& b)
    {
        // For example, bytes 0 and 40 make word 72 equal to 40 x 256 = 10240.
        for (int w = 0; w < 4; ++w)
            storeVcnf(72 + w, int16_t(uint16_t(b[size_t(2 * w)] | b[size_t(2 * w + 1)] << 8)));
    }
    Bytes deviceBytes() const
    {
        Bytes b{};
        for (int w = 0; w < 4; ++w) {
            // Made unsigned first, so a byte of 128 or more in the high half does not come out
            // negative after the shift.
            const auto word = uint16_t(deviceVcnf(72 + w));
            b[size_t(2 * w)] = word & 0xFF;
            b[size_t(2 * w + 1)] = word >> 8;
        }
        return b;
    }
};

TEST_F(IgnitionPresets, OnlyTheFiveMiddleBytesDecideWhetherPresetsAreOn)
{
    struct Case {
        Bytes bytes;
        bool enabled;
    };
    // The third case shows that 1 in each middle byte is enough, even with the cut bytes at 0. The
    // last two show that a single 0, in byte 4 or byte 1, turns presets off whatever bytes 0, 6
    // and 7 hold.
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, false},
        {{0, 40, 30, 15, 70, 15, 100, 120}, true},
        {{0, 1, 1, 1, 1, 1, 0, 0}, true},
        {{9, 40, 30, 15, 0, 15, 100, 120}, false},
        {{9, 0, 30, 15, 70, 15, 100, 120}, false},
    };
    Presets* f = openPresets();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->isVisible());
    EXPECT_FALSE(main->Named("AjusteporPresets1")->Visible()) << "no menu shows the form";
    for (const Case& c : cases) {
        storeBytes(c.bytes);
        // The form stays open across the cases; these ticks let it load the new words.
        mainTicks(2);
        EXPECT_EQ(f->RB_EnablePresets->Checked(), c.enabled) << c.bytes[1] << " " << c.bytes[4];
        for (int i = 0; i < 8; ++i) {
            if (c.enabled) {
                // A stored byte may lie outside its slider's range, so the expected position is
                // clamped to the slider's own limits.
                EXPECT_EQ(f->Slider(i)->Value(),
                          std::clamp(c.bytes[size_t(i)], f->Slider(i)->MinValue(), f->Slider(i)->MaxValue()))
                    << i;
                EXPECT_FALSE(f->Display(i)->Text().isEmpty()) << i;
            } else {
                EXPECT_EQ(f->Slider(i)->Value(), f->Slider(i)->MinValue()) << i;
                EXPECT_TRUE(f->Display(i)->Text().isEmpty()) << i;
            }
            // The two cut sliders stay usable with presets off; the other six do not.
            EXPECT_EQ(f->Slider(i)->Enabled(), c.enabled || i >= 6) << i;
        }
    }
    storeBytes({0, 40, 30, 15, 70, 15, 100, 120});
    mainTicks(2);
    // These bytes count hundreds of RPM: byte 2 is 30 and byte 7 is 120.
    EXPECT_EQ(f->GE_initialAdvanceRPMLimit->Text(), "3000");
    EXPECT_EQ(f->GE_RPMLimitHi->Text(), "12000");
    f->SBAceptar->Click();
}

TEST_F(IgnitionPresets, TheEnableBoxWritesTheDefaultWordsOrFourZeros)
{
    storeBytes({0, 0, 0, 0, 0, 0, 0, 0});
    Presets* f = openPresets();
    ASSERT_NE(f, nullptr);
    f->RB_EnablePresets->SetChecked(true);
    ASSERT_TRUE(settle());
    // The four words unpack to bytes 0, 40, 30, 15, 70, 15, 100, 120; for instance 3870 is 15 x
    // 256 + 30.
    EXPECT_EQ(deviceVcnf(72), 10240);
    EXPECT_EQ(deviceVcnf(73), 3870);
    EXPECT_EQ(deviceVcnf(74), 3910);
    EXPECT_EQ(deviceVcnf(75), 30820);
    EXPECT_TRUE(f->SS_secondAdvanceAddLimit->Enabled());
    screenshot(*f, "ignition_presets");

    f->SS_initialAdvanceHiLimit->SetValue(33);
    ASSERT_TRUE(settle());
    // This slider is byte 1, the high half of word 72.
    EXPECT_EQ(deviceBytes()[1], 33);
    EXPECT_EQ(f->GE_initialAdvanceHiLimit->Text(), "33");

    f->RB_EnablePresets->SetChecked(false);
    ASSERT_TRUE(settle());
    for (int w = 72; w <= 75; ++w)
        EXPECT_EQ(deviceVcnf(w), 0) << w;
    f->SBAceptar->Click();
}

TEST_F(IgnitionPresets, TheCutRangeKeepsTwoHundredRpmBetweenItsEnds)
{
    struct Case {
        Bytes start;
        int slider; // 6 start, 7 end
        int value;
        int low, high;
    };
    // A gap of 200 RPM is 2 units. Moving the start to 109 pushes the end from 110 to 111, and
    // moving the end to 105 pulls the start from 104 to 103. A start of 90 is far enough from 120
    // to leave it alone.
    const Case cases[] = {
        {{0, 40, 30, 15, 70, 15, 100, 110}, 6, 109, 109, 111},
        {{0, 40, 30, 15, 70, 15, 104, 110}, 7, 105, 103, 105},
        {{0, 40, 30, 15, 70, 15, 100, 120}, 6, 90, 90, 120},
        // Disabled: the cut bytes are stored, the others stay 0.
        {{0, 0, 0, 0, 0, 0, 0, 0}, 6, 50, 50, 52},
    };
    Presets* f = openPresets();
    ASSERT_NE(f, nullptr);
    for (const Case& c : cases) {
        storeBytes(c.start);
        mainTicks(2);
        f->Slider(c.slider)->SetValue(c.value);
        ASSERT_TRUE(settle());
        // Copying the start bytes makes the comparison also check that bytes 0-5 were not touched.
        Bytes expected = c.start;
        expected[6] = c.low;
        expected[7] = c.high;
        EXPECT_EQ(deviceBytes(), expected) << c.slider << " " << c.value;
    }
    // The reload after the write shows a disabled form again.
    mainTicks(2);
    // The last case left 50 and 52 in the cut bytes with bytes 1-5 at 0, so the form must still
    // count as off and hide the stored cut.
    EXPECT_FALSE(f->RB_EnablePresets->Checked());
    EXPECT_EQ(f->SS_RPMLimitLow->Value(), f->SS_RPMLimitLow->MinValue());
    EXPECT_TRUE(f->GE_RPMLimitLow->Text().isEmpty());
    f->SBCancelar->Click();
}

// Off line they clear: tested with the timing set-up form, which shares the unplug.
TEST_F(IgnitionPresets, LiveValuesShowTheAppliedAdvancesAndCut)
{
    Presets* f = openPresets();
    ASSERT_NE(f, nullptr);
    // Live advances arrive in tenths of a degree, so 235 shows as 23.50; the cut speed of 9800 is
    // shown unscaled.
    setLive2(0, 71, 235);
    setLive2(0, 72, 120);
    setLive2(0, 74, 9800);
    ASSERT_TRUE(runUntil([f] { return f->GE_VCID2_PRESET_AVANCE_INICIAL->Text() == "23.50"; }));
    EXPECT_DOUBLE_EQ(f->SG_VCID2_PRESET_AVANCE_INICIAL->Position(), 23.5);
    EXPECT_EQ(f->GE_VCID2_PRESET_AVANCE_MEDIO->Text(), "12.00");
    EXPECT_EQ(f->GE_VCID2_PRESET_RPM_CORTE->Text(), "9800");
    EXPECT_DOUBLE_EQ(f->SG_VCID2_PRESET_RPM_CORTE->Position(), 9800);
    // Clears the live words so the values set here do not stay behind.
    for (int w : {71, 72, 74})
        setLive2(0, w, 0);
    f->SBAceptar->Click();
}

} // namespace
