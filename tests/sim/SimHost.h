#pragma once
// A minimal host for the simulator tests: opens the simulated interface through discovery
// and sends requests the way the link does (request block, then the bulk phase in pieces).

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "protocol/Protocol.h"
#include "protocol/UsbTransport.h"
#include "sim/Simulator.h"
#include "sim/UsbSimulated.h"

struct SimHost {
    std::shared_ptr<sim::Simulator> sim = std::make_shared<sim::Simulator>();
    std::unique_ptr<usb::UsbDevice> dev;

    bool open()
    {
        usb::UsbDiscovery discovery(usb::simulatedEnumerator(sim), nullptr);
        dev = discovery.open().device;
        return dev != nullptr;
    }

    bool request(uint8_t op, uint32_t lengthWord = 0, uint16_t value = 0)
    {
        auto block = RequestBlock{op, 0, lengthWord}.bytes();
        return dev->controlTransfer(kRequestTypeVendorOut, op, value, 0, block.data(),
                                    kRequestBlockBytes, 100) >= 0;
    }

    // The request and its reads of at most 128 bytes; empty when any step fails.
    std::vector<uint8_t> read(uint8_t op, int bytes, uint32_t lengthWord = 0,
                                             uint16_t value = 0)
    {
        if (!request(op, lengthWord, value))
            return {};
        std::vector<uint8_t> out(static_cast<size_t>(bytes));
        int got = 0;
        while (got < bytes) {
            const int n = dev->bulkRead(dev->bulkInEndpoint(), out.data() + got,
                                        std::min(kBulkPieceBytes, bytes - got), 100);
            if (n <= 0)
                return {};
            got += n;
        }
        return out;
    }

    // The request and its data in one transfer or in pieces of 128; the bytes accepted.
    int write(uint8_t op, const std::vector<uint8_t>& data, bool pieces = false,
              uint32_t lengthWord = 0)
    {
        if (!request(op, lengthWord))
            return -1;
        int sent = 0;
        while (sent < int(data.size())) {
            const int piece = pieces ? std::min(kBulkPieceBytes, int(data.size()) - sent)
                                     : int(data.size()) - sent;
            const int n = dev->bulkWrite(dev->bulkOutEndpoint(), data.data() + sent, piece, 100);
            if (n < 0)
                return -1;
            sent += n;
            if (n < piece)
                break;
        }
        return sent;
    }

    bool command(int station, const StationCommand& c)
    {
        return write(uint8_t(COMM_SEND_NEW + station), {c.begin(), c.end()}) == kStationCommandBytes;
    }

    static uint16_t word(const std::vector<uint8_t>& d, int i) { return getLe16(d.data() + 2 * i); }
};
