// The grid keeps each cell as it was drawn: what it shows must be what drawing the cell in
// place leaves, on every kind of picture it is drawn on and after each change of text,
// colour or font.
#include <gtest/gtest.h>

#include <QPainter>

#include "UiTestApp.h"
#include "ui/Grid.h"
#include "ui/Skin.h"

namespace {

// One cell's look, read both by the grid's format callback and by the reference drawing, so the
// two sides cannot drift apart.
struct Look {
    uint32_t background, font;
    bool bold, bevel;
};

// A cell drawn in place: its colour, its bevel, its text centred in the cell.
void drawInPlace(QPainter& p, const QRect& cell, const Look& look, const QString& text)
{
    p.fillRect(cell, ui::toQColor(look.background));
    // The order counts for the corners: the dark lines come second and own the bottom left and top
    // right pixels. White and Qt::darkGray equal the 0xFFFFFF and 0x808080 given to the grid in
    // SetUp.
    if (look.bevel) {
        p.setPen(Qt::white);
        p.drawLine(cell.topLeft(), cell.topRight());
        p.drawLine(cell.topLeft(), cell.bottomLeft());
        p.setPen(Qt::darkGray);
        p.drawLine(cell.bottomLeft(), cell.bottomRight());
        p.drawLine(cell.topRight(), cell.bottomRight());
    }
    // Only boldness is changed here; family and size come from the font already set on the
    // painter.
    QFont font = p.font();
    font.setBold(look.bold);
    p.setFont(font);
    p.setPen(ui::toQColor(look.font));
    p.drawText(cell, Qt::AlignCenter, text);
}

// The members are public because the change functions below reach them through a GridDrawing&,
// which protected access would forbid even inside a derived test.
class GridDrawing : public ::testing::Test {
public:
    void SetUp() override
    {
        grid.SetDefaultColWidth(43);
        const QString texts[3][4] = {
            {"RPM", "500", "1000", "1500"},
            {"20", "-12.50", "0", "123456789012"},
            {"40", "", "99.9", "7"},
        };
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                grid.SetCell(c, r, texts[r][c]);
        grid.resize(static_cast<QWidget&>(grid).sizeHint());
        // The look is read afresh at each call. A test that edits looks tells the grid nothing, so
        // the grid has to notice the new format by itself when it next draws.
        grid.OnCellFormat = [this](QObject*, int c, int r, ui::CellFormat& f) {
            const Look& l = looks[r][c];
            f.BackgroundColor = l.background;
            f.FontColor = l.font;
            f.Bold = l.bold;
            f.Bevel = l.bevel;
            f.BevelLight = 0xFFFFFF;
            f.BevelDark = 0x808080;
        };
    }

    // Cells whose pixels differ from the cell drawn in place.
    std::string differing(QImage::Format format)
    {
        QImage shown(grid.size(), format);
        // A new QImage holds undefined pixels. Both pictures start black, so places that neither
        // side paints compare equal.
        shown.fill(Qt::black);
        grid.render(&shown);
        QImage expected(grid.size(), format);
        expected.fill(Qt::black);
        {
            // The inner block ends the painter before the picture is read.
            QPainter p(&expected);
            p.setFont(grid.font());
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c) {
                    p.save();
                    drawInPlace(p, grid.CellRect(c, r), looks[r][c], grid.Cell(c, r));
                    p.restore();
                }
        }
        std::string cells;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) {
                const QRect cell = grid.CellRect(c, r);
                // Comparing cell by cell lets a failure name its places, column first: "(2,1) " is
                // column 2, row 1. An empty result means all twelve match.
                if (shown.copy(cell) != expected.copy(cell))
                    cells += "(" + std::to_string(c) + "," + std::to_string(r) + ") ";
            }
        return cells;
    }

    // Members are initialised in the order they are declared, and the grid is a widget built
    // together with the fixture. SetUp runs after that, too late to create the application.
    bool appReady = (ensureUiTestApp(), true);  // before the grid
    ui::Grid grid{nullptr, 4, 3};
    // TColor values: 0x00BBGGRR.
    Look looks[3][4] = {
        {{0xC0C0C0, 0x000000, false, true}, {0xC0C0C0, 0x000000, true, true}, {0xC0C0C0, 0x000000, false, true},
         {0xC0C0C0, 0x800000, false, true}},
        {{0xC0C0C0, 0x000000, false, true}, {0x00FF00, 0x000000, false, false}, {0xFFFFFF, 0x0000FF, true, false},
         {0xFFFFFF, 0x000000, false, false}},
        {{0xC0C0C0, 0x000000, true, true}, {0xFFFFFF, 0x000000, false, false}, {0x00FFFF, 0xFF0000, false, false},
         {0x404040, 0xFFFFFF, true, false}},
    };
};

TEST_F(GridDrawing, EveryCellAsDrawnInPlaceOnEveryKindOfPicture)
{
    // One grid draws on all four in turn, so cells kept from one format must also come out right
    // on the next. RGB16 has only 5 or 6 bits per colour, so both ways of drawing must round
    // alike.
    for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_ARGB32,
                                  QImage::Format_RGB16}) {
        SCOPED_TRACE(format);
        EXPECT_EQ(differing(format), "");
    }
}

TEST_F(GridDrawing, ACellChangedShowsItsNewLook)
{
    // The changes add up, since nothing is reset between them: "bold" already works on the new
    // text and colours. Most touch column 2, row 1, which is looks[1][2]; the font change affects
    // the whole grid.
    const struct {
        const char* name;
        std::function<void(GridDrawing&)> change;
    } changes[] = {
        {"text", [](GridDrawing& t) { t.grid.SetCell(2, 1, "13.25"); }},
        {"background", [](GridDrawing& t) { t.looks[1][2].background = 0x0080FF; }},
        {"text colour", [](GridDrawing& t) { t.looks[1][2].font = 0x00FF00; }},
        {"bold", [](GridDrawing& t) { t.looks[1][2].bold = false; }},
        {"bevel", [](GridDrawing& t) { t.looks[1][2].bevel = true; }},
        {"font", [](GridDrawing& t) {
             QFont f = t.grid.font();
             f.setPointSize(f.pointSize() + 2);
             t.grid.setFont(f);
         }},
        {"width", [](GridDrawing& t) {
             // Going from 43 to 60 pixels moves the column to the right by 17, so the grid is
             // resized to keep it in the picture.
             t.grid.SetColWidth(2, 60);
             t.grid.resize(static_cast<QWidget&>(t.grid).sizeHint());
         }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        // Besides checking the starting state, this draws the grid once, so the change meets cells
        // that are already kept.
        ASSERT_EQ(differing(QImage::Format_RGB32), "");  // drawn, and kept, as it was
        c.change(*this);
        EXPECT_EQ(differing(QImage::Format_RGB32), "");
    }
}

} // namespace
