#pragma once
// The table editor of the map editors and of the forms with small tables, over ui's
// grid: headers, a working table of doubles read from the image, steps (optionally
// spread softly into the neighbours), a typed value, the mean of the selection in a
// value box, a live cell on the operating point and a cell-format hook.
//
// The form owns the grid and the value box and configures one GridEditor with them;
// the editor binds the grid's mouse and cell-format events and the box's arrows and
// Enter.  Map cell (row r, column c) is grid cell (c + 1, r + 1); row 0 and column 0
// hold the headers.

#include <algorithm>
#include <functional>
#include <limits>
#include <type_traits>
#include <vector>

#include <QPointer>
#include <QString>
#include <QStringList>

#include "config/Configuration.h"
#include "config/Register.h"
#include "forms/common/Scale.h"
#include "ui/Controls.h"
#include "ui/Grid.h"

namespace forms {

class ConfigForm;

// How a live value is placed on an axis of breakpoints.
struct LiveAxisRule {
    // A value exactly on the midpoint of two breakpoints belongs to the upper one;
    // otherwise to the lower one.
    bool tieGoesUp = true;
    // Below the first breakpoint, or beyond the last by more than the last spacing,
    // there is no cell (-1); otherwise such values take the first or the last cell.
    bool outsideIsNone = false;
    // Midpoints as the device computes them on integers: halved, truncated toward zero.
    bool integerMidpoints = false;
};

// Index 0..n-1 of the cell a value falls in, or -1 (see the rule).
int liveCellIndex(double value, const std::vector<double>& breakpoints, const LiveAxisRule& rule);

// Headers of the data columns and rows, and the breakpoints the live cell is found on.
struct GridAxes {
    QString corner;
    QStringList colTexts, rowTexts;
    std::vector<double> colPoints, rowPoints; // either empty: the live cell is only set by code
    LiveAxisRule colRule, rowRule;
};

// The 16 x 16 map axes: RPM columns of the range in VCNF word 23, load rows of
// `loadType` (-1: VCNF word 26 and 0xF), with the map editor's header texts and
// cursor rules.  `axes` receives the filled axes record.
GridAxes mapGridAxes(const Configuration& config, map_axes_t& axes, int loadType = -1);

// The working table, [row][column] of the data cells.
class GridTable {
public:
    GridTable(int rows = 0, int cols = 0) : rows_(rows), cols_(cols), v_(size_t(rows) * size_t(cols), 0.0) {}
    int Rows() const { return rows_; }
    int Cols() const { return cols_; }
    double& at(int row, int col) { return v_[size_t(row) * size_t(cols_) + size_t(col)]; }
    double at(int row, int col) const { return v_[size_t(row) * size_t(cols_) + size_t(col)]; }

private:
    int rows_, cols_;
    std::vector<double> v_;
};

// Where the table comes from and goes to, in working units.  `read` fills the whole
// table from the image; `store` writes the whole table back (values within the limits,
// still fractional: the store truncates).
struct GridAdapter {
    std::function<void(GridTable&)> read;
    std::function<void(const GridTable&)> store;
};

// A map slot's cells, one count per working unit, signed or unsigned bytes; the store
// writes every cell through SetMapCell, columns outer, so only changed cells go pending.
GridAdapter mapSlotCells(Configuration& config, int slot, bool signedCells);

// A table inside a settings record, `perCount` working units per stored count.  The
// store reads the record, replaces the table, lets `beforeStore` touch the rest and
// writes the record whole.
template <class Record, class Cell, size_t R, size_t C>
GridAdapter recordCells(Configuration& config, void (Configuration::*get)(Record*) const,
                        void (Configuration::*set)(const Record*), Cell (Record::*table)[R][C],
                        double perCount = 1.0,
                        std::type_identity_t<std::function<void(Record&)>> beforeStore = {})
{
    GridAdapter a;
    a.read = [&config, get, table, perCount](GridTable& t) {
        Record rec{};
        (config.*get)(&rec);
        for (int r = 0; r < t.Rows() && r < int(R); ++r)
            for (int c = 0; c < t.Cols() && c < int(C); ++c)
                t.at(r, c) = double((rec.*table)[r][c]) * perCount;
    };
    a.store = [&config, get, set, table, perCount, beforeStore](const GridTable& t) {
        Record rec{};
        (config.*get)(&rec);
        for (int r = 0; r < t.Rows() && r < int(R); ++r)
            for (int c = 0; c < t.Cols() && c < int(C); ++c)
                (rec.*table)[r][c] = Cell(std::clamp(toStoredCount(t.at(r, c) / perCount),
                                                     int(std::numeric_limits<Cell>::min()),
                                                     int(std::numeric_limits<Cell>::max())));
        if (beforeStore)
            beforeStore(rec);
        (config.*set)(&rec);
    };
    return a;
}

// What the cell-format hook is told about a cell.
struct GridCellState {
    int col, row;         // grid cell
    int dataRow, dataCol; // data cell (-1 for the headers)
    bool header;
    bool focused;  // the current cell while the grid has the focus
    bool selected;
    bool live;
};

struct GridEditorSettings {
    int rows = 16, cols = 16; // data cells
    int colWidth = 43;        // 0 leaves the grid's widths
    // Headers and live axes, taken at every Reload; null: mapGridAxes of VCNF 23 and 26.
    std::function<GridAxes()> axes;
    GridAdapter cells;
    double scaleMul = 1.0, scaleDiv = 1.0;  // shown = working x scaleMul / scaleDiv
    double minValue = 0.0, maxValue = 255.0; // working units
    // After an edit the texts are read again from the image (a refused write shows the
    // stored value); otherwise they show the working table until the next reload.
    bool textsFromImage = true;
    // Steps spread softly into the neighbouring cells while this says so; null: never.
    std::function<bool()> spreading;
    int boxStep = 1; // working units the value box's arrows step
    // Working units added to what a cell shows and to the mean (a typed value is stored
    // less this), e.g. a learned adjustment shown with the map; null: none.
    std::function<double(int row, int col)> shownOffset;
    // Whether the value box takes the focus after it shows a mean; null: while the
    // grid's form is the active window.
    std::function<bool()> meanTakesFocus;
    // Cell colours; null: tableCellFormat.  `format` comes with the grid's own defaults.
    std::function<void(const GridCellState&, ui::CellFormat& format)> cellFormat;
    bool resetLiveOnReload = false; // the live cell goes back to (0, 0) at every Reload
    bool readOnly = false;          // shown only: no steps, no typed values, no drag handling
};

class GridEditor {
public:
    // `editAllowed` is the form's edit guard, asked before a step and a typed value.
    // `valueBox` may be null (read-only tables).
    GridEditor(Configuration& config, std::function<bool()> editAllowed, ui::Grid& grid,
               ui::FloatSpinEdit* valueBox, GridEditorSettings settings);
    // On a frame form: its edit context and its one edit guard.
    GridEditor(ConfigForm& form, ui::Grid& grid, ui::FloatSpinEdit* valueBox, GridEditorSettings settings);
    // The grid and the box outlive the editor or are gone; it unbinds what is left.
    ~GridEditor();
    GridEditor(const GridEditor&) = delete;
    GridEditor& operator=(const GridEditor&) = delete;

    // Changing the settings takes effect at the next Reload.
    GridEditorSettings& Settings() { return settings_; }
    void Configure(GridEditorSettings settings) { settings_ = std::move(settings); }

    // Grid set-up and headers, the working table and the texts from the image, the mean;
    // the value box gets the limits in shown units.
    void Reload();
    // The working table and the texts from the image, the mean (after a discard or defaults).
    void ReloadCells();

    // Adds n working units to the selected cells (spread to their neighbours when the
    // setting says so), keeps every cell within the limits, stores, shows.  Nothing
    // while the editor fills the grid, when the edit guard refuses, or read-only.
    void Step(double n);
    // Gives the selected cells the shown value v, within the limits; stores, shows.
    // Like the image's setters it does not ask the edit guard (the value box's Enter
    // does); read-only refuses.
    void SetSelectedCells(double shown);
    void ShowSelectionMean();

    bool IsCellSelected(int row, int col) const;
    int LiveRow() const { return liveRow_; }
    int LiveCol() const { return liveCol_; }
    // Stores the live cell (-1: none) and repaints when it moved; true when it moved.
    bool SetLiveCell(int row, int col);
    // Finds the live cell of a column value (e.g. engine speed) and a row value (e.g.
    // load) on the axes' breakpoints; true when it moved.
    bool ShowLiveCell(double colValue, double rowValue);

    const GridTable& Working() const { return working_; }
    const GridAxes& Axes() const { return axes_; }
    // The map axes record filled by the default axes (load type 1, RPM range 2 until then).
    const map_axes_t& MapAxes() const { return mapAxes_; }
    bool Dragging() const { return dragging_; }
    bool Filling() const { return filling_; }
    void Repaint();
    // Repaints one data cell (nothing for -1: no cell).
    void RepaintCell(int row, int col);

    ui::Grid& grid() { return grid_; }
    ui::FloatSpinEdit* valueBox() { return box_; }

    // Cell text of a shown value: two decimals from 12.9 counts per shown unit, one from
    // 1.9, none below.
    static QString formatCellValue(double shown, double scaleMul, double scaleDiv);
    // The small tables' colours: headers in the skin's button colours, the focused cell
    // highlighted, selection yellow and bold, the live cell red.
    static void tableCellFormat(const GridCellState& cell, ui::CellFormat& format);

private:
    void bindGrid();
    void bindBox();
    void loadWorking();
    void fillTexts();
    void store();
    double offset(int row, int col) const;
    void widenSelection(int x, int y);
    void mouseDown();
    void mouseMove(int x, int y);
    void mouseUp(int x, int y);
    void formatCell(int col, int row, ui::CellFormat& format);

    Configuration& config_;
    std::function<bool()> editAllowed_;
    ui::Grid& grid_;
    ui::FloatSpinEdit* box_;
    QPointer<ui::Grid> gridAlive_;
    QPointer<ui::FloatSpinEdit> boxAlive_;
    GridEditorSettings settings_;
    GridAxes axes_;
    map_axes_t mapAxes_{};
    GridTable working_;
    bool filling_ = false;
    bool dragging_ = false;
    int liveRow_ = 0, liveCol_ = 0;
};

} // namespace forms
