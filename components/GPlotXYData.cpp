#include "components/GPlotXYData.h"

void TGPlotXYData::AgregarPunto(TPunto p) {
    puntos_.push_back(p);
    seleccion_.push_back(false);
    CantidadPuntos = int(puntos_.size());
    raiseNewPoint();
}

void TGPlotXYData::LimpiarSerie() {
    puntos_.clear();
    seleccion_.clear();
    TGSerieBase::LimpiarSerie();
}

TPunto TGPlotXYData::LeerPunto(int i) const {
    if (i < 0 || i >= int(puntos_.size())) return {};
    return puntos_[size_t(i)];
}

void TGPlotXYData::SetBitsMode(bool on) {
    if (on == BitsMode) return;
    BitsMode = on;
    raiseChange();
}

void TGPlotXYData::Assign(TObject* source) {
    auto* s = dynamic_cast<TGPlotXYData*>(source);
    if (!s || s == this) return;
    Pen.Assign(s->Pen);
    PenMarca.Assign(s->PenMarca);
    BrushMarca.Assign(s->BrushMarca);
    LimpiarSerie();
    puntos_ = s->puntos_;
    seleccion_ = s->seleccion_;
    CantidadPuntos = int(puntos_.size());
    Titulo = s->Titulo;
    CantidadPuntosDibujados = 0;
    assignCommon(*s);
}

void TGPlotXYData::SelectPoint(int i, bool on) {
    if (i < 0 || i >= int(seleccion_.size())) return;
    seleccion_[size_t(i)] = on;
}

bool TGPlotXYData::IsSelected(int i) const {
    return i >= 0 && i < int(seleccion_.size()) && seleccion_[size_t(i)];
}

void TGPlotXYData::SelectAll() { seleccion_.assign(seleccion_.size(), true); }

void TGPlotXYData::UnSelectAll() { seleccion_.assign(seleccion_.size(), false); }

TPunto TGPlotXYData::SelectedMean() const {
    TPunto sum;
    int n = 0;
    for (size_t i = 0; i < puntos_.size(); ++i) {
        if (!seleccion_[i]) continue;
        sum.x += puntos_[i].x;
        sum.y += puntos_[i].y;
        ++n;
    }
    if (n == 0) return {};
    return {sum.x / n, sum.y / n};
}

void TGPlotXYData::SelectedAdjustOffset(double dy) {
    bool any = false;
    for (size_t i = 0; i < puntos_.size(); ++i) {
        if (!seleccion_[i]) continue;
        puntos_[i].y += dy;
        any = true;
    }
    if (any) raiseChange();
}

void TGPlotXYData::SelectedInterpolate() {
    int a = -1, b = -1;
    for (int i = 0; i < int(seleccion_.size()); ++i) {
        if (!seleccion_[size_t(i)]) continue;
        if (a < 0) a = i;
        b = i;
    }
    if (a == b) return;
    const double ya = puntos_[size_t(a)].y;
    const double slope = (puntos_[size_t(b)].y - ya) / (b - a);
    for (int i = a; i < b; ++i) puntos_[size_t(i)].y = ya + (i - a) * slope;
    raiseChange();
}
