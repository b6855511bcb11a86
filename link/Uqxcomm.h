#pragma once
// The device link: one thread that owns the USB interface and talks, through it, to the
// stations behind it (0 engine unit, 1 interface/panel, 2 throttle module, 3 gearbox
// controller; 255 the USB interface itself).
//
// Other threads never touch USB.  They post command codes to the link thread and wait for
// a slot flag (or counter) that says the transfer finished.  The link thread keeps its own
// 35 ms poll tick and the reconnect countdown, on the main loop's clock (so a test's loop
// drives them) without waking the main thread.
//
// Shared state: the station slots' data (live values, banks, maps, mailbox, serial
// number), the interface replies and the request fields are taken under `lockSection`;
// every flag and word read without it is an atomic.  The link thread holds the lock only
// for copies, never during a transfer.
//
// Every wait of the caller side is bounded and also ends when the link was closed or
// reopened underneath it (`linkGeneration` moved).

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/Link.h"
#include "protocol/StationCommands.h"
#include "platform/Locks.h"
#include "platform/MainLoop.h"
#include "platform/WorkerThread.h"
#include "protocol/Protocol.h"
#include "protocol/UsbTransport.h"

// Thread command codes.
enum : int {
    DCN_TIMERTICK = 0,
    DCN_TIMEOUT = 1,
    DCN_SET_TIME = 2,
    DCN_SEND_CONFIGURATION_1 = 3,
    DCN_SEND_MAP = 4,
    DCN_SEND_NEW = 5,
    DCN_SEND_RECEIVE_FIRMWARE_UPGRADE_BLOCK = 6,
    DCN_USB_BOOT_START = 8,
    DCN_USB_BOOT_END = 9,
    DCN_SEND_CONFIGURATION_2 = 10,
    DCN_READ_REGISTERS = 11,
    DCN_READ_BIG_BLOCK = 12,
    DCN_WRITE_BIG_BLOCK = 13,
    DCN_GET_STATION_0_CONFIGURATION_1 = 14, // + station
    DCN_GET_STATION_0_CONFIGURATION_2 = 18, // + station
    DCN_GET_STATION_0_MAP = 22,             // + station
    DCN_SET_STATION_0_SYSTEM_MAP_NUMBER = 26, // + station
    DCN_ERASE_REGISTERS = 30,
    DCN_TERMINATE = 31,
};

enum ThreadState : int { EDisconnected = 0, EConnected = 1, EPollingVars = 2 };

// One per station.  Arrays are taken under the link's lock; flags are atomics.
struct StationSlot {
    std::atomic<int32_t> stationPresence{0};
    uint16_t systemVars[kSystemVarsWords]{};
    uint16_t systemVars2[kSystemVars2Words]{};
    int16_t configuration1In[kConfiguration1Words]{};
    int16_t configuration2In[kConfiguration2Words]{};
    std::atomic<bool> commandPending{false};
    uint8_t commandBytes[kStationCommandBytes]{};
    std::atomic<bool> configuration1OutPending{false};
    int16_t configuration1Out[kConfiguration1Words]{};
    std::atomic<bool> configuration2OutPending{false};
    int16_t configuration2Out[kConfiguration2Words]{};
    uint8_t mapIn[kMapBytes]{};
    uint8_t mapOut[kMapBytes]{};
    std::atomic<bool> mapOutPending{false};
    std::atomic<int32_t> pendingActiveMap{9};
    std::atomic<bool> mapChangeDone{false};
    std::atomic<bool> mapChangeConfirmed{false};
    std::atomic<bool> mapChangeGivenUp{false};
    std::atomic<bool> bootMode{false};
    int32_t bootAnswerCount = 3; // under the lock
    std::atomic<uint32_t> serialNumber{0};

    // Completion of reads and of the map write.  A caller raises the request counter
    // before posting; the link thread notes the counter when it starts the transfer and
    // publishes it as ready when the transfer is done.  So a caller is released only by
    // a transfer that began after its request, never by an older one still in flight.
    std::atomic<uint32_t> configuration1InRequested{0}, configuration1InReady{0};
    std::atomic<uint32_t> configuration2InRequested{0}, configuration2InReady{0};
    std::atomic<uint32_t> mapInRequested{0}, mapInReady{0};
    std::atomic<uint32_t> mapOutRequested{0}, mapWritten{0};
};

class TQxComm : public Link {
public:
    // Finds the USB interface: the program's discovery by default; tests hand in their own.
    explicit TQxComm(bool createSuspended = false,
                     std::unique_ptr<usb::UsbDiscovery> discovery = nullptr);
    ~TQxComm() override;
    TQxComm(const TQxComm&) = delete;
    TQxComm& operator=(const TQxComm&) = delete;

    // Starts a thread created suspended.
    void Start();

    void PostCommand(int code);
    void PostTerminate();

    // A line per request, for diagnosis; the access code's bytes never appear in it.
    void SetTrace(std::function<void(const std::string&)> sink);

    // ---- live values
    uint16_t GetSystemVar(int index);
    uint16_t GetSystemVar2(int index);
    uint16_t GetPanelSystemVar2(int index);
    uint16_t GetStationSystemVar(int station, int index) override;
    uint16_t GetStationSystemVar2(int station, int index) override;
    int GetSupervisionState(int k);
    int GetMaxExhaustTemp();

    // ---- link and interface state
    int GetLinkState(int station) override;
    int GetQxConnectVersion() override;
    int GetPlatformNumber();
    void GetQxConnectInfo(uint8_t* dest);
    int GetActiveMap(int station);
    bool IsValidActiveMap(int map, int station);
    int GetActiveHost(int station);

    // ---- clock
    uint32_t GetTime();
    void SetTime(uint32_t seconds);

    // ---- register banks
    void GetConfiguration1(int station, int16_t* dest) override;
    void GetConfiguration2(int station, int16_t* dest) override;
    void SendConfiguration1(int station, const int16_t* words) override;
    void SendConfiguration2(int station, const int16_t* words) override;
    bool ReadConfiguration1(int station) override;
    bool ReadConfiguration2(int station) override;
    bool ReadConfigurations(int station) override;

    // ---- maps
    bool GetMapFromHard(int station) override;
    void GetMapBuffer(int station, uint8_t* dest) override;
    bool SendMap(int station, const uint8_t* map) override;
    bool SetActiveMap(int station, int map) override;

    // ---- station commands
    void SendNew(int station, const uint8_t* command);
    void SendNew(int station, const StationCommand& command) { SendNew(station, command.data()); }
    void SendFixedAdvance(int station, uint8_t value);
    void SendCmpSelect(int station, uint8_t id);

    // ---- active host
    bool SetActiveHost(int station) override;
    bool KeepActiveHost(int station);

    // ---- datalog ring of the interface
    void GetRegisterStatus(uint8_t* dest);
    int ReadRegisters(uint8_t* buffer, int count);
    void EraseRegisters();

    // ---- firmware-block error code
    void SetLastError(int code);
    int GetLastError();

    // ---- the boot-loader conversation (serial number, boot entry, identification,
    // erase, records, blocks, exit) belongs here, defined in a unit of its own.  The link
    // thread's side is in place: boot answers latched for `awaitedStation` in the station
    // poll, the boot-mode hysteresis (`bootMode`, `bootAnswerCount`), the firmware-block
    // exchange (DCN_SEND_RECEIVE_FIRMWARE_UPGRADE_BLOCK, which takes `blockTarget` with
    // `blockData` under the lock) and the interface's DCN_USB_BOOT_START / _END.

    // Boot-loader conversation (link/Bootloader.cpp).  Only one runs at a time: a caller
    // claims it first and gets 0 while another holds it.
    uint64_t ClaimBootConversation();
    void ReleaseBootConversation(uint64_t token);
    uint32_t GetSerialNumber(int station);
    bool PutInBootMode(int station);
    bool ExitBootMode(int station);
    bool FlasErase(int station);
    bool SendFirmwareUpgradeWord(int station, const uint8_t* record, const uint8_t* expected);
    bool SendReceiveFirmwareUpgradeBlock(int station, const uint8_t* records, int count, uint8_t* answers);
    bool WaitForBootMode(int station);
    bool BootTxRx(int station, const uint8_t* command, uint8_t* answer);
    bool BootTxRxCompare(int station, const uint8_t* command, const uint8_t* expected);
    bool PutUsbInBootMode();
    bool ExitUsbBootMode();

    // Waits until the link thread has handled one more poll tick; false when none came
    // within `timeoutMs` or the link was closed or reopened meanwhile.
    bool WaitPollTick(int timeoutMs = 2000);

    // Introspection for tests and benchmarks.
    int GetThreadState() const { return threadState.load(); }
    uint32_t GetLinkGeneration() const { return linkGeneration.load(); }
    uint64_t GetTicksProcessed() const { return ticksProcessed.load(); }

    // Caller-side wait bound for a single read or write (the command may queue behind
    // others, each with its own transfer time-outs).
    static constexpr int kReplyWaitMs = 3000;
    // Placeholder datalog records re-read in one request before it is given up.
    static constexpr int kMaxPlaceholderReads = 200;
    static constexpr int kTimerIntervalMs = 35;

protected:
    // ---- transport (link thread only)
    void OpenDevice(int code);
    bool ControlRequest(uint8_t requestType, uint8_t request, unsigned timeOutMs, uint16_t length,
                        uint8_t* data, uint16_t index, uint16_t value);
    int BulkRead(uint8_t endpoint, uint8_t* buffer, unsigned timeOutMs, int length);
    int BulkWrite(uint8_t endpoint, const uint8_t* buffer, unsigned timeOutMs, int length);
    bool QxConnectReady();
    void CloseDevice();
    void Disconnect();
    void Shutdown();
    void ResetState();

    // ---- the thread's own steps
    bool Execute(int code);
    void SetTimeOut(int ms);
    void PollDevice(int code);
    void PollVars(int code);
    void RunCommand(int code);
    bool GetSystemVars(int station);
    bool GetSystemVars2(int station);
    void EraseRegistersRequest();
    void ResetStationSlot(int station);

    // One request: control transfer with the request block, then the data phase.
    // `value` goes in wValue (the datalog read's record count).
    bool SendRequest(uint8_t opcode, uint32_t lengthWord = 0, uint16_t value = 0);
    bool ReadData(uint8_t opcode, uint8_t* buffer, int length, bool wholeRest = false);
    bool WriteData(uint8_t opcode, const uint8_t* buffer, int length, bool inPieces);
    bool Request(uint8_t opcode, uint8_t* in, int inLength); // control + read
    void Trace(const std::string& line);

    void SendBank1(), SendBank2(), SendMaps(), SendCommands();
    void ReadBank1(int station), ReadBank2(int station), ReadMap(int station);
    void WriteClock();
    void ChangeActiveMap(int station);
    void FirmwareBlockExchange();
    void UsbBootStart();
    void UsbBootEnd();
    void DatalogRead();
    void ReadBigBlock();
    void WriteBigBlock();

    // ---- caller-side helpers
    bool OnMainThread() const;
    void PumpMessages();
    void PauseMs(int ms);
    bool WaitPumping(const std::function<bool()>& done, int timeoutMs);
    // Waits until the link thread reports `wanted` on `ready`; false when the station left
    // link state 2, the link was closed or reopened, or the wait ran out.
    bool WaitSeq(std::atomic<uint32_t>& ready, uint32_t wanted, int station, uint32_t generation);
    bool StationOnLine(int station) { return GetLinkState(station) == 2; }
    uint32_t InterfaceVersion();
    int ActiveMapOf(const StationSlot& slot) const; // under the lock

    // ---- fields
    std::unique_ptr<usb::UsbDiscovery> discovery;
    std::unique_ptr<usb::UsbDevice> device;    // link thread only
    uint8_t bulkInEndpoint = kDefaultBulkInEndpoint;
    uint8_t bulkOutEndpoint = kDefaultBulkOutEndpoint;
    int transportKind = 0;                // 0 none, else open

    platform::WorkerThread worker;
    std::thread::id mainThreadId;

    std::atomic<int> threadState{EDisconnected};
    std::atomic<int> linkState{0};
    std::atomic<uint32_t> linkGeneration{0};
    mutable platform::RecursiveLock lockSection;

    uint8_t qxConnectStats[kStatsBytes]{};           // under the lock
    uint8_t qxConnectInfo[kInfoBytes]{};             // under the lock
    uint8_t registerStatus[kRegisterStatusBytes]{};  // under the lock
    uint32_t deviceTime = 0;                         // under the lock
    uint32_t timeToSet = 0;                          // under the lock
    int currentStation = kStationNone;               // link thread only
    StationSlot stationSlots[kStationCount];

    std::atomic<bool> threadFinished{false};
    std::atomic<bool> tickProcessed{false};
    std::atomic<uint64_t> ticksProcessed{0};

    // Boot answers (under the lock).
    int awaitedStation = kStationNone;
    bool awaitingBootAnswer = false;
    bool bootAnswerArrived = false;
    uint8_t bootAnswer[kBootAnswerBytes]{};
    bool bootAnswerChanged = false;

    // Firmware block (under the lock).  The caller sets the target together with the
    // data, so another conversation cannot redirect a block.
    int blockSize = 0;
    int blockTarget = kStationNone;
    uint8_t blockData[kFirmwareBlockMaxBytes]{};
    uint8_t blockAnswers[kFirmwareBlockMaxBytes]{};
    bool blockAnswerReady = false;
    int lastError = 0;

    // Datalog read (under the lock).  The link reads into its own buffer and copies into
    // the caller's only while the request (by its id) is still live.
    uint8_t* datalogBuffer = nullptr;
    int datalogCount = 0;
    int datalogResult = 0;
    uint32_t datalogRequest = 0;  // 0 = none
    uint32_t datalogLastId = 0;
    bool datalogDone = false;

    // Large block (under the lock); no code posts its commands.
    std::vector<uint8_t> bigBlockIn, bigBlockOut;
    bool bigBlockInReady = false;

    std::atomic<bool> hostClaimRunning{false};
    std::atomic<uint64_t> bootConversation{0};  // claim token, 0 = none
    std::mutex traceMutex;
    std::function<void(const std::string&)> traceSink; // under traceMutex
    std::atomic<bool> traceOn{false};
};
