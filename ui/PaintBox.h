#pragma once
// A paint box: a widget with its own canvas that code draws on at any time; the widget
// shows the canvas.  Paint() runs when the box was invalidated and is shown or updated.
// When a press and release happen over the box, OnClick comes before OnMouseUp.

#include "ui/Canvas.h"

#include <QWidget>

#include <memory>

enum class TMouseButton { Left, Right, Middle };
// Shift state bits: 1 shift, 2 alt, 4 ctrl, 8 left, 16 right, 32 middle button, 64 double.
using TShiftState = unsigned;

using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;

class TPaintBox : public QWidget, public TObject {
    Q_OBJECT
public:
    explicit TPaintBox(QWidget* parent = nullptr);
    ~TPaintBox() override;

    TCanvas* Canvas();
    TFont* Font() { return font_.get(); }
    TColor Color() const { return color_; }
    void SetColor(TColor c);

    int Width() const { return width(); }
    int Height() const { return height(); }
    int Left() const { return x(); }
    int Top() const { return y(); }
    void SetWidth(int w) { SetBounds(Left(), Top(), w, Height()); }
    void SetHeight(int h) { SetBounds(Left(), Top(), Width(), h); }
    void SetBounds(int left, int top, int width, int height);
    bool Visible() const { return !isHidden(); }
    void SetVisible(bool v) { setVisible(v); }
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool e) { setEnabled(e); }

    // Draws the box on its canvas; the default runs OnPaint.
    virtual void Paint();
    // Marks the box for a deferred Paint.
    void Invalidate();
    // Runs a pending Paint now.
    void Update();
    void Repaint() {
        Invalidate();
        Update();
    }
    bool PaintPending() const { return paintPending_; }

    TNotifyEvent OnPaint;
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;

    // The mouse handling as the window system reaches it (tests call these directly).
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    void MouseMove(TShiftState shift, int x, int y);
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    void DblClick();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;

private:
    void syncCanvasSize();

    std::unique_ptr<TCanvas> canvas_;
    std::unique_ptr<TFont> font_;
    TColor color_ = TColor(0xFF00000Fu);  // the button face system colour
    bool paintPending_ = true;
    bool pressed_ = false;
};
