// The background worker: jobs run in order, and one that throws says what it
// threw (so its call is refused with that) while the jobs after it still run.
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "private/worker.hpp"

namespace {

TEST(Worker, AJobThatThrowsSaysWhatAndTheNextStillRuns) {
    std::vector<std::string> seen;  // touched only on the worker
    std::promise<void> done;
    {
        fw::worker w;
        auto failed = [&](const std::string& what) { seen.push_back("failed: " + what); };
        w.post([&] { seen.push_back("first"); }, failed);
        w.post([] { throw std::runtime_error("the disk is full"); }, failed);
        w.post([] { throw 42; }, failed);
        w.post([] { throw std::logic_error("nobody listens"); });  // no one to tell: still no crash
        w.post([&] {
            seen.push_back("last");
            done.set_value();
        });
        done.get_future().wait();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "failed: the disk is full", "failed: an unknown error", "last"}));
}

}  // namespace
