// The engine diagnosis window showing the live values once, offscreen: the time of one
// ShowLiveValues call and how many live words it takes from the link per call.
//
// The world is built as the form tests build it: the main window against a simulator
// of its own, the engine unit and the throttle module on line, every registered form
// created.  The link is a subclass that counts the calls of its live-value getters
// made on the main thread (the ones the form makes through GetSystemVar and
// GetSystemVar2 land there too).
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "config/Configuration.h"
#include "config/Image.h"
#include "forms/common/ConfigForm.h"
#include "forms/diagnosis/Udiagnosis.h"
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

namespace {

std::atomic<long> liveReads{0};
std::thread::id mainThread;

class CountingComm : public TQxComm {
public:
    using TQxComm::TQxComm;
    uint16_t GetStationSystemVar(int station, int index) override
    {
        note();
        return TQxComm::GetStationSystemVar(station, index);
    }
    uint16_t GetStationSystemVar2(int station, int index) override
    {
        note();
        return TQxComm::GetStationSystemVar2(station, index);
    }

private:
    static void note()
    {
        if (std::this_thread::get_id() == mainThread)
            liveReads.fetch_add(1, std::memory_order_relaxed);
    }
};

struct World {
    QTemporaryDir dir;
    platform::ManualLoop loop{true};
    std::unique_ptr<ui::ScriptedDialogs> dialogs;
    std::shared_ptr<sim::Simulator> sim;
    std::unique_ptr<TFMain> main;
    TFDiagnosis* form = nullptr;
    bool ready = false;

    World()
    {
        mainThread = std::this_thread::get_id();
        if (!QApplication::instance()) {
            static int argc = 1;
            static char name[] = "bench_form_diagnosis";
            static char* argv[] = {name, nullptr};
            qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
            new QApplication(argc, argv);
        }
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
        TFMain::LinkFactory = [s]() -> std::unique_ptr<TQxComm> {
            return std::make_unique<CountingComm>(
                false, std::make_unique<usb::UsbDiscovery>(usb::simulatedEnumerator(s), nullptr));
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
        for (ui::Form* f : ui::Form::allForms())
            if (auto* cf = dynamic_cast<forms::ConfigForm*>(f))
                cf->Timer1.SetEnabled(false);
        TFMain::ShowFormNamed("FDiagnosis");
        form = dynamic_cast<TFDiagnosis*>(formInstance("FDiagnosis"));
        if (!form)
            return;
        form->Activate();
        form->Timer1.SetEnabled(false);
        // One tick takes the link and shows the values once.
        form->Timer1Timer(form);
        ready = form->Comm != nullptr;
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

World& world()
{
    static World w;
    return w;
}

void BM_DiagnosisShowLiveValues(benchmark::State& state)
{
    World& w = world();
    if (!w.ready) {
        state.SkipWithError("the simulated units did not come on line or the form did not open");
        return;
    }
    long reads = 0;
    long calls = 0;
    for (auto _ : state) {
        const long before = liveReads.load(std::memory_order_relaxed);
        w.form->ShowLiveValues();
        reads += liveReads.load(std::memory_order_relaxed) - before;
        ++calls;
    }
    state.counters["reads_per_call"] = calls ? double(reads) / double(calls) : 0.0;
}
BENCHMARK(BM_DiagnosisShowLiveValues)->Unit(benchmark::kMicrosecond);

} // namespace
