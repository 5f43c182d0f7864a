// One thread that runs jobs in order, for services whose library calls block
// (libsecret, file writes). Jobs settle their replies themselves.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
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

    void post(std::function<void()> job) {
        {
            std::lock_guard l(m_);
            jobs_.push_back(std::move(job));
        }
        cv_.notify_one();
    }

private:
    void loop() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock l(m_);
                cv_.wait(l, [this] { return stop_ || !jobs_.empty(); });
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // A job settles its own reply; one that throws must not end the
            // process, and its reply is then refused as not answered.
            try {
                job();
            } catch (...) {
            }
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    bool stop_ = false;
    std::thread t_;
};

}  // namespace fw
