// The throttle-module calibration window: status texts, progress, the pedal capture into
// the module's registers and the start command. What it shows and stores runs in the
// light world; what reaches the devices, against the simulated ones.
#include "tests/common/FormFixture.h"
#include "tests/forms/common/LightWorld.h"

#include <QTimer>

#include "components/GEdit.h"
#include "config/Image.h"
#include "forms/common/Uconfigkeyinput.h"
#include "forms/diagnosis/Uetccalibracion.h"
#include "shell/LinkForForms.h"

namespace {

// Exercises the calibration window in a full world with simulated devices and in a light one, both
// through the same templated helpers. Live tests push words with setLive or setLive2, wait in seen
// until the link reports them, then refresh the form and compare its displays. Capture tests
// follow a press from the image registers and their pending marks to the simulated module, with
// settle between the two. The start command is checked first at the simulated module, then on a
// link that never empties its mailbox.
template <class World>
class EtcCalibrationWorld : public BothWorlds<World> {
protected:
    using BothWorlds<World>::light;

    TFETCCalibracion* openForm()
    {
        // Decided at compile time: the light world opens the form directly, while the full one
        // clicks the menu entry and looks the window up by name, getting null if it is not of this
        // type.
        if constexpr (light) {
            return this->template open<TFETCCalibracion>();
        } else {
            this->clickMenu("MCalibracinSensores1");
            auto* f = dynamic_cast<TFETCCalibracion*>(formInstance("FETCCalibracion"));
            if (f)
                f->Activate();
            return f;
        }
    }
    // Polls the link, not the form, so a true result means only that the word has arrived; the
    // display still needs a refresh. Negative values must be cast by the caller, so -1 is awaited
    // as 65535.
    bool seen(int index, uint16_t v, bool second = false)
    {
        return this->runUntil([&] {
            return (second ? this->main->Comm->GetStationSystemVar2(2, index) : this->main->Comm->GetStationSystemVar(2, index)) == v;
        });
    }
};

using EtcCalibration = EtcCalibrationWorld<FormFixture>;
using EtcCalibrationLogic = EtcCalibrationWorld<LightFixture>;

// A link whose thread never runs, so a command stays in the mailbox.
class StalledLink : public TQxComm {
public:
    StalledLink() : TQxComm(true) {}
    bool pending(int station) const { return stationSlots[station].commandPending.load(); }
    // Takes no lock: the copy relies on this link's thread never running and on the click having
    // returned.
    std::array<uint8_t, 8> mailbox(int station) const
    {
        std::array<uint8_t, 8> b{};
        std::memcpy(b.data(), stationSlots[station].commandBytes, 8);
        return b;
    }
};

TEST_F(EtcCalibration, StatusTextFollowsStateAndError)
{
    struct Case {
        int state, error;
        const char* text;
    };
    // The error counts only in states 0 and 1. State 0 falls back to a generic text for 0, 10 and
    // -1, state 1 with error 3 reports no problem, states 2 to 4 ignore the error, and 5 and -1
    // give an empty text.
    const Case cases[] = {
        {0, 0, "Sistema desconectado:\nError desconocido"},
        {0, 10, "Sistema desconectado:\nError desconocido"},
        {0, -1, "Sistema desconectado:\nError desconocido"},
        {0, 3, "Sistema desconectado:\nNo calibrado aún.\nIniciar un nuevo proceso de Calibración"},
        {1, 3, "Sistema conectado. Sin problemas."},
        {1, 6,
         "Sistema Conectado:\nInconsistencia en la lectura de las tensiones en las pistas del TPS\nRevisar Conexiones o "
         "Reparar el conjunto."},
        {2, 9, "Autocalibración en Progreso"},
        {3, 0, "Autocalibración en Progreso"},
        {4, -5, "Autocalibración en Progreso"},
        {5, 0, ""},
        {-1, 0, ""},
    };
    auto* f = openForm();
    ASSERT_NE(f, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << "/" << c.error);
        setLive(2, 29, uint16_t(c.state));
        setLive(2, 31, uint16_t(c.error));
        // Both words must be in before the refresh, or the text could pair the new state with the
        // previous case's error.
        ASSERT_TRUE(seen(29, uint16_t(c.state)) && seen(31, uint16_t(c.error)));
        f->ShowLiveValues();
        EXPECT_EQ(f->L_EVID_ETC_STATE->Caption(), QString::fromUtf8(c.text));
    }
    setLive(2, 32, 537);
    setLive2(2, 18, 487);
    ASSERT_TRUE(seen(32, 537) && seen(18, 487, true));
    f->ShowLiveValues();
    // The text is scaled but the gauge takes the raw word: 537 reads 53.7 with the gauge at 537,
    // and 487 reads 0.487 with the gauge at 487.
    EXPECT_EQ(f->GE_EVID_ETC_CALIBRATION_PROGRESS->Text(), "53.7");
    EXPECT_DOUBLE_EQ(f->SG_EVID_ETC_CALIBRATION_PROGRESS->Position(), 537);
    EXPECT_EQ(f->GE_EVID2_V_PEDAL_1->Text(), "0.487");
    EXPECT_DOUBLE_EQ(f->SG_EVID2_V_PEDAL_1->Position(), 487);
    setLive(2, 29, 1);
    setLive(2, 31, 0);
    ASSERT_TRUE(seen(29, 1) && seen(31, 0));
    f->ShowLiveValues();
    screenshot(*f, "etc_calibration");
}

TEST_F(EtcCalibrationLogic, EachStoredEndStopVoltageInItsOwnDisplay)
{
    using F = TFETCCalibracion;
    struct Case {
        int word;
        int16_t mV;
        // A pointer to member lets the table name a display before the form exists. The eight
        // values all differ, so two swapped displays would fail.
        TspSkinGEdit* F::*display;
        const char* shown;
    };
    const Case cases[] = {
        {3, 4500, &F::GE_ECNF_VOLTAGE_FOR_PEDAL_A_RELEASED, "4.500"},
        {4, 612, &F::GE_ECNF_VOLTAGE_FOR_PEDAL_A_FULL_THROTTLE, "0.612"},
        {5, 4388, &F::GE_ECNF_VOLTAGE_FOR_PEDAL_B_RELEASED, "4.388"},
        {6, 733, &F::GE_ECNF_VOLTAGE_FOR_PEDAL_B_FULL_THROTTLE, "0.733"},
        {7, 480, &F::GE_ECNF_VOLTAGE_FOR_TPS_A_CLOSED, "0.480"},
        {8, 4420, &F::GE_ECNF_VOLTAGE_FOR_TPS_A_FULL_THROTTLE, "4.420"},
        {9, 4510, &F::GE_ECNF_VOLTAGE_FOR_TPS_B_CLOSED, "4.510"},
        {10, 530, &F::GE_ECNF_VOLTAGE_FOR_TPS_B_FULL_THROTTLE, "0.530"},
    };
    for (const Case& c : cases)
        storeEcnf(c.word, c.mV);
    auto* f = openForm();
    ASSERT_NE(f, nullptr);
    for (const Case& c : cases)
        EXPECT_EQ((f->*c.display)->Text(), c.shown) << "ECNF " << c.word;
}

TEST_F(EtcCalibration, ClosingLeavesTheTimerRefreshingTheHiddenWindow)
{
    auto* f = openForm();
    ASSERT_NE(f, nullptr);
    setLive2(2, 18, 620);
    ASSERT_TRUE(runUntil([f] { return f->GE_EVID2_V_PEDAL_1->Text() == "0.620"; }));
    EXPECT_TRUE(f->Close()); // the caption's close button: the window has no other
    EXPECT_FALSE(f->isVisible());
    EXPECT_TRUE(f->Timer1.Enabled());
    setLive2(2, 18, 1234);
    EXPECT_TRUE(runUntil([f] { return f->GE_EVID2_V_PEDAL_1->Text() == "1.234"; }));
    storeEcnf(7, 999);
    EXPECT_TRUE(runUntil([f] { return f->GE_ECNF_VOLTAGE_FOR_TPS_A_CLOSED->Text() == "0.999"; }));
    // Shown again: blanked by the activation, then live again.
    f = openForm();
    // Read before the event loop runs again, so no timer tick can have replaced the single space
    // yet.
    EXPECT_EQ(f->GE_EVID2_V_PEDAL_1->Text(), " ");
    EXPECT_TRUE(runUntil([f] { return f->GE_EVID2_V_PEDAL_1->Text() == "1.234"; }));
}

TEST_F(EtcCalibration, PedalCaptureReachesTheModule)
{
    auto* f = openForm();
    ASSERT_NE(f, nullptr);
    // Kept to prove that the first button, which fills registers 3 and 5, and later the refused
    // press both leave the full-throttle pair alone.
    const int16_t full1 = imageEcnf[4], full2 = imageEcnf[6];
    setLive2(2, 18, 620);
    setLive2(2, 19, 310);
    ASSERT_TRUE(seen(18, 620, true) && seen(19, 310, true));
    f->spSkinButton1->Click();
    EXPECT_EQ(pendingEcnf[3] != 0, true);
    EXPECT_EQ(pendingEcnf[5] != 0, true);
    EXPECT_EQ(f->GE_ECNF_VOLTAGE_FOR_PEDAL_A_RELEASED->Text(), "0.620");
    ASSERT_TRUE(settle());
    EXPECT_EQ(deviceEcnf(3), 620);
    EXPECT_EQ(deviceEcnf(5), 310);
    EXPECT_EQ(deviceEcnf(4), full1);
    EXPECT_EQ(deviceEcnf(6), full2);

    // Refused while the module is locked: nothing is written, nothing reaches it.
    TFConfigKeyInput* dlg = FConfigKeyInput;
    ASSERT_NE(dlg, nullptr);
    // The zero-delay timer presses Cancel on a later pass of the event loop, once the dialog is
    // up, so the test does not wait for a user.
    dlg->OnShow = [dlg](QObject*) { QTimer::singleShot(0, dlg, [dlg] { dlg->SBCancelar->Click(); }); };
    setLive2(2, 18, 900);
    setLive2(2, 19, 450);
    ASSERT_TRUE(seen(18, 900, true) && seen(19, 450, true));
    sim->lock(2, 1234, 0); // below 2: unlocking it later needs no new download
    // The lock reaches the program only through the link; a press before this flag drops could
    // still be accepted.
    ASSERT_TRUE(runUntil([] { return !editAllowedStation2; }, 5000));
    f->spSkinButton2->Click();
    EXPECT_EQ(imageEcnf[4], full1);
    EXPECT_EQ(imageEcnf[6], full2);
    EXPECT_EQ(pendingEcnf[4], 0);
    sim->unlock(2);
    ASSERT_TRUE(runUntil([] { return editAllowedStation2; }, 5000));
    dlg->OnShow = nullptr;
    EXPECT_EQ(deviceEcnf(4), full1);
    // Held back by the lock only: once unlocked the same press is taken.
    f->spSkinButton2->Click();
    // The live words still hold 900 and 450, so the repeated press captures the values that were
    // refused before.
    EXPECT_EQ(imageEcnf[4], 900);
    EXPECT_EQ(imageEcnf[6], 450);
}

TEST_F(EtcCalibration, StartButtonQueuesTheCalibration)
{
    auto* f = openForm();
    ASSERT_NE(f, nullptr);
    run(100);
    // Emptied just before the click, so the front of the list can only be a command sent from here
    // on.
    sim->clearCommands(2);
    f->spSkinButton5->Click();
    ASSERT_TRUE(runUntil([&] { return !sim->commands(2).empty(); }));
    EXPECT_EQ(sim->commands(2).front(), (StationCommand{167, 1, 0, 0, 0, 0, 0, 0}));

    // With the first command still in the mailbox the second click waits for it.
    StalledLink stalled;
    LinkForForms stalledForForms(stalled);
    FormLink* real = f->Comm;
    f->Comm = &stalledForForms;
    const int64_t t0 = world->loop.nowMs();
    f->spSkinButton5Click(f);
    const int64_t t1 = world->loop.nowMs();
    f->spSkinButton5Click(f);
    const int64_t t2 = world->loop.nowMs();
    f->Comm = real;
    EXPECT_LT(t1 - t0, 25);
    // The first click finds the mailbox free and returns in under 25 ms; the second waits at least
    // 250 ms for it, and the original command is still there afterwards.
    EXPECT_GE(t2 - t1, 250);
    EXPECT_TRUE(stalled.pending(2));
    EXPECT_EQ(stalled.mailbox(2), (std::array<uint8_t, 8>{167, 1, 0, 0, 0, 0, 0, 0}));
}

} // namespace
