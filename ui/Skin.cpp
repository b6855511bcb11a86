/*
 * Holds the program's colour set and turns it into Qt colours. SetSkinColors stores a set, and
 * Apply writes it into the application palette before it emits changed, so listeners that read
 * colours through Resolve get the new ones. toQColor resolves through skinData() at the moment of
 * the call, so a QColor made earlier does not follow a later skin.
 */
#include "ui/Skin.h"

#include <QApplication>
#include <QPalette>

namespace ui {

SkinColorSet defaultSkinColors()
{
    // A light grey face with dark text, the look of the program's stored skin.
    return SkinColorSet{
        0x00E6E6E6, // face
        0x00202020, // text
        0x00FFFFFF, // highlight
        0x00A0A0A0, // shadow
        0x00FFFFFF, // window
        0x00000000, // window text
    };
}

SkinData::SkinData() : SkinColors(defaultSkinColors()) {}

void SkinData::SetSkinColors(const SkinColorSet& colors)
{
    SkinColors = colors;
    Apply();
}

void SkinData::Apply()
{
    // Without a QApplication, as in a program with a plain QCoreApplication, the palette is
    // skipped and changed is still emitted.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // Starting from the present palette lets the roles not set below keep their colours.
        QPalette p = QApplication::palette();
        const QColor face = toQColor(SkinColors.cBtnFace);
        const QColor text = toQColor(SkinColors.cBtnText);
        const QColor windowText = toQColor(SkinColors.cWindowText);
        // A disabled control keeps the face but greys its text, so it reads as disabled.
        const QColor greyed = toQColor(SkinColors.cBtnShadow);
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            const bool off = g == QPalette::Disabled;
            p.setColor(g, QPalette::Window, face);
            p.setColor(g, QPalette::Button, face);
            p.setColor(g, QPalette::ButtonText, off ? greyed : text);
            p.setColor(g, QPalette::WindowText, off ? greyed : text);
            p.setColor(g, QPalette::Light, toQColor(SkinColors.cBtnHighLight));
            p.setColor(g, QPalette::Dark, toQColor(SkinColors.cBtnShadow));
            p.setColor(g, QPalette::Base, off ? face : toQColor(SkinColors.cWindow));
            p.setColor(g, QPalette::Text, off ? greyed : windowText);
            // A platform palette may keep its selection colour for disabled controls.
            if (off) {
                p.setColor(g, QPalette::Highlight, greyed);
                p.setColor(g, QPalette::HighlightedText, face);
            }
        }
        QApplication::setPalette(p);
    }
    emit changed();
}

// A plain 0x00BBGGRR value comes back unchanged, so a caller may resolve a colour first and still
// pass it to toQColor, which resolves again.
uint32_t SkinData::Resolve(uint32_t color) const
{
    switch (color) {
    case clBtnFace: return SkinColors.cBtnFace;
    case clBtnShadow: return SkinColors.cBtnShadow;
    case clBtnText: return SkinColors.cBtnText;
    case clBtnHighlight: return SkinColors.cBtnHighLight;
    case clWindow: return SkinColors.cWindow;
    case clWindowText: return SkinColors.cWindowText;
    default: return color & 0x00FFFFFFu;
    }
}

SkinData& skinData()
{
    // Built on the first call. The constructor must not use toQColor, which would come back here
    // before the object is ready.
    static SkinData data;
    return data;
}

QColor toQColor(uint32_t c)
{
    uint32_t v = skinData().Resolve(c);
    // Red is the lowest byte: 0x000080FF gives red 255, green 128 and blue 0.
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

uint32_t fromQColor(const QColor& color)
{
    return uint32_t(color.red()) | (uint32_t(color.green()) << 8) | (uint32_t(color.blue()) << 16);
}

} // namespace ui
