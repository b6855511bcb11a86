// The link thread: its loop, the transport calls, the poll cycle and every thread command.
// Everything here but the constructor, the destructor and PostCommand runs on the link
// thread.

#include "link/Uqxcomm.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>

#include "config/Crc.h"

namespace {

// The signed difference keeps the order right when the counter wraps: ready 2 against wanted
// 0xFFFFFFFF gives 3, so it is reached, while 5 against 7 gives -2. It holds as long as the two
// are less than 2^31 apart.
bool seqReached(uint32_t ready, uint32_t wanted) { return static_cast<int32_t>(ready - wanted) >= 0; }

// Moves the counter forward and not back. A failed exchange reloads old, and the loop ends as soon
// as another thread has stored the same or a later number.
void storeMax(std::atomic<uint32_t>& counter, uint32_t value)
{
    uint32_t old = counter.load();
    while (!seqReached(old, value) && !counter.compare_exchange_weak(old, value)) {
    }
}

// UsbBootStart sends its restart request to these platforms alone; for others it returns without
// touching the device.
bool isUsbBootPlatform(int p)
{
    switch (p) {
    case 17: case 42: case 43: case 58: case 63: case 64: case 66: case 67: case 68: case 69:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// Life cycle

TQxComm::TQxComm(bool createSuspended, std::unique_ptr<usb::UsbDiscovery> discoveryIn)
    : discovery(std::move(discoveryIn)), mainThreadId(std::this_thread::get_id())
{
    // A caller can hand in its own discovery; null selects the standard one.
    if (!discovery)
        discovery = std::make_unique<usb::UsbDiscovery>();
    bigBlockIn.assign(kBigBlockBytes, 0);
    bigBlockOut.assign(kBigBlockBytes, 0);
    worker.tickEvery(kTimerIntervalMs, DCN_TIMERTICK, platform::mainLoop());
    // Runs before the worker is started, so nothing else touches the state yet. It also sets the
    // 100 ms alarm that leads to the first attempt to open a device.
    ResetState();
    if (!createSuspended)
        Start();
}

TQxComm::~TQxComm() { PostTerminate(); }

void TQxComm::Start()
{
    worker.start([this](int code) { return Execute(code); });
}

void TQxComm::PostCommand(int code) { worker.post(code); }

void TQxComm::PostTerminate() { worker.stop(DCN_TERMINATE); }

void TQxComm::SetTrace(std::function<void(const std::string&)> sink)
{
    // An empty sink switches tracing off. Once this returns to another thread, the old sink is no
    // longer running, because Trace calls it under the same mutex.
    std::lock_guard guard(traceMutex);
    traceSink = std::move(sink);
    traceOn = static_cast<bool>(traceSink);
}

void TQxComm::Trace(const std::string& line)
{
    if (!traceOn)
        return;
    // The sink is tested again under the lock, as SetTrace may have removed it since traceOn was
    // read.
    std::lock_guard guard(traceMutex);
    if (traceSink)
        traceSink(line);
}

// Handles one code to its end and returns false after DCN_TERMINATE, true otherwise. The thread
// state picks the handler, so the same code can mean different work: a tick reads the interface
// when connected and one station when polling.
bool TQxComm::Execute(int code)
{
    if (code == DCN_TERMINATE) {
        Shutdown();
        threadFinished = true;
        return false;
    }
    // An exception costs the connection but not the thread: the device is dropped, the state goes
    // back to disconnected and an alarm starts the next attempt.
    try {
        switch (threadState.load()) {
        case EDisconnected: OpenDevice(code); break;
        case EConnected: PollDevice(code); break;
        default: PollVars(code); break;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "link: %s\n", e.what());
        CloseDevice();
        ResetState();
    } catch (...) {
        std::fprintf(stderr, "link: unexpected exception\n");
        CloseDevice();
        ResetState();
    }
    // Counted after the work and also after an exception, so someone who sees the count rise knows
    // that a tick has been dealt with.
    if (code == DCN_TIMERTICK) {
        tickProcessed = true;
        ++ticksProcessed;
    }
    return true;
}

void TQxComm::SetTimeOut(int ms)
{
    // Counted in ticks from now, on the clock rather than in ticks handled: a busy thread
    // delays neither the countdown nor the ticks after it.
    worker.setAlarm(ms / kTimerIntervalMs, DCN_TIMEOUT);
}

// ---------------------------------------------------------------------------------------
// Transport

void TQxComm::ResetStationSlot(int station)
{
    // ResetState, OpenDevice and CloseDevice already hold lockSection when they call this, so it
    // must be a lock that its owner can take again.
    std::lock_guard guard(lockSection);
    StationSlot& s = stationSlots[station];
    s.stationPresence = 0;
    std::memset(s.systemVars, 0, sizeof s.systemVars);
    std::memset(s.systemVars2, 0, sizeof s.systemVars2);
    std::memset(s.configuration1In, 0, sizeof s.configuration1In);
    std::memset(s.configuration2In, 0, sizeof s.configuration2In);
    // Work still waiting for a station that has gone is dropped here and does not reach the next
    // device on that station.
    s.commandPending = false;
    std::memset(s.commandBytes, 0, sizeof s.commandBytes);
    s.configuration1OutPending = false;
    std::memset(s.configuration1Out, 0, sizeof s.configuration1Out);
    s.configuration2OutPending = false;
    std::memset(s.configuration2Out, 0, sizeof s.configuration2Out);
    std::memset(s.mapIn, 0, sizeof s.mapIn);
    std::memset(s.mapOut, 0, sizeof s.mapOut);
    s.mapOutPending = false;
    s.mapChangeDone = false;
    s.mapChangeConfirmed = false;
    s.mapChangeGivenUp = false;
    // Starts at the top of the count, so the first boot answer after a reset sets boot mode at
    // once. See GetSystemVars for how the count moves.
    s.bootAnswerCount = 3;
    s.bootMode = false;
    s.serialNumber = 0;
    // 9 stands for no map change pending.
    s.pendingActiveMap = 9;
    // The request/ready counters only grow: a waiter is released by the generation.
}

void TQxComm::ResetState()
{
    device.reset();
    transportKind = 0;
    bulkInEndpoint = kDefaultBulkInEndpoint;
    bulkOutEndpoint = kDefaultBulkOutEndpoint;
    SetTimeOut(100);
    threadState = EDisconnected;
    std::lock_guard guard(lockSection);
    awaitedStation = kStationNone;
    awaitingBootAnswer = false;
    bootAnswerArrived = false;
    bootAnswerChanged = false;
    lastError = 0;
    for (int k = 0; k < kStationCount; ++k)
        ResetStationSlot(k);
    std::memset(registerStatus, 0, sizeof registerStatus);
}

void TQxComm::OpenDevice(int code)
{
    // While disconnected, the alarm is the one code that does anything: ticks and commands that
    // arrive meanwhile are dropped, not kept for later.
    if (code != DCN_TIMEOUT)
        return;
    usb::OpenResult result = discovery->open();
    if (result.status != usb::OpenStatus::Opened || !result.device) {
        linkState = 0;
        // Each failed attempt arms the next one, so the search goes on until a device opens; an
        // open that failed waits twice as long as the other cases.
        SetTimeOut(result.status == usb::OpenStatus::Failed ? 2000 : 1000);
        return;
    }
    device = std::move(result.device);
    transportKind = static_cast<int>(device->kind());
    bulkInEndpoint = device->bulkInEndpoint();
    bulkOutEndpoint = device->bulkOutEndpoint();
    threadState = EConnected;
    {
        // The slots start empty and the datalog request is forgotten with its buffer pointer, so
        // nothing read from the new device lands in memory handed over for the old one.
        std::lock_guard guard(lockSection);
        for (int k = 0; k < kStationCount; ++k)
            ResetStationSlot(k);
        bigBlockInReady = false;
        awaitingBootAnswer = false;
        bootAnswerArrived = false;
        bootAnswerChanged = false;
        datalogBuffer = nullptr;
        datalogCount = 0;
        datalogRequest = 0;
        datalogDone = false;
    }
    ++linkGeneration;
    Trace("open");
}

bool TQxComm::ControlRequest(uint8_t requestType, uint8_t request, unsigned timeOutMs,
                             uint16_t length, uint8_t* data, uint16_t index, uint16_t value)
{
    if (!device)
        return false;
    // Zero or more bytes moved counts as success, so a short transfer passes too. The argument
    // order differs here: value comes before index, and data before the time-out.
    return device->controlTransfer(requestType, request, value, index, data, length, timeOutMs) >= 0;
}

int TQxComm::BulkRead(uint8_t endpoint, uint8_t* buffer, unsigned timeOutMs, int length)
{
    if (!device)
        return -1;
    return device->bulkRead(endpoint, buffer, length, timeOutMs);
}

int TQxComm::BulkWrite(uint8_t endpoint, const uint8_t* buffer, unsigned timeOutMs, int length)
{
    if (!device)
        return -1;
    return device->bulkWrite(endpoint, buffer, length, timeOutMs);
}

bool TQxComm::QxConnectReady()
{
    RequestBlock block{COMM_QXCONNECT_READY, 0, 0};
    auto bytes = block.bytes();
    // False has two meanings: the interface is not ready yet, or the query failed and the device
    // was closed. A caller tells them apart by testing device afterwards.
    if (!ControlRequest(kRequestTypeVendorIn, COMM_QXCONNECT_READY,
                        requestTimes(COMM_QXCONNECT_READY).controlMs, kReadyReplyBytes, bytes.data(), 0, 0)) {
        CloseDevice();
        linkState = 0;
        return false;
    }
    return getLe32(bytes.data()) == 0;
}

void TQxComm::CloseDevice()
{
    device.reset();
    transportKind = 0;
    threadState = EDisconnected;
    // Arms the next open attempt. UsbBootStart, UsbBootEnd and Disconnect set a time of their own
    // after this call.
    SetTimeOut(2000);
    {
        std::lock_guard guard(lockSection);
        // With the statistics zeroed InterfaceVersion gives 0, which turns away the commands that
        // need a minimum version.
        std::memset(qxConnectInfo, 0, sizeof qxConnectInfo);
        std::memset(qxConnectStats, 0, sizeof qxConnectStats);
        for (int k = 0; k < kStationCount; ++k)
            ResetStationSlot(k);
    }
    // Raised after the slots are emptied, so a waiter that notices the new generation already
    // finds the stations cleared.
    ++linkGeneration;
    Trace("close");
}

void TQxComm::Disconnect()
{
    if (device) {
        // Read before CloseDevice, which zeroes the version. Before the first poll the version is
        // 0, so the close request goes out in that case too.
        if (InterfaceVersion() < 80)
            SendRequest(COMM_CLOSE);
        CloseDevice();
    }
    threadState = EDisconnected;
    SetTimeOut(1000);
}

void TQxComm::Shutdown()
{
    // Every wait of the main thread ends and every station reads as off line, so a
    // sequence still running when the program closes gives up instead of waiting.
    // The trace sink may be gone by now: the close is not traced.
    {
        std::lock_guard guard(traceMutex);
        traceOn = false;
        traceSink = nullptr;
    }
    // Closing also raises linkGeneration and sets each station's presence to 0.
    CloseDevice();
    linkState = 0;
}

uint32_t TQxComm::InterfaceVersion()
{
    std::lock_guard guard(lockSection);
    return getLe32(qxConnectStats + kStatsVersionOffset);
}

// ---------------------------------------------------------------------------------------
// One request

bool TQxComm::SendRequest(uint8_t opcode, uint32_t lengthWord, uint16_t value)
{
    // Announces an exchange over the control pipe; the data, if there is any, follows on the bulk
    // pipes through ReadData or WriteData. True means the interface took the request, not that
    // data has moved.
    RequestBlock block{opcode, 0, lengthWord};
    auto bytes = block.bytes();
    const bool ok = ControlRequest(kRequestTypeVendorOut, opcode, requestTimes(opcode).controlMs,
                                   kRequestBlockBytes, bytes.data(), 0, value);
    if (traceOn)
        Trace("request " + std::to_string(opcode) + (value ? " value " + std::to_string(value) : "") +
              (ok ? "" : " refused"));
    return ok;
}

bool TQxComm::ReadData(uint8_t opcode, uint8_t* buffer, int length, bool wholeRest)
{
    const unsigned timeOut = requestTimes(opcode).dataMs;
    int got = 0;
    while (got < length) {
        // Short reads are joined: the next one continues at got. The time-out applies to each read
        // and not to the whole length.
        const int ask = wholeRest ? length - got : std::min(kBulkPieceBytes, length - got);
        // A read that brings nothing would repeat for ever: it fails the request too.
        const int n = BulkRead(bulkInEndpoint, buffer + got, timeOut, ask);
        if (n <= 0 || n > ask)
            return false;
        got += n;
    }
    return true;
}

bool TQxComm::WriteData(uint8_t opcode, const uint8_t* buffer, int length, bool inPieces)
{
    const unsigned timeOut = requestTimes(opcode).dataMs;
    // A short write is a failure and is not continued, in one go as well as piece by piece.
    if (!inPieces)
        return BulkWrite(bulkOutEndpoint, buffer, timeOut, length) == length;
    for (int sent = 0; sent < length;) {
        const int piece = std::min(kBulkPieceBytes, length - sent);
        if (BulkWrite(bulkOutEndpoint, buffer + sent, timeOut, piece) != piece)
            return false;
        sent += piece;
    }
    return true;
}

bool TQxComm::Request(uint8_t opcode, uint8_t* in, int inLength)
{
    // Nothing is read when the request was refused, so the buffer then keeps what the caller put
    // in it.
    return SendRequest(opcode) && ReadData(opcode, in, inLength);
}

// ---------------------------------------------------------------------------------------
// Poll cycle

void TQxComm::PollDevice(int code)
{
    // Commands run between two poll steps on the same thread, so a command's request and data are
    // not interrupted by a poll.
    if (code != DCN_TIMERTICK) {
        RunCommand(code);
        return;
    }
    uint8_t clock[kClockBytes]{};
    if (!SendRequest(COMM_READ_TIME)) {
        CloseDevice();
        linkState = 0;
        return;
    }
    // Only an error ends the connection here. A short or empty read passes, and the bytes that did
    // not come stay 0 from the initialisation.
    if (BulkRead(bulkInEndpoint, clock, requestTimes(COMM_READ_TIME).dataMs, kClockBytes) < 0) {
        Disconnect();
        linkState = 0;
        return;
    }
    uint8_t stats[kStatsBytes]{};
    if (!Request(COMM_READ_QXCONNECT_STATS, stats, kStatsBytes)) {
        Disconnect();
        linkState = 0;
        return;
    }
    {
        // Transfers go into local buffers and are copied under the lock afterwards, so readers
        // neither wait for the bus nor see half a reply.
        std::lock_guard guard(lockSection);
        deviceTime = getLe32(clock);
        std::memcpy(qxConnectStats, stats, sizeof stats);
    }
    const uint32_t version = getLe32(stats + kStatsVersionOffset);
    if (version == kInterfaceBootVersion || version >= 280) {
        uint8_t info[kInfoBytes]{};
        if (!Request(COMM_READ_QXCONNECT_INFO, info, kInfoBytes)) {
            Disconnect();
            linkState = 0;
            return;
        }
        std::lock_guard guard(lockSection);
        std::memcpy(qxConnectInfo, info, sizeof info);
    }
    // An interface in its own boot loader has no stations to poll: the cycle stays in this state
    // and repeats with the next tick.
    if (version == kInterfaceBootVersion) {
        threadState = EConnected;
        linkState = 1;
        return;
    }
    // Interfaces below version 404 are not asked for a register status; theirs reads as zeros.
    if (version < 404) {
        std::lock_guard guard(lockSection);
        std::memset(registerStatus, 0, sizeof registerStatus);
    } else {
        uint8_t status[kRegisterStatusBytes]{};
        if (!Request(COMM_READ_REGISTER_STATUS, status, kRegisterStatusBytes)) {
            Disconnect();
            linkState = 0;
            return;
        }
        std::lock_guard guard(lockSection);
        std::memcpy(registerStatus, status, sizeof status);
    }
    int32_t presence[kStationCount];
    bool anyPresent = false;
    for (int k = kStationCount - 1; k >= 0; --k) {
        presence[k] = static_cast<int32_t>(getLe32(stats + kStatsPresenceOffset + 4 * k));
        if (presence[k] == 1) {
            currentStation = k; // the lowest present station wins
            anyPresent = true;
        } else if (stationSlots[k].stationPresence.load() != presence[k]) {
            // Runs once, when the value changes to something other than 1; while it stays the
            // same, the slot is left alone. A boot conversation waiting on this station loses its
            // pending answer as well.
            ResetStationSlot(k);
            std::lock_guard guard(lockSection);
            if (awaitedStation == k) {
                awaitedStation = kStationNone;
                bootAnswerArrived = false;
                bootAnswerChanged = false;
            }
        }
    }
    // Stored after the loop, because ResetStationSlot sets the presence to 0.
    for (int k = 0; k < kStationCount; ++k)
        stationSlots[k].stationPresence = presence[k];
    // From here each tick polls one station. With stations 0 and 2 present, the next two ticks
    // read 0 and 2, and the third comes back to this method.
    threadState = anyPresent ? EPollingVars : EConnected;
    linkState = anyPresent ? 2 : 1;
}

void TQxComm::PollVars(int code)
{
    if (code != DCN_TIMERTICK) {
        RunCommand(code);
        return;
    }
    const int k = currentStation;
    if (k < 0 || k >= kStationCount) {
        threadState = EConnected;
        return;
    }
    if (!GetSystemVars(k)) {
        Disconnect();
        return;
    }
    // Tested after GetSystemVars, which may just have changed the mode. In boot mode the second
    // block is not requested and reads as zeros.
    if (stationSlots[k].bootMode) {
        std::lock_guard guard(lockSection);
        std::memset(stationSlots[k].systemVars2, 0, sizeof stationSlots[k].systemVars2);
    } else if (!GetSystemVars2(k)) {
        Disconnect();
        return;
    }
    linkState = 2;
    {
        // A station the boot-loader conversation waits on is polled ahead of the others.
        std::lock_guard guard(lockSection);
        if (awaitingBootAnswer && awaitedStation >= 0 && awaitedStation < kStationCount &&
            stationSlots[awaitedStation].bootMode) {
            // When the awaited station is the one just read, the request is used up, and the
            // station is read once more before the cycle moves on.
            if (awaitedStation == k)
                awaitingBootAnswer = false;
            currentStation = awaitedStation;
            threadState = EPollingVars;
            return;
        }
    }
    // Looks only upwards; when no higher station is present, the interface itself is read again
    // and the presence values are refreshed.
    int next = k + 1;
    while (next < kStationCount && stationSlots[next].stationPresence.load() != 1)
        ++next;
    if (next >= kStationCount) {
        currentStation = kStationNone;
        threadState = EConnected;
    } else {
        currentStation = next;
        threadState = EPollingVars;
    }
}

// Both callers hold lockSection. The 9 for boot mode equals the mark for nothing pending, so a
// station in its boot loader cannot confirm a map change.
int TQxComm::ActiveMapOf(const StationSlot& slot) const
{
    if (slot.bootMode)
        return 9;
    return (slot.systemVars[kVarStatus] >> kStatusActiveMapShift) & kStatusActiveMapMask;
}

bool TQxComm::GetSystemVars(int k)
{
    uint8_t reply[kSystemVarsBytes]{};
    // Each station has its own opcode, counted up from that of station 0.
    if (!Request(static_cast<uint8_t>(COMM_READ_SYSTEM_VARS + k), reply, kSystemVarsBytes))
        return false;
    std::lock_guard guard(lockSection);
    StationSlot& s = stationSlots[k];
    if (isBootAnswer(reply)) {
        if (k == awaitedStation) {
            // Arrived is set by each boot answer, changed only when the bytes differ from the last
            // one stored, so a repeated answer can be told from a new one.
            bootAnswerArrived = true;
            if (std::memcmp(bootAnswer, reply, kBootAnswerBytes) != 0) {
                std::memcpy(bootAnswer, reply, kBootAnswerBytes);
                bootAnswerChanged = true;
            }
        }
        s.serialNumber = getBe32(reply + kBootAnswerSerialOffset);
        // The count keeps a stray reply from switching the mode. From 0, three boot answers raise
        // it to 3 and the fourth sets boot mode; normal replies bring it 3, 2, 1, 0 and the fourth
        // clears the mode.
        if (s.bootAnswerCount >= 3)
            s.bootMode = true;
        else
            ++s.bootAnswerCount;
        return true;
    }
    for (int i = 0; i < kSystemVarsWords; ++i)
        s.systemVars[i] = getLe16(reply + 2 * i);
    if (s.bootAnswerCount > 0) {
        --s.bootAnswerCount;
    } else {
        s.bootMode = false;
        s.bootAnswerCount = 0;
    }
    const int pending = s.pendingActiveMap.load();
    // Confirmation needs a reply showing the wanted map after ChangeActiveMap has set
    // mapChangeDone; the pending number is then cleared, so a later queued command does nothing.
    if (s.mapChangeDone && pending != 9 && ActiveMapOf(s) == pending) {
        s.mapChangeConfirmed = true;
        s.pendingActiveMap = 9;
    }
    return true;
}

bool TQxComm::GetSystemVars2(int k)
{
    uint8_t reply[kSystemVars2Bytes]{};
    if (!Request(static_cast<uint8_t>(COMM_READ_SYSTEM_VARS_2 + k), reply, kSystemVars2Bytes))
        return false;
    std::lock_guard guard(lockSection);
    StationSlot& s = stationSlots[k];
    for (int i = 0; i < kSystemVars2Words; ++i)
        s.systemVars2[i] = getLe16(reply + 2 * i);
    // The words are joined low first: 0x5678 and 0x1234 give 0x12345678.
    s.serialNumber = uint32_t(s.systemVars2[kVar2SerialLow]) + 65536u * s.systemVars2[kVar2SerialHigh];
    return true;
}

// ---------------------------------------------------------------------------------------
// Commands

void TQxComm::RunCommand(int code)
{
    // The four codes of a group follow each other by station, so the distance from the first is
    // the station number: the first code plus 2 means station 2.
    if (code >= DCN_GET_STATION_0_CONFIGURATION_1 && code < DCN_GET_STATION_0_CONFIGURATION_1 + 4)
        return ReadBank1(code - DCN_GET_STATION_0_CONFIGURATION_1);
    if (code >= DCN_GET_STATION_0_CONFIGURATION_2 && code < DCN_GET_STATION_0_CONFIGURATION_2 + 4)
        return ReadBank2(code - DCN_GET_STATION_0_CONFIGURATION_2);
    if (code >= DCN_GET_STATION_0_MAP && code < DCN_GET_STATION_0_MAP + 4)
        return ReadMap(code - DCN_GET_STATION_0_MAP);
    if (code >= DCN_SET_STATION_0_SYSTEM_MAP_NUMBER && code < DCN_SET_STATION_0_SYSTEM_MAP_NUMBER + 4)
        return ChangeActiveMap(code - DCN_SET_STATION_0_SYSTEM_MAP_NUMBER);
    switch (code) {
    case DCN_SET_TIME: WriteClock(); break;
    case DCN_SEND_CONFIGURATION_1: SendBank1(); break;
    case DCN_SEND_MAP: SendMaps(); break;
    case DCN_SEND_NEW: SendCommands(); break;
    case DCN_SEND_RECEIVE_FIRMWARE_UPGRADE_BLOCK: FirmwareBlockExchange(); break;
    case DCN_USB_BOOT_START: UsbBootStart(); break;
    case DCN_USB_BOOT_END: UsbBootEnd(); break;
    case DCN_SEND_CONFIGURATION_2: SendBank2(); break;
    case DCN_READ_REGISTERS: DatalogRead(); break;
    case DCN_READ_BIG_BLOCK: ReadBigBlock(); break;
    case DCN_WRITE_BIG_BLOCK: WriteBigBlock(); break;
    case DCN_ERASE_REGISTERS: EraseRegistersRequest(); break;
    default: break; // DCN_TIMEOUT while open, 7, and codes above 31
    }
}

namespace {
// Writes each word low byte first. The cast keeps the bit pattern of negative values: -2 becomes
// 0xFFFE and goes out as FE FF.
template <size_t N>
void bankToWire(const int16_t (&words)[N], uint8_t* wire)
{
    for (size_t i = 0; i < N; ++i)
        putLe16(wire + 2 * i, static_cast<uint16_t>(words[i]));
}
} // namespace

// Banks, maps and commands are taken out of the slot, and their pending flag cleared,
// under the lock in one step: a new one handed in during the transfer stays pending.
void TQxComm::SendBank1()
{
    // One code serves every station with a bank waiting, so a second code for the same work finds
    // nothing and sends nothing.
    for (int k = 0; k < kStationCount; ++k) {
        StationSlot& s = stationSlots[k];
        uint8_t wire[kConfiguration1Bytes];
        {
            std::lock_guard guard(lockSection);
            if (!s.configuration1OutPending)
                continue;
            bankToWire(s.configuration1Out, wire);
            s.configuration1OutPending = false;
        }
        const uint8_t op = static_cast<uint8_t>(COMM_WRITE_CONFIGURATION_1 + k);
        // The pending flag is already cleared, so a bank whose transfer fails is not sent again by
        // itself.
        if (!SendRequest(op) || !WriteData(op, wire, kConfiguration1Bytes, false)) {
            CloseDevice();
            return;
        }
    }
    linkState = 2;
}

void TQxComm::SendBank2()
{
    for (int k = 0; k < kStationCount; ++k) {
        StationSlot& s = stationSlots[k];
        uint8_t wire[kConfiguration2Bytes];
        {
            std::lock_guard guard(lockSection);
            // Has its own flag, so this bank goes out independently of the first.
            if (!s.configuration2OutPending)
                continue;
            bankToWire(s.configuration2Out, wire);
            s.configuration2OutPending = false;
        }
        const uint8_t op = static_cast<uint8_t>(COMM_WRITE_CONFIGURATION_2 + k);
        if (!SendRequest(op) || !WriteData(op, wire, kConfiguration2Bytes, false)) {
            CloseDevice();
            return;
        }
    }
    linkState = 2;
}

void TQxComm::SendMaps()
{
    for (int k = 0; k < kStationCount; ++k) {
        StationSlot& s = stationSlots[k];
        uint8_t map[kMapBytes];
        uint32_t seq;
        {
            std::lock_guard guard(lockSection);
            if (!s.mapOutPending)
                continue;
            std::memcpy(map, s.mapOut, sizeof map);
            // Taken under the same lock as the bytes, so mapWritten later reports exactly the map
            // that was sent; one handed in meanwhile has a higher number and its own turn.
            seq = s.mapOutRequested.load();
            s.mapOutPending = false;
        }
        const uint8_t op = static_cast<uint8_t>(COMM_WRITE_MAP + k);
        if (!SendRequest(op) || !WriteData(op, map, kMapBytes, true)) {
            CloseDevice();
            return;
        }
        storeMax(s.mapWritten, seq);
    }
    linkState = 2;
}

void TQxComm::SendCommands()
{
    for (int k = 0; k < kStationCount; ++k) {
        StationSlot& s = stationSlots[k];
        uint8_t command[kStationCommandBytes];
        {
            std::lock_guard guard(lockSection);
            // The mailbox holds one command per station, filled by SendNew; a newer command
            // replaces one that was not taken in time.
            if (!s.commandPending)
                continue;
            std::memcpy(command, s.commandBytes, sizeof command);
            s.commandPending = false;
        }
        if (traceOn)
            Trace("command station " + std::to_string(k) + ": " + FormatStationCommand(command));
        const uint8_t op = static_cast<uint8_t>(COMM_SEND_NEW + k);
        if (!SendRequest(op) || !WriteData(op, command, kStationCommandBytes, false)) {
            CloseDevice();
            return;
        }
    }
    linkState = 2;
}

void TQxComm::ReadBank1(int k)
{
    StationSlot& s = stationSlots[k];
    // Read before the transfer starts. A request made while the data is on its way may want newer
    // values, so it is not counted as answered by this read.
    const uint32_t seq = s.configuration1InRequested.load();
    uint8_t wire[kConfiguration1Bytes];
    if (!Request(static_cast<uint8_t>(COMM_READ_CONFIGURATION_1 + k), wire, sizeof wire)) {
        Disconnect();
        return;
    }
    linkState = 2;
    {
        std::lock_guard guard(lockSection);
        for (int i = 0; i < kConfiguration1Words; ++i)
            s.configuration1In[i] = static_cast<int16_t>(getLe16(wire + 2 * i));
    }
    // Raised after the words are stored, so a waiter released by the counter finds the new bank in
    // place.
    storeMax(s.configuration1InReady, seq);
}

void TQxComm::ReadBank2(int k)
{
    StationSlot& s = stationSlots[k];
    // As in ReadBank1, the number is fixed before the transfer and published after the copy.
    const uint32_t seq = s.configuration2InRequested.load();
    uint8_t wire[kConfiguration2Bytes];
    if (!Request(static_cast<uint8_t>(COMM_READ_CONFIGURATION_2 + k), wire, sizeof wire)) {
        Disconnect();
        return;
    }
    linkState = 2;
    {
        std::lock_guard guard(lockSection);
        for (int i = 0; i < kConfiguration2Words; ++i)
            s.configuration2In[i] = static_cast<int16_t>(getLe16(wire + 2 * i));
    }
    storeMax(s.configuration2InReady, seq);
}

void TQxComm::ReadMap(int k)
{
    StationSlot& s = stationSlots[k];
    const uint32_t seq = s.mapInRequested.load();
    uint8_t map[kMapBytes];
    const uint8_t op = static_cast<uint8_t>(COMM_READ_MAP + k);
    // Each read asks for the whole remainder of the map instead of a limited piece.
    if (!SendRequest(op) || !ReadData(op, map, kMapBytes, true)) {
        Disconnect();
        return;
    }
    linkState = 2;
    {
        std::lock_guard guard(lockSection);
        std::memcpy(s.mapIn, map, sizeof map);
    }
    storeMax(s.mapInReady, seq);
}

void TQxComm::WriteClock()
{
    // The time is copied out first, so the lock is not held during the transfer.
    uint8_t wire[kClockBytes];
    {
        std::lock_guard guard(lockSection);
        putLe32(wire, timeToSet);
    }
    if (SendRequest(COMM_WRITE_TIME, kClockBytes) && WriteData(COMM_WRITE_TIME, wire, kClockBytes, false))
        linkState = 2;
    else
        CloseDevice();
}

void TQxComm::ChangeActiveMap(int k)
{
    StationSlot& s = stationSlots[k];
    const int m = s.pendingActiveMap.load();
    // Nothing pending: a command still queued after the change was confirmed (or the
    // caller gave up) must not select map 9.
    if (m == 9)
        return;
    const uint8_t op = static_cast<uint8_t>(COMM_SEND_NEW + k);
    // Sends the select command again and again, reading the station back each time. At least 7 go
    // out (i = 0 to 6) even if the map shows earlier, and at most 49; an invalid map gives up
    // before the first.
    for (int i = 0;; ++i) {
        if (!IsValidActiveMap(m, k) || i >= 49) {
            int expected = m;
            // Clears the pending number only if it is still the one handled here, so a newer
            // choice made meanwhile survives.
            s.pendingActiveMap.compare_exchange_strong(expected, 9);
            // Set before the other two flags: whoever is released by done or confirmed can already
            // see that the change was given up.
            s.mapChangeGivenUp = true;
            s.mapChangeDone = true;
            s.mapChangeConfirmed = true;
            return;
        }
        const StationCommand select = makeSetSystemMapNumberCommand(static_cast<uint8_t>(m));
        if (!SendRequest(op) || !WriteData(op, select.data(), kStationCommandBytes, false)) {
            CloseDevice();
            return;
        }
        if (!GetSystemVars(k)) {
            Disconnect();
            return;
        }
        bool reported;
        {
            std::lock_guard guard(lockSection);
            reported = ActiveMapOf(s) == m;
        }
        if (i >= 6 && reported)
            break;
        worker.pause(5);
    }
    const StationCommand end = makeSetSystemMapEndCommand();
    // The end command goes out three times, 1 ms apart, to close the selection.
    for (int n = 0; n < 3; ++n) {
        if (n)
            worker.pause(1);
        if (!SendRequest(op) || !WriteData(op, end.data(), kStationCommandBytes, false)) {
            CloseDevice();
            return;
        }
    }
    // Confirmation is left to the next normal poll that reports the pending map, see
    // GetSystemVars.
    s.mapChangeDone = true;
}

void TQxComm::FirmwareBlockExchange()
{
    uint8_t data[kFirmwareBlockMaxBytes];
    int size, target;
    {
        std::lock_guard guard(lockSection);
        // Limits the size to the local buffers before anything is copied.
        size = std::clamp(blockSize, 0, kFirmwareBlockMaxBytes);
        std::memcpy(data, blockData, size);
        target = blockTarget;
        lastError = 0;
    }
    const uint8_t sendOp = firmwareBlockSendOpcode(target);
    const uint8_t receiveOp = firmwareBlockReceiveOpcode(target);
    // A target without opcodes gets zeroed answers marked ready, so the caller is released and its
    // comparison decides.
    if (!sendOp || !receiveOp) {
        std::lock_guard guard(lockSection);
        std::memset(blockAnswers, 0, size);
        blockAnswerReady = true;
        linkState = 2;
        return;
    }
    // The codes fall as the exchange gets further: 5 block refused, 4 data not written, 3 ready
    // query failed, 2 answers refused, 1 answers not read. Each failure closes the device.
    auto fail = [&](int code) {
        CloseDevice();
        SetLastError(code);
    };
    if (!SendRequest(sendOp, size))
        return fail(5);
    if (!WriteData(sendOp, data, size, true))
        return fail(4);
    // A block for a station gets 50 ms before the first ready query; one for the interface itself
    // is queried at once.
    if (target >= 0 && target < kStationCount)
        for (int i = 0; i < 5; ++i)
            worker.pause(10);
    // The interface prepares the answers; after 10000 "not yet" it is asked for them anyway.
    for (int negative = 0; negative < 10000; ++negative) {
        if (QxConnectReady())
            break;
        if (!device) { // the ready query failed and closed the device
            SetLastError(3);
            return;
        }
    }
    uint8_t answers[kFirmwareBlockMaxBytes];
    if (!SendRequest(receiveOp, size))
        return fail(2);
    if (!ReadData(receiveOp, answers, size))
        return fail(1);
    // Answers and ready flag change under one lock, so a reader that sees the flag finds the
    // complete block.
    std::lock_guard guard(lockSection);
    std::memcpy(blockAnswers, answers, size);
    blockAnswerReady = true;
    linkState = 2;
}

void TQxComm::UsbBootStart()
{
    uint8_t info[kInfoBytes];
    {
        std::lock_guard guard(lockSection);
        std::memcpy(info, qxConnectInfo, sizeof info);
    }
    const int version = getLe16(info + kInfoVersionOffset);
    const int platform = getLe16(info + kInfoPlatformOffset);
    // The version and platform come from the information block of the last poll; after a close
    // both are 0 and nothing is sent.
    if (version < 280 || !isUsbBootPlatform(platform))
        return;
    const bool second = platform == 63 || platform == 64 || platform == 67 || platform == 69;
    const uint8_t op = second ? COMM_USB_BOOT_START_2 : COMM_USB_BOOT_START;
    if (!SendRequest(op)) {
        CloseDevice();
        return;
    }
    const int n = BulkWrite(bulkOutEndpoint, info, requestTimes(op).dataMs, kInfoBytes);
    // Closed whatever the write returned, because the restart takes the device away. When the
    // write went through, the 5 seconds below are set after the 2 that CloseDevice asks for.
    CloseDevice();
    if (n == 8 || n == kInfoBytes)
        SetTimeOut(5000); // the interface restarts into its boot loader
}

void TQxComm::UsbBootEnd()
{
    // The result is not looked at: the device is closed and the 5 second wait set either way.
    SendRequest(COMM_USB_BOOT_END);
    CloseDevice();
    SetTimeOut(5000);
}

void TQxComm::DatalogRead()
{
    uint32_t id;
    int count;
    {
        std::lock_guard guard(lockSection);
        id = datalogRequest;
        count = datalogCount;
    }
    // Reports a result only to the request this read began with. If the caller has since made
    // another one, or there was none (0), nothing is touched.
    auto finish = [&](int result) {
        std::lock_guard guard(lockSection);
        if (datalogRequest == id && id != 0) {
            datalogDone = true;
            datalogResult = result;
        }
    };
    if (id == 0 || count <= 0) {
        finish(0);
        linkState = 2;
        return;
    }
    const int total = count * kDatalogRecordBytes;
    if (!SendRequest(COMM_READ_REGISTERS, static_cast<uint32_t>(total), static_cast<uint16_t>(count))) {
        Disconnect();
        return;
    }
    // The records are gathered here and not in the caller's buffer, which may be withdrawn while
    // the transfer runs.
    std::vector<uint8_t> records(total);
    const unsigned timeOut = requestTimes(COMM_READ_REGISTERS).dataMs;
    int placeholders = 0;
    for (int got = 0; got < total;) {
        const int ask = std::min(kBulkPieceBytes, total - got);
        const int n = BulkRead(bulkInEndpoint, records.data() + got, timeOut, ask);
        // A read of exactly one record with the mark in its bytes 2 and 3 carries no data. It does
        // not advance got, so the next read overwrites it; too many of them end the request with 0
        // records.
        const bool placeholder = n == kDatalogRecordBytes && getLe16(records.data() + got + 2) == kDatalogPlaceholderMark;
        if (n <= 0 || n > ask || (placeholder && ++placeholders > kMaxPlaceholderReads)) {
            finish(0);
            Disconnect();
            return;
        }
        if (!placeholder)
            got += n;
    }
    {
        std::lock_guard guard(lockSection);
        // The buffer is written only if the request is still the same and its pointer still set,
        // both checked under the lock that guards them.
        if (datalogRequest == id && datalogBuffer) {
            std::memcpy(datalogBuffer, records.data(), total);
            datalogDone = true;
            datalogResult = count;
        }
    }
    linkState = 2;
}

void TQxComm::ReadBigBlock()
{
    // Needs interface version 308 or later; with an older one nothing is sent and bigBlockInReady
    // stays as it was.
    if (InterfaceVersion() <= 307)
        return;
    std::vector<uint8_t> block(kBigBlockBytes);
    if (!SendRequest(COMM_READ_BIG_BLOCK) || !ReadData(COMM_READ_BIG_BLOCK, block.data(), kBigBlockBytes, true)) {
        Disconnect();
        return;
    }
    std::lock_guard guard(lockSection);
    // The full block replaces the old one in a single step under the lock, after the transfer has
    // succeeded.
    bigBlockIn = std::move(block);
    bigBlockInReady = true;
}

void TQxComm::WriteBigBlock()
{
    // Writing needs a later version than reading: 320 and up.
    if (InterfaceVersion() <= 319)
        return;
    std::vector<uint8_t> block;
    {
        std::lock_guard guard(lockSection);
        // Sent from a copy, so a new block can be prepared while this one is on its way.
        block = bigBlockOut;
    }
    if (!SendRequest(COMM_WRITE_BIG_BLOCK) || !WriteData(COMM_WRITE_BIG_BLOCK, block.data(), kBigBlockBytes, true))
        CloseDevice();
}

void TQxComm::EraseRegistersRequest()
{
    // Sent from version 520 on. No reply is read and a refusal changes nothing here.
    if (device && InterfaceVersion() >= 520)
        SendRequest(COMM_ERASE_REGISTERS);
}
