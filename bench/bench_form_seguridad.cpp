// One whole load of the safety protections form (LoadControls, that is LoadAll: the
// general section and the five protections, each offering its output list), with the
// main window on line against simulated devices, offscreen.  The median of 100 loads.
#include <benchmark/benchmark.h>

#include <memory>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "config/Configuration.h"
#include "config/Image.h"
#include "forms/common/ConfigForm.h"
#include "forms/strategies/Uconfiguracionseguridad.h"
#include "link/Uqxcomm.h"
#include "link/UsbTransport.h"
#include "platform/MainLoop.h"
#include "shell/Forms.h"
#include "shell/ProgramStrings.h"
#include "shell/Umain.h"
#include "shell/UmainSimulation.h"
#include "sim/Simulator.h"
#include "ui/Dialogs.h"
#include "ui/Form.h"
#include "ui/Menus.h"

namespace {

// The main window with the engine unit and the throttle module on line and downloaded,
// every registered form created; built once, as the form tests do.
struct World {
    QTemporaryDir dir;
    platform::ManualLoop loop{true};
    std::unique_ptr<ui::ScriptedDialogs> dialogs;
    std::shared_ptr<sim::Simulator> sim;
    std::unique_ptr<TFMain> main;
    TFConfiguracionSeguridad* form = nullptr;
    bool ready = false;

    void build()
    {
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
        seedSimulatedDevices(*sim);
        auto s = sim;
        TFMain::LinkFactory = [s] {
            return std::make_unique<TQxComm>(false,
                                             std::make_unique<usb::UsbDiscovery>(usb::simulatedEnumerator(s), nullptr));
        };
        registerShellForms();
        main = std::make_unique<TFMain>();
        createRegisteredForms();
        ready = loop.waitWhilePumping(
            [this] {
                return main->StationLinkState[0] == 2 && main->StationLinkState[2] == 2 && !main->Handshaking &&
                       stationImageValid0 && stationImageValid2;
            },
            30000);
        // The after-connection warning comes ten ticks later; let it pass.
        ready = ready && loop.waitWhilePumping([this] { return !dialogs->shown.empty(); }, 5000);
        if (!ready)
            return;
        main->Seguridad1->Click();
        form = FConfiguracionSeguridad;
        ready = form != nullptr && form->isVisible();
        // Nothing else runs between loads.
        for (ui::Form* f : ui::Form::allForms())
            if (auto* cf = dynamic_cast<forms::ConfigForm*>(f))
                cf->Timer1.SetEnabled(false);
        main->Timer1.SetEnabled(false);
        loop.waitWhilePumping([] { return false; }, 50);
    }

    ~World()
    {
        if (!main)
            return;
        for (ui::Form* f : ui::Form::allForms())
            if (auto* cf = dynamic_cast<forms::ConfigForm*>(f))
                cf->Timer1.SetEnabled(false);
        main.reset();
        destroyRegisteredForms();
        TFMain::LinkFactory = nullptr;
        dialogs.reset();
        platform::setMainLoop(nullptr);
    }
};

World* world = nullptr;

void BM_SafetyFormLoad(benchmark::State& state)
{
    if (!world->ready) {
        state.SkipWithError("the simulated units did not come on line or the form did not open");
        return;
    }
    TFConfiguracionSeguridad* f = world->form;
    for (auto _ : state) {
        f->LoadControls();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SafetyFormLoad)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(100)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    int qargc = 1;
    char name[] = "bench_form_seguridad";
    char* qargv[] = {name, nullptr};
    QApplication app(qargc, qargv);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    world = new World;
    world->build();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete world;
    world = nullptr;
    return 0;
}
