#pragma once
// The chart engine behind the curve charts and the XY plot: axes and scales (linear,
// logarithmic over whole decades, throttle-position warp), the layout of labels and
// titles, the grid pass, the series pass (plain canvas or anti-aliased through cairo),
// the hit test and the ball cursor.  What differs between the charts is a set of traits.

#include "components/ChartEnvelope.h"
#include "components/GBase.h"
#include "components/GSerie.h"

#include <cairo.h>

#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

struct DenseMapping;

struct ChartTraits {
    bool tpsScale = false;         // the throttle-position scale exists
    bool ownLabelFormat = true;    // labels use Format/Precision/Digits (else general, 5, 4)
    bool backBuffer = true;        // composed in BitmapGrafica, with lock and ball
    bool cairoOpacity = true;      // anti-aliased series take their Opacidad
    bool cairoPointMarks = true;   // anti-aliased series add a circle per marked point
    bool plotRules = false;        // XY plot: bits mode, right edge exclusive, marks in both forms
    // The y range spans the plot's whole height, so a value at an axis end is drawn on
    // that end's frame line (where a pointer there reads it and the ball shows it).
    bool yEndsOnFrame = false;
};

// Index 0..31 of the lowest set bit of a value cut toward zero to an int; 0 for 0.
double ChartBitFromValue(double value);

class TGGraficoBase : public TGBase {
    Q_OBJECT
public:
    ~TGGraficoBase() override;

    void Paint() override;
    void Imprimir(TCanvas* canvas, TRect rect, bool mono, double firstScale, double secondScale) override;
    void ImprimirGrilla(TCanvas* canvas, TRect rect, bool mono, double firstScale, double secondScale);
    void ImprimirGraficas(TCanvas* canvas, TRect rect, bool mono, double firstScale, double secondScale);

    void SetMargen(int index, int value);
    void SetEjeXDivisiones(int n);
    void SetEjeYDivisiones(int n);
    void SetEjes(int index, double v);
    void SetHabilitado(int index, bool on);
    using TGBase::SetColor;  // the control's own colour
    void SetColor(int index, TColor c);
    void SetFont(int index, const TFont* font);
    void SetTitulo(int index, const QString& text);
    void SetPenFondoGrilla(const TPen* pen);
    void SetBrushFondoGrilla(const TBrush* brush);
    void SetPenGrilla(const TPen* pen);
    void SetCairoAntiAlias(int mode);

    void CambioDeEstilo(TObject* sender);
    virtual void CambioEnSerie(TObject* sender);
    virtual void DibujarPuntosNuevos(TObject* sender);

    // Brings the block extents of the shown series up to their first `count` points, all
    // in one read: a caller that is about to show a very long series builds them a part
    // at a time between turns of its loop, instead of in one first paint.
    void PrepareExtents(int count);

    // Pixel (relative to the control) to value coordinates; false outside the plot.
    bool ObtenerPuntoClick(int X, int Y, TPunto* p) const;

    // Horizontal value to its offset from the left edge of a plot W pixels wide.
    double MapX(double x, double W) const;

    int SeriesCount() const { return int(series_.size()); }
    TGSerieBase* SerieBase(int i) const { return i >= 0 && i < SeriesCount() ? series_[size_t(i)] : nullptr; }

    int MargenIzquierdo = 15, MargenDerecho = 15, MargenSuperior = 15, MargenInferior = 15;
    int EjeXDivisiones = 10, EjeYDivisiones = 10;
    double EjeXOrigen = 0.0, EjeXFin = 10.0, EjeYOrigen = 0.0, EjeYFin = 10.0;
    double EjeXIniResaltado = 0.0, EjeXFinResaltado = 0.0;
    bool Resaltado = false;
    TColor ColorResaltado = 0x00FFFF;
    bool EjeXHabilitado = false, EjeYHabilitado = false, TituloHabilitado = false;
    bool EjeXTituloHabilitado = false, EjeYTituloHabilitado = false;
    bool EscalaLogaritmica = false, EscalaLogaritmicaTPS = false;
    int AltoRotulosX = 0, AnchoRotulosY = 0, EspacioRotulosIzquierda = 0, EspacioRotulosDerecha = 0;
    TPen PenFondoGrilla{clBlack, 2, psSolid};
    TBrush BrushFondoGrilla{clWhite, bsSolid};
    TPen PenGrilla{clGray, 1, psDot};
    TFont EjeXFont{QStringLiteral("Tahoma"), 8, clWhite};
    TFont EjeYFont{QStringLiteral("Tahoma"), 8, clWhite};
    TFont TituloFont{QStringLiteral("Tahoma"), 8, clYellow};
    QString Titulo, EjeXTitulo, EjeYTitulo;
    int MargenIzquierdoReal = 0, MargenDerechoReal = 0, MargenSuperiorReal = 0, MargenInferiorReal = 0;
    bool EnableCairoSmooth = true;
    cairo_antialias_t CairoAntiAlias = CAIRO_ANTIALIAS_DEFAULT;

protected:
    TGGraficoBase(const ChartTraits& traits, QWidget* parent);
    // Called by the constructors of the charts, in index order.
    void attachSeries(TGSerieBase* s);
    void assignChart(const TGGraficoBase& s);

    // Paint lock and ball cursor: only the buffered charts publish these.
    void Lock() { ++ContadorBloqueo; }
    void Unlock();
    void SetPenBall(const TPen* pen);
    void SetBrushBall(const TBrush* brush);
    void SetBallRadius(int r);
    void BallChanged(TObject* sender);
    void BallSetPosition(TPunto p);
    void BallRefreshPosition();
    void SetFormat(TFloatFormat f);
    void SetPrecision(int p);
    void SetDigits(int d);
    double GetTPSXFromX(double x) const;
    double GetXFromTPSX(double t) const;

    TBitmap BitmapGrafica;
    TBitmap BitmapBall;
    int ContadorBloqueo = 0;
    int BallRadius = 2;
    bool BallEnabled = false;
    TPen BallPen{clGreen, 1, psSolid};
    TBrush BallBrush{clBlack, bsSolid};
    TPunto BallPosition;
    int Digits = 4, Precision = 5;
    TFloatFormat Format = ffGeneral;

private:
    QString label(double v) const;
    QString labelX(double v) const;
    QString labelSerie(const TGSerieBase& s, double v) const;
    void drawSeriesCanvas(TCanvas* c, TRect rect, bool mono);
    void drawSeriesCairo(TCanvas* c, TRect rect, bool mono);
    void drawExtremeMarks(TCanvas* c, TRect rect, bool mono, TGSerieBase& s, bool bits);

    cairo_surface_t* markSprite(int r, int width, TColor color, double alpha);
    static void fillBoxes(cairo_surface_t* surface, const std::vector<ColumnEnvelope::Box>& boxes, TColor color,
                          double alpha);
    bool denseMapping(const TGSerieBase& s, TRect rect, double Ws, double Hs, int pw, int gw, double range, int n,
                      DenseMapping* d) const;
    // The points start .. n - 1 that may lie over a plot Ws wide: with x ascending, those
    // left and right of it are passed over.  [from, to).
    std::pair<int, int> candidates(const TGSerieBase& s, int start, int n, double Ws) const;
    void gatherShared(TRect rect);
    const SeriesPoints* gathered(const TGSerieBase& s) const;

    // The grid pass into the back buffer as last drawn, and all it was drawn from: a
    // repaint that changes none of it copies the picture instead of laying out and
    // drawing its texts anew.
    struct GridKey {
        std::vector<double> numbers;
        QStringList texts;
        bool operator==(const GridKey&) const = default;
    };
    bool gridKey(TRect rect, GridKey& key) const;
    void paintGrid(TRect rect);
    TBitmap gridImage_;
    GridKey gridDrawn_;
    std::vector<int> gridLayout_;  // the margins and label spaces the pass worked out

    ChartTraits traits_;
    std::vector<TGSerieBase*> series_;
    ColumnEnvelope envelope_;
    std::vector<std::pair<double, double>> marks_;
    struct MarkSprite {
        int r, width;
        TColor color;
        double alpha;
        cairo_antialias_t antialias;
        std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface;
    };
    std::vector<MarkSprite> markSprites_;
    // y values of the window gathered for the series pass, with the series they are of.
    struct Gathered {
        const TGSerieBase* series;
        std::vector<double> y;
        SeriesPoints points;
    };
    std::vector<Gathered> gathered_;
};
