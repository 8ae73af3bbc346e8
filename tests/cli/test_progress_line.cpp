// The progress line of raravoz-index on a terminal, on a clock of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>

#include "cli/thumbnail_step.h"

namespace raravoz {
namespace {

TEST(ProgressLine, ShownOnlyAfterTheDelayInPlaceAndCleared) {
    std::ostringstream terminal;
    auto now = std::chrono::steady_clock::time_point{};
    ProgressLine line(terminal, std::chrono::seconds(1), [&] { return now; });
    line.Show(1, 480);
    now += std::chrono::milliseconds(999);
    line.Show(2, 480);
    line.Clear();
    EXPECT_EQ(terminal.str(), "");

    now += std::chrono::milliseconds(2);
    line.Show(10, 480);
    line.Show(480, 480);
    line.Clear();
    const std::string one = "raravoz-index: thumbnails 10 of 480";
    const std::string two = "raravoz-index: thumbnails 480 of 480";
    EXPECT_EQ(terminal.str(), "\r" + one + "\r" + two + "\r" + std::string(two.size(), ' ') + "\r");
}

}  // namespace
}  // namespace raravoz
