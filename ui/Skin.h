#pragma once
// The skin: one palette of colours that every form and control takes its look from.
// Colours are TColor values (0x00BBGGRR) wherever code computes with them; the
// system colour codes (0xFF0000nn) resolve through the palette.

#include <cstdint>

#include <QColor>
#include <QObject>

namespace ui {

// TColor system colour codes (clSystemColor | the system colour index).
constexpr uint32_t kSystemColorBase = 0xFF000000u;
constexpr uint32_t clBtnFace = kSystemColorBase | 15;
constexpr uint32_t clBtnShadow = kSystemColorBase | 16;
constexpr uint32_t clBtnText = kSystemColorBase | 18;
constexpr uint32_t clBtnHighlight = kSystemColorBase | 20;
constexpr uint32_t clWindow = kSystemColorBase | 5;
constexpr uint32_t clWindowText = kSystemColorBase | 8;

// The skin's colour set.
struct SkinColorSet {
    uint32_t cBtnFace;
    uint32_t cBtnText;
    uint32_t cBtnHighLight;
    uint32_t cBtnShadow;
    uint32_t cWindow;
    uint32_t cWindowText;
};

// The stored skin of the program.
SkinColorSet defaultSkinColors();

class SkinData : public QObject {
    Q_OBJECT
public:
    SkinData();

    SkinColorSet SkinColors;

    // Replaces the colour set, applies it and tells every form (OnSkinChanged).
    void SetSkinColors(const SkinColorSet& colors);
    // Gives the application's widgets the palette and raises the change.
    void Apply();
    // A TColor with system colour codes resolved to the skin's colours.
    uint32_t Resolve(uint32_t color) const;

signals:
    void changed();
};

// The program's skin (the main window's skin data).
SkinData& skinData();

QColor toQColor(uint32_t tcolor);
uint32_t fromQColor(const QColor& color);

} // namespace ui
