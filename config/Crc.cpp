/*
 * Computes an 8-bit and a 32-bit checksum byte by byte, most significant bit first, with one table
 * lookup in place of eight shifts. Both tables are built at compile time, so neither function
 * needs any set-up.
 */
#include "config/Crc.h"

#include <array>

namespace {

constexpr std::array<uint8_t, 256> makeCrc8Table()
{
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        uint8_t c = static_cast<uint8_t>(i);
        // For i = 1, seven shifts reach 0x80 and the eighth gives table[1] = 0x1D.
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 0x80) ? static_cast<uint8_t>((c << 1) ^ 0x1D) : static_cast<uint8_t>(c << 1);
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> makeCrc32Table()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : (c << 1);
        table[i] = c;
    }
    return table;
}

constexpr auto crc8Table = makeCrc8Table();
constexpr auto crc32Table = makeCrc32Table();

} // namespace

uint8_t crc8J1850(const uint8_t* bytes, size_t count)
{
    uint8_t crc = 0xFF;
    for (size_t i = 0; i < count; ++i)
        crc = crc8Table[crc ^ bytes[i]];
    return static_cast<uint8_t>(crc ^ 0xFF);
}

uint32_t crc32Words(const uint32_t* words, size_t count)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; ++i) {
        // Shifts take the top byte first whatever the host's byte order. The result is not
        // inverted at the end, so a count of 0 gives 0xFFFFFFFF.
        for (int shift = 24; shift >= 0; shift -= 8) {
            uint8_t byte = static_cast<uint8_t>(words[i] >> shift);
            crc = (crc << 8) ^ crc32Table[((crc >> 24) ^ byte) & 0xFF];
        }
    }
    return crc;
}
