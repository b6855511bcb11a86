// One dashboard update with every live value changing, alone and with the repaint
// of the whole dashboard that follows it; and the main window's real 66 ms tick with the
// engine unit and the throttle module on line through the link thread, on the program's
// own Qt main loop, and the repaint of what that tick changed.
#include <benchmark/benchmark.h>

#include <cstring>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "bench/FormBench.h"
#include "config/Image.h"
#include "platform/qt/QtMainLoop.h"
#include "protocol/Protocol.h"
#include "shell/Dashboard.h"
#include "shell/Umain.h"
#include "shell/UmainSimulation.h"
#include "sim/Simulator.h"
#include "ui/FloatFormat.h"

namespace {

struct BenchSource : DashboardSource {
    int dash17 = 1, dash18 = 1;
    uint16_t vars[72] = {};
    uint16_t vars2[128] = {};
    int16_t vcnf[256] = {};
    uint32_t ringWrite = 0;
    int status39 = 0;
    pressure_sensor_config_t sensor{2, 40, 500, 4500};

    bool Handshaking() override { return false; }
    bool TryLockCanvas() override { return true; }
    void UnlockCanvas() override {}
    int EcuLockWord() override { return 0; }
    int EcuStatusWord(int i) override { return i == 1 ? status39 : 0; }
    int EcuFirmwareVersion() override { return 0x839; }
    pressure_sensor_config_t FuelPressureCalibration() override { return sensor; }
    int& DashWord17() override { return dash17; }
    int& DashWord18() override { return dash18; }
    uint16_t SystemVar(int i) override { return vars[i]; }
    uint16_t SystemVar2(int i) override { return vars2[i]; }
    int MaxExhaustTemp() override { return vars[40]; }
    void RegisterStatus(uint8_t* d) override
    {
        std::memset(d, 0, kRegisterStatusBytes);
        const uint32_t capacity = 4096;
        std::memcpy(d + kRegisterStatusCapacityOffset, &capacity, 4);
        std::memcpy(d + kRegisterStatusWriteOffset, &ringWrite, 4);
    }
    int QxConnectVersion() override { return 0x140; }
    int EcuLinkState() override { return 2; }
    // Only the engine unit's first bank.
    int Field(const fields::NamedField& f) override { return f.In(uint16_t(vcnf[f.index])); }
    void WastegatePressureSensor(pressure_sensor_config_t* c) override { *c = sensor; }
    void ExhaustPressureSensor(pressure_sensor_config_t* c) override { *c = sensor; }
    bool UsaAFR() override { return false; }
    int ExhaustChoice() override { return 0; }

    // Every value the dashboard shows moves to a new one.
    void step(int n)
    {
        const int k = n & 1;
        vars[0] = uint16_t(k ? 155 : -42);      // advance
        vars[1] = uint16_t(k ? 4200 : 11800);   // injection time 1
        vars[7] = uint16_t(k ? 4300 : 11900);   // injection time 2
        vars[8] = uint16_t(k ? 950 : 6400);     // RPM
        vars[9] = uint16_t(k ? 950 : 2100);     // MAP
        vars[10] = uint16_t(k ? 25 : 47);       // intake air
        vars[11] = uint16_t(k ? 82 : 95);       // coolant
        vars[12] = uint16_t(k ? 120 : 810);     // duty 1
        vars[13] = uint16_t(k ? 130 : 820);     // duty 2
        vars[14] = uint16_t(k ? 35 : 1000);     // TPS
        vars[15] = uint16_t(k ? 210 : 480);     // oil
        vars[16] = uint16_t(k ? 870 : 1080);    // lambda 1
        vars[17] = uint16_t(k ? 910 : 1150);    // lambda 2
        vars[22] = uint16_t(k ? 280 : 310);     // fuel
        vars[40] = uint16_t(k ? 640 : 880);     // exhaust temperature
        vars[55] = uint16_t(k ? 0x21 : 0x03);   // controller states
        vars2[2] = uint16_t(k ? 0xFE00 : 0);    // closed-loop state
        vars2[3] = uint16_t(k ? -45 : 80);      // correction
        vars2[30] = uint16_t(k ? 12100 : 14200); // battery
        vars2[69] = uint16_t(k ? 2 : 5);        // gear
        ringWrite = k ? 1000 : 3000;
        status39 = k ? 0x8000 : 0;
    }
};

void needApp()
{
    if (QApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "bench_dashboard";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    new QApplication(argc, argv);
    SetDefaultFormatSettings(TFormatSettings{'.', ','});
}

struct Rig {
    Rig()
    {
        needApp();
        auto s = std::make_unique<BenchSource>();
        src = s.get();
        src->vcnf[9] = 4;
        src->vcnf[10] = 4;
        src->vcnf[17] = 1;
        src->vcnf[18] = 1;
        src->vcnf[58] = 1;
        dash = std::make_unique<TDashboard>(nullptr, std::move(s));
        dash->resize(1024, 600);
        dash->ApplySkin(ui::defaultSkinColors());
        dash->ClearDashboard();
    }
    BenchSource* src;
    std::unique_ptr<TDashboard> dash;
};

void BM_DashboardUpdate(benchmark::State& state)
{
    Rig rig;
    int n = 0;
    for (auto _ : state) {
        rig.src->step(n++);
        rig.dash->UpdateDashboard();
        rig.dash->UpdateDatalogGauge();
    }
    QApplication::processEvents();
}
BENCHMARK(BM_DashboardUpdate);

void BM_DashboardUpdateAndPaint(benchmark::State& state)
{
    Rig rig;
    QImage image(rig.dash->size(), QImage::Format_ARGB32_Premultiplied);
    int n = 0;
    for (auto _ : state) {
        rig.src->step(n++);
        rig.dash->UpdateDashboard();
        rig.dash->UpdateDatalogGauge();
        QPainter p(&image);
        rig.dash->render(&p);
    }
}
BENCHMARK(BM_DashboardUpdateAndPaint)->Unit(benchmark::kMillisecond);

// The main window against simulated devices, as the form benchmarks have it, the engine
// running and its pedal sweeping as under the program's simulation, so that the load
// changes too; exposed, and its own timer stopped, so that the benchmark runs the ticks.
struct AppFirst {
    AppFirst() { needApp(); }
};
struct MainWindowRig : AppFirst, formbench::World {
    // With the pedal still, the engine idles and its values wobble as the program at rest shows them.
    explicit MainWindowRig(bool sweep = true)
    {
        formtest::worldSeed() = [sweep](const std::shared_ptr<sim::Simulator>& s) {
            seedSimulatedDevices(*s);
            s->setLiveEngine(true);
            s->setPedalSweep(sweep);
        };
        build();
        if (!ready)
            error = "the stations did not come on line";
        else if (!expose(main.get()))
            error = "the main window was not exposed";
        paints.watch(main.get());
        main->Timer1.SetEnabled(false);
        betweenTicks();
    }
    // The loop runs for the rest of a tick of 66 ms, as between two ticks of the timer.
    void betweenTicks() { loop.waitWhilePumping([] { return false; }, 66); }

    formbench::PaintCounter paints;
    const char* error = nullptr;
};

// One tick every 66 ms, as the timer runs them: in between, the loop runs, paints what
// the last tick changed and the link thread polls the engine's moving values.  Only the
// tick is timed; the paints it causes are counted.
void BM_MainWindowTimer1TickBothStationsOnLine(benchmark::State& state)
{
    MainWindowRig rig;
    if (rig.error) {
        state.SkipWithError(rig.error);
        return;
    }
    const long before = rig.paints.count();
    for (auto _ : state) {
        state.PauseTiming();
        rig.betweenTicks();
        state.ResumeTiming();
        rig.main->Timer1Timer(nullptr);
    }
    rig.betweenTicks();
    formbench::reportPaints(state, rig.paints.count() - before, formbench::Paints::Required, "the main window");
}
BENCHMARK(BM_MainWindowTimer1TickBothStationsOnLine)->Unit(benchmark::kMicrosecond)->Iterations(60);

// The same ticks; timed is the repaint of what each tick changed, as the window system
// asks for it.
void BM_MainWindowRepaintAfterTick(benchmark::State& state)
{
    MainWindowRig rig(state.range(0) == 0);
    if (rig.error) {
        state.SkipWithError(rig.error);
        return;
    }
    long paints = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rig.betweenTicks();
        rig.main->Timer1Timer(nullptr);
        const long before = rig.paints.count();
        state.ResumeTiming();
        QEvent repaint(QEvent::UpdateRequest);
        QApplication::sendEvent(rig.main.get(), &repaint);
        paints += rig.paints.count() - before;
    }
    formbench::reportPaints(state, paints, formbench::Paints::Required, "the main window");
}
BENCHMARK(BM_MainWindowRepaintAfterTick)->ArgName("idling")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(120);

} // namespace
