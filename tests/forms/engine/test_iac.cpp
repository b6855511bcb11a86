// The idle-air-control form against the simulated engine unit: the mode's model and
// output checks, the record's fields and curves, the live cursor, the defaults and
// Cancel over the whole checksummed block.

#include <array>

#include "tests/common/FormFixture.h"
#include "components/GGraficoXYBMP.h"
#include "config/Outputchannels.h"
#include "config/RecordTypes.h"
#include "forms/engine/Uconfiguracioniac.h"

namespace {

using Iac = TFConfiguracionIAC;

constexpr int kSlot = 14;
// Model code written to VCNF 34 by useModelC.
constexpr int kModelC = 67;
// Indexes into outputChannels.
constexpr int kGC5 = 4, kGB5 = 12, kGB6 = 13;

// Fixture for a 96-byte block in slot 14. The helpers record and storeMode work on the main
// configuration, while deviceBlock reads the simulated unit, so a test must settle between an edit
// and a device check. Some tests also switch the model and the output claims, which are shared
// beyond the form, and TearDown puts the model word back.
class IacForm : public FormFixture {
protected:
    void TearDown() override
    {
        // The saved model word is stored before the output assignments are rebuilt, and both
        // happen while the base fixture is still up. Tests that never called useModelC skip this.
        if (modelChanged_) {
            storeVcnf(34, savedModelWord_);
            Configuration scratch;
            scratch.RebuildOutputAssignments();
        }
        FormFixture::TearDown();
    }

    // A unit of the model that accepts idle air control, every output free.
    void useModelC()
    {
        modelChanged_ = true;
        // Must be read before the next line overwrites the word, or TearDown would restore
        // kModelC.
        savedModelWord_ = main->Config->GetVcnf(34);
        storeVcnf(34, kModelC);
        deviceModelCode = kModelC;
        loadOutputAvailability(kModelC);
    }

    Iac* openIac()
    {
        clickMenu("IACControldeentradadeAire1");
        auto* f = dynamic_cast<Iac*>(formInstance("FConfiguracionIAC"));
        if (f) {
            EXPECT_TRUE(runUntil([f] { return f->StationOnLine; }));
            run(60);
        }
        return f;
    }
    iac_config_t record()
    {
        // Reads the configuration's copy, so an accepted or refused edit is visible here at once,
        // without waiting for the device.
        iac_config_t r{};
        main->Config->GetIacConfig(&r);
        return r;
    }
    void storeMode(int mode)
    {
        // Starts from the current record so that only the mode changes.
        iac_config_t r = record();
        r.mode = uint8_t(mode);
        main->Config->SetIacConfig(&r);
    }
    std::array<uint8_t, 96> deviceBlock()
    {
        std::array<uint8_t, 96> b{};
        // Six rows of 16 cells; byte 33 is row 2, column 1.
        for (int i = 0; i < 96; ++i)
            b[size_t(i)] = deviceMapCell(kSlot, i / 16, i % 16);
        return b;
    }

private:
    bool modelChanged_ = false;
    int16_t savedModelWord_ = 0;
};

// Walks through both reasons for refusal in turn: first the wrong model, then the right model with
// an output already taken. Each refusal must leave the stored mode at 0.
TEST_F(IacForm, ModeIsRefusedWithoutTheModelOrItsOutputs)
{
    storeMode(0);
    Iac* f = openIac();
    ASSERT_NE(f, nullptr);
    // Guards the premise: on a model that accepts the function, the first refusal would not be
    // tested.
    ASSERT_FALSE(isIacModelCode(Configuration::ModelCode()));
    f->SG_mode->SetItemIndex(1);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].caption, "Error: Imposible habilitar la función IAC en esta ECU");
    EXPECT_EQ(record().mode, 0);
    EXPECT_EQ(f->SG_mode->ItemIndex(), 0);
    f->SG_mode->SetItemIndex(0);
    EXPECT_EQ(dialogs->shown.size(), 1u) << "no message for Desabilitado";
    f->SBAceptar->Click();

    useModelC();
    // Set after useModelC, which leaves every output free. This one claim blocks mode 1, but mode
    // 2 takes only kGB5 and kGB6 and still goes through.
    outputChannels[kGC5].claimedBy = kOutputFan;
    f = openIac();
    f->SG_mode->SetItemIndex(1);
    // The list of dialogs is not cleared in this test, so the count is cumulative.
    ASSERT_EQ(dialogs->shown.size(), 2u);
    EXPECT_EQ(dialogs->shown[1].caption, "Error: Imposible habilitar la función IAC con motor de paso");
    EXPECT_EQ(record().mode, 0);

    f->SG_mode->SetItemIndex(2);
    EXPECT_EQ(dialogs->shown.size(), 2u) << "the valve's outputs are free";
    EXPECT_EQ(record().mode, 2);
    EXPECT_EQ(outputChannels[kGB5].claimedBy, kOutputIac);
    EXPECT_EQ(outputChannels[kGB6].claimedBy, kOutputIac);
    EXPECT_TRUE(f->SE_speed->Enabled());
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceMapCell(kSlot, 0, 0), 2);
    f->SBAceptar->Click();
}

TEST_F(IacForm, FieldsAndCurvesReachTheDevice)
{
    storeMode(1);
    Iac* f = openIac();
    f->SE_normal_idle_speed->SetValue(815);
    f->SE_full_travel_steps->SetValue(1240);
    f->SE_idle_pid_d_factor->SetValue(30);
    // The speed is stored in tens with the remainder dropped: 815 gives 81, and the reopened form
    // shows 810.
    EXPECT_EQ(record().idleRpm, 81);

    // The running curve's box stops at 20, so Enter sets no more than that.
    f->UD_COOLANTTEMPERATURECORRECTION->SetPosition(0);
    EXPECT_DOUBLE_EQ(f->SE_COOLANTTEMPERATURECORRECTION->Value(), 20.0);
    f->SE_COOLANTTEMPERATURECORRECTION->SetValue(35);
    int key = 13;
    // Passes Enter to the running curve's handler; the 35 set above must arrive as 20.
    f->Curves->spinKey(Iac::cRunning, key);
    EXPECT_EQ(record().runningCurve[0], 20);

    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceMapCell(kSlot, 0, 6), 81);
    // Low byte first: 1240 is 216 + 4 x 256, so cell 2 holds 216 and cell 3 holds 4.
    EXPECT_EQ(deviceMapCell(kSlot, 0, 2) | deviceMapCell(kSlot, 0, 3) << 8, 1240);
    EXPECT_EQ(deviceMapCell(kSlot, 1, 0), 30);
    EXPECT_EQ(deviceMapCell(kSlot, 2, 1), 20) << "running curve byte 0 is block byte 33";
    f->SBAceptar->Click();
    f = openIac();
    EXPECT_EQ(f->SE_normal_idle_speed->Value(), 810);
    EXPECT_EQ(f->Curves->points(Iac::cRunning)[0].y, 20.0);
    f->SBAceptar->Click();
}

TEST_F(IacForm, LiveCursorExtendsTheFirstSegmentBelowZero)
{
    iac_config_t r{};
    Configuration::DefaultIacConfig(&r);
    r.mode = 1;
    main->Config->SetIacConfig(&r);
    ASSERT_TRUE(settle());
    struct Case {
        int16_t coolant;
        double cranking, running;
    };
    // One coolant reading drives both charts: the running curve's ball is on
    // GC_COOLANTTEMPERATURECORRECTION, the cranking curve's on GC_VBATCORRECTION.
    const Case cases[] = {{-10, 80, 95}, {130, 20, 5}, {25, 75.5, 20}};
    Iac* f = openIac();
    for (const Case& c : cases) {
        // -10 travels as 65526 and must be read back as signed for the ball to reach x = -10.
        setLive(0, 11, uint16_t(c.coolant));
        EXPECT_TRUE(runUntil([&] { return f->GC_COOLANTTEMPERATURECORRECTION->BallPosition.x == c.coolant; }))
            << c.coolant;
        EXPECT_DOUBLE_EQ(f->GC_COOLANTTEMPERATURECORRECTION->BallPosition.y, c.running) << c.coolant;
        EXPECT_DOUBLE_EQ(f->GC_VBATCORRECTION->BallPosition.y, c.cranking) << c.coolant;
    }
    EXPECT_TRUE(f->GC_VBATCORRECTION->BallEnabled);
    screenshot(*f, "iac");
    f->SBAceptar->Click();
}

// "Desabilitado" keeps the live balls off, also when the unit comes on line with the
// form open and its live values start; a mode in use brings them back.
TEST_F(IacForm, NoLiveBallsWhileTheModeIsDisabled)
{
    storeMode(0);
    ASSERT_TRUE(settle());
    Iac* f = openIac();
    ASSERT_NE(f, nullptr);
    // Unplugging and plugging in again with the form open makes it go through coming on line a
    // second time.
    ASSERT_TRUE(unplugStation(0));
    ASSERT_TRUE(plugStation(0));
    useModelC();
    ASSERT_TRUE(runUntil([f] { return f->StationOnLine; }));
    setLive(0, 11, 40);
    // A ball that must not appear gives no condition to wait for, so the test lets a fixed time
    // pass before looking.
    run(300);
    EXPECT_FALSE(f->GC_VBATCORRECTION->BallEnabled);
    EXPECT_FALSE(f->GC_COOLANTTEMPERATURECORRECTION->BallEnabled);
    screenshot(*f, "iac_mode_disabled");

    // Accepted because useModelC ran above; the live value of 40 is still set, so the balls must
    // return without a new reading.
    f->SG_mode->SetItemIndex(1);
    ASSERT_EQ(record().mode, 1);
    EXPECT_TRUE(runUntil([f] { return f->GC_COOLANTTEMPERATURECORRECTION->BallPosition.x == 40; }));
    EXPECT_TRUE(f->GC_VBATCORRECTION->BallEnabled);
    EXPECT_TRUE(f->GC_COOLANTTEMPERATURECORRECTION->BallEnabled);
    f->SBCancelar->Click();
}

TEST_F(IacForm, DefaultsDisableAllButTheModeAndCancelRestoresTheBlock)
{
    storeMode(1);
    ASSERT_TRUE(settle());
    // Taken after settle, so it holds mode 1 as the device stored it.
    const std::array<uint8_t, 96> before = deviceBlock();
    // Cancel goes back to what the form opened on.
    dynamic_cast<Iac*>(formInstance("FConfiguracionIAC"))->Config->TakeSnapshot();
    Iac* f = openIac();
    // An edit before the reset gives Cancel two changes to undo, not just the defaults.
    f->SE_ac_idle_speed->SetValue(1500);
    f->SBResetMapa->Click();
    iac_config_t defaults{};
    Configuration::DefaultIacConfig(&defaults);
    iac_config_t now = record();
    // Compares the whole structure, so the mode has gone to its default too.
    EXPECT_EQ(std::memcmp(&now, &defaults, sizeof now), 0);
    EXPECT_EQ(f->SG_mode->ItemIndex(), 0);
    EXPECT_TRUE(f->SG_mode->Enabled());
    for (ui::SpinEdit* s : f->SpinEdits())
        EXPECT_FALSE(s->Enabled()) << s->objectName().toStdString();
    EXPECT_FALSE(f->GC_VBATCORRECTION->isEnabled());
    EXPECT_FALSE(f->SE_COOLANTTEMPERATURECORRECTION->Enabled());
    EXPECT_FALSE(f->UD_COOLANTTEMPERATURECORRECTION->Enabled());
    EXPECT_FALSE(f->GC_COOLANTTEMPERATURECORRECTION->BallEnabled);
    ASSERT_TRUE(settle());
    // Proves the reset reached the device; otherwise the comparison after Cancel would pass with
    // nothing undone.
    EXPECT_NE(deviceBlock(), before);
    screenshot(*f, "iac_disabled");

    f->SBCancelar->Click();
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceBlock(), before) << "every cell, the checksum included";
    EXPECT_EQ(record().mode, 1);
}

} // namespace
