/*
 * Carries the calls of the libusb seam to libusb-1.0 itself. The backend walks the device list and
 * wraps a device it opens in a handle object that closes it on destruction; that handle can then
 * be moved into a device object, which also releases the claimed interface. Descriptors are copied
 * out of libusb's structures, and bulk results are turned into byte counts. Handles depend on the
 * backend's context, so they must be destroyed before the backend is.
 */
#include "link/UsbLibusb.h"

#include <libusb.h>

namespace usb {

namespace {

class RealHandle final : public LibusbHandle {
public:
    explicit RealHandle(libusb_device_handle* h) : h_(h) {}
    ~RealHandle() override { libusb_close(h_); }

    int resetDevice() override { return libusb_reset_device(h_); }
    int releaseInterface(int n) override { return libusb_release_interface(h_, n); }
    int claimInterface(int n) override { return libusb_claim_interface(h_, n); }
    int getConfiguration(int& c) override { return libusb_get_configuration(h_, &c); }
    int setConfiguration(int c) override { return libusb_set_configuration(h_, c); }

    int deviceDescriptor(DeviceDescriptor& out) override
    {
        libusb_device_descriptor d{};
        const int r = libusb_get_device_descriptor(libusb_get_device(h_), &d);
        if (r < 0)
            return r;
        out.vendorId = d.idVendor;
        out.productId = d.idProduct;
        out.numConfigurations = d.bNumConfigurations;
        return 0;
    }

    int configDescriptor(int index, ConfigDescriptor& out) override
    {
        libusb_config_descriptor* c = nullptr;
        const int r = libusb_get_config_descriptor(libusb_get_device(h_), uint8_t(index), &c);
        if (r < 0)
            return r;
        // Cleared first, so interfaces left in a reused structure don't add to the count. On a
        // failed read above, out keeps what it had.
        out = ConfigDescriptor{};
        out.configurationValue = c->bConfigurationValue;
        for (int i = 0; i < c->bNumInterfaces; ++i) {
            InterfaceDescriptor iface;
            const libusb_interface& li = c->interface[i];
            for (int a = 0; a < li.num_altsetting; ++a) {
                AltSettingDescriptor alt;
                const libusb_interface_descriptor& ld = li.altsetting[a];
                for (int e = 0; e < ld.bNumEndpoints; ++e)
                    alt.endpoints.push_back({ld.endpoint[e].bEndpointAddress, ld.endpoint[e].bmAttributes});
                iface.altSettings.push_back(std::move(alt));
            }
            out.interfaces.push_back(std::move(iface));
        }
        // libusb allocated the descriptor, and the copy above keeps no pointers into it, so it can
        // be freed here.
        libusb_free_config_descriptor(c);
        return 0;
    }

    int controlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                        uint8_t* data, uint16_t length, unsigned timeOutMs) override
    {
        return libusb_control_transfer(h_, requestType, request, value, index, data, length, timeOutMs);
    }

    int bulkTransfer(uint8_t endpoint, uint8_t* data, int length, int& transferred,
                     unsigned timeOutMs) override
    {
        // Zeroed first, so a call that fails before moving data reports none.
        transferred = 0;
        return libusb_bulk_transfer(h_, endpoint, data, length, &transferred, timeOutMs);
    }

private:
    libusb_device_handle* h_;
};

class RealBackend final : public LibusbBackend {
public:
    ~RealBackend() override
    {
        if (context_)
            libusb_exit(context_);
    }

    LibusbOpenStatus open(uint16_t vendorId, uint16_t productId,
                          std::unique_ptr<LibusbHandle>& handle) override
    {
        handle.reset();
        // The context is made once and kept for later calls. A failed init leaves it null, so the
        // next open tries again and the destructor skips libusb_exit.
        if (!context_ && libusb_init(&context_) < 0) {
            context_ = nullptr;
            return LibusbOpenStatus::Error;
        }
        // Walk the list rather than open by id, so a device we may not open is told apart
        // from no device at all.
        libusb_device** list = nullptr;
        const ssize_t n = libusb_get_device_list(context_, &list);
        if (n < 0)
            return LibusbOpenStatus::Error;
        LibusbOpenStatus status = LibusbOpenStatus::NotFound;
        for (ssize_t i = 0; i < n; ++i) {
            libusb_device_descriptor d{};
            if (libusb_get_device_descriptor(list[i], &d) < 0 || d.idVendor != vendorId ||
                d.idProduct != productId)
                continue;
            libusb_device_handle* h = nullptr;
            const int r = libusb_open(list[i], &h);
            if (r == 0) {
                libusb_set_auto_detach_kernel_driver(h, 1);
                handle = std::make_unique<RealHandle>(h);
                status = LibusbOpenStatus::Opened;
                break;
            }
            // A match that fails to open doesn't end the search, as a later one may still open. If
            // none does, the status is that of the last failure: AccessDenied followed by another
            // error gives Error.
            status = r == LIBUSB_ERROR_ACCESS ? LibusbOpenStatus::AccessDenied : LibusbOpenStatus::Error;
        }
        // The 1 drops the list's reference to each device; an opened handle holds its own, so its
        // device stays valid.
        libusb_free_device_list(list, 1);
        return status;
    }

private:
    libusb_context* context_ = nullptr;
};

class LibusbDevice final : public UsbDevice {
public:
    explicit LibusbDevice(std::unique_ptr<LibusbHandle> h) : h_(std::move(h)) {}
    // This body runs before h_ is destroyed, so the interface is released while the handle is
    // still open.
    ~LibusbDevice() override { h_->releaseInterface(kUsbInterfaceNumber); }

    TransportKind kind() const override { return TransportKind::Libusb; }

    int controlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                        uint8_t* data, uint16_t length, unsigned timeOutMs) override
    {
        return h_->controlTransfer(requestType, request, value, index, data, length, timeOutMs);
    }

    int bulkRead(uint8_t endpoint, uint8_t* buffer, int length, unsigned timeOutMs) override
    {
        int got = 0;
        // If 64 of 512 bytes arrive before a time-out, the result is 64 and the error is dropped,
        // so a caller sees a short read only by comparing with length. -1 means an error with no
        // data; 0 is a success that moved nothing.
        const int r = h_->bulkTransfer(endpoint, buffer, length, got, timeOutMs);
        // Whatever arrived before a time-out is still data the caller must account for.
        if (r < 0 && got <= 0)
            return -1;
        return got;
    }

    int bulkWrite(uint8_t endpoint, const uint8_t* buffer, int length, unsigned timeOutMs) override
    {
        int sent = 0;
        // libusb takes one non-const buffer type for both directions; with an OUT endpoint it only
        // reads from it.
        const int r = h_->bulkTransfer(endpoint, const_cast<uint8_t*>(buffer), length, sent, timeOutMs);
        if (r < 0 && sent <= 0)
            return -1;
        return sent;
    }

private:
    std::unique_ptr<LibusbHandle> h_;
};

} // namespace

std::shared_ptr<LibusbBackend> makeLibusbBackend() { return std::make_shared<RealBackend>(); }

std::unique_ptr<UsbDevice> makeLibusbDevice(std::unique_ptr<LibusbHandle> handle)
{
    return std::make_unique<LibusbDevice>(std::move(handle));
}

} // namespace usb
