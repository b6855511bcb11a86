// The ignition timing set-up form: the offset angle and its limit while the engine turns,
// and the fixed-advance station command. What it shows and stores runs in the light
// world; what reaches the devices, against the simulated ones.

#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include "components/GEdit.h"
#include "forms/engine/Uconfiguracionencendido.h"
#include "forms/engine/Uconfiguracionencendidoporpresets.h"
#include "protocol/Protocol.h"
#include "tests/common/FormFixture.h"
#include "tests/forms/common/LightWorld.h"
#include "ui/Gauges.h"

namespace {

using Timing = TFConfiguracionEncendido;

class TimingSetup : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        // The command is program-wide; each case starts with no fixed advance.
        fixedAdvanceActive = false;
        if (Timing* f = FConfiguracionEncendido) {
            f->BT_ANULAR_AVANCE->SetCaption("Fijar Avance");
            // The slider keeps its value between showings; back to 0 without a command.
            auto handler = std::move(f->SS_FIXED_ADVANCE->OnChange);
            f->SS_FIXED_ADVANCE->SetValue(0);
            f->SS_FIXED_ADVANCE->OnChange = std::move(handler);
        }
        sim->clearCommands(0);
    }
    Timing* openTiming()
    {
        clickMenu("MIIgnitionConfiguration");
        auto* f = dynamic_cast<Timing*>(formInstance("FConfiguracionEncendido"));
        if (f)
            run(120);
        return f;
    }
    // The fixed-advance commands the engine unit received.
    std::vector<StationCommand> fixedAdvanceCommands() const
    {
        std::vector<StationCommand> out;
        for (const StationCommand& c : sim->commands(0))
            if (c[0] == NFH_FIXED_ADVANCE)
                out.push_back(c);
        return out;
    }
    bool received(size_t n)
    {
        return runUntil([&] { return fixedAdvanceCommands().size() >= n; }, 3000);
    }
    static StationCommand command(uint8_t value) { return {NFH_FIXED_ADVANCE, value, 0, 0, 0, 0, 0, 0}; }
    // The user drags the offset slider to `v` and lets go.
    static void dragOffset(Timing* f, int v)
    {
        f->SS_VCNF_IGNITION_OFFSET_ANGLE->SetValue(v);
        f->SS_VCNF_IGNITION_OFFSET_ANGLEChanged(f->SS_VCNF_IGNITION_OFFSET_ANGLE);
    }
};

class TimingLogic : public LightFixture {
protected:
    Timing* openTiming() { return open<Timing>(); }
};

TEST_F(TimingSetup, FixingAndReleasingTheAdvanceReachTheEngineUnitAsStationCommands)
{
    Timing* f = openTiming();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->isVisible());
    EXPECT_EQ(f->BT_ANULAR_AVANCE->Caption(), "Fijar Avance");

    f->SS_FIXED_ADVANCE->SetValue(-20);
    EXPECT_EQ(f->GE_FIXED_ADVANCE->Text(), "-20");
    ASSERT_TRUE(received(1));
    EXPECT_EQ(fixedAdvanceCommands()[0], command(0xEC));
    EXPECT_EQ(f->BT_ANULAR_AVANCE->Caption(), "Restablecer Avance");

    f->BT_ANULAR_AVANCE->Click();
    ASSERT_TRUE(received(2));
    EXPECT_EQ(fixedAdvanceCommands()[1], command(0x80));
    EXPECT_EQ(f->BT_ANULAR_AVANCE->Caption(), "Fijar Avance");

    // Two presses: the slider's value, then the release.
    f->BT_ANULAR_AVANCE->Click();
    ASSERT_TRUE(received(3));
    f->BT_ANULAR_AVANCE->Click();
    ASSERT_TRUE(received(4));
    EXPECT_EQ(fixedAdvanceCommands()[2], command(0xEC));
    EXPECT_EQ(fixedAdvanceCommands()[3], command(0x80));
    EXPECT_EQ(f->BT_ANULAR_AVANCE->Caption(), "Fijar Avance");
    screenshot(*f, "timing_setup");
    f->SBAceptar->Click();
}

TEST_F(TimingSetup, AFixedAdvanceOutlivesTheFormAndIsReleasedOnItsReturn)
{
    Timing* f = openTiming();
    ASSERT_NE(f, nullptr);
    f->SS_FIXED_ADVANCE->SetValue(10);
    ASSERT_TRUE(received(1));
    f->SBCancelar->Click();
    ASSERT_FALSE(f->isVisible());
    mainTicks(4);
    EXPECT_EQ(fixedAdvanceCommands().size(), 1u) << "closing sends no release";

    f = openTiming();
    EXPECT_EQ(f->BT_ANULAR_AVANCE->Caption(), "Restablecer Avance");
    EXPECT_EQ(f->SS_FIXED_ADVANCE->Value(), 10);
    f->BT_ANULAR_AVANCE->Click();
    ASSERT_TRUE(received(2));
    EXPECT_EQ(fixedAdvanceCommands()[1], command(0x80));
    f->SBAceptar->Click();
}

TEST_F(TimingSetup, TheOffsetMovesAtMostTwoAndAHalfDegreesPerChangeWhileTheEngineTurns)
{
    struct Case {
        uint16_t rpm;
        int dragged;
        int stored;
    };
    const Case cases[] = {
        {3000, -40, -55}, {3000, -120, -105}, {3000, -70, -70}, {0, 650, 650}, {0, -800, -800},
    };
    storeVcnf(11, int16_t((uint16_t(imageVcnf[11]) & ~0x7F) | 36));
    Timing* f = openTiming();
    ASSERT_NE(f, nullptr);
    for (const Case& c : cases) {
        storeVcnf(71, -80);
        setLive(0, 8, c.rpm);
        ASSERT_TRUE(runUntil([&] { return main->Comm->GetStationSystemVar(0, 8) == c.rpm; }));
        mainTicks(2);
        dragOffset(f, c.dragged);
        EXPECT_EQ(f->Config->GetVcnf(71), c.stored) << c.rpm << " " << c.dragged;
        EXPECT_EQ(f->SS_VCNF_IGNITION_OFFSET_ANGLE->Value(), c.stored) << "the slider jumps to the stored value";
        ASSERT_TRUE(settle());
        EXPECT_EQ(deviceVcnf(71), c.stored);
    }
    EXPECT_EQ(f->GE_VCNF_IGNITION_OFFSET_ANGLE->Text(), "-80.00");
    f->SBAceptar->Click();
}

TEST_F(TimingLogic, ADistributorLeavesTheOffsetDisabledAndBlank)
{
    storeVcnf(11, int16_t(uint16_t(imageVcnf[11]) & ~0x7F));
    Timing* f = openTiming();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->SS_VCNF_IGNITION_OFFSET_ANGLE->Enabled());
    EXPECT_EQ(f->GE_VCNF_IGNITION_OFFSET_ANGLE->Text(), " ");
    f->SBAceptar->Click();
}

// Keys move the offset as the mouse does: each key let go is one change, limited while
// the engine turns; a key held down repeats and is let go once.
TEST_F(TimingSetup, TheOffsetMovedByKeysReachesTheUnitWithinTheRunningLimit)
{
    struct Case {
        Qt::Key key;
        int presses;
        bool held; // one press repeated by holding the key, then one release
        uint16_t rpm;
        int stored;
        const char* shown;
    };
    const Case cases[] = {
        {Qt::Key_End, 1, false, 3000, -55, "-5.50"},     {Qt::Key_Home, 1, false, 3000, -105, "-10.50"},
        {Qt::Key_Right, 40, false, 3000, -40, "-4.00"},  {Qt::Key_Right, 40, true, 3000, -55, "-5.50"},
        {Qt::Key_PageDown, 3, false, 3000, -83, "-8.30"}, {Qt::Key_Up, 2, false, 3000, -78, "-7.80"},
        {Qt::Key_End, 1, false, 0, 800, "80.00"},
    };
    storeVcnf(11, int16_t((uint16_t(imageVcnf[11]) & ~0x7F) | 36));
    Timing* f = openTiming();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(activate(f));
    ui::Slider* sl = f->SS_VCNF_IGNITION_OFFSET_ANGLE;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " x" << c.presses << (c.held ? " held" : ""));
        storeVcnf(71, -80);
        setLive(0, 8, c.rpm);
        ASSERT_TRUE(runUntil([&] { return main->Comm->GetStationSystemVar(0, 8) == c.rpm; }));
        mainTicks(2);
        ASSERT_EQ(sl->Value(), -80);
        // A click on the handle takes the focus and leaves the value where it is.
        QTest::mouseClick(sl, Qt::LeftButton, {}, sliderHandleCentre(sl));
        ASSERT_EQ(QApplication::focusWidget(), sl);
        ASSERT_EQ(sl->Value(), -80);
        QWidget* focused = QApplication::focusWidget();
        if (c.held) {
            QTest::keyPress(focused, c.key);
            for (int i = 1; i < c.presses; ++i) {
                QKeyEvent repeat(QEvent::KeyPress, c.key, Qt::NoModifier, QString(), true);
                QApplication::sendEvent(focused, &repeat);
            }
            QTest::keyRelease(focused, c.key);
        } else {
            for (int i = 0; i < c.presses; ++i)
                QTest::keyClick(focused, c.key);
        }
        EXPECT_EQ(sl->Value(), c.stored);
        EXPECT_EQ(f->GE_VCNF_IGNITION_OFFSET_ANGLE->Text().toStdString(), c.shown);
        ASSERT_TRUE(settle());
        EXPECT_EQ(deviceVcnf(71), c.stored);
    }
    setLive(0, 8, 0);
    f->SBAceptar->Click();
}

// One loss of the link for both ignition forms with live displays.
TEST_F(TimingSetup, OffLineNothingIsSentAndTheLiveDisplaysOfBothIgnitionFormsClear)
{
    storeVcnf(11, int16_t((uint16_t(imageVcnf[11]) & ~0x7F) | 36));
    setLive(0, 0, 155);
    setLive(0, 8, 2500);
    setLive2(0, 74, 9800);
    auto* presets = open<TFConfiguracionEncendidoPorPresets>("FConfiguracionEncendidoPorPresets");
    ASSERT_NE(presets, nullptr);
    ASSERT_TRUE(runUntil([presets] { return presets->GE_VCID2_PRESET_RPM_CORTE->Text() == "9800"; }));
    Timing* f = openTiming();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(runUntil([f] { return f->GEAVANCE->Text() == "15.50"; }));
    EXPECT_DOUBLE_EQ(f->SGAVANCE->Position(), 15.5);
    // Limited while running, so the slider shows the stored value, not the drag.
    storeVcnf(71, -80);
    mainTicks(2);
    EXPECT_FALSE(f->EngineStopped);

    ASSERT_TRUE(unplugStation(0));
    ASSERT_TRUE(runUntil([f] { return f->GEAVANCE->Text().isEmpty(); }));
    EXPECT_DOUBLE_EQ(f->SGAVANCE->Position(), 0.0);
    EXPECT_TRUE(f->EngineStopped) << "the stop reloaded the offset";
    ASSERT_TRUE(runUntil([presets] { return presets->GE_VCID2_PRESET_RPM_CORTE->Text().isEmpty(); }));
    EXPECT_TRUE(presets->GE_VCID2_PRESET_AVANCE_INICIAL->Text().isEmpty());
    EXPECT_DOUBLE_EQ(presets->SG_VCID2_PRESET_RPM_CORTE->Position(), 0);
    // The gauge is put back to rest on every tick off line.
    f->SGAVANCE->SetPosition(20);
    run(120);
    EXPECT_DOUBLE_EQ(f->SGAVANCE->Position(), 0.0);

    f->SS_FIXED_ADVANCE->SetValue(6);
    EXPECT_EQ(f->GE_FIXED_ADVANCE->Text(), "6");
    f->BT_ANULAR_AVANCE->Click();
    EXPECT_EQ(f->BT_ANULAR_AVANCE->Caption(), "Fijar Avance");
    EXPECT_FALSE(fixedAdvanceActive);
    ASSERT_TRUE(plugStation(0));
    EXPECT_TRUE(fixedAdvanceCommands().empty());
    setLive(0, 8, 0);
    setLive2(0, 74, 0);
    f->SBAceptar->Click();
    presets->SBAceptar->Click();
}

} // namespace
