// The quit signals: blocked in the thread that starts WebKit's processes while
// the guard lives, and each one answered by a quit on the main context.
#include <gtest/gtest.h>
#include <glib.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>

#include "private/quit_signals.hpp"

namespace {

bool blocked_here(int sig) {
    sigset_t now;
    pthread_sigmask(SIG_SETMASK, nullptr, &now);
    return sigismember(&now, sig) == 1;
}

TEST(QuitSignals, BlockedWhileTheGuardLivesAndEachQuits) {
    ASSERT_FALSE(blocked_here(SIGTERM));
    {
        fw::quit_signal_guard guard;
        for (int sig : {SIGHUP, SIGINT, SIGTERM}) EXPECT_TRUE(blocked_here(sig)) << sig;
        int quits = 0;
        fw::quit_signal_handlers handlers([&] { ++quits; });
        for (int sig : {SIGHUP, SIGINT, SIGTERM}) {
            const int before = quits;
            ASSERT_EQ(kill(getpid(), sig), 0);
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (quits == before && std::chrono::steady_clock::now() < until) {
                g_main_context_iteration(nullptr, FALSE);
                g_usleep(1000);
            }
            EXPECT_EQ(quits, before + 1) << "signal " << sig;
        }
    }
    EXPECT_FALSE(blocked_here(SIGTERM));  // the mask as it was
}

}  // namespace
