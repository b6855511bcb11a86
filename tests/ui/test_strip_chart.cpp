// The oscilloscope's strip chart: a window that follows the newest point, bounded
// memory over long runs, and a capped repaint rate.

#include <gtest/gtest.h>

#include <QImage>

#include "platform/MainLoop.h"
#include "ui/StripChart.h"
#include "UiTestApp.h"

namespace {

class StripChart : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureUiTestApp();
        platform::setMainLoop(&loop);
        plot = std::make_unique<ui::TiPlot>(nullptr);
        plot->resize(544, 116);
        plot->GetXAxis(0)->SetMinSpan(0, 20);
    }
    void TearDown() override
    {
        plot.reset();
        platform::setMainLoop(nullptr);
    }
    platform::ManualLoop loop;
    std::unique_ptr<ui::TiPlot> plot;
};

TEST_F(StripChart, AnHourOfSamplesKeepsOnlyTheVisibleSpan)
{
    ui::TiPlotChannel* ch = plot->GetChannel(0);
    const int hour = 72000; // 20 a second
    const int before = plot->RepaintCount();
    for (int i = 1; i <= hour; ++i) {
        ch->AddXY(i * 0.05, i % 100);
        loop.advance(50);
    }
    const double last = hour * 0.05;
    EXPECT_DOUBLE_EQ(plot->WindowEnd(), last);
    EXPECT_DOUBLE_EQ(plot->WindowStart(), last - 20);
    // The window's 400 points and the one that enters from the left edge.
    EXPECT_LE(ch->Count(), 402);
    EXPECT_GE(ch->Count(), 400);
    EXPECT_LE(ch->X(0), plot->WindowStart());
    EXPECT_DOUBLE_EQ(ch->X(ch->Count() - 1), last);
    // At most ten repaints a second over the hour.
    const int repaints = plot->RepaintCount() - before;
    EXPECT_LE(repaints, 3600 * ui::TiPlot::kMaxFramesPerSecond + 1);
    EXPECT_GE(repaints, 3600 * ui::TiPlot::kMaxFramesPerSecond / 2);
}

// Samples that never fall on the window's start: the trace must still reach the left
// edge, so exactly one point left of the start is kept, and no older one.
TEST_F(StripChart, OnePointLeftOfTheWindowIsKeptSoTheTraceReachesTheLeftEdge)
{
    for (const double period : {0.3, 0.7, 3.0}) {
        SCOPED_TRACE(period);
        plot->ClearAllData();
        ui::TiPlotChannel* ch = plot->GetChannel(0);
        for (int i = 1; i <= 200; ++i)
            ch->AddXY(0.01 + i * period, i % 7);
        const double start = plot->WindowStart();
        ASSERT_GE(ch->Count(), 2);
        EXPECT_LT(ch->X(0), start);
        EXPECT_GT(ch->X(1), start);
    }
}

TEST_F(StripChart, BurstOfChangesRepaintsOnceMoreAtTheNextFrame)
{
    loop.advance(500); // the set-up's own repaints are done
    const int before = plot->RepaintCount();
    for (int i = 0; i < 50; ++i)
        plot->GetChannel(0)->AddXY(i * 0.01, i);
    EXPECT_EQ(plot->RepaintCount(), before + 1);
    loop.advance(100);
    EXPECT_EQ(plot->RepaintCount(), before + 2);
    loop.advance(500);
    EXPECT_EQ(plot->RepaintCount(), before + 2);
}

TEST_F(StripChart, ClearedPlotStartsItsWindowAtTheAxisMinimum)
{
    for (int i = 1; i <= 1000; ++i)
        plot->GetChannel(0)->AddXY(i * 0.05, 1);
    plot->ClearAllData();
    EXPECT_EQ(plot->GetChannel(0)->Count(), 0);
    EXPECT_DOUBLE_EQ(plot->WindowStart(), 0);
    EXPECT_DOUBLE_EQ(plot->WindowEnd(), 20);
    plot->GetChannel(0)->AddXY(0.05, 1);
    EXPECT_DOUBLE_EQ(plot->WindowEnd(), 20);
    EXPECT_EQ(plot->GetChannel(1), nullptr);
}

} // namespace

// The oscilloscope's scales, each a whole number of its increments: labelled from the
// bottom to the top end in even steps of whole increments, a line of digits apart.
TEST_F(StripChart, VerticalLabelsStepEvenlyToTheTopEnd)
{
    struct Case {
        const char* name;
        double min, span, step;
    } cases[] = {{"RPM", 0, 10000, 1000}, {"MAP", -1, 5, 1}, {"TPS", 0, 100, 20}, {"lambda", 0.5, 1, 0.25}};
    for (int height : {200, 120, 116, 100, 90, 80, 70}) {
        plot->resize(544, height);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(height) + " px");
            plot->GetYAxis(0)->SetMinSpan(c.min, c.span);
            plot->GetYAxis(0)->SetDesiredIncrement(c.step);
            const std::vector<double> labels = plot->YLabels();
            ASSERT_GE(labels.size(), 2u);
            EXPECT_DOUBLE_EQ(labels.front(), c.min);
            EXPECT_DOUBLE_EQ(labels.back(), c.min + c.span);
            const double first = labels[1] - labels[0];
            const double steps = first / c.step;
            EXPECT_NEAR(steps, std::round(steps), 1e-9) << "a step of whole increments";
            for (size_t k = 1; k < labels.size(); ++k)
                EXPECT_NEAR(labels[k] - labels[k - 1], first, 1e-9 * c.span) << "uneven at " << labels[k];
        }
    }
}

// Scales whose span is no whole number of label steps, as the oscilloscope's MAP and TPS
// channels: the top end is labelled, like the bottom one.
TEST_F(StripChart, BothEndsOfTheVerticalScaleAreLabelled)
{
    struct Case {
        double min, span, step;
    } cases[] = {{-1, 5, 1}, {0, 110, 20}, {0.5, 1, 0.25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.min);
        plot->GetYAxis(0)->SetMinSpan(c.min, c.span);
        plot->GetYAxis(0)->SetDesiredIncrement(c.step);
        const QImage img = plot->grab().toImage();
        const QFontMetrics fm(plot->font());
        const int left = fm.horizontalAdvance(QStringLiteral("-00000")) + fm.height() + 6;
        const int top = fm.height() / 2 + 2, bottom = img.height() - 2 * fm.height() - 8;
        const QRgb paper = img.pixel(left - 2, img.height() / 2);
        auto inked = [&](int row) {
            for (int y = row - fm.height() / 2; y <= row + fm.height() / 2; ++y)
                for (int x = fm.height(); x < left - 4; ++x)
                    if (y >= 0 && y < img.height() && img.pixel(x, y) != paper)
                        return true;
            return false;
        };
        EXPECT_TRUE(inked(top)) << "top";
        EXPECT_TRUE(inked(bottom)) << "bottom";
    }
}
