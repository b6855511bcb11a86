// The additional settings form against the simulated engine unit: tachometer, MAP
// range with its warning and unlock, sensors, fans, panel lights, starter, and the
// buttons that open the sensor forms by their globals.

#include <algorithm>
#include <tuple>

#include <QTimer>

#include "tests/common/FormFixture.h"
#include "components/GEdit.h"
#include "config/RecordTypes.h"
#include "forms/engine/Uconfiguracionadicional.h"

namespace {

using Extra = TFConfiguracionAdicional;

// The tests work the form's own controls and look at both ends of an edit: the program's image
// through Config, right after the edit, and the simulated unit after settle() has let the writes
// through.
class AdditionalSettings : public FormFixture {
protected:
    // Opens the form from the menu, waits until it finds the unit on line and lets it run a little
    // longer, so that its controls show the stored words. Returns null if the form isn't there.
    Extra* openExtra()
    {
        clickMenu("ConfiguracinAdicional1");
        auto* f = dynamic_cast<Extra*>(formInstance("FConfiguracionAdicional"));
        if (f) {
            EXPECT_TRUE(runUntil([f] { return f->StationOnLine; }));
            run(120);
        }
        return f;
    }
    // Closes by the accept button, which keeps the edits; the cancel test presses its own button
    // instead.
    void closeExtra(Extra* f) { f->SBAceptar->Click(); }
    // The user unlocks the MAP range with a double click and a Yes.
    void unlockMapRange(Extra* f)
    {
        // The answer is queued first because the question comes up inside the double click. 6 is
        // Yes and 7, used further down, is No. A failed ASSERT here leaves only this helper, not
        // the test that called it.
        dialogs->answer(6);
        f->GBEquipamientoDblClick(f->GBEquipamiento);
        ASSERT_TRUE(f->CB_VCNF_MAPRANGE->Enabled());
    }
    // Picks entries by their text, so the tests don't depend on positions in the list; a text not
    // found gives -1.
    static int item(ui::ComboBox* box, const QString& text) { return box->findText(text); }
    // The questions about the MAP sensor asked so far.
    size_t mapQuestions() const
    {
        // Matches on the caption alone. The unlock question has the same caption, so each unlock
        // adds one to the count as well.
        return size_t(std::count_if(dialogs->shown.begin(), dialogs->shown.end(), [](const auto& d) {
            return d.caption == "MAP Sensor Type / Tipo de Sensor para el MAP";
        }));
    }
    // Puts the record together from the first three cells of row 6 in map 5 of the unit, in the
    // order output, speed limit, time limit.
    cranking_config_t deviceCranking() const
    {
        cranking_config_t c{};
        c.crank_output = deviceMapCell(5, 6, 0);
        c.cranking_rpm_limit = deviceMapCell(5, 6, 1);
        c.cranking_time_limit = deviceMapCell(5, 6, 2);
        return c;
    }
};

TEST_F(AdditionalSettings, TheMapRangeShowsTheFirstEntryAtLeastTheStoredWord)
{
    struct Case {
        int16_t word;
        QString shown;
        bool customButton;
    };
    // 1025 lies between two entries and shows the next one up, 1050; 20000 is above them all and
    // shows the last, 12000. Both -5 and 0x8000 are negative as 16-bit words, but only 0x8000
    // means the custom sensor; -5 falls to the first entry.
    const Case cases[] = {
        {0, "Sin Conectar", false},       {1025, "1050", false},     {3750, "3750", false},
        {20000, "12000", false},          {int16_t(0x8000), "Personalizado", true},
        {12000, "12000", false},          {-5, "Sin Conectar", false},
    };
    Extra* f = openExtra();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->isVisible());
    EXPECT_EQ(f->CB_VCNF_MAPRANGE->Count(), 40);
    for (const Case& c : cases) {
        storeVcnf(0, c.word);
        // The form picks up a word stored behind its back on the main window's ticks, so it needs
        // these before it is read.
        mainTicks(2);
        EXPECT_EQ(f->CB_VCNF_MAPRANGE->Text(), c.shown) << c.word;
        EXPECT_EQ(f->SB_customMap->isVisibleTo(f), c.customButton) << c.word;
    }
    EXPECT_FALSE(f->CB_VCNF_MAPRANGE->Enabled()) << "locked until the double click";
    closeExtra(f);
}

TEST_F(AdditionalSettings, TheMapWarningIsAskedOncePerActivation)
{
    storeVcnf(0, 3750);
    Extra* f = openExtra();
    ASSERT_NE(f, nullptr);
    // First a refusal, to show that the double click alone doesn't unlock the list.
    dialogs->answer(7);
    f->GBEquipamientoDblClick(f->GBEquipamiento);
    EXPECT_FALSE(f->CB_VCNF_MAPRANGE->Enabled()) << "No leaves it locked";
    unlockMapRange(f);
    EXPECT_TRUE(f->SB_customMap->Enabled());

    // Within the sensor's own range nothing is asked.
    const size_t asked = mapQuestions();
    // Up from 3750 to 4000: no answer is queued, as none should be needed.
    f->CB_VCNF_MAPRANGE->SetItemIndex(item(f->CB_VCNF_MAPRANGE, "4000"));
    EXPECT_EQ(mapQuestions(), asked);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceVcnf(0), 4000);

    // 2500 is below the stored 4000 and does raise the question.
    dialogs->answer(7);
    f->CB_VCNF_MAPRANGE->SetItemIndex(item(f->CB_VCNF_MAPRANGE, "2500"));
    ASSERT_EQ(mapQuestions(), asked + 1);
    // Read from the image, so no settling is needed; the list must also go back to 4000, or it
    // would show a value that isn't stored.
    EXPECT_EQ(f->Config->GetVcnf(0), 4000) << "No keeps the stored value";
    EXPECT_EQ(f->CB_VCNF_MAPRANGE->Text(), "4000");

    // The same pick again goes through unasked, although the answer before was No: the warning is
    // given once, and what the user picks after it is stored.
    f->CB_VCNF_MAPRANGE->SetItemIndex(item(f->CB_VCNF_MAPRANGE, "2500"));
    EXPECT_EQ(mapQuestions(), asked + 1) << "asked once per activation";
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceVcnf(0), 2500);
    closeExtra(f);

    // A new activation asks again; Yes stores the custom sensor and shows its button.
    f = openExtra();
    EXPECT_FALSE(f->CB_VCNF_MAPRANGE->Enabled()) << "every activation locks it again";
    unlockMapRange(f);
    dialogs->answer(6);
    f->CB_VCNF_MAPRANGE->SetItemIndex(item(f->CB_VCNF_MAPRANGE, "Personalizado"));
    // Three more than at the first count: the question over 2500, the second unlock and the one
    // just answered.
    ASSERT_EQ(mapQuestions(), asked + 3);
    ASSERT_TRUE(settle());
    // 0x8000 is -32768 as a signed word, so it is compared unsigned.
    EXPECT_EQ(uint16_t(deviceVcnf(0)), 0x8000);
    EXPECT_TRUE(f->SB_customMap->isVisibleTo(f));
    closeExtra(f);

    // With the custom sensor stored a No keeps it.
    f = openExtra();
    unlockMapRange(f);
    dialogs->answer(7);
    f->CB_VCNF_MAPRANGE->SetItemIndex(item(f->CB_VCNF_MAPRANGE, "2500"));
    EXPECT_EQ(uint16_t(f->Config->GetVcnf(0)), 0x8000);
    EXPECT_EQ(f->CB_VCNF_MAPRANGE->Text(), "Personalizado");
    // No question in the whole test came up without an answer queued for it, which also confirms
    // the picks that should pass unasked.
    EXPECT_EQ(dialogs->unscripted, 0);
    closeExtra(f);
}

TEST_F(AdditionalSettings, SensorTypesAndTheThrottleSourceFollowTheirWords)
{
    // The controls are named by pointers to members because the table is built before the form is
    // opened; `f->*c.box` joins the two later.
    struct Case {
        int word;
        int16_t value;
        ui::ComboBox* Extra::*box;
        QString shown;
        ui::Button* Extra::*button; // enabled when the value asks for it
        bool buttonOn;
    };
    // In words 1 and 2 the value 125 is the custom sensor and 127 none; only 125 enables the
    // button. For the throttle word it is the analog input, 0x3C10, that can be calibrated, not
    // the CAN source or a missing sensor.
    const Case cases[] = {
        {1, 125, &Extra::CB_VCNF_TSTG, "Personalizado", &Extra::SB_TSTG, true},
        {1, 3, &Extra::CB_VCNF_TSTG, "NTC 3K", &Extra::SB_TSTG, false},
        {1, 127, &Extra::CB_VCNF_TSTG, "Sin Conectar", &Extra::SB_TSTG, false},
        {2, 6, &Extra::CB_VCNF_TSTA, "FIAT 2K", &Extra::SB_TSTA, false},
        {2, 125, &Extra::CB_VCNF_TSTA, "Personalizado", &Extra::SB_TSTA, true},
        {4, -1, &Extra::CB_TPS, "Red CAN (RAN-180)", &Extra::SB_TPS_CALIBRATION, false},
        {4, 0x2323, &Extra::CB_TPS, "No Conectado", &Extra::SB_TPS_CALIBRATION, false},
        {4, 0x3C10, &Extra::CB_TPS, "Entrada NB3", &Extra::SB_TPS_CALIBRATION, true},
    };
    Extra* f = openExtra();
    ASSERT_NE(f, nullptr);
    for (const Case& c : cases) {
        storeVcnf(c.word, c.value);
        mainTicks(2);
        EXPECT_EQ((f->*c.box)->Text(), c.shown) << c.word << "=" << c.value;
        EXPECT_EQ((f->*c.button)->Enabled(), c.buttonOn) << c.word << "=" << c.value;
    }
    // The analog input always stores the default calibration, replacing the earlier one.
    f->CB_TPS->SetItemIndex(0);
    // The last case left 0x3C10 stored. Picking the analog input brings 24325 and not that earlier
    // word.
    f->CB_TPS->SetItemIndex(1);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceVcnf(4), 24325);
    f->CB_VCNF_TSTA->SetItemIndex(0);
    // The custom sensor is the last entry of this list, and no sensor is the first entry of the
    // one above: hence 125 and 127 in the unit.
    f->CB_VCNF_TSTG->SetItemIndex(f->CB_VCNF_TSTG->Count() - 1);
    f->SGTipoSonda2->SetItemIndex(19);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceVcnf(2), 127);
    EXPECT_EQ(deviceVcnf(1), 125);
    EXPECT_EQ(deviceVcnf(18), 19);
    // The button is shown only beside the list that now has the custom sensor; for the other it is
    // hidden and not merely disabled.
    EXPECT_TRUE(f->SB_TSTG->isVisibleTo(f));
    EXPECT_FALSE(f->SB_TSTA->isVisibleTo(f));
    screenshot(*f, "additional_settings");
    closeExtra(f);
}

TEST_F(AdditionalSettings, ATachometerOutputSetToNoneClearsTheWholeWordAtTheNextClaimPass)
{
    Extra* f = openExtra();
    ASSERT_NE(f, nullptr);
    ASSERT_FALSE(f->TachometerSequences.empty()) << "the simulated unit offers a tachometer output";
    // Outputs are stored counted from 1, as 0 means none.
    const int out = f->TachometerSequences.front().first + 1;
    // The pulses go in the high byte and the output in the low one; 3 << 8 is 0x300.
    storeVcnf(79, int16_t(3 << 8 | out));
    mainTicks(2);
    // Entry 0 is none, so the first output offered is entry 1.
    EXPECT_EQ(f->CB_VCNF_TACHOMETER_LOW->ItemIndex(), 1);
    EXPECT_EQ(f->CB_VCNF_TACHOMETER_HIGH->Text(), "3");

    // The edit clears the low byte only, which leaves 0x300 in the word.
    f->CB_VCNF_TACHOMETER_LOW->SetItemIndex(0);
    EXPECT_EQ(uint16_t(f->Config->GetVcnf(79)), 3 << 8) << "the pulses stay until the claim pass";
    // The rest goes in a later pass and not in the edit, so the test waits for the list to fall
    // back to its first entry before it looks at the unit.
    ASSERT_TRUE(runUntil([f] { return f->CB_VCNF_TACHOMETER_HIGH->ItemIndex() == 0; }));
    EXPECT_EQ(f->CB_VCNF_TACHOMETER_HIGH->Text(), QString::fromUtf8("Automático"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceVcnf(79), 0);
    closeExtra(f);
}

TEST_F(AdditionalSettings, FanTemperaturesFollowTheBitsAndTheSwitchOffSliderRunsUpToOneDegreeBelow)
{
    Extra* f = openExtra();
    ASSERT_NE(f, nullptr);
    ASSERT_FALSE(f->Fan1Sequences.empty()) << "the simulated unit offers a fan output";
    const int out = f->Fan1Sequences.front().first + 1;
    // The output sits from bit 11 up, the hysteresis in bits 6 to 10 and the switch-on temperature
    // in the six bits below. A stored 20 shows as 20 + 61 = 81, and a hysteresis of 5 as 81 - 1 -
    // 5 = 75.
    storeVcnf2(62, int16_t(out << 11 | 5 << 6 | 20));
    mainTicks(2);
    EXPECT_EQ(f->GE_FAN_1_turnOnTemp->Text(), "81");
    EXPECT_EQ(f->GE_FAN_1_hysteresys->Text(), "75");
    struct Case {
        int position;
        QString off;
        int h;
    };
    // The slider runs the other way from the stored field, which is 31 less the position: position
    // 31 stores 0 and shows 80, position 0 stores 31 and shows 49, position 26 stores 5 and shows
    // 75. The last case puts back the 5 that the whole-word check below relies on.
    for (const Case& c : {Case{31, "80", 0}, Case{0, "49", 31}, Case{26, "75", 5}}) {
        f->SS_FAN_1_hysteresys->SetValue(c.position);
        EXPECT_EQ(f->GE_FAN_1_hysteresys->Text(), c.off) << c.position;
        EXPECT_EQ((uint16_t(f->Config->GetVcnf2(62)) >> 6) & 0x1F, c.h) << c.position;
    }
    f->SS_FAN_1_turnOnTemp->SetValue(30);
    ASSERT_TRUE(settle());
    // The whole word is compared, to prove that moving one slider leaves the output and the other
    // field alone; 30 + 61 gives 91.
    EXPECT_EQ(uint16_t(deviceVcnf2(62)), uint16_t(out << 11 | 5 << 6 | 30));
    EXPECT_EQ(f->GE_FAN_1_turnOnTemp->Text(), "91");

    // Each slider's caption and its display go with the slider; fan 1's captions come first.
    auto caption = [f](const QString& text) -> QWidget* {
        // The first label with the text is taken. A null result is possible and is checked before
        // use.
        for (ui::Label* l : f->findChildren<ui::Label*>())
            if (l->text() == text)
                return l;
        return nullptr;
    };
    const std::tuple<ui::Slider*, QWidget*, QWidget*> rows[] = {
        {f->SS_FAN_1_turnOnTemp, caption(QString::fromUtf8("Temperatura Activación [°C]")), f->GE_FAN_1_turnOnTemp},
        {f->SS_FAN_1_hysteresys, caption(QString::fromUtf8("Temperatura Apagado [°C]")), f->GE_FAN_1_hysteresys}};
    for (const auto& [slider, label, display] : rows) {
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->isEnabled());
        EXPECT_TRUE(display->isEnabled());
    }
    // Switching the output off must disable the sliders together with their captions and displays,
    // and blank the temperature.
    f->CB_FAN_1_outputSignal->SetItemIndex(0);
    EXPECT_FALSE(f->SS_FAN_1_turnOnTemp->Enabled());
    EXPECT_EQ(f->GE_FAN_1_turnOnTemp->Text(), " ");
    for (const auto& [slider, label, display] : rows) {
        EXPECT_FALSE(label->isEnabled()) << "the caption of a fan without its output";
        EXPECT_FALSE(display->isEnabled());
    }
    ASSERT_TRUE(settle());
    // Only the output bits are cleared. Both temperatures stay in the word, 5 << 6 | 30 = 350,
    // ready for when an output is chosen again.
    EXPECT_EQ(uint16_t(deviceVcnf2(62)), uint16_t(5 << 6 | 30));
    closeExtra(f);
}

TEST_F(AdditionalSettings, TheLightBarKeepsItsEndsApartAndItsMinimumSwitchesItOff)
{
    // The bar starts with its first light at 2500 RPM and its last at 3200.
    storeVcnf(24, int16_t(32 << 8 | 25));
    storeVcnf(36, 0);
    Extra* f = openExtra();
    ASSERT_NE(f, nullptr);
    // The ends keep at least 4 steps, 400 RPM, between them: with the first at 30, the last is
    // pushed from 32 to 34.
    f->SS_VCNF_RPM_VUMETER_LOW->SetValue(30);
    EXPECT_EQ(uint16_t(f->Config->GetVcnf(24)), 34 << 8 | 30);
    EXPECT_EQ(f->GE_VCNF_RPM_VUMETER_HIGH->Text(), "3400");
    // The same rule the other way: the last at 32 pulls the first from 30 down to 28.
    f->SS_VCNF_RPM_VUMETER_HIGH->SetValue(32);
    EXPECT_EQ(uint16_t(f->Config->GetVcnf(24)), 32 << 8 | 28);
    // 5 is the slider's lowest position and means off. One end at off clears both, so the word
    // becomes 0.
    f->SS_VCNF_RPM_VUMETER_HIGH->SetValue(5);
    EXPECT_EQ(f->Config->GetVcnf(24), 0);
    EXPECT_EQ(f->GE_VCNF_RPM_VUMETER_LOW->Text(), " ");
    EXPECT_EQ(f->SS_VCNF_RPM_VUMETER_LOW->Value(), 5);

    // From a bar that is off, or one end of it: both ends come on, the other no lower
    // than its slider's lowest light (600; 500 is off), or the edit is refused.
    const struct {
        int stored; // first light in the low byte, last in the high byte, hundreds of RPM
        bool first;
        int value;
        int word;
        // With a last light of 10 the first gets 10 - 4 = 6, the lowest allowed; with 9 it would
        // be 5, which is off, so the word stays 0. Where only the last light is stored, at 40, a
        // first light of 20 is far enough away and leaves it alone.
        const char *firstShown, *lastShown;
    } cases[] = {
        {0, true, 30, 34 << 8 | 30, "3000", "3400"},
        {0, false, 30, 30 << 8 | 6, "600", "3000"},
        {0, false, 10, 10 << 8 | 6, "600", "1000"},
        {0, false, 9, 0, " ", " "},
        {0, false, 7, 0, " ", " "},
        {40 << 8, true, 20, 40 << 8 | 20, "2000", "4000"},
        {32 << 8 | 25, true, 5, 0, " ", " "},
    };
    for (const auto& c : cases) {
        storeVcnf(24, int16_t(c.stored));
        // The sliders have to take over the stored word before the edit, or it would start from
        // the case before.
        mainTicks(2);
        (c.first ? f->SS_VCNF_RPM_VUMETER_LOW : f->SS_VCNF_RPM_VUMETER_HIGH)->SetValue(c.value);
        EXPECT_EQ(uint16_t(f->Config->GetVcnf(24)), c.word) << c.stored << (c.first ? " first " : " last ") << c.value;
        EXPECT_EQ(f->GE_VCNF_RPM_VUMETER_LOW->Text(), c.firstShown) << c.stored;
        EXPECT_EQ(f->GE_VCNF_RPM_VUMETER_HIGH->Text(), c.lastShown) << c.stored;
        // Each slider where its box says (an end that is off at the lowest position).
        EXPECT_EQ(f->SS_VCNF_RPM_VUMETER_LOW->Value(), std::max(c.word & 0xFF, 5)) << c.stored;
        // An end stored as 0 puts its slider at 5, the lowest position, which is what std::max
        // works out.
        EXPECT_EQ(f->SS_VCNF_RPM_VUMETER_HIGH->Value(), std::max(c.word >> 8, 5)) << c.stored;
    }
    ASSERT_TRUE(settle());
    // The last case switched the bar off, and that is what the unit must hold.
    EXPECT_EQ(deviceVcnf(24), 0);

    // The shift light: whole steps of 20 RPM with the newer form's mark.
    EXPECT_EQ(f->GE_VCNF_RPM_SHIFT_LIGHT->Text(), " ");
    f->SS_VCNF_RPM_SHIFT_LIGHT->SetValue(6510);
    // 6510 / 20 is 325.5 and the fraction is dropped: 325, or 6500 RPM. The top bit marks the
    // newer form.
    EXPECT_EQ(uint16_t(f->Config->GetVcnf(36)), 0x8000 | 325);
    f->CG_vumeterSingle->SetItemIndex(1);
    f->CG_shiftBlinks->SetItemIndex(1);
    // The two choices add a flag bit each, 0x2000 and 0x4000, and leave the speed as it was.
    EXPECT_EQ(uint16_t(f->Config->GetVcnf(36)), 0x8000 | 0x2000 | 0x4000 | 325);
    f->SS_VCNF_RPM_SHIFT_LIGHT->SetValue(7000);
    ASSERT_TRUE(settle());
    // 7000 / 20 = 350: a new speed must keep both flags and the mark.
    EXPECT_EQ(uint16_t(deviceVcnf(36)), 0x8000 | 0x2000 | 0x4000 | 350);
    EXPECT_EQ(f->GE_VCNF_RPM_SHIFT_LIGHT->Text(), "7000");

    // The older form holds the RPM itself and no flags.
    storeVcnf(36, 5000);
    mainTicks(2);
    // 5000 has its top bit clear, so it is read as plain RPM and not multiplied by 20.
    EXPECT_EQ(f->SS_VCNF_RPM_SHIFT_LIGHT->Value(), 5000);
    EXPECT_EQ(f->CG_vumeterSingle->ItemIndex(), 0);
    closeExtra(f);
}

TEST_F(AdditionalSettings, TheStarterShowsWholeSecondsAndStoresThem)
{
    Extra* f = openExtra();
    ASSERT_NE(f, nullptr);
    ASSERT_FALSE(f->StarterSequences.empty()) << "the simulated unit offers a starter output";
    cranking_config_t c{};
    main->Config->GetCrankingConfig(&c);
    // Stored counted from 1 again, with 0 for no output; the last output on offer is used.
    c.crank_output = uint8_t(f->StarterSequences.back().first + 1);
    // The speed limit is kept in tens of RPM and the time limit in tenths of a second: 45 shows as
    // 450, and 55 as 5, the half second dropped.
    c.cranking_rpm_limit = 45;
    c.cranking_time_limit = 55;
    // Written through the program's configuration and not through the form, which is why the form
    // has to be opened anew below.
    main->Config->SetCrankingConfig(&c);
    ASSERT_TRUE(settle());
    // A record outside slot 12 asks no refresh: the next activation shows it.
    closeExtra(f);
    f = openExtra();
    EXPECT_TRUE(f->SS_cranking_time_limit->Enabled());
    EXPECT_EQ(f->SS_cranking_time_limit->Value(), 5);
    EXPECT_EQ(f->SE_cranking_rpm_limit->Value(), 450);

    f->SS_cranking_time_limit->SetValue(7);
    f->SE_cranking_rpm_limit->SetValue(1234);
    ASSERT_TRUE(settle());
    // 7 seconds go out as 70 tenths; 1234 RPM goes out as 123, its last digit lost.
    EXPECT_EQ(deviceCranking().cranking_time_limit, 70);
    EXPECT_EQ(deviceCranking().cranking_rpm_limit, 123);

    f->CB_crank_output->SetItemIndex(0);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceCranking().crank_output, 0);
    // Without an output there is nothing for the limit to act on, so its box is disabled.
    EXPECT_FALSE(f->SE_cranking_rpm_limit->Enabled());
    closeExtra(f);
}

TEST_F(AdditionalSettings, CancelRevertsEveryEditOfTheActivation)
{
    // Read before the form opens, as the value that Cancel has to bring back.
    const int16_t probe = deviceVcnf(17);
    Extra* f = openExtra();
    ASSERT_NE(f, nullptr);
    // Picks 13, or 14 if 13 is already stored, so that the edit is a real change whatever the unit
    // started with.
    f->SGTipoSonda1->SetItemIndex(probe == 13 ? 14 : 13);
    f->CB_TPS->SetItemIndex(2);
    // The edits are let through to the unit first: Cancel then has to send the old values again,
    // not just drop edits still waiting.
    ASSERT_TRUE(settle());
    EXPECT_NE(deviceVcnf(17), probe);
    f->SBCancelar->Click();
    EXPECT_FALSE(f->isVisible());
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceVcnf(17), probe);
    // The throttle word is compared with the baseline the simulated world started from.
    EXPECT_EQ(deviceVcnf(4), world->baseline.vcnf[4]);
}

// The sensor forms live in another library: the buttons find them by their globals.
TEST_F(AdditionalSettings, TheButtonsOpenTheSensorFormsByTheirGlobals)
{
    struct Case {
        ui::Button* Extra::*button;
        const char* global;
        bool modal;
    };
    const Case cases[] = {
        {&Extra::SB_customMap, "FConfiguracionSensorMAP", false},
        {&Extra::SB_TSTG, "FConfiguracionSensorTemperaturaG", false},
        {&Extra::SB_TSTA, "FConfiguracionSensorTemperaturaA", false},
        {&Extra::SB_TPS_CALIBRATION, "FConfiguracionTPS", true},
    };
    // The four words select the custom MAP and temperature sensors and an analog throttle input,
    // the settings under which the buttons are available. They are stored first so that the form
    // shows them when it opens.
    storeVcnf(0, int16_t(0x8000));
    storeVcnf(1, 125);
    storeVcnf(2, 125);
    storeVcnf(4, 0x3C10);
    Extra* f = openExtra();
    ASSERT_NE(f, nullptr);
    // Each activation starts with the MAP range locked, so it is unlocked before the MAP button is
    // tried.
    unlockMapRange(f);
    for (const Case& c : cases) {
        ui::Button* b = f->*c.button;
        ASSERT_TRUE(b->Enabled()) << c.global;
        // If the sensor form isn't there, the button is first pressed with nothing to open, and
        // then a plain form is registered under the same global name. The factory holds its own
        // copy of the name.
        if (!formInstance(c.global)) {
            b->Click(); // nothing to open: nothing happens
            registerFormFactory(c.global, [name = QString(c.global)] { return new ui::Form(name); }, nullptr);
            createRegisteredForms();
        }
        ui::Form* target = formInstance(c.global);
        ASSERT_NE(target, nullptr) << c.global;
        int shownModal = -1;
        // A modal form holds up Click() until it closes, so the closing is queued beforehand and
        // runs while the form is open.
        if (c.modal)
            QTimer::singleShot(0, target, [target, &shownModal] {
                // Noted before Close(), while the form is still showing. The initial -1 would
                // remain if this had not run, so the 1 expected below proves both that it ran and
                // that the form was modal.
                shownModal = target->IsModal() ? 1 : 0;
                target->Close();
            });
        b->Click();
        if (c.modal) {
            EXPECT_EQ(shownModal, 1) << c.global;
        } else {
            EXPECT_TRUE(target->isVisible()) << c.global;
            EXPECT_FALSE(target->IsModal()) << c.global;
        }
        // Hidden so that it isn't left open over the next case or after the test.
        target->hide();
    }
    closeExtra(f);
}

} // namespace
