// The idle form: the injector-count check at each activation, the speed limits kept
// apart, the fixed injection time, and the idle ignition record with its own check byte.
// What it shows and stores runs in the light world; what reaches the devices, against the
// simulated ones.

#include <algorithm>

#include <QTest>

#include "tests/common/FormFixture.h"
#include "tests/forms/common/LightWorld.h"
#include "components/GEdit.h"
#include "config/Crc.h"
#include "forms/engine/Uconfiguracioninyeccionralenti.h"

namespace {

using Idle = TFConfiguracionInyeccionRalenti;

struct RecordBytes {
    int target, lower, upper, speed;
};

template <class World>
class IdleFormWorld : public BothWorlds<World> {
protected:
    using BothWorlds<World>::image;

    Idle* openIdle()
    {
        return this->template openFromMenu<Idle>("RalentMarchaLenta1", "FConfiguracionInyeccionRalenti", 120);
    }
    void storeRails(int cylinders, int rail1, int rail2)
    {
        this->storeVcnf(6, int16_t(cylinders));
        const int word = uint16_t(image().GetVcnf(9));
        this->storeVcnf(9, int16_t((word & 0xFF00) | 0x5A00 | (rail2 << 4) | rail1));
    }
    int rail(int r) const { return (uint16_t(this->deviceVcnf(9)) >> (4 * r)) & 0xF; }
    // The record on the device and in the image; a wrong check byte when `valid` is false.
    void storeRecord(const RecordBytes& r, bool valid = true, uint8_t filler = 0x33)
    {
        uint8_t b[16];
        const int fields[4] = {r.target, r.lower, r.upper, r.speed};
        for (int k = 0; k < 4; ++k) {
            b[2 * k] = uint8_t(fields[k] & 0xFF);
            b[2 * k + 1] = uint8_t((fields[k] >> 8) & 0xFF);
        }
        for (int i = 8; i < 15; ++i)
            b[i] = filler;
        b[15] = uint8_t(crc8J1850(b, 15) ^ (valid ? 0 : 0x5A));
        for (int i = 0; i < 16; ++i)
            this->storeMapCell(2, 9, i, b[i]);
    }
    RecordBytes deviceRecord() const
    {
        auto w = [this](int at) { return int16_t(this->deviceMapCell(2, 9, at) | (this->deviceMapCell(2, 9, at + 1) << 8)); };
        return {uint16_t(w(0)), w(2), w(4), w(6)};
    }
    bool deviceRecordValid() const
    {
        uint8_t b[16];
        for (int i = 0; i < 16; ++i)
            b[i] = this->deviceMapCell(2, 9, i);
        return crc8J1850(b, 15) == b[15];
    }
};

using IdleForm = IdleFormWorld<FormFixture>;
using IdleLogic = IdleFormWorld<LightFixture>;

TEST_F(IdleForm, InjectorCountsCheckedAtEachActivation)
{
    struct Case {
        int cylinders, rail1, rail2;
        std::vector<int> answers; // 6 Yes, 7 No, one per question expected
        int rail1After, rail2After;
    };
    const Case cases[] = {
        {12, 6, 0, {}, 6, 0},      // 12 / 6 = 2
        {12, 1, 0, {6}, 6, 0},     // 12 > 6 x 1; rail 2 with none is never asked
        {6, 4, 0, {6}, 3, 0},      // 6 mod 4
        {4, 8, 0, {6}, 4, 0},      // more injectors than cylinders
        {0, 2, 0, {6}, 0, 0},      // no cylinders: every rail with injectors
        {5, 2, 0, {6}, 5, 0},      // odd counts are not halved
        {12, 1, 0, {7}, 1, 0},     // No changes nothing
        {8, 4, 3, {6}, 4, 4},      // rail 2 alone
        {12, 1, 5, {6, 6}, 6, 6},  // both rails, rail 2 read after rail 1's correction
    };
    for (const Case& c : cases) {
        storeRails(c.cylinders, c.rail1, c.rail2);
        dialogs->shown.clear();
        for (int a : c.answers)
            dialogs->answer(a);
        Idle* f = openIdle();
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(dialogs->shown.size(), c.answers.size()) << c.cylinders << "/" << c.rail1 << "/" << c.rail2;
        for (const auto& s : dialogs->shown)
            EXPECT_EQ(s.caption, "Configuracion de Inyección Inconsistente");
        if (c.rail2 == 3) {
            EXPECT_TRUE(dialogs->shown[0].text.contains("Rampa 2")) << dialogs->shown[0].text.toStdString();
        }
        ASSERT_TRUE(settle());
        EXPECT_EQ(rail(0), c.rail1After) << c.cylinders << "/" << c.rail1;
        EXPECT_EQ(rail(1), c.rail2After) << c.cylinders << "/" << c.rail2;
        EXPECT_EQ(uint16_t(deviceVcnf(9)) & 0xFF00, 0x5A00) << "the other bits of the word stay";
        f->SBAceptar->Click();
    }
    EXPECT_EQ(dialogs->unscripted, 0);
}

TEST_F(IdleForm, CancelUndoesAnAcceptedCorrection)
{
    storeRails(12, 1, 0);
    // What a download leaves: the stored word is the form's snapshot.
    dynamic_cast<Idle*>(formInstance("FConfiguracionInyeccionRalenti"))->Config->TakeSnapshot();
    dialogs->answer(6);
    Idle* f = openIdle();
    ASSERT_TRUE(settle());
    ASSERT_EQ(rail(0), 6);
    f->SBCancelar->Click();
    ASSERT_TRUE(settle());
    EXPECT_EQ(rail(0), 1);
}

TEST_F(IdleForm, SpeedLimitsStayTwoHundredApart)
{
    storeVcnf2(9, 700);
    storeVcnf2(10, 1500);
    Idle* f = openIdle();
    // The high limit cannot pass its slider's end (2000): a low limit above 1800 is refused.
    f->SS_VCNF2_IDLE_RPM_LIMIT_LOW->SetValue(1900);
    EXPECT_EQ(f->SS_VCNF2_IDLE_RPM_LIMIT_LOW->Value(), 700);
    EXPECT_EQ(f->GE_VCNF2_IDLE_RPM_LIMIT_LOW->Text(), "700");
    EXPECT_EQ(f->GE_VCNF2_IDLE_RPM_LIMIT_HIGH->Text(), "1500");
    EXPECT_EQ(f->Config->GetVcnf2(9), 700);
    EXPECT_EQ(f->Config->GetVcnf2(10), 1500);
    f->SS_VCNF2_IDLE_RPM_LIMIT_LOW->SetValue(1800);
    EXPECT_EQ(f->GE_VCNF2_IDLE_RPM_LIMIT_HIGH->Text(), "2000");
    EXPECT_EQ(f->SS_VCNF2_IDLE_RPM_LIMIT_HIGH->Value(), 2000);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceVcnf2(9), 1800);
    EXPECT_EQ(deviceVcnf2(10), 2000);

    run(120);
    f->SS_VCNF2_IDLE_RPM_LIMIT_HIGH->SetValue(600);
    EXPECT_EQ(f->SS_VCNF2_IDLE_RPM_LIMIT_LOW->Value(), 400);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceVcnf2(9), 400);
    EXPECT_EQ(deviceVcnf2(10), 600);
    f->SBAceptar->Click();
}

// Each slider moved by its arrow keys, 50 RPM a press, to where the other limit is just
// inside the gap, just outside it, or exactly 200 away; and on toward the slider's end,
// where the other limit would pass the end of its own slider (300-2000): the other stops
// at its end, and each press beyond is refused, the moved slider put back 200 away.
TEST_F(IdleForm, ASpeedLimitMovedByKeyPushesTheOtherOnlyInsideTheGap)
{
    struct Case {
        int16_t low, high;  // stored: VCNF2 9 and 10
        bool moveLow;       // else the high limit
        int to;
        int lowAfter, highAfter;
    };
    const Case cases[] = {
        {600, 1500, true, 1400, 1400, 1600},
        {600, 1500, true, 1300, 1300, 1500},
        {1000, 1500, false, 1100, 900, 1100},
        {1000, 1500, false, 1200, 1000, 1200},
        {600, 1500, true, 2000, 1800, 2000},
        {1000, 1500, false, 300, 300, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.low << "/" << c.high << (c.moveLow ? " low to " : " high to ") << c.to);
        storeVcnf2(9, c.low);
        storeVcnf2(10, c.high);
        auto* form = dynamic_cast<Idle*>(formInstance("FConfiguracionInyeccionRalenti"));
        ASSERT_NE(form, nullptr);
        form->Config->TakeSnapshot(); // what a download leaves
        Idle* f = openIdle();
        ui::Slider* moved = c.moveLow ? f->SS_VCNF2_IDLE_RPM_LIMIT_LOW : f->SS_VCNF2_IDLE_RPM_LIMIT_HIGH;
        const int from = c.moveLow ? c.low : c.high;
        ASSERT_EQ(moved->Value(), from);
        moved->setFocus();
        for (int i = 0; i < std::abs(c.to - from) / 50; ++i)
            QTest::keyClick(moved, c.to > from ? Qt::Key_Right : Qt::Key_Left);
        ASSERT_EQ(moved->Value(), c.moveLow ? c.lowAfter : c.highAfter);

        EXPECT_EQ(f->Config->GetVcnf2(9), c.lowAfter);
        EXPECT_EQ(f->Config->GetVcnf2(10), c.highAfter);
        EXPECT_EQ(f->SS_VCNF2_IDLE_RPM_LIMIT_LOW->Value(), c.lowAfter);
        EXPECT_EQ(f->SS_VCNF2_IDLE_RPM_LIMIT_HIGH->Value(), c.highAfter);
        EXPECT_EQ(f->GE_VCNF2_IDLE_RPM_LIMIT_LOW->Text().toStdString(), std::to_string(c.lowAfter));
        EXPECT_EQ(f->GE_VCNF2_IDLE_RPM_LIMIT_HIGH->Text().toStdString(), std::to_string(c.highAfter));
        // The other limit is written only when it was pushed.
        const int other = c.moveLow ? 10 : 9;
        const bool pushed = (c.moveLow ? c.highAfter != c.high : c.lowAfter != c.low);
        EXPECT_EQ(pendingVcnf2[other] != 0, pushed);
        ASSERT_TRUE(settle());
        EXPECT_EQ(deviceVcnf2(9), c.lowAfter);
        EXPECT_EQ(deviceVcnf2(10), c.highAfter);

        QTest::mouseClick(f->SBCancelar, Qt::LeftButton);
        ASSERT_TRUE(settle());
        EXPECT_EQ(deviceVcnf2(9), c.low) << "Cancel";
        EXPECT_EQ(deviceVcnf2(10), c.high) << "Cancel";
    }
}

TEST_F(IdleForm, FixedInjectionTimeOnAndOff)
{
    struct Case {
        int16_t stored;
        bool shownOn;
        bool check;
        int16_t after;
    };
    const Case cases[] = {
        {100, false, true, 2000}, // 0.1 ms counts as off
        {101, true, false, 0},
        {3000, true, false, 0},
        {0, false, true, 2000},
    };
    for (const Case& c : cases) {
        storeVcnf2(8, c.stored);
        Idle* f = openIdle();
        EXPECT_EQ(f->CB_ENABLE_TIN->Checked(), c.shownOn) << c.stored;
        EXPECT_EQ(f->GE_VCNF2_IDLE_INJECTION_TIME->Text().isEmpty(), !c.shownOn) << c.stored;
        f->CB_ENABLE_TIN->SetChecked(c.check);
        EXPECT_EQ(f->CB_ENABLE_TIN->Checked(), c.check);
        ASSERT_TRUE(settle());
        EXPECT_EQ(deviceVcnf2(8), c.after) << c.stored;
        f->SBAceptar->Click();
    }
    // The slider alone switches the time on; the box follows on the next reload.
    storeVcnf2(8, 0);
    Idle* f = openIdle();
    f->SS_VCNF2_IDLE_INJECTION_TIME->SetValue(4500);
    EXPECT_TRUE(runUntil([f] { return f->CB_ENABLE_TIN->Checked(); }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceVcnf2(8), 4500);
    f->SBAceptar->Click();
}

TEST_F(IdleForm, MapAndTpsLimitsShareOneWord)
{
    storeVcnf2(11, int16_t((40 << 8) | 200));
    Idle* f = openIdle();
    EXPECT_DOUBLE_EQ(f->GE_VCNF2_IDLE_MAP_LIMIT_HIGH->Variable.GetDouble(), 1.0);
    EXPECT_EQ(f->SS_VCNF2_IDLE_TPS_LIMIT_HIGH->Value(), 40);
    f->SS_VCNF2_IDLE_MAP_LIMIT_HIGH->SetValue(20);
    EXPECT_NEAR(f->GE_VCNF2_IDLE_MAP_LIMIT_HIGH->Variable.GetDouble(), -0.8, 1e-9);
    f->SS_VCNF2_IDLE_TPS_LIMIT_HIGH->SetValue(60);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceVcnf2(11), (60 << 8) | 20);
    f->SBAceptar->Click();
}

TEST_F(IdleForm, IgnitionRecordWrittenWithItsCheckByte)
{
    storeVcnf2(9, 700);
    storeVcnf2(10, 1301);
    storeRecord({0, -30, 30, 15});
    Idle* f = openIdle();
    EXPECT_FALSE(f->CB_ENABLE_ADV->Checked());
    EXPECT_FALSE(f->SS_lowerAdvanceLimit->Enabled());
    EXPECT_TRUE(f->SS_rpmTarget->Enabled());
    f->CB_ENABLE_ADV->SetChecked(true);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceRecord().target, 1000) << "the mean of the idle limits, truncated";
    EXPECT_TRUE(deviceRecordValid());
    EXPECT_EQ(f->GE_lowerAdvanceLimit->Text(), "3.0");
    EXPECT_EQ(deviceMapCell(2, 9, 8), 0x33) << "bytes the form does not use are written back as read";

    f->SS_lowerAdvanceLimit->SetValue(44);
    f->SS_compensationSpeed->SetValue(21);
    ASSERT_TRUE(settle());
    const RecordBytes r = deviceRecord();
    EXPECT_EQ(r.lower, -44);
    EXPECT_EQ(r.upper, 44);
    EXPECT_EQ(r.speed, 21);
    EXPECT_TRUE(deviceRecordValid());
    screenshot(*f, "ralenti");

    f->CB_ENABLE_ADV->SetChecked(false);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceRecord().target, 0);
    EXPECT_FALSE(f->SS_compensationSpeed->Enabled());

    // A target under 400 is written, and shows the compensation off.
    f->SS_rpmTarget->SetValue(395);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceRecord().target, 395);
    EXPECT_EQ(deviceRecord().speed, 21) << "the rest of a valid record stays";
    EXPECT_FALSE(f->CB_ENABLE_ADV->Checked());
    EXPECT_TRUE(f->GE_rpmTarget->Text().isEmpty());
    f->SBAceptar->Click();
}

TEST_F(IdleForm, BadCheckByteRewritesTheDefaults)
{
    struct Case {
        const char* slider;
        int value;
        RecordBytes expected;
    };
    const Case cases[] = {
        {"target", 900, {900, -20, 20, 10}},
        {"variation", 60, {0, -20, 20, 10}},
        {"speed", 30, {0, -20, 20, 10}},
    };
    for (const Case& c : cases) {
        storeRecord({1200, -70, 70, 40}, false, 0x44);
        Idle* f = openIdle();
        EXPECT_FALSE(f->CB_ENABLE_ADV->Checked()) << c.slider;
        ui::Slider* s = std::string(c.slider) == "target"      ? f->SS_rpmTarget
                        : std::string(c.slider) == "variation" ? f->SS_lowerAdvanceLimit
                                                               : f->SS_compensationSpeed;
        s->SetValue(c.value);
        ASSERT_TRUE(settle());
        const RecordBytes r = deviceRecord();
        EXPECT_EQ(r.target, c.expected.target) << c.slider;
        EXPECT_EQ(r.lower, c.expected.lower) << c.slider;
        EXPECT_EQ(r.upper, c.expected.upper) << c.slider;
        EXPECT_EQ(r.speed, c.expected.speed) << c.slider;
        EXPECT_TRUE(deviceRecordValid()) << c.slider;
        EXPECT_EQ(deviceMapCell(2, 9, 12), 0x44) << c.slider;
        f->SBAceptar->Click();
    }
}

// Off, the fixed time's display and the compensation's stay blank and its sliders
// rest at their minimum, after any load.
TEST_F(IdleLogic, SwitchedOffDisplaysStayBlankAfterAnyLoad)
{
    storeVcnf2(8, 100);
    storeRecord({395, -30, 30, 15});
    Idle* f = openIdle();
    ASSERT_NE(f, nullptr);
    for (const forms::Binding& b : f->Bindings())
        f->LoadBinding(b);
    EXPECT_TRUE(f->GE_VCNF2_IDLE_INJECTION_TIME->Text().isEmpty());
    EXPECT_TRUE(f->GE_compensationSpeed->Text().isEmpty());
    EXPECT_FALSE(f->SS_compensationSpeed->Enabled());
    EXPECT_EQ(f->SS_VCNF2_IDLE_INJECTION_TIME->Value(), f->SS_VCNF2_IDLE_INJECTION_TIME->MinValue());
    // Off, the three ignition sliders rest at their minimum.
    for (ui::Slider* s : {f->SS_rpmTarget, f->SS_lowerAdvanceLimit, f->SS_compensationSpeed})
        EXPECT_EQ(s->Value(), s->MinValue()) << s->objectName().toStdString();
    f->SBAceptar->Click();
}

} // namespace
