#pragma once
// A thin seam over libusb-1.0: just the calls discovery and the transfers make, with the
// descriptors copied into plain structures.  The real backend owns one libusb context for
// its whole life; tests put fake descriptors behind the same seam.

#include <cstdint>
#include <memory>
#include <vector>

#include "protocol/UsbTransport.h"

namespace usb {

struct EndpointDescriptor {
    uint8_t address = 0;     // bit 7 set = IN
    uint8_t attributes = 0;  // bits 0-1: transfer type (2 = bulk)
};
struct AltSettingDescriptor {
    std::vector<EndpointDescriptor> endpoints;
};
struct InterfaceDescriptor {
    std::vector<AltSettingDescriptor> altSettings;
};
struct ConfigDescriptor {
    uint8_t configurationValue = 1;
    std::vector<InterfaceDescriptor> interfaces;
};
struct DeviceDescriptor {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint8_t numConfigurations = 0;
};

constexpr uint8_t kTransferTypeMask = 0x03;
constexpr uint8_t kTransferTypeBulk = 0x02;

// An open libusb device handle.  Results follow libusb: 0 (or a count) on success, a
// negative libusb error code on failure.  Destroying it closes the handle.
class LibusbHandle {
public:
    virtual ~LibusbHandle() = default;
    virtual int resetDevice() = 0;
    virtual int releaseInterface(int number) = 0;
    virtual int claimInterface(int number) = 0;
    virtual int getConfiguration(int& configuration) = 0;
    virtual int setConfiguration(int configuration) = 0;
    virtual int deviceDescriptor(DeviceDescriptor& out) = 0;
    virtual int configDescriptor(int index, ConfigDescriptor& out) = 0;
    virtual int controlTransfer(uint8_t requestType, uint8_t request, uint16_t value,
                                uint16_t index, uint8_t* data, uint16_t length,
                                unsigned timeOutMs) = 0;
    // `transferred` is set also when the result is an error (a time-out after part of the
    // data moved).
    virtual int bulkTransfer(uint8_t endpoint, uint8_t* data, int length, int& transferred,
                             unsigned timeOutMs) = 0;
};

enum class LibusbOpenStatus { Opened, NotFound, AccessDenied, Error };

class LibusbBackend {
public:
    virtual ~LibusbBackend() = default;
    // Opens the first device with this vendor and product id, with the kernel driver
    // detached automatically while the interface is claimed.
    virtual LibusbOpenStatus open(uint16_t vendorId, uint16_t productId,
                                  std::unique_ptr<LibusbHandle>& handle) = 0;
};

// The backend over the real libusb-1.0 (context created on first use).
std::shared_ptr<LibusbBackend> makeLibusbBackend();

// The opened device over a libusb handle whose interface 0 is claimed; releases the
// interface and closes the handle when destroyed.
std::unique_ptr<UsbDevice> makeLibusbDevice(std::unique_ptr<LibusbHandle> handle);

} // namespace usb
