#pragma once
// The twelve choices of RPM reference of the throttle module (ECNF word 11: bits 0-6
// source, bits 7-11 count code, bits 12-13 mode).  Every form unit keeps its own copy.

#include <string>

struct rpm_config_t {
    std::string name;
    int sourceCode; // 127 = the engine unit over the CAN network
    int modeBits;
    int countCode;
};

constexpr int kRpmConfigCount = 12;

// Builds a unit's copy: the constant numbers with their names.
void initRpmConfigs(rpm_config_t (&table)[kRpmConfigCount]);
// Releases the names of a unit's copy.
void releaseRpmConfigs(rpm_config_t (&table)[kRpmConfigCount]);

// The configuration module's own copy, filled by configurationModuleInit.
extern rpm_config_t rpmConfigs[kRpmConfigCount];

// Index of the first choice whose three numbers match an ECNF word 11; -1 for none.
int rpmConfigIndexOf(int ecnf11);
