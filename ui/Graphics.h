#pragma once
// Colours, pens, brushes, fonts and the small geometric types the drawn components
// compute with.  Colours are 0x00BBGGRR values (red in the low byte); values with the
// top bit set name system colours, which a skin palette resolves.

#include <QColor>
#include <QFont>
#include <QString>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

using TColor = int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// System colours are 0xFF000000 | the system colour index; the skin palette names them.
inline bool IsSystemColor(TColor c) { return (uint32_t(c) & 0xFF000000u) == 0xFF000000u; }

// The skin palette installs its resolver here; without one, system colours resolve to
// plain light-grey face, white window and black text values.
using SystemColorResolver = std::function<TColor(TColor systemColor)>;
void SetSystemColorResolver(SystemColorResolver resolver);
TColor ColorToRGB(TColor c);

inline int GetRValue(TColor c) { return int(uint32_t(c) & 0xFF); }
inline int GetGValue(TColor c) { return int((uint32_t(c) >> 8) & 0xFF); }
inline int GetBValue(TColor c) { return int((uint32_t(c) >> 16) & 0xFF); }
inline TColor RGB(int r, int g, int b) { return TColor((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16)); }
QColor ToQColor(TColor c);
TColor FromQColor(const QColor& c);

// Floating point to int, toward zero, saturating at the int range; NaN gives 0.  Every
// pixel coordinate computed from values goes through here, so no input can overflow.
inline int TruncToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int>::min();
    return int(v);
}

class TObject {
public:
    virtual ~TObject() = default;
};

// A notify event passes its source as the sender.
using TNotifyEvent = std::function<void(TObject* Sender)>;

struct TPoint {
    int X = 0;
    int Y = 0;
};

// GDI rectangle: Right and Bottom are exclusive.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
};
inline TRect Rect(int l, int t, int r, int b) { return TRect{l, t, r, b}; }

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = int;

// Base of pens, brushes and fonts: every effective change raises OnChange.
class TGraphicsObject : public TObject {
public:
    TNotifyEvent OnChange;

protected:
    void Changed() {
        if (OnChange) OnChange(this);
    }
};

class TPen : public TGraphicsObject {
public:
    TPen() = default;
    TPen(TColor color, int width, TPenStyle style) : color_(color), width_(width), style_(style) {}
    TPen(const TPen&) = delete;
    TPen& operator=(const TPen&) = delete;

    TColor Color() const { return color_; }
    int Width() const { return width_; }
    TPenStyle Style() const { return style_; }
    void SetColor(TColor c);
    void SetWidth(int w);
    void SetStyle(TPenStyle s);
    // Copies the settings (not the event), raising OnChange once.
    void Assign(const TPen& other);

private:
    TColor color_ = clBlack;
    int width_ = 1;
    TPenStyle style_ = psSolid;
};

class TBrush : public TGraphicsObject {
public:
    TBrush() = default;
    TBrush(TColor color, TBrushStyle style) : color_(color), style_(style) {}
    TBrush(const TBrush&) = delete;
    TBrush& operator=(const TBrush&) = delete;

    TColor Color() const { return color_; }
    TBrushStyle Style() const { return style_; }
    void SetColor(TColor c);
    void SetStyle(TBrushStyle s);
    void Assign(const TBrush& other);

private:
    TColor color_ = clWhite;
    TBrushStyle style_ = bsSolid;
};

class TFont : public TGraphicsObject {
public:
    TFont() = default;
    TFont(const QString& name, int size, TColor color) : name_(name), size_(size), color_(color) {}
    TFont(const TFont&) = delete;
    TFont& operator=(const TFont&) = delete;

    const QString& Name() const { return name_; }
    int Size() const { return size_; }  // points
    TColor Color() const { return color_; }
    TFontStyles Style() const { return style_; }
    int PixelsPerInch() const { return ppi_; }
    int Height() const;  // pixels, negative as the size is given in points
    void SetName(const QString& n);
    void SetSize(int s);
    void SetColor(TColor c);
    void SetStyle(TFontStyles s);
    void SetPixelsPerInch(int ppi);
    void Assign(const TFont& other);

    // The Qt font that draws this one, sized in pixels at PixelsPerInch.
    QFont ToQFont() const;

private:
    QString name_ = QStringLiteral("Tahoma");
    int size_ = 8;
    TColor color_ = clBlack;
    TFontStyles style_ = 0;
    int ppi_ = 96;
};
