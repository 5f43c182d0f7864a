// Runs test code beside a bare application's main loop.
#pragma once

#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "fw/app.hpp"
#include "fw/gobject.hpp"
#include "private/native.hpp"

namespace test {

// Runs `body` on a worker thread while a bare application's main loop runs.
inline void with_app(const std::function<void(fw::app&)>& body) {
    static int runs = 0;
    fw::app_context ctx;
    ctx.package.name = "merovale-harvest-test";
    ctx.package.product_name = "Harvest test";
    ctx.package.identifier = "uk.orvanta.HarvestTest.p" + std::to_string(getpid()) + "r" + std::to_string(runs++);
    fw::builder b;
    b.setup([&body](fw::app& a) -> fw::result<void> {
        g_application_hold(G_APPLICATION(fw::native::gtk_app(a)));
        std::thread([&a, &body] {
            body(a);
            fw::post_to_main([&a] { g_application_release(G_APPLICATION(fw::native::gtk_app(a))); });
        }).detach();
        return {};
    });
    auto app = std::move(b).build(std::move(ctx));
    if (!app) return;
    (*app)->run();
}

// On the main loop, from a worker.
template <class Fn>
auto on_main(Fn fn) {
    auto p = std::make_shared<std::promise<decltype(fn())>>();
    auto f = p->get_future();
    fw::post_to_main([p, fn] { p->set_value(fn()); });
    return f.get();
}

// From a worker: asks the main loop until `done` holds there, for up to `seconds`.
template <class Fn>
bool eventually_on_main(Fn done, double seconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!on_main(done)) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace test
