/*
 * Draws a meter as a row or column of LEDs whose lit part follows Position. The drawing paths meet
 * in ImprimirContenido, which counts the LEDs, chooses pen and brush for each and draws it. Paint
 * redraws the whole meter, while Refresh skips LEDs whose colours match those remembered in
 * drawn_. On the widget's own canvas LEDs are pasted from a small cache of ready-drawn tiles. The
 * setters select a property by index and do nothing when the value is unchanged.
 */
#include "components/GVumetro.h"

#include <algorithm>

TGVumetro::TGVumetro(QWidget* parent) : TGBase(parent) {}

void TGVumetro::Paint() {
    Canvas()->Lock();
    Imprimir(Canvas(), Rect(0, 0, Width(), Height()), false, 1.0, 1.0);
    Canvas()->Unlock();
}

// A position change usually lights or darkens one or two LEDs; stroking every rounded LED
// again on each live tick was most of the dashboard's update.
bool TGVumetro::LedSinCambio(int i, int n, TColor brush, TColor pen) {
    // A new LED count makes all entries invalid, so each LED is drawn again at its new place.
    if (drawn_.size() != size_t(n)) drawn_.assign(size_t(n), LedDibujado{});
    LedDibujado& d = drawn_[size_t(i)];
    const bool same = d.valid && d.brush == brush && d.pen == pen;
    // Stored even when a full paint ignores the result, so the next Refresh compares against what
    // is on the canvas.
    d = LedDibujado{true, brush, pen};
    return same;
}

void TGVumetro::Imprimir(TCanvas* canvas, TRect rect, bool mono, double firstScale, double secondScale) {
    TGBase::Imprimir(canvas, rect, mono, firstScale, secondScale);
    ImprimirContenido(canvas, rect, mono, firstScale, secondScale);
}

// Leaves out the base class drawing and the unchanged LEDs, so it depends on an earlier Paint
// still being on the canvas.
void TGVumetro::Refresh() {
    Canvas()->Lock();
    ImprimirContenido(Canvas(), Rect(0, 0, Width(), Height()), false, 1.0, 1.0, true);
    Canvas()->Unlock();
}

int TGVumetro::CalcularCantidadLeds() {
    LongitudBarra = Vertical ? Height() : Width();
    const int pitch = LedAncho + LedSeparacion;
    int n = 0;
    // With a length of 200, border 2, gap 2 and LED width 8, the pitch is 10 and (200 - 4 - 4) /
    // 10 gives 19 LEDs.
    if (pitch > 0) n = (LongitudBarra - 2 * BorderWidth - 2 * LedSeparacion) / pitch;
    if (n < 0) n = 0;
    // A centred bar needs an odd count to have a middle LED, so 20 becomes 19. Single-LED mode
    // keeps the even count.
    if (LedCentrado && !LedUnico && n % 2 == 0 && n > 0) n -= 1;
    CantidadLeds = n;
    return n;
}

int TGVumetro::LedEncendidoActual() {
    const int n = CalcularCantidadLeds();
    const int d = LedCentrado ? n / 2 : n;
    const double span = double(Maximo) - double(Minimo);
    // A scale without extent has no position to show: nothing is lit.
    if (span == 0.0) return -1;
    const int m = LedCentrado ? d + 1 : d;
    // For 10 LEDs on a scale of 0 to 100, position 50 gives 50 / 100 * 10 - 1 = 4, which lights
    // LEDs 0 to 4; position 0 gives -1, so none. A centred bar of 19 has d = 9 and m = 10, and the
    // result is a distance from the middle.
    return std::clamp(TruncToInt(Position / span * m - 1.0), -1, d);
}

// Leaves its result in the canvas pen and brush, where ImprimirContenido and DibujarLed read it
// back.
void TGVumetro::AjustarPropiedadesLed(TCanvas* canvas, int i) {
    const int n = CalcularCantidadLeds();
    if (i > n - 1) i = n - 1;
    int p, d;
    if (LedCentrado) {
        d = n / 2;
        // p is the distance from the middle LED: of 19 LEDs, both 4 and 14 are at distance 5 from
        // LED 9.
        p = i < d ? d - i : i - d;
    } else if (Invertido) {
        d = n;
        p = n - i - 1;
    } else {
        d = n;
        p = i;
    }
    const double span = double(Maximo) - double(Minimo);
    const bool scale = span != 0.0;
    int v = 0;
    LedEncendido = LedEncendidoActual();
    // A centred single LED is its own centre: no distance to scale.
    if (scale && d > 0) v = TruncToInt(p * span / d);
    TColor brush = Color(), pen = Color();
    for (int k = 0; k < 8; ++k) {
        // The first limit not below v wins, so the limits must rise for each colour band to be
        // reachable. With 10 LEDs and a span of 100, LED 3 has v = 30. If v exceeds all eight
        // limits, the default colours stay.
        if (v <= MaxColor[k]) {
            brush = Colores[k];
            pen = LedColorBorde[k];
            break;
        }
    }
    // Single mode lights just the LED at the position; otherwise all LEDs up to it are lit.
    const bool lit = scale && (LedUnico ? LedEncendido == p : LedEncendido >= p);
    if (!lit) {
        brush = Color();
        if (!LedMuestraApagados) pen = Color();
    }
    canvas->Pen()->SetStyle(psSolid);
    canvas->Pen()->SetWidth(LedBorderWidth);
    canvas->Pen()->SetColor(pen);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(brush);
}

void TGVumetro::DibujarLed(TCanvas* canvas, int left, int top, int right, int bottom, int corner) {
    const TColor brush = canvas->Brush()->Color(), pen = canvas->Pen()->Color();
    const int w = right - left, h = bottom - top, border = canvas->Pen()->Width();
    auto same = [&](const LedTile& t) {
        return t.brush == brush && t.pen == pen && t.width == w && t.height == h && t.corner == corner &&
               t.border == border;
    };
    auto it = std::find_if(tiles_.begin(), tiles_.end(), same);
    // A margin past the outline's own rectangle: a wide pen reaches beyond it.
    const int margin = border + 1;
    if (it == tiles_.end()) {
        if (tiles_.size() >= 32) tiles_.clear();  // the meter's shape changed
        auto tile = std::make_unique<TCanvas>();
        // A border of 1 gives a margin of 2, so an 8 by 20 LED gets a 12 by 24 tile. Pasting it at
        // left - margin and top - margin puts the outline exactly on the LED.
        tile->SetSize(w + 2 * margin, h + 2 * margin);
        tile->Pen()->SetStyle(psSolid);
        tile->Pen()->SetWidth(border);
        tile->Pen()->SetColor(pen);
        tile->Brush()->SetStyle(bsSolid);
        tile->Brush()->SetColor(brush);
        tile->RoundRect(margin, margin, margin + w, margin + h, corner, corner);
        tiles_.push_back({brush, pen, w, h, corner, border, std::move(tile)});
        // push_back may have moved the vector's storage, so the iterator is taken afresh.
        it = tiles_.end() - 1;
    }
    canvas->DrawOver(left - margin, top - margin, *it->tile);
}

void TGVumetro::ImprimirContenido(TCanvas* canvas, TRect rect, bool mono, double, double f, bool onlyChanged) {
    CanvasToolsSaver saved(canvas);
    const int n = CalcularCantidadLeds();
    if (n <= 0) return;
    // Only unscaled colour drawing on the widget's own canvas may use drawn_ and the tiles; output
    // elsewhere must not change what Refresh believes is on screen.
    const bool own = canvas == Canvas() && !mono && f == 1.0;
    const int W = LedAncho, S = LedSeparacion, B = BorderWidth;
    // Half of the leftover length goes before the first LED: 200 - 19 * 10 = 10 gives 5.
    // LongitudBarra was set by the count above, so that call must come first.
    const int m = (LongitudBarra - (W + S) * n) / 2;
    for (int i = 0; i < n; ++i) {
        AjustarPropiedadesLed(canvas, i);
        if (mono) {
            if (canvas->Pen()->Color() != Color()) canvas->Pen()->SetColor(clBlack);
            if (canvas->Brush()->Color() != Color()) canvas->Brush()->SetColor(clBlack);
        }
        if (own) {
            const bool same = LedSinCambio(i, n, canvas->Brush()->Color(), canvas->Pen()->Color());
            if (onlyChanged && same) continue;
        }
        // Scaled again for each LED because AjustarPropiedadesLed has just set the unscaled width.
        canvas->Pen()->SetWidth(TruncToInt(LedBorderWidth * f));
        const int c = TruncToInt(LedCornerWidth * f);
        const int s = m + i * (W + S);
        TRect led;
        if (!Vertical) {
            led = Rect(TruncToInt(s * f + rect.Left), TruncToInt((S + B) * f + rect.Top),
                       TruncToInt((s + W) * f + rect.Left), TruncToInt((Height() - S - B) * f + rect.Top));
        } else {
            // Vertical bars count from the bottom: with height 200, s = 5 and W = 8, the first LED
            // spans 187 to 195.
            led = Rect(TruncToInt((S + B) * f + rect.Left), TruncToInt((Height() - s - W) * f + rect.Top),
                       TruncToInt((Width() - S - B) * f + rect.Left), TruncToInt((Height() - s) * f + rect.Top));
        }
        // A tile needs a positive width and height; an empty or reversed rectangle goes to
        // RoundRect instead.
        if (own && led.Right > led.Left && led.Bottom > led.Top)
            DibujarLed(canvas, led.Left, led.Top, led.Right, led.Bottom, c);
        else
            canvas->RoundRect(led.Left, led.Top, led.Right, led.Bottom, c, c);
    }
}

void TGVumetro::AjustarBool(int index, bool value) {
    bool* target = nullptr;
    switch (index) {
        case 0: target = &LedCentrado; break;
        case 1: target = &LedUnico; break;
        case 2: target = &LedMuestraApagados; break;
        case 3: target = &Vertical; break;
        case 4: target = &Invertido; break;
        default: return;
    }
    if (*target == value) return;
    *target = value;
    Paint();
}

void TGVumetro::AjustarColor(int index, TColor value) {
    TColor* target = nullptr;
    // Indexes 0..7 choose fill colours and 10..17 border colours, so 12 means LedColorBorde[2]; 8,
    // 9 and the rest are ignored.
    if (index >= 0 && index <= 7)
        target = &Colores[index];
    else if (index >= 10 && index <= 17)
        target = &LedColorBorde[index - 10];
    else
        return;
    if (*target == value) return;
    *target = value;
    Paint();
}

void TGVumetro::AjustarPropiedad(int index, int value) {
    int* target = nullptr;
    // Indexes 0..7 choose the colour limits and 20..26 the single settings; others return without
    // a repaint.
    if (index >= 0 && index <= 7) {
        target = &MaxColor[index];
    } else {
        switch (index) {
            case 20: target = &Minimo; break;
            case 21: target = &Maximo; break;
            case 22: target = &Position; break;
            case 23: target = &LedAncho; break;
            case 24: target = &LedSeparacion; break;
            case 25: target = &LedBorderWidth; break;
            case 26: target = &LedCornerWidth; break;
            default: return;
        }
    }
    if (*target == value) return;
    if (index == 22) {
        // The LEDs change only when another one lights or goes out; the live values move
        // the position on every tick.
        const int before = LedEncendidoActual();
        *target = value;
        // With 10 LEDs on a scale of 0 to 100, going from 50 to 52 moves the result from 4.0 to
        // 4.2, still LED 4, so nothing is drawn.
        if (LedEncendidoActual() != before)
            Refresh();
        return;
    }
    *target = value;
    Paint();
}
