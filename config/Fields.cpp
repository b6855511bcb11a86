/*
 * Moves stored counts between named fields and the configuration. Register fields are cut out of
 * or merged into a 16-bit word, while record fields go through a byte buffer holding the whole
 * record. Every write is a read, a change of the field's own bits and a write back, so
 * neighbouring settings survive. setTogether does this once per word or record for several fields.
 */
#include "config/Fields.h"

#include <vector>

namespace fields {

namespace {

uint16_t wordOf(const Configuration& c, Bank bank, int index)
{
    switch (bank) {
    case Bank::Vcnf: return uint16_t(c.GetVcnf(index));
    case Bank::Vcnf2: return uint16_t(c.GetVcnf2(index));
    case Bank::Ecnf: return uint16_t(c.GetEcnf(index));
    case Bank::Gcnf: return uint16_t(c.GetGcnf(index));
    case Bank::Record: break;
    }
    return 0;
}

uint16_t bitsMask(const NamedField& f)
{
    // A field with shift 4 and bits 3 gives 7 << 4 = 0x70.
    return uint16_t((f.bits >= 16 ? 0xFFFFu : (1u << f.bits) - 1u) << f.shift);
}

void setWord(Configuration& c, Bank bank, int index, uint16_t w, uint16_t fieldBits)
{
    switch (bank) {
    case Bank::Vcnf: c.SetVcnf(index, int16_t(w), fieldBits); return;
    case Bank::Vcnf2: c.SetVcnf2(index, int16_t(w), fieldBits); return;
    case Bank::Ecnf: c.SetEcnf(index, int16_t(w), fieldBits); return;
    case Bank::Gcnf: c.SetGcnf(index, int16_t(w), fieldBits); return;
    case Bank::Record: return;
    }
}

} // namespace

int NamedField::Get(const Configuration& c) const
{
    if (bank != Bank::Record)
        return In(wordOf(c, bank, index));
    // Large enough for any record made by recordAccess, which checks the size at compile time, and
    // aligned because the getter receives it as the record's own type.
    alignas(8) uint8_t buffer[kMaxRecordBytes] = {};
    record.read(c, buffer);
    return InRecord(buffer);
}

void NamedField::Set(Configuration& c, int count) const
{
    if (bank != Bank::Record) {
        setWord(c, bank, index, Into(wordOf(c, bank, index), count), bitsMask(*this));
        return;
    }
    alignas(8) uint8_t buffer[kMaxRecordBytes] = {};
    record.read(c, buffer);
    IntoRecord(buffer, count);
    record.write(c, buffer);
}

void NamedField::SetStationDefault(Configuration& c) const
{
    switch (bank) {
    // The default word holds other fields too, so In picks out this field's count before Set
    // merges it into the current word.
    case Bank::Ecnf: Set(c, In(uint16_t(c.GetDefaultEcnf(index)))); return;
    case Bank::Gcnf: Set(c, In(uint16_t(c.GetDefaultGcnf(index)))); return;
    case Bank::Vcnf:
    case Bank::Vcnf2:
    case Bank::Record: return;
    }
}

void setTogether(Configuration& c, std::initializer_list<Assignment> values)
{
    struct Pending {
        const NamedField* field; // the first field met of the word or record
        uint16_t word;
        uint16_t fieldBits;
        alignas(8) uint8_t record[kMaxRecordBytes];
    };
    std::vector<Pending> pending;
    // Records are told apart by their read function, so members at different offsets of one record
    // share an entry.
    auto same = [](const NamedField& a, const NamedField& b) {
        return a.bank == b.bank && (a.bank == Bank::Record ? a.record.read == b.record.read : a.index == b.index);
    };
    for (const Assignment& a : values) {
        const NamedField& f = a.field;
        Pending* p = nullptr;
        for (Pending& q : pending)
            if (same(*q.field, f))
                p = &q;
        if (!p) {
            // Growing the vector may move its entries, so p is looked up afresh for each
            // assignment and not kept.
            p = &pending.emplace_back();
            p->field = &f;
            p->word = 0;
            p->fieldBits = 0;
            if (f.bank == Bank::Record)
                f.record.read(c, p->record);
            else
                p->word = wordOf(c, f.bank, f.index);
        }
        if (f.bank != Bank::Record) {
            p->word = f.Into(p->word, a.count);
            // Masks add up: fields at bits 0-3 and 4-6 give 0x0F | 0x70 = 0x7F in a single write.
            // If a field is listed twice, the later count wins.
            p->fieldBits |= bitsMask(f);
            continue;
        }
        f.IntoRecord(p->record, a.count);
    }
    for (const Pending& p : pending) {
        if (p.field->bank == Bank::Record)
            p.field->record.write(c, p.record);
        else
            setWord(c, p.field->bank, p.field->index, p.word, p.fieldBits);
    }
}

} // namespace fields
