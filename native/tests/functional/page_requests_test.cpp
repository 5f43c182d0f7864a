// A page's HTTP requests belong to that page: when it goes (a reload, a lost
// web process), its transfers end and nothing of it is sent afterwards.

#include "app_fixture.hpp"
#include "http_fixture.hpp"

namespace {

using test::json;
using test::run_js;

// Waits for the window's page to be loaded again after `start` began it, and
// for its bridge to be there.
void reload_and_wait(fw::window& w, const std::function<void(WebKitWebView*)>& start) {
    auto* view = fw::native::web_view(w);
    bool finished = false;
    auto conn = fw::connect(view, "load-changed", [&finished](WebKitWebView*, WebKitLoadEvent e) {
        if (e == WEBKIT_LOAD_FINISHED) finished = true;
    });
    start(view);
    ASSERT_TRUE(test::spin_until([&] { return finished; }, 120));
    auto ready = run_js(w, "return !!window[" + json(test::bridge_global()).dump() + "];");
    ASSERT_TRUE(ready.ok && ready.value == true) << ready.error;
}

// The old page leaves a body being read (its server holds the reply open)
// and a request made but not yet sent. The new page finds neither.
void check_requests_end_with_the_page(const std::function<void(WebKitWebView*)>& go_away) {
    test::http_server srv;
    srv.route("/held", [](const test::http_request&) {
        test::http_response r;
        r.hang = true;
        return r;
    });
    srv.route("/later", [](const test::http_request&) { return test::http_response{200, "OK", {}, "sent"}; });
    test::with_app([&](fw::app&, fw::window& w) {
        auto old_page = run_js(w, "const b = window[" + json(test::bridge_global()).dump() + "];" +
                                      "const held = await b.invoke('http.fetch', {clientConfig: {method: 'GET', url: " +
                                      json(srv.url("/held")).dump() + R"(, headers: []}});
            const head = await b.invoke('http.fetch_send', {rid: held});
            b.invoke('http.fetch_read_body', {rid: head.rid});  // waits as long as the server holds it
            const later = await b.invoke('http.fetch', {clientConfig: {method: 'GET', url: )" +
                                      json(srv.url("/later")).dump() + R"(, headers: []}});
            return {held: head.rid, later};)");
        ASSERT_TRUE(old_page.ok) << old_page.error;
        ASSERT_TRUE(test::spin_until([&] { return srv.requests().size() == 1; }));

        reload_and_wait(w, go_away);

        // The held transfer was closed: the server sees its client leave.
        EXPECT_TRUE(test::spin_until([&] { return srv.left_hanging() == 1; }, 20))
            << srv.left_hanging() << " left, of " << srv.requests().size() << " requests";
        // The unsent request is gone: sending it now is refused and reaches nothing.
        auto send = run_js(w, "const b = window[" + json(test::bridge_global()).dump() + "];" +
                                  "try { await b.invoke('http.fetch_send', {rid: " + old_page.value["later"].dump() +
                                  "}); return 'sent'; } catch (e) { return e; }");
        EXPECT_EQ(send.value, "Request canceled") << send.error;
        for (const auto& r : srv.requests()) EXPECT_NE(r.target, "/later");
    });
}

TEST(PageRequests, EndWhenThePageReloads) {
    check_requests_end_with_the_page([](WebKitWebView* view) { webkit_web_view_reload(view); });
}

TEST(PageRequests, EndWhenThePagesProcessIsLost) {
    // The host reloads a page whose web process died (killed, crashed).
    check_requests_end_with_the_page([](WebKitWebView* view) { webkit_web_view_terminate_web_process(view); });
}

}  // namespace

namespace {

// A request the sweep let go says so when the page comes back to it, instead
// of being taken for an unknown command or a cancel.
TEST(PageRequests, ARequestLetGoSaysSo) {
    test::app_options opt;
    opt.http.unsent_seconds = 1;
    test::with_app([&](fw::app&, fw::window& w) {
        auto r = run_js(w, "const b = window[" + json(test::bridge_global()).dump() + "];" + R"(
            const rid = await b.invoke('http.fetch', {clientConfig: {method: 'GET', url: 'http://127.0.0.1:9/', headers: []}});
            const fail = async (name) => { try { await b.invoke(name, {rid}); return 'answered'; } catch (e) { return e; } };
            const unread = await fail('http.fetch_read_body');
            let later = unread;
            for (const until = Date.now() + 20000; later === unread && Date.now() < until;) {
              await new Promise((done) => setTimeout(done, 100));
              later = await fail('http.fetch_read_body');
            }
            return {rid, unread, later, send: await fail('http.fetch_send')};)");
        ASSERT_TRUE(r.ok) << r.error;
        const std::string rid = r.value["rid"].dump();
        EXPECT_EQ(r.value["unread"], "no response body for request " + rid);
        const std::string let_go = "request " + rid + " was let go: it was not sent within 1 s";
        EXPECT_EQ(r.value["later"], let_go);
        EXPECT_EQ(r.value["send"], let_go);
    }, opt);
}

}  // namespace
