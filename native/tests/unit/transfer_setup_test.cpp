// How a hop is handed to curl: the header lines, the options that limit what
// curl may do, and a set-up that fails closed when one of those cannot be set.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "services/http/transfer_setup.hpp"

namespace {

using fw::http::header_lines;
using lines = std::vector<std::string>;

// Each row gives the page's headers, whether a body is sent, and the exact lines curl receives. In
// curl's format an empty "Expect:" or "Content-Type:" removes a header curl would add itself, and
// "Name;" sends a header whose value is empty. The row with "content-TYPE" and "Expect" shows that
// neither removal line is added when the page already sent that header, whatever its case. The
// order of the page's headers and any repeats are kept.
TEST(TransferSetup, HeaderLinesAreThePagesAndTurnCurlsOwnOff) {
    struct row {
        const char* name;
        fw::http::header_list headers;
        bool with_body;
        lines expected;
    } rows[] = {
        {"none, no body", {}, false, {"Expect:"}},
        {"a body without a type", {}, true, {"Content-Type:", "Expect:"}},
        {"the page's type and expect kept", {{"content-TYPE", "text/plain"}, {"Expect", "100-continue"}}, true,
         {"content-TYPE: text/plain", "Expect: 100-continue"}},
        {"an empty value is sent, not dropped", {{"X-Empty", ""}}, false, {"X-Empty;", "Expect:"}},
        {"order and repeats kept", {{"B", "2"}, {"A", "1"}, {"B", "3"}}, false, {"B: 2", "A: 1", "B: 3", "Expect:"}},
    };
    for (const auto& r : rows) EXPECT_EQ(header_lines(r.headers, r.with_body), r.expected) << r.name;
}

// One request with usable defaults. options() passes its fields to hop_options, so a test changes
// a field and calls it again. An empty trust adds no CA file. errbuf is zeroed and has the
// CURL_ERROR_SIZE length that curl requires of an error buffer.
struct hop {
    std::string url = "https://shop.example/p", method = "GET", trust;
    std::vector<std::uint8_t> body;
    char errbuf[CURL_ERROR_SIZE] = {};
    std::vector<fw::http::curl_option> options() {
        return fw::http::hop_options({url, method, body, 1000, 2000, 30, 4096, nullptr, nullptr, nullptr, trust, errbuf,
                                      nullptr, nullptr, nullptr});
    }
};

// Returns the first option with that id, or null. The pointer points into `all`, so it is only
// valid while that vector lives.
const fw::http::curl_option* find(const std::vector<fw::http::curl_option>& all, CURLoption o) {
    auto it = std::find_if(all.begin(), all.end(), [o](const auto& c) { return c.option == o; });
    return it == all.end() ? nullptr : &*it;
}

// Each listed option must be present and marked required, so apply_options refuses the request
// when curl rejects it. Protocols are limited to http and https, and FOLLOWLOCATION is 0, so curl
// itself never follows a redirect.
TEST(TransferSetup, LimitsAreRequiredAndRedirectsAreNeverCurls) {
    hop h;
    auto all = h.options();
    for (CURLoption limit : {CURLOPT_PROTOCOLS_STR, CURLOPT_FOLLOWLOCATION, CURLOPT_TIMEOUT_MS, CURLOPT_CONNECTTIMEOUT_MS,
                             CURLOPT_LOW_SPEED_TIME, CURLOPT_WRITEFUNCTION, CURLOPT_URL, CURLOPT_OPENSOCKETFUNCTION}) {
        auto* o = find(all, limit);
        ASSERT_NE(o, nullptr) << limit;
        EXPECT_TRUE(o->required) << limit;
    }
    EXPECT_STREQ(std::get<const char*>(find(all, CURLOPT_PROTOCOLS_STR)->value), "http,https");
    EXPECT_EQ(std::get<long>(find(all, CURLOPT_FOLLOWLOCATION)->value), 0L);
    EXPECT_EQ(find(all, CURLOPT_CAINFO), nullptr);  // curl's own bundle unless one is given
    // Once a trust file is given, CAINFO appears and carries that path.
    h.trust = "/tmp/trust.pem";
    EXPECT_STREQ(std::get<const char*>(find(h.options(), CURLOPT_CAINFO)->value), "/tmp/trust.pem");
}

// WebKit starts processes while transfers run: a socket they inherited would
// keep a connection open after its transfer ended.
TEST(TransferSetup, SocketsAreClosedOnExec) {
    // Value-initialisation leaves every other field, including the protocol, at zero; only the
    // family and the socket type are chosen.
    curl_sockaddr address{};
    address.family = AF_INET;
    address.socktype = SOCK_STREAM;
    // The callback is called directly, with no client pointer, in the way curl calls an
    // open-socket callback for a connection.
    curl_socket_t fd = fw::http::open_socket_closed_on_exec(nullptr, CURLSOCKTYPE_IPCXN, &address);
    ASSERT_GE(fd, 0);
    // FD_CLOEXEC is the descriptor flag that closes the socket in any program started by exec.
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    close(fd);
}

// Expected values are written as text, and "" means the option must be absent. HEAD uses NOBODY,
// and a plain GET uses HTTPGET. POST sets the body size but no custom verb. A body on GET (row 5)
// sets the size, names "GET" through CUSTOMREQUEST so curl does not send POST, and drops HTTPGET.
// DELETE with no body sends neither the body nor its size, while PUT with no body sends a size of
// 0.
TEST(TransferSetup, TheMethodAndBodyAsCurlTakesThem) {
    struct row {
        const char* method;
        std::size_t body;
        std::map<CURLoption, std::string> expected;  // "" for an option that must be absent
    } rows[] = {
        {"GET", 0, {{CURLOPT_HTTPGET, "1"}, {CURLOPT_CUSTOMREQUEST, ""}, {CURLOPT_POSTFIELDS, ""}}},
        {"HEAD", 0, {{CURLOPT_NOBODY, "1"}, {CURLOPT_CUSTOMREQUEST, ""}}},
        {"POST", 0, {{CURLOPT_POSTFIELDSIZE_LARGE, "0"}, {CURLOPT_CUSTOMREQUEST, ""}}},
        {"POST", 3, {{CURLOPT_POSTFIELDSIZE_LARGE, "3"}, {CURLOPT_CUSTOMREQUEST, ""}}},
        {"GET", 3, {{CURLOPT_POSTFIELDSIZE_LARGE, "3"}, {CURLOPT_CUSTOMREQUEST, "GET"}, {CURLOPT_HTTPGET, ""}}},
        {"DELETE", 0, {{CURLOPT_CUSTOMREQUEST, "DELETE"}, {CURLOPT_POSTFIELDS, ""}}},
        {"PUT", 0, {{CURLOPT_POSTFIELDSIZE_LARGE, "0"}, {CURLOPT_CUSTOMREQUEST, "PUT"}}},
    };
    for (const auto& r : rows) {
        hop h;
        h.method = r.method;
        // assign(n, 'x') makes the body exactly n bytes long.
        h.body.assign(r.body, 'x');
        auto all = h.options();
        for (const auto& [option, want] : r.expected) {
            auto* o = find(all, option);
            std::string label = std::string(r.method) + " with " + std::to_string(r.body) + " bytes, option " +
                                std::to_string(option);
            if (want.empty()) {
                EXPECT_EQ(o, nullptr) << label;
                continue;
            }
            ASSERT_NE(o, nullptr) << label;
            // Turns whichever alternative the option holds into text so the rows can compare it.
            // long and large_value become numbers, and a null string becomes "(null)".
            std::string got = std::visit(
                [](auto v) -> std::string {
                    if constexpr (std::is_same_v<decltype(v), long>) return std::to_string(v);
                    else if constexpr (std::is_same_v<decltype(v), fw::http::large_value>) return std::to_string(v.value);
                    else if constexpr (std::is_same_v<decltype(v), const char*>) return v ? v : "(null)";
                    else return "?";
                },
                o->value);
            EXPECT_EQ(got, want) << label;
        }
    }
}

// apply_options passes each option in order to the given setter. It returns nullopt when every
// required option was taken, or else a message naming the option and curl's error text. A refused
// ACCEPT_ENCODING is not required, so the request goes on.
TEST(TransferSetup, ARequiredOptionThatCannotBeSetFailsTheRequest) {
    hop h;
    auto all = h.options();
    auto failing = [](CURLoption bad) {
        return [bad](const fw::http::curl_option& o) { return o.option == bad ? CURLE_UNKNOWN_OPTION : CURLE_OK; };
    };
    EXPECT_EQ(fw::http::apply_options(all, failing(CURLOPT_ACCEPT_ENCODING)), std::nullopt);  // only speed is lost
    auto refused = fw::http::apply_options(all, failing(CURLOPT_PROTOCOLS_STR));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(*refused, std::string("the request could not be set up: the protocols (") +
                            curl_easy_strerror(CURLE_UNKNOWN_OPTION) + ")");
    // Nothing is set after a refusal: the handle is not used.
    int set_after = 0;
    bool refused_yet = false;
    (void)fw::http::apply_options(all, [&](const fw::http::curl_option& o) {
        if (refused_yet) ++set_after;
        if (o.option == CURLOPT_FOLLOWLOCATION) {
            refused_yet = true;
            return CURLE_BAD_FUNCTION_ARGUMENT;
        }
        return CURLE_OK;
    });
    EXPECT_EQ(set_after, 0);
    // A real handle takes every option of a hop.
    CURL* e = curl_easy_init();
    ASSERT_NE(e, nullptr);
    // A real easy handle, set through set_on, accepts every option of a hop, so each option's id
    // and value type fit what curl expects.
    EXPECT_EQ(fw::http::apply_options(all, [e](const fw::http::curl_option& o) { return fw::http::set_on(e, o); }),
              std::nullopt);
    curl_easy_cleanup(e);
}

}  // namespace
