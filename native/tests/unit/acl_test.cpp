/*
 * Checks fw::permissions against one fixed grant set: which HTTP URLs its allow-list admits, which
 * callers a granted command is served to, and which schemes the opener accepts. Each test builds a
 * fresh set from main_window_grants, so no test sees another's changes. A refused URL or call
 * comes back as a message string, and the tests pin that text exactly.
 */
#include <gtest/gtest.h>

#include "fw/acl.hpp"

namespace {

fw::permissions main_window_grants() {
    fw::permissions p;
    p.granted = {"http.fetch", "window.set_size"};
    p.windows = {"main"};
    p.app_origin = "merovale://app";
    p.http_allow = {"https://**", "http://localhost:*", "http://127.0.0.1:*"};
    p.opener_allow = {"mailto:*", "tel:*", "http://*", "https://*"};
    return p;
}

struct scope_case {
    const char* url;
    bool allowed;
};

class HttpScope : public ::testing::TestWithParam<scope_case> {};

// check_http_url gives an empty optional when the URL is admitted, else a message ending in the
// URL; the ASSERT stops the test before an empty refusal could be dereferenced.
TEST_P(HttpScope, FollowsTheAllowList) {
    auto p = main_window_grants();
    auto refused = p.check_http_url(GetParam().url);
    if (GetParam().allowed) {
        EXPECT_FALSE(refused) << GetParam().url;
    } else {
        ASSERT_TRUE(refused) << GetParam().url;
        EXPECT_EQ(*refused, std::string("url not allowed on the configured scope: ") + GetParam().url);
    }
}

// Cases cover upper-case schemes and hosts, hosts that only begin with or embed localhost,
// userinfo tricks, other schemes, malformed text and hosts written in hex or percent-encoding;
// only the https and loopback ones pass. Names are case0, case1 and so on, since URLs cannot be
// test names.
INSTANTIATE_TEST_SUITE_P(
    Table, HttpScope,
    ::testing::Values(scope_case{"https://api.gold-api.com/price/XAU", true},
                      scope_case{"https://www.example.co.uk:8443/a?b=c", true},
                      scope_case{"HTTPS://EXAMPLE.COM/", true},
                      scope_case{"http://localhost/", true},
                      scope_case{"http://localhost:11434/v1/chat/completions", true},
                      scope_case{"http://127.0.0.1:8080/x", true},
                      scope_case{"http://LOCALHOST:1/", true},
                      scope_case{"http://example.com/", false},
                      scope_case{"http://192.168.1.10:8080/", false},
                      scope_case{"http://10.0.0.1/", false},
                      scope_case{"http://[::1]:8080/", false},
                      scope_case{"http://localhost.evil.com/", false},
                      scope_case{"http://localhost@evil.com/", false},
                      scope_case{"http://127.0.0.1.nip.io/", false},
                      scope_case{"ftp://example.com/", false},
                      scope_case{"file:///etc/passwd", false},
                      scope_case{"https://", false},
                      scope_case{"https://exa mple.com/", false},
                      scope_case{"http://localhost\\@evil.com/", false},
                      scope_case{"not a url", false},
                      scope_case{"http://localhost:80/x", true},
                      scope_case{"http://0x7f.1/", false},
                      scope_case{"http://%6cocalhost/", false},
                      scope_case{"https:/api.gold-api.com/price/XAU", false}),
    [](const ::testing::TestParamInfo<scope_case>& info) { return "case" + std::to_string(info.index); });

// A granted command is served only when both the window label and the origin match; another label,
// another origin or an empty origin all get the same refusal as a command never granted.
TEST(Permissions, GrantsApplyToTheMainWindowsOwnPagesOnly) {
    auto p = main_window_grants();
    EXPECT_FALSE(p.check_call("http.fetch", {"main", "merovale://app"}));
    EXPECT_EQ(p.check_call("http.fetch", {"harvest0", "merovale://app"}).value_or(""),
              "Command http.fetch not allowed by ACL");
    EXPECT_EQ(p.check_call("http.fetch", {"main", "https://dealer.example"}).value_or(""),
              "Command http.fetch not allowed by ACL");
    EXPECT_EQ(p.check_call("http.fetch", {"main", ""}).value_or(""), "Command http.fetch not allowed by ACL");
    EXPECT_EQ(p.check_call("dialog.confirm", {"main", "merovale://app"}).value_or(""),
              "Command dialog.confirm not allowed by ACL");
}

TEST(Permissions, OpenerAdmitsFourSchemes) {
    auto p = main_window_grants();
    EXPECT_TRUE(p.opener_allows("mailto:someone@example.com"));
    EXPECT_TRUE(p.opener_allows("tel:+441234"));
    EXPECT_TRUE(p.opener_allows("http://example.com/"));
    EXPECT_TRUE(p.opener_allows("https://example.com/"));
    EXPECT_FALSE(p.opener_allows("file:///etc/passwd"));
    EXPECT_FALSE(p.opener_allows("javascript:alert(1)"));
}

}  // namespace
