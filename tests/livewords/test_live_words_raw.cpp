// Raw live words as the stations report them, read through the table with no simulator:
// each row puts one literal word at its station, block and index, with every bit outside
// its field set, and expects the value the windows show.  Signed fields hold a negative
// reading, unsigned ones a reading with their top bit set.

#include <gtest/gtest.h>

#include <set>

#include "protocol/Protocol.h"
#include "livewords/LiveWords.h"

namespace {

using livewords::Block;
using livewords::Id;

// One reading and what it must come out as. Rows are filled by position, so the order of the
// members is part of the format: a new member belongs after firmware and needs a default, or the
// rows below would shift or stop compiling.
struct Row {
    // Not unique among the rows. CamAngleIntake1 has four of them, for its no-reading value, for
    // each side of a firmware change and for its top bit. Different ids may also name the same
    // word: ManifoldPressure, ManifoldPressureBar and ManifoldPressureRelative all sit at index 9
    // of the engine's first block and differ only in scale and offset.
    Id id;
    // Used directly as the first subscript of the arrays in Blocks, so it has to be 0 to 3.
    int station;
    // An index means nothing without its block: 22 in the engine's first block is GeneralInput5,
    // while 22 in its second block is GeneralInputVolts5.
    Block block;
    // Counts 16-bit words from the start of the block, not bytes. Nothing checks it at run time,
    // so it must stay below kSystemVarsWords for the first block and kSystemVars2Words for the
    // second.
    int index;
    // The whole word, not just the field. Where a field is narrower than the word, the
    // neighbouring bits are ones, so a wrong shift or width changes the result. ClosedLoopHolding
    // shows it: 0xFBFF has 0xFB in its high byte, the field is the upper seven bits of that, and
    // 0xFB >> 1 is 125. Taking all eight bits would give 251.
    uint16_t word;
    // In the unit the windows show, after sign, scale and offset. Advance has 0xFB2E, which is
    // -1234 as a signed word and -123.4 in tenths. InjectionTime1 has 0x84D9, which is 34009
    // unsigned and 34.009 in thousandths; read as signed it would be negative.
    // ManifoldPressureRelative also has an offset: 1250 becomes 1.250, less 1 is 0.25.
    double value;
    // Decides the step size for entries whose scale depends on the version. A row that leaves it
    // out is read with the newest steps, so only rows about older firmware, or about the version
    // where a step changes, need to give it.
    int firmware = livewords::kNewestFirmware;
};

// The expected values are written out by hand and not worked out from the table's own scale, since
// a wrong scale would then agree with itself. Version changes are tested in pairs, one row on the
// last version before and one on the first after: the same 300 in FuelPressureBar is 30.0 at 0x838
// and 3.0 at 0x839, and the same 0x0640 in CamAngleIntake1, a count of 100 above four unused low
// bits, steps by 0.2 at 0x883 and by 0.3 at 0x884.
const Row rows[] = {
    // Worked examples: lambda 1.000; two exhaust temperatures in one word, low byte
    // first, 5 °C a count; a cam angle of all ones is no reading.
    {Id::Lambda1, kStationEngine, Block::First, 16, 1000, 1.0},
    {Id::ExhaustTemperature1, kStationEngine, Block::Second, 87, 0x1234, 0x34 * 5},
    {Id::ExhaustTemperature2, kStationEngine, Block::Second, 87, 0x1234, 0x12 * 5},
    {Id::CamAngleIntake1, kStationEngine, Block::Second, 102, 0x0FF0, 0},
    {Id::CamAngleExhaust2, kStationEngine, Block::Second, 108, 0xFFFF, 0},
    // Older firmware reports in coarser steps.
    {Id::CamAngleIntake1, kStationEngine, Block::Second, 102, 0x0640, 100 * 0.2, 0x883},
    {Id::CamAngleIntake1, kStationEngine, Block::Second, 102, 0x0640, 100 * 0.3, 0x884},
    {Id::FuelPressureBar, kStationEngine, Block::First, 22, 300, 30.0, 0x838},
    {Id::FuelPressureBar, kStationEngine, Block::First, 22, 300, 3.0, 0x839},
    {Id::ManifoldPressureRelative, kStationEngine, Block::First, 9, 1250, 0.25},
    // One row per entry.
    {Id::Advance, kStationEngine, Block::First, 0, 0xFB2E, -123.4},
    {Id::InjectionTime1, kStationEngine, Block::First, 1, 0x84D9, 34.009},
    {Id::InjectionTime2, kStationEngine, Block::First, 7, 0x84E0, 34.016},
    {Id::Rpm, kStationEngine, Block::First, 8, 0xFB19, -1255.0},
    {Id::ManifoldPressure, kStationEngine, Block::First, 9, 0xFB12, -1262.0},
    {Id::ManifoldPressureBar, kStationEngine, Block::First, 9, 0xFB0B, -1.269},
    {Id::ManifoldPressureRelative, kStationEngine, Block::First, 9, 0xFB04, -2.276},
    {Id::AirTemperature, kStationEngine, Block::First, 10, 0xFAFD, -1283.0},
    {Id::CoolantTemperature, kStationEngine, Block::First, 11, 0xFAF6, -1290.0},
    {Id::InjectorDuty1, kStationEngine, Block::First, 12, 0x8511, 3406.5},
    {Id::InjectorDuty2, kStationEngine, Block::First, 13, 0x8518, 3407.2},
    {Id::ThrottlePosition, kStationEngine, Block::First, 14, 0xFAE1, -131.1},
    {Id::OilPressure, kStationEngine, Block::First, 15, 0xFADA, -131.8},
    {Id::Lambda1, kStationEngine, Block::First, 16, 0xFAD3, -1.325},
    {Id::Lambda2, kStationEngine, Block::First, 17, 0xFACC, -1.332},
    {Id::GeneralInput1, kStationEngine, Block::First, 18, 0xFAC5, -133.9},
    {Id::GeneralInput2, kStationEngine, Block::First, 19, 0xFABE, -134.6},
    {Id::GeneralInput3, kStationEngine, Block::First, 20, 0xFAB7, -135.3},
    {Id::GeneralInput4, kStationEngine, Block::First, 21, 0xFAB0, -136.0},
    {Id::GeneralInput5, kStationEngine, Block::First, 22, 0xFAA9, -136.7},
    {Id::GeneralInput6, kStationEngine, Block::First, 23, 0xFAA2, -137.4},
    {Id::GeneralInput7, kStationEngine, Block::First, 24, 0xFA9B, -138.1},
    {Id::GeneralInput8, kStationEngine, Block::First, 25, 0xFA94, -138.8},
    {Id::FuelPressure, kStationEngine, Block::First, 22, 0xFA8D, -139.5},
    {Id::FuelPressureBar, kStationEngine, Block::First, 22, 0xFA86, -14.02},
    {Id::CalculatedAdvance, kStationEngine, Block::First, 28, 0xFA7F, -140.9},
    {Id::CalculatedInjectionTime, kStationEngine, Block::First, 29, 0xFA78, -1.416},
    {Id::FuelMass, kStationEngine, Block::First, 30, 0xFA71, -142.3},
    {Id::AirMass, kStationEngine, Block::First, 31, 0xFA6A, -143.0},
    {Id::VolumetricEfficiency, kStationEngine, Block::First, 32, 0xFA63, -143.7},
    {Id::CalculatedAfr, kStationEngine, Block::First, 33, 0xFA5C, -1.444},
    {Id::FuelMapLoad, kStationEngine, Block::First, 34, 0xFA55, -1451.0},
    {Id::CrankingRpm, kStationEngine, Block::First, 36, 0xFA4E, -1458.0},
    {Id::RailsExchanged, kStationEngine, Block::First, 38, 0xFFFF, 1.0},
    {Id::CamSynchronised, kStationEngine, Block::First, 38, 0xFFFF, 1.0},
    {Id::CoilAngle1, kStationEngine, Block::First, 40, 0x85C7, 3424.7},
    {Id::InjectorAngle1, kStationEngine, Block::First, 41, 0x85CE, 3425.4},
    {Id::InjectorTime1, kStationEngine, Block::First, 42, 0x85D5, 34.261},
    {Id::CoilAngle2, kStationEngine, Block::First, 44, 0x85DC, 3426.8},
    {Id::InjectorAngle2, kStationEngine, Block::First, 45, 0x85E3, 3427.5},
    {Id::InjectorTime2, kStationEngine, Block::First, 46, 0x85EA, 34.282},
    {Id::CoilAngle3, kStationEngine, Block::First, 48, 0x85F1, 3428.9},
    {Id::InjectorAngle3, kStationEngine, Block::First, 49, 0x85F8, 3429.6},
    {Id::InjectorTime3, kStationEngine, Block::First, 50, 0x85FF, 34.303},
    {Id::CoilAngle4, kStationEngine, Block::First, 52, 0x8606, 3431.0},
    {Id::InjectorAngle4, kStationEngine, Block::First, 53, 0x860D, 3431.7},
    {Id::InjectorTime4, kStationEngine, Block::First, 54, 0x8614, 34.324},
    {Id::CoilAngle5, kStationEngine, Block::First, 56, 0x861B, 3433.1},
    {Id::InjectorAngle5, kStationEngine, Block::First, 57, 0x8622, 3433.8},
    {Id::InjectorTime5, kStationEngine, Block::First, 58, 0x8629, 34.345},
    {Id::CoilAngle6, kStationEngine, Block::First, 60, 0x8630, 3435.2},
    {Id::InjectorAngle6, kStationEngine, Block::First, 61, 0x8637, 3435.9},
    {Id::InjectorTime6, kStationEngine, Block::First, 62, 0x863E, 34.366},
    {Id::CoilAngle7, kStationEngine, Block::First, 64, 0x8645, 3437.3},
    {Id::InjectorAngle7, kStationEngine, Block::First, 65, 0x864C, 3438.0},
    {Id::InjectorTime7, kStationEngine, Block::First, 66, 0x8653, 34.387},
    {Id::CoilAngle8, kStationEngine, Block::First, 68, 0x865A, 3439.4},
    {Id::InjectorAngle8, kStationEngine, Block::First, 69, 0x8661, 3440.1},
    {Id::InjectorTime8, kStationEngine, Block::First, 70, 0x8668, 34.408},
    {Id::LambdaStatus1, kStationEngine, Block::First, 55, 0xFFFB, 11.0},
    {Id::LambdaStatus2, kStationEngine, Block::First, 55, 0xFFDF, 13.0},
    {Id::ExhaustPressure, kStationEngine, Block::First, 63, 0xF983, -1.661},
    {Id::WastegatePressure, kStationEngine, Block::First, 67, 0xF97C, -1.668},
    {Id::ClosedLoopHolding, kStationEngine, Block::Second, 2, 0xFBFF, 125.0},
    {Id::ClosedLoopCorrection, kStationEngine, Block::Second, 3, 0xF96E, -168.2},
    {Id::MapSensorVolts, kStationEngine, Block::Second, 12, 0xF967, -1.689},
    {Id::AirSensorVolts, kStationEngine, Block::Second, 13, 0xF960, -1.696},
    {Id::CoolantSensorVolts, kStationEngine, Block::Second, 14, 0xF959, -1.703},
    {Id::TpsSensorVolts, kStationEngine, Block::Second, 15, 0xF952, -1.71},
    {Id::LambdaVolts1, kStationEngine, Block::Second, 16, 0xF94B, -1.717},
    {Id::LambdaVolts2, kStationEngine, Block::Second, 17, 0xF944, -1.724},
    {Id::GeneralInputVolts1, kStationEngine, Block::Second, 18, 0xF93D, -1.731},
    {Id::GeneralInputVolts2, kStationEngine, Block::Second, 19, 0xF936, -1.738},
    {Id::GeneralInputVolts3, kStationEngine, Block::Second, 20, 0xF92F, -1.745},
    {Id::GeneralInputVolts4, kStationEngine, Block::Second, 21, 0xF928, -1.752},
    {Id::GeneralInputVolts5, kStationEngine, Block::Second, 22, 0xF921, -1.759},
    {Id::GeneralInputVolts6, kStationEngine, Block::Second, 23, 0xF91A, -1.766},
    {Id::GeneralInputVolts8, kStationEngine, Block::Second, 55, 0xF913, -1.773},
    {Id::FuelPressureVolts, kStationEngine, Block::Second, 22, 0xF90C, -1.78},
    {Id::OilPressureVolts, kStationEngine, Block::Second, 24, 0xF905, -1.787},
    {Id::EcuTemperature, kStationEngine, Block::Second, 26, 0xF8FE, -1794.0},
    {Id::Supply2Volts, kStationEngine, Block::Second, 28, 0xF8F7, -1.801},
    {Id::Supply2Current, kStationEngine, Block::Second, 29, 0xF8F0, -1.808},
    {Id::Supply1Volts, kStationEngine, Block::Second, 30, 0xF8E9, -1.815},
    {Id::Supply1Current, kStationEngine, Block::Second, 31, 0xF8E2, -1.822},
    {Id::CoilPeak1, kStationEngine, Block::Second, 32, 0xF8DB, -1829.0},
    {Id::SparkDuration1, kStationEngine, Block::Second, 33, 0xF8D4, -1.836},
    {Id::SparkVolts1, kStationEngine, Block::Second, 34, 0x8733, 34.611},
    {Id::CoilPeak2, kStationEngine, Block::Second, 36, 0xF8C6, -1850.0},
    {Id::SparkDuration2, kStationEngine, Block::Second, 37, 0xF8BF, -1.857},
    {Id::SparkVolts2, kStationEngine, Block::Second, 38, 0x8748, 34.632},
    {Id::CoilPeak3, kStationEngine, Block::Second, 40, 0xF8B1, -1871.0},
    {Id::SparkDuration3, kStationEngine, Block::Second, 41, 0xF8AA, -1.878},
    {Id::SparkVolts3, kStationEngine, Block::Second, 42, 0x875D, 34.653},
    {Id::CoilPeak4, kStationEngine, Block::Second, 44, 0xF89C, -1892.0},
    {Id::SparkDuration4, kStationEngine, Block::Second, 45, 0xF895, -1.899},
    {Id::SparkVolts4, kStationEngine, Block::Second, 46, 0x8772, 34.674},
    {Id::CoilPeak5, kStationEngine, Block::Second, 48, 0xF887, -1913.0},
    {Id::SparkDuration5, kStationEngine, Block::Second, 49, 0xF880, -1.92},
    {Id::SparkVolts5, kStationEngine, Block::Second, 50, 0x8787, 34.695},
    {Id::CoilPeak6, kStationEngine, Block::Second, 52, 0xF872, -1934.0},
    {Id::SparkDuration6, kStationEngine, Block::Second, 53, 0xF86B, -1.941},
    {Id::SparkVolts6, kStationEngine, Block::Second, 54, 0x879C, 34.716},
    {Id::CoilPeak7, kStationEngine, Block::Second, 56, 0xF85D, -1955.0},
    {Id::SparkDuration7, kStationEngine, Block::Second, 57, 0xF856, -1.962},
    {Id::SparkVolts7, kStationEngine, Block::Second, 58, 0x87B1, 34.737},
    {Id::CoilPeak8, kStationEngine, Block::Second, 60, 0xF848, -1976.0},
    {Id::SparkDuration8, kStationEngine, Block::Second, 61, 0xF841, -1.983},
    {Id::SparkVolts8, kStationEngine, Block::Second, 62, 0x87C6, 34.758},
    {Id::IdleAirCranking, kStationEngine, Block::Second, 35, 0xF833, -1997.0},
    {Id::IdleAirTemperature, kStationEngine, Block::Second, 39, 0xF82C, -2004.0},
    {Id::IdleAirRegulating, kStationEngine, Block::Second, 43, 0xF825, -2011.0},
    {Id::IdleAirPosition, kStationEngine, Block::Second, 47, 0xF81E, -2018.0},
    {Id::ExhaustPressureVolts, kStationEngine, Block::Second, 59, 0xF817, -2.025},
    {Id::WastegatePressureVolts, kStationEngine, Block::Second, 63, 0xF810, -2.032},
    {Id::SupervisionState1, kStationEngine, Block::Second, 64, 0xFFFC, 12.0},
    {Id::SupervisionState2, kStationEngine, Block::Second, 64, 0xFFBF, 11.0},
    {Id::SupervisionState3, kStationEngine, Block::Second, 64, 0xFDFF, 13.0},
    {Id::MapRate, kStationEngine, Block::Second, 66, 0xF7F4, -206.0},
    {Id::TpsRate, kStationEngine, Block::Second, 67, 0xF7ED, -206.7},
    {Id::Dwell, kStationEngine, Block::Second, 68, 0xF7E6, -2.074},
    {Id::Gear, kStationEngine, Block::Second, 69, 0xF7DF, -2081.0},
    {Id::CrankSyncErrors, kStationEngine, Block::Second, 70, 0xFFFB, 27.0},
    {Id::CrankNoise, kStationEngine, Block::Second, 70, 0xFFBF, 29.0},
    {Id::PresetInitialAdvance, kStationEngine, Block::Second, 71, 0xF7CA, -210.2},
    {Id::PresetMiddleAdvance, kStationEngine, Block::Second, 72, 0xF7C3, -210.9},
    {Id::PresetFinalAdvance, kStationEngine, Block::Second, 73, 0xF7BC, -211.6},
    {Id::PresetCutOff, kStationEngine, Block::Second, 74, 0xF7B5, -2123.0},
    {Id::ExhaustTemperature1, kStationEngine, Block::Second, 87, 0xFFFB, 1255.0},
    {Id::ExhaustTemperature2, kStationEngine, Block::Second, 87, 0xFDFF, 1265.0},
    {Id::ExhaustTemperature3, kStationEngine, Block::Second, 88, 0xFFFC, 1260.0},
    {Id::ExhaustTemperature4, kStationEngine, Block::Second, 88, 0xFBFF, 1255.0},
    {Id::ExhaustTemperature5, kStationEngine, Block::Second, 89, 0xFFFD, 1265.0},
    {Id::ExhaustTemperature6, kStationEngine, Block::Second, 89, 0xFCFF, 1260.0},
    {Id::ExhaustTemperature7, kStationEngine, Block::Second, 90, 0xFFFB, 1255.0},
    {Id::ExhaustTemperature8, kStationEngine, Block::Second, 90, 0xFDFF, 1265.0},
    {Id::CylinderRpm1, kStationEngine, Block::Second, 91, 0xF776, -2186.0},
    {Id::CylinderRpm2, kStationEngine, Block::Second, 92, 0xF76F, -2193.0},
    {Id::CylinderRpm3, kStationEngine, Block::Second, 93, 0xF768, -2200.0},
    {Id::CylinderRpm4, kStationEngine, Block::Second, 94, 0xF761, -2207.0},
    {Id::AccelerationX, kStationEngine, Block::Second, 96, 0xF75A, -2.214},
    {Id::AccelerationY, kStationEngine, Block::Second, 97, 0xF753, -2.221},
    {Id::AccelerationZ, kStationEngine, Block::Second, 98, 0xF74C, -2.228},
    {Id::MapVoltsLowFirstTurn, kStationEngine, Block::Second, 99, 0xFFFB, 5.02},
    {Id::MapVoltsHighFirstTurn, kStationEngine, Block::Second, 99, 0xFDFF, 5.06},
    {Id::MapVoltsLowSecondTurn, kStationEngine, Block::Second, 100, 0xFFFC, 5.04},
    {Id::MapVoltsHighSecondTurn, kStationEngine, Block::Second, 100, 0xFBFF, 5.02},
    {Id::CamAngleIntake1, kStationEngine, Block::Second, 102, 0xFFDF, 75.9},
    {Id::CamDutyIntake1, kStationEngine, Block::Second, 103, 0xFCFF, 100.8},
    {Id::CamAngleIntake2, kStationEngine, Block::Second, 104, 0xFFBF, 75.3},
    {Id::CamDutyIntake2, kStationEngine, Block::Second, 105, 0xFDFF, 101.2},
    {Id::CamAngleExhaust1, kStationEngine, Block::Second, 106, 0xFFCF, 75.6},
    {Id::CamDutyExhaust1, kStationEngine, Block::Second, 107, 0xFBFF, 100.4},
    {Id::CamAngleExhaust2, kStationEngine, Block::Second, 108, 0xFFDF, 75.9},
    {Id::CamDutyExhaust2, kStationEngine, Block::Second, 109, 0xFCFF, 100.8},
    {Id::CamInputAnalysed, kStationEngine, Block::Second, 110, 0xFFFB, 11.0},
    {Id::CamState, kStationEngine, Block::Second, 110, 0xFFDF, 13.0},
    {Id::CamLobes, kStationEngine, Block::Second, 110, 0xFCFF, 12.0},
    {Id::CamLobeAngle1, kStationEngine, Block::Second, 111, 0xFFFB, 1004.0},
    {Id::CamLobeWidth1, kStationEngine, Block::Second, 113, 0xFDFF, 1012.0},
    {Id::CamLobeAngle2, kStationEngine, Block::Second, 111, 0xFCFF, 1008.0},
    {Id::CamLobeWidth2, kStationEngine, Block::Second, 114, 0xFFFB, 1004.0},
    {Id::CamLobeAngle3, kStationEngine, Block::Second, 112, 0xFFFD, 1012.0},
    {Id::CamLobeWidth3, kStationEngine, Block::Second, 114, 0xFCFF, 1008.0},
    {Id::CamLobeAngle4, kStationEngine, Block::Second, 112, 0xFBFF, 1004.0},
    {Id::CamLobeWidth4, kStationEngine, Block::Second, 115, 0xFFFD, 1012.0},
    {Id::CamLobeAngle5, kStationEngine, Block::Second, 113, 0xFFFC, 1008.0},
    {Id::CamLobeWidth5, kStationEngine, Block::Second, 115, 0xFBFF, 1004.0},
    {Id::EtcRpm, kStationThrottle, Block::First, 8, 0xF696, -2410.0},
    {Id::EtcCoolantTemperature, kStationThrottle, Block::First, 11, 0xF68F, -2417.0},
    {Id::EtcRestPosition, kStationThrottle, Block::First, 13, 0xF688, -242.4},
    {Id::EtcRestFromStartTime, kStationThrottle, Block::First, 14, 0xF681, -243.1},
    {Id::EtcRestFromTemperature, kStationThrottle, Block::First, 15, 0xF67A, -243.8},
    {Id::EtcRestWithAirConditioning, kStationThrottle, Block::First, 16, 0xF673, -244.5},
    {Id::EtcAirConditioning, kStationThrottle, Block::First, 17, 0xF66C, -245.2},
    {Id::EtcPedalPosition, kStationThrottle, Block::First, 22, 0xF665, -245.9},
    {Id::EtcThrottlePosition, kStationThrottle, Block::First, 23, 0xF65E, -246.6},
    {Id::EtcCorrection, kStationThrottle, Block::First, 24, 0xF657, -247.3},
    {Id::EtcMotorForce, kStationThrottle, Block::First, 25, 0xF650, -248.0},
    {Id::EtcRestFromIdleControl, kStationThrottle, Block::First, 27, 0xF649, -248.7},
    {Id::EtcStartTime, kStationThrottle, Block::First, 28, 0xF642, -249.4},
    {Id::EtcState, kStationThrottle, Block::First, 29, 0xF63B, -2501.0},
    {Id::EtcError, kStationThrottle, Block::First, 31, 0xF634, -2508.0},
    {Id::EtcCalibrationProgress, kStationThrottle, Block::First, 32, 0xF62D, -251.5},
    {Id::EtcRestFromRpm, kStationThrottle, Block::First, 33, 0xF626, -252.2},
    {Id::EtcCoolantSensorVolts, kStationThrottle, Block::Second, 14, 0xF61F, -2.529},
    {Id::EtcTpsVolts1, kStationThrottle, Block::Second, 16, 0xF618, -2.536},
    {Id::EtcTpsVolts2, kStationThrottle, Block::Second, 17, 0xF611, -2.543},
    {Id::EtcPedalVolts1, kStationThrottle, Block::Second, 18, 0xF60A, -2.55},
    {Id::EtcPedalVolts2, kStationThrottle, Block::Second, 19, 0xF603, -2.557},
    {Id::EtcTemperature, kStationThrottle, Block::Second, 26, 0xF5FC, -2564.0},
    {Id::EtcMotorSupplyVolts, kStationThrottle, Block::Second, 28, 0xF5F5, -2.571},
    {Id::EtcMotorCurrent, kStationThrottle, Block::Second, 29, 0xF5EE, -2.578},
    {Id::GbxSelector, kStationGearbox, Block::First, 0, 0xF5E7, -2585.0},
    {Id::GbxSelectorPosition, kStationGearbox, Block::First, 1, 0xF5E0, -2592.0},
    {Id::GbxGear, kStationGearbox, Block::First, 2, 0xF5D9, -2599.0},
    {Id::GbxOutputs, kStationGearbox, Block::First, 3, 0xF5D2, -2606.0},
    {Id::GbxInputRpm, kStationGearbox, Block::First, 4, 0xF5CB, -2613.0},
    {Id::GbxOutputRpm, kStationGearbox, Block::First, 5, 0xF5C4, -2620.0},
    {Id::GbxSpeedRatio, kStationGearbox, Block::First, 6, 0xF5BD, -2627.0},
    {Id::GbxRatioRpm, kStationGearbox, Block::First, 7, 0xF5B6, -2634.0},
    {Id::GbxOutputPwm1, kStationGearbox, Block::First, 8, 0xF5AF, -264.1},
    {Id::GbxOutputPwm2, kStationGearbox, Block::First, 9, 0xF5A8, -264.8},
    {Id::GbxOutputPwm3, kStationGearbox, Block::First, 10, 0xF5A1, -265.5},
    {Id::GbxOutputPwm4, kStationGearbox, Block::First, 11, 0xF59A, -266.2},
    {Id::GbxOutputPwm5, kStationGearbox, Block::First, 12, 0xF593, -266.9},
    {Id::GbxOutputPwm6, kStationGearbox, Block::First, 13, 0xF58C, -267.6},
    {Id::GbxOutputPwm7, kStationGearbox, Block::First, 14, 0xF585, -268.3},
    {Id::GbxOutputPwm8, kStationGearbox, Block::First, 15, 0xF57E, -269.0},
    {Id::GbxGa6Volts, kStationGearbox, Block::First, 22, 0xF577, -2.697},
    {Id::GbxNa7Volts, kStationGearbox, Block::First, 24, 0xF570, -2.704},
    {Id::GbxTemperature, kStationGearbox, Block::First, 26, 0xF569, -2711.0},
    {Id::GbxBrake, kStationGearbox, Block::First, 27, 0xF562, -2718.0},
    {Id::GbxVehicleSpeed, kStationGearbox, Block::First, 28, 0xF55B, -2725.0},
    {Id::GbxTps, kStationGearbox, Block::First, 29, 0xF554, -2732.0},
    {Id::GbxTorque, kStationGearbox, Block::First, 30, 0xF54D, -2739.0},
    {Id::GbxShiftState, kStationGearbox, Block::First, 31, 0xF546, -2746.0},
    {Id::GbxNb2Volts, kStationGearbox, Block::Second, 14, 0xF53F, -2.753},
    {Id::GbxNb3Volts, kStationGearbox, Block::Second, 15, 0xF538, -2.76},
    {Id::GbxNc3Volts, kStationGearbox, Block::Second, 16, 0xF531, -2.767},
    {Id::GbxGa3Volts, kStationGearbox, Block::Second, 20, 0xF52A, -2.774},
    {Id::GbxGa4Volts, kStationGearbox, Block::Second, 21, 0xF523, -2.781},
    {Id::GbxNb4Volts, kStationGearbox, Block::Second, 24, 0xF51C, -2.788},
    {Id::GbxOwnTemperature, kStationGearbox, Block::Second, 26, 0xF515, -2795.0},
    {Id::GbxSupplyVolts, kStationGearbox, Block::Second, 28, 0xF50E, -2.802},
    {Id::GbxSupplyCurrent, kStationGearbox, Block::Second, 29, 0xF507, -2.809},
};

// The stations' blocks, each word 0 but the one a row sets.
struct Blocks : livewords::Source {
    // Subscripted by the station number itself, with no mapping, so a station numbered 4 or more
    // would need a larger first dimension here and in second. The words are public because the
    // test writes them directly and passes a whole station's row to livewords::read.
    uint16_t first[4][kSystemVarsWords] = {};
    // Kept apart from first because the two blocks have their own lengths and the same index is
    // used in both. The zero start matters: a reader that goes to the wrong block finds 0 there
    // and not a leftover that might happen to fit.
    uint16_t second[4][kSystemVars2Words] = {};
    uint16_t BlockWord(int station, Block block, int index) override
    {
        // Supplies the words for the inherited liveValue, which is given only an id and a firmware
        // version and so has to ask for the station, block and index the table holds. Any block
        // other than First is taken as the second, and no argument is checked against the array
        // sizes.
        return block == Block::First ? first[station][index] : second[station][index];
    }
};

// Runs each row through both ways of reading, then goes over the table the other way round to see
// that no entry was left without a row. The checks are EXPECT and not ASSERT, so one bad row does
// not hide the ones after it, and the final coverage check still runs.
TEST(LiveWordRaw, EachEntryReadsItsLiteralWordAsTheWindowsShowIt)
{
    // A set, because several rows may share an id and the last loop only asks whether an id was
    // seen at all. One row is enough to count as covered, so this does not notice when an entry
    // with version-dependent steps lacks a row for one of them.
    std::set<Id> covered;
    for (const Row& r : rows) {
        // All rows run through the same two checks, so a failure's line number says nothing about
        // which row it came from; the entry's name does.
        SCOPED_TRACE(livewords::entry(r.id).name);
        // Rows of one entry share the name and the index too, as the four of CamAngleIntake1 do at
        // 102. Those are told apart by the expected value printed with the failure.
        SCOPED_TRACE(r.index);
        // Taken from the row and not from the result, so an entry whose reading is wrong is
        // reported once as wrong and not again as missing.
        covered.insert(r.id);
        // Made anew for each row, so the word of the row before is gone and a lookup at the wrong
        // place finds 0. The conditional below yields the chosen array element itself, not a copy,
        // which is why it can stand on the left of the assignment.
        Blocks b;
        (r.block == Block::First ? b.first[r.station][r.index] : b.second[r.station][r.index]) = r.word;
        // Here the test picks the station and hands over both of its blocks, so this proves the
        // entry's block, index, bits, sign, scale and offset, but would pass even if the table
        // named the wrong station. The tolerance only absorbs rounding, as 0.1 and 0.001 have no
        // exact binary form; the finest step in the rows is 0.001, so an error of a single count
        // is still far outside it.
        EXPECT_NEAR(livewords::read(r.id, b.first[r.station], b.second[r.station], r.firmware), r.value, 1e-9);
        // Now the station comes from the table, through BlockWord. If an entry named another
        // station, the word read would be 0: EtcRpm would show 0 where -2410 is expected, although
        // the check above had passed.
        EXPECT_NEAR(b.liveValue(r.id, r.firmware), r.value, 1e-9) << "read from its own station";
    }
    // Walks the live table and not a list kept here, so an entry added to the table fails this
    // test until it gets a row above. The message gives the number beside the name to help find
    // the id.
    for (const livewords::Word& w : livewords::table())
        EXPECT_TRUE(covered.count(w.id)) << "no row for " << w.name << " (" << int(w.id) << ")";
}

} // namespace
