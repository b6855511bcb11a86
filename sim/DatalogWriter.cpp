#include "sim/DatalogWriter.h"

#include <algorithm>
#include <cmath>

#include "sim/LiveWords.h"

namespace sim {

namespace {

// One record being filled: its packet type in bytes 2-3, its payload from byte 4.
struct Packet {
    DatalogRecord r{};
    Packet(uint32_t count, int16_t type)
    {
        putLe16(r.data(), uint16_t(count));
        putLe16(r.data() + 2, uint16_t(type));
    }
    static long clampTo(double v, long lo, long hi) { return std::clamp(std::lround(v), lo, hi); }
    void u16(int at, double v) { putLe16(r.data() + at, uint16_t(clampTo(v, 0, 0xFFFF))); }
    void s16(int at, double v) { putLe16(r.data() + at, uint16_t(int16_t(clampTo(v, -0x8000, 0x7FFF)))); }
    void u8(int at, double v) { r[size_t(at)] = uint8_t(clampTo(v, 0, 0xFF)); }
    void s8(int at, double v) { r[size_t(at)] = uint8_t(int8_t(clampTo(v, -0x80, 0x7F))); }
};

} // namespace

void DatalogWriter::restart() { started_ = false; }

DatalogSample DatalogWriter::sample(const uint16_t* first, const uint16_t* second, uint32_t seconds,
                                    std::vector<DatalogRecord>& out)
{
    // The shown value of a live word of the engine unit, as its readers take it.
    auto v = [&](LiveBlock b, int word, int shift = 0) {
        const LiveField* f = findLiveField(kStationEngine, b, word, shift);
        return f ? readLiveField(*f, first, second) : 0.0;
    };
    constexpr auto F = LiveBlock::First;
    constexpr auto S = LiveBlock::Second;
    const bool mark = !started_ || seconds != lastSecond_;
    // The slower groups go with every fifth sample, and with the first.
    const bool all = !started_ || count_ % 5 == 0;
    started_ = true;
    lastSecond_ = seconds;
    ++count_;

    DatalogSample taken;
    taken.type = mark ? kSampleSecondMark : kSampleOrdinary;
    taken.timeStamp = seconds;
    taken.rpm = v(F, 8);
    taken.throttle = v(F, 14);

    Packet engine(count_, 6);
    engine.u16(4, taken.rpm);
    engine.u16(6, v(F, 9));
    engine.s16(8, v(F, 0) * 10);
    engine.u16(10, v(F, 1) * 1000);
    engine.u16(12, v(F, 7) * 1000);
    engine.u8(14, std::floor(taken.throttle + 1e-6));
    engine.s8(15, v(F, 10));
    out.push_back(engine.r);

    Packet mixture(count_, 7);
    mixture.s16(4, v(F, 30) * 1000);
    mixture.s16(6, v(F, 31) * 1000);
    mixture.u8(8, v(F, 33) / 14.7 * 147);
    mixture.s8(9, v(F, 11));
    mixture.u8(10, v(F, 16) * 100);
    mixture.u8(11, v(F, 17) * 100);
    mixture.u8(12, v(F, 12));
    mixture.u8(13, v(F, 13));
    out.push_back(mixture.r);

    if (all) {
        Packet inputs(count_, 8);
        for (int n = 1; n <= 6; ++n)  // input 5 is the fuel pressure, in bar
            inputs.s8(7 + n, n == 5 ? v(F, 22) : v(F, 17 + n) * 0.1);
        out.push_back(inputs.r);

        Packet motion(count_, 9);
        motion.s16(4, v(S, 96) * 1000);
        motion.s16(6, v(S, 97) * 1000);
        motion.s16(8, v(S, 98) * 1000);
        out.push_back(motion.r);

        Packet supply(count_, 10);
        supply.s8(4, std::max(0.0, v(F, 9) - 1000) * 0.1);
        supply.s8(5, v(S, 69));
        supply.u8(6, v(F, 15));
        supply.s8(7, v(S, 70, 0));
        supply.s8(8, v(S, 70, 5));
        supply.u8(10, v(S, 28) * 10);
        supply.u8(11, v(S, 30) * 10);
        supply.u8(12, v(S, 29) * 10);
        supply.u8(13, v(S, 31) * 10);
        out.push_back(supply.r);

        Packet wheels(count_, 11);
        wheels.u16(12, taken.rpm);
        out.push_back(wheels.r);

        Packet status(count_, 12);
        status.u8(7, v(S, 68) * 10);
        status.s8(8, v(S, 3));
        status.u16(10, v(F, 67) * 10);
        status.u16(12, v(F, 63) * 10);
        out.push_back(status.r);

        Packet exhaust(count_, 13);
        for (int b = 0; b < 6; ++b)
            exhaust.u8(4 + b, v(S, kVar2ExhaustFirst + b / 2, 8 * (b % 2)) / 5);
        out.push_back(exhaust.r);

        Packet cams(count_, 14);
        for (int k = 0; k < 4; ++k) {
            const int word = 102 + 2 * k;
            cams.u8(4 + k, v(S, word, 4) / 0.3);
            cams.u8(8 + k, v(S, word, 4) / 0.3);
            cams.u8(12 + k, v(S, word + 1, 8) / 0.4);
        }
        out.push_back(cams.r);
    }

    Packet base(count_, 0);
    base.s16(4, taken.type);
    putLe32(base.r.data() + 8, seconds);
    out.push_back(base.r);
    return taken;
}

} // namespace sim
