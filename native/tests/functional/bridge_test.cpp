// The command bridge and the events service in a real window: permission
// checks, raw bodies and headers, binary results, callbacks.
#include "app_fixture.hpp"
#include "support/brotli.hpp"

#include <optional>

namespace {

using test::invoke;
using test::json;
using test::run_js;

// The last call to "echo.hold", kept unanswered until the test answers it.
std::optional<fw::reply>& held_reply() {
    static std::optional<fw::reply> held;
    return held;
}

// A service for the tests: echoes what a call carried.
class echo_service final : public fw::plugin {
public:
    std::string name() const override { return "echo"; }
    fw::result<void> install(fw::app&, fw::registry& ops) override {
        if (auto r = ops.add("echo.bytes", [](fw::call c, fw::reply r) {
                std::vector<std::uint8_t> out(c.body.rbegin(), c.body.rend());
                r.resolve_bytes(std::move(out));
            }); !r)
            return r;
        if (auto r = ops.add("echo.call", [](fw::call c, fw::reply r) {
                r.resolve(json{{"args", c.args}, {"headers", c.headers}, {"size", c.body.size()},
                               {"window", c.from.window_label}, {"origin", c.from.origin}});
            }); !r)
            return r;
        if (auto r = ops.add("echo.later", [](fw::call, fw::reply r) {
                std::thread([r] { r.resolve("from a thread"); }).detach();
            }); !r)
            return r;
        if (auto r = ops.add("echo.drop", [](fw::call, fw::reply) {}); !r) return r;
        if (auto r = ops.add("echo.hold", [](fw::call, fw::reply r) { held_reply() = std::move(r); }); !r) return r;
        return ops.add("echo.ungranted", [](fw::call, fw::reply r) { r.resolve(true); });
    }
};

test::app_options with_echo() {
    test::app_options o;
    o.extra = [](fw::builder& b) { b.add_plugin(std::make_unique<echo_service>()); };
    o.adjust = [](fw::app_context& ctx) {
        for (auto op : {"echo.bytes", "echo.call", "echo.later", "echo.drop", "echo.hold"}) ctx.acl.granted.insert(op);
    };
    return o;
}

// The framework names nothing of its own in a page: the scheme, the bridge's
// global, the message handler and the compositing flag are the context's.
TEST(Bridge, NamesComeFromTheApplicationsContext) {
    static const std::string blank_raw = "<!doctype html><title>names</title><p>names</p>";
    static const std::string blank = test::brotli(blank_raw);
    auto o = with_echo();
    auto grants = o.adjust;
    o.adjust = [grants](fw::app_context& ctx) {
        grants(ctx);
        ctx.names.scheme = "orvtest";
        ctx.names.bridge_global = "otherBridge";
        ctx.names.message_handler = "otherPost";
        ctx.names.compositing_global = "__otherCompositing";
        ctx.acl.app_origin = fw::app_origin(ctx.names);
        // A page of its own: the application's page looks for its own names.
        ctx.assets.files.emplace("/names.html", fw::asset{blank, blank_raw.size()});
        ctx.windows.at(0).url = "names.html";
    };
    test::with_app(
        [](fw::app&, fw::window& w) {
            auto seen = run_js(w, R"(
                return {href: location.href, bridge: typeof window.otherBridge, old: typeof window.merovaleBridge,
                        label: window.otherBridge.windowLabel, composited: typeof window.__otherCompositing,
                        handler: typeof window.webkit.messageHandlers.otherPost,
                        oldHandler: typeof window.webkit.messageHandlers.merovale};)");
            ASSERT_TRUE(seen.ok) << seen.error;
            EXPECT_EQ(seen.value, (json{{"href", "orvtest://app/names.html"},
                                        {"bridge", "object"},
                                        {"old", "undefined"},
                                        {"label", "main"},
                                        {"composited", "boolean"},
                                        {"handler", "object"},
                                        {"oldHandler", "undefined"}}));
            auto r = invoke(w, "echo.call", {{"n", 1}});
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_EQ(r.value["origin"], "orvtest://app");
            EXPECT_EQ(r.value["window"], "main");
        },
        o);
}

TEST(Bridge, CarriesArgumentsHeadersAndRawBodies) {
    test::with_app([](fw::app&, fw::window& w) {
        auto r = invoke(w, "echo.call", {{"n", 1}, {"s", "ü"}},
                        "{headers: {path: '%2Ftmp%2Fa%20b'}, body: new TextEncoder().encode('héllo')}");
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.value["args"], (json{{"n", 1}, {"s", "ü"}}));
        EXPECT_EQ(r.value["headers"]["path"], "%2Ftmp%2Fa%20b");
        EXPECT_EQ(r.value["size"], 6);
        EXPECT_EQ(r.value["window"], "main");
        EXPECT_EQ(r.value["origin"], "merovale://app");

        // Bytes go both ways as typed arrays, all 256 values intact.
        auto bytes = run_js(w, R"(
            const input = new Uint8Array(256).map((_, i) => i);
            const out = await window.merovaleBridge.invoke('echo.bytes', {}, {body: input});
            return {typed: out instanceof Uint8Array, first: out[0], last: out[255], length: out.length};)");
        ASSERT_TRUE(bytes.ok) << bytes.error;
        EXPECT_EQ(bytes.value, (json{{"typed", true}, {"first", 255}, {"last", 0}, {"length", 256}}));

        auto later = invoke(w, "echo.later", json::object());
        EXPECT_TRUE(later.ok && later.value == "from a thread") << later.error;
    }, with_echo());
}

// WebKit settles a reply's promise with no microtask checkpoint after it, so
// what the page does with a reply would run inside the next script the page
// runs, between two of its steps: between two listeners of an input event,
// say, once the field holds what was typed but before the page has read it,
// where a change drawn from the page's state puts the old value back. The
// page's next script stands for that here: sent straight after the reply, it
// runs its own chain of microtasks, which would take the reply's handling
// along. A reply must wait for a task of its own.
TEST(Bridge, AReplyIsHandedToThePageInATaskOfItsOwn) {
    static const std::string quiet_raw = "<!doctype html><title>quiet</title><p>quiet</p>";
    static const std::string quiet = test::brotli(quiet_raw);
    auto o = with_echo();
    auto grants = o.adjust;
    o.adjust = [grants](fw::app_context& ctx) {
        grants(ctx);
        // A page that runs nothing of its own, so no task of its comes between the reply and the next script.
        ctx.assets.files.emplace("/quiet.html", fw::asset{quiet, quiet_raw.size()});
        ctx.windows.at(0).url = "quiet.html";
    };
    test::with_app(
        [](fw::app&, fw::window& w) {
            held_reply().reset();
            auto asked = run_js(w, R"(
                window.handled = [];
                window.answered = window.merovaleBridge.invoke('echo.hold', {}).then((v) => { window.handled.push(v); });
                return true;)");
            ASSERT_TRUE(asked.ok) << asked.error;
            ASSERT_TRUE(test::spin_until([] { return held_reply().has_value(); })) << "the call did not arrive";
            // The reply goes to the page from the main loop: the next script
            // is sent from there too, straight after it.
            held_reply()->resolve("answered");
            held_reply().reset();
            // A plain script, not a function call: its first statement runs
            // before any checkpoint, so `before` is what the page held as the
            // script began, and `after` what it held at the end of the
            // script's own chain of microtasks.
            bool sent = false;
            fw::post_to_main([&] {
                webkit_web_view_evaluate_javascript(
                    fw::native::web_view(w),
                    "window.before = window.handled.slice();"
                    "(async () => { for (let i = 0; i < 20; i++) await null; window.after = window.handled.slice(); })();",
                    -1, nullptr, nullptr, nullptr, nullptr, nullptr);
                sent = true;
            });
            ASSERT_TRUE(test::spin_until([&] { return sent; }));
            auto next = run_js(w, "return [window.before, window.after];");
            ASSERT_TRUE(next.ok) << next.error;
            ASSERT_TRUE(next.value.is_array() && next.value.size() == 2 && next.value[1].is_array()) << next.value.dump();
            // The reply may have had its own task before the script began:
            // whatever else the web process runs in between gives it one. It
            // must never be handled between the script's own steps.
            EXPECT_EQ(next.value[0], next.value[1]) << "the reply was handled inside the next script";
            auto later = run_js(w, "await window.answered; return window.handled;");
            ASSERT_TRUE(later.ok) << later.error;
            EXPECT_EQ(later.value, (json{"answered"}));
        },
        o);
}

TEST(Bridge, RefusesWhatIsNotGrantedOrNotProvided) {
    test::with_app([](fw::app&, fw::window& w) {
        struct refusal {
            const char* name;
            const char* message;
        } cases[] = {
            {"echo.ungranted", "Command echo.ungranted not allowed by ACL"},
            {"dialog.confirm", "Command dialog.confirm not allowed by ACL"},
            {"window.theme", "Command window.theme not found"},  // granted, not provided
            {"echo.drop", "Command echo.drop not found"},        // never answered
            {"webview_fetch_page ", "Command webview_fetch_page  not found"},
            {"nosuch", "Command nosuch not found"},
        };
        for (const auto& c : cases) {
            auto r = invoke(w, c.name, json::object());
            EXPECT_FALSE(r.ok) << c.name;
            EXPECT_EQ(r.error, c.message);
        }
        // The page's confirm is the refused asynchronous call; alert returns at once.
        auto confirm = run_js(w, "const p = window.confirm('sure?'); const isPromise = p instanceof Promise; "
                                 "try { await p; return 'resolved'; } catch (e) { return [isPromise, e]; }");
        EXPECT_EQ(confirm.value, (json{true, "Command dialog.confirm not allowed by ACL"}));
        auto alert = run_js(w, "return window.alert('hi') === undefined;");
        EXPECT_EQ(alert.value, true);
    }, with_echo());
}

// Arguments of the wrong type, missing or of the wrong shape: each call is
// refused with the reader's message and the host keeps answering.
TEST(Bridge, NoArgumentsCanCrashTheHost) {
    test::with_app([](fw::app&, fw::window& w) {
        const std::string head = "invalid args `";
        struct row {
            const char* name;
            json args;
            const char* message;  // the whole message, after "invalid args `"
        } rows[] = {
            {"dialog.message", {{"message", 5}}, "message` for command `dialog.message`: invalid type: number, expected a string"},
            {"dialog.message", {{"title", json::array()}}, "title` for command `dialog.message`: invalid type: array, expected a string"},
            {"dialog.save", {{"options", 5}}, "options` for command `dialog.save`: invalid type: number, expected an object"},
            {"dialog.save", {{"defaultPath", 7}}, "defaultPath` for command `dialog.save`: invalid type: number, expected a string"},
            {"dialog.save", {{"filters", "csv"}}, "filters` for command `dialog.save`: invalid type: string, expected an array"},
            {"dialog.save", {{"filters", {5}}}, "filters[0]` for command `dialog.save`: expected an object"},
            {"dialog.save", {{"filters", {{{"name", 5}}}}}, "filters[0].name` for command `dialog.save`: invalid type: number, expected a string"},
            {"dialog.save", {{"filters", {{{"extensions", {1}}}}}}, "filters[0].extensions[0]` for command `dialog.save`: expected a string"},
            {"window.set_size", {{"label", 5}}, "label` for command `window.set_size`: invalid type: number, expected a string"},
            {"window.set_size", json::object(), "value` for command `window.set_size`: command window.set_size missing required key value"},
            {"window.set_size", {{"value", 5}}, "value` for command `window.set_size`: invalid type: number, expected an object"},
            {"window.set_size", {{"value", {{"Logical", 5}}}}, "value.Logical` for command `window.set_size`: invalid type: number, expected an object"},
            {"window.set_size", {{"value", {{"Logical", {{"width", 440}}}}}},
             "value.Logical.height` for command `window.set_size`: command window.set_size missing required key value.Logical.height"},
            {"window.set_size", {{"value", {{"Logical", {{"width", "440"}, {"height", 1}}}}}},
             "value.Logical.width` for command `window.set_size`: invalid type: string, expected a number"},
            {"window.toggle_maximize", {{"label", 5}}, "label` for command `window.toggle_maximize`: invalid type: number, expected a string"},
            {"window.start_dragging", {{"label", json::object()}}, "label` for command `window.start_dragging`: invalid type: object, expected a string"},
            {"event.listen", {{"event", 5}, {"handler", 1}}, "event` for command `event.listen`: invalid type: number, expected a string"},
            {"event.listen", {{"event", "x"}}, "handler` for command `event.listen`: command event.listen missing required key handler"},
            {"event.listen", {{"event", "x"}, {"handler", "1"}}, "handler` for command `event.listen`: invalid type: string, expected an integer"},
            {"event.unlisten", {{"eventId", 1.5}}, "eventId` for command `event.unlisten`: invalid type: number, expected an integer"},
            {"event.emit", json::object(), "event` for command `event.emit`: command event.emit missing required key event"},
            {"event.emit_to", {{"event", "x"}, {"target", {{"kind", 5}}}}, "target.kind` for command `event.emit_to`: invalid type: number, expected a string"},
            {"event.emit_to", {{"event", "x"}, {"target", 5}}, "target` for command `event.emit_to`: invalid type: number, expected an object"},
            {"event.emit_to", {{"event", "x"}, {"target", {{"kind", "WebviewWindow"}, {"label", true}}}},
             "target.label` for command `event.emit_to`: invalid type: boolean, expected a string"},
            {"http.fetch", json::object(), "clientConfig` for command `http.fetch`: command http.fetch missing required key clientConfig"},
            {"http.fetch", {{"clientConfig", {{"url", 5}}}}, "clientConfig.url` for command `http.fetch`: invalid type: number, expected a string"},
            {"http.fetch", {{"clientConfig", {{"url", "https://a.example/"}, {"method", 5}}}},
             "clientConfig.method` for command `http.fetch`: invalid type: number, expected a string"},
            {"http.fetch", {{"clientConfig", {{"url", "https://a.example/"}, {"headers", {{1, 2}}}}}},
             "clientConfig.headers[0]` for command `http.fetch`: expected a [name, value] pair of strings"},
            {"http.fetch", {{"clientConfig", {{"url", "https://a.example/"}, {"data", {65, 4294967361LL}}}}},
             "clientConfig.data[1]` for command `http.fetch`: expected a byte (0 to 255)"},
            {"http.fetch", {{"clientConfig", {{"url", "https://a.example/"}, {"data", {-1}}}}},
             "clientConfig.data[0]` for command `http.fetch`: expected a byte (0 to 255)"},
            {"http.fetch", {{"clientConfig", {{"url", "https://a.example/"}, {"data", {65.5}}}}},
             "clientConfig.data[0]` for command `http.fetch`: expected a byte (0 to 255)"},
            {"http.fetch", {{"clientConfig", {{"url", "https://a.example/"}, {"maxRedirections", "5"}}}},
             "clientConfig.maxRedirections` for command `http.fetch`: invalid type: string, expected an integer"},
            {"http.fetch", {{"clientConfig", {{"url", "https://a.example/"}, {"timeout", 1.5}}}},
             "clientConfig.timeout` for command `http.fetch`: invalid type: number, expected an integer"},
            {"http.fetch_send", {{"rid", "1"}}, "rid` for command `http.fetch_send`: invalid type: string, expected an integer"},
            {"http.fetch_read_body", json::object(), "rid` for command `http.fetch_read_body`: command http.fetch_read_body missing required key rid"},
            {"http.fetch_cancel", {{"rid", nullptr}}, "rid` for command `http.fetch_cancel`: invalid type: null, expected an integer"},
            {"http.fetch_cancel_body", {{"rid", json::array()}}, "rid` for command `http.fetch_cancel_body`: invalid type: array, expected an integer"},
            {"opener.open_url", {{"url", 5}}, "url` for command `opener.open_url`: invalid type: number, expected a string"},
            {"credentials.get", {{"name", 5}}, "name` for command `credentials.get`: invalid type: number, expected a string"},
            {"credentials.set", {{"name", "k"}, {"value", 5}}, "value` for command `credentials.set`: invalid type: number, expected a string"},
            {"webview_fetch_page", json::object(), "url` for command `webview_fetch_page`: command webview_fetch_page missing required key url"},
            {"webview_fetch_page", {{"url", 5}}, "url` for command `webview_fetch_page`: invalid type: number, expected a string"},
        };
        for (const auto& r : rows) {
            auto got = invoke(w, r.name, r.args);
            EXPECT_FALSE(got.ok) << r.name << " " << r.args.dump();
            EXPECT_EQ(got.error, head + r.message) << r.name << " " << r.args.dump();
        }
        // Arguments that are no object at all.
        for (const char* name : {"dialog.message", "window.set_size", "event.emit", "http.fetch", "opener.open_url"}) {
            auto got = invoke(w, name, 5);
            EXPECT_EQ(got.error, std::string("invalid args for command `") + name +
                                     "`: invalid type: number, expected an object") << name;
        }
        // Extra keys are ignored.
        auto extra = invoke(w, "event.emit", {{"event", "x"}, {"payload", 1}, {"surplus", {1, 2}}});
        EXPECT_TRUE(extra.ok) << extra.error;
        auto still = invoke(w, "event.emit", {{"event", "merovale-test"}});
        EXPECT_TRUE(still.ok) << still.error;
    });
}

TEST(Bridge, DeepPayloadsAndNamesWithANulAreRefused) {
    test::with_app([](fw::app&, fw::window& w) {
        // Sent as text on the raw channel: the page's own JSON.stringify gives
        // up long before the host's limit, a hostile script need not use it.
        auto deep = run_js(w, R"(
            const post = window.webkit.messageHandlers.merovale;
            const out = {};
            for (const n of [100000, 20000, 64, 62]) {
              const args = '{"event":"x","payload":' + '['.repeat(n) + ']'.repeat(n) + '}';
              const answer = JSON.parse((await post.postMessage({cmd: 'event.emit', args}).catch((e) => e.message)).slice(1));
              out[n] = answer.ok ? 'sent' : answer.error;
            }
            return out;)");
        ASSERT_TRUE(deep.ok) << deep.error;
        const std::string refused = "Bad arguments for command event.emit: nested deeper than 64 levels";
        EXPECT_EQ(deep.value["100000"], refused);
        EXPECT_EQ(deep.value["20000"], refused);
        EXPECT_EQ(deep.value["64"], refused);  // the argument object is a level too
        EXPECT_EQ(deep.value["62"], "sent");

        // Names match byte for byte: a NUL does not end them early.
        auto nul = run_js(w, R"(
            const out = [];
            for (const name of ['dialog.message\u0000zz', 'webview_fetch_page\u0000', 'event.emit\u0000']) {
              try { await window.merovaleBridge.invoke(name, {message: 'x', url: 'https://a.example/', event: 'x'}); out.push('ran'); }
              catch (e) { out.push(e === 'Command ' + name + ' not allowed by ACL' || e === 'Command ' + name + ' not found'); }
            }
            return out;)");
        EXPECT_EQ(nul.value, (json{true, true, true})) << nul.error;
        EXPECT_TRUE(invoke(w, "event.emit", {{"event", "x"}}).ok);
    });
}

// Sent on the raw channel, as a hostile script could: arguments too large to
// parse without holding up the window, and a body that is not base64.
TEST(Bridge, OversizedArgumentsAndBodiesThatAreNotBase64AreRefused) {
    test::with_app([](fw::app&, fw::window& w) {
        auto r = run_js(w, R"(
            const post = window.webkit.messageHandlers.merovale;
            const answer = async (message) => {
              const reply = JSON.parse((await post.postMessage(message).catch((e) => e.message)).slice(1));
              return reply.ok ? reply.value.size : reply.error;
            };
            return {
              large: await answer({cmd: 'echo.call', args: JSON.stringify({text: 'x'.repeat(5 * 1024 * 1024)})}),
              notBase64: await answer({cmd: 'echo.call', args: '{}', body64: 'not base64!'}),
              urlAlphabet: await answer({cmd: 'echo.call', args: '{}', body64: '-_-_'}),
              body: await answer({cmd: 'echo.call', args: '{}', body64: 'Zm9vYg=='}),
            };)");
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.value["large"],
                  "Bad arguments for command echo.call: 5242891 bytes, more than the 4 MiB a call's arguments may take");
        EXPECT_EQ(r.value["notBase64"], "Bad body for command echo.call: not base64");
        EXPECT_EQ(r.value["urlAlphabet"], "Bad body for command echo.call: not base64");
        EXPECT_EQ(r.value["body"], 4);
    }, with_echo());
}

TEST(Bridge, PagesOtherThanTheApplicationsOwnAreRefused) {
    test::with_app([](fw::app&, fw::window& w) {
        webkit_web_view_load_uri(fw::native::web_view(w), "about:blank");
        ASSERT_TRUE(test::spin_until([&] {
            const char* u = webkit_web_view_get_uri(fw::native::web_view(w));
            return u && std::string(u) == "about:blank" && !webkit_web_view_is_loading(fw::native::web_view(w));
        }));
        // No bridge object here, and the raw message channel is refused.
        auto r = run_js(w, R"(
            const bridgeless = window.merovaleBridge === undefined;
            const post = window.webkit.messageHandlers.merovale;
            const answers = [];
            for (const cmd of ['event.listen', 'http.fetch', 'webview_fetch_page'])
              answers.push(JSON.parse((await post.postMessage({cmd, args: '{}'}).catch((e) => e.message)).slice(1)));
            return {bridgeless, answers};)");
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.value["bridgeless"], true);
        ASSERT_EQ(r.value["answers"].size(), 3u);
        EXPECT_EQ(r.value["answers"][0]["error"], "Command event.listen not allowed by ACL");
        EXPECT_EQ(r.value["answers"][1]["error"], "Command http.fetch not allowed by ACL");
        EXPECT_EQ(r.value["answers"][2]["error"], "Command webview_fetch_page not allowed by ACL");
    });
}

// Sends a marker event after what the test sent and waits until the page has
// it: events reach the page in the order they were sent, so everything sent
// before it has arrived (or never will).
void wait_for_earlier_events(fw::app& a, fw::window& w) {
    auto before = run_js(w, R"(
        if (window.markersSeen === undefined) {
            window.markersSeen = 0;
            const b = window.merovaleBridge;
            const handler = b.transformCallback(() => { window.markersSeen++; });
            await b.invoke('event.listen', {event: 'test://marker', target: {kind: 'Any'}, handler});
        }
        return window.markersSeen;)");
    ASSERT_TRUE(before.ok) << before.error;
    ASSERT_TRUE(a.emit("test://marker", nullptr));
    ASSERT_TRUE(test::spin_until([&] { return run_js(w, "return window.markersSeen;").value == before.value.get<int>() + 1; }))
        << "the marker event did not arrive";
}

TEST(Events, HelpReachesListenersOncePerClickUntilUnlisten) {
    test::with_app([](fw::app& a, fw::window& w) {
        auto id = run_js(w, R"(
            window.seen = [];
            const b = window.merovaleBridge;
            const handler = b.transformCallback((e) => window.seen.push(e));
            window.eventId = await b.invoke('event.listen',
                {event: 'merovale://menu-help', target: {kind: 'Any'}, handler});
            return window.eventId;)");
        ASSERT_TRUE(id.ok) << id.error;
        ASSERT_TRUE(id.value.is_number_integer());

        a.menu_event("orvanta-help");
        a.menu_event("about");          // other items send nothing
        a.menu_event("Orvanta-help");   // ids match byte for byte
        a.menu_event("orvanta-help");
        wait_for_earlier_events(a, w);
        auto seen = run_js(w, "return window.seen;");
        ASSERT_EQ(seen.value.size(), 2u) << seen.value.dump();
        EXPECT_EQ(seen.value[0], (json{{"event", "merovale://menu-help"}, {"id", id.value}, {"payload", nullptr}}));

        auto un = run_js(w, "return await window.merovaleBridge.invoke('event.unlisten', "
                            "{event: 'merovale://menu-help', eventId: window.eventId});");
        ASSERT_TRUE(un.ok) << un.error;
        a.menu_event("orvanta-help");
        wait_for_earlier_events(a, w);
        EXPECT_EQ(run_js(w, "return window.seen.length;").value, 2);

        auto bad = invoke(w, "event.listen", {{"event", "bad name!"}, {"handler", 1}});
        EXPECT_EQ(bad.error, "invalid event name: bad name!");
    });
}

TEST(Events, AReloadedPageStartsWithoutListeners) {
    test::with_app([](fw::app& a, fw::window& w) {
        auto r = run_js(w, R"(
            const b = window.merovaleBridge;
            const handler = b.transformCallback(() => { document.title = 'stale'; });
            return await b.invoke('event.listen', {event: 'merovale://menu-help', target: {kind: 'Any'}, handler});)");
        ASSERT_TRUE(r.ok) << r.error;
        // The page before the reload carries a mark that the reloaded one lacks.
        ASSERT_TRUE(run_js(w, "window.beforeReload = true; return true;").ok);
        webkit_web_view_reload(fw::native::web_view(w));
        ASSERT_TRUE(test::spin_until([&] {
            return !webkit_web_view_is_loading(fw::native::web_view(w)) &&
                   run_js(w, "return window.beforeReload === undefined && !!window.merovaleBridge;").value == true;
        }));
        auto again = run_js(w, R"(
            window.count = 0;
            const b = window.merovaleBridge;
            const handler = b.transformCallback(() => { window.count++; });
            await b.invoke('event.listen', {event: 'merovale://menu-help', target: {kind: 'Any'}, handler});
            return handler;)");
        ASSERT_TRUE(again.ok) << again.error;
        a.menu_event("orvanta-help");
        wait_for_earlier_events(a, w);
        EXPECT_EQ(run_js(w, "return window.count;").value, 1);
    });
}

}  // namespace
