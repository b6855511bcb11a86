// A number typed into a table's value box beyond its range reaches the device as the
// range's end, never as the digits that still fitted: the after-start table (-50..50 %)
// and the boost duty table (0..100 %), a cell clicked and the digits typed into the box
// that then holds the focus.

#include <functional>

#include <QApplication>
#include <QTest>

#include "tests/common/FormFixture.h"
#include "config/Crc.h"
#include "forms/engine/Uconfiguracioninyecciondespuesdearranque.h"
#include "forms/strategies/Uconfiguracionboostcontrol.h"

namespace {

using AfterStart = TFConfiguracionInyeccionDespuesDeArranque;
using Boost = TFConfiguracionBoostControl;

class TypedBeyondRange : public FormFixture {
protected:
    template <typename F>
    F* opened(const char* global)
    {
        auto* f = dynamic_cast<F*>(formInstance(global));
        EXPECT_TRUE(f && f->isVisible()) << global;
        if (!f)
            return f;
        EXPECT_TRUE(runUntil([f] { return f->StationOnLine; }));
        run(120);
        QApplication::setActiveWindow(f);
        return f;
    }
    // The after-start grid, flag and tail as a download leaves them, with a valid check byte.
    void storeAfterStart(int8_t cells)
    {
        uint8_t b[32] = {};
        for (int i = 0; i < 16; ++i)
            b[i] = uint8_t(cells);
        b[31] = crc8J1850(b, 31);
        for (int i = 0; i < 32; ++i)
            storeMapCell(7, 13 + i / 16, i % 16, b[i]);
    }
};

struct Case {
    const char* name;
    bool boost;
    const char* typed;
    Qt::Key leaveBy;
    int stored; // the device's count of the clicked cell
};

TEST_F(TypedBeyondRange, TheValueBoxOfATableLimitsATypedNumberToItsRange)
{
    const int row = 1, col = 2;
    const Case cases[] = {
        {"after-start 60", false, "60", Qt::Key_Return, 50},
        {"after-start -70", false, "-70", Qt::Key_Tab, -50},
        {"after-start 45", false, "45", Qt::Key_Return, 45},
        {"boost duty 150", true, "150", Qt::Key_Return, 200},
        {"boost duty 450", true, "450", Qt::Key_Tab, 200},
        {"boost duty -5", true, "-5", Qt::Key_Return, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Grid* grid;
        QWidget* valueBox;
        forms::ConfigForm* form;
        if (c.boost) {
            clickMenu("Boostcontrol1");
            auto* f = opened<Boost>("FConfiguracionBoostControl");
            ASSERT_NE(f, nullptr);
            // The table's tab, as the user clicks it.
            QTabBar* tabs = f->TC_TiempoAndTable->tabBar();
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
            ASSERT_EQ(f->TC_TiempoAndTable->TabIndex(), 1);
            grid = f->SGMapeo;
            valueBox = f->SE_CORRECTION;
            form = f;
        } else {
            storeAfterStart(10);
            clickMenu("CompensacinpostArranque1");
            auto* f = opened<AfterStart>("FConfiguracionInyeccionDespuesDeArranque");
            ASSERT_NE(f, nullptr);
            grid = f->SGMapeo;
            valueBox = f->SE_CORRECTION;
            form = f;
        }
        const QPoint at = grid->CellRect(col + 1, row + 1).center();
        QTest::mousePress(grid, Qt::LeftButton, {}, at, 1000);
        QTest::mouseRelease(grid, Qt::LeftButton, {}, at);
        QWidget* box = QApplication::focusWidget();
        ASSERT_TRUE(box && box == valueBox) << "the value box takes the keys";
        QTest::keyClicks(box, c.typed);
        QTest::keyClick(box, c.leaveBy);
        ASSERT_TRUE(settle());
        if (c.boost)
            EXPECT_EQ(deviceMapCell(13, row, col), c.stored);
        else
            EXPECT_EQ(int8_t(deviceMapCell(7, 13, 4 * row + col)), c.stored);
        form->SBAceptar->Click();
        ASSERT_TRUE(settle());
    }
}

} // namespace
