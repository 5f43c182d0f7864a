#include "private/quit_signals.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "fw/gobject.hpp"

namespace fw {
namespace {

constexpr int quit_signals[] = {SIGHUP, SIGINT, SIGTERM};

std::atomic<quit_signal_watch*> the_watch{nullptr};

sigset_t quit_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : quit_signals) sigaddset(&set, sig);
    return set;
}

}  // namespace

void block_quit_signals_at_load(int, char**, char**) {
    const sigset_t set = quit_set();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

struct quit_signal_watch::state {
    std::mutex m;
    bool pending = false;
    std::function<void()> on_signal;  // the current stage's; called on the watch's thread
    int fd = -1;
    int wake[2] = {-1, -1};
    bool restore = false;  // the signals were open when the watch was made
    std::thread thread;

    void watch() {
        for (;;) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                std::fprintf(stderr, "quit signals: poll failed (%s); they are no longer answered\n", std::strerror(errno));
                return;
            }
            if (fds[1].revents) return;
            if (!(fds[0].revents & POLLIN)) continue;
            signalfd_siginfo info{};
            if (read(fd, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
            std::function<void()> call;
            {
                std::lock_guard l(m);
                if (on_signal) call = on_signal;
                else pending = true;
            }
            if (call) call();
        }
    }
};

// The mask is set (again, in the program: the loader set it first) before the
// thread exists, so the thread itself and every thread after it keep the
// signals blocked; the signalfd then takes each one as it comes, a pending
// one first. WebKit starts its processes from the main thread: with the
// signals blocked there, one sent to the whole process group (a closed
// terminal, Ctrl+C, the session's end) reaches only this process, which
// quits as Quit does, and WebKit's processes end after it.
quit_signal_watch::quit_signal_watch() : s_(std::make_shared<state>()) {
    const sigset_t set = quit_set();
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &set, &before);
    for (int sig : quit_signals) s_->restore |= sigismember(&before, sig) != 1;
    std::string failed;
    s_->fd = signalfd(-1, &set, SFD_CLOEXEC);
    if (s_->fd < 0) failed = std::string("signalfd: ") + std::strerror(errno);
    else if (pipe2(s_->wake, O_CLOEXEC) != 0) failed = std::string("pipe2: ") + std::strerror(errno);
    else {
        try {
            s_->thread = std::thread([s = s_.get()] { s->watch(); });
        } catch (const std::system_error& e) {
            failed = std::string("thread: ") + e.what();
        }
    }
    if (!failed.empty()) {
        // Blocked with nobody to read them, the signals could not end the
        // process at all; their default action at least ends it.
        std::fprintf(stderr, "quit signals: cannot watch them (%s); they end the process at once\n", failed.c_str());
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        return;
    }
    quit_signal_watch* none = nullptr;
    the_watch.compare_exchange_strong(none, this);
}

quit_signal_watch::~quit_signal_watch() {
    quit_signal_watch* self = this;
    the_watch.compare_exchange_strong(self, nullptr);
    if (s_->thread.joinable()) {
        close(s_->wake[1]);
        s_->thread.join();
        s_->wake[1] = -1;
    }
    for (int fd : {s_->fd, s_->wake[0], s_->wake[1]})
        if (fd >= 0) close(fd);
    // A watch made late (a test's application) gives the thread its mask back;
    // the program's stays to its end, so a late signal finds it ending anyway.
    if (s_->restore) {
        const sigset_t set = quit_set();
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
}

bool quit_signal_watch::requested() const {
    std::lock_guard l(s_->m);
    return s_->pending;
}

quit_signal_watch* quit_signal_watch::current() { return the_watch.load(); }

bool quit_requested() {
    auto* w = quit_signal_watch::current();
    return w && w->requested();
}

quit_signal_handlers::quit_signal_handlers(std::function<void()> quit) : live_(std::make_shared<bool>(true)) {
    watch_ = quit_signal_watch::current();
    if (!watch_) {
        own_.emplace();
        watch_ = quit_signal_watch::current();
        if (!watch_) return;  // said why when it failed
    }
    auto post = [live = live_, quit = std::move(quit)] {
        post_to_main([live, quit] {
            if (*live) quit();
        });
    };
    bool pending = false;
    {
        std::lock_guard l(watch_->s_->m);
        watch_->s_->on_signal = post;
        pending = std::exchange(watch_->s_->pending, false);
    }
    if (pending) post();
}

quit_signal_handlers::~quit_signal_handlers() {
    *live_ = false;
    if (!watch_) return;
    std::lock_guard l(watch_->s_->m);
    watch_->s_->on_signal = nullptr;
}

}  // namespace fw
