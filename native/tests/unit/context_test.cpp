/*
 * Tests version_numbers: parts read left to right, those after a missing or non-numeric one are 0,
 * and all three are 0 when the first fails or passes 32 bits.
 */
#include <gtest/gtest.h>

#include "fw/context.hpp"

namespace {

TEST(Version, NumbersForTheAutomationSession) {
    struct row {
        const char* text;
        std::array<unsigned, 3> numbers;
    } rows[] = {
        {"1.7.3", {1, 7, 3}},
        {"12.0.41", {12, 0, 41}},
        {"2.0.0-beta.1", {2, 0, 0}},
        {"3.1", {3, 1, 0}},
        {"1.x.3", {1, 0, 0}},
        {"v1.2.3", {0, 0, 0}},
        {"", {0, 0, 0}},
        {"4294967296.1.1", {0, 0, 0}},
        {"1..3", {1, 0, 0}},
    };
    for (const auto& r : rows) EXPECT_EQ(fw::version_numbers(r.text), r.numbers) << r.text;
}

}  // namespace
