/*
 * Stands in for the hardware under the synchronisation code. A call on FakeLink is logged, passes
 * through the onCall hook and only then acts on a FakeDevice, so a test can change the device in
 * mid-sequence. Reads take two steps: a Read or GetMapFromHard call copies device data to a
 * buffer, and a Get call hands that buffer over. Maps go through the device's active map, so
 * SetActiveMap has to come first. SyncFixture ties this to a Configuration and starts with devices
 * and image equal.
 */
#pragma once
// A link to scripted devices that logs every call, for the synchronisation and
// download tests.  Each station's device keeps what is written to it, except the
// registers and cells it is told to refuse.

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "config/Link.h"

// Holds a station's contents, the faults a test switches on, and the buffers of the last read.
// With the defaults the device is on line, unlocked and accepts everything.
struct FakeDevice {
    // Only 2 counts as on line; at any other value reads and writes do nothing.
    int linkState = 2;
    bool locked = false;  // status word 39, bit 0
    bool hostOk = true;   // SetActiveHost answer
    bool selects = true;  // SetActiveMap moves the active map
    bool readFails = false;
    bool mapReadFails = false;
    // The slot that GetMapFromHard reads and SendMap writes; also reported in status word 39.
    int activeMap = 0;
    // The tests use word 118 for the firmware version and word 119 for the model code.
    uint16_t vars2[128] = {};
    int16_t bank1[80] = {};
    int16_t bank2[64] = {};
    uint8_t maps[20][256] = {};
    // Indexes whose writes are dropped without notice: the old value stays, and SendMap still
    // returns true. A caller finds out only by reading back.
    std::set<int> refused1, refused2, refusedCells;
    // A word of bank 1 / a cell of every map that changes on every read.
    int unstableWord = -1;
    // -1 turns the fault off; otherwise this is the index of the cell.
    int unstableCell = -1;

    // The link's copies as last read.
    int16_t in1[80] = {};
    // A failed read leaves these buffers as they were, so a Get call then returns the older data.
    int16_t in2[64] = {};
    uint8_t mapIn[256] = {};
    // Counts up for both the unstable word and the unstable cell and supplies their changing
    // value.
    int reads = 0;
};

// Answers for stations 0 to 3. Calls that act on a device are logged even when they fail, while
// the plain queries and the buffer Gets are not logged.
class FakeLink : public Link {
public:
    FakeDevice dev[4];
    // 0x300 is 768, above the 632 from which the second bank is read.
    int qxVersion = 0x300;
    // Holds names only, without station or arguments, so counts cover all the stations together.
    std::vector<std::string> log;
    // Runs after a call is logged and before it acts: tests change the device here.
    std::function<void(const std::string&)> onCall;

    int count(const std::string& name) const { return static_cast<int>(std::count(log.begin(), log.end(), name)); }
    // Calls of `name` before the first call of `before`.
    int countBefore(const std::string& name, const std::string& before) const
    {
        // If `before` was never called, this is the end of the log and every call of `name`
        // counts.
        auto end = std::find(log.begin(), log.end(), before);
        return static_cast<int>(std::count(log.begin(), end, name));
    }

    int GetLinkState(int station) override { return valid(station) ? dev[station].linkState : 0; }
    uint16_t GetStationSystemVar(int station, int index) override
    {
        if (!valid(station) || index != 39)
            return 0;
        // Bit 0 is the lock and the active map starts at bit 1: map 15 reads 30 when unlocked and
        // 31 when locked.
        return static_cast<uint16_t>((dev[station].locked ? 1 : 0) | (dev[station].activeMap << 1));
    }
    uint16_t GetStationSystemVar2(int station, int index) override
    {
        return valid(station) && index >= 0 && index < 128 ? dev[station].vars2[index] : 0;
    }
    int GetQxConnectVersion() override { return qxVersion; }

    // call() stands first so that a refused attempt is logged too, and so that the hook can still
    // change linkState or hostOk.
    bool SetActiveHost(int station) override { return call("SetActiveHost") && online(station) && dev[station].hostOk; }

    bool ReadConfiguration1(int station) override { return call("ReadConfiguration1") && readBank1(station); }
    bool ReadConfiguration2(int station) override { return call("ReadConfiguration2") && readBank2(station); }
    bool ReadConfigurations(int station) override
    {
        // Logged under its own name only; counts of ReadConfiguration1 and ReadConfiguration2 do
        // not include it.
        if (!call("ReadConfigurations"))
            return false;
        // Kept in a variable so that the second bank is read even when the first fails.
        bool first = readBank1(station);
        return readBank2(station) && first;
    }
    // 160 bytes are the 80 words of bank 1. The station is not checked here, so it must be 0 to 3.
    void GetConfiguration1(int station, int16_t* dest) override { std::memcpy(dest, dev[station].in1, 160); }
    void GetConfiguration2(int station, int16_t* dest) override { std::memcpy(dest, dev[station].in2, 128); }
    void SendConfiguration1(int station, const int16_t* words) override
    {
        // Nothing is returned, so a write to a station off line is logged and lost without a sign.
        if (call("SendConfiguration1") && online(station))
            write(dev[station].bank1, words, 80, dev[station].refused1);
    }
    void SendConfiguration2(int station, const int16_t* words) override
    {
        if (call("SendConfiguration2") && online(station))
            write(dev[station].bank2, words, 64, dev[station].refused2);
    }

    bool SetActiveMap(int station, int map) override
    {
        if (!call("SetActiveMap") || !online(station))
            return false;
        // With selects off the call still returns true and only the status word shows that the map
        // did not change.
        if (dev[station].selects)
            dev[station].activeMap = map;
        return true;
    }
    bool GetMapFromHard(int station) override
    {
        if (!call("GetMapFromHard") || !online(station) || dev[station].mapReadFails)
            return false;
        FakeDevice& d = dev[station];
        std::memcpy(d.mapIn, d.maps[d.activeMap], 256);
        // Changes the buffer alone; the stored map stays intact, so a test can still compare with
        // it.
        if (d.unstableCell >= 0)
            d.mapIn[d.unstableCell] = static_cast<uint8_t>(++d.reads);
        return true;
    }
    void GetMapBuffer(int station, uint8_t* dest) override { std::memcpy(dest, dev[station].mapIn, 256); }
    bool SendMap(int station, const uint8_t* map) override
    {
        if (!call("SendMap") || !online(station))
            return false;
        FakeDevice& d = dev[station];
        // Cells are copied one by one so that a refused cell keeps its old value while its
        // neighbours change.
        for (int i = 0; i < 256; ++i)
            if (!d.refusedCells.count(i))
                d.maps[d.activeMap][i] = map[i];
        return true;
    }

private:
    static bool valid(int station) { return station >= 0 && station < 4; }
    bool online(int station) const { return valid(station) && dev[station].linkState == 2; }
    bool call(const std::string& name)
    {
        // Logged before the hook runs, so a hook that calls count() already finds this call
        // included.
        log.push_back(name);
        if (onCall)
            onCall(name);
        return true;
    }
    bool readBank1(int station)
    {
        if (!online(station) || dev[station].readFails)
            return false;
        FakeDevice& d = dev[station];
        std::memcpy(d.in1, d.bank1, 160);
        // The first read gives 1, the next 2, and so on, so two successive reads never agree.
        if (d.unstableWord >= 0)
            d.in1[d.unstableWord] = static_cast<int16_t>(++d.reads);
        return true;
    }
    bool readBank2(int station)
    {
        if (!online(station) || dev[station].readFails)
            return false;
        // Has no unstable word: that fault touches bank 1 only.
        std::memcpy(dev[station].in2, dev[station].bank2, 128);
        return true;
    }
    template <typename T>
    static void write(T* device, const T* words, int n, const std::set<int>& refused)
    {
        for (int i = 0; i < n; ++i)
            if (!refused.count(i))
                device[i] = words[i];
    }
};

// ---- fixture: a fresh image, a deterministic main loop, and devices that hold what the
// image holds (as after a download).
#include <memory>

#include "ConfigFixture.h"
#include "config/Download.h"
#include "config/Sync.h"
#include "platform/MainLoop.h"

// Prepares the state just after a download: devices equal to the image and the images marked
// valid. A test may call SetUp again for a fresh start in mid-test.
class SyncFixture : public ConfigTest {
protected:
    platform::ManualLoop loop;
    FakeLink link;
    std::unique_ptr<Configuration> cfg;

    void SetUp() override
    {
        ConfigTest::SetUp();
        platform::setMainLoop(&loop);
        // Assigning a new link clears contents, faults, hook and log in place, so references to
        // link stay valid.
        link = FakeLink();
        cfg = std::make_unique<Configuration>();
        // At 2080 a download takes all twenty engine maps; at 2079 it takes nine.
        link.dev[0].vars2[118] = 2080;
        link.dev[0].vars2[119] = 48;
        // Must follow the new link, whose devices start out zeroed.
        mirrorImage();
        stationImageValid0 = stationImageValid2 = stationImageValid3 = true;
        cfg->TakeRefreshNeeded();
    }
    void TearDown() override
    {
        // The configuration goes while the main loop is still set.
        cfg.reset();
        // The loop is a member of this fixture, so the platform must not keep a pointer to it
        // after the test.
        platform::setMainLoop(nullptr);
        ConfigTest::TearDown();
    }

    // The devices hold what the image holds.
    void mirrorImage()
    {
        std::memcpy(link.dev[0].bank1, imageVcnf, sizeof(imageVcnf));
        std::memcpy(link.dev[0].bank2, imageVcnf2, sizeof(imageVcnf2));
        // The unused slot has no place in the image, so the device's map there stays zero.
        for (int s = 0; s < kEngineSlots; ++s)
            if (s != kUnusedSlot)
                std::memcpy(link.dev[0].maps[s], imageMaps[slotStorageIndex(s)], kMapCells);
        std::memcpy(link.dev[2].bank1, imageEcnf, sizeof(imageEcnf));
        std::memcpy(link.dev[2].bank2, imageEcnf2, sizeof(imageEcnf2));
        // Station 2 has a single map, held in slot 0.
        std::memcpy(link.dev[2].maps[0], imageEtcMap, kMapCells);
        std::memcpy(link.dev[3].bank1, imageGcnf, sizeof(imageGcnf));
        std::memcpy(link.dev[3].bank2, imageGcnf2, sizeof(imageGcnf2));
        for (int m = 0; m < kGbxMapCount; ++m)
            std::memcpy(link.dev[3].maps[m], imageGbxMaps[m], kMapCells);
    }

    // The passes a 66 ms timer runs.
    void passes(int station, int n)
    {
        // Each pass stands for 66 ms, so ten passes cover 660 ms without waiting.
        for (int i = 0; i < n; ++i)
            syncStation(&link, station, 66);
    }

    static bool stationPending(int station)
    {
        // The map flags are scanned as one flat run over all the maps, starting from the first
        // cell.
        if (station == 0)
            return anyPending(pendingVcnf, kBank1Words) || anyPending(pendingVcnf2, kBank2Words) ||
                   anyPending(&pendingMaps[0][0], kEngineMapCount * kMapCells);
        if (station == 2)
            return anyPending(pendingEcnf, kBank1Words) || anyPending(pendingEcnf2, kBank2Words) ||
                   anyPending(pendingEtcMap, kMapCells);
        // Reached for every station other than 0 and 2, so station 1 would get station 3's answer.
        return anyPending(pendingGcnf, kBank1Words) || anyPending(pendingGcnf2, kBank2Words) ||
               anyPending(&pendingGbxMaps[0][0], kGbxMapCount * kMapCells);
    }
};
