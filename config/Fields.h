#pragma once
// Named fields: each stored setting declared once, by where it lives (some bits of a
// register word, or a member of a checksummed record by its offset), how a stored
// count is shown (count x mul / div + offset, in `unit`), the stored range the forms
// allow and, where the program has one, its default.  The forms bind their controls
// to these names and their handlers read and write through them, so the bit packing
// of a word is written here only.
//
//   inline constexpr NamedField EngineDisplacement = vcnf(5).Range(0, 10000).Unit("cm3");
//   fields::EngineDisplacement.Get(*Config);        // the stored count
//   fields::EngineDisplacement.Set(*Config, 1600);  // the other bits of the word are kept

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "config/Configuration.h"
#include "config/RecordTypes.h"

namespace fields {

enum class Bank : uint8_t { Vcnf, Vcnf2, Ecnf, Gcnf, Record };

// Display value to stored count.  A count goes back truncated toward zero, never
// rounded (3.9 gives 3, -3.9 gives -3), but a product that lands within 1e-6 of a
// whole number is taken as that number first: 1.05 / 0.01 is 104.99999999999999 in
// binary and must still store 105, or a value would drift one count per round trip.
inline int toStoredCount(double counts)
{
    const double nearest = std::round(counts);
    if (std::fabs(counts - nearest) < 1e-6)
        return static_cast<int>(nearest);
    return static_cast<int>(std::trunc(counts));
}

// `value` in display units, `scale` display units per stored count.
inline int toStoredCount(double value, double scale) { return toStoredCount(value / scale); }

// A count shown as count x mul / div goes back as value x div / mul.
inline int toStoredCount(double value, double mul, double div) { return toStoredCount(value * div / mul); }

// The bits `shift` .. `shift + bits - 1` of a word, sign-extended when asked.
constexpr int bitsOf(uint16_t word, int shift, int bits, bool isSigned = false)
{
    const unsigned mask = bits >= 16 ? 0xFFFFu : (1u << bits) - 1u;
    const unsigned raw = (unsigned(word) >> shift) & mask;
    if (isSigned && (raw & (1u << (bits - 1))))
        return int(raw) - int(1u << bits);
    return int(raw);
}

// `word` with those bits replaced by `value` (the rest kept).
constexpr uint16_t withBits(uint16_t word, int shift, int bits, int value)
{
    const unsigned mask = (bits >= 16 ? 0xFFFFu : (1u << bits) - 1u) << shift;
    return uint16_t((unsigned(word) & ~mask) | ((unsigned(value) << shift) & mask));
}

// A record read and written whole through its Configuration getter and setter.
struct RecordAccess {
    void (*read)(const Configuration&, void* record) = nullptr;
    void (*write)(Configuration&, const void* record) = nullptr;
    int size = 0;
};

constexpr int kMaxRecordBytes = 256;

template <typename R, auto Get, auto Set>
constexpr RecordAccess recordAccess()
{
    static_assert(sizeof(R) <= kMaxRecordBytes);
    return {[](const Configuration& c, void* r) { (c.*Get)(static_cast<R*>(r)); },
            [](Configuration& c, const void* r) { (c.*Set)(static_cast<const R*>(r)); }, int(sizeof(R))};
}

struct NamedField {
    Bank bank = Bank::Vcnf;
    int index = 0; // the word, or the member's byte offset in its record
    int shift = 0;
    int bits = 16;
    bool isSigned = false;
    int bytes = 2; // records: the member's width, 1 or 2 bytes
    RecordAccess record{};
    double mul = 1, div = 1, offset = 0;
    // Stored limits; without them the field's bits bound it.
    bool limited = false;
    int min = 0, max = 0;
    const char* unit = "";
    bool hasDefault = false;
    int defaultValue = 0;

    // Some bits of the word or member, unsigned unless asked.
    constexpr NamedField Bits(int s, int b) const
    {
        NamedField f = *this;
        f.shift = s;
        f.bits = b;
        f.isSigned = false;
        return f;
    }
    constexpr NamedField Signed(bool on = true) const
    {
        NamedField f = *this;
        f.isSigned = on;
        return f;
    }
    constexpr NamedField Scale(double m, double d = 1) const
    {
        NamedField f = *this;
        f.mul = m;
        f.div = d;
        return f;
    }
    constexpr NamedField Offset(double o) const
    {
        NamedField f = *this;
        f.offset = o;
        return f;
    }
    constexpr NamedField Range(int lo, int hi) const
    {
        NamedField f = *this;
        f.limited = true;
        f.min = lo;
        f.max = hi;
        return f;
    }
    constexpr NamedField Unit(const char* u) const
    {
        NamedField f = *this;
        f.unit = u;
        return f;
    }
    constexpr NamedField Default(int v) const
    {
        NamedField f = *this;
        f.hasDefault = true;
        f.defaultValue = v;
        return f;
    }

    // The stored count.
    int Get(const Configuration& c) const;
    // Replaces the field's bits (the rest of the word or record is kept) through the
    // setter, which ignores an unchanged value.
    void Set(Configuration& c, int count) const;
    // Writes the default (a field without one is left alone).
    void SetDefault(Configuration& c) const
    {
        if (hasDefault)
            Set(c, defaultValue);
    }
    // Writes what the station's own defaults hold for the field: the throttle module's
    // and the gearbox controller's banks have them; other fields are left alone.
    void SetStationDefault(Configuration& c) const;
    // The field within a word the caller holds.
    constexpr int In(uint16_t word) const { return bitsOf(word, shift, bits, isSigned); }
    constexpr uint16_t Into(uint16_t word, int count) const { return withBits(word, shift, bits, count); }
    // The member within a record's bytes the caller holds.
    int InRecord(const uint8_t* bytes) const
    {
        return In(uint16_t(bytes[index] | (this->bytes == 2 ? bytes[index + 1] << 8 : 0)));
    }
    void IntoRecord(uint8_t* bytes, int count) const
    {
        const uint16_t w = Into(uint16_t(bytes[index] | (this->bytes == 2 ? bytes[index + 1] << 8 : 0)), count);
        bytes[index] = uint8_t(w);
        if (this->bytes == 2)
            bytes[index + 1] = uint8_t(w >> 8);
    }
    constexpr double Shown(int count) const { return count * mul / div + offset; }
    int Count(double shown) const { return toStoredCount(shown - offset, mul, div); }
    constexpr int Clamp(int count) const { return !limited ? count : count < min ? min : count > max ? max : count; }
};

// Fields written together: each register word (or record) is read once, takes every
// value meant for it and is written once, in the order first met, so a word never holds
// a half-changed value.
struct Assignment {
    const NamedField& field;
    int count;
};
void setTogether(Configuration& c, std::initializer_list<Assignment> values);

// A record holding the defaults of its named members (the rest 0).
template <typename R, size_t N>
R recordDefaults(const NamedField* const (&members)[N])
{
    uint8_t bytes[sizeof(R)] = {};
    for (const NamedField* f : members)
        f->IntoRecord(bytes, f->defaultValue);
    R r;
    static_assert(std::is_trivially_copyable_v<R>);
    std::memcpy(&r, bytes, sizeof r);
    return r;
}

// A whole register word reads signed, as its getter gives it; a narrower field is
// unsigned unless asked.
constexpr NamedField word(Bank bank, int index, int shift, int bits)
{
    NamedField f;
    f.bank = bank;
    f.index = index;
    f.shift = shift;
    f.bits = bits;
    f.isSigned = shift == 0 && bits >= 16;
    return f;
}
constexpr NamedField vcnf(int index, int shift = 0, int bits = 16) { return word(Bank::Vcnf, index, shift, bits); }
constexpr NamedField vcnf2(int index, int shift = 0, int bits = 16) { return word(Bank::Vcnf2, index, shift, bits); }
constexpr NamedField ecnf(int index, int shift = 0, int bits = 16) { return word(Bank::Ecnf, index, shift, bits); }
constexpr NamedField gcnf(int index, int shift = 0, int bits = 16) { return word(Bank::Gcnf, index, shift, bits); }

// A member of a record: its byte offset and width (1 or 2 bytes, little-endian);
// `shift` and `bits` pick bits of it.
constexpr NamedField member(RecordAccess record, size_t offset, size_t bytes, bool isSigned = false)
{
    NamedField f;
    f.bank = Bank::Record;
    f.record = record;
    f.index = int(offset);
    f.bytes = int(bytes);
    f.bits = 8 * int(bytes);
    f.isSigned = isSigned;
    return f;
}

} // namespace fields

// A record member by name, signed as its type: RECORD_MEMBER(IacRecord, iac_config_t, idleRpm).
#define RECORD_MEMBER(access, type, name)                                                                        \
    ::fields::member(access, offsetof(type, name), sizeof(type::name),                                          \
                     std::is_signed_v<std::remove_all_extents_t<decltype(type::name)>>)
// Element `k` of an array member.
#define RECORD_ELEMENT(access, type, name, k)                                                                    \
    ::fields::member(access, offsetof(type, name) + (k) * sizeof(type::name[0]), sizeof(type::name[0]),       \
                     std::is_signed_v<std::remove_all_extents_t<decltype(type::name)>>)
