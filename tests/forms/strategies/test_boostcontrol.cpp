// The boost control form: the output choice and its seeded defaults, the control-type
// boxes, the duty conversions, the 50-point time curves and the initial-duty table with
// its live cell; what it shows and stores in the light world, what it sends and the live
// cell against the simulated engine unit.

#include <cmath>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "tests/common/FormFixture.h"
#include "tests/forms/common/LightWorld.h"
#include "components/GPlotXY.h"
#include "config/Crc.h"
#include "config/RecordTypes.h"
#include "config/Register.h"
#include "forms/strategies/Uconfiguracionboostcontrol.h"
#include "ui/Grid.h"

namespace {

using Boost = TFConfiguracionBoostControl;

// Helpers shared by the light world and the simulated engine unit, which the two aliases below
// select: BoostLogic checks what the form shows and stores, while BoostForm can also wait for
// settle and read back what the device holds. Store helpers change the image without the form
// noticing, so a test stores first and then opens or reopens.
template <class World>
class BoostWorld : public BothWorlds<World> {
protected:
    using BothWorlds<World>::light;
    using BothWorlds<World>::image;

    Boost* openBoost() { return this->template openFromMenu<Boost>("Boostcontrol1", "FConfiguracionBoostControl"); }
    // Closes and opens again, so the form loads what the image holds now.
    Boost* reopen(Boost* f)
    {
        f->SBAceptar->Click();
        return openBoost();
    }
    // The first output the form offers for pressure control, as its stored number.
    int firstOutput(Boost* f) { return f->pressureOutputChoices.at(0).first + 1; }
    // The stored number is one above the choice's own, because zero in word 40 means no output.
    // The combo has "Sin Usar" at item 0, so this output is its item 2.
    int secondOutput(Boost* f) { return f->pressureOutputChoices.at(1).first + 1; }

    // Boost control on with a control type and run time, stored as a download leaves it.
    Boost* openWith(int type, int runTime = 5)
    {
        // The first opening serves only to learn which output the form offers; the words stored
        // below show up after the reopening.
        Boost* f = openBoost();
        const int out = firstOutput(f);
        // Word 40 keeps the frequency in its low ten bits and the output number from bit 10 up:
        // frequency 100 on output 3 is 100 + 3072 = 3172.
        this->storeVcnf2(40, int16_t(100 | (out << 10)));
        // The type fills the low byte and the launch duty the high one, so a plain type also sets
        // that duty to zero.
        this->storeVcnf2(41, int16_t(type));
        // Low byte the run time in seconds, high byte the minimum throttle, which is therefore
        // zero here.
        this->storeVcnf2(42, int16_t(runTime));
        return reopen(f);
    }
    // Hands out a copy. A test that changes it must give it back with SetBoostControl before the
    // image sees the change.
    boost_config_t record()
    {
        boost_config_t r{};
        image().GetBoostControl(&r);
        return r;
    }
    // The curves lie end to end in map slot 8, 50 bytes each, over rows of 16 cells, so a curve
    // need not start at the start of a row: point 3 of curve 2 is byte 103, row 6, column 7.
    void setCurve(int c, const std::function<uint8_t(int)>& byteAt)
    {
        for (int i = 0; i < 50; ++i) {
            const int k = 50 * c + i;
            this->storeMapCell(8, k / 16, k % 16, byteAt(i));
        }
    }
    // Must use the same packing as setCurve, or the tests would read another point than the one
    // they wrote.
    uint8_t curveByte(int c, int i)
    {
        const int k = 50 * c + i;
        return image().GetMapCell(8, k / 16, k % 16);
    }
    // Gives every byte of the table the same count, half a percent each. An open form goes on
    // showing the old cells until its table is reloaded.
    void setTable(uint8_t all)
    {
        boost_curves_config_t t{};
        std::memset(&t, all, sizeof t);
        image().SetBoostCurves(&t);
        // Only the world with a device waits for the write to get there; in the light world this
        // branch is dropped when the template is instantiated.
        if constexpr (!light) {
            ASSERT_TRUE(this->settle());
        }
    }

    // ---- the plot, in value coordinates
    static QPoint pixel(TGPlotXY* p, double x, double y)
    {
        // The margins are taken from the plot as it stands, so a pixel worked out before the plot
        // is resized or its axes change no longer fits.
        const int L = p->MargenIzquierdoReal, R = p->MargenDerechoReal;
        const int T = p->MargenSuperiorReal, B = p->MargenInferiorReal;
        const double W = p->Width() - L - R, H = p->Height() - T - B;
        // Linear from axis to drawing area: with a left margin of 40, an area 500 wide and an axis
        // from 0 to 10, x = 5 falls on pixel 290. The y term is subtracted because pixel rows grow
        // downwards.
        return QPoint(int(std::lround(L + (x - p->EjeXOrigen) * W / (p->EjeXFin - p->EjeXOrigen))),
                      int(std::lround(T + H - (y - p->EjeYOrigen) * H / (p->EjeYFin - p->EjeYOrigen))));
    }
    // Takes the position from the drawn series and not from the image, so it is in the units the
    // plot shows, percent or bar.
    static QPoint pointPixel(Boost* f, int i)
    {
        const TPunto pt = f->Plot->PlotXYData00->LeerPunto(i);
        return pixel(f->Plot, pt.x, pt.y);
    }
    // Calls the plot's mouse methods directly, move, press and release on one pixel, without
    // sending Qt events. Tests that must prove a real click works use QTest instead.
    static void clickAt(Boost* f, QPoint px)
    {
        f->Plot->MouseMove(0, px.x(), px.y());
        f->Plot->MouseDown(TMouseButton::Left, 0, px.x(), px.y());
        f->Plot->MouseUp(TMouseButton::Left, 0, px.x(), px.y());
    }
    static void clickPoint(Boost* f, int i) { clickAt(f, pointPixel(f, i)); }
    // Lists the selected points in ascending order, so the result compares directly with what
    // range gives.
    static std::vector<int> selection(Boost* f)
    {
        std::vector<int> s;
        for (int i = 0; i < 50; ++i)
            if (f->Seleccionado[size_t(i)])
                s.push_back(i);
        return s;
    }
    // Both ends are included: range(10, 20) holds 11 points, the same as a selection from point 10
    // to point 20.
    static std::vector<int> range(int a, int b)
    {
        std::vector<int> v;
        for (int i = a; i <= b; ++i)
            v.push_back(i);
        return v;
    }
    // Runs the value box's key handler directly, so the box needs no focus.
    static void key(Boost* f, int k)
    {
        int code = k;
        f->SE_PWM->OnKeyDown(f->SE_PWM, code, 0);
    }
};

using BoostForm = BoostWorld<FormFixture>;
using BoostLogic = BoostWorld<LightFixture>;

TEST_F(BoostForm, FirstOutputSeedsDefaultsAndLaterChoicesKeepEverything)
{
    // No output and no frequency at the start. The other words hold odd values so that seeding
    // shows: 41 to 43 must be overwritten on the first choice, while 48 must come through
    // untouched.
    storeVcnf2(40, 0);
    storeVcnf2(41, 0x1234);
    storeVcnf2(42, 0x0A0B);
    storeVcnf2(43, 7);
    storeVcnf2(48, 0x3344);
    Boost* f = openBoost();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->SE_TIME->Enabled());
    EXPECT_FALSE(f->GB_PID->Enabled());
    EXPECT_FALSE(f->TC_GRAFICAS->Enabled());
    const int out = firstOutput(f);

    // Item 0 is "Sin Usar", so item 1 is the first of the offered outputs. Going from no output to
    // one is what triggers the defaults.
    f->CB_BOOSTCONTROL_output1->SetItemIndex(1);
    EXPECT_EQ(main->Config->GetVcnf2(40), int16_t(100 | (out << 10)));
    EXPECT_EQ(main->Config->GetVcnf2(41), 0);
    EXPECT_EQ(main->Config->GetVcnf2(42), 5);
    // The low byte counts hundreds of rpm: 20 is the 2000 that the minimum speed box shows further
    // down.
    EXPECT_EQ(main->Config->GetVcnf2(43), 20 + 110 * 256);
    EXPECT_EQ(main->Config->GetVcnf2(48), 0x3344);
    const boost_config_t r = record();
    EXPECT_EQ(r.pidP, 50);
    EXPECT_EQ(r.pidI, 2);
    EXPECT_EQ(r.pidD, 0);
    // The record holds counts, not what the boxes show: the limit is in tenths of a percent, so
    // 200 is 20 %, and the initial PWM in halves, so 36 is 18 %.
    EXPECT_EQ(r.pidCorrectionLimit, 200);
    EXPECT_EQ(r.initialPwm, 36);
    EXPECT_EQ(r.reliefOutput, 0);
    EXPECT_TRUE(f->SE_TIME->Enabled());
    EXPECT_EQ(f->SE_RPM_MIN->Value(), 2000);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceVcnf2(40), int16_t(100 | (out << 10)));

    // Settings made after the first choice survive another output and "Sin Usar".
    f->SE_TPS_MIN->SetValue(30);
    f->SE_FREQ->SetValue(250);
    // Read after the two edits above, so writing the copy back keeps them. The record is then
    // changed behind the form's back, and the next output choice must leave these values alone.
    boost_config_t changed = record();
    changed.reliefOutput = 3;
    changed.pidP = 700;
    main->Config->SetBoostControl(&changed);
    const int16_t w41 = main->Config->GetVcnf2(41), w42 = main->Config->GetVcnf2(42), w43 = main->Config->GetVcnf2(43);
    const int second = secondOutput(f);
    f->CB_BOOSTCONTROL_output1->SetItemIndex(2);
    // Only the output bits may move; the 250 in the low ten bits is the frequency set above.
    EXPECT_EQ(main->Config->GetVcnf2(40), int16_t(250 | (second << 10)));
    EXPECT_EQ(main->Config->GetVcnf2(42), w42);
    EXPECT_EQ(record().pidP, 700);

    f->CB_BOOSTCONTROL_output1->SetItemIndex(0);
    // Without an output just the upper bits clear. The frequency stays, so the word is 250 and not
    // zero.
    EXPECT_EQ(main->Config->GetVcnf2(40), 250);
    EXPECT_EQ(main->Config->GetVcnf2(41), w41);
    EXPECT_EQ(main->Config->GetVcnf2(42), w42);
    EXPECT_EQ(main->Config->GetVcnf2(43), w43);
    EXPECT_EQ(record().reliefOutput, 3);
    EXPECT_EQ(record().pidP, 700);
    // The boxes grey out although their stored values are all kept.
    EXPECT_FALSE(f->SE_TIME->Enabled());
    EXPECT_FALSE(f->SE_FREQ->Enabled());
    EXPECT_FALSE(f->CB_MODE->Enabled());
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceVcnf2(40), 250);
}

// Off, the groups of settings grey out whole, captions and labels with their boxes;
// an output chosen brings them back.
TEST_F(BoostForm, OffGreysWholeGroupsAndAnOutputBringsThemBack)
{
    storeVcnf2(40, 0);
    Boost* f = openBoost();
    ASSERT_NE(f, nullptr);
    const struct {
        const char* caption;
        ui::GroupBox* group;
    } groups[] = {{"Límites", f->spSkinGroupBox4},
                  {"Con Largador Accionado", f->GB_Largador},
                  {"Calentando Gomas", f->GB_Calentamiento}};
    // The off pass has to come first, as the form was opened with word 40 at zero; the second pass
    // picks an output and expects the same groups enabled.
    for (int on = 0; on < 2; ++on) {
        if (on)
            f->CB_BOOSTCONTROL_output1->SetItemIndex(1);
        for (const auto& g : groups) {
            SCOPED_TRACE(testing::Message() << g.caption << (on ? " on" : " off"));
            EXPECT_EQ(g.group->Caption(), QString::fromUtf8(g.caption));
            EXPECT_EQ(g.group->isEnabled(), bool(on));
            const QList<QLabel*> labels = g.group->findChildren<QLabel*>();
            // Without this a group that lost its labels would pass, since the loop below would
            // have nothing to check.
            EXPECT_FALSE(labels.isEmpty());
            for (QLabel* l : labels)
                EXPECT_EQ(l->isEnabled(), bool(on)) << l->text().toStdString();
        }
    }
    f->CB_BOOSTCONTROL_output1->SetItemIndex(0);
    f->SBCancelar->Click();
    ASSERT_TRUE(settle());
}

TEST_F(BoostLogic, TypeBoxesChangeOnlyTheirHalfOfTheType)
{
    struct Case {
        int stored;
        const char* box;
        int expected;
    };
    // Types 0 and 1 are open loop, 2 and 3 boost pressure, 4 and 5 wastegate pressure; odd ones
    // count time from the gear change. A loop box keeps the odd bit, so 3 becomes 5 with the
    // wastegate box. A timing box gives 0 or 1 whatever the loop was, so 3 becomes 0 with the
    // launch box. Type 7 stays 7.
    const Case cases[] = {
        {3, "CB_BCM_TIME_FROM_LAUNCH", 0},   {2, "CB_BCM_TIME_FROM_GEAR_CHANGE", 1},
        {4, "CB_BCM_TIME_FROM_GEAR_CHANGE", 1}, {1, "CB_BCM_CLOSEDLOOP_MAP", 3},
        {5, "CB_BCM_OPENLOOP", 1},           {0, "CB_BCM_CLOSEDLOOP_WASTEGATE", 4},
        {3, "CB_BCM_CLOSEDLOOP_WASTEGATE", 5}, {7, "CB_BCM_CLOSEDLOOP_MAP", 7},
    };
    for (const Case& c : cases) {
        Boost* f = openWith(c.stored);
        ASSERT_NE(f, nullptr);
        auto* box = f->findChild<ui::CheckBox*>(c.box);
        ASSERT_NE(box, nullptr);
        box->click();
        // Masked because the high byte of the word is the launch duty, not part of the type.
        EXPECT_EQ(config->GetVcnf2(41) & 0xFF, c.expected) << c.stored << " " << c.box;
        // The boxes show the stored type again, whatever the click did to the box.
        EXPECT_EQ(f->CB_BCM_TIME_FROM_GEAR_CHANGE->Checked(), c.expected <= 5 && (c.expected & 1)) << c.stored;
        // Derived from the type alone, so 7, which is in neither pair of closed-loop types, must
        // leave the box clear even though it was the one clicked.
        EXPECT_EQ(f->CB_BCM_CLOSEDLOOP_MAP->Checked(), c.expected == 2 || c.expected == 3) << c.stored;
        EXPECT_EQ(f->closedLoopUnits, c.expected >= 2 && c.expected <= 5) << c.stored;
    }
}

TEST_F(BoostLogic, UnknownTypeShowsOpenLoopInPercent)
{
    // Known types end at 5. Anything above must still open, with neither timing box ticked and the
    // captions in percent.
    Boost* f = openWith(7);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->CB_BCM_OPENLOOP->Checked());
    EXPECT_FALSE(f->CB_BCM_CLOSEDLOOP_MAP->Checked());
    EXPECT_FALSE(f->CB_BCM_CLOSEDLOOP_WASTEGATE->Checked());
    EXPECT_FALSE(f->CB_BCM_TIME_FROM_LAUNCH->Checked());
    EXPECT_FALSE(f->CB_BCM_TIME_FROM_GEAR_CHANGE->Checked());
    EXPECT_EQ(f->LValue->Caption(), "Presión [%]");
    EXPECT_EQ(f->LSE_LAUNCH->Caption(), "Largando [%]");
    EXPECT_FALSE(f->SE_wastegate_initial_pressure->isVisibleTo(f));
}

TEST_F(BoostLogic, DutyValuesStoreTruncatedInTheLoopsUnits)
{
    struct Case {
        int type;
        const char* control;
        double value;
        int expected; // stored count
        int word;     // VCNF2 word, or -1 for the record's byte
        int shift;
        int recordByte;
    };
    // A count is 0.5 % in open loop and 0.05 bar in closed loop, cut and not rounded: 1.23 bar is
    // 24.6 counts and stores 24, 37.3 % is 74.6 and stores 74, 0.37 bar is 7.4 and stores 7. 20
    // bar would be 400 counts and stops at 200.
    const Case cases[] = {
        {2, "SE_LAUNCH", 1.23, 24, 41, 8, 0},
        {0, "SE_LAUNCH", 37.3, 74, 41, 8, 0},
        {4, "SE_pwm_burnout", 20.0, 200, 48, 0, 0}, // 10 bar at most
        {0, "SE_pwm_burnout_active", 12.4, 24, -1, 0, 8},
        {2, "SE_wastegate_initial_pressure", 0.37, 7, -1, 0, 9},
    };
    for (const Case& c : cases) {
        Boost* f = openWith(c.type);
        ASSERT_NE(f, nullptr);
        auto* s = f->findChild<ui::FloatSpinEdit*>(c.control);
        ASSERT_NE(s, nullptr);
        s->SetMaxValue(1000); // the handler's own limits, not the control's
        s->SetValue(c.value);
        int stored;
        if (c.word >= 0) {
            stored = (uint16_t(config->GetVcnf2(c.word)) >> c.shift) & 0xFF;
        } else {
            const boost_config_t r = record();
            // Reads the record by byte offset, so offsets 8 and 9 in the cases depend on the
            // layout of boost_config_t and must follow it if a member moves.
            stored = reinterpret_cast<const uint8_t*>(&r)[c.recordByte];
        }
        EXPECT_EQ(stored, c.expected) << c.control << " " << c.value;
    }
}

TEST_F(BoostForm, WholeNumberSettingsAndTheirConfirmPaths)
{
    Boost* f = openWith(2, 7);
    ASSERT_NE(f, nullptr);
    // A run time off the 5 s steps shows rounded down and stays stored.
    EXPECT_EQ(f->SE_TIME->Value(), 5);
    // Showing 5 must not write 5: opening the form leaves the stored 7 as it was.
    EXPECT_EQ(main->Config->GetVcnf2(42) & 0xFF, 7);

    // 100 % is 200 counts, the top of the range; 150 and 1000 must stop there too.
    for (int v : {100, 150, 1000}) {
        f->SE_initial_pwm->SetValue(v);
        EXPECT_EQ(record().initialPwm, 200) << v;
    }
    f->SE_initial_pwm->SetValue(37);
    EXPECT_EQ(record().initialPwm, 74);
    // This box stores tenths of a percent, so 35 becomes 350, whereas the initial PWM above is
    // doubled.
    f->SE_PID_LIMIT->SetValue(35);
    EXPECT_EQ(record().pidCorrectionLimit, 350);

    // Speeds are stored in hundreds and cut: 9950 gives 99, and the box must then show the 9900
    // that is really stored.
    typeInto(f->SE_RPM_MIN, "9950");
    EXPECT_EQ(main->Config->GetVcnf2(43) & 0xFF, 99);
    EXPECT_EQ(f->SE_RPM_MIN->Value(), 9900);
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceVcnf2(43) & 0xFF, 99);
}

// A correction limit of 20.5 % and an initial PWM of 36.5 % show truncated, whichever
// way the box was loaded, and a confirmed unchanged box stores nothing.
TEST_F(BoostForm, TruncatedPidSettingsShowOneValueWhateverLoadsThem)
{
    Boost* f = openWith(2, 7);
    ASSERT_NE(f, nullptr);
    boost_config_t r = record();
    r.pidCorrectionLimit = 205;
    r.initialPwm = 73;
    main->Config->SetBoostControl(&r);
    // The write has to be finished before reopening, or the check for pending changes at the end
    // could fail for a reason other than the boxes.
    ASSERT_TRUE(settle());
    f = reopen(f);
    ASSERT_NE(f, nullptr);
    struct Shown {
        ui::SpinEdit* box;
        int value, min, max;
    };
    // The limits are checked along with the value because a load path that set its own bounds
    // could leave the box showing the right number within the wrong range.
    const Shown shown[] = {
        {f->SE_PID_LIMIT, 20, 0, 1000},
        {f->SE_initial_pwm, 36, 0, 1000},
        {f->SE_TIME, 5, 5, 60},
    };
    auto expectShown = [&](const char* after) {
        for (const Shown& s : shown) {
            EXPECT_EQ(s.box->Value(), s.value) << s.box->objectName().toStdString() << " after " << after;
            EXPECT_EQ(s.box->MinValue(), s.min) << s.box->objectName().toStdString() << " after " << after;
            EXPECT_EQ(s.box->MaxValue(), s.max) << s.box->objectName().toStdString() << " after " << after;
        }
    };
    expectShown("opening");
    // Loads the bindings one by one, then the form loads all its controls together; both ways must
    // agree with what opening showed.
    for (const forms::Binding& b : f->Bindings())
        f->LoadBinding(b);
    expectShown("each binding's load");
    f->LoadControls();
    expectShown("the form's load");
    // A click into each box and Enter, its text as it stands.
    ASSERT_TRUE(activate(f));
    for (const Shown& s : shown) {
        QTest::mouseClick(s.box->findChild<QLineEdit*>(), Qt::LeftButton);
        // Checked before the key is sent, because Return goes to whichever widget has the focus
        // and would otherwise confirm some other box.
        ASSERT_TRUE(s.box->hasFocus()) << s.box->objectName().toStdString();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    expectShown("Enter on each");
    // Had Enter stored what the boxes show, these would now be 200, 72 and 5, from 20 %, 36 % and
    // 5 s.
    EXPECT_EQ(record().pidCorrectionLimit, 205);
    EXPECT_EQ(record().initialPwm, 73);
    EXPECT_EQ(main->Config->GetVcnf2(42) & 0xFF, 7);
    EXPECT_FALSE(anyPending());
}

TEST_F(BoostLogic, RefusedEditShowsTheImageAgain)
{
    Boost* f = openWith(0);
    ASSERT_NE(f, nullptr);
    const int16_t before = config->GetVcnf2(42);
    // With edits refused, the value set next must not reach the image, and the box must drop its
    // 55 and go back to the high byte of word 42.
    editAllowedStation0 = false;
    f->SE_TPS_MIN->SetValue(55);
    EXPECT_EQ(config->GetVcnf2(42), before);
    EXPECT_EQ(f->SE_TPS_MIN->Value(), uint16_t(before) >> 8);
    // Edits are allowed again and the refusal is taken, so neither carries on past this test.
    editAllowedStation0 = true;
    (void)Configuration::TakeEditRefused();
}

TEST_F(BoostLogic, ClicksSelectARangeAndClearIt)
{
    setCurve(0, [](int) { return uint8_t(40); }); // 20 %
    Boost* f = openWith(0, 40);
    ASSERT_NE(f, nullptr);
    // 50 points over the run, 0.8 s apart.
    EXPECT_DOUBLE_EQ(f->Plot->PlotXYData00->LeerPunto(1).x, 0.8);
    // Point i sits at i times 0.8 s, so the last one is at 39.2 s and not at the full 40.
    EXPECT_DOUBLE_EQ(f->Plot->PlotXYData00->LeerPunto(49).x, 39.2);

    clickPoint(f, 10);
    EXPECT_EQ(selection(f), std::vector<int>{10});
    EXPECT_EQ(f->L_TX->Caption(), "En t = 8 [s]");
    EXPECT_FALSE(f->BT_INTERPOLATE->Enabled());
    // A second click on another point extends the selection from the first, taking in all points
    // between. Interpolating becomes possible only with such a range.
    clickPoint(f, 20);
    EXPECT_EQ(selection(f), range(10, 20));
    EXPECT_EQ(f->L_TX->Caption(), "Entre 8 y 16 [s]");
    EXPECT_TRUE(f->BT_INTERPOLATE->Enabled());
    EXPECT_DOUBLE_EQ(f->SE_PWM->Value(), 20.0);
    EXPECT_TRUE(f->Plot->Resaltado);

    // The curve lies flat at 20 %, so a click at 80 % is far from every point and clears the
    // selection.
    clickAt(f, pixel(f->Plot, 20, 80));
    EXPECT_TRUE(selection(f).empty());
    EXPECT_FALSE(f->L_TX->isVisibleTo(f));
    EXPECT_DOUBLE_EQ(f->SE_PWM->Value(), 0.0);
    EXPECT_FALSE(f->Plot->Resaltado);
}

TEST_F(BoostForm, DragMovesTheSelectionByWholeUnitsWithinLimits)
{
    // Point 7 starts close to the top so that the same drag clamps it while its neighbours move
    // freely.
    setCurve(0, [](int i) { return uint8_t(i == 7 ? 197 : 100); }); // 98.5 % and 50 %
    Boost* f = openWith(0, 10);
    ASSERT_NE(f, nullptr);
    clickPoint(f, 5);
    clickPoint(f, 8);
    ASSERT_EQ(selection(f), range(5, 8));

    // The pixel is taken before anything moves and lies on a point inside the selection, so the
    // press grabs the whole range.
    const QPoint press = pointPixel(f, 6);
    // Axis units covered by one pixel of height, needed because the plot's size decides how far a
    // drag must go.
    const double perPixel = (f->Plot->EjeYFin - f->Plot->EjeYOrigen) /
                            (f->Plot->Height() - f->Plot->MargenSuperiorReal - f->Plot->MargenInferiorReal);
    // Finds the shortest drag upwards worth at least 3.3 %. The asserts then make sure it lies
    // between 3 and 4, so that only its whole part, 3 %, should count.
    int up = 1;
    while (up * perPixel < 3.3)
        ++up;
    ASSERT_GT(up * perPixel, 3.0);
    ASSERT_LT(up * perPixel, 4.0);
    f->Plot->MouseMove(0, press.x(), press.y());
    f->Plot->MouseDown(TMouseButton::Left, 0, press.x(), press.y());
    f->Plot->MouseMove(0, press.x(), press.y() - up);
    f->Plot->MouseUp(TMouseButton::Left, 0, press.x(), press.y() - up);
    for (int i = 4; i <= 9; ++i) {
        // 3 % is 6 counts: 100 becomes 106, and 197 would become 203 but stops at 200. Points 4
        // and 9 lie just outside the selection and keep their 100.
        const int expected = i == 4 || i == 9 ? 100 : i == 7 ? 200 : 106;
        EXPECT_EQ(curveByte(0, i), expected) << i;
    }
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceMapCell(8, 0, 6), 106);
}

// In closed loop a point is drawn in bar, as "Presión [B]" shows it, on an axis that
// reaches the 10 bar a point takes: each point is seen where it is and a person's click
// on it picks it.
TEST_F(BoostLogic, ClosedLoopCurveIsDrawnInBarOverEveryPressureAPointTakes)
{
    struct Case {
        int type;     // VCNF2 41: 2 boost pressure, 4 wastegate pressure
        uint8_t byte; // the point's cell: 0.05 bar each
        double bar;
    };
    const Case cases[] = {
        {2, 137, 6.85}, {2, 200, 10.0}, {2, 40, 2.0}, {4, 137, 6.85}, {4, 200, 10.0}, {4, 1, 0.05},
    };
    for (const Case& c : cases) {
        // The other points stay at 60 counts, 3 bar, so point 20 stands apart from its neighbours
        // in each case.
        setCurve(0, [&](int i) { return uint8_t(i == 20 ? c.byte : 60); });
        Boost* f = openWith(c.type, 10);
        ASSERT_NE(f, nullptr);
        // The curve's page, "Control por Tiempo": an earlier test may have left the table's.
        f->TC_TiempoAndTable->SetTabIndex(0);
        ASSERT_TRUE(activate(f));
        EXPECT_EQ(f->LValue->Caption(), "Presión [B]");
        EXPECT_NEAR(f->Plot->PlotXYData00->LeerPunto(20).y, c.bar, 1e-9) << int(c.byte);
        // An axis left in percent would end far above 11, and one ending exactly at 10 would put
        // the highest point on the edge.
        EXPECT_GT(f->Plot->EjeYFin, 10.0) << "the axis reaches the top a point takes";
        EXPECT_LT(f->Plot->EjeYFin, 11.0) << "the axis in bar";
        const QPoint at = pointPixel(f, 20);
        // Real Qt mouse events, which is why the page had to be chosen and the window activated
        // first.
        QTest::mouseMove(f->Plot, at);
        QTest::mouseClick(f->Plot, Qt::LeftButton, {}, at);
        EXPECT_EQ(selection(f), std::vector<int>{20}) << int(c.byte);
        EXPECT_NEAR(f->SE_PWM->Value(), c.bar, 1e-9) << int(c.byte);
        // Closes the form so the next case opens it afresh with its own type.
        f->SBAceptar->Click();
    }
}

TEST_F(BoostLogic, SingleTabAlwaysEditsTheFirstCurve)
{
    // The two curves differ, 5 % and 30 % once halved, so the plot tells which one is loaded.
    setCurve(0, [](int) { return uint8_t(10); });
    setCurve(2, [](int) { return uint8_t(60); });
    Boost* f = openWith(1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->TC_GRAFICAS->Tabs(), (QStringList{"Primera", "Segunda", "Tercera", "Cuarta", "Quinta"}));
    f->TC_GRAFICAS->SetTabIndex(2);
    EXPECT_EQ(f->selectedCurve, 2);
    EXPECT_DOUBLE_EQ(f->Plot->PlotXYData00->LeerPunto(0).y, 30.0);

    // Type 1 becomes 0, which has one run only. The third curve was selected, so the form must
    // fall back to the first and redraw it.
    f->CB_BCM_TIME_FROM_LAUNCH->click();
    EXPECT_EQ(f->TC_GRAFICAS->Tabs(), QStringList{"Tirada Completa"});
    EXPECT_EQ(f->selectedCurve, 0);
    EXPECT_DOUBLE_EQ(f->Plot->PlotXYData00->LeerPunto(0).y, 5.0);
    clickPoint(f, 3);
    f->SE_PWM->SetValue(44.5);
    // The value is applied by Return: 44.5 % is 89 counts. It must land in the first curve and
    // leave the one chosen before at 60.
    key(f, ui::VK_RETURN);
    EXPECT_EQ(curveByte(0, 3), 89);
    EXPECT_EQ(curveByte(2, 3), 60);
}

TEST_F(BoostLogic, ArrowsMoveASinglePointSelection)
{
    Boost* f = openWith(0);
    ASSERT_NE(f, nullptr);
    struct Case {
        int selected; // -1 none
        int key;
        int expected; // -1 none
    };
    // The ends do not wrap: left of 0 stays at 0 and right of 49 at 49. With nothing selected,
    // right starts at point 0 and left does nothing.
    const Case cases[] = {
        {0, ui::VK_LEFT, 0}, {-1, ui::VK_RIGHT, 0}, {49, ui::VK_RIGHT, 49}, {-1, ui::VK_LEFT, -1}, {20, ui::VK_LEFT, 19},
    };
    for (const Case& c : cases) {
        // Sets the flags directly, so each case starts from its own selection and not from what
        // the last key left.
        f->Seleccionado.fill(false);
        if (c.selected >= 0)
            f->Seleccionado[size_t(c.selected)] = true;
        key(f, c.key);
        EXPECT_EQ(selection(f), c.expected < 0 ? std::vector<int>{} : std::vector<int>{c.expected})
            << c.selected << " " << c.key;
    }
}

TEST_F(BoostLogic, InterpolateDrawsAStraightLineInsideTheSelection)
{
    // From 20 at point 10 to 60 at point 20 is 4 counts a point. The points around hold 90, which
    // shows whether the line spills outside the selection.
    setCurve(0, [](int i) { return uint8_t(i == 10 ? 20 : i == 20 ? 60 : i == 31 ? 30 : 90); });
    Boost* f = openWith(0);
    ASSERT_NE(f, nullptr);
    clickPoint(f, 10);
    clickPoint(f, 20);
    f->BT_INTERPOLATE->Click();
    for (int i = 10; i <= 20; ++i)
        EXPECT_EQ(curveByte(0, i), 20 + 4 * (i - 10)) << i;
    EXPECT_EQ(curveByte(0, 9), 90);
    EXPECT_EQ(curveByte(0, 21), 90);

    // Two neighbours: nothing between them to change.
    clickAt(f, pixel(f->Plot, 0.5 * f->Plot->EjeXFin, 95));
    // The click on empty plot just above matters: with 10 to 20 still selected, this one would
    // extend that range. At 95 % it is well clear of the curve, which is at 45 % there.
    clickPoint(f, 30);
    clickPoint(f, 31);
    f->BT_INTERPOLATE->Click();
    EXPECT_EQ(curveByte(0, 30), 90);
    EXPECT_EQ(curveByte(0, 31), 30);

    // Closed loop: the value box shows bar, a tenth of the curve's value.
    f->CB_BCM_CLOSEDLOOP_MAP->click();
    f->Seleccionado.fill(false);
    clickPoint(f, 15);
    EXPECT_EQ(selection(f), std::vector<int>{15});
    // Point 15 was interpolated to 20 + 4 * 5 = 40 counts: 20 % in open loop, 2 bar now.
    EXPECT_NEAR(f->SE_PWM->Value(), 2.0, 1e-9);
}

TEST_F(BoostForm, TableStepsClampAndReachTheDeviceWithItsCheckByte)
{
    setTable(195); // 97.5 %
    Boost* f = openWith(0);
    ASSERT_NE(f, nullptr);
    f->TC_TiempoAndTable->SetTabIndex(1);
    EXPECT_EQ(f->SGMapeo->Cell(0, 0), "[%]");
    EXPECT_EQ(f->SGMapeo->Cell(0, 1), "0.5");
    EXPECT_EQ(f->SGMapeo->Cell(0, 10), "3");

    struct Case {
        ui::GridRect cells;
        std::function<void()> act;
        int expected; // byte of the selected cells
    };
    // 97.5 % plus 5 is over the top and stops at 200 counts; two steps of minus 5 take 20 counts
    // from 195. The typed 12.7 stores 24, the count of 12 %, so the table cuts to whole percents
    // where the duty boxes keep halves.
    const Case cases[] = {
        {{1, 1, 3, 2}, [f] { f->SBMapeoMas5->Click(); }, 200},
        {{4, 4, 4, 4}, [f] { f->SBMapeoMenos5->Click(); f->SBMapeoMenos5->Click(); }, 175},
        {{5, 5, 6, 6},
         [f] {
             f->SE_CORRECTION->SetValue(12.7);
             int k = ui::VK_RETURN;
             f->SE_CORRECTION->OnKeyDown(f->SE_CORRECTION, k, 0);
         },
         24},
    };
    for (const Case& c : cases) {
        f->SGMapeo->SetSelection(c.cells);
        // The selection was set by code, so the value box is brought up to date with it here
        // before the action runs.
        f->Table().ShowSelectionMean();
        c.act();
        // Row 0 and column 0 of the grid are headings, so grid cell (r, col) is map cell (r - 1,
        // col - 1).
        for (int r = c.cells.Top; r <= c.cells.Bottom; ++r)
            for (int col = c.cells.Left; col <= c.cells.Right; ++col)
                EXPECT_EQ(main->Config->GetMapCell(13, r - 1, col - 1), c.expected) << r << "," << col;
    }
    // The last cell was in none of the selections and must still hold its first value.
    EXPECT_EQ(main->Config->GetMapCell(13, 9, 15), 195);

    setTable(4); // 2 %
    // The table was refilled behind the open form, which has to read it again before a step starts
    // from 2 %.
    f->Table().Reload();
    f->SGMapeo->SetSelection({1, 1, 1, 1});
    f->SBMapeoMenos5->Click();
    // 4 counts less 10 would be negative; the step stops at zero.
    EXPECT_EQ(main->Config->GetMapCell(13, 0, 0), 0);

    ASSERT_TRUE(settle());
    const sim::Map m = sim->map(0, 13);
    // The table's 10 rows of 16 fill the first 160 bytes of the slot. The rest must be zero up to
    // the last byte, which is the check over the 255 before it.
    for (int k = 160; k < 255; ++k)
        EXPECT_EQ(m[size_t(k)], 0) << k;
    EXPECT_EQ(m[255], crc8J1850(m.data(), 255));
    EXPECT_EQ(m[0], 0);
    EXPECT_EQ(m[1], 4);
    screenshot(*f, "boost_control_table");
}

// A person clicks a cell and types a value: the digits replace the mean the value box
// shows, wherever its caret was.
TEST_F(BoostLogic, DigitsTypedOnAClickedCellReplaceTheValueShown)
{
    Boost* f = openWith(0);
    ASSERT_NE(f, nullptr);
    f->TC_TiempoAndTable->SetTabIndex(1);
    ASSERT_TRUE(activate(f));
    struct Case {
        uint8_t stored; // byte of every cell
        int row, col;   // of the clicked cell, from 0
        const char* typed;
        int expected; // byte of the clicked cell
    };
    // Counts are half percents, so 33 gives 66. Had the digits joined the shown 10 or 97.5 instead
    // of replacing it, the stored byte would differ.
    const Case cases[] = {
        {20, 1, 2, "33", 66},   // over 10 %
        {0, 4, 7, "33", 66},    // over 0 %
        {195, 9, 15, "5", 10},  // over 97.5 %
        {20, 0, 0, "100", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        setTable(c.stored);
        f->Table().Reload();
        // Well apart from the last click, so no two make a double click.
        const QPoint at = f->SGMapeo->CellRect(c.col + 1, c.row + 1).center();
        QTest::mousePress(f->SGMapeo, Qt::LeftButton, {}, at, 1000);
        QTest::mouseRelease(f->SGMapeo, Qt::LeftButton, {}, at);
        // The click on the grid must itself move the focus to the value box, since the keys below
        // go to whatever holds it.
        ASSERT_EQ(QApplication::focusWidget(), f->SE_CORRECTION) << "the value box takes the keys";
        QTest::keyClicks(QApplication::focusWidget(), c.typed);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(config->GetMapCell(13, c.row, c.col), c.expected);
        // Looks at a cell in the same row, column 0, or column 1 where column 0 was the one
        // clicked.
        EXPECT_EQ(config->GetMapCell(13, c.row, c.col == 0 ? 1 : 0), c.stored) << "only the clicked cell";
    }
}

TEST_F(BoostForm, LiveCellFollowsSpeedAndPressureOnTheTablePage)
{
    // Each range code gives another speed axis. It is stored before the form opens, so the form
    // builds its table on it.
    for (int rangeCode = 0; rangeCode <= 5; ++rangeCode) {
        storeVcnf(23, int16_t(rangeCode));
        Boost* f = openWith(0);
        ASSERT_NE(f, nullptr);
        f->TC_TiempoAndTable->SetTabIndex(1);
        map_axes_t axes{};
        // The expected axis comes from the same function and code, so the cases below hold for
        // every range without fixed speeds.
        initRpmAxis(axes, rangeCode);
        const double* p = axes.rpmAxisValues;
        // Halfway between points 4 and 5 belongs to column 5 and one rpm less to column 4: the
        // nearest point wins and a tie goes up.
        const double mid = (p[4] + p[5]) / 2;
        // One more step past the last point still counts as column 15; one rpm beyond that is off
        // the table.
        const double beyond = p[15] + (p[15] - p[14]);
        struct Case {
            double rpm;
            int mbar;
            int row, col;
        };
        // Row and column are judged apart, -1 meaning outside. Rows begin at 1500 mbar, 3749 is
        // still row 8 and 3750 is row 9, which lasts up to 4500.
        const Case cases[] = {
            {p[0] - 1, 2000, 2, -1}, {mid, 2000, 2, 5},         {mid - 1, 1500, 0, 4},
            {p[0], 1499, -1, 0},     {beyond, 4500, 9, 15},     {beyond + 1, 4500, 9, -1},
            {p[0], 4501, -1, 0},     {p[15], 3750, 9, 15},      {p[15], 3749, 8, 15},
        };
        for (const Case& c : cases) {
            setLive(0, 8, uint16_t(int16_t(c.rpm)));
            setLive(0, 9, uint16_t(int16_t(c.mbar)));
            // Live values reach the form only as it polls, so each case gets up to 2000 to arrive
            // at its cell.
            EXPECT_TRUE(runUntil([&] { return f->Table().LiveRow() == c.row && f->Table().LiveCol() == c.col; }, 2000))
                << "range " << rangeCode << " rpm " << c.rpm << " mbar " << c.mbar << ": " << f->Table().LiveRow()
                << "," << f->Table().LiveCol();
        }
        // The curve page leaves the live cell where it was.
        f->TC_TiempoAndTable->SetTabIndex(0);
        // On the table page these values would light row 2, column 5. With the curve page in
        // front, the cell must stay at row 8, column 15, from the last case.
        setLive(0, 8, uint16_t(int16_t(mid)));
        setLive(0, 9, 2000);
        run(300);
        EXPECT_EQ(f->Table().LiveCol(), 15);
        EXPECT_EQ(f->Table().LiveRow(), 8);
        f->SBAceptar->Click();
    }
}

TEST_F(BoostLogic, Screenshots)
{
    // A rising curve, 2 bar at the first point to 4.45 at the last, so the selected stretch stands
    // out in the picture. The second picture shows the same form greyed out without an output.
    setCurve(0, [](int i) { return uint8_t(40 + i); });
    Boost* f = openWith(2, 20);
    ASSERT_NE(f, nullptr);
    f->TC_TiempoAndTable->SetTabIndex(0);
    clickPoint(f, 10);
    clickPoint(f, 14);
    screenshot(*f, "boost_control_curves");
    f->CB_BOOSTCONTROL_output1->SetItemIndex(0);
    screenshot(*f, "boost_control_off");
}

} // namespace
