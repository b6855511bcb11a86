#pragma once
// The one mechanism behind every checksummed settings record.  A record type is a
// descriptor (where its bytes live, its length and used bytes, its default image, the
// bits that keep their stored value when the check fails, and its read rules); two
// generic routines read and write any record.  The named Configuration members
// (config/Configuration.h, "settings records") are thin wrappers over them.

#include <cstdint>
#include <vector>

#include "config/Configuration.h"
#include "config/RecordTypes.h"

// Where a record's bytes are kept.
enum class RecordStorage {
    EngineMap, // rows of an engine map slot (station 0)
    EtcMap,    // rows of the throttle module's map (station 2)
    Registers, // 16-bit register words, two bytes each, low byte first
};

// One register word that holds two bytes of a register record.
struct RecordWord {
    int bank; // 1 = VCNF, 2 = VCNF2
    int index;
};

constexpr int kMaxRecordLength = 256;

struct RecordDescriptor {
    RecordStorage storage;
    int slot;     // engine map slot (EngineMap)
    int firstRow; // first row (EngineMap, EtcMap)
    int length;   // bytes, check byte last
    int usedBytes;
    // Row of the throttle module's map that receives a copy of every write (-1 none).
    int mirrorEtcRow;
    // Register words, length / 2 of them (Registers).
    const RecordWord* words;
    // Default image of the used bytes (null: all 0).
    const uint8_t* defaults;
    // Bits of the used bytes that keep their stored value when the check fails (null: none).
    const uint8_t* keepMask;
    // Defaults computed from the registers, applied after the default image.
    void (*deriveDefaults)(const Configuration& cfg, uint8_t* bytes);
    // Applied after the check whatever its result.
    void (*readRule)(uint8_t* bytes, bool valid);
    // Applied by the setter to the used bytes before the check byte is computed.
    void (*beforeWrite)(uint8_t* bytes);
    // The setter starts from the stored bytes (read with defaults) instead of zeros.
    bool startFromStored;
};

// Reads the record into `bytes` (length bytes): stored bytes, then the defaults when
// the check fails, then the read rule.  Returns whether the check byte matched.
bool readRecord(const Configuration& cfg, const RecordDescriptor& d, uint8_t* bytes);

// Replaces `count` bytes at `offset` of the record with `data` and writes the record
// with a new check byte through the cell or word setters of `cfg`.  Bytes outside the
// caller's range are 0 up to the check byte, or as read for a startFromStored type.
// Returns the check byte written.
uint8_t writeRecord(Configuration& cfg, const RecordDescriptor& d, const void* data, int offset, int count);

// Whether the edit guard of the record's station would refuse its writes.
bool recordWritesRefused(const RecordDescriptor& d);

// Whether the record's stored bytes match its check byte.
bool recordCheckHolds(const Configuration& cfg, const RecordDescriptor& d);

// Writes the record's stored bytes back as they stand, with a fresh check byte.
void rewriteRecord(Configuration& cfg, const RecordDescriptor& d);

// The descriptors, one per record instance.
namespace records {
extern const RecordDescriptor lockDatalogger, etcLockDatalogger, boost, fuelOilPressure, wastegateExhaustPressure,
    vvt[4], powershiftDurations, injectionAdvance, egtSafety, inputFilters, cranking, nitro, tractionTiming,
    coolantTemperature, airTemperature, advanceCorrections, afrLearning, powershiftReductions, customMapSensor,
    injectorTrims, powerOutputs, afterStart, configurationName, tractionCorrections, extraInputs, cylinderOffsets,
    rpmGradualIntervention, boostCurves, iac, launch;
} // namespace records

// Every descriptor above.
const std::vector<const RecordDescriptor*>& allRecords();

// Tests of the correction curves in rows 0-8 of map slot 2 (true = repair needed).
bool correctionRows0To2Invalid();
bool correctionRows3To4Invalid();
bool correctionRow5Invalid();
bool correctionRows6To8Invalid();
