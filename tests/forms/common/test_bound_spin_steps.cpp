// Every spin edit that a form binds to a field through the frame's table: one press of
// the arrow key up and one down each move what the image stores, on every registered
// form.  A step finer than the field's count would leave the field where it was.
#include <QTest>

#include "tests/common/FormFixture.h"
#include "forms/common/ConfigForm.h"
#include "forms/engine/Uconfiguracioninyeccionavanzada.h"

namespace {

class BoundSpinSteps : public FormFixture {};

// The edit, and the disabled ancestors that kept the key from it, switched on: a step
// must hold for every state the form can put the edit in.
void enableChain(QWidget* w, QWidget* form)
{
    for (QWidget* p = w; p && p != form; p = p->parentWidget())
        if (!p->isEnabled())
            p->setEnabled(true);
}

// A bound spin edit as it stands now; no widget for any other bound control.
struct Spin {
    QWidget* widget = nullptr;
    double value = 0;
    bool top = false, single = false;
};

Spin spinOf(const forms::Binding& b)
{
    auto state = [](auto* s) {
        return Spin{s, double(s->Value()), s->Value() >= s->MaxValue(), s->MinValue() == s->MaxValue()};
    };
    if (auto* const* s = std::get_if<ui::SpinEdit*>(&b.control))
        return state(*s);
    if (auto* const* d = std::get_if<ui::FloatSpinEdit*>(&b.control))
        return state(*d);
    return {};
}

bool hasBoundSpin(const forms::ConfigForm& f)
{
    for (const forms::Binding& b : f.Bindings())
        if (spinOf(b).widget)
            return true;
    return false;
}

TEST_F(BoundSpinSteps, EveryArrowPressMovesTheStoredField)
{
    int checked = 0;
    for (ui::Form* form : ui::Form::allForms()) {
        auto* f = dynamic_cast<forms::ConfigForm*>(form);
        if (!f || !hasBoundSpin(*f))
            continue;
        f->Show();
        f->Activate();
        for (const forms::Binding& b : f->Bindings()) {
            const Spin spin = spinOf(b);
            QWidget* w = spin.widget;
            if (!w)
                continue;
            const bool top = spin.top;
            SCOPED_TRACE(f->objectName().toStdString() + "." + w->objectName().toStdString());
            ASSERT_FALSE(spin.single) << "a range of one value";
            enableChain(w, f);
            const Qt::Key first = top ? Qt::Key_Down : Qt::Key_Up;
            const Qt::Key second = top ? Qt::Key_Up : Qt::Key_Down;
            const int start = b.field.Get(*f->Config);
            QTest::keyClick(w, first);
            const int moved = b.field.Get(*f->Config);
            EXPECT_NE(moved, start) << (top ? "down" : "up");
            enableChain(w, f); // a reload after the write may have disabled it again
            QTest::keyClick(w, second);
            EXPECT_NE(b.field.Get(*f->Config), moved) << (top ? "up" : "down");
            ++checked;
        }
        f->Config->RevertChanges();
        f->hide();
        ASSERT_TRUE(settle());
    }
    EXPECT_GT(checked, 20) << "the forms bind their spin edits through the table";
}

// While the units refuse edits, an arrow press on any bound spin edit of any form is
// put back at once: the edit shows what the image still holds, not the refused step.
TEST_F(BoundSpinSteps, ARefusedStepIsPutBackAtOnce)
{
    int checked = 0;
    for (ui::Form* form : ui::Form::allForms()) {
        auto* f = dynamic_cast<forms::ConfigForm*>(form);
        if (!f || !hasBoundSpin(*f))
            continue;
        f->Show();
        f->Activate();
        editAllowedStation0 = editAllowedStation2 = false;
        for (const forms::Binding& b : f->Bindings()) {
            const Spin before = spinOf(b);
            if (!before.widget)
                continue;
            SCOPED_TRACE(f->objectName().toStdString() + "." + before.widget->objectName().toStdString());
            enableChain(before.widget, f);
            const int stored = b.field.Get(*f->Config);
            QTest::keyClick(before.widget, before.top ? Qt::Key_Down : Qt::Key_Up);
            EXPECT_EQ(b.field.Get(*f->Config), stored) << "the refused step was stored";
            EXPECT_DOUBLE_EQ(spinOf(b).value, before.value) << "the edit keeps the refused step";
            ++checked;
        }
        editAllowedStation0 = editAllowedStation2 = true;
        (void)Configuration::TakeEditRefused();
        f->Config->RevertChanges();
        f->hide();
        ASSERT_TRUE(settle());
    }
    EXPECT_GT(checked, 20);
}

// The advanced injection form's off time before hold is written by a handler of its
// own: its arrows step one stored count (0.1 ms) too.
TEST_F(BoundSpinSteps, TheOffTimeBeforeHoldStepsOneCount)
{
    struct Case {
        int startCount;
        Qt::Key key;
        int wantCount;
    };
    const Case cases[] = {{0, Qt::Key_Up, 1}, {1, Qt::Key_Up, 2}, {2, Qt::Key_Down, 1}, {255, Qt::Key_Down, 254}};
    // Rail 1 drives output 1 with peak and hold on (peak 0.8 ms, hold 15400).
    storeVcnf(19, int16_t((uint16_t(main->Config->GetVcnf(19)) & 0xFF00) | 1));
    storeVcnf2(5, 15400);
    auto* f = open<TFConfiguracionInyeccionAvanzada>("FConfiguracionInyeccionAvanzada");
    ASSERT_NE(f, nullptr);
    f->Activate();
    ui::FloatSpinEdit* spin = f->SE_VCNF2_RAIL_RELEASE[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.startCount << " counts");
        storeVcnf2(4, int16_t(c.startCount << 8 | 8));
        f->LoadControls();
        ASSERT_TRUE(f->RB_PEAK_AND_HOLD[0]->Checked());
        QTest::keyClick(spin, c.key);
        EXPECT_EQ(uint16_t(main->Config->GetVcnf2(4)) >> 8, c.wantCount);
        ASSERT_TRUE(settle());
        EXPECT_EQ(uint16_t(deviceVcnf2(4)), c.wantCount << 8 | 8) << "the peak time kept";
    }
    f->SBAceptar->Click();
}

} // namespace
