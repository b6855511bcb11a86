/*
 * Starts the simulated devices and answers the program's questions about them. startSimulation
 * plugs the chosen stations, stores the built-in defaults, lays the settings file over them, then
 * sets the gearbox live words and starts the engine and the pedal sweep. It leaves behind a weak
 * pointer and a gearbox flag; the menu and cable functions read these, so they answer false until
 * it has run. Environment variables decide whether the shared simulator is used and which stations
 * it starts with.
 */
#include "shell/UmainSimulation.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include <QDir>
#include <QStringList>

#include "config/Image.h"
#include "config/Outputchannels.h"
#include "config/Settings.h"
#include "forms/common/ProgramStrings.h"
#include "sim/Simulator.h"
#include "sim/UsbSimulated.h"

// A null list keeps the struct's own choice, while any other list replaces it whole: "" starts no
// station, and " ECU, gbx" starts stations 0 and 3, since names are trimmed and lower-cased.
// Unknown names are reported and skipped.
SimulatedDevices simulatedDevices(const char* list)
{
    SimulatedDevices d;
    if (!list)
        return d;
    // The position here is the station number: "etc" at index 2 sets station[2]. Reordering the
    // names would plug the wrong devices.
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
    // Only the engine unit (0) and the throttle module (2) get banks and maps here.
    for (int station : {0, 2}) {
        sim::Bank1 bank1{};
        sim::Bank2 bank2{};
        std::vector<sim::Map> maps(size_t(s.mapCount(station)));
        if (station == 0) {
            std::copy(defaultVcnf, defaultVcnf + kBank1Words, bank1.begin());
            std::copy(defaultVcnf2, defaultVcnf2 + kBank2Words, bank2.begin());
            for (size_t slot = 0; slot < maps.size(); ++slot) {
                // A negative index means the slot has no default map; it keeps the zeros it was
                // created with.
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
        // The factory copy has to be set first, because restoreFactory then makes it the stored
        // configuration.
        s.setFactoryConfiguration(station, bank1, bank2, maps);
        s.restoreFactory(station);
    }
}

namespace {

// A unit's stored (and factory) configuration: the banks given, and the maps `mapOf`
// gives (null: the unit keeps that slot).
void storeUnit(sim::Simulator& s, int station, const int16_t* bank1, const int16_t* bank2,
               const std::function<const uint8_t*(size_t slot)>& mapOf)
{
    // Starts from what the unit holds now, so a missing second bank or map keeps its earlier
    // content. This is why the defaults are seeded before the settings file.
    sim::Bank1 b1 = s.configuration1(station);
    sim::Bank2 b2 = s.configuration2(station);
    std::copy(bank1, bank1 + kBank1Words, b1.begin());
    if (bank2)
        std::copy(bank2, bank2 + kBank2Words, b2.begin());
    std::vector<sim::Map> maps(size_t(s.mapCount(station)));
    for (size_t slot = 0; slot < maps.size(); ++slot) {
        maps[slot] = s.map(station, int(slot));
        if (const uint8_t* m = mapOf(slot))
            std::copy(m, m + kMapCells, maps[slot].begin());
    }
    s.setFactoryConfiguration(station, b1, b2, maps);
    s.restoreFactory(station);
}

} // namespace

bool seedDevicesFromSettingsFile(sim::Simulator& s, const QString& path)
{
    auto file = std::make_unique<DeviceSettingsContents>();
    // The engine unit's first bank is the one part the file must have; the other parts are
    // optional. Nothing is written before this test.
    if (readDeviceSettingsContents(path.toStdString(), *file) != kSettingsOk || !file->vcnfRead)
        return false;
    // A unit reports the model its configuration was made for; its outputs depend on it.
    constexpr int kModelWord = 34;
    // With an unknown model code the simulator keeps the model it had.
    if (isKnownModelCode(file->vcnf[kModelWord]))
        s.setModelId(0, uint16_t(file->vcnf[kModelWord]));
    // The slot count comes from the simulator, not from the file, so the bound is tested before
    // slotRead is indexed.
    storeUnit(s, 0, file->vcnf, file->vcnf2Read ? file->vcnf2 : nullptr, [&](size_t slot) -> const uint8_t* {
        return slot < size_t(kEngineSlots) && file->slotRead[slot] ? file->maps[slot] : nullptr;
    });
    // Without its first bank the throttle module is left alone, even if the file holds its second
    // bank or its map.
    if (file->ecnfRead)
        storeUnit(s, 2, file->ecnf, file->ecnf2Read ? file->ecnf2 : nullptr, [&](size_t slot) -> const uint8_t* {
            return slot == 0 && file->etcMapRead ? file->etcMap : nullptr;
        });
    return true;
}

namespace {

// A gearbox controller in Parking beside an idling engine, as its diagnosis form shows it.
void seedGearboxLiveWords(sim::Simulator& s)
{
    using livewords::Id;
    // The words have to agree with each other: 850 RPM in and 0 out go with a speed ratio, a gear
    // and a vehicle speed of 0.
    const std::pair<Id, double> values[] = {
        {Id::GbxSelector, 1},         {Id::GbxSelectorPosition, 1}, {Id::GbxGear, 0},
        {Id::GbxOutputs, 0x0002},     {Id::GbxInputRpm, 850},       {Id::GbxOutputRpm, 0},
        {Id::GbxSpeedRatio, 0},       {Id::GbxRatioRpm, 0},         {Id::GbxOutputPwm2, 35.0},
        {Id::GbxGa6Volts, 2.48},      {Id::GbxNa7Volts, 0.51},      {Id::GbxTemperature, 68},
        {Id::GbxBrake, 1},            {Id::GbxVehicleSpeed, 0},     {Id::GbxTps, 2},
        {Id::GbxTorque, 35},          {Id::GbxShiftState, 0},       {Id::GbxNb2Volts, 1.72},
        {Id::GbxNb3Volts, 0.48},      {Id::GbxNc3Volts, 0.45},      {Id::GbxGa3Volts, 2.51},
        {Id::GbxGa4Volts, 2.49},      {Id::GbxNb4Volts, 1.23},      {Id::GbxOwnTemperature, 41},
        {Id::GbxSupplyVolts, 13.75},  {Id::GbxSupplyCurrent, 0.42},
    };
    for (const auto& [id, value] : values)
        s.setLiveValue(id, value);
}

// Holds the choice made at the start; pulling the gearbox cable later does not change it.
bool gearboxOffered = false;
std::weak_ptr<sim::Simulator> simulated;

} // namespace

void startSimulation(const std::shared_ptr<sim::Simulator>& simulator, const SimulatedDevices& devices,
                     const QString& settingsPath)
{
    sim::Simulator& s = *simulator;
    simulated = simulator;
    for (int k = 0; k < 4; ++k) {
        if (devices.station[k])
            s.plugStation(k);
        else
            s.unplugStation(k);
    }
    seedSimulatedDevices(s);
    // A new user sees every gauge of a running engine; without the file, the defaults.
    if (!seedDevicesFromSettingsFile(s, settingsPath))
        std::fprintf(stderr, "VELKORAN: no demonstration configuration in %s; the simulated devices start blank.\n",
                     qPrintable(QDir::toNativeSeparators(settingsPath)));
    seedGearboxLiveWords(s);
    // Has to follow the gearbox seeding, so that those words are among the ones kept.
    s.keepLiveWordsAsStart();
    s.setLiveEngine(true);
    // The pedal goes slowly to the floor and back every few seconds, so the load changes
    // show on every live display and the TPS end-stop learning sees both end stops.
    s.setPedalSweep(true);
    gearboxOffered = devices.station[3];
}

QString demonstrationSettingsPath() { return ProgramFolder + "simulation/Demostracion.vkran"; }

bool simulationRequested()
{
    // Only the exact text "0" switches it off; "00" or "false" still count as a request.
    const char* flag = std::getenv("VELKORAN_SIMULATE");
    return flag && *flag && std::strcmp(flag, "0") != 0;
}

void seedSharedSimulatorOnce()
{
    // Set only once a start is really made, so a call without a request does not use up the single
    // seeding.
    static bool seeded = false;
    if (seeded || !simulationRequested())
        return;
    seeded = true;
    startSimulation(sim::sharedSimulator(), simulatedDevices(std::getenv("VELKORAN_SIM_DEVICES")),
                    demonstrationSettingsPath());
}

// Seeds nothing itself: the simulator behind the interface gets its content from
// seedSharedSimulatorOnce.
std::shared_ptr<usb::DeviceEnumerator> programEnumerator()
{
    if (simulationRequested())
        return usb::simulatedEnumerator(sim::sharedSimulator());
    return usb::emptyEnumerator();
}

bool simulationOffersGearbox() { return gearboxOffered; }

bool simulationOffersCables() { return !simulated.expired(); }

bool simulatedCablePlugged(int device)
{
    // The locked pointer keeps the simulator alive until the call returns, even if its last other
    // owner lets go meanwhile.
    const std::shared_ptr<sim::Simulator> s = simulated.lock();
    if (!s)
        return false;
    return device == kSimulatedInterface ? s->interfacePlugged() : s->stationPresent(device);
}

bool pullOrPlugSimulatedCable(int device)
{
    const std::shared_ptr<sim::Simulator> s = simulated.lock();
    if (!s)
        return false;
    // The wanted state is fixed before the cable moves, and is returned without asking the
    // simulator again. False therefore means either pulled or no simulation.
    const bool plug = !simulatedCablePlugged(device);
    if (device == kSimulatedInterface)
        plug ? s->plugInterface() : s->unplugInterface();
    else
        plug ? s->plugStation(device) : s->unplugStation(device);
    return plug;
}
