#pragma once
// The USB transport under the link thread: an opened device that moves vendor control
// transfers and bulk transfers with time-outs, and the discovery that finds and opens the
// interface.  Discovery tries the device-interface enumeration stage first (this platform
// has none of its own: it lists what the caller hands in, such as the simulated devices)
// and then libusb by vendor and product id.  Only the link thread uses these objects;
// nothing here is locked.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/Protocol.h"

namespace usb {

class LibusbBackend;

// Which path carries the transfers of an open device (the link's `transportKind`).
enum class TransportKind { None = 0, Enumerated = 1, Libusb = 2 };

// An opened USB interface.  Destroying it releases the interface and closes the device.
class UsbDevice {
public:
    virtual ~UsbDevice() = default;

    virtual TransportKind kind() const = 0;

    // One control transfer; the data stage is `length` bytes of `data` (out or in by the
    // direction bit of requestType).  Returns the bytes moved in the data stage, negative on
    // failure.
    virtual int controlTransfer(uint8_t requestType, uint8_t request, uint16_t value,
                                uint16_t index, uint8_t* data, uint16_t length,
                                unsigned timeOutMs) = 0;
    // One bulk IN transfer of at most `length` bytes: the count received, or -1.
    virtual int bulkRead(uint8_t endpoint, uint8_t* buffer, int length, unsigned timeOutMs) = 0;
    // One bulk OUT transfer: the count sent, or -1.
    virtual int bulkWrite(uint8_t endpoint, const uint8_t* buffer, int length,
                          unsigned timeOutMs) = 0;

    // The bulk endpoints found by discovery (the defaults until then).
    uint8_t bulkInEndpoint() const { return bulkIn_; }
    uint8_t bulkOutEndpoint() const { return bulkOut_; }
    void setEndpoints(uint8_t in, uint8_t out)
    {
        bulkIn_ = in;
        bulkOut_ = out;
    }

private:
    uint8_t bulkIn_ = kDefaultBulkInEndpoint;
    uint8_t bulkOut_ = kDefaultBulkOutEndpoint;
};

// A pipe of an interface found by the enumeration stage.
struct PipeInfo {
    enum class Type { Control, Isochronous, Bulk, Interrupt };
    Type type;
    uint8_t id;  // endpoint address; bit 7 set = IN
};

// The device-interface enumeration stage (the stand-in for the platform's own USB driver
// stack).  presentInterfaces gives the paths of present interfaces of a class identifier,
// or nothing when no information set can be had.  openInterface opens a path and reports
// its pipes; nullptr when the device refuses.
class DeviceEnumerator {
public:
    virtual ~DeviceEnumerator() = default;
    virtual std::optional<std::vector<std::string>> presentInterfaces(const std::string& guid) = 0;
    struct Opened {
        std::unique_ptr<UsbDevice> device;
        std::vector<PipeInfo> pipes;  // of alternate setting 0
    };
    virtual std::optional<Opened> openInterface(const std::string& path) = 0;
};

// The enumerator of this platform's own USB stack: it lists nothing.
std::shared_ptr<DeviceEnumerator> emptyEnumerator();

enum class OpenStatus {
    Opened,    // device holds the open transport
    NotFound,  // nothing found: the caller sets link state 0 and retries in 1000 ms
    Failed,    // found but not usable (closed again): link state 0, retry as after a close
};

struct OpenResult {
    OpenStatus status = OpenStatus::NotFound;
    std::unique_ptr<UsbDevice> device;  // set when Opened; endpoints already taken over
};

// Finds and opens the interface.  Owns the libusb context for its whole life, so the link
// keeps one discovery object as long as it lives.
class UsbDiscovery {
public:
    // The platform's (empty) enumerator and the real libusb backend.
    UsbDiscovery();
    // For tests: any enumerator and libusb backend (either may be null to skip that stage).
    UsbDiscovery(std::shared_ptr<DeviceEnumerator> enumerator,
                 std::shared_ptr<LibusbBackend> libusb);
    ~UsbDiscovery();
    UsbDiscovery(const UsbDiscovery&) = delete;
    UsbDiscovery& operator=(const UsbDiscovery&) = delete;

    // One discovery attempt: the enumeration stage (first class identifier twice, then the
    // second once), then libusb.
    OpenResult open();

    // Where a problem the user must fix (no permission on the device) is reported, once
    // for the life of this object.  Standard error by default.
    void setReporter(std::function<void(const std::string&)> reporter);

private:
    std::optional<OpenResult> openEnumerated();
    OpenResult openLibusb();
    void reportOnce(const std::string& message);

    std::shared_ptr<DeviceEnumerator> enumerator_;
    std::shared_ptr<LibusbBackend> libusb_;
    std::function<void(const std::string&)> reporter_;
    bool permissionReported_ = false;
};

} // namespace usb
