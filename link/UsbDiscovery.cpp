/*
 * Opens the USB device in two stages and hands it back with its bulk endpoints set. The first
 * stage asks a DeviceEnumerator for interface paths; if that yields no device, the second finds
 * one by vendor and product id through a LibusbBackend, configures it, claims its interface and
 * checks the descriptor layout. The default constructor supplies an enumerator that finds nothing,
 * so libusb does the work. A refused permission goes to a replaceable reporter, once per discovery
 * object.
 */
#include <cstdio>

#include "link/UsbLibusb.h"
#include "protocol/UsbTransport.h"

namespace usb {

namespace {

class EmptyEnumerator final : public DeviceEnumerator {
public:
    std::optional<std::vector<std::string>> presentInterfaces(const std::string&) override
    {
        return std::vector<std::string>{};
    }
    std::optional<Opened> openInterface(const std::string&) override { return std::nullopt; }
};

void reportToStderr(const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); }

} // namespace

std::shared_ptr<DeviceEnumerator> emptyEnumerator() { return std::make_shared<EmptyEnumerator>(); }

UsbDiscovery::UsbDiscovery() : UsbDiscovery(emptyEnumerator(), makeLibusbBackend()) {}

UsbDiscovery::UsbDiscovery(std::shared_ptr<DeviceEnumerator> enumerator,
                           std::shared_ptr<LibusbBackend> libusb)
    : enumerator_(std::move(enumerator)), libusb_(std::move(libusb)), reporter_(reportToStderr)
{
}

UsbDiscovery::~UsbDiscovery() = default;

void UsbDiscovery::setReporter(std::function<void(const std::string&)> reporter)
{
    // An empty function falls back to stderr, so reporter_ stays callable and reportOnce needs no
    // check.
    reporter_ = reporter ? std::move(reporter) : std::function<void(const std::string&)>(reportToStderr);
}

void UsbDiscovery::reportOnce(const std::string& message)
{
    if (permissionReported_)
        return;
    // Set before the call, and nothing here clears it: repeated open() calls on a refused device
    // give one message, and a later setReporter does not bring it back.
    permissionReported_ = true;
    reporter_(message);
}

OpenResult UsbDiscovery::open()
{
    if (auto r = openEnumerated())
        return std::move(*r);
    return openLibusb();
}

// The enumeration stage: nullopt means "go on with libusb".
std::optional<OpenResult> UsbDiscovery::openEnumerated()
{
    if (!enumerator_)
        return std::nullopt;
    // The first GUID is searched twice before the second gets its turn. The first search with a
    // result decides, since the loop body then returns.
    const char* searches[] = {kDeviceInterfaceGuid1, kDeviceInterfaceGuid1, kDeviceInterfaceGuid2};
    for (const char* guid : searches) {
        auto present = enumerator_->presentInterfaces(guid);
        if (!present)
            return std::nullopt;
        if (present->empty())
            continue;
        const std::string& path = present->front();
        if (path.size() >= kDevicePathMaxChars)
            return std::nullopt;
        auto opened = enumerator_->openInterface(path);
        if (!opened || !opened->device)
            return std::nullopt;
        uint8_t in = kDefaultBulkInEndpoint, out = kDefaultBulkOutEndpoint;
        for (const PipeInfo& p : opened->pipes) {
            // Bit 7 of the pipe id gives the direction: 0x81 replaces in, 0x02 replaces out. A
            // default stays where no bulk pipe has that direction, and the last one wins when
            // several do.
            switch (p.type) {
            case PipeInfo::Type::Bulk:
                (p.id & 0x80 ? in : out) = p.id;
                break;
            case PipeInfo::Type::Interrupt:
                break;  // noted by the device, not used
            default:
                return std::nullopt;  // the opened device is dropped, libusb is tried next
            }
        }
        opened->device->setEndpoints(in, out);
        OpenResult r;
        r.status = OpenStatus::Opened;
        r.device = std::move(opened->device);
        return r;
    }
    return std::nullopt;
}

OpenResult UsbDiscovery::openLibusb()
{
    OpenResult result;
    if (!libusb_)
        return result;
    std::unique_ptr<LibusbHandle> h;
    switch (libusb_->open(kUsbVendorId, kUsbProductId, h)) {
    case LibusbOpenStatus::Opened:
        break;
    case LibusbOpenStatus::AccessDenied:
        reportOnce("velkoran: the USB interface (ffff:0033) is connected but this user may not open it "
                   "(permission denied). Install the udev rule packaging/udev/70-velkoran.rules as "
                   "the README explains, then unplug and plug the interface again.");
        return result;
    default:
        return result;
    }
    result.status = OpenStatus::Failed;  // from here on a failure closes the device again

    h->resetDevice();
    h->releaseInterface(kUsbInterfaceNumber);
    int configuration = 0;
    // The configuration is set only when it can't be read or differs, and before the claim,
    // because libusb refuses to change it while an interface is claimed.
    if (h->getConfiguration(configuration) < 0 || configuration != kUsbConfiguration) {
        if (h->setConfiguration(kUsbConfiguration) < 0)
            return result;
    }
    if (h->claimInterface(kUsbInterfaceNumber) < 0)
        return result;

    DeviceDescriptor device;
    ConfigDescriptor config;
    // The order matters: && stops at the first failure, so the descriptors are looked at only once
    // read, and index 0 is used only after the sizes are known to be 1.
    const bool layoutOk = h->deviceDescriptor(device) >= 0 && h->configDescriptor(0, config) >= 0 &&
                          config.interfaces.size() == 1 &&
                          config.interfaces[0].altSettings.size() == 1 &&
                          config.interfaces[0].altSettings[0].endpoints.size() == 2;
    if (!layoutOk) {
        // No LibusbDevice exists yet to release the interface in its destructor, so the claim is
        // given back here before h closes the handle.
        h->releaseInterface(kUsbInterfaceNumber);
        return result;
    }
    uint8_t in = kDefaultBulkInEndpoint, out = kDefaultBulkOutEndpoint;
    for (const EndpointDescriptor& e : config.interfaces[0].altSettings[0].endpoints) {
        if ((e.attributes & kTransferTypeMask) == kTransferTypeBulk)
            (e.address & 0x80 ? in : out) = e.address;
    }
    result.device = makeLibusbDevice(std::move(h));
    result.device->setEndpoints(in, out);
    result.status = OpenStatus::Opened;
    return result;
}

} // namespace usb
