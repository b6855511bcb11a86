/*
 * Turns one reading of the engine unit's live words into a run of 16-byte records. Two channel
 * groups go out with every sample, the slower ones only when due, and the base record comes last
 * to close the sample. All records of a sample carry the same count, and Packet scales nothing
 * itself: callers pass values already in the record's units. The writer keeps the clock second,
 * the count and the started flag between calls to decide on marks and slow groups.
 */
#include "sim/DatalogWriter.h"

#include <algorithm>
#include <cmath>

#include "livewords/LiveWords.h"

namespace sim {

namespace {

// One record being filled: its packet type in bytes 2-3, its payload from byte 4.
struct Packet {
    // Starts zeroed, so bytes that no channel sets go out as 0.
    DatalogRecord r{};
    Packet(uint32_t count, int16_t type)
    {
        // Only the low 16 bits are stored, so the number wraps to 0 after 65535.
        putLe16(r.data(), uint16_t(count));
        putLe16(r.data() + 2, uint16_t(type));
    }
    // Rounds first, then holds at the field's limits, so a value out of range saturates instead of
    // wrapping: 300 in a u8 becomes 255, -5 becomes 0.
    static long clampTo(double v, long lo, long hi) { return std::clamp(std::lround(v), lo, hi); }
    void u16(int at, double v) { putLe16(r.data() + at, uint16_t(clampTo(v, 0, 0xFFFF))); }
    void s16(int at, double v) { putLe16(r.data() + at, uint16_t(int16_t(clampTo(v, -0x8000, 0x7FFF)))); }
    void u8(int at, double v) { r[size_t(at)] = uint8_t(clampTo(v, 0, 0xFF)); }
    void s8(int at, double v) { r[size_t(at)] = uint8_t(int8_t(clampTo(v, -0x80, 0x7F))); }
};

} // namespace

// The count runs on, so record numbers do not start again with a new recording.
void DatalogWriter::restart() { started_ = false; }

DatalogSample DatalogWriter::sample(const uint16_t* first, const uint16_t* second, int firmware, uint32_t seconds,
                                    std::vector<DatalogRecord>& out)
{
    using livewords::Id;
    using livewords::nth;
    // The value of a live word of the engine unit, as its readers take it.
    auto v = [&](Id id) { return livewords::read(id, first, second, firmware); };
    // Both flags must be worked out before the state below is updated. A clock that steps back
    // also makes a mark, since any change of second does.
    const bool mark = !started_ || seconds != lastSecond_;
    // The slower groups go with every fifth sample, and with the first.
    const bool all = !started_ || count_ % 5 == 0;
    started_ = true;
    lastSecond_ = seconds;
    // The slow groups were chosen on the count before this step, so they appear in records
    // numbered 1, 6, 11. After a restart the first sample has them too, whatever its count.
    ++count_;

    DatalogSample taken;
    taken.type = mark ? kSampleSecondMark : kSampleOrdinary;
    taken.timeStamp = seconds;
    taken.rpm = v(Id::Rpm);
    taken.throttle = v(Id::ThrottlePosition);

    Packet engine(count_, 6);
    engine.u16(4, taken.rpm);
    engine.u16(6, v(Id::ManifoldPressure));
    engine.s16(8, v(Id::Advance) * 10);
    engine.u16(10, v(Id::InjectionTime1) * 1000);
    engine.u16(12, v(Id::InjectionTime2) * 1000);
    // Whole percents, cut and not rounded: 57.9 gives 57. The small offset keeps a 57 that was
    // computed as 56.9999999 from dropping to 56.
    engine.u8(14, std::floor(taken.throttle + 1e-6));
    engine.s8(15, v(Id::AirTemperature));
    out.push_back(engine.r);

    Packet mixture(count_, 7);
    mixture.s16(4, v(Id::FuelMass) * 1000);
    mixture.s16(6, v(Id::AirMass) * 1000);
    // The net scale is tenths, so 14.7 is stored as 147.
    mixture.u8(8, v(Id::CalculatedAfr) / 14.7 * 147);
    mixture.s8(9, v(Id::CoolantTemperature));
    mixture.u8(10, v(Id::Lambda1) * 100);
    mixture.u8(11, v(Id::Lambda2) * 100);
    mixture.u8(12, v(Id::InjectorDuty1));
    mixture.u8(13, v(Id::InjectorDuty2));
    out.push_back(mixture.r);

    if (all) {
        Packet inputs(count_, 8);
        for (int n = 1; n <= 6; ++n)  // input 5 is the fuel pressure, in bar
            inputs.s8(7 + n, n == 5 ? v(Id::FuelPressure) : v(nth(Id::GeneralInput1, n - 1)));
        out.push_back(inputs.r);

        Packet motion(count_, 9);
        motion.s16(4, v(Id::AccelerationX) * 1000);
        motion.s16(6, v(Id::AccelerationY) * 1000);
        motion.s16(8, v(Id::AccelerationZ) * 1000);
        out.push_back(motion.r);

        Packet supply(count_, 10);
        // Only the pressure above 1000 counts, in tenths: 1500 gives 50, and anything below 1000
        // gives 0.
        supply.s8(4, std::max(0.0, v(Id::ManifoldPressure) - 1000) * 0.1);
        supply.s8(5, v(Id::Gear));
        supply.u8(6, v(Id::OilPressure));
        supply.s8(7, v(Id::CrankSyncErrors));
        supply.s8(8, v(Id::CrankNoise));
        supply.u8(10, v(Id::Supply2Volts) * 10);
        supply.u8(11, v(Id::Supply1Volts) * 10);
        supply.u8(12, v(Id::Supply2Current) * 10);
        supply.u8(13, v(Id::Supply1Current) * 10);
        out.push_back(supply.r);

        Packet wheels(count_, 11);
        wheels.u16(12, taken.rpm);
        out.push_back(wheels.r);

        Packet status(count_, 12);
        status.u8(7, v(Id::Dwell) * 10);
        status.s8(8, v(Id::ClosedLoopCorrection));
        status.u16(10, v(Id::WastegatePressure) * 10);
        status.u16(12, v(Id::ExhaustPressure) * 10);
        out.push_back(status.r);

        Packet exhaust(count_, 13);
        for (int b = 0; b < 6; ++b)
            exhaust.u8(4 + b, v(nth(Id::ExhaustTemperature1, b)) / 5);
        out.push_back(exhaust.r);

        // The record's angles go in steps of 0.3 degrees, whatever the unit's live words use.
        Packet cams(count_, 14);
        // The factor 2 takes every second Id counted from the first cam's. An angle of 30 is
        // stored as 100, a duty of 40 also as 100.
        for (int k = 0; k < 4; ++k) {
            cams.u8(4 + k, v(nth(Id::CamAngleIntake1, 2 * k)) / 0.3);
            cams.u8(8 + k, v(nth(Id::CamAngleIntake1, 2 * k)) / 0.3);
            cams.u8(12 + k, v(nth(Id::CamDutyIntake1, 2 * k)) / 0.4);
        }
        out.push_back(cams.r);
    }

    Packet base(count_, 0);
    base.s16(4, taken.type);
    // The time stamp takes all of bytes 8-11, written directly because the Packet helpers stop at
    // 16 bits.
    putLe32(base.r.data() + 8, seconds);
    out.push_back(base.r);
    return taken;
}

} // namespace sim
