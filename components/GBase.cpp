/*
 * Draws a framed background on a canvas and leaves the canvas's pen, brush and font as they were.
 * Painting on screen and drawing on another canvas share one virtual routine, so a descendant that
 * overrides it changes both. The setters store a frame setting and then paint, and the drawing
 * code reads those settings afresh on each call.
 */
#include "components/GBase.h"

#include <algorithm>

CanvasToolsSaver::CanvasToolsSaver(TCanvas* canvas)
    : c(canvas),
      penColor(canvas->Pen()->Color()),
      brushColor(canvas->Brush()->Color()),
      penWidth(canvas->Pen()->Width()),
      penStyle(canvas->Pen()->Style()),
      brushStyle(canvas->Brush()->Style()) {
    font.Assign(*canvas->Font());
}

CanvasToolsSaver::~CanvasToolsSaver() {
    c->Pen()->SetColor(penColor);
    c->Pen()->SetWidth(penWidth);
    c->Pen()->SetStyle(penStyle);
    c->Brush()->SetColor(brushColor);
    c->Brush()->SetStyle(brushStyle);
    c->Font()->Assign(font);
}


TGBase::TGBase(QWidget* parent) : TPaintBox(parent) {
    Font()->SetColor(clBlack);
    SetColor(clWhite);
    SetBounds(0, 0, 81, 16);
}

void TGBase::Paint() { Imprimir(Canvas(), Rect(0, 0, Width(), Height()), false, 1.0, 1.0); }

void TGBase::Imprimir(TCanvas* canvas, TRect rect, bool mono, double, double secondScale) {
    // Recorded before drawing because Pixels() converts with it: at 144 pixels per inch,
    // Pixels(10) gives 10 * 144 / 96 = 15.
    Resolucion = canvas->Font()->PixelsPerInch();
    // Must precede the first pen or brush change. It restores them on return, so an override
    // drawing after this call finds the caller's tools, not the frame's.
    CanvasToolsSaver saved(canvas);
    canvas->Pen()->SetStyle(BorderEnabled ? psSolid : psClear);
    canvas->Pen()->SetWidth(TruncToInt(BorderWidth * secondScale));
    canvas->Pen()->SetColor(mono ? clBlack : BorderColor);
    canvas->Brush()->SetColor(mono ? clWhite : Color());
    canvas->Brush()->SetStyle(Transparent ? bsClear : bsSolid);
    if (CornerWidth != 0) {
        const int c = TruncToInt(CornerWidth * secondScale);
        canvas->RoundRect(rect.Left, rect.Top, rect.Right, rect.Bottom, c, c);
    } else {
        canvas->Rectangle(rect.Left, rect.Top, rect.Right, rect.Bottom);
    }
}

void TGBase::SetBorderColor(TColor c) {
    if (c == BorderColor) return;
    BorderColor = c;
    Paint();
}

void TGBase::SetBorderEnabled(bool on) {
    if (on == BorderEnabled) return;
    BorderEnabled = on;
    Paint();
}

void TGBase::SetBorderWidth(int w) {
    // A width outside 1 to 4 is ignored and the old one stays, whereas SetCornerWidth pulls its
    // value into range, 25 becoming 20.
    if (w < 1 || w > 4 || w == BorderWidth) return;
    BorderWidth = w;
    Paint();
}

void TGBase::SetTransparent(bool on) {
    if (on == Transparent) return;
    Transparent = on;
    Paint();
}

void TGBase::SetCornerWidth(int w) {
    CornerWidth = std::clamp(w, 0, 20);
    Paint();
}

void TGBase::Assign(TObject* source) {
    auto* s = dynamic_cast<TGBase*>(source);
    if (!s) return;
    // Written straight to the fields, so the copy doesn't repaint at each frame setting.
    BorderColor = s->BorderColor;
    BorderEnabled = s->BorderEnabled;
    BorderWidth = s->BorderWidth;
    Transparent = s->Transparent;
    CornerWidth = s->CornerWidth;
    SetColor(s->Color());
    SetEnabled(s->Enabled());
    SetHeight(s->Height());
    SetWidth(s->Width());
    SetTransparent(s->Transparent);
    SetVisible(s->Visible());
    Font()->Assign(*s->Font());
    Paint();
}
