/*
 * Configures the shared chart engine for drawing without a back buffer and hands it the 64 series
 * slots, which later assignments refill in place.
 */
#include "components/GGraficoXY.h"

namespace {
ChartTraits xyTraits() {
    ChartTraits t;
    t.ownLabelFormat = false;
    t.backBuffer = false;
    t.cairoOpacity = false;
    t.cairoPointMarks = false;
    return t;
}
}  // namespace

TGGraficoXY::TGGraficoXY(QWidget* parent) : TGGraficoBase(xyTraits(), parent) {
    // Attached in the body, since the array does not exist yet while the base constructor runs.
    for (TGSerie& s : series_) attachSeries(&s);
}

void TGGraficoXY::SetSerie(int i, TGSerie* serie) {
    if (i >= 0 && i < 64 && serie) series_[size_t(i)].Assign(serie);
}

void TGGraficoXY::Assign(TObject* source) {
    auto* s = dynamic_cast<TGGraficoXY*>(source);
    if (!s) return;
    TGBase::Assign(source);
    for (size_t i = 0; i < series_.size(); ++i) series_[i].Assign(&s->series_[i]);
    assignChart(*s);
    Paint();
}
