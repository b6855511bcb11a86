/*
 * Keeps a fixed block of 70 series inside the chart widget and opens a chosen part of the base
 * chart's interface to callers. A series is reached by checked index or through a named pointer
 * into the same array, and both routes give the same object. The lock, ball and label format
 * members come from the base class unchanged.
 */
#pragma once
// The XY plot of the datalog viewer and the boost-control form: 70 series that own
// their points, bits mode, extreme marks in both drawing forms, a paint lock that also
// holds back the series' own drawing.

#include "components/GGraficoBase.h"
#include "components/GPlotXYData.h"

#include <array>

// Because the series are stored inside the widget, their addresses hold for as long as the widget
// lives. Series cannot be copied as C++ objects, so contents move between plots through Assign.
class TGPlotXY : public TGGraficoBase {
    Q_OBJECT
public:
    // The series array is fully constructed before the constructor body runs, so the body can hand
    // out the address of each element.
    explicit TGPlotXY(QWidget* parent = nullptr);

    // Does nothing unless source is a TGPlotXY. Otherwise the base part is copied, then the series
    // pair by pair, then the chart's own settings, and the repaint comes last so that it shows the
    // finished state.
    void Assign(TObject* source) override;
    // Gives null outside 0..69, so a caller that computes the index must test the result. The plot
    // keeps ownership; the pointer must not be deleted.
    TGPlotXYData* GetPlotXYData(int i) { return i >= 0 && i < 70 ? &series_[size_t(i)] : nullptr; }
    // Copies into the existing series i instead of replacing it, so pointers already held to that
    // series stay good. A null data or an index outside 0..69 is ignored.
    void SetPlotXYData(int i, TGPlotXYData* data);
    void CambioEnPlotXYData(TObject* sender) { CambioEnSerie(sender); }
    // Static, so a value can be converted without a plot; the result is that of ChartBitFromValue.
    static double getBitFromValue(double value);

    using TGGraficoBase::Lock;
    using TGGraficoBase::Unlock;
    using TGGraficoBase::SetPenBall;
    using TGGraficoBase::SetBrushBall;
    using TGGraficoBase::SetBallRadius;
    using TGGraficoBase::BallChanged;
    using TGGraficoBase::BallSetPosition;
    using TGGraficoBase::BallRefreshPosition;
    using TGGraficoBase::SetFormat;
    using TGGraficoBase::SetPrecision;
    using TGGraficoBase::SetDigits;
    using TGGraficoBase::BitmapGrafica;
    using TGGraficoBase::BitmapBall;
    using TGGraficoBase::ContadorBloqueo;
    using TGGraficoBase::BallRadius;
    using TGGraficoBase::BallEnabled;
    using TGGraficoBase::BallPen;
    using TGGraficoBase::BallBrush;
    using TGGraficoBase::BallPosition;
    using TGGraficoBase::Digits;
    using TGGraficoBase::Precision;
    using TGGraficoBase::Format;

private:
    // Must stay declared above the named pointers: members are initialised in declaration order,
    // and those pointers take addresses inside this array. A container that reallocates would
    // leave them dangling.
    std::array<TGPlotXYData, 70> series_;

public:
    // The number in each name is the array index, so PlotXYData07 equals GetPlotXYData(7). The
    // pointers are const, but the series they point to can be changed.
    TGPlotXYData* const PlotXYData00 = &series_[0]; TGPlotXYData* const PlotXYData01 = &series_[1]; TGPlotXYData* const PlotXYData02 = &series_[2]; TGPlotXYData* const PlotXYData03 = &series_[3];
    TGPlotXYData* const PlotXYData04 = &series_[4]; TGPlotXYData* const PlotXYData05 = &series_[5]; TGPlotXYData* const PlotXYData06 = &series_[6]; TGPlotXYData* const PlotXYData07 = &series_[7];
    TGPlotXYData* const PlotXYData08 = &series_[8]; TGPlotXYData* const PlotXYData09 = &series_[9]; TGPlotXYData* const PlotXYData10 = &series_[10]; TGPlotXYData* const PlotXYData11 = &series_[11];
    TGPlotXYData* const PlotXYData12 = &series_[12]; TGPlotXYData* const PlotXYData13 = &series_[13]; TGPlotXYData* const PlotXYData14 = &series_[14]; TGPlotXYData* const PlotXYData15 = &series_[15];
    TGPlotXYData* const PlotXYData16 = &series_[16]; TGPlotXYData* const PlotXYData17 = &series_[17]; TGPlotXYData* const PlotXYData18 = &series_[18]; TGPlotXYData* const PlotXYData19 = &series_[19];
    TGPlotXYData* const PlotXYData20 = &series_[20]; TGPlotXYData* const PlotXYData21 = &series_[21]; TGPlotXYData* const PlotXYData22 = &series_[22]; TGPlotXYData* const PlotXYData23 = &series_[23];
    TGPlotXYData* const PlotXYData24 = &series_[24]; TGPlotXYData* const PlotXYData25 = &series_[25]; TGPlotXYData* const PlotXYData26 = &series_[26]; TGPlotXYData* const PlotXYData27 = &series_[27];
    TGPlotXYData* const PlotXYData28 = &series_[28]; TGPlotXYData* const PlotXYData29 = &series_[29]; TGPlotXYData* const PlotXYData30 = &series_[30]; TGPlotXYData* const PlotXYData31 = &series_[31];
    TGPlotXYData* const PlotXYData32 = &series_[32]; TGPlotXYData* const PlotXYData33 = &series_[33]; TGPlotXYData* const PlotXYData34 = &series_[34]; TGPlotXYData* const PlotXYData35 = &series_[35];
    TGPlotXYData* const PlotXYData36 = &series_[36]; TGPlotXYData* const PlotXYData37 = &series_[37]; TGPlotXYData* const PlotXYData38 = &series_[38]; TGPlotXYData* const PlotXYData39 = &series_[39];
    TGPlotXYData* const PlotXYData40 = &series_[40]; TGPlotXYData* const PlotXYData41 = &series_[41]; TGPlotXYData* const PlotXYData42 = &series_[42]; TGPlotXYData* const PlotXYData43 = &series_[43];
    TGPlotXYData* const PlotXYData44 = &series_[44]; TGPlotXYData* const PlotXYData45 = &series_[45]; TGPlotXYData* const PlotXYData46 = &series_[46]; TGPlotXYData* const PlotXYData47 = &series_[47];
    TGPlotXYData* const PlotXYData48 = &series_[48]; TGPlotXYData* const PlotXYData49 = &series_[49]; TGPlotXYData* const PlotXYData50 = &series_[50]; TGPlotXYData* const PlotXYData51 = &series_[51];
    TGPlotXYData* const PlotXYData52 = &series_[52]; TGPlotXYData* const PlotXYData53 = &series_[53]; TGPlotXYData* const PlotXYData54 = &series_[54]; TGPlotXYData* const PlotXYData55 = &series_[55];
    TGPlotXYData* const PlotXYData56 = &series_[56]; TGPlotXYData* const PlotXYData57 = &series_[57]; TGPlotXYData* const PlotXYData58 = &series_[58]; TGPlotXYData* const PlotXYData59 = &series_[59];
    TGPlotXYData* const PlotXYData60 = &series_[60]; TGPlotXYData* const PlotXYData61 = &series_[61]; TGPlotXYData* const PlotXYData62 = &series_[62]; TGPlotXYData* const PlotXYData63 = &series_[63];
    TGPlotXYData* const PlotXYData64 = &series_[64]; TGPlotXYData* const PlotXYData65 = &series_[65]; TGPlotXYData* const PlotXYData66 = &series_[66]; TGPlotXYData* const PlotXYData67 = &series_[67];
    TGPlotXYData* const PlotXYData68 = &series_[68]; TGPlotXYData* const PlotXYData69 = &series_[69];
};
