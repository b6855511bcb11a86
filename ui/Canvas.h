#pragma once
// A canvas with GDI geometry over a QImage (ARGB32 premultiplied): right and bottom
// edges exclusive, a line leaves out its last pixel, text is placed by its top-left
// corner, the pen position survives other shapes, a clear brush draws text without
// background.  cairo can draw into the same pixels.

#include "ui/Graphics.h"

#include <QImage>
#include <QSize>

#include <cairo.h>

#include <functional>
#include <memory>

class QPainter;
class TBitmap;

class TCanvas : public TObject {
public:
    TCanvas();
    ~TCanvas() override;
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TPen* Pen() { return pen_.get(); }
    TBrush* Brush() { return brush_.get(); }
    TFont* Font() { return font_.get(); }

    // Size of the pixel store; a new size starts cleared to transparent black.
    void SetSize(int width, int height);
    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }

    // The pixels, with every pending drawing finished.
    const QImage& Image();

    TPoint PenPos() const { return penPos_; }
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Rectangle(int left, int top, int right, int bottom);
    void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    void FillRect(const TRect& r);  // brush only
    void RoundRect(int left, int top, int right, int bottom, int cornerW, int cornerH);
    void Ellipse(int left, int top, int right, int bottom);
    virtual void TextOut(int x, int y, const QString& text);

    // Text metrics of the current font.  Virtual so that a test can fix them.
    virtual QSize TextExtent(const QString& text);
    int TextWidth(const QString& text) { return TextExtent(text).width(); }
    int TextHeight(const QString& text) { return TextExtent(text).height(); }

    // Copies pixels: a transparent bitmap leaves its key colour out.
    void Draw(int x, int y, TBitmap& bitmap);
    void CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect);
    // Draws the source's pixels over these, leaving these where the source is transparent.
    void DrawOver(int x, int y, TCanvas& source);

    TColor Pixel(int x, int y);  // -1 outside
    void SetPixel(int x, int y, TColor c);

    // Nesting counter kept for code that brackets its drawing; drawing happens on the
    // main thread only, so it guards nothing by itself.
    void Lock() { ++lockCount_; }
    void Unlock() {
        if (lockCount_ > 0) --lockCount_;
    }
    int LockCount() const { return lockCount_; }

    // cairo over the same pixels.  The surface is valid until EndCairo.
    cairo_surface_t* BeginCairo();
    void EndCairo(cairo_surface_t* surface);

    // Finishes pending Qt drawing so another writer (cairo) can touch the pixels.
    void Flush();

    // Called once after the first drawing following a flush (a widget schedules its
    // update from here).
    void SetOnDrawn(std::function<void()> f) { onDrawn_ = std::move(f); }

private:
    QPainter* painter();
    void drawn();
    void fillBand(int left, int top, int right, int bottom, TColor c);
    void applyPen(QPainter& p, bool forOutline);
    void applyBrush(QPainter& p);

    std::unique_ptr<TPen> pen_;
    std::unique_ptr<TBrush> brush_;
    std::unique_ptr<TFont> font_;
    QImage image_;
    std::unique_ptr<QPainter> painter_;
    TPoint penPos_;
    int lockCount_ = 0;
    bool notified_ = false;
    std::function<void()> onDrawn_;
};

class TBitmap : public TObject {
public:
    TBitmap() = default;
    TCanvas* Canvas() { return &canvas_; }
    int Width() const { return canvas_.Width(); }
    int Height() const { return canvas_.Height(); }
    void SetSize(int w, int h) { canvas_.SetSize(w, h); }
    void SetWidth(int w) { canvas_.SetSize(w, Height()); }
    void SetHeight(int h) { canvas_.SetSize(Width(), h); }
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool t) { transparent_ = t; }
    TColor TransparentColor() const { return transparentColor_; }
    void SetTransparentColor(TColor c) { transparentColor_ = c; }

private:
    TCanvas canvas_;
    bool transparent_ = false;
    TColor transparentColor_ = clWhite;
};
