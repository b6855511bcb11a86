#include "components/GGraficoBase.h"

#include "components/BlockExtents.h"
#include "components/ChartEnvelope.h"
#include "components/TablaEscalaTPS.h"

#include <algorithm>
#include <cmath>

namespace {

// Walks v from the lower to the higher end in n equal steps.  A step that is not a
// positive finite number walks nothing, and the walk never runs past n + 1 values.
template <class F>
void walkRange(double a, double b, int n, F f) {
    if (n < 1) return;
    const double lo = std::min(a, b), hi = std::max(a, b);
    const double step = (hi - lo) / n;
    if (!(step > 0.0) || !std::isfinite(step) || !std::isfinite(lo)) return;
    double v = lo;
    for (int k = 0; v <= hi && k <= n + 1; ++k, v += step) f(v);
}

bool positiveFinite(double v) { return v > 0.0 && std::isfinite(v); }

void selectFont(TCanvas* c, const TFont& f, double scale, bool mono) {
    c->Font()->Assign(f);
    c->Font()->SetSize(TruncToInt(f.Size() * scale));
    if (mono) c->Font()->SetColor(clBlack);
}

void setPen(TCanvas* c, const TPen& p, int res, bool mono) {
    c->Pen()->SetColor(mono ? clBlack : p.Color());
    c->Pen()->SetStyle(p.Style());
    c->Pen()->SetWidth(int(int64_t(p.Width()) * res / 96));
}

constexpr TColor kBallPen = 0x0080FF;
constexpr TColor kBallBrush = 0x2FBBFF;
constexpr TColor kBallKey = 0x010101;

}  // namespace

double ChartBitFromValue(double value) {
    const int v = TruncToInt(value);
    if (v == 0) return 0.0;
    return double(__builtin_ctz(unsigned(v)));
}

TGGraficoBase::TGGraficoBase(const ChartTraits& traits, QWidget* parent) : TGBase(parent), traits_(traits) {
    SetBounds(0, 0, 400, 200);
    Font()->SetName(QStringLiteral("Tahoma"));
    Font()->SetSize(8);
    Font()->SetColor(clYellow);
    const TNotifyEvent estilo = [this](TObject* s) { CambioDeEstilo(s); };
    PenFondoGrilla.OnChange = estilo;
    BrushFondoGrilla.OnChange = estilo;
    PenGrilla.OnChange = estilo;
    EjeXFont.OnChange = estilo;
    EjeYFont.OnChange = estilo;
    TituloFont.OnChange = estilo;
    if (traits_.backBuffer) {
        BallPen.OnChange = [this](TObject* s) { BallChanged(s); };
        BallBrush.OnChange = [this](TObject* s) { BallChanged(s); };
        BallChanged(nullptr);
    }
}

TGGraficoBase::~TGGraficoBase() = default;

void TGGraficoBase::attachSeries(TGSerieBase* s) {
    s->OnChange = [this](TObject* sender) { CambioEnSerie(sender); };
    s->OnNewPoint = [this](TObject* sender) { DibujarPuntosNuevos(sender); };
    series_.push_back(s);
}

// ---- setters ---------------------------------------------------------------------

void TGGraficoBase::SetMargen(int index, int value) {
    switch (index) {
        case 0: MargenIzquierdo = value; break;
        case 1: MargenDerecho = value; break;
        case 2: MargenSuperior = value; break;
        case 3: MargenInferior = value; break;
        default: return;
    }
    Invalidate();
}

void TGGraficoBase::SetEjeXDivisiones(int n) {
    if (EscalaLogaritmica)
        EjeXDivisiones = n < 20 ? 10 : n < 30 ? 20 : n < 40 ? 30 : 40;
    else
        EjeXDivisiones = std::clamp(n, 1, 40);
    Invalidate();
}

void TGGraficoBase::SetEjeYDivisiones(int n) {
    EjeYDivisiones = std::clamp(n, 1, 20);
    Invalidate();
}

void TGGraficoBase::SetEjes(int index, double v) {
    switch (index) {
        case 0: if (v != EjeXFin) EjeXOrigen = v; break;
        case 1: if (v != EjeXOrigen) EjeXFin = v; break;
        case 2: if (v != EjeYFin) EjeYOrigen = v; break;
        case 3: if (v != EjeYOrigen) EjeYFin = v; break;
        case 4: EjeXIniResaltado = v; break;
        case 5: EjeXFinResaltado = v; break;
        default: return;
    }
    Invalidate();
}

void TGGraficoBase::SetHabilitado(int index, bool on) {
    switch (index) {
        case 0: EjeXHabilitado = on; break;
        case 1: EjeYHabilitado = on; break;
        case 2: EjeXTituloHabilitado = on; break;
        case 3: EjeYTituloHabilitado = on; break;
        case 4: TituloHabilitado = on; break;
        case 5: Resaltado = on; break;
        case 7: EnableCairoSmooth = on; break;
        case 6:
            EscalaLogaritmica = on;
            EscalaLogaritmicaTPS = false;
            SetEjeXDivisiones(EjeXDivisiones);
            return;
        case 9:
            if (!traits_.tpsScale) return;
            EscalaLogaritmicaTPS = on;
            EscalaLogaritmica = false;
            SetEjeXDivisiones(EjeXDivisiones);
            return;
        case 8:
            if (!traits_.backBuffer || on == BallEnabled) return;
            BallEnabled = on;
            BallChanged(nullptr);
            break;
        default: return;
    }
    Invalidate();
}

void TGGraficoBase::SetColor(int index, TColor c) {
    if (index != 0 || c == ColorResaltado) return;
    ColorResaltado = c;
    Invalidate();
}

void TGGraficoBase::SetFont(int index, const TFont* font) {
    if (!font) return;
    switch (index) {
        case 0: EjeXFont.Assign(*font); break;
        case 1: EjeYFont.Assign(*font); break;
        case 2: TituloFont.Assign(*font); break;
        default: break;
    }
}

void TGGraficoBase::SetTitulo(int index, const QString& text) {
    switch (index) {
        case 0: Titulo = text; break;
        case 1: EjeXTitulo = text; break;
        case 2: EjeYTitulo = text; break;
        default: return;
    }
    Invalidate();
}

void TGGraficoBase::SetPenFondoGrilla(const TPen* pen) {
    if (pen) PenFondoGrilla.Assign(*pen);
}
void TGGraficoBase::SetBrushFondoGrilla(const TBrush* brush) {
    if (brush) BrushFondoGrilla.Assign(*brush);
}
void TGGraficoBase::SetPenGrilla(const TPen* pen) {
    if (pen) PenGrilla.Assign(*pen);
}

void TGGraficoBase::SetCairoAntiAlias(int mode) {
    // cairo's fast, good and best modes (4..6) are honoured like the first four.
    if (mode < CAIRO_ANTIALIAS_DEFAULT || mode > CAIRO_ANTIALIAS_BEST) return;
    CairoAntiAlias = cairo_antialias_t(mode);
    Invalidate();
}

void TGGraficoBase::SetFormat(TFloatFormat f) {
    Format = f;
    Invalidate();
}
void TGGraficoBase::SetPrecision(int p) {
    Precision = p;
    Invalidate();
}
void TGGraficoBase::SetDigits(int d) {
    Digits = d;
    Invalidate();
}

void TGGraficoBase::CambioDeEstilo(TObject*) { Invalidate(); }

void TGGraficoBase::CambioEnSerie(TObject*) {
    if (traits_.plotRules && ContadorBloqueo != 0) return;
    Invalidate();
}

void TGGraficoBase::DibujarPuntosNuevos(TObject*) {
    const TRect r = Rect(0, 0, Width(), Height());
    if (!traits_.backBuffer) {
        ImprimirGraficas(Canvas(), r, false, 1.0, 1.0);
        return;
    }
    if (traits_.plotRules && ContadorBloqueo != 0) return;
    ImprimirGraficas(BitmapGrafica.Canvas(), r, false, 1.0, 1.0);
}

void TGGraficoBase::Unlock() {
    if (ContadorBloqueo <= 0) {
        ContadorBloqueo = 0;
        return;
    }
    if (--ContadorBloqueo == 0) Invalidate();
}

// ---- scales and hit test ---------------------------------------------------------

double TGGraficoBase::GetTPSXFromX(double x) const {
    const double x0 = EjeXOrigen, x1 = EjeXFin;
    if (x < x0) return x0;
    if (x > x1) return x1;
    return x0 + (x1 - x0) * tpsTableForward((x - x0) * 1000.0 / (x1 - x0)) * 0.001;
}

double TGGraficoBase::GetXFromTPSX(double t) const {
    const double x0 = EjeXOrigen, x1 = EjeXFin;
    if (t < x0) return x0;
    if (t > x1) return x1;
    return x0 + (x1 - x0) * tpsTableInverse((t - x0) * 1000.0 / (x1 - x0)) * 0.001;
}

double TGGraficoBase::MapX(double x, double W) const {
    const double x0 = EjeXOrigen, x1 = EjeXFin;
    if (EscalaLogaritmica) {
        const int D = EjeXDivisiones / 10;
        if (!(x - x0 > 0.0) || D < 1) return -1.0;
        return std::log10(std::pow(10.0, D) * (x - x0) / (x1 - x0)) / D * W;
    }
    if (EscalaLogaritmicaTPS) return (GetTPSXFromX(x) - x0) * W / (x1 - x0);
    return (x - x0) * W / (x1 - x0);
}

bool TGGraficoBase::ObtenerPuntoClick(int X, int Y, TPunto* p) const {
    const int L = MargenIzquierdoReal, R = MargenDerechoReal, T = MargenSuperiorReal, B = MargenInferiorReal;
    if (X < L || X > Width() - R || Y < T || Y > Height() - B) return false;
    const int W = Width() - L - R, H = Height() - T - B;
    if (W <= 0 || H <= 0 || !p) return false;
    const double Xp = X - L;
    const int Yp = TruncToInt(H - (Y - T));
    const double x0 = EjeXOrigen, x1 = EjeXFin;
    double x;
    if (EscalaLogaritmicaTPS) {
        x = GetXFromTPSX(Xp * (x1 - x0) / W + x0);
    } else if (EscalaLogaritmica) {
        const double dec = std::pow(10.0, EjeXDivisiones / 10);
        x = x0 + (x1 - x0) * std::pow(dec, Xp / W) / dec;
    } else {
        x = Xp * (x1 - x0) / W + x0;
    }
    p->x = x;
    p->y = Yp * (EjeYFin - EjeYOrigen) / H + EjeYOrigen;
    return true;
}

// ---- labels ----------------------------------------------------------------------

QString TGGraficoBase::label(double v) const {
    if (!traits_.ownLabelFormat) return FloatToStrF(v, ffGeneral, 5, 4);
    return FloatToStrF(v, Format, Precision, Digits);
}

// The horizontal labels carry the digits their division needs, so a narrow window far
// from zero still labels every division apart (12400.1, not 12400 each time).
QString TGGraficoBase::labelX(double v) const {
    const TFloatFormat format = traits_.ownLabelFormat ? Format : ffGeneral;
    int precision = traits_.ownLabelFormat ? Precision : 5;
    const int digits = traits_.ownLabelFormat ? Digits : 4;
    if (format == ffGeneral) {
        const double step = std::fabs(EjeXFin - EjeXOrigen) / std::max(EjeXDivisiones, 1);
        const double top = std::max(std::fabs(EjeXOrigen), std::fabs(EjeXFin));
        if (positiveFinite(step) && top >= 1.0 && std::isfinite(top)) {
            const int whole = int(std::floor(std::log10(top))) + 1;
            const int decimals = std::max(0, int(std::ceil(-std::log10(step) - 1e-9)));
            precision = std::max(precision, std::min(whole + decimals, 15));
        }
    }
    return FloatToStrF(v, format, precision, digits);
}

QString TGGraficoBase::labelSerie(const TGSerieBase& s, double v) const {
    if (!traits_.ownLabelFormat) return FloatToStrF(v, ffGeneral, 5, 4);
    return FloatToStrF(v, s.Format, s.Precision, s.Digits);
}

// ---- painting --------------------------------------------------------------------

void TGGraficoBase::Paint() {
    const TRect r = Rect(0, 0, Width(), Height());
    if (!traits_.backBuffer) {
        Canvas()->Lock();
        ImprimirGrilla(Canvas(), r, false, 1.0, 1.0);
        ImprimirGraficas(Canvas(), r, false, 1.0, 1.0);
        Canvas()->Unlock();
        return;
    }
    if (ContadorBloqueo > 0) return;
    if (BitmapGrafica.Width() != r.Width() || BitmapGrafica.Height() != r.Height())
        BitmapGrafica.SetSize(r.Width(), r.Height());
    paintGrid(r);
    ImprimirGraficas(BitmapGrafica.Canvas(), r, false, 1.0, 1.0);
    if (BallEnabled) {
        BallRefreshPosition();
    } else {
        Canvas()->Lock();
        Canvas()->CopyRect(r, *BitmapGrafica.Canvas(), r);
        Canvas()->Unlock();
    }
}

bool TGGraficoBase::gridKey(TRect rect, GridKey& key) const {
    // A see-through control shows what lay beneath, and the throttle scale reads a table
    // of its own: those are drawn every time.
    if (Transparent || EscalaLogaritmicaTPS) return false;
    TCanvas* c = const_cast<TBitmap&>(BitmapGrafica).Canvas();
    key.numbers = {double(rect.Left), double(rect.Top), double(rect.Width()), double(rect.Height()),
                   double(c->Font()->PixelsPerInch()), double(BorderColor), double(BorderEnabled),
                   double(BorderWidth), double(CornerWidth), double(Color()), double(MargenIzquierdo),
                   double(MargenDerecho), double(MargenSuperior), double(MargenInferior), double(EjeXDivisiones),
                   double(EjeYDivisiones), EjeXOrigen, EjeXFin, EjeYOrigen, EjeYFin, double(EjeXHabilitado),
                   double(EjeYHabilitado), double(TituloHabilitado), double(EjeXTituloHabilitado),
                   double(EjeYTituloHabilitado), double(EscalaLogaritmica), double(Resaltado), EjeXIniResaltado,
                   EjeXFinResaltado, double(ColorResaltado), double(Format), double(Precision), double(Digits)};
    key.texts = {Titulo, EjeXTitulo, EjeYTitulo};
    auto pen = [&](const TPen& p) { key.numbers.insert(key.numbers.end(), {double(p.Color()), double(p.Width()), double(p.Style())}); };
    auto font = [&](const TFont& f) {
        key.numbers.insert(key.numbers.end(), {double(f.Size()), double(f.Color()), double(f.Style())});
        key.texts.push_back(f.Name());
    };
    pen(PenFondoGrilla);
    pen(PenGrilla);
    key.numbers.insert(key.numbers.end(), {double(BrushFondoGrilla.Color()), double(BrushFondoGrilla.Style())});
    font(EjeXFont);
    font(EjeYFont);
    font(TituloFont);
    for (const TGSerieBase* s : series_) {
        key.numbers.insert(key.numbers.end(),
                           {double(s->Habilitada), double(s->HabilitaRotulo), double(s->RotuloADerecha),
                            double(s->HabilitaTitulo), double(s->Pen.Color()), s->EjeYOrigen, s->EjeYFin,
                            double(s->Format), double(s->Precision), double(s->Digits)});
        key.texts.push_back(s->Titulo);
    }
    return true;
}

void TGGraficoBase::paintGrid(TRect r) {
    TCanvas* c = BitmapGrafica.Canvas();
    GridKey key;
    const bool kept = gridKey(r, key);
    if (kept && key == gridDrawn_ && gridImage_.Width() == r.Width() && gridImage_.Height() == r.Height() &&
        gridLayout_.size() == 8) {
        c->CopyRect(r, *gridImage_.Canvas(), r);
        Resolucion = c->Font()->PixelsPerInch();
        AltoRotulosX = gridLayout_[0], AnchoRotulosY = gridLayout_[1];
        EspacioRotulosIzquierda = gridLayout_[2], EspacioRotulosDerecha = gridLayout_[3];
        MargenIzquierdoReal = gridLayout_[4], MargenDerechoReal = gridLayout_[5];
        MargenSuperiorReal = gridLayout_[6], MargenInferiorReal = gridLayout_[7];
        for (TGSerieBase* s : series_) s->CantidadPuntosDibujados = 0;
        return;
    }
    ImprimirGrilla(c, r, false, 1.0, 1.0);
    gridDrawn_ = {};
    if (!kept) return;
    if (gridImage_.Width() != r.Width() || gridImage_.Height() != r.Height()) gridImage_.SetSize(r.Width(), r.Height());
    gridImage_.Canvas()->CopyRect(r, *c, r);
    gridDrawn_ = std::move(key);
    gridLayout_ = {AltoRotulosX,        AnchoRotulosY,     EspacioRotulosIzquierda, EspacioRotulosDerecha,
                   MargenIzquierdoReal, MargenDerechoReal, MargenSuperiorReal,      MargenInferiorReal};
}

void TGGraficoBase::Imprimir(TCanvas* canvas, TRect rect, bool mono, double firstScale, double secondScale) {
    ImprimirGrilla(canvas, rect, mono, firstScale, secondScale);
    ImprimirGraficas(canvas, rect, mono, firstScale, secondScale);
}

void TGGraficoBase::ImprimirGrilla(TCanvas* c, TRect rect, bool mono, double s1, double s2) {
    TGBase::Imprimir(c, rect, mono, s1, s2);
    const int Res = Resolucion;
    const int RW = rect.Width(), RH = rect.Height();
    int L = Pixels(MargenIzquierdo), R = Pixels(MargenDerecho), T = Pixels(MargenSuperior), B = Pixels(MargenInferior);
    CanvasToolsSaver saved(c);
    const double x0 = EjeXOrigen, x1 = EjeXFin, y0 = EjeYOrigen, y1 = EjeYFin;
    const int NX = EjeXDivisiones, NY = EjeYDivisiones;
    const int D = NX / 10;

    // Measuring.
    AltoRotulosX = 0;
    if (EjeXHabilitado) {
        selectFont(c, EjeXFont, s1, mono);
        walkRange(x0, x1, NX, [&](double v) { AltoRotulosX = std::max(AltoRotulosX, c->TextHeight(labelX(v))); });
    }
    B += AltoRotulosX;
    AnchoRotulosY = 0;
    EspacioRotulosIzquierda = 0;
    EspacioRotulosDerecha = 0;
    int h = 0;
    if (EjeYHabilitado) {
        selectFont(c, EjeYFont, s1, mono);
        h = std::max(c->TextHeight(label(y0)), c->TextHeight(label(y1)));
        walkRange(y0, y1, NY, [&](double v) { AnchoRotulosY = std::max(AnchoRotulosY, c->TextWidth(label(v))); });
    }
    T += h;
    h = 0;
    if (EjeYTituloHabilitado) {
        selectFont(c, EjeYFont, s1, mono);
        h = c->TextHeight(EjeYTitulo);
    }
    EspacioRotulosIzquierda = AnchoRotulosY;
    EspacioRotulosDerecha = 0;
    const int gap = TruncToInt(c->Font()->PixelsPerInch() * (10.0 / 96.0));
    for (TGSerieBase* s : series_) {
        if (!s->Habilitada) continue;
        if (s->HabilitaRotulo) {
            int w = 0;
            walkRange(s->EjeYOrigen, s->EjeYFin, NY,
                      [&](double v) { w = std::max(w, c->TextWidth(labelSerie(*s, v))); });
            (s->RotuloADerecha ? EspacioRotulosDerecha : EspacioRotulosIzquierda) += gap + w;
        }
        if (s->HabilitaTitulo) h = std::max(h, c->TextHeight(s->Titulo));
    }
    if (EjeXTituloHabilitado) {
        selectFont(c, EjeXFont, s1, mono);
        B += c->TextHeight(EjeXTitulo) + MargenInferior / 2;
    }
    if (EjeYTituloHabilitado) {
        selectFont(c, EjeYFont, s1, mono);
        h = std::max(h, c->TextHeight(EjeYTitulo));
    }
    if (TituloHabilitado) {
        selectFont(c, TituloFont, s1, mono);
        h = std::max(h, c->TextHeight(Titulo));
    }
    L += EspacioRotulosIzquierda;
    R += EspacioRotulosDerecha;
    // The last x label is centred on the right end: room for its half.
    if (EjeXHabilitado && !EscalaLogaritmica) {
        selectFont(c, EjeXFont, s1, mono);
        R = std::max(R, c->TextWidth(labelX(x1)) / 2 + 1);
    }
    T += h;

    // Titles.
    c->Brush()->SetStyle(bsClear);
    if (EjeXTituloHabilitado) {
        selectFont(c, EjeXFont, s1, mono);
        const QSize e = c->TextExtent(EjeXTitulo);
        c->TextOut(rect.Left + (RW - L - R) / 2 + L - e.width() / 2, rect.Top + RH - MargenInferior - e.height(),
                   EjeXTitulo);
    }
    selectFont(c, EjeYFont, s1, mono);
    int xl = MargenIzquierdo / 2, xr = MargenDerecho;
    if (EjeYTituloHabilitado) {
        const QSize e = c->TextExtent(EjeYTitulo);
        c->TextOut(rect.Left + xl, rect.Top + T - (7 * e.height()) / 4, EjeYTitulo);
        xl += gap + e.width();
    }
    for (TGSerieBase* s : series_) {
        if (!s->Habilitada || !s->HabilitaTitulo) continue;
        c->Font()->SetColor(mono ? clBlack : s->Pen.Color());
        const QSize e = c->TextExtent(s->Titulo);
        const int y = rect.Top + T - (7 * e.height()) / 4;
        if (s->RotuloADerecha) {
            c->TextOut(rect.Left + RW - xr - e.width(), y, s->Titulo);
            xr += gap + e.width();
        } else {
            c->TextOut(rect.Left + xl, y, s->Titulo);
            xl += gap + e.width();
        }
    }
    if (TituloHabilitado) {
        selectFont(c, TituloFont, s1, mono);
        const QSize e = c->TextExtent(Titulo);
        c->TextOut(rect.Left + (RW - L - R) / 2 + L - e.width() / 2, rect.Top + 2, Titulo);
    }

    // Horizontal labels.
    const int W = RW - L - R;
    if (EjeXHabilitado) {
        selectFont(c, EjeXFont, s1, mono);
        c->Brush()->SetStyle(bsClear);
        const int ly = rect.Top + RH - B + MargenInferior / 2;
        auto draw = [&](double pos, const QString& text, int w) {
            c->TextOut(TruncToInt(rect.Left + pos - w / 2), ly, text);
        };
        if (EscalaLogaritmicaTPS) {
            double last = 0.0;
            const int wEnd = c->TextWidth(labelX(x1));
            const int limit = W - wEnd / 2 - 1;
            for (int i = 0; i <= NX; ++i) {
                const double pos = W * tpsTableForward(i * 1000.0 / NX) * 0.001 + L;
                const QString text = labelX((x1 - x0) / NX * i + x0);
                const int w = c->TextWidth(text);
                if (i == 0 || i == NX || (pos - w / 2 > last && w / 2 + pos < limit)) {
                    draw(pos, text, w);
                    last = w / 2 + pos + 1;
                }
            }
        } else if (EscalaLogaritmica && D >= 1) {
            double delta = 1.0 / std::pow(10.0, D);
            double frac = delta;
            const double decades = std::pow(10.0, D);
            double i = 0;
            auto advance = [&] {
                i += 1;
                frac += delta;
            };
            while (NX - NX / 10 + 1 > i) {
                const QString text = labelX((x1 - x0) * frac + x0);
                draw(W * std::log10(decades * frac) * 10 / NX + L, text, c->TextWidth(text));
                if (NX > 30) {
                    if ((3 < i && i < 8) || (12 < i && i < 17) || (21 < i && i < 26) || (30 < i && i < 35)) {
                        advance();
                        advance();
                        advance();
                    } else if ((0 < i && i < 8) || (9 < i && i < 17) || (18 < i && i < 26) || (27 < i && i < 35)) {
                        advance();
                    }
                } else if (NX > 20) {
                    if ((2 < i && i < 8) || (11 < i && i < 17) || (20 < i && i < 26)) advance();
                } else if (NX > 10) {
                    if ((2 < i && i < 8) || (11 < i && i < 17)) advance();
                }
                if (i == 9 || i == 18 || i == 27) delta *= 10;
                advance();
            }
        } else if (!EscalaLogaritmica) {
            const double step = double(W) / NX;
            if (positiveFinite(step)) {
                // Every (extra + 1)-th division and always the last, so both ends of the
                // axis read; a label that would run into the last one is left out.
                const QString endText = labelX(x1);
                const int endW = c->TextWidth(endText);
                const double endPos = L + step * NX;
                double pos = L;
                int i = 0;
                const int extra = (NX > 30) + (NX > 20) + (NX > 10);
                while (i < NX) {
                    const QString text = labelX((x1 - x0) / NX * i + x0);
                    const int w = c->TextWidth(text);
                    if (i == 0 || pos + w / 2 + gap / 2 < endPos - endW / 2)
                        draw(pos, text, w);
                    for (int k = 0; k <= extra; ++k) {
                        pos += step;
                        ++i;
                    }
                }
                draw(endPos, endText, endW);
            }
        }
    }

    // Vertical labels.
    selectFont(c, EjeYFont, s1, mono);
    c->Brush()->SetStyle(bsClear);
    const int H = RH - T - B;
    const double ystep = double(H) / NY;
    xl = MargenIzquierdo / 2;
    xr = MargenDerecho;
    auto walkY = [&](double a, double b, auto&& text, auto&& place) {
        int widest = 0;
        if (!positiveFinite(ystep)) return widest;
        double ypos = T;
        for (int k = NY; RH - B + 1 >= ypos && k >= -1; --k, ypos += ystep) {
            const QString t = text((b - a) / NY * k + a);
            const QSize e = c->TextExtent(t);
            place(t, e, TruncToInt(rect.Top + ypos - e.height() / 2));
            widest = std::max(widest, e.width());
        }
        return widest;
    };
    if (EjeYHabilitado) {
        xl += walkY(
            y0, y1, [&](double v) { return label(v); },
            [&](const QString& t, QSize, int y) { c->TextOut(rect.Left + xl, y, t); });
    }
    for (TGSerieBase* s : series_) {
        if (!s->Habilitada || !s->HabilitaRotulo) continue;
        const double range = s->EjeYFin - s->EjeYOrigen;
        if (range == 0 || !std::isfinite(range)) continue;  // no scale to label
        c->Font()->SetColor(mono ? clBlack : s->Pen.Color());
        auto text = [&](double v) { return labelSerie(*s, v); };
        if (s->RotuloADerecha) {
            xr += gap + walkY(s->EjeYOrigen, s->EjeYFin, text, [&](const QString& t, QSize e, int y) {
                      c->TextOut(rect.Left + RW - xr - e.width(), y, t);
                  });
        } else {
            xl += gap + walkY(s->EjeYOrigen, s->EjeYFin, text,
                              [&](const QString& t, QSize, int y) { c->TextOut(rect.Left + xl, y, t); });
        }
    }

    // Plot area, band and grid.
    c->Brush()->Assign(BrushFondoGrilla);
    setPen(c, PenFondoGrilla, Res, false);
    c->Rectangle(rect.Left + L, rect.Top + T, rect.Left + RW - R, rect.Top + RH - B);
    const int pw = PenFondoGrilla.Width();
    L += pw / 2;
    R += pw / 2;
    T += pw / 2;
    B += pw / 2;
    MargenIzquierdoReal = L;
    MargenDerechoReal = R;
    MargenSuperiorReal = T;
    MargenInferiorReal = B;
    const int Wg = RW - L - R;
    if (Resaltado) {
        auto offset = [&](double v) {
            double o = EscalaLogaritmicaTPS ? (GetTPSXFromX(v) - x0) * Wg / (x1 - x0) : (v - x0) * Wg / (x1 - x0);
            if (o < 0) o = 0;
            if (o > Wg) o = Wg - 1;
            return o;
        };
        const double a = offset(EjeXIniResaltado), b = offset(EjeXFinResaltado);
        if (a != b) {
            c->Brush()->SetColor(mono ? clBlack : ColorResaltado);
            c->Brush()->SetStyle(mono ? bsClear : bsSolid);
            c->FillRect(Rect(TruncToInt(rect.Left + a + L), rect.Top + T + pw / 2 - 1, TruncToInt(rect.Left + b + L),
                             rect.Top + RH - B - pw / 2));
            c->Brush()->SetStyle(bsClear);
            c->Rectangle(rect.Left + L, rect.Top + T, rect.Left + RW - R, rect.Top + RH - B);
        }
    }
    c->Brush()->Assign(BrushFondoGrilla);
    setPen(c, PenGrilla, Res, mono);
    c->Pen()->SetStyle(psSolid);
    if (mono) c->Brush()->SetStyle(bsClear);
    auto vline = [&](double pos) {
        const int x = TruncToInt(pos) + rect.Left;
        c->MoveTo(x, rect.Top + T);
        c->LineTo(x, rect.Top + RH - B - 1);
    };
    if (NX >= 1) {
        if (EscalaLogaritmicaTPS) {
            for (int i = 1; i < NX; ++i) vline(Wg * tpsTableForward(i * 1000.0 / NX) * 0.001 + L);
        } else if (EscalaLogaritmica) {
            if (D >= 1) {
                double delta = 1.0 / std::pow(10.0, D);
                double frac = 2 * delta;
                const double decades = std::pow(10.0, D);
                for (int i = 1; NX - NX / 10 + 1 > i; ++i) {
                    vline(Wg * std::log10(decades * frac) * 10 / NX + L);
                    if (i == 9 || i == 18 || i == 27) delta *= 10;
                    frac += delta;
                }
            }
        } else {
            const double step = double(Wg) / NX;
            if (positiveFinite(step)) {
                double pos = L + step;
                for (int k = 0; RW - R - 1 > pos && k < NX + 2; ++k, pos += step) vline(pos);
            }
        }
    }
    if (NY >= 1) {
        const int Hg = RH - T - B;
        const double step = double(Hg) / NY;
        if (positiveFinite(step)) {
            double pos = T + step;
            for (int k = 0; RH - B - 1 > pos && k < NY + 2; ++k, pos += step) {
                const int y = TruncToInt(pos) + rect.Top;
                c->MoveTo(rect.Left + L, y);
                c->LineTo(rect.Left + RW - R - 1, y);
            }
        }
    }
    for (TGSerieBase* s : series_) s->CantidadPuntosDibujados = 0;
}

// ---- series pass -----------------------------------------------------------------

namespace {
// Where a point of a series lands, in the notation of the series pass.
struct SeriesGeometry {
    double Ws, Hs;
    int pw, gw, r;
    double left, top;  // rect.Left + L + pw / 2, rect.Top + T + 1
    double lo, hi;     // clamp of the curve's vertical offset
};
}  // namespace

void TGGraficoBase::ImprimirGraficas(TCanvas* c, TRect rect, bool mono, double, double) {
    if (EnableCairoSmooth)
        drawSeriesCairo(c, rect, mono);
    else
        drawSeriesCanvas(c, rect, mono);
}

namespace {
struct PointPx {
    double xo, yo, X, Y;
    bool finite;
};
}  // namespace

#define VK_SERIES_SETUP(s)                                                                                    \
    const int pw = (s).Pen.Width();                                                                           \
    const int gw = PenFondoGrilla.Width();                                                                    \
    const bool onFrame = traits_.yEndsOnFrame;                                                                \
    const double Ws = RW - L - R - pw;                                                                        \
    const double Hs = RH - T - B - (onFrame ? 0 : pw);                                                        \
    const int r = TruncToInt(Res * (s).RadioMarca * (1.0 / 96.0));                                            \
    const double range = (s).EjeYFin - (s).EjeYOrigen;                                                        \
    auto place = [&](double xo, double yo, bool clamp) {                                                      \
        PointPx q;                                                                                            \
        q.xo = xo;                                                                                            \
        q.yo = yo;                                                                                            \
        if (clamp) {                                                                                          \
            const double lo = onFrame ? 0 : (pw + gw + 1) / 2, hi = onFrame ? Hs : Hs - (pw + gw) / 2 + 2;    \
            if (q.yo < lo)                                                                                    \
                q.yo = lo;                                                                                    \
            else if (q.yo > hi)                                                                               \
                q.yo = hi;                                                                                    \
        }                                                                                                     \
        q.finite = std::isfinite(q.xo) && std::isfinite(q.yo);                                                \
        q.X = rect.Left + q.xo + L + pw / 2;                                                                  \
        q.Y = rect.Top + Hs - q.yo + T + (onFrame ? 0 : 1);                                                   \
        return q;                                                                                             \
    };                                                                                                        \
    auto at = [&](TPunto p, bool clamp) { return place(MapX(p.x, Ws), (p.y - (s).EjeYOrigen) * Hs / range, clamp); }; \
    const bool drawable = (s).Habilitada && Ws > 0 && Hs > 0 && range != 0 && std::isfinite(range);          \
    const bool toDraw = drawable && (s).CantidadPuntos != 0 && (s).CantidadPuntos != (s).CantidadPuntosDibujados;

void TGGraficoBase::drawExtremeMarks(TCanvas* c, TRect rect, bool mono, TGSerieBase& s, bool bits) {
    const int Res = Resolucion;
    const int RW = rect.Width(), RH = rect.Height();
    const int L = MargenIzquierdoReal, R = MargenDerechoReal, T = MargenSuperiorReal, B = MargenInferiorReal;
    VK_SERIES_SETUP(s)
    (void)toDraw;
    if (!drawable) return;
    auto mark = [&](bool show, int index) {
        if (!show || index < 0 || index >= s.CantidadPuntos) return;
        TPunto p = s.LeerPunto(index);
        if (bits) p.y = ChartBitFromValue(p.y);
        const PointPx q = at(p, false);
        if (!q.finite) return;
        if (traits_.plotRules) {
            if (q.xo < r || q.xo > Ws - r || q.yo < r || q.yo > Hs - r) return;
        } else if (q.xo < -r || q.xo > Ws + r || q.yo < -r || q.yo > Hs + r) {
            return;
        }
        c->Brush()->Assign(s.BrushMarca);
        setPen(c, s.PenMarca, Res, mono);
        if (mono) {
            c->Brush()->SetColor(clWhite);
            c->Brush()->SetStyle(bsSolid);
        }
        c->Ellipse(TruncToInt(rect.Left + q.xo + L - r + 1), TruncToInt(rect.Top + Hs - q.yo + T - r + 1),
                   TruncToInt(rect.Left + q.xo + L + r + 1), TruncToInt(rect.Top + Hs - q.yo + T + r + 1));
    };
    mark(s.MuestraMarcaMaximo, s.PuntoMarcaMaximo);
    mark(s.MuestraMarcaMinimo, s.PuntoMarcaMinimo);
}

// A dense series on a linear horizontal scale, mapped with products instead of a
// division per point.  A point within a hair of the right edge is mapped with the
// division, so inside and outside fall exactly as they do point by point.
struct DenseMapping {
    SeriesPoints pts;
    const TGSerieBase* series;
    // The series' block extents, taken once per pass when a column first needs them.
    mutable const BlockExtents* extents;
    mutable bool extentsTaken;
    const BlockExtents* Extents() const {
        if (!extentsTaken) extents = series->Extents(), extentsTaken = true;
        return extents;
    }
    double x0, x1, W, sx;
    double y0, sy, clampLo, clampHi;
    double left, top;  // X = left + xo, Y = top - yo
    double half;       // half the pen's width
    bool rightExclusive;
    bool crossEdges;  // segments to points past an edge are drawn up to it
    // Pixel columns whose neighbours both lie well inside the plot.
    double innerFrom, innerTo;
};

namespace {
// The part over the plot (0 <= xo <= W) of a segment from offset axo to bxo that
// reaches past an edge, as the fractions t0 < t1 of the way along it where that part
// starts and ends; false when none of it lies over the plot or no end lies past one (a
// point on an edge that counts as outside has no segment drawn to it).
inline bool overPlot(double axo, double bxo, double W, double& t0, double& t1) {
    if (axo >= 0 && axo <= W && bxo >= 0 && bxo <= W) return false;
    const double dx = bxo - axo;
    if (!(dx != 0) || !std::isfinite(dx)) return false;
    const double ta = -axo / dx, tb = (W - axo) / dx;
    t0 = std::max(0.0, std::min(ta, tb));
    t1 = std::min(1.0, std::max(ta, tb));
    return t0 < t1;
}

// Maps one point of a dense series; false when it lies outside.  A comparison with NaN
// fails, and an infinite y is clamped.
inline double denseX(const DenseMapping& d, double x, double edge) {
    const double xo = (x - d.x0) * d.sx;
    return std::fabs(xo - d.W) <= edge ? (x - d.x0) * d.W / (d.x1 - d.x0) : xo;
}

inline bool mapDense(const DenseMapping& d, double x, double y, double edge, double& xo, double& yo) {
    xo = denseX(d, x, edge);
    yo = (y - d.y0) * d.sy;
    if (yo < d.clampLo)
        yo = d.clampLo;
    else if (yo > d.clampHi)
        yo = d.clampHi;
    return xo >= 0 && (d.rightExclusive ? xo < d.W : xo <= d.W) && yo == yo;
}

inline double denseY(const DenseMapping& d, double y) {
    double yo = (y - d.y0) * d.sy;
    if (yo < d.clampLo)
        yo = d.clampLo;
    else if (yo > d.clampHi)
        yo = d.clampHi;
    return d.top - yo;
}

// A pixel column holding more points than this after its first is drawn as their
// vertical extent; from kExtentRun on, the extent is taken from the series' block extents
// rather than read point by point: blocks of the first level then reach no further
// than the columns either side.  Up to kExactRun, the joins that may stand out past the
// extent are found exactly, by reading the blocks that can hold one (series of one
// container have their points gathered at these densities, so the reads are cheap);
// from there on, only those at the column's highest and lowest points are drawn.
constexpr int kColumnRun = 3;
constexpr int kExtentRun = 16;
constexpr int kExactRun = 64;
constexpr int kGatherAhead = 12;
static_assert(kExtentRun >= 1 << BlockExtents::kFirstShift);
// How far past its point a mitred join can reach, in half widths of the pen: cairo's
// default miter limit, past which it bevels.  Two segments steeper than kMiterSlope
// (in pixels) that meet where the line turns back meet too sharply for a miter.
constexpr double kMiterReach = 10;
constexpr double kMiterSlope = 10;

// The points after j that lie in j's pixel column of a series with x ascending, all
// inside, as one run: they end at `end` (exclusive), their Y extent is lo .. hi.
struct ColumnRun {
    int end;
    double lo, hi;
    double lastY;  // Y of the run's last point
    int length;    // its points after the first; kept for the next column, which is
                   // most often about as long
    // Past kExactRun: the points of the lowest and highest y, their Y, and the y of the
    // points either side of each, for their joins; extreme[0] is -1 otherwise.
    int extreme[2];
    double extremeY[2];
    double around[2][2];
};

// The run after j, whose pixel is (X, Y), in its column; false when the column is short,
// near the plot's edges or holds a NaN.  A short run is read point by point, and each
// point where it turns back is handed to turn(before, at, after) as pixels, the points
// before and after it included.  A long run takes the whole blocks of the series'
// extents that hold it: with `exact`, only those inside the run, the points either
// side read one by one; otherwise all that hold a point of it, which may reach a few
// points into the neighbouring columns but no further, and the turns are read only in
// the first-level blocks that come close enough to the run's ends for a join's miter to
// stand out past them (a block of one value holds no turn).
template <class Turn>
bool columnExtent(const DenseMapping& d, int j, int to, double X, double Y, bool exact, ColumnRun& run, Turn&& turn) {
    const int column = int(std::floor(X));
    if (!d.pts.xAscending || column < d.innerFrom || column + 1 > d.innerTo) return false;
    auto columnOf = [&](int k) { return std::floor(d.left + (d.pts.X(k) - d.x0) * d.sx); };
    if (j + kColumnRun >= to || columnOf(j + kColumnRun) > column) return false;
    // The first point past the column: from where the last column's length puts it,
    // galloping, then halving; the points before `low` are in the column, `high` is
    // past it or the end.
    int low = j + kColumnRun + 1, high = low, step = 1;
    const int guess = j + 1 + run.length;
    if (guess > low && guess <= to) {
        if (columnOf(guess - 1) <= column) {
            low = high = guess;
            step = std::max(1, run.length / 8);
        } else {
            high = guess - 1;
        }
    }
    while (high < to && columnOf(high) <= column) {
        low = high + 1;
        high = std::min(to, high + step);
        step *= 2;
    }
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (columnOf(mid) > column)
            high = mid;
        else
            low = mid + 1;
    }
    const int b = low, count = b - (j + 1);
    run.length = count;
    run.extreme[0] = -1;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto yAt = [&](int k) { return k >= 0 && k < d.pts.count ? d.pts.Y(k) : nan; };
    BlockExtents::Extent e{d.pts.Y(j + 1), d.pts.Y(j + 1), j + 1, j + 1};
    auto scan = [&](int from, int end) {
        for (int k = from; k < end; ++k) {
            const double y = d.pts.Y(k);
            if (y != y) return false;
            if (y < e.lo) e.lo = y, e.lowest = k;
            if (y > e.hi) e.hi = y, e.highest = k;
        }
        return true;
    };
    // The turns at points from .. to - 1, each with the points either side.
    auto turns = [&](int from, int end) {
        // Pixels, each point's found once; a point without a value maps to NaN, and a
        // turn next to one compares false.
        double by = denseY(d, yAt(from - 1)), ay = denseY(d, yAt(from));
        double bx = from > 0 ? d.left + (d.pts.X(from - 1) - d.x0) * d.sx : 0;
        double ax = d.left + (d.pts.X(from) - d.x0) * d.sx;
        for (int k = from + 1; k <= end && k < d.pts.count; ++k) {
            d.pts.Prefetch(k + 16);
            const double cy = denseY(d, yAt(k)), cx = d.left + (d.pts.X(k) - d.x0) * d.sx;
            if ((ay - by) * (cy - ay) < 0) turn(bx, by, ax, ay, cx, cy);
            bx = ax, by = ay, ax = cx, ay = cy;
        }
    };
    const BlockExtents* extents = count >= kExtentRun ? d.Extents() : nullptr;
    if (extents) {
        int level = 0;
        while (level + 1 < extents->Levels() && BlockExtents::BlockSize(level + 1) * 2 <= count) ++level;
        const int size = BlockExtents::BlockSize(level);
        int from = j + 1, end = b;
        if (exact) {
            from = (j + size) / size * size;
            end = std::max(from, b / size * size);
        } else {
            const int first = (j + 1) / size * size, last = std::min(to, ((b - 1) / size + 1) * size) - 1;
            if (columnOf(first) < column - 1 || columnOf(last) > column + 1) return false;
        }
        BlockExtents::Extent blocks;
        if (from < end) {
            if (!extents->Range(level, from, end, blocks)) return false;
            if (blocks.lo < e.lo) e.lo = blocks.lo, e.lowest = blocks.lowest;
            if (blocks.hi > e.hi) e.hi = blocks.hi, e.highest = blocks.highest;
        }
        if (!scan(j + 1, from) || !scan(end, b)) return false;
        if (!exact && count >= kExactRun) {
            // Four reads that do not wait for one another.
            run.extreme[0] = e.lowest;
            run.extreme[1] = e.highest;
            run.around[0][0] = yAt(e.lowest - 1);
            run.around[0][1] = yAt(e.lowest + 1);
            run.around[1][0] = yAt(e.highest - 1);
            run.around[1][1] = yAt(e.highest + 1);
        } else if (!exact) {
            // In pixels, as the points are clamped, whichever way up the axis runs.
            const double reach = kMiterReach * d.half, steep = kMiterSlope * d.sx / std::fabs(d.sy);
            const double top = std::min(denseY(d, e.lo), denseY(d, e.hi));
            const double bottom = std::max(denseY(d, e.lo), denseY(d, e.hi));
            const int size0 = BlockExtents::BlockSize(0);
            // The blocks hold no NaN: the range of the run's blocks had none.
            for (int q = j / size0 * size0; q < b; q += size0) {
                const int block = q >> BlockExtents::kFirstShift;
                const BlockExtents::Extent& inBlock = extents->Block(block);
                if (!(inBlock.lo < inBlock.hi)) continue;
                // A point clamped to an edge meets a neighbour near that edge more flatly
                // than their values do.
                const BlockExtents::Turns& t = extents->TurnsOf(block);
                const double rise = kMiterSlope * t.step * d.sx;
                const double low = (t.lowSide - d.y0) * d.sy, high = (t.highSide - d.y0) * d.sy;
                const bool nearEdge = d.sy > 0 ? low < d.clampLo + rise || high > d.clampHi - rise
                                               : low > d.clampHi - rise || high < d.clampLo + rise;
                if (!(t.slope < steep) && !nearEdge) continue;
                const double a = denseY(d, inBlock.lo), c = denseY(d, inBlock.hi);
                if (std::max(a, c) > bottom - reach || std::min(a, c) < top + reach)
                    turns(std::max(j, q), std::min(b, q + size0));
            }
        }
    } else {
        // Pixels of the points before the one read: (bx, by), then (ax, ay).
        const double before = yAt(j - 1);
        double bx = j > 0 ? d.left + (d.pts.X(j - 1) - d.x0) * d.sx : 0, by = denseY(d, before);
        double ax = X, ay = Y;
        bool have = before == before && j > 0;
        for (int k = j + 1; k <= b && k < d.pts.count; ++k) {
            // Points far apart in memory: asked for a few pages ahead.
            d.pts.Prefetch(k + 16);
            const double y = d.pts.Y(k);
            if (y != y) {
                if (k < b) return false;
                break;
            }
            if (k < b) {
                if (y < e.lo) e.lo = y, e.lowest = k;
                if (y > e.hi) e.hi = y, e.highest = k;
            }
            const double cx = d.left + (d.pts.X(k) - d.x0) * d.sx, cy = denseY(d, y);
            if (have && (ay - by) * (cy - ay) < 0) turn(bx, by, ax, ay, cx, cy);
            bx = ax, by = ay, ax = cx, ay = cy;
            have = true;
        }
    }
    const double ya = denseY(d, e.lo), yb = denseY(d, e.hi);
    run.end = b;
    run.lo = std::min(ya, yb);
    run.hi = std::max(ya, yb);
    run.extremeY[0] = ya;
    run.extremeY[1] = yb;
    run.lastY = denseY(d, d.pts.Y(b - 1));
    return true;
}

// The inside points of a dense series into its envelope, as cairo strokes them:
// points that keep to one column and one vertical direction lengthen one stretch, kept
// here; a turn or a new column hands the stretch over, with the miter of the turn taken
// from the points as given.  mark(xo, yo, X, Y) sees every inside point; without marks,
// a long run of points in one column is drawn as its vertical extent.
template <class Mark>
void feedDensePoints(const DenseMapping& d, TGSerieBase& s, int start, int n, ColumnEnvelope& env, bool marking,
                     Mark&& mark) {
    const double edge = 1e-9 * std::fabs(d.W) + 1e-12;
    bool was = s.EstabaAdentro, in = s.EstoyAdentro;
    bool open = env.IsOpen(), hasBefore = false;
    double sx = env.LastX(), sy = env.LastY(), lx = sx, ly = sy, bx = 0, by = 0, left = std::floor(sx);
    int direction = 0;
    ColumnRun run{};
    auto handOver = [&] {
        if (sx != lx || sy != ly) env.Segment(sx, sy, lx, ly);
    };
    auto moveTo = [&](double X, double Y) {
        if (open) handOver();
        env.Flush();
        open = true;
        sx = lx = X;
        sy = ly = Y;
        left = std::floor(X);
        direction = 0;
        hasBefore = false;
    };
    auto lineTo = [&](double X, double Y) {
        if (X < lx) {
            // A line that turns back can cross a column twice with a hole between;
            // runs are only sound per forward stretch.
            handOver();
            env.Flush();
            sx = lx;
            sy = ly;
            left = std::floor(lx);
            direction = 0;
            hasBefore = false;
        }
        const int dir = (Y > ly) - (Y < ly);
        const bool turn = dir != 0 && direction != 0 && dir != direction;
        if (!turn && X >= left && X < left + 1) {
            bx = lx, by = ly, hasBefore = true;
            lx = X, ly = Y;
            if (dir) direction = dir;
        } else {
            handOver();
            if (turn && hasBefore) env.Miter(bx, by, lx, ly, X, Y);
            env.Segment(lx, ly, X, Y);
            bx = lx, by = ly, hasBefore = true;
            sx = lx = X;
            sy = ly = Y;
            left = std::floor(X);
            direction = dir;
        }
    };
    // The part over the plot of the segment from point j - 1 to point j, when it crosses
    // an edge of it, in pixels.
    auto crossing = [&](int j, double& enterX, double& enterY, double& leaveX, double& leaveY) {
        if (!d.crossEdges || j < 1) return false;
        const double ax = denseX(d, d.pts.X(j - 1), edge), bx = denseX(d, d.pts.X(j), edge);
        const double ay = (d.pts.Y(j - 1) - d.y0) * d.sy, by = (d.pts.Y(j) - d.y0) * d.sy;
        double t0, t1;
        if (!std::isfinite(ay) || !std::isfinite(by) || !overPlot(ax, bx, d.W, t0, t1)) return false;
        enterX = d.left + std::clamp(ax + t0 * (bx - ax), 0.0, d.W);
        enterY = d.top - std::clamp(ay + t0 * (by - ay), d.clampLo, d.clampHi);
        leaveX = d.left + std::clamp(ax + t1 * (bx - ax), 0.0, d.W);
        leaveY = d.top - std::clamp(ay + t1 * (by - ay), d.clampLo, d.clampHi);
        return true;
    };
    for (int j = start; j < n; ++j) {
        double xo, yo;
        in = mapDense(d, d.pts.X(j), d.pts.Y(j), edge, xo, yo);
        const bool joined = was;
        was = in;
        double enterX, enterY, leaveX, leaveY;
        if (!in) {
            // Leaving the plot, or passing over it between two points outside.
            if (crossing(j, enterX, enterY, leaveX, leaveY)) {
                if (!joined || !open) moveTo(enterX, enterY);
                lineTo(leaveX, leaveY);
            }
            continue;
        }
        const double X = d.left + xo, Y = d.top - yo;
        mark(xo, yo, X, Y);
        if (!joined || !open) {
            if (!joined && crossing(j, enterX, enterY, leaveX, leaveY)) {
                moveTo(enterX, enterY);
                lineTo(X, Y);
            } else {
                moveTo(X, Y);
            }
        } else {
            lineTo(X, Y);
        }
        if (marking || !columnExtent(d, j, n, X, Y, false, run, [&](double px, double py, double qx, double qy,
                                                                     double cx, double cy) {
                env.Miter(px, py, qx, qy, cx, cy);
            }))
            continue;
        // The column as one vertical run, as wide as the pen where the line lies about
        // level, with the joins where it turns back, whose miters may stand out; then
        // the line goes on from the column's last point.
        handOver();
        const double top = std::min(run.lo, ly), bottom = std::max(run.hi, ly);
        const double rise = bottom - top < 2 * d.half ? d.half : std::min(d.half, 0.5);
        env.Run(std::floor(X) + 0.5, top - rise, bottom + rise);
        for (int e = 0; e < 2 && run.extreme[0] >= 0; ++e) {
            const int v = run.extreme[e];
            if (e == 1 && v == run.extreme[0]) continue;
            // The point before and after the extreme, when both are drawn.
            double bxo, byo, axo, ayo;
            if (v < 1 || v + 1 >= d.pts.count || !mapDense(d, d.pts.X(v - 1), run.around[e][0], edge, bxo, byo) ||
                !mapDense(d, d.pts.X(v + 1), run.around[e][1], edge, axo, ayo))
                continue;
            env.Miter(d.left + bxo, d.top - byo, d.left + (d.pts.X(v) - d.x0) * d.sx, run.extremeY[e], d.left + axo,
                      d.top - ayo);
        }
        j = run.end - 1;
        sx = lx = d.left + (d.pts.X(j) - d.x0) * d.sx;
        sy = ly = run.lastY;
        left = std::floor(lx);
        direction = 0;
        hasBefore = false;
    }
    if (open) {
        handOver();
        env.StandAt(lx, ly);
    }
    s.EstoyAdentro = in;
    s.EstabaAdentro = was;
}

// The same on the canvas, at the pixels it truncates points to: the points of one
// column are one run, kept here until the line leaves the column.
void feedDensePixels(const DenseMapping& d, TGSerieBase& s, int start, int n, ColumnEnvelope& env) {
    const double edge = 1e-9 * std::fabs(d.W) + 1e-12;
    bool was = s.EstabaAdentro, in = s.EstoyAdentro;
    bool open = env.IsOpen();
    int column = open ? int(env.LastX()) : 0, lastY = open ? int(env.LastY()) : 0;
    int lo = lastY, hi = lastY - 1;  // the run so far; empty
    ColumnRun run{};
    for (int j = start; j < n; ++j) {
        double xo, yo;
        in = mapDense(d, d.pts.X(j), d.pts.Y(j), edge, xo, yo);
        const bool joined = was;
        was = in;
        if (!in) continue;
        // Inside points are finite and within the plot, so they truncate plainly.
        const int X = int(d.left + xo), Y = int(d.top - yo);
        if (joined && open && X == column) {
            if (lo > hi) lo = hi = lastY;
            lo = std::min(lo, Y);
            hi = std::max(hi, Y);
            lastY = Y;
        } else {
            if (open && lo <= hi) env.Run(column + 0.5, lo + 0.5, hi + 0.5);
            if (joined && open) {
                env.Segment(column + 0.5, lastY + 0.5, X + 0.5, Y + 0.5);
            } else {
                env.Flush();
                open = true;
            }
            column = X;
            lastY = Y;
            lo = Y;
            hi = Y - 1;
        }
        if (!columnExtent(d, j, n, X + 0.5, Y + 0.5, true, run, [](double, double, double, double, double, double) {}))
            continue;
        // The rest of the column at once: its extent joins the run.
        if (lo > hi) lo = hi = lastY;
        lo = std::min(lo, int(run.lo));
        hi = std::max(hi, int(run.hi));
        j = run.end - 1;
        lastY = int(run.lastY);
    }
    if (open) {
        if (lo <= hi) env.Run(column + 0.5, lo + 0.5, hi + 0.5);
        env.StandAt(column + 0.5, lastY + 0.5);
    }
    s.EstoyAdentro = in;
    s.EstabaAdentro = was;
}
}  // namespace

void TGGraficoBase::drawSeriesCanvas(TCanvas* c, TRect rect, bool mono) {
    const int Res = Resolucion;
    const int RW = rect.Width(), RH = rect.Height();
    const int L = MargenIzquierdoReal, R = MargenDerechoReal, T = MargenSuperiorReal, B = MargenInferiorReal;
    CanvasToolsSaver saved(c);
    c->Lock();
    gatherShared(rect);
    for (TGSerieBase* sp : series_) {
        TGSerieBase& s = *sp;
        VK_SERIES_SETUP(s)
        if (toDraw) {
            auto seriesPen = [&] { setPen(c, s.Pen, Res, mono); };
            seriesPen();
            const int n = s.CantidadPuntos;
            const bool rightExclusive = traits_.plotRules;
            auto inside = [&](const PointPx& q, bool continuing) {
                return q.finite && q.xo >= 0 && (continuing || !rightExclusive ? q.xo <= Ws : q.xo < Ws);
            };
            // A series denser than the plot is wide draws its envelope; marks and
            // patterned pens keep the line drawn segment by segment.
            const int start = std::max(0, s.CantidadPuntosDibujados);
            const auto [from, to] = candidates(s, start, n, Ws);
            const TPenStyle style = c->Pen()->Style();
            ColumnEnvelope* env = nullptr;
            if (gChartDenseEnvelope && n - start > Ws && s.UnirPuntos && !s.MarcarPuntos &&
                (style == psSolid || style == psInsideFrame)) {
                env = &envelope_;
                env->Reset(rect.Left - 8, rect.Width() + 16, std::max(1, c->Pen()->Width()), true);
            }
            auto moveTo = [&](const PointPx& q) {
                if (env)
                    env->MoveTo(TruncToInt(q.X) + 0.5, TruncToInt(q.Y) + 0.5);
                else
                    c->MoveTo(TruncToInt(q.X), TruncToInt(q.Y));
            };
            if (s.CantidadPuntosDibujados > 0) {
                const PointPx q = at(s.LeerPunto(s.CantidadPuntosDibujados - 1), true);
                if (inside(q, true)) moveTo(q);
            } else {
                s.EstabaAdentro = false;
            }
            if (from > start) s.EstabaAdentro = false;
            DenseMapping dense{};
            const bool fed = env && denseMapping(s, rect, Ws, Hs, pw, gw, range, n, &dense);
            if (fed) feedDensePixels(dense, s, from, to, *env);
            for (int j = fed ? to : from; j < to; ++j) {
                const PointPx q = at(s.LeerPunto(j), true);
                s.EstoyAdentro = inside(q, false);
                if (s.EstoyAdentro) {
                    if (s.UnirPuntos && s.EstabaAdentro) {
                        if (env)
                            env->LineTo(TruncToInt(q.X) + 0.5, TruncToInt(q.Y) + 0.5);
                        else
                            c->LineTo(TruncToInt(q.X), TruncToInt(q.Y));
                    } else {
                        if (env) env->Flush();
                        moveTo(q);
                    }
                    if (s.MarcarPuntos) {
                        c->Brush()->Assign(s.BrushMarca);
                        setPen(c, s.PenMarca, Res, false);
                        c->Ellipse(TruncToInt(rect.Left + q.xo + L - r + 1), TruncToInt(q.Y - r),
                                   TruncToInt(rect.Left + q.xo + L + r + 1), TruncToInt(q.Y + r));
                        seriesPen();
                    }
                }
                s.EstabaAdentro = s.EstoyAdentro;
            }
            if (to < n) s.EstoyAdentro = s.EstabaAdentro = false;
            if (env) {
                c->Brush()->SetColor(c->Pen()->Color());
                c->Brush()->SetStyle(bsSolid);
                for (const ColumnEnvelope::Box& b : env->Boxes())
                    c->FillRect(Rect(b.left, b.top, b.right, b.bottom));
            }
        }
        if (toDraw || drawable) s.CantidadPuntosDibujados = s.CantidadPuntos;
        if (drawable) drawExtremeMarks(c, rect, mono, s, false);
    }
    c->Unlock();
}

void TGGraficoBase::drawSeriesCairo(TCanvas* c, TRect rect, bool mono) {
    const int Res = Resolucion;
    const int RW = rect.Width(), RH = rect.Height();
    const int L = MargenIzquierdoReal, R = MargenDerechoReal, T = MargenSuperiorReal, B = MargenInferiorReal;
    c->Lock();
    cairo_surface_t* surface = c->BeginCairo();
    if (!surface) {
        c->Unlock();
        return;
    }
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CairoAntiAlias);
    gatherShared(rect);
    for (TGSerieBase* sp : series_) {
        TGSerieBase& s = *sp;
        VK_SERIES_SETUP(s)
        if (toDraw) {
            const double alpha = traits_.cairoOpacity ? s.Opacidad : 1.0;
            const TColor col = s.Pen.Color();
            if (mono)
                cairo_set_source_rgba(cr, 0, 0, 0, alpha);
            else
                cairo_set_source_rgba(cr, get_red(col), get_green(col), get_blue(col), alpha);
            cairo_set_line_width(cr, pw);
            const bool bits = traits_.plotRules && s.BitsModeActive();
            auto pointAt = [&](int j, double* bit) {
                TPunto p = s.LeerPunto(j);
                if (bits) {
                    p.y = ChartBitFromValue(p.y);
                    if (bit) *bit = p.y;
                }
                return at(p, true);
            };
            const int n = s.CantidadPuntos;
            const int start = std::max(0, s.CantidadPuntosDibujados);
            const auto [from, to] = candidates(s, start, n, Ws);
            // Denser than the plot is wide: the envelope, without anti-aliasing.
            ColumnEnvelope* env = nullptr;
            if (gChartDenseEnvelope && n - start > Ws) {
                env = &envelope_;
                env->Reset(rect.Left - 8, rect.Width() + 16, pw, false);
            }
            auto moveTo = [&](const PointPx& q) {
                if (env)
                    env->MoveTo(q.X, q.Y);
                else
                    cairo_move_to(cr, q.X, q.Y);
            };
            marks_.clear();
            if (s.CantidadPuntosDibujados > 0) {
                double bit = 1;
                const PointPx q = pointAt(s.CantidadPuntosDibujados - 1, &bit);
                const bool in = traits_.plotRules ? (q.xo >= 0 && q.xo <= Ws) : (q.xo >= -1 && q.xo <= Ws + 2);
                if (q.finite && in && !(bits && bit <= 0)) moveTo(q);
            } else {
                s.EstabaAdentro = false;
            }
            if (from > start) s.EstabaAdentro = false;
            // The first point past the plot too, for the segment that leaves it.
            const int last = std::min(n, to + 1);
            DenseMapping dense{};
            const bool fed = env && !bits && denseMapping(s, rect, Ws, Hs, pw, gw, range, n, &dense);
            if (fed) {
                const bool marking = s.MarcarPuntos && traits_.cairoPointMarks;
                feedDensePoints(dense, s, from, last, *env, marking, [&](double xo, double yo, double X, double Y) {
                    if (marking && xo >= -r && xo <= Ws + r && yo >= -r && yo <= Hs + r) marks_.push_back({X, Y});
                });
            }
            // The part over the plot of the segment from point j - 1 to point j, when it
            // crosses an edge of it: its ends, y clamped as the points' are.  The plot's
            // curves reach its edges; a curve chart's line breaks at a point outside.
            auto crossing = [&](int j, PointPx& enter, PointPx& leave) {
                if (!traits_.plotRules || bits || j < 1) return false;
                const PointPx a = at(s.LeerPunto(j - 1), false), b = at(s.LeerPunto(j), false);
                double t0, t1;
                if (!a.finite || !b.finite || !overPlot(a.xo, b.xo, Ws, t0, t1)) return false;
                auto along = [&](double t) {
                    return place(std::clamp(a.xo + t * (b.xo - a.xo), 0.0, Ws), a.yo + t * (b.yo - a.yo), true);
                };
                enter = along(t0);
                leave = along(t1);
                return true;
            };
            auto lineTo = [&](const PointPx& q) {
                if (env)
                    env->LineTo(q.X, q.Y);
                else
                    cairo_line_to(cr, q.X, q.Y);
            };
            for (int j = fed ? last : from; j < last; ++j) {
                double bit = 1;
                const PointPx q = pointAt(j, &bit);
                bool in = q.finite && q.xo >= 0 && (traits_.plotRules ? q.xo < Ws : q.xo <= Ws);
                if (bits) {
                    double prevBit = -1;
                    if (j > 0) prevBit = ChartBitFromValue(s.LeerPunto(j - 1).y);
                    if (bit <= 0 || j == 0 || bit != prevBit) in = false;
                }
                s.EstoyAdentro = in;
                PointPx enter, leave;
                if (in) {
                    if (s.EstabaAdentro) {
                        lineTo(q);
                    } else {
                        if (env) env->Flush();
                        const bool entering = crossing(j, enter, leave);
                        moveTo(entering ? enter : q);
                        if (entering) lineTo(q);
                    }
                    if (s.MarcarPuntos && traits_.cairoPointMarks && q.xo >= -r && q.xo <= Ws + r && q.yo >= -r &&
                        q.yo <= Hs + r)
                        marks_.push_back({q.X, q.Y});
                } else if (crossing(j, enter, leave)) {
                    // Leaving the plot, or passing over it between two points outside.
                    if (!s.EstabaAdentro) {
                        if (env) env->Flush();
                        moveTo(enter);
                    }
                    lineTo(leave);
                }
                s.EstabaAdentro = s.EstoyAdentro;
            }
            if (to < n) s.EstoyAdentro = s.EstabaAdentro = false;
            s.CantidadPuntosDibujados = n;
            if (env) {
                // A stroke of no width draws nothing; neither does its envelope.  The
                // boxes never overlap, so they go straight into the pixels.
                cairo_new_path(cr);
                if (pw > 0) fillBoxes(surface, env->Boxes(), mono ? 0 : col, alpha);
            } else {
                cairo_stroke(cr);
            }
            if (!marks_.empty() && pw > 0) {
                cairo_surface_t* mark = markSprite(r, pw, mono ? 0 : col, alpha);
                const int half = cairo_image_surface_get_width(mark) / 2;
                for (const auto& [x, y] : marks_) {
                    cairo_set_source_surface(cr, mark, std::lround(x) - half, std::lround(y) - half);
                    cairo_paint(cr);
                }
            }
        } else if (drawable) {
            s.CantidadPuntosDibujados = s.CantidadPuntos;
        }
        if (traits_.plotRules && drawable && (s.MuestraMarcaMaximo || s.MuestraMarcaMinimo)) {
            // The plot's extreme marks go over the series' line with the canvas.
            cairo_surface_flush(surface);
            {
                CanvasToolsSaver saved(c);
                drawExtremeMarks(c, rect, mono, s, s.BitsModeActive());
            }
            c->Flush();
            cairo_surface_mark_dirty(surface);
        }
    }
    cairo_destroy(cr);
    c->EndCairo(surface);
    c->Unlock();
}

#undef VK_SERIES_SETUP

namespace {
// cairo's 8-bit premultiplied channel of a colour component at an opacity.
uint32_t premultiplied(double component, double alpha) {
    const double v = std::clamp(component * alpha, 0.0, 1.0);
    return uint32_t(int(v * 65535.0 + 0.5) >> 8);
}
}  // namespace

// The boxes filled with the colour at the opacity, as cairo fills them without
// anti-aliasing (source over destination), on its 32-bit premultiplied pixels.
void TGGraficoBase::fillBoxes(cairo_surface_t* surface, const std::vector<ColumnEnvelope::Box>& boxes, TColor color,
                              double alpha) {
    if (boxes.empty()) return;
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    if (!data || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) return;
    alpha = std::clamp(alpha, 0.0, 1.0);
    const uint32_t a = premultiplied(1.0, alpha), r = premultiplied(get_red(color), alpha),
                   g = premultiplied(get_green(color), alpha), b = premultiplied(get_blue(color), alpha);
    if (a == 0) return;
    const uint32_t source = a << 24 | r << 16 | g << 8 | b;
    const uint32_t keep = 255 - a;
    // x * keep / 255, rounded as pixman rounds.
    auto scale = [keep](uint32_t x) {
        const uint32_t t = x * keep + 0x80;
        return (t + (t >> 8)) >> 8;
    };
    // Most boxes are one column wide and many rows tall: walked down the column.
    const size_t pitch = size_t(stride) / sizeof(uint32_t);
    auto* pixels = reinterpret_cast<uint32_t*>(data);
    for (const ColumnEnvelope::Box& box : boxes) {
        const int x0 = std::max(box.left, 0), x1 = std::min(box.right, width);
        const int y0 = std::max(box.top, 0), y1 = std::min(box.bottom, height);
        if (x0 >= x1 || y0 >= y1) continue;
        uint32_t* at = pixels + size_t(y0) * pitch + size_t(x0);
        const size_t w = size_t(x1 - x0), rows = size_t(y1 - y0);
        for (size_t x = 0; x < w; ++x) {
            uint32_t* p = at + x;
            if (keep == 0) {
                for (size_t y = 0; y < rows; ++y, p += pitch) *p = source;
                continue;
            }
            for (size_t y = 0; y < rows; ++y, p += pitch) {
                const uint32_t d = *p;
                *p = source + (scale(d >> 24) << 24 | scale((d >> 16) & 255) << 16 | scale((d >> 8) & 255) << 8 |
                               scale(d & 255));
            }
        }
    }
    cairo_surface_mark_dirty(surface);
}

bool TGGraficoBase::denseMapping(const TGSerieBase& s, TRect rect, double Ws, double Hs, int pw, int gw, double range,
                                 int n, DenseMapping* d) const {
    if (EscalaLogaritmica || EscalaLogaritmicaTPS) return false;
    const SeriesPoints* shared = gathered(s);
    const SeriesPoints pts = shared ? *shared : s.BulkPoints();
    if (!shared && pts.count < n) return false;
    const int L = MargenIzquierdoReal, T = MargenSuperiorReal;
    d->pts = pts;
    d->series = &s;
    d->extentsTaken = false;
    d->x0 = EjeXOrigen;
    d->x1 = EjeXFin;
    d->W = Ws;
    d->sx = Ws / (EjeXFin - EjeXOrigen);
    d->y0 = s.EjeYOrigen;
    d->sy = Hs / range;
    const bool onFrame = traits_.yEndsOnFrame;
    d->clampLo = onFrame ? 0 : (pw + gw + 1) / 2;
    d->clampHi = onFrame ? Hs : Hs - (pw + gw) / 2 + 2;
    d->left = rect.Left + L + pw / 2;
    d->top = rect.Top + Hs + T + (onFrame ? 0 : 1);
    d->rightExclusive = traits_.plotRules;
    d->crossEdges = traits_.plotRules;
    d->half = std::max(pw, 1) / 2.0;
    // Neighbours of a column that lie inside too, with room for the miters of the
    // columns either side.
    d->innerFrom = std::floor(d->left) + 2;
    d->innerTo = std::floor(d->left + Ws) - 3;
    return std::isfinite(d->sx) && std::isfinite(d->sy) && d->sx > 0;
}

// Dense series that show the same records have them read together, record by record:
// records far apart in memory then cost one visit for all of them, not one for each.
// At densities where their points are read (one by one, or where a join may stand out
// past a column's extent), the y values of their window are gathered; where columns take
// their extents from blocks, the blocks of all of them are brought up to date together.
void TGGraficoBase::gatherShared(TRect rect) {
    for (Gathered& g : gathered_) g.series = nullptr;
    if (EscalaLogaritmica || EscalaLogaritmicaTPS || !(EjeXFin > EjeXOrigen)) return;
    const int RW = rect.Width(), RH = rect.Height();
    const int L = MargenIzquierdoReal, R = MargenDerechoReal, T = MargenSuperiorReal, B = MargenInferiorReal;
    struct Member {
        const TGSerieBase* series;
        SeriesPoints points;
        int from, to;
        bool gather, blocks, grouped;
    };
    std::vector<Member> members;
    for (const TGSerieBase* s : series_) {
        const int pw = s->Pen.Width(), n = s->CantidadPuntos;
        const double Ws = RW - L - R - pw, Hs = RH - T - B - pw;
        const int start = std::max(0, s->CantidadPuntosDibujados);
        if (!s->Habilitada || !(Ws > 0) || !(Hs > 0) || s->BitsModeActive() || n - start <= Ws) continue;
        const SeriesPoints p = s->BulkPoints();
        if (!p.index || !p.xAscending || p.count != n) continue;
        const auto [from, to] = candidates(*s, start, n, Ws);
        const bool gather = to - from > Ws && to - from < kExactRun * Ws, blocks = to - from >= kExtentRun * Ws;
        if (gather || blocks) members.push_back({s, p, from, to, gather, blocks, false});
    }
    size_t used = 0;
    std::vector<BlockExtents::Member> extents;
    for (size_t a = 0; a < members.size(); ++a) {
        if (members[a].grouped) continue;
        std::vector<Member*> group{&members[a]};
        for (size_t b = a + 1; b < members.size(); ++b)
            if (!members[b].grouped && members[b].points.index == members[a].points.index &&
                members[b].points.x == members[a].points.x && members[b].points.yStride == members[a].points.yStride &&
                members[b].points.first == members[a].points.first)
                group.push_back(&members[b]);
        for (Member* m : group) m->grouped = true;
        extents.clear();
        for (const Member* m : group) {
            SeriesPoints p;
            if (BlockExtents* e = m->blocks ? m->series->ExtentsToUpdate(&p) : nullptr) extents.push_back({e, p});
        }
        if (extents.size() > 1) BlockExtents::UpdateTogether(extents.data(), extents.size());
        std::erase_if(group, [](const Member* m) { return !m->gather; });
        if (group.size() < 2) continue;
        int lo = group[0]->points.count, hi = 0;
        for (Member* m : group) {
            lo = std::min(lo, std::max(0, m->from - 1));
            hi = std::max(hi, std::min(m->points.count, m->to + 1));
        }
        struct Lane {
            const char* y;
            double scale;
            double* out;
        };
        std::vector<Lane> lanes;
        for (Member* m : group) {
            if (gathered_.size() <= used) gathered_.emplace_back();
            Gathered& g = gathered_[used++];
            g.series = m->series;
            g.y.resize(size_t(hi - lo));
            g.points = m->points;
            g.points.y = reinterpret_cast<const char*>(g.y.data());
            g.points.yStride = sizeof(double);
            g.points.index = nullptr;
            g.points.yScale = 1.0;
            g.points.first = lo;
            g.points.count = hi;
            lanes.push_back({m->points.y, m->points.yScale, g.y.data()});
        }
        // The record of point k is found once for all of them; records are far apart, so
        // each is asked for well before it is read: every line of it that holds one of
        // their values, once.
        const SeriesPoints& lead = group[0]->points;
        const char* low = lanes[0].y;
        const char* high = low;
        for (const Lane& l : lanes) low = std::min(low, l.y), high = std::max(high, l.y);
        const size_t span = size_t(high - low) + sizeof(double);
        for (int k = lo; k < hi; ++k) {
            const size_t at = size_t(lead.index[k] - lead.first) * lead.yStride;
            if (k + kGatherAhead < hi) {
                const char* ahead = low + size_t(lead.index[k + kGatherAhead] - lead.first) * lead.yStride;
                for (size_t line = 0; line < span; line += 64) __builtin_prefetch(ahead + line);
                __builtin_prefetch(ahead + span - 1);
            }
            for (const Lane& l : lanes) l.out[k - lo] = *reinterpret_cast<const double*>(l.y + at) * l.scale;
        }
    }
}

void TGGraficoBase::PrepareExtents(int count) {
    std::vector<BlockExtents::Member> members;
    for (const TGSerieBase* s : series_) {
        SeriesPoints p;
        BlockExtents* e = s->Habilitada && !s->BitsModeActive() ? s->ExtentsToUpdate(&p) : nullptr;
        if (!e || e->Count() >= std::min(count, p.count)) continue;
        p.count = std::min(count, p.count);
        members.push_back({e, p});
    }
    if (!members.empty()) BlockExtents::UpdateTogether(members.data(), members.size());
}

const SeriesPoints* TGGraficoBase::gathered(const TGSerieBase& s) const {
    for (const Gathered& g : gathered_)
        if (g.series == &s) return &g.points;
    return nullptr;
}

std::pair<int, int> TGGraficoBase::candidates(const TGSerieBase& s, int start, int n, double Ws) const {
    if (EscalaLogaritmicaTPS || !(EjeXFin > EjeXOrigen)) return {start, n};
    const SeriesPoints p = s.BulkPoints();
    if (!p.xAscending || p.count < n) return {start, n};
    // The horizontal mapping never falls where x does not.
    auto firstWhere = [&](int lo, int hi, auto&& holds) {
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (holds(mid))
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    };
    const int from = firstWhere(start, n, [&](int k) { return MapX(p.X(k), Ws) >= 0; });
    // One pixel of room past the right edge, where every rule has the point outside.
    const int to = firstWhere(from, n, [&](int k) { return MapX(p.X(k), Ws) > Ws + 1; });
    return {from, to};
}

// One stroked mark per style, painted wherever a point carries it: the circle and the
// radius to its start that the mark's path draws from the point.
cairo_surface_t* TGGraficoBase::markSprite(int r, int width, TColor color, double alpha) {
    for (const MarkSprite& m : markSprites_)
        if (m.r == r && m.width == width && m.color == color && m.alpha == alpha && m.antialias == CairoAntiAlias)
            return m.surface.get();
    if (markSprites_.size() >= 32) markSprites_.clear();
    const int half = r + width + 2;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2 * half, 2 * half);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CairoAntiAlias);
    cairo_set_source_rgba(cr, get_red(color), get_green(color), get_blue(color), alpha);
    cairo_set_line_width(cr, width);
    cairo_move_to(cr, half, half);
    cairo_arc(cr, half, half, r, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    markSprites_.push_back({r, width, color, alpha, CairoAntiAlias, {surface, &cairo_surface_destroy}});
    return surface;
}

// ---- ball ------------------------------------------------------------------------

void TGGraficoBase::SetPenBall(const TPen* pen) {
    if (pen) {
        BallPen.OnChange = nullptr;
        BallPen.Assign(*pen);
        BallPen.OnChange = [this](TObject* s) { BallChanged(s); };
    }
    BallChanged(nullptr);
}

void TGGraficoBase::SetBrushBall(const TBrush* brush) {
    if (brush) {
        BallBrush.OnChange = nullptr;
        BallBrush.Assign(*brush);
        BallBrush.OnChange = [this](TObject* s) { BallChanged(s); };
    }
    BallChanged(nullptr);
}

void TGGraficoBase::SetBallRadius(int r) {
    BallRadius = r;
    BallChanged(nullptr);
}

void TGGraficoBase::BallChanged(TObject*) {
    Canvas()->Lock();
    const int side = std::max(0, 2 * BallPen.Width() + 2 * BallRadius);
    BitmapBall.SetSize(side, side);
    BitmapGrafica.SetTransparentColor(kBallKey);
    BitmapBall.SetTransparent(true);
    BitmapBall.SetTransparentColor(kBallKey);
    TCanvas* bc = BitmapBall.Canvas();
    bc->Brush()->SetColor(kBallKey);
    bc->Brush()->SetStyle(bsSolid);
    bc->FillRect(Rect(0, 0, side, side));
    const int w = BallPen.Width();
    bc->Pen()->SetColor(kBallPen);
    bc->Pen()->SetStyle(psSolid);
    bc->Pen()->SetWidth(3);
    bc->Brush()->SetColor(kBallBrush);
    bc->Ellipse(w, w, 2 * BallRadius, 2 * BallRadius);
    Canvas()->Unlock();
}

void TGGraficoBase::BallSetPosition(TPunto p) {
    BallPosition = p;
    BallRefreshPosition();
}

void TGGraficoBase::BallRefreshPosition() {
    if (!BallEnabled) return;
    const int L = MargenIzquierdoReal, R = MargenDerechoReal, T = MargenSuperiorReal, B = MargenInferiorReal;
    const bool onFrame = traits_.yEndsOnFrame;
    const double W = Width() - L - R - BallPen.Width();
    const double H = Height() - T - B - (onFrame ? 0 : BallPen.Width());
    const double xo = MapX(BallPosition.x, W);
    double yo = (BallPosition.y - EjeYOrigen) * H / (EjeYFin - EjeYOrigen);
    const bool visible = std::isfinite(xo) && xo >= 0 && xo <= W && std::isfinite(yo);
    const double inset = onFrame ? 0 : 1; // the ball's centre stays on the plot
    if (yo < inset) yo = inset;
    if (yo > H - inset) yo = H - inset;
    const double top = T + (onFrame ? 0 : 1);
    TCanvas* c = Canvas();
    c->Lock();
    const TRect all = Rect(0, 0, Width(), Height());
    c->CopyRect(all, *BitmapGrafica.Canvas(), all);
    const int sw = BitmapBall.Width() / 2, sh = BitmapBall.Height() / 2;
    if (visible) {
        CanvasToolsSaver saved(c);
        c->Pen()->SetColor(kBallPen);
        c->Pen()->SetStyle(psSolid);
        c->Pen()->SetWidth(3);
        c->Brush()->SetColor(kBallBrush);
        c->Brush()->SetStyle(bsSolid);
        c->Ellipse(TruncToInt(L + xo - sw), TruncToInt((H + top - yo) - sh), TruncToInt(sw + (L + xo)),
                   TruncToInt(sh + (H + top - yo)));
    }
    c->Unlock();
}

// ---- copying ---------------------------------------------------------------------

void TGGraficoBase::assignChart(const TGGraficoBase& s) {
    Digits = s.Digits;
    Precision = s.Precision;
    Format = s.Format;
    MargenIzquierdo = s.MargenIzquierdo;
    MargenDerecho = s.MargenDerecho;
    MargenSuperior = s.MargenSuperior;
    MargenInferior = s.MargenInferior;
    EjeXDivisiones = s.EjeXDivisiones;
    EjeYDivisiones = s.EjeYDivisiones;
    Titulo = s.Titulo;
    EjeXTitulo = s.EjeXTitulo;
    EjeYTitulo = s.EjeYTitulo;
    EjeXOrigen = s.EjeXOrigen;
    EjeXFin = s.EjeXFin;
    EjeYOrigen = s.EjeYOrigen;
    EjeYFin = s.EjeYFin;
    EjeXIniResaltado = s.EjeXIniResaltado;
    EjeXFinResaltado = s.EjeXFinResaltado;
    ColorResaltado = s.ColorResaltado;
    Resaltado = s.Resaltado;
    EjeXHabilitado = s.EjeXHabilitado;
    EjeYHabilitado = s.EjeYHabilitado;
    TituloHabilitado = s.TituloHabilitado;
    EjeXTituloHabilitado = s.EjeXTituloHabilitado;
    EjeYTituloHabilitado = s.EjeYTituloHabilitado;
    EscalaLogaritmica = s.EscalaLogaritmica;
    EscalaLogaritmicaTPS = traits_.tpsScale && s.EscalaLogaritmicaTPS;
    PenFondoGrilla.Assign(s.PenFondoGrilla);
    BrushFondoGrilla.Assign(s.BrushFondoGrilla);
    PenGrilla.Assign(s.PenGrilla);
    EjeXFont.Assign(s.EjeXFont);
    EjeYFont.Assign(s.EjeYFont);
    TituloFont.Assign(s.TituloFont);
    Font()->Assign(*const_cast<TGGraficoBase&>(s).Font());
    EnableCairoSmooth = s.EnableCairoSmooth;
}
