#pragma once
// What each live word of each station means: one entry per value, with its station,
// block, word, bits, sign, scale and unit.  The windows read live values only through
// these entries, and the simulated stations write them through the same entries, so the
// two agree by construction.
//
// Words the stations fill in themselves (the status word, the lock word, the identity
// words) belong to the protocol (protocol/Protocol.h), not to this table.

#include <cstdint>
#include <span>

namespace livewords {

enum class Block : uint8_t { First, Second };  // system vars (72 words), system vars 2 (128)

// Numbered families (coil 1-8, ...) are consecutive: nth(CoilAngle1, n - 1) is coil n's.
enum class Id : uint16_t {
    // ---- engine unit, first block
    Advance,
    InjectionTime1,
    InjectionTime2,
    Rpm,
    ManifoldPressure,
    ManifoldPressureBar,
    ManifoldPressureRelative,
    AirTemperature,
    CoolantTemperature,
    InjectorDuty1,
    InjectorDuty2,
    ThrottlePosition,
    OilPressure,
    Lambda1,
    Lambda2,
    GeneralInput1, GeneralInput2, GeneralInput3, GeneralInput4,
    GeneralInput5, GeneralInput6, GeneralInput7, GeneralInput8,
    FuelPressure,
    FuelPressureBar,
    CalculatedAdvance,
    CalculatedInjectionTime,
    FuelMass,
    AirMass,
    VolumetricEfficiency,
    CalculatedAfr,
    FuelMapLoad,
    CrankingRpm,
    RailsExchanged,
    CamSynchronised,
    CoilAngle1, CoilAngle2, CoilAngle3, CoilAngle4, CoilAngle5, CoilAngle6, CoilAngle7, CoilAngle8,
    InjectorAngle1, InjectorAngle2, InjectorAngle3, InjectorAngle4,
    InjectorAngle5, InjectorAngle6, InjectorAngle7, InjectorAngle8,
    InjectorTime1, InjectorTime2, InjectorTime3, InjectorTime4,
    InjectorTime5, InjectorTime6, InjectorTime7, InjectorTime8,
    LambdaStatus1,
    LambdaStatus2,
    ExhaustPressure,
    WastegatePressure,

    // ---- engine unit, second block
    ClosedLoopHolding,
    ClosedLoopCorrection,
    MapSensorVolts,
    AirSensorVolts,
    CoolantSensorVolts,
    TpsSensorVolts,
    LambdaVolts1,
    LambdaVolts2,
    GeneralInputVolts1, GeneralInputVolts2, GeneralInputVolts3,
    GeneralInputVolts4, GeneralInputVolts5, GeneralInputVolts6,
    GeneralInputVolts8,
    FuelPressureVolts,
    OilPressureVolts,
    EcuTemperature,
    Supply2Volts,
    Supply2Current,
    Supply1Volts,
    Supply1Current,
    CoilPeak1, CoilPeak2, CoilPeak3, CoilPeak4, CoilPeak5, CoilPeak6, CoilPeak7, CoilPeak8,
    SparkDuration1, SparkDuration2, SparkDuration3, SparkDuration4,
    SparkDuration5, SparkDuration6, SparkDuration7, SparkDuration8,
    SparkVolts1, SparkVolts2, SparkVolts3, SparkVolts4, SparkVolts5, SparkVolts6, SparkVolts7, SparkVolts8,
    IdleAirCranking,
    IdleAirTemperature,
    IdleAirRegulating,
    IdleAirPosition,
    ExhaustPressureVolts,
    WastegatePressureVolts,
    SupervisionState1, SupervisionState2, SupervisionState3,
    MapRate,
    TpsRate,
    Dwell,
    Gear,
    CrankSyncErrors,
    CrankNoise,
    PresetInitialAdvance,
    PresetMiddleAdvance,
    PresetFinalAdvance,
    PresetCutOff,
    ExhaustTemperature1, ExhaustTemperature2, ExhaustTemperature3, ExhaustTemperature4,
    ExhaustTemperature5, ExhaustTemperature6, ExhaustTemperature7, ExhaustTemperature8,
    CylinderRpm1, CylinderRpm2, CylinderRpm3, CylinderRpm4,
    AccelerationX,
    AccelerationY,
    AccelerationZ,
    MapVoltsLowFirstTurn,
    MapVoltsHighFirstTurn,
    MapVoltsLowSecondTurn,
    MapVoltsHighSecondTurn,
    // Valve timing: for each actuator its cam angle word, then its PWM word.
    CamAngleIntake1, CamDutyIntake1, CamAngleIntake2, CamDutyIntake2,
    CamAngleExhaust1, CamDutyExhaust1, CamAngleExhaust2, CamDutyExhaust2,
    CamInputAnalysed,
    CamState,
    CamLobes,
    CamLobeAngle1, CamLobeAngle2, CamLobeAngle3, CamLobeAngle4, CamLobeAngle5,
    CamLobeWidth1, CamLobeWidth2, CamLobeWidth3, CamLobeWidth4, CamLobeWidth5,

    // ---- throttle module, first block
    EtcRpm,
    EtcCoolantTemperature,
    EtcRestPosition,
    EtcRestFromStartTime,
    EtcRestFromTemperature,
    EtcRestWithAirConditioning,
    EtcAirConditioning,
    EtcPedalPosition,
    EtcThrottlePosition,
    EtcCorrection,
    EtcMotorForce,
    EtcRestFromIdleControl,
    EtcStartTime,
    EtcState,
    EtcError,
    EtcCalibrationProgress,
    EtcRestFromRpm,
    // ---- throttle module, second block
    EtcCoolantSensorVolts,
    EtcTpsVolts1,
    EtcTpsVolts2,
    EtcPedalVolts1,
    EtcPedalVolts2,
    EtcTemperature,
    EtcMotorSupplyVolts,
    EtcMotorCurrent,

    // ---- gearbox controller, first block
    GbxSelector,
    GbxSelectorPosition,
    GbxGear,
    GbxOutputs,
    GbxInputRpm,
    GbxOutputRpm,
    GbxSpeedRatio,
    GbxRatioRpm,
    // The solenoid outputs in the controller's order: POS, PRS, WK, EC, EE, FB, ED, FA.
    GbxOutputPwm1, GbxOutputPwm2, GbxOutputPwm3, GbxOutputPwm4,
    GbxOutputPwm5, GbxOutputPwm6, GbxOutputPwm7, GbxOutputPwm8,
    GbxGa6Volts,
    GbxNa7Volts,
    GbxTemperature,
    GbxBrake,
    GbxVehicleSpeed,
    GbxTps,
    GbxTorque,
    GbxShiftState,
    // ---- gearbox controller, second block
    GbxNb2Volts,
    GbxNb3Volts,
    GbxNc3Volts,
    GbxGa3Volts,
    GbxGa4Volts,
    GbxNb4Volts,
    GbxOwnTemperature,
    GbxSupplyVolts,
    GbxSupplyCurrent,

    Count
};

constexpr int kEntries = int(Id::Count);
// A firmware version later than every real one: the scale a reader gets when it does not
// say which firmware reports the word.
constexpr int kNewestFirmware = 0x7FFF;

constexpr Id nth(Id first, int offset) { return Id(int(first) + offset); }

struct Word {
    Id id = Id::Count;
    int station = 0;     // 0 engine unit, 2 throttle module, 3 gearbox controller
    Block block = Block::First;
    int index = 0;       // the word in its block
    int shift = 0;       // the field: `bits` bits from bit `shift`
    int bits = 16;
    bool isSigned = true;
    double scale = 1;    // value = field x scale + offset
    double offset = 0;
    // Firmware before `since` reports the field in steps of `olderScale`; 0: no such firmware.
    int since = 0;
    double olderScale = 0;
    // A field holding this reports no reading: it reads as 0.  -1: none.
    int noReading = -1;
    // Another reading of that entry's field (another unit or scale); the stations write
    // the entry itself.  Id::Count: none.
    Id sameAs = Id::Count;
    const char* unit = "";
    const char* name = "";

    constexpr uint16_t mask() const { return uint16_t(((1u << bits) - 1u) << shift); }
    constexpr double scaleAt(int firmware) const { return since != 0 && firmware < since ? olderScale : scale; }
    // The field of `word`, sign-extended when the field is signed.
    constexpr int raw(uint16_t word) const
    {
        int r = int((word & mask()) >> shift);
        if (r == noReading)
            return 0;
        if (isSigned && (r & (1 << (bits - 1))))
            r -= 1 << bits;
        return r;
    }
    constexpr double value(uint16_t word, int firmware = kNewestFirmware) const
    {
        return raw(word) * scaleAt(firmware) + offset;
    }
    // `word` with this field set to `value` (rounded, limited to what the field holds).
    uint16_t encode(double value, uint16_t word, int firmware = kNewestFirmware) const;
};

// Every entry, in the order of Id.
std::span<const Word> table();
const Word& entry(Id id);
// The entry (not another reading) that lays out this field, or null.
const Word* find(int station, Block block, int index, int shift = 0);

// The value of an entry from a station's two blocks as it reports them, and its writing.
double read(Id id, const uint16_t* first, const uint16_t* second, int firmware = kNewestFirmware);
void write(Id id, double value, uint16_t* first, uint16_t* second, int firmware = kNewestFirmware);

// Where a reader takes live words from: each station's blocks as last polled.
class Source {
public:
    virtual ~Source() = default;
    // 0 for a word outside its block or a station that is not there.
    virtual uint16_t BlockWord(int station, Block block, int index) = 0;

    // The whole word that holds the entry's field.
    uint16_t liveWord(Id id);
    int liveRaw(Id id);
    double liveValue(Id id, int firmware = kNewestFirmware);
};

} // namespace livewords
