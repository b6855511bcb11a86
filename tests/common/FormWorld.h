#pragma once
// The main window against a simulator of its own, with the engine unit and the throttle
// module on line and downloaded, every registered form created, and scripted dialogs:
// the world of the form tests and of the form benchmarks.  Needs no test framework.

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "config/Configuration.h"
#include "config/Image.h"
#include "forms/common/ConfigForm.h"
#include "forms/common/Forms.h"
#include "forms/common/ProgramStrings.h"
#include "link/Uqxcomm.h"
#include "platform/MainLoop.h"
#include "protocol/UsbTransport.h"
#include "session/Connection.h"
#include "shell/ShellForms.h"
#include "shell/Umain.h"
#include "shell/UmainSimulation.h"
#include "sim/Simulator.h"
#include "sim/UsbSimulated.h"
#include "ui/Dialogs.h"
#include "ui/Form.h"

namespace formtest {

inline void ensureApp()
{
    if (QApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "test_forms";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    new QApplication(argc, argv);
}

// Every frame form's timer off, so a benchmark runs the form's work itself.
inline void stopFormTimers()
{
    for (ui::Form* f : ui::Form::allForms())
        if (auto* cf = dynamic_cast<forms::ConfigForm*>(f))
            cf->Timer1.SetEnabled(false);
}

struct Baseline {
    int16_t vcnf[kBank1Words], vcnf2[kBank2Words], ecnf[kBank1Words];
    uint8_t maps[kEngineMapCount][kMapCells];
    uint8_t etcMap[kMapCells];
};

// What a test program's simulated devices hold before the main window connects; unset,
// the program's defaults in both units.
inline std::function<void(const std::shared_ptr<sim::Simulator>&)>& worldSeed()
{
    static std::function<void(const std::shared_ptr<sim::Simulator>&)> seed;
    return seed;
}

// The one main window of the test program.  The tests drive the deterministic loop;
// a benchmark hands in the program's own.
struct World {
    explicit World(std::unique_ptr<platform::MainLoop> mainLoop = nullptr)
        : ownLoop(mainLoop ? std::move(mainLoop) : std::make_unique<platform::ManualLoop>(true)), loop(*ownLoop)
    {
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    QTemporaryDir dir;
    std::unique_ptr<platform::MainLoop> ownLoop;
    platform::MainLoop& loop;
    std::unique_ptr<ui::ScriptedDialogs> dialogs;
    std::shared_ptr<sim::Simulator> sim;
    std::unique_ptr<TFMain> main;
    Baseline baseline{};
    bool ready = false;

    bool runUntil(const std::function<bool()>& done, int ms) { return loop.waitWhilePumping(done, ms); }

    using LinkMaker = std::function<std::unique_ptr<TQxComm>(std::shared_ptr<sim::Simulator>)>;

    // `makeLink` stands in for the program's link (a benchmark counting reads); none: the real one.
    void build(LinkMaker makeLink = {})
    {
        ensureApp();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("settings"));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("settings"));
        qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
        ProgramFolder = dir.filePath("program") + "/";
        StartFolder = dir.filePath("start");
        ProgramVersion = "1.4.47.0";
        CommandLineText.clear();
        configurationResetForTests();
        platform::setMainLoop(&loop);
        dialogs = std::make_unique<ui::ScriptedDialogs>();
        sim = std::make_shared<sim::Simulator>();
        if (worldSeed())
            worldSeed()(sim);
        else
            seedSimulatedDevices(*sim);
        auto s = sim;
        TFMain::LinkFactory = [s, makeLink]() -> std::unique_ptr<TQxComm> {
            if (makeLink)
                return makeLink(s);
            return std::make_unique<TQxComm>(false,
                                             std::make_unique<usb::UsbDiscovery>(usb::simulatedEnumerator(s), nullptr));
        };
        registerShellForms();
        main = std::make_unique<TFMain>();
        createRegisteredForms();
        ready = runUntil(
            [this] {
                return main->Sessions()->StationLinkState(0) == 2 && main->Sessions()->StationLinkState(2) == 2 && !main->Handshaking &&
                       stationImageValid0 && stationImageValid2;
            },
            30000);
        // The after-connection warning comes ten ticks later; let it pass now.
        ready = ready && runUntil([this] { return !dialogs->shown.empty(); }, 5000);
        std::memcpy(baseline.vcnf, imageVcnf, sizeof baseline.vcnf);
        std::memcpy(baseline.vcnf2, imageVcnf2, sizeof baseline.vcnf2);
        std::memcpy(baseline.ecnf, imageEcnf, sizeof baseline.ecnf);
        std::memcpy(baseline.maps, imageMaps, sizeof baseline.maps);
        std::memcpy(baseline.etcMap, imageEtcMap, sizeof baseline.etcMap);
    }

    // Shows a registered form by its global name; the form once its frame has the unit on
    // line, or null.
    template <class T>
    T* showForm(const QString& name)
    {
        TFMain::ShowFormNamed(name);
        auto* f = dynamic_cast<T*>(formInstance(name));
        if (!f || !f->isVisible() || !runUntil([f] { return f->StationOnLine; }, 5000))
            return nullptr;
        return f;
    }

    ~World()
    {
        if (!main)
            return;
        stopFormTimers();
        main.reset();
        destroyRegisteredForms();
        TFMain::LinkFactory = nullptr;
        dialogs.reset();
        platform::setMainLoop(nullptr);
    }
};

// One world of type W for the whole benchmark program, built on first use and kept.
template <class W>
W* keptWorld()
{
    static W* w = [] {
        auto* n = new W;
        n->build();
        return n;
    }();
    return w;
}

} // namespace formtest
