/*
 * Builds the controls of a form from plain arguments. Each builder constructs one control on the
 * given parent, applies its range, caption or look, places it, and returns the raw pointer so the
 * caller can bind events or change it further. Apart from labels, which can also be made without a
 * name, the new control passes through one shared helper for its object name. No state is kept
 * between calls, so builders may run in whatever order the form needs.
 */
#include "forms/common/ControlBuilders.h"

#include "components/GEdit.h"
#include "ui/Controls.h"
#include "ui/Gauges.h"

namespace forms {

namespace {

// Returns the same pointer with its own type, so a call can wrap a `new` expression directly and
// the result needs no cast.
template <class C>
C* named(C* c, const QString& name)
{
    if (!name.isEmpty())
        c->setObjectName(name);
    return c;
}

} // namespace

ui::Label* label(QWidget* parent, const QString& text, int x, int y, int w, int h, bool wrap)
{
    auto* l = new ui::Label(parent, text);
    l->SetBounds(x, y, w, h);
    l->SetWordWrap(wrap);
    return l;
}

ui::Label* label(QWidget* parent, const QString& name, const QString& text, int x, int y, int w, int h, bool wrap)
{
    return named(label(parent, text, x, y, w, h, wrap), name);
}

TspSkinGEdit* valueDisplay(QWidget* parent, const QString& name, int x, int y, int w, int h,
                           const DisplayLook& look)
{
    auto* e = named(new TspSkinGEdit(parent), name);
    e->setGeometry(x, y, w, h);
    e->SetReadOnly(true);
    // Only a display that must not take focus has its policy changed; with `takesFocus` set, the
    // control keeps the policy it was constructed with.
    if (!look.takesFocus)
        e->setFocusPolicy(Qt::NoFocus);
    e->setAlignment(look.align);
    // With `fixed` false, `precision` and `digits` are ignored and the control's own format
    // settings stay.
    if (look.fixed) {
        e->Formato = ffFixed;
        e->Precision = look.precision;
        e->Digitos = look.digits;
    }
    if (!look.text.isEmpty())
        e->SetText(look.text);
    return e;
}

ui::Slider* slider(QWidget* parent, const QString& name, int x, int y, int w, int h, int min, int max, int step,
                   Qt::Orientation orientation)
{
    auto* s = named(new ui::Slider(parent, orientation, min, max), name);
    s->SetIncrement(step);
    s->SetBounds(x, y, w, h);
    return s;
}

ui::SpinEdit* spinEdit(QWidget* parent, const QString& name, int x, int y, int w, int h, int min, int max, int step)
{
    // `min` goes in twice: as the lower bound and as the starting value, so a 5 to 50 range opens
    // at 5.
    auto* s = named(new ui::SpinEdit(parent, min, max, min), name);
    s->SetIncrement(step);
    s->SetBounds(x, y, w, h);
    return s;
}

ui::FloatSpinEdit* floatSpinEdit(QWidget* parent, const QString& name, int x, int y, int w, int h, double min,
                                 double max, double step, int decimals)
{
    auto* s = named(new ui::FloatSpinEdit(parent, min, max, min, decimals), name);
    s->SetIncrement(step);
    s->SetBounds(x, y, w, h);
    return s;
}

ui::ComboBox* comboBox(QWidget* parent, const QString& name, int x, int y, int w, int h)
{
    auto* c = named(new ui::ComboBox(parent), name);
    c->SetBounds(x, y, w, h);
    return c;
}

ui::CheckBox* checkBox(QWidget* parent, const QString& name, const QString& caption, int x, int y, int w, int h)
{
    auto* c = named(new ui::CheckBox(parent, caption), name);
    c->SetBounds(x, y, w, h);
    return c;
}

ui::Button* button(QWidget* parent, const QString& name, const QString& caption, int x, int y, int w, int h)
{
    auto* b = named(new ui::Button(parent, caption), name);
    b->SetBounds(x, y, w, h);
    return b;
}

ui::GroupBox* groupBox(QWidget* parent, const QString& name, const QString& caption, int x, int y, int w, int h)
{
    auto* g = named(new ui::GroupBox(parent, caption), name);
    g->SetBounds(x, y, w, h);
    return g;
}

ui::Panel* panel(QWidget* parent, const QString& name, int x, int y, int w, int h)
{
    auto* p = named(new ui::Panel(parent), name);
    p->SetBounds(x, y, w, h);
    return p;
}

ui::TiThermometer* thermometer(QWidget* parent, const QString& name, int x, int y, int w, int h, double min,
                               double max)
{
    auto* t = named(new ui::TiThermometer(parent, Qt::Horizontal), name);
    t->SetBounds(x, y, w, h);
    t->SetPositionMax(max);
    t->SetPositionMin(min);
    t->SetShowTickLabels(false);
    return t;
}

} // namespace forms
