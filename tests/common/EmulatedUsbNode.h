#pragma once
// The USB interface as the kernel shows it, for the program's real libusb path: umockdev
// lays out the device's sysfs record and its /dev/bus/usb node in a test bed of its own,
// and this answers the node's usbfs ioctls in the test's own process, the transfers
// going to a sim::Simulator.  The program must run under umockdev-wrapper (LD_PRELOAD),
// which points libusb at the test bed only: it never sees the machine's own devices.
//
// The handler runs on umockdev's thread, so everything it shares with the test is
// behind one lock, one for every emulation: that thread may still tell of a node's client
// gone after the emulation that plugged the node has ended.  A URB is answered when it is submitted; one the simulator has no data
// for stays in flight until libusb gives up on it (a time-out) and discards it.

// glib names a member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <umockdev.h>
#pragma pop_macro("signals")

#include <linux/capability.h>
#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/Simulator.h"

namespace usbnode {

// One test bed for the whole test program, as a machine has one /sys: libusb's watch for
// devices coming and going stays on it from one test to the next.  umockdev answers a
// node through a socket in the test bed, 42 bytes below the temporary folder, and a
// socket's address holds 107: under a longer TMPDIR the bed goes to a private folder of
// its own with a short name.  The bed's folder goes when the program ends.
inline UMockdevTestbed* testbed()
{
    static UMockdevTestbed* bed = [] {
        static std::string own;  // the short folder made for the bed, if one was
        const char* tmp = std::getenv("TMPDIR");
        const std::string given = tmp ? tmp : "";
        if (given.size() > 60) {
            char pattern[] = "/tmp/vkusb-XXXXXX";
            if (::mkdtemp(pattern)) {
                own = pattern;
                ::setenv("TMPDIR", pattern, 1);  // read once, by the bed's own making
            }
        }
        UMockdevTestbed* b = umockdev_testbed_new();
        if (!own.empty())
            ::setenv("TMPDIR", given.c_str(), 1);
        static std::string root;
        gchar* r = umockdev_testbed_get_root_dir(b);
        root = own.empty() ? std::string(r) : own;
        g_free(r);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(root, ec);
        });
        return b;
    }();
    return bed;
}

// Whether umockdev's preload library is in the process (the test program ran under
// umockdev-wrapper).  Without it libusb would look at the machine's own devices.  Asked
// once the test bed exists: umockdev tells by what /sys looks like.
inline bool preloaded()
{
    testbed();
    return umockdev_in_mock_environment();
}

inline constexpr uint8_t kBulkEndpoints[] = {sim::kSimBulkIn, sim::kSimBulkOut};

// What the node offers when it is plugged.
struct Layout {
    int configurationReading = 1; // sysfs bConfigurationValue
    // Copied from an array: GCC 12 at -O2 takes an initialiser list's copy here for
    // uninitialised (a false warning).
    std::vector<uint8_t> endpoints = std::vector<uint8_t>(std::begin(kBulkEndpoints), std::end(kBulkEndpoints)); // all bulk
    mode_t mode = 0666;
};

// Tests run as root, whom a node's mode does not stop: this thread (and the threads it
// starts) loses the overrides of file permissions until the end of the scope.
class WithoutPermissionOverride {
public:
    WithoutPermissionOverride()
    {
        syscall(SYS_capget, &header_, saved_);
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        syscall(SYS_capset, &header_, lowered);
    }
    ~WithoutPermissionOverride() { syscall(SYS_capset, &header_, saved_); }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
};

enum class UrbKind { Control, BulkIn, BulkOut };

class Emulation {
public:
    // The nodes it plugs go when it goes.
    explicit Emulation(std::shared_ptr<sim::Simulator> simulator)
        : sim_(std::move(simulator)), testbed_(testbed())
    {
    }
    ~Emulation()
    {
        // umockdev's thread may yet answer a node's last ioctl, or tell that its client is
        // gone (a close it has not taken in): the nodes and their handlers stay for the
        // rest of the program, and from here on answer as unplugged.
        std::vector<std::unique_ptr<Node>> nodes;
        {
            std::lock_guard g(mutex_);
            for (auto& n : nodes_) {
                n->owner = nullptr;
                dropUrbs(*n);
            }
            nodes.swap(nodes_);
        }
        for (auto& n : nodes) {
            umockdev_testbed_detach_ioctl(testbed_, n->devPath.c_str(), nullptr);
            if (!n->removed)
                umockdev_testbed_remove_device(testbed_, n->sysPath.c_str());
        }
        {
            std::lock_guard g(mutex_);
            for (auto& n : nodes)
                ended().push_back(std::move(n));
        }
        // umockdev keeps a slot, under fd -1, for each open of a node that failed (a node
        // gone, a node this user may not open), and has fifty; closing -1 gives one back.
        for (int i = 0; i < 50; ++i)
            ::close(-1);
    }
    Emulation(const Emulation&) = delete;
    Emulation& operator=(const Emulation&) = delete;

    // A new node, under a bus and device number no node had before, its handler attached
    // first so that libusb never finds a node nobody answers.
    void plug(const Layout& layout = {})
    {
        // Buses no machine has: a path the test bed lacks falls through to the real /dev.
        static int plugged = 0;
        const int bus = 201 + plugged / 100, device = 2 + plugged % 100;  // 1 is the root hub
        ++plugged;
        auto n = std::make_unique<Node>();
        n->owner = this;
        char name[32], place[48];
        std::snprintf(name, sizeof name, "bus/usb/%03d/%03d", bus, device);
        std::snprintf(place, sizeof place, "/devices/usb%d/%d-%d", bus, bus, device);
        n->devPath = std::string("/dev/") + name;
        n->sysPath = std::string("/sys") + place;
        n->handler = umockdev_ioctl_base_new();
        g_signal_connect_after(n->handler, "handle-ioctl", G_CALLBACK(&Emulation::onIoctl), n.get());
        g_signal_connect(n->handler, "client-vanished", G_CALLBACK(&Emulation::onClosed), n.get());
        umockdev_testbed_attach_ioctl(testbed_, n->devPath.c_str(), n->handler, nullptr);
        const std::string record =
            std::string("P: ") + place + "\nN: " + name +
            "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\nE: BUSNUM=" + std::string(name + 8, 3) +
            "\nE: DEVNUM=" + std::string(name + 12, 3) + "\nE: DEVNAME=" + n->devPath +
            "\nA: busnum=" + std::to_string(bus) + "\\n\nA: devnum=" + std::to_string(device) +
            "\\n\nA: speed=480\\n\nA: bConfigurationValue=" + std::to_string(layout.configurationReading) +
            "\\n\nH: descriptors=" + descriptorsHex(layout.endpoints) + "\n";
        GError* error = nullptr;
        if (!umockdev_testbed_add_from_string(testbed_, record.c_str(), &error)) {
            std::fprintf(stderr, "umockdev: %s\n", error ? error->message : "device not added");
            g_clear_error(&error);
        }
        setMode(layout.mode, n.get());
        std::lock_guard g(mutex_);
        nodes_.push_back(std::move(n));
    }

    // The cable pulled now: every URB in flight comes back as the kernel gives it back
    // (-ESHUTDOWN), every later ioctl answers ENODEV, and the record and node go.
    void pull()
    {
        {
            std::lock_guard g(mutex_);
            if (Node* n = current())
                killLocked(*n);
        }
        removeDead();
    }

    // The cable pulled in the middle of the next URB of this kind: it is taken, left in
    // flight, and given back as above.  pulled() tells when it happened; removeDead()
    // then takes the record away.
    void pullDuringNext(UrbKind kind)
    {
        std::lock_guard g(mutex_);
        pullAt_ = kind;
        pullArmed_ = true;
    }
    bool pulled() const
    {
        std::lock_guard g(mutex_);
        return !pullArmed_ && pullHappened_;
    }
    // The records of pulled nodes go (their handlers stay until the end: libusb may still
    // hold a node open).
    void removeDead()
    {
        std::vector<std::string> gone;
        {
            std::lock_guard g(mutex_);
            for (auto& n : nodes_)
                if (n->dead && !n->removed) {
                    n->removed = true;
                    gone.push_back(n->sysPath);
                }
        }
        for (const std::string& path : gone)
            umockdev_testbed_remove_device(testbed_, path.c_str());
    }

    // Faults of the current node: one ioctl answering an error, or every one.
    void failIoctl(unsigned long request, int error)
    {
        std::lock_guard g(mutex_);
        failRequest_ = request;
        failError_ = error;
    }
    void failEveryIoctl(int error) { failIoctl(kEveryRequest, error); }

    // The node file's mode (a device this user may not open, or access given).
    void setMode(mode_t mode)
    {
        Node* n;
        {
            std::lock_guard g(mutex_);
            n = current();
        }
        setMode(mode, n);
    }
    // The node file removed, the sysfs record left.
    void removeNodeFile()
    {
        Node* n;
        {
            std::lock_guard g(mutex_);
            n = current();
        }
        if (n)
            ::unlink(rootPath(n->devPath).c_str());
    }

    // What the handler saw, over every node.
    std::vector<int> configurationsSet() const
    {
        std::lock_guard g(mutex_);
        return configurationsSet_;
    }
    int discards() const
    {
        std::lock_guard g(mutex_);
        return discards_;
    }
    int claims() const
    {
        std::lock_guard g(mutex_);
        return claims_;
    }
    // Bulk URBs by endpoint address, in order.
    std::vector<uint8_t> bulkEndpoints() const
    {
        std::lock_guard g(mutex_);
        return bulkEndpoints_;
    }
    size_t nodesPlugged() const
    {
        std::lock_guard g(mutex_);
        return nodes_.size();
    }

private:
    static constexpr unsigned long kEveryRequest = ~0ul;

    struct Urb {
        UMockdevIoctlData* urb = nullptr;  // the client's struct usbdevfs_urb, as resolved
        int status = 0;
        int actualLength = 0;
        std::vector<uint8_t> in;  // bytes to hand back at the buffer's start
    };
    struct Node {
        Emulation* owner = nullptr;
        std::string devPath, sysPath;
        UMockdevIoctlBase* handler = nullptr;
        uint64_t session = 0;
        bool dead = false, removed = false;
        std::list<Urb> flying, done;
    };

    // Device descriptor (ffff:0033, one configuration), then configuration 1 with one
    // interface of one setting and the given bulk endpoints.
    static std::string descriptorsHex(const std::vector<uint8_t>& endpoints)
    {
        std::vector<uint8_t> d = {18, 1, 0x00, 0x02, 0xFF, 0, 0, 64, 0xFF, 0xFF, 0x33, 0x00, 0x00, 0x01, 0, 0, 0, 1};
        const uint16_t total = uint16_t(9 + 9 + 7 * endpoints.size());
        const uint8_t config[] = {9, 2, uint8_t(total), uint8_t(total >> 8), 1, 1, 0, 0x80, 50};
        const uint8_t iface[] = {9, 4, 0, 0, uint8_t(endpoints.size()), 0xFF, 0, 0, 0};
        d.insert(d.end(), std::begin(config), std::end(config));
        d.insert(d.end(), std::begin(iface), std::end(iface));
        for (uint8_t address : endpoints) {
            const uint8_t e[] = {7, 5, address, 2, 64, 0, 0};
            d.insert(d.end(), std::begin(e), std::end(e));
        }
        std::string hex;
        char b[3];
        for (uint8_t v : d) {
            std::snprintf(b, sizeof b, "%02x", v);
            hex += b;
        }
        return hex;
    }

    std::string rootPath(const std::string& path) const
    {
        gchar* root = umockdev_testbed_get_root_dir(testbed_);
        std::string r = std::string(root) + path;
        g_free(root);
        return r;
    }
    void setMode(mode_t mode, Node* n)
    {
        if (n)
            ::chmod(rootPath(n->devPath).c_str(), mode);
    }
    Node* current()
    {
        return nodes_.empty() || nodes_.back()->dead ? nullptr : nodes_.back().get();
    }

    // The nodes of emulations that have ended.
    static std::vector<std::unique_ptr<Node>>& ended()
    {
        static std::vector<std::unique_ptr<Node>> nodes;
        return nodes;
    }
    static void dropUrbs(Node& n)
    {
        for (auto* list : {&n.flying, &n.done}) {
            for (Urb& u : *list)
                umockdev_ioctl_data_unref(u.urb);
            list->clear();
        }
    }

    void killLocked(Node& n)
    {
        n.dead = true;
        for (Urb& u : n.flying) {
            u.status = -ESHUTDOWN;
            u.actualLength = 0;
            u.in.clear();
            n.done.push_back(std::move(u));
        }
        n.flying.clear();
        if (n.session)
            sim_->disconnect(n.session);
        n.session = 0;
    }

    static int errnoOf(int simResult)
    {
        switch (simResult) {
        case sim::kErrorNoDevice: return -ENODEV;
        case sim::kErrorPipe: return -EPIPE;
        default: return -EPROTO;
        }
    }

    // One submitted URB, answered at once from the simulator (or left in flight).
    bool submit(Node& n, UMockdevIoctlData* arg)
    {
        UMockdevIoctlData* urbData = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
        auto* urb = reinterpret_cast<usbdevfs_urb*>(urbData->data);
        UMockdevIoctlData* buf = umockdev_ioctl_data_resolve(
            urbData, offsetof(usbdevfs_urb, buffer), gsize(urb->buffer_length), nullptr);
        Urb u;
        u.urb = urbData;
        const UrbKind kind = urb->type == USBDEVFS_URB_TYPE_CONTROL ? UrbKind::Control
                             : (urb->endpoint & 0x80)               ? UrbKind::BulkIn
                                                                    : UrbKind::BulkOut;
        if (pullArmed_ && kind == pullAt_) {
            pullArmed_ = false;
            pullHappened_ = true;
            n.flying.push_back(std::move(u));
            killLocked(n);
            if (buf)
                umockdev_ioctl_data_unref(buf);
            return true;
        }
        if (!n.session)
            n.session = sim_->connect();
        uint8_t* data = buf ? buf->data : nullptr;
        const int length = urb->buffer_length;
        int r = 0;
        if (kind == UrbKind::Control) {
            // The setup packet, then the data stage.
            const uint8_t requestType = data[0];
            auto le16 = [&](int at) { return uint16_t(data[at] | data[at + 1] << 8); };
            std::vector<uint8_t> stage(data + 8, data + length);
            r = sim_->control(n.session, requestType, data[1], le16(2), le16(4), stage.data(), le16(6));
            if (r >= 0 && (requestType & 0x80)) {
                u.in.assign(data, data + 8);
                u.in.insert(u.in.end(), stage.begin(), stage.begin() + r);
            }
        } else {
            bulkEndpoints_.push_back(urb->endpoint);
            if (kind == UrbKind::BulkIn) {
                std::vector<uint8_t> got(static_cast<size_t>(length));
                r = sim_->bulkRead(n.session, urb->endpoint, got.data(), length);
                if (r >= 0)
                    u.in.assign(got.begin(), got.begin() + r);
            } else {
                r = sim_->bulkWrite(n.session, urb->endpoint, data, length);
            }
        }
        if (buf)
            umockdev_ioctl_data_unref(buf);
        if (r == sim::kErrorTimeout) {
            n.flying.push_back(std::move(u));  // nothing comes: libusb's time-out discards it
            return true;
        }
        u.status = r < 0 ? errnoOf(r) : 0;
        u.actualLength = r < 0 ? 0 : r;
        n.done.push_back(std::move(u));
        return true;
    }

    // Hands back the first finished URB, as REAPURBNDELAY does.
    int reap(Node& n, UMockdevIoctlData* arg)
    {
        if (n.done.empty())
            return n.dead ? ENODEV : EAGAIN;
        Urb u = std::move(n.done.front());
        n.done.pop_front();
        auto* urb = reinterpret_cast<usbdevfs_urb*>(u.urb->data);
        urb->status = u.status;
        urb->actual_length = u.actualLength;
        if (!u.in.empty())
            std::memcpy(urb->buffer, u.in.data(), u.in.size());  // one address space
        UMockdevIoctlData* out = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), nullptr);
        umockdev_ioctl_data_set_ptr(out, 0, u.urb);
        umockdev_ioctl_data_unref(out);
        umockdev_ioctl_data_unref(u.urb);
        return 0;
    }

    int discard(Node& n, UMockdevIoctlData* arg)
    {
        void* address = *reinterpret_cast<void**>(arg->data);
        for (auto it = n.flying.begin(); it != n.flying.end(); ++it) {
            if (reinterpret_cast<void*>(it->urb->client_addr) != address)
                continue;
            ++discards_;
            it->status = -ENOENT;
            n.done.splice(n.done.end(), n.flying, it);
            return 0;
        }
        return EINVAL;
    }

    // The answer to one ioctl: 0, or the errno it fails with.
    int answer(Node& n, unsigned long request, UMockdevIoctlData* arg)
    {
        if (n.dead)
            return request == USBDEVFS_REAPURBNDELAY || request == USBDEVFS_REAPURB ? reap(n, arg) : ENODEV;
        if (failError_ && (failRequest_ == kEveryRequest || failRequest_ == request))
            return failError_;
        switch (request) {
        case USBDEVFS_GET_CAPABILITIES: {
            UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(uint32_t), nullptr);
            const uint32_t caps = USBDEVFS_CAP_BULK_SCATTER_GATHER | USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                                  USBDEVFS_CAP_REAP_AFTER_DISCONNECT | USBDEVFS_CAP_ZERO_PACKET;
            std::memcpy(d->data, &caps, sizeof caps);
            umockdev_ioctl_data_unref(d);
            return 0;
        }
        case USBDEVFS_SETCONFIGURATION: {
            UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(unsigned), nullptr);
            unsigned value = 0;
            std::memcpy(&value, d->data, sizeof value);
            umockdev_ioctl_data_unref(d);
            configurationsSet_.push_back(int(value));
            // libusb reads the configuration from sysfs, as the kernel keeps it there.
            umockdev_testbed_set_attribute_int(testbed_, n.sysPath.c_str(), "bConfigurationValue", int(value));
            return 0;
        }
        case USBDEVFS_DISCONNECT_CLAIM:
        case USBDEVFS_CLAIMINTERFACE:
            ++claims_;
            return 0;
        case USBDEVFS_RELEASEINTERFACE:
        case USBDEVFS_RESET:
        case USBDEVFS_CLEAR_HALT:
        case USBDEVFS_IOCTL:
            return 0;
        case USBDEVFS_GETDRIVER:
            return ENODATA;
        case USBDEVFS_SUBMITURB:
            submit(n, arg);
            return 0;
        case USBDEVFS_REAPURB:
        case USBDEVFS_REAPURBNDELAY:
            return reap(n, arg);
        case USBDEVFS_DISCARDURB:
            return discard(n, arg);
        default:
            return ENOTTY;
        }
    }

    static gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self)
    {
        Node& n = *static_cast<Node*>(self);
        int error;
        {
            std::lock_guard g(mutex_);
            error = n.owner ? n.owner->answer(n, umockdev_ioctl_client_get_request(client),
                                              umockdev_ioctl_client_get_arg(client))
                            : ENODEV;
        }
        umockdev_ioctl_client_complete(client, error ? -1 : 0, error);
        return TRUE;
    }

    // The node closed: what its client left behind goes with it, and the next opening
    // is a new session of the simulator.
    static void onClosed(UMockdevIoctlBase*, UMockdevIoctlClient*, gpointer self)
    {
        Node& n = *static_cast<Node*>(self);
        std::lock_guard g(mutex_);
        dropUrbs(n);
        if (n.owner && n.session)
            n.owner->sim_->disconnect(n.session);
        n.session = 0;
    }

    std::shared_ptr<sim::Simulator> sim_;
    UMockdevTestbed* testbed_;
    static inline std::mutex mutex_;
    std::vector<std::unique_ptr<Node>> nodes_;
    unsigned long failRequest_ = 0;
    int failError_ = 0;
    bool pullArmed_ = false, pullHappened_ = false;
    UrbKind pullAt_ = UrbKind::Control;
    std::vector<int> configurationsSet_;
    std::vector<uint8_t> bulkEndpoints_;
    int discards_ = 0, claims_ = 0;
};

} // namespace usbnode
