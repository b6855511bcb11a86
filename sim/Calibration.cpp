/*
 * Turns the raw register banks and map slots into the scaled maps, curves and limits of a
 * Calibration. Calibration::of picks the axes from the banks, then fills the tables through mapOf
 * and rowCurve and the settings through readRecord, which accepts only records whose checksum
 * fits. A slot or record that is absent leaves zeros or the struct's defaults, so a partly filled
 * configuration still gives a usable object. MapTable::at and Curve::at later interpolate in the
 * result, both through place.
 */
#include "sim/Calibration.h"

#include <algorithm>
#include <cstring>

#include "protocol/Protocol.h"

namespace sim {

namespace {

using maplayout::Breakpoints;

// The slots and rows the engine unit keeps its maps, curves and settings records in.
constexpr int kAdvanceSlot = 0, kFuelSlot = 3, kLambdaSlot = 6;
constexpr int kCurveSlot = 2;  // rows 0-2 fuel corrections, 6-8 dwell corrections, 15 intake VVT over RPM
constexpr int kVe3Slot = 5;    // rows 8-10 the other VVT curves
// A record starts at a 16-byte row of its slot and may run over several: 48 bytes from row 4 fill
// rows 4-6. The size includes the checksum in the last byte.
struct RecordPlace {
    int slot, row, bytes;
};
constexpr RecordPlace kInjectionModeRecord{5, 2, 32};
constexpr RecordPlace kAdvanceCorrectionRecord{7, 4, 48};
constexpr RecordPlace kExtraInputRecord{12, 12, 16};
constexpr RecordPlace kVvtRecord[4] = {{2, 14, 16}, {5, 11, 16}, {5, 12, 16}, {5, 13, 16}};

constexpr Breakpoints kTemperatures{0, 10, 20, 30, 40, 50, 60, 70, 75, 80, 85, 90, 95, 100, 110, 120};
constexpr Breakpoints kBatteryMv{7500, 8000, 8500, 9000, 9500, 10000, 10500, 11000,
                                 11500, 12000, 12500, 13000, 13500, 14000, 14500, 15000};

const uint8_t* slotCells(const std::vector<Map>& maps, int slot)
{
    return size_t(slot) < maps.size() ? maps[size_t(slot)].data() : nullptr;
}

// A checksummed record's bytes; false (and zeros) when it is missing or does not check.
bool readRecord(const std::vector<Map>& maps, RecordPlace p, uint8_t* out)
{
    std::memset(out, 0, size_t(p.bytes));
    const uint8_t* cells = slotCells(maps, p.slot);
    if (!cells)
        return false;
    std::memcpy(out, cells + p.row * 16, size_t(p.bytes));
    if (crc8J1850Bits(out, size_t(p.bytes - 1)) == out[p.bytes - 1])
        return true;
    // Cleared again so that a caller that ignores the result sees zeros, not the bytes that failed
    // the check.
    std::memset(out, 0, size_t(p.bytes));
    return false;
}

// The map the unit runs: the table, or in simple mode the one its two curves stand for.
MapTable mapOf(const std::vector<Map>& maps, int slot, bool simple, int kind, const Breakpoints& rpm,
               const Breakpoints& load)
{
    MapTable t;
    t.rpm = rpm;
    t.load = load;
    // With the slot missing the cells stay 0 but the axes are still set.
    if (const uint8_t* cells = slotCells(maps, slot))
        for (int i = 0; i < 256; ++i)
            t.cells[size_t(i)] = simple ? maplayout::simpleCell(cells, kind, i / 16, i % 16) : cells[i];
    return t;
}

Curve curveOf(const Breakpoints& x, const int8_t* counts, double scale, double limit)
{
    Curve c;
    for (size_t i = 0; i < 16; ++i) {
        c.x[i] = x[i];
        // The limit acts after scaling: at 0.2 per count and limit 25, -30 gives -6, while 127
        // gives 25.4 and is held at 25.
        c.y[i] = std::clamp(counts[i] * scale, -limit, limit);
    }
    return c;
}

Curve rowCurve(const std::vector<Map>& maps, int slot, int row, const Breakpoints& x, double scale, double limit)
{
    // The cells are taken as signed bytes; a missing slot leaves a flat curve at 0.
    int8_t counts[16] = {};
    if (const uint8_t* cells = slotCells(maps, slot))
        std::memcpy(counts, cells + row * 16, 16);
    return curveOf(x, counts, scale, limit);
}

// Where v lies between breakpoints i and i + 1, as i and the fraction; held at the ends.
template <class Points>
void place(const Points& p, double v, int& i, double& f)
{
    // i ends up between 0 and 14, so callers can read point i + 1 without a check. On
    // kTemperatures, 72 lies between 70 and 75 and gives i = 7, f = 0.4.
    if (v <= p[0]) {
        i = 0;
        f = 0;
        return;
    }
    for (i = 0; i < 15; ++i)
        if (v < p[size_t(i) + 1]) {
            const double span = double(p[size_t(i) + 1]) - double(p[size_t(i)]);
            f = span > 0 ? (v - p[size_t(i)]) / span : 0;
            return;
        }
    i = 14;
    f = 1;
}

} // namespace

double MapTable::at(double r, double l) const
{
    int c, row;
    double fc, fr;
    place(rpm, r, c, fc);
    place(load, l, row, fr);
    auto cell = [&](int rr, int cc) { return cells[size_t(rr * 16 + cc)]; };
    // Interpolates over RPM in the two neighbouring load rows, then over load between the results.
    // Cells 10, 20 below and 30, 40 above with fc = 0.5 and fr = 0.25 give 15 and 35, then 20.
    const double lower = cell(row, c) + (cell(row, c + 1) - cell(row, c)) * fc;
    const double upper = cell(row + 1, c) + (cell(row + 1, c + 1) - cell(row + 1, c)) * fc;
    return lower + (upper - lower) * fr;
}

double Curve::at(double v) const
{
    int i;
    double f;
    place(x, v, i, f);
    return y[size_t(i)] + (y[size_t(i) + 1] - y[size_t(i)]) * f;
}

Calibration Calibration::of(const Bank1& b1, const Bank2& b2, const std::vector<Map>& maps)
{
    Calibration c;
    const uint16_t simple = uint16_t(b1[3]);
    // Both bits of a map's pair must be set: 0x0600 puts only the advance map in simple mode.
    auto inSimpleMode = [&](int shift) { return ((simple >> shift) & 3) == 3; };
    const Breakpoints& rpm = maplayout::rpmBreakpoints(b1[23]);
    const int loadType = b1[26] & 0xF;
    const Breakpoints& load = maplayout::loadBreakpoints(loadType);
    c.loadByThrottle = maplayout::throttleLoad(loadType);
    c.advance = mapOf(maps, kAdvanceSlot, inSimpleMode(9), maplayout::kSimpleAdvance, rpm, load);
    c.lambda = mapOf(maps, kLambdaSlot, inSimpleMode(11), maplayout::kSimpleAfr, rpm, load);
    c.fuel = mapOf(maps, kFuelSlot, inSimpleMode(13), maplayout::kSimpleFuel, rpm, load);

    uint8_t r[48];
    if (readRecord(maps, kInjectionModeRecord, r)) {
        const int mode = (r[4] >> 2) & 0xF;
        // Modes above 2 fall back to 0; r[4] = 0x08 gives mode 2.
        c.fuelMode = mode > 2 ? 0 : mode;
    }
    if (b1[7] > 0)
        c.injectorFlow = b1[7];
    int8_t counts[16];
    auto row = [&](int n) { return rowCurve(maps, kCurveSlot, n, kTemperatures, 1, 50); };
    c.fuelCoolant = row(0);
    c.fuelAir = row(1);
    c.fuelBattery = rowCurve(maps, kCurveSlot, 2, kBatteryMv, 1, 25);
    // The result can be ignored here: a record that fails reads as zeros and both advance curves
    // become flat.
    readRecord(maps, kAdvanceCorrectionRecord, r);
    std::memcpy(counts, r, 16);
    c.advanceCoolant = curveOf(kTemperatures, counts, 0.2, 25);
    std::memcpy(counts, r + 16, 16);
    c.advanceAir = curveOf(kTemperatures, counts, 0.2, 25);

    c.dwellBaseMs = b1[70] * 0.001;
    // dwellLoad runs over mbar, so a throttle load type is replaced by type 1 for this curve.
    const int dwellLoadType = maplayout::throttleLoad(loadType) ? 1 : loadType;
    c.dwellBattery = rowCurve(maps, kCurveSlot, 6, kBatteryMv, 0.1, 5);
    c.dwellRpm = rowCurve(maps, kCurveSlot, 7, rpm, 0.1, 5);
    c.dwellLoad = rowCurve(maps, kCurveSlot, 8, maplayout::loadBreakpoints(dwellLoadType), 0.1, 5);

    // With all three words 0 the rate stays 0 and the loop is off. Otherwise it is at least 0.4,
    // even when b1[54] is 0; a value of 5 gives 2.0.
    if (b1[53] != 0 || b1[54] != 0 || b1[55] != 0) {
        c.loopRate = 0.4 * std::max<int>(b1[54], 1);
        c.loopLimit = std::max<int>(b1[56], 0) * 0.001;
    }
    // The cast to unsigned keeps a negative word from spreading its sign: 0x0F03 splits into 15
    // and 3, which the limits below read as 1500 RPM and 300 mbar.
    auto lowByte = [](int16_t w) { return uint16_t(w) & 0xFF; };
    auto highByte = [](int16_t w) { return (uint16_t(w) >> 8) & 0xFF; };
    c.loopRpmMin = highByte(b1[39]) * 100.0;
    c.loopMapMin = lowByte(b1[39]) * 100.0;
    c.loopRpmMax = highByte(b2[49]) * 100.0;
    c.loopMapMax = lowByte(b2[49]) * 100.0;
    // This byte is signed, unlike the others, so 0xF6 means -10 degrees.
    c.loopCoolantMin = int8_t(lowByte(b1[78]));
    c.loopAfterStartS = highByte(b1[78]);

    for (size_t k = 0; k < 4; ++k) {
        uint8_t v[16];
        if (!readRecord(maps, kVvtRecord[k], v))
            continue;
        // Output in bits 0-5, mode in 6-9, PWM in 2 % steps in 10-15: 0x6441 means output 1, mode
        // 1 and 50 %. A channel whose record fails keeps its defaults and stays unused.
        const uint16_t w0 = uint16_t(v[0] | v[1] << 8);
        VvtChannel& ch = c.vvt[k];
        ch.used = (w0 & 0x3F) != 0;
        ch.mode = (w0 >> 6) & 0xF;
        ch.pwmPercent = ((w0 >> 10) & 0x3F) * 2.0;
        ch.rpmMin = v[3] * 100.0;
        ch.rpmMax = v[5] * 100.0;
        const int input = v[6] & 0xF;
        ch.measured = input >= 1 && input <= 4;
        ch.correctionLimit = v[10];
    }
    // The top four bits of the word whose low four bits chose the maps' load, so the valve timing
    // can run on another axis.
    const int vvtLoadType = (uint16_t(b1[26]) >> 12) & 0xF;
    c.vvtLoadByThrottle = maplayout::throttleLoad(vvtLoadType);
    const Breakpoints& vvtLoad = maplayout::loadBreakpoints(vvtLoadType);
    // The limit of 127 only affects a count of -128, which becomes -127.
    c.vvtRpm[0] = rowCurve(maps, kCurveSlot, 15, rpm, 1, 127);
    c.vvtLoad[0] = rowCurve(maps, kVe3Slot, 8, vvtLoad, 1, 127);
    c.vvtRpm[1] = rowCurve(maps, kVe3Slot, 9, rpm, 1, 127);
    c.vvtLoad[1] = rowCurve(maps, kVe3Slot, 10, vvtLoad, 1, 127);

    c.boost = ((uint16_t(b2[40]) >> 10) & 0x3F) != 0;
    c.boostRpmMin = lowByte(b2[43]) * 100.0;
    c.boostThrottleMin = highByte(b2[42]);

    // Without a record that checks the two inputs keep the unit's own choice.
    uint8_t inputs[16];
    if (readRecord(maps, kExtraInputRecord, inputs))
        c.extraInputFunction = {inputs[0] & 0xF, inputs[2] & 0xF};
    return c;
}

} // namespace sim
