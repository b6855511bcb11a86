#pragma once
// Test firmware images for the simulated boot loaders: records that program a flash range
// with made-up data, each carrying the answer the simulated loaders give, and the image
// file text with a valid checksum.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sim {

struct TestImage {
    std::vector<uint32_t> words;  // 4 per record: address, data, answer (2 words)
    uint32_t checksum = 0;        // CRC-32/MPEG-2 of the first N words
    // The flash a loader holds after all records were written.
    std::map<uint32_t, uint32_t> flash() const;
    // One section of an image file: "{ NAME", the words, the checksum, "}", CRLF lines.
    std::string sectionText(const std::string& sectionName) const;
};

// N + 1 records for the flash words applicationStart..lastAddress (N = (last - start) / 4).
TestImage makeTestImage(uint32_t applicationStart, uint32_t lastAddress, uint32_t seed = 1);

} // namespace sim
