/*
 * Runs the station sessions under test control: a recording view stands in for the window, and a
 * gtest fixture owns the simulator, the loop, the link and the connection. A test prepares the
 * simulator first and then calls start(), which builds the link, the configuration and the
 * connection and starts two timers. From there time moves only while a wait pumps the loop; the
 * ticks drive the connection, which reports to the view, and the test reads the view, the
 * simulator and the global image. Because that image outlives a test, it is reset before and after
 * each one.
 */
#pragma once
// The stations' sessions with no window: the real link thread against a simulator of its
// own, on a virtual clock the link thread keeps step with (every millisecond it has
// handled what fell due before the clock moves on), the fast and the one-second timers'
// ticks, and a view that records what it was told.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/Configuration.h"
#include "config/Image.h"
#include "config/Settings.h"
#include "link/Uqxcomm.h"
#include "platform/MainLoop.h"
#include "protocol/UsbTransport.h"
#include "session/Connection.h"
#include "shell/LinkCalls.h"
#include "sim/Simulator.h"
#include "sim/UsbSimulated.h"
#include "tests/sim/DemoUnits.h"

// What the window would have shown, in order.
class RecordingView : public session::SessionView {
public:
    // `kind` is "warning" or "error", after the call that showed the box.
    struct Box {
        std::string kind, caption, text;
    };
    explicit RecordingView(std::string folder) : folder_(std::move(folder)) {}

    std::vector<std::string> statuses;  // each change of the status line
    // Indexed by the value of session::Panel; each holds just the last text shown there.
    std::string panels[3];
    std::vector<Box> boxes;
    std::vector<session::Warning> raised;
    std::vector<std::string> prompts;
    std::deque<session::KeyAnswer> keyAnswers;  // scripted; none: cancelled
    std::vector<std::string> recoveryFiles;
    int engineRunningBoxes = 0;  // kept apart: it follows every connection
    int progress = -1;  // -1 hidden
    uint32_t progressColour = 0;
    bool modified = false;
    bool claimOn = true;

    void ShowStatus(const std::string& text) override
    {
        // Only a change is recorded: "A", "A", "B", "A" is kept as "A", "B", "A". Tests that look
        // for texts in order rely on this, since a tick may show the same text again.
        if (statuses.empty() || statuses.back() != text)
            statuses.push_back(text);
    }
    void ShowPanel(session::Panel panel, const std::string& text) override { panels[int(panel)] = text; }
    void ShowProgress(uint32_t colour, int position) override
    {
        progressColour = colour;
        progress = position;
    }
    // The colour stays as it was, so a test that waits for a position has to compare `progress` as
    // well; the hidden value -1 is below any percentage.
    void HideProgress() override { progress = -1; }
    void ShowWarning(const std::string& caption, const std::string& text) override
    {
        // Both caption and text must match; a box with the same caption and another text still
        // lands in `boxes`.
        if (caption == session::kEngineRunningCaption && text == session::kEngineRunningText)
            ++engineRunningBoxes;
        else
            boxes.push_back({"warning", caption, text});
    }
    void ShowError(const std::string& caption, const std::string& text) override
    {
        boxes.push_back({"error", caption, text});
    }
    void RaiseWarning(session::Warning warning) override { raised.push_back(warning); }
    session::KeyAnswer AskKey(const std::string& prompt) override
    {
        // Recorded before the answer is chosen, so a cancelled question is seen by the tests too.
        prompts.push_back(prompt);
        if (keyAnswers.empty())
            return {};
        // Copied out before pop_front(), which destroys the element.
        const session::KeyAnswer a = keyAnswers.front();
        keyAnswers.pop_front();
        return a;
    }
    void TellWrongKey() override { boxes.push_back({"warning", "Error de Ingreso", ""}); }
    std::string TitleText() override { return "Herramienta"; }
    std::string ResourceText(int id) override
    {
        // Only the ids listed here have a text; for another id the "?" would turn up wherever the
        // session shows it.
        return id == 1029 ? "On Line" : id == 1033 ? "V" : id == 4387 ? "Target in Boot Mode" : "?";
    }
    std::string OnLineText() override { return "On Line"; }
    std::string OffLineText() override { return "RAN100/150 Desconectado"; }
    void ClearDashboard() override {}
    void EnableMenus(int) override {}
    void ShareHandshaking(bool on) override { formsHandshaking = on; }
    void ShareEcuLockWord(int16_t word) override { formsLockWord = word; }
    bool formsHandshaking = false;
    int16_t formsLockWord = 0;
    void UpdateDashboard() override {}
    void UpdateDatalogGauge() override {}
    void ForgetDashboardLayout() override {}
    void ConfigurationRefreshed() override {}
    void UpdateTitle() override {}
    void SetFileName(const std::string&) override {}
    void SetModified(bool m) override { modified = m; }
    void StopActiveHostClaim() override { claimOn = false; }
    void ResumeActiveHostClaim() override { claimOn = true; }
    // The same period that start() gives the fast timer; change the two together.
    int TickIntervalMs() override { return 66; }
    std::string SaveRecoveryFile() override
    {
        // Numbered from the files kept so far: the first is Recuperacion-1.vkran, the second
        // Recuperacion-2.vkran.
        const std::string path = folder_ + "/Recuperacion-" + std::to_string(recoveryFiles.size() + 1) + ".vkran";
        std::ofstream out(path, std::ios::binary);
        out << settingsFileText("recovery", true, true);
        // A failed stream gives an empty path and adds nothing to `recoveryFiles`, so the next
        // attempt uses the same number again.
        if (!out)
            return "";
        recoveryFiles.push_back(path);
        return path;
    }

    bool saw(const std::string& text) const { return std::find(statuses.begin(), statuses.end(), text) != statuses.end(); }
    bool sawStarting(const std::string& prefix) const
    {
        // rfind() with position 0 can match only at the start, which makes it a prefix test:
        // "Conectando" matches "Conectando a ETC".
        return std::any_of(statuses.begin(), statuses.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
    }
    // Engine-running boxes are not counted here, as ShowWarning() keeps them out of `boxes`.
    int boxesWith(const std::string& caption) const
    {
        return int(std::count_if(boxes.begin(), boxes.end(), [&](const Box& b) { return b.caption == caption; }));
    }

private:
    std::string folder_;
};

// Nothing runs until the test calls start(), so cables, locks and firmware can be set on `sim`
// beforehand.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "test_session.XXXXXX").string();
        // mkdtemp() replaces the XXXXXX in place, so `pattern` holds the real folder name only
        // after this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        configurationResetForTests();
        loop.setLockstep(true);
        platform::setMainLoop(&loop);
        sim = std::make_shared<sim::Simulator>();
        storeDemonstration(*sim);
        view = std::make_unique<RecordingView>(folder);
    }

    void TearDown() override
    {
        // The timers go first because their callbacks use `connection`. A zero id means start()
        // was never called.
        for (platform::MainLoop::TimerId* t : {&timer1, &timer2})
            if (*t)
                loop.stopTimer(*t);
        timer1 = timer2 = 0;
        // Taken down from the user to the used: the connection works on the calls, the link and
        // the configuration, and the calls work on the link.
        connection.reset();
        calls.reset();
        comm.reset();
        cfg.reset();
        platform::setMainLoop(nullptr);
        configurationResetForTests();
        std::filesystem::remove_all(folder);
    }

    // The link opens the simulated interface; the sessions run on every tick of the
    // window's fast timer.
    void start()
    {
        comm = std::make_unique<TQxComm>(false,
                                         std::make_unique<usb::UsbDiscovery>(usb::simulatedEnumerator(sim), nullptr));
        cfg = std::make_unique<Configuration>();
        calls = std::make_unique<session::LinkCalls>(*comm);
        // Of the four identity slots only 0 (engine unit) and 2 (throttle module) are handed over.
        connection = std::make_unique<session::Connection>(
            *comm, *calls, *cfg, *view, loop, session::OfferedVersions{panelOffered, ecuOffered, etcOffered},
            session::StationSlots{modelIds[0], firmwares[0]}, session::StationSlots{modelIds[2], firmwares[2]});
        timer1 = loop.startTimer(66, [this] { connection->Tick(); });
        timer2 = loop.startTimer(1000, [this] { connection->SlowTick(); });
    }

    // Station 0 is the engine unit; every other number gives the throttle module, which the tests
    // call station 2.
    session::StationSession& of(int station)
    {
        if (station == 0)
            return connection->Ecu();
        return connection->Etc();
    }
    session::State state(int station) { return of(station).state(); }
    int linkState(int station) const { return connection->StationLinkState(station); }
    bool handshaking() const { return connection->Handshaking(); }

    bool runUntil(const std::function<bool()>& done, int ms = 20000) { return loop.waitWhilePumping(done, ms); }
    // The condition is never true, so the loop is pumped for the whole time and ticks go on
    // meanwhile.
    void run(int ms) { loop.waitWhilePumping([] { return false; }, ms); }
    // The station's session has come to `s` with no sequence running.
    bool reaches(int station, session::State s, int ms = 30000)
    {
        return runUntil([&] { return state(station) == s && !connection->Handshaking(); }, ms);
    }

    // ---- the cables
    bool unplugStation(int station)
    {
        sim->unplugStation(station);
        // A link state below 2 means the station is no longer connected. Waiting for the sequence
        // to end as well keeps a following plugStation() from meeting one that is still winding
        // down.
        return runUntil([&] { return linkState(station) < 2 && !connection->Handshaking(); });
    }
    // Pass `then` when the station should settle elsewhere, such as ReadLocked for a unit that
    // refuses reading.
    bool plugStation(int station, session::State then = session::State::OnLine)
    {
        sim->plugStation(station);
        return reaches(station, then);
    }

    // ---- what the image holds
    static bool anyPending(const int32_t* flags, int n) { return std::any_of(flags, flags + n, [](int32_t f) { return f != 0; }); }
    static bool ecuPending()
    {
        // The map flags are scanned as one flat run of kEngineMapCount * kMapCells entries, from
        // the first cell of the first map.
        return anyPending(pendingVcnf, kBank1Words) || anyPending(pendingVcnf2, kBank2Words) ||
               anyPending(&pendingMaps[0][0], kEngineMapCount * kMapCells);
    }
    static bool etcPending() { return anyPending(pendingEcnf, kBank1Words) || anyPending(pendingEcnf2, kBank2Words); }

    std::string folder;
    platform::ManualLoop loop;
    std::shared_ptr<sim::Simulator> sim;
    std::unique_ptr<RecordingView> view;
    std::unique_ptr<TQxComm> comm;
    std::unique_ptr<Configuration> cfg;
    std::unique_ptr<session::LinkCalls> calls;
    std::unique_ptr<session::Connection> connection;
    platform::MainLoop::TimerId timer1 = 0, timer2 = 0;

    // What the window keeps for the sessions: the offered firmware versions and the
    // stations' identities.
    int panelOffered = -1, ecuOffered = -1, etcOffered = -1;
    int32_t modelIds[4] = {0, 0, 0, 0}, firmwares[4] = {0, 0, 0, 0};
};
