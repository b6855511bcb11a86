// What the tuner typed and what Cancel gives back, with real mouse and key events to
// the focused control: after a table/simple mode switch each map editor's Cancel and
// "Descartar Cambios" return to what that editor showed when it opened; a value typed
// into a curve or table value box and left with Tab, Shift+Tab or a click elsewhere is
// set as Enter sets it; a dragged, typed or stepped point shows what was stored.

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include <QApplication>
#include <QTest>

#include "tests/maps/SimpleCurvesFixture.h"
#include "config/RecordTypes.h"
#include "forms/engine/Uconfiguracioniac.h"
#include "forms/engine/Uconfiguracioninyeccionadicional.h"
#include "forms/engine/Uconfiguracioninyeccionenarranque.h"

namespace {

using Curva = TFMapeoCurva;
using Dual = TFMapeoCurvaVEDual;
using Fuel = TFConfiguracionInyeccionAdicional;
using Cranking = TFConfiguracionEnArranque;
using Iac = TFConfiguracionIAC;
using SlotCells = std::map<int, std::array<uint8_t, 256>>;

class UndoAndTyping : public SimpleCurvesFixture {
protected:
    void SetUp() override
    {
        SimpleCurvesFixture::SetUp();
        storeVcnf(23, 2);  // RPM breakpoints 400 .. 6000
        storeLoadTypes(1); // MAP 100 .. 1000 mbar
        storeFuelMode(0);  // fuel in volumetric efficiency, 0.5 % per count
    }

    SlotCells deviceSlots(const std::vector<int>& slotList) const
    {
        SlotCells out;
        for (int s : slotList)
            for (int k = 0; k < 256; ++k)
                out[s][size_t(k)] = deviceMapCell(s, k / 16, k % 16);
        return out;
    }

    // The window the user works in, as the window system makes it active.
    static void activate(ui::Form& f)
    {
        QApplication::setActiveWindow(&f);
        QCoreApplication::processEvents();
    }
    static void click(QWidget* w)
    {
        ASSERT_TRUE(w->isVisible() && w->isEnabled()) << w->objectName().toStdString();
        QTest::mouseClick(w, Qt::LeftButton);
    }
    // Keys to whatever holds the focus, which must be `box` (or its line edit).
    static void typeInto(QWidget* box, const char* text)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus && (focus == box || box->isAncestorOf(focus))) << "the value box does not hold the focus";
        QTest::keyClicks(focus, text);
    }
    static void keyToFocus(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key, mods);
    }
    // A point of a curve clicked on its chart; the editor hands the focus to its box.
    void clickPoint(TGGraficoXYBMP* chart, forms::CurveEditor& curves, int c, int i)
    {
        lay(chart);
        clickAt(chart, at(chart, curves, c, i));
    }
    // A map cell clicked in the table editor's grid.
    static void clickCell(TFMapeo& f, int row, int col)
    {
        const QRect r = f.SGMapeo->CellRect(col + 1, row + 1);
        QTest::mouseClick(f.SGMapeo, Qt::LeftButton, Qt::NoModifier, r.center());
    }
    template <typename F>
    F* openedBy(const char* global)
    {
        auto* f = dynamic_cast<F*>(formInstance(global));
        EXPECT_TRUE(f && f->isVisible()) << global;
        if (!f)
            return f;
        EXPECT_TRUE(runUntil([f] { return f->StationOnLine; })) << global;
        run(120);
        activate(*f);
        return f;
    }
};

// ---- Cancel and "Descartar Cambios" after a mode switch

struct MapKind {
    const char* name;
    int shift; // the editing-mode field in VCNF 3
    std::vector<int> slotList;
    const char* table;
    const char* simple;
    const char* typed; // a value the simple editor's curve can hold
};

enum class Undo { CancelInSimple, DiscardInSimple, CancelInTableAfterSwitchingBack };

// The simple editor's curve that is edited: its chart, curve and box.
struct Edited {
    TGGraficoXYBMP* chart;
    forms::CurveEditor* curves;
    int curve;
    ui::FloatSpinEdit* box;
    forms::ConfigForm* form;
    ui::Button* cancel;
    ui::Button* discard;
    ui::Button* ok;
    ui::Button* mode;
};

Edited editedCurve(forms::ConfigForm* f)
{
    if (auto* c = dynamic_cast<Curva*>(f)) {
        // The advance editor shows its RPM curve, the lambda editor only its load curve.
        const bool rpm = c->SK_VS_RPM->isVisible();
        return {rpm ? c->GC_RPM : c->GC_MAP, &c->curves(), rpm ? Curva::cRpm : Curva::cLoad,
                rpm ? c->SE_VS_RPM : c->SE_VS_MAP, c, c->SBCancelar, c->SBRestaurar, c->SBAceptar, c->SB_MODE};
    }
    auto* d = dynamic_cast<Dual*>(f);
    return {d->GC_MAP, &d->curves(), Dual::cRail1, d->SE_VS_MAP_RAIL_1, d, d->SBCancelar, d->SBRestaurar,
            d->SBAceptar, d->SB_MODE};
}

TEST_F(UndoAndTyping, AfterAModeSwitchCancelAndDiscardReturnToWhatTheEditorShowedWhenItOpened)
{
    const MapKind kinds[] = {
        {"advance", 9, {0}, "FMapeo", "FMapeoCurva", "30"},
        {"fuel", 13, {3, 4}, "FMapeoVE", "FMapeoCurvaVEDual", "60"},
        {"lambda", 11, {6}, "FMapeoAFR", "FMapeoCurvaAFR", "1.1"},
    };
    const Undo undos[] = {Undo::CancelInSimple, Undo::DiscardInSimple, Undo::CancelInTableAfterSwitchingBack};
    const char* undoNames[] = {"Cancel in the simple editor", "\"Descartar Cambios\" in the simple editor",
                               "Cancel in the table editor after switching back"};
    main->Options->SetUsaAFR(false);
    for (const MapKind& k : kinds)
        for (Undo undo : undos) {
            SCOPED_TRACE(std::string(k.name) + ", " + undoNames[int(undo)]);
            // A table the curves cannot hold, in table mode.
            storeMode(k.shift, 1);
            for (int s : k.slotList)
                for (int r = 0; r < 16; ++r)
                    for (int c = 0; c < 16; ++c)
                        storeMapCell(s, r, c, uint8_t(110 + 2 * r + c + 3 * s));
            enableAfrMenu();
            clickMapMenu(k.shift);
            auto* table = openedBy<TFMapeo>(k.table);
            ASSERT_NE(table, nullptr);
            dialogs->answer(ui::mrYes);
            click(table->SB_MODE);
            ASSERT_TRUE(settle());
            ASSERT_EQ(modeField(k.shift), 3);

            auto* simple = openedBy<forms::ConfigForm>(k.simple);
            ASSERT_NE(simple, nullptr);
            const Edited e = editedCurve(simple);
            const SlotCells shownAtOpening = deviceSlots(k.slotList);
            const auto pointsAtOpening = e.curves->points(e.curve);

            if (undo == Undo::CancelInTableAfterSwitchingBack) {
                click(e.mode);
                ASSERT_TRUE(settle());
                ASSERT_EQ(modeField(k.shift), 1);
                auto* back = openedBy<TFMapeo>(k.table);
                ASSERT_NE(back, nullptr);
                const SlotCells tableAtOpening = deviceSlots(k.slotList);
                clickCell(*back, 3, 4); // a row the simple layout holds as 0
                click(back->SBMapeoMas5);
                ASSERT_TRUE(settle());
                ASSERT_NE(deviceMapCell(k.slotList[0], 3, 4), tableAtOpening.at(k.slotList[0])[3 * 16 + 4]);
                click(back->SBCancelar);
                ASSERT_TRUE(settle());
                EXPECT_FALSE(back->isVisible());
                EXPECT_EQ(deviceSlots(k.slotList), tableAtOpening);
                continue;
            }

            clickPoint(e.chart, *e.curves, e.curve, 5);
            ASSERT_TRUE(e.curves->selected(e.curve, 5));
            typeInto(e.box, k.typed);
            keyToFocus(Qt::Key_Return);
            ASSERT_TRUE(settle());
            ASSERT_NE(deviceSlots(k.slotList), shownAtOpening) << "the typed value reached the device";
            if (undo == Undo::CancelInSimple) {
                click(e.cancel);
                ASSERT_TRUE(settle());
                EXPECT_FALSE(simple->isVisible());
                EXPECT_EQ(deviceSlots(k.slotList), shownAtOpening);
            } else {
                click(e.discard);
                ASSERT_TRUE(settle());
                EXPECT_EQ(deviceSlots(k.slotList), shownAtOpening);
                for (int i = 0; i < 16; ++i)
                    EXPECT_DOUBLE_EQ(e.curves->points(e.curve)[size_t(i)].y, pointsAtOpening[size_t(i)].y) << i;
                click(e.ok);
                ASSERT_TRUE(settle());
            }
        }
}

// ---- a typed value left by Tab, Shift+Tab or a click elsewhere

enum class Leave { Tab, ShiftTab, ClickOk };

struct TypedCase {
    const char* name;
    Leave leave;
    std::function<void()> store;
    // Opens the editor, selects one point or cell and returns its box.
    std::function<ui::FloatSpinEdit*()> select;
    const char* typed;
    int slot, row, col;
    int stored;                  // the count the device then holds (signed in slot 2)
    std::function<double()> shown; // the point or cell as the editor shows it
    double shownValue;
};

TEST_F(UndoAndTyping, AValueTypedAndLeftIsSetAsEnterSetsIt)
{
    auto fuel = [this] {
        clickMenu("MIColdCorrection");
        auto* f = openedBy<Fuel>("FConfiguracionInyeccionAdicional");
        clickPoint(f->GC_COOLANTTEMPERATURECORRECTION, *f->Curves, Fuel::cCoolant, 5); // 50 degC
        return f->SE_COOLANTTEMPERATURECORRECTION;
    };
    auto advance = [this] {
        storeMode(9, 3);
        clickMenu("MIAdvanceMap");
        auto* f = openedBy<Curva>("FMapeoCurva");
        clickPoint(f->GC_RPM, f->curves(), Curva::cRpm, 6);
        return f->SE_VS_RPM;
    };
    auto dual = [this] {
        storeMode(13, 3);
        clickMapMenu(13);
        auto* f = openedBy<Dual>("FMapeoCurvaVEDual");
        clickPoint(f->GC_MAP, f->curves(), Dual::cRail1, 7);
        return f->SE_VS_MAP_RAIL_1;
    };
    auto table = [this] {
        storeMode(9, 1);
        clickMenu("MIAdvanceMap");
        auto* f = openedBy<TFMapeo>("FMapeo");
        clickCell(*f, 2, 3);
        return f->SE_MAPEO;
    };
    auto point = [](const char* global, int c, int i) {
        return [global, c, i] {
            ui::Form* f = formInstance(global);
            if (auto* x = dynamic_cast<Fuel*>(f))
                return x->Curves->points(c)[size_t(i)].y;
            if (auto* x = dynamic_cast<Curva*>(f))
                return x->curves().points(c)[size_t(i)].y;
            return dynamic_cast<Dual*>(f)->curves().points(c)[size_t(i)].y;
        };
    };
    auto cellText = [] { return FMapeo->SGMapeo->Cell(4, 3).toDouble(); };
    auto flat = [this](int slot, int row, int v) { return [this, slot, row, v] { storeRow(slot, row, filled(v)); }; };
    const TypedCase cases[] = {
        {"correction curve, Tab", Leave::Tab, flat(2, 0, 0), fuel, "10", 2, 0, 5, 10,
         point("FConfiguracionInyeccionAdicional", Fuel::cCoolant, 5), 10},
        {"correction curve, OK clicked", Leave::ClickOk, flat(2, 0, 0), fuel, "-12", 2, 0, 5, -12, nullptr, 0},
        {"simple advance editor, Tab", Leave::Tab, flat(0, 1, 100), advance, "30", 0, 1, 6, 150,
         point("FMapeoCurva", Curva::cRpm, 6), 30},
        {"simple advance editor, Shift+Tab", Leave::ShiftTab, flat(0, 1, 100), advance, "31.4", 0, 1, 6, 157,
         point("FMapeoCurva", Curva::cRpm, 6), 31.4},
        {"dual-rail editor, Tab", Leave::Tab, flat(3, 0, 50), dual, "60", 3, 0, 7, 120,
         point("FMapeoCurvaVEDual", Dual::cRail1, 7), 60},
        {"dual-rail editor, OK clicked", Leave::ClickOk, flat(3, 0, 50), dual, "61.5", 3, 0, 7, 123, nullptr, 0},
        {"table editor's value box, Tab", Leave::Tab, nullptr, table, "12.4", 0, 2, 3, 62, cellText, 12.4},
        {"table editor's value box, Shift+Tab", Leave::ShiftTab, nullptr, table, "20", 0, 2, 3, 100, cellText, 20},
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.store)
            c.store();
        ui::FloatSpinEdit* box = c.select();
        ASSERT_NE(box, nullptr);
        typeInto(box, c.typed);
        auto* form = dynamic_cast<forms::ConfigForm*>(box->window());
        ASSERT_NE(form, nullptr);
        switch (c.leave) {
        case Leave::Tab: keyToFocus(Qt::Key_Tab); break;
        case Leave::ShiftTab: keyToFocus(Qt::Key_Tab, Qt::ShiftModifier); break;
        case Leave::ClickOk: click(form->SBAceptar); break;
        }
        ASSERT_TRUE(settle());
        const uint8_t b = deviceMapCell(c.slot, c.row, c.col);
        EXPECT_EQ(c.slot == 2 ? int(int8_t(b)) : int(b), c.stored);
        if (c.shown) {
            EXPECT_DOUBLE_EQ(c.shown(), c.shownValue);
            click(form->SBAceptar);
            ASSERT_TRUE(settle());
        }
        EXPECT_FALSE(form->isVisible());
    }
}

// A value box with no point selected shows 0, or nothing where 0 lies outside its
// range (the lambda curve's 0.70 .. 1.20), never a value it does not hold.
TEST_F(UndoAndTyping, ABoxWithNothingSelectedShowsNoValueOfTheCurve)
{
    struct Case {
        const char* name;
        std::function<ui::FloatSpinEdit*()> open;
        QString nothing;
    };
    const Case cases[] = {
        {"lambda target",
         [this] {
             main->Options->SetUsaAFR(false);
             storeMode(11, 3);
             enableAfrMenu();
             clickMenu("MIAFR1");
             return openedBy<Curva>("FMapeoCurvaAFR")->SE_VS_MAP;
         },
         ""},
        {"advance compensation",
         [this] {
             storeMode(9, 3);
             clickMenu("MIAdvanceMap");
             return openedBy<Curva>("FMapeoCurva")->SE_VS_MAP;
         },
         "0.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::FloatSpinEdit* box = c.open();
        auto* f = dynamic_cast<Curva*>(box->window());
        ASSERT_NE(f, nullptr);
        EXPECT_FALSE(box->isEnabled());
        EXPECT_EQ(box->text(), c.nothing);
        clickPoint(f->GC_MAP, f->curves(), Curva::cLoad, 3);
        EXPECT_TRUE(box->isEnabled());
        EXPECT_EQ(box->text(), box->textFromValue(f->curves().points(Curva::cLoad)[3].y))
            << "a selected point shows its value";
        // A click on the empty plot clears the selection again.
        lay(f->GC_MAP);
        clickAt(f->GC_MAP, px(f->GC_MAP, f->GC_MAP->EjeXOrigen + 0.01, f->GC_MAP->Serie00->EjeYFin - 1e-3));
        EXPECT_FALSE(box->isEnabled());
        EXPECT_EQ(box->text(), c.nothing);
        click(f->SBAceptar);
        ASSERT_TRUE(settle());
    }
}

// Once a drag ends the dragged point shows what was stored, not where the pointer let
// it go between two counts (1 % per count on the coolant correction).
TEST_F(UndoAndTyping, ADraggedPointShowsWhatWasStored)
{
    storeRow(2, 0, filled(0));
    clickMenu("MIColdCorrection");
    auto* f = openedBy<Fuel>("FConfiguracionInyeccionAdicional");
    ASSERT_NE(f, nullptr);
    TGGraficoXYBMP* chart = f->GC_COOLANTTEMPERATURECORRECTION;
    lay(chart);
    const QPoint from = at(chart, *f->Curves, Fuel::cCoolant, 6);
    // A pointer row between two counts: about 38.4 %.
    const QPoint to(from.x(), px(chart, f->Curves->points(Fuel::cCoolant)[6].x, 38.4).y());
    press(chart, from);
    move(chart, to);
    const double dragged = f->Curves->points(Fuel::cCoolant)[6].y;
    ASSERT_GT(dragged, 37.0);
    ASSERT_NE(dragged, std::trunc(dragged)) << "the pointer stands between two counts";
    release(chart, to);
    ASSERT_TRUE(settle());
    const int stored = int8_t(deviceMapCell(2, 0, 6));
    EXPECT_EQ(stored, int(std::trunc(dragged)));
    EXPECT_DOUBLE_EQ(f->Curves->points(Fuel::cCoolant)[6].y, stored);
    EXPECT_DOUBLE_EQ(f->SE_COOLANTTEMPERATURECORRECTION->Value(), stored);
    EXPECT_EQ(f->SE_COOLANTTEMPERATURECORRECTION->text(), QString::number(stored) + ".00");
    click(f->SBAceptar);
    ASSERT_TRUE(settle());
}

// A value typed between two counts, or an arrow finer than one, shows once set as the
// unit holds it: the point, the box and the next load agree.
struct StoredCase {
    const char* name;
    std::function<void()> store;
    // Opens the editor and returns the curve the case edits.
    std::function<Edited()> open;
    int point;
    const char* typed; // null: one click of the box's up arrow
    std::function<int()> stored;
    int wantStored;
    double shown;
    const char* shownText;
};

TEST_F(UndoAndTyping, AnEnteredOrSteppedValueShowsWhatWasStored)
{
    auto simple = [this](int shift) {
        return [this, shift] {
            storeMode(shift, 3);
            clickMapMenu(shift);
            return editedCurve(openedBy<forms::ConfigForm>(shift == 9 ? "FMapeoCurva" : "FMapeoCurvaVEDual"));
        };
    };
    auto cranking = [this] {
        clickMenu("Arranque2");
        auto* f = openedBy<Cranking>("FConfiguracionEnArranque");
        return Edited{f->GC_AIRTEMPERATURECORRECTION, f->Curves.get(), Cranking::cInjection,
                      f->SE_AIRTEMPERATURECORRECTION, f, f->SBCancelar, f->SBRestaurar, f->SBAceptar, nullptr};
    };
    auto iac = [this] {
        clickMenu("IACControldeentradadeAire1");
        auto* f = openedBy<Iac>("FConfiguracionIAC");
        return Edited{f->GC_COOLANTTEMPERATURECORRECTION, f->Curves.get(), Iac::cRunning,
                      f->SE_COOLANTTEMPERATURECORRECTION, f, f->SBCancelar, f->SBRestaurar, f->SBAceptar, nullptr};
    };
    auto iacRunning = [this](int i) {
        iac_config_t r{};
        main->Config->GetIacConfig(&r);
        return int(r.runningCurve[i]);
    };
    const StoredCase cases[] = {
        {"simple advance editor: 12.3 degrees stores 61 counts of 0.2", [this] { storeRow(0, 1, filled(100)); },
         simple(9), 6, "12.3", [this] { return deviceMapCell(0, 1, 6); }, 61, 12.2, "12.20"},
        {"dual-rail editor: 61.3 % stores 122 counts of 0.5", [this] { storeRow(3, 0, filled(50)); }, simple(13), 7,
         "61.3", [this] { return deviceMapCell(3, 0, 7); }, 122, 61.0, "61.00"},
        {"cranking injection time: 12.3 ms stores 49 counts of 0.25",
         [this] {
             storeVcnf(60, 400);
             storeRow(2, 3, filled(20));
         },
         cranking, 4, "12.3", [this] { return deviceMapCell(2, 3, 4); }, 49, 12.25, "12.25"},
        {"idle valve running curve: an arrow of 0.1 on whole percents moves one",
         [this] {
             iac_config_t r{};
             main->Config->GetIacConfig(&r);
             r.mode = IAC_MODE_STEPPER;
             std::fill(std::begin(r.runningCurve), std::end(r.runningCurve), uint8_t(10));
             main->Config->SetIacConfig(&r);
             ASSERT_TRUE(settle());
         },
         iac, 5, nullptr, [=] { return iacRunning(5); }, 11, 11.0, "11.0"},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.store();
        const Edited e = c.open();
        ASSERT_NE(e.form, nullptr);
        clickPoint(e.chart, *e.curves, e.curve, c.point);
        if (c.typed) {
            typeInto(e.box, c.typed);
            keyToFocus(Qt::Key_Return);
        } else {
            keyToFocus(Qt::Key_Up);
        }
        ASSERT_TRUE(settle());
        EXPECT_EQ(c.stored(), c.wantStored);
        EXPECT_DOUBLE_EQ(e.curves->points(e.curve)[size_t(c.point)].y, c.shown) << "the point";
        EXPECT_EQ(e.box->text(), c.shownText) << "the box";
        // What a reload shows is what the edit showed.
        e.curves->loadAll();
        EXPECT_DOUBLE_EQ(e.curves->points(e.curve)[size_t(c.point)].y, c.shown) << "after a load";
        click(e.ok);
        ASSERT_TRUE(settle());
        EXPECT_FALSE(e.form->isVisible());
    }
}

} // namespace
