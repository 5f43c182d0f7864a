// Permission sets and scopes: which operations a page may call and which URLs
// they may reach. Pure logic; no GTK.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

/// Who is calling: the window's label and the origin of the calling page.
struct caller {
    std::string window_label;
    std::string origin;  // "{scheme}://{host}" of the calling page; empty when unknown
};

struct permissions {
    std::set<std::string, std::less<>> granted;  // operation names, "service.operation"
    std::vector<std::string> windows;            // labels the grants apply to
    std::string app_origin;                      // the application's own pages
    std::vector<std::string> http_allow;         // URL patterns for the HTTP client
    std::vector<std::string> opener_allow;       // URL patterns for the link opener

    /// True when `who` is one of the granted windows on the application's own pages.
    bool caller_allowed(const caller& who) const;
    /// Empty when `op` may be called by `who`; else "Command {op} not allowed by ACL".
    std::optional<std::string> check_call(std::string_view op, const caller& who) const;
    /// Empty when the HTTP client may reach `url`; else the scope message.
    std::optional<std::string> check_http_url(std::string_view url) const;
    bool opener_allows(std::string_view url) const;
};

/// Matches a URL against one allow-list pattern: "https://**" (any address of
/// the scheme), "http://localhost:*" (that host, any port or none),
/// "mailto:*" (any text after the scheme).
bool url_matches(std::string_view pattern, std::string_view url);

std::string scope_message(std::string_view url);

}  // namespace fw
