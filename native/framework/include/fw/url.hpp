// The one URL reader: absolute URLs read as a browser's URL parser reads them,
// for the permission checks, the HTTP client's redirects and the URLs the
// hidden views load.
// Pure logic; no display.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fw/result.hpp"

namespace fw {

struct url {
    std::string scheme;    // lower case, without the ':'
    std::string userinfo;  // escaped, without the '@'; empty when none
    std::string host;      // lower-case ASCII (IDN as punycode), IPv4 dotted, IPv6 in brackets;
                           // empty for a scheme without hosts ("mailto:", "javascript:")
    std::string port;      // decimal; empty for none or the scheme's default port
    std::string path;      // escaped; at least "/" when there is a host, else the opaque rest
    std::string query;     // escaped, with its '?'; empty when none
    std::string fragment;  // escaped, with its '#'; empty when none
    std::string href;      // the whole URL serialised, as it is loaded

    /// http, https, ws, wss and ftp: the schemes with hosts.
    bool has_host() const { return !host.empty(); }
    /// "scheme://host[:port]" for a URL with a host; "null" otherwise (an
    /// opaque origin, equal to no other).
    std::string origin() const;
};

/// Reads an absolute URL: outer blanks and C0 controls go, tabs and newlines
/// anywhere are dropped, backslashes count as slashes in http(s), hosts are
/// lower-cased, decoded and checked, default ports left out. The error's
/// message is the parser's wording ("relative URL without a base", "empty
/// host", "invalid port number", "invalid IPv4 address", "invalid IPv6
/// address", "invalid domain character", "invalid international domain name").
result<url> parse_url(std::string_view text);

/// The reading for a permission check: the text must need none of the
/// browser's repairs (no blank, control character or backslash anywhere, a
/// host written as it is read), so that whoever reads it next (curl, WebKit)
/// reaches the host that was checked.
result<url> parse_url_strict(std::string_view text);

/// A reference (a redirect's Location, say) made absolute against `base` as a
/// browser joins them, as text for the strict reading: an absolute reference
/// comes back exactly as written, a relative one takes what it lacks from
/// `base`. The text is not repaired, so the check sees what the server sent.
std::string join_reference(const url& base, std::string_view reference);

/// Whether two URLs have the same origin; an unreadable URL has none.
bool same_origin(std::string_view a, std::string_view b);

/// Percent escapes decoded ("+" as a blank when `plus_is_space`); a broken
/// escape stays as it is.
std::string percent_decode(std::string_view s, bool plus_is_space);

/// The first value of `key` in a query (without its '?'), decoded as a form
/// is; nullopt when the key is not there.
std::optional<std::string> first_query_value(std::string_view query, std::string_view key);

}  // namespace fw
