#include "private/quit_signals.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "fw/errors.hpp"

namespace fw {
namespace {

constexpr int quit_signals[] = {SIGHUP, SIGINT, SIGTERM};

}  // namespace

// WebKit starts its own processes from the main thread, and they inherit its
// signal mask. With the quit signals blocked there, a signal sent to the
// whole process group (a closed terminal, Ctrl+C, the session's end) reaches
// only this process, which quits as Quit does; WebKit's processes end after
// it. One thread of the guard's own keeps the signals open, so that GLib's
// handlers always have a thread to run in.
quit_signal_guard::quit_signal_guard() {
    if (pipe2(wake_, O_CLOEXEC) != 0) {
        report(std::string("The quit signals cannot be guarded: ") + std::strerror(errno));
        return;
    }
    thread_ = std::thread([fd = wake_[0]] {
        char c;
        while (read(fd, &c, 1) < 0 && errno == EINTR) {
        }
    });
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int sig : quit_signals) sigaddset(&blocked, sig);
    pthread_sigmask(SIG_BLOCK, &blocked, &before_);
}

quit_signal_guard::~quit_signal_guard() {
    if (!thread_.joinable()) return;
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    close(wake_[1]);
    thread_.join();
    close(wake_[0]);
}

// A desktop logout (SIGTERM), Ctrl+C or a closed terminal (SIGHUP) ends the
// application as Quit does, so local storage is settled first.
quit_signal_handlers::quit_signal_handlers(std::function<void()> quit) : quit_(std::move(quit)) {
    auto on_signal = +[](gpointer self) -> gboolean {
        static_cast<quit_signal_handlers*>(self)->quit_();
        return G_SOURCE_CONTINUE;
    };
    for (int i = 0; i < 3; ++i) sources_[i] = g_unix_signal_add(quit_signals[i], on_signal, this);
}

quit_signal_handlers::~quit_signal_handlers() {
    for (unsigned id : sources_)
        if (id) g_source_remove(id);
}

}  // namespace fw
