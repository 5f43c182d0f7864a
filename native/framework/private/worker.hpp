// One thread that runs jobs in order, for services whose library calls block
// (libsecret, file writes). Jobs settle their replies themselves.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace fw {

class worker {
public:
    worker() : t_([this] { loop(); }) {}
    ~worker() {
        {
            std::lock_guard l(m_);
            stop_ = true;
        }
        cv_.notify_one();
        t_.join();
    }
    worker(const worker&) = delete;
    worker& operator=(const worker&) = delete;

    /// Queues `job`. When it throws, `failed` is called (on this worker)
    /// with what it threw, so its reply can say so.
    void post(std::function<void()> job, std::function<void(const std::string&)> failed = {}) {
        {
            std::lock_guard l(m_);
            jobs_.push_back({std::move(job), std::move(failed)});
        }
        cv_.notify_one();
    }

private:
    void loop() {
        for (;;) {
            entry job;
            {
                std::unique_lock l(m_);
                cv_.wait(l, [this] { return stop_ || !jobs_.empty(); });
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // A job settles its own reply; one that throws must not end the
            // process, and says what went wrong through `failed`.
            std::string failure;
            try {
                job.run();
                continue;
            } catch (const std::exception& e) {
                failure = e.what();
            } catch (...) {
                failure = "an unknown error";
            }
            if (job.failed) job.failed(failure);
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    struct entry {
        std::function<void()> run;
        std::function<void(const std::string&)> failed;
    };
    std::deque<entry> jobs_;
    bool stop_ = false;
    std::thread t_;
};

}  // namespace fw
