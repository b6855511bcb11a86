#include <gtest/gtest.h>

#include <QApplication>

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

} // namespace
