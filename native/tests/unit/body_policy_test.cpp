// When a waiting read of a body is answered, and when its transfer pauses
// and goes on again.
#include <gtest/gtest.h>

#include "services/http/body_policy.hpp"

namespace {

using namespace std::chrono_literals;
using fw::http::read_answer;

// Each row is one body_view: bytes buffered, finished, failed, paused, then how long the read has
// waited. Buffered bytes go out as a chunk once they fill one, once the wait reaches 8 ms, or when
// no more are coming soon (finished, failed or paused); with nothing buffered the read ends, fails
// or is told not yet.
TEST(BodyPolicy, AReadIsAnsweredWhenAChunkIsWorthIt) {
    const fw::http::body_limits limits;  // 1 MiB is a full chunk, 8 ms the wait
    struct row {
        const char* name;
        fw::http::body_view body;
        read_answer expected;
    } rows[] = {
        {"a few bytes, just asked", {100, false, false, false, 1ms}, read_answer::wait},
        {"a few bytes, waited long enough", {100, false, false, false, 8ms}, read_answer::chunk},
        {"a full chunk at once", {1u << 20, false, false, false, 0ms}, read_answer::chunk},
        {"a paused transfer is not waited for", {100, false, false, true, 0ms}, read_answer::chunk},
        {"the last bytes of a finished body", {100, true, false, false, 0ms}, read_answer::chunk},
        {"bytes before a failure still go", {100, false, true, false, 0ms}, read_answer::chunk},
        {"nothing left, failed", {0, false, true, false, 0ms}, read_answer::fail},
        {"nothing left, finished", {0, true, false, false, 0ms}, read_answer::end},
        {"nothing yet", {0, false, false, false, 50ms}, read_answer::not_yet},
    };
    for (const auto& r : rows) EXPECT_EQ(answer_read(r.body, limits), r.expected) << r.name;
}

// Pausing starts at max_buffered itself (1000 pauses, 999 does not) and resuming needs less than
// half (499 resumes, 500 does not), so between the two a transfer keeps whichever state it is in.
TEST(BodyPolicy, ATransferPausesAtTheLimitAndGoesOnAtHalf) {
    fw::http::body_limits limits;
    limits.max_buffered = 1000;
    EXPECT_FALSE(pause_transfer(999, limits));
    EXPECT_TRUE(pause_transfer(1000, limits));
    EXPECT_FALSE(resume_transfer(500, limits));
    EXPECT_TRUE(resume_transfer(499, limits));
}

}  // namespace
