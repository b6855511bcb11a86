#pragma once
// What the form benchmarks share: the form tests' world on the program's own Qt main
// loop, form windows shown and exposed so that a repaint really draws, and a count of
// the paints the measured work causes, reported beside each figure.

#include <QApplication>
#include <QEvent>
#include <QTest>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/qt/QtMainLoop.h"
#include "tests/common/FormWorld.h"

namespace formbench {

// The main window against a simulator of its own, as the form tests have it, but
// running on the loop the program runs on.
struct World : formtest::World {
    World() : formtest::World((formtest::ensureApp(), std::make_unique<platform::QtMainLoop>())) {}

    // Shows `w`'s window and waits until the platform has exposed it.
    static bool expose(QWidget* w)
    {
        if (!w)
            return false;
        QWidget* top = w->window();
        if (!top->isVisible())
            top->show();
        return QTest::qWaitForWindowExposed(top, 5000);
    }

    // Lets the main loop deliver what is pending, paints included.
    void drain() { loop.waitWhilePumping([] { return false; }, 0); }
};

// Counts the paint events of the widgets it watches and of everything inside them.
class PaintCounter : public QObject {
public:
    PaintCounter() { QApplication::instance()->installEventFilter(this); }
    ~PaintCounter() override
    {
        if (QApplication::instance())
            QApplication::instance()->removeEventFilter(this);
    }
    void watch(QWidget* w) { roots.push_back(w); }
    long count() const { return paints; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && o->isWidgetType()) {
            auto* w = static_cast<QWidget*>(o);
            for (QWidget* r : roots)
                if (r == w || r->isAncestorOf(w)) {
                    ++paints;
                    break;
                }
        }
        return false;
    }

private:
    std::vector<QWidget*> roots;
    long paints = 0;
};

// Lets the loop deliver what is pending, paints included; the paints of `counter` it made.
inline long drainPaints(platform::MainLoop& loop, const PaintCounter& counter)
{
    const long before = counter.count();
    loop.waitWhilePumping([] { return false; }, 0);
    return counter.count() - before;
}

enum class Paints { Required, Counted };

// Reports `paints` as a count per iteration.  A figure of a repaint that drew nothing
// measures nothing, so it is refused.
inline void reportPaints(benchmark::State& state, long paints, Paints rule, const char* what = "the widget")
{
    state.counters["paints"] = benchmark::Counter(double(paints), benchmark::Counter::kAvgIterations);
    if (rule == Paints::Required && paints == 0 && state.iterations() > 0)
        state.SkipWithError((std::string("nothing painted ") + what + ": the window is not exposed").c_str());
}

} // namespace formbench
