/*
 * Generates repeatable firmware images from a seed and renders them as image file text. Each
 * record's answer comes from the loaders' own recordAnswer, so image and loader agree by
 * construction.
 */
#include "sim/BootLoaderImages.h"

#include <cstdio>

#include "protocol/Protocol.h"
#include "sim/BootLoaderDevices.h"

namespace sim {

TestImage makeTestImage(uint32_t applicationStart, uint32_t lastAddress, uint32_t seed)
{
    TestImage image;
    // n is the index of the last record: 0x1000 to 0x100C gives 3, so four records. A reversed
    // range still gives one.
    const uint32_t n = lastAddress >= applicationStart ? (lastAddress - applicationStart) / 4 : 0;
    uint32_t x = seed * 2654435761u + 12345u;
    for (uint32_t i = 0; i <= n; ++i) {
        x = x * 1664525u + 1013904223u;
        uint8_t record[8];
        putLe32(record, applicationStart + 4 * i);
        putLe32(record + 4, x);
        // A record must never read as a boot start to the loader.
        if (isBootStartCommand(record))
            putLe32(record + 4, x ^ 1u);
        // Taken only after the data word is final, since the answer depends on it.
        const Answer a = recordAnswer(record);
        image.words.push_back(getLe32(record));
        image.words.push_back(getLe32(record + 4));
        image.words.push_back(getLe32(a.data()));
        image.words.push_back(getLe32(a.data() + 4));
    }
    uint32_t crc = 0xFFFFFFFFu;
    // n counts words here, not records: with n = 3 the CRC covers the address, data and first
    // answer word of record 0.
    for (uint32_t i = 0; i < n; ++i)
        crc = crc32Mpeg2Word(image.words[i], crc);
    image.checksum = crc;
    return image;
}

std::map<uint32_t, uint32_t> TestImage::flash() const
{
    std::map<uint32_t, uint32_t> f;
    for (size_t i = 0; i + 3 < words.size(); i += 4)
        f[words[i]] = words[i + 1];
    return f;
}

std::string TestImage::sectionText(const std::string& sectionName) const
{
    std::string text = "{ " + sectionName + "\r\n";
    // The longest value, 4294967295, needs 11 bytes with its terminator.
    char number[16];
    for (size_t i = 0; i < words.size(); ++i) {
        std::snprintf(number, sizeof number, "%u", unsigned(words[i]));
        text += number;
        text += (i % 4 == 3) ? "\r\n" : " ";
    }
    std::snprintf(number, sizeof number, "%u", unsigned(checksum));
    text += number;
    text += "\r\n}\r\n";
    return text;
}

} // namespace sim
