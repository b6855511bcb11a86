/*
 * Builds the panel for one curve: a chart on the left and, on the right, a spin edit, a point
 * selector and a button. makeCurvePanel creates the controls, gives the chart the settings shared
 * by every curve and then those of the given look. The two sets do not overlap, so
 * applyCurveChartLook can run again on a live chart without undoing the shared ones. The resulting
 * CurvePanel only carries pointers, which the form takes out through into() or spec().
 */
#include "forms/common/CurvePanel.h"

#include "components/GGraficoXYBMP.h"
#include "components/GSerie.h"
#include "ui/Controls.h"

namespace forms {

namespace {

constexpr TColor kBandColour = 4715499;

void applySharedChartSettings(TGGraficoXYBMP& chart)
{
    chart.SetColor(clWhite);
    chart.SetBorderEnabled(true);
    chart.SetBorderColor(clMaroon);
    chart.SetBorderWidth(1);
    // Square: a corner rounded by half a pixel leaves its pixels blended with what the
    // chart held before, the first frame colour among them.
    chart.SetCornerWidth(0);
    chart.SetMargen(0, 10);
    // Wide enough on the right for half of the last x label.
    chart.SetMargen(1, 12);
    chart.SetMargen(2, 10);
    chart.SetMargen(3, 5);
    const TPen frame(clBlack, 2, psSolid);
    chart.SetPenFondoGrilla(&frame);
    const TPen grid(clGray, 1, psDot);
    chart.SetPenGrilla(&grid);
    chart.SetColor(0, kBandColour);
    chart.SetEjes(4, 4.0);
    chart.SetEjes(5, 8.0);
    chart.SetHabilitado(5, false);
    chart.SetHabilitado(0, true);
    // The series labels its own y scale; the chart's would repeat it.
    chart.SetHabilitado(1, false);
    chart.SetHabilitado(2, true);
    chart.SetHabilitado(7, true);
    chart.SetTitulo(0, QStringLiteral("Advance Curve"));
    chart.SetFormat(ffFixed);
    chart.SetPrecision(4);
    const TPen ballPen(clGray, 1, psDot);
    chart.SetPenBall(&ballPen);
    const TBrush ballBrush(clGray, bsSolid);
    chart.SetBrushBall(&ballBrush);
    chart.SetBallRadius(5);

    // The series is reached straight after the chart is constructed, so the chart must bring
    // Serie00 with it.
    TGSerie& s = *chart.Serie00;
    s.SetHabilitacion(3, true);
    s.SetHabilitacion(0, true);
    s.SetHabilitacion(2, true);
    s.SetHabilitacion(4, true);
    s.SetHabilitacion(5, true);
    s.SetRadioMarca(2);
    s.SetOpacidad(1.0);
    s.SetFormat(ffFixed);
    s.SetPrecision(4);
}

} // namespace

// The steps are finer where the table needs them: 10 degrees up to 70, 5 from 70 to 100, then 10
// again. Point 8 is therefore 75, not 80, and code must look the value up rather than compute it
// from the index. The device value equals x, so no scaling lies between them.
CurveAxis temperatureAxis()
{
    static constexpr int16_t t[kCurvePoints] = {0, 10, 20, 30, 40, 50, 60, 70, 75, 80, 85, 90, 95, 100, 110, 120};
    CurveAxis a;
    for (size_t i = 0; i < size_t(kCurvePoints); ++i) {
        a.x[i] = t[i];
        a.device[i] = t[i];
    }
    return a;
}

// Needs xMin different from xMax and yMin different from yMax, because the chart refuses a range
// whose ends are equal.
void applyCurveChartLook(TGGraficoXYBMP& chart, const CurveChartLook& look)
{
    chart.Lock();
    // The chart refuses an end equal to the other end: when the new origin is the
    // current end, move the end away first.
    if (look.xMin == chart.EjeXFin) {
        // With 0 to 100 held and 100 to 200 wanted, setting the origin first would make both ends
        // 100 and be refused; moving the end to 200 first lets the origin follow.
        chart.SetEjes(1, look.xMax);
        chart.SetEjes(0, look.xMin);
    } else {
        chart.SetEjes(0, look.xMin);
        chart.SetEjes(1, look.xMax);
    }
    if (look.yMin == chart.EjeYFin) {
        chart.SetEjes(3, look.yMax);
        chart.SetEjes(2, look.yMin);
    } else {
        chart.SetEjes(2, look.yMin);
        chart.SetEjes(3, look.yMax);
    }
    chart.SetEjeXDivisiones(look.xDivisions);
    chart.SetEjeYDivisiones(look.yDivisions);
    chart.SetDigits(look.labelDigits);
    chart.SetTitulo(1, look.xTitle);

    TGSerie& s = *chart.Serie00;
    // The series keeps a y range of its own, apart from the chart's, so the same ordering is
    // needed against its own current end. Both must get the same limits or the curve would not
    // match the grid.
    if (look.yMin == s.EjeYFin) {
        s.SetEjeY(1, look.yMax);
        s.SetEjeY(0, look.yMin);
    } else {
        s.SetEjeY(0, look.yMin);
        s.SetEjeY(1, look.yMax);
    }
    const TPen pen(look.seriesColor, 3, psSolid);
    s.SetPen(&pen);
    const TPen markPen(look.markPenColor, 2, psSolid);
    s.SetPenMarca(&markPen);
    const TBrush markBrush(look.markBrushColor, bsSolid);
    s.SetBrushMarca(&markBrush);
    s.SetDigits(look.labelDigits);
    s.SetTitulo(look.seriesTitle);
    chart.Unlock();
}

void CurvePanel::into(TGGraficoXYBMP*& gc, ui::UpDown*& ud, ui::FloatSpinEdit*& se, ui::Button*& bt) const
{
    gc = chart;
    ud = selector;
    se = spin;
    bt = interpolate;
}

void CurvePanel::into(ui::Panel*& sp, TGGraficoXYBMP*& gc, ui::UpDown*& ud, ui::FloatSpinEdit*& se,
                      ui::Button*& bt) const
{
    sp = panel;
    into(gc, ud, se, bt);
}

CurveSpec CurvePanel::spec() const
{
    CurveSpec s;
    s.chart = chart;
    s.selector = selector;
    s.spin = spin;
    s.interpolate = interpolate;
    return s;
}

CurvePanel makeCurvePanel(QWidget* parent, int left, int top, int width, int height, const CurveChartLook& look)
{
    CurvePanel p;
    p.panel = new ui::Panel(parent);
    p.panel->SetBounds(left, top, width, height);

    // The right column keeps what the chart leaves, at least the selector's width.
    const int column = 92;
    const int chartWidth = width - column - 4;
    p.chart = new TGGraficoXYBMP(p.panel);
    p.chart->SetBounds(3, 3, chartWidth, height - 7);
    applySharedChartSettings(*p.chart);
    applyCurveChartLook(*p.chart, look);

    const int x = chartWidth + 8;
    // The width cancels out: w is always 92 + 4 - 8 - 6 = 82, and only the chart grows with the
    // panel. The 60 wide selector is thus centred with 11 on each side.
    const int w = width - x - 6;
    p.spin = new ui::FloatSpinEdit(p.panel, 0, 100, 0, look.spinDecimals);
    // The three controls are placed around the middle of the height, from 60 above it to 60 below;
    // at height 200 they span 40-66, 84-116 and 132-160.
    p.spin->SetBounds(x, height / 2 - 60, w, 26);
    p.selector = new ui::UpDown(p.panel, 0, 100, Qt::Horizontal);
    p.selector->SetBounds(x + (w - 60) / 2, height / 2 - 16, 60, 32);
    p.interpolate = new ui::Button(p.panel, QStringLiteral("Interpolar"));
    p.interpolate->SetBounds(x, height / 2 + 32, w, 28);
    return p;
}

} // namespace forms
