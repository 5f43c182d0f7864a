// Figures for `make bench`: what webview_fetch_page costs on top of its page
// script's own 2.5 s settle, against a plain load of the same page in a
// hidden view, both measured here and now.
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "../functional/app_runner.hpp"
#include "../functional/http_fixture.hpp"
#include "fw/hidden_view.hpp"
#include "webview_page/webview_page.hpp"

namespace {

using seconds = std::chrono::duration<double>;

// Sorts its own copy; an odd count takes the middle value, an even count averages the two middle
// ones, so {3, 1, 2, 4} gives (2 + 3) / 2 = 2.5.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Opens a hidden view without the page script and waits for its load to finish.
double plain_load(fw::app& a, const std::string& url, int n) {
    // The promise is shared so both the main-thread job and the load handler can reach it; when
    // the view can't open, it is set at once so the wait below still returns.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    const std::string label = "bench" + std::to_string(n);
    // Taken before posting, so the figure includes the wait for the main loop and the opening of
    // the view.
    auto t0 = std::chrono::steady_clock::now();
    fw::post_to_main([&a, done, label, url] {
        fw::hidden_view_options o;
        o.label = label;
        o.url = url;
        o.session = "bench";
        if (!fw::open_hidden_view(a, std::move(o))) { done->set_value(); return; }
        // The handler drops its pointer after the first finished load, so a later load can't set
        // the promise twice; release() leaves the handler connected for the view's life.
        fw::connect(fw::native::hidden_web_view(label), "load-changed", [pr = done](WebKitWebView*, WebKitLoadEvent e) mutable {
            if (e == WEBKIT_LOAD_FINISHED && pr) { pr->set_value(); pr.reset(); }
        }).release();
    });
    finished.wait();
    double took = seconds(std::chrono::steady_clock::now() - t0).count();
    // Closed on the main thread only after the time is taken, so closing is not counted.
    test::on_main([label] { return fw::close_hidden_view(label); });
    return took;
}

}  // namespace

int main(int argc, char** argv) {
    // A missing argument gives 5 runs; a non-numeric or non-positive one gives 1.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::ifstream in(std::string(HARVEST_FIXTURES) + "/price-at-load.html");
    std::stringstream html;
    html << in.rdbuf();
    test::http_server server;
    const std::string page = html.str();
    server.route("/price-at-load.html", [page](const test::http_request&) {
        return test::http_response{200, "OK", {{"Content-Type", "text/html; charset=utf-8"}}, page};
    });
    const auto url = server.url("/price-at-load.html");

    std::vector<double> command, baseline;
    bool failed = false;
    test::with_app([&](fw::app& a) {
        (void)plain_load(a, url, -1);  // the first web process start is paid once
        for (int i = 0; i < runs; ++i) {
            baseline.push_back(plain_load(a, url, i));
            auto t0 = std::chrono::steady_clock::now();
            auto r = merovale::webview_page::webview_fetch_page(a, url);
            // The script's fixed 2.5 s settle is taken off, so a 3.1 s call counts as 0.6 s.
            command.push_back(seconds(std::chrono::steady_clock::now() - t0).count() - 2.5);
            if (!r) failed = true;
        }
    });
    if (failed || command.empty()) {
        std::printf("harvest: the command failed; no figures\n");
        return 1;
    }
    double c = median(command), b = median(baseline);
    std::printf("harvest: call to answer, price at load, less the 2.5 s settle (median of %d; includes the script's "
                "first 1 s poll): %.3f s\n",
                runs, c);
    std::printf("harvest: plain load of the same page in a hidden view (baseline, median of %d): %.3f s\n", runs, b);
    // A zero baseline prints 0.0 rather than dividing by zero.
    std::printf("harvest: overhead / baseline: %.1fx\n", b > 0 ? c / b : 0.0);
    return 0;
}
