#include "shell/UmainSimulation.h"

#include <algorithm>
#include <cstdlib>

#include "config/Image.h"
#include "sim/Simulator.h"

void seedSimulatedDevices(sim::Simulator& s)
{
    for (int station : {0, 2}) {
        sim::Bank1 bank1{};
        sim::Bank2 bank2{};
        std::vector<sim::Map> maps(size_t(s.mapCount(station)));
        if (station == 0) {
            std::copy(defaultVcnf, defaultVcnf + kBank1Words, bank1.begin());
            std::copy(defaultVcnf2, defaultVcnf2 + kBank2Words, bank2.begin());
            for (size_t slot = 0; slot < maps.size(); ++slot) {
                const int storage = slotStorageIndex(int(slot));
                if (storage >= 0)
                    std::copy(defaultMaps[storage], defaultMaps[storage] + kMapCells, maps[slot].begin());
            }
        } else {
            std::copy(defaultEcnf, defaultEcnf + kBank1Words, bank1.begin());
            std::copy(defaultEcnf2, defaultEcnf2 + kBank2Words, bank2.begin());
            if (!maps.empty())
                std::copy(defaultEtcMap, defaultEtcMap + kMapCells, maps[0].begin());
        }
        s.setFactoryConfiguration(station, bank1, bank2, maps);
        s.restoreFactory(station);
    }
}

void seedSharedSimulatorOnce()
{
    static bool seeded = false;
    if (seeded || !std::getenv("VELKORAN_SIMULATE"))
        return;
    seeded = true;
    seedSimulatedDevices(*sim::sharedSimulator());
}
