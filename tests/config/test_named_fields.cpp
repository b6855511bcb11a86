// Every named field the forms edit: a display value written through it lands in the
// bits of the word (or record bytes) the device's layout gives, scaled and clamped as
// declared, and the other bits keep what they held.  Each row names that place itself,
// so a field declared at another word or offset fails.

#include <cstdio>
#include <cstring>
#include <string>

#include "ConfigFixture.h"
#include "config/NamedFields.h"

namespace {

using fields::Bank;
using fields::NamedField;

// The records the fields live in, each read and written whole through its own accessors.
enum class Rec { None, AdvanceCorrections, CylinderOffsets, InjectorTrim, InjectionAdvance, AfrLearning, CustomMap,
                 InputFilter, EgtSafety, Boost, Iac };

// Where a field lives, as the device's layout gives it: a register word, or a record and
// a byte offset in it.
struct Where {
    // Selects the accessor pair that wordAt and storeWord use: a register getter and setter, or
    // the read and write of a whole record.
    Bank bank;
    // A word number for the four register banks, but a byte offset when bank is Bank::Record.
    // Offsets may be odd, as in offset 33 of the advance corrections.
    int index;
    // Only R sets this. The default lets the register helpers below give just two values, and
    // Rec::None is never looked at for a register place.
    Rec record = Rec::None;
};
// These five helpers keep the table rows short. The first four differ only in the bank they name,
// so a row with the right number but the wrong helper looks at another register bank.
constexpr Where V(int word) { return {Bank::Vcnf, word}; }
constexpr Where V2(int word) { return {Bank::Vcnf2, word}; }
constexpr Where E(int word) { return {Bank::Ecnf, word}; }
constexpr Where G(int word) { return {Bank::Gcnf, word}; }
// Takes the record first because rows read better that way, while Where stores the offset second
// and the record third.
constexpr Where R(Rec record, int offset) { return {Bank::Record, offset, record}; }

// Size of the byte buffers that wordAt and storeWord pass to readRecord. readAs copies sizeof of
// the record into them, so this has to be at least as large as the largest record in Rec; raise it
// before adding a bigger one.
constexpr int kRecordBytesMax = 256;

// Copies one record out of the configuration as raw bytes. T is deduced from the getter's
// signature, so the switch in readRecord needs to name only the accessor and not the record type.
// T has to be trivially copyable for the memcpy to be valid.
template <class T>
int readAs(const Configuration& c, void (Configuration::*get)(T*) const, uint8_t* bytes)
{
    // Starts from a value-initialised record, so the getter is never handed an indeterminate
    // object.
    T r{};
    (c.*get)(&r);
    // Going through memcpy rather than a pointer cast avoids alignment and aliasing trouble, and
    // gives the bytes in the order in which they lie in the struct, which is what the table's
    // offsets count.
    std::memcpy(bytes, &r, sizeof r);
    // The size lets the callers tell whether a byte has a neighbour above it in the same record.
    return int(sizeof r);
}
// The reverse of readAs: rebuilds the struct from bytes and passes it to the setter. It reads
// sizeof(T) bytes, so the caller has to supply the complete record and not just the changed part.
template <class T>
void writeAs(Configuration& c, void (Configuration::*set)(const T*), const uint8_t* bytes)
{
    T r{};
    // Bytes past the end of the struct are not copied, so anything written to the buffer beyond
    // the record's size is dropped here.
    std::memcpy(&r, bytes, sizeof r);
    (c.*set)(&r);
}

// The record's bytes; its size.
int readRecord(const Configuration& c, Rec r, uint8_t* bytes)
{
    // Every Rec value has its own case and there is no default, so a compiler with switch warnings
    // turned on points out a record added to the enum but not handled here.
    switch (r) {
    case Rec::AdvanceCorrections: return readAs(c, &Configuration::GetAdvanceCorrections, bytes);
    case Rec::CylinderOffsets: return readAs(c, &Configuration::GetCylinderAdvanceOffsets, bytes);
    case Rec::InjectorTrim: return readAs(c, &Configuration::GetInjectorTrims, bytes);
    case Rec::InjectionAdvance: return readAs(c, &Configuration::GetInjectionAdvance, bytes);
    case Rec::AfrLearning: return readAs(c, &Configuration::GetAfrLearning, bytes);
    case Rec::CustomMap: return readAs(c, &Configuration::GetCustomMapSensor, bytes);
    case Rec::InputFilter: return readAs(c, &Configuration::GetInputFilters, bytes);
    case Rec::EgtSafety: return readAs(c, &Configuration::GetEgtSafety, bytes);
    case Rec::Boost: return readAs(c, &Configuration::GetBoostControl, bytes);
    case Rec::Iac: return readAs(c, &Configuration::GetIacConfig, bytes);
    case Rec::None: break;
    }
    // Reached when a place says Bank::Record but names Rec::None. ADD_FAILURE marks the test as
    // failed without leaving it, so a size still has to be returned; with 0 the caller carries on
    // with its zeroed buffer.
    ADD_FAILURE() << "no record";
    return 0;
}

// Writes a complete record back. The bytes should come from readRecord for the same record, with
// only the wanted ones changed, because the setter is given the whole struct and not a part of it.
void writeRecord(Configuration& c, Rec r, const uint8_t* bytes)
{
    // Each setter here has to be the partner of the getter in the same case of readRecord. A
    // mismatched pair would copy the bytes of one record into another and make its offsets
    // meaningless.
    switch (r) {
    case Rec::AdvanceCorrections: return writeAs(c, &Configuration::SetAdvanceCorrections, bytes);
    case Rec::CylinderOffsets: return writeAs(c, &Configuration::SetCylinderAdvanceOffsets, bytes);
    case Rec::InjectorTrim: return writeAs(c, &Configuration::SetInjectorTrims, bytes);
    case Rec::InjectionAdvance: return writeAs(c, &Configuration::SetInjectionAdvance, bytes);
    case Rec::AfrLearning: return writeAs(c, &Configuration::SetAfrLearning, bytes);
    case Rec::CustomMap: return writeAs(c, &Configuration::SetCustomMapSensor, bytes);
    case Rec::InputFilter: return writeAs(c, &Configuration::SetInputFilters, bytes);
    case Rec::EgtSafety: return writeAs(c, &Configuration::SetEgtSafety, bytes);
    case Rec::Boost: return writeAs(c, &Configuration::SetBoostControl, bytes);
    case Rec::Iac: return writeAs(c, &Configuration::SetIacConfig, bytes);
    case Rec::None: break;
    }
    // storeWord calls readRecord first, so a place without a record is reported twice, once by
    // each function.
    ADD_FAILURE() << "no record";
}

// The 16 bits at the word, or at the record's byte offset (little-endian; a byte that
// ends its record with 0 above it).
uint16_t wordAt(const Configuration& c, Where w)
{
    // The register banks return straight from the switch; only Bank::Record leaves it and goes on
    // to the byte path below.
    switch (w.bank) {
    // The cast to uint16_t keeps the bit pattern and drops the sign. A word stored as
    // int16_t(0xA5A5) is -23131 as a number, and without the cast it would not compare equal to
    // the table's unsigned 0xA5A5.
    case Bank::Vcnf: return uint16_t(c.GetVcnf(w.index));
    case Bank::Vcnf2: return uint16_t(c.GetVcnf2(w.index));
    case Bank::Ecnf: return uint16_t(c.GetEcnf(w.index));
    case Bank::Gcnf: return uint16_t(c.GetGcnf(w.index));
    case Bank::Record: break;
    }
    // Zeroed so that a failed readRecord, which fills nothing, still gives a defined result.
    uint8_t record[kRecordBytesMax] = {};
    const int size = readRecord(c, w.record, record);
    // Joins two bytes by hand because the offset may be odd and the field may be a single byte.
    // For a one-byte field the upper half is then the next byte of the record, which lets the test
    // see whether a write spilled over: bytes 0x19, 0xA5 give 0xA519. The size check stops the
    // last byte from pulling in something outside the record.
    return uint16_t(record[w.index] | (w.index + 1 < size ? record[w.index + 1] << 8 : 0));
}

// Puts a raw 16-bit pattern at a place, in the same view that wordAt reads. It uses the
// configuration's own setters and not the field under test, so a field declared at the wrong place
// cannot prepare its own wrong word and then appear correct.
void storeWord(Configuration& c, Where w, uint16_t value)
{
    // As in wordAt, a register bank is finished inside the switch and a record falls through to
    // the code after it.
    switch (w.bank) {
    // The setters are given int16_t, so the unsigned pattern is converted to the signed value with
    // the same bits.
    case Bank::Vcnf: c.SetVcnf(w.index, int16_t(value)); return;
    case Bank::Vcnf2: c.SetVcnf2(w.index, int16_t(value)); return;
    case Bank::Ecnf: c.SetEcnf(w.index, int16_t(value)); return;
    case Bank::Gcnf: c.SetGcnf(w.index, int16_t(value)); return;
    case Bank::Record: break;
    }
    uint8_t record[kRecordBytesMax] = {};
    // A record can be written only as a whole, so it is read first, two bytes are changed and all
    // of it goes back. Starting from zeros instead would wipe every other field in the record.
    const int size = readRecord(c, w.record, record);
    // The low half goes to the lower address, matching how wordAt joins the bytes.
    record[w.index] = uint8_t(value);
    // For the last byte of a record the upper half of the value has nowhere to go and is dropped,
    // and wordAt then reads 0 there. A row for such a byte therefore needs a starting word like
    // 0x00A5; with 0xA5A5 the check after storeWord would fail.
    if (w.index + 1 < size)
        record[w.index + 1] = uint8_t(value >> 8);
    writeRecord(c, w.record, record);
}

// Turns a word into text so that a failed comparison prints both sides in hex, where the wrong
// bits can be picked out, instead of as decimal numbers.
std::string hex(uint16_t w)
{
    // Two characters of prefix, four digits and the terminating zero make seven, so eight are
    // enough for any 16-bit value.
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", unsigned(w));
    return text;
}

// One row of the table: where a field lives, the word before the write, the value written and the
// whole word expected afterwards. The expected word is spelled out rather than computed from the
// field, so an error in the field's declaration cannot also creep into the expectation.
struct Case {
    // Shown by SCOPED_TRACE when the row fails. A number after a space counts from 1 while the
    // array index counts from 0, so "FanHysteresis 2" is FanHysteresis[1].
    const char* name;
    // A reference to the declared field, so the field has to outlive the table.
    const NamedField& field;
    Where where;
    // 0xA5A5 mixes ones and zeros, so a write that clears or sets neighbouring bits shows up. The
    // write must also change something to prove anything: TriggerDistributorEdge sets bit 15,
    // which 0xA5A5 already has, so that row starts from 0x5A5A and expects 0xDA5A.
    uint16_t before;
    // The value in display units, before scaling. With a step of 0.1, a CylinderAdvanceOffset of
    // -1.2 becomes the count -12, stored in one byte as 0xF4.
    double shown;
    // The complete word, including the bits outside the field. For SafetyMaxRpm, 6500 in steps of
    // 4 is 1625, placed from bit 2 it is 0x1964, and the kept bit 15 and low bits 01 of 0xA5A5
    // make it 0x9965.
    uint16_t after;
    // Set it on a row whose value gets limited, because such a value cannot read back as it was
    // given and the read-back check has to be skipped. The stored word is still compared, so the
    // row pins the limit itself: BoostFrequency 500 ends as 0xA590, whose low nine bits are 400.
    bool clamped = false; // the value lies outside the field's range
};

// A new field needs a row here. Several rows may share a word, either as neighbours or as
// overlapping readings of the same bits: ShiftLight covers all of word 36, ShiftLightRpm only its
// low byte in steps of 100 (6400 gives 0x40), and ShiftLightRpmOld its low 13 bits in steps of 1
// (5000 is 0x1388, and the kept top bits make it 0x9388). Signed fields have negative rows to show
// their sign bit: NitroAdvance -10 in half steps is -20, or 0xEC, in bits 4 to 11, which turns
// 0xA5A5 into 0xAEC5.
const Case cases[] = {
    // equipment, fans and dash-panel lights
    {"AirTemperatureSensor", fields::AirTemperatureSensor, V(1), 0xA5A5, 125, 0x007D},
    {"CoolantTemperatureSensor", fields::CoolantTemperatureSensor, V(2), 0xA5A5, 127, 0x007F},
    {"LambdaProbeType 1", fields::LambdaProbeType[0], V(17), 0xA5A5, 19, 0x0013},
    {"LambdaProbeType 2", fields::LambdaProbeType[1], V(18), 0xA5A5, 3, 0x0003},
    {"FanOnTemperature 1", fields::FanOnTemperature[0], V2(62), 0xA5A5, 20, 0xA594},
    {"FanHysteresis 2", fields::FanHysteresis[1], V2(63), 0xA5A5, 5, 0xA165},
    {"TachometerOutput", fields::TachometerOutput, V(79), 0xA5A5, 17, 0xA511},
    {"TachometerPulses", fields::TachometerPulses, V(79), 0xA5A5, 4, 0x04A5},
    {"LightBar", fields::LightBar, V(24), 0xA5A5, 0, 0x0000},
    {"LightBarFirst", fields::LightBarFirst, V(24), 0xA5A5, 3500, 0xA523},
    {"LightBarLast", fields::LightBarLast, V(24), 0xA5A5, 7000, 0x46A5},
    {"ShiftLight", fields::ShiftLight, V(36), 0xA5A5, 0, 0x0000},
    {"ShiftLightNewForm", fields::ShiftLightNewForm, V(36), 0xA5A5, 0, 0x25A5},
    {"ShiftLightRpm", fields::ShiftLightRpm, V(36), 0xA5A5, 6400, 0xA540},
    {"ShiftLightRpmOld", fields::ShiftLightRpmOld, V(36), 0xA5A5, 5000, 0x9388},
    {"ShiftLightBarFull", fields::ShiftLightBarFull, V(36), 0xA5A5, 0, 0x85A5},
    {"ShiftLightSteady", fields::ShiftLightSteady, V(36), 0xA5A5, 1, 0xE5A5},
    // firing order, presets and burnout words
    {"FiringOrderWords 3", fields::FiringOrderWords[2], V(14), 0xA5A5, 0, 0x0000},
    {"IgnitionPresetWords 1", fields::IgnitionPresetWords[0], V(72), 0xA5A5, 10240, 0x2800},
    {"IgnitionPresetBytes 4", fields::IgnitionPresetBytes[3], V(73), 0xA5A5, 15, 0x0FA5},
    {"IgnitionPresetBytes 7", fields::IgnitionPresetBytes[6], V(75), 0xA5A5, 100, 0xA564},
    {"BurnoutWords 4", fields::BurnoutWords[3], V2(19), 0xA5A5, -1, 0xFFFF},
    {"BurnoutLaunchWords 1", fields::BurnoutLaunchWords[0], V2(58), 0xA5A5, 300, 0x012C},
    {"BurnoutInput", fields::BurnoutInput, V2(16), 0xA5A5, 11, 0xA5AB},
    {"BurnoutWarningLight", fields::BurnoutWarningLight, V2(16), 0xA5A5, 3, 0x0DA5},
    // gearbox controller
    {"GbxWkReleaseRpm", fields::GbxWkReleaseRpm, G(3), 0xA5A5, 900, 0x0384},
    {"GbxWkPwmReleased", fields::GbxWkPwmReleased, G(7), 0xA5A5, 12.5, 0x007D},
    {"GbxChannelPwmMax PRS", fields::GbxChannelPwmMax[1], G(12), 0xA5A5, 80, 0x0320},
    {"GbxChannelPwmMin EE", fields::GbxChannelPwmMin[6], G(38), 0xA5A5, 5.5, 0x0037},
    {"GbxChannelRampOn ED", fields::GbxChannelRampOn[5], G(35), 0xA5A5, 200, 0x00C8},
    {"GbxChannelRampOff WK", fields::GbxChannelRampOff[0], G(19), 0xA5A5, 40, 0x0028},
    // throttle-module loops
    {"EtcPidP", fields::EtcPidP, E(53), 0xA5A5, 4000, 0x0FA0},
    {"EtcIdlePidD", fields::EtcIdlePidD, E(60), 0xA5A5, 0, 0x0000},
    {"EtcRestWord62", fields::EtcRestWord62, E(62), 0xA5A5, 1000, 0x03E8},
    // sensors
    {"MapSensorRange", fields::MapSensorRange, V(0), 0xA5A5, 2500, 0x09C4},
    {"TpsEndStops", fields::TpsEndStops, V(4), 0xA5A5, -1, 0xFFFF},
    {"TpsReleased", fields::TpsReleased, V(4), 0xA5A5, 480, 0xA519},
    {"TpsFull", fields::TpsFull, V(4), 0xA5A5, 4500, 0xE0A5},
    // map editing modes
    {"MapModeAdvance", fields::MapModeAdvance, V(3), 0xA5A5, 3, 0xA7A5},
    {"MapModeAfr", fields::MapModeAfr, V(3), 0xA5A5, 1, 0xADA5},
    {"MapModeFuel", fields::MapModeFuel, V(3), 0xA5A5, 3, 0xE5A5},
    // engine set-up
    {"EngineDisplacement", fields::EngineDisplacement, V(5), 0xA5A5, 1600, 0x0640},
    {"EngineCylinders", fields::EngineCylinders, V(6), 0xA5A5, 6, 0x0006},
    {"FiringOrder 1", fields::FiringOrder[0], V(12), 0xA5A5, 3, 0xA5A3},
    {"FiringOrder 2", fields::FiringOrder[1], V(12), 0xA5A5, 4, 0xA545},
    {"FiringOrder 3", fields::FiringOrder[2], V(12), 0xA5A5, 2, 0xA2A5},
    {"FiringOrder 4", fields::FiringOrder[3], V(12), 0xA5A5, 1, 0x15A5},
    {"FiringOrder 5", fields::FiringOrder[4], V(13), 0xA5A5, 8, 0xA5A8},
    {"FiringOrder 6", fields::FiringOrder[5], V(13), 0xA5A5, 6, 0xA565},
    {"FiringOrder 7", fields::FiringOrder[6], V(13), 0xA5A5, 7, 0xA7A5},
    {"FiringOrder 8", fields::FiringOrder[7], V(13), 0xA5A5, 5, 0x55A5},
    {"MapRpmRange", fields::MapRpmRange, V(23), 0xA5A5, 4, 0x0004},
    {"MapLoadType 1", fields::MapLoadType[0], V(26), 0xA5A5, 9, 0xA5A9},
    {"MapLoadType 6", fields::MapLoadType[5], V(35), 0xA5A5, 2, 0xA525},
    {"MapLoadType 12", fields::MapLoadType[11], V(76), 0xA5A5, 7, 0x75A5},
    {"DeviceModel", fields::DeviceModel, V(34), 0xA5A5, 62, 0x003E},
    {"TwinCrankAngle", fields::TwinCrankAngle, V(44), 0xA5A5, 2, 0xA5A2},
    // crank and cam trigger
    {"TriggerTeeth", fields::TriggerTeeth, V(11), 0xA5A5, 60, 0xA5BC},
    {"TriggerPhase", fields::TriggerPhase, V(11), 0xA5A5, 31, 0xAFA5},
    {"TriggerMissingTeeth", fields::TriggerMissingTeeth, V(11), 0xA5A5, 1, 0x95A5},
    {"TriggerWheelEdge", fields::TriggerWheelEdge, V(11), 0xA5A5, 1, 0xE5A5},
    {"TriggerCamHalf", fields::TriggerCamHalf, V(11), 0xA5A5, 0, 0x25A5},
    {"TriggerDistributorEdge", fields::TriggerDistributorEdge, V(11), 0x5A5A, 1, 0xDA5A},
    {"TriggerTdcTooth", fields::TriggerTdcTooth, V(69), 0xA5A5, -12, 0xA5F4},
    {"TriggerTdcTooth above its range", fields::TriggerTdcTooth, V(69), 0xA5A5, 40, 0xA51E, true},
    {"TriggerTdcToothWhole", fields::TriggerTdcToothWhole, V(69), 0xA5A5, -5, 0xFFFB},
    {"TriggerValidation", fields::TriggerValidation, V(69), 0xA5A5, 3, 0xA3A5},
    {"TriggerValidationRest", fields::TriggerValidationRest, V(69), 0xA5A5, 0, 0x05A5},
    // advanced ignition
    {"AdvanceReturnRate", fields::AdvanceReturnRate, R(Rec::AdvanceCorrections, 33), 0x00A5, 2.5, 0x0019},
    {"CylinderAdvanceOffset 1", fields::CylinderAdvanceOffset[0], R(Rec::CylinderOffsets, 0), 0xA5A5, -1.2, 0xA5F4},
    {"CylinderAdvanceOffset 8", fields::CylinderAdvanceOffset[7], R(Rec::CylinderOffsets, 7), 0xA5A5, 3, 0xA51E},
    {"CylinderAdvanceOffset above its range", fields::CylinderAdvanceOffset[7], R(Rec::CylinderOffsets, 7), 0xA5A5, 9, 0xA532, true},
    // ignition timing
    {"IgnitionOffsetAngle", fields::IgnitionOffsetAngle, V(71), 0xA5A5, -7.5, 0xFFB5},
    {"CoilDwellTime", fields::CoilDwellTime, V(70), 0xA5A5, 2.5, 0x09C4},
    {"CoilDwellTime below its range", fields::CoilDwellTime, V(70), 0xA5A5, 0.5, 0x03E8, true},
    // ignition outputs
    {"IgnitionCoils", fields::IgnitionCoils, V(10), 0xA5A5, 4, 0x0004},
    {"IgnitionCoilsLow", fields::IgnitionCoilsLow, V(10), 0xA5A5, 0, 0xA500},
    {"IgnitionOutputs", fields::IgnitionOutputs, V(20), 0xA5A5, 9, 0xA509},
    {"IgnitionCoilDriver", fields::IgnitionCoilDriver, V(20), 0xA5A5, 3, 0xA3A5},
    // injector rails
    {"Rail1InjectorFlow", fields::Rail1InjectorFlow, V(7), 0xA5A5, 440, 0x01B8},
    {"Rail1FuelDensity", fields::Rail1FuelDensity, V(8), 0xA5A5, 789, 0x0315},
    {"Rail1Injectors", fields::Rail1Injectors, V(9), 0xA5A5, 4, 0xA5A4},
    {"Rail2Injectors", fields::Rail2Injectors, V(9), 0xA5A5, 2, 0xA525},
    {"Rail2InjectorFlow", fields::Rail2InjectorFlow, V(15), 0xA5A5, 1000, 0x03E8},
    {"Rail2FuelDensity", fields::Rail2FuelDensity, V(16), 0xA5A5, 792, 0x0318},
    {"Rail1Outputs", fields::Rail1Outputs, V(19), 0xA5A5, 17, 0xA511},
    {"Rail2Outputs", fields::Rail2Outputs, V(19), 0xA5A5, 33, 0x21A5},
    // cranking and idle injection
    {"CrankingRpmLimit", fields::CrankingRpmLimit, V(60), 0xA5A5, 400, 0x0190},
    {"IdleInjectionTime", fields::IdleInjectionTime, V2(8), 0xA5A5, 2.5, 0x09C4},
    {"IdleRpmLow", fields::IdleRpmLow, V2(9), 0xA5A5, 850, 0x0352},
    {"IdleRpmHigh", fields::IdleRpmHigh, V2(10), 0xA5A5, 1200, 0x04B0},
    {"IdleMapLimitHigh", fields::IdleMapLimitHigh, V2(11), 0xA5A5, -0.3, 0xA546},
    {"IdleTpsLimitHigh", fields::IdleTpsLimitHigh, V2(11), 0xA5A5, 25, 0x19A5},
    // fuel cut-off
    {"CutoffRpmLow", fields::CutoffRpmLow, V(59), 0xA5A5, 2000, 0xA514},
    {"CutoffRpmHigh", fields::CutoffRpmHigh, V(59), 0xA5A5, 5000, 0x32A5},
    {"CutoffMapLimit", fields::CutoffMapLimit, V(77), 0xA5A5, -0.7, 0xA51E},
    {"CutoffTpsLimit", fields::CutoffTpsLimit, V(77), 0xA5A5, 2, 0x02A5},
    {"CutoffInjectionReduction", fields::CutoffInjectionReduction, V(38), 0xA5A5, 30, 0xA51E},
    // accelerator pump
    {"PumpIntensity", fields::PumpIntensity, V2(0), 0xA5A5, 5, 0x0032},
    {"PumpMaxAddedTime", fields::PumpMaxAddedTime, V2(0), 0xA5A5, 2.5, 0xA519},
    {"PumpRateLimit", fields::PumpRateLimit, V2(1), 0xA5A5, 12, 0xA50C},
    {"PumpDelta", fields::PumpDelta, V2(2), 0xA5A5, 4, 0xA514},
    {"PumpDeltaReference", fields::PumpDeltaReference, V2(2), 0xA5A5, 0, 0xA4A5},
    {"PumpMode", fields::PumpMode, V2(2), 0xA5A5, 1, 0xA3A5},
    {"PumpNoExtraPulse", fields::PumpNoExtraPulse, V2(2), 0xA5A5, 1, 0xADA5},
    {"PumpPermanence", fields::PumpPermanence, V2(3), 0xA5A5, 300, 0x012C},
    // advanced injection
    {"InjectionOffset 1", fields::InjectionOffset[0], V(45), 0xA5A5, 1.5, 0x05DC},
    {"InjectionOffset 8", fields::InjectionOffset[7], V(52), 0xA5A5, -0.25, 0xFF06},
    {"InjectorTrim 1", fields::InjectorTrim[0], R(Rec::InjectorTrim, 0), 0xA5A5, -4.2, 0xA5EB},
    {"InjectorTrim 8", fields::InjectorTrim[7], R(Rec::InjectorTrim, 7), 0xA5A5, 10, 0xA532},
    {"InjectorTrim above its range", fields::InjectorTrim[7], R(Rec::InjectorTrim, 7), 0xA5A5, 30, 0xA564, true},
    {"RailInjectionPulses 1", fields::RailInjectionPulses[0], V(9), 0xA5A5, 2, 0xA6A5},
    {"RailInjectionPulses 2", fields::RailInjectionPulses[1], V(9), 0xA5A5, 0, 0xA1A5},
    {"RailPeakTime 1", fields::RailPeakTime[0], V2(4), 0xA5A5, 1.5, 0xA50F},
    {"RailPeakOffTime 2", fields::RailPeakOffTime[1], V2(6), 0xA5A5, 0.3, 0x03A5},
    {"RailHoldDuty 1", fields::RailHoldDuty[0], V2(5), 0xA5A5, 1234, 0x04D2},
    {"FuelCompensationSlope", fields::FuelCompensationSlope, V2(50), 0xA5A5, 20, 0xA514},
    {"FuelCompensationAttenuation", fields::FuelCompensationAttenuation, V2(50), 0xA5A5, 7, 0x07A5},
    {"InitialAdvanceRail1", fields::InitialAdvanceRail1, R(Rec::InjectionAdvance, 0), 0xA5A5, -2.5, 0xFFE7},
    {"InitialAdvanceRail2", fields::InitialAdvanceRail2, R(Rec::InjectionAdvance, 2), 0xA5A5, 10, 0x0064},
    {"Rail1AdvanceInjectionTime", fields::Rail1AdvanceInjectionTime, R(Rec::InjectionAdvance, 4), 0x8585, 0, 0x8584},
    {"InjectionMode", fields::InjectionMode, R(Rec::InjectionAdvance, 4), 0x8585, 2, 0x8589},
    {"Rail1AdditionalCompensation", fields::Rail1AdditionalCompensation, R(Rec::AfrLearning, 0), 0xA5A5, 0, 0xA5A4},
    {"Rail2AdditionalCompensation", fields::Rail2AdditionalCompensation, R(Rec::AfrLearning, 0), 0xA5A5, 1, 0xA5A7},
    // closed-loop learning
    {"LearningIterations", fields::LearningIterations, R(Rec::AfrLearning, 1), 0xA5A5, 50, 0xA532},
    {"LearningUpdateTime", fields::LearningUpdateTime, R(Rec::AfrLearning, 2), 0xA5A5, 120, 0xA50C},
    {"LearningAllowedCorrection", fields::LearningAllowedCorrection, R(Rec::AfrLearning, 3), 0xA5A5, 2.5, 0xA519},
    {"LearningLimit", fields::LearningLimit, R(Rec::AfrLearning, 4), 0x00A5, 25, 0x0032},
    // custom MAP sensor
    {"CustomMapVoltageLow", fields::CustomMapVoltageLow, R(Rec::CustomMap, 0), 0xA5A5, 500, 0x01F4},
    {"CustomMapPressureLow", fields::CustomMapPressureLow, R(Rec::CustomMap, 2), 0xA5A5, 200, 0x00C8},
    {"CustomMapVoltageHigh", fields::CustomMapVoltageHigh, R(Rec::CustomMap, 4), 0xA5A5, 4500, 0x1194},
    {"CustomMapPressureHigh", fields::CustomMapPressureHigh, R(Rec::CustomMap, 6), 0xA5A5, 3000, 0x0BB8},
    // input filters
    {"FilterMap", fields::FilterMap, R(Rec::InputFilter, 0), 0xA5A5, 10, 0xA50A},
    {"FilterTps", fields::FilterTps, R(Rec::InputFilter, 1), 0xA5A5, 50, 0xA519},
    {"FilterAir", fields::FilterAir, R(Rec::InputFilter, 2), 0xA5A5, 500, 0xA564},
    {"FilterCoolant", fields::FilterCoolant, R(Rec::InputFilter, 3), 0xA5A5, 250, 0xA532},
    {"FilterLambda", fields::FilterLambda, R(Rec::InputFilter, 4), 0xA5A5, 20, 0xA50A},
    {"FilterWastegatePressure", fields::FilterWastegatePressure, R(Rec::InputFilter, 5), 0xA5A5, 40, 0xA514},
    {"FilterExhaustPressure", fields::FilterExhaustPressure, R(Rec::InputFilter, 6), 0xA5A5, 30, 0xA50F},
    {"FilterFuelPressure", fields::FilterFuelPressure, R(Rec::InputFilter, 8), 0xA5A5, 60, 0xA51E},
    {"FilterOilPressure", fields::FilterOilPressure, R(Rec::InputFilter, 9), 0xA5A5, 80, 0xA528},
    {"FilterTractionSpeed1", fields::FilterTractionSpeed1, R(Rec::InputFilter, 10), 0xA5A5, 8, 0xA508},
    {"FilterTractionSpeed2", fields::FilterTractionSpeed2, R(Rec::InputFilter, 11), 0xA5A5, 16, 0xA510},
    {"FilterFreeSpeed", fields::FilterFreeSpeed, R(Rec::InputFilter, 12), 0xA5A5, 4, 0xA504},
    {"FilterAdditionalRpm", fields::FilterAdditionalRpm, R(Rec::InputFilter, 13), 0x00A5, 32, 0x0020},
    {"FilterCam", fields::FilterCam, V2(51), 0xA5A5, 255, 0xA5FF},
    // closed-loop lambda
    {"ClosedLoopPidP", fields::ClosedLoopPidP, V(53), 0xA5A5, 500, 0x01F4},
    {"ClosedLoopPidI", fields::ClosedLoopPidI, V(54), 0xA5A5, 15, 0x000F},
    {"ClosedLoopPidD", fields::ClosedLoopPidD, V(55), 0xA5A5, 150, 0x0096},
    {"ClosedLoopLimit", fields::ClosedLoopLimit, V(56), 0xA5A5, 30, 0x012C},
    {"ClosedLoopSetting", fields::ClosedLoopSetting, V(57), 0xA5A5, 1, 0x0001},
    {"ClosedLoopOn", fields::ClosedLoopOn, V(58), 0xA5A5, 1, 0x0001},
    {"LambdaProbeOfInjector 1", fields::LambdaProbeOfInjector[0], V(67), 0xA5A5, 3, 0xA5A3},
    {"LambdaProbeOfInjector 8", fields::LambdaProbeOfInjector[7], V(68), 0xA5A5, 2, 0x25A5},
    {"ClosedLoopFromMap", fields::ClosedLoopFromMap, V(39), 0xA5A5, 0.5, 0xA50F},
    {"ClosedLoopFromRpm", fields::ClosedLoopFromRpm, V(39), 0xA5A5, 2500, 0x19A5},
    {"ClosedLoopUpToMap", fields::ClosedLoopUpToMap, V2(49), 0xA5A5, 1.0, 0xA514},
    {"ClosedLoopUpToRpm", fields::ClosedLoopUpToRpm, V2(49), 0xA5A5, 6000, 0x3CA5},
    {"ClosedLoopMinTemperature", fields::ClosedLoopMinTemperature, V(78), 0xA5A5, -10, 0xA5F6},
    {"ClosedLoopMinTime", fields::ClosedLoopMinTime, V(78), 0xA5A5, 30, 0x1EA5},
    {"LambdaErrorTimeout", fields::LambdaErrorTimeout, V(40), 0xA5A5, 5, 0xA505},
    {"LambdaErrorLow", fields::LambdaErrorLow, V(41), 0xA5A5, 50, 0xA532},
    {"LambdaErrorHigh", fields::LambdaErrorHigh, V(41), 0xA5A5, 10, 0x0AA5},
    // fans
    {"FanOutput 1", fields::FanOutput[0], V2(62), 0xA5A5, 3, 0x1DA5},
    {"FanOutput 2", fields::FanOutput[1], V2(63), 0xA5A5, 30, 0xF5A5},
    // throttle module
    {"EtcTemperatureSource", fields::EtcTemperatureSource, E(2), 0xA5A5, 126, 0x007E},
    {"EtcPedalAReleased", fields::EtcPedalAReleased, E(3), 0xA5A5, 0.45, 0x01C2},
    {"EtcTpsBFull", fields::EtcTpsBFull, E(10), 0xA5A5, 4.5, 0x1194},
    {"EtcRpmReference", fields::EtcRpmReference, E(11), 0xA5A5, 0, 0x0000},
    {"EtcRpmSource", fields::EtcRpmSource, E(11), 0xA5A5, 5, 0xA585},
    {"EtcRpmCount", fields::EtcRpmCount, E(11), 0xA5A5, 12, 0xA625},
    {"EtcRpmMode", fields::EtcRpmMode, E(11), 0xA5A5, 1, 0x95A5},
    {"EtcCkpEdge", fields::EtcCkpEdge, E(11), 0xA5A5, 1, 0xE5A5},
    {"EtcAccessoryInput", fields::EtcAccessoryInput, E(12), 0xA5A5, 2, 0x0002},
    {"EtcMinPositionAccessory", fields::EtcMinPositionAccessory, E(14), 0xA5A5, 3.1, 0x001F},
    {"EtcMinPositionStartingTime", fields::EtcMinPositionStartingTime, E(16), 0xA5A5, 5, 0x0032},
    {"EtcTargetIdle", fields::EtcTargetIdle, E(17), 0xA5A5, 800, 0x0320},
    {"EtcTargetIdleTpsMax", fields::EtcTargetIdleTpsMax, E(18), 0xA5A5, 12, 0x0078},
    {"EtcTargetIdleAccessory", fields::EtcTargetIdleAccessory, E(19), 0xA5A5, 1000, 0x03E8},
    {"EtcTargetIdleTpsMaxAccessory", fields::EtcTargetIdleTpsMaxAccessory, E(20), 0xA5A5, 15, 0x0096},
    {"EtcRpmMaxInStartCondition", fields::EtcRpmMaxInStartCondition, E(21), 0xA5A5, 400, 0x0190},
    {"EtcFlagStarter", fields::EtcFlagStarter, E(25), 0xA5A5, 0, 0xA5A4},
    {"EtcFlag1", fields::EtcFlag1, E(25), 0xA5A5, 1, 0xA5A7},
    {"EtcFlagEngineTemperature", fields::EtcFlagEngineTemperature, E(25), 0xA5A5, 0, 0xA5A1},
    {"EtcFlagIdling", fields::EtcFlagIdling, E(25), 0xA5A5, 1, 0xA5AD},
    {"EtcFlagIdlingAccessory", fields::EtcFlagIdlingAccessory, E(25), 0xA5A5, 1, 0xA5B5},
    {"EtcFlagVsRpm", fields::EtcFlagVsRpm, E(25), 0xA5A5, 0, 0xA585},
    {"EtcTpsVelocity", fields::EtcTpsVelocity, E(63), 0xA5A5, 1000, 0x2710},
    // launch, clutch release and traction
    {"LaunchInput", fields::LaunchInput, V2(20), 0xA5A5, 2, 0xA5A2},
    {"ClutchReleaseOutput", fields::ClutchReleaseOutput, V2(44), 0xA5A5, 12, 0xA5AC},
    {"ClutchReleaseTimeOff", fields::ClutchReleaseTimeOff, V2(44), 0xA5A5, 2.5, 0x1F45},
    {"ClutchReleaseTimeOn", fields::ClutchReleaseTimeOn, V2(45), 0xA5A5, 0.75, 0xA04B},
    {"TractionTopGear", fields::TractionTopGear, V2(15), 0xA5A5, 1, 0x65A5},
    // nitro
    {"NitroInput", fields::NitroInput, V2(26), 0xA5A5, 7, 0xA5A7},
    {"NitroAdvance", fields::NitroAdvance, V2(26), 0xA5A5, -10, 0xAEC5},
    {"NitroFuelCompensation", fields::NitroFuelCompensation, V2(27), 0xA5A5, 12.5, 0xA519},
    {"NitroFuelCompensation negative", fields::NitroFuelCompensation, V2(27), 0xA5A5, -12.5, 0xA5E7},
    {"NitroAdvanceMode", fields::NitroAdvanceMode, V2(27), 0xA5A5, 2, 0xA6A5},
    // power shift
    {"PowerShiftOn", fields::PowerShiftOn, V2(61), 0xA5A5, 0, 0xA5A4},
    {"PowerShiftAdvanceMode", fields::PowerShiftAdvanceMode, V2(61), 0xA5A5, 1, 0xA5A3},
    {"PowerShiftFromRpm", fields::PowerShiftFromRpm, V2(61), 0xA5A5, 4000, 0xA4A5},
    {"PowerShiftDuration", fields::PowerShiftDuration, V2(61), 0xA5A5, 120, 0x99A5},
    {"PowerShiftIgnitionCut", fields::PowerShiftIgnitionCut, V2(61), 0xA5A5, 1, 0xE5A5},
    {"PowerShiftInjectionCut", fields::PowerShiftInjectionCut, V2(61), 0xA5A5, 0, 0x25A5},
    {"PowerShiftFreeRpmDrop", fields::PowerShiftFreeRpmDrop, V2(47), 0xA5A5, 2000, 0x32A5},
    // protections
    {"SafetyCutType", fields::SafetyCutType, V(25), 0xA5A5, 2, 0xA5A6},
    {"SafetyMaxRpm", fields::SafetyMaxRpm, V(25), 0xA5A5, 6500, 0x9965},
    {"SafetyNoMaxRpm", fields::SafetyNoMaxRpm, V(25), 0xA5A5, 0, 0x25A5},
    {"SafetyMaxRpmOrNone", fields::SafetyMaxRpmOrNone, V(25), 0xA5A5, 0x3FFF, 0xFFFD},
    {"SafetyOilRpmCut", fields::SafetyOilRpmCut, V(27), 0xA5A5, 45, 0xA5AD},
    {"SafetyOilRpmCut above its range", fields::SafetyOilRpmCut, V(27), 0xA5A5, 120, 0xA5E4, true},
    {"SafetyOilOutput", fields::SafetyOilOutput, V(27), 0xA5A5, 3, 0x1DA5},
    {"SafetyOilMinimum", fields::SafetyOilMinimum, V(28), 0xA5A5, 40, 0xA528},
    {"SafetyOilFromRpm", fields::SafetyOilFromRpm, V(28), 0xA5A5, 2500, 0x19A5},
    {"SafetyTurboRpmCut", fields::SafetyTurboRpmCut, V(29), 0x5A5A, 30, 0x5A1E},
    {"SafetyTurboOutput", fields::SafetyTurboOutput, V(29), 0x5A5A, 30, 0xF25A},
    {"SafetyTurboMaximum", fields::SafetyTurboMaximum, V(30), 0xA5A5, 1.5, 0x09C4},
    {"SafetyTurboMaximum above its range", fields::SafetyTurboMaximum, V(30), 0xA5A5, 9.5, 0x2328, true},
    {"SafetyCoolantRpmCut", fields::SafetyCoolantRpmCut, V(31), 0xA5A5, 99, 0xA5E3},
    {"SafetyCoolantOutput", fields::SafetyCoolantOutput, V(31), 0xA5A5, 0, 0x05A5},
    {"SafetyCoolantMaximum", fields::SafetyCoolantMaximum, V(32), 0xA5A5, 110, 0x006E},
    {"SafetyBatteryMaximum", fields::SafetyBatteryMaximum, V(43), 0xA5A5, 17.5, 0xA5AF},
    {"SafetyBatteryMaximumCopy", fields::SafetyBatteryMaximumCopy, V(43), 0xA5A5, 17.5, 0xAFA5},
    {"SafetyBatteryMaximumBoth", fields::SafetyBatteryMaximumBoth, V(43), 0xA5A5, 4112, 0xA0A0},
    {"SafetyLambdaRpmCut", fields::SafetyLambdaRpmCut, V2(23), 0xA5A5, 50, 0xA5B2},
    {"SafetyLambdaOutput", fields::SafetyLambdaOutput, V2(23), 0xA5A5, 31, 0xFDA5},
    {"SafetyLambdaFromRpm", fields::SafetyLambdaFromRpm, V2(24), 0xA5A5, 5000, 0xA532},
    {"SafetyLambdaFromMap", fields::SafetyLambdaFromMap, V2(24), 0xA5A5, 0.5, 0x0FA5},
    {"SafetyLambdaFromTps", fields::SafetyLambdaFromTps, V2(25), 0xA5A5, 60, 0xA53C},
    {"SafetyLambdaMaximum", fields::SafetyLambdaMaximum, V2(25), 0xA5A5, 1.2, 0x78A5},
    {"SafetyEgtRpmCut", fields::SafetyEgtRpmCut, R(Rec::EgtSafety, 0), 0xA5A5, 20, 0xA594},
    {"SafetyEgtOutput", fields::SafetyEgtOutput, R(Rec::EgtSafety, 0), 0xA5A5, 2, 0x15A5},
    {"SafetyEgtMaximum", fields::SafetyEgtMaximum, R(Rec::EgtSafety, 2), 0xA5A5, 850, 0x0352},
    // boost control
    {"BoostFrequency", fields::BoostFrequency, V2(40), 0xA5A5, 250, 0xA4FA},
    {"BoostFrequency above its range", fields::BoostFrequency, V2(40), 0xA5A5, 500, 0xA590, true},
    {"BoostPressureOutput", fields::BoostPressureOutput, V2(40), 0xA5A5, 7, 0x1DA5},
    {"BoostControlType", fields::BoostControlType, V2(41), 0xA5A5, 3, 0xA503},
    {"BoostLaunchDuty", fields::BoostLaunchDuty, V2(41), 0xA5A5, 64, 0x40A5},
    {"BoostRunTime", fields::BoostRunTime, V2(42), 0xA5A5, 30, 0xA51E},
    {"BoostTpsMinimum", fields::BoostTpsMinimum, V2(42), 0xA5A5, 15, 0x0FA5},
    {"BoostRpmMinimum", fields::BoostRpmMinimum, V2(43), 0xA5A5, 3000, 0xA51E},
    {"BoostUnshown", fields::BoostUnshown, V2(43), 0xA5A5, 110, 0x6EA5},
    {"BoostBurnoutLaunchDuty", fields::BoostBurnoutLaunchDuty, V2(48), 0xA5A5, 50, 0xA532},
    {"BoostPidP", fields::BoostPidP, R(Rec::Boost, 0), 0xA5A5, 120, 0x0078},
    {"BoostPidI", fields::BoostPidI, R(Rec::Boost, 2), 0xA5A5, -3, 0xFFFD},
    {"BoostPidD", fields::BoostPidD, R(Rec::Boost, 4), 0xA5A5, 1000, 0x03E8},
    {"BoostPidLimit", fields::BoostPidLimit, R(Rec::Boost, 6), 0xA5A5, 25, 0x00FA},
    {"BoostBurnoutDuty", fields::BoostBurnoutDuty, R(Rec::Boost, 8), 0xA5A5, 40, 0xA528},
    {"BoostWastegateInitialPressure", fields::BoostWastegateInitialPressure, R(Rec::Boost, 9), 0xA5A5, 1.5, 0xA51E},
    {"BoostInitialPwm", fields::BoostInitialPwm, R(Rec::Boost, 10), 0xA5A5, 18, 0xA524},
    {"BoostReliefOutput", fields::BoostReliefOutput, R(Rec::Boost, 11), 0x00A5, 4, 0x0004},
    // idle-air control
    {"IacMode", fields::IacMode, R(Rec::Iac, 0), 0xA5A5, 2, 0xA502},
    {"IacFullTravelSteps", fields::IacFullTravelSteps, R(Rec::Iac, 2), 0xA5A5, 1200, 0x04B0},
    {"IacSpeed", fields::IacSpeed, R(Rec::Iac, 4), 0xA5A5, 900, 0x0384},
    {"IacSpeed above its range", fields::IacSpeed, R(Rec::Iac, 4), 0xA5A5, 2500, 0x07D0, true},
    {"IacIdleRpm", fields::IacIdleRpm, R(Rec::Iac, 6), 0xA5A5, 850, 0xA555},
    {"IacIdleMaxAperture", fields::IacIdleMaxAperture, R(Rec::Iac, 7), 0xA5A5, 60, 0xA53C},
    {"IacIdleMinAperture", fields::IacIdleMinAperture, R(Rec::Iac, 8), 0xA5A5, 10, 0xA50A},
    {"IacAcIdleRpm", fields::IacAcIdleRpm, R(Rec::Iac, 9), 0xA5A5, 1000, 0xA564},
    {"IacAcMaxAperture", fields::IacAcMaxAperture, R(Rec::Iac, 10), 0xA5A5, 70, 0xA546},
    {"IacAcMinAperture", fields::IacAcMinAperture, R(Rec::Iac, 11), 0xA5A5, 15, 0xA50F},
    {"IacMinApertureNotIdling", fields::IacMinApertureNotIdling, R(Rec::Iac, 13), 0xA5A5, 25, 0xA519},
    {"IacPidP", fields::IacPidP, R(Rec::Iac, 14), 0xA5A5, 200, 0xA5C8},
    {"IacPidI", fields::IacPidI, R(Rec::Iac, 15), 0xA5A5, 50, 0xA532},
    {"IacPidD", fields::IacPidD, R(Rec::Iac, 16), 0xA5A5, 120, 0xA578},
};

// Adds nothing to the fixture; it gives the tests below their suite name.
class NamedFields : public ConfigTest {};

// Runs each row through the field in the order display value, count, clamped count, stored bits,
// then checks the result twice: once through the raw accessors, which proves the place and the
// neighbouring bits, and once through the field, which proves that reading undoes writing.
TEST_F(NamedFields, AShownValueStoresItsBitsAndKeepsTheRestOfTheWord)
{
    for (const Case& k : cases) {
        // All rows share one test, so without the trace a failure would not say which field it
        // belongs to.
        SCOPED_TRACE(k.name);
        // A fresh configuration for each row, because many rows use the same word and would
        // otherwise depend on what an earlier row left there.
        Configuration c;
        storeWord(c, k.where, k.before);
        // Confirms that the starting pattern really arrived before the field is judged by it. It
        // fails for an offset outside the record or for a high byte that the record does not have.
        // Being an ASSERT, it ends the whole test, so the rows after the failing one are not run.
        ASSERT_EQ(wordAt(c, k.where), k.before);
        // Clamp works on the count and not on the display value, so it has to come after Count and
        // before Set. CoilDwellTime stores 2.5 as 2500; 0.5 lies below its range and is raised to
        // 1000, which is 0x03E8.
        k.field.Set(c, k.field.Clamp(k.field.Count(k.shown)));
        // Compares all 16 bits, so a field that is too wide, too narrow or shifted fails even when
        // its own value would read back correctly.
        EXPECT_EQ(hex(wordAt(c, k.where)), hex(k.after));
        if (!k.clamped) {
            // The stored word alone does not show that a field is read as signed.
            // NitroFuelCompensation keeps -12.5 as 0xE7, and reading that byte as unsigned would
            // show 115.5.
            EXPECT_DOUBLE_EQ(k.field.Shown(k.field.Get(c)), k.shown) << "reads back as another value";
        }
    }
}

// The burnout advance straddles two words: its low nibble in the top of word 18, its
// high nibble in the bottom of word 19; the bits around it in both words stay.
TEST_F(NamedFields, ASettingAcrossTwoWordsStoresEachNibbleInItsWordAndReadsBackSigned)
{
    // Needs its own row type because Case describes a single place, while this setting has to be
    // checked in two words after one write.
    struct Span {
        double degrees;
        // The expected words after the write. The lower twelve bits of word 18 and the upper
        // twelve bits of word 19 keep the starting pattern, so only the outer digit of each
        // changes.
        uint16_t word18, word19;
    };
    // The count is in half degrees and takes eight bits. -10 is -20, or 0xEC, so C goes to word 18
    // and E to word 19; 50 is 100, or 0x64, so 4 and 6. Zero checks that old nibbles are cleared
    // and not merely combined with the new ones.
    for (const Span& k : {Span{-10, 0xC5A5, 0xA5AE}, Span{50, 0x45A5, 0xA5A6}, Span{0, 0x05A5, 0xA5A0}}) {
        SCOPED_TRACE(k.degrees);
        Configuration c;
        // Both words are filled first, since a write that replaced a whole word instead of one
        // nibble would go unnoticed in an empty one.
        c.SetVcnf2(18, int16_t(0xA5A5));
        c.SetVcnf2(19, int16_t(0xA5A5));
        // Clamp is not called here, so the values in the list have to fit a signed eight-bit count
        // by themselves, which in half degrees means -64 to 63.5.
        fields::BurnoutAdvance.Set(c, fields::BurnoutAdvance.Count(k.degrees));
        EXPECT_EQ(hex(uint16_t(c.GetVcnf2(18))), hex(k.word18));
        EXPECT_EQ(hex(uint16_t(c.GetVcnf2(19))), hex(k.word19));
        // Reading has to join the nibbles before it extends the sign: 0xEC taken as unsigned is
        // 236 and would show as 118 degrees instead of -10.
        EXPECT_DOUBLE_EQ(fields::BurnoutAdvance.Shown(fields::BurnoutAdvance.Get(c)), k.degrees);
    }
}

} // namespace
