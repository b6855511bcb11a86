#include "shell/UmainSimulation.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QStringList>

#include "config/Image.h"
#include "config/Outputchannels.h"
#include "config/Settings.h"
#include "shell/ProgramStrings.h"
#include "sim/Simulator.h"

SimulatedDevices simulatedDevices(const char* list)
{
    SimulatedDevices d;
    if (!list)
        return d;
    static const char* const names[4] = {"ecu", "panel", "etc", "gbx"};
    std::fill(std::begin(d.station), std::end(d.station), false);
    for (const QString& part : QString::fromUtf8(list).split(',', Qt::SkipEmptyParts)) {
        const QString name = part.trimmed().toLower();
        const auto at = std::find_if(std::begin(names), std::end(names), [&](const char* n) { return name == n; });
        if (at == std::end(names))
            std::fprintf(stderr, "VELKORAN_SIM_DEVICES: no simulated device \"%s\" (ecu, panel, etc, gbx)\n",
                         name.toUtf8().constData());
        else
            d.station[at - std::begin(names)] = true;
    }
    return d;
}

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

bool seedDevicesFromSettingsFile(sim::Simulator& s, const QString& path)
{
    auto file = std::make_unique<DeviceSettingsContents>();
    if (readDeviceSettingsContents(path.toStdString(), *file) != kSettingsOk || !file->vcnfRead)
        return false;
    const int engine = 0;
    sim::Bank1 bank1 = s.configuration1(engine);
    sim::Bank2 bank2 = s.configuration2(engine);
    std::copy(file->vcnf, file->vcnf + kBank1Words, bank1.begin());
    if (file->vcnf2Read)
        std::copy(file->vcnf2, file->vcnf2 + kBank2Words, bank2.begin());
    std::vector<sim::Map> maps(size_t(s.mapCount(engine)));
    for (size_t slot = 0; slot < maps.size(); ++slot) {
        maps[slot] = s.map(engine, int(slot));
        if (slot < size_t(kEngineSlots) && file->slotRead[slot])
            std::copy(file->maps[slot], file->maps[slot] + kMapCells, maps[slot].begin());
    }
    // A unit reports the model its configuration was made for; its outputs depend on it.
    constexpr int kModelWord = 34;
    if (isKnownModelCode(file->vcnf[kModelWord]))
        s.setModelId(engine, uint16_t(file->vcnf[kModelWord]));
    s.setFactoryConfiguration(engine, bank1, bank2, maps);
    s.restoreFactory(engine);

    if (file->ecnfRead) {
        const int throttle = 2;
        sim::Bank1 e1 = s.configuration1(throttle);
        sim::Bank2 e2 = s.configuration2(throttle);
        std::copy(file->ecnf, file->ecnf + kBank1Words, e1.begin());
        if (file->ecnf2Read)
            std::copy(file->ecnf2, file->ecnf2 + kBank2Words, e2.begin());
        std::vector<sim::Map> etcMaps(size_t(s.mapCount(throttle)));
        for (size_t slot = 0; slot < etcMaps.size(); ++slot)
            etcMaps[slot] = s.map(throttle, int(slot));
        if (file->etcMapRead && !etcMaps.empty())
            std::copy(file->etcMap, file->etcMap + kMapCells, etcMaps[0].begin());
        s.setFactoryConfiguration(throttle, e1, e2, etcMaps);
        s.restoreFactory(throttle);
    }
    return true;
}

namespace {

// A gearbox controller in Parking beside an idling engine: its live words as its
// diagnosis form reads them (speeds in RPM, volts and amperes x 1000, PWM % x 10).
void seedGearboxLiveWords(sim::Simulator& s)
{
    constexpr int gbx = 3;
    const std::pair<int, int> vars[] = {
        {0, 1},    {1, 1},     {2, 0},    {3, 0x0002}, {4, 850},  {5, 0},    {6, 0},   {7, 0},
        {8, 0},    {9, 350},   {10, 0},   {11, 0},     {12, 0},   {13, 0},   {14, 0},  {15, 0},
        {22, 2480}, {24, 510}, {26, 68},  {27, 1},     {28, 0},   {29, 2},   {30, 35}, {31, 0},
    };
    for (const auto& [word, value] : vars)
        s.setSystemVar(gbx, word, uint16_t(int16_t(value)));
    const std::pair<int, int> vars2[] = {
        {14, 1720}, {15, 480}, {16, 450}, {20, 2510}, {21, 2490}, {24, 1230}, {26, 41}, {28, 13750}, {29, 420},
    };
    for (const auto& [word, value] : vars2)
        s.setSystemVar2(gbx, word, uint16_t(int16_t(value)));
}

bool gearboxOffered = false;

} // namespace

void startSimulation(sim::Simulator& s, const SimulatedDevices& devices, const QString& settingsPath)
{
    for (int k = 0; k < 4; ++k) {
        if (devices.station[k])
            s.plugStation(k);
        else
            s.unplugStation(k);
    }
    seedSimulatedDevices(s);
    // A new user sees every gauge of a running engine; without the file, the defaults.
    seedDevicesFromSettingsFile(s, settingsPath);
    seedGearboxLiveWords(s);
    s.setLiveEngine(true);
    gearboxOffered = devices.station[3];
}

QString demonstrationSettingsPath() { return ProgramFolder + "simulation/Demostracion.vkran"; }

void seedSharedSimulatorOnce()
{
    static bool seeded = false;
    if (seeded || !std::getenv("VELKORAN_SIMULATE"))
        return;
    seeded = true;
    startSimulation(*sim::sharedSimulator(), simulatedDevices(std::getenv("VELKORAN_SIM_DEVICES")),
                    demonstrationSettingsPath());
}

bool simulationOffersGearbox() { return gearboxOffered; }
