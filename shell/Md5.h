#pragma once
// MD5 message digest (RFC 1321).  The program-update check digests the installer
// together with lines of the update information, so the digest is fed piecewise.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class Md5 {
public:
    using Digest = std::array<uint8_t, 16>;

    Md5() { Init(); }
    void Init();
    void Update(const void* data, size_t length);
    void Update(std::string_view text) { Update(text.data(), text.size()); }
    // Ends the message; the object must be Init()ed before it is fed again.
    Digest Final();

    // Two upper-case hexadecimal characters per byte.
    static std::string ToHex(const Digest& digest);
    static std::string HexOf(std::string_view text);

private:
    void transform(const uint8_t block[64]);

    uint32_t state_[4];
    uint64_t bitCount_;
    uint8_t buffer_[64];
};
