#pragma once
// The four controls of one sixteen-point curve on their panel, as the curve forms lay
// them out: the chart on the left; the spin edit above the point selector above
// "Interpolar" on the right.  The chart takes the settings every curve chart shares
// (margins, grid, band colour, ball, point marks); what differs per curve is in
// CurveChartLook.  The form then hands the four controls to its CurveEditor.

#include <QString>

#include "forms/common/CurveEditor.h"
#include "ui/Graphics.h"

class QWidget;
class TGGraficoXYBMP;

namespace ui {
class Panel;
class UpDown;
class FloatSpinEdit;
class Button;
} // namespace ui

namespace forms {

struct CurveChartLook {
    double xMin = -10, xMax = 130;
    int xDivisions = 14;
    double yMin = 0, yMax = 100;
    int yDivisions = 5;
    QString xTitle;
    QString seriesTitle;
    TColor seriesColor = clBlack;
    TColor markPenColor = clBlack;
    TColor markBrushColor = clBlack;
    int labelDigits = 0;
    // The spin edit's decimals (its range and increment come from the curve's spec).
    int spinDecimals = 2;
};

struct CurvePanel {
    ui::Panel* panel = nullptr;
    TGGraficoXYBMP* chart = nullptr;
    ui::FloatSpinEdit* spin = nullptr;
    ui::UpDown* selector = nullptr;
    ui::Button* interpolate = nullptr;

    // Hands the controls to the form's named members (GC_, UD_, SE_, BT_), and the
    // panel where the form names it too.
    void into(TGGraficoXYBMP*& gc, ui::UpDown*& ud, ui::FloatSpinEdit*& se, ui::Button*& bt) const;
    void into(ui::Panel*& sp, TGGraficoXYBMP*& gc, ui::UpDown*& ud, ui::FloatSpinEdit*& se, ui::Button*& bt) const;
    // A curve's spec on these four controls; the form fills in the rest.
    CurveSpec spec() const;
};

// A panel at (left, top) of the given size on `parent`, with its controls.
CurvePanel makeCurvePanel(QWidget* parent, int left, int top, int width, int height, const CurveChartLook& look);

// The per-curve settings of a chart: ranges, divisions, titles, series colour, digits.
// The x range is set in the order the chart accepts whatever it held before.
void applyCurveChartLook(TGGraficoXYBMP& chart, const CurveChartLook& look);

// The coolant and intake-air temperature breakpoints, degC, both as the points' x and
// as the live word's axis.
CurveAxis temperatureAxis();

} // namespace forms
