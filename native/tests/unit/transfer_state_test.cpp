/*
 * Checks transfer_state, which reads a response head one line at a time, answers redirect
 * questions from that head, and buffers body bytes to hand out in chunks. An interim head such as
 * 100 Continue is dropped at its blank line. The final head sets the status, its text and the
 * headers. new_head clears these for the next hop but keeps saw_cookie.
 */
#include <gtest/gtest.h>

#include <string>

#include "services/http/transfer_state.hpp"

namespace {

using fw::http::transfer_state;
using line = transfer_state::line;

TEST(TransferState, ReadsTheLastHeadAfterInterimOnes) {
    transfer_state t;
    EXPECT_EQ(t.read_head_line("HTTP/1.1 100 Continue\r\n"), line::part_of_head);
    EXPECT_EQ(t.read_head_line("\r\n"), line::interim_head_ended);
    // The status text is everything after the code, spaces included.
    EXPECT_EQ(t.read_head_line("HTTP/1.1 404 Not Found Here\r\n"), line::part_of_head);
    // Spaces before a header value are dropped and spaces after it are kept, as the "spaced "
    // check below shows.
    EXPECT_EQ(t.read_head_line("X-A:  spaced \r\n"), line::part_of_head);
    EXPECT_EQ(t.read_head_line("Set-Cookie: s=1\r\n"), line::part_of_head);
    // A line with no colon is skipped. Only X-A and Set-Cookie end up in the headers.
    EXPECT_EQ(t.read_head_line("no colon\r\n"), line::part_of_head);
    EXPECT_EQ(t.read_head_line("\r\n"), line::head_ended);
    EXPECT_EQ(t.status, 404);
    EXPECT_EQ(t.status_text, "Not Found Here");
    ASSERT_EQ(t.headers.size(), 2u);
    EXPECT_EQ(t.headers[0].second, "spaced ");
    EXPECT_TRUE(t.saw_cookie);
    t.new_head();
    EXPECT_EQ(t.status, 0);
    EXPECT_TRUE(t.headers.empty());
    EXPECT_TRUE(t.saw_cookie);  // kept until the cookies are written
}

// A redirect needs a redirect status, a Location header and redirects_left above 0: 302 with 0
// left is refused, while 303 with 1 left follows. A 200 with a Location still yields a target. An
// empty Location counts as a redirect but gives no target. Targets are joined to `from` without
// repair, so "0x7f.1" and "%6c" stay as they are, and only the trailing space of the 307 row is
// trimmed.
TEST(TransferState, ARedirectLeadsWhereTheServerSaid) {
    const std::string from = "http://127.0.0.1:8080/a/b?q=1";
    struct row {
        const char* status_line;
        const char* location;  // null: none sent
        long redirects_left;
        bool redirect;
        const char* target;  // null: no usable target
    } rows[] = {
        {"HTTP/1.1 302 Found", "/final", 3, true, "http://127.0.0.1:8080/final"},
        {"HTTP/1.1 301 Moved", "http://0x7f.1:8080/x", 3, true, "http://0x7f.1:8080/x"},
        {"HTTP/1.1 307 Temporary", "http://%6cocalhost:8080/x ", 3, true, "http://%6cocalhost:8080/x"},
        {"HTTP/1.1 308 Permanent", "//2130706433:8080/x", 3, true, "http://2130706433:8080/x"},
        {"HTTP/1.1 303 See Other", "next", 1, true, "http://127.0.0.1:8080/a/next"},
        {"HTTP/1.1 302 Found", "/final", 0, false, "http://127.0.0.1:8080/final"},
        {"HTTP/1.1 200 OK", "/final", 3, false, "http://127.0.0.1:8080/final"},
        {"HTTP/1.1 302 Found", nullptr, 3, false, nullptr},
        {"HTTP/1.1 302 Found", "", 3, true, nullptr},
    };
    for (const auto& r : rows) {
        transfer_state t;
        t.read_head_line(r.status_line);
        if (r.location) {
            // The header name is matched whatever its case, and the second Location must not
            // replace the first.
            t.read_head_line(std::string("LOCATION: ") + r.location);
            t.read_head_line("Location: /second-is-ignored");
        }
        EXPECT_EQ(t.is_redirect(r.redirects_left), r.redirect) << r.status_line << " " << r.location;
        auto target = t.redirect_target(from);
        if (!r.target) {
            EXPECT_FALSE(target) << r.location;
        } else {
            ASSERT_TRUE(target) << r.location;
            EXPECT_EQ(*target, r.target);
        }
    }
}

// take_chunk(n) returns up to n buffered bytes followed by a 0 byte and keeps the rest. With
// "abcdef" and n = 4 it gives "abcd\0" and leaves 2 bytes. After "gh" is added, n = 100 gives
// "efgh\0". An empty buffer gives only {0}.
TEST(TransferState, ChunksEndWithTheirFlagAndTheBufferIsReused) {
    transfer_state t;
    t.append("abcdef", 6);
    auto first = t.take_chunk(4);
    EXPECT_EQ(std::string(first.begin(), first.end()), std::string("abcd\0", 5));
    EXPECT_EQ(t.buffered(), 2u);
    t.append("gh", 2);
    auto rest = t.take_chunk(100);
    EXPECT_EQ(std::string(rest.begin(), rest.end()), std::string("efgh\0", 5));
    EXPECT_EQ(t.buffered(), 0u);
    EXPECT_TRUE(t.buffer.empty());
    EXPECT_EQ(t.take_chunk(4), std::vector<std::uint8_t>{0});
}

}  // namespace
