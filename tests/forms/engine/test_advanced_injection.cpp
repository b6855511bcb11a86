// The advanced injection form: column labels from the injector counts, the firmware gate
// for negative offsets, trims, peak-and-hold coding, the injection-mode questions, the
// advance record and the two views. What it shows and stores runs in the light world;
// what reaches the devices, against the simulated ones.

#include <algorithm>
#include <functional>
#include <iterator>

#include <QFontMetrics>
#include <QLabel>
#include <QTabBar>
#include <QTest>

#include "tests/common/FormFixture.h"
#include "tests/forms/common/LightWorld.h"
#include "components/GEdit.h"
#include "config/RecordTypes.h"
#include "forms/engine/Uconfiguracioninyeccionavanzada.h"

namespace {

using Avanzada = TFConfiguracionInyeccionAvanzada;

// The helpers are written once and run over either world. World is a template parameter, so
// members of the base have to be reached through this-> or a using declaration.
template <class World>
class AdvancedInjectionFormWorld : public BothWorlds<World> {
protected:
    using BothWorlds<World>::image;

    void SetUp() override
    {
        World::SetUp();
        // Some cases overwrite the firmware version, so the value found after the world's own
        // set-up is kept for TearDown.
        firmware_ = this->formHost().StationInfo[0].FirmwareVersion;
    }
    void TearDown() override
    {
        // Put back before World::TearDown, while the world that was set up is still there to reach
        // the form host through.
        this->formHost().StationInfo[0].FirmwareVersion = firmware_;
        World::TearDown();
    }

    Avanzada* openForm()
    {
        return this->template openFromMenu<Avanzada>("Avanzados2", "FConfiguracionInyeccionAvanzada", 60);
    }
    // Injector counts and modes of word 9, the bits above kept.
    void storeWord9(int r1, int r2, int mode1 = 0, int mode2 = 0)
    {
        // Word 9 holds r1 in bits 0 to 3, r2 in bits 4 to 7, mode1 in bits 8 and 9 and mode2 in
        // bits 10 and 11: storeWord9(4, 2, 0, 2) gives 0x824 in the low 12 bits. The arguments are
        // not masked, so a count above 15 or a mode above 3 would spill into the next field.
        const int high = uint16_t(image().GetVcnf(9)) & 0xF000;
        this->storeVcnf(9, int16_t(high | mode2 << 10 | mode1 << 8 | r2 << 4 | r1));
    }
    // Reads the record, changes it and writes it back, so the other fields stay. The advance is in
    // tenths of a degree; the default mode of -1 leaves the stored injection mode alone.
    void storeAdvance(int16_t advance1, int mode = -1)
    {
        injection_advance_config_t a{};
        image().GetInjectionAdvance(&a);
        a.initial_advance_1 = advance1;
        if (mode >= 0)
            a.injectionMode = uint8_t(mode);
        image().SetInjectionAdvance(&a);
    }
    int8_t trim(int k)
    {
        injector_trim_config_t t{};
        image().GetInjectorTrims(&t);
        return t.trims[k];
    }
    void storeTrim(int k, int8_t v)
    {
        injector_trim_config_t t{};
        // The whole set is read first, so the other trims go back unchanged.
        image().GetInjectorTrims(&t);
        t.trims[k] = v;
        image().SetInjectorTrims(&t);
    }
    // Rail 1's peak-and-hold words with its injector-output byte.
    void storePeakAndHold(int outputs, int16_t peak, int16_t hold)
    {
        // Just the low byte of word 19 is replaced; the high byte is kept.
        this->storeVcnf(19, int16_t((uint16_t(image().GetVcnf(19)) & 0xFF00) | outputs));
        // The peak word has the peak time in its low byte and the off time in its high byte, both
        // in tenths of a millisecond: 271 is 0x010F, a peak of 1.5 ms and 0.1 ms off. The hold
        // word has the on share low and the off share high: 15400 is 60 * 256 + 40.
        this->storeVcnf2(4, peak);
        this->storeVcnf2(5, hold);
    }

private:
    int32_t firmware_ = 0;
};

using AdvancedInjectionForm = AdvancedInjectionFormWorld<FormFixture>;
using AdvancedInjectionLogic = AdvancedInjectionFormWorld<LightFixture>;

// One row of the table: arrange prepares the stored state before the form opens, and actAndCheck
// then gets the open form.
struct Case {
    const char* name;
    std::function<void()> arrange;
    std::function<void(Avanzada*)> actAndCheck;
};

// The cases share one fixture and run in order, so stored words and the firmware version carry
// over from one to the next. Each arrange therefore has to set whatever its checks depend on.
TEST_F(AdvancedInjectionForm, EdgeCases)
{
    const Case cases[] = {
        {"r1 = 3, r2 = 2",
         [&] { storeWord9(3, 2); },
         [&](Avanzada* f) {
             // Numbering starts again at the second rail: with 3 + 2 injectors, positions 4 and 5
             // are injectors 1 and 2 of "Rampa 2", while the unused ones keep their own position
             // number.
             const char* const times[8] = {"Iny 1 [mS]\nRampa 1", "Iny 2 [ms]\nRampa 1", "Iny 3 [ms]\nRampa 1",
                                           "Iny 1 [ms]\nRampa 2", "Iny 2 [ms]\nRampa 2", "Iny 6\n sin usar",
                                           "Iny 7\n sin usar",    "Iny 8\n sin usar"};
             const char* const percents[8] = {"Iny 1 [%]\nRampa 1", "Iny 2 [%]\nRampa 1", "Iny 3 [%]\nRampa 1",
                                              "Iny 1 [%]\nRampa 2", "Iny 2 [%]\nRampa 2", "Iny 6\n sin usar",
                                              "Iny 7\n sin usar",   "Iny 8\n sin usar"};
             for (int k = 0; k < 8; ++k) {
                 EXPECT_EQ(f->LL_VCNF_INJECTION_OFFSET[k]->Caption(), times[k]) << k;
                 EXPECT_EQ(f->LL_PERCENTAGE[k]->Caption(), percents[k]) << k;
                 EXPECT_EQ(f->SS_VCNF_INJECTION_OFFSET[k]->Enabled(), k < 5) << k;
                 EXPECT_EQ(f->SS_PERCENTAGE[k]->Enabled(), k < 5) << k;
             }
             EXPECT_TRUE(f->RG_PULSES_PER_CYLINDER_2->Enabled());
             EXPECT_EQ(f->RG_PULSES_PER_CYLINDER_2->ItemIndex(), 0);
             EXPECT_TRUE(f->RG_PEAK_AND_HOLD[1]->Enabled());
         }},
        {"r1 = 4, r2 = 0",
         [&] { storeWord9(4, 0); },
         [&](Avanzada* f) {
             for (int k = 4; k < 8; ++k) {
                 EXPECT_EQ(f->LL_PERCENTAGE[k]->Caption(), QString("Iny %1\n sin usar").arg(k + 1));
                 EXPECT_FALSE(f->SS_VCNF_INJECTION_OFFSET[k]->Enabled()) << k;
             }
             // Without injectors on rail 2 no mode is selected, although the stored mode bits are
             // 0, which selects the first item when the rail is in use.
             EXPECT_EQ(f->RG_PULSES_PER_CYLINDER_2->ItemIndex(), -1);
             EXPECT_FALSE(f->RG_PULSES_PER_CYLINDER_2->Enabled());
             EXPECT_FALSE(f->RG_PEAK_AND_HOLD[1]->Enabled());
         }},
        {"firmware 0x0845 keeps offsets positive but shows the register",
         [&] {
             // Set before the form opens, as the slider's lower limit is checked straight after
             // opening.
             main->StationInfo[0].FirmwareVersion = 0x0845;
             storeWord9(4, 0);
             storeVcnf(45, -500);
         },
         [&](Avanzada* f) {
             EXPECT_EQ(f->SS_VCNF_INJECTION_OFFSET[0]->MinValue(), 0);
             // The slider stops at its minimum of 0 while the display reads the register in
             // thousandths: -500 is "-0.50".
             EXPECT_EQ(f->SS_VCNF_INJECTION_OFFSET[0]->Value(), 0);
             EXPECT_EQ(f->GE_VCNF_INJECTION_OFFSET[0]->Text(), "-0.50");
             // Moving the slider to its limit during the load must not count as a user's change,
             // or the stored -500 would become 0.
             EXPECT_EQ(main->Config->GetVcnf(45), -500) << "the load writes nothing";
         }},
        {"firmware 0x0846 allows negative offsets",
         [&] {
             main->StationInfo[0].FirmwareVersion = 0x0846;
             storeWord9(4, 0);
             storeVcnf(45, -500);
         },
         [&](Avanzada* f) {
             // One version higher, the lower limit is -2000, or -2 ms, so the same register value
             // now fits the slider.
             EXPECT_EQ(f->SS_VCNF_INJECTION_OFFSET[0]->MinValue(), -2000);
             EXPECT_EQ(f->SS_VCNF_INJECTION_OFFSET[0]->Value(), -500);
             f->SS_VCNF_INJECTION_OFFSET[0]->SetValue(-1250);
             EXPECT_EQ(main->Config->GetVcnf(45), -1250);
             EXPECT_EQ(f->GE_VCNF_INJECTION_OFFSET[0]->Text(), "-1.25");
         }},
        {"trims -100 and 37",
         [&] {
             storeWord9(4, 0);
             storeTrim(0, -100);
         },
         [&](Avanzada* f) {
             EXPECT_EQ(f->SS_PERCENTAGE[0]->Value(), -100);
             // A trim count is 0.2 %: -100 reads -20.00 and 37 reads 7.40.
             EXPECT_EQ(f->GE_PERCENTAGE[0]->Text(), "-20.00");
             f->SS_PERCENTAGE[1]->SetValue(37);
             EXPECT_EQ(trim(1), 37);
             EXPECT_EQ(trim(0), -100);
             EXPECT_EQ(f->GE_PERCENTAGE[1]->Text(), "7.40");
         }},
        {"peak 1.5 ms stores 15, off time 0.1 ms stores 1",
         [&] { storePeakAndHold(1, 0x0A08, 15400); },
         [&](Avanzada* f) {
             ASSERT_TRUE(f->RB_PEAK_AND_HOLD[0]->Checked());
             // 0x0A08 splits into 8 for the peak, 0.8 ms, and 10 for the off time, 1.0 ms.
             EXPECT_DOUBLE_EQ(f->SE_VCNF2_RAIL_PEAK[0]->Value(), 0.8);
             EXPECT_DOUBLE_EQ(f->SE_VCNF2_RAIL_RELEASE[0]->Value(), 1.0);
             f->SE_VCNF2_RAIL_PEAK[0]->SetValue(1.5);
             f->SE_VCNF2_RAIL_RELEASE[0]->SetValue(0.1);
             ASSERT_TRUE(settle());
             // 1.5 ms becomes 15 (0x0F) in the low byte and 0.1 ms becomes 1 in the high byte.
             // Neither tenth may be lost to rounding down.
             EXPECT_EQ(deviceVcnf2(4), 0x010F);
         }},
        {"off time stops at 25.5 ms",
         [&] { storePeakAndHold(1, 271, 15400); },
         [&](Avanzada* f) {
             f->SE_VCNF2_RAIL_RELEASE[0]->SetValue(1000);
             // The off time has one byte, so it ends at 255 tenths. The cast comes before the
             // shift because the word is negative as an int16_t, and shifting it would carry the
             // sign along.
             EXPECT_EQ(uint16_t(main->Config->GetVcnf2(4)) >> 8, 255);
         }},
        {"hold 10/90 shows 25",
         [&] { storePeakAndHold(1, 271, 90 * 256 + 10); },
         [&](Avanzada* f) { EXPECT_EQ(f->SE_VCNF2_RAIL_PWM[0]->Value(), 25); }},
        {"hold 40/60 shows 40",
         [&] { storePeakAndHold(1, 271, 60 * 256 + 40); },
         [&](Avanzada* f) { EXPECT_EQ(f->SE_VCNF2_RAIL_PWM[0]->Value(), 40); }},
        {"hold 1/0 shows 75, and 55 % is stored as 45/55",
         [&] { storePeakAndHold(1, 271, 1); },
         [&](Avanzada* f) {
             // A low byte of 1 and a high byte of 0 is a share of 100 %, shown at the upper end of
             // 75; the 10/90 case shows the lower end of 25.
             EXPECT_EQ(f->SE_VCNF2_RAIL_PWM[0]->Value(), 75);
             f->SE_VCNF2_RAIL_PWM[0]->SetValue(55);
             // The two shares add up to 100, with the on share in the low byte.
             EXPECT_EQ(main->Config->GetVcnf2(5), 45 * 256 + 55);
         }},
        {"hold word 0 is off",
         [&] { storePeakAndHold(1, 271, 0); },
         [&](Avanzada* f) {
             EXPECT_FALSE(f->RB_PEAK_AND_HOLD[0]->Checked());
             EXPECT_FALSE(f->SE_VCNF2_RAIL_PEAK[0]->Enabled());
             // Checking the box has to fill in a working hold word: word 5 goes from 0 to 15400,
             // the 40/60 split, and word 4 stays at 271.
             f->RB_PEAK_AND_HOLD[0]->SetChecked(true);
             EXPECT_EQ(main->Config->GetVcnf2(4), 271);
             EXPECT_EQ(main->Config->GetVcnf2(5), 15400);
             EXPECT_TRUE(f->SE_VCNF2_RAIL_PEAK[0]->Enabled());
         }},
        {"output byte 9 zeroes words 4 and 5",
         [&] { storePeakAndHold(9, 271, 15400); },
         [&](Avanzada* f) {
             EXPECT_FALSE(f->SE_VCNF2_RAIL_PEAK[0]->Enabled());
             EXPECT_FALSE(f->SE_VCNF2_RAIL_RELEASE[0]->Enabled());
             EXPECT_FALSE(f->SE_VCNF2_RAIL_PWM[0]->Enabled());
             // The test changes nothing here: opening the form with this output byte is enough to
             // clear both words, and the zeros have to reach the device.
             ASSERT_TRUE(settle());
             EXPECT_EQ(deviceVcnf2(4), 0);
             EXPECT_EQ(deviceVcnf2(5), 0);
         }},
        {"Semi answered No",
         [&] { storeWord9(4, 2, 0, 2); },
         [&](Avanzada* f) {
             const int16_t before = main->Config->GetVcnf(9);
             // 7 answers No and 6 answers Yes. The answer is scripted before the change, because
             // the question comes up while the change is being made.
             dialogs->answer(7);
             f->RG_PULSES_PER_CYLINDER->SetItemIndex(1);
             EXPECT_EQ(main->Config->GetVcnf(9), before);
             // After a No the selection has to go back to the stored mode, or the form would show
             // something that was never written.
             EXPECT_EQ(f->RG_PULSES_PER_CYLINDER->ItemIndex(), 0);
             EXPECT_EQ(dialogs->shown.back().caption, "Modificar la configuración de los inyectores");
         }},
        {"Semi answered Yes",
         [&] { storeWord9(4, 2, 0, 2); },
         [&](Avanzada* f) {
             dialogs->answer(6);
             f->RG_PULSES_PER_CYLINDER->SetItemIndex(1);
             // 0x0924 is mode 1 for rail 1 (0x100), with rail 2's mode 2 (0x800) and the counts 2
             // and 4 untouched. The mask drops the upper four bits, which storeWord9 leaves as
             // they were.
             EXPECT_EQ(uint16_t(main->Config->GetVcnf(9)) & 0x0FFF, 0x0924);
             EXPECT_EQ(f->RG_PULSES_PER_CYLINDER_2->ItemIndex(), 2);
         }},
        {"rail 2 answered No, then Yes",
         [&] { storeWord9(4, 2, 0, 2); },
         [&](Avanzada* f) {
             const int16_t before = main->Config->GetVcnf(9);
             dialogs->answer(7);
             // Clicks the button itself, so the question is reached the way a user reaches it.
             f->RG_PULSES_PER_CYLINDER_2->button(1)->click();
             EXPECT_EQ(main->Config->GetVcnf(9), before);
             EXPECT_EQ(f->RG_PULSES_PER_CYLINDER_2->ItemIndex(), 2);
             ASSERT_FALSE(dialogs->shown.empty());
             EXPECT_EQ(dialogs->shown.back().caption, "Modificar la configuración de los inyectores");
             dialogs->answer(6);
             f->RG_PULSES_PER_CYLINDER_2->button(1)->click();
             // Rail 2's mode goes from 2 to 1, so 0x800 becomes 0x400, while rail 1's mode stays
             // 0.
             EXPECT_EQ(uint16_t(main->Config->GetVcnf(9)) & 0x0FFF, 0x0424);
             EXPECT_EQ(f->RG_PULSES_PER_CYLINDER_2->ItemIndex(), 1);
         }},
        {"a stored mode 3 selects nothing and asks nothing",
         [&] { storeWord9(4, 0, 3, 0); },
         [&](Avanzada* f) {
             // Two bits can hold a 3, but no item stands for it, so nothing is selected. The list
             // of dialogs was cleared before the form opened, so a question asked during the load
             // would be seen too.
             EXPECT_EQ(f->RG_PULSES_PER_CYLINDER->ItemIndex(), -1);
             EXPECT_TRUE(dialogs->shown.empty());
         }},
        {"advance -25 shows -2, 12 stores 120",
         [&] { storeAdvance(-25); },
         [&](Avanzada* f) {
             // Tenths are cut toward zero: -25 is -2.5 degrees and shows -2. The other way, 12
             // degrees is stored as 120.
             EXPECT_EQ(f->SE_initial_advance_1->Value(), -2);
             f->SE_initial_advance_1->SetValue(12);
             ASSERT_TRUE(settle());
             injection_advance_config_t a{};
             main->Config->GetInjectionAdvance(&a);
             EXPECT_EQ(a.initial_advance_1, 120);
             EXPECT_EQ(deviceMapCell(5, 2, 0), 120);
         }},
        {"calibration mode asks; No shows the stored mode, Yes keeps the other bits",
         [&] { storeAdvance(0, 1); },
         [&](Avanzada* f) {
             // Set first so that the mode change has a neighbouring bit to preserve; it is checked
             // again after the Yes.
             f->CB_rail_1_advance_injection_time->SetChecked(true);
             dialogs->answer(7);
             f->CB_InjectionMode->SetItemIndex(2);
             EXPECT_EQ(f->CB_InjectionMode->ItemIndex(), 1);
             dialogs->answer(6);
             f->CB_InjectionMode->SetItemIndex(2);
             injection_advance_config_t a{};
             main->Config->GetInjectionAdvance(&a);
             EXPECT_EQ(a.injectionMode, 2);
             EXPECT_EQ(a.rail_1_advance_injection_time, 1);
             EXPECT_EQ(dialogs->unscripted, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves each case with its own dialogs alone, which the checks on shown rely on.
        dialogs->shown.clear();
        c.arrange();
        Avanzada* f = openForm();
        ASSERT_NE(f, nullptr);
        // A failed ASSERT inside the lambda returns from the lambda alone, so the form is still
        // closed below and the next case runs. The ASSERT_NE above is in the test body and ends
        // the whole table.
        c.actAndCheck(f);
        f->SBAceptar->Click();
    }
}

TEST_F(AdvancedInjectionForm, DoubleClickTogglesTheExtendedView)
{
    storeWord9(4, 2);
    storePeakAndHold(1, 271, 15400);
    Avanzada* f = openForm();
    EXPECT_EQ(f->Height(), Avanzada::kMinHeight);
    EXPECT_EQ(f->Width(), Avanzada::kWidth);
    EXPECT_FALSE(f->ExtendedShown());
    screenshot(*f, "advanced_injection");

    // The handler is called directly, with the group box as its sender, in place of a real double
    // click.
    f->spSkinGroupBox2DblClick(f->spSkinGroupBox2);
    EXPECT_EQ(f->Height(), Avanzada::kMaxHeight);
    EXPECT_TRUE(f->ExtendedShown());
    // The Peak & Hold captions read one by one: each whole in its place, a line's
    // spacing from the next, and the group holds them all.
    for (ui::GroupBox* g : f->RG_PEAK_AND_HOLD) {
        SCOPED_TRACE(g->objectName().toStdString());
        std::vector<QRect> texts;
        for (QLabel* l : g->findChildren<QLabel*>()) {
            // A wrapped label's height depends on the width it is given, so it is asked for that
            // width; the size hint serves for a single line.
            const int h = l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().height();
            EXPECT_LE(h, l->height()) << l->text().toStdString() << " is cut";
            const Qt::Alignment a = l->alignment();
            // Finds where the text itself starts inside its label, because the label's rectangle
            // may be taller: 12 pixels of centred text in a label of 20 start at 4.
            const int top = a & Qt::AlignBottom ? l->height() - h : a & Qt::AlignVCenter ? (l->height() - h) / 2 : 0;
            texts.push_back(QRect(l->x(), l->y() + top, l->width(), h));
            EXPECT_LE(l->geometry().bottom(), g->height() - 4) << l->text().toStdString();
        }
        ASSERT_EQ(texts.size(), 3u);
        // findChildren gives no order from top to bottom, and the spacing check compares
        // neighbours.
        std::sort(texts.begin(), texts.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
        const int spacing = QFontMetrics(g->findChild<QLabel*>()->font()).leading() + 3;
        // QRect::bottom() is the last row inside the rectangle, hence the extra 1: a text at 10
        // with height 12 ends at 21, and one starting at 25 leaves a gap of 3.
        for (size_t i = 1; i < texts.size(); ++i)
            EXPECT_GE(texts[i].top() - texts[i - 1].bottom() - 1, spacing) << "captions " << i << " and " << i + 1;
    }
    run(120);
    EXPECT_TRUE(f->ExtendedShown()) << "a later resize must not take the view back";
    QTabBar* tabs = f->TAB_COMPENSATIONS->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    EXPECT_TRUE(f->PanelPercentages->isVisible());
    EXPECT_FALSE(f->PanelTimes->isVisible());
    screenshot(*f, "advanced_injection_extended");

    f->spSkinGroupBox2DblClick(f->spSkinGroupBox2);
    EXPECT_EQ(f->Height(), Avanzada::kMinHeight);
    EXPECT_FALSE(f->ExtendedShown());
    // The tab bar still works in the compact view, and the first tab brings the times back.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    EXPECT_TRUE(f->PanelTimes->isVisible());
    EXPECT_FALSE(f->PanelPercentages->isVisible());
    f->SBAceptar->Click();

    // Showing the form again starts compact.
    f = openForm();
    EXPECT_FALSE(f->ExtendedShown());
    f->SBCancelar->Click();
}

// Whole degrees truncated toward zero, whichever way the box is loaded, and an Enter on
// the unchanged text writes nothing.
TEST_F(AdvancedInjectionLogic, TheInitialAdvanceShowsOneValueForOneStoredValue)
{
    // Both signs, and -9 for a value under one degree, which has to show 0 and not -1.
    const int16_t stored[] = {-25, 25, -9};
    const int shown[] = {-2, 2, 0};
    for (size_t k = 0; k < std::size(stored); ++k) {
        storeAdvance(stored[k]);
        Avanzada* f = openForm();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->SE_initial_advance_1->Value(), shown[k]) << stored[k];
        // Loads each binding again on the open form, the second way a value gets into the box; it
        // has to round the same way as opening does.
        for (const forms::Binding& b : f->Bindings())
            f->LoadBinding(b);
        EXPECT_EQ(f->SE_initial_advance_1->Value(), shown[k]) << stored[k] << " reloaded";
        // Keyboard focus takes effect in an active window, so the form is activated before the box
        // is focused.
        ASSERT_TRUE(activate(f));
        f->SE_initial_advance_1->setFocus();
        QTest::keyClick(f->SE_initial_advance_1, Qt::Key_Return);
        EXPECT_EQ(f->SE_initial_advance_1->Value(), shown[k]) << stored[k] << " after Enter";
        injection_advance_config_t a{};
        config->GetInjectionAdvance(&a);
        // Storing the shown -2 again would write -20 and lose the half degree of the stored -25.
        EXPECT_EQ(a.initial_advance_1, stored[k]) << "an unchanged box stores nothing";
        f->SBAceptar->Click();
    }
}

} // namespace
