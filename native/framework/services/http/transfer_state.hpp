// What one transfer has received so far, apart from curl: the head being
// read (a 1xx or a followed redirect starts a new one), where a redirect
// leads, and the body bytes not yet handed to the page. Pure logic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http_rules.hpp"

namespace fw::http {

struct transfer_state {
    long status = 0;
    std::string status_text;
    header_list headers;
    bool saw_cookie = false;        // since the cookies were last written

    std::vector<std::uint8_t> buffer;
    std::size_t offset = 0;  // bytes of `buffer` already handed on

    enum class line { part_of_head, interim_head_ended, head_ended };

    /// Reads one header line as curl hands it (with its line end).
    line read_head_line(std::string_view raw);
    /// Forgets the head, for the next hop's.
    void new_head();

    /// The first Location the server sent, without outer blanks.
    std::optional<std::string_view> location() const;
    /// Whether this head is a redirect to follow, with `redirects_left`.
    bool is_redirect(long redirects_left) const;
    /// The Location joined to `current_url` as a browser joins them, not
    /// tidied: the text to check and request. Empty when there is none.
    std::optional<std::string> redirect_target(std::string_view current_url) const;

    std::size_t buffered() const { return buffer.size() - offset; }
    void append(const char* data, std::size_t n);
    /// Up to `max` buffered bytes followed by the end flag 0, as the page
    /// reads a chunk.
    std::vector<std::uint8_t> take_chunk(std::size_t max);
};

}  // namespace fw::http
