#include "fw/acl.hpp"

#include "fw/ascii.hpp"
#include "fw/url.hpp"

#include <algorithm>

namespace fw {
bool url_matches(std::string_view pattern, std::string_view url) {
    // Anything a browser or curl might read differently from the check is
    // refused, so the check and the transport never disagree about the host.
    auto u = parse_url_strict(url);
    if (!u) return false;
    auto colon = pattern.find(':');
    if (colon == std::string_view::npos) return false;
    if (ascii_lower(pattern.substr(0, colon)) != u->scheme) return false;
    std::string_view rest = pattern.substr(colon + 1);
    if (rest == "*") return true;  // "mailto:*": anything after the scheme
    if (rest.substr(0, 2) != "//" || !u->has_host()) return false;
    rest.remove_prefix(2);
    if (rest == "**" || rest == "*") return true;  // any host of the scheme
    // "host:*" or "host": that host exactly, any port for ":*".
    std::string_view host = rest, port;
    if (auto c = rest.rfind(':'); c != std::string_view::npos) {
        host = rest.substr(0, c);
        port = rest.substr(c + 1);
    }
    if (ascii_lower(host) != u->host) return false;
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
