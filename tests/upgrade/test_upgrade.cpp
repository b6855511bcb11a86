// The firmware-upgrade dialog against the simulator: file mode with its procedure and
// texts, the panel programmed after the engine unit, cancelling, and thread mode.

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressBar>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>

#include "link/Firmwarefiles.h"
#include "link/Ufirmwareupgrade.h"
#include "link/Uqxcomm.h"
#include "link/upgrade/Uupgrade.h"
#include "platform/MainLoop.h"
#include "protocol/UsbTransport.h"
#include "sim/BootLoaderDevices.h"
#include "sim/BootLoaderImages.h"
#include "sim/Simulator.h"
#include "sim/UsbSimulated.h"
#include "tests/common/TestOutput.h"

namespace fs = std::filesystem;

namespace {

// QApplication may exist only once per process, so the first test to get here creates it and later
// ones reuse it.
void ensureApp()
{
    if (QApplication::instance())
        return;
    // QApplication keeps references to argc and argv for its whole life, so they are static rather
    // than locals.
    static int argc = 1;
    static char name[] = "test_upgrade";
    static char* argv[] = {name, nullptr};
    // Qt picks its platform plugin while QApplication is constructed, so the variable must be set
    // before that.
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    new QApplication(argc, argv);
}

constexpr int kEnginePlatform = 48;
constexpr int kPanelPlatform = 58;
constexpr int kThrottlePlatform = 44;

// Runs the dialog against a simulated interface. Each test puts a firmware file in a directory of
// its own, waits until the station is polled, calls the form's handlers directly and compares the
// text shown with what the simulated boot loader received.
class UpgradeDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApp();
        platform::setMainLoop(&loop);
        // Process id and test name keep the directories of tests running at the same time apart.
        dir = fs::temp_directory_path() /
              ("velkoran-dlg-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        sim = std::make_shared<sim::Simulator>();
        sim->freezeClock(true);
        sim->plugStation(kStationPanel);
        install(kStationEngine, kEnginePlatform);
        install(kStationPanel, kPanelPlatform);
        install(kStationThrottle, kThrottlePlatform);
        comm = std::make_unique<TQxComm>(
            false, std::make_unique<usb::UsbDiscovery>(usb::simulatedEnumerator(sim), nullptr));
        dialog = std::make_unique<TFUpgrade>();
        dialog->Link = comm.get();
        dialog->Platforms = &table;
        // Each request to switch the main timer is recorded in order, so a test can check the
        // whole sequence.
        dialog->SetMainTimer1 = [this](bool on) { mainTimer.push_back(on); };
    }

    // The dialog holds raw pointers to the thread and the link, and the thread was given the link,
    // so they go in that order: dialog, thread, link. The global loop pointer is cleared before
    // the member it points to is destroyed.
    void TearDown() override
    {
        dialog.reset();
        thread.reset();
        comm.reset();
        platform::setMainLoop(nullptr);
        // With an error code remove_all reports a failure instead of throwing, so leftover files
        // do not fail the test.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Gives the station a new boot loader with a fresh state, so the flash and the counters start
    // again on each call. It also sets the platform's address range to end at its start plus 400
    // bytes, which image() reads back: call this before image() for the same platform.
    void install(int station, int platform)
    {
        loaders[station] = std::make_shared<sim::BootLoaderState>();
        sim->installBootLoader(station, std::make_unique<sim::SimStationBootLoader>(platform, loaders[station]));
        const uint32_t start = table.record(platform).applicationStart;
        table.setAddressRange(platform, start, start + 4 * 100);
    }

    bool pumpUntil(const std::function<bool()>& done, int ms = 20000) { return loop.waitWhilePumping(done, ms); }
    // Waits until the link is in state 2 and the low part of the serial number has been read; zero
    // counts as not read yet.
    bool polled(int station)
    {
        return pumpUntil([&] {
            return comm->GetLinkState(station) == 2 && comm->GetStationSystemVar2(station, kVar2SerialLow) != 0;
        });
    }

    // The image covers the platform's current address range; different seeds are used where two
    // images must be told apart.
    sim::TestImage image(int platform, uint32_t seed = 3)
    {
        const firmware::PlatformRecord r = table.record(platform);
        return sim::makeTestImage(r.applicationStart, r.lastAddress, seed);
    }
    // Every call overwrites the same picked.upd. The stream is a temporary, so the file is flushed
    // and closed before its path is returned.
    std::string file(const std::string& text)
    {
        const fs::path p = dir / "picked.upd";
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }

    // Ends one showing of the form. Without it a further FormActivate does nothing, so tests that
    // run the dialog several times call it between runs.
    void closeDialog()
    {
        ui::CloseAction action = ui::CloseAction::caHide;
        dialog->FormClose(dialog.get(), action);
    }
    QString status() const { return dialog->LStatus->Caption(); }
    // The state every finished run must leave, whether it succeeded, failed or was cancelled: OK
    // to press, nothing to cancel, not busy.
    bool onlyOkEnabled() const { return dialog->SBAceptar->Enabled() && !dialog->SBCancelar->Enabled() && !dialog->Busy; }

    platform::ManualLoop loop{true};
    fs::path dir;
    firmware::PlatformTable table;
    std::shared_ptr<sim::Simulator> sim;
    // Indexed by station and shared with the simulated boot loaders, so tests can read flash and
    // counters after a run. Stations without an install() hold null.
    std::shared_ptr<sim::BootLoaderState> loaders[kStationCount];
    std::unique_ptr<TQxComm> comm;
    std::unique_ptr<TFirmwareUpgrade> thread;
    std::unique_ptr<TFUpgrade> dialog;
    std::vector<bool> mainTimer;
};

} // namespace

TEST_F(UpgradeDialogTest, FileModeProgramsTheEngineUnit)
{
    sim->unplugStation(kStationPanel);
    const sim::TestImage engine = image(kEnginePlatform);
    dialog->FirmwareFileName = file(engine.sectionText("VELKO_V24_405"));
    dialog->TargetStation = kStationEngine;
    ASSERT_TRUE(polled(kStationEngine));
    // In file mode this returns only when the procedure has ended, so the results can be checked
    // straight away.
    dialog->FormActivate(dialog.get());
    EXPECT_EQ(status(), upgradeText(4392));
    EXPECT_TRUE(onlyOkEnabled());
    EXPECT_EQ(dialog->LPlatform->Caption(), QStringLiteral("RAN-300 (HV-24.6x)"));
    EXPECT_EQ(dialog->GProgress->maximum(), 100);
    EXPECT_EQ(loaders[kStationEngine]->flash(), engine.flash());
    EXPECT_FALSE(sim->inBootLoader(kStationEngine));
    // Off once for the procedure and on again once after it.
    EXPECT_EQ(mainTimer, (std::vector<bool>{false, true}));
    // A second activation of the same showing does nothing.
    dialog->FormActivate(dialog.get());
    EXPECT_EQ(loaders[kStationEngine]->entries(), 1);
    bool canClose = false;
    dialog->FormCloseQuery(dialog.get(), canClose);
    EXPECT_TRUE(canClose);
}

TEST_F(UpgradeDialogTest, FilesThatCannotBeUsed)
{
    sim::TestImage bad = image(kEnginePlatform);
    // One flipped bit leaves the section well formed but its checksum wrong.
    bad.checksum ^= 1;
    struct Case {
        std::string text;  // empty: no file at all
        int shown;
    };
    const Case cases[] = {
        {"", 4394},
        {bad.sectionText("VELKO_V24_405"), 4395},
        {"{ STANDARTCONF 1 2 }", 4394},
        {image(kThrottlePlatform).sectionText("VELKO_ETC_V1"), 4385},  // not the engine's platform
    };
    ASSERT_TRUE(polled(kStationEngine));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // The path for an empty text is never written, so opening it must fail.
        dialog->FirmwareFileName = c.text.empty() ? (dir / "none.upd").string() : file(c.text);
        dialog->TargetStation = kStationEngine;
        dialog->FormActivate(dialog.get());
        EXPECT_EQ(status(), upgradeText(c.shown));
        EXPECT_TRUE(onlyOkEnabled());
        EXPECT_TRUE(loaders[kStationEngine]->flash().empty());
        // The unit must be out of its boot loader before the next case starts.
        EXPECT_TRUE(pumpUntil([&] { return !sim->inBootLoader(kStationEngine); }));
        closeDialog();
    }
    EXPECT_EQ(loaders[kStationEngine]->erases(), 0);
}

// A cable pulled while the flash is being programmed leaves the unit with part of its
// new program: the dialog says so after the error, and the same file run again recovers it.
TEST_F(UpgradeDialogTest, AConnectionLostWhileProgrammingIsToldAndTheSameFileRecoversTheUnit)
{
    sim->unplugStation(kStationPanel);
    const sim::TestImage engine = image(kEnginePlatform);
    dialog->FirmwareFileName = file(engine.sectionText("VELKO_V24_405"));
    struct Case {
        const char* name;
        bool interfaceCable;  // else the engine unit's own
        int recordsBefore;    // records programmed when it is pulled
        int plugBackMs;       // > 0: plugged back that long after, before the retries give up
    } cases[] = {{"the interface's cable, first block", true, 0, 0},
                 {"the unit's cable, second block", false, 64, 0},
                 {"the interface's cable, plugged back", true, 64, 1},
                 {"the unit's cable, plugged back", false, 64, 3000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh state per case: the pull below waits for a record count, which must start from
        // zero.
        install(kStationEngine, kEnginePlatform);
        dialog->TargetStation = kStationEngine;
        ASSERT_TRUE(polled(kStationEngine));
        // With no plug-back time the cable counts as plugged already, so the timer leaves it out
        // for the whole run.
        bool pulled = false, plugged = c.plugBackMs == 0;
        QElapsedTimer sincePulled;
        // FormActivate does not return until the run ends, so the cable can only be pulled from a
        // timer that fires while it pumps the loop. The callback refers to locals of this case and
        // is stopped before they go.
        const auto timer = loop.startTimer(1, [&] {
            if (pulled && !plugged && sincePulled.elapsed() >= c.plugBackMs) {
                plugged = true;
                c.interfaceCable ? sim->plugInterface() : sim->plugStation(kStationEngine);
            }
            // Pulls once, while the programming text is shown and enough records have arrived:
            // with 64 the first 64 are already in, with 0 the first tick that sees the text pulls.
            if (pulled || !status().startsWith(upgradeText(4390)) ||
                loaders[kStationEngine]->records() < c.recordsBefore)
                return;
            pulled = true;
            sincePulled.start();
            c.interfaceCable ? sim->unplugInterface() : sim->unplugStation(kStationEngine);
        });
        dialog->FormActivate(dialog.get());
        loop.stopTimer(timer);
        // Without a pull the checks below would say nothing about a lost connection.
        ASSERT_TRUE(pulled);
        const QString shown = status();
        EXPECT_TRUE(shown.startsWith("Error: Can't program flash memory ")) << shown.toStdString();
        EXPECT_TRUE(shown.contains("%: Error: ")) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QString::fromUtf8(
            "\nSe perdió la conexión con el equipo durante la programación. El equipo puede no arrancar su "
            "programa hasta que se repita la actualización.\nVuelva a conectarlo y repita la actualización con "
            "el mismo archivo para recuperarlo.")))
            << shown.toStdString();
        EXPECT_TRUE(onlyOkEnabled());
        // The run must fail even where the cable came back, leaving a flash that differs from the
        // file's image.
        EXPECT_NE(loaders[kStationEngine]->flash(), engine.flash());
        if (c.interfaceCable)
            testoutput::writeImage("upgrade-connection-lost.png", dialog->grab().toImage());
        closeDialog();

        // The other cases had their cable plugged back by the timer.
        if (!c.plugBackMs)
            c.interfaceCable ? sim->plugInterface() : sim->plugStation(kStationEngine);
        ASSERT_TRUE(pumpUntil([&] {
            const int state = comm->GetLinkState(kStationEngine);
            return state == 2 || state == 3;
        }));
        // No install() in between: this run starts from the flash the broken one left, with the
        // same file name and target.
        dialog->FormActivate(dialog.get());
        EXPECT_EQ(status(), upgradeText(4392));
        EXPECT_EQ(loaders[kStationEngine]->flash(), engine.flash());
        closeDialog();
    }
}

TEST_F(UpgradeDialogTest, CancelDuringTheSelfEraseWait)
{
    // Platform 63 erases itself: the dialog waits 10 s instead of erasing.
    install(kStationEngine, 63);
    dialog->FirmwareFileName = file(image(63).sectionText("VELKO_V30_405"));
    dialog->TargetStation = kStationEngine;
    ASSERT_TRUE(polled(kStationEngine));
    // Starts true so that only the handler can make it false.
    bool closableWhileBusy = true;
    bool clicked = false;
    // Clicks once, at the first tick that finds the unit in its boot loader, from inside the
    // running FormActivate.
    const auto timer = loop.startTimer(300, [&] {
        if (clicked || !sim->inBootLoader(kStationEngine))
            return;
        clicked = true;
        dialog->FormCloseQuery(dialog.get(), closableWhileBusy);
        dialog->SBCancelar->Click();
    });
    const int64_t started = loop.nowMs();
    dialog->FormActivate(dialog.get());
    loop.stopTimer(timer);
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(closableWhileBusy) << "no closing while the procedure runs";
    // Less than the 10 s wait, so the click must have cut it short.
    EXPECT_LT(loop.nowMs() - started, 8000);
    EXPECT_EQ(status(), upgradeText(4393));
    EXPECT_TRUE(onlyOkEnabled());
    EXPECT_EQ(loaders[kStationEngine]->records(), 0);
    EXPECT_FALSE(sim->inBootLoader(kStationEngine)) << "sent back from its boot loader";
}

TEST_F(UpgradeDialogTest, PanelFollowsTheEngineUnitWhenInterfaceIsRecentEnough)
{
    // Different seeds, so an image sent to the wrong station would show in the flash comparison.
    const sim::TestImage engine = image(kEnginePlatform, 1), panel = image(kPanelPlatform, 2);
    dialog->FirmwareFileName = file(engine.sectionText("VELKO_V24_405") + panel.sectionText("VELKO_PANEL_V5"));
    // The two sides of the limit: with 289 only the engine unit is programmed and the target stays
    // on it, with 290 the panel follows and becomes the target.
    for (uint32_t interface : {289u, 290u}) {
        SCOPED_TRACE(interface);
        sim->setInterfaceVersion(interface);
        sim->setFirmwareVersion(kStationPanel, 389);
        install(kStationEngine, kEnginePlatform);
        install(kStationPanel, kPanelPlatform);
        // A run that went on to the panel leaves the target there, so it is set again each time.
        dialog->TargetStation = kStationEngine;
        ASSERT_TRUE(polled(kStationEngine));
        ASSERT_TRUE(polled(kStationPanel));
        dialog->FormActivate(dialog.get());
        EXPECT_EQ(status(), upgradeText(4392));
        EXPECT_EQ(loaders[kStationEngine]->flash(), engine.flash());
        const bool panelToo = interface >= 290;
        EXPECT_EQ(loaders[kStationPanel]->flash().empty(), !panelToo);
        if (panelToo) {
            EXPECT_EQ(loaders[kStationPanel]->flash(), panel.flash());
        }
        EXPECT_EQ(dialog->TargetStation, panelToo ? kStationPanel : kStationEngine);
        closeDialog();
    }
}

TEST_F(UpgradeDialogTest, ThreadModeFollowsTheThread)
{
    const sim::TestImage etc = image(kThrottlePlatform);
    fs::create_directories(dir / "fw");
    std::ofstream(dir / "fw" / "etc.upd", std::ios::binary) << etc.sectionText("VELKO_ETC_V1");
    // The information file names the firmware with a backslash, relative to the directory given to
    // the thread; it must lead to the fw/etc.upd written above.
    std::ofstream(dir / kEtcNewsFile, std::ios::binary) << "QXTUNE_UPGRADE_INFO\r\n1.30\r\nfw\\etc.upd\r\n0\r\n-\r\n";
    thread = std::make_unique<TFirmwareUpgrade>(false, 500, comm.get(), dir.string(), kEtcNewsFile, table);
    ASSERT_TRUE(polled(kStationThrottle));
    dialog->UpgradeThread = thread.get();
    dialog->TargetStation = kStationThrottle;
    // Unlike file mode, this returns while the upgrade is still going on; Timer1 then follows the
    // thread until OK is enabled.
    dialog->FormActivate(dialog.get());  // waits for the thread to have read its files
    EXPECT_TRUE(dialog->Timer1.Enabled());
    EXPECT_FALSE(dialog->SBAceptar->Enabled());
    bool canClose = false;
    dialog->FormCloseQuery(dialog.get(), canClose);
    EXPECT_TRUE(canClose) << "the thread goes on by itself";
    ASSERT_TRUE(pumpUntil([&] { return dialog->SBAceptar->Enabled(); }, 60000));
    EXPECT_EQ(status(), upgradeText(4392));
    EXPECT_EQ(dialog->LPlatform->Caption(), QStringLiteral("RAN-180 (ETC)"));
    EXPECT_EQ(dialog->GProgress->value(), 100);
    EXPECT_EQ(loaders[kStationThrottle]->flash(), etc.flash());
    EXPECT_FALSE(dialog->Timer1.Enabled());
}

TEST_F(UpgradeDialogTest, ThreadThatNeverBecomesIdleIsNotReportedFinished)
{
    // Its information file would be read only after a minute: the dialog waits 5 s.
    thread = std::make_unique<TFirmwareUpgrade>(false, 60000, comm.get(), dir.string(), kEtcNewsFile, table);
    dialog->UpgradeThread = thread.get();
    dialog->TargetStation = kStationThrottle;
    const int64_t started = loop.nowMs();
    dialog->FormActivate(dialog.get());
    // The dialog must really wait before giving up, and then end as a failed run with its timer
    // off.
    EXPECT_GE(loop.nowMs() - started, 5000);
    EXPECT_EQ(status(), upgradeText(4385));
    EXPECT_TRUE(onlyOkEnabled());
    EXPECT_FALSE(dialog->Timer1.Enabled());
}

// Percentages have one decimal, dropped when it is zero: 68 of 150 is 45.33 and shows 45.3, 75 of
// 150 shows 50. A count past the total, 151 of 150, stays at 100.
TEST(UpgradeDialogText, Progress)
{
    EXPECT_EQ(TFUpgrade::ProgressText(0, 150), QStringLiteral("0"));
    EXPECT_EQ(TFUpgrade::ProgressText(68, 150), QStringLiteral("45.3"));
    EXPECT_EQ(TFUpgrade::ProgressText(75, 150), QStringLiteral("50"));
    EXPECT_EQ(TFUpgrade::ProgressText(151, 150), QStringLiteral("100"));
}
