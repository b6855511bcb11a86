// Where a press on the grid lands: each one-pixel grid line belongs to the cell before it,
// so a cell's first pixel column and row are its own.
#include <gtest/gtest.h>

#include <QTest>

#include "UiTestApp.h"
#include "ui/Form.h"
#include "ui/Grid.h"

namespace {

TEST(GridPointer, APressOnEitherSideOfAGridLineLandsInTheCellItBelongsTo)
{
    ensureUiTestApp();
    ui::Form form("F");
    auto* grid = new ui::Grid(&form, 4, 4);
    grid->SetFixedCols(0);
    grid->SetFixedRows(0);
    grid->SetDefaultColWidth(30);
    grid->SetDefaultRowHeight(30);
    form.resize(200, 200);
    grid->resize(200, 200);
    form.show();
    const struct {
        int x, y;
        int col, row;
    } cases[] = {
        // Columns: the line after column 0 is x 30, column 1 starts at 31.
        {5, 5, 0, 0}, {29, 5, 0, 0}, {30, 5, 0, 0}, {31, 5, 1, 0}, {61, 5, 1, 0}, {62, 5, 2, 0}, {92, 5, 2, 0},
        {93, 5, 3, 0},
        // Rows, the same way.
        {5, 30, 0, 0}, {5, 31, 0, 1}, {5, 61, 0, 1}, {5, 62, 0, 2}, {5, 93, 0, 3},
        {62, 62, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " y " << c.y);
        // From a cell none of the probes hits, so each press must move the selection.
        grid->SelectCell(3, 3);
        QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(c.x, c.y));
        EXPECT_EQ(grid->Col(), c.col);
        EXPECT_EQ(grid->Row(), c.row);
    }
}

} // namespace
