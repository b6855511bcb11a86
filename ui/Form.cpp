#include "ui/Form.h"

#include <algorithm>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include "ui/Skin.h"

namespace ui {

namespace {

std::vector<Form*>& formList()
{
    static std::vector<Form*> list;
    return list;
}

Form* lastActive = nullptr;
Form* theMainForm = nullptr;
QPointer<QWidget> lastModalOwner;

// The top-left corner that puts a frame of `size` centred on `centre` and inside `area`;
// a frame larger than the area keeps its top-left corner (and so its caption) inside.
QPoint placedCorner(QPoint centre, QSize size, const QRect& area)
{
    const int x = std::max(area.left(), std::min(centre.x() - size.width() / 2, area.right() + 1 - size.width()));
    const int y = std::max(area.top(), std::min(centre.y() - size.height() / 2, area.bottom() + 1 - size.height()));
    return QPoint(x, y);
}

// Marks a key event as routed, so that the steps of Qt's propagation to the parents
// are told apart from a new event (stack events are often at the same address).
constexpr quint64 kRoutedMark = 0x7E57000000000000ull;
quint64 routedCount = 0;

MouseButton mouseButton(Qt::MouseButton b)
{
    switch (b) {
    case Qt::RightButton: return mbRight;
    case Qt::MiddleButton: return mbMiddle;
    default: return mbLeft;
    }
}

class EventRouter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return routeKey(watched, static_cast<QKeyEvent*>(event));
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return routeMouse(watched, static_cast<QMouseEvent*>(event));
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            routeFocus(watched, event->type() == QEvent::FocusIn);
            return false;
        default:
            return false;
        }
    }

private:
    bool routeKey(QObject* watched, QKeyEvent* ke)
    {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w)
            return false;
        if ((ke->timestamp() & 0xFFFF000000000000ull) == kRoutedMark)
            return false; // Qt passing an unhandled key to a parent
        ke->setTimestamp(kRoutedMark | (++routedCount & 0xFFFFFFFFFFFFull));

        const bool down = ke->type() == QEvent::KeyPress;
        // A held key repeats its key down alone: the forms see its key up once, when
        // it is let go (a held START/STOP key relies on it).
        if (!down && ke->isAutoRepeat())
            return false;
        int key = virtualKey(*ke);
        if (key == 0)
            return false;
        const ShiftState shift = shiftState(ke->modifiers(), QApplication::mouseButtons());
        Form* form = qobject_cast<Form*>(w->window());
        if (form) {
            const KeyEvent& handler = down ? form->OnKeyDown : form->OnKeyUp;
            if (handler && (form->KeyPreview || w == form)) {
                handler(form, key, shift);
                if (key == 0)
                    return true;
            }
            if (w == form)
                return false;
        }
        if (Control* c = controlOf(w, form)) {
            const KeyEvent& handler = down ? c->OnKeyDown : c->OnKeyUp;
            if (!down && handler && w == c->widget() && qobject_cast<QAbstractButton*>(w)) {
                // A button clicks on the key's release; its click comes before KeyUp,
                // as it comes before MouseUp.
                QPointer<QWidget> guard(w);
                static_cast<QObject*>(w)->event(ke);
                if (guard && c->OnKeyUp)
                    c->OnKeyUp(w, key, shift);
                return true;
            }
            if (handler) {
                handler(c->widget(), key, shift);
                if (key == 0)
                    return true;
            }
        }
        return false;
    }

    bool routeMouse(QObject* watched, QMouseEvent* me)
    {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w)
            return false;
        Control* c = dynamic_cast<Control*>(w);
        if (!c)
            return false;
        const int x = int(me->position().x());
        const int y = int(me->position().y());
        const ShiftState shift = shiftState(me->modifiers(), me->buttons());
        switch (me->type()) {
        case QEvent::MouseButtonPress:
            if (c->OnMouseDown)
                c->OnMouseDown(w, mouseButton(me->button()), shift | shiftState({}, me->button()), x, y);
            return false;
        case QEvent::MouseButtonDblClick:
            if (c->OnDblClick)
                c->OnDblClick(w);
            return false;
        case QEvent::MouseMove:
            if (c->OnMouseMove)
                c->OnMouseMove(w, shift, x, y);
            return false;
        case QEvent::MouseButtonRelease: {
            if (!c->OnMouseUp)
                return false;
            // The control's own handling (its click) comes before MouseUp.
            QPointer<QWidget> guard(w);
            static_cast<QObject*>(w)->event(me);
            if (guard && c->OnMouseUp)
                c->OnMouseUp(w, mouseButton(me->button()), shift, x, y);
            return true;
        }
        default:
            return false;
        }
    }

    void routeFocus(QObject* watched, bool in)
    {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || qobject_cast<Form*>(w))
            return;
        Control* c = dynamic_cast<Control*>(w);
        if (!c)
            c = controlOf(w, w->window());
        if (!c)
            return;
        // Focus moving inside one compound control is no enter or exit.
        QWidget* cw = c->widget();
        if (w != cw)
            return;
        const NotifyEvent& e = in ? c->OnEnter : c->OnExit;
        if (e)
            e(cw);
    }
};

} // namespace

void installEventRouting()
{
    static EventRouter* router = nullptr;
    if (router || !QCoreApplication::instance())
        return;
    router = new EventRouter;
    router->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(router);
}

// ---- Control

Control* controlOf(QWidget* w, QWidget* stopAt)
{
    for (QWidget* p = w; p && p != stopAt; p = p->parentWidget()) {
        if (auto* c = dynamic_cast<Control*>(p))
            return c;
        if (p->isWindow())
            break;
    }
    return nullptr;
}

namespace {

// Follows the enabled state of the widget it is a child of into its companions.
class CompanionFilter : public QObject {
public:
    CompanionFilter(QWidget* control, std::initializer_list<QWidget*> widgets)
        : QObject(control), companions_(widgets.begin(), widgets.end())
    {
    }
    void apply()
    {
        const bool on = static_cast<QWidget*>(parent())->isEnabled();
        for (const QPointer<QWidget>& w : companions_)
            if (w)
                w->setEnabled(on);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::EnabledChange)
            apply();
        return false;
    }

private:
    std::vector<QPointer<QWidget>> companions_;
};

} // namespace

void Control::SetCompanions(std::initializer_list<QWidget*> widgets)
{
    QWidget* w = widget();
    delete companions_;
    auto* f = new CompanionFilter(w, widgets);
    companions_ = f;
    w->installEventFilter(f);
    f->apply();
}

void Control::attachControl() { installEventRouting(); }
bool Control::Enabled() const { return cwidget()->isEnabled(); }
void Control::SetEnabled(bool on) { widget()->setEnabled(on); }
bool Control::Visible() const { return !cwidget()->isHidden(); }
void Control::SetVisible(bool on) { widget()->setVisible(on); }
void Control::SetBounds(int left, int top, int width, int height) { widget()->setGeometry(left, top, width, height); }
int Control::Left() const { return cwidget()->x(); }
int Control::Top() const { return cwidget()->y(); }
int Control::Width() const { return cwidget()->width(); }
int Control::Height() const { return cwidget()->height(); }
void Control::SetWidth(int w) { widget()->resize(w, widget()->height()); }
void Control::SetHeight(int h) { widget()->resize(widget()->width(), h); }
void Control::SetFocus() { widget()->setFocus(Qt::OtherFocusReason); }

// ---- Form

Form::Form(const QString& name, QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(name);
    attachControl();
    formList().push_back(this);
    connect(&skinData(), &SkinData::changed, this, [this] {
        if (OnSkinChanged)
            OnSkinChanged(this);
    });
}

Form::~Form()
{
    auto& list = formList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (lastActive == this)
        lastActive = nullptr;
    if (theMainForm == this)
        theMainForm = nullptr;
    if (modalLoop_)
        modalLoop_->quit();
}

const std::vector<Form*>& Form::allForms() { return formList(); }

void Form::SetMainForm(Form* form) { theMainForm = form; }
Form* Form::mainForm() { return theMainForm; }

void Form::setVisible(bool visible)
{
    if (!visible || isVisible()) {
        QWidget::setVisible(visible);
        return;
    }
    // The native window first, so that its frame is known where the platform tells it.
    if (!testAttribute(Qt::WA_WState_Created))
        create();
    if (!placedAt_)
        place();
    keepOnScreen();
    const bool wherePlaced = placedAt_ == pos();
    QWidget::setVisible(true);
    // Some platforms nudge a window for its frame, or give the frame only once shown.
    if (wherePlaced)
        placedAt_ = pos();
    keepOnScreen();
}

namespace {

QScreen* screenFor(const QWidget* w)
{
    if (Form* m = Form::mainForm(); m && m != w && m->isVisible() && m->screen())
        return m->screen();
    return w->screen() ? w->screen() : QGuiApplication::primaryScreen();
}

QMargins frameMarginsOf(const QWidget* w)
{
    const QWindow* handle = w->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

} // namespace

void Form::place()
{
    QScreen* screen = screenFor(this);
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize frame = size().grownBy(frameMarginsOf(this));
    Form* m = mainForm();
    const bool onMain = Position == FormPosition::MainFormCenter && m && m != this && m->isVisible();
    const QPoint centre = onMain ? m->frameGeometry().center() : area.center();
    move(placedCorner(centre, frame, area));
    placedAt_ = pos();
}

void Form::keepOnScreen()
{
    QScreen* screen = screenFor(this);
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame(pos(), size().grownBy(frameMarginsOf(this)));
    const bool wherePlaced = placedAt_ == pos();
    if (!area.contains(frame))
        move(placedCorner(frame.center(), frame.size(), area));
    if (wherePlaced)
        placedAt_ = pos();
}

Form* Form::findForm(const QString& name)
{
    for (Form* f : formList())
        if (f->objectName() == name)
            return f;
    return nullptr;
}

void Form::SetCaption(const QString& text)
{
    if (windowTitle() != text)
        setWindowTitle(text);
}

void Form::SetClientSize(int width, int height) { resize(width, height); }

void Form::SetModalResult(int result)
{
    modalResult_ = result;
    if (modalLoop_ && result != mrNone)
        modalLoop_->quit();
}

bool Form::queryClose()
{
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    return canClose;
}

QWidget* modalOwner(const QWidget* box)
{
    auto usable = [box](QWidget* w) { return w && w != box && w->isVisible() ? w->window() : nullptr; };
    if (QWidget* w = usable(Form::activeForm()))
        return w;
    if (QWidget* w = usable(QApplication::activeWindow()))
        return w;
    if (QWidget* w = usable(lastModalOwner.data()))
        return w;
    return usable(Form::mainForm());
}

void modalBoxClosed(QWidget* owner) { lastModalOwner = owner; }

int Form::ShowModal()
{
    if (modalLoop_)
        return mrNone;
    modalResult_ = mrNone;
    // Owned by the window that raised it for this showing: a window of its own would
    // open under the form the user is in, and the program would seem frozen.
    QPointer<QWidget> owner = modalOwner(this);
    QPointer<QWidget> ownParent = parentWidget();
    const Qt::WindowFlags ownFlags = windowFlags();
    if (owner)
        setParent(owner, (ownFlags & ~Qt::WindowType_Mask) | Qt::Dialog);
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    modalLoop_ = &loop;
    // Every showing starts in the first field: shown again, the box may keep no focus of
    // its own (the owner change above drops it), and typed keys would go nowhere.
    focusFirstField();
    show();
    raise();
    // Asked of the window itself: a window counts as active while its owner has the
    // focus, and activateWindow() would then ask for nothing.
    if (QWindow* w = windowHandle())
        w->requestActivate();
    // Shown again right after it closed (one dialog asking twice), the box may still be
    // the window system's focus window, which then reports no activation of its own.
    if (QGuiApplication::focusWindow() == windowHandle() && QApplication::activeWindow() != this)
        QApplication::setActiveWindow(this);
    if (!focusWidget())
        focusFirstField();
    Activate();
    QPointer<Form> self(this);
    for (;;) {
        loop.exec();
        if (!self)
            return mrCancel;
        if (modalResult_ == mrNone && isVisible())
            continue; // woken for nothing
        if (modalResult_ == mrNone)
            modalResult_ = mrCancel; // hidden from outside
        if (isVisible() && !queryClose()) {
            modalResult_ = mrNone;
            continue;
        }
        break;
    }
    modalLoop_ = nullptr;
    const int result = modalResult_;
    CloseAction action = CloseAction::caHide;
    if (OnClose)
        OnClose(this, action);
    hide();
    setWindowModality(Qt::NonModal);
    if (owner) {
        setParent(ownParent, ownFlags);
        modalBoxClosed(owner);
    }
    emit closed();
    return result;
}

void Form::focusFirstField()
{
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(this) && isAncestorOf(w)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void Form::Show()
{
    show();
    BringToFront();
}

bool Form::Close()
{
    if (closing_)
        return false;
    if (modalLoop_) {
        if (!queryClose())
            return false;
        if (modalResult_ == mrNone)
            modalResult_ = mrCancel;
        // ShowModal asks OnCloseQuery once more only when the result came from code.
        QEventLoop* loop = modalLoop_;
        closing_ = true;
        hide();
        closing_ = false;
        loop->quit();
        return true;
    }
    if (!queryClose())
        return false;
    CloseAction action = CloseAction::caHide;
    if (OnClose)
        OnClose(this, action);
    if (action == CloseAction::caNone)
        return false;
    closing_ = true;
    if (action == CloseAction::caMinimize)
        showMinimized();
    else
        hide();
    closing_ = false;
    emit closed();
    return true;
}

void Form::BringToFront()
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    Activate();
}

Form* Form::activeForm() { return lastActive; }

void Form::Activate()
{
    if (lastActive == this)
        return;
    Form* previous = lastActive;
    lastActive = this;
    if (previous && previous->OnDeactivate)
        previous->OnDeactivate(previous);
    if (lastActive == this && OnActivate)
        OnActivate(this);
}

void Form::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (!closing_)
        Close();
}

void Form::keyPressEvent(QKeyEvent* event)
{
    // A key that no control took ends here.
    event->accept();
}

void Form::keyReleaseEvent(QKeyEvent* event) { event->accept(); }

void Form::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Coming back from another application re-activates the same form: no event.  A
    // hidden form that the window system makes active again (the window that was
    // active before a modal dialog) is not the user's: it runs no activation.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible())
        Activate();
}

void Form::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A form that sizes itself to what it shows stays centred until it is moved, and
    // inside the screen; a size the user gives it is left alone.
    if (isVisible() && !event->spontaneous()) {
        if (placedAt_ == pos())
            place();
        else
            keepOnScreen();
    }
    if (OnResize)
        OnResize(this);
}

void Form::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    if (OnShow)
        OnShow(this);
    // The window system may have made the form active while it was hidden; that
    // activation counts once the form is shown, as no other comes.
    if (isActiveWindow() && lastActive != this)
        Activate();
}

void Form::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    if (lastActive == this) {
        lastActive = nullptr;
        if (OnDeactivate)
            OnDeactivate(this);
    }
    if (OnHide)
        OnHide(this);
    if (modalLoop_)
        modalLoop_->quit();
}

} // namespace ui
