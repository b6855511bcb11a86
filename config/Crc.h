#pragma once
// Checksums of settings records (CRC-8/SAE-J1850) and of firmware blocks and
// boot-loader exchanges (CRC-32/MPEG-2 over 32-bit words).

#include <cstddef>
#include <cstdint>

uint8_t crc8J1850(const uint8_t* bytes, size_t count);
uint32_t crc32Words(const uint32_t* words, size_t count);
// The link thread's copy: the same routine under the name the link uses.
inline uint32_t crc32WordsLink(const uint32_t* words, size_t count) { return crc32Words(words, count); }
