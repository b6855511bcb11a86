#pragma once
// Cases every main loop must pass, the loop moved by hand in tests and the program's Qt
// loop alike; each test program instantiates them for its loops.

#include <algorithm>

#include <gtest/gtest.h>

#include "platform/MainLoop.h"

template <class Loop>
class MainLoopCases : public ::testing::Test {
protected:
    Loop loop;
};

TYPED_TEST_SUITE_P(MainLoopCases);

// A handler that waits for the link pumps the loop: its own timer must not run again
// inside it, or the handler would be re-entered with its state half changed.
TYPED_TEST_P(MainLoopCases, TimerIsNotReenteredWhileItsHandlerPumps)
{
    auto& loop = this->loop;
    int depth = 0, maxDepth = 0, calls = 0;
    const platform::MainLoop::TimerId id = loop.startTimer(5, [&] {
        ++calls;
        maxDepth = std::max(maxDepth, ++depth);
        loop.waitWhilePumping([] { return false; }, 20);
        --depth;
    });
    EXPECT_TRUE(loop.waitWhilePumping([&] { return calls >= 3; }, 5000));
    loop.stopTimer(id);
    EXPECT_EQ(maxDepth, 1);
}

REGISTER_TYPED_TEST_SUITE_P(MainLoopCases, TimerIsNotReenteredWhileItsHandlerPumps);
