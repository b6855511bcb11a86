/*
 * Supports map slots that hold two simple curves, one over load and one over engine speed. It
 * derives both axes from the configuration, writes the curves back into the slot's cells, sets up
 * the charts and converts live values to the same chart units. SimpleAxes links these steps: it is
 * made first, and the chart and live-value functions take their units from it.
 */
#include "maps/SimpleCurves.h"

#include "components/GEdit.h"
#include "components/GGraficoXYBMP.h"
#include "components/GSerie.h"
#include "config/Configuration.h"
#include "config/NamedFields.h"
#include "forms/common/ControlBuilders.h"
#include "forms/common/FormHost.h"
#include "forms/common/Opcionesavanzadas.h"
#include "forms/common/Scale.h"
#include "ui/Controls.h"

namespace maps {

namespace {

// The chart refuses an end equal to the other end: move the far one first when needed.
template <class SetLo, class SetHi>
void setRange(double currentHi, double lo, double hi, SetLo setLo, SetHi setHi)
{
    // Moving a chart from 0-100 to 100-200 shows the need: setting the low end first would make
    // both ends 100. The new lo and hi must themselves differ.
    if (lo == currentHi) {
        setHi(hi);
        setLo(lo);
    } else {
        setLo(lo);
        setHi(hi);
    }
}

void setChartX(TGGraficoXYBMP& chart, double lo, double hi)
{
    setRange(chart.EjeXFin, lo, hi, [&](double v) { chart.SetEjes(0, v); }, [&](double v) { chart.SetEjes(1, v); });
}

} // namespace

int loadTypeOfSlot(const Configuration& config, int slot)
{
    // Slot k's nibble, for slots 0-8.
    if (slot >= 0 && slot <= 8)
        return fields::MapLoadType[slot].Get(config);
    // Slots beyond the stored ones get load type 1, the one defaultAxes() uses too.
    return 1;
}

namespace {

SimpleAxes axesFor(int loadType, int rpmRange)
{
    SimpleAxes a;
    initLoadAxis(a.axes, loadType);
    initRpmAxis(a.axes, rpmRange);
    // Reads the load type back from the axes, so it must follow initLoadAxis().
    a.tps = isThrottleLoad(a.axes.loadType);
    for (size_t i = 0; i < size_t(forms::kCurvePoints); ++i) {
        // device keeps the breakpoint as it is, x is its place on the chart: 6500 RPM is drawn at
        // 6.5. Load in bar is shifted by -1.0 to read relative to the atmosphere, while throttle
        // stays in percent.
        a.rpm.device[i] = a.axes.rpmBreakpoints[i];
        a.rpm.x[i] = a.axes.rpmBreakpoints[i] / 1000.0;
        a.load.device[i] = a.axes.loadBreakpoints[i];
        a.load.x[i] = a.tps ? a.axes.loadAxisValues[i] : a.axes.loadAxisValues[i] - 1.0;
    }
    return a;
}

} // namespace

SimpleAxes readAxes(const Configuration& config, int slot)
{
    return axesFor(loadTypeOfSlot(config, slot), fields::MapRpmRange.Get(config));
}

void writeSimpleSlot(Configuration& config, int slot, const forms::CurveCounts& load, const forms::CurveCounts& rpm)
{
    for (int col = 0; col < forms::kCurvePoints; ++col)
        for (int row = 0; row < forms::kCurvePoints; ++row) {
            // Row 0 holds the load curve, row 1 the speed curve, and the remaining rows are
            // cleared to 0. The low byte is stored, so a count of -1 becomes 0xFF.
            const int v = row == 0 ? load[size_t(col)] : row == 1 ? rpm[size_t(col)] : 0;
            config.SetMapCell(slot, row, col, uint8_t(v & 0xFF));
        }
}

SimpleAxes defaultAxes() { return axesFor(1, 2); }

void setRpmChartAxis(TGGraficoXYBMP& chart, const SimpleAxes& a)
{
    setChartX(chart, 0.0, a.axes.rpmFullScale / 1000.0);
    chart.SetEjeXDivisiones(a.axes.rpmDivisions);
}

void setLoadChartAxis(TGGraficoXYBMP& chart, const SimpleAxes& a, bool log)
{
    // A pressure axis starts at -1.0, where a logarithm has no value, so log is ignored here.
    if (!a.tps) {
        chart.SetTitulo(1, "MAP [BAR]");
        setChartX(chart, -1.0, (a.axes.loadFullScale - 1000) / 1000.0);
        chart.SetEjeXDivisiones(a.axes.loadDivisions);
        chart.SetHabilitado(6, false);
        chart.SetHabilitado(9, false);
        return;
    }
    chart.SetTitulo(1, "TPS [%]");
    setChartX(chart, 0.0, log ? 110.0 : 100.0);
    // 11 divisions up to 110 or 10 up to 100: both keep 10 % per division.
    chart.SetEjeXDivisiones(log ? 11 : 10);
    chart.SetHabilitado(6, false);
    chart.SetHabilitado(9, log);
}

void setChartY(TGGraficoXYBMP& chart, TGSerie& series, double lo, double hi)
{
    setRange(chart.EjeYFin, lo, hi, [&](double v) { chart.SetEjes(2, v); }, [&](double v) { chart.SetEjes(3, v); });
    // The series has its own Y range, so it is moved along with the chart's, judged by its own
    // current end.
    setRange(series.EjeYFin, lo, hi, [&](double v) { series.SetEjeY(0, v); }, [&](double v) { series.SetEjeY(1, v); });
}

// Goes to the stored count and back, giving the value the device can really hold: with mul 1 and
// div 10, count 123 returns 12.3.
double cutToCounts(double value, double mul, double div) { return forms::toStoredCount(value, mul, div) * mul / div; }

int tickDecimals(double mul, double div)
{
    // Counts per displayed unit: 100 gives two decimals, 10 gives one, 1 gives none. mul must not
    // be 0.
    const double perUnit = div / mul;
    return perUnit >= 12.9 ? 2 : perUnit >= 1.9 ? 1 : 0;
}

// Must match the x values from axesFor() so that the live point lies on the curve: raw 1500
// becomes 0.5 bar, or raw 455 becomes 45.5 %.
double liveLoadX(const SimpleAxes& a, int16_t raw) { return a.tps ? raw / 10.0 : raw / 1000.0 - 1.0; }

double loadBallThresholdX(const SimpleAxes& a) { return a.tps ? 1.0 : 0.005; }

forms::CurvePanel makeSimplePanel(QWidget* parent, int left, int top, int width, int height, int chartLeft,
                                  int chartWidth, const forms::CurveChartLook& look)
{
    forms::CurvePanel p = forms::makeCurvePanel(parent, left, top, width, height, look);
    constexpr int kChartHeight = 202;
    p.chart->SetBounds(chartLeft, 6, chartWidth, kChartHeight);
    // The controls share one centre line at y = 230 (217 + 13, 214 + 16, 216 + 14) and lie evenly
    // about the chart's middle.
    const int row = 6 + kChartHeight + 6;
    const int mid = chartLeft + chartWidth / 2;
    // Clear of "Escala Logarítmica" at the chart's left end below it.
    p.spin->SetBounds(mid - 170, row + 3, 110, 26);
    p.selector->SetBounds(mid - 30, row, 60, 32);
    p.interpolate->SetBounds(mid + 60, row + 2, 110, 28);
    return p;
}

// Without a host or its options the answer is false, and storeLogScale() then drops the setting.
bool usesLogScale() { return Host && Host->Options && Host->Options->GetUsaLOG(); }

void storeLogScale(bool on)
{
    if (Host && Host->Options)
        Host->Options->SetUsaLOG(on);
}

bool usesAfr() { return Host && Host->Options && Host->Options->GetUsaAFR(); }

void applySimpleRules(forms::CurveSpec& s)
{
    // Sets these three fields and leaves the rest of the caller's spec as it was.
    s.stepInCounts = true;
    s.bandEnablesInterpolate = false;
    s.liveLookup = forms::CurveLiveLookup::Interpolate256;
}

TspSkinGEdit* totalDisplay(QWidget* parent, int x, int y, int w, int h)
{
    return forms::valueDisplay(parent, QString(), x, y, w, h, {.takesFocus = true});
}

} // namespace maps
