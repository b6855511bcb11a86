/*
 * Configures the base chart for plots, attaches the 70 series to it, and copies them one at a time
 * or with the whole chart.
 */
#include "components/GPlotXY.h"

namespace {
ChartTraits plotTraits() {
    ChartTraits t;
    t.plotRules = true;
    return t;
}
}  // namespace

TGPlotXY::TGPlotXY(QWidget* parent) : TGGraficoBase(plotTraits(), parent) {
    for (TGPlotXYData& s : series_) attachSeries(&s);
}

void TGPlotXY::SetPlotXYData(int i, TGPlotXYData* data) {
    if (i >= 0 && i < 70 && data) series_[size_t(i)].Assign(data);
}

double TGPlotXY::getBitFromValue(double value) { return ChartBitFromValue(value); }

void TGPlotXY::Assign(TObject* source) {
    auto* s = dynamic_cast<TGPlotXY*>(source);
    if (!s) return;
    TGBase::Assign(source);
    // Points are duplicated here, while a series showing records shares the same records object.
    for (size_t i = 0; i < series_.size(); ++i) series_[i].Assign(&s->series_[i]);
    assignChart(*s);
    Paint();
}
