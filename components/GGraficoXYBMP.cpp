/*
 * Sets up a chart with 16 built-in series that are attached to the base chart on construction, and
 * copies them by position, one at a time or all together.
 */
#include "components/GGraficoXYBMP.h"

namespace {
ChartTraits bmpTraits() {
    ChartTraits t;
    t.tpsScale = true;
    t.yEndsOnFrame = true;
    return t;
}
}  // namespace

TGGraficoXYBMP::TGGraficoXYBMP(QWidget* parent) : TGGraficoBase(bmpTraits(), parent) {
    for (TGSerie& s : series_) attachSeries(&s);
}

void TGGraficoXYBMP::SetSerie(int i, TGSerie* serie) {
    if (i >= 0 && i < 16 && serie) series_[size_t(i)].Assign(serie);
}

void TGGraficoXYBMP::Assign(TObject* source) {
    auto* s = dynamic_cast<TGGraficoXYBMP*>(source);
    if (!s) return;
    TGBase::Assign(source);
    // The copies share the source's point arrays, so both charts then draw the same points.
    for (size_t i = 0; i < series_.size(); ++i) series_[i].Assign(&s->series_[i]);
    assignChart(*s);
    Paint();
}
