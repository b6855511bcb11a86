#pragma once
// One simulated station behind the interface: its application (live blocks, register
// banks, maps with the active map, mailbox commands, active host, lock) and, when one is
// installed, its boot loader.  Not locked itself: the Simulator owns every station and
// calls it under its own lock.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <vector>

#include "protocol/Protocol.h"
#include "sim/BootLoader.h"

namespace sim {

using Bank1 = std::array<int16_t, kConfiguration1Words>;
using Bank2 = std::array<int16_t, kConfiguration2Words>;
using Map = std::array<uint8_t, kMapBytes>;

// Blocks whose reads can be made to change every time.
enum class Block { SystemVars, SystemVars2, Configuration1, Configuration2, Map };

class Station {
public:
    explicit Station(int number);

    int number() const { return number_; }

    // ---- identity
    bool present = false;
    uint16_t firmwareVersion = 0;
    uint16_t modelId = 0;
    uint32_t serialNumber = 0;
    // Number of map slots the firmware offers (engine unit: 20 from 8.20 on, else 9).
    int mapCount() const;

    // ---- application data as stored in the station
    std::array<uint16_t, kSystemVarsWords> vars{};
    std::array<uint16_t, kSystemVars2Words> vars2{};
    // What resetLiveWords puts back: zero, or what the simulation set up at its start.
    std::array<uint16_t, kSystemVarsWords> startVars{};
    std::array<uint16_t, kSystemVars2Words> startVars2{};
    Bank1 bank1{};
    Bank2 bank2{};
    std::vector<Map> maps;  // one per slot; resized with the firmware
    int activeMap = 0;
    Bank1 factoryBank1{};
    Bank2 factoryBank2{};
    std::vector<Map> factoryMaps;

    // ---- lock, key and host
    bool hasKey = false;
    uint16_t key = 0;
    bool writeLocked = false;   // status word 39 bit 0
    uint8_t lockState = 0;      // low nibble of word 117 while locked
    uint8_t activeHost = 0;
    bool otherHostHolds = false;
    std::set<int> refused1, refused2;
    // On coming on line the station takes its key and lock from the lock record in its
    // maps, as the host last wrote it; a record that does not check leaves them as they are.
    void takeLockRecord();

    // ---- behaviour
    bool datalogging = false;
    bool engineRunning = false;
    bool unstable[5] = {};
    uint32_t readCounter = 0;
    int serialAnswersPending = 0;
    std::deque<StationCommand> commands;  // every mailbox command received, oldest first

    // ---- boot loader
    std::unique_ptr<StationBootLoader> bootLoader;
    bool inBootLoader = false;
    Answer bootAnswer{};

    // ---- device side of the requests addressed to this station
    void replySystemVars(uint8_t* out);   // 144 bytes
    void replySystemVars2(uint8_t* out);  // 256 bytes
    void replyConfiguration1(uint8_t* out);
    void replyConfiguration2(uint8_t* out);
    void replyMap(uint8_t* out);
    void writeConfiguration1(const uint8_t* in);
    void writeConfiguration2(const uint8_t* in);
    void writeMap(const uint8_t* in);
    void mailbox(const uint8_t* command);
    // One record of a firmware block; the answer the boot loader gives (zeros without one).
    Answer firmwareRecord(const uint8_t* record);

    // The live words as the station reports them (computed fields filled in).
    uint16_t statusWord() const;
    uint16_t lockWord() const;
    uint8_t reportedLockState() const { return writeLocked ? lockState : 0; }

    void restoreFactory();
    void setFirmwareVersion(uint16_t version);

private:
    void resizeMaps();
    uint32_t nextPerturbation(Block b);

    int number_;
};

} // namespace sim
