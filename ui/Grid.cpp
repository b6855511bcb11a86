/*
 * Shows an editable table of text cells and keeps a rectangular selection on its data cells. The
 * texts lie in one row-major vector, so cell (col, row) is at row * cols_ + col. Mouse presses,
 * drags and arrow keys all go through SelectCell, which spans the selection between the anchor and
 * the current cell. An edit runs from OpenEditor through endEdit to EditCell, and editCol_ is -1
 * while no edit is open. Painting formats each dirty cell, lets OnCellFormat override the result,
 * and copies a cached picture from cellPicture.
 */
#include "ui/Grid.h"

#include <algorithm>

#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>

#include "ui/Skin.h"

namespace ui {

namespace {

// What a cached cell picture is looked up by. Anything new that drawCell depends on must be added
// here, or cells that look different would share one picture. The widget font is left out, so
// changeEvent empties the cache instead.
struct PictureKey {
    QString text;
    uint32_t background, fontColor, light, dark;
    bool bold, bevel;
    int width, height;
    qreal ratio;
    QImage::Format format;
    bool operator==(const PictureKey&) const = default;
};

// Equal keys must hash equally, so this may use only fields that the comparison also covers.
size_t qHash(const PictureKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.text, k.background, k.fontColor, k.light, k.dark, k.bold, k.bevel, k.width, k.height,
                      k.ratio, int(k.format));
}

// The painter's own font is the base and only its weight is changed, so the caller sets the font
// first.
void drawCell(QPainter& p, const QRect& cell, const CellFormat& f, const QString& text)
{
    // The fill comes first because a new QImage starts with undefined pixels.
    p.fillRect(cell, toQColor(f.BackgroundColor));
    if (f.Bevel) {
        p.setPen(toQColor(f.BevelLight));
        p.drawLine(cell.topLeft(), cell.topRight());
        p.drawLine(cell.topLeft(), cell.bottomLeft());
        // Drawn after the light edges, so the two shared corners, bottom left and top right, end
        // up dark.
        p.setPen(toQColor(f.BevelDark));
        p.drawLine(cell.bottomLeft(), cell.bottomRight());
        p.drawLine(cell.topRight(), cell.bottomRight());
    }
    QFont font = p.font();
    font.setBold(f.Bold);
    p.setFont(font);
    p.setPen(toQColor(f.FontColor));
    p.drawText(cell, Qt::AlignCenter, text);
}

// A map editor shows a few hundred cells; more pictures than that means values that
// came and went.
constexpr qsizetype kMaxPictures = 2048;

} // namespace

// Defined here so that the header needs neither the key nor the hash.
struct Grid::Pictures {
    QHash<PictureKey, QImage> byLook;
};

// Columns are set while there are still no rows, so clampSelection briefly puts the row indices at
// -1. SetRowCount then brings them back: with 5 rows and 1 fixed row, -1 is clamped to 1.
Grid::Grid(QWidget* parent, int colCount, int rowCount)
    : QWidget(parent), cols_(0), rows_(0), pictures_(std::make_unique<Pictures>())
{
    attachControl();
    setFocusPolicy(Qt::StrongFocus);
    SetColCount(colCount);
    SetRowCount(rowCount);
}

// Must stay in this file: destroying the unique_ptr needs the complete Pictures type.
Grid::~Grid() = default;

// Changing the column count moves every row after the first within the vector, so the texts are
// copied over one by one. Going from 5 columns to 3, cell (1, 2) moves from index 11 to 7. Texts
// in removed columns are lost, and added columns get the default width.
void Grid::SetColCount(int n)
{
    n = std::max(n, 1);
    std::vector<QString> cells(size_t(n) * size_t(rows_));
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < std::min(n, cols_); ++c)
            cells[size_t(r) * size_t(n) + size_t(c)] = cells_[size_t(r) * size_t(cols_) + size_t(c)];
    cells_ = std::move(cells);
    cols_ = n;
    colWidths_.resize(size_t(n), defaultColWidth_);
    clampSelection();
    update();
}

void Grid::SetRowCount(int n)
{
    n = std::max(n, 1);
    rows_ = n;
    // Rows follow one another in the vector, so a resize adds or drops whole rows at the end and
    // leaves the others in place.
    cells_.resize(size_t(cols_) * size_t(rows_));
    clampSelection();
    update();
}

void Grid::SetFixedCols(int n)
{
    // At least one data column is left; SetFixedRows does the same for rows.
    fixedCols_ = std::clamp(n, 0, cols_ - 1);
    clampSelection();
    update();
}

void Grid::SetFixedRows(int n)
{
    fixedRows_ = std::clamp(n, 0, rows_ - 1);
    clampSelection();
    update();
}

QString Grid::Cell(int col, int row) const
{
    if (col < 0 || col >= cols_ || row < 0 || row >= rows_)
        return QString();
    return cells_[size_t(row) * size_t(cols_) + size_t(col)];
}

void Grid::SetCell(int col, int row, const QString& text)
{
    if (col < 0 || col >= cols_ || row < 0 || row >= rows_)
        return;
    QString& cell = cells_[size_t(row) * size_t(cols_) + size_t(col)];
    // Writing the same text again costs no repaint.
    if (cell == text)
        return;
    cell = text;
    update(CellRect(col, row));
}

void Grid::SetDefaultColWidth(int w)
{
    defaultColWidth_ = w;
    // Also overwrites widths set for single columns by SetColWidth.
    std::fill(colWidths_.begin(), colWidths_.end(), w);
    update();
}

void Grid::SetDefaultRowHeight(int h)
{
    defaultRowHeight_ = h;
    update();
}

int Grid::ColWidth(int col) const { return col >= 0 && col < cols_ ? colWidths_[size_t(col)] : 0; }

void Grid::SetColWidth(int col, int w)
{
    if (col >= 0 && col < cols_) {
        colWidths_[size_t(col)] = w;
        update();
    }
}

// Each column takes its width plus one pixel for the grid line. With widths of 48, column 2 starts
// at 98. Passing cols_ gives the full width.
int Grid::colLeft(int col) const
{
    int x = 0;
    for (int c = 0; c < col && c < cols_; ++c)
        x += colWidths_[size_t(c)] + 1;
    return x;
}

int Grid::rowTop(int row) const { return row * (defaultRowHeight_ + 1); }

QRect Grid::CellRect(int col, int row) const
{
    if (col < 0 || col >= cols_ || row < 0 || row >= rows_)
        return QRect();
    return QRect(colLeft(col), rowTop(row), colWidths_[size_t(col)], defaultRowHeight_);
}

// With widths of 48, x = 48 is the line after column 0 and still gives 0, while x = 49 gives 1.
void Grid::MouseToCell(int x, int y, int& col, int& row) const
{
    col = -1;
    row = -1;
    if (x >= 0)
        for (int c = 0, left = 0; c < cols_; ++c) {
            const int right = left + colWidths_[size_t(c)] + 1; // the grid line belongs to the cell before it
            if (x < right) {
                col = c;
                break;
            }
            left = right;
        }
    // The test for y >= 0 is needed because integer division rounds toward zero: -5 / 19 would
    // give row 0.
    if (y >= 0 && y < rows_ * (defaultRowHeight_ + 1))
        row = y / (defaultRowHeight_ + 1);
}

// Moves the current cell, the anchor and the selection onto data cells. It raises no event.
void Grid::clampSelection()
{
    // std::clamp needs its low bound not above its high one. With 1 column and fixedCols_ still 1,
    // the low bound becomes min(1, 0) = 0.
    const int minCol = std::min(fixedCols_, cols_ - 1), minRow = std::min(fixedRows_, rows_ - 1);
    auto clampC = [&](int c) { return std::clamp(c, minCol, cols_ - 1); };
    auto clampR = [&](int r) { return std::clamp(r, minRow, rows_ - 1); };
    col_ = clampC(col_);
    row_ = clampR(row_);
    anchorCol_ = clampC(anchorCol_);
    anchorRow_ = clampR(anchorRow_);
    selection_ = {clampC(selection_.Left), clampR(selection_.Top), clampC(selection_.Right), clampR(selection_.Bottom)};
}

// Accepts corners in any order. The top left one becomes the anchor and the bottom right one the
// current cell. Unlike SelectCell, it raises OnSelectionChange even when the selection stays the
// same.
void Grid::SetSelection(const GridRect& r)
{
    GridRect n{std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right),
               std::max(r.Top, r.Bottom)};
    anchorCol_ = n.Left;
    anchorRow_ = n.Top;
    col_ = n.Right;
    row_ = n.Bottom;
    selection_ = n;
    clampSelection();
    update();
    if (OnSelectionChange)
        OnSelectionChange(this);
}

void Grid::SelectCell(int col, int row, bool extend)
{
    col_ = col;
    row_ = row;
    if (!extend) {
        anchorCol_ = col;
        anchorRow_ = row;
    }
    // Callers may pass indices outside the data cells, as the arrow keys do at an edge. They are
    // clamped before the rectangle is built from them.
    clampSelection();
    const GridRect before = selection_;
    // With the anchor at (2, 2), extending to (1, 4) selects columns 1 to 2 and rows 2 to 4. The
    // anchor stays, so the next extension starts from it again.
    selection_ = {std::min(anchorCol_, col_), std::min(anchorRow_, row_), std::max(anchorCol_, col_),
                  std::max(anchorRow_, row_)};
    update();
    if (!(before == selection_) && OnSelectionChange)
        OnSelectionChange(this);
}

void Grid::cellUnder(QPoint p, int& col, int& row) const
{
    MouseToCell(p.x(), p.y(), col, row);
    // Beyond the last cell counts as the last one, so a drag past an edge keeps going.
    if (col < 0)
        col = p.x() < 0 ? fixedCols_ : cols_ - 1;
    if (row < 0)
        row = p.y() < 0 ? fixedRows_ : rows_ - 1;
}

void Grid::mousePressEvent(QMouseEvent* event)
{
    // Taking the focus from an open editor makes it finish, so its text is kept before the
    // selection moves.
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton)
        return;
    int c, r;
    MouseToCell(int(event->position().x()), int(event->position().y()), c, r);
    // Also turns away presses outside the cells, since -1 is below any fixed count.
    if (c < fixedCols_ || r < fixedRows_)
        return;
    dragging_ = true;
    SelectCell(c, r, event->modifiers() & Qt::ShiftModifier);
}

void Grid::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_)
        return;
    int c, r;
    cellUnder(event->position().toPoint(), c, r);
    // Over a fixed cell cellUnder returns that cell, and the clamp in SelectCell turns it into the
    // first data column or row.
    SelectCell(c, r, true);
}

void Grid::mouseReleaseEvent(QMouseEvent*) { dragging_ = false; }

void Grid::SetEditing(bool on)
{
    if (!on && EditorOpen())
        endEdit(false);
    editing_ = on;
}

// The line edit is kept hidden between edits, so its existence alone does not mean that an edit is
// open.
bool Grid::EditorOpen() const { return editor_ && editCol_ >= 0; }

void Grid::EditCell(int col, int row, const QString& text)
{
    // An edit that ends after its cell was removed or became fixed is dropped here, without an
    // event.
    if (col < fixedCols_ || row < fixedRows_ || col >= cols_ || row >= rows_)
        return;
    SetCell(col, row, text);
    if (OnSetEditText)
        OnSetEditText(this, col, row, text);
}

void Grid::OpenEditor(const QString& text)
{
    if (!editing_ || col_ < fixedCols_ || row_ < fixedRows_)
        return;
    // Created on first use as a child of the grid, which deletes it, and reused for later edits.
    if (!editor_) {
        editor_ = new QLineEdit(this);
        editor_->setFrame(false);
        editor_->setAlignment(Qt::AlignCenter);
        editor_->installEventFilter(this);
        connect(editor_, &QLineEdit::editingFinished, this, [this] {
            if (editCol_ >= 0)
                endEdit(true);
        });
    }
    // The edited cell is remembered apart from the current one, so the text goes to the right cell
    // even if the selection moves.
    editCol_ = col_;
    editRow_ = row_;
    editor_->setGeometry(CellRect(col_, row_));
    editor_->setText(text);
    editor_->show();
    // With a Tab focus reason the line edit would select its text, and the next key would replace
    // the character that opened the editor.
    editor_->setFocus(Qt::OtherFocusReason);
}

void Grid::endEdit(bool keep)
{
    const QString text = editor_->text();
    const int col = editCol_, row = editRow_;
    // Hiding the focused editor ends its editing again; that second end does nothing.
    editCol_ = editRow_ = -1;
    editor_->hide();
    setFocus(Qt::OtherFocusReason);
    // Comes last, so a handler of OnSetEditText finds the editor closed.
    if (keep)
        EditCell(col, row, text);
}

bool Grid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == editor_ && editCol_ >= 0 && event->type() == QEvent::KeyPress) {
        // Consumed here: an Enter the editor passed on would open it again.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            endEdit(key != Qt::Key_Escape);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Grid::mouseDoubleClickEvent(QMouseEvent* event)
{
    int c, r;
    MouseToCell(int(event->position().x()), int(event->position().y()), c, r);
    if (editing_ && c >= fixedCols_ && r >= fixedRows_) {
        SelectCell(c, r);
        OpenEditor(Cell(c, r));
    }
}

void Grid::keyPressEvent(QKeyEvent* event)
{
    if (editing_) {
        const QString typed = event->text();
        if (event->key() == Qt::Key_F2 || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            OpenEditor(Cell(col_, row_));
            event->accept();
            return;
        }
        // A printable key replaces the cell's text with that character, while F2 and Enter start
        // from the existing text. Arrow keys carry no text and fall through to the selection.
        if (!typed.isEmpty() && typed.at(0).isPrint()) {
            OpenEditor(typed);
            event->accept();
            return;
        }
    }
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Left: SelectCell(col_ - 1, row_, extend); break;
    case Qt::Key_Right: SelectCell(col_ + 1, row_, extend); break;
    case Qt::Key_Up: SelectCell(col_, row_ - 1, extend); break;
    case Qt::Key_Down: SelectCell(col_, row_ + 1, extend); break;
    default: break;
    }
    // Whatever the grid does not use stays with it.
    event->accept();
}

// The default 5 by 5 grid gives 5 * 49 = 245 by 5 * 19 = 95.
QSize Grid::sizeHint() const { return QSize(colLeft(cols_), rowTop(rows_)); }

void Grid::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const SkinColorSet& skin = skinData().SkinColors;
    const QRegion& dirty = event->region();
    // The cells leave one pixel free between them, where this fill shows as the grid lines.
    p.fillRect(rect(), toQColor(skin.cBtnShadow));
    // A cell's picture is made in the format of what the painter draws on, so that laying
    // it down copies exactly what drawing the cell there leaves.
    const QPaintDevice* target = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
    const QImage::Format format = target && target->devType() == QInternal::Image
                                      ? static_cast<const QImage*>(target)->format()
                                      : QImage::Format_ARGB32_Premultiplied;
    for (int r = 0; r < rows_; ++r) {
        for (int c = 0; c < cols_; ++c) {
            const QRect cell = CellRect(c, r);
            if (!dirty.intersects(cell))
                continue;
            const bool fixed = c < fixedCols_ || r < fixedRows_;
            CellFormat f;
            f.BackgroundColor = fixed ? skin.cBtnFace : selection_.contains(c, r) ? skin.cBtnShadow : skin.cWindow;
            f.FontColor = fixed ? skin.cBtnText : skin.cWindowText;
            f.BevelLight = skin.cBtnHighLight;
            f.BevelDark = skin.cBtnShadow;
            f.Bevel = fixed;
            if (OnCellFormat)
                OnCellFormat(this, c, r, f);
            p.drawImage(cell.topLeft(), cellPicture(cell.size(), f, Cell(c, r), format));
        }
    }
}

// The cursor of a map editor moves over the same cells many times a second; laying out a
// cell's text again each time was most of its repaint.
const QImage& Grid::cellPicture(const QSize& size, const CellFormat& f, const QString& text, QImage::Format format)
{
    const qreal ratio = devicePixelRatioF();
    const PictureKey key{text,
                         f.BackgroundColor,
                         f.FontColor,
                         f.Bevel ? f.BevelLight : 0,
                         f.Bevel ? f.BevelDark : 0,
                         f.Bold,
                         f.Bevel,
                         size.width(),
                         size.height(),
                         ratio,
                         format};
    QHash<PictureKey, QImage>& pictures = pictures_->byLook;
    if (auto it = pictures.constFind(key); it != pictures.constEnd())
        return *it;
    // The whole cache is dropped when full; cells still in use are drawn again as they are next
    // painted.
    if (pictures.size() >= kMaxPictures)
        pictures.clear();
    // The image is sized in device pixels: 48 by 18 at a ratio of 1.5 gives 72 by 27. With the
    // ratio set on it, drawCell still works in widget coordinates.
    QImage picture(size * ratio, format);
    picture.setDevicePixelRatio(ratio);
    // Points become pixels as on the widget's screen.
    picture.setDotsPerMeterX(qRound(logicalDpiX() / 0.0254));
    picture.setDotsPerMeterY(qRound(logicalDpiY() / 0.0254));
    {
        // The block ends this painter before the picture is moved into the hash.
        QPainter p(&picture);
        p.setFont(font());  // as a painter on the widget starts
        drawCell(p, QRect(QPoint(0, 0), size), f, text);
    }
    return *pictures.insert(key, std::move(picture));
}

void Grid::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        pictures_->byLook.clear();
    QWidget::changeEvent(event);
}

} // namespace ui
