#pragma once
// The live variables a supervision can watch, with the scaling and slider limits the
// supervision and action forms show them with, and the condition slots an action offers.

#include <cstdint>
#include <string>

// Limits, step and slider step are raw values; shown value = raw x scale.
struct supervision_variable_t {
    int32_t liveIndex; // index in the engine unit's live values, -1 for the unused row
    std::string name;
    std::string unit;
    double scale;
    int32_t min;
    int32_t max;
    int32_t divisions; // scale divisions of the slider
    int32_t step;
    int32_t sliderStep;
    int32_t decimals;
};

constexpr int kSupervisionVariables = 24;
// A supervision stores the live index + 1 of its variable, 0 for the unused row 0.
// Not const: the supervision form adjusts rows.
extern supervision_variable_t supervisionVariables[kSupervisionVariables];

// First row whose live index + 1 equals `code`; row 0 when none does.
supervision_variable_t& supervisionVariableByCode(int code);
// Row number 1-23 of the first such row (row 0 not searched); 0 when none.
int supervisionVariableIndex(int code);

// A condition slot of an action: 0 not connected, 1-3 the three supervisions.  The
// action form rewrites texts and rows from the current supervision settings.
struct TSupervisionDescription {
    std::string text;
    supervision_variable_t* variable;
};

constexpr int kSupervisionDescriptions = 4;
extern TSupervisionDescription supervisionDescriptions[kSupervisionDescriptions];
