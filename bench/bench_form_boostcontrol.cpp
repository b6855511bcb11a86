// The boost control form against the simulated engine unit, in the main window with
// every form created: one mouse move while a whole 50-point selection is dragged (50
// cell writes, the curve read back, the plot repainted).
#include "components/GPlotXY.h"
#include "config/Configuration.h"
#include "config/Image.h"
#include "forms/common/ConfigForm.h"
#include "forms/strategies/Uconfiguracionboostcontrol.h"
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

#include <QApplication>
#include <QPoint>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

void ensureApp()
{
    if (QApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "bench_form_boostcontrol";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    new QApplication(argc, argv);
}

// The main window against a simulator of its own, both units on line and downloaded.
// Built once and kept for the whole program.
struct World {
    QTemporaryDir dir;
    platform::ManualLoop loop{true};
    std::unique_ptr<ui::ScriptedDialogs> dialogs;
    std::shared_ptr<sim::Simulator> sim;
    std::unique_ptr<TFMain> main;
    TFConfiguracionBoostControl* form = nullptr;
    bool ready = false;

    bool runUntil(const std::function<bool()>& done, int ms) { return loop.waitWhilePumping(done, ms); }

    void build()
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
        seedSimulatedDevices(*sim);
        auto s = sim;
        TFMain::LinkFactory = [s] {
            return std::make_unique<TQxComm>(false,
                                             std::make_unique<usb::UsbDiscovery>(usb::simulatedEnumerator(s), nullptr));
        };
        registerShellForms();
        main = std::make_unique<TFMain>();
        createRegisteredForms();
        ready = runUntil(
            [this] {
                return main->StationLinkState[0] == 2 && main->StationLinkState[2] == 2 && !main->Handshaking &&
                       stationImageValid0 && stationImageValid2;
            },
            30000);
        // The after-connection warning comes ten ticks later; let it pass now.
        ready = ready && runUntil([this] { return !dialogs->shown.empty(); }, 5000);
        if (!ready)
            return;
        TFMain::ShowFormNamed(QStringLiteral("FConfiguracionBoostControl"));
        form = dynamic_cast<TFConfiguracionBoostControl*>(formInstance(QStringLiteral("FConfiguracionBoostControl")));
        ready = form && form->isVisible() && runUntil([this] { return form->StationOnLine; }, 5000);
        if (!ready)
            return;
        for (ui::Form* f : ui::Form::allForms())
            if (auto* cf = dynamic_cast<forms::ConfigForm*>(f))
                cf->Timer1.SetEnabled(false);
        dialogs->answers.clear();
        dialogs->shown.clear();
    }
};

World* world()
{
    static World* w = [] {
        auto* n = new World;
        n->build();
        return n;
    }();
    return w;
}

QPoint pixel(TGPlotXY* p, double x, double y)
{
    const int L = p->MargenIzquierdoReal, R = p->MargenDerechoReal;
    const int T = p->MargenSuperiorReal, B = p->MargenInferiorReal;
    const double W = p->Width() - L - R, H = p->Height() - T - B;
    return QPoint(int(std::lround(L + (x - p->EjeXOrigen) * W / (p->EjeXFin - p->EjeXOrigen))),
                  int(std::lround(T + H - (y - p->EjeYOrigen) * H / (p->EjeYFin - p->EjeYOrigen))));
}

void BM_DragWholeSelection(benchmark::State& state)
{
    World* w = world();
    if (!w->ready) {
        state.SkipWithError("the simulated units or the boost form did not come on line");
        return;
    }
    TFConfiguracionBoostControl& f = *w->form;
    // Boost control on, open loop from the launch button, every point at 50 %.
    f.CB_BOOSTCONTROL_output1->SetItemIndex(1);
    for (int k = 0; k < 50; ++k)
        w->main->Config->SetMapCell(8, k / 16, k % 16, 100);
    f.LoadControls();
    TGPlotXY* plot = f.Plot;
    const TPunto p25 = plot->PlotXYData00->LeerPunto(25);
    const QPoint press = pixel(plot, p25.x, p25.y);
    plot->MouseMove(0, press.x(), press.y());
    plot->MouseDown(TMouseButton::Left, 0, press.x(), press.y());
    f.Seleccionado.fill(true);
    // Alternate between two heights so every move changes all 50 cells.
    const int offsets[2] = {-30, 30};
    int which = 0;
    const uint8_t before = w->main->Config->GetMapCell(8, 0, 0);
    for (auto _ : state) {
        which ^= 1;
        plot->MouseMove(0, press.x(), press.y() + offsets[which]);
    }
    const bool changed = w->main->Config->GetMapCell(8, 0, 0) != before;
    plot->MouseUp(TMouseButton::Left, 0, press.x(), press.y());
    if (!changed)
        state.SkipWithError("the drag left the curve as it was");
    state.counters["cells"] = 50;
}
BENCHMARK(BM_DragWholeSelection)->Unit(benchmark::kMillisecond)->Iterations(500);

} // namespace
