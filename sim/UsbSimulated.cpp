// The simulated devices as seen by the enumeration stage: an in-process device whose
// transfers go straight to the simulator.

#include "sim/UsbSimulated.h"

#include "sim/Simulator.h"

namespace usb {

namespace {

// Lists a simulator's USB interface as a path and turns such a path into an open device whose
// transfers are direct calls on the simulator. Opening obtains a session number, which the device
// passes with each transfer and gives up when it is destroyed. The enumerator and its devices
// share ownership of the simulator, so a device may outlive the enumerator that opened it.
class SimulatedDevice final : public UsbDevice {
public:
    SimulatedDevice(std::shared_ptr<sim::Simulator> s, uint64_t session)
        : sim_(std::move(s)), session_(session)
    {
    }
    ~SimulatedDevice() override { sim_->disconnect(session_); }

    TransportKind kind() const override { return TransportKind::Enumerated; }

    int controlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                        uint8_t* data, uint16_t length, unsigned) override
    {
        // Negative results pass through unchanged here, unlike in the bulk calls.
        return sim_->control(session_, requestType, request, value, index, data, length);
    }
    int bulkRead(uint8_t endpoint, uint8_t* buffer, int length, unsigned) override
    {
        const int r = sim_->bulkRead(session_, endpoint, buffer, length);
        // Simulator error codes collapse to -1, so the caller cannot tell them apart; 0 and above
        // is returned as it is.
        return r < 0 ? -1 : r;
    }
    int bulkWrite(uint8_t endpoint, const uint8_t* buffer, int length, unsigned) override
    {
        const int r = sim_->bulkWrite(session_, endpoint, buffer, length);
        return r < 0 ? -1 : r;
    }

private:
    std::shared_ptr<sim::Simulator> sim_;
    uint64_t session_;
};

PipeInfo::Type pipeType(sim::Pipe::Type t)
{
    switch (t) {
    case sim::Pipe::Type::Bulk: return PipeInfo::Type::Bulk;
    case sim::Pipe::Type::Interrupt: return PipeInfo::Type::Interrupt;
    case sim::Pipe::Type::Isochronous: return PipeInfo::Type::Isochronous;
    default: return PipeInfo::Type::Control;
    }
}

class SimulatedEnumerator final : public DeviceEnumerator {
public:
    explicit SimulatedEnumerator(std::shared_ptr<sim::Simulator> s) : sim_(std::move(s)) {}

    std::optional<std::vector<std::string>> presentInterfaces(const std::string& guid) override
    {
        std::vector<std::string> paths;
        // Unplugged, or asked for another GUID, the answer is an empty list, not nullopt.
        if (sim_->interfacePlugged() && guid == sim_->enumerationGuid())
            paths.push_back(kPathPrefix + guid);
        return paths;
    }

    std::optional<Opened> openInterface(const std::string& path) override
    {
        // Searching from position 0 matches only at the very start: a path with the prefix further
        // in yields npos and is refused.
        if (path.rfind(kPathPrefix, 0) != 0)
            return std::nullopt;
        const uint64_t session = sim_->connect();
        // Session 0 means no connection; leaving before a device exists keeps its destructor from
        // disconnecting session 0.
        if (session == 0)
            return std::nullopt;
        Opened o;
        o.device = std::make_unique<SimulatedDevice>(sim_, session);
        for (const sim::Pipe& p : sim_->pipes())
            o.pipes.push_back({pipeType(p.type), p.address});
        return o;
    }

private:
    static constexpr const char* kPathPrefix = "sim:usb#vid_ffff&pid_0033#";
    std::shared_ptr<sim::Simulator> sim_;
};

} // namespace

std::shared_ptr<DeviceEnumerator> simulatedEnumerator(std::shared_ptr<sim::Simulator> simulator)
{
    return std::make_shared<SimulatedEnumerator>(std::move(simulator));
}

} // namespace usb
