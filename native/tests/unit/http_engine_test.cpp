// The HTTP client's worker when curl cannot be set up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "services/http/engine.hpp"

namespace {

using namespace std::chrono_literals;

// The scheduler's state of each thread of this process but the calling one
// ('R' running or ready, 'S' asleep, ...).
std::string other_threads_states() {
    std::string states;
    const auto self = std::to_string(gettid());
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        if (task.path().filename() == self) continue;
        std::ifstream in(task.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), {});
        auto name_end = stat.rfind(')');
        if (name_end != std::string::npos && name_end + 2 < stat.size()) states += stat[name_end + 2];
    }
    return states;
}

TEST(HttpEngine, WithoutCurlTheWorkerAnswersAndSleeps) {
    fw::permissions acl;
    fw::http::engine e(fw::http::engine_setup{acl, {}, "", "", [] {
        return fw::result<fw::http::multi_ptr>(fw::make_error(fw::errc::unavailable, "curl could not make the handle that runs the transfers"));
    }});
    for (int i = 0; i < 2; ++i) {
        std::promise<std::string> said;
        auto told = said.get_future();
        e.post([&] { said.set_value(e.unavailable()); });
        ASSERT_EQ(told.wait_for(30s), std::future_status::ready) << "job " << i;
        EXPECT_EQ(told.get(), "The HTTP client could not start: curl could not make the handle that runs the transfers");
    }
    // The worker is its one other thread: it waits for the next job. A loop
    // that went round without a wait would never be found asleep.
    const auto end = std::chrono::steady_clock::now() + 30s;
    std::string states = other_threads_states();
    while (states != "S" && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(10ms);
        states = other_threads_states();
    }
    EXPECT_EQ(states, "S");
}

}  // namespace
