// The demonstration configuration the program's simulation starts with is what its own
// writer makes of it.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "config/Configuration.h"
#include "config/Image.h"
#include "config/Settings.h"
#include "shell/simulation/Demonstration.h"

namespace {

std::string contents(const std::string& path)
{
    // Binary mode keeps line-end bytes untranslated, since the comparison is byte for byte.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Demonstration, TheShippedFileIsTheWritersOwnOutput)
{
    const std::string shipped = contents(VELKORAN_DEMO_SETTINGS);
    // A file that can't be opened also reads as empty, so this stops the test there.
    ASSERT_FALSE(shipped.empty());
    const std::string copy = ::testing::TempDir() + "Demostracion.vkran";
    // The temporary stream closes at the end of this statement, so the copy is complete before it
    // is rewritten.
    std::ofstream(copy, std::ios::binary) << shipped;
    ASSERT_EQ(rewriteDemonstration(copy), kSettingsOk);
    EXPECT_TRUE(contents(copy) == shipped) << "rewrite it with make_demonstration";
    std::remove(copy.c_str());
    configurationResetForTests();
}

} // namespace
