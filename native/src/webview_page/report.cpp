// What the harvest command reads: its arguments, the navigation that carries
// the page script's report, and the report itself. No display needed.
#include "webview_page/report.hpp"

#include <glib.h>

#include "fw/args.hpp"
#include "fw/gobject.hpp"
#include "fw/url.hpp"

namespace merovale::webview_page {

namespace {

constexpr std::string_view command_name = "webview_fetch_page";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Invalid UTF-8 becomes U+FFFD, as a browser decodes form data.
std::string valid_utf8(std::string s) {
    if (g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr)) return s;
    fw::gchar_ptr fixed(g_utf8_make_valid(s.data(), static_cast<gssize>(s.size())));
    return fixed.get();
}

}  // namespace

fw::result<FetchPageArgs> read_fetch_page_args(const fw::json& args) {
    auto url = fw::args(args, std::string(command_name)).text("url");
    if (!url) return url.err();
    return FetchPageArgs{std::move(url.value())};
}

std::optional<std::optional<std::string>> read_sentinel(std::string_view target) {
    auto u = fw::parse_url(target);
    // The sentinel host itself only: a sub-domain, or an empty or blank host
    // (which the reader refuses), is an ordinary navigation.
    if (!u || u->host != HARVEST_HOST) return std::nullopt;
    // The first "d" counts: a later duplicate must not replace it.
    std::string_view query = u->query;
    if (!query.empty()) query.remove_prefix(1);
    auto d = fw::first_query_value(query, "d");
    if (!d) return std::optional<std::string>();
    return std::optional<std::string>(valid_utf8(std::move(*d)));
}

bool on_harvest_navigation(const std::shared_ptr<PayloadSlot>& slot, std::string_view target) {
    auto report = read_sentinel(target);
    if (!report) return true;
    if (*report) slot->store(std::move(**report));
    return false;
}

fw::result<report_json> read_report(std::string text) {
    // Lone surrogate escapes ("\ud83d" without its low half, left by a cut
    // inside a pair) become U+FFFD, which the JSON reader would otherwise refuse.
    auto escape_at = [&](std::size_t i) -> int {
        if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
        int v = 0;
        for (std::size_t k = i + 2; k < i + 6; ++k) {
            int d = hex_value(text[k]);
            if (d < 0) return -1;
            v = v * 16 + d;
        }
        return v;
    };
    if (fw::json_too_deep(text)) return fw::make_error(fw::errc::bad_data, "Bad harvest payload: nesting too deep");
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (!in_string) {
            if (c == '"') in_string = true;
            continue;
        }
        if (c == '"') { in_string = false; continue; }
        if (c != '\\') continue;
        int u = escape_at(i);
        if (u < 0) { ++i; continue; }
        if (u >= 0xd800 && u <= 0xdbff) {
            int low = escape_at(i + 6);
            if (low >= 0xdc00 && low <= 0xdfff) { i += 11; continue; }
            text.replace(i, 6, "\\ufffd");
        } else if (u >= 0xdc00 && u <= 0xdfff) {
            text.replace(i, 6, "\\ufffd");
        }
        i += 5;
    }
    try {
        return report_json::parse(text);
    } catch (const report_json::parse_error& e) {
        std::string what = e.what();
        // Drop the library's "[json.exception.parse_error.101] " tag.
        if (auto close = what.find("] "); what.rfind("[json.exception", 0) == 0 && close != std::string::npos)
            what = what.substr(close + 2);
        return fw::make_error(fw::errc::bad_data, "Bad harvest payload: " + what);
    }
}

}  // namespace merovale::webview_page
