// Series with more points than the plot has pixel columns are drawn as their envelope;
// here against the full stroke of the same points, in both drawing forms.
#include "components/ChartEnvelope.h"
#include "components/GGraficoXYBMP.h"
#include "components/GPlotXY.h"
#include "tests/components/QtApp.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

bool lit(QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; }

struct Drawn {
    QImage image;
    int left, top, right, bottom;  // the plot area, inside its frame
};

struct Shape {
    std::string name;
    int points;
    std::function<TPunto(int)> at;
    int penWidth = 1;
};

Drawn drawPlot(const Shape& shape, bool cairo, bool envelope) {
    TGPlotXY p;
    p.SetBounds(0, 0, 400, 300);
    p.SetHabilitado(7, cairo);
    p.SetCairoAntiAlias(CAIRO_ANTIALIAS_NONE);
    p.SetEjes(1, 10000);
    TGPlotXYData* d = p.GetPlotXYData(0);
    d->Pen.SetColor(clRed);
    d->Pen.SetWidth(shape.penWidth);
    d->SetHabilitacion(3, true);
    p.Lock();
    for (int i = 0; i < shape.points; ++i) d->AgregarPunto(shape.at(i));
    p.Unlock();
    TCanvas canvas;
    canvas.SetSize(400, 300);
    gChartDenseEnvelope = envelope;
    p.Imprimir(&canvas, Rect(0, 0, 400, 300), false, 1.0, 1.0);
    gChartDenseEnvelope = true;
    return {canvas.Image().copy(), p.MargenIzquierdoReal, p.MargenSuperiorReal, 400 - p.MargenDerechoReal,
            300 - p.MargenInferiorReal};
}

// Pixels lit in one image with no lit pixel within one pixel of them in the other.
int strays(const Drawn& a, const Drawn& b) {
    int n = 0;
    for (int y = a.top; y < a.bottom; ++y)
        for (int x = a.left; x < a.right; ++x) {
            if (!lit(a.image.pixel(x, y))) continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) near = lit(b.image.pixel(x + dx, y + dy));
            n += !near;
        }
    return n;
}

int litCount(const Drawn& d) {
    int n = 0;
    for (int y = d.top; y < d.bottom; ++y)
        for (int x = d.left; x < d.right; ++x) n += lit(d.image.pixel(x, y));
    return n;
}

// Highest lit row in the column of horizontal value x (0..10000 over the plot), or -1.
int topRowNear(const Drawn& d, double x) {
    const int col = d.left + int(x * (d.right - d.left) / 10000.0);
    int best = std::numeric_limits<int>::max();
    for (int c = col - 1; c <= col + 1; ++c)
        for (int y = d.top; y < d.bottom; ++y)
            if (lit(d.image.pixel(c, y))) best = std::min(best, y);
    return best == std::numeric_limits<int>::max() ? -1 : best;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

const std::vector<int> kSpikes = {1234, 3333, 5000, 7777, 9001};

double squareWithSpikes(int i) {
    for (int s : kSpikes)
        if (i == s) return s % 2 ? 9.5 : 0.5;
    return (i / 500) % 2 ? 7.0 : 3.0;
}

}  // namespace

class Density : public ::testing::Test {
protected:
    void SetUp() override { ensureQtApp(); }
};

TEST_F(Density, EnvelopeLightsTheFullStrokesPixelsWithinOnePixel) {
    const std::vector<Shape> shapes = {
        {"sine", 10000, [](int i) { return TPunto{double(i), 5 + 4 * std::sin(i * 0.01)}; }},
        {"fast sine", 10000, [](int i) { return TPunto{double(i), 5 + 4 * std::sin(i * 0.7)}; }},
        {"square with spikes", 10000, [](int i) { return TPunto{double(i), squareWithSpikes(i)}; }},
        {"gaps", 10000,
         [](int i) { return TPunto{double(i), (i / 700) % 3 == 1 ? kNaN : 5 + 3 * std::sin(i * 0.02)}; }},
        {"narrower than the plot", 6000, [](int i) { return TPunto{3000 + i / 3.0, 5 + 2 * std::cos(i * 0.05)}; }},
        {"wide pen", 10000, [](int i) { return TPunto{double(i), 5 + 4 * std::sin(i * 0.01)}; }, 3},
    };
    for (bool cairo : {true, false})
        for (const Shape& s : shapes) {
            SCOPED_TRACE(s.name + (cairo ? " cairo" : " canvas"));
            const Drawn full = drawPlot(s, cairo, false);
            const Drawn env = drawPlot(s, cairo, true);
            ASSERT_GT(litCount(full), 200);
            EXPECT_EQ(strays(env, full), 0);
            EXPECT_EQ(strays(full, env), 0);
        }
}

TEST_F(Density, SingleSampleSpikesAreNeverLost) {
    const Shape s{"square with spikes", 10000, [](int i) { return TPunto{double(i), squareWithSpikes(i)}; }};
    for (bool cairo : {true, false}) {
        const Drawn full = drawPlot(s, cairo, false);
        const Drawn env = drawPlot(s, cairo, true);
        for (int spike : kSpikes) {
            if (squareWithSpikes(spike) < 5) continue;  // downward spikes: the bottom row
            const int want = topRowNear(full, spike);
            ASSERT_GT(want, 0) << spike;
            EXPECT_NEAR(topRowNear(env, spike), want, 1) << spike << (cairo ? " cairo" : " canvas");
            // Well above the wave's own top at 7.
            EXPECT_LT(want, full.top + (full.bottom - full.top) / 5) << spike;
        }
    }
}

TEST_F(Density, SparseSeriesDrawExactlyAsBefore) {
    const Shape s{"sparse", 300, [](int i) { return TPunto{i * 33.0, 5 + 4 * std::sin(i * 0.3)}; }};
    for (bool cairo : {true, false})
        EXPECT_EQ(drawPlot(s, cairo, true).image, drawPlot(s, cairo, false).image) << cairo;
}

TEST_F(Density, PointMarksAreRingsAroundTheirPoints) {
    TGGraficoXYBMP g;
    g.SetBounds(0, 0, 400, 300);
    g.SetEjes(1, 15);
    TPunto pts[16];
    TGSerie* s = g.Serie(0);
    s->SetPuntos(pts);
    s->Pen.SetColor(clRed);
    s->Pen.SetWidth(2);
    s->SetHabilitacion(3, true);
    s->SetHabilitacion(5, true);
    s->SetEjeY(1, 10);
    for (int i = 0; i < 16; ++i) s->AgregarPunto({double(i), 2.0 + (i % 2) * 6});
    TCanvas canvas;
    canvas.SetSize(400, 300);
    g.Imprimir(&canvas, Rect(0, 0, 400, 300), false, 1.0, 1.0);
    const QImage img = canvas.Image();
    const int L = g.MargenIzquierdoReal, R = g.MargenDerechoReal, T = g.MargenSuperiorReal, B = g.MargenInferiorReal;
    const int pw = 2, r = 5;
    const double Ws = 400 - L - R - pw, Hs = 300 - T - B - pw;
    auto near = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (lit(img.pixel(x + dx, y + dy))) return true;
        return false;
    };
    for (int i = 1; i < 15; ++i) {
        const double X = i * Ws / 15 + L + pw / 2, Y = Hs - (2.0 + (i % 2) * 6) * Hs / 10 + T + 1;
        const int x = int(std::lround(X)), y = int(std::lround(Y));
        // Top and bottom of the ring (the line comes in from the sides).
        EXPECT_TRUE(near(x, y - r)) << i;
        EXPECT_TRUE(near(x, y + r)) << i;
        EXPECT_TRUE(near(x - r, y)) << i;
        // Just outside the ring, on the side no line leaves from, nothing is drawn.
        EXPECT_FALSE(lit(img.pixel(x, y + (i % 2 ? -r - 3 : r + 3)))) << i;
    }
}

TEST_F(Density, AntiAliasModesOfCairoAreHonouredAndOthersRefused) {
    TGPlotXY p;
    for (int mode = 0; mode <= 6; ++mode) {
        p.SetCairoAntiAlias(mode);
        EXPECT_EQ(int(p.CairoAntiAlias), mode);
    }
    for (int bad : {-1, 7, 100}) {
        p.SetCairoAntiAlias(bad);
        EXPECT_EQ(int(p.CairoAntiAlias), 6) << bad;
    }
}
