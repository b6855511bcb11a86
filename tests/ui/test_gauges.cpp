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

#include "ui/Gauges.h"

namespace {

void needApp()
{
    if (QApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "test_ui";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    new QApplication(argc, argv);
}

class GaugeTest : public ::testing::Test {
protected:
    void SetUp() override { needApp(); }
};

struct ClampCase {
    double min, max, set, expected;
};

TEST_F(GaugeTest, PositionIsClampedToTheRange)
{
    const ClampCase cases[] = {
        {0, 12, 6.5, 6.5}, {0, 12, -1, 0}, {0, 12, 13.2, 12}, {-20, 50, -35, -20},
        {-1, 3, 3.0001, 3}, {4, 20, 0, 4}, // the battery bar set to 0 shows its minimum
    };
    for (const ClampCase& c : cases) {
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
    g.SetPositionMax(4);
    EXPECT_DOUBLE_EQ(g.Position(), 4);
    // Widening again does not bring the old value back.
    g.SetPositionMax(12);
    EXPECT_DOUBLE_EQ(g.Position(), 4);

    ui::TiThermometer t(nullptr);
    t.SetPositionMin(-1);
    t.SetPositionMax(3);
    t.SetPosition(-1);
    t.SetPositionMin(0);
    EXPECT_DOUBLE_EQ(t.Position(), 0);
    // A range turned upside down halfway through a change keeps the minimum.
    t.SetPositionMax(-5);
    EXPECT_DOUBLE_EQ(t.Position(), 0);
    t.SetPosition(std::nan(""));
    EXPECT_DOUBLE_EQ(t.Position(), 0);
}

TEST_F(GaugeTest, ArcRunsClockwiseFromItsStart)
{
    ui::TiAngularGauge g(nullptr);
    g.SetPositionMin(0);
    g.SetPositionMax(12);
    g.SetArcStartDegrees(230);
    g.SetArcRangeDegrees(280);
    EXPECT_DOUBLE_EQ(g.AngleOf(0), 230);
    EXPECT_DOUBLE_EQ(g.AngleOf(12), -50);
    EXPECT_DOUBLE_EQ(g.AngleOf(6), 90); // straight up
    EXPECT_DOUBLE_EQ(g.AngleOf(40), -50);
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
    t.SetTickMajorCount(6);
    t.SetTickLabelPrecision(1);
    EXPECT_EQ(t.TickLabelText(t.MajorTickValue(0)), "-1.0");
    EXPECT_EQ(t.TickLabelText(t.MajorTickValue(3)), "-0.4");
    EXPECT_EQ(t.TickLabelText(t.MajorTickValue(5)), "0.0");
    EXPECT_EQ(t.TickLabelText(-0.01), "0.0");
    t.SetTickLabelPrecision(0);
    EXPECT_EQ(t.TickLabelText(2.6), "3");
}

TEST_F(GaugeTest, ThermometerFillsFromTheMinimum)
{
    for (Qt::Orientation o : {Qt::Vertical, Qt::Horizontal}) {
        ui::TiThermometer t(nullptr, o);
        t.resize(o == Qt::Vertical ? 40 : 200, o == Qt::Vertical ? 200 : 40);
        t.SetPositionMin(4);
        t.SetPositionMax(20);
        t.SetPosition(4);
        EXPECT_EQ(t.FilledLength(), 0);
        t.SetPosition(20);
        const int full = t.FilledLength();
        EXPECT_GT(full, 100);
        t.SetPosition(12);
        EXPECT_NEAR(t.FilledLength(), full / 2, 1);

        // Drawn: the indicator colour at the filled end, the background colour past it.
        t.SetIndicatorColor(0x0000FF);
        t.SetIndicatorBackGroundColor(0xFFFFFF);
        const QImage img = t.grab().toImage();
        const QPoint lit = o == Qt::Vertical ? QPoint(8, t.height() - 12) : QPoint(12, 8);
        const QPoint dark = o == Qt::Vertical ? QPoint(8, 12) : QPoint(t.width() - 12, 8);
        EXPECT_EQ(QColor(img.pixel(lit)), QColor(255, 0, 0)) << int(o);
        EXPECT_EQ(QColor(img.pixel(dark)), QColor(255, 255, 255)) << int(o);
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
    ui::TiThermometer bar(nullptr, Qt::Vertical);
    for (ui::GaugeBase* g : {static_cast<ui::GaugeBase*>(&dial), static_cast<ui::GaugeBase*>(&bar)}) {
        g->resize(160, 160);
        g->SetPositionMax(200);
        g->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(g));
        for (const auto& [from, to] : std::vector<std::pair<double, double>>{{30, 31}, {31, 170}, {170, 0}, {0, 200}}) {
            g->SetPosition(from);
            QApplication::processEvents();
            QImage shown = g->grab().toImage();
            PaintRegion painted;
            g->installEventFilter(&painted);
            g->SetPosition(to);
            QApplication::processEvents();
            g->removeEventFilter(&painted);
            // The repainted part over what was shown.
            const QImage fresh = g->grab().toImage();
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
