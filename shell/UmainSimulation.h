#pragma once
// The simulated devices of a program started without hardware: which of them start, and
// what they hold.  The engine unit and the throttle module get the program's own defaults
// as their stored (and factory) configuration, so they read like real units; the program's
// simulation then gives them the demonstration configuration.

#include <memory>

#include <QString>

namespace sim {
class Simulator;
}
namespace usb {
class DeviceEnumerator;
}

// The stations that start behind the simulated interface, from a comma-separated list of
// "ecu", "panel", "etc" and "gbx" (the value of VELKORAN_SIM_DEVICES); null, the program's
// choice: the engine unit, the throttle module and the gearbox controller.
struct SimulatedDevices {
    bool station[4] = {true, false, true, true};
};
SimulatedDevices simulatedDevices(const char* list);

void seedSimulatedDevices(sim::Simulator& simulator);
// Gives the engine unit and, when the file holds its part, the throttle module the stored
// configuration of a settings file instead (stored and factory); false, with the units
// untouched, when the file does not read.
bool seedDevicesFromSettingsFile(sim::Simulator& simulator, const QString& path);
// What the program's simulation starts: the chosen stations, the devices' defaults, then
// the settings file in them, the engine idling and a gearbox in Parking.
// Its menu then pulls and plugs the devices' cables (the simulator is not kept alive by it).
void startSimulation(const std::shared_ptr<sim::Simulator>& simulator, const SimulatedDevices& devices,
                     const QString& settingsPath);
// The settings file of the program's simulation: a running four-cylinder engine.
QString demonstrationSettingsPath();
// VELKORAN_SIMULATE asks for the simulated devices: set, and neither empty nor "0".  The
// menus and the link both ask this, so they never disagree about which devices are there.
bool simulationRequested();
// Once per process, for the shared simulator, when the simulation is requested.
void seedSharedSimulatorOnce();
// The enumeration stage of the program's link: the shared simulator's interface when
// the simulation is requested, nothing otherwise, so it never shadows real hardware.
std::shared_ptr<usb::DeviceEnumerator> programEnumerator();
// The simulation was started with the gearbox controller: the main window then shows the
// gearbox menu that it keeps hidden before real hardware.
bool simulationOffersGearbox();

// The cables of the simulation's menu: a station's number, or the interface's own.
constexpr int kSimulatedInterface = -1;
// A simulation was started, and its devices are still there: its menu is shown.
bool simulationOffersCables();
// Whether the cable is plugged (false without a simulation).
bool simulatedCablePlugged(int device);
// Pulls a plugged cable, plugs a pulled one; whether it is plugged now.
bool pullOrPlugSimulatedCable(int device);
