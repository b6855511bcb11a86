// The program's main loop on Qt passes the cases the hand-moved loop of the tests passes.
#include <memory>

#include <QCoreApplication>

#include "tests/platform/LoopCases.h"
#include "platform/qt/QtMainLoop.h"

namespace {

class QtApp : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "test_platform_qt";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QCoreApplication> app_;
};

const auto* const kApp = ::testing::AddGlobalTestEnvironment(new QtApp);

} // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Qt, MainLoopCases, platform::QtMainLoop);
