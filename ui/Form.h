#pragma once
// The window every form of the program is built on.  It imitates the behaviour the
// forms were written against:
// - Activate fires only when activation moves between the program's own windows,
//   not when the user comes back from another application; Deactivate likewise.
// - A key first goes to the form when it asked for KeyPreview, then to the focused
//   control's own OnKeyDown; a key that neither consumed is handled by the control
//   and never travels on to the form (Enter in a grid does not close the form).
// - ShowModal returns the modal result: 1 OK, 2 Cancel (also when the window is
//   closed through its frame), 6 Yes, 7 No; setting ModalResult ends it.

#include <optional>

#include <QPoint>
#include <QWidget>

#include "ui/Control.h"

class QEventLoop;

namespace ui {

enum ModalResultCode : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
};

enum class CloseAction { caNone, caHide, caFree, caMinimize };
// Where a form opens the first time it is shown; it always opens inside the screen's
// available area.
enum class FormPosition {
    MainFormCenter, // centred on the main form (on the screen for the main form itself)
    ScreenCenter,   // centred on the screen
};

using CloseQueryEvent = std::function<void(QObject* sender, bool& canClose)>;
using CloseEvent = std::function<void(QObject* sender, CloseAction& action)>;

class Form : public QWidget, public Control {
    Q_OBJECT
public:
    // `name` is the form's global name; translation and look-ups use it.
    explicit Form(const QString& name = QString(), QWidget* parent = nullptr);
    ~Form() override;

    QWidget* widget() override { return this; }

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& text);
    void SetClientSize(int width, int height);

    bool KeyPreview = false;
    FormPosition Position = FormPosition::MainFormCenter;

    int ModalResult() const { return modalResult_; }
    // A non-zero result ends a modal showing (after OnCloseQuery agrees).
    void SetModalResult(int result);
    int ShowModal();
    bool IsModal() const { return modalLoop_ != nullptr; }

    void Show();
    // The close questions apply: OnCloseQuery may refuse, OnClose may keep the form.
    // Returns whether the form closed.
    bool Close();
    // Close is hiding the form (the focus leaving its controls then is no user's move).
    bool Closing() const { return closing_; }
    void BringToFront();
    // "Is the active window": the last of the program's forms to be activated.
    bool IsActive() const { return activeForm() == this; }
    // Makes this form the program's active window; Activate/Deactivate fire by the
    // rule above.  The platform's activation calls it too.
    void Activate();
    static Form* activeForm();

    // The program's main window, on which the other forms centre.
    static void SetMainForm(Form* form);
    static Form* mainForm();

    void setVisible(bool visible) override;

    // Every form alive, in creation order.
    static const std::vector<Form*>& allForms();
    static Form* findForm(const QString& name);

    NotifyEvent OnShow;
    NotifyEvent OnHide;
    NotifyEvent OnActivate;
    NotifyEvent OnDeactivate;
    NotifyEvent OnResize;
    NotifyEvent OnSkinChanged;
    CloseQueryEvent OnCloseQuery;
    CloseEvent OnClose;

signals:
    // The form was closed (hidden by Close or by the end of ShowModal).
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void focusFirstField();
    bool queryClose();
    void place();
    void keepOnScreen();
    std::optional<QPoint> placedAt_; // where it was placed, until it moves
    int modalResult_ = mrNone;
    QEventLoop* modalLoop_ = nullptr;
    bool closing_ = false;
};

// The window a modal box raised now belongs to: the program's window the user is in
// (the form whose handler asks, or the one the main window's timer asks over), else
// the window the last modal box belonged to, else the main window; never `box` itself.
// A box owned by it (parent, and so transient for it) stacks above it under any window
// manager.
QWidget* modalOwner(const QWidget* box = nullptr);
// Tells which window the modal box that just closed belonged to.
void modalBoxClosed(QWidget* owner);

// Installs the key and mouse routing on the application (done by the first form).
void installEventRouting();

} // namespace ui
