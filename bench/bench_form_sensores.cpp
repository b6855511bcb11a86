// One timer tick of the general inputs form with eight steady inputs, offscreen, with
// the main window on line against simulated devices: the time per tick, and how many
// enabled-state and indicator-colour changes the ticks made (both must stay 0: a
// steady input costs one gauge position and one display update).
#include <benchmark/benchmark.h>

#include <memory>

#include <QApplication>
#include <QEvent>
#include <QSettings>
#include <QTemporaryDir>

#include "config/Configuration.h"
#include "config/Image.h"
#include "forms/common/ConfigForm.h"
#include "forms/strategies/Uconfiguracionsensores.h"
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

// Counts the enabled-state changes of every widget it watches.
class EnabledCounter : public QObject {
public:
    long changes = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::EnabledChange)
            ++changes;
        return false;
    }
};

struct World {
    QTemporaryDir dir;
    platform::ManualLoop loop{true};
    std::unique_ptr<ui::ScriptedDialogs> dialogs;
    std::shared_ptr<sim::Simulator> sim;
    std::unique_ptr<TFMain> main;
    TFConfiguracionSensores* form = nullptr;
    EnabledCounter counter;
    bool ready = false;

    World()
    {
        if (!QApplication::instance()) {
            static int argc = 1;
            static char name[] = "bench_form_sensores";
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
        ready = ready && loop.waitWhilePumping([this] { return !dialogs->shown.empty(); }, 5000);
        if (!ready)
            return;
        for (ui::Form* f : ui::Form::allForms())
            if (auto* cf = dynamic_cast<forms::ConfigForm*>(f))
                cf->Timer1.SetEnabled(false);
        form = FConfiguracionSensores;
        if (!form) {
            ready = false;
            return;
        }
        // Eight inputs that all show a live value, each with its own steady word.
        const int codes[sensores::kInputs] = {1, 2, 3, 4, 6, 9, 12, 15};
        for (int i = 0; i < sensores::kInputs; ++i) {
            form->Config->SetGeneralInput(i, sensores::makeWord(codes[i], 1, 18));
            sim->setSystemVar(0, 18 + i, uint16_t(100 * (i + 1)));
        }
        loop.waitWhilePumping([this] { return main->Comm->GetSystemVar(25) == 800; }, 5000);
        TFMain::ShowFormNamed("FConfiguracionSensores");
        form->Activate();
        form->Timer1.SetEnabled(false);
        // The first tick reloads for the unit on line and shows the values once.
        form->Timer1Timer(form);
        for (QWidget* w : form->findChildren<QWidget*>())
            w->installEventFilter(&counter);
        ready = form->online();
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

void BM_GeneralInputsSteadyTick(benchmark::State& state)
{
    World& w = world();
    if (!w.ready) {
        state.SkipWithError("the simulated units did not come on line or the form did not open");
        return;
    }
    uint32_t colours[sensores::kInputs];
    for (int i = 0; i < sensores::kInputs; ++i)
        colours[i] = w.form->SG_Sensor[i]->IndicatorColor();
    long colourChanges = 0;
    const long enabledBefore = w.counter.changes;
    for (auto _ : state) {
        w.form->Timer1Timer(w.form);
        for (int i = 0; i < sensores::kInputs; ++i)
            if (w.form->SG_Sensor[i]->IndicatorColor() != colours[i]) {
                colours[i] = w.form->SG_Sensor[i]->IndicatorColor();
                ++colourChanges;
            }
    }
    state.counters["enabled_changes"] = double(w.counter.changes - enabledBefore);
    state.counters["colour_changes"] = double(colourChanges);
}
BENCHMARK(BM_GeneralInputsSteadyTick)->Unit(benchmark::kMicrosecond);

} // namespace
