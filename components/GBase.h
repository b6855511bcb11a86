#pragma once
// Base of the drawn components: a paint box with a frame over a background, and one
// operation, Imprimir, that draws the component on any canvas.  Lengths of descendants
// are given in 1/96 inch and converted with the resolution of the canvas last drawn on.

#include "ui/PaintBox.h"

// Keeps a canvas's pen, brush and font and puts them back when it goes.
class CanvasToolsSaver {
public:
    explicit CanvasToolsSaver(TCanvas* canvas);
    ~CanvasToolsSaver();
    CanvasToolsSaver(const CanvasToolsSaver&) = delete;
    CanvasToolsSaver& operator=(const CanvasToolsSaver&) = delete;

private:
    TCanvas* c;
    TColor penColor, brushColor;
    int penWidth;
    TPenStyle penStyle;
    TBrushStyle brushStyle;
    TFont font;
};

class TGBase : public TPaintBox {
    Q_OBJECT
public:
    explicit TGBase(QWidget* parent = nullptr);

    void Paint() override;
    virtual void Imprimir(TCanvas* canvas, TRect rect, bool mono, double firstScale, double secondScale);
    // Copies the frame settings and the control's colour, size, visibility and font
    // from another drawn component; any other source is ignored.
    virtual void Assign(TObject* source);

    int GetResolucion() const { return Resolucion; }
    void SetBorderColor(TColor c);
    void SetBorderEnabled(bool on);
    void SetBorderWidth(int w);
    void SetTransparent(bool on);
    void SetCornerWidth(int w);

    static double get_red(TColor c) { return GetRValue(c) / 255.0; }
    static double get_green(TColor c) { return GetGValue(c) / 255.0; }
    static double get_blue(TColor c) { return GetBValue(c) / 255.0; }

    // Length in 1/96 inch to device pixels at the last resolution.
    int Pixels(int len96) const { return int(int64_t(len96) * Resolucion / 96); }

    int Resolucion = 0;
    TColor BorderColor = 0xA57647;
    bool BorderEnabled = true;
    int BorderWidth = 1;
    bool Transparent = false;
    int CornerWidth = 0;
};
