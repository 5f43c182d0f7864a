// The quit signals (SIGHUP, SIGINT, SIGTERM): kept away from the threads that
// start WebKit's processes, and answered on the main loop. Plain POSIX and
// GLib; no display.
#pragma once

#include <signal.h>

#include <functional>
#include <thread>

namespace fw {

/// While it lives, the quit signals are blocked in the thread that made it
/// (and so in the threads and processes started from it), and one thread of
/// its own keeps them open. Made on the main thread before anything starts.
class quit_signal_guard {
public:
    quit_signal_guard();
    ~quit_signal_guard();
    quit_signal_guard(const quit_signal_guard&) = delete;
    quit_signal_guard& operator=(const quit_signal_guard&) = delete;

private:
    int wake_[2] = {-1, -1};
    std::thread thread_;
    sigset_t before_{};
};

/// While it lives, each quit signal calls `quit` on the default main context.
class quit_signal_handlers {
public:
    explicit quit_signal_handlers(std::function<void()> quit);
    ~quit_signal_handlers();
    quit_signal_handlers(const quit_signal_handlers&) = delete;
    quit_signal_handlers& operator=(const quit_signal_handlers&) = delete;

private:
    std::function<void()> quit_;
    unsigned sources_[3] = {0, 0, 0};
};

}  // namespace fw
