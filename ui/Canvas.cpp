/*
 * Draws lines, shapes, text and bitmaps into a QImage by GDI's pixel rules, and supplies the
 * colours, pens, brushes and fonts for them. Most drawing asks painter() for one QPainter that
 * stays open from call to call; Flush closes it, and must run before the pixels are read, replaced
 * or written by other means. Solid straight lines, rectangles and plain fills become exact pixel
 * bands in fillBand, while slanted or dashed lines and curves use Qt's pen and brush. The first
 * drawing after a flush runs the onDrawn_ callback, and later ones stay quiet until the next
 * flush.
 */
#include "ui/Canvas.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <utility>

// ---- colours ---------------------------------------------------------------------

namespace {
// Built on first use, so a resolver can be set while other static objects are still being
// constructed. Until then the function is empty and ColorToRGB falls back to the fixed table
// below.
SystemColorResolver& resolver() {
    static SystemColorResolver r;
    return r;
}

TColor defaultSystemColor(TColor c) {
    switch (uint32_t(c) & 0xFF) {
        case 5: return clWhite;                  // window
        case 8: case 18: return clBlack;         // window text, button text
        case 16: return clGray;                  // button shadow
        case 17: return clGray;                  // grey text
        case 20: return clWhite;                 // button highlight
        default: return TColor(0xF0F0F0);        // faces and the rest
    }
}
}  // namespace

void SetSystemColorResolver(SystemColorResolver r) { resolver() = std::move(r); }

// Plain colours lose their top byte; system colours go to the resolver if one is set. The
// resolver's answer is masked but not looked up again, so it has to return a real RGB value.
TColor ColorToRGB(TColor c) {
    if (!IsSystemColor(c)) return c & 0xFFFFFF;
    if (resolver()) return resolver()(c) & 0xFFFFFF;
    return defaultSystemColor(c);
}

QColor ToQColor(TColor c) {
    const TColor rgb = ColorToRGB(c);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

TColor FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

// ---- pens, brushes, fonts --------------------------------------------------------

void TPen::SetColor(TColor c) {
    if (c == color_) return;
    color_ = c;
    Changed();
}
void TPen::SetWidth(int w) {
    // Zero is kept as a width of its own; the canvas draws it one pixel wide.
    if (w < 0) w = 0;
    if (w == width_) return;
    width_ = w;
    Changed();
}
void TPen::SetStyle(TPenStyle s) {
    if (s == style_) return;
    style_ = s;
    Changed();
}
// Unlike the setters, Assign calls Changed even when nothing differs.
void TPen::Assign(const TPen& o) {
    color_ = o.color_;
    width_ = o.width_;
    style_ = o.style_;
    Changed();
}

void TBrush::SetColor(TColor c) {
    if (c == color_) return;
    color_ = c;
    Changed();
}
void TBrush::SetStyle(TBrushStyle s) {
    if (s == style_) return;
    style_ = s;
    Changed();
}
void TBrush::Assign(const TBrush& o) {
    color_ = o.color_;
    style_ = o.style_;
    Changed();
}

// Points to pixels, rounded to the nearest by adding half of 72, and negative as GDI writes a
// character height. Size 8 at 96 pixels per inch gives (768 + 36) / 72 = 11, so -11.
int TFont::Height() const { return -((size_ * ppi_ + 36) / 72); }
void TFont::SetName(const QString& n) {
    if (n == name_) return;
    name_ = n;
    Changed();
}
void TFont::SetSize(int s) {
    if (s == size_) return;
    size_ = s;
    Changed();
}
void TFont::SetColor(TColor c) {
    if (c == color_) return;
    color_ = c;
    Changed();
}
void TFont::SetStyle(TFontStyles s) {
    if (s == style_) return;
    style_ = s;
    Changed();
}
void TFont::SetPixelsPerInch(int ppi) {
    // A resolution of zero or less is ignored, since Height() would then lose its meaning.
    if (ppi <= 0 || ppi == ppi_) return;
    ppi_ = ppi;
    Changed();
}
void TFont::Assign(const TFont& o) {
    // The resolution belongs to the device the font draws on, so it is not copied.
    name_ = o.name_;
    size_ = o.size_;
    color_ = o.color_;
    style_ = o.style_;
    Changed();
}

QFont TFont::ToQFont() const {
    QFont f(name_);
    // Qt refuses a pixel size below 1, which a very small or zero size would otherwise give.
    f.setPixelSize(std::max(1, -Height()));
    f.setBold((style_ & fsBold) != 0);
    f.setItalic((style_ & fsItalic) != 0);
    f.setUnderline((style_ & fsUnderline) != 0);
    f.setStrikeOut((style_ & fsStrikeOut) != 0);
    return f;
}

// ---- canvas ----------------------------------------------------------------------

TCanvas::TCanvas()
    : pen_(std::make_unique<TPen>()), brush_(std::make_unique<TBrush>()), font_(std::make_unique<TFont>()) {}

// A QPainter must end before the image it paints on is destroyed.
TCanvas::~TCanvas() { Flush(); }

// A call with the present size keeps the pixels; any other size discards them. The painter is
// closed first because it still points into the old image. If either side is zero the image
// becomes null, and painter() then returns null.
void TCanvas::SetSize(int width, int height) {
    width = std::max(0, width);
    height = std::max(0, height);
    if (width == image_.width() && height == image_.height()) return;
    Flush();
    if (width == 0 || height == 0) {
        image_ = QImage();
    } else {
        image_ = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised memory, so it has to be cleared.
        image_.fill(Qt::transparent);
    }
}

// The reference is to the live image, so later drawing shows through it. Reading also flushes,
// which means the next drawing notifies again.
const QImage& TCanvas::Image() {
    Flush();
    return image_;
}

void TCanvas::Flush() {
    if (painter_) {
        painter_->end();
        painter_.reset();
    }
    notified_ = false;
}

// Returns null when there are no pixels. Pen, brush and font set on the painter stay there for the
// next caller, so each shape sets what it needs. The notification comes before the pixels change:
// a callback may schedule work but must not call Image() or Flush(), which would close the painter
// about to be returned.
QPainter* TCanvas::painter() {
    if (image_.isNull()) return nullptr;
    if (!painter_) {
        painter_ = std::make_unique<QPainter>(&image_);
        painter_->setRenderHint(QPainter::Antialiasing, false);
    }
    drawn();
    return painter_.get();
}

void TCanvas::drawn() {
    if (!notified_) {
        // Set before the call, so drawing from inside the callback does not call it again.
        notified_ = true;
        if (onDrawn_) onDrawn_();
    }
}

// Right and bottom are exclusive: left 10 and right 13 fill columns 10, 11 and 12. An empty band
// returns before painter() and so raises no notification.
void TCanvas::fillBand(int left, int top, int right, int bottom, TColor c) {
    if (right <= left || bottom <= top) return;
    if (QPainter* p = painter()) p->fillRect(QRect(left, top, right - left, bottom - top), ToQColor(c));
}

namespace {
Qt::PenStyle qtPenStyle(TPenStyle s) {
    switch (s) {
        case psDash: return Qt::DashLine;
        case psDot: return Qt::DotLine;
        case psDashDot: return Qt::DashDotLine;
        case psDashDotDot: return Qt::DashDotDotLine;
        case psClear: return Qt::NoPen;
        default: return Qt::SolidLine;
    }
}
}  // namespace

void TCanvas::applyPen(QPainter& p, bool) {
    if (pen_->Style() == psClear) {
        p.setPen(Qt::NoPen);
        return;
    }
    QPen qp(ToQColor(pen_->Color()));
    qp.setWidth(std::max(1, pen_->Width()));
    qp.setStyle(qtPenStyle(pen_->Style()));
    // Flat caps keep a wide line from running past its end points.
    qp.setCapStyle(Qt::FlatCap);
    qp.setJoinStyle(Qt::MiterJoin);
    p.setPen(qp);
}

// Any brush style other than bsClear fills solid.
void TCanvas::applyBrush(QPainter& p) {
    if (brush_->Style() == bsClear)
        p.setBrush(Qt::NoBrush);
    else
        p.setBrush(ToQColor(brush_->Color()));
}

void TCanvas::MoveTo(int x, int y) { penPos_ = {x, y}; }

// The pen position moves even when the pen is clear or there are no pixels, so a chain of calls
// keeps its geometry.
void TCanvas::LineTo(int x, int y) {
    const TPoint from = penPos_;
    penPos_ = {x, y};
    if (pen_->Style() == psClear) return;
    const int w = std::max(1, pen_->Width());
    const bool solid = pen_->Style() == psSolid || pen_->Style() == psInsideFrame;
    if (solid && (from.Y == y || from.X == x)) {
        // Straight lines are filled exactly, leaving out the end point as GDI does.
        if (from.Y == y && from.X == x) return;
        // The start pixel is drawn and the end pixel is not, in either direction. From x 2 to 6
        // the band is 2..6 exclusive, columns 2 to 5; from 6 to 2 it is 3..7 exclusive, columns 3
        // to 6. A width of 2 covers rows y - 1 and y.
        if (from.Y == y) {
            const int a = from.X < x ? from.X : x + 1;
            const int b = from.X < x ? x : from.X + 1;
            fillBand(a, y - w / 2, b, y - w / 2 + w, pen_->Color());
        } else {
            const int a = from.Y < y ? from.Y : y + 1;
            const int b = from.Y < y ? y : from.Y + 1;
            fillBand(x - w / 2, a, x - w / 2 + w, b, pen_->Color());
        }
        return;
    }
    QPainter* p = painter();
    if (!p) return;
    applyPen(*p, false);
    // Half a pixel is added because Qt's coordinates lie on pixel corners, so this aims at pixel
    // centres.
    p->drawLine(QPointF(from.X + 0.5, from.Y + 0.5), QPointF(x + 0.5, y + 0.5));
}

// The brush fills first and the pen's four bands go over it.
void TCanvas::Rectangle(int left, int top, int right, int bottom) {
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    if (brush_->Style() != bsClear) fillBand(left, top, right, bottom, brush_->Color());
    if (pen_->Style() == psClear || right <= left || bottom <= top) return;
    const int w = std::max(1, pen_->Width());
    const TColor c = pen_->Color();
    // The pen is centred on the outermost pixels of the rectangle; an even width puts
    // its extra pixel outside.
    const int lo = w / 2, hi = (w - 1) / 2;
    // With left 10, right 20 and a pen of 3, l0 is 9 and r1 is 21, so the right edge covers 18 to
    // 20, centred on 19. With a pen of 2 it covers 19 and 20, and the left edge 9 and 10.
    const int l0 = left - lo, r1 = right - 1 - hi + w;
    fillBand(l0, top - lo, r1, top - lo + w, c);
    fillBand(l0, bottom - 1 - hi, r1, bottom - 1 - hi + w, c);
    fillBand(l0, top - lo, l0 + w, bottom - 1 - hi + w, c);
    fillBand(right - 1 - hi, top - lo, r1, bottom - 1 - hi + w, c);
}

void TCanvas::FillRect(const TRect& r) {
    if (brush_->Style() == bsClear) return;
    fillBand(std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right),
             std::max(r.Top, r.Bottom), brush_->Color());
}

void TCanvas::RoundRect(int left, int top, int right, int bottom, int cornerW, int cornerH) {
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    if (right - left < 1 || bottom - top < 1) return;
    QPainter* p = painter();
    if (!p) return;
    applyPen(*p, true);
    applyBrush(*p);
    // With a pen, the outline runs through the centres of the outermost pixels: 0 to 10 becomes
    // 0.5 to 9.5. Without one the fill takes the whole box.
    const double inset = pen_->Style() == psClear ? 0.0 : 0.5;
    const QRectF r(left + inset, top + inset, right - left - 2 * inset, bottom - top - 2 * inset);
    // The corner sizes are full ellipse diameters, while Qt takes radii.
    p->drawRoundedRect(r, cornerW / 2.0, cornerH / 2.0);
}

void TCanvas::Ellipse(int left, int top, int right, int bottom) {
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    if (right - left < 1 || bottom - top < 1) return;
    QPainter* p = painter();
    if (!p) return;
    applyPen(*p, true);
    applyBrush(*p);
    const double inset = pen_->Style() == psClear ? 0.0 : 0.5;
    p->drawEllipse(QRectF(left + inset, top + inset, right - left - 2 * inset, bottom - top - 2 * inset));
}

QSize TCanvas::TextExtent(const QString& text) {
    const QFontMetrics fm(font_->ToQFont());
    return QSize(fm.horizontalAdvance(text), fm.height());
}

// TextExtent gives both the background box and the pen's advance, so an override of it changes the
// two together. The pen position moves even if nothing can be drawn.
void TCanvas::TextOut(int x, int y, const QString& text) {
    const QSize ext = TextExtent(text);
    penPos_ = {x + ext.width(), y};
    QPainter* p = painter();
    if (!p) return;
    if (brush_->Style() != bsClear) p->fillRect(QRect(x, y, ext.width(), ext.height()), ToQColor(brush_->Color()));
    const QFont f = font_->ToQFont();
    p->setFont(f);
    p->setPen(ToQColor(font_->Color()));
    // Qt places text by its baseline, so the ascent is added to reach it from the top edge.
    p->drawText(QPointF(x, y + QFontMetrics(f).ascent()), text);
}

void TCanvas::Draw(int x, int y, TBitmap& bitmap) {
    const QImage& src = bitmap.Canvas()->Image();
    if (src.isNull() || image_.isNull()) return;
    if (!bitmap.Transparent()) {
        QPainter* p = painter();
        // Source mode copies alpha as it is instead of blending. It must be set back, because the
        // same painter serves the drawings that follow.
        p->setCompositionMode(QPainter::CompositionMode_Source);
        p->drawImage(QPoint(x, y), src);
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
        return;
    }
    // The loop below writes the pixels directly, so no painter may be open on them.
    Flush();
    // The key carries full alpha, white being 0xFFFFFFFF, so only fully opaque pixels can match
    // it. A transparent black pixel is no match and is copied.
    const QRgb key = ToQColor(bitmap.TransparentColor()).rgba();
    for (int sy = 0; sy < src.height(); ++sy) {
        const int dy = y + sy;
        if (dy < 0 || dy >= image_.height()) continue;
        const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(sy));
        QRgb* out = reinterpret_cast<QRgb*>(image_.scanLine(dy));
        for (int sx = 0; sx < src.width(); ++sx) {
            const int dx = x + sx;
            if (dx < 0 || dx >= image_.width() || in[sx] == key) continue;
            out[dx] = in[sx];
        }
    }
    drawn();
}

// Stretches or shrinks when the two rectangles differ in size, and copies alpha without blending.
void TCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect) {
    const QImage& src = source.Image();
    if (src.isNull() || image_.isNull()) return;
    QPainter* p = painter();
    p->setCompositionMode(QPainter::CompositionMode_Source);
    p->drawImage(QRect(dest.Left, dest.Top, dest.Width(), dest.Height()), src,
                 QRect(sourceRect.Left, sourceRect.Top, sourceRect.Width(), sourceRect.Height()));
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TCanvas::DrawOver(int x, int y, TCanvas& source) {
    const QImage& src = source.Image();
    if (src.isNull() || image_.isNull()) return;
    if (QPainter* p = painter()) p->drawImage(QPoint(x, y), src);
}

// Alpha is dropped, so a cleared pixel reads as black. Real colours lie in 0 to 0xFFFFFF, which
// keeps -1 free for points outside.
TColor TCanvas::Pixel(int x, int y) {
    Flush();
    if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) return -1;
    return FromQColor(QColor::fromRgba(image_.pixel(x, y)));
}

void TCanvas::SetPixel(int x, int y, TColor c) {
    Flush();
    if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) return;
    image_.setPixel(x, y, ToQColor(c).rgba());
    drawn();
}

// The surface works directly on image_'s memory, so the canvas must not be resized or drawn on
// otherwise until EndCairo. The notification goes out before cairo has drawn anything.
cairo_surface_t* TCanvas::BeginCairo() {
    Flush();
    if (image_.isNull()) return nullptr;
    drawn();
    // Format_ARGB32_Premultiplied is cairo's ARGB32: native-endian premultiplied words.
    return cairo_image_surface_create_for_data(image_.bits(), CAIRO_FORMAT_ARGB32, image_.width(), image_.height(),
                                               int(image_.bytesPerLine()));
}

// Accepts the null that BeginCairo returns for an empty canvas. The flush makes cairo finish its
// writes to the pixels before the surface goes.
void TCanvas::EndCairo(cairo_surface_t* surface) {
    if (!surface) return;
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
}
