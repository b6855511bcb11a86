// In-place editing of the grid's data cells: what opens the editor, what an ended
// edit reports, and that the fixed cells and a grid without editing stay read-only.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "UiTestApp.h"
#include "ui/Form.h"
#include "ui/Grid.h"

namespace {

// The -1 and 0 defaults mean that no edit has been reported yet.
struct Report {
    int col = -1, row = -1;
    QString text;
    int count = 0;
};

class GridEditing : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureUiTestApp();
        form = std::make_unique<ui::Form>("F");
        grid = new ui::Grid(form.get(), 2, 4);
        // With no fixed columns and one fixed row, row 0 is the read-only header and cell (1, 2),
        // used throughout, is a data cell.
        grid->SetFixedCols(0);
        grid->SetFixedRows(1);
        grid->SetCell(1, 2, "old");
        grid->OnSetEditText = [this](QObject*, int c, int r, const QString& t) {
            report.col = c;
            report.row = r;
            report.text = t;
            ++report.count;
        };
        form->show();
    }
    // Looked up at each call, since the line edit may come and go; findChild gives null if there
    // is none, so the tests assert EditorOpen() first.
    QLineEdit* editor() const { return grid->findChild<QLineEdit*>(); }
    std::unique_ptr<ui::Form> form;
    ui::Grid* grid = nullptr;
    Report report;
};

TEST_F(GridEditing, TypingOpensTheEditorAndEnterReportsTheText)
{
    grid->SetEditing(true);
    grid->SelectCell(1, 2);
    // The key that opens the editor is also its first character and replaces "old", so "4" and
    // then "2.5" make "42.5".
    QTest::keyClicks(grid, "4");
    ASSERT_TRUE(grid->EditorOpen());
    QTest::keyClicks(editor(), "2.5");
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_FALSE(grid->EditorOpen());
    // Exactly one report, even though the editor also closes on Return.
    EXPECT_EQ(report.count, 1);
    EXPECT_EQ(report.col, 1);
    EXPECT_EQ(report.row, 2);
    EXPECT_EQ(report.text, "42.5");
    EXPECT_EQ(grid->Cell(1, 2), "42.5");
}

TEST_F(GridEditing, EscDropsTheEditAndF2StartsFromTheCell)
{
    grid->SetEditing(true);
    grid->SelectCell(1, 2);
    QTest::keyClick(grid, Qt::Key_F2);
    ASSERT_TRUE(grid->EditorOpen());
    // Unlike typing, F2 keeps the cell's text as the starting point.
    EXPECT_EQ(editor()->text(), "old");
    QTest::keyClicks(editor(), "er");
    QTest::keyClick(editor(), Qt::Key_Escape);
    EXPECT_FALSE(grid->EditorOpen());
    EXPECT_EQ(report.count, 0);
    EXPECT_EQ(grid->Cell(1, 2), "old");
}

TEST_F(GridEditing, FixedCellsAndAGridWithoutEditingStayReadOnly)
{
    // Editing has not been switched on yet, so the key must do nothing.
    grid->SelectCell(1, 2);
    QTest::keyClicks(grid, "7");
    EXPECT_FALSE(grid->EditorOpen());
    grid->SetEditing(true);
    // Editing is on by now, so the fixed row is the only reason left to refuse this text.
    grid->EditCell(1, 0, "header");
    EXPECT_EQ(report.count, 0);
    EXPECT_EQ(grid->Cell(1, 0), "");
}

} // namespace
