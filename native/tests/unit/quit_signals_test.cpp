// The quit signals: blocked from the watch's making in its thread and in every
// thread started after it, kept as a request while no stage takes them, and
// each one answered by a quit on the main context once a stage does.
#include <gtest/gtest.h>
#include <glib.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "private/quit_signals.hpp"

namespace {

bool blocked_here(int sig) {
    sigset_t now;
    pthread_sigmask(SIG_SETMASK, nullptr, &now);
    return sigismember(&now, sig) == 1;
}

// Runs the main context until `done` holds, for up to 20 s.
bool iterate_until(const std::function<bool()>& done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < until) {
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return done();
}

TEST(QuitSignals, KeptUntilAStageTakesThemThenEachQuits) {
    fw::quit_signal_watch watch;
    ASSERT_EQ(fw::quit_signal_watch::current(), &watch);
    for (int sig : {SIGHUP, SIGINT, SIGTERM}) EXPECT_TRUE(blocked_here(sig)) << sig;
    bool later_thread_blocked = false;
    std::thread([&] { later_thread_blocked = blocked_here(SIGTERM) && blocked_here(SIGHUP); }).join();
    EXPECT_TRUE(later_thread_blocked);

    for (int sig : {SIGHUP, SIGINT, SIGTERM}) {
        // Before any stage can quit (the context thread, say): a request is kept.
        EXPECT_FALSE(fw::quit_requested());
        ASSERT_EQ(kill(getpid(), sig), 0);
        EXPECT_TRUE(iterate_until([] { return fw::quit_requested(); })) << "signal " << sig;

        // The next stage that can quit does so at once, and takes the request.
        int quits = 0;
        {
            fw::quit_signal_handlers handlers([&] { ++quits; });
            EXPECT_FALSE(fw::quit_requested());
            EXPECT_TRUE(iterate_until([&] { return quits == 1; })) << "signal " << sig;
            ASSERT_EQ(kill(getpid(), sig), 0);
            EXPECT_TRUE(iterate_until([&] { return quits == 2; })) << "signal " << sig;
            // Posted, then the stage ends before the loop runs it: dropped.
            ASSERT_EQ(kill(getpid(), sig), 0);
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (g_main_context_pending(nullptr) == FALSE && std::chrono::steady_clock::now() < until) g_usleep(1000);
        }
        iterate_until([] { return g_main_context_pending(nullptr) == FALSE; });
        EXPECT_EQ(quits, 2) << "signal " << sig;
    }
}

}  // namespace
