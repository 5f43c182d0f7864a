#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "services/window/window_frame.hpp"

namespace {

namespace wf = fw::window_frame;

TEST(WindowFrame, ContentSizeInLogicalPixels) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct row {
        double width, height;
        bool physical;
        int scale;
        bool ok;
        wf::size out;
    } rows[] = {
        {440, 700, false, 2, true, {440, 700}},
        {440.5, 699.4, false, 1, true, {441, 699}},
        {880, 1400, true, 2, true, {440, 700}},
        {881, 1401, true, 2, true, {441, 701}},
        {440, 700, true, 0, true, {440, 700}},
        {1, 1, false, 1, true, {1, 1}},
        {99999, 99999, false, 1, true, {99999, 99999}},
        {0.9, 700, false, 1, false, {}},
        {440, 0, false, 1, false, {}},
        {-440, 700, false, 1, false, {}},
        {100000, 700, false, 1, false, {}},
        {1.5, 700, true, 2, false, {}},
        {nan, 700, false, 1, false, {}},
        {440, inf, false, 1, false, {}},
    };
    for (const auto& r : rows) {
        auto s = wf::content_size(r.width, r.height, r.physical, r.scale);
        ASSERT_EQ(s.ok(), r.ok) << r.width << " x " << r.height;
        if (r.ok) {
            EXPECT_EQ(*s, r.out) << r.width << " x " << r.height;
        } else {
            EXPECT_EQ(s.err().message, "window.set_size: size out of range");
        }
    }
}

// A sequence of calls on one window, as the page's fit makes them: the frame
// is learnt once the layout has settled and kept while it has not.
TEST(WindowFrame, LearnsTheFrameOnlyFromASettledLayout) {
    struct step {
        wf::size content, window_now, view_now, expected;
    } steps[] = {
        // Not yet allocated: nothing to learn, the content size goes as it is.
        {{440, 600}, {440, 700}, {0, 0}, {440, 600}},
        // First settled measure: 12 px of borders around the width, 40 above.
        {{440, 650}, {452, 640}, {440, 600}, {452, 690}},
        // The view still has its old size: the frame stays as learnt.
        {{440, 500}, {452, 690}, {440, 600}, {452, 540}},
        // Settled at the last size asked: learnt again (the frame grew).
        {{440, 520}, {456, 550}, {440, 500}, {456, 570}},
        // A window smaller than its view (mid-resize) adds nothing.
        {{440, 520}, {400, 500}, {440, 520}, {440, 520}},
    };
    wf::frame f;
    int i = 0;
    for (const auto& s : steps) {
        EXPECT_EQ(wf::window_size(f, s.content, s.window_now, s.view_now), s.expected) << "step " << i;
        EXPECT_EQ(f.asked, s.content) << "step " << i;
        ++i;
    }
}

}  // namespace
