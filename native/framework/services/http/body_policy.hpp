// When a page's read of a response body is answered, and when the transfer
// feeding it pauses and resumes. Pure logic.
#pragma once

#include <chrono>
#include <cstddef>

namespace fw::http {

struct body_limits {
    std::size_t max_chunk = 4u << 20;   // bytes handed to the page per read
    // A read waits a moment for a fuller chunk: each crossing to the page
    // costs far more than the bytes it carries.
    std::size_t full_chunk = 1u << 20;
    std::chrono::milliseconds chunk_wait{8};
    std::size_t max_buffered = 8u << 20;  // unread bytes before the transfer pauses
};

/// What the body holds for the waiting reader.
struct body_view {
    std::size_t buffered = 0;
    bool finished = false;  // the transfer ended well: no more bytes come
    bool failed = false;    // the transfer ended with an error
    bool paused = false;    // the transfer waits for the page to read
    std::chrono::steady_clock::duration waited{};  // since the first waiting reader came
};

enum class read_answer {
    chunk,     // hand over up to max_chunk bytes now
    wait,      // bytes are there, but a fuller chunk is worth a moment's wait
    fail,      // nothing left: the transfer's error
    end,       // nothing left: the end flag
    not_yet,   // nothing yet: the reader waits for the transfer
};

read_answer answer_read(const body_view& b, const body_limits& limits);

/// Whether the transfer pauses instead of taking more bytes.
bool pause_transfer(std::size_t buffered, const body_limits& limits);
/// Whether a paused transfer goes on: the page has read half of what stopped it.
bool resume_transfer(std::size_t buffered, const body_limits& limits);

}  // namespace fw::http
