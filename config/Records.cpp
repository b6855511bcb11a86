/*
 * Stores small configuration records as byte blocks inside map cells or register words, with a
 * CRC-8 in the last byte. A constant descriptor for each record gives its place, length, defaults
 * and hooks, and two generic routines, readRecord and writeRecord, do the work for all of them.
 * The Configuration getters and setters mostly pass a descriptor and a byte range to getRecord or
 * setRecord. When a check fails, the read yields defaults but the store is normally left alone
 * until something is written. Some settings of gear 0 also live in plain registers, so several
 * methods keep shared words in step. The last part handles registers and correction curves that
 * have no check byte.
 */
#include "config/Records.h"

#include <algorithm>
#include <cstring>

#include "config/Crc.h"
#include "config/NamedFields.h"
#include "config/Outputchannels.h"
#include "config/Rpmconfig.h"

// ---- the generic routines ---------------------------------------------------------

namespace {

// These are slot numbers as passed to GetMapCell and SetMapCell. The correction curve checks at
// the end turn the same number into an image index with slotStorageIndex before using it.
constexpr int kSpark3 = 2; // slots that hold records
constexpr int kVe3 = 5;
constexpr int kAfr2 = 7;
constexpr int kAt12 = 12;
constexpr int kAt13 = 13;
constexpr int kAt14 = 14;

uint16_t bankWord(const Configuration& cfg, const RecordWord& w)
{
    return static_cast<uint16_t>(w.bank == 1 ? cfg.GetVcnf(w.index) : cfg.GetVcnf2(w.index));
}

// Fills bytes with the stored content as it is, check byte included, without judging it. Byte k of
// a map record sits k / kMapSide rows below firstRow, in column k % kMapSide, so records run on
// from row to row.
void loadStored(const Configuration& cfg, const RecordDescriptor& d, uint8_t* bytes)
{
    for (int k = 0; k < d.length; ++k) {
        int row = d.firstRow + k / kMapSide, col = k % kMapSide;
        switch (d.storage) {
        case RecordStorage::EngineMap: bytes[k] = cfg.GetMapCell(d.slot, row, col); break;
        case RecordStorage::EtcMap: bytes[k] = cfg.GetEtcMapCell(row, col); break;
        case RecordStorage::Registers: {
            // Two bytes share one word, low byte first: word 0x1234 gives 0x34 at an even k and
            // 0x12 at the odd k after it. writeRecord packs them in the same order.
            uint16_t v = bankWord(cfg, d.words[k / 2]);
            bytes[k] = static_cast<uint8_t>(k % 2 ? v >> 8 : v);
            break;
        }
        }
    }
}

} // namespace

// The buffer must have room for d.length bytes. The result says whether the stored check byte
// matched; the buffer holds usable values either way, and the configuration itself is not changed.
bool readRecord(const Configuration& cfg, const RecordDescriptor& d, uint8_t* bytes)
{
    std::memset(bytes, 0, static_cast<size_t>(d.length));
    loadStored(cfg, d, bytes);
    bool valid = crc8J1850(bytes, static_cast<size_t>(d.length - 1)) == bytes[d.length - 1];
    if (!valid) {
        // Only the used bytes are replaced. Those between usedBytes and the check byte keep what
        // was loaded, which matters to records that start a write from the stored content.
        for (int i = 0; i < d.usedBytes; ++i) {
            uint8_t def = d.defaults ? d.defaults[i] : 0;
            uint8_t keep = d.keepMask ? d.keepMask[i] : 0;
            // A set bit in the keep mask holds on to the stored bit, a clear one takes the
            // default. With stored 0x5A, mask 0xC0 and default 0x05 the result is 0x40 | 0x05 =
            // 0x45.
            bytes[i] = static_cast<uint8_t>((bytes[i] & keep) | (def & ~keep));
        }
        // Runs after the fixed defaults, so its values win. It knows nothing of the keep mask, so
        // a derive function must itself leave alone the bytes that are meant to stay as stored.
        if (d.deriveDefaults)
            d.deriveDefaults(cfg, bytes);
    }
    // Runs on stored and on default content alike, so a rule can also complete the defaults. What
    // it corrects changes neither the returned flag nor the stored bytes.
    if (d.readRule)
        d.readRule(bytes, valid);
    return valid;
}

// Tests the check byte on the raw stored bytes, with no defaults and no read rule in between.
bool recordCheckHolds(const Configuration& cfg, const RecordDescriptor& d)
{
    uint8_t bytes[kMaxRecordLength] = {};
    loadStored(cfg, d, bytes);
    return crc8J1850(bytes, static_cast<size_t>(d.length - 1)) == bytes[d.length - 1];
}

// Gives the bytes now stored a fresh check byte, so content whose check failed becomes valid as it
// stands instead of being replaced by defaults. The copy covers everything before the check byte,
// so it does not matter whether writeRecord started from zero or from the stored record. The
// beforeWrite hook still runs.
void rewriteRecord(Configuration& cfg, const RecordDescriptor& d)
{
    uint8_t bytes[kMaxRecordLength] = {};
    loadStored(cfg, d, bytes);
    writeRecord(cfg, d, bytes, 0, d.length - 1);
}

// Throttle map records depend on the station 2 flag; engine map and register records both depend
// on the station 0 flag.
bool recordWritesRefused(const RecordDescriptor& d)
{
    return d.storage == RecordStorage::EtcMap ? !editAllowedStation2 : !editAllowedStation0;
}

// Writes the whole record even if the caller supplies only part of it, since the check byte covers
// all of it. The return value is the new check byte.
uint8_t writeRecord(Configuration& cfg, const RecordDescriptor& d, const void* data, int offset, int count)
{
    uint8_t bytes[kMaxRecordLength] = {};
    // Without this flag the bytes outside the caller's range are written as zero. With it they
    // come from readRecord, so a partial write keeps its neighbours, or gives them their defaults
    // if the old check failed.
    if (d.startFromStored)
        readRecord(cfg, d, bytes);
    // The upper limit keeps the caller's data off the check byte: at length 16 and offset 6, at
    // most 9 bytes are copied. The offset must not exceed length - 1, because std::clamp needs a
    // lower limit no greater than the upper one.
    count = std::clamp(count, 0, d.length - 1 - offset);
    std::memcpy(bytes + offset, data, static_cast<size_t>(count));
    // Has to come before the CRC is computed, because the hook may change bytes that the CRC
    // covers.
    if (d.beforeWrite)
        d.beforeWrite(bytes);
    uint8_t crc = crc8J1850(bytes, static_cast<size_t>(d.length - 1));
    bytes[d.length - 1] = crc;

    if (d.storage == RecordStorage::Registers) {
        for (int w = 0; w < d.length / 2; ++w) {
            auto value = static_cast<int16_t>(bytes[2 * w] | bytes[2 * w + 1] << 8);
            if (d.words[w].bank == 1)
                cfg.SetVcnf(d.words[w].index, value);
            else
                cfg.SetVcnf2(d.words[w].index, value);
        }
        return crc;
    }
    for (int k = 0; k < d.length; ++k) {
        int row = d.firstRow + k / kMapSide, col = k % kMapSide;
        if (d.storage == RecordStorage::EtcMap) {
            cfg.SetEtcMapCell(row, col, bytes[k]);
            continue;
        }
        cfg.SetMapCell(d.slot, row, col, bytes[k]);
        // The mirror receives the check byte as well, so the copy in the throttle map passes its
        // own check when read through its own descriptor.
        if (d.mirrorEtcRow >= 0)
            cfg.SetEtcMapCell(d.mirrorEtcRow + k / kMapSide, col, bytes[k]);
    }
    return crc;
}

// ---- the record types ---------------------------------------------------------------

namespace {

constexpr uint8_t lo(int v) { return static_cast<uint8_t>(v & 0xFF); }
constexpr uint8_t hi(int v) { return static_cast<uint8_t>((v >> 8) & 0xFF); }

// The basic engine map descriptor: no mirror (-1), no register words, no hooks, and writes that
// start from zero. The initialisers follow the field order of RecordDescriptor, so a change of
// that order must be repeated here. Null defaults mean zero and a null keep mask means that no
// stored bit survives a failed check.
constexpr RecordDescriptor mapRecord(int slot, int row, int length, int used, const uint8_t* defaults = nullptr,
                                     const uint8_t* keep = nullptr)
{
    return RecordDescriptor{RecordStorage::EngineMap, slot, row, length, used, -1, nullptr, defaults, keep,
                            nullptr, nullptr, nullptr, false};
}

// This helper and the next two take the descriptor by value and return the changed copy, so they
// can be nested in one initialiser.
constexpr RecordDescriptor withDerived(RecordDescriptor d, void (*derive)(const Configuration&, uint8_t*))
{
    d.deriveDefaults = derive;
    return d;
}
constexpr RecordDescriptor withReadRule(RecordDescriptor d, void (*rule)(uint8_t*, bool))
{
    d.readRule = rule;
    return d;
}
constexpr RecordDescriptor fromStored(RecordDescriptor d)
{
    d.startFromStored = true;
    return d;
}

// Built from the field table and then viewed as raw bytes for the descriptor. It must stay above
// the descriptors: objects of one source file are initialised in order, and the descriptor copies
// the pointer.
const boost_config_t boostDefaultRecord = fields::recordDefaults<boost_config_t>(fields::BoostRecordFields);
const uint8_t* const boostDefaults = reinterpret_cast<const uint8_t*>(&boostDefaultRecord);

// Unit in bits 0-2, range in tenths in bits 3-15, then mV at zero and at full scale.
constexpr int kBar = 2, kPsi = 1;
// For bar and 100 tenths this gives 2 | 800 = 802, or 0x0322, stored as 0x22, 0x03. For psi and
// 1500 tenths it gives 1 | 12000 = 12001, stored as 0xE1, 0x2E.
constexpr int sensorWord(int unit, int range) { return unit | range << 3; }
#define SENSOR_DEFAULTS(unit, range) \
    lo(sensorWord(unit, range)), hi(sensorWord(unit, range)), lo(250), hi(250), lo(4750), hi(4750)
// Two sensors of six bytes each share one record, the second one starting at byte 6.
const uint8_t fuelOilDefaults[12] = {SENSOR_DEFAULTS(kBar, 100), SENSOR_DEFAULTS(kPsi, 1500)};
const uint8_t wastegateExhaustDefaults[12] = {SENSOR_DEFAULTS(kBar, 100), SENSOR_DEFAULTS(kBar, 100)};
#undef SENSOR_DEFAULTS

const uint8_t vvtDefaults[12] = {0, 0, 20, 15, 5, 60, 0, 10, 2, 5, 25, 0};
// Byte 11 alone survives a failed check; the eleven bytes before it take the defaults.
const uint8_t vvtKeep[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF};

// Derives seven equal durations from bits 9-13 of VCNF2 word 61 and clears the other fourteen
// bytes. A field of 12 gives 120; the largest, 31, would give 310 and is held at 250 so that it
// fits in a byte.
void powershiftDurationDefaults(const Configuration& cfg, uint8_t* b)
{
    int steps = (static_cast<uint16_t>(cfg.GetVcnf2(61)) >> 9) & 0x1F;
    std::fill(b, b + 7, static_cast<uint8_t>(std::min(250, 10 * steps)));
    std::fill(b + 7, b + 21, 0);
}

// After a failed check, bits 6-7 of byte 4 and the whole of byte 5 stay as stored, and the rest
// becomes zero.
const uint8_t injectionAdvanceKeep[6] = {0, 0, 0, 0, 0xC0, 0xFF};
void injectionModeRule(uint8_t* b, bool)
{
    // Bits 2-5 hold a value of which only 0 to 2 are accepted; anything higher becomes 0 while the
    // other four bits stay. A byte of 0x4C holds 3 there and turns into 0x40.
    if (((b[4] >> 2) & 0x0F) > 2)
        b[4] &= static_cast<uint8_t>(~0x3C);
}

const uint8_t inputFilterDefaults[14] = {5, 5, 100, 100, 15, 25, 25, 100, 0, 0, 0, 0, 0, 0};
const uint8_t inputFilterKeep[14] = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0};
// Zero is not accepted in bytes 5 to 7, even in a record whose check holds. Each is replaced by
// the same number that the default table has for it.
void inputFilterRule(uint8_t* b, bool)
{
    if (b[5] == 0)
        b[5] = 25;
    if (b[6] == 0)
        b[6] = 25;
    if (b[7] == 0)
        b[7] = 100;
}

const uint8_t crankingDefaults[3] = {0, 40, 50};

// A second check, over the two timer bytes only. The sum wraps to eight bits, so timers of 200 and
// 100 count as 44 before the mask is applied.
uint8_t nitroTimersCheck(const uint8_t* b) { return static_cast<uint8_t>((b[7] + b[8]) ^ kNitroTimersCheckMask); }
// When the record's CRC holds but the timer check does not, only the timers and their check byte
// are dropped and the rest of the record stays in use. After a failed CRC those bytes are already
// zero from the defaults.
void nitroRule(uint8_t* b, bool valid)
{
    if (valid && b[9] != nitroTimersCheck(b))
        b[7] = b[8] = b[9] = 0;
}
// Recomputes byte 9 on each write, so whatever the caller put there is ignored.
void nitroBeforeWrite(uint8_t* b) { b[9] = nitroTimersCheck(b); }

// Per entry: the four fields take 0; byte 4 bits 6-7 and bytes 5-7 stay as stored.
const uint8_t tractionTimingKeep[31] = {0, 0, 0, 0, 0xC0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xC0, 0xFF, 0xFF, 0xFF,
                                        0, 0, 0, 0, 0xC0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xC0, 0xFF, 0xFF};

#define POINT(t, mv) lo(t), hi(t), lo(mv), hi(mv)
// Seven points of four bytes, with temperature falling as the voltage rises. Negative values are
// stored in two's complement: -40 becomes 0xD8, 0xFF. The coolant and air tables share these
// defaults.
const uint8_t temperatureDefaults[28] = {POINT(115, 50),  POINT(100, 300), POINT(80, 700),  POINT(58, 1200),
                                         POINT(25, 2200), POINT(0, 3200),  POINT(-40, 4950)};
#undef POINT

const uint8_t advanceCorrectionDefaults[34] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                               0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 129, 0};
// Zero in byte 33 is read as 10. The default table leaves that byte at 0, so the defaults get
// their 10 from this rule too.
void advanceReturnRule(uint8_t* b, bool)
{
    if (b[33] == 0)
        b[33] = 10;
}

const uint8_t afrLearningDefaults[5] = {0, 25, 12, 10, 50};
// The upper four bits of byte 0 stay as stored when the check fails.
const uint8_t afrLearningKeep[5] = {0xF0, 0, 0, 0, 0};

// Spreads three register bytes over three groups of seven: low byte of word 46, high byte of word
// 46, low byte of word 47. With word 46 at 0x1E0F, bytes 0-6 become 0x0F and bytes 7-13 become
// 0x1E.
void powershiftReductionDefaults(const Configuration& cfg, uint8_t* b)
{
    auto w46 = static_cast<uint16_t>(cfg.GetVcnf2(46));
    auto w47 = static_cast<uint16_t>(cfg.GetVcnf2(47));
    std::fill(b, b + 7, lo(w46));
    std::fill(b + 7, b + 14, hi(w46));
    std::fill(b + 14, b + 21, lo(w47));
}

const uint8_t customMapDefaults[8] = {0, 0, 0, 0, lo(4500), hi(4500), lo(3750), hi(3750)};
const uint8_t powerOutputDefaults[4] = {26, 25, 25, 25};

// A failed check clears bytes 0-16 only; bytes 17-30 stay as stored.
const uint8_t afterStartKeep[31] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Every gear takes gear 0's settings from its mirror in VCNF2 words 14 and 15; bytes
// 6-7 of each entry stay as stored.
void tractionCorrectionDefaults(const Configuration& cfg, uint8_t* b)
{
    auto w14 = static_cast<uint16_t>(cfg.GetVcnf2(14));
    auto w15 = static_cast<uint16_t>(cfg.GetVcnf2(15));
    for (int g = 0; g < 5; ++g) {
        uint8_t* e = b + 8 * g;
        e[0] = lo(w14);
        e[1] = hi(w14);
        // Joins bits 0-5 of word 15 with its bits 12-13, which move down to bits 6-7. A word of
        // 0x2014 gives 0x14 | 0x80 = 0x94. SetTractionCorrections packs the same two fields back
        // into the word for gear 0.
        e[2] = static_cast<uint8_t>((w15 & 0x3F) | ((w15 >> 12) & 0x3) << 6);
        e[3] = 0;
        e[4] = 50;
        e[5] = 0;
    }
}
// Must mark the same bytes that tractionCorrectionDefaults leaves alone, bytes 6-7 of each
// eight-byte entry. If they were not marked, the fixed defaults would have cleared them before the
// derive function ran.
const uint8_t tractionCorrectionKeep[40] = {0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF,
                                            0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF,
                                            0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

const uint8_t extraInputDefaults[4] = {3, 0, 1, 0};
// Only the low four bits of each input word take the default, which is the part that
// GeneralInputFunction reads. A stored word of 0x1234 for input 6 is therefore read as 0x1233
// after a failed check.
const uint8_t extraInputKeep[4] = {0xF0, 0xFF, 0xF0, 0xFF};

// Starts from the field table and adds what is set by hand here: byte 12 and the two sixteen-point
// curves. Like the boost defaults, it must be initialised before the descriptor that points to it.
const iac_config_t iacDefaultRecord = [] {
    iac_config_t r = fields::recordDefaults<iac_config_t>(fields::IacRecordFields);
    r.reserved12 = 2;
    const uint8_t cranking[16] = {80, 80, 80, 71, 62, 54, 45, 36, 32, 28, 24, 20, 20, 20, 20, 20};
    const uint8_t running[16] = {70, 45, 25, 15, 10, 8, 7, 7, 6, 6, 6, 5, 5, 5, 5, 5};
    std::memcpy(r.crankingCurve, cranking, sizeof cranking);
    std::memcpy(r.runningCurve, running, sizeof running);
    return r;
}();
const uint8_t* const iacDefaults = reinterpret_cast<const uint8_t*>(&iacDefaultRecord);

// Four words carry the eight bytes of the launch record, three from VCNF2 and one from VCNF. The
// last word, VCNF 37, holds byte 6 in its low half and the check byte in its high half.
const RecordWord launchWords[4] = {{2, 20}, {2, 21}, {2, 22}, {1, 37}};
const uint8_t launchDefaults[7] = {0, 0, 0, 0, 0, 0, 100};
// After a failed check the six bytes from VCNF2 are still used as stored and only byte 6 falls
// back, to 100.
const uint8_t launchKeep[7] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};

} // namespace

namespace records {
// A record occupies whole rows of its slot, so ranges within one slot must not overlap. In slot 5,
// for instance, the 32-byte record at row 0 fills rows 0 and 1 when a row has 16 cells, and the
// next record starts at row 2. Row 12 here is copied to throttle row 5, where the next descriptor
// reads it.
const RecordDescriptor lockDatalogger = [] {
    RecordDescriptor d = mapRecord(kSpark3, 12, 16, 15);
    d.mirrorEtcRow = 5;
    return d;
}();
const RecordDescriptor etcLockDatalogger = [] {
    RecordDescriptor d = mapRecord(-1, 5, 16, 15);
    d.storage = RecordStorage::EtcMap;
    return d;
}();
const RecordDescriptor boost = mapRecord(kSpark3, 11, 16, 12, boostDefaults);
const RecordDescriptor fuelOilPressure = fromStored(mapRecord(kSpark3, 13, 16, 12, fuelOilDefaults));
const RecordDescriptor wastegateExhaustPressure = fromStored(mapRecord(kAt12, 8, 16, 12, wastegateExhaustDefaults));
// Channel 0 lies in another slot than channels 1 to 3. The array index is the channel number,
// which the methods check before using it.
const RecordDescriptor vvt[4] = {mapRecord(kSpark3, 14, 16, 12, vvtDefaults, vvtKeep),
                                 mapRecord(kVe3, 11, 16, 12, vvtDefaults, vvtKeep),
                                 mapRecord(kVe3, 12, 16, 12, vvtDefaults, vvtKeep),
                                 mapRecord(kVe3, 13, 16, 12, vvtDefaults, vvtKeep)};
const RecordDescriptor powershiftDurations = withDerived(mapRecord(kVe3, 0, 32, 21), powershiftDurationDefaults);
const RecordDescriptor injectionAdvance =
    withReadRule(mapRecord(kVe3, 2, 32, 6, nullptr, injectionAdvanceKeep), injectionModeRule);
const RecordDescriptor egtSafety = mapRecord(kVe3, 4, 16, 4);
const RecordDescriptor inputFilters =
    withReadRule(mapRecord(kVe3, 5, 16, 14, inputFilterDefaults, inputFilterKeep), inputFilterRule);
const RecordDescriptor cranking = mapRecord(kVe3, 6, 16, 3, crankingDefaults);
const RecordDescriptor nitro = [] {
    RecordDescriptor d = withReadRule(mapRecord(kVe3, 7, 16, 10), nitroRule);
    d.beforeWrite = nitroBeforeWrite;
    return d;
}();
// Starts from the stored record because gears 1 to 4 are written one at a time.
const RecordDescriptor tractionTiming = fromStored(mapRecord(kVe3, 14, 32, 31, nullptr, tractionTimingKeep));
const RecordDescriptor coolantTemperature = mapRecord(kAfr2, 0, 32, 28, temperatureDefaults);
const RecordDescriptor airTemperature = mapRecord(kAfr2, 2, 32, 28, temperatureDefaults);
const RecordDescriptor advanceCorrections =
    withReadRule(mapRecord(kAfr2, 4, 48, 34, advanceCorrectionDefaults), advanceReturnRule);
const RecordDescriptor afrLearning = mapRecord(kAfr2, 7, 16, 5, afrLearningDefaults, afrLearningKeep);
const RecordDescriptor powershiftReductions = withDerived(mapRecord(kAfr2, 8, 32, 21), powershiftReductionDefaults);
const RecordDescriptor customMapSensor = mapRecord(kAfr2, 10, 16, 8, customMapDefaults);
const RecordDescriptor injectorTrims = mapRecord(kAfr2, 11, 16, 12);
const RecordDescriptor powerOutputs = mapRecord(kAfr2, 12, 16, 4, powerOutputDefaults);
const RecordDescriptor afterStart = mapRecord(kAfr2, 13, 32, 31, nullptr, afterStartKeep);
// Only the first 100 bytes are used; the check byte still sits at the end of the 128, and the
// bytes between are written as zero.
const RecordDescriptor configurationName = mapRecord(kAt12, 0, 128, 100);
const RecordDescriptor tractionCorrections =
    fromStored(withDerived(mapRecord(kAt12, 9, 48, 40, nullptr, tractionCorrectionKeep), tractionCorrectionDefaults));
const RecordDescriptor extraInputs = fromStored(mapRecord(kAt12, 12, 16, 4, extraInputDefaults, extraInputKeep));
const RecordDescriptor cylinderOffsets = fromStored(mapRecord(kAt12, 13, 16, 15));
const RecordDescriptor rpmGradualIntervention = mapRecord(kAt12, 14, 16, 6);
const RecordDescriptor boostCurves = mapRecord(kAt13, 0, 256, 160);
const RecordDescriptor iac = mapRecord(kAt14, 0, 96, 50, iacDefaults);
const RecordDescriptor launch = [] {
    RecordDescriptor d = mapRecord(-1, 0, 8, 7, launchDefaults, launchKeep);
    d.storage = RecordStorage::Registers;
    d.words = launchWords;
    return d;
}();
} // namespace records

// The list holds addresses, not copies, and is built on the first call. A new descriptor has to be
// added here by hand to be part of it.
const std::vector<const RecordDescriptor*>& allRecords()
{
    using namespace records;
    static const std::vector<const RecordDescriptor*> all = {
        &lockDatalogger, &etcLockDatalogger, &boost, &fuelOilPressure, &wastegateExhaustPressure, &vvt[0], &vvt[1],
        &vvt[2], &vvt[3], &powershiftDurations, &injectionAdvance, &egtSafety, &inputFilters, &cranking, &nitro,
        &tractionTiming, &coolantTemperature, &airTemperature, &advanceCorrections, &afrLearning,
        &powershiftReductions, &customMapSensor, &injectorTrims, &powerOutputs, &afterStart, &configurationName,
        &tractionCorrections, &extraInputs, &cylinderOffsets, &rpmGradualIntervention, &boostCurves, &iac, &launch};
    return all;
}

// ---- thin wrappers ------------------------------------------------------------------

namespace {

// Reads a record and hands `count` bytes from `offset` to the caller.
template <typename T>
bool getRecord(const Configuration& cfg, const RecordDescriptor& d, T* out, int offset = 0,
               int count = static_cast<int>(sizeof(T)))
{
    // The buffer takes the full record even when the caller wants a few bytes, because the check
    // can only be verified over all of it. A null out still returns the validity.
    uint8_t bytes[kMaxRecordLength];
    bool valid = readRecord(cfg, d, bytes);
    if (out)
        std::memcpy(out, bytes + offset, static_cast<size_t>(std::min(count, d.usedBytes - offset)));
    return valid;
}

template <typename T>
uint8_t setRecord(Configuration& cfg, const RecordDescriptor& d, const T* in, int offset = 0,
                  int count = static_cast<int>(sizeof(T)))
{
    if (!in)
        return 0;
    // Limits the copy to the used part, which is tighter than the limit in writeRecord. A struct
    // that ends with its own check byte thus cannot push that byte into the record. A null input
    // writes nothing and returns 0.
    return writeRecord(cfg, d, in, offset, std::min(count, d.usedBytes - offset));
}

bool validChannel(int channel) { return channel >= 0 && channel < 4; }
bool validGear(int gear) { return gear >= 0 && gear <= 4; }
uint16_t u16(int16_t v) { return static_cast<uint16_t>(v); }

} // namespace

bool Configuration::GetLockDataloggerConfig(lock_datalogger_config_t* cfg) const
{
    // The copy stops after 15 bytes, so the struct's check byte is filled separately from row 12,
    // column 15, where the sixteenth byte of the record is kept.
    bool valid = getRecord(*this, records::lockDatalogger, cfg);
    if (cfg)
        cfg->crc = valid ? GetSpark3Cell(12, 15) : 0;
    return valid;
}

void Configuration::SetLockDataloggerConfig(lock_datalogger_config_t* cfg)
{
    // Hands the new check byte back in the caller's struct, so the struct matches what was stored.
    if (cfg)
        cfg->crc = setRecord(*this, records::lockDatalogger, cfg);
}

// A failed check counts as no key.
bool Configuration::HasSettingsKey() const
{
    lock_datalogger_config_t r;
    return getRecord(*this, records::lockDatalogger, &r) && r.settingsKey != 0;
}

bool Configuration::SettingsKeyMatches(int key) const
{
    lock_datalogger_config_t r;
    // The validity has to be tested as well: a failed check leaves zeros in the record, and a key
    // of 0 would otherwise match.
    return getRecord(*this, records::lockDatalogger, &r) && r.settingsKey == key;
}

bool Configuration::EtcHasSettingsKey() const
{
    lock_datalogger_config_t r;
    return getRecord(*this, records::etcLockDatalogger, &r) && r.settingsKey != 0;
}

bool Configuration::EtcSettingsKeyMatches(int key) const
{
    lock_datalogger_config_t r;
    return getRecord(*this, records::etcLockDatalogger, &r) && r.settingsKey == key;
}

void Configuration::GetBoostControl(boost_config_t* cfg) const { getRecord(*this, records::boost, cfg); }
void Configuration::SetBoostControl(const boost_config_t* cfg) { setRecord(*this, records::boost, cfg); }
void Configuration::DefaultBoostControl(boost_config_t* cfg)
{
    if (cfg)
        *cfg = boostDefaultRecord;
}

// Fuel and oil settings are the two halves of one record, at bytes 0 and 6, so they also share one
// check byte. Setting one half keeps the other because the descriptor starts from the stored
// record. Wastegate and exhaust below work in the same way.
bool Configuration::GetFuelPressureSensor(pressure_sensor_config_t* cfg) const
{
    return getRecord(*this, records::fuelOilPressure, cfg, 0);
}
void Configuration::SetFuelPressureSensor(const pressure_sensor_config_t* cfg)
{
    setRecord(*this, records::fuelOilPressure, cfg, 0);
}
bool Configuration::GetOilPressureSensor(pressure_sensor_config_t* cfg) const
{
    return getRecord(*this, records::fuelOilPressure, cfg, 6);
}
void Configuration::SetOilPressureSensor(const pressure_sensor_config_t* cfg)
{
    setRecord(*this, records::fuelOilPressure, cfg, 6);
}
bool Configuration::GetWastegatePressureSensor(pressure_sensor_config_t* cfg) const
{
    return getRecord(*this, records::wastegateExhaustPressure, cfg, 0);
}
void Configuration::SetWastegatePressureSensor(const pressure_sensor_config_t* cfg)
{
    setRecord(*this, records::wastegateExhaustPressure, cfg, 0);
}
bool Configuration::GetExhaustPressureSensor(pressure_sensor_config_t* cfg) const
{
    return getRecord(*this, records::wastegateExhaustPressure, cfg, 6);
}
void Configuration::SetExhaustPressureSensor(const pressure_sensor_config_t* cfg)
{
    setRecord(*this, records::wastegateExhaustPressure, cfg, 6);
}

void Configuration::GetVvtConfig(int channel, vvt_config_t* cfg) const
{
    if (validChannel(channel)) {
        getRecord(*this, records::vvt[channel], cfg);
    } else if (cfg) {
        // No stored record: the defaults over a zero buffer.
        std::memcpy(cfg, vvtDefaults, sizeof(*cfg));
    }
}

void Configuration::SetVvtConfig(int channel, const vvt_config_t* cfg)
{
    if (validChannel(channel))
        setRecord(*this, records::vvt[channel], cfg);
}

// Stores the defaults for the channel and returns them. With a channel outside 0 to 3 nothing is
// stored, but the caller still receives them. Byte 11 becomes 0 here, whereas a read with a failed
// check would have kept it.
void Configuration::ResetVvtConfig(int channel, vvt_config_t* cfg)
{
    vvt_config_t d;
    std::memcpy(&d, vvtDefaults, sizeof(d));
    SetVvtConfig(channel, &d);
    if (cfg)
        *cfg = d;
}

// Fields not named here keep the destination's values, so this must not be shortened to a struct
// copy.
void Configuration::CopyVvtSharedFields(const vvt_config_t* source, vvt_config_t* destination)
{
    if (!source || !destination)
        return;
    destination->mode = source->mode;
    destination->pwm = source->pwm;
    destination->reserved2 = source->reserved2;
    destination->rpm_min = source->rpm_min;
    destination->reserved4 = source->reserved4;
    destination->rpm_max = source->rpm_max;
    destination->pid_p = source->pid_p;
    destination->pid_i = source->pid_i;
    destination->pid_d = source->pid_d;
    destination->correction_limit = source->correction_limit;
}

// Channels work in pairs: 0 passes its settings on to 1, and 2 to 3. Other numbers are ignored.
void Configuration::PropagateVvtConfig(int channel)
{
    if (channel != 0 && channel != 2)
        return;
    vvt_config_t source, partner;
    GetVvtConfig(channel, &source);
    // The partner is read first so that its fields outside the shared set survive the write.
    GetVvtConfig(channel + 1, &partner);
    CopyVvtSharedFields(&source, &partner);
    SetVvtConfig(channel + 1, &partner);
}

// Registers and record are separate outputs, and either pointer may be null. If the record's check
// fails, the durations returned are derived from word 61.
void Configuration::GetPowerShiftDurations(powershift_registers_t* regs, powershift_duration_config_t* cfg) const
{
    if (regs)
        *regs = {GetVcnf2(61), GetVcnf2(46), GetVcnf2(47)};
    getRecord(*this, records::powershiftDurations, cfg);
}

void Configuration::SetPowerShiftDurations(const powershift_registers_t* regs, const powershift_duration_config_t* cfg)
{
    if (regs) {
        SetVcnf2(61, regs->vcnf2Word61);
        SetVcnf2(46, regs->vcnf2Word46);
        SetVcnf2(47, regs->vcnf2Word47);
    }
    setRecord(*this, records::powershiftDurations, cfg);
}

void Configuration::GetInjectionAdvance(injection_advance_config_t* cfg) const
{
    getRecord(*this, records::injectionAdvance, cfg);
}
void Configuration::SetInjectionAdvance(const injection_advance_config_t* cfg)
{
    setRecord(*this, records::injectionAdvance, cfg);
}
void Configuration::GetEgtSafety(egt_safety_config_t* cfg) const { getRecord(*this, records::egtSafety, cfg); }
void Configuration::SetEgtSafety(const egt_safety_config_t* cfg) { setRecord(*this, records::egtSafety, cfg); }
void Configuration::GetInputFilters(input_filter_config_t* cfg) const { getRecord(*this, records::inputFilters, cfg); }
void Configuration::SetInputFilters(const input_filter_config_t* cfg) { setRecord(*this, records::inputFilters, cfg); }
bool Configuration::GetCrankingConfig(cranking_config_t* cfg) const { return getRecord(*this, records::cranking, cfg); }
void Configuration::SetCrankingConfig(const cranking_config_t* cfg) { setRecord(*this, records::cranking, cfg); }
// Does not use getRecord, because the result depends on the timer check as well as the CRC and
// needs bytes 7 to 9 after the read rule.
bool Configuration::GetNitroConfig(nitro_config_t* cfg) const
{
    uint8_t bytes[kMaxRecordLength];
    const bool valid = readRecord(*this, records::nitro, bytes);
    // The three cleared bytes fail the comparison below only as long as the low byte of
    // kNitroTimersCheckMask is not zero.
    if (cfg)
        std::memcpy(cfg, bytes, sizeof(*cfg));
    // The read rule cleared the timers and their check byte when that byte did not match.
    return valid && bytes[9] == nitroTimersCheck(bytes);
}
void Configuration::SetNitroConfig(const nitro_config_t* cfg) { setRecord(*this, records::nitro, cfg); }

void Configuration::GetTractionTimingBlock(traction_timing_block_t* block) const
{
    getRecord(*this, records::tractionTiming, block);
}
void Configuration::SetTractionTimingBlock(const traction_timing_block_t* block)
{
    setRecord(*this, records::tractionTiming, block);
}

// Gear 0 lives in VCNF2 words 12, 13 and 15, gears 1 to 4 in the record with eight bytes each. Any
// other gear gives zero in the four fields.
void Configuration::GetTractionTiming(int gear, traction_timing_config_t* cfg) const
{
    if (!cfg)
        return;
    if (gear == 0) {
        uint16_t w12 = u16(GetVcnf2(12)), w13 = u16(GetVcnf2(13)), w15 = u16(GetVcnf2(15));
        cfg->rpmStart = w12 & 0xFFF;
        // The end speed has 12 bits spread over two words: its low four are the top of word 12 and
        // its high eight the low byte of word 13. For 0xABC, word 12 begins with 0xC and word 13
        // ends with 0xAB.
        cfg->rpmEnd = ((w12 >> 12) & 0xF) | (w13 & 0xFF) << 4;
        cfg->accelerationTime = w13 >> 8;
        cfg->startingTime = (w15 >> 6) & 0x3F;
    } else if (validGear(gear)) {
        // For gear 4 the offset is 24 and only 7 bytes remain of the 31 used, because the last
        // byte of that entry's place is the record's check byte.
        getRecord(*this, records::tractionTiming, cfg, 8 * (gear - 1));
    } else {
        cfg->rpmStart = 0;
        cfg->rpmEnd = 0;
        cfg->accelerationTime = 0;
        cfg->startingTime = 0;
    }
}

void Configuration::SetTractionTiming(int gear, const traction_timing_config_t* cfg)
{
    if (!cfg || !validGear(gear))
        return;
    if (gear > 0) {
        setRecord(*this, records::tractionTiming, cfg, 8 * (gear - 1));
        return;
    }
    // Word 15 is shared: bits 6-11 belong to this method, while bits 0-5 and 12-13 hold gear 0's
    // correction settings. It is read first and only the starting time is exchanged.
    uint16_t w15 = u16(GetVcnf2(15));
    SetVcnf2(12, static_cast<int16_t>((cfg->rpmStart & 0xFFF) | (cfg->rpmEnd & 0xF) << 12));
    SetVcnf2(13, static_cast<int16_t>(((cfg->rpmEnd >> 4) & 0xFF) | (cfg->accelerationTime & 0xFF) << 8));
    SetVcnf2(15, static_cast<int16_t>((w15 & ~(0x3F << 6)) | (cfg->startingTime & 0x3F) << 6));
}

void Configuration::GetCoolantTemperatureTable(temperature_table_t* table) const
{
    getRecord(*this, records::coolantTemperature, table);
}
void Configuration::SetCoolantTemperatureTable(const temperature_table_t* table)
{
    setRecord(*this, records::coolantTemperature, table);
}
void Configuration::GetAirTemperatureTable(temperature_table_t* table) const
{
    getRecord(*this, records::airTemperature, table);
}
void Configuration::SetAirTemperatureTable(const temperature_table_t* table)
{
    setRecord(*this, records::airTemperature, table);
}
void Configuration::DefaultTemperatureTable(temperature_table_t* table)
{
    if (table)
        std::memcpy(table, temperatureDefaults, sizeof(*table));
}

void Configuration::GetAdvanceCorrections(advance_corrections_config_t* cfg) const
{
    getRecord(*this, records::advanceCorrections, cfg);
}
void Configuration::SetAdvanceCorrections(const advance_corrections_config_t* cfg)
{
    setRecord(*this, records::advanceCorrections, cfg);
}
void Configuration::GetAfrLearning(afr_learning_config_t* cfg) const { getRecord(*this, records::afrLearning, cfg); }
void Configuration::SetAfrLearning(const afr_learning_config_t* cfg) { setRecord(*this, records::afrLearning, cfg); }

// Needs both flags of the record and at least one non-zero PID word. getRecord fills r whether or
// not the check holds, so the flags can be tested without looking at its result.
bool Configuration::AfrLearningActive() const
{
    afr_learning_config_t r;
    GetAfrLearning(&r);
    return HasInjectionPid() && r.learningEnabled && r.learningEnabled2;
}

void Configuration::GetPowerShiftReductions(powershift_reduction_config_t* cfg) const
{
    getRecord(*this, records::powershiftReductions, cfg);
}
void Configuration::SetPowerShiftReductions(const powershift_reduction_config_t* cfg)
{
    setRecord(*this, records::powershiftReductions, cfg);
}
void Configuration::GetCustomMapSensor(custom_map_sensor_config_t* cfg) const
{
    getRecord(*this, records::customMapSensor, cfg);
}
void Configuration::SetCustomMapSensor(const custom_map_sensor_config_t* cfg)
{
    setRecord(*this, records::customMapSensor, cfg);
}
void Configuration::GetInjectorTrims(injector_trim_config_t* cfg) const { getRecord(*this, records::injectorTrims, cfg); }
void Configuration::SetInjectorTrims(const injector_trim_config_t* cfg) { setRecord(*this, records::injectorTrims, cfg); }
void Configuration::GetPowerOutputs(power_outputs_config_t* cfg) const { getRecord(*this, records::powerOutputs, cfg); }
void Configuration::SetPowerOutputs(const power_outputs_config_t* cfg) { setRecord(*this, records::powerOutputs, cfg); }
void Configuration::GetAfterStartConfig(after_start_config_t* cfg) const { getRecord(*this, records::afterStart, cfg); }
void Configuration::SetAfterStartConfig(const after_start_config_t* cfg) { setRecord(*this, records::afterStart, cfg); }
// Changes only the caller's struct; the stored record stays until SetAfterStartConfig is called.
void Configuration::ClearAfterStartConfig(after_start_config_t* cfg)
{
    if (!cfg)
        return;
    std::memset(cfg->enrichment, 0, sizeof(cfg->enrichment));
    cfg->gridStoredFlag = 0;
}

void Configuration::GetConfigurationNameRecord(configuration_name_t* cfg) const
{
    getRecord(*this, records::configurationName, cfg);
}
void Configuration::SetConfigurationNameRecord(const configuration_name_t* cfg)
{
    setRecord(*this, records::configurationName, cfg);
}

// Not const, because a failed check can lead to a write. A gear outside 0 to 4 leaves the caller's
// struct untouched.
void Configuration::GetTractionCorrections(int gear, traction_correction_config_t* cfg)
{
    if (!validGear(gear))
        return;
    const RecordDescriptor& d = records::tractionCorrections;
    uint8_t bytes[kMaxRecordLength];
    // A station that refuses edits would raise the refusal on every read, and every
    // form would reload for ever; the defaults are written back once edits are allowed.
    if (!readRecord(*this, d, bytes) && !recordWritesRefused(d))
        writeRecord(*this, d, bytes, 0, d.usedBytes);
    if (cfg)
        std::memcpy(cfg, bytes + 8 * gear, sizeof(*cfg));
}

void Configuration::SetTractionCorrections(int gear, const traction_correction_config_t* cfg)
{
    if (!cfg || !validGear(gear))
        return;
    if (gear == 0) {
        uint16_t w15 = u16(GetVcnf2(15));
        // The mask clears bits 0-5 and 12-13 and leaves the rest of word 15, including gear 0's
        // starting time in bits 6-11. A power reduction of 20 with advance mode 2 puts 0x2014 into
        // the cleared bits.
        w15 = static_cast<uint16_t>((w15 & ~0x303F) | (cfg->powerReduction & 0x3F) | (cfg->advanceMode & 0x3) << 12);
        SetVcnf2(14, static_cast<int16_t>(static_cast<uint8_t>(cfg->advanceLimit) |
                                          static_cast<uint8_t>(cfg->fuelCompensation) << 8));
        SetVcnf2(15, static_cast<int16_t>(w15));
    }
    // Comes after the register writes on purpose. If the old check fails, the other gears are
    // derived from words 14 and 15 during this call, and they should see the new values.
    setRecord(*this, records::tractionCorrections, cfg, 8 * gear);
}

// Inputs 0 to 5 are plain registers, VCNF 61 to 66, while inputs 6 and 7 come from a record with a
// check byte. Any other index gives 0.
uint16_t Configuration::GetGeneralInput(int index) const
{
    if (index >= 0 && index < 6)
        return u16(GetVcnf(61 + index));
    if (index == 6 || index == 7) {
        uint16_t word = 0;
        getRecord(*this, records::extraInputs, &word, 2 * (index - 6));
        return word;
    }
    return 0;
}

void Configuration::SetGeneralInput(int index, uint16_t word)
{
    if (index >= 0 && index < 6)
        SetVcnf(61 + index, static_cast<int16_t>(word));
    else if (index == 6 || index == 7)
        setRecord(*this, records::extraInputs, &word, 2 * (index - 6));
}

int Configuration::GeneralInputFunction(int index) const { return GetGeneralInput(index) & 0x0F; }

// Live values 18 to 25 correspond to general inputs 0 to 7. The answer depends on the function
// number in the low four bits of the input's word.
bool Configuration::LiveInputIsAnalog(int liveIndex) const
{
    if (liveIndex < 18 || liveIndex > 25)
        return false;
    switch (GeneralInputFunction(liveIndex - 18)) {
    case 1: case 6: case 13: case 14: case 15:
        return true;
    default:
        return false;
    }
}

void Configuration::GetCylinderAdvanceOffsets(cylinder_offsets_config_t* cfg) const
{
    getRecord(*this, records::cylinderOffsets, cfg);
}
void Configuration::SetCylinderAdvanceOffsets(const cylinder_offsets_config_t* cfg)
{
    setRecord(*this, records::cylinderOffsets, cfg);
}
void Configuration::GetRpmGradualIntervention(rpm_gradual_intervention_config_t* cfg) const
{
    getRecord(*this, records::rpmGradualIntervention, cfg);
}
void Configuration::SetRpmGradualIntervention(const rpm_gradual_intervention_config_t* cfg)
{
    setRecord(*this, records::rpmGradualIntervention, cfg);
}
void Configuration::GetBoostCurves(boost_curves_config_t* cfg) const { getRecord(*this, records::boostCurves, cfg); }
void Configuration::SetBoostCurves(const boost_curves_config_t* cfg) { setRecord(*this, records::boostCurves, cfg); }
void Configuration::GetIacConfig(iac_config_t* cfg) const { getRecord(*this, records::iac, cfg); }

void Configuration::SetIacConfig(const iac_config_t* cfg)
{
    setRecord(*this, records::iac, cfg);
    // Runs after the store, and also when cfg is null and nothing was written.
    claimIacOutputs(*this);
}

void Configuration::DefaultIacConfig(iac_config_t* cfg)
{
    if (!cfg)
        return;
    // Bytes 1 and 49 are the caller's.
    const uint8_t reserved1 = cfg->reserved1, reserved49 = cfg->reserved49;
    *cfg = iacDefaultRecord;
    cfg->reserved1 = reserved1;
    cfg->reserved49 = reserved49;
}

// Seven bytes are exchanged in both directions; the eighth byte of the registers is the check
// byte, which the record routines handle.
void Configuration::GetLaunchControl(launch_config_t* cfg) const { getRecord(*this, records::launch, cfg, 0, 7); }
void Configuration::SetLaunchControl(const launch_config_t* cfg) { setRecord(*this, records::launch, cfg, 0, 7); }

// ---- register groups without check byte ------------------------------------------

void Configuration::GetSupervision(int k, supervision_config_t* cfg) const
{
    if (!cfg)
        return;
    auto* b = reinterpret_cast<uint8_t*>(cfg);
    if (k < 0 || k > 2) {
        b[0] = 0;
        b[1] = b[2] = b[3] = 0xFF;
        return;
    }
    for (int w = 0; w < 4; ++w) {
        uint16_t v = u16(GetVcnf2(28 + 4 * k + w));
        b[2 * w] = lo(v);
        b[2 * w + 1] = hi(v);
    }
}

void Configuration::SetSupervision(int k, const supervision_config_t* cfg)
{
    if (!cfg || k < 0 || k > 2)
        return;
    const auto* b = reinterpret_cast<const uint8_t*>(cfg);
    for (int w = 0; w < 4; ++w)
        SetVcnf2(28 + 4 * k + w, static_cast<int16_t>(b[2 * w] | b[2 * w + 1] << 8));
}

void Configuration::GetAction(int k, action_config_t* cfg) const
{
    if (!cfg)
        return;
    auto* b = reinterpret_cast<uint8_t*>(cfg);
    if (k < 0 || k > 1) {
        b[0] = 0;
        // For a k outside 0 and 1 the top bit of this byte is left as the caller had it, while the
        // other bits of the first six bytes are cleared.
        b[1] &= 0x80;
        std::memset(b + 2, 0, 4);
        return;
    }
    // Block 0 is VCNF2 words 52 to 54 and block 1 is words 55 to 57, low byte first.
    for (int w = 0; w < 3; ++w) {
        uint16_t v = u16(GetVcnf2(52 + 3 * k + w));
        b[2 * w] = lo(v);
        b[2 * w + 1] = hi(v);
    }
}

void Configuration::SetAction(int k, const action_config_t* cfg)
{
    if (!cfg || k < 0 || k > 1)
        return;
    const auto* b = reinterpret_cast<const uint8_t*>(cfg);
    for (int w = 0; w < 3; ++w)
        SetVcnf2(52 + 3 * k + w, static_cast<int16_t>(b[2 * w] | b[2 * w + 1] << 8));
}

// ---- register operations -------------------------------------------------------------

bool Configuration::HasTwoInjectorRails() const
{
    uint16_t w9 = u16(GetVcnf(9));
    return (w9 & 0x0F) != 0 && (w9 & 0xF0) != 0;
}

bool Configuration::HasInjectionPid() const { return GetVcnf(53) != 0 || GetVcnf(54) != 0 || GetVcnf(55) != 0; }

// An unknown value in ECNF 11 is reported as index 0 and, if edits are allowed, also reset to 0 in
// the register. The method can therefore write although it reads like a getter.
int Configuration::EtcRpmSourceIndex()
{
    int index = rpmConfigIndexOf(u16(GetEcnf(11)));
    if (index >= 0)
        return index;
    // Skipped while the throttle module refuses edits, so a locked module does not
    // raise the refusal on every reload.
    if (editAllowedStation2)
        SetEcnf(11, 0);
    return 0;
}

bool Configuration::IsEcnfFileExcluded(int item) { return (item >= 3 && item <= 10) || item == 22 || item == 23; }

bool Configuration::Vcnf57AboveOne() const { return GetVcnf(57) > 1; }

void Configuration::ResetVcnf57() { SetVcnf(57, 1); }

// ---- correction curves of slot 2 rows 0-8 -------------------------------------------

namespace {

// Checks rows firstRow to lastRow, both included, taking each cell as a signed byte. The limits
// themselves pass: with -50 as the lower limit a cell of 206 (-50) is fine, while 205 (-51) is
// not. It reads the global image directly.
bool anySigned(int firstRow, int lastRow, int low, int high)
{
    const uint8_t* slot = imageMaps[slotStorageIndex(kSpark3)];
    for (int c = firstRow * kMapSide; c < (lastRow + 1) * kMapSide; ++c) {
        int v = static_cast<int8_t>(slot[c]);
        if (v < low || v > high)
            return true;
    }
    return false;
}

} // namespace

bool correctionRows0To2Invalid() { return anySigned(0, 2, -50, 50); }

// These two rows hold unsigned values, so the signed helper does not fit. 240 still passes and 241
// does not.
bool correctionRows3To4Invalid()
{
    const uint8_t* slot = imageMaps[slotStorageIndex(kSpark3)];
    return std::any_of(slot + 3 * kMapSide, slot + 5 * kMapSide, [](uint8_t v) { return v > 240; });
}

bool correctionRow5Invalid() { return anySigned(5, 5, -50, 50); }
bool correctionRows6To8Invalid() { return anySigned(6, 8, -50, 50); }

void Configuration::ResetCorrectionRows0To2()
{
    for (int r = 0; r <= 2; ++r)
        for (int c = 0; c < kMapSide; ++c)
            SetSpark3Cell(r, c, 0);
}

void Configuration::ResetCorrectionRows3To4()
{
    for (int c = 0; c < kMapSide; ++c) {
        SetSpark3Cell(3, c, 20);
        SetSpark3Cell(4, c, 80);
    }
}

void Configuration::ResetCorrectionRow5()
{
    for (int c = 0; c < kMapSide; ++c)
        SetSpark3Cell(5, c, 0);
}

void Configuration::ResetCorrectionRows6To8()
{
    static const int8_t row6[kMapSide] = {18, 15, 12, 10, 8, 6, 4, 3, 1, 0, -1, -2, -3, -4, -5, -6};
    for (int c = 0; c < kMapSide; ++c) {
        // Negative values are stored as their byte pattern, -6 as 250, which anySigned reads back
        // as -6.
        SetSpark3Cell(6, c, static_cast<uint8_t>(row6[c]));
        SetSpark3Cell(7, c, 0);
        SetSpark3Cell(8, c, 0);
    }
}

// Returns true if anything was reset, so a caller can tell that the configuration changed.
bool Configuration::RepairCorrectionCurves()
{
    // The first bad group is repaired with every group after it.
    int first = correctionRows0To2Invalid()   ? 0
                : correctionRows3To4Invalid() ? 1
                : correctionRow5Invalid()     ? 2
                : correctionRows6To8Invalid() ? 3
                                              : 4;
    if (first <= 0)
        ResetCorrectionRows0To2();
    if (first <= 1)
        ResetCorrectionRows3To4();
    if (first <= 2)
        ResetCorrectionRow5();
    if (first <= 3)
        ResetCorrectionRows6To8();
    bool repaired = first < 4;
    // Independent of the curves: a value above 1 is put back to 1 and counts as a repair even when
    // all curves were in range.
    if (Vcnf57AboveOne()) {
        ResetVcnf57();
        repaired = true;
    }
    return repaired;
}
