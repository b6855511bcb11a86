#pragma once
// What the benchmarks of the datalog viewer share: the form benchmarks' world with the
// first viewer shown and exposed, and the paints of its plot counted.

#include "bench/FormBench.h"
#include "components/GPlotXY.h"
#include "datalog/forms/Uregistros.h"

namespace viewerbench {

// The main window against a simulator of its own, both units on line and downloaded.
// Built once and kept for the whole program.
struct World : formbench::World {
    TFRegistros* form = nullptr;
    formbench::PaintCounter plotPaints;

    void build()
    {
        formbench::World::build();
        if (!ready)
            return;
        TFMain::ShowFormNamed(QStringLiteral("FRegistros"));
        form = dynamic_cast<TFRegistros*>(formInstance(QStringLiteral("FRegistros")));
        ready = form && form->isVisible() && expose(form);
        if (!ready)
            return;
        plotPaints.watch(form->Plot);
        formtest::stopFormTimers();
        dialogs->answers.clear();
        dialogs->shown.clear();
    }
};

// What the container holds, in MiB.
inline double containerMiB(const LoggerT& log)
{
    return double(log.samples.capacity() * sizeof(vk::register_t) + log.marks.capacity() * sizeof(logger_mark_t)) /
           1048576.0;
}

} // namespace viewerbench
