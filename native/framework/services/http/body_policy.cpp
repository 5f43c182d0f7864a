/*
 * Decides per read whether the page gets the buffered bytes now or after a short wait. It pauses
 * the transfer at max_buffered unread bytes and resumes it below half of that.
 */
#include "body_policy.hpp"

namespace fw::http {

read_answer answer_read(const body_view& b, const body_limits& limits) {
    if (b.buffered > 0) {
        bool settled = b.finished || b.failed;
        bool worth_it = b.buffered >= limits.full_chunk || b.paused || b.waited >= limits.chunk_wait;
        return settled || worth_it ? read_answer::chunk : read_answer::wait;
    }
    if (b.failed) return read_answer::fail;
    if (b.finished) return read_answer::end;
    return read_answer::not_yet;
}

bool pause_transfer(std::size_t buffered, const body_limits& limits) { return buffered >= limits.max_buffered; }

// With the default 8 MiB, pausing starts at 8 MiB and resuming needs under 4 MiB, so both never
// hold at once and the transfer does not flip on each read.
bool resume_transfer(std::size_t buffered, const body_limits& limits) { return buffered < limits.max_buffered / 2; }

}  // namespace fw::http
