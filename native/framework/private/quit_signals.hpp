// How a stage with a main loop quits on a quit signal. GLib; no display.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "fw/quit_signals.hpp"

namespace fw {

/// While it lives, each quit signal calls `quit` on the default main context,
/// and one that came before it (kept by the watch) calls it at once. Made and
/// destroyed on the main thread; a call posted before its end and run after
/// it is dropped. Without a watch in the process (a test that builds an
/// application of its own) it makes one, late.
class quit_signal_handlers {
public:
    explicit quit_signal_handlers(std::function<void()> quit);
    ~quit_signal_handlers();
    quit_signal_handlers(const quit_signal_handlers&) = delete;
    quit_signal_handlers& operator=(const quit_signal_handlers&) = delete;

private:
    std::optional<quit_signal_watch> own_;
    std::shared_ptr<bool> live_;
    quit_signal_watch* watch_ = nullptr;
};

}  // namespace fw
