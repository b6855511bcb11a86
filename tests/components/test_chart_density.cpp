// Series with more points than the plot has pixel columns are drawn as their envelope;
// here against the full stroke of the same points, in both drawing forms.
#include "components/ChartEnvelope.h"
#include "components/GGraficoXYBMP.h"
#include "components/GPlotXY.h"
#include "tests/components/QtApp.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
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

// Records of a container outside the plot, as a datalog sample holds its channels.
struct Sample {
    int32_t type;
    double seconds;
    double channel[5];
};

struct Drawing {
    double x0 = 0, x1 = 10000;  // the window
    bool inPlace = false;       // the points shown from records rather than owned
    bool bits = false;
    // Which points the series gets.
    std::function<bool(const TPunto&)> keep;
};

Drawn drawPlot(const Shape& shape, bool cairo, bool envelope, const Drawing& how = {}) {
    TGPlotXY p;
    p.SetBounds(0, 0, 400, 300);
    p.SetHabilitado(7, cairo);
    p.SetCairoAntiAlias(CAIRO_ANTIALIAS_NONE);
    p.SetEjes(1, how.x1);
    p.SetEjes(0, how.x0);
    TGPlotXYData* d = p.GetPlotXYData(0);
    d->Pen.SetColor(clRed);
    d->Pen.SetWidth(shape.penWidth);
    d->SetHabilitacion(3, true);
    d->SetBitsMode(how.bits);
    p.Lock();
    std::vector<Sample> samples;
    for (int i = 0; i < shape.points; ++i) {
        const TPunto q = shape.at(i);
        if (how.keep && !how.keep(q)) continue;
        if (how.inPlace)
            samples.push_back({0, q.x, {0, 0, q.y * 4, 0, 0}});
        else
            d->AgregarPunto(q);
    }
    if (how.inPlace) {
        auto records = std::make_shared<TGPlotXYRecords>(
            [&samples](size_t* count) {
                *count = samples.size();
                return reinterpret_cast<const char*>(samples.data());
            },
            sizeof(Sample));
        for (size_t i = 0; i < samples.size(); ++i) records->Add(int32_t(i), samples[i].seconds);
        d->ShowRecords(records, offsetof(Sample, channel) + 2 * sizeof(double), 0.25);
    }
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

// A pseudo-random value in 0 .. 1 for each i, the same on every run.
double noise(int i) {
    uint32_t v = uint32_t(i) * 2654435761u;
    v ^= v >> 15;
    v *= 2246822519u;
    v ^= v >> 13;
    return (v & 0xFFFFFF) / double(0x1000000);
}

// Shapes of every density, from a few points a pixel column to hundreds.
const std::vector<Shape>& denseShapes() {
    static const std::vector<Shape> shapes = {
        {"sine", 10000, [](int i) { return TPunto{double(i), 5 + 4 * std::sin(i * 0.01)}; }},
        {"fast sine", 10000, [](int i) { return TPunto{double(i), 5 + 4 * std::sin(i * 0.7)}; }},
        {"square with spikes", 10000, [](int i) { return TPunto{double(i), squareWithSpikes(i)}; }},
        {"gaps", 10000,
         [](int i) { return TPunto{double(i), (i / 700) % 3 == 1 ? kNaN : 5 + 3 * std::sin(i * 0.02)}; }},
        {"narrower than the plot", 6000, [](int i) { return TPunto{3000 + i / 3.0, 5 + 2 * std::cos(i * 0.05)}; }},
        {"wide pen", 10000, [](int i) { return TPunto{double(i), 5 + 4 * std::sin(i * 0.01)}; }, 3},
        {"zigzag, six a column", 2200, [](int i) { return TPunto{i * 10000.0 / 2200, i % 2 ? 2 + noise(i) : 8}; }, 2},
        {"noise, a hundred a column", 37000, [](int i) { return TPunto{i * 10000.0 / 37000, 1 + 8 * noise(i)}; }, 2},
        {"random walk, thirty a column", 11000, [](int i) {
             double y = 5;
             for (int k = i - i % 64; k < i; ++k) y += noise(k) - 0.5;
             return TPunto{i * 10000.0 / 11000, y + 2 * std::sin(i * 0.001)};
         }},
        {"slow peaks, four hundred a column", 150000,
         [](int i) { return TPunto{i / 15.0, 5 + 3 * std::sin(i * 0.0004) + 0.002 * std::sin(i * 0.3)}; }},
        {"noise past both edges, thirty a column", 11000,
         [](int i) { return TPunto{i * 10000.0 / 11000, -1 + 12 * noise(i)}; }, 2},
        {"steps and gaps, fifty a column", 18000,
         [](int i) { return TPunto{i / 1.8, i % 5000 < 40 ? kNaN : (i / 900) % 2 ? 7.5 : 2.5 + (i % 97 == 0)}; }},
    };
    return shapes;
}

TEST_F(Density, EnvelopeLightsTheFullStrokesPixelsWithinOnePixel) {
    const std::vector<Shape>& shapes = denseShapes();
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

TEST_F(Density, RecordsShownInPlaceDrawAsTheSamePointsOwned) {
    const Drawing windows[] = {{}, {4000, 4100, false, false, {}}, {4000, 4150, false, false, {}},
                               {2500, 7500, false, false, {}}};
    for (bool cairo : {true, false})
        for (const Shape& s : denseShapes())
            for (const Drawing& w : windows) {
                SCOPED_TRACE(s.name + (cairo ? " cairo " : " canvas ") + std::to_string(w.x0));
                Drawing inPlace = w;
                inPlace.inPlace = true;
                EXPECT_EQ(drawPlot(s, cairo, true, inPlace).image, drawPlot(s, cairo, true, w).image);
            }
    // Bit traces too.
    const Shape bits{"bits", 20000, [](int i) { return TPunto{i / 2.0, double(1 << (1 + (i / 300) % 5))}; }};
    Drawing owned, inPlace;
    owned.bits = inPlace.bits = true;
    inPlace.inPlace = true;
    EXPECT_EQ(drawPlot(bits, true, true, inPlace).image, drawPlot(bits, true, true, owned).image);
}

TEST_F(Density, SeriesOfOneContainerDrawAsOwnedSeriesDo) {
    // Three channels of the same records, at every density from a few points a pixel
    // column to hundreds; against the same three series with points of their own.
    std::vector<Sample> samples;
    for (int i = 0; i < 40000; ++i)
        samples.push_back({0, i * 0.25, {5 + 4 * std::sin(i * 0.003), 1 + 8 * noise(i), (i / 700) % 2 ? 7.0 : 3.0}});
    // In place, the blocks also built beforehand a part at a time, as a viewer of a long
    // log has them built.
    auto draw = [&](bool cairo, bool inPlace, double x0, double x1, bool inParts = false) {
        TGPlotXY p;
        p.SetBounds(0, 0, 400, 300);
        p.SetHabilitado(7, cairo);
        p.SetCairoAntiAlias(CAIRO_ANTIALIAS_NONE);
        p.SetEjes(1, x1);
        p.SetEjes(0, x0);
        auto records = std::make_shared<TGPlotXYRecords>(
            [&samples](size_t* count) {
                *count = samples.size();
                return reinterpret_cast<const char*>(samples.data());
            },
            sizeof(Sample));
        for (size_t i = 0; i < samples.size(); ++i) records->Add(int32_t(i), samples[i].seconds);
        p.Lock();
        const TColor colours[] = {clRed, clBlue, clGreen};
        for (int c = 0; c < 3; ++c) {
            TGPlotXYData* d = p.GetPlotXYData(c);
            d->Pen.SetColor(colours[c]);
            d->Pen.SetWidth(1 + c % 2);
            d->SetHabilitacion(3, true);
            const double scale = c == 1 ? 0.5 : 1.0;
            if (inPlace) {
                d->ShowRecords(records, offsetof(Sample, channel) + size_t(c) * sizeof(double), scale);
            } else {
                for (const Sample& q : samples) d->AgregarPunto({q.seconds, q.channel[c] * scale});
            }
        }
        p.Unlock();
        for (int part = 1000; inParts && part < int(samples.size()); part += 7777) p.PrepareExtents(part);
        TCanvas canvas;
        canvas.SetSize(400, 300);
        p.Imprimir(&canvas, Rect(0, 0, 400, 300), false, 1.0, 1.0);
        return canvas.Image().copy();
    };
    for (bool cairo : {true, false})
        for (const auto& [x0, x1] : std::vector<std::pair<double, double>>{
                 {0, 10000}, {1000, 2000}, {1000, 3000}, {4000, 4300}, {2500, 2510}}) {
            SCOPED_TRACE(std::to_string(x1 - x0) + (cairo ? " cairo" : " canvas"));
            const QImage owned = draw(cairo, false, x0, x1);
            EXPECT_EQ(draw(cairo, true, x0, x1), owned);
            EXPECT_EQ(draw(cairo, true, x0, x1, true), owned);
        }
}

TEST_F(Density, PointsOutsideTheWindowChangeNothing) {
    // Windows over each shape, narrow and wide.  A last point without a value that goes
    // back left of the window draws nothing, but then x no longer ascends, so the full
    // stroke looks at every point: what is drawn of the ascending series, passing over
    // the points left and right of the window, lights its pixels within one pixel.
    for (bool cairo : {true, false})
        for (const Shape& s : denseShapes())
            for (int window : {40, 4000}) {
                SCOPED_TRACE(s.name + (cairo ? " cairo " : " canvas ") + std::to_string(window));
                const double x0 = s.at(s.points / 5).x, x1 = x0 + window;
                Shape back = s;
                back.points = s.points + 1;
                back.at = [&s](int i) { return i < s.points ? s.at(i) : TPunto{-1, std::nan("")}; };
                const Drawing w{x0, x1, false, false, {}};
                const Drawn drawn = drawPlot(s, cairo, true, w), full = drawPlot(back, cairo, false, w);
                ASSERT_GT(litCount(full), 20);
                EXPECT_EQ(strays(drawn, full), 0);
                EXPECT_EQ(strays(full, drawn), 0);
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
