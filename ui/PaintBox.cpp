/*
 * Keeps a widget's picture in a canvas image, so code can draw at any time and a paint event
 * copies the result to the screen. Invalidate and a change of size set paintPending_, and the next
 * paint event or Update call runs Paint for it. Qt's mouse events are turned into button and shift
 * values for the MouseDown group of methods, where pressed_ links a left press to its release for
 * OnClick.
 */
#include "ui/PaintBox.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
TShiftState shiftOf(const QMouseEvent* e) {
    TShiftState s = 0;
    const auto m = e->modifiers();
    // A left press with Ctrl gives 4 | 8 = 12. On its release Qt's buttons() no longer holds the
    // left button, which leaves 4.
    if (m & Qt::ShiftModifier) s |= 1;
    if (m & Qt::AltModifier) s |= 2;
    if (m & Qt::ControlModifier) s |= 4;
    const auto b = e->buttons();
    if (b & Qt::LeftButton) s |= 8;
    if (b & Qt::RightButton) s |= 16;
    if (b & Qt::MiddleButton) s |= 32;
    return s;
}
TMouseButton buttonOf(const QMouseEvent* e) {
    switch (e->button()) {
        case Qt::RightButton: return TMouseButton::Right;
        case Qt::MiddleButton: return TMouseButton::Middle;
        default: return TMouseButton::Left;
    }
}
}  // namespace

TPaintBox::TPaintBox(QWidget* parent)
    : QWidget(parent), canvas_(std::make_unique<TCanvas>()), font_(std::make_unique<TFont>()) {
    canvas_->SetOnDrawn([this] { update(); });
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    resize(105, 105);
    // Qt holds back a hidden widget's resize event until it is shown, so the canvas gets its size
    // here.
    syncCanvasSize();
}

TPaintBox::~TPaintBox() = default;

TCanvas* TPaintBox::Canvas() {
    syncCanvasSize();
    return canvas_.get();
}

void TPaintBox::SetColor(TColor c) {
    if (c == color_) return;
    color_ = c;
    Invalidate();
}

void TPaintBox::SetBounds(int left, int top, int w, int h) {
    setGeometry(left, top, std::max(0, w), std::max(0, h));
    syncCanvasSize();
}

void TPaintBox::syncCanvasSize() {
    if (canvas_->Width() != width() || canvas_->Height() != height()) {
        canvas_->SetSize(width(), height());
        paintPending_ = true;
        update();
    }
}

void TPaintBox::Paint() {
    if (OnPaint) OnPaint(this);
}

void TPaintBox::Invalidate() {
    paintPending_ = true;
    update();
}

void TPaintBox::Update() {
    if (!paintPending_) return;
    // Cleared before Paint, so an Invalidate from within OnPaint stays pending for another run.
    paintPending_ = false;
    syncCanvasSize();
    canvas_->Font()->Assign(*font_);
    Paint();
}

void TPaintBox::paintEvent(QPaintEvent*) {
    Update();
    QPainter p(this);
    p.drawImage(QPoint(0, 0), canvas_->Image());
}

void TPaintBox::resizeEvent(QResizeEvent*) { syncCanvasSize(); }

void TPaintBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    pressed_ = button == TMouseButton::Left;
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TPaintBox::MouseMove(TShiftState shift, int x, int y) {
    if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TPaintBox::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    // Qt sends the release to the widget that took the press, even from outside it, hence the
    // bounds test: in a box 105 wide, x from 0 to 104 counts.
    const bool click = pressed_ && button == TMouseButton::Left && x >= 0 && y >= 0 && x < Width() && y < Height();
    if (button == TMouseButton::Left) pressed_ = false;
    if (click && OnClick) OnClick(this);
    if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TPaintBox::DblClick() {
    if (OnDblClick) OnDblClick(this);
}

void TPaintBox::mousePressEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    MouseDown(buttonOf(e), shiftOf(e), p.x(), p.y());
}

void TPaintBox::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    MouseMove(shiftOf(e), p.x(), p.y());
}

void TPaintBox::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    MouseUp(buttonOf(e), shiftOf(e), p.x(), p.y());
}

void TPaintBox::mouseDoubleClickEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    // Qt reports the second press of a double click as this event, so it is passed on here: a left
    // one gives 8 | 64 = 72. That sets pressed_ again, so its release can click too.
    MouseDown(buttonOf(e), shiftOf(e) | 64u, p.x(), p.y());
    DblClick();
}
