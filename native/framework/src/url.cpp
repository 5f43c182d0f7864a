/*
 * Parses URL text into its parts and an href, following browser rules for http, https, ws, wss and
 * ftp and keeping any other scheme as an opaque path. read does the work. It trims the text, finds
 * the scheme and splits the authority into userinfo, host and port. It reads the host through
 * parse_host (IPv6, percent-decoding, GLib IDN conversion, lowercasing, IPv4 number forms) and
 * escapes path, query and fragment. parse_url_strict reads the same way but also requires the text
 * to be written as it is read. The remaining functions resolve references, compare origins and
 * decode query text.
 */
#include "fw/url.hpp"

#include "fw/ascii.hpp"
#include "fw/gobject.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

namespace fw {
namespace {

error url_error(std::string message) { return make_error(errc::invalid_argument, std::move(message)); }

// -1 for anything not a hex digit, so a caller tests validity and digit range in one compare.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_c0_or_space(unsigned char c) { return c <= 0x20; }

// The only schemes that get an authority; default_port knows a port for each.
bool special_scheme(std::string_view s) { return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp"; }

// Bytes a browser would escape in a path, query or fragment.
std::string escape_component(std::string_view s) {
    // Escapes controls, space, DEL and above, and " < > `; '%' passes, so escapes already present
    // stay as they are. E.g. "a b" becomes "a%20b" and the UTF-8 byte 0xC3 becomes "%C3".
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s) {
        if (c <= 0x20 || c >= 0x7f || c == '"' || c == '<' || c == '>' || c == '`') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// One IPv4 part: decimal, 0x-hex or 0-octal.
std::optional<std::uint64_t> ipv4_number(std::string_view p) {
    if (p.empty()) return std::nullopt;
    int base = 10;
    // A lone "0" stays decimal and "0x" with nothing after yields 0; "08" fails, as 8 is no octal
    // digit. E.g. "0x1F" is 31 and "017" is 15.
    if (p.size() >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p.remove_prefix(2);
    } else if (p.size() >= 2 && p[0] == '0') {
        base = 8;
        p.remove_prefix(1);
    }
    std::uint64_t v = 0;
    for (char c : p) {
        int d = hex_value(c);
        if (d < 0 || d >= base) return std::nullopt;
        v = v * base + d;
        // Stops before v*base could overflow 64 bits; a part this large is already too big for any
        // address.
        if (v > 0xffffffffULL * 256) return std::nullopt;
    }
    return v;
}

bool ends_in_number(std::string_view host) {
    if (!host.empty() && host.back() == '.') host.remove_suffix(1);
    auto last = host.substr(host.rfind('.') == std::string_view::npos ? 0 : host.rfind('.') + 1);
    if (last.empty()) return false;
    if (last.find_first_not_of("0123456789") == std::string_view::npos) return true;
    return ipv4_number(last).has_value() && last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X');
}

result<std::string> parse_ipv4(std::string_view host) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= host.size(); ++i)
        if (i == host.size() || host[i] == '.') {
            parts.push_back(host.substr(start, i - start));
            start = i + 1;
        }
    // One trailing dot, as in "1.2.3.4.", makes no fifth part; any other empty part fails in
    // ipv4_number.
    if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
    if (parts.size() > 4) return url_error("invalid IPv4 address");
    std::vector<std::uint64_t> nums;
    for (auto p : parts) {
        auto n = ipv4_number(p);
        if (!n) return url_error("invalid IPv4 address");
        nums.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < nums.size(); ++i)
        if (nums[i] > 255) return url_error("invalid IPv4 address");
    std::uint64_t limit = 1ULL << (8 * (5 - nums.size()));
    if (nums.back() >= limit) return url_error("invalid IPv4 address");
    std::uint64_t v = nums.back();
    for (std::size_t i = 0; i + 1 < nums.size(); ++i) v += nums[i] << (8 * (3 - i));
    return std::to_string((v >> 24) & 255) + "." + std::to_string((v >> 16) & 255) + "." +
           std::to_string((v >> 8) & 255) + "." + std::to_string(v & 255);
}

// Bracketed text must be IPv6: GLib checks it, the ':' test refuses a bracketed IPv4, a zone '%'
// is refused, and it is only lowercased.
result<std::string> parse_host(std::string_view raw) {
    if (raw.empty()) return url_error("empty host");
    if (raw.front() == '[') {
        if (raw.back() != ']') return url_error("invalid IPv6 address");
        std::string inner(raw.substr(1, raw.size() - 2));
        if (inner.find('%') != std::string::npos || !g_hostname_is_ip_address(inner.c_str()) ||
            inner.find(':') == std::string::npos)
            return url_error("invalid IPv6 address");
        return "[" + ascii_lower(inner) + "]";
    }
    // Other hosts are percent-decoded first, with '+' kept, so "%41" ends up as "a"; the bytes
    // must be UTF-8, and non-ASCII names go through GLib's IDN conversion.
    std::string decoded = percent_decode(raw, false);
    if (!g_utf8_validate(decoded.data(), static_cast<gssize>(decoded.size()), nullptr))
        return url_error("invalid international domain name");
    std::string ascii = decoded;
    bool plain = std::all_of(decoded.begin(), decoded.end(), [](unsigned char c) { return c < 0x80; });
    if (!plain) {
        gchar_ptr a(g_hostname_to_ascii(decoded.c_str()));
        if (!a) return url_error("invalid international domain name");
        ascii = a.get();
    }
    ascii = ascii_lower(ascii);
    if (ascii.empty()) return url_error("empty host");
    // Forbidden bytes are checked on the final ASCII form, so one written as an escape is caught
    // too.
    for (unsigned char c : ascii)
        if (c <= 0x20 || c == 0x7f || std::string_view("#%/:<>?@[\\]^|").find(static_cast<char>(c)) != std::string_view::npos)
            return url_error("invalid domain character");
    // Any host whose last label is a number is held to IPv4 rules, so "foo.1" fails instead of
    // being read as a domain.
    if (ends_in_number(ascii)) return parse_ipv4(ascii);
    return ascii;
}

std::string default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return "80";
    if (scheme == "https" || scheme == "wss") return "443";
    if (scheme == "ftp") return "21";
    return {};
}

// The reading itself; `raw_host` receives the host as it was written.
result<url> read(std::string_view text, std::string* raw_host) {
    while (!text.empty() && is_c0_or_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_c0_or_space(text.back())) text.remove_suffix(1);
    // Bytes up to space are trimmed from both ends; tabs, newlines and carriage returns are then
    // dropped anywhere.
    std::string input;
    input.reserve(text.size());
    for (char c : text)
        if (c != '\t' && c != '\n' && c != '\r') input += c;

    std::size_t colon = std::string::npos;
    // A scheme is a letter, then letters, digits, '+', '-' or '.' up to a ':'; any other byte
    // first, as in "/x" or "a b:c", leaves none.
    if (!input.empty() && ascii_is_alpha(static_cast<unsigned char>(input[0]))) {
        for (std::size_t i = 1; i < input.size(); ++i) {
            unsigned char c = input[i];
            if (c == ':') {
                colon = i;
                break;
            }
            if (!ascii_is_alnum(c) && c != '+' && c != '-' && c != '.') break;
        }
    }
    if (colon == std::string::npos) return url_error("relative URL without a base");
    url out;
    out.scheme = ascii_lower(std::string_view(input).substr(0, colon));
    std::string_view rest = std::string_view(input).substr(colon + 1);
    // Any other scheme keeps the rest as an escaped opaque path with no host, so its origin is
    // "null": "mailto:A b" reads as "mailto:A%20b".
    if (!special_scheme(out.scheme)) {
        out.path = escape_component(rest);
        out.href = out.scheme + ":" + out.path;
        return out;
    }
    while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
    auto end = rest.find_first_of("/\\?#");
    std::string_view authority = rest.substr(0, end);
    std::string_view tail = end == std::string_view::npos ? std::string_view() : rest.substr(end);

    // The last '@' splits off userinfo, so "a@b@host" keeps "a@b".
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        out.userinfo = escape_component(authority.substr(0, at));
        authority.remove_prefix(at + 1);
        if (authority.empty()) return url_error("empty host");
    }
    std::string_view host_text = authority, port_text;
    auto bracket = authority.rfind(']');
    auto port_colon = authority.rfind(':');
    // A port follows the last ':' after any ']', so colons inside an IPv6 literal are not taken
    // for one.
    if (port_colon != std::string_view::npos && (bracket == std::string_view::npos || port_colon > bracket)) {
        host_text = authority.substr(0, port_colon);
        port_text = authority.substr(port_colon + 1);
    }
    if (raw_host) *raw_host = std::string(host_text);
    auto host = parse_host(host_text);
    if (!host) return host.err();
    out.host = std::move(host.value());
    if (!port_text.empty()) {
        if (port_text.find_first_not_of("0123456789") != std::string_view::npos) return url_error("invalid port number");
        // Leading zeros are cut but one digit kept: "0080" gives "80", then dropped for http as
        // its default, and "000" gives "0". A ':' with nothing after means no port.
        auto digits = port_text.substr(std::min(port_text.find_first_not_of('0'), port_text.size() - 1));
        if (digits.size() > 5 || std::stoul(std::string(digits)) > 65535) return url_error("invalid port number");
        if (digits != default_port(out.scheme)) out.port = digits;
    }

    // Backslashes in the path become slashes, and an empty path becomes "/".
    auto q = tail.find_first_of("?#");
    std::string path(tail.substr(0, q));
    for (auto& c : path)
        if (c == '\\') c = '/';
    if (path.empty()) path = "/";
    out.path = escape_component(path);
    if (q != std::string_view::npos) {
        std::string_view after = tail.substr(q);
        auto hash = after.find('#');
        // A tail starting with '#' has no query; the query keeps its '?' and the fragment its '#',
        // so href is plain concatenation.
        if (after.front() == '?') out.query = escape_component(after.substr(0, hash));
        if (hash != std::string_view::npos) out.fragment = escape_component(after.substr(hash));
    }
    out.href = out.scheme + "://" + (out.userinfo.empty() ? "" : out.userinfo + "@") + out.host +
               (out.port.empty() ? "" : ":" + out.port) + out.path + out.query + out.fragment;
    return out;
}

}  // namespace

// The default port was already dropped in read, so it never shows here.
std::string url::origin() const {
    if (host.empty()) return "null";
    return scheme + "://" + host + (port.empty() ? "" : ":" + port);
}

result<url> parse_url(std::string_view text) { return read(text, nullptr); }

// Refuses every blank, control byte, DEL and backslash before any trimming could hide them; URLs
// without a host come back as read.
result<url> parse_url_strict(std::string_view text) {
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7f || c == '\\') return url_error("blank, control character or backslash in the URL");
    std::string raw_host;
    auto u = read(text, &raw_host);
    if (!u) return u;
    if (!u->has_host()) return u;
    // "https:/x" and "https:///x" are repaired by a browser, not by curl.
    std::string_view after = text.substr(u->scheme.size() + 1);
    // The scheme was lowercased but kept its length, so the text after its ':' is found by
    // position.
    if (after.substr(0, 2) != "//" || after.substr(2, 1) == "/") return url_error("not written as scheme://host");
    if (ascii_lower(raw_host) != u->host) return url_error("host not written as it is read");
    return u;
}

// A reference with a scheme comes back unchanged. "//..." takes base's scheme, "/..." its
// authority, and "?..." its path. Empty or "#..." keeps its path and query. Anything else replaces
// the last segment, e.g. base path "/a/b.html" and "c.png" give "/a/c.png". The result is plain
// text, neither parsed nor escaped.
std::string join_reference(const url& base, std::string_view ref) {
    bool has_scheme = !ref.empty() && ascii_is_alpha(static_cast<unsigned char>(ref[0]));
    for (std::size_t i = 1; has_scheme && i < ref.size(); ++i) {
        unsigned char c = ref[i];
        if (c == ':') return std::string(ref);
        has_scheme = ascii_is_alnum(c) || c == '+' || c == '-' || c == '.';
    }
    if (ref.substr(0, 2) == "//") return base.scheme + ":" + std::string(ref);
    std::string authority = base.scheme + "://" + (base.userinfo.empty() ? "" : base.userinfo + "@") + base.host +
                            (base.port.empty() ? "" : ":" + base.port);
    if (!ref.empty() && ref.front() == '/') return authority + std::string(ref);
    if (ref.empty() || ref.front() == '#') return authority + base.path + base.query + std::string(ref);
    if (ref.front() == '?') return authority + base.path + std::string(ref);
    return authority + base.path.substr(0, base.path.rfind('/') + 1) + std::string(ref);
}

bool same_origin(std::string_view a, std::string_view b) {
    auto ua = parse_url(a);
    auto ub = parse_url(b);
    return ua && ub && ua->has_host() && ua->origin() == ub->origin();
}

// A '%' is decoded only with two hex digits after it, else kept as written: "a%2Fb+c" with
// plus_is_space gives "a/b c", and "%4" stays.
std::string percent_decode(std::string_view s, bool plus_is_space) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '+' && plus_is_space) {
            out += ' ';
        } else if (c == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// The first pair whose decoded key equals key wins, with "" for a pair without '='; empty pairs
// are skipped, and a leading '?' stays part of the first key.
std::optional<std::string> first_query_value(std::string_view query, std::string_view key) {
    std::string_view rest = query;
    while (true) {
        auto amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        if (!pair.empty()) {
            auto eq = pair.find('=');
            if (percent_decode(pair.substr(0, eq), true) == key)
                return percent_decode(eq == std::string_view::npos ? "" : pair.substr(eq + 1), true);
        }
        if (amp == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(amp + 1);
    }
}

}  // namespace fw
