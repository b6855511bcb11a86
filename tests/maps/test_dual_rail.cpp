// The dual-rail fuel curve editor against the simulated engine unit: units by the
// calibration mode, which edit writes which slot, the two rails on one chart, the
// idle injection time and the live totals.

#include <functional>

#include <QTest>

#include "tests/maps/SimpleCurvesFixture.h"
#include "components/GEdit.h"

namespace {

using Dual = TFMapeoCurvaVEDual;

// Each test starts with two rails and load type 1, whose breakpoints run from 100 to 1000 in steps
// of 60. Slot 3 belongs to rail 1 and slot 4 to rail 2; in simple mode row 0 of a slot is the load
// curve and row 1 the RPM compensation, which both rails share. Expected results are mostly read
// from the device's own tables, so settle() has to come between an edit and its check.
class DualRail : public SimpleCurvesFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the store helpers below work through the main
        // window and the simulated unit.
        SimpleCurvesFixture::SetUp();
        storeVcnf(23, 2);
        storeLoadTypes(1);
        twoRails(true);
    }
    // The low nibble stays 4 in both cases, so rail 1 is always fitted; only the second nibble
    // switches rail 2 on.
    void twoRails(bool on) { storeVcnf(9, int16_t(on ? 0x0044 : 0x0004)); }
    // Cells come back as unsigned bytes: a stored -40 reads 216. Compare the result with another
    // device row, or cast a single cell to int8_t before testing its sign.
    std::array<int, 16> deviceRow(int slot, int row) const
    {
        std::array<int, 16> r{};
        for (int i = 0; i < 16; ++i)
            r[size_t(i)] = deviceMapCell(slot, row, i);
        return r;
    }
    // Repaints first, so that the points are located with the margins and axis ends of the current
    // picture. Clicks on one rail add up: {4, 8} leaves both points selected.
    void selectRail(Dual& f, Dual::Curve rail, std::initializer_list<int> points)
    {
        lay(f.GC_MAP);
        for (int i : points)
            clickAt(f.GC_MAP, at(f.GC_MAP, f.curves(), rail, i));
    }
};

// One row of the table test. `store` prepares the unit before the editor opens, `act` edits
// through the open form, and `check` runs after the writes have settled. The callbacks return
// void, which the ASSERT macros inside them require.
struct DualCase {
    const char* name;
    int mode;
    std::function<void()> store;
    std::function<void(Dual&)> act;
    std::function<void(Dual&)> check;
};

// In mode 1 a stored count is 0.05 ms, so 1.0 ms is 20 counts; in mode 0 a load count is 0.5 %, so
// 40 % is 80 counts. Compensation bytes are signed, load bytes are not.
TEST_F(DualRail, UnitsClampsAndWhichEditWritesWhichSlot)
{
    const DualCase cases[] = {
        {"mode 1: a compensation byte 246 shows -0.5 ms and goes back as 246", 1,
         [this]() { this->storeMapCell(3, 1, 7, 246); },
         [](Dual& f) {
             // 246 read as a signed byte is -10, and -10 x 0.05 ms is -0.5 ms. Read as unsigned it
             // would show 12.3 ms.
             EXPECT_DOUBLE_EQ(f.curves().points(Dual::cRpm)[7].y, -0.5);
             typeAt(f.UD_RPM_PREV_NEXT, f.SE_VS_RPM_RAIL_1, 0, 1.0);
         },
         [this](Dual&) {
             // Point 0 was the one typed, but the whole curve is written, so point 7 also makes
             // the trip from byte to milliseconds and back.
             EXPECT_EQ(this->deviceMapCell(3, 1, 7), 246);
             EXPECT_EQ(this->deviceMapCell(3, 1, 0), 20);
         }},
        {"mode 0: a load byte 230 shows 100 % and is stored as 200 by the next edit of its rail", 0,
         [this]() { this->storeMapCell(3, 0, 2, 230); },
         [](Dual& f) {
             // 230 counts would be 115 %; the editor caps the point at 100 %, which is 200 counts.
             EXPECT_DOUBLE_EQ(f.curves().points(Dual::cRail1)[2].y, 100.0);
             f.curves().selectOnly(Dual::cRail1, 9);
             f.SE_VS_MAP_RAIL_1->SetValue(40.0);
             key(f.SE_VS_MAP_RAIL_1, 13);
         },
         [this](Dual&) {
             // Only point 9 was typed. Point 2 changes because the edit stores the whole load row,
             // with the capped value in it.
             EXPECT_EQ(this->deviceMapCell(3, 0, 2), 200);
             EXPECT_EQ(this->deviceMapCell(3, 0, 9), 80);
         }},
        {"an RPM edit rewrites rows 0-1 of both slots and zeroes rows 2-15", 1,
         [this]() {
             // Nonzero filler in the rows that the simple mode does not use, so that zeroing them
             // can be seen.
             for (int slot : {3, 4})
                 for (int r = 2; r < 16; ++r)
                     this->storeRow(slot, r, filled(9));
             // Rail 2 starts with a compensation of its own; without that difference the equality
             // checked below could hold with slot 4 never written.
             this->storeRow(4, 1, filled(3));
         },
         [](Dual& f) { typeAt(f.UD_RPM_PREV_NEXT, f.SE_VS_RPM_RAIL_1, 4, -2.0); },
         [this](Dual&) {
             EXPECT_EQ(this->deviceRow(4, 1), this->deviceRow(3, 1)) << "rail 2 takes the shared curve";
             // -2.0 ms at 20 counts per ms is -40, held in the byte as 216, hence the cast.
             EXPECT_EQ(int8_t(this->deviceMapCell(4, 1, 4)), -40);
             // A failed ASSERT leaves only this lambda, so one wrong row does not report up to 28
             // times; the test body goes on to close the form.
             for (int slot : {3, 4})
                 for (int r = 2; r < 16; ++r)
                     ASSERT_EQ(this->deviceRow(slot, r), filled(0)) << slot << "/" << r;
         }},
        {"a rail 2 load edit leaves slot 3 untouched", 1,
         [this]() { this->storeRow(3, 5, filled(9)); },
         [](Dual& f) {
             f.curves().selectOnly(Dual::cRail2, 3);
             f.SE_VS_MAP_RAIL_2->SetValue(4.0);
             key(f.SE_VS_MAP_RAIL_2, 13);
         },
         [this](Dual&) {
             EXPECT_EQ(this->deviceMapCell(4, 0, 3), 80);
             // Row 5 is the marker: rewriting slot 3 the way an RPM edit does would have zeroed
             // it.
             EXPECT_EQ(this->deviceRow(3, 5), filled(9));
         }},
        {"one step of a rail is one stored count", 2,
         [this]() { this->storeRow(4, 0, filled(50)); },
         [](Dual& f) {
             f.curves().selectOnly(Dual::cRail2, 6);
             // The spin edit has to hold the selected point's value before the step, because
             // stepBy() counts from what the edit shows.
             f.curves().showMean(Dual::cRail2);
             f.SE_VS_MAP_RAIL_2->stepBy(-1);
         },
         [this](Dual&) { EXPECT_EQ(this->deviceMapCell(4, 0, 6), 49); }},
    };
    // The unit keeps its contents from one row to the next, so each row stores the cells it
    // depends on. Closing the form at the end makes the next row open it on fresh data.
    for (const DualCase& c : cases) {
        SCOPED_TRACE(c.name);
        storeFuelMode(c.mode);
        if (c.store)
            c.store();
        Dual* f = openDual();
        ASSERT_NE(f, nullptr);
        c.act(*f);
        ASSERT_TRUE(settle());
        c.check(*f);
        f->SBAceptar->Click();
        ASSERT_TRUE(settle());
    }
}

// The rail count is changed while the editor is closed, and the second opening is expected to take
// it up. Window and totals box both shrink by the same 72 pixels: 915 to 843 and 149 to 77.
TEST_F(DualRail, TheRail2ControlsShowOnlyWithTwoRails)
{
    storeFuelMode(1);
    Dual* f = openDual();
    EXPECT_EQ(f->width(), 915);
    EXPECT_EQ(f->GB_TOTAL->width(), 149);
    EXPECT_TRUE(f->SE_VS_MAP_RAIL_2->isVisible());
    EXPECT_TRUE(f->GC_MAP->Serie01->Habilitada);
    EXPECT_EQ(f->GC_MAP->Serie01->Titulo, "[ms] Tiempo de Inyección vs MAP Rampa 2");
    EXPECT_EQ(f->windowTitle(), "Ajuste de Tiempo de Inyección Combustible");
    screenshot(*f, "dual_rail_two_rails");
    f->SBAceptar->Click();

    twoRails(false);
    f = openDual();
    EXPECT_EQ(f->width(), 843);
    EXPECT_EQ(f->GB_TOTAL->width(), 77);
    // The list type is spelled out because the controls are of different classes, and a braced
    // list of mixed pointer types cannot be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{f->SE_VS_MAP_RAIL_2, f->BT_INTERPOLATE_MAP_2, f->LL_VS_MAP_RAIL_2,
                                                      f->SG_TOTAL_RAIL2, f->GE_TOTAL_RAIL2})
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    EXPECT_FALSE(f->GC_MAP->Serie01->Habilitada);
    // The second series must be empty as well as disabled, so no old rail 2 points stay in the
    // chart.
    EXPECT_EQ(f->GC_MAP->Serie01->CantidadPuntos, 0);
    EXPECT_FALSE(f->RB_LOG->isVisible()) << "a MAP axis has no log scale";
    screenshot(*f, "dual_rail_one_rail");
    f->SBAceptar->Click();
}

// Columns of ink left of the plot, between its top and bottom edges: runs of inked
// pixel columns apart by more than a glyph's own gaps.  The live ball, which may stand
// on the plot's left edge, is put away for the picture.
static int labelColumnsLeftOfPlot(TGGraficoXYBMP& chart)
{
    const bool ball = chart.BallEnabled;
    chart.BallEnabled = false;
    const QImage img = chart.grab().toImage();
    chart.BallEnabled = ball;
    // The background is sampled near the left edge at half height, so that spot must be free of
    // ink for the count to mean anything.
    const QRgb paper = img.pixel(1, img.height() / 2);
    const int top = chart.MargenSuperiorReal, bottom = img.height() - chart.MargenInferiorReal;
    const int right = chart.MargenIzquierdoReal - 2;  // short of the plot's frame
    // Starting with a large blank run lets the first inked column count, even at x = 0.
    int columns = 0, blank = 1000;
    for (int x = 0; x < right; ++x) {
        bool ink = false;
        for (int y = top; y <= bottom && !ink; ++y)
            ink = img.pixel(x, y) != paper;
        // Ink after 5 or more blank columns starts a new label column. With ink at x = 10 to 12
        // and again at 16, the gap is 3 and both belong to one column; ink next at 22 has a gap of
        // 5 and counts as a second.
        if (ink && blank > 4)
            ++columns;
        blank = ink ? 0 : blank + 1;
    }
    return columns;
}

// Two rails put two series on the load chart with one scale between them. If the second series
// drew labels too, the count would be 2.
TEST_F(DualRail, TheLoadChartLabelsItsSharedScaleOnce)
{
    struct Case {
        const char* name;
        int mode;
        bool two;
    };
    const Case cases[] = {{"time, one rail", 1, false}, {"time, two rails", 1, true}, {"percent, two rails", 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeFuelMode(c.mode);
        twoRails(c.two);
        Dual* f = openDual();
        ASSERT_NE(f, nullptr);
        // Confirms that the second series really is on in the two-rail cases; otherwise a single
        // label column would prove nothing.
        EXPECT_EQ(f->GC_MAP->Serie01->Habilitada, c.two);
        EXPECT_EQ(labelColumnsLeftOfPlot(*f->GC_MAP), 1);
        EXPECT_EQ(labelColumnsLeftOfPlot(*f->GC_RPM), 1);
        f->SBAceptar->Click();
        ASSERT_TRUE(settle());
    }
}

// Follows one open form through a chain of selections, so the order of the steps matters: each
// block starts from the selection the one before it left. At 40 counts, 2.0 ms, the rails lie
// exactly on top of each other at first.
TEST_F(DualRail, BothRailsOnOneChart)
{
    storeFuelMode(1);
    storeRow(3, 0, filled(40));
    storeRow(4, 0, filled(40));
    Dual* f = openDual();

    // With nothing selected only the shared RPM curve's "Interpolar" is enabled, as in
    // the single-rail editor, and a click on it changes nothing.
    EXPECT_TRUE(f->BT_INTERPOLATE_RPM_1->isEnabled());
    EXPECT_FALSE(f->BT_INTERPOLATE_MAP_1->isEnabled());
    EXPECT_FALSE(f->BT_INTERPOLATE_MAP_2->isEnabled());
    // The button is enabled with nothing selected, so a real click must reach its handler and
    // still leave no write pending.
    QTest::mouseClick(f->BT_INTERPOLATE_RPM_1, Qt::LeftButton);
    EXPECT_FALSE(anyPending()) << "nothing written";

    // Where the rails overlap the press takes rail 1.
    selectRail(*f, Dual::cRail1, {5});
    EXPECT_TRUE(f->curves().selected(Dual::cRail1, 5));
    EXPECT_FALSE(f->curves().selected(Dual::cRail2, 5));

    // Rail 2 apart from rail 1: points 4 and 8 of rail 2.
    f->curves().deselect(Dual::cRail1);
    // 120 counts is 6.0 ms against rail 1's 2.0 ms, so a click can now hit rail 2 alone. run()
    // gives the form time to take up the new row before the points are located.
    storeRow(4, 0, filled(120));
    run(120);
    selectRail(*f, Dual::cRail2, {4, 8});
    EXPECT_TRUE(f->curves().selected(Dual::cRail2, 4) && f->curves().selected(Dual::cRail2, 8));
    EXPECT_TRUE(f->BT_INTERPOLATE_MAP_2->isEnabled());
    EXPECT_FALSE(f->BT_INTERPOLATE_MAP_1->isEnabled());
    // The highlight colour follows the rail that holds the selection, and goes back when rail 1 is
    // picked below.
    EXPECT_EQ(f->GC_MAP->ColorResaltado, Dual::kRail2Band);

    // A rail 1 point then clears rail 2.
    selectRail(*f, Dual::cRail1, {2});
    EXPECT_FALSE(f->curves().selected(Dual::cRail2, 4));
    EXPECT_EQ(f->GC_MAP->ColorResaltado, Dual::kRail1Band);
    EXPECT_FALSE(f->BT_INTERPOLATE_MAP_1->isEnabled()) << "one point";

    // Left and Right in a rail's spin edit walk that rail alone.
    key(f->SE_VS_MAP_RAIL_2, 39);
    EXPECT_TRUE(f->curves().selected(Dual::cRail2, 0)) << "nothing selected on rail 2: point 0";
    EXPECT_FALSE(f->curves().selected(Dual::cRail1, 2));
    key(f->SE_VS_MAP_RAIL_2, 39);
    EXPECT_TRUE(f->curves().selected(Dual::cRail2, 1));
    EXPECT_EQ(f->UD_MAP_PREV_NEXT->Position(), 1);
    // From point 1, the first Left reaches point 0 and the second stays there: the walk neither
    // wraps to point 15 nor loses the selection.
    key(f->SE_VS_MAP_RAIL_2, 37);
    key(f->SE_VS_MAP_RAIL_2, 37);
    EXPECT_TRUE(f->curves().selected(Dual::cRail2, 0));

    // The shared selector moves the rail that has a selection.
    f->UD_MAP_PREV_NEXT->SetPosition(7);
    EXPECT_TRUE(f->curves().selected(Dual::cRail2, 7));
    EXPECT_FALSE(f->curves().selected(Dual::cRail2, 0));
    f->SBAceptar->Click();
}

// Leaving simple mode turns each slot's two curves into a full table: cell (row, column) is
// load[row] + rpm[column], limited to 0 to 250.
TEST_F(DualRail, ExpertModeWritesTheFieldAsOneAndExpandsBothSlots)
{
    // 0x6000 is 3, simple mode, in bits 13-14 with the other bits clear. The 0x2000 expected later
    // is 1 in the same field, so it also shows that no other bit was set.
    storeVcnf(3, 0x6000);
    storeRow(3, 0, {10, 20, 250, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    storeRow(3, 1, {0, -5, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // 30 - 40 is below zero in each cell, so the expanded slot 4 must hold 0; without the limit
    // the bytes would read 246.
    storeRow(4, 0, filled(30));
    storeRow(4, 1, filled(-40));
    clickMapMenu(13);
    Dual* f = ready(FMapeoCurvaVEDual);
    f->SB_MODE->Click();
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceVcnf(3), 0x2000);
    EXPECT_FALSE(f->isVisible());
    EXPECT_TRUE(FMapeoVE->isVisible());
    // Row 1 takes load 20 and column 1 takes RPM -5. Swapping the indexes would give 10 + (-5) or
    // another sum, so the three cells also fix which axis is which.
    EXPECT_EQ(deviceMapCell(3, 1, 1), 15) << "20 - 5";
    EXPECT_EQ(deviceMapCell(3, 2, 2), 250) << "250 + 10 limited to 250";
    EXPECT_EQ(deviceMapCell(3, 3, 1), 0) << "0 - 5 limited to 0";
    EXPECT_EQ(deviceMapCell(4, 9, 9), 0);
    FMapeoVE->SBAceptar->Click();
}

// Slot 4 has to be reset even when only one rail is fitted and its controls are hidden.
TEST_F(DualRail, DefaultsReturnBothRailsSlotsToTheirTablesWithOneRailOrTwo)
{
    // Slot 3 row 0 holds 50 ... 90 by default; everything else of both slots is 0.
    const std::array<int, 16> rail1Load = {50, 52, 55, 58, 60, 63, 66, 68, 71, 74, 76, 79, 82, 84, 87, 90};
    for (bool two : {true, false}) {
        SCOPED_TRACE(two ? "two rails" : "one rail");
        twoRails(two);
        storeVcnf2(8, 1500);
        // Dirties the load row, the compensation row and one row outside the simple curves, so
        // that a reset which misses any of the three kinds is caught.
        for (int slot : {3, 4}) {
            storeRow(slot, 0, filled(9));
            storeRow(slot, 1, filled(-4));
            storeRow(slot, 7, filled(6));
        }
        Dual* f = openDual();
        // Read after opening, because openDual() itself stores the simple-mode field.
        const int16_t mode = deviceVcnf(3);
        f->SBResetMapa->Click();
        ASSERT_TRUE(settle());
        EXPECT_EQ(deviceRow(3, 0), rail1Load);
        EXPECT_EQ(deviceRow(4, 0), filled(0));
        for (int slot : {3, 4}) {
            EXPECT_EQ(deviceRow(slot, 1), filled(0)) << slot;
            EXPECT_EQ(deviceRow(slot, 7), filled(0)) << slot;
        }
        // Checks the form's own counts, not the device: the open editor must show the defaults
        // without being reopened.
        EXPECT_EQ(f->curves().counts(Dual::cRail1)[15], 90) << "and shown";
        EXPECT_EQ(deviceVcnf(3), mode) << "the mode field is not changed";
        EXPECT_EQ(deviceVcnf2(8), 1500) << "nor the idle injection time";
        f->SBAceptar->Click();
    }
}

// The word holds microseconds. The spin edit shows it unchanged, while the drawn point is kept
// between 0.5 and 19.7: 250 shows as 0.25 but is drawn at 0.5, and 20000 shows as 20.0 but is
// drawn at 19.7.
TEST_F(DualRail, IdleInjectionTime)
{
    struct Case {
        int16_t word;
        double shown, drawn;
    };
    for (const Case& c : {Case{250, 0.25, 0.5}, Case{20000, 20.0, 19.7}, Case{4000, 4.0, 4.0}}) {
        storeVcnf2(8, c.word);
        Dual* f = openDual();
        EXPECT_DOUBLE_EQ(f->SE_RALENTI->Value(), c.shown) << c.word;
        EXPECT_DOUBLE_EQ(f->idleDrawnY(), c.drawn) << c.word;
        f->SBAceptar->Click();
    }
    Dual* f = openDual();
    typeInto(f->SE_RALENTI, "1.25");
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceVcnf2(8), 1250);

    // A drag of the idle point to 3.0 ms on its chart.
    lay(f->GC_RALENTI);
    // The idle point sits at x = 1.0 and at the height just typed, so the press must aim at 1.25
    // to catch it. idleDragged() is 0 while it is held and -1 after the release.
    press(f->GC_RALENTI, px(f->GC_RALENTI, 1.0, 1.25));
    EXPECT_EQ(f->idleDragged(), 0);
    const QPoint to = px(f->GC_RALENTI, 1.0, 3.0);
    move(f->GC_RALENTI, to);
    release(f->GC_RALENTI, to);
    ASSERT_TRUE(settle());
    // The pointer's value at that pixel, in whole microseconds toward zero.
    TPunto pointer;
    // A pixel rarely falls on exactly 3.0 ms, so the expected word is worked out from the chart's
    // own reading of that pixel. A reading of 2.9876 ms would be stored as 2987.
    ASSERT_TRUE(f->GC_RALENTI->ObtenerPuntoClick(to.x(), to.y(), &pointer));
    EXPECT_NEAR(pointer.y, 3.0, 0.15);
    EXPECT_EQ(deviceVcnf2(8), int16_t(std::trunc(pointer.y * 1000)));
    EXPECT_EQ(f->idleDragged(), -1);
    f->SBAceptar->Click();
}

// The first ticks after opening reload the form; a time typed a key at a time meanwhile
// is stored once the typing ends, as typed.
TEST_F(DualRail, IdleTimeTypedSlowlyRightAfterOpening)
{
    for (const char* typed : {"3.3", "12.75"}) {
        SCOPED_TRACE(typed);
        // Starts from 2.0 ms, different from both typed values, so a reload that overwrites the
        // typing shows up in the result.
        storeVcnf2(8, 2000);
        ASSERT_TRUE(settle());
        Dual* f = openDual();
        ASSERT_TRUE(activate(f));
        // The callback checks during the typing that no partial number, such as the 12 of 12.75,
        // is on its way to the unit. Tab ends the entry.
        typeSlowly(f->SE_RALENTI, typed, Qt::Key_Tab, 150, [this] { EXPECT_FALSE(anyPending()) << "stored while typing"; });
        ASSERT_TRUE(settle());
        // Rounded, not cut, so that a product a hair under a whole number in binary does not lose
        // a microsecond.
        EXPECT_EQ(deviceVcnf2(8), int(std::lround(QString(typed).toDouble() * 1000)));
        EXPECT_DOUBLE_EQ(f->SE_RALENTI->Value(), QString(typed).toDouble());
        f->SBAceptar->Click();
    }
}

TEST_F(DualRail, IdleBallWindow)
{
    storeVcnf2(9, 700);
    storeVcnf2(10, 1100);
    // The limits are ten times coarser than the live words: 20 stands against a live TPS of 200,
    // and 50 against a live MAP of 500.
    storeVcnf2(11, int16_t((20 << 8) | 50)); // TPS below 2.0 %, MAP below 500 mbar
    struct Case {
        const char* name;
        int16_t idle, rpm, map, tps;
        bool on;
    };
    // Each row after the first moves one value out of the window and keeps the others inside, so a
    // failure points at one condition. A reading equal to its limit counts as outside.
    const Case cases[] = {
        {"inside the window", 2000, 900, 400, 10, true},
        {"RPM at the lower limit", 2000, 700, 400, 10, false},
        {"RPM at the upper limit", 2000, 1100, 400, 10, false},
        {"idle time of 300 us", 300, 900, 400, 10, false},
        {"MAP at its limit", 2000, 900, 500, 10, false},
        {"TPS at its limit", 2000, 900, 400, 200, false},
    };
    Dual* f = openDual();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The form stays open throughout; the wait for the live words also gives its ticks time to
        // pick up the new idle time.
        storeVcnf2(8, c.idle);
        setLiveAndWait({{8, c.rpm}, {9, c.map}, {14, c.tps}});
        EXPECT_EQ(f->idleBallOn(), c.on);
    }
    f->SBAceptar->Click();
}

TEST_F(DualRail, TotalsOfBothRailsAndTheLinkDropping)
{
    storeFuelMode(1);
    // RPM point 9 (3000 RPM) at 1.20 ms; MAP 130 mbar halfway between points 0 and 1.
    std::array<int, 16> rpm = filled(0);
    // 24 counts x 0.05 ms = 1.20 ms, added to the load value of both rails.
    rpm[9] = 24;
    storeRow(3, 1, rpm);
    // Load type 1 starts at 100 and 160, so 130 is the midpoint: rail 1 lies between 2.10 and 2.15
    // ms, rail 2 between 0.50 and 0.55 ms.
    storeRow(3, 0, {42, 43, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    storeRow(4, 0, {10, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Dual* f = openDual();
    // A ball moves only past its thresholds: start well away from where it ends.
    setLiveAndWait({{8, 600}, {9, 1000}});
    setLiveAndWait({{8, 3000}, {9, 130}});
    // 1.20 + 2.125 = 3.325 ms: 66 counts; 1.20 + 0.525 = 1.725 ms: 34 counts.
    EXPECT_DOUBLE_EQ(f->total1(), 3.30);
    // Totals are shown in whole counts: 1.725 ms is 34.5 counts, the half is dropped, and 34 x
    // 0.05 gives 1.70.
    EXPECT_DOUBLE_EQ(f->total2(), 1.70);
    EXPECT_EQ(f->GE_TOTAL_RAIL1->Text(), "3.30");
    EXPECT_EQ(f->GE_TOTAL_RAIL2->Text(), "1.70");
    // The chart's x is bar relative to 1000 mbar, here -0.87. The ball keeps the interpolated
    // 2.125 ms, without the RPM share and without rounding to counts.
    EXPECT_TRUE(ballAt(f->GC_MAP, 130 / 1000.0 - 1.0, 2.125)) << "the load ball follows rail 1";
    EXPECT_TRUE(f->GC_RPM->BallEnabled);
    screenshot(*f, "dual_rail_live");

    // The unit comes back with what it holds; give it back the start's rails first.
    storeVcnf(9, world->baseline.vcnf[9]);
    ASSERT_TRUE(unplugStation(0));
    // Losing the link must empty the texts, not leave the last totals standing as if they were
    // live; the gauges go back to 0 and the ball is hidden.
    EXPECT_TRUE(runUntil([&] { return f->GE_TOTAL_RAIL1->Text().isEmpty(); }, 10000));
    EXPECT_TRUE(f->GE_TOTAL_RAIL2->Text().isEmpty());
    EXPECT_DOUBLE_EQ(f->SG_TOTAL_RAIL1->Position(), 0.0);
    EXPECT_DOUBLE_EQ(f->SG_TOTAL_RAIL2->Position(), 0.0);
    EXPECT_FALSE(f->GC_MAP->BallEnabled);
    ASSERT_TRUE(plugStation(0));
    f->SBAceptar->Click();
}

// Starts from a flat zero curve, so a positive value at point 6 can only come from the drag.
TEST_F(DualRail, ADragOnTheRpmChartReachesBothSlotsOnTheDevice)
{
    storeFuelMode(1);
    storeRow(3, 1, filled(0));
    Dual* f = openDual();
    lay(f->GC_RPM);
    const QPoint from = at(f->GC_RPM, f->curves(), Dual::cRpm, 6);
    press(f->GC_RPM, from);
    // Moving in two steps passes through a height in between, so the result must follow the last
    // position and not the first move.
    move(f->GC_RPM, from + QPoint(0, -20));
    move(f->GC_RPM, from + QPoint(0, -40));
    release(f->GC_RPM, from + QPoint(0, -40));
    EXPECT_GT(f->curves().points(Dual::cRpm)[6].y, 0.5);
    ASSERT_TRUE(settle());
    for (int slot : {3, 4}) {
        // Compares all 256 cells of the host's image with the device. The image is indexed by
        // storage position, which slotStorageIndex() gives for a slot; k = 22 is row 1, column 6,
        // the dragged point.
        const int at = slotStorageIndex(slot);
        for (int k = 0; k < 256; ++k)
            ASSERT_EQ(deviceMapCell(slot, k / 16, k % 16), imageMaps[at][k]) << slot << "/" << k;
    }
    // Without the cast a negative compensation would pass as well, since -1 reads as 255.
    EXPECT_GT(int8_t(deviceMapCell(4, 1, 6)), 0);
    EXPECT_EQ(deviceMapCell(4, 1, 6), deviceMapCell(3, 1, 6));
    f->SBAceptar->Click();
}

} // namespace
