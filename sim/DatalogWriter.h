#pragma once
// The interface's datalogger: while recording it samples the engine unit's live words and
// writes each sample into its ring as typed 16-byte records, the channel groups first
// and then the base record (sample type and time stamp) that closes the sample.

#include <array>
#include <cstdint>
#include <vector>

#include "protocol/Protocol.h"

namespace sim {

using DatalogRecord = std::array<uint8_t, kDatalogRecordBytes>;

// Samples per second while the datalogger records.
constexpr int kDatalogSampleMs = 50;

// Sample types of the base record.
constexpr int16_t kSampleOrdinary = -1;
constexpr int16_t kSampleSecondMark = 1;

// One sample as the datalogger took it.
struct DatalogSample {
    int16_t type = kSampleOrdinary;
    uint32_t timeStamp = 0;  // the interface's clock, seconds since 1970
    double rpm = 0;          // as the engine unit reported them
    double throttle = 0;     // %
};

class DatalogWriter {
public:
    // Records one sample of the engine unit's live words, as its `firmware` reports them, at
    // the interface clock `seconds`: appends its records to `out` and returns what it
    // recorded.  The first sample of each new second is that second's mark.
    DatalogSample sample(const uint16_t* first, const uint16_t* second, int firmware, uint32_t seconds,
                         std::vector<DatalogRecord>& out);
    // Starts a new recording: the next sample is a second mark and carries every group.
    void restart();

private:
    uint32_t lastSecond_ = 0;
    bool started_ = false;
    uint32_t count_ = 0;
};

} // namespace sim
