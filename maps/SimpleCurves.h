#pragma once
// What the simple-mode curve editors share: the axes of a map from its load type and
// the RPM range, the two charts built over them, the layout of a curve panel and the
// live total cut to whole stored counts.

#include <array>
#include <cstdint>

#include <QString>

#include "config/Register.h"
#include "forms/common/CurveEditor.h"
#include "forms/common/CurvePanel.h"

class Configuration;
class TGGraficoXYBMP;
class TGSerie;
class TspSkinGEdit;
class QWidget;

namespace ui {
class CheckBox;
class TiThermometer;
} // namespace ui

namespace maps {

// The load type of a map slot: VCNF 26 for slots 0-3, VCNF 35 for 4-7, VCNF 76 for 8.
int loadTypeOfSlot(const Configuration& config, int slot);
inline bool isThrottleLoad(int loadType) { return loadType == 0 || loadType == 8; }

struct SimpleAxes {
    map_axes_t axes{};
    bool tps = false;
    forms::CurveAxis rpm;  // x in thousands of RPM, device in RPM
    forms::CurveAxis load; // x in % or bar relative to 1 bar, device in 0.1 % or mbar
};

// Both axes of a map slot from the image (RPM range from VCNF 23).
SimpleAxes readAxes(const Configuration& config, int slot);
// The defaults the limits are applied to before the first reload.
SimpleAxes defaultAxes();

// A slot in the simple-mode layout, written column by column as the unit's own editor
// writes it: the load curve in row 0, the RPM curve in row 1, the other rows 0.
void writeSimpleSlot(Configuration& config, int slot, const forms::CurveCounts& load, const forms::CurveCounts& rpm);

// The RPM chart's x range and divisions (its title and series come from the resource).
void setRpmChartAxis(TGGraficoXYBMP& chart, const SimpleAxes& a);
// The load chart's x range, divisions, titles and scales; `log` the TPS preference.
void setLoadChartAxis(TGGraficoXYBMP& chart, const SimpleAxes& a, bool log);

// Ranges of a chart and of one of its series; the order keeps the end above the origin.
void setChartY(TGGraficoXYBMP& chart, TGSerie& series, double lo, double hi);

// A display value cut to whole stored counts (display = count x mul / div).
double cutToCounts(double value, double mul, double div);
// Tick label decimals of the totals' thermometers: 2 from 12.9 counts per unit, 1 from 1.9.
int tickDecimals(double mul, double div);

// The live x of the load axis and its ball threshold.
double liveLoadX(const SimpleAxes& a, int16_t raw);
double loadBallThresholdX(const SimpleAxes& a);

// A curve panel laid out as the simple-mode editors have it: the chart on top, the
// spin edit, point selector and "Interpolar" below it.  `chartLeft` leaves room for
// another chart at the left.
forms::CurvePanel makeSimplePanel(QWidget* parent, int left, int top, int width, int height, int chartLeft,
                                  int chartWidth, const forms::CurveChartLook& look);

// The rules every simple-mode curve follows: arrows in stored counts,
// "Interpolar" not tied to the band, the live ball on the drawn points.
void applySimpleRules(forms::CurveSpec& spec);

// The read-only display of a live total, with two decimals.
TspSkinGEdit* totalDisplay(QWidget* parent, int x, int y, int w, int h);

// The preference shared by every curve editor and the datalog plot.
bool usesLogScale();
void storeLogScale(bool on);
bool usesAfr();

} // namespace maps
