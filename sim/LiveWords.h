#pragma once
// How the one simulated engine gives the value of each live word of the engine unit and
// the throttle module: one row per entry of the shared table (livewords/LiveWords.h),
// which says where the value goes, so the simulator writes each word exactly as the
// windows read it.
//
// Words the stations report themselves (status word 39, lock word 117, identity words
// 118-121) have no row: sim/Station.cpp fills them in on every reply.

#include <cstdint>
#include <vector>

#include "livewords/LiveWords.h"
#include "sim/Engine.h"

namespace sim {

struct LiveValue {
    livewords::Id id;
    double (*value)(const EngineState&, int n);  // the value of this engine, in the entry's unit
    int n;             // which cylinder, input, coil ... the row stands for
    double idleMin;    // the value of a warm engine idling lies in [idleMin, idleMax]
    double idleMax;
};

// Every row, grouped by station and block.
const std::vector<LiveValue>& liveValues();

// Writes every row of `station` from the engine into its two blocks, in the steps of the
// station's `firmware`; bits that no row covers keep what they hold.
void writeLiveWords(const EngineState& engine, int station, int firmware, uint16_t* first, uint16_t* second);

} // namespace sim
