#pragma once
// What every control of the layer shares: the event types the forms bind, and the
// events that any control can raise (key, mouse, focus).  The key and mouse events
// are delivered by one router (see Form.h), so a control needs no code of its own
// to raise them.

#include <functional>
#include <initializer_list>

#include <QString>

#include "ui/Keys.h"

class QObject;
class QWidget;

namespace ui {

using NotifyEvent = std::function<void(QObject* sender)>;
// Setting `key` to 0 consumes the key.
using KeyEvent = std::function<void(QObject* sender, int& key, ShiftState shift)>;

enum MouseButton { mbLeft = 0, mbRight = 1, mbMiddle = 2 };
using MouseEvent = std::function<void(QObject* sender, MouseButton button, ShiftState shift, int x, int y)>;
using MouseMoveEvent = std::function<void(QObject* sender, ShiftState shift, int x, int y)>;

class Control {
public:
    virtual ~Control() = default;

    KeyEvent OnKeyDown;
    KeyEvent OnKeyUp;
    MouseEvent OnMouseDown;
    MouseEvent OnMouseUp;
    MouseMoveEvent OnMouseMove;
    NotifyEvent OnDblClick;
    NotifyEvent OnEnter; // the control received the focus
    NotifyEvent OnExit;  // the control lost the focus

    // The widget this control is; every control is one.
    virtual QWidget* widget() = 0;

    bool Enabled() const;
    void SetEnabled(bool on);
    bool Visible() const;
    void SetVisible(bool on);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    void SetBounds(int left, int top, int width, int height);
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetWidth(int w);
    void SetHeight(int h);
    void SetFocus();
    // The caption and value display that belong to the control: enabled and disabled
    // with it, so a switched-off setting reads as off across its whole row.  A later
    // call replaces the set.
    void SetCompanions(std::initializer_list<QWidget*> widgets);

protected:
    // Called by the constructor of each control class once its widget exists.
    void attachControl();

private:
    const QWidget* cwidget() const { return const_cast<Control*>(this)->widget(); }
    QObject* companions_ = nullptr; // a child of the widget, deleted with it
};

// The control a widget belongs to (the widget itself or, for the inner parts of a
// compound control, its nearest ancestor that is a control), or null.
Control* controlOf(QWidget* w, QWidget* stopAt = nullptr);

} // namespace ui
