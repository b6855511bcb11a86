// The program's real libusb path (discovery, the libusb backend and the link thread) over
// an emulated kernel device whose transfers the simulator answers: the descriptor rules,
// a cable pulled in the middle of a transfer, and a device this user may not open.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "link/Uqxcomm.h"
#include "link/UsbLibusb.h"
#include "platform/MainLoop.h"
#include "protocol/UsbTransport.h"
#include "sim/Simulator.h"
#include "tests/common/EmulatedUsbNode.h"
#include "tests/common/TestWatchdog.h"

namespace {

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// The real backend, its open attempts counted.
struct CountingBackend : usb::LibusbBackend {
    std::shared_ptr<usb::LibusbBackend> real = usb::makeLibusbBackend();
    std::atomic<int> opens{0};
    usb::LibusbOpenStatus open(uint16_t vid, uint16_t pid, std::unique_ptr<usb::LibusbHandle>& h) override
    {
        ++opens;
        return real->open(vid, pid, h);
    }
};

usbnode::Layout layout(int configurationReading, std::vector<uint8_t> endpoints = {0x81, 0x01})
{
    usbnode::Layout l;
    l.configurationReading = configurationReading;
    l.endpoints = std::move(endpoints);
    return l;
}

class UsbNode : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim = std::make_shared<sim::Simulator>();
        sim->freezeClock(true);
        node = std::make_unique<usbnode::Emulation>(sim);
        if (!usbnode::preloaded())
            GTEST_SKIP() << "not under umockdev-wrapper (ctest runs it so): without it libusb would see "
                            "this machine's own USB devices";
        platform::setMainLoop(&loop);
    }
    void TearDown() override
    {
        comm.reset();  // the link and its libusb context go before the nodes
        backend.reset();
        node.reset();
        platform::setMainLoop(nullptr);
    }

    void startLink()
    {
        auto discovery = std::make_unique<usb::UsbDiscovery>(usb::emptyEnumerator(), backend);
        discovery->setReporter([this](const std::string& m) {
            std::lock_guard g(reportsMutex);
            reports.push_back(m);
        });
        comm = std::make_unique<TQxComm>(false, std::move(discovery));
    }
    size_t reportCount()
    {
        std::lock_guard g(reportsMutex);
        return reports.size();
    }

    bool pumpUntil(const std::function<bool()>& done, int ms = 10000) { return loop.waitWhilePumping(done, ms); }
    // On line with its live values read: the model the simulated engine unit reports.
    bool identified()
    {
        return pumpUntil([&] {
            return comm->GetLinkState(kStationEngine) == 2 &&
                   comm->GetStationSystemVar2(kStationEngine, kVar2ModelId) == 48;
        });
    }

    // Bounds the members' ends too (the link thread's join).
    TestWatchdog watchdog{std::chrono::seconds(120)};
    platform::ManualLoop loop{true};
    std::shared_ptr<sim::Simulator> sim;
    std::unique_ptr<usbnode::Emulation> node;
    std::shared_ptr<CountingBackend> backend = std::make_shared<CountingBackend>();
    std::mutex reportsMutex;
    std::vector<std::string> reports;
    std::unique_ptr<TQxComm> comm;
};

TEST_F(UsbNode, DiscoveryFollowsTheDescriptorsAndRefusesWhatItCannotUse)
{
    struct Case {
        const char* name;
        usbnode::Layout layout;
        std::function<void(usbnode::Emulation&)> fault;
        usb::OpenStatus status;
        std::vector<int> configurationsSet;
    } cases[] = {
        {"configuration 1", layout(1), nullptr, usb::OpenStatus::Opened, {}},
        {"configuration reading 2", layout(2), nullptr, usb::OpenStatus::Opened, {1}},
        {"three endpoints", layout(1, {0x81, 0x01, 0x82}), nullptr, usb::OpenStatus::Failed, {}},
        {"claim answered EBUSY", layout(1), [](usbnode::Emulation& e) { e.failIoctl(USBDEVFS_DISCONNECT_CLAIM, EBUSY); },
         usb::OpenStatus::Failed, {}},
        {"every ioctl answering ENODEV", layout(1), [](usbnode::Emulation& e) { e.failEveryIoctl(ENODEV); },
         usb::OpenStatus::Failed, {}},
        {"the node gone", layout(1), [](usbnode::Emulation& e) { e.removeNodeFile(); }, usb::OpenStatus::NotFound, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        node.reset();
        node = std::make_unique<usbnode::Emulation>(sim);
        node->plug(c.layout);
        if (c.fault)
            c.fault(*node);
        usb::UsbDiscovery discovery(usb::emptyEnumerator(), usb::makeLibusbBackend());
        usb::OpenResult r = discovery.open();
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(node->configurationsSet(), c.configurationsSet);
        if (c.status != usb::OpenStatus::Opened) {
            EXPECT_FALSE(r.device);
            continue;
        }
        ASSERT_TRUE(r.device);
        EXPECT_EQ(r.device->kind(), usb::TransportKind::Libusb);
        EXPECT_EQ(r.device->bulkInEndpoint(), 0x81);
        EXPECT_EQ(r.device->bulkOutEndpoint(), 0x01);
        EXPECT_EQ(node->claims(), 1);
    }
}

TEST_F(UsbNode, TheLinkIdentifiesTheInterfaceAndItsStationsOverTheNode)
{
    node->plug();
    sim->clearTransferLog();
    const auto started = Clock::now();
    startLink();
    ASSERT_TRUE(identified());
    std::printf("[ figure ] station 0 on line %lld ms after the link started\n", msSince(started));

    const std::vector<sim::TransferRecord> log = sim->transferLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].kind, sim::TransferRecord::Kind::Control);
    EXPECT_EQ(log[0].request, 7);  // the interface poll starts with the clock
    EXPECT_EQ(log[0].result, 12);
    // Every data phase went to the endpoints the descriptors name, none was refused.
    for (const sim::TransferRecord& t : log)
        if (t.kind != sim::TransferRecord::Kind::Control) {
            EXPECT_EQ(t.endpoint, t.kind == sim::TransferRecord::Kind::BulkIn ? 0x81 : 0x01);
            EXPECT_GE(t.result, 0);
        }
    EXPECT_EQ(comm->GetQxConnectVersion(), int(sim->interfaceVersion()));
}

TEST_F(UsbNode, ACablePulledMidTransferTakesTheLinkOffLineAndANewNodeBringsItBack)
{
    struct Case {
        const char* name;
        usbnode::UrbKind pulledDuring;
    } cases[] = {{"during a read", usbnode::UrbKind::BulkIn}, {"during a write", usbnode::UrbKind::BulkOut}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        comm.reset();
        node.reset();  // one test bed at a time: the last one gone takes umockdev's setting with it
        node = std::make_unique<usbnode::Emulation>(sim);
        node->plug();
        startLink();
        ASSERT_TRUE(identified());

        node->pullDuringNext(c.pulledDuring);
        if (c.pulledDuring == usbnode::UrbKind::BulkOut)
            comm->SetTime(1700000000);  // the clock write is the one bulk write of an idle link
        ASSERT_TRUE(pumpUntil([&] { return node->pulled(); }));
        const auto pulled = Clock::now();
        ASSERT_TRUE(pumpUntil([&] { return comm->GetLinkState(kStationEngine) != 2; }));
        const long long offLine = msSince(pulled);
        // The transfer in flight came back as the kernel gives it back; none waited for its
        // time-out to be discarded.
        EXPECT_EQ(node->discards(), 0);
        EXPECT_LT(offLine, 1000);
        node->removeDead();
        ASSERT_TRUE(pumpUntil([&] { return comm->GetLinkState(kStationUsb) == 0; }));

        node->plug();
        const auto plugged = Clock::now();
        ASSERT_TRUE(identified());
        std::printf("[ figure ] %s: off line %lld ms after the pull, on line again %lld ms after a new node\n",
                    c.name, offLine, msSince(plugged));
    }
}

TEST_F(UsbNode, ANodeThisUserMayNotOpenIsToldOnceAndOpensOnceAccessIsGiven)
{
    usbnode::Layout closed;
    closed.mode = 0;
    node->plug(closed);
    usbnode::WithoutPermissionOverride user;
    startLink();
    ASSERT_TRUE(pumpUntil([&] { return backend->opens >= 3; }));
    EXPECT_EQ(comm->GetLinkState(kStationUsb), 0);
    ASSERT_EQ(reportCount(), 1u);
    EXPECT_THAT(reports[0], ::testing::HasSubstr("permission"));

    node->setMode(0660);
    ASSERT_TRUE(identified());
    EXPECT_EQ(reportCount(), 1u);
}

} // namespace
