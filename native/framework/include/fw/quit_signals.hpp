// The quit signals (SIGHUP, SIGINT, SIGTERM) from the program's first
// instruction to its last. Plain POSIX; no display.
#pragma once

#include <memory>

namespace fw {

class quit_signal_handlers;

/// Blocks the quit signals in the calling thread. The program names it in its
/// `.preinit_array`, so the loader runs it before any library's constructors:
/// some of those start threads (JavaScriptCore's does), and a thread made
/// before the mask is set would take a quit signal with its default action and
/// end the process there and then.
void block_quit_signals_at_load(int, char**, char**);

/// With the quit signals blocked from the program's first step, every thread
/// and every process started later inherits the mask. The watch, made first
/// in `main`'s thread, reads them from a signalfd on one thread of its own.
/// A signal is a request to quit: handed to the stage of the start that has
/// said how it quits (a main loop, a message window), or kept until the
/// start next looks. The mask stays to the process's end: a signal after the
/// watch is gone finds the application already ending.
class quit_signal_watch {
public:
    quit_signal_watch();
    ~quit_signal_watch();
    quit_signal_watch(const quit_signal_watch&) = delete;
    quit_signal_watch& operator=(const quit_signal_watch&) = delete;

    /// Whether a quit signal has come that no stage took.
    bool requested() const;

    /// The watch of this process, or null before it is made or once it is gone.
    static quit_signal_watch* current();

    struct state;

private:
    friend class quit_signal_handlers;
    std::shared_ptr<state> s_;
};

/// True when the process's watch holds a quit request: the start's steps
/// before the main loop look, and end with status 0 (nothing to save yet).
bool quit_requested();

}  // namespace fw
