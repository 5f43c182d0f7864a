/*
 * Holds what one transfer has received outside curl. read_head_line fills the status and headers,
 * clearing the headers at each status line, so the head after a 1xx or a followed redirect starts
 * empty. location and redirect_target read that head to find the next URL. Body bytes enter by
 * append and leave by take_chunk, with offset marking what has been handed on.
 */
#include "transfer_state.hpp"

#include <algorithm>
#include <cstdlib>

#include "fw/ascii.hpp"
#include "fw/url.hpp"

namespace fw::http {

transfer_state::line transfer_state::read_head_line(std::string_view raw) {
    std::string_view text = raw;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    if (text.substr(0, 5) == "HTTP/") {
        headers.clear();
        std::string line(text);
        auto sp = line.find(' ');
        // Example: "HTTP/1.1 301 Moved Permanently" gives 301 and "Moved Permanently". "HTTP/2
        // 200" gives 200 with empty text. A line with no space gives 0.
        status = sp == std::string::npos ? 0 : std::strtol(line.c_str() + sp + 1, nullptr, 10);
        auto sp2 = sp == std::string::npos ? std::string::npos : line.find(' ', sp + 1);
        status_text = sp2 == std::string::npos ? "" : line.substr(sp2 + 1);
        return line::part_of_head;
    }
    if (text.empty()) return status >= 100 && status < 200 ? line::interim_head_ended : line::head_ended;
    auto colon = text.find(':');
    // Lines without a colon are dropped.
    if (colon != std::string_view::npos) {
        std::string name(text.substr(0, colon));
        std::string value(text.substr(colon + 1));
        value.erase(0, value.find_first_not_of(" \t"));
        if (ascii_lower(name) == "set-cookie") saw_cookie = true;
        headers.emplace_back(std::move(name), std::move(value));
    }
    return line::part_of_head;
}

void transfer_state::new_head() {
    status = 0;
    status_text.clear();
    headers.clear();
}

std::optional<std::string_view> transfer_state::location() const {
    auto it = std::find_if(headers.begin(), headers.end(),
                           [](const auto& h) { return ascii_lower(h.first) == "location"; });
    if (it == headers.end()) return std::nullopt;
    std::string_view v = it->second;
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    return v;
}

bool transfer_state::is_redirect(long redirects_left) const {
    return redirects_left > 0 && is_redirect_status(status) && location().has_value();
}

std::optional<std::string> transfer_state::redirect_target(std::string_view current_url) const {
    auto sent = location();
    auto base = parse_url(current_url);
    if (!sent || sent->empty() || !base) return std::nullopt;
    return join_reference(base.value(), *sent);
}

void transfer_state::append(const char* data, std::size_t n) {
    // Once every byte has been handed on, the buffer is emptied first, so it does not keep
    // growing.
    if (offset > 0 && offset == buffer.size()) {
        buffer.clear();
        offset = 0;
    }
    buffer.insert(buffer.end(), data, data + n);
}

std::vector<std::uint8_t> transfer_state::take_chunk(std::size_t max) {
    // Example: 10 bytes with offset 4 and max 4 give bytes 4 to 7 plus the 0 flag, and offset
    // becomes 8.
    std::size_t n = std::min(buffered(), max);
    std::vector<std::uint8_t> chunk;
    chunk.reserve(n + 1);
    chunk.insert(chunk.end(), buffer.begin() + static_cast<long>(offset), buffer.begin() + static_cast<long>(offset + n));
    chunk.push_back(0);
    offset += n;
    if (offset == buffer.size()) {
        buffer.clear();
        offset = 0;
    }
    return chunk;
}

}  // namespace fw::http
