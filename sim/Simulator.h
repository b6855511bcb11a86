#pragma once
// The simulated USB interface and the four stations behind it.  It speaks the device side
// of the protocol in protocol/Protocol.h: a vendor control transfer carrying the 12-byte
// request block, then the bulk data phase.  It stores what the host writes, so a read-back
// returns it.
//
// Two sides, both thread-safe (one lock): the device side, called by the transport adapter
// on the link thread, and the control API, called by tests and by the program's set-up to
// change what the devices do.
//
// Defaults: the interface (firmware 3.00, platform 43, datalog ring of 4096 records), an
// engine unit on line (firmware 8.20 with 20 map slots, lock state and host bits, model 48)
// and a throttle module on line (firmware 1.25, model 44); the panel and the gearbox
// controller are pluggable.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "livewords/LiveWords.h"
#include "protocol/Protocol.h"
#include "sim/BootLoader.h"
#include "sim/DatalogWriter.h"
#include "sim/Engine.h"
#include "sim/Station.h"

namespace sim {

// Results of the device side on failure, as libusb reports them.
constexpr int kErrorNoDevice = -4;
constexpr int kErrorTimeout = -7;
constexpr int kErrorPipe = -9;

// The simulated interface's bulk endpoints (deliberately not the host's defaults, so a
// host that ignores the descriptors fails).
constexpr uint8_t kSimBulkIn = 0x81;
constexpr uint8_t kSimBulkOut = 0x01;

struct Pipe {
    enum class Type { Control, Isochronous, Bulk, Interrupt };
    Type type;
    uint8_t address;
};

// A fault injected into the next occurrences of one request (by opcode).
enum class FaultKind {
    RefuseControl,  // the control transfer is refused
    FailData,       // every bulk transfer of the data phase fails (time-out)
    ShortData,      // the data phase moves `amount` bytes fewer than asked, then stops
    EmptyData,      // every bulk transfer of the data phase moves 0 bytes
};
struct Fault {
    FaultKind kind = FaultKind::RefuseControl;
    int amount = 1;  // ShortData: missing bytes
    int count = 1;   // occurrences it applies to; -1 = every one from now on
    int skip = 0;    // occurrences that pass unharmed before it applies
};

struct TransferRecord {
    enum class Kind { Control, BulkIn, BulkOut };
    Kind kind = Kind::Control;
    uint8_t requestType = 0;
    uint8_t request = 0;  // control: bRequest; bulk: the opcode of the phase it belongs to
    uint16_t value = 0;
    uint16_t index = 0;
    uint8_t endpoint = 0;
    int length = 0;  // asked for
    int result = 0;  // bytes moved, or a negative error
    std::vector<uint8_t> data;  // the bytes moved
};

class Simulator {
public:
    Simulator();
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // ================= device side (the transport adapter)
    bool interfacePlugged() const;
    std::string enumerationGuid() const;
    std::vector<Pipe> pipes() const;
    // Opens the interface; 0 when it is unplugged.  A session dies when the interface is
    // unplugged or re-enumerates; its transfers then fail with kErrorNoDevice.
    uint64_t connect();
    void disconnect(uint64_t session);
    int control(uint64_t session, uint8_t requestType, uint8_t request, uint16_t value,
                uint16_t index, uint8_t* data, uint16_t length);
    int bulkRead(uint64_t session, uint8_t endpoint, uint8_t* buffer, int length);
    int bulkWrite(uint64_t session, uint8_t endpoint, const uint8_t* buffer, int length);

    // ================= control API
    // ---- plugging
    void plugInterface();
    void unplugInterface();
    // Drops every open session as if the interface had been unplugged and plugged again.
    void reEnumerate();
    void plugStation(int station);
    void unplugStation(int station);
    bool stationPresent(int station) const;
    void setPipes(std::vector<Pipe> pipes);

    // ---- interface
    void setInterfaceVersion(uint32_t version);
    uint32_t interfaceVersion() const;
    void setInterfacePlatform(uint16_t platform);
    void setInterfaceSerial(uint32_t serial);
    void setInfoVersion(uint16_t version);
    std::array<uint8_t, kInfoBytes> info() const;
    uint32_t clock() const;
    void setClock(uint32_t seconds);
    void freezeClock(bool frozen);
    int closeRequests() const;  // COMM_CLOSE received
    void installInterfaceBootLoader(std::unique_ptr<InterfaceBootLoader> loader);
    bool interfaceInBootLoader() const;
    std::vector<uint8_t> bigBlock() const;
    void setBigBlock(const std::vector<uint8_t>& bytes);

    // ---- datalog ring
    void setDatalogCapacity(uint32_t records);  // empties the ring
    void appendDatalogRecord(const DatalogRecord& record);
    uint32_t datalogWaiting() const;
    // Moves the ring's write and read positions (taken modulo the capacity), as a ring
    // that has wrapped or was read part way leaves them; the records stay where they are.
    void setDatalogPositions(uint32_t write, uint32_t read);
    // The next `reads` bulk reads of a datalog read each deliver a lone placeholder record.
    void setDatalogPlaceholderReads(int reads);
    int eraseRequests() const;

    // ---- stations: identity
    void setFirmwareVersion(int station, uint16_t version);
    void setModelId(int station, uint16_t model);
    void setSerialNumber(int station, uint32_t serial);

    // ---- stations: stored data
    Bank1 configuration1(int station) const;
    Bank2 configuration2(int station) const;
    void setConfiguration1(int station, const Bank1& bank);
    void setConfiguration2(int station, const Bank2& bank);
    Map map(int station, int slot) const;
    void setMap(int station, int slot, const Map& map);
    int mapCount(int station) const;
    int activeMap(int station) const;
    void setActiveMap(int station, int map);
    // What a factory reset restores (also the start contents).
    void setFactoryConfiguration(int station, const Bank1& bank1, const Bank2& bank2,
                                 const std::vector<Map>& maps);
    void restoreFactory(int station);

    // ---- stations: live values (computed words 39 and 117-121 are filled in on reply)
    void setSystemVar(int station, int index, uint16_t value);
    void setSystemVar2(int station, int index, uint16_t value);
    // An entry's value written into its station's word, the word's other bits kept.
    void setLiveValue(livewords::Id id, double value);
    uint16_t systemVar(int station, int index) const;   // as the station reports it
    uint16_t systemVar2(int station, int index) const;  // as the station reports it

    // ---- stations: lock, key, host
    // Locks the station's configuration behind a four-digit key: writes are refused
    // (word 39 bit 0) and the lock state reads `lockState` until the key is sent.  A
    // station also locks itself when it comes on line (plugged, or the interface opened)
    // with a key in its lock record: the key mode is then its lock state.
    void lock(int station, uint16_t key, uint8_t lockState = 0);
    void unlock(int station);  // removes the key too
    bool locked(int station) const;
    void setOtherHost(int station, bool holds);
    uint8_t activeHost(int station) const;
    void refuseRegister(int station, int bank, int index, bool refused = true);

    // ---- stations: behaviour
    void setUnstableReads(int station, Block block, bool unstable = true);
    std::vector<StationCommand> commands(int station) const;
    void clearCommands(int station);
    bool datalogging(int station) const;
    bool engineRunning(int station) const;
    void installBootLoader(int station, std::unique_ptr<StationBootLoader> loader);
    bool inBootLoader(int station) const;
    // The station's next `answers` live-word reads come back in the boot-loader answer's
    // form (as the serial-number answer does), with the application still running.
    void setStrayBootAnswers(int station, int answers);

    // The live words of the engine unit and the throttle module come from one simulated
    // engine, idling from now on (the program's simulation); off by default so tests see
    // exactly the words they set.
    void setLiveEngine(bool live);
    bool liveEngine() const;
    // The accelerator pedal held at `percent` (0 by default), or swept slowly to the floor
    // and back over and over with the engine idling in between.
    void setPedal(double percent);
    void setPedalSweep(bool on);
    EngineState engineState() const;
    // Every station's live words back to their start values: all zero, or what they held
    // at the last keepLiveWordsAsStart (a simulation's fixed words, such as the gearbox's).
    void resetLiveWords();
    void keepLiveWordsAsStart();
    // The interface's datalogger records `samples` samples of the engine unit, one every
    // kDatalogSampleMs of the interface's clock from now (without waiting for them), into
    // the ring, as a new recording; returns what it recorded.
    std::vector<DatalogSample> recordDatalog(int samples);

    // ---- transfers
    void injectFault(uint8_t opcode, Fault fault);
    void clearFaults();
    // The readiness query answers "busy" this many more times.
    void setNotReadyReplies(int replies);
    std::vector<TransferRecord> transferLog() const;
    void clearTransferLog();
    // Requests (control transfers) seen with this opcode since the log was cleared.
    int requestCount(uint8_t opcode) const;

private:
    struct Phase {
        bool active = false;
        bool in = false;
        uint8_t opcode = 0;
        int target = -1;  // station of the request, kStationUsb for the interface
        std::vector<uint8_t> data;  // IN: what will be read; OUT: what was received
        size_t pos = 0;             // IN: bytes delivered
        size_t expected = 0;        // OUT: bytes to receive
        std::optional<Fault> fault;
        bool broken = false;        // a short write: never completes
        bool discard = false;       // for a station that is not there
    };

    bool sessionValid(uint64_t session) const;
    TransferRecord& newRecord(TransferRecord::Kind kind);
    std::optional<Fault> takeFault(uint8_t opcode);
    bool beginRequest(uint8_t opcode, uint16_t value, uint32_t length);
    void beginIn(uint8_t opcode, int target, std::vector<uint8_t> data);
    void beginOut(uint8_t opcode, int target, size_t expected);
    void completeOut();
    Station& station(int k);
    const Station& station(int k) const;
    uint32_t clockNow() const;
    std::vector<uint8_t> statsBytes() const;
    std::vector<uint8_t> infoBytes() const;
    std::vector<uint8_t> registerStatusBytes() const;
    std::vector<uint8_t> takeDatalogRecords(uint32_t count);
    void appendRecordLocked(const DatalogRecord& record);
    void dropSessions();
    // A host opening the interface is every present station's next connection.
    void takeLockRecords();
    void animateLocked(int station);
    void keepEtcEndStopsLocked();
    void recordDueSamplesLocked();
    double clockSecondsAt(int64_t steadyMs) const;

    mutable std::mutex mutex_;

    bool plugged_ = true;
    uint64_t generation_ = 1;
    std::vector<Pipe> pipes_;
    Phase phase_;

    uint32_t interfaceVersion_ = 0x300;
    uint16_t infoVersion_ = 0x300;
    uint16_t platform_ = 43;
    uint32_t interfaceSerial_ = 0x00430001;
    std::array<uint8_t, kInfoBytes - kInfoOpaqueOffset> infoOpaque_{};
    int64_t clockBase_ = 0;
    int64_t clockSetAtMs_ = 0;
    bool clockFrozen_ = false;
    int closeRequests_ = 0;
    int eraseRequests_ = 0;
    std::vector<uint8_t> bigBlock_;

    std::vector<DatalogRecord> ring_;
    uint32_t ringWrite_ = 0;
    uint32_t ringRead_ = 0;
    int placeholderReads_ = 0;

    std::unique_ptr<InterfaceBootLoader> interfaceBootLoader_;
    bool interfaceInBoot_ = false;

    std::vector<uint8_t> blockAnswers_;
    int blockTarget_ = -1;
    int notReadyReplies_ = 0;

    std::vector<std::unique_ptr<Station>> stations_;
    bool liveEngine_ = false;
    Engine engine_;
    // What engine_'s setup was built from: rebuilding it on every live read costs more than
    // comparing, and many paths write into the station without telling anyone.
    struct SetupSource {
        Bank1 bank1{};
        Bank2 bank2{};
        std::vector<Map> maps;
    };
    std::optional<SetupSource> setupSource_;
    int etcCalibrationsKept_ = 0;
    DatalogWriter datalogWriter_;
    int64_t lastSampleMs_ = -1;  // the datalogger's last sample while recording, else -1

    struct FaultEntry {
        uint8_t opcode;
        Fault fault;
    };
    std::vector<FaultEntry> faults_;
    std::vector<TransferRecord> log_;
    size_t logOldest_ = 0; // once the ring is full
};

// The process-wide simulator the program uses when VELKORAN_SIMULATE is set.
std::shared_ptr<Simulator> sharedSimulator();

} // namespace sim
