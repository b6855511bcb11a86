#pragma once
// The simulator's side of the link's transport seam: the enumeration stage that lists
// a simulator's USB interface and opens it as an in-process device.  The link knows
// only the transport interfaces; whoever builds a link over the simulator hands this
// enumerator to its discovery.

#include <memory>

#include "protocol/UsbTransport.h"

namespace sim {
class Simulator;
}

namespace usb {

// Lists the simulator's interface while it is plugged in.
std::shared_ptr<DeviceEnumerator> simulatedEnumerator(std::shared_ptr<sim::Simulator> simulator);

} // namespace usb
