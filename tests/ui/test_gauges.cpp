/*
 * Drives ui::TiThermometer and ui::TiAngularGauge, first through plain numbers (clamped position,
 * angle, tick values, label texts), then through geometry (label rectangles, filled length) and
 * finally through pictures taken with grab(). The numeric tests need no visible window; only the
 * partial repaint test shows its gauges and waits for real paint events. The tests share no
 * gauges: they build their own on the stack without a parent, after the fixture has made sure the
 * application exists. Where kept drawing is at stake, a gauge that has already painted is compared
 * pixel by pixel with a later or newly made picture.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QTest>

#include <functional>
#include <utility>
#include <vector>

#include <string>
#include <vector>

#include "ui/Gauges.h"

#include "UiTestApp.h"

namespace {

// Qt needs a QApplication before the first widget is constructed, so it is set up here rather than
// in the test bodies.
class GaugeTest : public ::testing::Test {
protected:
    void SetUp() override { ensureUiTestApp(); }
};

struct ClampCase {
    double min, max, set, expected;
};

TEST_F(GaugeTest, PositionIsClampedToTheRange)
{
    // One value inside the range, then values below and above it, ranges that start below zero,
    // and an overshoot of only 0.0001 that must still land exactly on the maximum.
    const ClampCase cases[] = {
        {0, 12, 6.5, 6.5}, {0, 12, -1, 0}, {0, 12, 13.2, 12}, {-20, 50, -35, -20},
        {-1, 3, 3.0001, 3}, {4, 20, 0, 4}, // the battery bar set to 0 shows its minimum
    };
    for (const ClampCase& c : cases) {
        // New gauges for every case, so no position or range is carried over. The range is set
        // before the position, because the position is held against the range in force.
        ui::TiThermometer t(nullptr);
        t.SetPositionMin(c.min);
        t.SetPositionMax(c.max);
        t.SetPosition(c.set);
        EXPECT_DOUBLE_EQ(t.Position(), c.expected) << c.min << ".." << c.max << " set " << c.set;
        ui::TiAngularGauge g(nullptr);
        g.SetPositionMin(c.min);
        g.SetPositionMax(c.max);
        g.SetPosition(c.set);
        EXPECT_DOUBLE_EQ(g.Position(), c.expected) << c.min << ".." << c.max << " set " << c.set;
    }
}

TEST_F(GaugeTest, NarrowingTheRangeMovesThePositionIntoIt)
{
    ui::TiAngularGauge g(nullptr);
    g.SetPositionMax(12);
    g.SetPosition(11);
    // 11 lies above the new maximum, so this setter alone has to pull the position down to 4, with
    // no further call to SetPosition.
    g.SetPositionMax(4);
    EXPECT_DOUBLE_EQ(g.Position(), 4);
    // Widening again does not bring the old value back.
    g.SetPositionMax(12);
    EXPECT_DOUBLE_EQ(g.Position(), 4);

    ui::TiThermometer t(nullptr);
    t.SetPositionMin(-1);
    t.SetPositionMax(3);
    t.SetPosition(-1);
    // The same from the other end: the position sits on the old minimum -1, and raising the
    // minimum to 0 pushes it up.
    t.SetPositionMin(0);
    EXPECT_DOUBLE_EQ(t.Position(), 0);
    // A range turned upside down halfway through a change keeps the minimum.
    t.SetPositionMax(-5);
    EXPECT_DOUBLE_EQ(t.Position(), 0);
    // Ordered comparisons with NaN are false, so a clamp made of plain < and > could let it
    // through. The position must still read 0, which is both its value before the call and the
    // minimum.
    t.SetPosition(std::nan(""));
    EXPECT_DOUBLE_EQ(t.Position(), 0);
}

TEST_F(GaugeTest, ArcRunsClockwiseFromItsStart)
{
    ui::TiAngularGauge g(nullptr);
    g.SetPositionMin(0);
    g.SetPositionMax(12);
    // Angles are in degrees, counted counter-clockwise with 90 at the top, so a clockwise arc has
    // falling angles: 230 at the minimum down to 230 - 280 = -50 at the maximum. Halfway, 230 -
    // 280 * 6 / 12 = 90.
    g.SetArcStartDegrees(230);
    g.SetArcRangeDegrees(280);
    EXPECT_DOUBLE_EQ(g.AngleOf(0), 230);
    EXPECT_DOUBLE_EQ(g.AngleOf(12), -50);
    EXPECT_DOUBLE_EQ(g.AngleOf(6), 90); // straight up
    // The value is clamped before it is turned into an angle: 40 gives the end of the arc, not a
    // point beyond it.
    EXPECT_DOUBLE_EQ(g.AngleOf(40), -50);
    // Both ends count as ticks, so 13 ticks make 12 steps of 1 over 0..12 and tick i stands at
    // value i.
    g.SetTickMajorCount(13);
    EXPECT_DOUBLE_EQ(g.MajorTickValue(0), 0);
    EXPECT_DOUBLE_EQ(g.MajorTickValue(12), 12);
    EXPECT_DOUBLE_EQ(g.MajorTickValue(9), 9);
}

TEST_F(GaugeTest, TickLabelsFollowTheRangeAndPrecision)
{
    ui::TiThermometer t(nullptr);
    t.SetPositionMin(-1);
    t.SetPositionMax(0);
    // Six ticks make five steps of 0.2 from -1, so tick 3 is at -1 + 3 * 0.2 = -0.4.
    t.SetTickMajorCount(6);
    t.SetTickLabelPrecision(1);
    EXPECT_EQ(t.TickLabelText(t.MajorTickValue(0)), "-1.0");
    EXPECT_EQ(t.TickLabelText(t.MajorTickValue(3)), "-0.4");
    EXPECT_EQ(t.TickLabelText(t.MajorTickValue(5)), "0.0");
    // Rounding to one decimal leaves zero, and the minus sign must go with it: "-0.0" would be
    // wrong.
    EXPECT_EQ(t.TickLabelText(-0.01), "0.0");
    t.SetTickLabelPrecision(0);
    // 2.6 lies outside the range -1..0 and is still written as given: the text is rounded to the
    // precision, not clamped.
    EXPECT_EQ(t.TickLabelText(2.6), "3");
}

// Each label names its tick: the ends as they are, the others near enough to tell them
// apart, no two alike; the set decimals stay where they do that.
TEST_F(GaugeTest, TickLabelsNameDistinctValuesOfTheScale)
{
    // The set decimals are kept while rounding moves a label by little compared with the step.
    // With 0..10 in steps of 2.5, "3" is off by 0.5, a fifth of a step, and stays; with 0..6 in
    // steps of 1.5, "2" would be off by a third of a step, so a decimal is added. The ends must be
    // exact as well, which is why 2.5 forces one. The limit on added decimals goes before
    // distinctness: 0.0005 and 0.001 both read "0.001".
    struct Case {
        double min, max;
        int ticks, decimals;
        QStringList labels;
    } cases[] = {
        {0, 2.5, 3, 0, {"0.0", "1.3", "2.5"}},           // not "0 1 3"
        {0, 1, 3, 0, {"0.0", "0.5", "1.0"}},             // not "0 1 1"
        {0, 150, 5, 0, {"0", "38", "75", "113", "150"}}, // near enough: kept
        {0, 10, 5, 0, {"0", "3", "5", "8", "10"}},
        {-1, 0, 6, 1, {"-1.0", "-0.8", "-0.6", "-0.4", "-0.2", "0.0"}},
        {0, 720, 7, 0, {"0", "120", "240", "360", "480", "600", "720"}},
        {0, 10000, 5, 0, {"0", "2500", "5000", "7500", "10000"}},
        {0, 0.001, 3, 0, {"0.000", "0.001", "0.001"}}, // at most three more decimals
        {0, 6, 5, 0, {"0.0", "1.5", "3.0", "4.5", "6.0"}},
        // Steps of 1/5, 1/20 and 1: one, two and no decimals.
        {0, 1, 6, 0, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
        {0, 0.25, 6, 0, {"0.00", "0.05", "0.10", "0.15", "0.20", "0.25"}},
        {0, 5, 6, 0, {"0", "1", "2", "3", "4", "5"}},
    };
    for (const Case& c : cases) {
        ui::TiThermometer t(nullptr);
        t.SetPositionMax(c.max);
        t.SetPositionMin(c.min);
        t.SetTickMajorCount(c.ticks);
        t.SetTickLabelPrecision(c.decimals);
        EXPECT_EQ(t.TickLabels(), c.labels) << c.min << ".." << c.max;
    }
}

// The forms' crowded scales: the coil bar of the diagnosis (0..720 on 120 pixels, 6
// points), the actions' RPM range (0..10000 on 178), a dashboard bar: both ends always
// labelled, the labels evenly spread, no two touching.
TEST_F(GaugeTest, TickLabelsNeverOverlap)
{
    // Eleven labels up to 10000 on 60 pixels leave under 6 pixels for each, so some have to be
    // left out.
    struct Case {
        Qt::Orientation orientation;
        int width, height;
        double max;
        int ticks, points;
    } cases[] = {
        {Qt::Horizontal, 120, 34, 720, 7, 6},   {Qt::Horizontal, 178, 58, 10000, 5, 8},
        {Qt::Horizontal, 60, 40, 10000, 11, 8}, {Qt::Vertical, 60, 160, 1000, 5, 8},
        {Qt::Vertical, 60, 60, 1000, 11, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " to " + std::to_string(c.max));
        ui::TiThermometer t(nullptr, c.orientation);
        t.resize(c.width, c.height);
        t.SetPositionMax(c.max);
        t.SetTickMajorCount(c.ticks);
        t.SetTickLabelFontSize(c.points);
        const std::vector<QRectF> r = t.TickLabelRects();
        // There is one rectangle per tick, and an empty one stands for a label left out. The size
        // has to hold before front(), back() and the loops below may index the vector.
        ASSERT_EQ(int(r.size()), c.ticks);
        EXPECT_FALSE(r.front().isEmpty());
        EXPECT_FALSE(r.back().isEmpty());
        std::vector<int> shown;
        for (int i = 0; i < c.ticks; ++i)
            if (!r[size_t(i)].isEmpty())
                shown.push_back(i);
        // The first gap is the yardstick, so the check starts at the third shown label; 0, 5, 10
        // passes, 0, 4, 10 does not. If only the two ends are shown there is nothing to compare.
        for (size_t i = 2; i < shown.size(); ++i)
            EXPECT_EQ(shown[i] - shown[i - 1], shown[1] - shown[0]) << "evenly spread";
        for (size_t i = 0; i < r.size(); ++i)
            for (size_t k = i + 1; k < r.size(); ++k) {
                if (!r[i].isEmpty() && !r[k].isEmpty()) {
                    // One pixel is added left and right, because rectangles that merely share an
                    // edge do not count as intersecting, yet their texts would run together.
                    EXPECT_FALSE(r[i].adjusted(-1, 0, 1, 0).intersects(r[k])) << i << " and " << k;
                }
            }
    }
    // The angular gauge's labels along its arc as well.
    ui::TiAngularGauge g(nullptr);
    g.resize(90, 90);
    g.SetPositionMax(10000);
    g.SetTickMajorCount(21);
    const std::vector<QRectF> r = g.TickLabelRects();
    EXPECT_FALSE(r.front().isEmpty());
    EXPECT_FALSE(r.back().isEmpty());
    int shown = 0;
    for (size_t i = 0; i < r.size(); ++i) {
        shown += !r[i].isEmpty();
        for (size_t k = i + 1; k < r.size(); ++k) {
            if (!r[i].isEmpty() && !r[k].isEmpty()) {
                EXPECT_FALSE(r[i].intersects(r[k])) << i << " and " << k;
            }
        }
    }
    // With fewer than 21 shown, the loop above has met a scale on which labels really were
    // dropped.
    EXPECT_LT(shown, 21);
}

TEST_F(GaugeTest, ThermometerFillsFromTheMinimum)
{
    for (Qt::Orientation o : {Qt::Vertical, Qt::Horizontal}) {
        ui::TiThermometer t(nullptr, o);
        t.resize(o == Qt::Vertical ? 40 : 200, o == Qt::Vertical ? 200 : 40);
        t.SetPositionMin(4);
        t.SetPositionMax(20);
        t.SetPosition(4);
        // The minimum is 4, so an empty bar here means that the fill is measured from the minimum
        // and not from zero.
        EXPECT_EQ(t.FilledLength(), 0);
        t.SetPosition(20);
        const int full = t.FilledLength();
        EXPECT_GT(full, 100);
        t.SetPosition(12);
        // 12 is the middle of 4..20: (12 - 4) / 16 is one half, while counting from zero would
        // give 12 / 20. One pixel is allowed for rounding.
        EXPECT_NEAR(t.FilledLength(), full / 2, 1);

        // Drawn: the indicator colour at the filled end, the background colour past it.
        t.SetIndicatorColor(0x0000FF);
        t.SetIndicatorBackGroundColor(0xFFFFFF);
        const QImage img = t.grab().toImage();
        // The bar is still half full, so points 12 pixels from either end fall on different sides
        // of the boundary. A vertical bar fills from the bottom, a horizontal one from the left.
        const QPoint lit = o == Qt::Vertical ? QPoint(8, t.height() - 12) : QPoint(12, 8);
        const QPoint dark = o == Qt::Vertical ? QPoint(8, 12) : QPoint(t.width() - 12, 8);
        // The gauge takes its colours with red in the lowest byte: 0x0000FF comes out as
        // QColor(255, 0, 0).
        EXPECT_EQ(QColor(img.pixel(lit)), QColor(255, 0, 0)) << int(o);
        EXPECT_EQ(QColor(img.pixel(dark)), QColor(255, 255, 255)) << int(o);
        // The tube's outline, in the tick colour, also beside the indicator.
        const QPoint edge = o == Qt::Vertical ? QPoint(4, lit.y()) : QPoint(lit.x(), 2);
        EXPECT_EQ(QColor(img.pixel(edge)), QColor(0, 0, 0)) << int(o);
    }
}

// A gauge keeps its face (ticks, labels, sections) as a picture between repaints: after
// any change it shows exactly what a gauge made with the final settings shows.
TEST_F(GaugeTest, AChangedGaugeDrawsAsAFreshOne)
{
    using Change = std::function<void(ui::GaugeBase&)>;
    const struct {
        const char* name;
        Change change;
    } common[] = {
        {"position", [](ui::GaugeBase& g) { g.SetPosition(71); }},
        {"range", [](ui::GaugeBase& g) { g.SetPositionMax(250); }},
        {"tick colour", [](ui::GaugeBase& g) { g.SetTickMajorColor(0x0000FF); }},
        {"background", [](ui::GaugeBase& g) { g.SetBackGroundColor(0x00FFFF); }},
        {"tick labels", [](ui::GaugeBase& g) { g.SetShowTickLabels(false); }},
        {"label size", [](ui::GaugeBase& g) { g.SetTickLabelFontSize(12); }},
        {"precision", [](ui::GaugeBase& g) { g.SetTickLabelPrecision(2); }},
        {"size", [](ui::GaugeBase& g) { g.resize(g.width() + 30, g.height() + 20); }},
        {"font", [](ui::GaugeBase& g) {
             QFont f = g.font();
             f.setFamily(QStringLiteral("Monospace"));
             g.setFont(f);
         }},
    };
    // These settings exist on the angular gauge only, so they cannot go through GaugeBase like the
    // list above.
    const struct {
        const char* name;
        std::function<void(ui::TiAngularGauge&)> change;
    } angular[] = {
        {"arc", [](ui::TiAngularGauge& g) { g.SetArcRangeDegrees(180); }},
        {"sections", [](ui::TiAngularGauge& g) {
             g.SetSectionCount(2);
             g.SetSectionEnd1(60);
         }},
        {"label", [](ui::TiAngularGauge& g) { g.SetLabel1Text(QStringLiteral("RPM")); }},
        {"pointer", [](ui::TiAngularGauge& g) { g.SetPointerColor(0x00FF00); }},
    };
    auto make = [](auto& g) {
        g.resize(160, 140);
        g.SetPositionMax(200);
        g.SetPosition(30);
    };
    auto same = [](QWidget& a, QWidget& b) { return a.grab().toImage() == b.grab().toImage(); };
    for (const auto& c : common) {
        SCOPED_TRACE(c.name);
        ui::TiAngularGauge used(nullptr), fresh(nullptr);
        ui::TiThermometer usedBar(nullptr, Qt::Horizontal), freshBar(nullptr, Qt::Horizontal);
        make(used), make(usedBar), make(fresh), make(freshBar);
        // Without this first paint there would be no kept face to go stale, and the test would
        // only compare two new gauges.
        used.grab(), usedBar.grab();  // painted once: the face is kept
        c.change(used), c.change(usedBar), c.change(fresh), c.change(freshBar);
        EXPECT_TRUE(same(used, fresh));
        EXPECT_TRUE(same(usedBar, freshBar));
    }
    for (const auto& c : angular) {
        SCOPED_TRACE(c.name);
        ui::TiAngularGauge used(nullptr), fresh(nullptr);
        make(used), make(fresh);
        used.grab();
        c.change(used), c.change(fresh);
        EXPECT_TRUE(same(used, fresh));
    }
    ui::TiThermometer used(nullptr), fresh(nullptr);
    make(used), make(fresh);
    used.grab();
    used.SetOrientation(Qt::Horizontal), fresh.SetOrientation(Qt::Horizontal);
    EXPECT_TRUE(same(used, fresh)) << "orientation";
}

// A moved position repaints only part of the gauge: what was on screen, with that part
// drawn anew, is what the gauge shows at its new position.
TEST_F(GaugeTest, AMovedPositionRepaintsAllThatChanges)
{
    // Collects the areas the gauge is asked to paint. Returning false lets the event go on to the
    // gauge, which still has to draw itself.
    struct PaintRegion : QObject {
        QRegion region;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                region += static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    };
    ui::TiAngularGauge dial(nullptr);
    ui::TiThermometer bar(nullptr, Qt::Vertical), flatBar(nullptr, Qt::Horizontal);
    for (ui::GaugeBase* g : {static_cast<ui::GaugeBase*>(&dial), static_cast<ui::GaugeBase*>(&bar),
                             static_cast<ui::GaugeBase*>(&flatBar)}) {
        g->resize(160, 160);
        g->SetPositionMax(200);
        g->show();
        // A window that is not exposed gets no paint events, and the collected region would stay
        // empty.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(g));
        // A tiny move, large ones in both directions, and both ends of the scale.
        for (const auto& [from, to] : std::vector<std::pair<double, double>>{{30, 31}, {31, 170}, {170, 0}, {0, 200}}) {
            g->SetPosition(from);
            // Flushes the repaint due for the starting position, which would otherwise be counted
            // as part of the move.
            QApplication::processEvents();
            QImage shown = g->grab().toImage();
            PaintRegion painted;
            // grab() paints through paint events too, and for the whole gauge. The filter is
            // therefore on only between the two grabs; otherwise the region would cover everything
            // and the comparison could not fail.
            g->installEventFilter(&painted);
            g->SetPosition(to);
            QApplication::processEvents();
            g->removeEventFilter(&painted);
            // The repainted part over what was shown.
            const QImage fresh = g->grab().toImage();
            // Pixels outside the region keep their old look, so anything that changed there
            // without being repainted makes the comparison fail.
            QPainter p(&shown);
            for (const QRect& r : painted.region)
                p.drawImage(r.topLeft(), fresh.copy(r));
            p.end();
            EXPECT_TRUE(shown == fresh) << from << " to " << to;
        }
        g->hide();
    }
}

} // namespace
