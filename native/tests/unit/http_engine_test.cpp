// The HTTP client's worker when curl cannot be set up.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "services/http/engine.hpp"

namespace {

using namespace std::chrono_literals;

// The scheduler's state of the engine's worker ('R' running or ready, 'S'
// asleep, ...), or nothing when there is no such thread.
std::string worker_state() {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), {});
        auto name_end = stat.rfind(')');
        if (stat.find("(http-worker)") != std::string::npos && name_end + 2 < stat.size())
            return std::string(1, stat[name_end + 2]);
    }
    return {};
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
    // It waits for the next job: a loop that went round without a wait would
    // never be found asleep.
    const auto end = std::chrono::steady_clock::now() + 30s;
    std::string state = worker_state();
    while (state != "S" && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(10ms);
        state = worker_state();
    }
    EXPECT_EQ(state, "S");
}

}  // namespace
