#pragma once
// Axes of the engine maps, interpolation in 1/256 steps, simple-mode maps and
// the datalog sample with its two helpers.

#include <cstdint>

// The C library already declares a global integer type register_t (<sys/types.h>,
// pulled in by most standard headers), so the sample lives in a namespace: write
// vk::register_t, or `using vk::register_t;` inside a namespace, class or function.
namespace vk {

// One datalog sample.
struct register_t {
    int16_t type;       // -1: empty sample
    int32_t timeStamp;  // whole seconds since 1970, 0 = none
    double channel[64];
    double seconds;     // time within its recording
};
static_assert(sizeof(register_t) == 528, "register_t layout");

} // namespace vk

vk::register_t emptyRegister();
bool registerIsEmpty(const vk::register_t& sample);
