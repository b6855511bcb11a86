/*
 * Plays a USB interface with several stations on the bus behind it, at the level of control and
 * bulk transfers. A host gets a session number from connect and sends a request block through
 * control, which beginRequest turns into phase_; bulkRead or bulkWrite then moves the data, and
 * completeOut carries out a finished outgoing transfer. Replies are built when the request is
 * accepted, after animateLocked has brought the simulated engine up to the present. The second
 * half is a control API that plugs, configures, disturbs and inspects the same state. One mutex
 * guards that state: the entry points take it, while helpers such as station, beginRequest and
 * those ending in Locked rely on the caller holding it.
 */
#include "sim/Simulator.h"

#include "sim/BootLoaderDevices.h"
#include "sim/LiveWords.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>

namespace sim {

namespace {

// Transfers kept in the log; from then on newRecord overwrites the oldest one.
constexpr size_t kLogLimit = 20000;
// In records. Equal read and write positions mean an empty ring, so at most 4095 of these can be
// waiting.
constexpr uint32_t kDefaultRingCapacity = 4096;
// Where the throttle module keeps its TPS end stops (ECNF words, mV).
constexpr int kEcnfTpsTrack1Closed = 7, kEcnfTpsTrack1Full = 8, kEcnfTpsTrack2Closed = 9, kEcnfTpsTrack2Full = 10;

// The steady clock does not jump when the system time is set, so the engine, the datalog and the
// simulated clock measure elapsed time with it.
int64_t steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The per-station request whose base opcode and station number give `opcode`, or -1.
int stationOf(uint8_t opcode, uint8_t base)
{
    // The sum is computed as int, so a base near 255 does not wrap round. With base 0x10, opcode
    // 0x12 gives station 2.
    return opcode >= base && opcode < base + kStationCount ? opcode - base : -1;
}

// The target whose firmware send request is `opcode`, or -1. The opcodes are looked up target by
// target instead of being computed from a base, and the interface itself counts as one more
// target, kStationUsb.
int firmwareSendTarget(uint8_t opcode)
{
    for (int t : {0, 1, 2, 3, kStationUsb})
        if (firmwareBlockSendOpcode(t) == opcode)
            return t;
    return -1;
}

// The counterpart of firmwareSendTarget for fetching the answers to a block.
int firmwareReceiveTarget(uint8_t opcode)
{
    for (int t : {0, 1, 2, 3, kStationUsb})
        if (firmwareBlockReceiveOpcode(t) == opcode)
            return t;
    return -1;
}

} // namespace

Simulator::Simulator()
{
    pipes_ = {{Pipe::Type::Bulk, kSimBulkIn}, {Pipe::Type::Bulk, kSimBulkOut}};
    for (size_t i = 0; i < infoOpaque_.size(); ++i)
        infoOpaque_[i] = uint8_t(0xA0 + i);
    // The clock starts at the system time and from then on moves with steadyMs; clockBase_ is the
    // time that held at clockSetAtMs_, so the two are set together.
    clockBase_ = int64_t(std::time(nullptr));
    clockSetAtMs_ = steadyMs();
    bigBlock_.assign(kBigBlockBytes, 0);
    ring_.assign(kDefaultRingCapacity, DatalogRecord{});

    struct Identity {
        bool present;
        uint16_t firmware;
        uint16_t model;
        uint32_t serial;
    };
    // Indexed by station number. Absent stations get a full identity too, so that plugStation only
    // has to set the flag.
    const Identity ids[kStationCount] = {
        {true, 0x820, 48, 0x0001E240},   // engine unit
        {false, 0x185, 42, 0x0001E241},  // panel
        {true, 0x125, 44, 0x0001E242},   // throttle module
        {false, 0x110, 65, 0x0001E243},  // gearbox controller
    };
    for (int k = 0; k < kStationCount; ++k) {
        auto s = std::make_unique<Station>(k);
        s->present = ids[k].present;
        s->modelId = ids[k].model;
        s->serialNumber = ids[k].serial;
        s->setFirmwareVersion(ids[k].firmware);
        s->restoreFactory();
        stations_.push_back(std::move(s));
    }
}

Simulator::~Simulator() = default;

// One simulator for the whole program, made on the first call. Initialising a function's static is
// thread-safe, so callers racing for the first call get the same, fully equipped instance.
std::shared_ptr<Simulator> sharedSimulator()
{
    static std::shared_ptr<Simulator> instance = [] {
        auto s = std::make_shared<Simulator>();
        s->setLiveEngine(true);
        // The program's simulation can be upgraded like the devices: a boot loader in
        // every station and in the interface.
        const int platforms[kStationCount] = {48, 58, 44, 65};
        for (int k = 0; k < kStationCount; ++k)
            s->installBootLoader(k, std::make_unique<SimStationBootLoader>(platforms[k], nullptr));
        s->installInterfaceBootLoader(std::make_unique<SimInterfaceBootLoader>(43, nullptr));
        return s;
    }();
    return instance;
}

// Does not lock. A number out of range throws std::out_of_range, and so does a negative one, as
// the cast turns it into a huge index.
Station& Simulator::station(int k) { return *stations_.at(size_t(k)); }
const Station& Simulator::station(int k) const { return *stations_.at(size_t(k)); }

// ======================================================================== device side

bool Simulator::interfacePlugged() const
{
    std::lock_guard g(mutex_);
    return plugged_;
}

// The interface shows a different GUID while its boot loader runs, so a host has to look for it
// again after entering or leaving the loader.
std::string Simulator::enumerationGuid() const
{
    std::lock_guard g(mutex_);
    return interfaceInBoot_ ? interfaceBootLoader_->enumerationGuid() : std::string(kDeviceInterfaceGuid1);
}

std::vector<Pipe> Simulator::pipes() const
{
    std::lock_guard g(mutex_);
    return pipes_;
}

// The session number is the current generation, or 0 when nothing is plugged in. Connecting does
// not start a new generation: a second connect gets the same number and discards whatever transfer
// was under way.
uint64_t Simulator::connect()
{
    std::lock_guard g(mutex_);
    if (!plugged_)
        return 0;
    phase_ = Phase{};
    takeLockRecords();
    return generation_;
}

// A number from an earlier generation is ignored, so closing a stale session cannot cut off the
// transfer of the present one.
void Simulator::disconnect(uint64_t session)
{
    std::lock_guard g(mutex_);
    if (sessionValid(session))
        phase_ = Phase{};
}

// 0 is what a failed connect returned, so it is refused whatever the generation is.
bool Simulator::sessionValid(uint64_t session) const
{
    return plugged_ && session != 0 && session == generation_;
}

// The log is a ring whose records, byte buffers and all, are used again: a link polling
// many times a second allocates nothing for it once the ring is full.
TransferRecord& Simulator::newRecord(TransferRecord::Kind kind)
{
    if (log_.capacity() < kLogLimit)
        log_.reserve(kLogLimit); // a held record must not move while the next is made
    TransferRecord* rec;
    if (log_.size() < kLogLimit) {
        rec = &log_.emplace_back();
    } else {
        // The log is full: logOldest_ is the slot to reuse, and the one after it becomes the
        // oldest. Until the log fills up logOldest_ stays 0.
        rec = &log_[logOldest_];
        logOldest_ = (logOldest_ + 1) % kLogLimit;
    }
    // The buffer is taken out before the record is reset and put back afterwards, so its capacity
    // survives the assignment.
    std::vector<uint8_t> bytes = std::move(rec->data);
    bytes.clear();
    *rec = TransferRecord{};
    rec->kind = kind;
    rec->data = std::move(bytes);
    return *rec;
}

// Uses up one step of the first fault queued for `opcode`. With skip 2 and count 1, two requests
// pass, the third gets the fault and the fourth is normal again. A negative count never runs out.
std::optional<Fault> Simulator::takeFault(uint8_t opcode)
{
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->opcode != opcode)
            continue;
        // While the first match is still skipping, later faults for the same opcode are not looked
        // at; they wait their turn.
        if (it->fault.skip > 0) {
            --it->fault.skip;
            return std::nullopt;
        }
        // Copied first, because erase destroys the entry.
        Fault f = it->fault;
        if (it->fault.count > 0 && --it->fault.count == 0)
            faults_.erase(it);
        return f;
    }
    return std::nullopt;
}

// Serves the two control transfers the interface knows: the ready poll and the request block that
// opens a transfer. Everything else gives kErrorPipe. The record is made before any check, so
// refused calls appear in the log with their result.
int Simulator::control(uint64_t session, uint8_t requestType, uint8_t request, uint16_t value,
                       uint16_t index, uint8_t* data, uint16_t length)
{
    std::lock_guard g(mutex_);
    TransferRecord& rec = newRecord(TransferRecord::Kind::Control);
    rec.requestType = requestType;
    rec.request = request;
    rec.value = value;
    rec.index = index;
    rec.length = length;
    auto finish = [&](int r) {
        rec.result = r;
        return r;
    };
    if (!sessionValid(session))
        return finish(kErrorNoDevice);

    // The ready poll leaves phase_ alone, so a host may poll between a request and its data.
    if (requestType == kRequestTypeVendorIn) {
        if (request != COMM_QXCONNECT_READY || length < kReadyReplyBytes || !data)
            return finish(kErrorPipe);
        // A fault of another kind queued for this opcode is used up here without effect.
        if (auto f = takeFault(request); f && f->kind == FaultKind::RefuseControl)
            return finish(kErrorPipe);
        bool ready = true;
        // Forced "not ready" answers come first; the boot loader is not asked until they have run
        // out.
        if (notReadyReplies_ > 0) {
            --notReadyReplies_;
            ready = false;
        } else if (interfaceInBoot_ && interfaceBootLoader_) {
            ready = interfaceBootLoader_->ready();
        }
        // A first field of 0 means ready, 1 means busy.
        const auto reply = RequestBlock{ready ? 0u : 1u, 0, 0}.bytes();
        std::memcpy(data, reply.data(), kReadyReplyBytes);
        rec.data.assign(reply.begin(), reply.end());
        return finish(kReadyReplyBytes);
    }

    if (requestType != kRequestTypeVendorOut || length != kRequestBlockBytes || !data)
        return finish(kErrorPipe);
    rec.data.assign(data, data + length);
    const RequestBlock block = RequestBlock::parse(data);
    // The opcode travels twice, in the setup packet and in the block, and the two must agree.
    if (block.opcode != request || block.reserved != 0)
        return finish(kErrorPipe);
    // Taken before the request is examined, so a request that beginRequest then refuses has still
    // used up its fault.
    std::optional<Fault> fault = takeFault(request);
    if (fault && fault->kind == FaultKind::RefuseControl)
        return finish(kErrorPipe);
    // A new request abandons an unfinished transfer, even if the new one is then refused. A
    // request stopped by RefuseControl returns before this and leaves the old transfer in place.
    phase_ = Phase{};
    if (!beginRequest(request, value, block.length))
        return finish(kErrorPipe);
    // Attached last, for bulkRead and bulkWrite to act on. For a request without a data stage it
    // has no effect, as the phase is not active.
    phase_.fault = fault;
    return finish(kRequestBlockBytes);
}

// Opens a transfer to the host. The whole reply is held in the phase, so a host reading it in
// several pieces gets one consistent picture even if the engine or a setting changes in between.
void Simulator::beginIn(uint8_t opcode, int target, std::vector<uint8_t> data)
{
    phase_.active = true;
    phase_.in = true;
    phase_.opcode = opcode;
    phase_.target = target;
    phase_.data = std::move(data);
}

// Opens a transfer from the host. Nothing happens to the target until exactly `expected` bytes
// have arrived and bulkWrite calls completeOut.
void Simulator::beginOut(uint8_t opcode, int target, size_t expected)
{
    phase_.active = true;
    phase_.in = false;
    phase_.opcode = opcode;
    phase_.target = target;
    phase_.expected = expected;
}

// Opens the phase for a request, or carries it out at once if it has no data; false makes control
// answer kErrorPipe. Opcodes that come once per station are matched by range first, then the
// firmware blocks, then the single requests in the switch.
bool Simulator::beginRequest(uint8_t op, uint16_t value, uint32_t length)
{
    // While the interface runs its boot loader only the loader's own requests and the
    // interface poll are served.
    if (interfaceInBoot_) {
        switch (op) {
        case COMM_READ_TIME:
        case COMM_READ_QXCONNECT_STATS:
        case COMM_READ_QXCONNECT_INFO:
        case COMM_FIRMWARE_BLOCK_SEND_USB:
        case COMM_FIRMWARE_BLOCK_RECEIVE_USB:
        case COMM_USB_BOOT_END:
        case COMM_CLOSE:
            break;
        default:
            return false;
        }
    }

    // Requests for a station that is not there reach the bus and get nothing back: the
    // interface takes them and answers with zeros.
    struct StationRead {
        uint8_t base;
        int bytes;
        void (Station::*reply)(uint8_t*);
    };
    static const StationRead reads[] = {
        {COMM_READ_SYSTEM_VARS, kSystemVarsBytes, &Station::replySystemVars},
        {COMM_READ_SYSTEM_VARS_2, kSystemVars2Bytes, &Station::replySystemVars2},
        {COMM_READ_CONFIGURATION_1, kConfiguration1Bytes, &Station::replyConfiguration1},
        {COMM_READ_CONFIGURATION_2, kConfiguration2Bytes, &Station::replyConfiguration2},
        {COMM_READ_MAP, kMapBytes, &Station::replyMap},
    };
    for (const StationRead& r : reads) {
        const int k = stationOf(op, r.base);
        if (k < 0)
            continue;
        // Stays all zeros for an absent station, so the host sees a normal transfer and has to
        // judge by the contents.
        std::vector<uint8_t> d(size_t(r.bytes), 0);
        Station& s = station(k);
        if (s.present) {
            // Must come before the reply is written: it refreshes the live words and, after a
            // calibration, the throttle module's configuration.
            animateLocked(k);
            (s.*r.reply)(d.data());
        }
        beginIn(op, k, std::move(d));
        return true;
    }
    const std::pair<uint8_t, int> writes[] = {
        {COMM_WRITE_CONFIGURATION_1, kConfiguration1Bytes},
        {COMM_WRITE_CONFIGURATION_2, kConfiguration2Bytes},
        {COMM_WRITE_MAP, kMapBytes},
        {COMM_SEND_NEW, kStationCommandBytes},
    };
    for (const auto& [base, bytes] : writes) {
        const int k = stationOf(op, base);
        if (k < 0)
            continue;
        beginOut(op, k, size_t(bytes));
        // An absent station's data is accepted in full and then dropped by completeOut.
        phase_.discard = !station(k).present;
        return true;
    }
    if (int t = firmwareSendTarget(op); t >= 0) {
        // A block is a row of 8-byte records, so 24 bytes are accepted and 12 are refused.
        if (length == 0 || length > uint32_t(kFirmwareBlockMaxBytes) || length % 8 != 0)
            return false;
        // Unlike a configuration write, a block for an absent station is refused outright.
        if (t != kStationUsb && !station(t).present)
            return false;
        // The interface takes firmware only while its boot loader runs; completeOut relies on this
        // when it calls the loader.
        if (t == kStationUsb && !interfaceInBoot_)
            return false;
        beginOut(op, t, length);
        return true;
    }
    if (int t = firmwareReceiveTarget(op); t >= 0) {
        if (length == 0 || length > uint32_t(kFirmwareBlockMaxBytes))
            return false;
        // The answers count only if the last block went to this same target; otherwise, and past
        // their end, the host reads zeros. Reading does not clear them, so they can be fetched
        // again.
        std::vector<uint8_t> d(length, 0);
        if (blockTarget_ == t)
            std::copy_n(blockAnswers_.begin(), std::min<size_t>(length, blockAnswers_.size()), d.begin());
        beginIn(op, t, std::move(d));
        return true;
    }

    switch (op) {
    case COMM_READ_TIME: {
        std::vector<uint8_t> d(kClockBytes);
        putLe32(d.data(), clockNow());
        beginIn(op, kStationUsb, std::move(d));
        return true;
    }
    case COMM_WRITE_TIME:
        if (length != uint32_t(kClockBytes))
            return false;
        beginOut(op, kStationUsb, kClockBytes);
        return true;
    case COMM_READ_QXCONNECT_STATS: {
        // Samples that have fallen due are taken while this request is served, so the register
        // positions a host asks for next include them.
        recordDueSamplesLocked();
        beginIn(op, kStationUsb, statsBytes());
        return true;
    }
    // Only counted: the session stays valid and no data follows.
    case COMM_CLOSE:
        ++closeRequests_;
        return true;
    case COMM_READ_QXCONNECT_INFO:
        beginIn(op, kStationUsb, infoBytes());
        return true;
    case COMM_USB_BOOT_START:
    case COMM_USB_BOOT_START_2:
        beginOut(op, kStationUsb, kInfoBytes);
        return true;
    // Accepted outside the boot loader too, where it does nothing. Leaving the loader ends the
    // sessions, so the host has to connect again.
    case COMM_USB_BOOT_END:
        if (interfaceInBoot_) {
            interfaceBootLoader_->leave();
            interfaceInBoot_ = false;
            dropSessions();
        }
        return true;
    case COMM_READ_REGISTER_STATUS:
        beginIn(op, kStationUsb, registerStatusBytes());
        return true;
    case COMM_READ_REGISTERS:
        // `value` is the number of records and must agree with the length: 3 records need exactly
        // 3 * kDatalogRecordBytes.
        if (value == 0 || length != uint32_t(value) * kDatalogRecordBytes)
            return false;
        // The records count as taken from here on, not when their bytes are read.
        beginIn(op, kStationUsb, takeDatalogRecords(value));
        return true;
    case COMM_READ_BIG_BLOCK:
        beginIn(op, kStationUsb, bigBlock_);
        return true;
    case COMM_WRITE_BIG_BLOCK:
        beginOut(op, kStationUsb, kBigBlockBytes);
        return true;
    case COMM_ERASE_REGISTERS:
        ++eraseRequests_;
        ringWrite_ = ringRead_ = 0;
        std::fill(ring_.begin(), ring_.end(), DatalogRecord{});
        return true;
    default:
        return false;
    }
}

// Carries out a transfer whose data has arrived in full. `d` points into phase_.data, which
// dropSessions empties, so a branch that ends the sessions must do so after its last use of `d`.
void Simulator::completeOut()
{
    const uint8_t op = phase_.opcode;
    const uint8_t* d = phase_.data.data();
    const int k = phase_.target;
    if (phase_.discard)
        return;
    if (stationOf(op, COMM_WRITE_CONFIGURATION_1) >= 0) {
        station(k).writeConfiguration1(d);
    } else if (stationOf(op, COMM_WRITE_CONFIGURATION_2) >= 0) {
        station(k).writeConfiguration2(d);
    } else if (stationOf(op, COMM_WRITE_MAP) >= 0) {
        station(k).writeMap(d);
    } else if (stationOf(op, COMM_SEND_NEW) >= 0) {
        // The station handles the command first, so the test below sees the boot loader state the
        // command left behind. A station in its loader passes nothing on to the engine.
        station(k).mailbox(d);
        if (!station(k).inBootLoader)
            engine_.command(k, d);
    } else if (firmwareSendTarget(op) >= 0) {
        // Remembered so that the matching receive request gets the answers of this target and no
        // other.
        blockTarget_ = k;
        blockAnswers_.assign(phase_.data.size(), 0);
        if (k == kStationUsb) {
            interfaceBootLoader_->block(d, int(phase_.data.size()), blockAnswers_.data());
        } else {
            // One answer per 8-byte record, stored at the record's own offset: a 24-byte block
            // gives answers at 0, 8 and 16.
            for (size_t i = 0; i + 8 <= phase_.data.size(); i += 8) {
                const Answer a = station(k).firmwareRecord(d + i);
                std::copy(a.begin(), a.end(), blockAnswers_.begin() + long(i));
            }
        }
    } else if (op == COMM_WRITE_TIME) {
        clockBase_ = getLe32(d);
        clockSetAtMs_ = steadyMs();
    } else if (op == COMM_USB_BOOT_START || op == COMM_USB_BOOT_START_2) {
        // The loader decides from the opcode and the data whether to start; if it declines, the
        // sessions go on as before. interfaceInBoot_ is set only with a loader installed, which
        // other code relies on when it uses the pointer unchecked.
        if (interfaceBootLoader_ && !interfaceInBoot_ &&
            interfaceBootLoader_->enter(op, d, int(phase_.data.size()))) {
            interfaceInBoot_ = true;
            dropSessions();
        }
    } else if (op == COMM_WRITE_BIG_BLOCK) {
        bigBlock_ = phase_.data;
    }
}

// Hands out the next piece of the reply. A 100-byte reply read 64 bytes at a time gives 64, then
// 36, then kErrorTimeout, as it does when no reply is waiting.
int Simulator::bulkRead(uint64_t session, uint8_t endpoint, uint8_t* buffer, int length)
{
    std::lock_guard g(mutex_);
    TransferRecord& rec = newRecord(TransferRecord::Kind::BulkIn);
    rec.endpoint = endpoint;
    rec.length = length;
    rec.request = phase_.opcode;
    auto finish = [&](int r) {
        rec.result = r;
        return r;
    };
    if (!sessionValid(session))
        return finish(kErrorNoDevice);
    if (endpoint != kSimBulkIn || length < 0)
        return finish(kErrorPipe);
    if (!phase_.active || !phase_.in)
        return finish(kErrorTimeout);

    size_t limit = phase_.data.size();
    if (phase_.fault) {
        switch (phase_.fault->kind) {
        case FaultKind::FailData:
            return finish(kErrorTimeout);
        case FaultKind::EmptyData:
            return finish(0);
        case FaultKind::ShortData:
            // The reply ends `amount` bytes early: 100 bytes with amount 8 stop at 92. An amount
            // larger than the reply leaves nothing.
            limit = limit > size_t(phase_.fault->amount) ? limit - size_t(phase_.fault->amount) : 0;
            break;
        default:
            break;
        }
    }
    // The placeholder is given in front of the real records. The position does not move, so once
    // the placeholders have run out the reply is read from where it stood.
    if (phase_.opcode == COMM_READ_REGISTERS && placeholderReads_ > 0 && length >= kDatalogRecordBytes) {
        --placeholderReads_;
        uint8_t p[kDatalogRecordBytes] = {};
        putLe16(p + 2, kDatalogPlaceholderMark);
        std::memcpy(buffer, p, kDatalogRecordBytes);
        rec.data.assign(p, p + kDatalogRecordBytes);
        return finish(kDatalogRecordBytes);
    }
    if (phase_.pos >= limit) {
        phase_.active = false;
        return finish(kErrorTimeout);
    }
    const size_t n = std::min(size_t(length), limit - phase_.pos);
    std::memcpy(buffer, phase_.data.data() + phase_.pos, n);
    rec.data.assign(buffer, buffer + n);
    phase_.pos += n;
    // Compared with the full size, not `limit`: a shortened reply stays open until the next read
    // runs into the limit above and times out.
    if (phase_.pos == phase_.data.size())
        phase_.active = false;
    return finish(int(n));
}

// Collects the host's data until the announced size is reached. FailData and EmptyData leave the
// phase open but take nothing in, and they go on doing so until a new request replaces the phase.
int Simulator::bulkWrite(uint64_t session, uint8_t endpoint, const uint8_t* buffer, int length)
{
    std::lock_guard g(mutex_);
    TransferRecord& rec = newRecord(TransferRecord::Kind::BulkOut);
    rec.endpoint = endpoint;
    rec.length = length;
    rec.request = phase_.opcode;
    auto finish = [&](int r) {
        rec.result = r;
        return r;
    };
    if (!sessionValid(session))
        return finish(kErrorNoDevice);
    if (endpoint != kSimBulkOut || length < 0)
        return finish(kErrorPipe);
    if (!phase_.active || phase_.in || phase_.broken)
        return finish(kErrorTimeout);

    // Bytes beyond the announced size are not taken; the return value tells the host how many
    // were.
    size_t n = std::min(size_t(length), phase_.expected - phase_.data.size());
    if (phase_.fault) {
        switch (phase_.fault->kind) {
        case FaultKind::FailData:
            return finish(kErrorTimeout);
        case FaultKind::EmptyData:
            return finish(0);
        case FaultKind::ShortData:
            // Only the piece that would complete the transfer is cut. With 64 bytes expected and
            // amount 8, a single write takes 56; the phase is then broken, later writes time out
            // and completeOut never runs.
            if (phase_.data.size() + n == phase_.expected) {
                n = n > size_t(phase_.fault->amount) ? n - size_t(phase_.fault->amount) : 0;
                phase_.broken = true;
            }
            break;
        default:
            break;
        }
    }
    phase_.data.insert(phase_.data.end(), buffer, buffer + n);
    rec.data.assign(buffer, buffer + n);
    if (!phase_.broken && phase_.data.size() == phase_.expected) {
        // Closed before completeOut, which may replace the whole phase. `rec` lives in the log, so
        // the result can still be stored afterwards.
        phase_.active = false;
        completeOut();
    }
    return finish(int(n));
}

// ======================================================================== replies

uint32_t Simulator::clockNow() const
{
    if (clockFrozen_)
        return uint32_t(clockBase_);
    // Whole seconds only: 2999 ms after the clock was set it has moved on by 2.
    return uint32_t(clockBase_ + (steadyMs() - clockSetAtMs_) / 1000);
}

// While the interface runs its boot loader it reports the loader's version and no stations at all,
// whatever is plugged in.
std::vector<uint8_t> Simulator::statsBytes() const
{
    std::vector<uint8_t> d(kStatsBytes, 0);
    putLe32(d.data() + kStatsVersionOffset,
            interfaceInBoot_ ? interfaceBootLoader_->version() : interfaceVersion_);
    for (int k = 0; k < kStationCount; ++k)
        putLe32(d.data() + kStatsPresenceOffset + 4 * k,
                !interfaceInBoot_ && station(k).present ? 1u : 0u);
    return d;
}

std::vector<uint8_t> Simulator::infoBytes() const
{
    std::vector<uint8_t> d(kInfoBytes, 0);
    putLe16(d.data() + kInfoVersionOffset, infoVersion_);
    putLe16(d.data() + kInfoPlatformOffset, platform_);
    putLe32(d.data() + kInfoSerialOffset, interfaceSerial_);
    std::copy(infoOpaque_.begin(), infoOpaque_.end(), d.begin() + kInfoOpaqueOffset);
    return d;
}

std::vector<uint8_t> Simulator::registerStatusBytes() const
{
    std::vector<uint8_t> d(kRegisterStatusBytes, 0);
    putLe32(d.data() + kRegisterStatusCapacityOffset, uint32_t(ring_.size()));
    putLe32(d.data() + kRegisterStatusWriteOffset, ringWrite_);
    putLe32(d.data() + kRegisterStatusReadOffset, ringRead_);
    return d;
}

// Gives exactly `count` records, as the transfer length is fixed in advance, but moves the read
// position only over those waiting. With capacity 4096, write 10 and read 4090, 16 are waiting:
// asking for 20 also returns the 4 slots after them, whatever they hold, and leaves read at 10.
std::vector<uint8_t> Simulator::takeDatalogRecords(uint32_t count)
{
    std::vector<uint8_t> d;
    d.reserve(size_t(count) * kDatalogRecordBytes);
    const uint32_t cap = uint32_t(ring_.size());
    uint32_t waiting = cap ? (ringWrite_ + cap - ringRead_) % cap : 0;
    uint32_t pos = ringRead_;
    for (uint32_t i = 0; i < count; ++i) {
        const DatalogRecord r = cap ? ring_[pos] : DatalogRecord{};
        d.insert(d.end(), r.begin(), r.end());
        if (cap)
            pos = (pos + 1) % cap;
    }
    if (cap)
        ringRead_ = (ringRead_ + std::min(count, waiting)) % cap;
    return d;
}

// The write position is the next free slot and one slot stays unused, as a full ring would
// otherwise look empty. A ring of capacity 0 drops the record.
void Simulator::appendRecordLocked(const DatalogRecord& record)
{
    const uint32_t cap = uint32_t(ring_.size());
    if (cap == 0)
        return;
    ring_[ringWrite_] = record;
    ringWrite_ = (ringWrite_ + 1) % cap;
    if (ringWrite_ == ringRead_)
        ringRead_ = (ringRead_ + 1) % cap;  // full: the oldest record is overwritten
}

// Makes the session numbers handed out so far invalid: their next transfer gets kErrorNoDevice
// until the host connects again.
void Simulator::dropSessions()
{
    ++generation_;
    phase_ = Phase{};
}

// ======================================================================== control API

void Simulator::plugInterface()
{
    std::lock_guard g(mutex_);
    // Plugging in what is already plugged keeps the running sessions.
    if (!plugged_) {
        plugged_ = true;
        ++generation_;
    }
}

void Simulator::unplugInterface()
{
    std::lock_guard g(mutex_);
    plugged_ = false;
    dropSessions();
}

// The interface drops off the bus and comes straight back: still plugged in, but old sessions are
// dead.
void Simulator::reEnumerate()
{
    std::lock_guard g(mutex_);
    dropSessions();
}

void Simulator::plugStation(int k)
{
    std::lock_guard g(mutex_);
    Station& s = station(k);
    // Only a station that was off takes its lock record here; for one already present the call
    // changes nothing.
    if (!s.present)
        s.takeLockRecord();
    s.present = true;
}

// Run on every successful connect. Stations that are off or in their boot loader are left out.
void Simulator::takeLockRecords()
{
    for (auto& s : stations_)
        if (s->present && !s->inBootLoader)
            s->takeLockRecord();
}

void Simulator::unplugStation(int k)
{
    std::lock_guard g(mutex_);
    Station& s = station(k);
    s.present = false;
    // Switched off: what it held only in memory is gone.
    s.serialAnswersPending = 0;
    // A hold by another host outlasts the power-off, so activeHost is cleared only when there is
    // none.
    if (!s.otherHostHolds)
        s.activeHost = 0;
    // A transfer with this station ends too; the host's next bulk call times out.
    if (phase_.target == k)
        phase_ = Phase{};
}

bool Simulator::stationPresent(int k) const
{
    std::lock_guard g(mutex_);
    return station(k).present;
}

// Changes only what pipes() reports: bulkRead and bulkWrite go on accepting the two built-in
// endpoints.
void Simulator::setPipes(std::vector<Pipe> pipes)
{
    std::lock_guard g(mutex_);
    pipes_ = std::move(pipes);
}

void Simulator::setInterfaceVersion(uint32_t version)
{
    std::lock_guard g(mutex_);
    interfaceVersion_ = version;
}

uint32_t Simulator::interfaceVersion() const
{
    std::lock_guard g(mutex_);
    return interfaceVersion_;
}

void Simulator::setInterfacePlatform(uint16_t platform)
{
    std::lock_guard g(mutex_);
    platform_ = platform;
}

void Simulator::setInterfaceSerial(uint32_t serial)
{
    std::lock_guard g(mutex_);
    interfaceSerial_ = serial;
}

void Simulator::setInfoVersion(uint16_t version)
{
    std::lock_guard g(mutex_);
    infoVersion_ = version;
}

std::array<uint8_t, kInfoBytes> Simulator::info() const
{
    std::lock_guard g(mutex_);
    std::array<uint8_t, kInfoBytes> a{};
    const auto d = infoBytes();
    std::copy(d.begin(), d.end(), a.begin());
    return a;
}

uint32_t Simulator::clock() const
{
    std::lock_guard g(mutex_);
    return clockNow();
}

void Simulator::setClock(uint32_t seconds)
{
    std::lock_guard g(mutex_);
    clockBase_ = seconds;
    clockSetAtMs_ = steadyMs();
}

// Freezing stores the time reached, and thawing goes on from it: a clock frozen at 1000 for 30
// seconds continues from 1000. clockNow has to be called before the flag or the start moment
// changes.
void Simulator::freezeClock(bool frozen)
{
    std::lock_guard g(mutex_);
    if (frozen == clockFrozen_)
        return;
    if (frozen)
        clockBase_ = clockNow();
    clockSetAtMs_ = steadyMs();
    clockFrozen_ = frozen;
}

int Simulator::closeRequests() const
{
    std::lock_guard g(mutex_);
    return closeRequests_;
}

// A new loader starts out not running; clearing the flag keeps it from staying set for a loader
// that has been replaced.
void Simulator::installInterfaceBootLoader(std::unique_ptr<InterfaceBootLoader> loader)
{
    std::lock_guard g(mutex_);
    interfaceBootLoader_ = std::move(loader);
    interfaceInBoot_ = false;
}

bool Simulator::interfaceInBootLoader() const
{
    std::lock_guard g(mutex_);
    return interfaceInBoot_;
}

std::vector<uint8_t> Simulator::bigBlock() const
{
    std::lock_guard g(mutex_);
    return bigBlock_;
}

void Simulator::setBigBlock(const std::vector<uint8_t>& bytes)
{
    std::lock_guard g(mutex_);
    bigBlock_ = bytes;
    // Cut or padded with zeros to the fixed size, because a read request sends the block as it
    // stands.
    bigBlock_.resize(kBigBlockBytes, 0);
}

// Discards the recorded data. With 0 the ring takes no records and reports none waiting.
void Simulator::setDatalogCapacity(uint32_t records)
{
    std::lock_guard g(mutex_);
    ring_.assign(records, DatalogRecord{});
    ringWrite_ = ringRead_ = 0;
}

void Simulator::appendDatalogRecord(const DatalogRecord& record)
{
    std::lock_guard g(mutex_);
    appendRecordLocked(record);
}

uint32_t Simulator::datalogWaiting() const
{
    std::lock_guard g(mutex_);
    const uint32_t cap = uint32_t(ring_.size());
    return cap ? (ringWrite_ + cap - ringRead_) % cap : 0;
}

// Positions wrap into the ring: 5000 becomes 904 with a capacity of 4096. The records themselves
// are not touched.
void Simulator::setDatalogPositions(uint32_t write, uint32_t read)
{
    std::lock_guard lock(mutex_);
    const uint32_t cap = uint32_t(ring_.size());
    if (cap == 0)
        return;
    ringWrite_ = write % cap;
    ringRead_ = read % cap;
}

void Simulator::setDatalogPlaceholderReads(int reads)
{
    std::lock_guard g(mutex_);
    placeholderReads_ = reads;
}

int Simulator::eraseRequests() const
{
    std::lock_guard g(mutex_);
    return eraseRequests_;
}

void Simulator::setFirmwareVersion(int k, uint16_t version)
{
    std::lock_guard g(mutex_);
    station(k).setFirmwareVersion(version);
}

void Simulator::setModelId(int k, uint16_t model)
{
    std::lock_guard g(mutex_);
    station(k).modelId = model;
}

void Simulator::setSerialNumber(int k, uint32_t serial)
{
    std::lock_guard g(mutex_);
    station(k).serialNumber = serial;
}

Bank1 Simulator::configuration1(int k) const
{
    std::lock_guard g(mutex_);
    return station(k).bank1;
}

Bank2 Simulator::configuration2(int k) const
{
    std::lock_guard g(mutex_);
    return station(k).bank2;
}

// Replaces the bank directly, without going through writeConfiguration1 as a host's write does.
void Simulator::setConfiguration1(int k, const Bank1& bank)
{
    std::lock_guard g(mutex_);
    station(k).bank1 = bank;
}

void Simulator::setConfiguration2(int k, const Bank2& bank)
{
    std::lock_guard g(mutex_);
    station(k).bank2 = bank;
}

// An unknown slot throws std::out_of_range, as an unknown station does.
Map Simulator::map(int k, int slot) const
{
    std::lock_guard g(mutex_);
    return station(k).maps.at(size_t(slot));
}

void Simulator::setMap(int k, int slot, const Map& map)
{
    std::lock_guard g(mutex_);
    station(k).maps.at(size_t(slot)) = map;
}

int Simulator::mapCount(int k) const
{
    std::lock_guard g(mutex_);
    return station(k).mapCount();
}

int Simulator::activeMap(int k) const
{
    std::lock_guard g(mutex_);
    return station(k).activeMap;
}

void Simulator::setActiveMap(int k, int map)
{
    std::lock_guard g(mutex_);
    Station& s = station(k);
    // A map number the station does not have is ignored, not reported.
    if (map >= 0 && map < s.mapCount())
        s.activeMap = map;
}

void Simulator::setFactoryConfiguration(int k, const Bank1& bank1, const Bank2& bank2,
                                        const std::vector<Map>& maps)
{
    std::lock_guard g(mutex_);
    Station& s = station(k);
    s.factoryBank1 = bank1;
    s.factoryBank2 = bank2;
    // Surplus maps are ignored, and slots without a new map keep their earlier factory map. The
    // station then takes on the whole factory state at once.
    for (size_t i = 0; i < s.factoryMaps.size() && i < maps.size(); ++i)
        s.factoryMaps[i] = maps[i];
    s.restoreFactory();
}

void Simulator::restoreFactory(int k)
{
    std::lock_guard g(mutex_);
    station(k).restoreFactory();
}

// With the live engine on, a word of the engine unit or throttle module that has a live row is
// overwritten at the next read of that station.
void Simulator::setSystemVar(int k, int index, uint16_t value)
{
    std::lock_guard g(mutex_);
    station(k).vars.at(size_t(index)) = value;
}

void Simulator::setSystemVar2(int k, int index, uint16_t value)
{
    std::lock_guard g(mutex_);
    station(k).vars2.at(size_t(index)) = value;
}

// Sets a word by its value in the entry's unit; the table finds the station and the word, and the
// station's firmware version decides the steps.
void Simulator::setLiveValue(livewords::Id id, double value)
{
    std::lock_guard g(mutex_);
    Station& s = station(livewords::entry(id).station);
    livewords::write(id, value, s.vars.data(), s.vars2.data(), s.firmwareVersion);
}

// The status word is put together by the station when asked for, so the stored array is not used
// for it.
uint16_t Simulator::systemVar(int k, int index) const
{
    std::lock_guard g(mutex_);
    const Station& s = station(k);
    return index == kVarStatus ? s.statusWord() : s.vars.at(size_t(index));
}

// The lock and identity words also come from the station's own fields. The serial number is split
// in two: 0x0001E240 gives 0xE240 low and 0x0001 high.
uint16_t Simulator::systemVar2(int k, int index) const
{
    std::lock_guard g(mutex_);
    const Station& s = station(k);
    switch (index) {
    case kVar2LockWord: return s.lockWord();
    case kVar2Firmware: return s.firmwareVersion;
    case kVar2ModelId: return s.modelId;
    case kVar2SerialLow: return uint16_t(s.serialNumber);
    case kVar2SerialHigh: return uint16_t(s.serialNumber >> 16);
    default: return s.vars2.at(size_t(index));
    }
}

void Simulator::lock(int k, uint16_t key, uint8_t lockState)
{
    std::lock_guard g(mutex_);
    Station& s = station(k);
    s.hasKey = true;
    s.key = key;
    s.lockState = lockState & kLockStateMask;
    s.writeLocked = true;
}

void Simulator::unlock(int k)
{
    std::lock_guard g(mutex_);
    Station& s = station(k);
    // The old key and lock state stay stored; the cleared flags are what make the station
    // unlocked.
    s.hasKey = false;
    s.writeLocked = false;
}

bool Simulator::locked(int k) const
{
    std::lock_guard g(mutex_);
    return station(k).writeLocked;
}

void Simulator::setOtherHost(int k, bool holds)
{
    std::lock_guard g(mutex_);
    Station& s = station(k);
    s.otherHostHolds = holds;
    // Releasing the hold clears the active host only if it was the other one, so a host that is
    // active by its own right keeps its place.
    if (holds)
        s.activeHost = HOST_OTHER;
    else if (s.activeHost == HOST_OTHER)
        s.activeHost = 0;
}

uint8_t Simulator::activeHost(int k) const
{
    std::lock_guard g(mutex_);
    const Station& s = station(k);
    return s.otherHostHolds ? HOST_OTHER : s.activeHost;
}

void Simulator::refuseRegister(int k, int bank, int index, bool refused)
{
    std::lock_guard g(mutex_);
    // Any bank number other than 2 means bank 1.
    auto& set = bank == 2 ? station(k).refused2 : station(k).refused1;
    if (refused)
        set.insert(index);
    else
        set.erase(index);
}

void Simulator::setUnstableReads(int k, Block block, bool unstable)
{
    std::lock_guard g(mutex_);
    station(k).unstable[int(block)] = unstable;
}

std::vector<StationCommand> Simulator::commands(int k) const
{
    std::lock_guard g(mutex_);
    const auto& c = station(k).commands;
    return {c.begin(), c.end()};
}

void Simulator::clearCommands(int k)
{
    std::lock_guard g(mutex_);
    station(k).commands.clear();
}

bool Simulator::datalogging(int k) const
{
    std::lock_guard g(mutex_);
    return station(k).datalogging;
}

bool Simulator::engineRunning(int k) const
{
    std::lock_guard g(mutex_);
    return station(k).engineRunning;
}

void Simulator::installBootLoader(int k, std::unique_ptr<StationBootLoader> loader)
{
    std::lock_guard g(mutex_);
    Station& s = station(k);
    s.bootLoader = std::move(loader);
    s.inBootLoader = false;
}

void Simulator::setStrayBootAnswers(int k, int answers)
{
    std::lock_guard g(mutex_);
    station(k).serialAnswersPending = answers;
}

bool Simulator::inBootLoader(int k) const
{
    std::lock_guard g(mutex_);
    return station(k).inBootLoader;
}

void Simulator::setLiveEngine(bool live)
{
    std::lock_guard g(mutex_);
    liveEngine_ = live;
    station(kStationEngine).engineRunning = live;
    if (live) {
        // Resetting to the present moment keeps the engine from having to catch up on the time it
        // was switched off. Switching it off leaves the live words at their last values.
        engine_.setRunning(true);
        engine_.reset(steadyMs());
    }
}

void Simulator::setPedal(double percent)
{
    std::lock_guard g(mutex_);
    engine_.setPedal(percent);
}

void Simulator::setPedalSweep(bool on)
{
    std::lock_guard g(mutex_);
    engine_.setPedalSweep(on);
}

bool Simulator::liveEngine() const
{
    std::lock_guard g(mutex_);
    return liveEngine_;
}

EngineState Simulator::engineState() const
{
    std::lock_guard g(mutex_);
    return engine_.state();
}

// Goes back to the words last stored by keepLiveWordsAsStart, or to the stations' initial ones.
void Simulator::resetLiveWords()
{
    std::lock_guard g(mutex_);
    for (auto& s : stations_) {
        s->vars = s->startVars;
        s->vars2 = s->startVars2;
    }
}

void Simulator::keepLiveWordsAsStart()
{
    std::lock_guard g(mutex_);
    for (auto& s : stations_) {
        s->startVars = s->vars;
        s->startVars2 = s->vars2;
    }
}

// Brings the live words of station `k` up to the present before a reply is built. Only the engine
// unit and the throttle module have live words; the others keep what is stored.
void Simulator::animateLocked(int k)
{
    if (!liveEngine_ || (k != kStationEngine && k != kStationThrottle))
        return;
    Station& e = station(kStationEngine);
    // The engine is set up from the engine unit's configuration and maps, even when the throttle
    // module is being read. A copy of the last setup is compared, so any change is noticed,
    // whichever way it was made.
    if (!setupSource_ || setupSource_->bank1 != e.bank1 || setupSource_->bank2 != e.bank2 ||
        setupSource_->maps != e.maps) {
        engine_.setSetup(EngineSetup::of(e.bank1, e.bank2, e.maps));
        setupSource_ = SetupSource{e.bank1, e.bank2, e.maps};
    } else {
        // advanceTo moves its rates after it settles and takes no step within a millisecond;
        // a second read in one showed the new rates only through setSetup's settle.
        engine_.settle();
    }
    engine_.setRunning(e.engineRunning);
    engine_.advanceTo(steadyMs());
    // Done before the caller builds its reply, so the read that first sees a finished calibration
    // already shows the new end stops.
    keepEtcEndStopsLocked();
    Station& s = station(k);
    writeLiveWords(engine_.state(), k, s.firmwareVersion, s.vars.data(), s.vars2.data());
}

// The throttle module keeps the end stops its calibration found, as it reports them in its
// configuration from then on.
void Simulator::keepEtcEndStopsLocked()
{
    // The calibration count is compared with the one seen last, so the stops are stored once per
    // increase and a later write to the configuration is not undone by every read.
    const int done = engine_.state().etcCalibrations;
    const bool finished = done > etcCalibrationsKept_;  // (a reset of the engine starts the count again)
    etcCalibrationsKept_ = done;
    if (!finished)
        return;
    Bank1& b = station(kStationThrottle).bank1;
    // Rounded to the nearest millivolt: 0.4996 V gives 500.
    auto mv = [](double volts) { return int16_t(std::lround(volts * 1000)); };
    b[kEcnfTpsTrack1Closed] = mv(EngineState::tpsTrack1Volts(0));
    b[kEcnfTpsTrack1Full] = mv(EngineState::tpsTrack1Volts(100));
    b[kEcnfTpsTrack2Closed] = mv(EngineState::tpsTrack2Volts(0));
    b[kEcnfTpsTrack2Full] = mv(EngineState::tpsTrack2Volts(100));
}

// The simulated clock at a moment on the steadyMs scale, which may lie before or after now;
// samples use it to carry their own time instead of that of the poll.
double Simulator::clockSecondsAt(int64_t ms) const
{
    if (clockFrozen_)
        return double(clockBase_);
    return double(clockBase_) + double(ms - clockSetAtMs_) / 1000.0;
}

// While a station records, the interface samples the engine unit at its own pace, whatever
// the host's poll rate; a sample it could not take in time (a stalled poll) is lost.
void Simulator::recordDueSamplesLocked()
{
    const bool logging = !interfaceInBoot_ && std::any_of(stations_.begin(), stations_.end(),
                                                          [](const auto& s) { return s->present && s->datalogging; });
    const int64_t now = steadyMs();
    if (!logging) {
        // -1 means no recording is under way, so the next one starts the writer afresh.
        lastSampleMs_ = -1;
        return;
    }
    if (lastSampleMs_ < 0) {
        datalogWriter_.restart();
        // Set back by one period, so the first sample is due at once.
        lastSampleMs_ = now - kDatalogSampleMs;
    }
    constexpr int64_t kCatchUp = 20;
    // At most 20 samples are made up. After a stall of 50 periods the oldest 30 are skipped and
    // the last 20 taken.
    lastSampleMs_ = std::max(lastSampleMs_, now - kCatchUp * kDatalogSampleMs);
    std::vector<DatalogRecord> records;
    Station& e = station(kStationEngine);
    // Moves on by whole periods and carries the remainder over: a call 2.5 periods after the last
    // sample takes two and leaves half a period for the next call.
    while (lastSampleMs_ + kDatalogSampleMs <= now) {
        lastSampleMs_ += kDatalogSampleMs;
        if (liveEngine_ && e.present) {
            // The engine is taken to the time of the sample, not to now, so samples made up in one
            // call still differ. Without a live engine or engine unit the stored words are
            // recorded again.
            engine_.advanceTo(lastSampleMs_);
            writeLiveWords(engine_.state(), kStationEngine, e.firmwareVersion, e.vars.data(), e.vars2.data());
        }
        datalogWriter_.sample(e.vars.data(), e.vars2.data(), e.firmwareVersion, uint32_t(clockSecondsAt(lastSampleMs_)),
                              records);
    }
    for (const DatalogRecord& r : records)
        appendRecordLocked(r);
}

// Records `samples` samples at once, one period apart from now on, and puts them in the same ring
// a host reads. The engine, the words and the writer are all copies or new, so a recording under
// way is not disturbed.
std::vector<DatalogSample> Simulator::recordDatalog(int samples)
{
    std::lock_guard g(mutex_);
    // The engine as it will run, taken on in simulated time without moving the live one.
    Engine engine = engine_;
    const int64_t start = steadyMs();
    Station& e = station(kStationEngine);
    auto first = e.vars;
    auto second = e.vars2;
    DatalogWriter writer;
    std::vector<DatalogRecord> records;
    std::vector<DatalogSample> taken;
    for (int i = 0; i < samples; ++i) {
        const int64_t at = start + int64_t(i) * kDatalogSampleMs;
        if (liveEngine_) {
            engine.advanceTo(at);
            writeLiveWords(engine.state(), kStationEngine, e.firmwareVersion, first.data(), second.data());
        }
        taken.push_back(
            writer.sample(first.data(), second.data(), e.firmwareVersion, uint32_t(clockSecondsAt(at)), records));
    }
    for (const DatalogRecord& r : records)
        appendRecordLocked(r);
    return taken;
}

void Simulator::injectFault(uint8_t opcode, Fault fault)
{
    std::lock_guard g(mutex_);
    // takeFault erases an entry when its count falls to 0; one that started at 0 would never be
    // erased and would act like an endless fault.
    if (fault.count == 0)
        return;
    faults_.push_back({opcode, fault});
}

void Simulator::clearFaults()
{
    std::lock_guard g(mutex_);
    faults_.clear();
}

void Simulator::setNotReadyReplies(int replies)
{
    std::lock_guard g(mutex_);
    notReadyReplies_ = replies;
}

std::vector<TransferRecord> Simulator::transferLog() const
{
    std::lock_guard g(mutex_);
    // From the oldest slot to the end, then from the start up to it: with logOldest_ 3 the order
    // is 3, 4 ... last, 0, 1, 2.
    std::vector<TransferRecord> oldestFirst(log_.begin() + std::ptrdiff_t(logOldest_), log_.end());
    oldestFirst.insert(oldestFirst.end(), log_.begin(), log_.begin() + std::ptrdiff_t(logOldest_));
    return oldestFirst;
}

void Simulator::clearTransferLog()
{
    std::lock_guard g(mutex_);
    log_.clear();
    // Needed because the emptied log fills from slot 0 again.
    logOldest_ = 0;
}

// Counts refused requests and ready polls too, but only those still in the log.
int Simulator::requestCount(uint8_t opcode) const
{
    std::lock_guard g(mutex_);
    return int(std::count_if(log_.begin(), log_.end(), [&](const TransferRecord& r) {
        return r.kind == TransferRecord::Kind::Control && r.request == opcode;
    }));
}

} // namespace sim
