/*
 * Checks the URL helpers. parse_url reads like a browser: it lowercases, trims, percent-encodes
 * spaces, drops default ports, converts international names, reads short IPv4 forms and decodes
 * host escapes. parse_url_strict refuses any input that needs such repair. join_reference resolves
 * a reference against a parsed base without normalising it. same_origin compares scheme, host and
 * port, and first_query_value decodes query pairs. Every failure comes back as invalid_argument
 * with a fixed message.
 */
#include <gtest/gtest.h>

#include "fw/url.hpp"

namespace {

TEST(Url, ReadsLikeABrowser) {
    struct row {
        const char* in;
        const char* href_or_error;  // the error's wording when `origin` is null
        const char* origin;
    };
    // A null origin means parsing must fail with the message in the second column. ":0080" on http
    // and ":443" on https equal the default ports, so they are dropped, while ":8443" is kept.
    // javascript:, mailto: and file: get the origin "null". "1http" cannot begin a scheme, so it
    // is read as a relative URL with no base.
    const row rows[] = {
        {"https://Shop.Example.COM/coin?id=1#top", "https://shop.example.com/coin?id=1#top", "https://shop.example.com"},
        {"HTTPS://shop.example.com", "https://shop.example.com/", "https://shop.example.com"},
        {"  http://127.0.0.1:8080/a b\t\n ", "http://127.0.0.1:8080/a%20b", "http://127.0.0.1:8080"},
        {"https://shop.example.com:443/x", "https://shop.example.com/x", "https://shop.example.com"},
        {"http://shop.example.com:0080/", "http://shop.example.com/", "http://shop.example.com"},
        {"https://shop.example.com:8443", "https://shop.example.com:8443/", "https://shop.example.com:8443"},
        {"http:\\\\shop.example.com\\p", "http://shop.example.com/p", "http://shop.example.com"},
        {"https:shop.example.com", "https://shop.example.com/", "https://shop.example.com"},
        {"https://user:pw@shop.example.com/", "https://user:pw@shop.example.com/", "https://shop.example.com"},
        {"https://bücher.example/", "https://xn--bcher-kva.example/", "https://xn--bcher-kva.example"},
        {"https://%73hop.example/", "https://shop.example/", "https://shop.example"},
        {"http://0x7f.1/", "http://127.0.0.1/", "http://127.0.0.1"},
        {"http://[::1]:8080/", "http://[::1]:8080/", "http://[::1]:8080"},
        {"wss://feed.example/ws", "wss://feed.example/ws", "wss://feed.example"},
        {"ftp://files.example.com/x", "ftp://files.example.com/x", "ftp://files.example.com"},
        {"javascript:alert(1)", "javascript:alert(1)", "null"},
        {"mailto:dealer@example.com", "mailto:dealer@example.com", "null"},
        {"file:///etc/passwd", "file:///etc/passwd", "null"},
        {"shop.example.com/coin", "relative URL without a base", nullptr},
        {"", "relative URL without a base", nullptr},
        {"/coin", "relative URL without a base", nullptr},
        {"1http://x.example/", "relative URL without a base", nullptr},
        {"https://", "empty host", nullptr},
        {"https://user@/", "empty host", nullptr},
        {"https://shop.example.com:99999/", "invalid port number", nullptr},
        {"https://shop.example.com:8x/", "invalid port number", nullptr},
        {"http://[::1/", "invalid IPv6 address", nullptr},
        {"http://[1.2.3.4]/", "invalid IPv6 address", nullptr},
        {"http://shop^example.com/", "invalid domain character", nullptr},
        {"http://%20/", "invalid domain character", nullptr},
        {"http://256.1.1.1/", "invalid IPv4 address", nullptr},
        {"http://1.2.3.4.5/", "invalid IPv4 address", nullptr},
        {"http://%FF.example/", "invalid international domain name", nullptr},
    };
    for (const auto& r : rows) {
        // u.err() is read only when parsing failed, and u-> only after ASSERT_TRUE has checked
        // success.
        auto u = fw::parse_url(r.in);
        if (!r.origin) {
            ASSERT_FALSE(u) << r.in;
            EXPECT_EQ(u.err().message, r.href_or_error) << r.in;
            EXPECT_EQ(u.err().code, fw::errc::invalid_argument) << r.in;
            continue;
        }
        ASSERT_TRUE(u) << r.in << ": " << u.err().message;
        EXPECT_EQ(u->href, r.href_or_error) << r.in;
        EXPECT_EQ(u->origin(), r.origin) << r.in;
    }
}

TEST(Url, PartsOfAUrl) {
    // The scheme and host are lowercased. The port is kept as a string without its colon. query
    // keeps its "?" and fragment keeps its "#", and a "?" after the "#" belongs to the fragment. A
    // URL with no path gets "/".
    auto u = fw::parse_url("HTTPS://me@Shop.example:8443/a/b?x=1&y=%20#frag?x");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->scheme, "https");
    EXPECT_EQ(u->userinfo, "me");
    EXPECT_EQ(u->host, "shop.example");
    EXPECT_EQ(u->port, "8443");
    EXPECT_EQ(u->path, "/a/b");
    EXPECT_EQ(u->query, "?x=1&y=%20");
    EXPECT_EQ(u->fragment, "#frag?x");
    auto bare = fw::parse_url("https://shop.example#only");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->path, "/");
    EXPECT_EQ(bare->query, "");
    EXPECT_EQ(bare->fragment, "#only");
}

// The permission check reads only what needs no repair, so that curl and
// WebKit reach the host that was checked.
TEST(Url, StrictReadingRefusesWhatABrowserWouldRepair) {
    // Uppercase letters and an explicit default port (localhost:80) need no repair and are
    // accepted. Anything refused below would be changed by parse_url: surrounding or inner
    // whitespace, backslashes, missing or extra slashes, escapes in the host, hex or single-number
    // IPv4, a non-ASCII host, an empty host, a relative path or a DEL character.
    const char* accepted[] = {"https://shop.example/x", "HTTPS://SHOP.EXAMPLE/", "http://localhost:11434/v1",
                              "http://[::1]:8080/", "mailto:dealer@example.com", "http://localhost:80/"};
    for (const char* in : accepted) EXPECT_TRUE(fw::parse_url_strict(in)) << in;
    const char* refused[] = {
        " https://shop.example/",       "https://shop.example/a b",   "https://shop.example/\t",
        "http://localhost\\@evil.com/", "http:\\\\localhost/",        "https:shop.example",
        "https:/shop.example",          "https:///shop.example",      "http://%6cocalhost/",
        "http://0x7f.1/",               "http://2130706433/",         "https://bücher.example/",
        "https://",                     "relative/path",              "http://localhost\x7f/",
    };
    for (const char* in : refused) EXPECT_FALSE(fw::parse_url_strict(in)) << in;
}

// An absolute reference is returned exactly as written, and "//" only takes the base's scheme.
// Path references keep the base's userinfo, host and port, replace the last segment and leave ".."
// unresolved. "?" replaces the query, "#" replaces the fragment, and "" drops the fragment. "1x:y"
// is a path, because a scheme cannot start with a digit.
TEST(Url, JoinsAReferenceAsABrowserDoes) {
    auto base = fw::parse_url("http://me@127.0.0.1:8080/feeds/spot.json?x=1#top");
    ASSERT_TRUE(base);
    struct row {
        const char* ref;
        const char* joined;
    } rows[] = {
        {"http://0x7f.1:8080/x", "http://0x7f.1:8080/x"},
        {"HTTPS://Shop.example/a b", "HTTPS://Shop.example/a b"},
        {"//%6cocalhost/x", "http://%6cocalhost/x"},
        {"/final", "http://me@127.0.0.1:8080/final"},
        {"next.json", "http://me@127.0.0.1:8080/feeds/next.json"},
        {"../up", "http://me@127.0.0.1:8080/feeds/../up"},
        {"?y=2", "http://me@127.0.0.1:8080/feeds/spot.json?y=2"},
        {"#end", "http://me@127.0.0.1:8080/feeds/spot.json?x=1#end"},
        {"", "http://me@127.0.0.1:8080/feeds/spot.json?x=1"},
        {"1x:y", "http://me@127.0.0.1:8080/feeds/1x:y"},
    };
    for (const auto& r : rows) EXPECT_EQ(fw::join_reference(*base, r.ref), r.joined) << r.ref;
}

// The host's case, an explicit default port and userinfo make no difference. A different scheme,
// port or host (a subdomain too) does. An unparsable URL is never same-origin, and mailto: has an
// opaque origin, so it does not match even itself.
TEST(Url, SameOrigin) {
    struct row {
        const char* a;
        const char* b;
        bool same;
    } rows[] = {
        {"https://api.example/v1", "https://API.example/v2?x=1", true},
        {"https://api.example/v1", "https://api.example:443/v1", true},
        {"https://me@api.example/v1", "https://api.example/v1", true},
        {"https://api.example/v1", "http://api.example/v1", false},
        {"https://api.example/v1", "https://api.example:8443/v1", false},
        {"https://api.example/v1", "https://evil.api.example/v1", false},
        {"https://api.example/v1", "not a url", false},
        {"mailto:a@example.com", "mailto:a@example.com", false},
    };
    for (const auto& r : rows) EXPECT_EQ(fw::same_origin(r.a, r.b), r.same) << r.a << " / " << r.b;
}

// The first matching pair wins. "+" becomes a space and valid percent-escapes are decoded, while
// an invalid "%zz" is kept. A key with no "=" or with "=" and nothing after it gives "". Keys are
// decoded before they are compared and must match whole, and empty pairs are skipped.
TEST(Url, QueryValues) {
    struct row {
        const char* query;
        const char* key;
        const char* value;  // null: absent
    } rows[] = {
        {"d=1&d=2", "d", "1"},           {"x=1&d=a+b%20%C2%A3%zz", "d", "a b \xC2\xA3%zz"},
        {"d", "d", ""},                  {"d=", "d", ""},
        {"%64=decoded-key", "d", "decoded-key"}, {"dd=1&xd=2", "d", nullptr},
        {"", "d", nullptr},              {"&&d=3&", "d", "3"},
    };
    for (const auto& r : rows) {
        auto v = fw::first_query_value(r.query, r.key);
        if (!r.value) {
            EXPECT_FALSE(v) << r.query;
        } else {
            ASSERT_TRUE(v) << r.query;
            EXPECT_EQ(*v, r.value) << r.query;
        }
    }
}

}  // namespace
