/*
 * Keeps a table of fractional cell values between the configuration image and a grid with one
 * header row and one header column. Reload builds headers, axes and value-box limits, then
 * ReloadCells reads the image into the working table and refreshes texts and mean. Steps and typed
 * values follow one path: change the working table, clamp it, store it whole, rewrite the texts,
 * show the mean. Mouse events only widen the selection and reload the table on release. Live
 * values are matched to axis breakpoints separately, so Reload has to run before a live cell can
 * be found.
 */
#include "forms/common/GridEditor.h"

#include <cmath>

#include "config/NamedFields.h"
#include "forms/common/ConfigForm.h"
#include "ui/Form.h"
#include "ui/Skin.h"

namespace forms {

namespace {

// Red sits in the lowest byte and blue in the highest, so 0x0000FF is red and 0x800000 is navy.
constexpr uint32_t kRed = 0x0000FF, kYellow = 0x00FFFF, kMaroon = 0x000080, kNavy = 0x800000;
constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000;

} // namespace

// Walks the breakpoints, which must ascend, and stops at the first midpoint above the value. With
// points 1000, 2000, 3000 and value 1500, tieGoesUp skips the midpoint 1500 and returns 1; without
// it the tie stops there and returns 0.
int liveCellIndex(double value, const std::vector<double>& p, const LiveAxisRule& rule)
{
    const int n = int(p.size());
    if (n == 0)
        return -1;
    if (value < p[0])
        return rule.outsideIsNone ? -1 : 0;
    // Two points are needed to have a last spacing. With 2000 and 3000 at the end, 4000 still
    // belongs to the last cell and 4001 to none.
    if (rule.outsideIsNone && n >= 2 && value > p[n - 1] + (p[n - 1] - p[n - 2]))
        return -1;
    for (int i = 0; i + 1 < n; ++i) {
        // Truncation moves the boundary: between 1000 and 1025 the midpoint is 1012 instead of
        // 1012.5, so with tieGoesUp a value of 1012 lands in the upper cell rather than the lower.
        const double mid = rule.integerMidpoints ? std::trunc((p[i] + p[i + 1]) / 2) : (p[i] + p[i + 1]) / 2;
        if (rule.tieGoesUp ? mid > value : mid >= value)
            return i;
    }
    // Reached when the value lies past the last midpoint, or when there is just one breakpoint.
    return n - 1;
}

GridAxes mapGridAxes(const Configuration& config, map_axes_t& axes, int loadType)
{
    if (loadType < 0)
        loadType = fields::MapLoadType[0].Get(config);
    initLoadAxis(axes, loadType);
    initRpmAxis(axes, fields::MapRpmRange.Get(config));
    GridAxes a;
    for (int i = 0; i < kAxisPoints; ++i) {
        // For load types other than 0 and 8 the text comes from this raw breakpoint: 1500 is shown
        // as (1500 - 1000) * 0.001 = 0.50.
        const int raw = axes.loadBreakpoints[i];
        if (loadType == 0)
            a.rowTexts << QString::asprintf("%3.0f", axes.loadAxisValues[i]);
        else if (loadType == 8)
            a.rowTexts << QString::asprintf("%3.1f", axes.loadAxisValues[i]);
        else // bar above one bar absolute
            a.rowTexts << QString::asprintf("%2.2f", (raw - 1000) * 0.001);
        // The points stay raw whatever the text shows, so a row value passed to ShowLiveCell must
        // be in these raw units and not in the header's.
        a.rowPoints.push_back(raw);
        a.colTexts << QString::number(axes.rpmBreakpoints[i]);
        a.colPoints.push_back(axes.rpmBreakpoints[i]);
    }
    // Device integers: an engine speed on a midpoint runs in the upper column, a load
    // on a midpoint in the lower row.
    a.colRule = {true, false, true};
    a.rowRule = {false, false, true};
    return a;
}

// Both functions hold the configuration by reference, so it must outlive the adapter and any
// editor settings that carry it.
GridAdapter mapSlotCells(Configuration& config, int slot, bool signedCells)
{
    GridAdapter a;
    a.read = [&config, slot, signedCells](GridTable& t) {
        for (int r = 0; r < t.Rows(); ++r)
            for (int c = 0; c < t.Cols(); ++c) {
                const uint8_t b = config.GetMapCell(slot, r, c);
                // The byte 0xFF reads as -1 when signed and as 255 when unsigned.
                t.at(r, c) = signedCells ? double(int8_t(b)) : double(b);
            }
    };
    a.store = [&config, slot, signedCells](const GridTable& t) {
        // Clamping comes before the cast to a byte; without it an unsigned 300 would wrap to 44.
        const int lo = signedCells ? -128 : 0, hi = signedCells ? 127 : 255;
        for (int c = 0; c < t.Cols(); ++c)
            for (int r = 0; r < t.Rows(); ++r)
                config.SetMapCell(slot, r, c, uint8_t(std::clamp(toStoredCount(t.at(r, c)), lo, hi)));
    };
    return a;
}

// working_ takes its size from settings_, not from the moved-from parameter, which relies on
// settings_ being declared before it. Filling mapAxes_ here gives MapAxes() usable contents before
// the first Reload; the grid itself stays unfilled until then.
GridEditor::GridEditor(Configuration& config, std::function<bool()> editAllowed, ui::Grid& grid,
                       ui::FloatSpinEdit* valueBox, GridEditorSettings settings)
    : config_(config), editAllowed_(std::move(editAllowed)), grid_(grid), box_(valueBox), gridAlive_(&grid), boxAlive_(valueBox),
      settings_(std::move(settings)), working_(settings_.rows, settings_.cols)
{
    initLoadAxis(mapAxes_, 1);
    initRpmAxis(mapAxes_, 2);
    bindGrid();
    bindBox();
}

// The guard keeps a reference to the form, so the form must outlive the editor, and its Config
// must already be set.
GridEditor::GridEditor(ConfigForm& form, ui::Grid& grid, ui::FloatSpinEdit* valueBox, GridEditorSettings settings)
    : GridEditor(*form.Config, [&form] { return form.EditAllowed(); }, grid, valueBox, std::move(settings))
{
}

GridEditor::~GridEditor()
{
    // The handlers capture this editor, so they must not stay on a surviving grid or box. The
    // QPointers turn null when the widget is destroyed first, which keeps the destructor off a
    // dead reference.
    if (gridAlive_) {
        grid_.OnMouseDown = nullptr;
        grid_.OnMouseMove = nullptr;
        grid_.OnMouseUp = nullptr;
        grid_.OnCellFormat = nullptr;
    }
    if (box_ && boxAlive_) {
        box_->OnUpClick = nullptr;
        box_->OnDownClick = nullptr;
        box_->OnKeyDown = nullptr;
    }
}

void GridEditor::bindGrid()
{
    grid_.OnMouseDown = [this](QObject*, ui::MouseButton, ui::ShiftState, int, int) { mouseDown(); };
    grid_.OnMouseMove = [this](QObject*, ui::ShiftState, int x, int y) { mouseMove(x, y); };
    grid_.OnMouseUp = [this](QObject*, ui::MouseButton, ui::ShiftState, int x, int y) { mouseUp(x, y); };
    grid_.OnCellFormat = [this](QObject*, int col, int row, ui::CellFormat& f) { formatCell(col, row, f); };
}

void GridEditor::bindBox()
{
    if (!box_)
        return;
    // The arrows step in working units, not shown ones: with scaleMul 1 and scaleDiv 2, a boxStep
    // of 1 moves the shown value by 0.5.
    box_->OnUpClick = [this](QObject*) { Step(settings_.boxStep); };
    box_->OnDownClick = [this](QObject*) { Step(-settings_.boxStep); };
    box_->OnKeyDown = [this](QObject*, int& key, ui::ShiftState) {
        if (key != ui::VK_RETURN && key != ui::VK_LINEFEED)
            return;
        // Cleared before the guard is asked, so a refused Enter is swallowed as well.
        key = 0;
        // Asked here because SetSelectedCells does not ask; the arrows need no such test since
        // Step does it itself.
        if (!editAllowed_())
            return;
        box_->interpretText();
        SetSelectedCells(box_->Value());
    };
    // A typed value left by Tab or a click elsewhere is set as Enter sets it.
    box_->EnterOnExit = true;
}

void GridEditor::Reload()
{
    // While this is set Step does nothing, so events raised by the grid set-up cannot change
    // cells.
    filling_ = true;
    const int cols = settings_.cols + 1, rows = settings_.rows + 1;
    if (grid_.ColCount() != cols)
        grid_.SetColCount(cols);
    if (grid_.RowCount() != rows)
        grid_.SetRowCount(rows);
    grid_.SetFixedCols(1);
    grid_.SetFixedRows(1);
    if (settings_.colWidth > 0 && grid_.DefaultColWidth() != settings_.colWidth)
        grid_.SetDefaultColWidth(settings_.colWidth);
    grid_.OnCellFormat = [this](QObject*, int col, int row, ui::CellFormat& f) { formatCell(col, row, f); };

    // A form's own axes leave mapAxes_ untouched; only the default path refills it.
    axes_ = settings_.axes ? settings_.axes() : mapGridAxes(config_, mapAxes_);
    grid_.SetCell(0, 0, axes_.corner);
    for (int c = 0; c < settings_.cols; ++c)
        grid_.SetCell(c + 1, 0, c < axes_.colTexts.size() ? axes_.colTexts[c] : QString());
    for (int r = 0; r < settings_.rows; ++r)
        grid_.SetCell(0, r + 1, r < axes_.rowTexts.size() ? axes_.rowTexts[r] : QString());
    if (settings_.resetLiveOnReload)
        liveRow_ = liveCol_ = 0;

    if (box_) {
        const double k = settings_.scaleMul / settings_.scaleDiv;
        // A negative scale swaps the ends: limits 0 and 255 with a factor of -1 give -255 to 0,
        // hence the min and max.
        box_->SetMinValue(std::min(settings_.minValue * k, settings_.maxValue * k));
        box_->SetMaxValue(std::max(settings_.minValue * k, settings_.maxValue * k));
        box_->SetIncrement(1.0);
    }
    // Lowered before ReloadCells, because fillTexts raises and clears the same flag on its own.
    filling_ = false;
    ReloadCells();
}

void GridEditor::ReloadCells()
{
    loadWorking();
    fillTexts();
    Repaint();
    ShowSelectionMean();
}

void GridEditor::loadWorking()
{
    // A fresh table follows changed row and column settings and leaves 0 in cells the adapter does
    // not fill.
    working_ = GridTable(settings_.rows, settings_.cols);
    if (settings_.cells.read)
        settings_.cells.read(working_);
}

double GridEditor::offset(int row, int col) const
{
    return settings_.shownOffset ? settings_.shownOffset(row, col) : 0.0;
}

void GridEditor::fillTexts()
{
    filling_ = true;
    // The image is read into a separate table so that working_ keeps its fractions: a cell at 10.7
    // may show the stored 10, yet the next step still starts from 10.7.
    GridTable image;
    const GridTable* source = &working_;
    if (settings_.textsFromImage && settings_.cells.read) {
        image = GridTable(settings_.rows, settings_.cols);
        settings_.cells.read(image);
        source = &image;
    }
    const double k = settings_.scaleMul / settings_.scaleDiv;
    for (int c = 0; c < settings_.cols; ++c)
        for (int r = 0; r < settings_.rows; ++r)
            grid_.SetCell(c + 1, r + 1,
                          formatCellValue((source->at(r, c) + offset(r, c)) * k, settings_.scaleMul, settings_.scaleDiv));
    filling_ = false;
}

void GridEditor::store()
{
    if (settings_.cells.store)
        settings_.cells.store(working_);
}

bool GridEditor::IsCellSelected(int row, int col) const { return grid_.Selection().contains(col + 1, row + 1); }

void GridEditor::Step(double n)
{
    if (settings_.readOnly || filling_ || !editAllowed_())
        return;
    const int rows = settings_.rows, cols = settings_.cols;
    // Changes are collected first and applied once, so a neighbour of several selected cells gets
    // the largest single share and not their sum.
    GridTable delta(rows, cols);
    const bool spread = settings_.spreading && settings_.spreading();
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r) {
            if (!IsCellSelected(r, c))
                continue;
            delta.at(r, c) = n;
            if (!spread)
                continue;
            // A 9 x 9 square around the cell; the larger share wins, an equal one keeps the first.
            for (int c2 = c - 4; c2 <= c + 4; ++c2)
                for (int r2 = r - 4; r2 <= r + 4; ++r2) {
                    // Skipping selected cells keeps their full step, and also skips the centre
                    // cell, whose distance of 0 would divide by zero.
                    if (c2 < 0 || c2 >= cols || r2 < 0 || r2 >= rows || IsCellSelected(r2, c2))
                        continue;
                    // A step of 1 gives 0.7 to a direct neighbour and 0.35 to a diagonal one.
                    // Since the store truncates, a diagonal cell at 10 goes through 10.35 and
                    // 10.70 and changes its stored count only at 11.05, on the third step.
                    const double d = n * 1.4 / (2 * std::abs(c - c2) + 2 * std::abs(r - r2));
                    if (std::fabs(delta.at(r2, c2)) < std::fabs(d))
                        delta.at(r2, c2) = d;
                }
        }
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r) {
            // Unselected cells are clamped too, even where their change is 0.
            double& w = working_.at(r, c);
            w += delta.at(r, c);
            if (w > settings_.maxValue)
                w = settings_.maxValue;
            else if (w < settings_.minValue)
                w = settings_.minValue;
        }
    store();
    fillTexts();
    ShowSelectionMean();
}

void GridEditor::SetSelectedCells(double shown)
{
    if (settings_.readOnly)
        return;
    // The nudge covers a typed value that binary floating point holds just short of a
    // whole count; it goes away from zero so a negative value is not cut one count short.
    const double nudge = shown < 0 ? -0.00001 : 0.00001;
    // With scaleDiv 100, a typed 0.29 multiplies to just under 29 and would be cut to 28; nudged
    // it gives 29.001 and so 29.
    const int stored = toStoredCount((shown + nudge) * settings_.scaleDiv / settings_.scaleMul);
    for (int c = 0; c < settings_.cols; ++c)
        for (int r = 0; r < settings_.rows; ++r) {
            if (!IsCellSelected(r, c))
                continue;
            // The shown offset is taken off before clamping: a typed 50 with an offset of 3 works
            // as 47 and is shown as 50 again.
            double w = stored - offset(r, c);
            if (w > settings_.maxValue)
                w = settings_.maxValue;
            else if (w < settings_.minValue)
                w = settings_.minValue;
            working_.at(r, c) = w;
        }
    store();
    fillTexts();
    ShowSelectionMean();
}

void GridEditor::ShowSelectionMean()
{
    if (!box_)
        return;
    const double k = settings_.scaleMul / settings_.scaleDiv;
    // Averages the working table, so the mean can carry fractions that texts read from the image
    // lack.
    double sum = 0;
    int count = 0;
    for (int c = 0; c < settings_.cols; ++c)
        for (int r = 0; r < settings_.rows; ++r)
            if (IsCellSelected(r, c)) {
                sum += (working_.at(r, c) + offset(r, c)) * k;
                ++count;
            }
    // No data cell is selected; returning here also avoids dividing by zero.
    if (count == 0) {
        box_->ClearValue();
        box_->SetEnabled(false);
        return;
    }
    // Enabled before the focus is set, since a disabled widget cannot take it.
    box_->SetEnabled(true);
    box_->SetValue(sum / count);
    bool focus;
    if (settings_.meanTakesFocus) {
        focus = settings_.meanTakesFocus();
    } else {
        auto* form = qobject_cast<ui::Form*>(grid_.window());
        focus = form && form->IsActive();
    }
    if (focus)
        box_->SetFocus();
}

bool GridEditor::SetLiveCell(int row, int col)
{
    // Live updates that stay in the same cell cost no repaint.
    if (row == liveRow_ && col == liveCol_)
        return false;
    // Only the cells the cursor left and reached change.
    RepaintCell(liveRow_, liveCol_);
    liveRow_ = row;
    liveCol_ = col;
    RepaintCell(liveRow_, liveCol_);
    return true;
}

bool GridEditor::ShowLiveCell(double colValue, double rowValue)
{
    // Also true before the first Reload, when the axes are still empty.
    if (axes_.colPoints.empty() || axes_.rowPoints.empty())
        return false;
    return SetLiveCell(liveCellIndex(rowValue, axes_.rowPoints, axes_.rowRule),
                       liveCellIndex(colValue, axes_.colPoints, axes_.colRule));
}

void GridEditor::Repaint() { grid_.update(); }

void GridEditor::RepaintCell(int row, int col)
{
    if (row >= 0 && col >= 0)
        grid_.update(grid_.CellRect(col + 1, row + 1));
}

void GridEditor::widenSelection(int x, int y)
{
    int col, row;
    grid_.CellUnder(x, y, col, row);
    const ui::GridRect before = grid_.Selection();
    // The selection grows towards the pointer and does not shrink when the pointer moves back
    // inside it.
    ui::GridRect s = before;
    if (col < s.Left)
        s.Left = col;
    else if (col > s.Right)
        s.Right = col;
    if (row < s.Top)
        s.Top = row;
    else if (row > s.Bottom)
        s.Bottom = row;
    auto keepC = [&](int c) { return std::clamp(c, 1, settings_.cols); };
    auto keepR = [&](int r) { return std::clamp(r, 1, settings_.rows); };
    // Keeps the headers out: with columns 3 to 5 selected, a pointer over column 0 gives 0 to 5,
    // clamped to 1 to 5.
    s = {keepC(s.Left), keepR(s.Top), keepC(s.Right), keepR(s.Bottom)};
    if (!(s == before))
        grid_.SetSelection(s);
}

// The press keeps the working table: a release lost to a dialog must not leave a
// cleared table for the next step to store.
void GridEditor::mouseDown()
{
    // Without dragging_ set, the move and release handlers return at once, so this one test covers
    // the whole drag.
    if (settings_.readOnly)
        return;
    dragging_ = true;
}

void GridEditor::mouseMove(int x, int y)
{
    // While the grid grows its own selection from the pressed cell it keeps it on the
    // data cells; only a drag that began on a header is widened here.
    if (!dragging_ || grid_.Selecting())
        return;
    widenSelection(x, y);
}

void GridEditor::mouseUp(int x, int y)
{
    if (!dragging_)
        return;
    widenSelection(x, y);
    dragging_ = false;
    // Reading the image again drops fractions left by earlier steps, so edits to the new selection
    // start from stored counts. A plain click passes here too, which brings its cell's value into
    // the box.
    loadWorking();
    Repaint();
    ShowSelectionMean();
}

void GridEditor::formatCell(int col, int row, ui::CellFormat& f)
{
    GridCellState s;
    s.col = col;
    s.row = row;
    s.header = col < 1 || row < 1;
    s.dataRow = s.header ? -1 : row - 1;
    s.dataCol = s.header ? -1 : col - 1;
    s.focused = !s.header && col == grid_.Col() && row == grid_.Row() && grid_.hasFocus();
    s.selected = !s.header && grid_.Selection().contains(col, row);
    // The header test matters when there is no live cell: liveRow_ and liveCol_ are then -1, the
    // same as a header's data indices, and the headers would be marked live.
    s.live = !s.header && s.dataRow == liveRow_ && s.dataCol == liveCol_;
    if (settings_.cellFormat)
        settings_.cellFormat(s, f);
    else
        tableCellFormat(s, f);
}

QString GridEditor::formatCellValue(double shown, double scaleMul, double scaleDiv)
{
    // Decimals follow how fine one count is: a ratio of 2 shows 50.0, a ratio of 100 shows 0.29,
    // and a ratio of 1 shows whole numbers padded to three characters.
    const double ratio = scaleDiv / scaleMul;
    if (ratio >= 12.9)
        return QString::asprintf("%1.2lf", shown);
    if (ratio >= 1.9)
        return QString::asprintf("%2.1lf", shown);
    return QString::asprintf("%3.0lf", shown);
}

void GridEditor::tableCellFormat(const GridCellState& cell, ui::CellFormat& f)
{
    const ui::SkinColorSet& skin = ui::skinData().SkinColors;
    if (cell.header) {
        f.BackgroundColor = skin.cBtnFace;
        f.FontColor = skin.cBtnText;
        return;
    }
    // The order of these tests sets the precedence: a focused cell hides both its selection and
    // its live colour.
    if (cell.focused) {
        f.BackgroundColor = skin.cBtnHighLight;
        f.FontColor = skin.cWindowText;
        return;
    }
    if (cell.selected) {
        // A live cell inside the selection stays red and is told from a live cell outside it by
        // its yellow bevel instead of navy.
        f.BackgroundColor = cell.live ? kRed : kYellow;
        f.FontColor = cell.live ? kWhite : kBlack;
        f.Bold = true;
        f.BevelLight = f.BevelDark = cell.live ? kYellow : kMaroon;
        return;
    }
    if (cell.live) {
        f.BackgroundColor = kRed;
        f.FontColor = kWhite;
        f.Bold = true;
        f.BevelLight = f.BevelDark = kNavy;
        return;
    }
    f.BackgroundColor = kWhite;
    f.FontColor = kBlack;
    f.Bold = false;
}

} // namespace forms
