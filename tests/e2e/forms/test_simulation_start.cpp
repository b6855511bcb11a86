// Which devices the program's simulation starts.

#include <gtest/gtest.h>

#include "shell/UmainSimulation.h"

namespace {

// A null list, meaning unset, starts every device but the panel, while an empty one starts none.
// Letter case and blanks around a name are ignored, and neither an empty entry nor "gearbox" stops
// the gbx after it.
TEST(SimulationStart, TheDeviceListChoosesTheStations)
{
    struct Case {
        const char* list;
        bool ecu, panel, etc, gbx;
    } cases[] = {
        {nullptr, true, false, true, true},
        {"", false, false, false, false},
        {"ecu", true, false, false, false},
        {"gbx,ecu", true, false, false, true},
        {" ECU , etc,panel ", true, true, true, false},
        {"ecu,,gearbox,gbx", true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list ? c.list : "(unset)");
        const SimulatedDevices d = simulatedDevices(c.list);
        // Stations keep fixed places whatever the list's order: "gbx,ecu" sets 3 and 0.
        EXPECT_EQ(d.station[0], c.ecu);
        EXPECT_EQ(d.station[1], c.panel);
        EXPECT_EQ(d.station[2], c.etc);
        EXPECT_EQ(d.station[3], c.gbx);
    }
}

} // namespace
