/*
 * Gives output-claim tests one owned edit context on a reset image, lets them restart or rerun the
 * claims mid-test, and lists the channels a kind has claimed, in index order.
 */
#pragma once
#include <memory>
#include <vector>

#include "ConfigFixture.h"
#include "config/Outputchannels.h"

// A fresh image with one edit context; runPass sets the model word and runs the claims.
class OutputsTest : public ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        cfg = std::make_unique<Configuration>();
    }
    void TearDown() override
    {
        cfg.reset();
        ConfigTest::TearDown();
    }
    void fresh()
    {
        // The old context goes before the reset, so none outlives the image it was opened on.
        cfg.reset();
        configurationResetForTests();
        cfg = std::make_unique<Configuration>();
    }
    void runPass(int model)
    {
        cfg->SetVcnf(34, static_cast<int16_t>(model));
        cfg->RebuildOutputAssignments();
    }
    static std::vector<int> claimedBy(int kind)
    {
        std::vector<int> v;
        for (int i = 0; i < kOutputChannels; ++i)
            if (outputChannels[i].claimedBy == kind)
                v.push_back(i);
        return v;
    }
    std::unique_ptr<Configuration> cfg;
};
