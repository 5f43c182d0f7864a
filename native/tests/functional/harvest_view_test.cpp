// The page-harvest command against real WebKit views, with fixture pages
// served from 127.0.0.1. Each test runs in its own process (CTest), so each
// starts with a fresh window counter.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "app_runner.hpp"
#include "http_fixture.hpp"
#include "fw/gobject.hpp"
#include "fw/hidden_view.hpp"
#include "webview_page/webview_page.hpp"

namespace wp = merovale::webview_page;
namespace fs = std::filesystem;

namespace {

// Reads a fixture file whole, in binary mode, from the HARVEST_FIXTURES directory.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(HARVEST_FIXTURES) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

test::http_response html(std::string body) {
    return test::http_response{200, "OK", {{"Content-Type", "text/html; charset=utf-8"}}, std::move(body)};
}

// body is captured by value, so the route keeps its own copy after the caller's string is gone.
void serve_page(test::http_server& server, const std::string& path, const std::string& body) {
    server.route(path, [body](const test::http_request&) { return html(body); });
}

// Serves every file in the fixtures directory at "/" plus its file name, with the content read
// once at setup. For example, price-at-load.html is served at /price-at-load.html.
void serve_fixtures(test::http_server& server) {
    for (auto& e : fs::directory_iterator(HARVEST_FIXTURES))
        serve_page(server, "/" + e.path().filename().string(), fixture(e.path().filename().string()));
}

fw::result<wp::report_json> fetch(fw::app& a, const std::string& url) { return wp::webview_fetch_page(a, url); }

class HarvestView : public ::testing::Test {
protected:
    // mkdtemp fills in the XXXXXX and creates the directory. Pointing XDG data, XDG cache and HOME
    // into it keeps what each run writes inside dir_. RefusesPromptsWindowsAndDownloads scans
    // dir_, and TearDown deletes it.
    void SetUp() override {
        // Private data and cache directories: tests run side by side.
        char tmpl[] = "/tmp/harvest-test.XXXXXX";
        dir_ = mkdtemp(tmpl);
        setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (dir_ + "/cache").c_str(), 1);
        setenv("HOME", dir_.c_str(), 1);
        serve_fixtures(server_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string dir_;
    test::http_server server_;
};

TEST_F(HarvestView, ReportsAPagePricedAtLoad) {
    fw::result<wp::report_json> r = fw::make_error(fw::errc::failed, "not run");
    std::string label_while_open;
    std::chrono::duration<double> took{};
    test::with_app([&](fw::app& a) {
        auto t0 = std::chrono::steady_clock::now();
        // While fetch blocks this thread, the watcher asks the main loop for up to 5 s whether
        // "harvest0" exists. label_while_open is set only if the window was seen while open.
        std::thread watch([&] {
            // The first window of a process is "harvest0", and it is gone once the command returns.
            if (test::eventually_on_main([] { return fw::native::hidden_web_view("harvest0") != nullptr; }, 5))
                label_while_open = "harvest0";
        });
        r = fetch(a, server_.url("/price-at-load.html"));
        // Measured from before the watcher started. The 3.4 s floor is the 1 s first tick plus the
        // 2.5 s settle, less 0.1 s of slack.
        took = std::chrono::steady_clock::now() - t0;
        watch.join();
        EXPECT_TRUE(test::eventually_on_main([] { return fw::native::hidden_web_view("harvest0") == nullptr; }))
            << "the harvest view stayed open";
    });
    ASSERT_TRUE(r) << r.err().message;
    const auto& p = r.value();
    EXPECT_EQ(label_while_open, "harvest0");
    // A value of 1 means this process drew exactly one window number, the one for this single
    // fetch.
    EXPECT_EQ(wp::WINDOW_SEQ.load(), 1u);
    EXPECT_EQ(p["ok"], true);
    EXPECT_EQ(p["reason"], "prices-found");
    EXPECT_EQ(p["url"], server_.url("/price-at-load.html"));
    EXPECT_EQ(p["title"], "Gold Sovereign (2025) | Test Bullion");
    EXPECT_EQ(p["text"], "Gold Sovereign Buy one: £612.40");
    ASSERT_EQ(p["jsonld"].size(), 1u);
    // rfind at position 0 is a starts-with check on the first JSON-LD block.
    EXPECT_EQ(p["jsonld"][0].get<std::string>().rfind("{\"@type\": \"Product\"", 0), 0u);
    ASSERT_EQ(p["qty1"].size(), 1u);
    EXPECT_EQ(p["qty1"][0], "\"quantity\": 1, \"price\": {\"inc_vat\": 612.4}");
    // First tick at 1 s, then the 2.5 s settle.
    EXPECT_GE(took.count(), 3.4);
}

// What the hidden views hold, their web context and network session, ends
// with the application's run rather than after main has returned.
TEST_F(HarvestView, TheViewsContextAndSessionEndWithTheApplication) {
    GObject* context = nullptr;
    GObject* session = nullptr;
    test::with_app([&](fw::app& a) {
        // Polls for up to 20 s on the main loop until "harvest0" appears, then grabs its web
        // context and network session.
        std::thread watch([&] {
            test::eventually_on_main([&] {
                auto* view = fw::native::hidden_web_view("harvest0");
                if (!view) return false;
                context = G_OBJECT(webkit_web_view_get_context(view));
                session = G_OBJECT(webkit_web_view_get_network_session(view));
                // A GObject weak pointer is reset to null when its object is finalised. So context
                // and session show whether the objects still exist without keeping them alive.
                g_object_add_weak_pointer(context, reinterpret_cast<gpointer*>(&context));
                g_object_add_weak_pointer(session, reinterpret_cast<gpointer*>(&session));
                return true;
            }, 20);
        });
        auto r = fetch(a, server_.url("/price-at-load.html"));
        watch.join();
        EXPECT_TRUE(r) << r.err().message;
        // Still non-null inside the run: the objects outlive the finished fetch and its closed
        // window.
        EXPECT_TRUE(test::on_main([&] { return context != nullptr && session != nullptr; }))
            << "kept while the application runs";
    });
    // Null once with_app has returned: both objects were finalised when the application's run
    // ended.
    EXPECT_EQ(context, nullptr);
    EXPECT_EQ(session, nullptr);
}

TEST_F(HarvestView, HiddenViewHasItsSizeAndUnthrottledTimers) {
    fw::result<wp::report_json> r = fw::make_error(fw::errc::failed, "not run");
    test::with_app([&](fw::app& a) { r = fetch(a, server_.url("/hidden-view.html")); });
    ASSERT_TRUE(r) << r.err().message;
    std::string text = r.value()["text"];
    EXPECT_NE(text.find("viewport=1280x900"), std::string::npos) << text;
    auto at = text.find("maxgap=");
    ASSERT_NE(at, std::string::npos) << text;
    // at + 7 skips "maxgap=". stoi reads the leading number of milliseconds and stops at the first
    // non-digit.
    EXPECT_LT(std::stoi(text.substr(at + 7)), 1500) << text;
}

TEST_F(HarvestView, AnswersScriptDialogs) {
    fw::result<wp::report_json> r = fw::make_error(fw::errc::failed, "not run");
    test::with_app([&](fw::app& a) { r = fetch(a, server_.url("/alert.html")); });
    ASSERT_TRUE(r) << r.err().message;
    EXPECT_EQ(r.value()["reason"], "prices-found");
    EXPECT_NE(r.value()["text"].get<std::string>().find("confirm=false prompt=null"), std::string::npos);
}

TEST_F(HarvestView, SubFrameSentinelNavigationIsSeenAndItsFirstDCounts) {
    fw::result<wp::report_json> r = fw::make_error(fw::errc::failed, "not run");
    test::with_app([&](fw::app& a) { r = fetch(a, server_.url("/subframe-forge.html")); });
    ASSERT_TRUE(r) << r.err().message;
    // The whole report must equal this one-member object, so no other field can be present.
    EXPECT_EQ(r.value(), (wp::report_json{{"forged", "first"}}));
}

TEST_F(HarvestView, PageReachesNothingNative) {
    fw::result<wp::report_json> r = fw::make_error(fw::errc::failed, "not run");
    test::with_app([&](fw::app& a) { r = fetch(a, server_.url("/no-routes.html")); });
    ASSERT_TRUE(r) << r.err().message;
    std::string text = r.value()["text"];
    EXPECT_NE(text.find("reached=[]"), std::string::npos) << text;
}

TEST_F(HarvestView, PageCannotTamperWithTheScript) {
    fw::result<wp::report_json> r = fw::make_error(fw::errc::failed, "not run");
    test::with_app([&](fw::app& a) { r = fetch(a, server_.url("/tamper.html")); });
    ASSERT_TRUE(r) << r.err().message;
    EXPECT_EQ(r.value()["reason"], "prices-found");
    EXPECT_EQ(r.value()["title"], "Real title");
    EXPECT_EQ(r.value()["text"], "Real £5.00");
    EXPECT_EQ(r.value()["jsonld"], (wp::report_json{"{\"offers\": {\"price\": \"5.00\"}}"}));
}

// /auth answers 401 with a Basic challenge, and /file.bin is a 1000-byte attachment. The page's
// text reports the notification and window outcomes, and afterwards dir_ is searched for any file
// whose name contains "price-list".
TEST_F(HarvestView, RefusesPromptsWindowsAndDownloads) {
    server_.route("/auth", [](const test::http_request&) {
        return test::http_response{
            401, "Unauthorized", {{"Content-Type", "text/html"}, {"WWW-Authenticate", "Basic realm=\"shop\""}}, "<p>locked</p>"};
    });
    server_.route("/file.bin", [](const test::http_request&) {
        return test::http_response{200,
                                   "OK",
                                   {{"Content-Type", "application/octet-stream"},
                                    {"Content-Disposition", "attachment; filename=price-list.bin"}},
                                   std::string(1000, 'x')};
    });
    fw::result<wp::report_json> r = fw::make_error(fw::errc::failed, "not run");
    test::with_app([&](fw::app& a) { r = fetch(a, server_.url("/refusals.html")); });
    ASSERT_TRUE(r) << r.err().message;
    std::string text = r.value()["text"];
    EXPECT_NE(text.find("notify=denied"), std::string::npos) << text;
    EXPECT_NE(text.find("open=none"), std::string::npos) << text;
    for (auto& e : fs::recursive_directory_iterator(dir_))
        EXPECT_EQ(e.path().filename().string().find("price-list"), std::string::npos) << e.path();
}

TEST_F(HarvestView, KeepsItsCookiesAcrossRuns) {
    // Echoes the Cookie header the browser sent, or "none", and sets a cookie that lasts 86400 s,
    // so the second run should send it back.
    server_.route("/cookie.html", [](const test::http_request& req) {
        std::string seen = req.count("cookie") ? req.header("cookie") : "none";
        auto r = html("<p>cookie=" + seen + " £1.00</p>");
        r.headers.emplace_back("Set-Cookie", "passed=yes; Max-Age=86400; Path=/");
        return r;
    });
    // The first run is a process of its own that ends before the second starts.
    pid_t child = fork();
    // Child: runs the first application and reports through its exit code, 0 when no cookie was
    // sent and 3 otherwise. _exit skips atexit handlers and static destructors, so the parent's
    // gtest state is not torn down in the child.
    if (child == 0) {
        bool ok = false;
        test::with_app([&](fw::app& a) {
            auto r = fetch(a, server_.url("/cookie.html"));
            ok = r && r.value()["text"] == "cookie=none £1.00";
        });
        _exit(ok ? 0 : 3);
    }
    int status = 0;
    // The parent waits for the child to end before starting its own run, so the two never share
    // the data directory at the same time.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    fw::result<wp::report_json> r = fw::make_error(fw::errc::failed, "not run");
    test::with_app([&](fw::app& a) { r = fetch(a, server_.url("/cookie.html")); });
    ASSERT_TRUE(r) << r.err().message;
    EXPECT_EQ(r.value()["text"], "cookie=passed=yes £1.00");
}

// Three malformed URLs: one with no scheme, one that is not http(s), and one with an empty host.
// Each must fail with its own message, in this order, before a window number is drawn.
TEST_F(HarvestView, RejectedUrlsTakeNoWindowNumber) {
    std::vector<std::string> messages;
    const auto before = wp::WINDOW_SEQ.load();
    test::with_app([&](fw::app& a) {
        for (const char* u : {"shop.example.com/coin", "ftp://shop.example.com/", "https://"}) {
            auto r = fetch(a, u);
            messages.push_back(r ? "ok" : r.err().message);
        }
    });
    EXPECT_EQ(messages, (std::vector<std::string>{"Bad dealer URL: relative URL without a base",
                                                  "Bad dealer URL: not http(s)", "Bad dealer URL: empty host"}));
    EXPECT_EQ(wp::WINDOW_SEQ.load(), before);
}

TEST_F(HarvestView, ConcurrentCallsGetTheirOwnWindowsAndReports) {
    std::vector<fw::result<wp::report_json>> results;
    const auto before = wp::WINDOW_SEQ.load();
    test::with_app([&](fw::app& a) {
        // The slower page is started first. Results are stored as late then now, whichever
        // finishes first, and the counter must grow by exactly 2.
        auto late = std::async(std::launch::async, [&] { return fetch(a, server_.url("/price-late.html")); });
        auto now = std::async(std::launch::async, [&] { return fetch(a, server_.url("/price-at-load.html")); });
        results.push_back(late.get());
        results.push_back(now.get());
    });
    ASSERT_TRUE(results[0]) << results[0].err().message;
    ASSERT_TRUE(results[1]) << results[1].err().message;
    EXPECT_EQ(results[0].value()["title"], "Britannia");
    EXPECT_EQ(results[0].value()["text"], "Britannia £ 2,480.00");
    EXPECT_EQ(results[1].value()["title"], "Gold Sovereign (2025) | Test Bullion");
    EXPECT_EQ(wp::WINDOW_SEQ.load(), before + 2);
}

TEST_F(HarvestView, BadReportIsNamedAndTheWindowCloses) {
    // The page navigates to the harvest host with d set to "%7Bnot", a URL-encoded '{' followed by
    // text that is not valid JSON.
    serve_page(server_, "/bad-report.html",
               "<script>location.href='https://" + std::string(wp::HARVEST_HOST) + "/?d=%7Bnot';</script>");
    fw::result<wp::report_json> r = fw::make_error(fw::errc::failed, "not run");
    bool closed = false;
    test::with_app([&](fw::app& a) {
        r = fetch(a, server_.url("/bad-report.html"));
        // Waits for harvest0 to close, so the failed report still closes its window.
        closed = test::eventually_on_main([] { return fw::native::hidden_web_view("harvest0") == nullptr; });
    });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.err().message.rfind("Bad harvest payload: ", 0), 0u) << r.err().message;
    EXPECT_TRUE(closed);
}

TEST_F(HarvestView, QuitAnswersRunningCallsAndClosesTheirWindows) {
    // Pages that never finish loading: their calls would wait out the deadline.
    server_.route("/never.html", [](const test::http_request&) {
        // With hang set, the server never completes the response, so these page loads never
        // finish.
        test::http_response r;
        r.hang = true;
        return r;
    });
    std::mutex m;
    std::vector<std::string> outcomes;
    test::with_app([&](fw::app& a) {
        // All three start on the main loop, with query strings n=0..2, so they take windows
        // harvest0, harvest1 and harvest2.
        test::on_main([&] {
            for (int i = 0; i < 3; ++i)
                wp::start_fetch_page(a, server_.url("/never.html?n=" + std::to_string(i)), [&](fw::result<wp::report_json> r) {
                    // The callbacks and the final check run on different threads, so outcomes is
                    // guarded by m.
                    std::lock_guard l(m);
                    outcomes.push_back(r ? std::string("report")
                                         : std::string(fw::to_string(r.err().code)) + ": " + r.err().message);
                });
            return 0;
        });
        EXPECT_TRUE(test::eventually_on_main(
            [] { return wp::running_harvests() == 3 && fw::native::hidden_web_view("harvest2") != nullptr; }));
        test::on_main([&] {
            // Quitting the GApplication ends the run. Each pending call must then be answered with
            // a cancelled error, and its window closed.
            g_application_quit(G_APPLICATION(fw::native::gtk_app(a)));
            return 0;
        });
    });
    std::lock_guard l(m);
    EXPECT_EQ(outcomes,
              std::vector<std::string>(3, "cancelled: The application is quitting; the page check was stopped"));
    // No harvest is still counted as running, and none of the three windows remains.
    EXPECT_EQ(wp::running_harvests(), 0u);
    for (const char* label : {"harvest0", "harvest1", "harvest2"}) EXPECT_EQ(fw::native::hidden_web_view(label), nullptr) << label;
}

}  // namespace
