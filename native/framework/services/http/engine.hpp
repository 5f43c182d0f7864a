// The HTTP client's worker: one thread runs a curl multi handle with every
// transfer; page calls post jobs to it and it settles their replies.
// Redirects are followed here, not by curl, so that the allow list is checked
// again before each hop is requested.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "fw/acl.hpp"
#include "fw/services.hpp"
#include "services/http/cookies.hpp"
#include "services/http/curl_handles.hpp"
#include "services/http/request.hpp"

namespace fw::http {

struct engine_setup {
    const permissions& acl;
    services::http_options options;
    std::string cookie_path;      // empty: cookies for this run only
    std::string test_env_prefix;  // the test build's seams
};

class engine {
public:
    explicit engine(engine_setup setup);
    ~engine();
    engine(const engine&) = delete;
    engine& operator=(const engine&) = delete;

    /// Runs `job` on the worker thread.
    void post(std::function<void()> job);
    long long next_id() { return ++last_id_; }

    // Operations; all on the worker thread.
    void add(std::shared_ptr<request> r);
    void send(long long id, const reply& rep);
    void read(long long id, const reply& rep);
    void cancel(long long id);
    void cancel_body(long long id);

private:
    request* find(long long id);
    std::optional<std::string> start(request& r);
    void stop_transfer(request& r);
    void drop(request& r, const std::string& message);
    static size_t on_header(char* data, size_t size, size_t n, void* p);
    static size_t on_body(char* data, size_t size, size_t n, void* p);
    /// The engine whose worker is this thread (curl's callbacks carry only
    /// the request).
    static engine* of_this_thread() { return current_; }
    void head_done(request& r);
    void follow_redirect(request& r);
    void finished(request& r, CURLcode code);
    void serve(request& r);
    void sweep();
    std::chrono::seconds sweep_every() const;
    void loop();

    static thread_local engine* current_;
    const permissions& acl_;
    const services::http_options opt_;
    lifetimes limits_;
    multi_ptr multi_;
    share_ptr share_;
    test_seams seams_;
    const std::string trust_file_;  // the one CA bundle every connection reads
    cookie_file cookies_;  // before the share goes
    std::map<long long, std::shared_ptr<request>> requests_;
    bool serving_ = false;
    bool waiting_ = false;  // a reader waits for a fuller chunk

    std::mutex m_;
    std::deque<std::function<void()>> jobs_;
    bool stop_ = false;
    std::atomic<long long> last_id_{0};
    std::thread thread_;
};

}  // namespace fw::http
