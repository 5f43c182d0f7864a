// The HTTP client's worker: one thread runs a curl multi handle with every
// transfer; page calls post jobs to it and it settles their replies.
// Redirects are followed here, not by curl, so that the allow list is checked
// again before each hop is requested.
#pragma once

#include <atomic>
#include <condition_variable>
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
#include "services/http/body_policy.hpp"
#include "services/http/cookies.hpp"
#include "services/http/curl_handles.hpp"
#include "services/http/request.hpp"

namespace fw::http {

struct engine_setup {
    const permissions& acl;
    services::http_options options;
    std::string cookie_path;      // empty: cookies for this run only
    std::string test_env_prefix;  // the test build's seams
    std::function<result<multi_ptr>()> make_multi = &new_multi;  // tests give one that fails
};

class engine {
public:
    /// The worker opens curl at the first job, or when open_soon() says the
    /// start is past the moments that another thread must not wait for the
    /// dynamic loader (curl_library.cpp), whichever comes first.
    explicit engine(engine_setup setup);
    ~engine();
    engine(const engine&) = delete;
    engine& operator=(const engine&) = delete;

    /// Runs `job` for the call `answer` on the worker thread; if the job
    /// throws, `answer` is refused with what it threw.
    void post(const reply& answer, std::function<void()> job);
    /// The same for the engine's own work, which answers no call.
    void post(std::function<void()> job);
    long long next_id() { return ++last_id_; }
    void open_soon();
    /// Why no request can be sent (curl could not be set up), else empty.
    /// On the worker thread, once it has opened curl.
    const std::string& unavailable() const { return unavailable_; }

    // Operations; all on the worker thread.
    void add(std::shared_ptr<request> r);
    void send(long long id, const reply& rep);
    void read(long long id, const reply& rep);
    void cancel(long long id);
    void cancel_body(long long id);
    /// The page in window `label` went away (a reload, a lost web process, a
    /// navigation, the window closed): its requests end, and nothing of
    /// them is sent afterwards.
    void end_page(const std::string& label);

private:
    struct job {
        std::optional<reply> answer;
        std::function<void()> run;
    };

    // The loop and the page's operations (engine.cpp).
    void open(const std::string& cookie_path, const std::string& test_env_prefix,
              const std::function<result<multi_ptr>()>& make_multi);
    void wake();
    request* find(long long id);
    void run_jobs();
    void fail_running(const std::string& message);
    void sweep();
    void wait_for_jobs(std::optional<std::chrono::milliseconds> at_most);
    void run_without_curl();
    /// Why request `id` is gone when the sweep let it go, else `otherwise`.
    std::string gone_message(long long id, std::string otherwise) const;
    std::chrono::seconds sweep_every() const;
    void loop();

    // A request's transfer (engine_transfers.cpp). curl's callbacks carry
    // the request, and the request its engine.
    std::optional<std::string> start(request& r);
    void stop_transfer(request& r);
    void drop(request& r, const std::string& message);
    static size_t on_header(char* data, size_t size, size_t n, void* p);
    static size_t on_body(char* data, size_t size, size_t n, void* p);
    void head_done(request& r);
    void follow_redirect(request& r);
    void finished(request& r, CURLcode code);
    void serve(request& r);

    const permissions& acl_;
    const services::http_options opt_;
    lifetimes limits_;
    body_limits body_;
    // Set up by open(), on the worker; open_ says the main thread may wake it.
    multi_ptr multi_;
    share_ptr share_;
    test_seams seams_;
    std::string unavailable_;  // set by open(): why curl cannot be used
    std::string trust_file_;  // the one CA bundle every connection reads
    std::optional<cookie_file> cookies_;  // before the share goes
    std::atomic<bool> open_{false};
    std::atomic<bool> wakeup_failed_{false};
    std::map<long long, std::shared_ptr<request>> requests_;
    std::map<long long, std::string> swept_;  // the latest requests the sweep let go, and why
    bool serving_ = false;
    bool waiting_ = false;  // a reader waits for a fuller chunk

    std::mutex m_;
    std::condition_variable wanted_;  // the worker, before it opens curl
    std::deque<job> jobs_;
    bool stop_ = false;
    bool open_asked_ = false;
    std::atomic<long long> last_id_{0};
    std::thread thread_;
};

}  // namespace fw::http
