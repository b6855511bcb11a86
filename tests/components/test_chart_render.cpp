// Charts drawn offscreen; assertions are on classes of pixels in regions, and on the
// layout against a canvas whose text metrics are fixed.
#include "components/GGraficoXY.h"
#include "components/GGraficoXYBMP.h"
#include "components/GPlotXY.h"
#include "components/TablaEscalaTPS.h"
#include "tests/components/QtApp.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// 6 pixels per character, 13 high; records every text drawn.
class FixedCanvas : public TCanvas {
public:
    // One entry for each TextOut call, with the position passed in and the width TextExtent gives
    // the same string, so x + w is the label's right end.
    struct Text {
        std::string text;
        int x, y, w;
    };
    // With fixed metrics the layout does not depend on the fonts installed, and expected margins
    // can be worked out by hand: "100" is 18 wide.
    QSize TextExtent(const QString& t) override { return QSize(6 * int(t.size()), 13); }
    // The text is recorded first and then still passed to the base class. Assertions on labels
    // read the record, not the pixels.
    void TextOut(int x, int y, const QString& t) override {
        texts.push_back({t.toStdString(), x, y, 6 * int(t.size())});
        TCanvas::TextOut(x, y, t);
    }
    // The match on y is exact and the result keeps the drawing order, so comparing it with a list
    // also checks that labels are drawn from left to right.
    std::vector<std::string> textsAtY(int y) const {
        std::vector<std::string> out;
        for (const Text& t : texts)
            if (t.y == y) out.push_back(t.text);
        return out;
    }
    // Grows with every text until draw() clears it. Tests that call Imprimir themselves rely on it
    // being empty at the start of the test.
    std::vector<Text> texts;
};

// The limits are wide enough for a red stroke blended half and half with white (255, 128, 128),
// while the black frame and the grey 128 grid fail on the red channel.
bool reddish(QRgb p) { return qRed(p) > 150 && qGreen(p) < 150 && qBlue(p) < 150; }

// Both ends of both ranges are included, and they must lie inside the image, as QImage::pixel has
// no defined result outside it.
int reddishIn(const QImage& img, int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (reddish(img.pixel(x, y))) ++n;
    return n;
}

// GoogleTest builds a new fixture for each test, so the canvas and the points are not carried over
// from one test to the next; within a test, charts share them.
class Render : public ::testing::Test {
protected:
    void SetUp() override {
        ensureQtApp();
        canvas.SetSize(400, 300);
    }
    // Works for the curve charts and the plot alike, as it needs just SetBounds and Imprimir. The
    // image is not cleared here: tests that draw in a loop rely on the chart painting over the
    // whole 400 x 300 rectangle, or red from the previous case would be counted again.
    template <class Chart>
    void draw(Chart& g) {
        g.SetBounds(0, 0, 400, 300);
        canvas.texts.clear();
        g.Imprimir(&canvas, Rect(0, 0, 400, 300), false, 1.0, 1.0);
    }
    FixedCanvas canvas;
    // Point storage for the series of the curve charts. One test gives its second half, pts + 8,
    // to a second series so that the two do not write over each other.
    TPunto pts[16];
};

}  // namespace

// 16 is the outer margin of 15 plus 1, half of the frame's pen of width 2. Most pixel positions in
// the later tests start from this 16.
TEST_F(Render, MarginsWithoutTextAreTheMarginsPlusHalfTheFramePen) {
    TGGraficoXYBMP g;
    draw(g);
    EXPECT_EQ(g.MargenIzquierdoReal, 16);
    EXPECT_EQ(g.MargenDerechoReal, 16);
    EXPECT_EQ(g.MargenSuperiorReal, 16);
    EXPECT_EQ(g.MargenInferiorReal, 16);
    EXPECT_TRUE(canvas.texts.empty());
}

TEST_F(Render, SeriesScaleOnTheRightWidensTheMarginAndEndsAtTheOuterMargin) {
    TGGraficoXYBMP g;
    g.SetHabilitado(1, true);  // the chart's own labels on the left, "0".."10"
    g.Serie00->SetHabilitacion(3, true);
    g.Serie00->SetHabilitacion(0, true);
    g.Serie00->SetHabilitacion(1, true);
    g.Serie00->SetEjeY(1, 100);  // "0".."100"
    draw(g);
    // Outer margin, then "10" at two characters of 6 pixels, then half the frame pen.
    EXPECT_EQ(g.MargenIzquierdoReal, 15 + 12 + 1);
    EXPECT_EQ(g.MargenDerechoReal, 15 + 10 + 18 + 1);  // gap + widest label + half pen
    EXPECT_EQ(g.MargenSuperiorReal, 15 + 13 + 1);      // half a label above the top row
    int right = 0;
    // Tells the series labels on the right from the chart's own, which stand in the left margin.
    for (const auto& t : canvas.texts)
        if (t.x > 300) {
            // Right-aligned: "0" and "100" differ in x, but both end at 385.
            EXPECT_EQ(t.x + t.w, 400 - 15) << t.text;
            ++right;
        }
    // Ten divisions have eleven marks, both ends included.
    EXPECT_EQ(right, 11);
}

// A label is left out where the divisions are too close. 14 divisions over 14 units get every
// second one; 13 over 6.5 are half a unit each, so every second one gives whole numbers, and the
// end, 6.5, is added after them.
TEST_F(Render, HorizontalLabelsThinOutAndFollowTheScale) {
    // A scale of 0 leaves the axis linear; another value is the option passed to SetHabilitado,
    // here 6 for the logarithmic axis.
    struct Case {
        int scale, nx;
        double x1;
        std::vector<std::string> want;
    } cases[] = {
        {0, 14, 14, {"0", "2", "4", "6", "8", "10", "12", "14"}},
        // Both ends labelled, also where the step does not reach the last division.
        {0, 35, 35, {"0", "4", "8", "12", "16", "20", "24", "28", "32", "35"}},
        {0, 13, 6.5, {"0", "1", "2", "3", "4", "5", "6", "6.5"}},
        {6, 10, 100, {"10", "20", "30", "40", "50", "60", "70", "80", "90", "100"}},
        {6, 20, 100, {"1", "2", "3", "4", "6", "8", "10", "20", "30", "40", "60", "80", "100"}},
    };
    for (const Case& c : cases) {
        TGGraficoXYBMP g;
        g.SetHabilitado(0, true);
        g.SetEjes(1, c.x1);
        g.SetEjeXDivisiones(c.nx);
        if (c.scale) g.SetHabilitado(c.scale, true);
        // Set again after the scale is switched on, so that the case's own count is the last one
        // applied.
        g.SetEjeXDivisiones(c.nx);
        draw(g);
        // The horizontal labels share the row y = 279. A label drawn at another height would be
        // missing from the list and fail the comparison.
        EXPECT_EQ(canvas.textsAtY(300 - 28 + 7), c.want) << c.nx;
    }
}

// A chart as narrow as the traction one: 0..4 in halves on 150 pixels.
TEST_F(Render, NarrowChartsLabelEvenlyWithoutTouchingLabels) {
    TGGraficoXYBMP g;
    g.SetHabilitado(0, true);
    g.SetEjes(1, 4);
    // Eight divisions on at most 118 pixels (150 less two bare margins of 16) are under 15 pixels
    // apart, while "0.5" is 18 wide. Every second division leaves room, hence whole numbers only.
    g.SetEjeXDivisiones(8);
    g.SetFormat(ffFixed);
    g.SetDigits(1);
    g.SetPrecision(4);
    // draw() is not used here because it fixes the size at 400 x 300.
    g.SetBounds(0, 0, 150, 300);
    g.Imprimir(&canvas, Rect(0, 0, 150, 300), false, 1.0, 1.0);
    std::vector<FixedCanvas::Text> xs;
    for (const auto& t : canvas.texts)
        if (t.y == 300 - 28 + 7) xs.push_back(t);
    std::vector<std::string> texts;
    for (const auto& t : xs) texts.push_back(t.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"0.0", "1.0", "2.0", "3.0", "4.0"}));
    // The comparison is strict, so at least one free pixel must remain between neighbours.
    for (size_t i = 1; i < xs.size(); ++i) EXPECT_GT(xs[i].x, xs[i - 1].x + xs[i - 1].w) << xs[i].text;
}

TEST_F(Render, TpsLabelsKeepBothEndsAndNeverOverlap) {
    TGGraficoXYBMP g;
    g.SetHabilitado(0, true);
    g.SetEjes(1, 100);
    g.SetEjeXDivisiones(40);
    g.SetHabilitado(9, true);
    draw(g);
    std::vector<FixedCanvas::Text> xs;
    for (const auto& t : canvas.texts)
        if (t.y == 300 - 28 + 7) xs.push_back(t);
    // Stops the test here if labels are missing, since front() and back() on an empty vector are
    // undefined.
    ASSERT_GE(xs.size(), 3u);
    EXPECT_EQ(xs.front().text, "0");
    EXPECT_EQ(xs.back().text, "100");
    for (size_t i = 1; i + 1 < xs.size(); ++i) EXPECT_GT(xs[i].x, xs[i - 1].x + xs[i - 1].w) << xs[i].text;
    // 40 divisions have 41 marks, so a smaller count shows that labels were thinned out.
    EXPECT_LT(xs.size(), 41u);
}

TEST_F(Render, GridColumnsAndFrameAreExactWithoutAntiAliasing) {
    // Plot area 16..384 (W 368) after the frame pen; grid columns at trunc(L + offset).
    std::vector<int> linear, log, tps;
    // The ends are left out because the frame lies there. For k = 1 the offset is 36.8, so the
    // column is int(52.8) = 52.
    for (int k = 1; k < 10; ++k) linear.push_back(int(16 + 368.0 * k / 10));
    // One decade over the whole width: k = 2 falls at 16 + 368 * 0.301 = 126.8, so column 126.
    for (int k = 2; k <= 9; ++k) log.push_back(int(16 + 368.0 * std::log10(k)));
    log.push_back(383);  // the decade's end: the summed fraction lands just short of 1
    // The table is read at k * 100 and its value scaled by 0.001, so a tenth of the axis is looked
    // up as 100 thousandths and comes back as thousandths of the plot's width.
    for (int k = 1; k < 10; ++k) tps.push_back(int(16 + 368.0 * TablaEscalaTPS[k * 100] * 0.001));
    const struct {
        int scale;
        std::vector<int> want;
    } cases[] = {{0, linear}, {6, log}, {9, tps}};
    for (const auto& c : cases) {
        TGGraficoXYBMP g;
        g.SetColor(clNavy);
        g.SetEjes(1, 100);
        if (c.scale) g.SetHabilitado(c.scale, true);
        draw(g);
        const QImage& img = canvas.Image();
        // Horizontal grid lines fall near rows 123 and 150. Row 140 lies between them, so any grey
        // found there belongs to a vertical line.
        const int y = 140;
        std::vector<int> gridCols;
        for (int x = 16; x < 384; ++x)
            if (QColor(img.pixel(x, y)) == QColor(128, 128, 128)) gridCols.push_back(x);
        EXPECT_EQ(gridCols, c.want) << c.scale;
        EXPECT_EQ(QColor(img.pixel(15, y)), QColor(Qt::black));  // plot frame, pen 2
        EXPECT_EQ(QColor(img.pixel(14, y)), QColor(Qt::black));
        EXPECT_EQ(QColor(img.pixel(16, y)), QColor(Qt::white));
        EXPECT_EQ(QColor(img.pixel(5, y)), ToQColor(clNavy));    // control colour around the plot
        EXPECT_EQ(QColor(img.pixel(0, y)), ToQColor(0xA57647));  // border colour
    }
}

TEST_F(Render, MonoDrawsABlackFrameOnWhiteWhateverTheColours) {
    TGGraficoXYBMP g;
    g.SetBounds(0, 0, 400, 300);
    g.SetColor(clNavy);
    g.SetBorderColor(clRed);
    // The third argument asks for the mono form, in which the navy and red set above must not
    // show.
    g.Imprimir(&canvas, Rect(0, 0, 400, 300), true, 1.0, 1.0);
    const QImage& img = canvas.Image();
    EXPECT_EQ(QColor(img.pixel(0, 100)), QColor(Qt::black));
    EXPECT_EQ(QColor(img.pixel(5, 100)), QColor(Qt::white));

    // A bare control, transparent and without border, must leave the canvas as it was. It gets a
    // canvas of its own, as the other is already painted; alpha 0 is checked in the corner, where
    // a border would be, and in the middle.
    TGBase b;
    b.SetBounds(0, 0, 40, 20);
    b.SetTransparent(true);
    b.SetBorderEnabled(false);
    FixedCanvas empty;
    empty.SetSize(40, 20);
    b.Imprimir(&empty, Rect(0, 0, 40, 20), false, 1.0, 1.0);
    EXPECT_EQ(qAlpha(empty.Image().pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(empty.Image().pixel(20, 10)), 0);
}

TEST_F(Render, CairoOpacityBlendsInTheCurveChartAndNotInTheOlderOne) {
    TGGraficoXYBMP g;
    TGGraficoXY old;
    // Both series are given the same array, which does no harm because both are given the same two
    // points in the same order.
    for (TGSerie* s : {g.Serie00, old.Serie00}) {
        s->SetPuntos(pts);
        s->SetHabilitacion(3, true);
        s->Pen.SetColor(clRed);
        s->Pen.SetWidth(3);
        s->SetOpacidad(0.5);
        s->AgregarPunto({0, 5});
        s->AgregarPunto({10, 5});
    }
    draw(g);
    // The curve runs along row 150, where the grid line for 5 lies too. Row 149 is still under the
    // pen of width 3 but has plain white behind it, so half opacity gives 255, 128, 128.
    const QColor blended(canvas.Image().pixel(210, 149));
    EXPECT_EQ(blended.red(), 255);
    EXPECT_NEAR(blended.green(), 128, 3);
    EXPECT_NEAR(blended.blue(), 128, 3);
    draw(old);
    EXPECT_EQ(QColor(canvas.Image().pixel(210, 149)), QColor(255, 0, 0));
}

TEST_F(Render, ABrokenLineLeavesNoInkInItsGap) {
    for (bool cairo : {false, true}) {
        TGGraficoXYBMP g;
        g.SetHabilitado(7, cairo);
        g.Serie00->SetPuntos(pts);
        g.Serie00->SetHabilitacion(3, true);
        g.Serie00->Pen.SetColor(clRed);
        // 20 lies beyond the axis end of 10 and breaks the line. What remains is 1 to 2, at
        // columns 53 to 90, and 5 to 6, at 200 to 237; this chart draws no part of the segments to
        // and from the outside point.
        for (double x : {1.0, 2.0, 20.0, 5.0, 6.0}) g.Serie00->AgregarPunto({x, 5});
        draw(g);
        const QImage& img = canvas.Image();
        EXPECT_EQ(reddishIn(img, 95, 190, 140, 160), 0) << cairo;
        EXPECT_GT(reddishIn(img, 55, 85, 145, 155), 0) << cairo;
        EXPECT_GT(reddishIn(img, 205, 225, 145, 155), 0) << cairo;
    }
}

TEST_F(Render, AnAddedPointRedrawsOnlyItsSegment) {
    ensureQtApp();
    for (bool cairo : {false, true}) {
        TGGraficoXYBMP g;
        g.SetBounds(0, 0, 400, 300);
        g.SetHabilitado(7, cairo);
        g.Serie00->SetPuntos(pts);
        g.Serie00->SetHabilitacion(3, true);
        g.Serie00->Pen.SetColor(clRed);
        for (double x : {1.0, 2.0, 3.0}) g.Serie00->AgregarPunto({x, x});
        g.Repaint();
        // A deep copy, since the next point is drawn into this same bitmap.
        const QImage before = g.BitmapGrafica.Canvas()->Image().copy();
        g.Serie00->AgregarPunto({5, 8});
        const QImage& after = g.BitmapGrafica.Canvas()->Image();
        // The box starts inverted, so maxX stays -1 if no pixel changes and the assertion below
        // catches it.
        int minX = 9999, maxX = -1, minY = 9999, maxY = -1;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x)
                if (before.pixel(x, y) != after.pixel(x, y)) {
                    minX = std::min(minX, x), maxX = std::max(maxX, x);
                    minY = std::min(minY, y), maxY = std::max(maxY, y);
                }
        // Segment from x 3 (pixel ~126) to 5 (~199), y 3 (~204) to 8 (~70).
        ASSERT_GE(maxX, 0) << cairo;
        // The limits leave a few pixels around the segment for the pen's width and smoothing. A
        // full redraw that altered the older segments would show left of column 124.
        EXPECT_GE(minX, 124) << cairo;
        EXPECT_LE(maxX, 202) << cairo;
        EXPECT_GE(minY, 66) << cairo;
        EXPECT_LE(maxY, 207) << cairo;
        EXPECT_EQ(g.Serie00->CantidadPuntosDibujados, 4);
    }
}

TEST_F(Render, TheBallIsDrawnOnTheControlAndNeverIntoTheBackBuffer) {
    TGGraficoXYBMP g;
    g.SetBounds(0, 0, 400, 300);
    g.SetHabilitado(8, true);
    g.SetBallRadius(5);
    // Twice the radius plus 2.
    EXPECT_EQ(g.BitmapBall.Width(), 12);
    g.Repaint();
    const QColor gold = ToQColor(0x2FBBFF);
    g.BallSetPosition({5, 5});
    // Off the grid lines that cross near (200, 150) yet within the ball's radius of 5, so this
    // pixel is gold with the ball and white without it.
    EXPECT_EQ(QColor(g.Canvas()->Image().pixel(197, 152)), gold);
    EXPECT_EQ(QColor(g.BitmapGrafica.Canvas()->Image().pixel(197, 152)), QColor(Qt::white));
    g.BallSetPosition({5, 50});  // above the range: the ball sits two rows under the top
    EXPECT_EQ(QColor(g.Canvas()->Image().pixel(199, 16 + 2)), gold);
    g.BallSetPosition({11, 5});  // right of the axis: no ball, the buffer is shown
    // Comparing whole images also shows that the balls drawn at the two earlier positions are gone
    // from the control.
    EXPECT_EQ(g.Canvas()->Image(), g.BitmapGrafica.Canvas()->Image());
}

TEST_F(Render, PlotBitsModeDrawsOneTracePerRunOfTheSameBit) {
    // 2, 6 and 10 are 0010, 0110 and 1010 in binary: bit 1 is set in all three, so its trace runs
    // on although the values differ. With 1 just bit 0 is set, and that draws no trace.
    struct Case {
        std::vector<double> ys;
        bool ink;
    } cases[] = {{{2, 2, 2}, true}, {{2, 6, 10}, true}, {{1, 1, 1}, false}, {{0, 0, 0}, false}};
    for (const Case& c : cases) {
        TGPlotXY p;
        TGPlotXYData* s = p.PlotXYData00;
        s->SetHabilitacion(3, true);
        s->SetBitsMode(true);
        s->Pen.SetColor(clRed);
        double x = 1;
        for (double y : c.ys) s->AgregarPunto({x++, y});
        draw(p);
        const QImage& img = canvas.Image();
        // The trace of bit 1 runs at y ~257, from the second point (x ~89) to the third (~126).
        EXPECT_EQ(reddishIn(img, 95, 120, 250, 262) > 0, c.ink) << c.ys[1];
        // Nothing may be drawn before the second point or, in the next check, after the third.
        EXPECT_EQ(reddishIn(img, 55, 84, 16, 284), 0) << c.ys[1];
        EXPECT_EQ(reddishIn(img, 131, 380, 16, 284), 0) << c.ys[1];
    }
}

TEST_F(Render, PlotTreatsANewPointOnTheRightEdgeAsOutside) {
    TGGraficoXYBMP g;
    TGPlotXY p;
    g.Serie00->SetPuntos(pts);
    // The casts give the list a single element type, which a braced list in a range-based for
    // needs.
    for (TGSerieBase* s : {static_cast<TGSerieBase*>(g.Serie00), static_cast<TGSerieBase*>(p.PlotXYData00)}) {
        s->SetHabilitacion(3, true);
        s->Pen.SetColor(clRed);
    }
    g.Serie00->AgregarPunto({9, 5});
    g.Serie00->AgregarPunto({10, 5});
    p.PlotXYData00->AgregarPunto({9, 5});
    p.PlotXYData00->AgregarPunto({10, 5});
    draw(g);
    // The segment from 9 to 10 covers columns 347 to 384. The curve chart draws it; the plot, for
    // which x equal to the axis end is already outside, must leave these columns clear.
    EXPECT_GT(reddishIn(canvas.Image(), 355, 375, 145, 155), 0);
    draw(p);
    EXPECT_EQ(reddishIn(canvas.Image(), 355, 375, 145, 155), 0);
}

TEST_F(Render, PlotCurvesReachBothEdgesWhenTheirPointsLiePastThem) {
    // A ramp over 0..10 whose points lie past the plot's edges too, a few, or more than
    // the plot has pixel columns but far apart in the window, or one on each side: the
    // segments that cross the edges are drawn up to them, at the height the ramp has
    // there, and nothing past them.
    struct Case {
        int points;
        double from, to;
    };
    // The 3001 points are about 0.2 apart, so only some 49 of them fall within 0..10. The pair at
    // -4 and 14 has values of -0.4 and 10.4, outside the vertical range as well.
    for (const Case& c : {Case{12, -0.5, 10.5}, Case{3001, -300.2, 309.8}, Case{2, -4, 14}}) {
        SCOPED_TRACE(c.points);
        TGPlotXY p;
        TGPlotXYData* d = p.PlotXYData00;
        d->SetHabilitacion(3, true);
        d->Pen.SetColor(clRed);
        for (int i = 0; i < c.points; ++i) {
            // Dividing by points - 1 puts the first point exactly on from and the last on to; a
            // case needs at least two points.
            const double x = c.from + (c.to - c.from) * i / (c.points - 1);
            d->AgregarPunto({x, 2 + 0.6 * x});
        }
        draw(p);
        const QImage& img = canvas.Image();
        const int left = p.MargenIzquierdoReal, right = 400 - p.MargenDerechoReal - 1;
        const int top = p.MargenSuperiorReal, bottom = 300 - p.MargenInferiorReal - 1;
        // The ramp's rows at the edges: 2 and 8 on the plot's 0..10.
        const int atLeft = bottom - (bottom - top) * 2 / 10, atRight = bottom - (bottom - top) * 8 / 10;
        EXPECT_GT(reddishIn(img, left, left + 1, atLeft - 4, atLeft + 4), 0);
        EXPECT_GT(reddishIn(img, right - 2, right - 1, atRight - 4, atRight + 4), 0);
        // The column next to the plot on each side is left out of the check, to allow for the
        // pen's width.
        EXPECT_EQ(reddishIn(img, 0, left - 2, 0, 299) + reddishIn(img, right + 2, 399, 0, 299), 0);
    }
}

TEST_F(Render, PlotRepaintsItsGridAnewWhenWhatItShowsChanges) {
    // Each change after a paint, through a setter or straight into the field, repaints as
    // a plot that had it from the start; a repaint that changes nothing, as the first.
    struct Case {
        const char* what;
        std::function<void(TGPlotXY&)> change;
    };
    const Case cases[] = {
        {"x axis end", [](TGPlotXY& p) { p.SetEjes(1, 20); }},
        {"x origin field", [](TGPlotXY& p) { p.EjeXOrigen = 2; }},
        {"series scale", [](TGPlotXY& p) { p.PlotXYData00->SetEjeY(1, 50); }},
        {"series scale side", [](TGPlotXY& p) { p.PlotXYData00->SetHabilitacion(1, true); }},
        {"series colour", [](TGPlotXY& p) { p.PlotXYData00->Pen.SetColor(clBlue); }},
        {"series format", [](TGPlotXY& p) { p.PlotXYData00->Format = ffFixed, p.PlotXYData00->Digits = 2; }},
        {"axis font", [](TGPlotXY& p) { p.EjeXFont.SetSize(12); }},
        {"title", [](TGPlotXY& p) { p.SetTitulo(0, QStringLiteral("Otro")); }},
        {"band", [](TGPlotXY& p) { p.EjeXIniResaltado = 2, p.EjeXFinResaltado = 4, p.SetHabilitado(5, true); }},
        {"grid pen", [](TGPlotXY& p) { p.PenGrilla.SetColor(clRed); }},
        {"divisions", [](TGPlotXY& p) { p.SetEjeXDivisiones(4); }},
    };
    // Switches on labels and a title so that the changes can be seen. A case whose change shows
    // nowhere would fail the EXPECT_NE below.
    auto setUp = [](TGPlotXY& p) {
        p.SetBounds(0, 0, 400, 300);
        p.SetHabilitado(0, true);
        p.SetHabilitado(4, true);
        p.EjeXFont.SetColor(clBlack);
        p.SetTitulo(0, QStringLiteral("Registro"));
        TGPlotXYData* s = p.PlotXYData00;
        s->SetHabilitacion(3, true);
        s->SetHabilitacion(0, true);
        s->Pen.SetColor(clRed);
        s->AgregarPunto({1, 1});
        s->AgregarPunto({9, 8});
    };
    auto image = [](TGPlotXY& p) {
        p.Repaint();
        return p.BitmapGrafica.Canvas()->Image().copy();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TGPlotXY p, fresh;
        setUp(p);
        setUp(fresh);
        const QImage first = image(p);
        // A second repaint with nothing changed must give the same pixels.
        EXPECT_EQ(image(p), first);
        c.change(p);
        c.change(fresh);
        const QImage changed = image(p);
        EXPECT_NE(changed, first);
        // fresh is painted for the first time here, after its change, so it has no earlier grid to
        // reuse. Equality shows that p kept nothing outdated from its first paint.
        EXPECT_EQ(changed, image(fresh));
    }
}

TEST_F(Render, PlotExtremeMarksMustFitInsideThePlot) {
    // At x = 0 the mark would stick out over the left edge, so it is left out entirely; at 5 it
    // has room.
    for (double x : {0.0, 5.0}) {
        TGPlotXY p;
        TGPlotXYData* s = p.PlotXYData00;
        s->SetHabilitacion(3, true);
        s->BrushMarca.SetColor(clBlue);
        s->AgregarPunto({x, 5});
        s->SetPuntoMarca(0, 0);
        s->SetMuestraMarca(0, true);
        draw(p);
        // About 36.7 pixels per unit: x = 5 gives 16 + 183 = 199. A single point has no line, so
        // blue there can come only from the mark.
        const int cx = 16 + int(x * 36.7);
        const QColor centre(canvas.Image().pixel(cx + 1, 151));
        EXPECT_EQ(centre == QColor(Qt::blue), x == 5.0) << x;
    }
}

TEST_F(Render, PlotDrawsNewPointsIntoItsBufferOnlyWhileUnlocked) {
    TGPlotXY p;
    p.SetBounds(0, 0, 400, 300);
    TGPlotXYData* s = p.PlotXYData00;
    s->SetHabilitacion(3, true);
    s->Pen.SetColor(clRed);
    s->AgregarPunto({1, 1});
    s->AgregarPunto({2, 2});
    p.Repaint();
    const QImage before = p.BitmapGrafica.Canvas()->Image().copy();
    p.Lock();
    s->AgregarPunto({3, 3});
    EXPECT_EQ(p.BitmapGrafica.Canvas()->Image(), before);
    // The locked plot has stored the third point without drawing it; the count of drawn points is
    // what lets the next one pick it up.
    EXPECT_EQ(s->CantidadPuntosDibujados, 2);
    p.Unlock();
    s->AgregarPunto({4, 4});  // draws both points not yet drawn
    EXPECT_EQ(s->CantidadPuntosDibujados, 4);
    // Columns 130 to 160 lie between x 3 (126) and x 4 (163), so this red belongs to the segment
    // joining the two late points.
    EXPECT_GT(reddishIn(p.BitmapGrafica.Canvas()->Image(), 130, 160, 170, 215), 0);
}

TEST_F(Render, TheOlderChartDrawsANewPointStraightOntoTheScreen) {
    TGGraficoXY g;
    g.SetBounds(0, 0, 400, 300);
    g.Serie00->SetPuntos(pts);
    g.Serie00->SetHabilitacion(3, true);
    g.Serie00->Pen.SetColor(clRed);
    g.Serie00->AgregarPunto({1, 5});
    g.Repaint();
    // A single point makes no segment yet. The columns checked lie between x 1 (53) and x 4 (163).
    EXPECT_EQ(reddishIn(g.Canvas()->Image(), 60, 120, 140, 160), 0);
    g.Serie00->AgregarPunto({4, 5});
    EXPECT_GT(reddishIn(g.Canvas()->Image(), 60, 120, 140, 160), 0);
}

TEST_F(Render, DegenerateGeometryAndValuesDrawNothingAndReturn) {
    // A plot area without width, an axis of infinite extent, a series without a vertical
    // range and points that are not numbers: every walk and every series is skipped.
    TGGraficoXYBMP tiny;
    // Two margins of 16 exceed the width of 20, leaving no room for a plot. For this chart and the
    // next, the test is that drawing returns at all.
    tiny.SetBounds(0, 0, 20, 20);
    for (int i : {0, 1, 2, 3, 4}) tiny.SetHabilitado(i, true);
    tiny.Serie00->SetPuntos(pts);
    tiny.Serie00->SetHabilitacion(3, true);
    tiny.Serie00->AgregarPunto({1, 1});
    tiny.Serie00->AgregarPunto({2, 2});
    tiny.Repaint();

    TGGraficoXYBMP huge;  // a step below the spacing of doubles at these values
    huge.SetHabilitado(0, true);
    // Doubles near 1e17 are 16 apart, while 64 / 40 is a step of 1.6. Adding that to the position
    // gives the same number again, so a loop waiting for the end to be reached would not finish.
    // The end is set before the origin so that the origin is not above it in between.
    huge.SetEjes(1, 1e17 + 64);
    huge.SetEjes(0, 1e17);
    huge.SetEjeXDivisiones(40);
    draw(huge);

    TGGraficoXYBMP g;
    g.SetHabilitado(0, true);
    g.SetHabilitado(1, true);
    g.SetEjes(0, -1e308);
    // Each end is finite, but their difference, 2e308, overflows to infinity.
    g.SetEjes(1, 1e308);
    g.SetEjes(3, INFINITY);
    g.Serie00->SetPuntos(pts);
    g.Serie00->SetHabilitacion(3, true);
    g.Serie00->SetHabilitacion(0, true);
    // From 0 to 0: scaling a value by this range would divide by zero.
    g.Serie00->SetEjeY(1, 0);  // empty range
    g.Serie00->Pen.SetColor(clRed);
    g.Serie00->AgregarPunto({0, 0});
    g.Serie00->AgregarPunto({NAN, NAN});
    g.Serie01->SetPuntos(pts + 8, 8);
    g.Serie01->SetHabilitacion(3, true);
    g.Serie01->Pen.SetColor(clRed);
    g.Serie01->AgregarPunto({NAN, 1});
    g.Serie01->AgregarPunto({1, INFINITY});
    draw(g);
    EXPECT_EQ(reddishIn(canvas.Image(), 0, 399, 0, 299), 0);
}

// A curve point at the y axis' ends is drawn on that end's frame line, one in the range
// on its grid line: the plot spans rows 16..284, ten divisions of 26.8 rows.
TEST_F(Render, CurvePointsAtTheAxisEndsLieOnTheFrame) {
    // Row is where the stroke's centre is expected: a value of 2 lies 0.8 of the 268 rows below
    // the top, at 230.4. Values past the axis, -3 and 14, are held at the nearest end.
    const struct {
        double y;
        double row;
    } cases[] = {{0, 284}, {10, 16}, {5, 150}, {2, 16 + 268 * 0.8}, {-3, 284}, {14, 16}};
    for (bool cairo : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.y) + (cairo ? " smooth" : " plain"));
            TGGraficoXYBMP g;
            g.SetHabilitado(7, cairo);
            g.Serie00->SetPuntos(pts);
            g.Serie00->SetHabilitacion(3, true);
            g.Serie00->Pen.SetColor(clRed);
            g.Serie00->Pen.SetWidth(3);
            g.Serie00->AgregarPunto({2, c.y});
            g.Serie00->AgregarPunto({8, c.y});
            draw(g);
            const QImage& img = canvas.Image();
            // The mean of the red rows in column 200 is the stroke's centre, whatever the pen's
            // width or smoothing: rows 283, 284 and 285 give 284.
            double sum = 0;
            int n = 0;
            for (int y = 0; y < 300; ++y)
                if (reddish(img.pixel(200, y))) {
                    sum += y;
                    ++n;
                }
            ASSERT_GT(n, 0);
            EXPECT_NEAR(sum / n, c.row, 1.0);
        }
}
