// Every test program on the platform layer fails a test that starts a modal
// run (a dialog box, a tracked menu, a message box) no driver expects,
// instead of waiting for input until CTest's timeout: the run ends at once
// as cancelled and the test fails with the run's name. Tests that drive
// modal runs say so (plat::testing::repeatUntil, ExpectModalRuns); a
// repeatUntil still running when its test ends is ended with it.
#include "UnexpectedModals.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/qt/testing.h"

namespace iw::test {

void ReportUnexpectedModals() {
    plat::testing::setUnexpectedModalReport([](const std::string& what) {
        ADD_FAILURE() << "a modal run that no test drives was cancelled: " << what;
    });
}

namespace {

// A driver's life ends with its test.
class EndDriversWithTheTest : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { plat::testing::stopRepeats(); }
};

const bool gReported = [] {
    ReportUnexpectedModals();
    ::testing::UnitTest::GetInstance()->listeners().Append(new EndDriversWithTheTest);
    return true;
}();

}  // namespace
}  // namespace iw::test
