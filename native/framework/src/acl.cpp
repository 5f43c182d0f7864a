#include "fw/acl.hpp"

#include <algorithm>
#include <cctype>

namespace fw {
namespace {

struct url_parts {
    std::string scheme;
    std::string host;
    std::string port;
    bool has_authority = false;
};

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// A strict reading of an absolute URL. Anything a browser or curl might read
// differently from us (blanks, control characters, backslashes) is refused, so
// the check and the transport can never disagree about the host.
std::optional<url_parts> parse_url(std::string_view url) {
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f || c == '\\') return std::nullopt;
    auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    url_parts p;
    p.scheme = lower(url.substr(0, colon));
    if (!std::isalpha(static_cast<unsigned char>(p.scheme[0]))) return std::nullopt;
    for (unsigned char c : p.scheme)
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    std::string_view rest = url.substr(colon + 1);
    if (rest.substr(0, 2) != "//") return p;
    p.has_authority = true;
    rest.remove_prefix(2);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority, port;
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
        }
    } else if (auto c = authority.rfind(':'); c != std::string_view::npos) {
        host = authority.substr(0, c);
        port = authority.substr(c + 1);
    }
    for (unsigned char c : port)
        if (!std::isdigit(c)) return std::nullopt;
    if (host.empty()) return std::nullopt;
    p.host = lower(host);
    p.port = std::string(port);
    return p;
}

}  // namespace

bool url_matches(std::string_view pattern, std::string_view url) {
    auto u = parse_url(url);
    if (!u) return false;
    auto colon = pattern.find(':');
    if (colon == std::string_view::npos) return false;
    if (lower(pattern.substr(0, colon)) != u->scheme) return false;
    std::string_view rest = pattern.substr(colon + 1);
    if (rest == "*") return true;  // "mailto:*": anything after the scheme
    if (rest.substr(0, 2) != "//" || !u->has_authority) return false;
    rest.remove_prefix(2);
    if (rest == "**" || rest == "*") return true;  // any host of the scheme
    // "host:*" or "host": that host exactly, any port for ":*".
    std::string_view host = rest, port;
    if (auto c = rest.rfind(':'); c != std::string_view::npos) {
        host = rest.substr(0, c);
        port = rest.substr(c + 1);
    }
    if (lower(host) != u->host) return false;
    if (port == "*") return true;
    return port == u->port;
}

std::string scope_message(std::string_view url) {
    return "url not allowed on the configured scope: " + std::string(url);
}

bool permissions::caller_allowed(const caller& who) const {
    bool window_ok = std::find(windows.begin(), windows.end(), who.window_label) != windows.end();
    bool origin_ok = !app_origin.empty() && who.origin == app_origin;
    return window_ok && origin_ok;
}

std::optional<std::string> permissions::check_call(std::string_view op, const caller& who) const {
    if (caller_allowed(who) && granted.count(op)) return std::nullopt;
    return "Command " + std::string(op) + " not allowed by ACL";
}

std::optional<std::string> permissions::check_http_url(std::string_view url) const {
    for (const auto& p : http_allow)
        if (url_matches(p, url)) return std::nullopt;
    return scope_message(url);
}

bool permissions::opener_allows(std::string_view url) const {
    return std::any_of(opener_allow.begin(), opener_allow.end(),
                       [&](const std::string& p) { return url_matches(p, url); });
}

}  // namespace fw
