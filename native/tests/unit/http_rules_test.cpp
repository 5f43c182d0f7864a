/*
 * Tests the pure rules the HTTP client applies around a transfer: how a redirect rewrites method,
 * body and headers, which header names are accepted, when a URL or header block is too big for
 * curl, when an idle request or unread body is let go, and how long the worker waits between
 * rounds. Each test is a table of rows fed through one function. The row's fields are streamed
 * into each expectation, so a failure names the row that broke.
 */
#include <gtest/gtest.h>

#include "services/http/http_rules.hpp"

namespace {

namespace http = fw::http;


// The rows follow the status codes' rules. 301 and 302 turn only POST into GET. 303 turns
// everything but HEAD into GET. 307 and 308 keep the method and the body. When the body is
// dropped, Content-Type and Content-Length go with it, which is what without_body holds.
TEST(Redirect, MethodBodyAndHeadersPerStatus) {
    const http::header_list sent = {{"Content-Type", "text/plain"}, {"Content-Length", "3"}, {"Accept", "*/*"},
                                    {"Authorization", "Bearer t"}};
    const http::header_list without_body = {{"Accept", "*/*"}, {"Authorization", "Bearer t"}};
    struct row {
        long status;
        const char* method;
        const char* then;
        bool keep_body;
    } rows[] = {
        {301, "POST", "GET", false}, {302, "POST", "GET", false}, {303, "POST", "GET", false},
        {303, "PUT", "GET", false},  {303, "GET", "GET", false},  {303, "HEAD", "HEAD", true},
        {301, "PUT", "PUT", true},   {302, "GET", "GET", true},   {307, "POST", "POST", true},
        {308, "POST", "POST", true}, {308, "DELETE", "DELETE", true},
    };
    for (const auto& r : rows) {
        // Both URLs share scheme, host and port, so only the method rule can change the headers
        // here; the origin rule is tested on its own below.
        auto hop = http::follow_redirect(r.status, r.method, sent, "https://a.example/x", "https://a.example/y");
        EXPECT_EQ(hop.method, r.then) << r.status << " " << r.method;
        EXPECT_EQ(hop.keep_body, r.keep_body) << r.status << " " << r.method;
        EXPECT_EQ(hop.headers, r.keep_body ? sent : without_body) << r.status << " " << r.method;
    }
}

// A 307 POST keeps the method and the body, so any header difference comes from the origin check
// alone. The six credential headers are dropped whenever scheme, host or port differ, including
// for a subdomain and for a host that only starts with the same name. A host differing only in
// letter case counts as the same origin.
TEST(Redirect, CredentialsStayWithTheirOrigin) {
    const http::header_list sent = {{"Authorization", "Bearer t"}, {"Cookie", "s=1"},   {"Proxy-Authorization", "p"},
                                    {"X-Api-Key", "sk-ant"},       {"api-key", "az"},   {"x-goog-api-key", "g"},
                                    {"Accept", "application/json"}, {"User-Agent", "UA"}};
    const http::header_list plain = {{"Accept", "application/json"}, {"User-Agent", "UA"}};
    struct row {
        const char* from;
        const char* to;
        bool same;
    } rows[] = {
        {"https://api.example/v1", "https://api.example/v2?x=1", true},
        {"https://API.example/v1", "https://api.example/v2", true},
        {"https://api.example/v1", "https://other.example/v1", false},
        {"https://api.example/v1", "http://api.example/v1", false},        // scheme
        {"https://api.example/v1", "https://api.example:8443/v1", false},  // port
        {"https://api.example/v1", "https://evil.api.example/v1", false},
        {"https://api.example/v1", "https://api.example.evil/v1", false},
    };
    for (const auto& r : rows) {
        auto hop = http::follow_redirect(307, "POST", sent, r.from, r.to);
        EXPECT_EQ(hop.headers, r.same ? sent : plain) << r.from << " -> " << r.to;
    }
}

// Accepted names use only tchar characters. Refused ones include the empty name, separators, space
// and tab, and a CR LF that would start a second header line. Also refused are an embedded NUL
// (built with an explicit length so the string is not cut short), non-ASCII bytes and DEL.
TEST(Headers, ANameIsAnHttpToken) {
    // Valid names: RFC 9110, section 5.6.2 (tchar), and headers real clients send.
    const char* tokens[] = {"Content-Type", "x-api-key", "anthropic-version", "User-Agent", "X-Goog-Api-Key",
                            "!#$%&'*+-.^_`|~", "0", "a"};
    for (const char* name : tokens) EXPECT_TRUE(http::is_header_name(name)) << name;
    const std::string refused[] = {"", "bad name", "(comment)", "a:b", "a\tb", "a\r\nX-Evil", std::string("a\0b", 3),
                                   "\"q\"", "a,b", "a;b", "a/b", "a=b", "{x}", "[x]", "a?b", "a@b", "a\\b", "<a>",
                                   "caf\xc3\xa9", "\x7f"};
    for (const auto& name : refused) EXPECT_FALSE(http::is_header_name(name)) << name;
}

// head_too_large returns the reason as text, or nothing when the request may go; value_or maps
// nothing to "sent", so both outcomes compare as strings. The byte counts fit counting each header
// as name, ": ", value and CRLF. "X-Big" plus those 4 bytes is 9, so a value of max_header_bytes
// minus 9 lands exactly on 524288. The empty "A" header then adds 5 more, giving 524293. The
// 18-byte host plus 3,000,000 gives 3000018.
TEST(Headers, AHeadTooLargeForCurlIsRefusedWithWhy) {
    const std::string host = "https://a.example/";
    struct row {
        const char* what;
        std::string url;
        http::header_list headers;
        const char* why;  // null: sent
    } rows[] = {
        {"short", host + "?q=1", {{"Accept", "*/*"}}, nullptr},
        {"URL at the limit", host + std::string(http::max_url_bytes - host.size(), 'a'), {}, nullptr},
        {"URL of 3 MB", host + std::string(3'000'000, 'a'), {}, "the URL is too long: 3000018 bytes, at most 262144"},
        {"headers at the limit", host, {{"X-Big", std::string(http::max_header_bytes - 9, 'v')}}, nullptr},
        {"headers past it", host, {{"X-Big", std::string(http::max_header_bytes - 9, 'v')}, {"A", ""}},
         "the headers are too large: 524293 bytes, at most 524288"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(http::head_too_large(r.url, r.headers).value_or("sent"), r.why ? r.why : "sent") << r.what;
    }
}

TEST(Sweep, LetsGoOfUnsentRequestsAndUnreadBodies) {
    using std::chrono::minutes;
    using std::chrono::seconds;
    // t0 sits an hour past the clock's epoch, and now is two hours later, so subtracting the
    // largest age (3600 s) still leaves a time above the epoch.
    const auto t0 = http::clock::time_point{} + std::chrono::hours(1);
    // From the rows: a request never sent goes 120 s after it was created, and an unread body goes
    // 5 minutes after it was last touched.
    const http::lifetimes limits{seconds(120), minutes(5)};
    struct row {
        http::stage at;
        bool readers;
        std::chrono::seconds since_created, since_touched;
        bool swept;
    } rows[] = {
        {http::stage::created, false, seconds(119), seconds(119), false},
        {http::stage::created, false, seconds(121), seconds(121), true},
        {http::stage::sending, false, seconds(3600), seconds(3600), false},  // curl's own limits end it
        {http::stage::body, false, seconds(3600), seconds(299), false},
        {http::stage::body, false, seconds(3600), seconds(301), true},
        {http::stage::body, true, seconds(3600), seconds(3600), false},
    };
    // A request still sending is kept however old, and a body with readers waiting is kept however
    // long untouched; only the two limits above sweep.
    for (const auto& r : rows) {
        auto now = t0 + std::chrono::hours(2);
        EXPECT_EQ(http::swept(r.at, r.readers, now - r.since_created, now - r.since_touched, now, limits), r.swept)
            << static_cast<int>(r.at) << " " << r.since_created.count();
    }
}

// An idle worker sleeps until a job wakes it: a page left open all day
// makes no request for minutes on end.
TEST(WorkerWait, SleepsUntilWokenOnlyWithNothingOpenAndWakeUpsWorking) {
    // worker_wait_ms gives the poll timeout in milliseconds. It is 2 whenever a reader waits, 1000
    // when requests are open or a wake-up failed, and otherwise an hour, so an idle worker sleeps.
    struct {
        bool reader_waiting, requests_open, wakeup_failed;
        int wait_ms;
    } rows[] = {
        {true, true, false, 2},
        {true, true, true, 2},
        {false, true, false, 1000},  // the sweep looks at open requests
        {false, false, true, 1000},  // a job may be waiting unannounced
        {false, false, false, 3'600'000},
    };
    for (const auto& r : rows)
        EXPECT_EQ(http::worker_wait_ms(r.reader_waiting, r.requests_open, r.wakeup_failed), r.wait_ms)
            << r.reader_waiting << r.requests_open << r.wakeup_failed;
}

}  // namespace
