// The simple-mode curve editors of the advance and AFR maps against the simulated
// engine unit: what they show of a slot, what an edit leaves on the device, the axes,
// the live total and the switch to and from the table editor.

#include <algorithm>
#include <functional>
#include <vector>

#include "tests/maps/SimpleCurvesFixture.h"
#include "components/GEdit.h"
#include "maps/SimpleCurves.h"

namespace {

using Curva = TFMapeoCurva;

// Gives the curve tests a known engine unit: the base SetUp runs first, then the RPM range and
// load type are stored, before a test opens an editor. Positions and breakpoints used below, such
// as RPM point 9 at 3000, rest on these two values. A test that needs another load axis stores its
// own types before opening.
class SimpleCurves : public SimpleCurvesFixture {
protected:
    void SetUp() override
    {
        SimpleCurvesFixture::SetUp();
        storeVcnf(23, 2);  // RPM breakpoints 400 .. 6000
        storeLoadTypes(1); // MAP 100 .. 1000 mbar
    }
};

// One run of the scenario loop: store prepares the device before the editor opens, act edits in
// the open editor, check looks at device and chart once the writes have settled. store and act may
// be null and are then skipped; check is called without a test, so it must be set. afr picks the
// AFR editor instead of the advance editor.
struct EdgeCase {
    const char* name;
    bool afr;
    std::function<void()> store;
    std::function<void(Curva&)> act;
    std::function<void(Curva&)> check;
};

// The simple layout keeps a map as two rows of its slot: row 0 is the load curve and row 1 the RPM
// curve. Advance counts are 0.2 degrees, so 100 shows as 20.0, and load counts are signed: 0xF6 is
// -10, or -2.0 degrees. AFR counts are tenths.
TEST_F(SimpleCurves, WhatTheSlotHoldsAndWhatAnEditStores)
{
    const EdgeCase cases[] = {
        {"row 1 at 100 shows 20.0 degrees at every RPM point, row 0 at 0 shows 0.0", false,
         [this]() {
             this->storeRow(0, 0, filled(0));
             this->storeRow(0, 1, filled(100));
         },
         nullptr,
         [](Curva& f) {
             for (int i = 0; i < 16; ++i) {
                 EXPECT_DOUBLE_EQ(f.curves().points(Curva::cRpm)[size_t(i)].y, 20.0) << i;
                 EXPECT_DOUBLE_EQ(f.curves().points(Curva::cLoad)[size_t(i)].y, 0.0) << i;
             }
         }},
        {"a signed 0xF6 shows -2.0; -2.2 typed stores 0xF5", false,
         [this]() { this->storeMapCell(0, 0, 4, 0xF6); },
         [](Curva& f) {
             // Checked before typing, because the edit replaces this value. -2.2 degrees is -11
             // counts of 0.2, which as a byte is 0xF5.
             EXPECT_DOUBLE_EQ(f.curves().points(Curva::cLoad)[4].y, -2.0);
             typeAt(f.UD_MAP_PREV_NEXT, f.SE_VS_MAP, 4, -2.2);
         },
         [this](Curva&) { EXPECT_EQ(this->deviceMapCell(0, 0, 4), 0xF5); }},
        {"AFR 12.39 typed stores 123, truncated", true, nullptr,
         [](Curva& f) { typeAt(f.UD_MAP_PREV_NEXT, f.SE_VS_MAP, 5, 12.39); },
         [this](Curva& f) {
             EXPECT_EQ(this->deviceMapCell(6, 0, 5), 123);
             EXPECT_DOUBLE_EQ(f.curves().points(Curva::cLoad)[5].y, 12.3) << "the chart shows what was stored";
         }},
        {"any edit writes rows 2-15 of a full table as 0", false,
         [this]() {
             for (int r = 2; r < 16; ++r)
                 this->storeRow(0, r, filled(77));
         },
         [](Curva& f) { typeAt(f.UD_RPM_PREV_NEXT, f.SE_VS_RPM, 0, 10.0); },
         [this](Curva&) {
             // 10.0 degrees at 0.2 per count is 50.
             EXPECT_EQ(this->deviceMapCell(0, 1, 0), 50);
             for (int r = 2; r < 16; ++r)
                 for (int c = 0; c < 16; ++c)
                     ASSERT_EQ(this->deviceMapCell(0, r, c), 0) << r << "/" << c;
         }},
        {"points 6 and 10 selected: one up arrow raises 6..10 by one count, the limit holds", false,
         [this]() {
             this->storeRow(0, 1, filled(100));
             // Point 8 starts at the top count, 250, inside the range that is about to be stepped,
             // so the step has one point it must leave alone.
             this->storeMapCell(0, 1, 8, 250);
         },
         [this](Curva& f) {
             // Points whose neighbours lie beyond the x tolerance: the first match is the point.
             lay(f.GC_RPM);
             // The two clicks mark the ends of a range. The arrow then moves the points between
             // them as well, so 7 and 9 go from 100 to 101 without having been clicked.
             this->clickAt(f.GC_RPM, at(f.GC_RPM, f.curves(), Curva::cRpm, 6));
             this->clickAt(f.GC_RPM, at(f.GC_RPM, f.curves(), Curva::cRpm, 10));
             ASSERT_TRUE(f.curves().selected(Curva::cRpm, 6) && f.curves().selected(Curva::cRpm, 10));
             f.SE_VS_RPM->stepBy(1);
         },
         [this](Curva&) {
             for (int i = 0; i < 16; ++i) {
                 const int want = i == 8 ? 250 : i >= 6 && i <= 10 ? 101 : 100;
                 EXPECT_EQ(this->deviceMapCell(0, 1, i), want) << i;
             }
         }},
        {"\"Valores por Defecto\" shows rows 0 and 1 of the default table and keeps the mode", false,
         [this]() { this->storeRow(0, 1, filled(3)); },
         [](Curva& f) { f.SBResetMapa->Click(); },
         [this](Curva& f) {
             // The value 3 in this field of VCNF 3 is simple mode and 1 is table mode. Loading the
             // defaults replaces the curves but must leave the field at 3.
             EXPECT_EQ(this->modeField(9), 3);
             const int row1[16] = {50, 50, 50, 60, 75, 100, 120, 140, 150, 157, 160, 160, 160, 160, 160, 160};
             for (int i = 0; i < 16; ++i) {
                 EXPECT_EQ(this->deviceMapCell(0, 1, i), row1[i]);
                 // Dividing by 5 turns counts of 0.2 into degrees: 157 shows as 31.4.
                 EXPECT_DOUBLE_EQ(f.curves().points(Curva::cRpm)[size_t(i)].y, row1[i] / 5.0);
             }
         }},
    };
    // Cases run in order on the same simulated unit and the loop resets nothing between them, so a
    // case must store whatever its check depends on.
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.store)
            c.store();
        Curva* f = c.afr ? openAfr(true) : openAdvance();
        ASSERT_NE(f, nullptr);
        if (c.act)
            c.act(*f);
        ASSERT_TRUE(settle());
        c.check(*f);
        // Closes the editor and lets pending writes finish, so the next case stores its rows with
        // no editor open and then opens afresh.
        f->SBAceptar->Click();
        ASSERT_TRUE(settle());
    }
}

TEST_F(SimpleCurves, TheLoadChartHoversTheNearestPointTheRpmChartTheFirst)
{
    // Flat zero curves put the points at y = 0, so a pointer at y = 0 is level with both
    // neighbours and just the x rule decides which one is hovered.
    storeRow(0, 0, filled(0));
    storeRow(0, 1, filled(0));
    Curva* f = openAdvance();
    lay(f->GC_MAP);
    lay(f->GC_RPM);
    // Between points 5 and 6 of each chart, nearer 6, both within the x tolerance.
    const auto& load = f->curves().points(Curva::cLoad);
    move(f->GC_MAP, px(f->GC_MAP, load[5].x + 0.6 * (load[6].x - load[5].x), 0.0));
    EXPECT_EQ(f->curves().hovered(Curva::cLoad), 6);
    const auto& rpm = f->curves().points(Curva::cRpm);
    // The pointer is 60 % of the way from point 1 to point 2, so the nearest would be 2; the RPM
    // chart still takes 1, the first one within tolerance.
    move(f->GC_RPM, px(f->GC_RPM, rpm[1].x + 0.6 * (rpm[2].x - rpm[1].x), 0.0));
    EXPECT_EQ(f->curves().hovered(Curva::cRpm), 1);
    f->SBAceptar->Click();
}

TEST_F(SimpleCurves, AfrOrLambdaAtEachActivationAndALambdaEditTouchesOneByte)
{
    // Lambda counts that a plain truncation of value x 150 would drop by one.
    const std::array<int, 16> row0 = {108, 123, 124, 158, 170, 175, 110, 120, 130, 140, 150, 160, 165, 170, 175, 180};
    // Signed counts of 1/150 lambda, reaching -30 and 30, which are -0.20 and 0.20. The negative
    // ones come back as bytes above 127 and need the int8_t cast when compared.
    const std::array<int, 16> row1 = {-30, -7, -3, 0, 1, 2, 3, 5, 8, 13, 21, 30, -1, -2, 4, 9};
    storeRow(6, 0, row0);
    storeRow(6, 1, row1);
    Curva* f = openAfr(true);
    EXPECT_FALSE(f->lambdaShown());
    EXPECT_DOUBLE_EQ(f->curves().points(Curva::cLoad)[1].y, 12.3);
    EXPECT_FALSE(f->SK_VS_RPM->isVisible()) << "the AFR editor shows only its load curve";
    screenshot(*f, "simple_curve_afr");
    f->SBAceptar->Click();

    f = openAfr(false);
    ASSERT_TRUE(f->lambdaShown());
    EXPECT_EQ(f->windowTitle(), "Ajuste de la curva de Lambda Objetivo");
    // The same count reads differently by activation: 123 is 12.3 as AFR (tenths) and 0.82 as
    // lambda (count / 150).
    EXPECT_NEAR(f->curves().points(Curva::cLoad)[1].y, 123.0 / 150.0, 1e-12);
    EXPECT_NEAR(f->SE_VS_MAP->MinValue(), 0.70, 1e-9);
    EXPECT_NEAR(f->SE_VS_MAP->MaxValue(), 1.20, 1e-9);
    EXPECT_NEAR(f->SE_VS_RPM->MaxValue(), 0.20, 1e-9);
    // A point's lambda in hundredths, in both value boxes.
    f->UD_MAP_PREV_NEXT->SetPosition(1);
    EXPECT_EQ(f->SE_VS_MAP->text(), "0.82");
    // Point 9 holds 13 counts: 13 / 150 = 0.0867, shown as 0.09. The rounding is in the text
    // alone, since the byte must still be 13 after the edit below.
    f->UD_RPM_PREV_NEXT->SetPosition(9);
    EXPECT_EQ(f->SE_VS_RPM->text(), "0.09");
    // 0.90 x 150 = 135. The loop that follows proves that the other 31 counts of both rows survive
    // the edit, although the editor shows them as rounded lambda values.
    typeAt(f->UD_MAP_PREV_NEXT, f->SE_VS_MAP, 6, 0.90);
    ASSERT_TRUE(settle());
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(deviceMapCell(6, 0, i), i == 6 ? 135 : row0[size_t(i)]) << i;
        EXPECT_EQ(int8_t(deviceMapCell(6, 1, i)), row1[size_t(i)]) << i;
    }
    f->SBAceptar->Click();
}

// Expected chart setup for one load type and log preference. The range divided by divisions gives
// the grid step: 100 / 10 and 110 / 11 are both 10, and (1.25 + 1.0) / 9 is 0.25.
struct AxisCase {
    const char* name;
    int loadType;
    bool log;
    double xMin, xMax;
    int divisions;
    bool logBoxShown;
};

TEST_F(SimpleCurves, TheLoadAxisFollowsTheLoadTypeAndTheLogPreference)
{
    const AxisCase cases[] = {
        {"load type 8 is a TPS chart", 8, false, 0, 100, 10, true},
        {"load type 8 with the log preference runs to 110", 8, true, 0, 110, 11, true},
        {"load type 2 is a MAP chart relative to one bar", 2, true, -1.0, 1.25, 9, false},
    };
    for (const AxisCase& c : cases) {
        SCOPED_TRACE(c.name);
        storeLoadTypes(c.loadType);
        main->Options->SetUsaLOG(c.log);
        Curva* f = openAdvance();
        EXPECT_DOUBLE_EQ(f->GC_MAP->EjeXOrigen, c.xMin);
        EXPECT_DOUBLE_EQ(f->GC_MAP->EjeXFin, c.xMax);
        EXPECT_EQ(f->GC_MAP->EjeXDivisiones, c.divisions);
        // The preference counts just where the log box is offered. The MAP case has it switched
        // on, yet its chart must stay linear and the box hidden and unticked.
        EXPECT_EQ(f->GC_MAP->EscalaLogaritmicaTPS, c.log && c.logBoxShown);
        EXPECT_EQ(f->RB_LOG->isVisible(), c.logBoxShown);
        EXPECT_EQ(f->RB_LOG->Checked(), c.log && c.logBoxShown);
        f->SBAceptar->Click();
    }
    // Unticking the box stores the preference and redraws to 100.
    storeLoadTypes(8);
    main->Options->SetUsaLOG(true);
    Curva* f = openAdvance();
    ASSERT_TRUE(f->RB_LOG->Checked());
    // Works on the open editor: the axis end must drop from 110 to 100 without reopening it.
    f->RB_LOG->click();
    EXPECT_FALSE(main->Options->GetUsaLOG());
    EXPECT_DOUBLE_EQ(f->GC_MAP->EjeXFin, 100.0);
    f->SBAceptar->Click();
}

// Every nibble differs, so a slot that reads a neighbour's field or the wrong word shows.
TEST_F(SimpleCurves, EachSlotTakesTheLoadTypeOfItsOwnField)
{
    // A load type takes four bits, lowest slot in the lowest nibble: 0x4321 gives slots 0 to 3 the
    // types 1, 2, 3, 4.
    storeVcnf(26, 0x4321);
    // Slots 4 to 7 read 5, 6, 7, 8 from this word. The cast keeps the bit pattern, as 0x8765
    // exceeds the positive range of int16_t.
    storeVcnf(35, int16_t(0x8765));
    // Slot 8 reads its 2 from the lowest nibble here. Slots 9 and 10 are expected to give 1, a
    // value that none of this word's nibbles holds.
    storeVcnf(76, 0x0002);
    const struct {
        int slot, loadType;
    } cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 2}, {9, 1}, {10, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(maps::loadTypeOfSlot(*main->Config, c.slot), c.loadType) << "slot " << c.slot;
}

// The advance editor (slot 0) and the AFR editor (slot 6) of one image, each with the
// axis of its own load type: 0 is a TPS chart, 1 a MAP chart.
TEST_F(SimpleCurves, AdvanceAndAfrEditorsEachShowTheirOwnLoadAxis)
{
    struct Editor {
        const char* title;
        double xMin;
    };
    const Editor tps{"TPS [%]", 0.0}, map{"MAP [BAR]", -1.0};
    const struct {
        const char* name;
        // Slot 0 reads the lowest nibble of word 26 and slot 6 the third nibble of word 35. So
        // 0x1011 in word 35 puts AFR alone on TPS, and 0x1110 in word 26 does the same for
        // advance.
        uint16_t vcnf26, vcnf35;
        Editor advance, afr;
    } cases[] = {
        {"AFR on TPS, advance on MAP", 0x1111, 0x1011, map, tps},
        {"advance on TPS, AFR on MAP", 0x1110, 0x1111, tps, map},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeVcnf(26, int16_t(c.vcnf26));
        storeVcnf(35, int16_t(c.vcnf35));
        Curva* advance = openAdvance();
        ASSERT_NE(advance, nullptr);
        EXPECT_EQ(advance->GC_MAP->EjeXTitulo.toStdString(), c.advance.title);
        EXPECT_DOUBLE_EQ(advance->GC_MAP->EjeXOrigen, c.advance.xMin);
        advance->SBAceptar->Click();
        Curva* afr = openAfr(false);
        ASSERT_NE(afr, nullptr);
        EXPECT_EQ(afr->GC_MAP->EjeXTitulo.toStdString(), c.afr.title);
        EXPECT_DOUBLE_EQ(afr->GC_MAP->EjeXOrigen, c.afr.xMin);
        afr->SBAceptar->Click();
    }
}

TEST_F(SimpleCurves, LiveBallsAndTotalHandshakeAndOffLine)
{
    // RPM breakpoints 9 and 10 of range 2 are 3000 and 3500.
    std::array<int, 16> rpm = filled(50);
    // Point 9 stays at 50 counts (10.0 degrees) and point 10 rises to 20.0, giving a slope between
    // 3000 and 3500 on which interpolation can be seen.
    rpm[10] = 100;
    storeRow(0, 1, rpm);
    storeRow(0, 0, filled(0));
    Curva* f = openAdvance();

    // A ball moves only past its thresholds: start well away from where it ends.
    setLiveAndWait({{8, 600}, {9, 1000}});
    // Channel 8 carries the RPM, drawn in thousands, and channel 9 the load.
    setLiveAndWait({{8, 3050}, {9, 400}});
    // 3050 is 50 / 500 = 0.1 of the way to the next breakpoint. The fraction is held in 256ths and
    // truncated: 25.6 becomes 25, so the ball stands at about 10.98 rather than 11.0.
    const double y = 10.0 + (20.0 - 10.0) * 25 / 256;
    EXPECT_TRUE(ballAt(f->GC_RPM, 3.05, y));
    EXPECT_TRUE(f->GC_MAP->BallEnabled);

    // 10.00 + 2.34 = 12.34 degrees: 61 counts, shown 12.20.
    setLiveAndWait({{8, 3000}});
    // The live load of 400 stands on load point 5 and 3000 on RPM point 9, so the total is the
    // plain sum of two points with no interpolation.
    typeAt(f->UD_MAP_PREV_NEXT, f->SE_VS_MAP, 5, 2.34);
    run(160);
    EXPECT_DOUBLE_EQ(f->total(), 12.2);
    EXPECT_EQ(f->GE_TOTAL->Text(), "12.20");
    EXPECT_DOUBLE_EQ(f->SG_TOTAL->Position(), 12.2);
    screenshot(*f, "simple_curve_advance");

    // While the main window identifies a device nothing moves; the tick after reloads.
    const double ballX = f->GC_RPM->BallPosition.x;
    // The RPM is changed while this flag is set, so a ball that still moved would show; it must
    // keep the position saved just before.
    main->Handshaking = 1;
    setLiveAndWait({{8, 5000}});
    EXPECT_FALSE(f->StationOnLine);
    EXPECT_DOUBLE_EQ(f->GC_RPM->BallPosition.x, ballX);
    main->Handshaking = 0;
    EXPECT_TRUE(runUntil([&] { return f->StationOnLine; }));
    // 2.34 degrees is 11.7 counts, stored as 11, so the reload brings back 2.2.
    EXPECT_DOUBLE_EQ(f->curves().points(Curva::cLoad)[5].y, 2.2) << "reloaded from the image";
    // 5000 is well past the raised point 10, where the curve is back at 50 counts, or 10.0
    // degrees.
    EXPECT_TRUE(ballAt(f->GC_RPM, 5.0, 10.0));

    ASSERT_TRUE(unplugStation(0));
    // Losing the station is noticed after a delay, hence the long limit. The load ball, total and
    // gauge are read once the RPM ball has gone, and must have been cleared with it.
    EXPECT_TRUE(runUntil([&] { return !f->GC_RPM->BallEnabled; }, 10000));
    EXPECT_FALSE(f->GC_MAP->BallEnabled);
    EXPECT_EQ(f->GE_TOTAL->Text(), "");
    EXPECT_DOUBLE_EQ(f->SG_TOTAL->Position(), 0.0);
    ASSERT_TRUE(plugStation(0));
    f->SBAceptar->Click();
}

// One kind of map for the round trip. shift is the low bit of its two-bit mode field in VCNF 3,
// and table and curve name the two forms that edit the slot.
struct ModeCase {
    const char* name;
    int shift;
    int slot;
    const char* table;
    const char* curve;
    std::function<int(int r0, int r1)> expand; // cell from the signed/unsigned rows
};

// Table editor -> "Cambiar a Modo Simple" -> curve editor -> edit -> "Cambiar a Modo
// Experto" -> table editor, for each kind of map.
TEST_F(SimpleCurves, TheTableAndTheCurvesHandTheMapOverBothWays)
{
    // Which row is signed depends on the map: for advance it is row 0, for fuel row 1, so the
    // int8_t cast moves. AFR ignores row 1. The sums are held to 0..250, for example 240 + 20
    // gives 250.
    const ModeCase cases[] = {
        {"advance", 9, 0, "FMapeo", "FMapeoCurva",
         [](int r0, int r1) { return std::clamp(int(int8_t(r0)) + r1, 0, 250); }},
        {"AFR", 11, 6, "FMapeoAFR", "FMapeoCurvaAFR", [](int r0, int) { return std::min(r0, 250); }},
        {"fuel", 13, 3, "FMapeoVE", "FMapeoCurvaVEDual",
         [](int r0, int r1) { return std::clamp(r0 + int(int8_t(r1)), 0, 250); }},
    };
    main->Options->SetUsaAFR(true);
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A table in table mode, the other fields of the word kept.
        storeVcnf(3, int16_t(0x8001 | (1 << c.shift)));
        for (int r = 0; r < 16; ++r)
            for (int col = 0; col < 16; ++col)
                storeMapCell(c.slot, r, col, uint8_t(100 + r * 3 + col));
        enableAfrMenu();
        clickMapMenu(c.shift);
        auto* table = dynamic_cast<TFMapeo*>(formInstance(c.table));
        ASSERT_TRUE(table && table->isVisible());
        // The answer is queued before the click, because the question comes up while the click is
        // being handled.
        dialogs->answer(ui::mrYes); // the air-fuel rows vary: the curves do not hold them
        table->SB_MODE->Click();
        ASSERT_TRUE(settle());
        EXPECT_EQ(modeField(c.shift), 3);
        // Bits 0 and 15 were set beforehand and lie outside the mode fields, so they reveal a
        // switch that overwrites the whole word.
        EXPECT_EQ(uint16_t(deviceVcnf(3)) & 0x8001, 0x8001);
        // Row 5 was filled with 115 and up; the simple layout uses rows 0 and 1, so the switch
        // must have zeroed it.
        for (int col = 0; col < 16; ++col)
            EXPECT_EQ(deviceMapCell(c.slot, 5, col), 0);
        auto* curve = dynamic_cast<forms::ConfigForm*>(formInstance(c.curve));
        ASSERT_TRUE(curve && curve->isVisible());
        EXPECT_TRUE(runUntil([curve] { return curve->StationOnLine; }));
        run(120);

        // One point edited: point 2 of the load curve.
        if (auto* one = dynamic_cast<Curva*>(curve))
            typeAt(one->UD_MAP_PREV_NEXT, one->SE_VS_MAP, 2, one->curves().points(Curva::cLoad)[2].y + 1.0);
        else if (auto* dual = dynamic_cast<TFMapeoCurvaVEDual*>(curve)) {
            // The dual editor's point is selected directly on the curve, then its box is set and
            // confirmed with key 13, Enter.
            dual->curves().selectOnly(TFMapeoCurvaVEDual::cRail1, 2);
            dual->SE_VS_MAP_RAIL_1->SetValue(dual->curves().points(TFMapeoCurvaVEDual::cRail1)[2].y + 1.0);
            key(dual->SE_VS_MAP_RAIL_1, 13);
        }
        ASSERT_TRUE(settle());
        // What the curves hold now, for each slot the switch expands.
        std::vector<int> expanded = {c.slot};
        // The fuel editor covers slots 3 and 4, and switching back expands both, though just slot
        // 3 was filled and edited here.
        if (c.slot == 3)
            expanded.push_back(4);
        // The rows must be copied before the switch, since the expanded table overwrites rows 0
        // and 1 of the same slot.
        std::vector<std::array<int, 16>> r0(expanded.size()), r1(expanded.size());
        for (size_t k = 0; k < expanded.size(); ++k)
            for (int i = 0; i < 16; ++i) {
                r0[k][size_t(i)] = deviceMapCell(expanded[k], 0, i);
                r1[k][size_t(i)] = deviceMapCell(expanded[k], 1, i);
            }
        // The two curve editors are handled through their common base here, so the mode button is
        // looked up by object name.
        auto* sbMode = curve->findChild<ui::Button*>("SB_MODE");
        ASSERT_NE(sbMode, nullptr);
        sbMode->Click();
        ASSERT_TRUE(settle());
        EXPECT_FALSE(curve->isVisible());
        EXPECT_EQ(modeField(c.shift), 1);
        EXPECT_EQ(uint16_t(deviceVcnf(3)) & 0x8001, 0x8001);
        EXPECT_TRUE(table->isVisible());
        // Row 0 is indexed by table row and row 1 by column: cell (r, col) combines load point r
        // with RPM point col.
        for (size_t k = 0; k < expanded.size(); ++k)
            for (int r = 0; r < 16; ++r)
                for (int col = 0; col < 16; ++col)
                    ASSERT_EQ(deviceMapCell(expanded[k], r, col), c.expand(r0[k][size_t(r)], r1[k][size_t(col)]))
                        << "slot " << expanded[k] << " " << r << "/" << col;
        table->SBAceptar->Click();
        ASSERT_TRUE(settle());
    }
}

TEST_F(SimpleCurves, ExpertModeFromTheAdvanceCurvesWritesTheFieldAsOne)
{
    // 0x0600 is 3 shifted left by 9, simple mode for advance with the rest of the word clear.
    // Afterwards the word must be exactly 0x0200, table mode, with neither bit left over.
    storeVcnf(3, 0x0600);
    storeRow(0, 0, {-5, 0, 5, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 126});
    storeRow(0, 1, {0, 100, 200, 250, 249, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    clickMenu("MIAdvanceMap");
    Curva* f = ready(FMapeoCurva);
    f->SB_MODE->Click();
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceVcnf(3), 0x0200);
    EXPECT_TRUE(FMapeo->isVisible());
    EXPECT_EQ(deviceMapCell(0, 0, 0), 0) << "-5 + 0 limited to 0";
    EXPECT_EQ(deviceMapCell(0, 3, 3), 250) << "10 + 250 limited to 250";
    EXPECT_EQ(deviceMapCell(0, 2, 4), 250) << "5 + 249 limited to 250";
    // 126 + 100 = 226 is under the limit but above 127, so the sum has to be stored as an unsigned
    // count although row 0 is signed.
    EXPECT_EQ(deviceMapCell(0, 15, 1), 226);
    FMapeo->SBAceptar->Click();
}

} // namespace
