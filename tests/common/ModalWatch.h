#pragma once
// Watches for the modal boxes the program raises and answers each as a person would,
// after noting what that person meets: the window the box belongs to (and so stacks
// above) and whether the box is the active window, the one the keys go to.

#include <functional>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

class ModalWatch : public QObject {
public:
    struct Seen {
        QString caption;
        QWidget* parent;      // the widget that owns the box
        QWindow* transientFor; // the window the window system keeps it above
        bool active;
    };

    // `answer` closes the box it is given, with the user's keys or clicks.
    explicit ModalWatch(std::function<void(QWidget* box)> answer) : answer_(std::move(answer))
    {
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start(5);
    }

    std::vector<Seen> seen;

protected:
    // A box shown again (one dialog asks several times) counts as a new one.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && watched == current_)
            current_ = nullptr;
        return false;
    }

private:
    void poll()
    {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || !box->isVisible()) {
            current_ = nullptr;
            return;
        }
        if (busy_ || box == current_)
            return;
        busy_ = true;
        current_ = box;
        box->installEventFilter(this);
        // The platform activates a window a moment after it is shown.
        (void)QTest::qWaitFor([box] { return QApplication::activeWindow() == box; }, 2000);
        const QWindow* handle = box->windowHandle();
        seen.push_back({box->windowTitle(), box->parentWidget(), handle ? handle->transientParent() : nullptr,
                        box->isActiveWindow() && QApplication::activeWindow() == box});
        answer_(box);
        busy_ = false;
    }

    std::function<void(QWidget*)> answer_;
    QTimer timer_;
    QPointer<QWidget> current_;
    bool busy_ = false;
};

// Keys typed into a box that came up, each to whatever holds the focus (the box itself
// when nothing does), then Enter: what a person types reaches only a focused field.
inline void typeToFocusAndEnter(QWidget* box, const QByteArray& keys)
{
    for (char c : keys) {
        QWidget* w = QApplication::focusWidget();
        QTest::keyClick(w ? w : box, c);
    }
    QWidget* w = QApplication::focusWidget();
    QTest::keyClick(w ? w : box, Qt::Key_Return);
}
