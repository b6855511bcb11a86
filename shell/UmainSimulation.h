#pragma once
// The simulated devices of a program started without hardware hold an empty
// configuration; this gives the engine unit and the throttle module the program's own
// defaults as their stored (and factory) configuration, so they read like real units.

#include <memory>

#include <QString>

namespace sim {
class Simulator;
}
namespace usb {
class DeviceEnumerator;
}

void seedSimulatedDevices(sim::Simulator& simulator);
// Gives the engine unit the stored configuration of a settings file instead (its stored
// and factory configuration); false, with the unit untouched, when the file does not read.
bool seedEngineFromSettingsFile(sim::Simulator& simulator, const QString& path);
// The settings file of the program's simulation: a running four-cylinder engine.
QString demonstrationSettingsPath();
// Once per process, for the shared simulator, when VELKORAN_SIMULATE is set.
void seedSharedSimulatorOnce();
// The enumeration stage of the program's link: the shared simulator's interface when
// VELKORAN_SIMULATE is set, nothing otherwise, so it never shadows real hardware.
std::shared_ptr<usb::DeviceEnumerator> programEnumerator();
