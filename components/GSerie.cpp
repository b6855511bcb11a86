/*
 * Implements the settings shared by both kinds of series, and the series that draws from a
 * caller's array. A setter stores its value, resets as much of the drawing progress as the change
 * requires, and then raises an event for the owning chart. Appended points and mark changes go out
 * through OnNewPoint, which falls back to OnChange when it has no handler. The caller's array must
 * outlive its use here, as only its address and capacity are kept.
 */
#include "components/GSerie.h"

void TGSerieBase::LimpiarSerie() {
    CantidadPuntos = 0;
    resetDrawing();
    // The marks refer to points by index, and those points are gone.
    MuestraMarcaMaximo = false;
    MuestraMarcaMinimo = false;
    raiseChange();
}

void TGSerieBase::SetPen(const TPen* pen) {
    if (pen) Pen.Assign(*pen);
    resetDrawing();
    raiseChange();
}

void TGSerieBase::SetEjeY(int index, double v) {
    if (index == 0)
        EjeYOrigen = v;
    else if (index == 1)
        EjeYFin = v;
    else
        return;
    resetDrawing();
    raiseChange();
}

void TGSerieBase::SetPuntoMarca(int index, int point) {
    // The derived class decides which indexes a mark may name, since each kind of series has its
    // own limit.
    if (!markPointAccepted(point)) return;
    if (index == 0)
        PuntoMarcaMaximo = point;
    else if (index == 1)
        PuntoMarcaMinimo = point;
    else
        return;
    raiseNewPoint();
}

void TGSerieBase::SetMuestraMarca(int index, bool on) {
    if (index == 0)
        MuestraMarcaMaximo = on;
    else if (index == 1)
        MuestraMarcaMinimo = on;
    else
        return;
    raiseNewPoint();
}

void TGSerieBase::SetPenMarca(const TPen* pen) {
    if (pen) PenMarca.Assign(*pen);
    // Only the drawn count goes back to zero; unlike SetPen, this keeps the EstabaAdentro and
    // EstoyAdentro flags.
    CantidadPuntosDibujados = 0;
    raiseChange();
}

void TGSerieBase::SetBrushMarca(const TBrush* brush) {
    if (brush) BrushMarca.Assign(*brush);
    CantidadPuntosDibujados = 0;
    raiseChange();
}

void TGSerieBase::SetHabilitacion(int index, bool on) {
    switch (index) {
        case 0: HabilitaRotulo = on; break;
        case 1: RotuloADerecha = on; break;
        case 2: HabilitaTitulo = on; break;
        case 3: Habilitada = on; break;
        case 4: UnirPuntos = on; break;
        case 5: MarcarPuntos = on; break;
        default: break;
    }
    raiseChange();
}

void TGSerieBase::SetTitulo(const QString& titulo) {
    Titulo = titulo;
    raiseChange();
}

void TGSerieBase::SetRadioMarca(int r) {
    // A radius outside 2..19 keeps the former one, and the event still fires.
    if (r >= 2 && r <= 19) RadioMarca = r;
    raiseChange();
}

void TGSerieBase::SetOpacidad(double a) {
    // An unchanged opacity skips the reset, which would make the series draw again from its first
    // point.
    if (a == Opacidad) return;
    Opacidad = a;
    resetDrawing();
    raiseChange();
}

void TGSerieBase::SetFormat(TFloatFormat f) {
    Format = f;
    raiseChange();
}

void TGSerieBase::SetPrecision(int p) {
    Precision = p;
    raiseChange();
}

void TGSerieBase::SetDigits(int d) {
    Digits = d;
    raiseChange();
}

void TGSerieBase::assignCommon(const TGSerieBase& s) {
    // Fields are written directly instead of through the setters, so copying raises no events
    // here.
    EjeYOrigen = s.EjeYOrigen;
    EjeYFin = s.EjeYFin;
    EstabaAdentro = s.EstabaAdentro;
    EstoyAdentro = s.EstoyAdentro;
    MuestraMarcaMaximo = s.MuestraMarcaMaximo;
    MuestraMarcaMinimo = s.MuestraMarcaMinimo;
    PuntoMarcaMaximo = s.PuntoMarcaMaximo;
    PuntoMarcaMinimo = s.PuntoMarcaMinimo;
    HabilitaRotulo = s.HabilitaRotulo;
    RotuloADerecha = s.RotuloADerecha;
    HabilitaTitulo = s.HabilitaTitulo;
    Habilitada = s.Habilitada;
    UnirPuntos = s.UnirPuntos;
    MarcarPuntos = s.MarcarPuntos;
}

void TGSerie::SetPuntos(TPunto* puntos, int capacidad) {
    puntos_ = puntos;
    // A null array or a negative capacity becomes capacity 0, which makes AgregarPunto refuse
    // points and LeerPunto return (0, 0).
    capacidad_ = puntos ? (capacidad > 0 ? capacidad : 0) : 0;
    resetDrawing();
    raiseChange();
}

void TGSerie::AgregarPunto(TPunto p) {
    if (!puntos_ || CantidadPuntos < 0 || CantidadPuntos >= capacidad_) return;
    puntos_[CantidadPuntos] = p;
    ++CantidadPuntos;
    raiseNewPoint();
}

SeriesPoints TGSerie::BulkPoints() const {
    SeriesPoints p;
    if (!puntos_) return p;
    p.x = reinterpret_cast<const char*>(&puntos_[0].x);
    p.y = reinterpret_cast<const char*>(&puntos_[0].y);
    p.xStride = p.yStride = sizeof(TPunto);
    // CantidadPuntos is public and may exceed the array, so it is clamped to 0..capacidad_.
    // xAscending stays false, as the caller can rewrite the array without the series knowing.
    p.count = std::max(0, std::min(CantidadPuntos, capacidad_));
    return p;
}

TPunto TGSerie::LeerPunto(int i) const {
    if (!puntos_ || i < 0 || i >= CantidadPuntos || i >= capacidad_) return {};
    return puntos_[i];
}

void TGSerie::Assign(TObject* source) {
    auto* s = dynamic_cast<TGSerie*>(source);
    if (!s || s == this) return;
    Pen.Assign(s->Pen);
    PenMarca.Assign(s->PenMarca);
    BrushMarca.Assign(s->BrushMarca);
    LimpiarSerie();
    SetPuntos(s->puntos_, s->capacidad_);
    // Set after the two calls above because LimpiarSerie zeroes it. Both calls raise OnChange
    // while the count is still 0.
    CantidadPuntos = s->CantidadPuntos;
    Titulo = s->Titulo;
    CantidadPuntosDibujados = 0;
    assignCommon(*s);
}
