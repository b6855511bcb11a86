#pragma once
// The simulated devices of a program started without hardware hold an empty
// configuration; this gives the engine unit and the throttle module the program's own
// defaults as their stored (and factory) configuration, so they read like real units.

namespace sim {
class Simulator;
}

void seedSimulatedDevices(sim::Simulator& simulator);
// Once per process, for the shared simulator, when VELKORAN_SIMULATE is set.
void seedSharedSimulatorOnce();
