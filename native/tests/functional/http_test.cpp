// The HTTP client service through the page's bridge, against a local server.
#include <sys/stat.h>
#include <zlib.h>

#include <condition_variable>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "app_fixture.hpp"
#include "http_fixture.hpp"

namespace {

using test::json;
using test::run_js;

// Page helpers: one request from start to the end of its body.
const char* http_js = R"(
  const b = window.merovaleBridge;
  const http = async (cfg, body) => {
    const rid = await b.invoke('http.fetch', {clientConfig: cfg},
                               body === undefined ? undefined : {body: new TextEncoder().encode(body)});
    const head = await b.invoke('http.fetch_send', {rid});
    const parts = [];
    let total = 0;
    for (;;) {
      const c = await b.invoke('http.fetch_read_body', {rid: head.rid});
      if (!(c instanceof Uint8Array)) throw 'not bytes';
      if (c[c.length - 1] === 1) { if (c.length !== 1) throw 'end flag with bytes'; break; }
      parts.push(c.subarray(0, c.length - 1));
      total += c.length - 1;
    }
    const all = new Uint8Array(total);
    let at = 0;
    for (const p of parts) { all.set(p, at); at += p.length; }
    // A function, so the bytes stay out of what a test hands back.
    return {head, text: new TextDecoder().decode(all), total, bytes: () => all};
  };
)";

// Window bits of 15 + 16 make zlib write a gzip wrapper. A single Z_FINISH call compresses into a
// buffer of input size plus 64 bytes, which is then trimmed to total_out, the bytes deflate wrote.
std::string gzip(const std::string& in) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(in.size() + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Checks the status, reason, final URL and echoed body of a reply. TextEncoder sends 'héllo' as
// UTF-8, and the page decodes the reply back to the same text.
TEST(Http, SendsHeadersExactlyAndReadsTheReply) {
    test::http_server srv;
    srv.route("/echo", [](const test::http_request& r) {
        return test::http_response{201, "Made It", {{"X-Reply", "yes"}, {"Content-Type", "text/plain"}},
                                   r.method + " " + r.body};
    });
    srv.route("/empty", [](const test::http_request&) { return test::http_response{204, "No Content"}; });
    srv.route("/gz", [](const test::http_request&) {
        return test::http_response{200, "OK", {{"Content-Encoding", "gzip"}}, gzip(std::string(100000, 'g'))};
    });
    test::with_app([&](fw::app&, fw::window& w) {
        auto r = run_js(w, std::string(http_js) + "return await http({method: 'POST', url: " +
                               json(srv.url("/echo?q=1")).dump() +
                               ", headers: [['User-Agent', 'Dealer Browser/1.0'], ['x-key', 'k1'], "
                               "['content-type', 'text/plain;charset=UTF-8']], data: null}, 'héllo');");
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.value["head"]["status"], 201);
        EXPECT_EQ(r.value["head"]["statusText"], "Made It");
        EXPECT_EQ(r.value["head"]["url"], srv.url("/echo?q=1"));
        EXPECT_EQ(r.value["text"], "POST héllo");
        bool has_reply_header = false;
        // Reply headers arrive as [name, value] pairs; this looks for one exact pair.
        for (auto& h : r.value["head"]["headers"]) has_reply_header |= h == json{"X-Reply", "yes"};
        EXPECT_TRUE(has_reply_header) << r.value["head"]["headers"].dump();

        // back() is the last recorded request, which is the POST just made.
        auto seen = srv.requests().back();
        EXPECT_EQ(seen.header("user-agent"), "Dealer Browser/1.0");
        EXPECT_EQ(seen.header("x-key"), "k1");
        EXPECT_EQ(seen.header("content-type"), "text/plain;charset=UTF-8");
        EXPECT_EQ(seen.count("content-type"), 1);
        // A count of zero means no Expect header was added to the POST.
        EXPECT_EQ(seen.count("expect"), 0);

        // A bytes body without a type goes without one (no form type added).
        auto raw = run_js(w, std::string(http_js) + "return await http({method: 'PUT', url: " +
                                 json(srv.url("/echo")).dump() + ", headers: []}, 'abc');");
        ASSERT_TRUE(raw.ok) << raw.error;
        EXPECT_EQ(raw.value["text"], "PUT abc");
        EXPECT_EQ(srv.requests().back().count("content-type"), 0);

        // The fixture gives a 204 neither a body nor a Content-Length; a total of 0 means the read
        // loop got only the end flag.
        auto empty = run_js(w, std::string(http_js) + "return await http({method: 'GET', url: " +
                                   json(srv.url("/empty")).dump() + ", headers: []});");
        ASSERT_TRUE(empty.ok) << empty.error;
        EXPECT_EQ(empty.value["head"]["status"], 204);
        EXPECT_EQ(empty.value["total"], 0);

        // The route sends 100000 'g' bytes gzip-compressed; a total of 100000 means the client
        // decoded them before handing them to the page.
        auto gz = run_js(w, std::string(http_js) + "return await http({method: 'GET', url: " +
                                json(srv.url("/gz")).dump() + ", headers: []});");
        ASSERT_TRUE(gz.ok) << gz.error;
        EXPECT_EQ(gz.value["total"], 100000);
    });
}

// URLs outside the allowed scope fail in http.fetch itself, before any byte is sent, and the error
// names the URL. A redirect target gets the same check.
TEST(Http, ChecksTheAllowListBeforeSendingAndOnEveryRedirect) {
    test::http_server srv;
    srv.route("/hop", [&](const test::http_request&) {
        return test::http_response{302, "Found", {{"Location", "/final"}}, "moving"};
    });
    srv.route("/final", [](const test::http_request& r) {
        std::string seen = r.method + " auth=" + r.header("authorization");
        for (const char* h : {"cookie", "proxy-authorization", "x-api-key"})
            if (r.count(h)) seen += std::string(" ") + h + "=" + r.header(h);
        return test::http_response{200, "OK", {}, seen};
    });
    srv.route("/away", [](const test::http_request&) {
        return test::http_response{307, "Temporary Redirect", {{"Location", "http://192.168.77.1:9/steal"}}, ""};
    });
    srv.route("/other-origin", [&](const test::http_request&) {
        return test::http_response{303, "See Other", {{"Location", "http://localhost:" + std::to_string(srv.port()) + "/final"}}, ""};
    });
    test::with_app([&](fw::app&, fw::window& w) {
        struct refused {
            std::string url;
        } cases[] = {{"http://192.168.1.10/feed"}, {"http://[::1]:8080/"}, {"ftp://example.com/"},
                     {"http://localhost.evil.com/"}, {"file:///etc/passwd"}};
        for (const auto& c : cases) {
            // Calls the bridge directly, without the page helper, because the call fails at
            // http.fetch.
            auto r = test::invoke(w, "http.fetch", {{"clientConfig", {{"method", "GET"}, {"url", c.url}, {"headers", json::array()}}}});
            EXPECT_FALSE(r.ok) << c.url;
            EXPECT_EQ(r.error, "url not allowed on the configured scope: " + c.url);
        }
        // The later check expects n + 5 requests: /hop and /final make 2, /away makes 1 because
        // its target is refused, and /other-origin and /final make 2. The refused cases above add
        // none.
        auto n = srv.requests().size();

        const std::string credentials =
            "[['Authorization', 'Bearer t'], ['Cookie', 'c=1'], ['Proxy-Authorization', 'p'], ['x-api-key', 'sk']]";
        auto hop = run_js(w, std::string(http_js) + "return await http({method: 'POST', url: " +
                                 json(srv.url("/hop")).dump() + ", headers: " + credentials + "}, 'x');");
        ASSERT_TRUE(hop.ok) << hop.error;
        // The POST answered with 302 is followed as a GET, as the echoed text shows, and the head
        // reports the URL the client ended on.
        EXPECT_EQ(hop.value["head"]["url"], srv.url("/final"));
        // The same origin keeps them.
        EXPECT_EQ(hop.value["text"], "GET auth=Bearer t cookie=c=1 proxy-authorization=p x-api-key=sk");

        auto away = run_js(w, std::string(http_js) + "return await http({method: 'GET', url: " +
                                  json(srv.url("/away")).dump() + ", headers: []});");
        EXPECT_FALSE(away.ok);
        // A refused redirect target fails the whole request with the same message a direct fetch
        // of that URL gives.
        EXPECT_EQ(away.error, "url not allowed on the configured scope: http://192.168.77.1:9/steal");

        // Another origin does not get the credentials meant for the first.
        auto other = run_js(w, std::string(http_js) + "return await http({method: 'GET', url: " +
                                   json(srv.url("/other-origin")).dump() + ", headers: " + credentials + "});");
        ASSERT_TRUE(other.ok) << other.error;
        // The reply shows an empty auth value and none of the other three names, so all four
        // credential headers were dropped on the way to the other origin.
        EXPECT_EQ(other.value["text"], "GET auth=");
        EXPECT_EQ(srv.requests().size(), n + 5);
    });
}

// A header name must be an HTTP token, and a URL too long for curl's request
// head is refused as too long rather than with curl's "Out of memory".
TEST(Http, HeaderNamesAreTokensAndAnOverlongUrlIsSaidToBe) {
    test::http_server srv;
    srv.route("/x", [](const test::http_request&) { return test::http_response{200, "OK", {}, "x"}; });
    test::with_app([&](fw::app&, fw::window& w) {
        // Invokes http.fetch directly with the given URL and an array of [name, value] header
        // pairs.
        auto fetch = [&](const std::string& url, json headers) {
            return test::invoke(w, "http.fetch", {{"clientConfig", {{"method", "GET"}, {"url", url}, {"headers", headers}}}});
        };
        // Each name contains a space, parentheses, a quote, a comma or bytes outside ASCII, none
        // of which an HTTP token may hold.
        for (const char* name : {"bad name", "(comment)", "X-Key\"", "a,b", "caf\xc3\xa9"}) {
            auto r = fetch(srv.url("/x"), json::array({json::array({name, "v"})}));
            EXPECT_FALSE(r.ok) << name;
            EXPECT_EQ(r.error, std::string("http.fetch: invalid header ") + name + ": a header name is an HTTP token");
        }
        // About 3,000,000 bytes is far above the 262144-byte limit; the error reports the actual
        // length.
        const std::string long_url = srv.url("/x?q=") + std::string(3'000'000, 'a');
        auto r = fetch(long_url, json::array());
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "http.fetch: the URL is too long: " + std::to_string(long_url.size()) + " bytes, at most 262144");
        // Neither kind of refusal reached the server.
        EXPECT_EQ(srv.requests().size(), 0u);
        // A token with every punctuation mark it may have goes out as given.
        auto sent = run_js(w, std::string(http_js) + "return (await http({method: 'GET', url: " + json(srv.url("/x")).dump() +
                                  ", headers: [[\"!#$%&'*+-.^_`|~\", 'v']]})).head.status;");
        // The script returns only the status, so sent.value is the number 200.
        EXPECT_EQ(sent.value, 200) << sent.error;
    });
}

// A redirect's target is read as the server wrote it, with the strict reading
// of a first request: curl would tidy these into loopback addresses.
TEST(Http, ARedirectIsRefusedWhereTheSameUrlAskedForDirectlyIs) {
    test::http_server srv;
    const std::string port = std::to_string(srv.port());
    // Each target is a different spelling of a host; /toN redirects to targets[N].
    const std::string targets[] = {"http://%6cocalhost:" + port + "/x", "http://0x7f.1:" + port + "/x",
                                   "http://2130706433:" + port + "/x", "http://127.1:" + port + "/x",
                                   "//0x7f.1:" + port + "/x"};
    for (std::size_t i = 0; i < std::size(targets); ++i)
        srv.route("/to" + std::to_string(i), [location = targets[i]](const test::http_request&) {
            return test::http_response{302, "Found", {{"Location", location}}, ""};
        });
    srv.route("/x", [](const test::http_request&) { return test::http_response{200, "OK", {}, "reached"}; });
    test::with_app([&](fw::app&, fw::window& w) {
        for (std::size_t i = 0; i < std::size(targets); ++i) {
            const std::string& target = targets[i];
            // A protocol-relative target gets an "http:" prefix for the direct request, since a
            // first request needs an absolute URL.
            std::string absolute = target.rfind("//", 0) == 0 ? "http:" + target : target;
            auto direct = test::invoke(w, "http.fetch", {{"clientConfig", {{"method", "GET"}, {"url", absolute}, {"headers", json::array()}}}});
            EXPECT_FALSE(direct.ok) << absolute;
            auto hop = run_js(w, std::string(http_js) + "return await http({method: 'GET', url: " +
                                     json(srv.url("/to" + std::to_string(i))).dump() + ", headers: []});");
            EXPECT_FALSE(hop.ok) << target << " was followed: " << hop.value.dump();
            // The redirect fails with exactly the error the direct request gave, so both are read
            // with the same rules.
            EXPECT_EQ(hop.error, direct.error) << target;
        }
        // No request, direct or redirected, ever reached /x.
        for (const auto& seen : srv.requests()) EXPECT_NE(seen.target, "/x");
    });
}

// Holds the replies of a route until enough requests are in, or until it opens.
class reply_gate {
public:
    /// True when `count` requests were waiting together within the deadline.
    bool wait_for(int count, double seconds = 20) {
        // Each caller counts itself in and wakes the others so they recheck the count. With 12
        // expected, the twelfth arrival makes every waiter's predicate true.
        std::unique_lock l(m_);
        ++waiting_;
        cv_.notify_all();
        // After open() the wait ends, but it still returns false unless enough callers arrived.
        // waiting_ is never decreased.
        return cv_.wait_for(l, std::chrono::duration<double>(seconds), [&] { return open_ || waiting_ >= count; }) && waiting_ >= count;
    }
    // Releases every current and later waiter; the test calls it on exit so handler threads can
    // return.
    void open() {
        std::lock_guard l(m_);
        open_ = true;
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int waiting_ = 0;
    bool open_ = false;
};

TEST(Http, CancelAndLargeBodies) {
    // A reply that never comes while the test runs: only the cancel can end the request.
    reply_gate never;
    // Twelve requests answered only once all twelve are in: none waits for another.
    reply_gate together;
    // Also the number the gate waits for, so the client must have all 12 requests open at once.
    constexpr int many_count = 12;
    test::http_server srv;
    // The gates open before the server waits for its connections to end.
    struct open_on_exit {
        // Declared after srv, so it is destroyed first and opens both gates before ~http_server
        // joins the handler threads that are blocked in them.
        reply_gate& a;
        reply_gate& b;
        ~open_on_exit() { a.open(), b.open(); }
    } opener{never, together};
    srv.route("/held", [&](const test::http_request&) {
        // A count of INT_MAX is never reached, so only open() or the 60 s deadline ends this wait.
        never.wait_for(std::numeric_limits<int>::max(), 60);
        return test::http_response{200, "OK", {}, "late"};
    });
    srv.route("/together", [&](const test::http_request&) {
        // Each handler blocks until all twelve are in; one that times out alone answers "alone".
        return test::http_response{200, "OK", {}, together.wait_for(many_count) ? "together" : "alone"};
    });
    srv.route("/big", [](const test::http_request&) {
        // 4 << 20 is 4194304 bytes. Byte i holds i * 7 cut to a char, which the page compares with
        // (i * 7) & 255.
        std::string body(4 << 20, '\0');
        for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
        return test::http_response{200, "OK", {}, body};
    });
    test::with_app([&](fw::app&, fw::window& w) {
        // The cancel comes 200 ms into a send whose reply never arrives; the pending send must
        // reject with "Request canceled".
        auto canceled = run_js(w, std::string(http_js) + "const rid = await b.invoke('http.fetch', {clientConfig: {method: 'GET', url: " +
                                      json(srv.url("/held")).dump() + R"(, headers: []}});
            const send = b.invoke('http.fetch_send', {rid});
            setTimeout(() => b.invoke('http.fetch_cancel', {rid}), 200);
            try { await send; return 'sent'; } catch (e) { return e; })");
        EXPECT_EQ(canceled.value, "Request canceled") << canceled.error;

        // Canceling before the send makes the later send reject with the same text.
        auto before = run_js(w, std::string(http_js) + "const rid = await b.invoke('http.fetch', {clientConfig: {method: 'GET', url: " +
                                    json(srv.url("/held")).dump() + R"(, headers: []}});
            await b.invoke('http.fetch_cancel', {rid});
            try { await b.invoke('http.fetch_send', {rid}); return 'sent'; } catch (e) { return e; })");
        EXPECT_EQ(before.value, "Request canceled");

        auto big = run_js(w, std::string(http_js) + "const r = await http({method: 'GET', url: " + json(srv.url("/big")).dump() +
                                 R"(, headers: []});
            const bytes = r.bytes();
            let intact = true;
            for (let i = 0; i < bytes.length && intact; i++) intact = bytes[i] === ((i * 7) & 255);
            return {total: r.total, intact};)");
        ASSERT_TRUE(big.ok) << big.error;
        EXPECT_EQ(big.value["total"], 4 << 20);
        EXPECT_EQ(big.value["intact"], true);

        // Promise.all starts all twelve at once. If the client ran them one at a time, the first
        // would wait out its 20 s deadline and answer "alone".
        auto many = run_js(w, std::string(http_js) + "const urls = []; for (let i = 0; i < " + std::to_string(many_count) +
                                  "; i++) urls.push(" + json(srv.url("/together")).dump() + R"();
            const rs = await Promise.all(urls.map((u) => http({method: 'GET', url: u, headers: []})));
            return rs.map((r) => r.text);)");
        ASSERT_TRUE(many.ok) << many.error;
        EXPECT_EQ(many.value, json(std::vector<std::string>(many_count, "together")));
    });
}

TEST(Http, AStalledTransferEnds) {
    test::http_server srv;
    srv.route("/hang", [](const test::http_request&) {
        test::http_response r;
        r.hang = true;
        r.headers = {{"Content-Length", "100"}};
        return r;
    });
    // The fifth field is head_delay_ms, so no byte comes for 5000 ms, well past the one-second
    // stall limit.
    srv.route("/nohead", [](const test::http_request&) { return test::http_response{200, "OK", {}, "x", 5000}; });
    test::app_options o;
    // A transfer that goes one second without progress must fail with "too slow"; /hang sends a
    // head promising 100 bytes and then nothing.
    o.http.stall_seconds = 1;
    test::with_app([&](fw::app&, fw::window& w) {
        auto body = run_js(w, std::string(http_js) + "try { await http({method: 'GET', url: " + json(srv.url("/hang")).dump() +
                                  ", headers: []}); return 'ended'; } catch (e) { return String(e); }", 30);
        EXPECT_NE(body.value.get<std::string>().find("too slow"), std::string::npos) << body.value;
        auto head = run_js(w, std::string(http_js) + "try { await http({method: 'GET', url: " + json(srv.url("/nohead")).dump() +
                                  ", headers: []}); return 'ended'; } catch (e) { return String(e); }", 30);
        EXPECT_NE(head.value.get<std::string>().find("too slow"), std::string::npos) << head.value;
    }, o);
}

TEST(Http, EveryTransferHasAnOverallLimitTheCallerCanSet) {
    test::http_server srv;
    // Fast enough never to stall, too slow ever to finish.
    srv.route("/trickle", [](const test::http_request&) {
        // 2000 bytes at one every 50 ms take 100 s, yet data keeps arriving, so only the overall
        // timeout of 700 can end the request.
        test::http_response r{200, "OK", {}, std::string(2000, 't')};
        r.trickle_ms = 50;
        return r;
    });
    test::with_app([&](fw::app&, fw::window& w) {
        auto r = run_js(w, std::string(http_js) + "try { await http({method: 'GET', url: " + json(srv.url("/trickle")).dump() +
                               ", headers: [], timeout: 700}); return 'ended'; } catch (e) { return String(e); }", 60);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_NE(r.value.get<std::string>().find("timed out"), std::string::npos) << r.value;
    });
}

// /set stores a cookie with a Max-Age of 3600 and /show echoes the cookie header. The second
// with_app run starts a fresh app that must still send the cookie, read back from the cookie file
// in the cache directory.
TEST(Http, CookiesAreKeptAcrossRunsInAPrivateFile) {
    test::http_server srv;
    srv.route("/set", [](const test::http_request&) {
        return test::http_response{200, "OK", {{"Set-Cookie", "session=abc123; Max-Age=3600; Path=/"}}, "set"};
    });
    srv.route("/show", [](const test::http_request& r) { return test::http_response{200, "OK", {}, r.header("cookie")}; });
    std::string cache;
    test::with_app([&](fw::app& a, fw::window& w) {
        // Kept so the file modes can be checked after the app has closed.
        cache = a.cache_dir();
        auto r = run_js(w, std::string(http_js) + "await http({method: 'GET', url: " + json(srv.url("/set")).dump() +
                               ", headers: []}); return (await http({method: 'GET', url: " + json(srv.url("/show")).dump() +
                               ", headers: []})).text;");
        EXPECT_EQ(r.value, "session=abc123") << r.error;
    });
    struct stat st{};
    ASSERT_EQ(stat((cache + "/.cookies").c_str(), &st), 0);
    // The cookie file must be readable and writable by its owner only, and the directory below
    // must be accessible to its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(cache.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    test::with_app([&](fw::app&, fw::window& w) {
        auto r = run_js(w, std::string(http_js) + "return (await http({method: 'GET', url: " + json(srv.url("/show")).dump() +
                               ", headers: []})).text;");
        EXPECT_EQ(r.value, "session=abc123") << r.error;
    });
}

}  // namespace
