#pragma once
// The grid of the map editors and of the small tables: cells of text, fixed rows and
// columns, a rectangular selection grown from an anchor, mouse-to-cell that is
// defined outside the cells too, and a callback that formats each cell.  Mouse down,
// move and up reach the form with the mouse captured between down and up (Qt grabs
// the mouse on a press).

#include <functional>
#include <memory>
#include <vector>

#include <QImage>
#include <QWidget>

#include "ui/Control.h"

class QLineEdit;

namespace ui {

struct GridRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool contains(int col, int row) const { return col >= Left && col <= Right && row >= Top && row <= Bottom; }
    bool operator==(const GridRect&) const = default;
};

struct CellFormat {
    uint32_t BackgroundColor; // TColor
    uint32_t FontColor;
    bool Bold = false;
    bool Bevel = false;       // draw the two bevel colours below
    uint32_t BevelLight = 0;  // top and left edge
    uint32_t BevelDark = 0;   // bottom and right edge
};

class Grid : public QWidget, public Control {
    Q_OBJECT
public:
    Grid(QWidget* parent, int colCount = 5, int rowCount = 5);
    ~Grid() override;
    QWidget* widget() override { return this; }

    int ColCount() const { return cols_; }
    int RowCount() const { return rows_; }
    void SetColCount(int n);
    void SetRowCount(int n);
    int FixedCols() const { return fixedCols_; }
    int FixedRows() const { return fixedRows_; }
    void SetFixedCols(int n);
    void SetFixedRows(int n);

    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString& text);

    int DefaultColWidth() const { return defaultColWidth_; }
    int DefaultRowHeight() const { return defaultRowHeight_; }
    void SetDefaultColWidth(int w);
    void SetDefaultRowHeight(int h);
    int ColWidth(int col) const;
    void SetColWidth(int col, int w);

    // The current cell and the selection; the anchor is the corner that stays while
    // the selection grows (mouse drag, shift with a click or an arrow key).
    int Col() const { return col_; }
    int Row() const { return row_; }
    GridRect Selection() const { return selection_; }
    void SetSelection(const GridRect& r);
    // Moves the current cell; `extend` grows the selection from the anchor.
    void SelectCell(int col, int row, bool extend = false);
    int AnchorCol() const { return anchorCol_; }
    int AnchorRow() const { return anchorRow_; }

    // The cell under a point; -1 on an axis where the point is outside every cell.
    void MouseToCell(int x, int y, int& col, int& row) const;
    // The same, but a point outside the cells counts as the nearest edge cell
    // (before the first data cell: the first one), as a drag past an edge does.
    void CellUnder(int x, int y, int& col, int& row) const { cellUnder(QPoint(x, y), col, row); }
    // A press on a data cell started a range selection that the grid is still growing.
    bool Selecting() const { return dragging_; }
    // The rectangle of a cell (right and bottom edges exclusive).
    QRect CellRect(int col, int row) const;

    std::function<void(QObject* sender, int col, int row, CellFormat& format)> OnCellFormat;
    NotifyEvent OnSelectionChange;

    // In-place editing of the data cells (off unless asked): typing, F2, Enter or a
    // double click opens an editor on the current cell; Enter or leaving the editor
    // ends the edit, Esc drops it.
    bool Editing() const { return editing_; }
    void SetEditing(bool on);
    // What an ended edit does: the cell keeps the text and OnSetEditText reports it.
    void EditCell(int col, int row, const QString& text);
    // Opens the editor on the current cell (`text` replaces what the cell shows).
    void OpenEditor(const QString& text);
    bool EditorOpen() const;
    std::function<void(QObject* sender, int col, int row, const QString& text)> OnSetEditText;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    QSize sizeHint() const override;

private:
    int colLeft(int col) const;
    int rowTop(int row) const;
    void clampSelection();
    void cellUnder(QPoint p, int& col, int& row) const;
    struct Pictures;
    const QImage& cellPicture(const QSize& size, const CellFormat& f, const QString& text, QImage::Format format);

    int cols_, rows_;
    int fixedCols_ = 1, fixedRows_ = 1;
    int defaultColWidth_ = 48, defaultRowHeight_ = 18;
    std::vector<int> colWidths_;
    std::vector<QString> cells_;
    int col_ = 1, row_ = 1;
    int anchorCol_ = 1, anchorRow_ = 1;
    GridRect selection_{1, 1, 1, 1};
    bool dragging_ = false;
    bool editing_ = false;
    QLineEdit* editor_ = nullptr;
    std::unique_ptr<Pictures> pictures_;  // each cell as drawn, by what it shows
    int editCol_ = -1, editRow_ = -1;
    void endEdit(bool keep);
};

} // namespace ui
