/*
 * Turns a measured lambda into a palette index and chooses the colours, weight and bevel of a map
 * grid cell. A cell's state is tested in a fixed order, header, focused, selected, live, and the
 * first match decides; what remains gets the pale colour of its recorded index.
 */
#include "maps/LambdaColours.h"

namespace maps {

namespace {

// 0x00BBGGRR from the usual red-green-blue notation.
constexpr uint32_t bgr(uint32_t rgb) { return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF); }

constexpr uint32_t kStrong[10] = {bgr(0xFFFFFF), bgr(0x0000FF), bgr(0x0080C0), bgr(0x00FFE0), bgr(0x00E07E),
                                  bgr(0x00A000), bgr(0x53A020), bgr(0x89A020), bgr(0xA06520), bgr(0xC02020)};
// Entry 0 is a placeholder that lambdaInfoColour() replaces. The others are about 40 % of the
// strong colour mixed with white.
constexpr uint32_t kPale[10] = {0,            bgr(0x9999FF), bgr(0x99CCE6), bgr(0x99FFF3), bgr(0x99F3CC),
                                bgr(0x99D999), bgr(0xBDD9A6), bgr(0xD0D9A6), bgr(0xD9C2A6), bgr(0xE6A6A6)};

constexpr uint32_t kWhite = bgr(0xFFFFFF), kBlack = 0, kYellow = bgr(0xFFFF00);
constexpr uint32_t kMaroon = bgr(0x800000), kNavy = bgr(0x000080);

int paletteIndex(int index) { return index < 0 || index > 9 ? 9 : index; }

} // namespace

// Integer division drops the fraction: 1000 gives 3600 / 800 = 4, plus 1 is 5. A rich 500 gives
// 11, which paletteIndex() draws as 9.
int lambdaIndex(int v) { return (1400 - v) * 9 / 800 + 1; }

uint32_t lambdaColour(int index) { return kStrong[paletteIndex(index)]; }

uint32_t lambdaInfoColour(int index, const ui::SkinColorSet& skin)
{
    const int i = paletteIndex(index);
    return i == 0 ? skin.cWindow : kPale[i];
}

void mapCellFormat(const forms::GridCellState& cell, int cursorIndex, int visited, const ui::SkinColorSet& skin,
                   ui::CellFormat& f)
{
    // Header and focused cells return without touching Bold or Bevel, so the caller's values stay.
    if (cell.header) {
        f.FontColor = skin.cBtnText;
        f.BackgroundColor = skin.cBtnFace;
        return;
    }
    if (cell.focused) {
        f.BackgroundColor = skin.cBtnHighLight;
        f.FontColor = skin.cWindowText;
        return;
    }
    if (cell.selected) {
        f.Bold = true;
        if (cell.live) {
            // Darker inside the selection: the whole colour value halved, not each channel.
            f.BackgroundColor = (lambdaColour(cursorIndex) & 0xFFFFFF) >> 1;
            f.FontColor = kWhite;
            f.BevelLight = f.BevelDark = kYellow;
        } else {
            f.BackgroundColor = kYellow;
            f.FontColor = kBlack;
            f.BevelLight = f.BevelDark = kMaroon;
        }
        f.Bevel = true;
        return;
    }
    f.Bold = false;
    if (cell.live) {
        f.BackgroundColor = lambdaColour(cursorIndex);
        f.FontColor = kWhite;
        f.Bold = true;
        f.BevelLight = f.BevelDark = kNavy;
        f.Bevel = true;
        return;
    }
    f.BackgroundColor = lambdaInfoColour(visited, skin);
    f.FontColor = kBlack;
}

} // namespace maps
