// The grid table editor on a bare form: steps and their spreading, typed values, the
// drag selection with real mouse events, the guards, the live cell and the three
// shapes the forms use (16 x 16 map, 17 x 11 duty table, 4 x 4 after-start table).

#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include "config/Configuration.h"
#include "config/Image.h"
#include "forms/common/GridEditor.h"
#include "tests/common/KeptImage.h"
#include "tests/components/QtApp.h"
#include "ui/FloatFormat.h"
#include "ui/Form.h"

using forms::GridAdapter;
using forms::GridAxes;
using forms::GridEditor;
using forms::GridEditorSettings;
using forms::LiveAxisRule;
using ui::GridRect;

namespace {

// The seeding and pending helpers below index the global arrays directly, with the storage index
// and row * 16 + column, so they go round Configuration and can check what its calls leave behind.
int storage(int slot) { return slotStorageIndex(slot); }

// Seeds the image without making anything pending.
void seedCell(int slot, int row, int col, int value) { imageMaps[storage(slot)][row * 16 + col] = uint8_t(value); }
// Seeds go in before the make() that loads the table, as a seed written later would not reach the
// working values of an editor already filled.
void seedSlot(int slot, int value)
{
    for (int i = 0; i < kMapCells; ++i)
        imageMaps[storage(slot)][i] = uint8_t(value);
}
bool pending(int slot, int row, int col) { return pendingMaps[storage(slot)][row * 16 + col] != 0; }
// Cells of the slot flagged as pending. Zero shows that an edit was refused; an exact count shows
// that it reached no more cells than the selection.
int pendingCount(int slot)
{
    int n = 0;
    for (int i = 0; i < kMapCells; ++i)
        n += pendingMaps[storage(slot)][i] != 0;
    return n;
}

// Grid rectangle of data cells (row, column from 0).
GridRect data(int top, int left, int bottom, int right) { return {left + 1, top + 1, right + 1, bottom + 1}; }

// Written as text so that a failed comparison prints both rectangles. The numbers are grid columns
// and rows with the headers counted, so the first data cell is column 1, row 1.
std::string rectText(const GridRect& r)
{
    return "cols " + std::to_string(r.Left) + ".." + std::to_string(r.Right) + " rows " + std::to_string(r.Top) +
           ".." + std::to_string(r.Bottom);
}

// A bare form with one grid and one value box, on which a test builds an editor for the table it
// needs. The usual order is fresh() if the image must be clean, then seeds, then settings, then
// make(), then mouse, box or Step() edits, with the result read back from the Configuration. The
// editor works on cfg, grid and box by reference or pointer, so it has to go before them.
class GridEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs its application object before the first widget is constructed. The image is
        // reset before the Configuration on it is made, so a test starts without leftovers of an
        // earlier one.
        ensureQtApp();
        configurationResetForTests();
        cfg = std::make_unique<Configuration>();
        form = std::make_unique<ui::Form>("GridEditorTestForm");
        grid = new ui::Grid(form.get(), 17, 17);
        box = new ui::FloatSpinEdit(form.get(), 0, 100, 0, 2);
    }
    void TearDown() override
    {
        // The editor goes first because it unbinds the grid and its guard reads cfg; the form and
        // then the Configuration can follow. The last reset leaves the global image as SetUp()
        // expects to find it.
        editor.reset();
        form.reset();
        cfg.reset();
        configurationResetForTests();
    }

    // The advance table: slot 0, 0.2 degrees a count, 0..250 counts.
    GridEditorSettings advance()
    {
        GridEditorSettings s;
        // The cells are tied to the current cfg, which fresh() replaces. Settings are therefore
        // built after fresh() and not carried over to the next case.
        s.cells = forms::mapSlotCells(*cfg, 0, false);
        // A shown value is counts x scaleMul / scaleDiv, so 100 counts show as 20.0 and the limit
        // of 250 counts is 50 degrees. The limits are in counts, not degrees.
        s.scaleMul = 1;
        s.scaleDiv = 5;
        s.minValue = 0;
        s.maxValue = 250;
        // Reads the fixture's flag whenever it is called, so a test may change spread after make()
        // without building the editor again.
        s.spreading = [this] { return spread; };
        return s;
    }

    // A fresh image and context for the next case of a table.
    void fresh()
    {
        // The editor must be gone before cfg is replaced, as it would otherwise keep working on a
        // destroyed Configuration. The spread and loading flags are left as they are; a case that
        // depends on them sets them itself.
        editor.reset();
        configurationResetForTests();
        cfg = std::make_unique<Configuration>();
    }

    // The returned reference is valid until the next make() or fresh(), which both destroy the
    // editor. A table without a value box passes withBox as false and the editor gets a null box.
    GridEditor& make(GridEditorSettings s, bool withBox = true)
    {
        editor.reset(); // unbinds the grid before the next editor binds it
        // The frame's guard: nothing while loading or while the image refuses edits.
        editor = std::make_unique<GridEditor>(
            *cfg, [this] { return !loading && !cfg->EditRefused(); }, *grid, withBox ? box : nullptr, std::move(s));
        editor->Reload();
        // The form is not shown, so no layout gives the grid its size. Without this the cell
        // rectangles that centre() and the drag targets rely on might lie outside the widget.
        grid->resize(static_cast<QWidget*>(grid)->sizeHint());
        return *editor;
    }

    // Takes column then row, headers included, while data() and GetMapCell() take row then column
    // from 0. So centre(4, 3) is the middle of data row 2, column 3.
    QPoint centre(int col, int row) const { return grid->CellRect(col, row).center(); }
    // Sent straight to the grid and handled before the call returns, so a test can check the
    // result on the next line. As no window picks the receiver, the point may lie outside the
    // grid, which the drags past its edges need.
    void mouse(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent e(type, QPointF(p), QPointF(grid->mapToGlobal(p)), button, held, Qt::NoModifier);
        QApplication::sendEvent(grid, &e);
    }
    // Qt reports the button that changed apart from those held after the event: a press has the
    // left button in both, a move has no changed button but still holds the left one, and a
    // release holds none.
    void press(QPoint p) { mouse(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton); }
    void moveTo(QPoint p) { mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton); }
    void release(QPoint p) { mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton); }
    // One jump from start to end with no moves between, so the selection must follow from the end
    // point alone. With the same point twice it selects a single cell and loads its value into the
    // box.
    void drag(QPoint from, QPoint to)
    {
        press(from);
        moveTo(to);
        release(to);
    }

    // Types a value into the box and presses Enter.
    void typeValue(double v)
    {
        // Set in one go rather than by keystrokes, and still subject to the box's own limits,
        // which start at 0 to 100. A test that types beyond them widens the box first.
        box->SetValue(v);
        QTest::keyClick(box, Qt::Key_Return);
    }

    // Calls the grid's format handler directly with a zeroed format, so colours and bold can be
    // checked without painting anything. Column and row count the headers.
    ui::CellFormat formatOf(int col, int row)
    {
        ui::CellFormat f{};
        grid->OnCellFormat(grid, col, row, f);
        return f;
    }

    std::unique_ptr<Configuration> cfg;
    std::unique_ptr<ui::Form> form;
    // Both are made on the form and not deleted here; they must not be used once TearDown() has
    // reset the form.
    ui::Grid* grid = nullptr;
    ui::FloatSpinEdit* box = nullptr;
    std::unique_ptr<GridEditor> editor;
    // Read by the guard that make() hands to the editor, at the moment of an edit. Setting it
    // after make() is enough to act out a form that is loading.
    bool loading = false;
    bool spread = true;

private:
    // The frame tests' main window and devices live on across these tests.
    KeptImage kept;
};

// ---- steps and spreading

struct SpreadCase {
    const char* name;
    GridRect selection;
    // Step size in counts, negative for a step down, and how often it is applied.
    double n;
    int steps;
    bool spread;
    int row, col;   // probed cell
    // The working value keeps the fraction that the image cannot hold, so the two are checked
    // apart: 100.7 here is 100 in the image.
    double working; // working value afterwards
    int image;      // what the image holds
};

// The expected shares follow 0.7 n divided by the rows plus columns of distance, within four rows
// and four columns: a diagonal neighbour is 2 away and gets 0.35 n, the corner of the square is 8
// away and gets 0.0875 n. With several cells selected the largest share counts, not the sum:
// column 8 is 3 from column 5 but 2 from column 6, so it gets 0.35 n.
TEST_F(GridEditorTest, StepSpreadsToNeighboursByDistance)
{
    const SpreadCase cases[] = {
        {"selected cell takes n", data(5, 5, 5, 5), 1, 1, true, 5, 5, 101, 101},
        {"direct neighbour 0.7 n, truncated in the image", data(5, 5, 5, 5), 1, 1, true, 5, 6, 100.7, 100},
        {"two steps bring the neighbour one count up", data(5, 5, 5, 5), 1, 2, true, 4, 5, 101.4, 101},
        {"diagonal neighbour 0.35 n", data(5, 5, 5, 5), 1, 1, true, 6, 6, 100.35, 100},
        {"four columns away 0.175 n", data(5, 5, 5, 5), 1, 1, true, 5, 9, 100.175, 100},
        {"corner of the 9 x 9 square", data(5, 5, 5, 5), 1, 1, true, 9, 9, 100.0875, 100},
        {"five columns away nothing", data(5, 5, 5, 5), 1, 1, true, 5, 10, 100, 100},
        {"a step down drops the neighbour a count at once", data(5, 5, 5, 5), -1, 1, true, 5, 4, 99.3, 99},
        {"step +5 spreads 3.5", data(5, 5, 5, 5), 5, 1, true, 6, 5, 103.5, 103},
        {"equal shares from a row of three are not added", data(5, 4, 5, 6), 1, 1, true, 4, 5, 100.7, 100},
        {"nearer later cell outweighs the first", data(5, 5, 5, 6), 1, 1, true, 5, 8, 100.35, 100},
        {"larger first share stays against a later smaller", data(5, 5, 5, 6), 1, 1, true, 5, 3, 100.35, 100},
        {"no spreading when off", data(5, 5, 5, 5), 1, 1, false, 5, 6, 100, 100},
    };
    for (const SpreadCase& k : cases) {
        SCOPED_TRACE(k.name);
        fresh();
        seedSlot(0, 100);
        spread = k.spread;
        GridEditor& e = make(advance());
        grid->SetSelection(k.selection);
        // Repeated steps must build on the working value. A neighbour goes 100, 100.7, 101.4 and
        // so reaches 101 in the image; starting again from the truncated 100 would leave it at 100
        // for good.
        for (int i = 0; i < k.steps; ++i)
            e.Step(k.n);
        EXPECT_NEAR(e.Working().at(k.row, k.col), k.working, 1e-9);
        EXPECT_EQ(cfg->GetMapCell(0, k.row, k.col), k.image);
    }
}

TEST_F(GridEditorTest, StepClampsEveryCellAndTypedValueOnlyTheSelection)
{
    // Lambda view of the AFR table: 105..180 counts of 1/150.
    GridEditorSettings s;
    s.cells = forms::mapSlotCells(*cfg, 6, false);
    s.scaleMul = 1.0 / 15;
    s.scaleDiv = 10;
    s.minValue = 105;
    s.maxValue = 180;
    seedSlot(6, 150);
    // Below the lower limit of 105 and nine rows and columns from the edited cell, so beyond the
    // reach of spreading. When it changes to 105 after the step, that can come from the limits
    // alone.
    seedCell(6, 9, 9, 90);
    seedCell(6, 0, 0, 178);
    GridEditor& e = make(s);

    grid->SetSelection(data(0, 0, 0, 0));
    typeValue(0.7); // 105 counts
    EXPECT_EQ(cfg->GetMapCell(6, 0, 0), 105);
    EXPECT_EQ(cfg->GetMapCell(6, 9, 9), 90) << "a typed value leaves the other cells alone";

    // The selected cell goes from 105 to 110, while the 90 seeded elsewhere is lifted to 105
    // although it was not selected.
    e.Step(5);
    EXPECT_EQ(cfg->GetMapCell(6, 0, 0), 110);
    EXPECT_EQ(cfg->GetMapCell(6, 9, 9), 105) << "a step brings every cell within the limits";

    // Advance table: the upper and lower ends.
    seedCell(0, 1, 1, 248);
    seedCell(0, 2, 2, 2);
    // This replaces the lambda editor, so e is no longer valid from here on and the steps below go
    // through the fixture's editor.
    make(advance());
    grid->SetSelection(data(1, 1, 1, 1));
    spread = false;
    // 248 + 5 would be 253 and is held at 250; the step down below takes 2 - 5 to 0 rather than
    // wrapping round in the unsigned byte.
    editor->Step(5);
    EXPECT_EQ(cfg->GetMapCell(0, 1, 1), 250);
    grid->SetSelection(data(2, 2, 2, 2));
    editor->Step(-5);
    EXPECT_EQ(cfg->GetMapCell(0, 2, 2), 0);
}

struct TypedCase {
    const char* name;
    double mul, div, min, max;
    bool signedCells;
    double typed;
    // As a number, not a byte: a signed cell is read back with its sign before the comparison.
    int stored;
};

TEST_F(GridEditorTest, EnterInTheBoxStoresTheTypedValueTruncated)
{
    const TypedCase cases[] = {
        {"12.5 degrees stores 62", 1, 5, 0, 250, false, 12.5, 62},
        {"12.4 degrees stores 62", 1, 5, 0, 250, false, 12.4, 62},
        {"lambda 1.00 stores 150", 1.0 / 15, 10, 105, 180, false, 1.0, 150},
        {"12.9 percent stores 12", 1, 1, -50, 50, true, 12.9, 12},
        {"-3.7 percent stores -3", 1, 1, -50, 50, true, -3.7, -3},
        {"-3 percent stays -3", 1, 1, -50, 50, true, -3, -3},
        {"-0.50 ms stores -10 counts", 1, 20, -125, 125, true, -0.5, -10},
        {"beyond the limit stores the limit", 1, 20, -125, 125, true, 7.0, 125},
    };
    for (const TypedCase& k : cases) {
        SCOPED_TRACE(k.name);
        GridEditorSettings s;
        s.cells = forms::mapSlotCells(*cfg, 10, k.signedCells);
        s.scaleMul = k.mul;
        s.scaleDiv = k.div;
        s.minValue = k.min;
        s.maxValue = k.max;
        seedSlot(10, 0);
        make(s);
        box->SetMaxValue(1000); // the box's own clamp is not under test
        box->SetMinValue(-1000);
        grid->SetSelection(data(3, 4, 3, 4));
        typeValue(k.typed);
        const uint8_t b = cfg->GetMapCell(10, 3, 4);
        // The image holds plain bytes, so -10 is stored as 246 and has to be cast back before it
        // can equal the expected count.
        EXPECT_EQ(k.signedCells ? int(int8_t(b)) : int(b), k.stored);
    }
}

TEST_F(GridEditorTest, LearnedOffsetIsShownAndSubtractedFromATypedValue)
{
    // The rail 1 fuel table shown with the learned adjustment of slot 10 added.
    GridEditorSettings s = advance();
    s.cells = forms::mapSlotCells(*cfg, 3, false);
    s.scaleMul = 1;
    s.scaleDiv = 2;
    s.maxValue = 200;
    // The offset is in counts, before scaling: 100 stored plus 4 learned is 104 counts, shown as
    // 52.0. Typing 60.0 asks for 120 counts, so 116 are stored and the cell shows 60.0 again.
    s.shownOffset = [this](int r, int c) { return double(int8_t(cfg->GetMapCell(10, r, c))); };
    seedSlot(3, 100);
    seedCell(10, 2, 2, 4);
    make(s);
    EXPECT_EQ(grid->Cell(3, 3), "52.0");
    drag(centre(3, 3), centre(3, 3));
    EXPECT_DOUBLE_EQ(box->Value(), 52.0);
    typeValue(60.0);
    EXPECT_EQ(cfg->GetMapCell(3, 2, 2), 116) << "120 counts shown less the learned 4";
    EXPECT_EQ(grid->Cell(3, 3), "60.0");
}

// ---- mouse

TEST_F(GridEditorTest, PressWithoutReleaseThenStepLeavesTheMapIntact)
{
    // Neighbouring cells get different values, so a cell overwritten with another's value would
    // show up. They run from 20 to 219, which leaves room for the step below the limit of 250.
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
            seedCell(0, r, c, (r * 16 + c) % 200 + 20);
    spread = false;
    GridEditor& e = make(advance());
    press(centre(4, 3)); // data row 2, column 3; the release never comes (a dialog took it)
    // The rest of the test means nothing unless the drag is still open, hence an assertion that
    // stops it here.
    ASSERT_TRUE(e.Dragging());
    e.Step(1);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) {
            const int was = (r * 16 + c) % 200 + 20;
            EXPECT_EQ(cfg->GetMapCell(0, r, c), r == 2 && c == 3 ? was + 1 : was) << "row " << r << " col " << c;
        }
    EXPECT_EQ(pendingCount(0), 1);
}

struct DragCase {
    const char* name;
    int rows, cols;
    int pressCol, pressRow; // grid cell pressed
    // A function rather than a point, because the position depends on the cell rectangles of the
    // grid, known once make() has built and sized that shape.
    QPoint (*to)(const ui::Grid&);
    // In grid cells with the headers counted, in the order left, top, right, bottom.
    GridRect expected;
};

// Column 0 holds the row headers and row 0 the column headers, so these two points, and the
// corner, lie on cells that must not enter a selection.
QPoint headerCol(const ui::Grid& g) { return g.CellRect(0, 2).center(); }
QPoint headerRow(const ui::Grid& g) { return g.CellRect(2, 0).center(); }
QPoint corner(const ui::Grid& g) { return g.CellRect(0, 0).center(); }
QPoint beforeTopLeft(const ui::Grid&) { return QPoint(-25, -25); }
QPoint pastBottomRight(const ui::Grid& g)
{
    const QRect last = g.CellRect(g.ColCount() - 1, g.RowCount() - 1);
    return last.bottomRight() + QPoint(40, 40);
}
// Beyond the last column but still level with row 2, so the column is held at the edge while the
// row follows the pointer.
QPoint pastRight(const ui::Grid& g)
{
    const QRect last = g.CellRect(g.ColCount() - 1, 2);
    return QPoint(last.right() + 40, last.center().y());
}
QPoint dataTwoTwo(const ui::Grid& g) { return g.CellRect(2, 2).center(); }

// The end point is brought to the nearest data cell, each direction by itself. From cell 5, 5 to
// the header at column 0, row 2 the selection becomes columns 1 to 5, rows 2 to 5; past the right
// edge at row 2 it becomes columns 5 to 16, rows 2 to 5.
TEST_F(GridEditorTest, DragSelectionStaysOnTheDataCells)
{
    const DragCase cases[] = {
        {"map: back over cells", 16, 16, 5, 5, dataTwoTwo, {2, 2, 5, 5}},
        {"map: over the load headers", 16, 16, 5, 5, headerCol, {1, 2, 5, 5}},
        {"map: over the RPM headers", 16, 16, 5, 5, headerRow, {2, 1, 5, 5}},
        {"map: over the corner", 16, 16, 5, 5, corner, {1, 1, 5, 5}},
        {"map: out before the grid", 16, 16, 5, 5, beforeTopLeft, {1, 1, 5, 5}},
        {"map: out past the grid", 16, 16, 5, 5, pastBottomRight, {5, 5, 16, 16}},
        {"map: out past the right edge only", 16, 16, 5, 5, pastRight, {5, 2, 16, 5}},
        {"duty table: out past the grid", 10, 16, 3, 3, pastBottomRight, {3, 3, 16, 10}},
        {"duty table: over the corner", 10, 16, 3, 3, corner, {1, 1, 3, 3}},
        {"after-start: out past the grid", 4, 4, 2, 2, pastBottomRight, {2, 2, 4, 4}},
        {"after-start: out before the grid", 4, 4, 2, 2, beforeTopLeft, {1, 1, 2, 2}},
    };
    for (const DragCase& k : cases) {
        SCOPED_TRACE(k.name);
        GridEditorSettings s = advance();
        s.rows = k.rows;
        s.cols = k.cols;
        // Empty headers are enough, as these cases look at positions alone.
        s.axes = [] { return GridAxes{}; };
        GridEditor& e = make(s);
        drag(centre(k.pressCol, k.pressRow), k.to(*grid));
        EXPECT_EQ(rectText(grid->Selection()), rectText(k.expected));
        // The release must end the drag even when it arrives outside the grid.
        EXPECT_FALSE(e.Dragging());
    }
}

// The selection already there is kept and grows to take in the cell under the pointer: rows 4 to
// 5, columns 4 to 5 joined with row 9, column 2 gives rows 4 to 9, columns 2 to 5, which is 6 x 4
// = 24 cells. The cell seeded with 150 counts sits in the new corner, so the mean would miss it if
// the box were not updated.
TEST_F(GridEditorTest, DragFromAHeaderWidensTheSelectionAndShowsItsMean)
{
    seedSlot(0, 100);
    seedCell(0, 9, 2, 150);
    GridEditor& e = make(advance());
    grid->SetSelection(data(4, 4, 5, 5));
    press(centre(8, 0)); // the RPM header: the grid starts no selection of its own
    moveTo(centre(3, 10));
    release(centre(3, 10));
    EXPECT_EQ(rectText(grid->Selection()), rectText(data(4, 2, 9, 5)));
    // 24 cells, one of them at 150 counts: (23 x 20 + 30) / 24 degrees.
    EXPECT_NEAR(box->Value(), (23 * 20.0 + 30.0) / 24, 0.01);
    EXPECT_FALSE(e.Dragging());
}

// ---- guards

struct GuardCase {
    const char* name;
    bool readOnly, loading, refused;
    // What is expected of a Step() and of SetSelectedCells(). They differ while loading, when a
    // step is held back but a typed value is still written.
    bool stepWrites, typedWrites;
};

TEST_F(GridEditorTest, GuardsRefuseEdits)
{
    const GuardCase cases[] = {
        {"editable", false, false, false, true, true},
        {"while loading a step does nothing", false, true, false, false, true},
        {"refused edits write nothing", false, false, true, false, false},
        {"read-only takes no edit", true, false, false, false, false},
    };
    for (const GuardCase& k : cases) {
        SCOPED_TRACE(k.name);
        fresh();
        seedSlot(0, 100);
        GridEditorSettings s = advance();
        s.readOnly = k.readOnly;
        GridEditor& e = make(s, !k.readOnly);
        // The selection is made before the flags are set, so a refusal seen below comes from the
        // edit itself and not from a missing selection.
        drag(centre(3, 3), centre(4, 4));
        loading = k.loading;
        editAllowedStation0 = !k.refused;
        e.Step(1);
        EXPECT_EQ(pendingCount(0) > 0, k.stepWrites);
        e.SetSelectedCells(30.0);
        // 30.0 degrees is 150 counts, while the step before it can bring the cell to 101 at most,
        // so 150 can come from the typed value alone.
        EXPECT_EQ(cfg->GetMapCell(0, 2, 2) == 150, k.typedWrites);
        // Both go back before the next case, whose drag has to work again. The second is a global
        // and would otherwise outlast this test's fixture.
        loading = false;
        editAllowedStation0 = true;
    }
}

struct LearnedCase {
    double mul, div;
    // How -3 counts must look at this scale, decimals included: -3 x 1 / 20 is -0.15, -3 x 2 / 20
    // is -0.3 and -3 x 1 / 2 is -1.5.
    const char* text;
};

TEST_F(GridEditorTest, ReadOnlyLearnedTableShowsSignedCellsAndIgnoresTheMouse)
{
    const LearnedCase cases[] = {{1, 20, "-0.15"}, {2, 20, "-0.3"}, {1, 2, "-1.5"}};
    for (const LearnedCase& k : cases) {
        SCOPED_TRACE(k.text);
        // Stored as the byte 253; the signed cells below must turn it back into -3.
        seedCell(10, 0, 0, uint8_t(-3));
        GridEditorSettings s;
        s.cells = forms::mapSlotCells(*cfg, 10, true);
        s.scaleMul = k.mul;
        s.scaleDiv = k.div;
        s.minValue = -125;
        s.maxValue = 125;
        s.readOnly = true;
        GridEditor& e = make(s, false);
        EXPECT_EQ(grid->Cell(1, 1), k.text);
        drag(centre(1, 1), centre(3, 3));
        EXPECT_FALSE(e.Dragging());
        // There is no box to type in, so both edits are called directly. The table must refuse
        // them itself, even though the fixture's guard would allow them.
        e.Step(5);
        e.SetSelectedCells(1.0);
        EXPECT_EQ(pendingCount(10), 0);
        EXPECT_EQ(int8_t(cfg->GetMapCell(10, 0, 0)), -3);
    }
}

// ---- live cell

struct LiveCase {
    const char* name;
    std::vector<double> points;
    LiveAxisRule rule;
    double value;
    // Counted from 0 along the points; -1 means that no cell is live.
    int index;
};

TEST(GridLiveCell, TieAndRangeRules)
{
    const std::vector<double> rpm = {400, 600, 800, 1000, 1200, 1500, 1800, 2200,
                                     2600, 3000, 3500, 4000, 4500, 5000, 5500, 6000};
    const std::vector<double> load = {100, 160, 220, 280, 340, 400, 460, 520,
                                      580, 640, 700, 760, 820, 880, 940, 1000};
    const std::vector<double> boost = {1.5, 1.75, 2.0, 2.25, 2.5, 2.75, 3.0, 3.25, 3.5, 4.0};
    // In order, the flags decide whether a value on a midpoint goes to the upper cell, whether a
    // value out of range has no live cell, and whether midpoints are cut to whole numbers. For
    // points 0 and 5 the midpoint 2.5 is cut to 2 under the map rule, so the value 2 already
    // belongs to index 1; under the table rule it stays at 0.
    const LiveAxisRule mapCol{true, false, true}, mapRow{false, false, true}, table{true, true, false};
    const LiveCase cases[] = {
        {"RPM on a midpoint goes up", rpm, mapCol, 1100, 4},
        {"RPM just under a midpoint stays", rpm, mapCol, 1099, 3},
        {"RPM below the first breakpoint", rpm, mapCol, 300, 0},
        {"RPM past the last midpoint", rpm, mapCol, 5750, 15},
        {"RPM far beyond", rpm, mapCol, 20000, 15},
        {"load on a midpoint stays down", load, mapRow, 310, 3},
        {"load just over a midpoint goes up", load, mapRow, 311, 4},
        {"load below the first breakpoint", load, mapRow, 50, 0},
        {"load on the last midpoint", load, mapRow, 970, 14},
        {"load past the last midpoint", load, mapRow, 971, 15},
        {"integer midpoint is truncated", {0, 5}, mapCol, 2, 1},
        {"exact midpoint is not", {0, 5}, table, 2, 0},
        {"pressure below the first: none", boost, table, 1.49, -1},
        {"pressure on the first", boost, table, 1.5, 0},
        {"pressure on a midpoint goes up", boost, table, 1.625, 1},
        {"pressure on the last plus its spacing", boost, table, 4.5, 9},
        {"pressure beyond that: none", boost, table, 4.51, -1},
        {"speed below the first: none", rpm, table, 399, -1},
        {"speed beyond the last plus its spacing: none", rpm, table, 6501, -1},
    };
    // Out of range, the map rules hold the first or last cell. The table rule gives none below the
    // first point, but past the last it allows one more spacing: 4.0 + 0.5 = 4.5 is still index 9
    // and 4.51 is none.
    for (const LiveCase& k : cases)
        EXPECT_EQ(forms::liveCellIndex(k.value, k.points, k.rule), k.index) << k.name;
}

// ---- the three shapes

TEST_F(GridEditorTest, MapInstanceHeadersFromTheRegistersAndPendingCells)
{
    struct Header {
        int loadType;
        const char* first;
        const char* last;
    };
    for (const Header& h : {Header{0, "  1", " 95"}, Header{8, "0.5", "82.0"}, Header{1, "-0.90", "0.00"},
                            Header{5, "-0.75", "4.00"}}) {
        SCOPED_TRACE(h.loadType);
        imageVcnf[23] = 2;
        // Other bits are set on purpose, as in 0x1238 for type 8: the load type must be taken from
        // the low four bits alone. The registers are written before make(), which builds the
        // headers from them.
        imageVcnf[26] = int16_t(0x1230 | h.loadType);
        make(advance());
        EXPECT_EQ(grid->ColCount(), 17);
        EXPECT_EQ(grid->RowCount(), 17);
        EXPECT_EQ(grid->Cell(1, 0), "400");
        EXPECT_EQ(grid->Cell(16, 0), "6000");
        EXPECT_EQ(grid->Cell(0, 1), h.first);
        EXPECT_EQ(grid->Cell(0, 16), h.last);
        EXPECT_EQ(editor->MapAxes().loadType, h.loadType);
    }

    seedSlot(0, 100);
    imageVcnf[26] = 1;
    spread = false;
    GridEditor& e = make(advance());
    drag(centre(2, 1), centre(3, 3)); // data rows 0-2, columns 1-2
    EXPECT_DOUBLE_EQ(box->Value(), 20.0);
    // Three rows by two columns go from 100 to 101 counts, so six cells become pending and show
    // 20.2, and the box follows with the new mean. Later edits touch the same cells and the count
    // stays at six.
    e.Step(1);
    EXPECT_EQ(pendingCount(0), 6);
    for (int r = 0; r < 3; ++r)
        for (int c = 1; c < 3; ++c)
            EXPECT_TRUE(pending(0, r, c));
    EXPECT_EQ(grid->Cell(2, 1), "20.2");
    EXPECT_EQ(grid->Cell(1, 1), "20.0");
    EXPECT_DOUBLE_EQ(box->Value(), 20.2);

    // The box's arrow key steps one count; Enter sets the typed value.
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(cfg->GetMapCell(0, 0, 1), 102);
    typeValue(10.0);
    EXPECT_EQ(cfg->GetMapCell(0, 2, 2), 50);
    EXPECT_EQ(pendingCount(0), 6);

    // The cursor: an engine speed on the midpoint of 1000 and 1200 RPM is column 4, a
    // load on the midpoint of 280 and 340 mbar row 3; moved once, then steady.
    EXPECT_TRUE(e.ShowLiveCell(1100, 310));
    EXPECT_EQ(e.LiveCol(), 4);
    EXPECT_EQ(e.LiveRow(), 3);
    // The return value tells whether the live cell moved, so the same readings a second time give
    // false.
    EXPECT_FALSE(e.ShowLiveCell(1100, 310));
}

TEST_F(GridEditorTest, DutyTable17x11WithItsRecordAndLiveCell)
{
    boost_curves_config_t rec{};
    rec.initialDutyTable[0][0] = 195; // 97.5 %
    rec.initialDutyTable[1][1] = 4;   // 2 %
    rec.initialDutyTable[9][15] = 60;
    cfg->SetBoostCurves(&rec);

    map_axes_t axes{};
    initRpmAxis(axes, 2);
    GridEditorSettings s;
    s.rows = 10;
    s.cols = 16;
    // Here the cells are a field of a record that is read and written whole, with half a percent
    // to a count. The editor works in percent, so the limits below are 0 to 100 and not 0 to 200.
    s.cells = forms::recordCells(*cfg, &Configuration::GetBoostCurves, &Configuration::SetBoostCurves,
                                 &boost_curves_config_t::initialDutyTable, 0.5);
    s.minValue = 0;
    s.maxValue = 100;
    s.textsFromImage = false;
    s.axes = [axes] {
        GridAxes a;
        a.corner = "[%]";
        for (int j = 0; j < 16; ++j) {
            a.colTexts << FloatToStrF(axes.rpmAxisValues[j], ffGeneral, 15, 0);
            a.colPoints.push_back(axes.rpmAxisValues[j]);
        }
        for (double p : {1.5, 1.75, 2.0, 2.25, 2.5, 2.75, 3.0, 3.25, 3.5, 4.0}) {
            // The headers show the pressure less 1.0 while the points keep the full value: the row
            // headed 0.5 is found with 1.5, and ShowLiveCell() below takes 2.0 for the row headed
            // 1.
            a.rowTexts << FloatToStrF(p - 1.0, ffGeneral, 15, 0);
            a.rowPoints.push_back(p);
        }
        a.colRule = a.rowRule = LiveAxisRule{true, true, false};
        return a;
    };
    GridEditor& e = make(s);
    EXPECT_EQ(grid->ColCount(), 17);
    EXPECT_EQ(grid->RowCount(), 11);
    EXPECT_EQ(grid->Cell(0, 0), "[%]");
    EXPECT_EQ(grid->Cell(0, 1), "0.5");
    EXPECT_EQ(grid->Cell(0, 10), "3");
    EXPECT_EQ(grid->Cell(16, 10), " 30");

    drag(centre(1, 1), centre(1, 1));
    // 97.5 + 5 % is held at 100 %, stored as 200; the next step takes 2 - 5 % to 0. The typed 12.7
    // is cut to whole percent before it becomes counts, hence 24 and not 25.
    e.Step(5);
    drag(centre(2, 2), centre(2, 2));
    e.Step(-5);
    drag(centre(3, 3), centre(3, 3));
    typeValue(12.7);
    cfg->GetBoostCurves(&rec);
    EXPECT_EQ(rec.initialDutyTable[0][0], 200);
    EXPECT_EQ(rec.initialDutyTable[1][1], 0);
    EXPECT_EQ(rec.initialDutyTable[2][2], 24) << "12.7 % is cut to 12 %";
    EXPECT_EQ(rec.initialDutyTable[9][15], 60);

    // Before any live value the lowest cell is the live one; out of range there is none.
    EXPECT_EQ(formatOf(1, 1).BackgroundColor, 0x0000FFu);
    // 300 RPM lies below the first point, so the live cell goes from the lowest one to none, which
    // counts as a move and returns true.
    EXPECT_TRUE(e.ShowLiveCell(300, 2.0));
    EXPECT_EQ(e.LiveCol(), -1);
    EXPECT_EQ(formatOf(1, 1).BackgroundColor, 0xFFFFFFu);
    EXPECT_TRUE(e.ShowLiveCell(1100, 2.0));
    EXPECT_EQ(e.LiveCol(), 4);
    EXPECT_EQ(e.LiveRow(), 2);
    // Column 4, row 2 of the data is grid cell 5, 3 once the headers are counted. The selected
    // cell is 3, 3, so the two formats can be checked without one covering the other.
    const ui::CellFormat live = formatOf(5, 3);
    EXPECT_EQ(live.BackgroundColor, 0x0000FFu);
    EXPECT_EQ(live.BevelLight, 0x800000u);
    const ui::CellFormat selected = formatOf(3, 3); // the last drag's cell
    EXPECT_EQ(selected.BackgroundColor, 0x00FFFFu);
    EXPECT_TRUE(selected.Bold);
}

TEST_F(GridEditorTest, AfterStart4x4WithItsRecord)
{
    after_start_config_t rec{};
    rec.enrichment[0][0] = -48;
    rec.enrichment[0][1] = 47;
    // A known pattern in the bytes the table does not use, so that a write which failed to carry
    // over the rest of the record would be noticed.
    for (uint8_t& b : rec.reserved)
        b = 0x5A;
    // Starts at 0 so that the 1 found at the end can have come from an edit alone, through the
    // function given to recordCells().
    rec.gridStoredFlag = 0;
    cfg->SetAfterStartConfig(&rec);

    GridEditorSettings s;
    s.rows = 4;
    s.cols = 4;
    s.cells = forms::recordCells(*cfg, &Configuration::GetAfterStartConfig, &Configuration::SetAfterStartConfig,
                                 &after_start_config_t::enrichment, 1.0,
                                 [](after_start_config_t& r) { r.gridStoredFlag = 1; });
    s.minValue = -50;
    s.maxValue = 50;
    s.textsFromImage = false;
    s.axes = [] {
        // No points are given for either axis, so there is nothing to compare a live value with.
        GridAxes a;
        a.corner = "[%]";
        a.colTexts = {"1 s", "3 s", "10 s", "25 s"};
        a.rowTexts = {"10 °C", "30 °C", "60 °C", "90 °C"};
        return a;
    };
    GridEditor& e = make(s);
    EXPECT_EQ(grid->ColCount(), 5);
    EXPECT_EQ(grid->RowCount(), 5);
    EXPECT_EQ(grid->Cell(4, 0), "25 s");
    EXPECT_EQ(grid->Cell(1, 1), "-48");

    drag(centre(1, 1), centre(1, 1));
    // Signed cells meet both limits: -48 - 5 is held at -50 and 47 + 5 at 50. The typed -3.7 is
    // then cut to -3 across a block of two by two cells.
    e.Step(-5);
    drag(centre(2, 1), centre(2, 1));
    e.Step(5);
    drag(centre(2, 2), centre(3, 3));
    typeValue(-3.7);
    cfg->GetAfterStartConfig(&rec);
    EXPECT_EQ(rec.enrichment[0][0], -50);
    EXPECT_EQ(rec.enrichment[0][1], 50);
    EXPECT_EQ(rec.enrichment[1][1], -3);
    EXPECT_EQ(rec.enrichment[2][2], -3);
    EXPECT_EQ(rec.gridStoredFlag, 1);
    for (uint8_t b : rec.reserved)
        EXPECT_EQ(b, 0x5A);

    // No live cell is ever computed: 1 s and 10 degC stays the live cell.
    EXPECT_FALSE(e.ShowLiveCell(1000, 50));
    // The selection is put in the opposite corner, so the colour and bold found at 1, 1 belong to
    // the live cell and not to a selected one.
    drag(centre(4, 4), centre(4, 4));
    EXPECT_EQ(formatOf(1, 1).BackgroundColor, 0x0000FFu);
    EXPECT_TRUE(formatOf(1, 1).Bold);
}

} // namespace
