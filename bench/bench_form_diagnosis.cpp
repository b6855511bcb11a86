// The engine diagnosis window showing the live values once, offscreen: the time of one
// ShowLiveValues call, how many live words it takes from the link per call and the
// paints it causes once the main loop runs.
//
// The world is built as the form tests build it: the main window against a simulator
// of its own, the engine unit and the throttle module on line, every registered form
// created; here on the program's main loop, with the window exposed.  The link is a subclass that counts the calls of its live-value getters
// made on the main thread (the ones the form makes through GetSystemVar and
// GetSystemVar2 land there too).
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>

#include "bench/FormBench.h"

#include "forms/diagnosis/Udiagnosis.h"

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

// The form tests' world on a counting link, with the diagnosis window open.
struct World : formbench::World {
    TFDiagnosis* form = nullptr;
    formbench::PaintCounter formPaints;

    World()
    {
        mainThread = std::this_thread::get_id();
        build([](std::shared_ptr<sim::Simulator> s) -> std::unique_ptr<TQxComm> {
            return std::make_unique<CountingComm>(
                false, std::make_unique<usb::UsbDiscovery>(usb::simulatedEnumerator(s), nullptr));
        });
        if (!ready)
            return;
        formtest::stopFormTimers();
        TFMain::ShowFormNamed("FDiagnosis");
        form = dynamic_cast<TFDiagnosis*>(formInstance("FDiagnosis"));
        ready = false;
        if (!form)
            return;
        form->Activate();
        form->Timer1.SetEnabled(false);
        // One tick takes the link and shows the values once.
        form->Timer1Timer(form);
        ready = form->Comm != nullptr && expose(form);
        formPaints.watch(form);
        drain();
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
    long paints = 0;
    for (auto _ : state) {
        const long before = liveReads.load(std::memory_order_relaxed);
        w.form->ShowLiveValues();
        reads += liveReads.load(std::memory_order_relaxed) - before;
        ++calls;
        state.PauseTiming();
        paints += formbench::drainPaints(w.loop, w.formPaints);
        state.ResumeTiming();
    }
    state.counters["reads_per_call"] = calls ? double(reads) / double(calls) : 0.0;
    formbench::reportPaints(state, paints, formbench::Paints::Counted);
}
BENCHMARK(BM_DiagnosisShowLiveValues)->Unit(benchmark::kMicrosecond);

} // namespace
