#include "components/GVumetro.h"
#include "tests/components/QtApp.h"

#include <gtest/gtest.h>

#include <QImage>

#include <vector>

namespace {
// The main window's meter: 306 wide, LEDs 12 long with gaps of 2, scale 1..999.
void mainWindowMeter(TGVumetro& v) {
    v.SetBounds(0, 0, 306, 20);
    v.AjustarPropiedad(23, 12);
    v.AjustarPropiedad(24, 2);
    v.AjustarPropiedad(20, 1);
    v.AjustarPropiedad(21, 999);
    v.AjustarPropiedad(1, 282);
    v.AjustarPropiedad(2, 714);
    v.AjustarBool(1, true);
}

std::vector<int> litLeds(TGVumetro& v) {
    TCanvas c;
    std::vector<int> lit;
    const int n = v.CalcularCantidadLeds();
    for (int i = 0; i < n; ++i) {
        v.AjustarPropiedadesLed(&c, i);
        if (c.Brush()->Color() != v.Color()) lit.push_back(i);
    }
    return lit;
}
}  // namespace

TEST(TGVumetro, LitLedPerPosition) {
    ensureQtApp();
    struct Case {
        bool single, centred;
        int width, position;
        std::vector<int> lit;
    } cases[] = {
        {true, false, 306, 550, {10}},
        {true, false, 306, -1, {}},
        {true, false, 306, 0, {}},
        {true, false, 306, 1, {0}},
        {true, false, 306, 1000, {20}},
        {false, false, 306, 150, {0, 1, 2}},
        // Centred bar: 21 LEDs, LED 10 in the middle, lit outward from it.
        {false, true, 306, 100, {10}},
        {false, true, 306, 200, {9, 10, 11}},
        {false, true, 292, 200, {8, 9, 10}},  // room for 20: lowered to 19, centre 9
        // Room for one LED: any position above 0 lights it (the truncation is toward
        // zero); centred, it is its own middle.
        {true, false, 20, 500, {0}},
        {true, false, 20, 0, {}},
        {false, false, 20, 999, {0}},
        {false, true, 20, 500, {0}},
        {false, true, 20, -1, {}},
        {true, false, 10, 500, {}},                   // no room for any
    };
    for (const Case& c : cases) {
        TGVumetro v;
        mainWindowMeter(v);
        v.AjustarBool(1, c.single);
        v.AjustarBool(0, c.centred);
        v.SetWidth(c.width);
        v.AjustarPropiedad(22, c.position);
        EXPECT_EQ(litLeds(v), c.lit) << c.position << " width " << c.width;
    }
    TGVumetro flat;
    mainWindowMeter(flat);
    flat.AjustarPropiedad(21, 1);  // equal to Minimo: a scale without extent
    flat.AjustarPropiedad(22, 5);
    EXPECT_TRUE(litLeds(flat).empty());
}

TEST(TGVumetro, DrawsLitAndUnlitColoursWhereTheLedsStand) {
    ensureQtApp();
    TGVumetro v;
    mainWindowMeter(v);
    v.AjustarPropiedad(22, 550);
    v.Paint();
    const QImage& img = v.Canvas()->Image();
    EXPECT_EQ(v.CantidadLeds, 21);
    // LED 0 spans x 6..18, y 3..17; LED i starts 14 further along.
    auto centre = [&](int i) { return QColor(img.pixel(12 + 14 * i, 10)); };
    auto outline = [&](int i) { return QColor(img.pixel(6 + 14 * i + 1, 10)); };
    EXPECT_EQ(centre(10), QColor(Qt::red));      // zone 2, lit
    EXPECT_EQ(centre(9), QColor(Qt::white));     // unlit: the control's colour
    EXPECT_EQ(outline(9), QColor(Qt::red));      // keeps its zone outline
    EXPECT_EQ(outline(0), ToQColor(clGreen));
    EXPECT_EQ(QColor(img.pixel(12 + 14 * 10, 1)), QColor(Qt::white));  // between frame and LED
    v.AjustarBool(2, false);
    EXPECT_EQ(outline(9), QColor(Qt::white));    // unlit LEDs vanish
    EXPECT_EQ(centre(10), QColor(Qt::red));
}

// The live values move the position on every tick and only the LEDs that change are drawn
// again: after any run of moves the meter must look as one drawn afresh at the last one.
TEST(TGVumetro, MovesShowWhatAFreshMeterShows) {
    ensureQtApp();
    struct Case {
        bool single, centred;
        std::vector<int> positions;
    } cases[] = {
        {true, false, {550, 150, 900, 150}},
        {false, false, {150, 900, 300, 0, 999}},
        {false, true, {100, 700, 200, 999, 1}},
    };
    for (const Case& c : cases) {
        TGVumetro moved, fresh;
        for (TGVumetro* v : {&moved, &fresh}) {
            mainWindowMeter(*v);
            v->AjustarBool(1, c.single);
            v->AjustarBool(0, c.centred);
        }
        moved.Paint();
        for (int p : c.positions) moved.AjustarPropiedad(22, p);
        fresh.AjustarPropiedad(22, c.positions.back());
        fresh.Paint();
        const QImage& a = moved.Canvas()->Image();
        const QImage& b = fresh.Canvas()->Image();
        int differing = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                differing += a.pixel(x, y) != b.pixel(x, y);
        EXPECT_EQ(differing, 0) << "single " << c.single << " centred " << c.centred;
    }
}

// A meter draws its LEDs from tiles kept per colour and shape: whatever the shape (wide
// pens, round or square corners, either direction, a frame with round corners around
// them), the meter looks exactly as the LEDs' outlines stroked one by one.
TEST(TGVumetro, LedsFromTilesLookAsTheirOutlinesStroked) {
    ensureQtApp();
    struct Case {
        const char* name;
        bool vertical, centred, single;
        int width, height, led, gap, border, corner, frameCorner;
    } cases[] = {
        {"the main window's meter", false, false, true, 306, 20, 12, 2, 2, 5, 0},
        {"a wide pen, square corners", false, false, false, 200, 24, 9, 3, 4, 0, 0},
        {"a hairline pen, round corners", false, true, false, 151, 17, 5, 1, 0, 7, 0},
        {"vertical, odd sizes", true, false, false, 19, 203, 7, 2, 3, 4, 0},
        {"inside a frame with round corners", false, false, false, 180, 26, 10, 2, 2, 6, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGVumetro v;
        v.CornerWidth = c.frameCorner;  // before any paint: its corners stay as first drawn
        v.SetBounds(0, 0, c.width, c.height);
        v.AjustarBool(3, c.vertical);
        v.AjustarBool(0, c.centred);
        v.AjustarBool(1, c.single);
        v.AjustarPropiedad(23, c.led);
        v.AjustarPropiedad(24, c.gap);
        v.AjustarPropiedad(25, c.border);
        v.AjustarPropiedad(26, c.corner);
        ASSERT_GT(v.CalcularCantidadLeds(), 2);
        v.Paint();
        for (int position : {0, 35, 80, 100, 60}) {
            v.AjustarPropiedad(22, position);
            TCanvas stroked;
            stroked.SetSize(c.width, c.height);
            v.Imprimir(&stroked, Rect(0, 0, c.width, c.height), false, 1.0, 1.0);
            const QImage& a = v.Canvas()->Image();
            const QImage& b = stroked.Image();
            int differing = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x)
                    differing += a.pixel(x, y) != b.pixel(x, y);
            EXPECT_EQ(differing, 0) << "at position " << position;
        }
    }
}
