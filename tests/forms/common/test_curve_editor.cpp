// The sixteen-point curve editor on a bare form: the battery-voltage fuel correction
// (map slot 2 row 2, signed, 1 % per count, -25..25) unless a row says otherwise.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>

#include "components/GGraficoXYBMP.h"
#include "config/Configuration.h"
#include "config/Image.h"
#include "forms/common/CurveEditor.h"
#include "tests/common/KeptImage.h"
#include "ui/Controls.h"
#include "ui/Form.h"

using namespace forms;

namespace {

// Creates the process's one QApplication if no test has made it yet. Widgets need it, so it must
// run before a Rig is built. Nothing here deletes it.
void ensureApp()
{
    if (QApplication::instance())
        return;
    // QApplication keeps a reference to argc and the argv pointers for as long as it lives, so
    // they are static; locals would dangle once this function returned.
    static int argc = 1;
    static char name[] = "test_forms_common";
    static char* argv[] = {name, nullptr};
    // Qt picks its platform plugin while the application object is constructed, so this has to be
    // set before the next line.
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    new QApplication(argc, argv);
}

// The base curve that the cases alter. The axis runs from 7.5 to 15.0 in steps of 0.5, and the
// device breakpoints hold the same values times 1000, 7500 to 15000. The widget pointers stay
// unset until Rig::start fills them in.
CurveSpec batterySpec()
{
    CurveSpec s;
    for (int i = 0; i < kCurvePoints; ++i) {
        s.axis.x[size_t(i)] = 7.5 + 0.5 * i;
        s.axis.device[size_t(i)] = int16_t(7500 + 500 * i);
    }
    s.storage = CurveStorage::mapRow(2, 2, true);
    s.lo = -25;
    s.hi = 25;
    s.spinMin = -25;
    s.spinMax = 25;
    s.spinIncrement = 1;
    return s;
}

// One curve editor with its chart, selector, spin edit and button on a form of its own. Member
// order matters: the editor's initialiser takes form and config, and its guard reads loading, so
// the editor comes after them and is destroyed before them.
struct Rig {
    ui::Form form{QStringLiteral("FCurveEditorTest")};
    TGGraficoXYBMP* chart;
    ui::UpDown* selector;
    ui::FloatSpinEdit* spin;
    ui::Button* button;
    Configuration config;
    bool loading = false;
    // The frame's guard: nothing while loading or while the image refuses edits.
    CurveEditor editor{form, config, [this] { return !loading && !config.EditRefused(); }};

    Rig()
    {
        chart = new TGGraficoXYBMP(&form);
        chart->SetBounds(4, 4, 661, 170);
        for (int i = 0; i < 4; ++i)
            chart->SetMargen(i, i == 0 || i == 2 ? 10 : 5);
        // Indices 0 and 1 are the ends of the x axis, 2 and 3 those of the y axis. The range 7 to
        // 16 leaves room on both sides of the points at 7.5 and 15.0.
        chart->SetEjes(0, 7);
        chart->SetEjes(1, 16);
        chart->SetEjes(2, -25);
        chart->SetEjes(3, 25);
        chart->Serie00->SetEjeY(0, -25);
        chart->Serie00->SetEjeY(1, 25);
        selector = new ui::UpDown(&form, 0, 100, Qt::Horizontal);
        selector->SetBounds(670, 40, 60, 32);
        spin = new ui::FloatSpinEdit(&form, -25, 25, 0, 2);
        spin->SetBounds(670, 4, 80, 24);
        button = new ui::Button(&form, QStringLiteral("Interpolar"));
        button->SetBounds(670, 80, 80, 24);
        form.SetClientSize(760, 180);
        form.Show();
    }

    // Works on a copy of the spec, to which it adds this rig's widgets. The image must already
    // hold the case's cells, because loadAll reads the points from it here; cells planted later
    // would not show until another load.
    void start(const CurveSpec& base)
    {
        CurveSpec s = base;
        s.chart = chart;
        s.selector = selector;
        s.spin = spin;
        s.interpolate = button;
        editor.add(s);
        editor.resetEditing();
        editor.loadAll();
        editor.shadeAll();
        chart->Repaint(); // lays out the plot rectangle the pixel mapping needs
    }

    // Turns curve coordinates into the nearest pixel of the chart widget. Pixel rows grow
    // downwards, so y is subtracted from the bottom of the plot: with the base axes -25 lands on T
    // + H and 25 on T. Rounding to whole pixels is why checks on dragged heights allow a
    // tolerance.
    QPoint px(double x, double y) const
    {
        const int L = chart->MargenIzquierdoReal, R = chart->MargenDerechoReal;
        const int T = chart->MargenSuperiorReal, B = chart->MargenInferiorReal;
        const double W = chart->Width() - L - R, H = chart->Height() - T - B;
        return QPoint(int(std::lround(L + (x - chart->EjeXOrigen) * W / (chart->EjeXFin - chart->EjeXOrigen))),
                      int(std::lround(T + H - (y - chart->EjeYOrigen) * H / (chart->EjeYFin - chart->EjeYOrigen))));
    }
    // Reads the point's present place on each call, so it still finds a point that an earlier drag
    // or edit has moved.
    QPoint at(int i) const { return px(editor.points(0)[size_t(i)].x, editor.points(0)[size_t(i)].y); }
    // Mouse events straight to the chart widget: the window system would turn two
    // quick presses at one place into a double click.
    void send(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent e(type, QPointF(p), QPointF(chart->mapToGlobal(p)), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(chart, &e);
    }
    // Sends whatever button state press and release left in held_, so the same call is a hover
    // before a press and a drag after it.
    void move(QPoint p) { send(QEvent::MouseMove, p, Qt::NoButton, held_); }
    void press(QPoint p)
    {
        // The pointer arrives with no button held before the press, the order a real mouse gives.
        // held_ changes only afterwards, or this move would already look like a drag.
        move(p);
        held_ = Qt::LeftButton;
        send(QEvent::MouseButtonPress, p, Qt::LeftButton, held_);
    }
    void release(QPoint p)
    {
        held_ = Qt::NoButton;
        send(QEvent::MouseButtonRelease, p, Qt::LeftButton, held_);
    }
    Qt::MouseButtons held_ = Qt::NoButton;
    void clickPoint(int i)
    {
        press(at(i));
        release(at(i));
    }
    // Hands a key code straight to the editor's handler without a Qt key event. The cases use 13
    // for Enter, 37 for Left and 39 for Right.
    void key(int code)
    {
        int k = code;
        editor.spinKey(0, k);
    }
    void enter(double v)
    {
        spin->SetValue(v);
        key(13);
    }
    double y(int i) const { return editor.points(0)[size_t(i)].y; }
    int selectedCount() const
    {
        int n = 0;
        for (int i = 0; i < kCurvePoints; ++i)
            n += editor.selected(0, i);
        return n;
    }
};

// Reads the stored byte back through a new Configuration, so a check sees what was written and not
// what the editor shows. The byte 0xF6 comes back as -10 when signed and as 246 when not.
int cell(int slot, int row, int col, bool isSigned = true)
{
    Configuration c;
    const uint8_t b = c.GetMapCell(slot, row, col);
    return isSigned ? int(int8_t(b)) : int(b);
}

// Plants cells directly in the image, 16 to a row, so row 2 column 5 is byte 37. Negative values
// are kept as two's complement: -3 becomes 0xFD. pendingMaps is left alone, so pendingCell still
// tells the editor's writes from planted bytes. The slot must be one with a storage index, as the
// index is used unchecked.
void setRow(int slot, int row, std::initializer_list<std::pair<int, int>> cells)
{
    for (auto [col, v] : cells)
        imageMaps[slotStorageIndex(slot)][row * 16 + col] = uint8_t(v & 0xFF);
}

// The image takes its defaults when the first context opens on it.
void freshImage()
{
    configurationResetForTests();
    // Opening a context here gets the defaults in before a case plants its own cells. Without it,
    // the first context opened afterwards would put the defaults over them.
    Configuration first;
}

bool pendingCell(int slot, int row, int col) { return pendingMaps[slotStorageIndex(slot)][row * 16 + col] != 0; }

// One row of the table. A null member is skipped by the loop. The steps run in the order image,
// settings, load, act, check. An ASSERT that fails inside a lambda leaves only that lambda, so
// check still runs after an act that stopped early.
struct EdgeCase {
    const char* name;
    std::function<void(CurveSpec&)> settings;
    std::function<void()> image; // before the load
    std::function<void(Rig&)> act;
    std::function<void(Rig&)> check;
};

// GoogleTest builds the fixture, and kept with it, before SetUp and destroys it after TearDown.
// Both resets therefore fall within the lifetime of kept.
class CurveEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApp();
        configurationResetForTests();
    }
    void TearDown() override { configurationResetForTests(); }

private:
    // The frame tests' main window and devices live on across these tests.
    KeptImage kept;
};

TEST_F(CurveEditorTest, EdgeCases)
{
    const EdgeCase cases[] = {
        {"flags on 3 and 7 make one range of five for step, mean and band", nullptr, nullptr,
         [](Rig& r) {
             // Clicks add up: the second one keeps the flag on 3, and the points between the two
             // flags count as selected too. The mean of the five is 0, so one step puts 1 in each
             // of them.
             r.clickPoint(3);
             r.clickPoint(7);
             r.spin->stepBy(1);
         },
         [](Rig& r) {
             for (int i = 0; i < 16; ++i) {
                 EXPECT_EQ(cell(2, 2, i), i >= 3 && i <= 7 ? 1 : 0) << i;
                 EXPECT_EQ(pendingCell(2, 2, i), i >= 3 && i <= 7) << i;
             }
             EXPECT_DOUBLE_EQ(r.spin->Value(), 1.0);
             // The band reaches half a point spacing beyond its end points: point 3 is at 9.0 and
             // point 7 at 11.0, so with 0.25 on either side it runs from 8.75 to 11.25.
             EXPECT_DOUBLE_EQ(r.chart->EjeXIniResaltado, 8.75);
             EXPECT_DOUBLE_EQ(r.chart->EjeXFinResaltado, 11.25);
             EXPECT_TRUE(r.chart->Resaltado);
             EXPECT_TRUE(r.button->isEnabled());
         }},
        {"two points within tolerance: the lower index wins", nullptr, nullptr, nullptr,
         [](Rig& r) {
             // 7.77 is 0.27 from point 0 and 0.23 from point 1, so taking the lower index differs
             // from taking the nearer point. The y window is 5 units, which 4.0 meets and 6.0 does
             // not.
             EXPECT_EQ(r.editor.hitTest(0, 7.77, 0.0), 0);
             EXPECT_EQ(r.editor.hitTest(0, 7.77, 4.0), 0); // y window 1/10 of 50
             EXPECT_EQ(r.editor.hitTest(0, 7.77, 6.0), -1);
         }},
        {"nearest x: the nearer point wins, y window 1/20", [](CurveSpec& s) { s.hitTest = CurveHitTest::NearestX; },
         nullptr, nullptr,
         [](Rig& r) {
             // The same x now gives point 1, the nearer one. The window of 1/20 of 50 is 2.5
             // units, so 2.0 hits and 3.0 misses.
             EXPECT_EQ(r.editor.hitTest(0, 7.77, 0.0), 1);
             EXPECT_EQ(r.editor.hitTest(0, 7.77, 2.0), 1);
             EXPECT_EQ(r.editor.hitTest(0, 7.77, 3.0), -1);
         }},
        {"a drag past the limit holds there and comes back within the same drag", nullptr,
         [] { setRow(2, 2, {{5, 20}}); },
         [](Rig& r) {
             // The point is at 20 and is caught 4 units below, still inside the hit window. The
             // drag keeps that distance: 24 asks for 28 and is held at 25, and 18 gives 22. Adding
             // each move to the limited height would give 19 instead.
             r.press(r.px(r.editor.points(0)[5].x, 16.0));
             r.move(r.px(r.editor.points(0)[5].x, 24.0));
             EXPECT_DOUBLE_EQ(r.y(5), 25.0);
             EXPECT_EQ(cell(2, 2, 5), 25);
             r.move(r.px(r.editor.points(0)[5].x, 18.0));
             r.release(r.px(r.editor.points(0)[5].x, 18.0));
         },
         [](Rig& r) {
             EXPECT_NEAR(r.y(5), 22.0, 0.5); // a pixel is a third of a unit
             // The exact height depends on pixel rounding, so the expected count is derived from
             // the height shown: 21.9 would store 21.
             EXPECT_EQ(cell(2, 2, 5), int(std::trunc(r.y(5))));
             EXPECT_EQ(r.editor.dragged(0), -1);
         }},
        {"a press over no point starts no drag, nor does moving onto one", nullptr, nullptr,
         [](Rig& r) {
             // Point 3 lies at x 9.0 but at height 0, far outside the window of 5 units around a
             // press at 20. The button then stays down while the pointer passes over the point.
             r.press(r.px(9.0, 20.0));
             r.move(r.at(3));
             r.move(r.px(9.0, 10.0));
         },
         [](Rig& r) {
             EXPECT_EQ(r.editor.dragged(0), -1);
             for (int i = 0; i < 16; ++i)
                 EXPECT_EQ(cell(2, 2, i), 0);
             EXPECT_FALSE(pendingCell(2, 2, 3));
         }},
        {"a release outside the plot but inside the chart clears the selection", nullptr, nullptr,
         [](Rig& r) {
             r.clickPoint(4);
             ASSERT_TRUE(r.editor.selected(0, 4));
             r.press(r.at(4));
             // Two pixels from the left edge is in the chart's margin, outside the plot. The
             // pointer keeps the point's height, so the move is sideways only.
             r.move(QPoint(2, r.at(4).y()));
             r.release(QPoint(2, r.at(4).y()));
         },
         [](Rig& r) {
             EXPECT_EQ(r.selectedCount(), 0);
             EXPECT_FALSE(r.spin->isEnabled());
             EXPECT_FALSE(r.chart->Resaltado);
         }},
        {"one point disables Interpolar; 2 and 9 put 3..8 on the line through them by x",
         // The coolant-temperature axis: 10 degrees apart up to 70, then 5.
         [](CurveSpec& s) {
             // The spacing is uneven on purpose of the check: a line drawn by index would give 2,
             // 4, 6, 8, 10, 12 for points 3 to 8, while the line by x differs at 5, 6 and 7.
             const int16_t t[16] = {0, 10, 20, 30, 40, 50, 60, 70, 75, 80, 85, 90, 95, 100, 110, 120};
             for (int i = 0; i < 16; ++i) {
                 s.axis.x[size_t(i)] = t[i];
                 s.axis.device[size_t(i)] = t[i];
             }
         },
         [] { setRow(2, 2, {{9, 14}}); },
         [](Rig& r) {
             // The axis must cover the new breakpoints, as px would otherwise place points 2 and
             // 9, at 20 and 80, far off the widget.
             r.chart->SetEjes(0, 0);
             r.chart->SetEjes(1, 120);
             r.chart->Repaint();
             r.clickPoint(2);
             EXPECT_FALSE(r.button->isEnabled());
             r.clickPoint(9);
             EXPECT_TRUE(r.button->isEnabled());
             r.button->Click();
         },
         [](Rig& r) {
             const int onTheLine[] = {2, 4, 7, 9, 11, 12}; // 14 x (x - 20) / 60, truncated
             for (int i = 3; i <= 8; ++i) {
                 EXPECT_EQ(cell(2, 2, i), onTheLine[i - 3]) << i;
                 EXPECT_DOUBLE_EQ(r.y(i), onTheLine[i - 3]) << "shown " << i; // what the unit holds
             }
             EXPECT_EQ(cell(2, 2, 9), 14);
             EXPECT_EQ(cell(2, 2, 2), 0);
         }},
        {"a range drag limits each point on its own", nullptr, [] { setRow(2, 2, {{5, 20}}); },
         [](Rig& r) {
             r.clickPoint(3);
             r.clickPoint(5);
             // Dragging point 4 from 0 to 10 raises the whole range 3 to 5 by 10. Point 5 would go
             // from 20 to 30 and stops at 25, without holding back the other two.
             r.press(r.at(4));
             r.move(r.px(r.editor.points(0)[4].x, 10.0));
             r.release(r.px(r.editor.points(0)[4].x, 10.0));
         },
         [](Rig& r) {
             EXPECT_NEAR(r.y(3), 10.0, 0.5);
             EXPECT_DOUBLE_EQ(r.y(3), r.y(4));
             EXPECT_DOUBLE_EQ(r.y(5), 25.0);
             EXPECT_EQ(cell(2, 2, 5), 25);
             EXPECT_EQ(cell(2, 2, 2), 0);
         }},
        {"Interpolar leaves the mean as it was", nullptr, [] { setRow(2, 2, {{9, 14}}); },
         [](Rig& r) {
             // Points 2 to 9 are eight points of which only the last is not zero, so the mean
             // shown before the button is 14 / 8 = 1.75, and it must still be there afterwards.
             r.clickPoint(2);
             r.clickPoint(9);
             r.button->Click();
         },
         [](Rig& r) { EXPECT_DOUBLE_EQ(r.spin->Value(), 14.0 / 8); }},
        {"Interpolar refreshes the mean", [](CurveSpec& s) { s.interpolateRefreshesMean = true; },
         [] { setRow(2, 2, {{9, 14}}); },
         [](Rig& r) {
             // On this even axis the line gives 0, 2, 4 and so on up to 14, whose mean is 56 / 8 =
             // 7.
             r.clickPoint(2);
             r.clickPoint(9);
             r.button->Click();
         },
         [](Rig& r) { EXPECT_DOUBLE_EQ(r.spin->Value(), 7.0); }},
        {"the band leaves Interpolar alone", [](CurveSpec& s) { s.bandEnablesInterpolate = false; }, nullptr,
         [](Rig& r) {
             EXPECT_TRUE(r.button->isEnabled());
             r.clickPoint(4);
             r.enter(6);
             r.button->Click(); // one point: nothing to draw a line through
         },
         [](Rig& r) {
             EXPECT_TRUE(r.button->isEnabled());
             EXPECT_EQ(cell(2, 2, 4), 6);
             EXPECT_EQ(cell(2, 2, 3), 0);
         }},
        {"an axis reloaded at each load, and a curve not in use",
         [](CurveSpec& s) {
             // The callback replaces the x values the spec came with: point 4 moves from 9.5 to
             // 8.0 + 0.25 * 4 = 9.0. Returning false marks the curve as not in use, so the chart
             // series stays empty while the editor still holds the points.
             s.reloadAxis = [](CurveAxis& a) {
                 for (int i = 0; i < kCurvePoints; ++i)
                     a.x[size_t(i)] = 8.0 + 0.25 * i;
                 return false;
             };
         },
         nullptr, nullptr,
         [](Rig& r) {
             EXPECT_DOUBLE_EQ(r.editor.points(0)[4].x, 9.0);
             EXPECT_EQ(r.chart->Serie00->CantidadPuntos, 0);
         }},
        {"Enter beyond the limits stores the limit and shows it",
         [](CurveSpec& s) {
             // The spin edit's range is made wider than the curve's, so 40 is a value it accepts
             // and the curve's own limit of 25 has to cut it.
             s.spinMin = -50;
             s.spinMax = 50;
         },
         nullptr,
         [](Rig& r) {
             r.clickPoint(6);
             r.enter(40);
         },
         [](Rig& r) {
             EXPECT_EQ(cell(2, 2, 6), 25);
             EXPECT_DOUBLE_EQ(r.spin->Value(), 25.0);
         }},
        {"an up arrow at the upper limit leaves the point there",
         [](CurveSpec& s) {
             s.spinMin = -50;
             s.spinMax = 50;
         },
         [] { setRow(2, 2, {{5, 25}}); },
         [](Rig& r) {
             r.clickPoint(5);
             ASSERT_DOUBLE_EQ(r.spin->Value(), 25.0);
             // This goes through the spin edit's real key handling, unlike key(), so the step to
             // 26 is made by the widget, whose range allows it, and has to be taken back.
             QTest::keyClick(r.spin, Qt::Key_Up);
         },
         [](Rig& r) {
             EXPECT_DOUBLE_EQ(r.y(5), 25.0);
             EXPECT_EQ(cell(2, 2, 5), 25);
             EXPECT_DOUBLE_EQ(r.spin->Value(), 25.0);
         }},
        {"3.9 stores 3 and -3.9 stores -3, and the chart shows the 3 at once", nullptr, nullptr,
         [](Rig& r) {
             r.selector->SetPosition(1);
             r.enter(3.9);
             r.selector->SetPosition(2);
             r.enter(-3.9);
         },
         [](Rig& r) {
             EXPECT_EQ(cell(2, 2, 1), 3);
             // Truncation is towards zero; rounding down would store -4 here.
             EXPECT_EQ(cell(2, 2, 2), -3);
             EXPECT_DOUBLE_EQ(r.y(1), 3.0);
             EXPECT_DOUBLE_EQ(r.y(2), -3.0);
             // Loading again reads the image, so an equal height shows that the chart already had
             // the stored 3 and not the typed 3.9.
             r.editor.load(0);
             EXPECT_DOUBLE_EQ(r.y(1), 3.0);
         }},
        {"Right at 15 reaches 16 and selects nothing; Left at 0 does nothing", nullptr, nullptr,
         [](Rig& r) {
             // The points are 0 to 15, so position 16 stands for no point. A second Right must not
             // go beyond it, although the selector was built with a range up to 100.
             r.selector->SetPosition(15);
             r.key(39);
             EXPECT_EQ(r.selector->Position(), 16);
             EXPECT_EQ(r.selectedCount(), 0);
             EXPECT_TRUE(r.chart->Resaltado); // band and mean keep their last state
             r.key(39);
             EXPECT_EQ(r.selector->Position(), 16);
             r.selector->SetPosition(0);
             r.key(37);
         },
         [](Rig& r) {
             EXPECT_EQ(r.selector->Position(), 0);
             EXPECT_TRUE(r.editor.selected(0, 0));
         }},
        {"stop at 15: Right keeps the last point selected", [](CurveSpec& s) { s.selectorEnd = 15; }, nullptr,
         [](Rig& r) {
             r.selector->SetPosition(15);
             r.key(39);
         },
         [](Rig& r) {
             EXPECT_EQ(r.selector->Position(), 15);
             EXPECT_TRUE(r.editor.selected(0, 15));
         }},
        {"refreshed past 15: the band goes and the spin edit is disabled", [](CurveSpec& s) { s.refreshPast15 = true; },
         nullptr,
         [](Rig& r) {
             r.selector->SetPosition(15);
             r.key(39);
         },
         [](Rig& r) {
             EXPECT_FALSE(r.chart->Resaltado);
             EXPECT_FALSE(r.spin->isEnabled());
         }},
        {"nothing selected: spin edit 0 and disabled, its arrows change nothing", nullptr,
         [] { setRow(2, 2, {{0, 5}}); }, [](Rig& r) { r.spin->stepBy(1); },
         [](Rig& r) {
             // stepBy called from code works on a disabled widget too, so the editor itself has to
             // ignore a step without a selection. The 5 planted in point 0 would show a step
             // applied there by mistake.
             EXPECT_FALSE(r.spin->isEnabled());
             EXPECT_DOUBLE_EQ(r.spin->Value(), 0.0);
             EXPECT_FALSE(r.button->isEnabled());
             EXPECT_EQ(cell(2, 2, 0), 5);
             EXPECT_FALSE(pendingCell(2, 2, 0));
         }},
        {"the mean waits for the click after a drag", [](CurveSpec& s) { s.meanDuringDrag = false; }, nullptr,
         [](Rig& r) {
             r.press(r.at(3));
             r.move(r.px(r.editor.points(0)[3].x, 10.0));
             EXPECT_NEAR(r.y(3), 10.0, 0.5);
             EXPECT_DOUBLE_EQ(r.spin->Value(), 0.0);
             r.release(r.px(r.editor.points(0)[3].x, 10.0));
         },
         [](Rig& r) { EXPECT_NEAR(r.spin->Value(), r.y(3), 0.01); }},
        {"arrows step one stored count", [](CurveSpec& s) {
             // The scale is 1/5 of a unit per count. With steps in counts one arrow press stores 1
             // and shows 0.2; a step of one whole unit would store 5.
             s.scale = {1, 5};
             s.stepInCounts = true;
         },
         nullptr,
         [](Rig& r) {
             r.selector->SetPosition(2);
             r.spin->stepBy(1);
         },
         [](Rig& r) {
             EXPECT_EQ(cell(2, 2, 2), 1);
             EXPECT_NEAR(r.y(2), 0.2, 1e-9);
         }},
        // Storage kinds.
        {"signed map row at 0.2 per count: 0xF6 shows -2.0, -2.2 stores 0xF5",
         [](CurveSpec& s) { s.scale = {1, 5}; }, [] { setRow(2, 2, {{4, 0xF6}}); },
         [](Rig& r) {
             // 0xF6 is -10 as a signed byte, and -10 / 5 = -2.0. Entering -2.2 gives -11 counts,
             // which is 0xF5.
             EXPECT_DOUBLE_EQ(r.y(4), -2.0);
             r.selector->SetPosition(4);
             r.enter(-2.2);
         },
         [](Rig&) { EXPECT_EQ(cell(2, 2, 4, false), 0xF5); }},
        {"unsigned map row", [](CurveSpec& s) {
             s.storage = CurveStorage::mapRow(2, 2, false);
             s.lo = 0;
             // The upper limit has to be raised along with the sign change, because loading also
             // limits the points: under the base limit of 25 the 200 would not show.
             s.hi = 250;
         },
         [] { setRow(2, 2, {{4, 200}}); }, nullptr, [](Rig& r) { EXPECT_DOUBLE_EQ(r.y(4), 200.0); }},
        {"record read and written whole keeps the other bytes and a valid checksum",
         [](CurveSpec& s) {
             s.storage = CurveStorage::record(&Configuration::GetAdvanceCorrections,
                                              &Configuration::SetAdvanceCorrections, 0, true);
             s.scale = CurveScale::perCount(0.2);
             s.spinMin = -50;
             s.spinMax = 50;
         },
         [] {
             Configuration c;
             advance_corrections_config_t rec{};
             for (auto& b : rec.airCorrection)
                 b = 7;
             // 127 counts are 25.4 units, so the point loads as 25.0. The other fields get values
             // of their own so that a write which lost or moved them would show.
             rec.coolantCorrection[3] = 127; // beyond the limits
             rec.advance_at_cranking = 100;
             rec.advance_return_to_nornal_angle_per_ms = 20;
             c.SetAdvanceCorrections(&rec);
         },
         [](Rig& r) {
             EXPECT_DOUBLE_EQ(r.y(3), 25.0);
             r.selector->SetPosition(5);
             r.enter(3.7);
         },
         [](Rig&) {
             Configuration c;
             advance_corrections_config_t rec{};
             c.GetAdvanceCorrections(&rec); // zeros and 129 when the checksum failed
             EXPECT_EQ(rec.coolantCorrection[5], 18);
             // Only point 5 was edited, but all sixteen counts are written together, so point 3 is
             // stored as it was limited on loading: 25.0 / 0.2 = 125. The entered 3.7 is 18.5
             // counts and is truncated to 18.
             EXPECT_EQ(rec.coolantCorrection[3], 125);
             for (auto b : rec.airCorrection)
                 EXPECT_EQ(b, 7);
             EXPECT_EQ(rec.advance_at_cranking, 100);
             EXPECT_EQ(rec.advance_return_to_nornal_angle_per_ms, 20);
         }},
        {"a whole-slot writer of the form",
         [](CurveSpec& s) {
             CurveStorage row1 = CurveStorage::mapRow(0, 1, false);
             s.lo = 0;
             s.hi = 50;
             s.scale = {1, 5};
             // The lambda takes its own copy of row1, since the editor calls it long after this
             // settings function has returned. It writes the curve's row first and then clears
             // rows 2 to 15, leaving row 0 alone.
             s.storage = CurveStorage::custom(row1.read, [row1](Configuration& cfg, const CurveCounts& counts) {
                 row1.write(cfg, counts);
                 for (int r = 2; r < 16; ++r)
                     for (int c = 0; c < 16; ++c)
                         cfg.SetMapCell(0, r, c, 0);
             });
         },
         [] { setRow(0, 5, {{3, 77}}); },
         [](Rig& r) {
             r.selector->SetPosition(0);
             r.enter(20.0);
         },
         [](Rig&) {
             EXPECT_EQ(cell(0, 1, 0, false), 100);
             EXPECT_EQ(cell(0, 5, 3), 0);
             EXPECT_TRUE(pendingCell(0, 5, 3));
         }},
        {"the throttle module's own setter",
         [](CurveSpec& s) {
             s.storage = CurveStorage::etcMapRow(0, false);
             s.scale = {1, 10};
             s.lo = 0;
             s.hi = 25;
         },
         [] { imageEtcMap[4] = 100; },
         [](Rig& r) {
             EXPECT_DOUBLE_EQ(r.y(4), 10.0);
             r.selector->SetPosition(4);
             r.enter(12.3);
         },
         [](Rig&) {
             // 12.3 at ten counts per unit is 123. Cell 5 did not change and must not be marked
             // pending.
             EXPECT_EQ(imageEtcMap[4], 123);
             EXPECT_NE(pendingEtcMap[4], 0);
             EXPECT_EQ(pendingEtcMap[5], 0);
         }},
        // Guards.
        {"while the form loads: nothing moves, nothing is written", nullptr, nullptr,
         [](Rig& r) {
             // The point is selected before the guard closes, so the edits are refused because of
             // loading and not for want of a selection.
             r.selector->SetPosition(3);
             r.loading = true;
             r.enter(5);
             r.spin->stepBy(1);
             r.loading = false;
         },
         [](Rig& r) {
             EXPECT_DOUBLE_EQ(r.y(3), 0.0);
             EXPECT_FALSE(pendingCell(2, 2, 3));
         }},
        {"on a locked unit: nothing moves", nullptr, nullptr,
         [](Rig& r) {
             r.selector->SetPosition(3);
             editAllowedStation0 = false;
             // Cleared first, so that finding it set afterwards proves the attempts below raised
             // it.
             editRefusedFlag = false;
             r.enter(5);
             r.spin->stepBy(1);
         },
         [](Rig& r) {
             EXPECT_DOUBLE_EQ(r.y(3), 0.0);
             EXPECT_TRUE(editRefusedFlag);
         }},
    };

    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        freshImage();
        if (c.image)
            c.image();
        // Each case gets a new form and editor, built after the image is ready. They go at the end
        // of the pass, before the next case resets the image.
        auto rig = std::make_unique<Rig>();
        CurveSpec curve = batterySpec();
        if (c.settings)
            c.settings(curve);
        rig->start(curve);
        if (c.act)
            c.act(*rig);
        if (c.check)
            c.check(*rig);
    }
}

// The ball's height per lookup and its thresholds.
TEST_F(CurveEditorTest, LiveBall)
{
    // raw is a reading in the units of the device axis, and expected is the height in the curve's
    // units. Unlike in the table above, settings and image are called without a check, so both
    // must be given: calling an empty std::function throws.
    struct LiveCase {
        const char* name;
        std::function<void(CurveSpec&)> settings;
        std::function<void()> image;
        int16_t raw;
        double expected;
    };
    auto temps = [](CurveSpec& s) {
        const int16_t t[16] = {0, 10, 20, 30, 40, 50, 60, 70, 75, 80, 85, 90, 95, 100, 110, 120};
        for (int i = 0; i < 16; ++i) {
            s.axis.x[size_t(i)] = t[i];
            s.axis.device[size_t(i)] = t[i];
        }
    };
    // The later rows work on the base axis. 7250 is half a segment before 7500, so the slope from
    // 10 to 20 carries on down to 5. 15500 is past the last breakpoint, 15000, and gives point
    // 15's own 9. At 6900 the extended line would give -2, which the form's rule replaces with 0.
    const LiveCase cases[] = {
        {"whole units between truncated neighbours",
         [&](CurveSpec& s) {
             temps(s);
             // Counts 12 and 19 are 2.4 and 3.8, cut to 2 and 3. Halfway between 40 and 50 that
             // makes 2.5, cut to 2; the untruncated line would give 3.1.
             s.scale = CurveScale::perCount(0.2);
         },
         [] { setRow(2, 2, {{4, 12}, {5, 19}}); }, 45, 2.0},
        {"tenths (factor 10)",
         [](CurveSpec& s) {
             const int16_t a[16] = {0, 50, 100, 150, 200, 250, 300, 350, 400, 450, 500, 600, 700, 800, 900, 1000};
             for (int i = 0; i < 16; ++i) {
                 s.axis.x[size_t(i)] = a[i] / 10.0;
                 s.axis.device[size_t(i)] = a[i];
             }
             s.lo = 0;
             s.hi = 100;
             s.storage = CurveStorage::mapRow(2, 2, false);
             // The device axis holds ten times the drawn x, so 570 falls between 500 and 600,
             // where the values are 50 and 60. The expected 56.9 is a tenth below the 57.0 of an
             // exact line.
             s.liveFactor = 10;
         },
         [] {
             const int a[16] = {0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 60, 70, 80, 90, 100};
             for (int i = 0; i < 16; ++i)
                 imageMaps[slotStorageIndex(2)][2 * 16 + i] = uint8_t(a[i]);
         },
         570, 56.9},
        {"interpolate256 over the points",
         [](CurveSpec& s) {
             for (int i = 0; i < 16; ++i)
                 s.axis.device[size_t(i)] = int16_t(i * 500);
             // 3050 is 50 of the 500 between points 6 and 7. In 256ths that is 25.6, cut to 25,
             // hence 10 + 10 * 25 / 256.
             s.liveLookup = CurveLiveLookup::Interpolate256;
         },
         [] { setRow(2, 2, {{6, 10}, {7, 20}}); }, 3050, 10.0 + 10.0 * 25 / 256},
        {"below the first breakpoint the first segment extends",
         [](CurveSpec&) {}, [] { setRow(2, 2, {{0, 10}, {1, 20}}); }, 7250, 5.0},
        {"at or past the last breakpoint the last value", [](CurveSpec&) {}, [] { setRow(2, 2, {{15, 9}}); }, 15500,
         9.0},
        {"the form's own rule: 0 below 7000 mV",
         [](CurveSpec& s) { s.liveY = [](int16_t raw, double y) { return raw < 7000 ? 0.0 : y; }; },
         [] { setRow(2, 2, {{0, 10}, {1, 20}}); }, 6900, 0.0},
    };
    for (const LiveCase& c : cases) {
        SCOPED_TRACE(c.name);
        freshImage();
        c.image();
        auto rig = std::make_unique<Rig>();
        CurveSpec curve = batterySpec();
        c.settings(curve);
        rig->start(curve);
        EXPECT_NEAR(rig->editor.valueAtLive(0, c.raw), c.expected, 1e-9);
    }

    // Thresholds: 0.05 in x and 0.5 in y leave the ball; the balls go on once.
    freshImage();
    // Point 8 is at 11.5, so the first placement falls exactly on a breakpoint and the ball's
    // height is that point's 10.
    setRow(2, 2, {{8, 10}, {9, 11}});
    Rig r;
    r.start(batterySpec());
    r.editor.placeBall(0, 11500, 11.5);
    r.editor.showBalls();
    EXPECT_TRUE(r.chart->BallEnabled);
    EXPECT_DOUBLE_EQ(r.chart->BallPosition.x, 11.5);
    EXPECT_DOUBLE_EQ(r.chart->BallPosition.y, 10.0);
    // A move of 0.05 in x, with a height change of 0.1 at most, is within both thresholds, so the
    // ball stays at 11.5.
    r.editor.placeBall(0, 11550, 11.55);
    EXPECT_DOUBLE_EQ(r.chart->BallPosition.x, 11.5);
    // 0.2 in x is past its threshold, which is enough by itself: the height has changed by less
    // than 0.5.
    r.editor.placeBall(0, 11700, 11.7);
    EXPECT_DOUBLE_EQ(r.chart->BallPosition.x, 11.7);
    r.editor.hideBalls();
    EXPECT_FALSE(r.chart->BallEnabled);
}

} // namespace
