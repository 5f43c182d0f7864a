// The page-harvest command: one hidden window per call, settled by the
// report's navigation, the deadline or the quit.
#include "webview_page/webview_page.hpp"

#include <glib.h>

#include <future>
#include <map>
#include <vector>

#include "fw/gobject.hpp"
#include "fw/hidden_view.hpp"
#include "fw/url.hpp"

namespace merovale::webview_page {

std::atomic<std::uint64_t> WINDOW_SEQ{0};

namespace {
// A desktop browser window's size: dealer pages lay out as their visitors see them.
constexpr int view_width = 1280;
constexpr int view_height = 900;
}  // namespace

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
        settle(label, fw::make_error(fw::errc::timed_out, "The browser view got no price out of the page within " +
                                                    std::to_string(deadline_seconds) + "s"));
    }
    return G_SOURCE_REMOVE;
}

bool quit_hooked = false;

}  // namespace

void start_fetch_page(fw::app& app, const std::string& url, fetch_done done) {
    auto parsed = fw::parse_url(url);
    if (!parsed) return done(fw::make_error(fw::errc::invalid_argument, "Bad dealer URL: " + parsed.err().message));
    if (parsed->scheme != "https" && parsed->scheme != "http")
        return done(fw::make_error(fw::errc::invalid_argument, "Bad dealer URL: not http(s)"));
    if (!quit_hooked) {
        quit_hooked = true;
        app.on_quit([] { cancel_running_harvests(); });
    }

    auto slot = std::make_shared<PayloadSlot>();
    const std::string label = "harvest" + std::to_string(WINDOW_SEQ.fetch_add(1));

    fw::hidden_view_options o;
    o.label = label;
    o.url = parsed->href;
    o.title = app.context().package.product_name + " page check";
    o.width = view_width;
    o.height = view_height;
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
        return done(fw::make_error(fw::errc::failed, "Couldn't open the page view: " + opened.err().message));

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
        settle(label, fw::make_error(fw::errc::cancelled, "The application is quitting; the page check was stopped"));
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
        return fw::make_error(fw::errc::unavailable, "Couldn't open the page view: the main loop is not running");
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
