#pragma once
// The nine panel LEDs an action of type 2 can drive, by index.

#include <string>

constexpr int kLedCount = 9;
extern const std::string ledNames[kLedCount];
