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

template <class Spin>
bool atMaximum(const Spin* s)
{
    return s->Value() >= s->MaxValue();
}

TEST_F(BoundSpinSteps, EveryArrowPressMovesTheStoredField)
{
    int checked = 0;
    for (ui::Form* form : ui::Form::allForms()) {
        auto* f = dynamic_cast<forms::ConfigForm*>(form);
        if (!f)
            continue;
        bool hasSpin = false;
        for (const forms::Binding& b : f->Bindings())
            hasSpin |= std::holds_alternative<ui::SpinEdit*>(b.control) ||
                       std::holds_alternative<ui::FloatSpinEdit*>(b.control);
        if (!hasSpin)
            continue;
        f->Show();
        f->Activate();
        for (const forms::Binding& b : f->Bindings()) {
            QWidget* w = nullptr;
            bool top = false, single = false;
            if (auto* const* s = std::get_if<ui::SpinEdit*>(&b.control)) {
                w = *s;
                top = atMaximum(*s);
                single = (*s)->MinValue() == (*s)->MaxValue();
            } else if (auto* const* d = std::get_if<ui::FloatSpinEdit*>(&b.control)) {
                w = *d;
                top = atMaximum(*d);
                single = (*d)->MinValue() == (*d)->MaxValue();
            } else {
                continue;
            }
            // A box its form keeps off steps only once the state of the form switches it
            // on: it shows a rest value, or the reload after its write applies the rule
            // that keeps it off.
            if (b.enabledWhen && !b.enabledWhen() && (b.rest || b.reloadAfter))
                continue;
            // So does a box of a group that is off: its loads keep the form's blank.
            if (b.loadedWhen && !b.loadedWhen())
                continue;
            SCOPED_TRACE(f->objectName().toStdString() + "." + w->objectName().toStdString());
            ASSERT_FALSE(single) << "a range of one value";
            enableChain(w, f);
            // A box the form left blank (its setting unused) does not step from nothing:
            // it shows the stored value first, as switching the setting on would.
            if (static_cast<QAbstractSpinBox*>(w)->text().isEmpty())
                f->LoadBinding(b);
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
