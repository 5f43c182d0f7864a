/*
 * Holds the client's rules that need no network, applied by the service and the worker. Redirects
 * rewrite a copy of the request's method, body flag and headers, and never touch the original.
 * Method and header-name checks, and head size limits, validate page input before curl sees it.
 * The sweep decision and the worker's wait time are pure functions of the state and clock values
 * they are given.
 */
#include "http_rules.hpp"

#include "fw/ascii.hpp"
#include "fw/url.hpp"

#include <algorithm>

namespace fw::http {
bool is_credential_header(std::string_view lower_name) {
    // API keys travel in x-api-key, api-key or x-goog-api-key, by service.
    static constexpr std::string_view names[] = {"authorization", "proxy-authorization", "cookie",
                                                 "x-api-key",     "api-key",             "x-goog-api-key"};
    // Only an exact match counts, so the caller must pass the name already lower-cased.
    return std::find(std::begin(names), std::end(names), lower_name) != std::end(names);
}

bool is_redirect_status(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

hop follow_redirect(long status, const std::string& method, const header_list& headers, std::string_view from_url,
                    std::string_view to_url) {
    hop next{method, true, headers};
    // For example, 303 after PUT becomes GET, 303 after HEAD stays HEAD, 301 after POST becomes
    // GET, and 302 after PUT stays PUT with its body.
    bool to_get = status == 303 ? method != "HEAD" : ((status == 301 || status == 302) && method == "POST");
    auto drop = [&](auto pred) {
        next.headers.erase(std::remove_if(next.headers.begin(), next.headers.end(),
                                          [&](const auto& h) { return pred(ascii_lower(h.first)); }),
                           next.headers.end());
    };
    if (to_get) {
        next.method = "GET";
        next.keep_body = false;
        drop([](const std::string& n) {
            return n == "content-type" || n == "content-length" || n == "content-encoding" || n == "content-language" ||
                   n == "content-location";
        });
    }
    // This runs after any switch to GET. Names are lower-cased here, so "Authorization" is removed
    // too when the origin changes.
    if (!same_origin(from_url, to_url)) drop([](const std::string& n) { return is_credential_header(n); });
    return next;
}

bool is_method_name(std::string_view method) {
    return !method.empty() && std::all_of(method.begin(), method.end(), [](unsigned char c) {
        return ascii_is_alnum(c) || c == '-' || c == '_';
    });
}

bool is_header_name(std::string_view name) {
    constexpr std::string_view punctuation = "!#$%&'*+-.^_`|~";
    return !name.empty() && std::all_of(name.begin(), name.end(), [&](unsigned char c) {
        return ascii_is_alnum(c) || punctuation.find(static_cast<char>(c)) != std::string_view::npos;
    });
}

std::optional<std::string> head_too_large(std::string_view url, const header_list& headers) {
    if (url.size() > max_url_bytes)
        return "the URL is too long: " + std::to_string(url.size()) + " bytes, at most " + std::to_string(max_url_bytes);
    std::size_t lines = 0;
    // For example, ("a", "bc") counts 1 + 2 + 4 = 7 bytes.
    for (const auto& [name, value] : headers) lines += name.size() + value.size() + 4;  // ": " and CRLF
    if (lines > max_header_bytes)
        return "the headers are too large: " + std::to_string(lines) + " bytes, at most " + std::to_string(max_header_bytes);
    return std::nullopt;
}

bool swept(stage at, bool readers_waiting, clock::time_point created, clock::time_point touched,
           clock::time_point now, const lifetimes& limits) {
    // Unsent requests age from creation. Others need a head and must not be ended, and they age
    // from their last touch only while no reader waits.
    if (at == stage::created || at == stage::cancelled) return now - created > limits.unsent;
    return has_head(at) && at != stage::ended && !readers_waiting && now - touched > limits.idle_body;
}

int worker_wait_ms(bool reader_waiting, bool requests_open, bool wakeup_failed) {
    constexpr int chunk_ms = 2;
    constexpr int look_ms = 1000;
    constexpr int until_woken_ms = 3'600'000;
    // A waiting reader takes precedence: 2 ms even if a wake-up failed.
    if (reader_waiting) return chunk_ms;
    return requests_open || wakeup_failed ? look_ms : until_woken_ms;
}

}  // namespace fw::http
