// The launch form: the launch limiter's interlocks and gradual limit, the launch input
// that governs all three groups, the clutch list, and the per-gear traction group with
// its ramp. What it shows and stores runs in the light world; what reaches the devices,
// against the simulated ones.
#include <array>
#include <cstring>

#include <QApplication>
#include <QTabBar>
#include <QTest>

#include "tests/common/FormFixture.h"
#include "tests/forms/common/LightWorld.h"
#include "components/GEdit.h"
#include "components/GGraficoXYBMP.h"
#include "config/Crc.h"
#include "config/Image.h"
#include "config/Outputchannels.h"
#include "forms/strategies/Uconfiguracioncontroles.h"

namespace {

using TF = TFConfiguracionControles;

// The helpers set up the stored records before the form opens and read them back after an edit,
// through the image() that each world supplies, so the same test code runs in both. The device
// readers at the end instead gather bytes from the simulated device. They are members of a
// template and so are compiled only where a test calls them, which here is in Controles tests.
template <class World>
class ControlesWorld : public BothWorlds<World> {
protected:
    using BothWorlds<World>::image;

    TF* openForm() { return this->openShown("MenuItem3", FConfiguracionControles); }
    // Reads the record first and replaces seven fields, so whatever else it holds survives. Both
    // speeds are in steps of 10 rpm: a limit of 400 shows as "4000".
    void storeLaunch(int input, int limit, int cut, int mode = 0, int advance = 0, int fuel = 0, int power = 0)
    {
        launch_config_t l{};
        image().GetLaunchControl(&l);
        l.inputControl = uint16_t(input);
        l.rpmLimit = int16_t(limit);
        l.rpmCut = int16_t(cut);
        l.advanceMode = uint16_t(mode);
        l.advanceLimit = int8_t(advance);
        l.fuelCompensation = int8_t(fuel);
        l.powerReduction = uint8_t(power);
        image().SetLaunchControl(&l);
    }
    launch_config_t launch()
    {
        launch_config_t l{};
        image().GetLaunchControl(&l);
        return l;
    }
    // The value is in whole rpm, unlike the launch speeds, which are in tens. The record is read
    // before it is written because it also holds the burnout form's limit.
    void storeGradual(int value)
    {
        rpm_gradual_intervention_config_t r{};
        image().GetRpmGradualIntervention(&r);
        r.launchControlRPMGradualInterventionLimit = uint16_t(value);
        image().SetRpmGradualIntervention(&r);
    }
    int gradual()
    {
        rpm_gradual_intervention_config_t r{};
        image().GetRpmGradualIntervention(&r);
        return r.launchControlRPMGradualInterventionLimit;
    }
    void storeTopGear(int top)
    {
        // The top gear takes bits 14-15, and the mask keeps the low 14 bits, which hold first-gear
        // traction values. The code is not the list's item: a stored 2 shows as item 3 and a
        // stored 3 as item 0. It must lie in 0-3.
        image().SetVcnf2(15, int16_t((uint16_t(imageVcnf2[15]) & 0x3FFF) | (top << 14)));
    }
    // Start and end are in tens of rpm and the wait in 0.02 s. The unit of accel depends on the
    // gear: 0.01 s for gear 0 and 0.02 s for the others, so 100 means 1 s or 2 s.
    void storeTiming(int gear, int start, int end, int wait, int accel)
    {
        traction_timing_config_t t{};
        image().GetTractionTiming(gear, &t);
        t.rpmStart = unsigned(start);
        t.rpmEnd = unsigned(end);
        t.startingTime = uint8_t(wait);
        t.accelerationTime = unsigned(accel);
        image().SetTractionTiming(gear, &t);
    }
    static QString text(TspSkinGEdit* d) { return d->Text(); }
    // Clicks the middle of the tab as a user would, then checks that the form took the gear. A
    // failed ASSERT_EQ returns from this helper only; the calling test goes on.
    static void clickTab(TF* f, int gear)
    {
        QTabBar* tabs = f->TC_GRAFICAS->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(gear).center());
        ASSERT_EQ(f->selectedGear, gear);
    }
    // The device's bytes of one gear's timing entry (gear 0 from its words) and correction entry.
    std::array<uint8_t, 5> deviceTiming(int gear)
    {
        std::array<uint8_t, 5> b{};
        if (gear == 0) {
            // First gear lives in words, not in the map block. Taking each word's low byte first
            // gives the same byte order as the other gears' entries, so one set of offsets serves
            // all five.
            const uint16_t w12 = uint16_t(this->deviceVcnf2(12)), w13 = uint16_t(this->deviceVcnf2(13));
            // The fifth byte, the wait, is bits 6-11 of word 15, which it shares with the power
            // reduction, the advance mode and the top gear.
            b = {uint8_t(w12), uint8_t(w12 >> 8), uint8_t(w13), uint8_t(w13 >> 8),
                 uint8_t((uint16_t(this->deviceVcnf2(15)) >> 6) & 0x3F)};
        } else {
            for (int i = 0; i < 5; ++i) {
                // Gears 1-4 have entries 8 bytes apart, laid over rows of 16 from row 14 on. Gear
                // 3, byte 1 is offset 17, so row 15, column 1.
                const int at = 8 * (gear - 1) + i;
                b[size_t(i)] = this->deviceMapCell(5, 14 + at / 16, at % 16);
            }
        }
        return b;
    }
    std::array<uint8_t, 4> deviceCorrection(int gear)
    {
        std::array<uint8_t, 4> b{};
        // Here gear 0 has an entry of its own, so nothing is subtracted from the gear. Gear 3,
        // byte 2 is offset 26: row 10, column 10.
        for (int i = 0; i < 4; ++i)
            b[size_t(i)] = this->deviceMapCell(12, 9 + (8 * gear + i) / 16, (8 * gear + i) % 16);
        return b;
    }
};

using Controles = ControlesWorld<FormFixture>;
using ControlesLogic = ControlesWorld<LightFixture>;

TEST_F(Controles, ALaunchEditReachesTheDeviceWithItsCheckByte)
{
    storeLaunch(2, 400, 600, 0, 10, 4, 30);
    storeTopGear(1);
    storeTiming(0, 300, 600, 25, 100);
    // The prepared values are let through to the device before the form opens, so that what is
    // read there later comes from the edits.
    ASSERT_TRUE(settle());
    TF* f = openForm();
    // The list has its own numbering: a stored input of 2 is item 1.
    EXPECT_EQ(f->CB_LAUNCH_inputControl->ItemIndex(), 1);
    EXPECT_EQ(text(f->GE_LAUNCH_rpmLimit), "4000");
    EXPECT_EQ(text(f->GE_LAUNCH_rpmCut), "6000");
    EXPECT_EQ(f->SS_LAUNCH_powerReduction->Value(), 30);

    f->SS_LAUNCH_rpmLimit->SetValue(450);
    f->SS_LAUNCH_powerReduction->SetValue(50);
    ASSERT_TRUE(settle());
    uint8_t bytes[8];
    // The launch record is split over two tables: three words in a row and a fourth far from them.
    // Together they make the eight bytes that the check byte covers, so an edit to one word also
    // changes the last.
    const uint16_t words[4] = {uint16_t(deviceVcnf2(20)), uint16_t(deviceVcnf2(21)), uint16_t(deviceVcnf2(22)),
                               uint16_t(deviceVcnf(37))};
    for (int i = 0; i < 4; ++i) {
        bytes[2 * i] = uint8_t(words[i]);
        bytes[2 * i + 1] = uint8_t(words[i] >> 8);
    }
    // The limit is the upper 12 bits of word 20; the low four belong to something else and are
    // shifted out.
    EXPECT_EQ(words[0] >> 4, 450);
    EXPECT_EQ(bytes[6], 50);
    // The check byte is the high byte of the fourth word and is computed over the seven bytes
    // before it, the new power reduction included.
    EXPECT_EQ(bytes[7], crc8J1850(bytes, 7));
    EXPECT_EQ(text(f->GE_LAUNCH_rpmLimit), "4500");
    screenshot(*f, "configuracioncontroles");
}

TEST_F(ControlesLogic, ActivationAndCutKeepTwentyStepsApart)
{
    struct Case {
        bool moveLimit;
        int position, limit, cut;     // stored before
        int wantLimit, wantCut;       // stored after
        int limitSlider, cutSlider;   // where the sliders stand
    };
    // The moved slider wins and pushes the other to 20 steps (200 rpm) away, but only when they
    // are closer than that. A limit of 1180 takes the cut from 1100 to 1200; a cut of 700 takes
    // the limit from 690 to 680; a limit of 300 leaves a cut of 900 alone.
    const Case cases[] = {
        {true, 1180, 500, 1100, 1180, 1200, 1180, 1200},
        {false, 70, 100, 600, 50, 70, 50, 70},
        // The other would pass its slider's end (50-1200): refused, both as stored.
        {true, 1200, 500, 1100, 500, 1100, 500, 1100},
        {false, 50, 100, 600, 100, 600, 100, 600},
        {true, 300, 200, 900, 300, 900, 300, 900},
        {false, 700, 690, 900, 680, 700, 680, 700},
    };
    for (const Case& c : cases) {
        storeLaunch(2, c.limit, c.cut);
        TF* f = openForm();
        (c.moveLimit ? f->SS_LAUNCH_rpmLimit : f->SS_LAUNCH_rpmCut)->SetValue(c.position);
        // Read before the cancel below, which would take the edit back.
        const launch_config_t l = launch();
        EXPECT_EQ(l.rpmLimit, c.wantLimit) << c.position;
        EXPECT_EQ(l.rpmCut, c.wantCut) << c.position;
        // Sliders and boxes are checked apart from the record: after a refused move the record is
        // right without any work, but the slider has to be put back.
        EXPECT_EQ(f->SS_LAUNCH_rpmLimit->Value(), c.limitSlider);
        EXPECT_EQ(f->SS_LAUNCH_rpmCut->Value(), c.cutSlider);
        EXPECT_EQ(text(f->GE_LAUNCH_rpmCut), QString::number(c.wantCut * 10));
        EXPECT_EQ(text(f->GE_LAUNCH_rpmLimit), QString::number(c.wantLimit * 10));
        // Closes the form so that the next case opens it afresh on its own stored speeds.
        f->SBCancelarClick(nullptr);
    }
}

TEST_F(Controles, GradualLimitIsHeldWithinActivationAndCut)
{
    struct Case {
        int stored, shown, after;
    };
    // The bounds come from the launch record in tens of rpm, 400 and 600, and the gradual limit is
    // in whole rpm, so it must lie in 4000-6000. The midpoint shown for an unset limit is (4000 +
    // 6000) / 2.
    const Case cases[] = {
        {0, 5000, 0},       // not set: the midpoint, nothing stored
        {3000, 4000, 4000}, // below the activation speed: raised and written
        {9000, 6000, 6000}, // above the cut: lowered and written
        {4500, 4500, 4500},
    };
    for (const Case& c : cases) {
        storeLaunch(2, 400, 600);
        storeGradual(c.stored);
        TF* f = openForm();
        EXPECT_EQ(f->SS_launchControlRPMGradualInterventionLimit->Value(), c.shown) << c.stored;
        EXPECT_EQ(text(f->GE_launchControlRPMGradualInterventionLimit), QString::number(c.shown));
        // No control has been touched yet, so a changed value can only have been written by the
        // load.
        EXPECT_EQ(gradual(), c.after) << c.stored;
        f->SBAceptarClick(nullptr);
    }
    // The slider's own move writes the record and keeps the burnout form's bytes.
    rpm_gradual_intervention_config_t r{};
    main->Config->GetRpmGradualIntervention(&r);
    // A value the launch form does not show. It shares the record with the launch limit, so it
    // would be lost if the form wrote the record without reading it first.
    r.burnoutControlRPMGradualInterventionLimit = 7000;
    main->Config->SetRpmGradualIntervention(&r);
    TF* f = openForm();
    f->SS_launchControlRPMGradualInterventionLimit->SetValue(5200);
    ASSERT_TRUE(settle());
    main->Config->GetRpmGradualIntervention(&r);
    EXPECT_EQ(r.launchControlRPMGradualInterventionLimit, 5200);
    EXPECT_EQ(r.burnoutControlRPMGradualInterventionLimit, 7000);
}

TEST_F(ControlesLogic, AnyStoredInputShowsTheSensorAndChoosingItStoresTwo)
{
    // Every input other than 0 is shown as the one sensor item. The load must leave the code as it
    // was found: a stored 15 stays 15 until the user chooses.
    for (int stored : {1, 2, 3, 9, 15}) {
        storeLaunch(stored, 400, 600);
        TF* f = openForm();
        EXPECT_EQ(f->CB_LAUNCH_inputControl->ItemIndex(), 1) << stored;
        EXPECT_TRUE(f->RG_topGear->Enabled());
        EXPECT_EQ(launch().inputControl, stored);
        f->SBAceptarClick(nullptr);
    }
    TF* f = openForm();
    f->CB_LAUNCH_inputControl->SetItemIndex(0);
    EXPECT_EQ(launch().inputControl, 0);
    // All three groups follow at once; the stored speeds stay.
    EXPECT_FALSE(f->SS_LAUNCH_rpmLimit->Enabled());
    // A blanked box holds a single space, not an empty text, so the comparison has to be with " ".
    EXPECT_EQ(text(f->GE_LAUNCH_rpmLimit), " ");
    EXPECT_FALSE(f->RG_topGear->Enabled());
    // No item is selected while the group is off, although a top gear is still stored.
    EXPECT_EQ(f->RG_topGear->ItemIndex(), -1);
    EXPECT_FALSE(f->CB_AFTERLAUNCHCONTROL_output->Enabled());
    EXPECT_EQ(launch().rpmLimit, 400);
    f->CB_LAUNCH_inputControl->SetItemIndex(1);
    // The last code stored by the loop was 15. Choosing the sensor does not bring it back but
    // stores 2.
    EXPECT_EQ(launch().inputControl, 2);
    EXPECT_EQ(text(f->GE_LAUNCH_rpmLimit), "4000");
}

// The top gear and the clutch timers at rest while their group is off: the form's load,
// the bindings' load and a refused edit that reloads the form all show the same.
TEST_F(ControlesLogic, RestingControlsShowTheSameWhicheverLoadRan)
{
    // The expected looks follow two conditions: the launch input alone governs the top gear, while
    // the timers need the input and a clutch output as well. When they are off the time-off slider
    // rests at 1, though 50 is stored in all three cases.
    struct Case {
        const char* name;
        int input;
        int clutchWord; // VCNF2 44: output in bits 0-4, time off in 5-15
        int topItem;
        bool topEnabled;
        int timerOff;
        bool timersEnabled;
        const char* timerOffShown;
    } const cases[] = {
        {"launch off, an output stored", 0, 50 << 5 | 28, -1, false, 1, false, " "},
        {"launch on, no output", 2, 50 << 5, 0, true, 1, false, " "},
        {"launch on, an output", 2, 50 << 5 | 28, 0, true, 50, true, "0.50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeLaunch(c.input, 400, 600);
        // Code 3 is item 0 when the group is on, so it can be told from the -1 of a group that is
        // off.
        storeTopGear(3);
        config->SetVcnf2(44, int16_t(c.clutchWord));
        TF* f = openForm();
        // Holds f and c by reference, so it shows the state at the time of each call and must be
        // called while this case's form is open.
        auto expectShown = [&](const char* view) {
            EXPECT_EQ(f->RG_topGear->ItemIndex(), c.topItem) << view;
            EXPECT_EQ(f->RG_topGear->Enabled(), c.topEnabled) << view;
            EXPECT_EQ(f->SS_AFTERLAUNCHCONTROL_timerOff0->Value(), c.timerOff) << view;
            EXPECT_EQ(f->SS_AFTERLAUNCHCONTROL_timerOff0->Enabled(), c.timersEnabled) << view;
            EXPECT_EQ(f->SS_AFTERLAUNCHCONTROL_timerOn0->Enabled(), c.timersEnabled) << view;
            EXPECT_EQ(text(f->GE_AFTERLAUNCHCONTROL_timerOff0), c.timerOffShown) << view;
        };
        expectShown("the form's load");
        // Runs this load alone on the open form. If its idea of a resting control differed from
        // the form's own load, the two checks around it would disagree.
        f->LoadBindings();
        expectShown("the bindings' load");
        // The key is picked so that it would really change the choice: Down leaves item 0 and Up
        // leaves item 1. A key that moved nothing would cause no edit to refuse.
        ASSERT_TRUE(keyWhileRefused(f, f->CB_LAUNCH_inputControl, c.input == 0 ? Qt::Key_Down : Qt::Key_Up));
        expectShown("a refused edit");
        EXPECT_EQ(launch().inputControl, c.input) << "nothing written";
        EXPECT_EQ(config->GetVcnf2(44), c.clutchWord) << "nothing written";
        f->SBCancelarClick(nullptr);
    }
}

TEST_F(ControlesLogic, AdvanceModeSetsTheSliderRangeAndNingunoBlanksIt)
{
    struct Case {
        int mode, stored, min, max, position;
        QString shown;
        bool enabled;
    };
    // The stored advance is in halves, so -20 shows as "-10.0". The mode sets which signs the
    // slider allows: both for 0, none above zero for 1, none below zero for 2. Mode 3 turns the
    // slider off.
    const Case cases[] = {
        {0, -20, -80, 100, -20, "-10.0", true},
        {1, 20, -80, 0, 0, "10.0", true}, // shown as stored, the slider at its end
        {2, -10, 0, 100, 0, "-5.0", true},
        {3, 20, 0, 0, 0, " ", false},
    };
    for (const Case& c : cases) {
        storeLaunch(2, 400, 600, c.mode, c.stored);
        TF* f = openForm();
        EXPECT_EQ(f->RG_LAUNCH_advanceMode->ItemIndex(), c.mode);
        EXPECT_EQ(f->SS_LAUNCH_advanceLimit->Enabled(), c.enabled) << c.mode;
        // The last case has no range to compare; its zeros in the table only fill the columns.
        if (c.enabled) {
            EXPECT_EQ(f->SS_LAUNCH_advanceLimit->MinValue(), c.min);
            EXPECT_EQ(f->SS_LAUNCH_advanceLimit->MaxValue(), c.max);
            EXPECT_EQ(f->SS_LAUNCH_advanceLimit->Value(), c.position) << c.mode;
        }
        EXPECT_EQ(text(f->GE_LAUNCH_advanceLimit), c.shown) << c.mode;
        // Setting a range moves the slider to its end when the stored value lies outside, as with
        // 20 in mode 1. That move must not be taken for an edit and written as 0.
        EXPECT_EQ(launch().advanceLimit, c.stored) << "a load writes nothing";
        f->SBAceptarClick(nullptr);
    }
}

TEST_F(Controles, ClutchListOffersThePanelOutputsAndStoresTheChoice)
{
    storeLaunch(2, 400, 600);
    // Stores no output in bits 0-4 and a time off of 50 above them, so the later choice can be
    // seen to keep the time.
    main->Config->SetVcnf2(44, int16_t(50 << 5));
    TF* f = openForm();
    QStringList expected{"Sin Usar"};
    // The expected list is built from the same channel table that describes the outputs, so the
    // comparison holds whether or not the model has them.
    for (int i : {26, 27})
        if (outputChannels[i].available)
            expected << QString::fromStdString(outputChannels[i].shortName);
    QStringList items;
    for (int i = 0; i < f->CB_AFTERLAUNCHCONTROL_output->Count(); ++i)
        items << f->CB_AFTERLAUNCHCONTROL_output->itemText(i);
    EXPECT_EQ(items, expected);
    EXPECT_FALSE(f->SS_AFTERLAUNCHCONTROL_timerOff0->Enabled()) << "no output stored";
    // The checks above hold for any model; those below need both outputs, because they choose item
    // 2.
    if (expected.size() < 3)
        GTEST_SKIP() << "the simulated model lacks the panel outputs";
    EXPECT_EQ(expected, (QStringList{"Sin Usar", "P-8 Ac.12V", "P-6 Ac.12V"}));
    f->CB_AFTERLAUNCHCONTROL_output->SetItemIndex(2);
    ASSERT_TRUE(settle());
    // The stored code is the channel's index plus one: item 2 is channel 27, stored as 28. The
    // time off in the upper 11 bits must come through the write unchanged.
    EXPECT_EQ(deviceVcnf2(44) & 0x1F, 28);
    EXPECT_EQ(uint16_t(deviceVcnf2(44)) >> 5, 50);
    EXPECT_TRUE(f->SS_AFTERLAUNCHCONTROL_timerOff0->Enabled());
    EXPECT_EQ(text(f->GE_AFTERLAUNCHCONTROL_timerOff0), "0.50");
    f->SS_AFTERLAUNCHCONTROL_timerOn0->SetValue(2000);
    // The time on is the low 11 bits of word 45, in 0.01 s. The field can hold up to 2047, so 2000
    // fits, and it shows as "20.00".
    EXPECT_EQ(imageVcnf2[45] & 0x7FF, 2000);
    EXPECT_EQ(text(f->GE_AFTERLAUNCHCONTROL_timerOn0), "20.00");
    f->CB_AFTERLAUNCHCONTROL_output->SetItemIndex(0);
    EXPECT_EQ(imageVcnf2[44] & 0x1F, 0);
}

// Calls the ramp function directly, with no form or stored record. Its three points are the start
// of the wait, its end, and the end of the rise.
TEST(TractionRamp, StartsAtATenthAndEndsAfterTheWait)
{
    struct Case {
        int gear, accel;
        double x2;
    };
    // The last time is 0.1 + 25 x 0.02 + the acceleration time. For gear 0 that is 0.6 + 100 x
    // 0.01 = 1.6, for gear 1 it is 0.6 + 100 x 0.02 = 2.6, and for gear 4 with a single step it is
    // 0.62.
    const Case cases[] = {{0, 100, 1.6}, {1, 100, 2.6}, {4, 1, 0.62}, {0, 250, 3.1}};
    for (const Case& c : cases) {
        traction_timing_config_t t{};
        t.rpmStart = 300;
        t.rpmEnd = 600;
        t.startingTime = 25;
        t.accelerationTime = unsigned(c.accel);
        TPunto p[3];
        controles::tractionRamp(c.gear, t, p);
        EXPECT_DOUBLE_EQ(p[0].x, 0.1);
        EXPECT_DOUBLE_EQ(p[0].y, 3000);
        EXPECT_DOUBLE_EQ(p[1].x, 0.6);
        EXPECT_DOUBLE_EQ(p[1].y, 3000);
        // The sum of decimal fractions is not exact in binary, hence the small tolerance.
        EXPECT_NEAR(p[2].x, c.x2, 1e-9) << c.gear << " " << c.accel;
        EXPECT_DOUBLE_EQ(p[2].y, 6000);
        // Even the shortest rise used here ends after the wait, so the ramp never becomes a
        // vertical line.
        EXPECT_GT(p[2].x, p[1].x);
    }
}

TEST_F(ControlesLogic, TractionTabsFollowTheGearChoice)
{
    storeLaunch(2, 400, 600);
    storeTopGear(2);
    TF* f = openForm();
    // Stored code 2 is item 3, the choice that offers all five gears.
    EXPECT_EQ(f->RG_topGear->ItemIndex(), 3);
    EXPECT_EQ(f->TC_GRAFICAS->Tabs().size(), 5);
    f->TC_GRAFICAS->SetTabIndex(3);
    EXPECT_EQ(f->selectedGear, 3);
    f->RG_topGear->SetItemIndex(1); // "Solo Primera"
    EXPECT_EQ(f->TC_GRAFICAS->Tabs(), QStringList{"Primera"});
    // Gear 3 was selected and its tab has gone. The selection has to fall back to 0, or later
    // edits would go to a gear that is not on show.
    EXPECT_EQ(f->selectedGear, 0);
    f->RG_topGear->SetItemIndex(3);
    EXPECT_EQ(f->TC_GRAFICAS->Tabs().size(), 5);
    // Getting the five tabs back does not bring back the earlier choice of gear 3.
    EXPECT_EQ(f->TC_GRAFICAS->TabIndex(), 0);
    f->TC_GRAFICAS->SetTabIndex(3);
    // The launch input off leaves one tab; the gear's values stay stored.
    storeTiming(3, 300, 600, 25, 100);
    f->CB_LAUNCH_inputControl->SetItemIndex(0);
    EXPECT_EQ(f->TC_GRAFICAS->Tabs(), QStringList{"Primera"});
    EXPECT_EQ(f->TC_GRAFICAS->TabIndex(), 0);
    EXPECT_FALSE(f->SS_TRACTION_rpmStart->Enabled());
    // The chart is emptied too, not just the sliders turned off.
    EXPECT_EQ(f->GC_TRACTION->Serie00->CantidadPuntos, 0);
    traction_timing_config_t t{};
    // Read straight from the record of gear 3, whose tab no longer exists.
    config->GetTractionTiming(3, &t);
    EXPECT_EQ(t.rpmStart, 300u);
    // "Deshabilitado" sets only bits 14-15 of word 15.
    f->CB_LAUNCH_inputControl->SetItemIndex(1);
    // Taken just before the choice, since these 14 bits hold first gear's wait, power reduction
    // and advance mode and must stay as they are.
    const uint16_t low = uint16_t(imageVcnf2[15]) & 0x3FFF;
    f->RG_topGear->SetItemIndex(0);
    EXPECT_EQ(uint16_t(imageVcnf2[15]) >> 14, 3);
    EXPECT_EQ(uint16_t(imageVcnf2[15]) & 0x3FFF, low);
    // The launch input is on again here, so it is the top gear choice alone that turns the
    // traction group off.
    EXPECT_FALSE(f->SS_TRACTION_boostReduction->Enabled());
    EXPECT_EQ(text(f->GE_TRACTION_boostReduction), " ");
}

TEST_F(ControlesLogic, TractionSlidersShowTheGearAndItsRamp)
{
    storeLaunch(2, 400, 600);
    storeTopGear(1);
    // The RPM range is set before the form opens because it decides where the speed sliders and
    // the chart's vertical axis end.
    config->SetVcnf(23, 2);
    storeTiming(0, 300, 600, 25, 100);
    // Gear 1 gets a longer rise than gear 0, so that the two tabs need different time axes.
    storeTiming(1, 300, 600, 25, 250);
    TF* f = openForm();
    // The form shows the tab chosen at its last showing.
    clickTab(f, 0);
    const TGSerie& s = *f->GC_TRACTION->Serie00;
    ASSERT_EQ(s.CantidadPuntos, 3);
    // 0.1 + 25 x 0.02 + 100 x 0.01 = 1.6 s, well inside an axis of 4 s.
    EXPECT_NEAR(f->tractionCurve[2].x, 1.6, 1e-9);
    EXPECT_DOUBLE_EQ(f->GC_TRACTION->EjeXFin, 4.0);
    EXPECT_EQ(f->GC_TRACTION->EjeXDivisiones, 8) << "half seconds";
    EXPECT_EQ(text(f->GE_TRACTION_accelerationTime), "1.00");
    screenshot(*f, "traction_gear0");
    clickTab(f, 1);
    // With 250 steps of 0.02 s the rise takes 5 s and ends at 5.6, past the 4 s axis, so the axis
    // grows to 6 s and its divisions become whole seconds.
    EXPECT_DOUBLE_EQ(f->GC_TRACTION->EjeXFin, 6.0);
    EXPECT_EQ(f->GC_TRACTION->EjeXDivisiones, 6);
    EXPECT_EQ(text(f->GE_TRACTION_accelerationTime), "5.00");
    EXPECT_NEAR(f->tractionCurve[2].x, 5.6, 1e-9);

    // RPM range 0: the sliders end at 320 while the display shows the stored 5000.
    storeTiming(1, 500, 700, 25, 100);
    config->SetVcnf(23, 0);
    // The record and the range were changed behind the open form, so it has to load again before
    // its controls can show them.
    f->LoadControls();
    EXPECT_EQ(f->SS_TRACTION_rpmStart->MaxValue(), 320);
    EXPECT_EQ(f->SS_TRACTION_rpmStart->Value(), 320);
    EXPECT_EQ(text(f->GE_TRACTION_rpmStart), "5000");
    EXPECT_DOUBLE_EQ(f->GC_TRACTION->Serie00->EjeYFin, 3200.0);

    // The start pushes the end 50 steps up, as far as the end's slider reaches (1200).
    config->SetVcnf(23, 5);
    f->LoadControls();
    f->SS_TRACTION_rpmStart->SetValue(1150);
    traction_timing_config_t t{};
    config->GetTractionTiming(1, &t);
    // The end was 700, below the new start, and becomes 1150 + 50 = 1200, exactly the last
    // position its slider has.
    EXPECT_EQ(t.rpmEnd, 1200u);
    EXPECT_EQ(f->SS_TRACTION_rpmEnd->Value(), 1200);
    EXPECT_EQ(text(f->GE_TRACTION_rpmEnd), "12000");
    // A start of 1200 would need an end of 1250, which the slider cannot reach. The whole edit is
    // refused, and the slider goes back to the stored 1150.
    f->SS_TRACTION_rpmStart->SetValue(1200);
    config->GetTractionTiming(1, &t);
    EXPECT_EQ(t.rpmStart, 1150u) << "refused";
    EXPECT_EQ(f->SS_TRACTION_rpmStart->Value(), 1150);
}

TEST_F(Controles, AFirstGearCorrectionReachesItsBlockAndTheMirrorWords)
{
    storeLaunch(2, 400, 600);
    storeTopGear(0);
    TF* f = openForm();
    // The mode is chosen first because the advance slider's range and state depend on it.
    f->RG_TRACTION_advanceMode->SetItemIndex(0);
    f->SS_TRACTION_advanceLimit->SetValue(-30);
    f->SS_TRACTION_fuelCompensation->SetValue(15);
    f->SS_TRACTION_powerReduction->SetValue(20);
    f->SS_TRACTION_boostReduction->SetValue(40);
    ASSERT_TRUE(settle());
    // The correction block fills three rows of 16 bytes: the gears' entries come first, and the
    // last byte checks the 47 before it.
    uint8_t block[48];
    for (int i = 0; i < 48; ++i)
        block[i] = deviceMapCell(12, 9 + i / 16, i % 16);
    EXPECT_EQ(int8_t(block[0]), -30);
    EXPECT_EQ(block[1], 15);
    // One byte holds two fields: the power reduction in the low six bits and the advance mode in
    // the top two.
    EXPECT_EQ(block[2] & 0x3F, 20);
    EXPECT_EQ(block[2] >> 6, 0);
    EXPECT_EQ(block[3], 40);
    EXPECT_EQ(block[47], crc8J1850(block, 47));
    // First gear's correction is also kept in words 14 and 15. Word 14 has the advance in its low
    // byte and the fuel in its high byte: -30 is 0xE2 and 15 is 0x0F, so 0x0FE2.
    EXPECT_EQ(uint16_t(deviceVcnf2(14)), uint16_t(uint8_t(-30) | 15 << 8));
    EXPECT_EQ(uint16_t(deviceVcnf2(15)) & 0x3F, 20);
    // The same mode as in the block's third byte, but here in bits 12-13.
    EXPECT_EQ((uint16_t(deviceVcnf2(15)) >> 12) & 3, 0);
    // The power reduction is stored in steps of 2, so 20 shows as "40".
    EXPECT_EQ(text(f->GE_TRACTION_powerReduction), "40");
    EXPECT_EQ(text(f->GE_TRACTION_advanceLimit), "-15.0");
}

TEST_F(Controles, CancelTakesEveryGroupBack)
{
    // Cancel goes back to what the form showed when it opened.
    storeLaunch(2, 400, 600);
    storeTopGear(0);
    // One word from each group edited below: 20 holds the launch limit, and 14 holds first gear's
    // fuel compensation.
    const int16_t before20 = imageVcnf2[20], before14 = imageVcnf2[14];
    TF* f = openForm();
    f->SS_LAUNCH_rpmLimit->SetValue(500);
    f->SS_TRACTION_fuelCompensation->SetValue(50);
    f->SBCancelarClick(nullptr);
    EXPECT_FALSE(f->isVisible());
    // The edits may already have gone out, so the values taken back have to reach the device as
    // well before it is compared.
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceVcnf2(20), before20);
    EXPECT_EQ(deviceVcnf2(14), before14);
}

// Each traction control edits its field in the record of the gear whose tab is chosen,
// bits as the device lays them out, and no other gear's.
TEST_F(Controles, EachTractionControlWritesTheChosenGearOnly)
{
    // The names index the two arrays of controls below, so all three must keep the same order.
    enum Slider { Start, End, Accel, Wait, Fuel, Power, Boost, Advance };
    struct Case {
        int gear;
        Slider slider;
        int position;
        QString shown;
        bool timing; // else the correction entry
        int byte, shift, bits, stored;
    };
    // Byte, shift and bits say where the field lies in the gear's entry. The two speeds are packed
    // as 12 bits each: an end of 500 (0x1F4) puts its 4 in the top half of byte 1 and 0x1F in byte
    // 2. A fuel value of -20 is the byte 0xEC.
    const Case cases[] = {
        {2, Start, 400, "4000", true, 0, 0, 12, 400},
        {3, End, 500, "5000", true, 1, 4, 12, 500},
        {4, Accel, 77, "1.54", true, 3, 0, 8, 77},
        {0, Accel, 77, "0.77", true, 3, 0, 8, 77},
        {1, Wait, 33, "0.66", true, 4, 0, 6, 33},
        {0, Wait, 33, "0.66", true, 4, 0, 6, 33},
        {2, Fuel, -20, "-10.0", false, 1, 0, 8, 0xEC},
        {4, Power, 25, "50", false, 2, 0, 6, 25},
        {3, Boost, 60, "60", false, 3, 0, 8, 60},
        {1, Advance, 30, "15.0", false, 0, 0, 8, 30},
    };
    for (const Case& c : cases) {
        storeLaunch(2, 400, 600);
        storeTopGear(2);
        for (int g = 0; g < 5; ++g)
            storeTiming(g, 300, 600, 25, 100);
        ASSERT_TRUE(settle());
        // Taken anew for each case: the timings are stored again every time, but the corrections
        // edited by earlier cases are still there.
        std::array<uint8_t, 5> timingBefore[5];
        std::array<uint8_t, 4> correctionBefore[5];
        for (int g = 0; g < 5; ++g) {
            timingBefore[g] = deviceTiming(g);
            correctionBefore[g] = deviceCorrection(g);
        }
        TF* f = openForm();
        // The sliders act on the selected gear, so the tab has to be chosen before any of them
        // moves.
        clickTab(f, c.gear);
        ui::Slider* sliders[] = {f->SS_TRACTION_rpmStart,        f->SS_TRACTION_rpmEnd,
                                 f->SS_TRACTION_accelerationTime, f->SS_TRACTION_startingTime,
                                 f->SS_TRACTION_fuelCompensation, f->SS_TRACTION_powerReduction,
                                 f->SS_TRACTION_boostReduction,   f->SS_TRACTION_advanceLimit};
        TspSkinGEdit* displays[] = {f->GE_TRACTION_rpmStart,        f->GE_TRACTION_rpmEnd,
                                    f->GE_TRACTION_accelerationTime, f->GE_TRACTION_startingTime,
                                    f->GE_TRACTION_fuelCompensation, f->GE_TRACTION_powerReduction,
                                    f->GE_TRACTION_boostReduction,   f->GE_TRACTION_advanceLimit};
        // The advance slider can be moved only in a mode that uses it, so the "Fijar" button is
        // clicked first.
        if (c.slider == Advance) {
            QTest::mouseClick(f->RG_TRACTION_advanceMode->button(0), Qt::LeftButton);
            ASSERT_TRUE(f->SS_TRACTION_advanceLimit->Enabled()) << "Fijar";
        }
        sliders[c.slider]->SetValue(c.position);
        EXPECT_EQ(text(displays[c.slider]), c.shown) << c.gear << " " << c.slider;
        ASSERT_TRUE(settle());
        for (int g = 0; g < 5; ++g) {
            const std::array<uint8_t, 5> t = deviceTiming(g);
            const std::array<uint8_t, 4> k = deviceCorrection(g);
            // For the other gears the entries are compared whole, so a stray change to a
            // neighbouring field is caught too.
            if (g != c.gear) {
                EXPECT_EQ(t, timingBefore[g]) << "gear " << g << " after " << c.gear << " " << c.slider;
                EXPECT_EQ(k, correctionBefore[g]) << "gear " << g << " after " << c.gear << " " << c.slider;
                continue;
            }
            // A timing field may run into the next byte, so two are joined, low byte first. Byte 4
            // is the last one read and has none after it. Correction fields each fit in one byte.
            const unsigned word = c.timing ? unsigned(t[size_t(c.byte)] | (c.byte < 4 ? t[size_t(c.byte) + 1] << 8 : 0))
                                           : k[size_t(c.byte)];
            EXPECT_EQ(int((word >> c.shift) & ((1u << c.bits) - 1)), c.stored) << c.gear << " " << c.slider;
        }
        f->SBAceptarClick(nullptr);
    }
}

} // namespace
