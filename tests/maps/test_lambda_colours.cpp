// The colour index of a measured lambda and the colours each kind of grid cell takes.
#include "maps/LambdaColours.h"

#include <gtest/gtest.h>

namespace {

// Swaps the first and third bytes, so expected colours can be written as RRGGBB: 0xC02020 becomes
// 0x2020C0.
constexpr uint32_t rgb(uint32_t v) { return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF); }

// Six different greys, so a wrong skin field shows up as a wrong value. Their three bytes are
// equal, so byte order does not affect them.
const ui::SkinColorSet kSkin{0x111111, 0x222222, 0x333333, 0x444444, 0x555555, 0x666666};

// The index rises as lambda falls. The pairs 1312/1311, 689/688 and 601/600 sit on both sides of a
// step, so a limit off by one fails. A lambda of 0 gives 16, beyond the nine palette entries.
TEST(LambdaIndex, LeanToRichAndTheClampedEnds)
{
    struct Case {
        int lambda, index;
    } cases[] = {{1400, 1}, {1312, 1}, {1311, 2}, {950, 6}, {689, 8}, {688, 9}, {601, 9}, {600, 10}, {0, 16}};
    for (const Case& c : cases)
        EXPECT_EQ(maps::lambdaIndex(c.lambda), c.index) << c.lambda;
}

TEST(LambdaPalettes, IndexesOutsideOneToNineDrawAsRich)
{
    EXPECT_EQ(maps::lambdaColour(0), rgb(0xFFFFFF));
    EXPECT_EQ(maps::lambdaColour(1), rgb(0x0000FF));
    EXPECT_EQ(maps::lambdaColour(9), rgb(0xC02020));
    EXPECT_EQ(maps::lambdaColour(10), rgb(0xC02020));
    EXPECT_EQ(maps::lambdaColour(16), rgb(0xC02020));
    EXPECT_EQ(maps::lambdaColour(-3), rgb(0xC02020));
    // Index 0 takes the skin's window colour here, whereas lambdaColour() returns fixed white for
    // it.
    EXPECT_EQ(maps::lambdaInfoColour(0, kSkin), kSkin.cWindow);
    EXPECT_EQ(maps::lambdaInfoColour(6, kSkin), rgb(0xBDD9A6));
    EXPECT_EQ(maps::lambdaInfoColour(10, kSkin), rgb(0xE6A6A6));
}

// The rows follow the order of precedence: header, focus, selection with cursor, selection,
// cursor, then visited. Several rows set lower-ranking inputs too, such as the selected cell with
// visited 4, to show that they are ignored.
TEST(MapCellFormat, EachKindOfCell)
{
    struct Case {
        const char* what;
        bool header, focused, selected, live;
        int cursorIndex, visited;
        uint32_t background, font;
        bool bold, bevel;
        uint32_t bevelColour;
    } cases[] = {
        {"header", true, false, false, false, 1, 0, kSkin.cBtnFace, kSkin.cBtnText, false, false, 0},
        {"focused", false, true, true, true, 1, 3, kSkin.cBtnHighLight, kSkin.cWindowText, false, false, 0},
        {"cursor in selection, lean", false, false, true, true, 1, 0, rgb(0x00807F), rgb(0xFFFFFF), true, true,
         rgb(0xFFFF00)},
        {"cursor in selection, rich", false, false, true, true, 9, 0, rgb(0x601010), rgb(0xFFFFFF), true, true,
         rgb(0xFFFF00)},
        {"selected", false, false, true, false, 1, 4, rgb(0xFFFF00), 0, true, true, rgb(0x800000)},
        {"cursor", false, false, false, true, 1, 0, rgb(0x0000FF), rgb(0xFFFFFF), true, true, rgb(0x000080)},
        {"cursor before any live value", false, false, false, true, 16, 0, rgb(0xC02020), rgb(0xFFFFFF), true,
         true, rgb(0x000080)},
        {"visited at 0.95", false, false, false, false, 1, 6, rgb(0xBDD9A6), 0, false, false, 0},
        {"never visited", false, false, false, false, 1, 0, kSkin.cWindow, 0, false, false, 0},
    };
    for (const Case& c : cases) {
        forms::GridCellState s{};
        s.header = c.header;
        s.focused = c.focused;
        s.selected = c.selected;
        s.live = c.live;
        ui::CellFormat f{};
        f.Bold = true; // the rules must clear it where a cell is not bold
        maps::mapCellFormat(s, c.cursorIndex, c.visited, kSkin, f);
        EXPECT_EQ(f.BackgroundColor, c.background) << c.what;
        EXPECT_EQ(f.FontColor, c.font) << c.what;
        // Header and focused cells keep whatever Bold the caller had set, so the true from above
        // must survive; the table's bold column is not used for them.
        if (c.header || c.focused)
            EXPECT_TRUE(f.Bold) << c.what << ": style left as it was";
        else
            EXPECT_EQ(f.Bold, c.bold) << c.what;
        EXPECT_EQ(f.Bevel, c.bevel) << c.what;
        // Bevel colours are compared only where a bevel is drawn; light and dark sides share one
        // colour.
        if (c.bevel) {
            EXPECT_EQ(f.BevelLight, c.bevelColour) << c.what;
            EXPECT_EQ(f.BevelDark, c.bevelColour) << c.what;
        }
    }
}

} // namespace
