#pragma once
// Which live word of which station means what: one row per field, as the windows that
// show it take it (its block and word, its bits, signed or not, the scale from the word
// to the value shown).  The simulator writes every word of this table from the one
// engine state, through the same field and scale a window reads back, so the dashboard,
// the forms, the datalog and the simulated devices agree by construction.
//
// Words the stations report themselves (status word 39, lock word 117, identity words
// 118-121) are not in the table: sim/Station.cpp fills them in on every reply.

#include <cstdint>
#include <vector>

#include "sim/Engine.h"

namespace sim {

enum class LiveBlock : uint8_t { First, Second };  // system vars (72 words), system vars 2 (128)

struct LiveField {
    int station;       // 0 engine unit, 2 throttle module
    LiveBlock block;
    int word;
    int shift;         // the field: `bits` bits from bit `shift`
    int bits;
    bool isSigned;
    double scale;      // shown value = field x scale
    const char* meaning;  // with the unit of the shown value
    const char* readers;  // the windows that show it
    double idleMin;    // the shown value of a warm engine idling lies in [idleMin, idleMax]
    double idleMax;
    double (*value)(const EngineState&, int n);  // the shown value of this engine
    int n;             // which cylinder, input, coil ... the row stands for

    uint16_t mask() const { return uint16_t(((1u << bits) - 1u) << shift); }
    // The field of a word as its readers take it.
    double decode(uint16_t word) const;
    // `value` as the bits of this field (rounded, limited to what the field holds).
    uint16_t encode(double shown) const;
};

// Every row, grouped by station and block.
const std::vector<LiveField>& liveFields();
// The row of a field, or null.
const LiveField* findLiveField(int station, LiveBlock block, int word, int shift = 0);

// Writes every field of `station` from the engine into its two blocks; bits that no row
// covers keep what they hold.
void writeLiveWords(const EngineState& engine, int station, uint16_t* first, uint16_t* second);

// The shown value of a field from the blocks as a station reports them.
double readLiveField(const LiveField& field, const uint16_t* first, const uint16_t* second);

} // namespace sim
