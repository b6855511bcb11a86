// Every named field the forms edit: a display value written through it lands in the
// field's bits, scaled and clamped as declared, and the other bits of its word (or
// record member) keep what they held.

#include <cstdio>
#include <string>

#include "ConfigFixture.h"
#include "config/NamedFields.h"

namespace {

using fields::Bank;
using fields::NamedField;

// The 16 bits at the field's word, or at its record member's offset (little-endian; a
// one-byte member with the byte after it, unless it ends the record).
uint16_t wordAt(const Configuration& c, const NamedField& f)
{
    switch (f.bank) {
    case Bank::Vcnf: return uint16_t(c.GetVcnf(f.index));
    case Bank::Vcnf2: return uint16_t(c.GetVcnf2(f.index));
    case Bank::Ecnf: return uint16_t(c.GetEcnf(f.index));
    case Bank::Gcnf: return uint16_t(c.GetGcnf(f.index));
    case Bank::Record: break;
    }
    uint8_t record[fields::kMaxRecordBytes] = {};
    f.record.read(c, record);
    return uint16_t(record[f.index] | (f.index + 1 < f.record.size ? record[f.index + 1] << 8 : 0));
}

void storeWord(Configuration& c, const NamedField& f, uint16_t w)
{
    switch (f.bank) {
    case Bank::Vcnf: c.SetVcnf(f.index, int16_t(w)); return;
    case Bank::Vcnf2: c.SetVcnf2(f.index, int16_t(w)); return;
    case Bank::Ecnf: c.SetEcnf(f.index, int16_t(w)); return;
    case Bank::Gcnf: c.SetGcnf(f.index, int16_t(w)); return;
    case Bank::Record: break;
    }
    uint8_t record[fields::kMaxRecordBytes] = {};
    f.record.read(c, record);
    record[f.index] = uint8_t(w);
    if (f.index + 1 < f.record.size)
        record[f.index + 1] = uint8_t(w >> 8);
    f.record.write(c, record);
}

std::string hex(uint16_t w)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", unsigned(w));
    return text;
}

struct Case {
    const char* name;
    const NamedField& field;
    uint16_t before;
    double shown;
    uint16_t after;
    bool clamped = false; // the value lies outside the field's range
};

// Valve timing: the first channel of each tab, whose record holds its pair's settings.
const NamedField kVvtPwm0 = fields::vvtPwm(0), kVvtRpmMin0 = fields::vvtRpmMin(0), kVvtRpmMax2 = fields::vvtRpmMax(2),
                 kVvtPidP0 = fields::vvtPidP(0), kVvtPidI2 = fields::vvtPidI(2), kVvtPidD0 = fields::vvtPidD(0),
                 kVvtCorrectionLimit2 = fields::vvtCorrectionLimit(2), kVvtReserved2 = fields::vvtReserved2(0),
                 kVvtReserved4 = fields::vvtReserved4(2);

const Case cases[] = {
    // equipment, fans and dash-panel lights
    {"AirTemperatureSensor", fields::AirTemperatureSensor, 0xA5A5, 125, 0x007D},
    {"CoolantTemperatureSensor", fields::CoolantTemperatureSensor, 0xA5A5, 127, 0x007F},
    {"LambdaProbeType 1", fields::LambdaProbeType[0], 0xA5A5, 19, 0x0013},
    {"LambdaProbeType 2", fields::LambdaProbeType[1], 0xA5A5, 3, 0x0003},
    {"FanOnTemperature 1", fields::FanOnTemperature[0], 0xA5A5, 20, 0xA594},
    {"FanHysteresis 2", fields::FanHysteresis[1], 0xA5A5, 5, 0xA165},
    {"TachometerOutput", fields::TachometerOutput, 0xA5A5, 17, 0xA511},
    {"TachometerPulses", fields::TachometerPulses, 0xA5A5, 4, 0x04A5},
    {"LightBar", fields::LightBar, 0xA5A5, 0, 0x0000},
    {"LightBarFirst", fields::LightBarFirst, 0xA5A5, 3500, 0xA523},
    {"LightBarLast", fields::LightBarLast, 0xA5A5, 7000, 0x46A5},
    {"ShiftLight", fields::ShiftLight, 0xA5A5, 0, 0x0000},
    {"ShiftLightNewForm", fields::ShiftLightNewForm, 0xA5A5, 0, 0x25A5},
    {"ShiftLightRpm", fields::ShiftLightRpm, 0xA5A5, 6400, 0xA540},
    {"ShiftLightRpmOld", fields::ShiftLightRpmOld, 0xA5A5, 5000, 0x9388},
    {"ShiftLightBarFull", fields::ShiftLightBarFull, 0xA5A5, 0, 0x85A5},
    {"ShiftLightSteady", fields::ShiftLightSteady, 0xA5A5, 1, 0xE5A5},
    // firing order, presets and burnout words
    {"FiringOrderWords 3", fields::FiringOrderWords[2], 0xA5A5, 0, 0x0000},
    {"IgnitionPresetWords 1", fields::IgnitionPresetWords[0], 0xA5A5, 10240, 0x2800},
    {"IgnitionPresetBytes 4", fields::IgnitionPresetBytes[3], 0xA5A5, 15, 0x0FA5},
    {"IgnitionPresetBytes 7", fields::IgnitionPresetBytes[6], 0xA5A5, 100, 0xA564},
    {"BurnoutWords 4", fields::BurnoutWords[3], 0xA5A5, -1, 0xFFFF},
    {"BurnoutLaunchWords 1", fields::BurnoutLaunchWords[0], 0xA5A5, 300, 0x012C},
    // gearbox controller
    {"GbxWkReleaseRpm", fields::GbxWkReleaseRpm, 0xA5A5, 900, 0x0384},
    {"GbxWkPwmReleased", fields::GbxWkPwmReleased, 0xA5A5, 12.5, 0x007D},
    {"GbxChannelPwmMax PRS", fields::GbxChannelPwmMax[1], 0xA5A5, 80, 0x0320},
    {"GbxChannelPwmMin EE", fields::GbxChannelPwmMin[6], 0xA5A5, 5.5, 0x0037},
    {"GbxChannelRampOn ED", fields::GbxChannelRampOn[5], 0xA5A5, 200, 0x00C8},
    {"GbxChannelRampOff WK", fields::GbxChannelRampOff[0], 0xA5A5, 40, 0x0028},
    // throttle-module loops
    {"EtcPidP", fields::EtcPidP, 0xA5A5, 4000, 0x0FA0},
    {"EtcIdlePidD", fields::EtcIdlePidD, 0xA5A5, 0, 0x0000},
    {"EtcRestWord62", fields::EtcRestWord62, 0xA5A5, 1000, 0x03E8},
    // valve timing
    {"vvtPwm", kVvtPwm0, 0xA5A5, 50, 0x65A5},
    {"vvtRpmMin", kVvtRpmMin0, 0xA5A5, 1900, 0xA513},
    {"vvtRpmMax", kVvtRpmMax2, 0xA5A5, 7000, 0xA546},
    {"vvtPidP", kVvtPidP0, 0xA5A5, 77, 0xA54D},
    {"vvtPidI", kVvtPidI2, 0xA5A5, 12, 0xA50C},
    {"vvtPidD", kVvtPidD0, 0xA5A5, 3, 0xA503},
    {"vvtCorrectionLimit", kVvtCorrectionLimit2, 0xA5A5, 25, 0xA519},
    {"vvtReserved2", kVvtReserved2, 0xA5A5, 0, 0xA500},
    {"vvtReserved4", kVvtReserved4, 0xA5A5, 0, 0xA500},
    // sensors
    {"MapSensorRange", fields::MapSensorRange, 0xA5A5, 2500, 0x09C4},
    {"TpsEndStops", fields::TpsEndStops, 0xA5A5, -1, 0xFFFF},
    {"TpsReleased", fields::TpsReleased, 0xA5A5, 480, 0xA519},
    {"TpsFull", fields::TpsFull, 0xA5A5, 4500, 0xE0A5},
    // map editing modes
    {"MapModeAdvance", fields::MapModeAdvance, 0xA5A5, 3, 0xA7A5},
    {"MapModeAfr", fields::MapModeAfr, 0xA5A5, 1, 0xADA5},
    {"MapModeFuel", fields::MapModeFuel, 0xA5A5, 3, 0xE5A5},
    // engine set-up
    {"EngineDisplacement", fields::EngineDisplacement, 0xA5A5, 1600, 0x0640},
    {"EngineCylinders", fields::EngineCylinders, 0xA5A5, 6, 0x0006},
    {"FiringOrder 1", fields::FiringOrder[0], 0xA5A5, 3, 0xA5A3},
    {"FiringOrder 2", fields::FiringOrder[1], 0xA5A5, 4, 0xA545},
    {"FiringOrder 3", fields::FiringOrder[2], 0xA5A5, 2, 0xA2A5},
    {"FiringOrder 4", fields::FiringOrder[3], 0xA5A5, 1, 0x15A5},
    {"FiringOrder 5", fields::FiringOrder[4], 0xA5A5, 8, 0xA5A8},
    {"FiringOrder 6", fields::FiringOrder[5], 0xA5A5, 6, 0xA565},
    {"FiringOrder 7", fields::FiringOrder[6], 0xA5A5, 7, 0xA7A5},
    {"FiringOrder 8", fields::FiringOrder[7], 0xA5A5, 5, 0x55A5},
    {"MapRpmRange", fields::MapRpmRange, 0xA5A5, 4, 0x0004},
    {"MapLoadType 1", fields::MapLoadType[0], 0xA5A5, 9, 0xA5A9},
    {"MapLoadType 6", fields::MapLoadType[5], 0xA5A5, 2, 0xA525},
    {"MapLoadType 12", fields::MapLoadType[11], 0xA5A5, 7, 0x75A5},
    {"DeviceModel", fields::DeviceModel, 0xA5A5, 62, 0x003E},
    {"TwinCrankAngle", fields::TwinCrankAngle, 0xA5A5, 2, 0xA5A2},
    // crank and cam trigger
    {"TriggerTeeth", fields::TriggerTeeth, 0xA5A5, 60, 0xA5BC},
    {"TriggerPhase", fields::TriggerPhase, 0xA5A5, 31, 0xAFA5},
    {"TriggerMissingTeeth", fields::TriggerMissingTeeth, 0xA5A5, 1, 0x95A5},
    {"TriggerWheelEdge", fields::TriggerWheelEdge, 0xA5A5, 1, 0xE5A5},
    {"TriggerCamHalf", fields::TriggerCamHalf, 0xA5A5, 0, 0x25A5},
    {"TriggerDistributorEdge", fields::TriggerDistributorEdge, 0x5A5A, 1, 0xDA5A},
    {"TriggerTdcTooth", fields::TriggerTdcTooth, 0xA5A5, -12, 0xA5F4},
    {"TriggerTdcTooth above its range", fields::TriggerTdcTooth, 0xA5A5, 40, 0xA51E, true},
    {"TriggerTdcToothWhole", fields::TriggerTdcToothWhole, 0xA5A5, -5, 0xFFFB},
    {"TriggerValidation", fields::TriggerValidation, 0xA5A5, 3, 0xA3A5},
    {"TriggerValidationRest", fields::TriggerValidationRest, 0xA5A5, 0, 0x05A5},
    // advanced ignition
    {"AdvanceReturnRate", fields::AdvanceReturnRate, 0x00A5, 2.5, 0x0019},
    {"CylinderAdvanceOffset 1", fields::CylinderAdvanceOffset[0], 0xA5A5, -1.2, 0xA5F4},
    {"CylinderAdvanceOffset 8", fields::CylinderAdvanceOffset[7], 0xA5A5, 3, 0xA51E},
    {"CylinderAdvanceOffset above its range", fields::CylinderAdvanceOffset[7], 0xA5A5, 9, 0xA532, true},
    // ignition timing
    {"IgnitionOffsetAngle", fields::IgnitionOffsetAngle, 0xA5A5, -7.5, 0xFFB5},
    {"CoilDwellTime", fields::CoilDwellTime, 0xA5A5, 2.5, 0x09C4},
    {"CoilDwellTime below its range", fields::CoilDwellTime, 0xA5A5, 0.5, 0x03E8, true},
    // ignition outputs
    {"IgnitionCoils", fields::IgnitionCoils, 0xA5A5, 4, 0x0004},
    {"IgnitionCoilsLow", fields::IgnitionCoilsLow, 0xA5A5, 0, 0xA500},
    {"IgnitionOutputs", fields::IgnitionOutputs, 0xA5A5, 9, 0xA509},
    {"IgnitionCoilDriver", fields::IgnitionCoilDriver, 0xA5A5, 3, 0xA3A5},
    // injector rails
    {"Rail1InjectorFlow", fields::Rail1InjectorFlow, 0xA5A5, 440, 0x01B8},
    {"Rail1FuelDensity", fields::Rail1FuelDensity, 0xA5A5, 789, 0x0315},
    {"Rail1Injectors", fields::Rail1Injectors, 0xA5A5, 4, 0xA5A4},
    {"Rail2Injectors", fields::Rail2Injectors, 0xA5A5, 2, 0xA525},
    {"Rail2InjectorFlow", fields::Rail2InjectorFlow, 0xA5A5, 1000, 0x03E8},
    {"Rail2FuelDensity", fields::Rail2FuelDensity, 0xA5A5, 792, 0x0318},
    {"Rail1Outputs", fields::Rail1Outputs, 0xA5A5, 17, 0xA511},
    {"Rail2Outputs", fields::Rail2Outputs, 0xA5A5, 33, 0x21A5},
    // cranking and idle injection
    {"CrankingRpmLimit", fields::CrankingRpmLimit, 0xA5A5, 400, 0x0190},
    {"IdleInjectionTime", fields::IdleInjectionTime, 0xA5A5, 2.5, 0x09C4},
    {"IdleRpmLow", fields::IdleRpmLow, 0xA5A5, 850, 0x0352},
    {"IdleRpmHigh", fields::IdleRpmHigh, 0xA5A5, 1200, 0x04B0},
    {"IdleMapLimitHigh", fields::IdleMapLimitHigh, 0xA5A5, -0.3, 0xA546},
    {"IdleTpsLimitHigh", fields::IdleTpsLimitHigh, 0xA5A5, 25, 0x19A5},
    // fuel cut-off
    {"CutoffRpmLow", fields::CutoffRpmLow, 0xA5A5, 2000, 0xA514},
    {"CutoffRpmHigh", fields::CutoffRpmHigh, 0xA5A5, 5000, 0x32A5},
    {"CutoffMapLimit", fields::CutoffMapLimit, 0xA5A5, -0.7, 0xA51E},
    {"CutoffTpsLimit", fields::CutoffTpsLimit, 0xA5A5, 2, 0x02A5},
    {"CutoffInjectionReduction", fields::CutoffInjectionReduction, 0xA5A5, 30, 0xA51E},
    // accelerator pump
    {"PumpIntensity", fields::PumpIntensity, 0xA5A5, 5, 0x0032},
    {"PumpMaxAddedTime", fields::PumpMaxAddedTime, 0xA5A5, 2.5, 0xA519},
    {"PumpRateLimit", fields::PumpRateLimit, 0xA5A5, 12, 0xA50C},
    {"PumpDelta", fields::PumpDelta, 0xA5A5, 4, 0xA514},
    {"PumpDeltaReference", fields::PumpDeltaReference, 0xA5A5, 0, 0xA4A5},
    {"PumpMode", fields::PumpMode, 0xA5A5, 1, 0xA3A5},
    {"PumpNoExtraPulse", fields::PumpNoExtraPulse, 0xA5A5, 1, 0xADA5},
    {"PumpPermanence", fields::PumpPermanence, 0xA5A5, 300, 0x012C},
    // advanced injection
    {"InjectionOffset 1", fields::InjectionOffset[0], 0xA5A5, 1.5, 0x05DC},
    {"InjectionOffset 8", fields::InjectionOffset[7], 0xA5A5, -0.25, 0xFF06},
    {"InjectorTrim 1", fields::InjectorTrim[0], 0xA5A5, -4.2, 0xA5EB},
    {"InjectorTrim 8", fields::InjectorTrim[7], 0xA5A5, 10, 0xA532},
    {"InjectorTrim above its range", fields::InjectorTrim[7], 0xA5A5, 30, 0xA564, true},
    {"RailInjectionPulses 1", fields::RailInjectionPulses[0], 0xA5A5, 2, 0xA6A5},
    {"RailInjectionPulses 2", fields::RailInjectionPulses[1], 0xA5A5, 0, 0xA1A5},
    {"RailPeakTime 1", fields::RailPeakTime[0], 0xA5A5, 1.5, 0xA50F},
    {"RailPeakOffTime 2", fields::RailPeakOffTime[1], 0xA5A5, 0.3, 0x03A5},
    {"RailHoldDuty 1", fields::RailHoldDuty[0], 0xA5A5, 1234, 0x04D2},
    {"FuelCompensationSlope", fields::FuelCompensationSlope, 0xA5A5, 20, 0xA514},
    {"FuelCompensationAttenuation", fields::FuelCompensationAttenuation, 0xA5A5, 7, 0x07A5},
    {"InitialAdvanceRail1", fields::InitialAdvanceRail1, 0xA5A5, -2.5, 0xFFE7},
    {"InitialAdvanceRail2", fields::InitialAdvanceRail2, 0xA5A5, 10, 0x0064},
    {"Rail1AdvanceInjectionTime", fields::Rail1AdvanceInjectionTime, 0x8585, 0, 0x8584},
    {"InjectionMode", fields::InjectionMode, 0x8585, 2, 0x8589},
    {"Rail1AdditionalCompensation", fields::Rail1AdditionalCompensation, 0xA5A5, 0, 0xA5A4},
    {"Rail2AdditionalCompensation", fields::Rail2AdditionalCompensation, 0xA5A5, 1, 0xA5A7},
    // closed-loop learning
    {"LearningIterations", fields::LearningIterations, 0xA5A5, 50, 0xA532},
    {"LearningUpdateTime", fields::LearningUpdateTime, 0xA5A5, 120, 0xA50C},
    {"LearningAllowedCorrection", fields::LearningAllowedCorrection, 0xA5A5, 2.5, 0xA519},
    {"LearningLimit", fields::LearningLimit, 0x00A5, 25, 0x0032},
    // custom MAP sensor
    {"CustomMapVoltageLow", fields::CustomMapVoltageLow, 0xA5A5, 500, 0x01F4},
    {"CustomMapPressureLow", fields::CustomMapPressureLow, 0xA5A5, 200, 0x00C8},
    {"CustomMapVoltageHigh", fields::CustomMapVoltageHigh, 0xA5A5, 4500, 0x1194},
    {"CustomMapPressureHigh", fields::CustomMapPressureHigh, 0xA5A5, 3000, 0x0BB8},
    // input filters
    {"FilterMap", fields::FilterMap, 0xA5A5, 10, 0xA50A},
    {"FilterTps", fields::FilterTps, 0xA5A5, 50, 0xA519},
    {"FilterAir", fields::FilterAir, 0xA5A5, 500, 0xA564},
    {"FilterCoolant", fields::FilterCoolant, 0xA5A5, 250, 0xA532},
    {"FilterLambda", fields::FilterLambda, 0xA5A5, 20, 0xA50A},
    {"FilterWastegatePressure", fields::FilterWastegatePressure, 0xA5A5, 40, 0xA514},
    {"FilterExhaustPressure", fields::FilterExhaustPressure, 0xA5A5, 30, 0xA50F},
    {"FilterFuelPressure", fields::FilterFuelPressure, 0xA5A5, 60, 0xA51E},
    {"FilterOilPressure", fields::FilterOilPressure, 0xA5A5, 80, 0xA528},
    {"FilterTractionSpeed1", fields::FilterTractionSpeed1, 0xA5A5, 8, 0xA508},
    {"FilterTractionSpeed2", fields::FilterTractionSpeed2, 0xA5A5, 16, 0xA510},
    {"FilterFreeSpeed", fields::FilterFreeSpeed, 0xA5A5, 4, 0xA504},
    {"FilterAdditionalRpm", fields::FilterAdditionalRpm, 0x00A5, 32, 0x0020},
    {"FilterCam", fields::FilterCam, 0xA5A5, 255, 0xA5FF},
    // closed-loop lambda
    {"ClosedLoopPidP", fields::ClosedLoopPidP, 0xA5A5, 500, 0x01F4},
    {"ClosedLoopPidI", fields::ClosedLoopPidI, 0xA5A5, 15, 0x000F},
    {"ClosedLoopPidD", fields::ClosedLoopPidD, 0xA5A5, 150, 0x0096},
    {"ClosedLoopLimit", fields::ClosedLoopLimit, 0xA5A5, 30, 0x012C},
    {"ClosedLoopSetting", fields::ClosedLoopSetting, 0xA5A5, 1, 0x0001},
    {"ClosedLoopOn", fields::ClosedLoopOn, 0xA5A5, 1, 0x0001},
    {"LambdaProbeOfInjector 1", fields::LambdaProbeOfInjector[0], 0xA5A5, 3, 0xA5A3},
    {"LambdaProbeOfInjector 8", fields::LambdaProbeOfInjector[7], 0xA5A5, 2, 0x25A5},
    {"ClosedLoopFromMap", fields::ClosedLoopFromMap, 0xA5A5, 0.5, 0xA50F},
    {"ClosedLoopFromRpm", fields::ClosedLoopFromRpm, 0xA5A5, 2500, 0x19A5},
    {"ClosedLoopUpToMap", fields::ClosedLoopUpToMap, 0xA5A5, 1.0, 0xA514},
    {"ClosedLoopUpToRpm", fields::ClosedLoopUpToRpm, 0xA5A5, 6000, 0x3CA5},
    {"ClosedLoopMinTemperature", fields::ClosedLoopMinTemperature, 0xA5A5, -10, 0xA5F6},
    {"ClosedLoopMinTime", fields::ClosedLoopMinTime, 0xA5A5, 30, 0x1EA5},
    {"LambdaErrorTimeout", fields::LambdaErrorTimeout, 0xA5A5, 5, 0xA505},
    {"LambdaErrorLow", fields::LambdaErrorLow, 0xA5A5, 50, 0xA532},
    {"LambdaErrorHigh", fields::LambdaErrorHigh, 0xA5A5, 10, 0x0AA5},
    // fans
    {"FanOutput 1", fields::FanOutput[0], 0xA5A5, 3, 0x1DA5},
    {"FanOutput 2", fields::FanOutput[1], 0xA5A5, 30, 0xF5A5},
    // throttle module
    {"EtcTemperatureSource", fields::EtcTemperatureSource, 0xA5A5, 126, 0x007E},
    {"EtcPedalAReleased", fields::EtcPedalAReleased, 0xA5A5, 0.45, 0x01C2},
    {"EtcTpsBFull", fields::EtcTpsBFull, 0xA5A5, 4.5, 0x1194},
    {"EtcRpmReference", fields::EtcRpmReference, 0xA5A5, 0, 0x0000},
    {"EtcRpmSource", fields::EtcRpmSource, 0xA5A5, 5, 0xA585},
    {"EtcRpmCount", fields::EtcRpmCount, 0xA5A5, 12, 0xA625},
    {"EtcRpmMode", fields::EtcRpmMode, 0xA5A5, 1, 0x95A5},
    {"EtcCkpEdge", fields::EtcCkpEdge, 0xA5A5, 1, 0xE5A5},
    {"EtcAccessoryInput", fields::EtcAccessoryInput, 0xA5A5, 2, 0x0002},
    {"EtcMinPositionAccessory", fields::EtcMinPositionAccessory, 0xA5A5, 3.1, 0x001F},
    {"EtcMinPositionStartingTime", fields::EtcMinPositionStartingTime, 0xA5A5, 5, 0x0032},
    {"EtcTargetIdle", fields::EtcTargetIdle, 0xA5A5, 800, 0x0320},
    {"EtcTargetIdleTpsMax", fields::EtcTargetIdleTpsMax, 0xA5A5, 12, 0x0078},
    {"EtcTargetIdleAccessory", fields::EtcTargetIdleAccessory, 0xA5A5, 1000, 0x03E8},
    {"EtcTargetIdleTpsMaxAccessory", fields::EtcTargetIdleTpsMaxAccessory, 0xA5A5, 15, 0x0096},
    {"EtcRpmMaxInStartCondition", fields::EtcRpmMaxInStartCondition, 0xA5A5, 400, 0x0190},
    {"EtcFlagStarter", fields::EtcFlagStarter, 0xA5A5, 0, 0xA5A4},
    {"EtcFlag1", fields::EtcFlag1, 0xA5A5, 1, 0xA5A7},
    {"EtcFlagEngineTemperature", fields::EtcFlagEngineTemperature, 0xA5A5, 0, 0xA5A1},
    {"EtcFlagIdling", fields::EtcFlagIdling, 0xA5A5, 1, 0xA5AD},
    {"EtcFlagIdlingAccessory", fields::EtcFlagIdlingAccessory, 0xA5A5, 1, 0xA5B5},
    {"EtcFlagVsRpm", fields::EtcFlagVsRpm, 0xA5A5, 0, 0xA585},
    {"EtcTpsVelocity", fields::EtcTpsVelocity, 0xA5A5, 1000, 0x2710},
    // launch, clutch release and traction
    {"LaunchInput", fields::LaunchInput, 0xA5A5, 2, 0xA5A2},
    {"ClutchReleaseOutput", fields::ClutchReleaseOutput, 0xA5A5, 12, 0xA5AC},
    {"ClutchReleaseTimeOff", fields::ClutchReleaseTimeOff, 0xA5A5, 2.5, 0x1F45},
    {"ClutchReleaseTimeOn", fields::ClutchReleaseTimeOn, 0xA5A5, 0.75, 0xA04B},
    {"TractionTopGear", fields::TractionTopGear, 0xA5A5, 1, 0x65A5},
    // nitro
    {"NitroInput", fields::NitroInput, 0xA5A5, 7, 0xA5A7},
    {"NitroAdvance", fields::NitroAdvance, 0xA5A5, -10, 0xAEC5},
    {"NitroFuelCompensation", fields::NitroFuelCompensation, 0xA5A5, 12.5, 0xA519},
    {"NitroAdvanceMode", fields::NitroAdvanceMode, 0xA5A5, 2, 0xA6A5},
    // power shift
    {"PowerShiftOn", fields::PowerShiftOn, 0xA5A5, 0, 0xA5A4},
    {"PowerShiftAdvanceMode", fields::PowerShiftAdvanceMode, 0xA5A5, 1, 0xA5A3},
    {"PowerShiftFromRpm", fields::PowerShiftFromRpm, 0xA5A5, 4000, 0xA4A5},
    {"PowerShiftDuration", fields::PowerShiftDuration, 0xA5A5, 120, 0x99A5},
    {"PowerShiftIgnitionCut", fields::PowerShiftIgnitionCut, 0xA5A5, 1, 0xE5A5},
    {"PowerShiftInjectionCut", fields::PowerShiftInjectionCut, 0xA5A5, 0, 0x25A5},
    {"PowerShiftFreeRpmDrop", fields::PowerShiftFreeRpmDrop, 0xA5A5, 2000, 0x32A5},
    // protections
    {"SafetyCutType", fields::SafetyCutType, 0xA5A5, 2, 0xA5A6},
    {"SafetyMaxRpm", fields::SafetyMaxRpm, 0xA5A5, 6500, 0x9965},
    {"SafetyNoMaxRpm", fields::SafetyNoMaxRpm, 0xA5A5, 0, 0x25A5},
    {"SafetyOilRpmCut", fields::SafetyOilRpmCut, 0xA5A5, 45, 0xA5AD},
    {"SafetyOilRpmCut above its range", fields::SafetyOilRpmCut, 0xA5A5, 120, 0xA5E4, true},
    {"SafetyOilOutput", fields::SafetyOilOutput, 0xA5A5, 3, 0x1DA5},
    {"SafetyOilMinimum", fields::SafetyOilMinimum, 0xA5A5, 40, 0xA528},
    {"SafetyOilFromRpm", fields::SafetyOilFromRpm, 0xA5A5, 2500, 0x19A5},
    {"SafetyTurboRpmCut", fields::SafetyTurboRpmCut, 0x5A5A, 30, 0x5A1E},
    {"SafetyTurboOutput", fields::SafetyTurboOutput, 0x5A5A, 30, 0xF25A},
    {"SafetyTurboMaximum", fields::SafetyTurboMaximum, 0xA5A5, 1.5, 0x09C4},
    {"SafetyTurboMaximum above its range", fields::SafetyTurboMaximum, 0xA5A5, 9.5, 0x2328, true},
    {"SafetyCoolantRpmCut", fields::SafetyCoolantRpmCut, 0xA5A5, 99, 0xA5E3},
    {"SafetyCoolantOutput", fields::SafetyCoolantOutput, 0xA5A5, 0, 0x05A5},
    {"SafetyCoolantMaximum", fields::SafetyCoolantMaximum, 0xA5A5, 110, 0x006E},
    {"SafetyBatteryMaximum", fields::SafetyBatteryMaximum, 0xA5A5, 17.5, 0xA5AF},
    {"SafetyBatteryMaximumCopy", fields::SafetyBatteryMaximumCopy, 0xA5A5, 17.5, 0xAFA5},
    {"SafetyLambdaRpmCut", fields::SafetyLambdaRpmCut, 0xA5A5, 50, 0xA5B2},
    {"SafetyLambdaOutput", fields::SafetyLambdaOutput, 0xA5A5, 31, 0xFDA5},
    {"SafetyLambdaFromRpm", fields::SafetyLambdaFromRpm, 0xA5A5, 5000, 0xA532},
    {"SafetyLambdaFromMap", fields::SafetyLambdaFromMap, 0xA5A5, 0.5, 0x0FA5},
    {"SafetyLambdaFromTps", fields::SafetyLambdaFromTps, 0xA5A5, 60, 0xA53C},
    {"SafetyLambdaMaximum", fields::SafetyLambdaMaximum, 0xA5A5, 1.2, 0x78A5},
    {"SafetyEgtRpmCut", fields::SafetyEgtRpmCut, 0xA5A5, 20, 0xA594},
    {"SafetyEgtOutput", fields::SafetyEgtOutput, 0xA5A5, 2, 0x15A5},
    {"SafetyEgtMaximum", fields::SafetyEgtMaximum, 0xA5A5, 850, 0x0352},
    // boost control
    {"BoostFrequency", fields::BoostFrequency, 0xA5A5, 250, 0xA4FA},
    {"BoostFrequency above its range", fields::BoostFrequency, 0xA5A5, 500, 0xA590, true},
    {"BoostPressureOutput", fields::BoostPressureOutput, 0xA5A5, 7, 0x1DA5},
    {"BoostControlType", fields::BoostControlType, 0xA5A5, 3, 0xA503},
    {"BoostLaunchDuty", fields::BoostLaunchDuty, 0xA5A5, 64, 0x40A5},
    {"BoostRunTime", fields::BoostRunTime, 0xA5A5, 30, 0xA51E},
    {"BoostTpsMinimum", fields::BoostTpsMinimum, 0xA5A5, 15, 0x0FA5},
    {"BoostRpmMinimum", fields::BoostRpmMinimum, 0xA5A5, 3000, 0xA51E},
    {"BoostUnshown", fields::BoostUnshown, 0xA5A5, 110, 0x6EA5},
    {"BoostBurnoutLaunchDuty", fields::BoostBurnoutLaunchDuty, 0xA5A5, 50, 0xA532},
    {"BoostPidP", fields::BoostPidP, 0xA5A5, 120, 0x0078},
    {"BoostPidI", fields::BoostPidI, 0xA5A5, -3, 0xFFFD},
    {"BoostPidD", fields::BoostPidD, 0xA5A5, 1000, 0x03E8},
    {"BoostPidLimit", fields::BoostPidLimit, 0xA5A5, 25, 0x00FA},
    {"BoostBurnoutDuty", fields::BoostBurnoutDuty, 0xA5A5, 40, 0xA528},
    {"BoostWastegateInitialPressure", fields::BoostWastegateInitialPressure, 0xA5A5, 1.5, 0xA51E},
    {"BoostInitialPwm", fields::BoostInitialPwm, 0xA5A5, 18, 0xA524},
    {"BoostReliefOutput", fields::BoostReliefOutput, 0x00A5, 4, 0x0004},
    // idle-air control
    {"IacMode", fields::IacMode, 0xA5A5, 2, 0xA502},
    {"IacFullTravelSteps", fields::IacFullTravelSteps, 0xA5A5, 1200, 0x04B0},
    {"IacSpeed", fields::IacSpeed, 0xA5A5, 900, 0x0384},
    {"IacSpeed above its range", fields::IacSpeed, 0xA5A5, 2500, 0x07D0, true},
    {"IacIdleRpm", fields::IacIdleRpm, 0xA5A5, 850, 0xA555},
    {"IacIdleMaxAperture", fields::IacIdleMaxAperture, 0xA5A5, 60, 0xA53C},
    {"IacIdleMinAperture", fields::IacIdleMinAperture, 0xA5A5, 10, 0xA50A},
    {"IacAcIdleRpm", fields::IacAcIdleRpm, 0xA5A5, 1000, 0xA564},
    {"IacAcMaxAperture", fields::IacAcMaxAperture, 0xA5A5, 70, 0xA546},
    {"IacAcMinAperture", fields::IacAcMinAperture, 0xA5A5, 15, 0xA50F},
    {"IacMinApertureNotIdling", fields::IacMinApertureNotIdling, 0xA5A5, 25, 0xA519},
    {"IacPidP", fields::IacPidP, 0xA5A5, 200, 0xA5C8},
    {"IacPidI", fields::IacPidI, 0xA5A5, 50, 0xA532},
    {"IacPidD", fields::IacPidD, 0xA5A5, 120, 0xA578},
};

class NamedFields : public ConfigTest {};

TEST_F(NamedFields, AShownValueStoresItsBitsAndKeepsTheRestOfTheWord)
{
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Configuration c;
        storeWord(c, k.field, k.before);
        ASSERT_EQ(wordAt(c, k.field), k.before);
        k.field.Set(c, k.field.Clamp(k.field.Count(k.shown)));
        EXPECT_EQ(hex(wordAt(c, k.field)), hex(k.after));
        if (!k.clamped) {
            EXPECT_DOUBLE_EQ(k.field.Shown(k.field.Get(c)), k.shown) << "reads back as another value";
        }
    }
}

} // namespace
