#pragma once
// Data series of the charts.  TGSerieBase holds what both kinds share (how a series is
// drawn, its own vertical range, marks, labels, the drawing state the chart advances,
// and the two change events); TGSerie draws points from an array its caller owns,
// TGPlotXYData (GPlotXYData.h) owns its points.

#include "ui/FloatFormat.h"
#include "ui/Graphics.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

struct TPunto {
    double x = 0.0;
    double y = 0.0;
};

class BlockExtents;

// The points of a series as arrays that the series pass reads in bulk: x of point k is
// the double at x + k * xStride bytes; its y is the double at y + (r - first) * yStride
// bytes, times yScale, where r is k, or index[k] when there is an index.  Points
// before `first` and from `count` on are not there.
struct SeriesPoints {
    const char* x = nullptr;
    size_t xStride = 0;
    const char* y = nullptr;
    size_t yStride = 0;
    const int32_t* index = nullptr;
    double yScale = 1.0;
    int first = 0;
    int count = 0;
    // x never falls from one point to the next and is never NaN.
    bool xAscending = false;

    double X(int k) const { return *reinterpret_cast<const double*>(x + size_t(k) * xStride); }
    double Y(int k) const { return *reinterpret_cast<const double*>(y + offsetOf(k)) * yScale; }
    void Prefetch(int k) const
    {
        if (k < count) __builtin_prefetch(y + offsetOf(k));
    }

private:
    size_t offsetOf(int k) const { return size_t((index ? index[k] : k) - first) * yStride; }
};

class TGSerieBase : public TObject {
public:
    TGSerieBase() = default;
    TGSerieBase(const TGSerieBase&) = delete;
    TGSerieBase& operator=(const TGSerieBase&) = delete;

    // Point i, or (0, 0) for an index outside 0..CantidadPuntos - 1.
    virtual TPunto LeerPunto(int i) const = 0;
    // The points LeerPunto reads, as arrays; none (count 0) when they cannot be read so.
    virtual SeriesPoints BulkPoints() const = 0;
    // The extents of blocks of the points as they stand, for a series that keeps them.
    virtual const BlockExtents* Extents() const { return nullptr; }
    // Those extents and the points they are to be brought up to, for bringing them up
    // with those of other series in one read (BlockExtents::UpdateTogether); null when
    // the series keeps none.
    virtual BlockExtents* ExtentsToUpdate(SeriesPoints*) const { return nullptr; }
    virtual void LimpiarSerie();
    virtual bool BitsModeActive() const { return false; }

    void SetPen(const TPen* pen);
    void SetEjeY(int index, double v);
    void SetPuntoMarca(int index, int point);
    void SetMuestraMarca(int index, bool on);
    void SetPenMarca(const TPen* pen);
    void SetBrushMarca(const TBrush* brush);
    void SetHabilitacion(int index, bool on);
    void SetTitulo(const QString& titulo);
    void SetRadioMarca(int r);
    void SetOpacidad(double a);
    void SetFormat(TFloatFormat f);
    void SetPrecision(int p);
    void SetDigits(int d);

    TPen Pen{clBlack, 1, psSolid};
    int CantidadPuntos = 0;
    int CantidadPuntosDibujados = 0;
    double EjeYOrigen = 0.0;
    double EjeYFin = 10.0;
    bool EstabaAdentro = false;
    bool EstoyAdentro = false;
    bool MuestraMarcaMaximo = false;
    bool MuestraMarcaMinimo = false;
    int PuntoMarcaMaximo = 0;
    int PuntoMarcaMinimo = 0;
    TPen PenMarca{clBlack, 1, psSolid};
    TBrush BrushMarca{clWhite, bsSolid};
    bool HabilitaRotulo = false;
    bool RotuloADerecha = false;
    bool HabilitaTitulo = false;
    QString Titulo;
    bool Habilitada = false;
    int RadioMarca = 5;
    bool UnirPuntos = true;
    bool MarcarPuntos = false;
    double Opacidad = 1.0;
    TNotifyEvent OnChange;
    TNotifyEvent OnNewPoint;
    int Digits = 4;
    int Precision = 5;
    TFloatFormat Format = ffGeneral;

protected:
    void raiseChange() {
        if (OnChange) OnChange(this);
    }
    void raiseNewPoint() {
        if (OnNewPoint)
            OnNewPoint(this);
        else
            raiseChange();
    }
    void resetDrawing() {
        CantidadPuntosDibujados = 0;
        EstabaAdentro = false;
        EstoyAdentro = false;
    }
    // Whether a mark may name point p.
    virtual bool markPointAccepted(int p) const = 0;
    // Shared part of Assign; the events stay the target's own, so an assigned series
    // keeps reporting to the chart that owns it.
    void assignCommon(const TGSerieBase& s);
};

// A series over an array of points that its caller owns.  The caller hands in the
// array with its capacity; no write or read goes past it.
class TGSerie : public TGSerieBase {
public:
    TGSerie() = default;

    void SetPuntos(TPunto* puntos, int capacidad);
    template <size_t N>
    void SetPuntos(TPunto (&puntos)[N]) {
        SetPuntos(puntos, int(N));
    }
    // Writes p at index CantidadPuntos; ignored (no event) when the array is full.
    void AgregarPunto(TPunto p);
    TPunto LeerPunto(int i) const override;
    SeriesPoints BulkPoints() const override;
    // Copies the settings and shares the source's point array (not RadioMarca,
    // Opacidad and the label format).
    void Assign(TObject* source);

    TPunto* Puntos() const { return puntos_; }
    int Capacidad() const { return capacidad_; }

protected:
    bool markPointAccepted(int p) const override { return p >= 0 && p <= CantidadPuntos; }

private:
    TPunto* puntos_ = nullptr;
    int capacidad_ = 0;
};
