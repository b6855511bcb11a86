/*
 * Checks how the charts turn values into pixels and clicks back into values on linear, logarithmic
 * and table-based axes, starting from the table itself. Switch 6 of SetHabilitado selects the
 * logarithmic scale and switch 9 the table scale. Other tests cover the rules of the setters, the
 * nesting of locks and the copying of one chart into another. PaintPending is the probe for
 * repaints: Update clears it, and the step under test may or may not set it again.
 */
#include "components/GGraficoXY.h"
#include "components/GGraficoXYBMP.h"
#include "components/GPlotXY.h"
#include "components/TablaEscalaTPS.h"
#include "tests/components/QtApp.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(TpsScale, TableKeepsItsFixedRowsAndShape) {
    const struct {
        int i;
        double v;
    } rows[] = {{0, 0.0},           {1, 17.4301793},   {2, 25.1867352},   {10, 61.3830329},
                {100, 256.0529951}, {250, 480.9886671}, {500, 762.8535414}, {750, 939.4249555},
                {900, 990.2457361}, {990, 999.9023785}, {999, 999.9990279}, {1000, 1000.0}};
    for (const auto& r : rows) EXPECT_NEAR(TablaEscalaTPS[r.i], r.v, 1e-7) << r.i;
    // Strict growth gives each table value a single inverse. The loop after it checks that the
    // steps keep shrinking, so the curve flattens towards 1000.
    for (int i = 0; i < 1000; ++i) ASSERT_GT(TablaEscalaTPS[i + 1], TablaEscalaTPS[i]) << i;
    for (int i = 1; i < 1000; ++i)
        ASSERT_LT(TablaEscalaTPS[i + 1] - TablaEscalaTPS[i], TablaEscalaTPS[i] - TablaEscalaTPS[i - 1]) << i;
    // Values outside the table's 0 to 1000 pass through unchanged in both directions.
    EXPECT_EQ(tpsTableForward(-5), -5);
    EXPECT_EQ(tpsTableInverse(1200), 1200);
}

TEST(TpsScale, ForwardAndInverseRoundTripOverASweep) {
    ensureQtApp();
    TGGraficoXYBMP g;
    g.SetEjes(1, 100);
    // The two conversions work before the scale is switched on; the switch affects MapX.
    for (double v = 0; v <= 100; v += 0.37) EXPECT_NEAR(g.GetXFromTPSX(g.GetTPSXFromX(v)), v, 1e-9) << v;
    g.SetHabilitado(9, true);
    // On an axis from 0 to 100, the value 10 is a tenth of the way, which is row 100 of the table:
    // 256.05 of 1000 pixels.
    EXPECT_NEAR(g.MapX(10, 1000), 256.0529951, 1e-6);
    EXPECT_NEAR(g.MapX(50, 1000), 762.8535414, 1e-6);
    // Unlike the bare table functions, the chart limits its result to the axis.
    EXPECT_EQ(g.GetTPSXFromX(-3), 0);
    EXPECT_EQ(g.GetTPSXFromX(130), 100);
}

TEST(LogScale, DecadesSpanTheAxis) {
    ensureQtApp();
    TGGraficoXYBMP g;
    g.SetEjes(1, 100);
    // Twenty divisions give two decades, here 1 to 100, so 10 falls in the middle of the 400
    // pixels. Zero and negative values have no logarithm and map to -1.
    g.SetEjeXDivisiones(20);
    g.SetHabilitado(6, true);
    EXPECT_NEAR(g.MapX(1, 400), 0, 1e-9);
    EXPECT_NEAR(g.MapX(10, 400), 200, 1e-9);
    EXPECT_NEAR(g.MapX(100, 400), 400, 1e-9);
    EXPECT_EQ(g.MapX(0, 400), -1);
    EXPECT_EQ(g.MapX(-5, 400), -1);
}

TEST(ChartSetters, AxesDivisionsAndSwitchesFollowTheirRules) {
    ensureQtApp();
    TGGraficoXYBMP g;
    g.Update();
    g.SetEjes(0, 10);  // equal to the end: refused, still invalidates
    EXPECT_EQ(g.EjeXOrigen, 0);
    EXPECT_TRUE(g.PaintPending());
    // Linear axes limit the count to 1 through 40. Logarithmic ones also round down to whole tens,
    // with 10 as the least: 25 gives 20 and 3 gives 10.
    struct {
        bool log;
        int in, out;
    } div[] = {{false, 0, 1}, {false, 55, 40}, {false, 14, 14}, {true, 25, 20}, {true, 45, 40}, {true, 3, 10}};
    for (const auto& d : div) {
        g.SetHabilitado(6, d.log);
        g.SetEjeXDivisiones(d.in);
        EXPECT_EQ(g.EjeXDivisiones, d.out) << d.in;
    }
    g.SetHabilitado(6, false);
    g.SetEjeXDivisiones(14);
    g.SetHabilitado(6, true);
    EXPECT_EQ(g.EjeXDivisiones, 10);
    // The two scales exclude each other: switching on 9 turns 6 off.
    g.SetHabilitado(9, true);
    EXPECT_EQ(g.EjeXDivisiones, 10);
    EXPECT_FALSE(g.EscalaLogaritmica);
    EXPECT_TRUE(g.EscalaLogaritmicaTPS);
    g.SetEjeYDivisiones(25);
    EXPECT_EQ(g.EjeYDivisiones, 20);

    TGGraficoXY old;
    old.SetHabilitado(9, true);
    EXPECT_FALSE(old.EscalaLogaritmicaTPS);
    TGPlotXY plot;
    plot.SetHabilitado(9, true);
    EXPECT_FALSE(plot.EscalaLogaritmicaTPS);
    EXPECT_EQ(plot.GetPlotXYData(70), nullptr);
    EXPECT_EQ(plot.GetPlotXYData(-1), nullptr);
    EXPECT_EQ(plot.GetPlotXYData(69), plot.PlotXYData69);
}

TEST(ChartSetters, LockNestsAndOnlyTheLastUnlockRepaints) {
    ensureQtApp();
    TGGraficoXYBMP g;
    TGPlotXY p;
    auto check = [](auto& c) {
        c.Update();
        // An extra Unlock must not take the counter below zero, or the next Lock would merely
        // bring it back to zero and lock nothing.
        c.Unlock();  // unmatched
        EXPECT_EQ(c.ContadorBloqueo, 0);
        EXPECT_FALSE(c.PaintPending());
        c.Lock();
        c.Lock();
        c.Unlock();
        EXPECT_FALSE(c.PaintPending());
        c.Unlock();
        EXPECT_TRUE(c.PaintPending());
    };
    check(g);
    check(p);
    p.Update();
    p.Lock();
    p.PlotXYData00->SetTitulo("x");  // a series change while locked
    EXPECT_FALSE(p.PaintPending());
}

TEST(PlotBits, LowestSetBitOfTheTruncatedValue) {
    // The value is cut to a 32-bit integer first: 6 is binary 110, so its lowest set bit is 1. A
    // result of 0 means either bit 0 or no usable bit, as for 0.9, NaN and 1e300.
    const struct {
        double v, bit;
    } cases[] = {{0, 0}, {0.9, 0}, {1, 0}, {2, 1}, {6, 1}, {8, 3}, {-2147483648.0, 31}, {NAN, 0}, {1e300, 0}};
    for (const auto& c : cases) EXPECT_EQ(TGPlotXY::getBitFromValue(c.v), c.bit) << c.v;
}

namespace {
template <class Chart>
void expectCornersAndRoundTrip(Chart& g) {
    g.SetBounds(0, 0, 400, 300);
    g.Repaint();
    // Read after sizing and painting, so the margins belong to the 400 by 300 layout clicked
    // below. Pixel rows grow downwards, which puts the Y origin at 300 - B.
    const int L = g.MargenIzquierdoReal, R = g.MargenDerechoReal, T = g.MargenSuperiorReal, B = g.MargenInferiorReal;
    TPunto p{-1, -1};
    ASSERT_TRUE(g.ObtenerPuntoClick(L, 300 - B, &p));
    // A logarithmic axis cannot start at zero. With two decades its left edge is a hundredth of
    // the span, 1 for an axis from 0 to 100.
    EXPECT_NEAR(p.x, g.EscalaLogaritmica ? g.EjeXOrigen + (g.EjeXFin - g.EjeXOrigen) / 100 : g.EjeXOrigen, 1e-9);
    EXPECT_NEAR(p.y, g.EjeYOrigen, 1e-9);
    ASSERT_TRUE(g.ObtenerPuntoClick(400 - R, T, &p));
    EXPECT_NEAR(p.x, g.EjeXFin, 1e-9);
    EXPECT_NEAR(p.y, g.EjeYFin, 1e-9);
    p = {-1, -1};
    EXPECT_FALSE(g.ObtenerPuntoClick(L - 1, T, &p));
    EXPECT_FALSE(g.ObtenerPuntoClick(L, 300 - B + 1, &p));
    EXPECT_FALSE(g.ObtenerPuntoClick(401 - R, T, &p));
    EXPECT_FALSE(g.ObtenerPuntoClick(L, T - 1, &p));
    EXPECT_EQ(p.x, -1);  // untouched
    const int W = 400 - L - R;
    for (int X = L; X <= 400 - R; X += 7) {
        // MapX counts from the left edge of the plot area, hence the L added back before comparing
        // with the clicked pixel.
        ASSERT_TRUE(g.ObtenerPuntoClick(X, T, &p));
        EXPECT_NEAR(g.MapX(p.x, W) + L, X, 1e-6) << X;
    }
}
}  // namespace

TEST(HitTest, CornersAndInverseOfEveryScale) {
    ensureQtApp();
    for (int scale : {0, 6, 9}) {
        TGGraficoXYBMP g;
        g.SetEjes(1, 100);
        g.SetEjes(2, -5);
        g.SetEjes(3, 5);
        // Gives the logarithmic case the two decades that the helper's division by 100 relies on.
        g.SetEjeXDivisiones(20);
        if (scale) g.SetHabilitado(scale, true);
        SCOPED_TRACE(scale);
        expectCornersAndRoundTrip(g);
    }
    TGPlotXY p;
    p.SetEjes(1, 1000);
    expectCornersAndRoundTrip(p);
}

TEST(ChartAssign, CopiesSettingsAndSeriesWhoseEventsStayWithTheirOwnChart) {
    ensureQtApp();
    // The series work on the caller's array, so it has to outlive the charts that use it.
    static TPunto pts[4];
    TGGraficoXYBMP a, b;
    a.SetEjes(1, 50);
    a.SetHabilitado(9, true);
    a.SetTitulo(0, "t");
    a.SetHabilitado(8, true);
    a.Serie03->SetPuntos(pts);
    a.Serie03->AgregarPunto({1, 2});
    a.Serie03->SetHabilitacion(3, true);
    b.Assign(&a);
    EXPECT_EQ(b.EjeXFin, 50);
    EXPECT_TRUE(b.EscalaLogaritmicaTPS);
    EXPECT_EQ(b.Titulo, "t");
    EXPECT_FALSE(b.BallEnabled);  // the ball settings are not copied
    EXPECT_EQ(b.Serie03->LeerPunto(0).y, 2);
    EXPECT_TRUE(b.Serie03->Habilitada);
    a.Update();
    b.Update();
    // Had Assign copied the event handlers as well, this change would mark a for repainting
    // instead of b.
    b.Serie03->SetTitulo("x");
    EXPECT_TRUE(b.PaintPending());
    EXPECT_FALSE(a.PaintPending());
}
