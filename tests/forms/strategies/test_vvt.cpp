// The variable valve timing form: the load's repairs, the shared fields of a channel
// pair, the two curves per tab and the live values. What it shows and stores runs in the
// light world; what reaches the devices, against the simulated ones.

#include <cmath>
#include <cstring>

#include <QCoreApplication>
#include <QMouseEvent>

#include "components/GEdit.h"
#include "components/GGraficoXYBMP.h"
#include "config/Crc.h"
#include "config/RecordTypes.h"
#include "forms/common/Opcionesavanzadas.h"
#include "forms/strategies/Uconfiguracionvvt.h"
#include "tests/common/FormFixture.h"
#include "tests/forms/common/LightWorld.h"

namespace {

using Vvt = TFConfiguracionVVT;

// Gives the VVT tests their shared helpers in both worlds, since `World` is either the
// simulated-device fixture or the light one. A typical test opens the form, puts records straight
// into the image with `setRecord`, and reopens the form so that its load reads them. It then works
// the controls and compares the records byte by byte. The `Vvt*` from an earlier opening is
// replaced by the one `reopen` returns.
template <class World>
class VvtFormWorld : public BothWorlds<World> {
protected:
    using BothWorlds<World>::image;

    Vvt* openVvt() { return this->template openFromMenu<Vvt>("VVTLevaVariable1", "FConfiguracionVVT"); }
    // Closes with OK and opens from the menu again, so that the form's load runs over whatever a
    // test has put into the image in between.
    Vvt* reopen(Vvt* f)
    {
        f->SBAceptar->Click();
        return openVvt();
    }
    vvt_config_t record(int ch)
    {
        // Starts zeroed, so a read that fills nothing gives an all-zero record instead of stray
        // bytes.
        vvt_config_t r{};
        image().GetVvtConfig(ch, &r);
        return r;
    }
    // Into the image only; the form reads it from there, and the fixture sends it.
    void setRecord(int ch, const vvt_config_t& r) { image().SetVvtConfig(ch, &r); }
    // A channel with no output, no input and no duty, and everything else at its default. The
    // speeds are in hundreds of rpm, so 15 is 1500 and 60 is 6000. The load-repair test expects
    // this exact record when an output is dropped, so changing a number here changes what that
    // test demands.
    static vvt_config_t defaults()
    {
        vvt_config_t r{};
        r.mode = VVT_MODE_FIXED;
        r.reserved2 = 20;
        r.rpm_min = 15;
        r.reserved4 = 5;
        r.rpm_max = 60;
        r.pid_p = 10;
        r.pid_i = 2;
        r.pid_d = 5;
        r.correction_limit = 25;
        return r;
    }
    // Comparing the whole record, reserved fields included, catches a write that disturbs a field
    // no control shows. The copy relies on the record being plain data.
    static std::vector<uint8_t> bytes(const vvt_config_t& r)
    {
        std::vector<uint8_t> b(sizeof r);
        std::memcpy(b.data(), &r, sizeof r);
        return b;
    }
    // An output for each channel of the pair, two different ones, as output numbers.
    std::pair<int, int> outputs(Vvt* f)
    {
        // The lists hold zero-based output indexes while a record holds the number plus one,
        // leaving 0 for "no output": index 24 is output 25.
        const int first = f->vvt1Outputs.at(0).first + 1;
        // The first channel's output may also be on the second channel's list, so it is skipped to
        // get two different ones.
        for (const TOutputSequence& s : f->vvt2Outputs)
            if (s.first + 1 != first)
                return {first, s.first + 1};
        // This marks the test failed but does not stop it; the caller goes on with 0, a second
        // channel without an output.
        ADD_FAILURE() << "no second output on offer";
        return {first, 0};
    }

    // A pair on the current tab: first channel with an output, mode and input, second
    // channel with an output of its own.
    Vvt* openPair(int mode, int input1 = 1, int tab = 0)
    {
        // The first opening only serves to learn the outputs on offer and the tab's first channel.
        // The records are written afterwards and take effect at the reopening.
        Vvt* f = openVvt();
        if (tab)
            f->TCVVT->SetTabIndex(tab);
        const auto [o1, o2] = outputs(f);
        vvt_config_t a = defaults();
        a.output = uint16_t(o1);
        a.mode = uint16_t(mode);
        a.input = uint8_t(input1);
        // `channel` is the first channel of the current tab, 0 on tab 0 and 2 on tab 1, so the
        // pair is 0 and 1 or 2 and 3.
        setRecord(f->channel, a);
        // The requested mode goes to the first channel only; the second is left in the fixed mode
        // of the defaults.
        vvt_config_t b = defaults();
        b.output = uint16_t(o2);
        b.input = 2;
        setRecord(f->channel + 1, b);
        f = reopen(f);
        // A reopened form starts on its first tab, so the tab has to be chosen again.
        if (tab)
            f->TCVVT->SetTabIndex(tab);
        return f;
    }
    // Curve values are signed bytes: a stored 249 reads as -7.
    int8_t cell(int slot, int row, int col) { return int8_t(image().GetMapCell(slot, row, col)); }

    // Turns axis values into a widget position using the plot's real margins. With a left margin
    // of 40, a plot 200 pixels wide and an axis from 0 to 100, x = 25 lands at 40 + 25 * 200 / 100
    // = 90. The vertical term is subtracted from the plot's bottom because pixel rows grow
    // downwards. Neither axis may have a zero span.
    static QPoint pixel(TGGraficoXYBMP* chart, double x, double y)
    {
        const int L = chart->MargenIzquierdoReal, R = chart->MargenDerechoReal;
        const int T = chart->MargenSuperiorReal, B = chart->MargenInferiorReal;
        const double W = chart->Width() - L - R, H = chart->Height() - T - B;
        return QPoint(int(std::lround(L + (x - chart->EjeXOrigen) * W / (chart->EjeXFin - chart->EjeXOrigen))),
                      int(std::lround(T + H - (y - chart->Serie00->EjeYOrigen) * H /
                                                  (chart->Serie00->EjeYFin - chart->Serie00->EjeYOrigen))));
    }
    static QPoint pointPixel(TGGraficoXYBMP* chart, int i)
    {
        const TPunto p = chart->Serie00->LeerPunto(i);
        return pixel(chart, p.x, p.y);
    }
    // Calls the chart's handlers directly, without Qt events. The move comes first, as with a real
    // mouse, so the cursor is already on the point when the button goes down.
    static void clickPoint(TGGraficoXYBMP* chart, int i)
    {
        const QPoint px = pointPixel(chart, i);
        chart->MouseMove(0, px.x(), px.y());
        chart->MouseDown(TMouseButton::Left, 0, px.x(), px.y());
        chart->MouseUp(TMouseButton::Left, 0, px.x(), px.y());
    }
    // Puts the value in the box and then hands Return to its key handler, as a person finishing an
    // entry would. Calling the handler directly needs no keyboard focus.
    static void enter(ui::FloatSpinEdit* s, double v)
    {
        s->SetValue(v);
        int k = ui::VK_RETURN;
        s->OnKeyDown(s, k, 0);
    }
};

using VvtForm = VvtFormWorld<FormFixture>;
using VvtLogic = VvtFormWorld<LightFixture>;

TEST_F(VvtLogic, FirstChannelWithoutOutputLeavesOnlyItsOutputList)
{
    Vvt* f = openVvt();
    ASSERT_NE(f, nullptr);
    const auto [o1, o2] = outputs(f);
    (void)o1;
    // Channel 0 gets no output while channel 1 holds a complete record, so the checks below show
    // that the first channel alone decides what is usable.
    setRecord(0, defaults());
    vvt_config_t b = defaults();
    b.output = uint16_t(o2);
    b.input = 3;
    setRecord(1, b);
    f = reopen(f);
    EXPECT_TRUE(f->CB_VVTCONTROL1_output->Enabled());
    EXPECT_EQ(f->CB_VVTCONTROL1_output->ItemIndex(), 0);
    for (ui::Control* c : std::initializer_list<ui::Control*>{f->CB_VVTCONTROL2_output, f->CB_VVTCONTROL1_input,
                                                              f->CB_VVTCONTROL2_input, f->GB_MODE, f->P_PLOT,
                                                              f->spSkinPanel1, f->SS_rpm_min, f->SS_pid_p})
        EXPECT_FALSE(c->Enabled()) << c->widget()->objectName().toStdString();
    // The box must be blank, not show 0 or the stored 1500.
    EXPECT_TRUE(f->SS_rpm_min->text().isEmpty());
    EXPECT_EQ(f->GC_RPM->Serie00->CantidadPuntos, 0);
    EXPECT_EQ(f->GC_MAP->Serie00->CantidadPuntos, 0);
    // The second channel keeps what it holds.
    EXPECT_EQ(bytes(record(1)), bytes(b));
}

TEST_F(VvtLogic, LoadRepairsWhatCannotStand)
{
    struct Case {
        const char* what;
        int output; // 0: the first offered
        int mode, input;
        vvt_config_t expected; // output filled in below when 0 is asked
    };
    vvt_config_t repairedInput = defaults();
    // With an input out of range the closed loop cannot stay: the mode falls back to RPM and the
    // input to 0, while the output and the remaining fields are kept.
    repairedInput.mode = VVT_MODE_RPM;
    repairedInput.input = 0;
    // The two repairs differ in reach. A lost output resets the whole record, so RPM mode and
    // input 1 go back to fixed and 0; a bad input changes only the mode and the input.
    const Case cases[] = {
        // Output 25 (index 24) is never offered to a cam actuator.
        {"output no longer offered", 25, VVT_MODE_RPM, 1, defaults()},
        {"input above 4 in closed loop", 0, VVT_MODE_CLOSED_LOOP_INTAKE, 5, repairedInput},
    };
    for (const Case& c : cases) {
        Vvt* f = openVvt();
        ASSERT_NE(f, nullptr);
        vvt_config_t a = defaults();
        const int out = c.output ? c.output : outputs(f).first;
        a.output = uint16_t(out);
        a.mode = uint16_t(c.mode);
        a.input = uint8_t(c.input);
        setRecord(0, a);
        // The repair is made by the load inside this reopening and goes into the image, which is
        // why the record can be compared straight afterwards.
        f = reopen(f);
        vvt_config_t expected = c.expected;
        if (!c.output)
            expected.output = uint16_t(out);
        EXPECT_EQ(bytes(record(0)), bytes(expected)) << c.what;
    }
}

TEST_F(VvtForm, SharedFieldsReachTheSecondChannelAndItsOwnStay)
{
    Vvt* f = openPair(VVT_MODE_FIXED);
    ASSERT_NE(f, nullptr);
    vvt_config_t b = record(1);
    ASSERT_NE(b.output, 0);
    // Non-zero marks in bits that no control shows: copying the first channel's whole record over
    // the second would wipe them.
    b.inputReserved = 0xA;
    b.reserved11 = 0x77;
    setRecord(1, b);
    f = reopen(f);

    struct Case {
        ui::SpinEdit* control;
        int value;
        std::function<bool(const vvt_config_t&)> holds;
    };
    // Stored values are truncated, not rounded: 7050 / 100 gives 70, 1990 / 100 gives 19, and a
    // duty of 99 / 2 gives 49.
    const Case cases[] = {
        {f->SS_rpm_max, 7050, [](const vvt_config_t& r) { return r.rpm_max == 70; }},
        {f->SS_rpm_min, 1990, [](const vvt_config_t& r) { return r.rpm_min == 19; }},
        {f->SS_pwm_in_fixed_mode, 99, [](const vvt_config_t& r) { return r.pwm == 49; }},
    };
    for (const Case& c : cases) {
        // Setting the value is enough to store it, with no Enter, and a single edit has to reach
        // both channels of the pair.
        c.control->SetValue(c.value);
        EXPECT_TRUE(c.holds(record(0))) << c.control->objectName().toStdString();
        EXPECT_TRUE(c.holds(record(1))) << c.control->objectName().toStdString();
    }
    // The PID group in closed loop.
    f->RB_VVT_MODE_CLOSED_LOOP_INTAKE->click();
    ASSERT_EQ(record(0).mode, VVT_MODE_CLOSED_LOOP_INTAKE);
    f->SS_pid_p->SetValue(77);
    // The initial duty of the closed loop shares the `pwm` field with the fixed mode's duty, and
    // the same halving applies: 99 is stored as 49.
    f->SS_pwm_initial->SetValue(99);
    for (int ch : {0, 1}) {
        const vvt_config_t r = record(ch);
        EXPECT_EQ(r.mode, VVT_MODE_CLOSED_LOOP_INTAKE) << ch;
        EXPECT_EQ(r.pid_p, 77) << ch;
        EXPECT_EQ(r.pwm, 49) << ch;
        // The defaults had 20 and 5 in these two fields; after the closed-loop edits both are 0 in
        // both channels.
        EXPECT_EQ(r.reserved2, 0) << ch;
        EXPECT_EQ(r.reserved4, 0) << ch;
    }
    const vvt_config_t after = record(1);
    EXPECT_EQ(after.output, b.output);
    EXPECT_EQ(after.input, b.input);
    EXPECT_EQ(after.inputReserved, 0xA);
    EXPECT_EQ(after.reserved11, 0x77);
    // Shown doubled after the next reload.
    f->LoadAll();
    // The box showed 99 when it was set, but 49 was stored, and 49 * 2 = 98 is what a reload can
    // show.
    EXPECT_EQ(f->SS_pwm_initial->Value(), 98);

    ASSERT_TRUE(settle());
    // The first channel's record is the first 12 bytes of row 14 of map 2, at offset 14 * 16 =
    // 224.
    const sim::Map m = sim->map(0, 2);
    const uint8_t* row = m.data() + 14 * 16;
    EXPECT_EQ(std::vector<uint8_t>(row, row + 12), bytes(record(0)));
    // The last byte of the 16-byte row is a CRC over the 15 before it, so it has to be renewed
    // with each change to the record.
    EXPECT_EQ(row[15], crc8J1850(row, 15));
}

TEST_F(VvtLogic, TheSecondChannelsOutputOrInputComesWithTheFirstChannelsSharedFields)
{
    for (bool chooseOutput : {true, false}) {
        SCOPED_TRACE(chooseOutput ? "output" : "input");
        Vvt* f = openVvt();
        ASSERT_NE(f, nullptr);
        const auto [o1, o2] = outputs(f);
        // Each field set here differs from `defaults()`, so a field that was not carried over to
        // the second channel shows up in the comparison.
        vvt_config_t a{};
        a.output = uint16_t(o1);
        a.mode = VVT_MODE_RPM;
        a.pwm = 7;
        a.reserved2 = 3;
        a.rpm_min = 22;
        a.reserved4 = 4;
        a.rpm_max = 65;
        a.input = 1;
        a.pid_p = 11;
        a.pid_i = 3;
        a.pid_d = 6;
        a.correction_limit = 30;
        setRecord(0, a);
        vvt_config_t b = defaults();
        b.output = uint16_t(o2);
        b.input = 2;
        b.inputReserved = 0xA;
        b.reserved11 = 0x77;
        setRecord(1, b);
        f = reopen(f);

        // The first channel's record with the second channel's own fields: its output and
        // input (the one chosen), byte 6's high bits and byte 11.
        vvt_config_t expected = a;
        expected.output = uint16_t(o2);
        expected.input = 2;
        expected.inputReserved = 0xA;
        expected.reserved11 = 0x77;
        if (chooseOutput) {
            int item = 0;
            // Looks for an output that neither channel holds, so the choice is a real change and
            // does not collide with the first channel. List index 2 is item 3, because item 0
            // stands for no output; `item` leaving 0 also ends the loop.
            for (size_t i = 0; i < f->vvt2Outputs.size() && !item; ++i)
                if (int out = f->vvt2Outputs[i].first + 1; out != o1 && out != o2) {
                    item = int(i) + 1;
                    expected.output = uint16_t(out);
                }
            ASSERT_NE(item, 0) << "no third output on offer";
            f->CB_VVTCONTROL2_output->SetItemIndex(item);
        } else {
            // The input list's item number is the stored input itself, with 0 for none.
            f->CB_VVTCONTROL2_input->SetItemIndex(3);
            expected.input = 3;
        }
        EXPECT_EQ(bytes(record(1)), bytes(expected));
        // The copying goes one way: choosing for the second channel must leave the first
        // untouched.
        EXPECT_EQ(bytes(record(0)), bytes(a));
    }
}

TEST_F(VvtForm, CancelAndDiscardPutBothChannelsBack)
{
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "Cancel" : "Descartar Cambios");
        Vvt* f = openPair(VVT_MODE_RPM);
        ASSERT_NE(f, nullptr);
        // What a settings file written now leaves as the state to go back to.
        ASSERT_TRUE(settle());
        // The saved state is the baseline both buttons return to. It is taken after the writes
        // have settled, so that it matches what the devices hold.
        markImageSaved();
        const std::vector<uint8_t> a = bytes(record(0)), b = bytes(record(1));
        ASSERT_EQ(record(0).rpm_max, 60);
        ASSERT_EQ(record(1).input, 2);

        f->SS_rpm_max->SetValue(7050);
        f->CB_VVTCONTROL2_input->SetItemIndex(4);
        // Proves both edits were stored first; otherwise finding the old records later would show
        // nothing.
        ASSERT_EQ(record(1).rpm_max, 70);
        ASSERT_EQ(record(1).input, 4);
        (cancel ? f->SBCancelar : f->SBRestaurar)->Click();
        EXPECT_EQ(bytes(record(0)), a);
        EXPECT_EQ(bytes(record(1)), b);
        EXPECT_EQ(f->isVisible(), !cancel);
        if (!cancel) {
            // The controls have to follow the restored record as well: 60 is shown as 6000.
            EXPECT_EQ(f->SS_rpm_max->Value(), 6000);
            EXPECT_EQ(f->CB_VVTCONTROL2_input->ItemIndex(), 2);
        }
        ASSERT_TRUE(settle()); // the devices hold both records again
        // Discarding leaves the form open, so it is closed here before the next round opens it;
        // Cancel has already closed it.
        if (!cancel)
            f->SBAceptar->Click();
    }
}

TEST_F(VvtLogic, ModeAndOutputChoices)
{
    // Closed loop on the exhaust tab is the exhaust's closed-loop mode.
    Vvt* f = openPair(VVT_MODE_RPM, 1, 1);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->channel, 2);
    EXPECT_TRUE(f->RB_VVT_MODE_CLOSED_LOOP_INTAKE->Enabled());
    // The same radio button serves both tabs, so the stored mode depends on the tab and not on the
    // button.
    f->RB_VVT_MODE_CLOSED_LOOP_INTAKE->click();
    EXPECT_EQ(record(2).mode, VVT_MODE_CLOSED_LOOP_EXHAUST);
    EXPECT_EQ(record(3).mode, VVT_MODE_CLOSED_LOOP_EXHAUST);

    // Without a phase input there is no closed loop to choose.
    f->CB_VVTCONTROL1_input->SetItemIndex(0);
    EXPECT_FALSE(f->RB_VVT_MODE_CLOSED_LOOP_INTAKE->Enabled());

    // A first output puts the channel in fixed mode; "Sin Usar" keeps the mode.
    vvt_config_t a = defaults();
    // RPM mode with no output yet, so that the switch to fixed mode at the first output can be
    // seen.
    a.mode = VVT_MODE_RPM;
    setRecord(0, a);
    f = reopen(f);
    ASSERT_EQ(f->channel, 0);
    f->CB_VVTCONTROL1_output->SetItemIndex(1);
    EXPECT_EQ(record(0).output, f->vvt1Outputs.at(0).first + 1);
    EXPECT_EQ(record(0).mode, VVT_MODE_FIXED);
    f->RB_VVT_MODE_RPM->click();
    // Only the output is cleared. The mode was moved to RPM just before, so a reset to fixed would
    // be noticed.
    f->CB_VVTCONTROL1_output->SetItemIndex(0);
    EXPECT_EQ(record(0).output, 0);
    EXPECT_EQ(record(0).mode, VVT_MODE_RPM);
}

TEST_F(VvtLogic, CurveValuesStoreTruncatedInTheModesUnits)
{
    struct Case {
        int mode;
        bool rpmCurve;
        double value;
        int8_t stored;
        double shown; // after the reload
    };
    // In RPM mode a stored count is one unit, so 37.9 becomes 37. In closed loop a count is half a
    // unit: -3.75 * 2 = -7.5 is cut towards zero to -7 and shown as -3.5, and 12.3 * 2 = 24.6
    // becomes 24, shown as 12.0. The -60 is held at the limit of -50.
    const Case cases[] = {
        {VVT_MODE_RPM, true, 37.9, 37, 37.0},
        {VVT_MODE_CLOSED_LOOP_INTAKE, false, -3.75, -7, -3.5},
        {VVT_MODE_RPM, false, -60, -50, -50.0},
        {VVT_MODE_CLOSED_LOOP_INTAKE, true, 12.3, 24, 12.0},
    };
    for (const Case& c : cases) {
        Vvt* f = openPair(c.mode);
        ASSERT_NE(f, nullptr);
        ui::UpDown* selector = c.rpmCurve ? f->UD_RPM : f->UD_MAP;
        ui::FloatSpinEdit* box = c.rpmCurve ? f->SE_RPM : f->SE_MAP;
        // The selector picks the point the value box edits, and has to be set before the value is
        // entered.
        selector->SetPosition(4);
        enter(box, c.value);
        // The column is the point's index. On the intake tab the RPM curve is row 15 of slot 2 and
        // the load curve row 8 of slot 5.
        EXPECT_EQ(c.rpmCurve ? cell(2, 15, 4) : cell(5, 8, 4), c.stored) << c.value;
        // Reloading redraws the curve from the image, so the chart shows the stored count and not
        // the number typed.
        f->LoadAll();
        EXPECT_DOUBLE_EQ((c.rpmCurve ? f->GC_RPM : f->GC_MAP)->Serie00->LeerPunto(4).y, c.shown) << c.value;
    }
}

TEST_F(VvtForm, InterpolateAndDragOnTheCharts)
{
    // The two ends, 10 and 70, differ from the 90 everywhere else, so an interpolation that spills
    // past the range or skips a point inside it is visible.
    for (int i = 0; i < 16; ++i)
        storeMapCell(2, 15, i, uint8_t(i == 3 ? 10 : i == 9 ? 70 : 90));
    Vvt* f = openPair(VVT_MODE_RPM);
    ASSERT_NE(f, nullptr);
    clickPoint(f->GC_RPM, 3);
    EXPECT_FALSE(f->BT_RPM->Enabled());
    // The second click extends the selection from point 3 to point 9, which is what makes the
    // button usable.
    clickPoint(f->GC_RPM, 9);
    EXPECT_TRUE(f->BT_RPM->Enabled());
    f->BT_RPM->Click();
    const double x3 = f->GC_RPM->Serie00->LeerPunto(3).x, x9 = f->GC_RPM->Serie00->LeerPunto(9).x;
    for (int i = 3; i <= 9; ++i) {
        const double x = f->GC_RPM->Serie00->LeerPunto(i).x;
        // The line follows the points' positions on the axis, not their indexes. If they were
        // evenly spaced, point 6 would get 10 + 3 * 60 / 6 = 40. The 1e-9 keeps a sum such as
        // 39.9999999999 from being cut to 39.
        EXPECT_EQ(cell(2, 15, i), int8_t(std::trunc(10 + (x - x3) * 60 / (x9 - x3) + 1e-9))) << i;
    }
    EXPECT_EQ(cell(2, 15, 2), 90);
    EXPECT_EQ(cell(2, 15, 10), 90);

    // A drag that leaves the plot stops until the next press.
    for (int i = 0; i < 16; ++i)
        storeMapCell(5, 8, i, 0);
    f = reopen(f);
    TGGraficoXYBMP* chart = f->GC_MAP;
    const QPoint p = pointPixel(chart, 6);
    chart->MouseMove(0, p.x(), p.y());
    chart->MouseDown(TMouseButton::Left, 0, p.x(), p.y());
    // Twenty pixels up is a higher value on the axis, so the stored 0 must grow while the button
    // is still down.
    chart->MouseMove(0, p.x(), p.y() - 20);
    const int8_t moved = cell(5, 8, 6);
    EXPECT_GT(moved, 0);
    chart->MouseMove(0, -5, -5);
    // Back inside the plot and higher still, with the button never released: a drag that was still
    // running would store a larger value here.
    chart->MouseMove(0, p.x(), p.y() - 40);
    EXPECT_EQ(cell(5, 8, 6), moved);
    chart->MouseUp(TMouseButton::Left, 0, p.x(), p.y() - 40);
    ASSERT_TRUE(settle());
    EXPECT_EQ(int8_t(deviceMapCell(5, 8, 6)), moved);
}

// "Interpolar" of either curve is usable only for a range of two points or more: not at
// opening, not for one point, not once a click on the empty plot has cleared the range.
TEST_F(VvtLogic, InterpolateIsEnabledOnlyForARangeOfPoints)
{
    // One curve rises from 10 to 85 and the other alternates between 0 and 20, so the selection is
    // tried on two different shapes.
    for (int i = 0; i < 16; ++i) {
        storeMapCell(2, 15, i, uint8_t(10 + 5 * i));
        storeMapCell(5, 8, i, uint8_t(i % 2 ? 20 : 0));
    }
    Vvt* f = openPair(VVT_MODE_RPM);
    ASSERT_NE(f, nullptr);
    // Sends real Qt events through the widget, unlike `clickPoint`. A move names no button of its
    // own, and `held` is the state after the event: left for a press, none for a release.
    auto mouse = [](TGGraficoXYBMP* chart, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(at), QPointF(chart->mapToGlobal(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(chart, &e);
    };
    auto click = [&](TGGraficoXYBMP* chart, QPoint at) {
        mouse(chart, QEvent::MouseMove, at, Qt::NoButton);
        mouse(chart, QEvent::MouseButtonPress, at, Qt::LeftButton);
        mouse(chart, QEvent::MouseButtonRelease, at, Qt::NoButton);
    };
    struct Curve {
        const char* name;
        TGGraficoXYBMP* chart;
        ui::Button* interpolate;
    } curves[] = {{"RPM", f->GC_RPM, f->BT_RPM}, {"load", f->GC_MAP, f->BT_MAP}};
    for (const Curve& c : curves) {
        SCOPED_TRACE(c.name);
        // Drawn first, so that the margins `pixel` reads belong to the plot on screen.
        c.chart->Repaint();
        EXPECT_FALSE(c.interpolate->Enabled()) << "nothing selected";
        click(c.chart, pointPixel(c.chart, 4));
        EXPECT_FALSE(c.interpolate->Enabled()) << "one point";
        click(c.chart, pointPixel(c.chart, 8));
        EXPECT_TRUE(c.interpolate->Enabled()) << "points 4 to 8";
        // Halfway along the x axis and just under the top of the y axis: inside the plot, but away
        // from the curve's points.
        click(c.chart, pixel(c.chart, (c.chart->EjeXOrigen + c.chart->EjeXFin) / 2, c.chart->Serie00->EjeYFin - 1e-3));
        EXPECT_FALSE(c.interpolate->Enabled()) << "cleared by a click on the empty plot";
    }
    f->SBAceptar->Click();
}

// In fixed mode the unit follows neither curve: both are drawn greyed, with nothing
// selected and no value in their boxes; back in a curve mode they are drawn in colour.
TEST_F(VvtForm, CurvesGreyedInFixedModeAndDefaultsZeroTheTabsCurves)
{
    // Three different values tell the curves apart: 40 is the exhaust tab's RPM curve, 41 its load
    // curve and 42 the intake tab's RPM curve.
    for (int i = 0; i < 16; ++i) {
        storeMapCell(5, 9, i, 40);
        storeMapCell(5, 10, i, 41);
        storeMapCell(2, 15, i, 42);
    }
    constexpr TColor grey = 0x808080;
    Vvt* f = openPair(VVT_MODE_RPM, 1, 1);
    ASSERT_NE(f, nullptr);
    f->GC_RPM->Repaint();
    for (auto [type, held] : {std::pair{QEvent::MouseMove, Qt::NoButton}, {QEvent::MouseButtonPress, Qt::LeftButton},
                              {QEvent::MouseButtonRelease, Qt::NoButton}}) {
        const QPoint at = pointPixel(f->GC_RPM, 4);
        QMouseEvent e(type, QPointF(at), QPointF(f->GC_RPM->mapToGlobal(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(f->GC_RPM, &e);
    }
    // The selection and the enabled box must exist before fixed mode is chosen, or finding them
    // gone afterwards would mean nothing.
    ASSERT_TRUE(f->GC_RPM->Resaltado) << "a point selected in RPM mode";
    ASSERT_TRUE(f->SE_RPM->isEnabled());
    f->RB_VVT_MODE_FIXED->click();
    ASSERT_TRUE(f->RB_VVT_MODE_FIXED->Checked());
    for (TGGraficoXYBMP* chart : {f->GC_RPM, f->GC_MAP}) {
        SCOPED_TRACE(chart->objectName().toStdString());
        // Greyed is not emptied: all 16 points are still drawn, unlike a channel without an
        // output, whose charts have none.
        EXPECT_EQ(chart->Serie00->CantidadPuntos, 16);
        EXPECT_EQ(chart->Serie00->Pen.Color(), grey);
        EXPECT_FALSE(chart->Resaltado) << "no selection band";
    }
    for (ui::FloatSpinEdit* box : {f->SE_RPM, f->SE_MAP}) {
        EXPECT_FALSE(box->isEnabled());
        EXPECT_DOUBLE_EQ(box->Value(), 0.0) << "nothing selected shows no value of the curve";
    }
    EXPECT_DOUBLE_EQ(f->GC_RPM->Serie00->LeerPunto(0).y, 40) << "the stored curve, greyed";
    EXPECT_FALSE(f->P_PLOT->Enabled());
    screenshot(*f, "vvt_fixed_greyed_curves");
    f->RB_VVT_MODE_RPM->click();
    EXPECT_EQ(f->GC_RPM->Serie00->CantidadPuntos, 16);
    EXPECT_EQ(f->GC_RPM->Serie00->Pen.Color(), TColor(clNavy));
    EXPECT_NE(f->GC_MAP->Serie00->Pen.Color(), grey);
    EXPECT_TRUE(f->spSkinPanel1->Enabled());
    EXPECT_DOUBLE_EQ(f->GC_MAP->Serie00->LeerPunto(0).y, 41);

    // Pressed on the exhaust tab, this must zero both curves of that tab, on the device too, and
    // leave the other tab's alone.
    f->SBResetMapa->Click();
    ASSERT_TRUE(settle());
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(deviceMapCell(5, 9, i), 0) << i;
        EXPECT_EQ(deviceMapCell(5, 10, i), 0) << i;
        EXPECT_EQ(deviceMapCell(2, 15, i), 42) << i; // the intake tab's curve
    }
}

TEST_F(VvtForm, LogarithmicThrottleScaleIsTheProgramsPreference)
{
    // The preference belongs to the program and outlives the form, so the value found here is put
    // back once the checks on it are done.
    const bool before = main->Options->GetUsaLOG();
    main->Options->SetUsaLOG(false);
    // The top four bits of word 26 choose the load axis, 0 for throttle and 1 for pressure; the
    // mask keeps the other twelve. Choosing pressure turns 0x3ABC into 0x1ABC.
    storeVcnf(26, int16_t((uint16_t(main->Config->GetVcnf(26)) & 0x0FFF) | (0 << 12)));
    Vvt* f = openPair(VVT_MODE_RPM);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->RB_LOG->isVisibleTo(f));
    EXPECT_DOUBLE_EQ(f->GC_MAP->EjeXFin, 100);
    f->RB_LOG->click();
    EXPECT_TRUE(main->Options->GetUsaLOG());
    // The logarithmic scale runs to 110 in 11 divisions, against an end of 100 for the linear one.
    EXPECT_DOUBLE_EQ(f->GC_MAP->EjeXFin, 110);
    EXPECT_EQ(f->GC_MAP->EjeXDivisiones, 11);
    main->Options->SetUsaLOG(before);

    // A pressure axis hides the box.
    storeVcnf(26, int16_t((uint16_t(main->Config->GetVcnf(26)) & 0x0FFF) | (1 << 12)));
    f = reopen(f);
    EXPECT_FALSE(f->RB_LOG->isVisibleTo(f));
    EXPECT_EQ(f->GC_MAP->EjeXOrigen, -1);
}

TEST_F(VvtForm, LiveValues)
{
    // A pressure axis is chosen so that the load cursor checked at the end has its zero at
    // atmospheric pressure.
    storeVcnf(26, int16_t((uint16_t(main->Config->GetVcnf(26)) & 0x0FFF) | (1 << 12)));
    Vvt* f = openPair(VVT_MODE_RPM);
    ASSERT_NE(f, nullptr);
    const int firmware = main->StationInfo[0].FirmwareVersion;
    setLive(0, 8, 3000);
    // This is the reading that puts the load cursor on zero.
    setLive(0, 9, 1000);
    struct Case {
        int firmware;
        uint16_t phaseWord;
        double phase;
    };
    // The phase count sits above the low four bits. From firmware 0x884 a count is worth 0.3, so
    // 100 gives 30.0; at 0x883 it is worth 0.2, giving 20.0. A count of 255 shows 0.0 instead of
    // 76.5. With 7 the text reads 2.1 while the gauge takes only the whole part, 2.
    const Case cases[] = {{0x884, 100 << 4, 30.0}, {0x883, 100 << 4, 20.0}, {0x884, 0x0FF0, 0.0}, {0x884, 7 << 4, 2.1}};
    for (const Case& c : cases) {
        main->StationInfo[0].FirmwareVersion = c.firmware;
        setLive2(0, 102, c.phaseWord);
        // The duty is in the high byte at 0.4 % a count: 200 * 0.4 = 80.
        setLive2(0, 103, 200 << 8); // 80 %
        EXPECT_TRUE(runUntil([&] { return std::fabs(f->SG_PHASE_1->Position() - std::trunc(c.phase)) < 1e-9 &&
                                          f->GE_PHASE_1->Text() == QString::number(c.phase, 'f', 1); },
                             2000))
            << c.firmware << " " << c.phaseWord << ": " << f->GE_PHASE_1->Text().toStdString();
        EXPECT_EQ(f->GE_PWM_1->Text(), "80.0");
    }
    // The second actuator's pair of words.
    setLive2(0, 104, 50 << 4);
    // 100 * 0.4 = 40.0. The phase of 50 counts gives 15.0 because the last case left the firmware
    // at 0x884, so the real version is restored only after these checks.
    setLive2(0, 105, 100 << 8);
    EXPECT_GT(f->CB_VVTCONTROL2_output->ItemIndex(), 0);
    EXPECT_TRUE(runUntil([f] { return f->GE_PWM_2->Text() == "40.0"; }, 2000)) << f->GE_PWM_2->Text().toStdString();
    EXPECT_EQ(f->GE_PHASE_2->Text(), "15.0");
    main->StationInfo[0].FirmwareVersion = firmware;
    // At the atmosphere the load cursor sits on zero.
    EXPECT_TRUE(f->GC_MAP->BallEnabled);
    EXPECT_NEAR(f->GC_MAP->BallPosition.x, 0.0, 1e-9);
    screenshot(*f, "vvt_intake");

    // Fixed mode shows nothing live.
    f->RB_VVT_MODE_FIXED->click();
    // A fixed wait while the live words are still being supplied, so a value that kept being
    // refreshed would show up in the boxes.
    run(200);
    EXPECT_EQ(f->GE_PWM_1->Text().trimmed(), "");
    EXPECT_EQ(f->GE_PWM_2->Text().trimmed(), "");
    EXPECT_FALSE(f->GC_MAP->BallEnabled);
    screenshot(*f, "vvt_fixed");
}

} // namespace
