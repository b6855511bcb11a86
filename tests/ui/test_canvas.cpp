/*
 * Checks drawing pixel by pixel on a small white canvas, the order of mouse events on a paint box,
 * and the conversion of numbers to and from text. The drawing tests share a fixture that gives
 * each test a fresh canvas; they draw with the pen, brush, font or Cairo and read single pixels
 * back to see where colour begins and ends. The number tests walk tables of cases, running each
 * row with a dot and then with a comma as the decimal mark.
 */
#include "ui/Canvas.h"
#include "ui/FloatFormat.h"
#include "ui/PaintBox.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiTestApp.h"

namespace {

class CanvasTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureUiTestApp();
        c.SetSize(40, 30);
        // The whole area is painted first, so a pixel that a test does not draw on can be expected
        // to read clWhite.
        c.Brush()->SetColor(clWhite);
        c.FillRect(Rect(0, 0, 40, 30));
    }
    // Columns (or rows) in [from, to) along a line that hold colour `col`.
    std::vector<int> inkColumns(int y, TColor col) {
        // Matches are exact and gathered in rising x, so the result can be compared with a literal
        // list; a gap or a blended pixel shows up as a missing number.
        std::vector<int> xs;
        for (int x = 0; x < c.Width(); ++x)
            if (c.Pixel(x, y) == col) xs.push_back(x);
        return xs;
    }
    TCanvas c;
};

}  // namespace

TEST_F(CanvasTest, RectangleRightAndBottomEdgesAreExclusive) {
    c.Pen()->SetColor(clRed);
    c.Brush()->SetColor(clBlue);
    // Covers x 5 to 14 and y 5 to 11: the outline lies inside these bounds and the brush fills
    // what it encloses.
    c.Rectangle(5, 5, 15, 12);
    EXPECT_EQ(c.Pixel(5, 5), clRed);
    EXPECT_EQ(c.Pixel(14, 11), clRed);  // last pixel of the outline
    EXPECT_EQ(c.Pixel(15, 8), clWhite);
    EXPECT_EQ(c.Pixel(10, 12), clWhite);
    EXPECT_EQ(c.Pixel(10, 8), clBlue);
    EXPECT_EQ(c.Pixel(4, 8), clWhite);
}

TEST_F(CanvasTest, LineLeavesOutItsEndPointAndPenPositionSurvivesShapes) {
    c.Pen()->SetColor(clBlack);
    c.MoveTo(2, 3);
    c.LineTo(10, 3);
    const std::vector<int> want = {2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(inkColumns(3, clBlack), want);
    c.Brush()->SetStyle(bsClear);
    c.Ellipse(20, 20, 30, 28);  // does not move the pen
    EXPECT_EQ(c.PenPos().X, 10);
    // Starts at (10, 3), where the first line stopped, and paints rows 3 to 7 of column 10. Had
    // the ellipse moved the pen, the line would begin elsewhere.
    c.LineTo(10, 8);
    EXPECT_EQ(c.Pixel(10, 7), clBlack);
    EXPECT_EQ(c.Pixel(10, 8), clWhite);
}

TEST_F(CanvasTest, ClearBrushTextKeepsTheBackgroundAndTextStartsAtItsTopLeft) {
    c.SetSize(120, 40);
    c.Brush()->SetColor(clWhite);
    // The fixture's white covered 40 by 30, so the enlarged canvas is filled again before its
    // pixels are compared.
    c.FillRect(Rect(0, 0, 120, 40));
    c.Font()->SetColor(clBlack);
    c.Brush()->SetColor(clYellow);
    c.Brush()->SetStyle(bsSolid);
    // Measured, not written as a number, because the width depends on the font in use.
    const QSize e = c.TextExtent("Hg");
    c.TextOut(10, 5, "Hg");
    EXPECT_EQ(c.Pixel(10, 5), clYellow);  // the box starts at the given corner
    EXPECT_EQ(c.Pixel(10 + e.width(), 5), clWhite);
    EXPECT_EQ(c.PenPos().X, 10 + e.width());
    c.Brush()->SetStyle(bsClear);
    // Placed to the right of the yellow box, which holds while "Hg" is narrower than 50 pixels.
    c.TextOut(60, 5, "Hg");
    EXPECT_EQ(c.Pixel(60, 5), clWhite);
}

TEST_F(CanvasTest, CairoDrawsIntoTheSamePixels) {
    cairo_surface_t* s = c.BeginCairo();
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgba(cr, 1, 0, 0, 1);
    cairo_rectangle(cr, 0, 0, 10, 10);
    cairo_fill(cr);
    // The context still refers to the surface, so it is released before EndCairo gets the surface
    // back.
    cairo_destroy(cr);
    c.EndCairo(s);
    EXPECT_EQ(c.Pixel(5, 5), clRed);  // red reaches the QImage as TColor 0x0000FF
    EXPECT_EQ(c.Pixel(15, 5), clWhite);
}

TEST_F(CanvasTest, TransparentBitmapLeavesItsKeyColourOut) {
    TBitmap b;
    b.SetSize(4, 4);
    b.Canvas()->Brush()->SetColor(0x010101);
    b.Canvas()->FillRect(Rect(0, 0, 4, 4));
    b.Canvas()->SetPixel(1, 1, clGreen);
    b.SetTransparent(true);
    // The key equals the fill, so only the green pixel at (1, 1) is copied; drawn at (10, 10), it
    // lands on (11, 11).
    b.SetTransparentColor(0x010101);
    c.Draw(10, 10, b);
    EXPECT_EQ(c.Pixel(11, 11), clGreen);
    EXPECT_EQ(c.Pixel(10, 10), clWhite);
}

TEST(PaintBoxMouse, ClickComesBeforeMouseUpOnlyWhenReleasedOverTheBox) {
    ensureUiTestApp();
    TPaintBox box;
    box.SetBounds(0, 0, 50, 50);
    std::string log;
    box.OnClick = [&](TObject*) { log += "click "; };
    box.OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { log += "up "; };
    box.MouseDown(TMouseButton::Left, 8, 10, 10);
    box.MouseUp(TMouseButton::Left, 0, 12, 12);
    EXPECT_EQ(log, "click up ");
    log.clear();
    box.MouseDown(TMouseButton::Left, 8, 10, 10);
    // x 80 is beyond the box's width of 50: the release is still reported, but without a click.
    box.MouseUp(TMouseButton::Left, 0, 80, 12);  // released outside
    EXPECT_EQ(log, "up ");
}

TEST(FloatFormat, FormatsWithEitherSeparator) {
    const TFormatSettings dot{'.', ','}, comma{',', '.'};
    struct Case {
        double v;
        TFloatFormat f;
        // For ffFixed, p limits the significant digits before d sets the decimals: 12.3456 with p
        // 3 becomes 12.3 and prints as "12.30". A whole part longer than p switches to an
        // exponent, as 1234567 does with p 4. In the exponent forms d is the least number of
        // exponent digits, so 2 gives "E-06" and 0 gives "E5".
        int p, d;
        const char* dotText;
    } cases[] = {
        {12.3456, ffFixed, 4, 2, "12.35"},
        {12.3456, ffFixed, 3, 2, "12.30"},
        {0.125, ffFixed, 15, 2, "0.13"},
        {-0.001, ffFixed, 15, 2, "0.00"},
        {1234567.0, ffFixed, 4, 1, "1.235E+6"},
        {1234567.891, ffNumber, 15, 2, "1,234,567.89"},
        {0.5, ffGeneral, 5, 4, "0.5"},
        {100.0, ffGeneral, 5, 4, "100"},
        {99.999999, ffGeneral, 5, 4, "100"},
        {-2.5, ffGeneral, 5, 0, "-2.5"},
        {123456.0, ffGeneral, 5, 0, "1.2346E5"},
        {0.000001234, ffGeneral, 5, 2, "1.234E-06"},
        {0.0, ffGeneral, 5, 4, "0"},
        {1.5, ffExponent, 4, 2, "1.500E+00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FloatToStrF(c.v, c.f, c.p, c.d, dot).toStdString(), c.dotText) << c.v;
        std::string expectComma = c.dotText;
        // Both marks are swapped in one pass, so "1,234,567.89" becomes "1.234.567,89"; two
        // replacements in a row would leave a single kind of mark.
        for (char& ch : expectComma) ch = ch == '.' ? ',' : ch == ',' ? '.' : ch;
        EXPECT_EQ(FloatToStrF(c.v, c.f, c.p, c.d, comma).toStdString(), expectComma) << c.v;
    }
    EXPECT_EQ(FloatToStrF(std::nan(""), ffFixed, 4, 2, dot), "NAN");
}

TEST(FloatFormat, ParsesOnlyTheGivenSeparatorAndFiniteResults) {
    const TFormatSettings dot{'.', ','}, comma{',', '.'};
    struct Case {
        const char* text;
        bool okDot, okComma;
        double value;
    } cases[] = {
        {"12.5", true, false, 12.5},   {"12,5", false, true, 12.5},  {" -3 ", true, true, -3},
        {"+1e3", true, true, 1000},    {"1E-2", true, true, 0.01},   {"", false, false, 0},
        {".", false, false, 0},        {"1e", false, false, 0},      {"nan", false, false, 0},
        {"inf", false, false, 0},      {"1e999", false, false, 0},   {"1,000.5", false, false, 0},
        {"12a", false, false, 0},
    };
    for (const Case& c : cases) {
        // No row expects -7, so a parse that reports success without storing a value is caught. It
        // is set again before the comma run, or the dot run's result could pass for the second
        // one.
        double v = -7;
        EXPECT_EQ(TryStrToFloat(c.text, v, dot), c.okDot) << c.text;
        if (c.okDot) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
        v = -7;
        EXPECT_EQ(TryStrToFloat(c.text, v, comma), c.okComma) << c.text;
        if (c.okComma) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
    int32_t n = 0;
    EXPECT_TRUE(TryStrToInt(" -2147483648", n));
    EXPECT_EQ(n, INT32_MIN);
    // One above INT32_MAX: refused, not wrapped round to a negative number.
    EXPECT_FALSE(TryStrToInt("2147483648", n));
    EXPECT_FALSE(TryStrToInt("12a", n));
    EXPECT_FALSE(TryStrToInt("", n));
    EXPECT_FALSE(TryStrToInt("1.0", n));
}
