#include "shell/UmainSimulation.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "config/Image.h"
#include "config/Outputchannels.h"
#include "config/Settings.h"
#include "shell/ProgramStrings.h"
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

bool seedEngineFromSettingsFile(sim::Simulator& s, const QString& path)
{
    auto file = std::make_unique<EngineSettingsContents>();
    if (readEngineSettingsContents(path.toStdString(), *file) != kSettingsOk || !file->vcnfRead)
        return false;
    const int station = 0;
    sim::Bank1 bank1 = s.configuration1(station);
    sim::Bank2 bank2 = s.configuration2(station);
    std::copy(file->vcnf, file->vcnf + kBank1Words, bank1.begin());
    if (file->vcnf2Read)
        std::copy(file->vcnf2, file->vcnf2 + kBank2Words, bank2.begin());
    std::vector<sim::Map> maps(size_t(s.mapCount(station)));
    for (size_t slot = 0; slot < maps.size(); ++slot) {
        maps[slot] = s.map(station, int(slot));
        if (slot < size_t(kEngineSlots) && file->slotRead[slot])
            std::copy(file->maps[slot], file->maps[slot] + kMapCells, maps[slot].begin());
    }
    // A unit reports the model its configuration was made for; its outputs depend on it.
    constexpr int kModelWord = 34;
    if (isKnownModelCode(file->vcnf[kModelWord]))
        s.setModelId(station, uint16_t(file->vcnf[kModelWord]));
    s.setFactoryConfiguration(station, bank1, bank2, maps);
    s.restoreFactory(station);
    return true;
}

QString demonstrationSettingsPath() { return ProgramFolder + "simulation/Demostracion.vkran"; }

void seedSharedSimulatorOnce()
{
    static bool seeded = false;
    if (seeded || !std::getenv("VELKORAN_SIMULATE"))
        return;
    seeded = true;
    sim::Simulator& s = *sim::sharedSimulator();
    seedSimulatedDevices(s);
    // A new user sees every gauge of a running engine; without the file, the defaults.
    seedEngineFromSettingsFile(s, demonstrationSettingsPath());
    // The pedal goes slowly to the floor and back every few seconds, so the load changes
    // show on every live display and the TPS end-stop learning sees both end stops.
    s.setPedalSweep(true);
}
