/*
 * Holds the fixed list of RPM reference choices, fills and empties tables from it, and finds the
 * choice a register word stands for. An index means the same choice in the list and in a filled
 * table.
 */
#include "config/Rpmconfig.h"

namespace {

struct RpmChoice {
    const char* name;
    int sourceCode, modeBits, countCode;
};

const RpmChoice kChoices[kRpmConfigCount] = {
    {"Sin Conectar", 0, 0, 0},         {"Red CAN (RAN-200/300)", 127, 0, 0}, {"Bobina por Cilindro", 0, 0, 1},
    {"Bobina Chispa Perdida", 0, 0, 2}, {"3 Cilindros", 0, 0, 3},            {"4 Cilindros", 0, 0, 4},
    {"5 Cilindros", 0, 0, 5},          {"6 Cilindros", 0, 0, 6},            {"7 Cilindros", 0, 0, 7},
    {"8 Cilindros", 0, 0, 8},          {"10 Cilindros", 0, 0, 10},          {"12 Cilindros", 0, 0, 12},
};

} // namespace

rpm_config_t rpmConfigs[kRpmConfigCount];

void initRpmConfigs(rpm_config_t (&table)[kRpmConfigCount])
{
    for (int i = 0; i < kRpmConfigCount; ++i)
        table[i] = {kChoices[i].name, kChoices[i].sourceCode, kChoices[i].modeBits, kChoices[i].countCode};
}

void releaseRpmConfigs(rpm_config_t (&table)[kRpmConfigCount])
{
    // Swapping with an empty string gives up the name's storage too; the numbers stay.
    for (rpm_config_t& r : table)
        std::string().swap(r.name);
}

int rpmConfigIndexOf(int ecnf11)
{
    // Bits 14 and 15 are ignored. Word 768 (6 << 7) gives count 6, source 0 and mode 0, hence
    // index 7.
    int source = ecnf11 & 0x7F, count = (ecnf11 >> 7) & 0x1F, mode = (ecnf11 >> 12) & 0x3;
    for (int i = 0; i < kRpmConfigCount; ++i)
        if (kChoices[i].sourceCode == source && kChoices[i].modeBits == mode && kChoices[i].countCode == count)
            return i;
    return -1;
}
