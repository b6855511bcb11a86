/*
 * Puts the shared configuration image back to its initial state around each test and scans flag
 * arrays for a raised entry.
 */
#pragma once
#include <gtest/gtest.h>

#include "config/Configuration.h"

// Every test starts from a fresh image.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override { configurationResetForTests(); }
    void TearDown() override { configurationResetForTests(); }
};

inline bool anyPending(const int32_t* flags, int n)
{
    for (int i = 0; i < n; ++i)
        if (flags[i])
            return true;
    return false;
}
