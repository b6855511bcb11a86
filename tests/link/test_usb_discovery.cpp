// Discovery: the enumeration stage in its order, then libusb with the descriptor rules,
// checked with fake enumerators and fake descriptors.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "link/UsbLibusb.h"
#include "protocol/UsbTransport.h"
#include "sim/Simulator.h"
#include "sim/UsbSimulated.h"

using namespace usb;

namespace {

// Stands in for an opened device where only its kind and its endpoints matter. Bulk transfers fail
// with -1, so a test cannot mistake it for a working link.
class NullDevice : public UsbDevice {
public:
    TransportKind kind() const override { return TransportKind::Enumerated; }
    int controlTransfer(uint8_t, uint8_t, uint16_t, uint16_t, uint8_t*, uint16_t, unsigned) override { return 0; }
    int bulkRead(uint8_t, uint8_t*, int, unsigned) override { return -1; }
    int bulkWrite(uint8_t, const uint8_t*, int, unsigned) override { return -1; }
};

// Lists `paths` for the searches named in `answers` (by their position in the search order)
// and records every call.
struct FakeEnumerator : DeviceEnumerator {
    // Searches and opens share this one list, which lets a test check their order against each
    // other.
    std::vector<std::string> calls;
    // An empty optional means the search got no information set at all; an empty list means it
    // worked and found nothing. Discovery treats the two differently.
    std::vector<std::optional<std::vector<std::string>>> answers;  // per search, in order
    std::vector<PipeInfo> pipes{{PipeInfo::Type::Bulk, 0x81}, {PipeInfo::Type::Bulk, 0x06}};
    bool refuseOpen = false;

    std::optional<std::vector<std::string>> presentInterfaces(const std::string& guid) override
    {
        calls.push_back(guid);
        // The position is taken from the length of the call list, so clearing the list starts the
        // answers again from the first. Opens count too: a search after an open would skip an
        // answer.
        const size_t i = calls.size() - 1;
        // Searches beyond the prepared answers find nothing, so a test only lists the answers it
        // cares about.
        return i < answers.size() ? answers[i] : std::vector<std::string>{};
    }
    std::optional<Opened> openInterface(const std::string& path) override
    {
        // The attempt is recorded before the refusal, so a refused open is still visible in the
        // list.
        calls.push_back("open " + path);
        if (refuseOpen)
            return std::nullopt;
        return Opened{std::make_unique<NullDevice>(), pipes};
    }
};

// A libusb device with fake descriptors; the calls made on it go to a shared journal.
struct FakeUsb {
    // Handles keep a reference to this object and write "close" here when destroyed, so it must
    // outlive them. The tests declare it before the OpenResult for that reason.
    std::vector<std::string> journal;
    int configuration = 1;
    int setConfigurationResult = 0;
    int claimResult = 0;
    // The accepted layout: one interface with one alternate setting and two bulk endpoints
    // (attribute 2). Bit 7 of the address marks the input, so 0x83 reads and 0x04 writes.
    ConfigDescriptor config{1, {InterfaceDescriptor{{AltSettingDescriptor{{{0x83, 2}, {0x04, 2}}}}}}};
};

class FakeHandle : public LibusbHandle {
public:
    explicit FakeHandle(FakeUsb& u) : u_(u) {}
    // Closing is recorded from the destructor, which shows whether a failed open really let go of
    // the handle.
    ~FakeHandle() override { u_.journal.push_back("close"); }
    int resetDevice() override { return note("reset", 0); }
    int releaseInterface(int n) override { return note("release " + std::to_string(n), 0); }
    int claimInterface(int n) override { return note("claim " + std::to_string(n), u_.claimResult); }
    int getConfiguration(int& c) override
    {
        c = u_.configuration;
        return note("get configuration", 0);
    }
    // The stored configuration changes only when the call is set to succeed, as on a real device.
    int setConfiguration(int c) override
    {
        if (u_.setConfigurationResult == 0)
            u_.configuration = c;
        return note("set configuration " + std::to_string(c), u_.setConfigurationResult);
    }
    // Descriptor reads are left out of the journal, so the expected sequences hold just the calls
    // that act on the device or ask for its configuration.
    int deviceDescriptor(DeviceDescriptor& d) override
    {
        d = {kUsbVendorId, kUsbProductId, 1};
        return 0;
    }
    int configDescriptor(int, ConfigDescriptor& c) override
    {
        c = u_.config;
        return 0;
    }
    int controlTransfer(uint8_t, uint8_t, uint16_t, uint16_t, uint8_t*, uint16_t length, unsigned) override
    {
        return length;
    }
    // The result -7 is libusb's time-out code. Halving is integer division: 128 bytes give 64
    // moved, and 1 byte gives none.
    int bulkTransfer(uint8_t, uint8_t*, int length, int& transferred, unsigned) override
    {
        // A time-out after half the data moved.
        transferred = length / 2;
        return -7;
    }

private:
    int note(const std::string& what, int result)
    {
        u_.journal.push_back(what);
        return result;
    }
    FakeUsb& u_;
};

// Counts the opens and checks the requested ids on each. The status matters only with a device
// present, since a null device reports NotFound first. The handle is filled in only on success.
struct FakeBackend : LibusbBackend {
    FakeUsb* device = nullptr;  // null: nothing connected
    LibusbOpenStatus status = LibusbOpenStatus::Opened;
    int opens = 0;
    LibusbOpenStatus open(uint16_t vid, uint16_t pid, std::unique_ptr<LibusbHandle>& h) override
    {
        ++opens;
        EXPECT_EQ(vid, 0xFFFF);
        EXPECT_EQ(pid, 0x0033);
        if (!device)
            return LibusbOpenStatus::NotFound;
        if (status != LibusbOpenStatus::Opened)
            return status;
        h = std::make_unique<FakeHandle>(*device);
        return status;
    }
};

const std::string g1 = kDeviceInterfaceGuid1, g2 = kDeviceInterfaceGuid2;

TEST(UsbDiscovery, WithNothingConnectedSearchesBothClassesThenLibusb)
{
    auto e = std::make_shared<FakeEnumerator>();
    auto b = std::make_shared<FakeBackend>();
    UsbDiscovery d(e, b);
    // The second round shows that a failed attempt leaves nothing behind: the same three searches
    // run again and libusb is asked once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(d.open().status, OpenStatus::NotFound);
        EXPECT_EQ(e->calls, (std::vector<std::string>{g1, g1, g2}));
        EXPECT_EQ(b->opens, attempt + 1);
        e->calls.clear();
    }
}

TEST(UsbDiscovery, EnumerationStageOrder)
{
    using Answers = std::vector<std::optional<std::vector<std::string>>>;
    // Two paths are offered, but only path-a may be opened.
    const std::vector<std::string> found{"path-a", "path-b"};
    // Each case gives the answers per search and the exact calls they should cause. A missing
    // information set ends the enumeration stage at once, while an empty list moves on to the next
    // search. The path of 2048 characters must not even be tried, so no open appears among its
    // calls.
    struct Case {
        const char* name;
        Answers answers;
        std::vector<std::string> calls;
        TransportKind kind;
    } cases[] = {
        {"first search finds it", {found}, {g1, "open path-a"}, TransportKind::Enumerated},
        {"second search of the first class", {std::vector<std::string>{}, found},
         {g1, g1, "open path-a"}, TransportKind::Enumerated},
        {"second class", {std::vector<std::string>{}, std::vector<std::string>{}, found},
         {g1, g1, g2, "open path-a"}, TransportKind::Enumerated},
        {"no information set: straight to libusb", {std::nullopt}, {g1}, TransportKind::Libusb},
        {"no set on the retry", {std::vector<std::string>{}, std::nullopt}, {g1, g1}, TransportKind::Libusb},
        {"over-long path", {std::vector<std::string>{std::string(2048, 'p')}}, {g1}, TransportKind::Libusb},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = std::make_shared<FakeEnumerator>();
        e->answers = c.answers;
        FakeUsb usb;
        auto b = std::make_shared<FakeBackend>();
        // A libusb device is available in every case, so falling through shows as an opened device
        // of the other kind and not as a failure.
        b->device = &usb;
        UsbDiscovery d(e, b);
        OpenResult r = d.open();
        ASSERT_EQ(r.status, OpenStatus::Opened);
        EXPECT_EQ(r.device->kind(), c.kind);
        EXPECT_EQ(e->calls, c.calls);
        // libusb must stay untouched when enumeration has already delivered a device.
        EXPECT_EQ(b->opens, c.kind == TransportKind::Libusb ? 1 : 0);
    }
}

TEST(UsbDiscovery, EnumeratedPipesGiveTheEndpointsOrSendItToLibusb)
{
    using T = PipeInfo::Type;
    // An interrupt pipe is tolerated and does not affect the endpoints, but an isochronous or
    // control pipe rejects the enumerated device, even with two good bulk pipes beside it. The
    // rejected cases expect 0x83 and 0x04, which are the endpoints in FakeUsb's own descriptors.
    struct Case {
        const char* name;
        std::vector<PipeInfo> pipes;
        bool enumerated;
        uint8_t in, out;
    } cases[] = {
        {"two bulk pipes", {{T::Bulk, 0x82}, {T::Bulk, 0x03}}, true, 0x82, 0x03},
        {"interrupt pipe noted", {{T::Interrupt, 0x87}, {T::Bulk, 0x81}, {T::Bulk, 0x01}}, true, 0x81, 0x01},
        {"isochronous pipe", {{T::Bulk, 0x81}, {T::Bulk, 0x01}, {T::Isochronous, 0x83}}, false, 0x83, 0x04},
        {"control pipe", {{T::Control, 0x00}, {T::Bulk, 0x81}, {T::Bulk, 0x01}}, false, 0x83, 0x04},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = std::make_shared<FakeEnumerator>();
        e->answers = {std::vector<std::string>{"p"}};
        e->pipes = c.pipes;
        FakeUsb usb;
        auto b = std::make_shared<FakeBackend>();
        b->device = &usb;
        UsbDiscovery d(e, b);
        OpenResult r = d.open();
        ASSERT_EQ(r.status, OpenStatus::Opened);
        EXPECT_EQ(r.device->kind(), c.enumerated ? TransportKind::Enumerated : TransportKind::Libusb);
        EXPECT_EQ(r.device->bulkInEndpoint(), c.in);
        EXPECT_EQ(r.device->bulkOutEndpoint(), c.out);
    }
    // A device that refuses to open also leaves it to libusb.
    auto e = std::make_shared<FakeEnumerator>();
    e->answers = {std::vector<std::string>{"p"}};
    e->refuseOpen = true;
    // With a null backend there is nothing to fall back on, so the refused open ends as NotFound.
    UsbDiscovery d(e, nullptr);
    EXPECT_EQ(d.open().status, OpenStatus::NotFound);
}

TEST(UsbDiscovery, LibusbSwitchesToConfigurationOneBeforeClaiming)
{
    // Configuration 1 is already right and must not be set again. Both 2 and 0, the unconfigured
    // state, call for the switch.
    for (int current : {1, 2, 0}) {
        SCOPED_TRACE(current);
        FakeUsb usb;
        usb.configuration = current;
        auto b = std::make_shared<FakeBackend>();
        b->device = &usb;
        // A null enumerator sends discovery straight to the libusb stage.
        UsbDiscovery d(nullptr, b);
        OpenResult r = d.open();
        ASSERT_EQ(r.status, OpenStatus::Opened);
        // The order matters: libusb does not allow a configuration change while an interface is
        // claimed, so the release comes before it and the claim after it.
        std::vector<std::string> expected{"reset", "release 0", "get configuration"};
        if (current != 1)
            expected.push_back("set configuration 1");
        expected.push_back("claim 0");
        EXPECT_EQ(usb.journal, expected);
        EXPECT_EQ(r.device->bulkInEndpoint(), 0x83);
        EXPECT_EQ(r.device->bulkOutEndpoint(), 0x04);
        // Destroying the device must give the interface back before the handle closes.
        r.device.reset();
        // The size is asserted first because size() - 2 is unsigned and would wrap round on a
        // shorter journal.
        ASSERT_GE(usb.journal.size(), 2u);
        EXPECT_EQ(usb.journal[usb.journal.size() - 2], "release 0");
        EXPECT_EQ(usb.journal.back(), "close");
    }
}

TEST(UsbDiscovery, LibusbRefusesAnUnexpectedLayoutAndClosesTheDevice)
{
    const EndpointDescriptor in{0x81, 2}, out{0x01, 2}, third{0x82, 3};
    const AltSettingDescriptor good{{in, out}};
    // The defaults describe a device that cooperates, so each case states only what deviates. The
    // case where the configuration cannot be set starts from configuration 2, because from 1 the
    // call would not be made. The claim result -6 is libusb's busy code.
    struct Case {
        const char* name;
        ConfigDescriptor config;
        int setConfigurationResult = 0;
        int claimResult = 0;
        int configuration = 1;
    } cases[] = {
        {"three endpoints", {1, {InterfaceDescriptor{{AltSettingDescriptor{{in, out, third}}}}}}},
        {"one endpoint", {1, {InterfaceDescriptor{{AltSettingDescriptor{{in}}}}}}},
        {"two interfaces", {1, {InterfaceDescriptor{{good}}, InterfaceDescriptor{{good}}}}},
        {"two alternate settings", {1, {InterfaceDescriptor{{good, good}}}}},
        {"no interface", {1, {}}},
        {"configuration cannot be set", {1, {InterfaceDescriptor{{good}}}}, -1, 0, 2},
        {"claim refused", {1, {InterfaceDescriptor{{good}}}}, 0, -6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeUsb usb;
        usb.config = c.config;
        usb.setConfigurationResult = c.setConfigurationResult;
        usb.claimResult = c.claimResult;
        usb.configuration = c.configuration;
        auto b = std::make_shared<FakeBackend>();
        b->device = &usb;
        UsbDiscovery d(nullptr, b);
        OpenResult r = d.open();
        // The device was found but not usable, so the status is Failed and not NotFound.
        EXPECT_EQ(r.status, OpenStatus::Failed);
        EXPECT_FALSE(r.device);
        ASSERT_FALSE(usb.journal.empty());
        // The journal ending in "close" proves that the handle is not leaked on any of these
        // refusals.
        EXPECT_EQ(usb.journal.back(), "close");
    }
}

TEST(UsbDiscovery, PermissionProblemIsReportedOnceWithTheFix)
{
    FakeUsb usb;
    auto b = std::make_shared<FakeBackend>();
    b->device = &usb;
    b->status = LibusbOpenStatus::AccessDenied;
    UsbDiscovery d(nullptr, b);
    std::vector<std::string> reports;
    d.setReporter([&](const std::string& m) { reports.push_back(m); });
    // Each attempt ends as NotFound, but only the first may report, so repeated tries do not flood
    // the user with the same message.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(d.open().status, OpenStatus::NotFound);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_THAT(reports[0], ::testing::HasSubstr("permission"));
    EXPECT_THAT(reports[0], ::testing::HasSubstr("70-velkoran.rules"));
}

TEST(UsbDiscovery, LibusbTransfersCountWhatMovedBeforeATimeOut)
{
    FakeUsb usb;
    auto b = std::make_shared<FakeBackend>();
    b->device = &usb;
    UsbDiscovery d(nullptr, b);
    OpenResult r = d.open();
    ASSERT_TRUE(r.device);
    uint8_t buf[128] = {};
    // Half of 128 bytes moved before the time-out, so the call returns 64 and not the error. The
    // data that did arrive is not lost to the caller.
    EXPECT_EQ(r.device->bulkRead(0x83, buf, 128, 100), 64);
    // Half of 1 is 0, and with no bytes moved the time-out comes back as -1.
    EXPECT_EQ(r.device->bulkWrite(0x04, buf, 1, 100), -1);  // nothing moved
    EXPECT_EQ(r.device->controlTransfer(0x40, 29, 0, 0, buf, 12, 100), 12);
}

TEST(UsbDiscovery, TheSimulatorsInterfaceOpensWithItsOwnPipesWhilePlugged)
{
    auto sim = std::make_shared<sim::Simulator>();
    // There is no libusb backend here, so the device can only have come from the simulator's
    // enumerator.
    UsbDiscovery d(simulatedEnumerator(sim), nullptr);
    OpenResult r = d.open();
    ASSERT_EQ(r.status, OpenStatus::Opened);
    EXPECT_EQ(r.device->kind(), TransportKind::Enumerated);
    EXPECT_EQ(r.device->bulkInEndpoint(), sim::kSimBulkIn);  // from its pipes, not the defaults
    EXPECT_EQ(r.device->bulkOutEndpoint(), sim::kSimBulkOut);
    // Unplugging affects the next search even though the first opened device is still held in r.
    sim->unplugInterface();
    EXPECT_EQ(d.open().status, OpenStatus::NotFound);
}

} // namespace

namespace {

TEST(UsbDiscovery, RealLibusbWithoutTheInterfaceFindsNothing)
{
    // This uses the real library, so the result depends on no such interface being attached to the
    // machine running the test.
    UsbDiscovery d(emptyEnumerator(), makeLibusbBackend());
    EXPECT_EQ(d.open().status, OpenStatus::NotFound);
    EXPECT_EQ(d.open().status, OpenStatus::NotFound);  // the same context, used again
}

} // namespace
