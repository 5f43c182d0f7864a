#include "webview_page/webview_page.hpp"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <future>
#include <map>
#include <vector>

#include "fw/args.hpp"
#include "fw/gobject.hpp"
#include "fw/hidden_view.hpp"

namespace merovale::webview_page {

std::atomic<std::uint64_t> WINDOW_SEQ{0};

namespace {

constexpr std::string_view command_name = "webview_fetch_page";
constexpr const char* window_title = "Orvanta UK page check";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent escapes decoded; a broken escape stays as it is.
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

// Invalid UTF-8 becomes U+FFFD, as a browser decodes form data.
std::string valid_utf8(std::string s) {
    if (g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr)) return s;
    fw::gchar_ptr fixed(g_utf8_make_valid(s.data(), static_cast<gssize>(s.size())));
    return fixed.get();
}

bool is_c0_or_space(unsigned char c) { return c <= 0x20; }

bool special_scheme(std::string_view s) {
    return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Bytes a browser would escape in a path, query or fragment.
std::string escape_component(std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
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

fw::result<std::string> parse_ipv4(std::string_view host) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= host.size(); ++i)
        if (i == host.size() || host[i] == '.') {
            parts.push_back(host.substr(start, i - start));
            start = i + 1;
        }
    if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
    if (parts.size() > 4) return fw::make_error("url", "invalid IPv4 address");
    std::vector<std::uint64_t> nums;
    for (auto p : parts) {
        auto n = ipv4_number(p);
        if (!n) return fw::make_error("url", "invalid IPv4 address");
        nums.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < nums.size(); ++i)
        if (nums[i] > 255) return fw::make_error("url", "invalid IPv4 address");
    std::uint64_t limit = 1ULL << (8 * (5 - nums.size()));
    if (nums.back() >= limit) return fw::make_error("url", "invalid IPv4 address");
    std::uint64_t v = nums.back();
    for (std::size_t i = 0; i + 1 < nums.size(); ++i) v += nums[i] << (8 * (3 - i));
    return std::to_string((v >> 24) & 255) + "." + std::to_string((v >> 16) & 255) + "." +
           std::to_string((v >> 8) & 255) + "." + std::to_string(v & 255);
}

fw::result<std::string> parse_host(std::string_view raw) {
    if (raw.empty()) return fw::make_error("url", "empty host");
    if (raw.front() == '[') {
        if (raw.back() != ']') return fw::make_error("url", "invalid IPv6 address");
        std::string inner(raw.substr(1, raw.size() - 2));
        if (inner.find('%') != std::string::npos || !g_hostname_is_ip_address(inner.c_str()) ||
            inner.find(':') == std::string::npos)
            return fw::make_error("url", "invalid IPv6 address");
        return "[" + lower_ascii(inner) + "]";
    }
    std::string decoded = percent_decode(raw, false);
    if (!g_utf8_validate(decoded.data(), static_cast<gssize>(decoded.size()), nullptr))
        return fw::make_error("url", "invalid international domain name");
    std::string ascii = decoded;
    bool plain = std::all_of(decoded.begin(), decoded.end(), [](unsigned char c) { return c < 0x80; });
    if (!plain) {
        fw::gchar_ptr a(g_hostname_to_ascii(decoded.c_str()));
        if (!a) return fw::make_error("url", "invalid international domain name");
        ascii = a.get();
    }
    ascii = lower_ascii(ascii);
    if (ascii.empty()) return fw::make_error("url", "empty host");
    for (unsigned char c : ascii)
        if (c <= 0x20 || c == 0x7f || std::string_view("#%/:<>?@[\\]^|").find(static_cast<char>(c)) != std::string_view::npos)
            return fw::make_error("url", "invalid domain character");
    if (ends_in_number(ascii)) return parse_ipv4(ascii);
    return ascii;
}

}  // namespace

fw::result<FetchPageArgs> read_fetch_page_args(const fw::json& args) {
    auto url = fw::args(args, std::string(command_name)).text("url");
    if (!url) return url.err();
    return FetchPageArgs{std::move(url.value())};
}

fw::result<dealer_url> parse_dealer_url(std::string_view text) {
    // A browser's reading: outer C0 controls and blanks go, tabs and newlines
    // anywhere are dropped.
    while (!text.empty() && is_c0_or_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_c0_or_space(text.back())) text.remove_suffix(1);
    std::string input;
    for (char c : text)
        if (c != '\t' && c != '\n' && c != '\r') input += c;

    std::size_t colon = std::string::npos;
    if (!input.empty() && std::isalpha(static_cast<unsigned char>(input[0]))) {
        for (std::size_t i = 1; i < input.size(); ++i) {
            unsigned char c = input[i];
            if (c == ':') { colon = i; break; }
            if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') break;
        }
    }
    if (colon == std::string::npos) return fw::make_error("url", "relative URL without a base");
    dealer_url out;
    out.scheme = lower_ascii(std::string_view(input).substr(0, colon));
    std::string_view rest = std::string_view(input).substr(colon + 1);
    if (!special_scheme(out.scheme) || out.scheme == "file") {
        out.href = out.scheme + ":" + escape_component(rest);
        return out;
    }
    while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
    auto end = rest.find_first_of("/\\?#");
    std::string_view authority = rest.substr(0, end);
    std::string_view tail = end == std::string_view::npos ? std::string_view() : rest.substr(end);

    std::string userinfo;
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        userinfo = escape_component(authority.substr(0, at));
        authority.remove_prefix(at + 1);
        if (authority.empty()) return fw::make_error("url", "empty host");
    }
    std::string_view host_text = authority, port_text;
    auto bracket = authority.rfind(']');
    auto port_colon = authority.rfind(':');
    if (port_colon != std::string_view::npos && (bracket == std::string_view::npos || port_colon > bracket)) {
        host_text = authority.substr(0, port_colon);
        port_text = authority.substr(port_colon + 1);
    }
    auto host = parse_host(host_text);
    if (!host) return host.err();
    std::string port;
    if (!port_text.empty()) {
        if (port_text.find_first_not_of("0123456789") != std::string_view::npos)
            return fw::make_error("url", "invalid port number");
        auto digits = port_text.substr(std::min(port_text.find_first_not_of('0'), port_text.size() - 1));
        if (digits.size() > 5 || std::stoul(std::string(digits)) > 65535)
            return fw::make_error("url", "invalid port number");
        port = digits;
        if ((out.scheme == "http" || out.scheme == "ws") && port == "80") port.clear();
        if ((out.scheme == "https" || out.scheme == "wss") && port == "443") port.clear();
        if (out.scheme == "ftp" && port == "21") port.clear();
    }

    std::string path, after;
    auto q = tail.find_first_of("?#");
    path = std::string(tail.substr(0, q));
    if (q != std::string_view::npos) after = std::string(tail.substr(q));
    for (auto& c : path)
        if (c == '\\') c = '/';
    if (path.empty()) path = "/";

    out.href = out.scheme + "://" + (userinfo.empty() ? "" : userinfo + "@") + *host + (port.empty() ? "" : ":" + port) +
               escape_component(path) + escape_component(after);
    return out;
}

std::optional<std::optional<std::string>> read_sentinel(std::string_view target) {
    GUri* uri = g_uri_parse(std::string(target).c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_PARSE_RELAXED), nullptr);
    if (!uri) return std::nullopt;
    const char* host = g_uri_get_host(uri);
    // Compared byte for byte: an empty or blank host is never the sentinel.
    bool sentinel = host && std::string_view(host) == HARVEST_HOST;
    std::string query = g_uri_get_query(uri) ? g_uri_get_query(uri) : "";
    g_uri_unref(uri);
    if (!sentinel) return std::nullopt;

    // The first "d" counts: a later duplicate must not replace it.
    std::string_view rest = query;
    while (true) {
        auto amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        if (!pair.empty()) {
            auto eq = pair.find('=');
            std::string key = percent_decode(pair.substr(0, eq), true);
            if (key == "d")
                return std::optional<std::string>(
                    valid_utf8(percent_decode(eq == std::string_view::npos ? "" : pair.substr(eq + 1), true)));
        }
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return std::optional<std::string>();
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
    if (fw::json_too_deep(text)) return fw::make_error("json", "Bad harvest payload: nesting too deep");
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
        return fw::make_error("json", "Bad harvest payload: " + what);
    }
}

namespace {

// One running call: its window, its slot, its deadline and whom to answer.
struct harvest {
    std::string label;
    std::shared_ptr<PayloadSlot> slot;
    fetch_done done;
    guint deadline = 0;
};

// Main thread only.
std::map<std::string, std::unique_ptr<harvest>>& running() {
    static std::map<std::string, std::unique_ptr<harvest>> all;
    return all;
}

// Ends a call: its window is asked to close, then it is answered.
void settle(const std::string& label, fw::result<report_json> outcome) {
    auto it = running().find(label);
    if (it == running().end()) return;
    std::unique_ptr<harvest> h = std::move(it->second);
    running().erase(it);
    if (h->deadline) g_source_remove(h->deadline);
    (void)fw::close_hidden_view(label);
    h->done(std::move(outcome));
}

gboolean on_deadline(gpointer data) {
    std::string label = static_cast<const char*>(data);
    auto it = running().find(label);
    if (it == running().end()) return G_SOURCE_REMOVE;
    it->second->deadline = 0;
    // A report that came in with the deadline is still used.
    if (auto text = it->second->slot->take()) {
        settle(label, read_report(std::move(*text)));
    } else {
        settle(label, fw::make_error("timeout", "The browser view got no price out of the page within " +
                                                    std::to_string(deadline_seconds) + "s"));
    }
    return G_SOURCE_REMOVE;
}

bool quit_hooked = false;

}  // namespace

void start_fetch_page(fw::app& app, const std::string& url, fetch_done done) {
    auto parsed = parse_dealer_url(url);
    if (!parsed) return done(fw::make_error("url", "Bad dealer URL: " + parsed.err().message));
    if (parsed->scheme != "https" && parsed->scheme != "http")
        return done(fw::make_error("url", "Bad dealer URL: not http(s)"));
    if (!quit_hooked) {
        quit_hooked = true;
        app.on_quit([] { cancel_running_harvests(); });
    }

    auto slot = std::make_shared<PayloadSlot>();
    const std::string label = "harvest" + std::to_string(WINDOW_SEQ.fetch_add(1));

    fw::hidden_view_options o;
    o.label = label;
    o.url = parsed->href;
    o.title = window_title;
    o.width = 1280;
    o.height = 900;
    o.init_script = std::string(HARVEST_SCRIPT);
    o.session = "harvest";
    // The report settles the call as soon as it arrives, from the main loop
    // rather than inside WebKit's policy callback.
    o.filter = [slot, label](const fw::navigation& n) {
        bool allow = on_harvest_navigation(slot, n.uri);
        if (!allow)
            fw::post_to_main([slot, label] {
                if (auto text = slot->take()) settle(label, read_report(std::move(*text)));
            });
        return allow;
    };
    if (auto opened = fw::open_hidden_view(app, std::move(o)); !opened)
        return done(fw::make_error("window", "Couldn't open the page view: " + opened.err().message));

    auto h = std::make_unique<harvest>();
    h->label = label;
    h->slot = slot;
    h->done = std::move(done);
    // "More than 45 s": the deadline falls just after the limit.
    h->deadline = g_timeout_add_full(G_PRIORITY_DEFAULT, deadline_seconds * 1000 + 1, &on_deadline,
                                     g_strdup(label.c_str()), g_free);
    running()[label] = std::move(h);
}

void cancel_running_harvests() {
    std::vector<std::string> labels;
    for (const auto& [label, h] : running()) labels.push_back(label);
    for (const auto& label : labels)
        settle(label, fw::make_error("quit", "The application is quitting; the page check was stopped"));
}

std::size_t running_harvests() { return running().size(); }

fw::result<report_json> webview_fetch_page(fw::app& app, const std::string& url) {
    auto answer = std::make_shared<std::promise<fw::result<report_json>>>();
    auto outcome = answer->get_future();
    fw::post_to_main([&app, url, answer] {
        start_fetch_page(app, url, [answer](fw::result<report_json> r) { answer->set_value(std::move(r)); });
    });
    try {
        return outcome.get();
    } catch (const std::future_error&) {
        return fw::make_error("window", "Couldn't open the page view: the main loop is not running");
    }
}

void fetch_page_command(fw::app& app, fw::call c, fw::reply r) {
    auto args = read_fetch_page_args(c.args);
    if (!args) return r.reject(args.err().message);
    start_fetch_page(app, args->url, [r](fw::result<report_json> outcome) {
        if (outcome)
            r.resolve_json_text(outcome.value().dump(-1, ' ', false, report_json::error_handler_t::replace));
        else
            r.reject(outcome.err().message);
    });
}

}  // namespace merovale::webview_page
