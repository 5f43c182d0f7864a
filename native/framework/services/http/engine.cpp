// The HTTP client's worker: its job queue and loop, the page's operations on
// a request, and the sweep of requests the page left behind.
#include "services/http/engine.hpp"

#include <glib.h>
#include <pthread.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <vector>

#include "fw/errors.hpp"


namespace fw::http {
namespace {

constexpr const char* canceled_message = "Request canceled";
constexpr int failed_poll_wait_ms = 1000;
// The test build's certificates go beside the cookies, with the test's home.
std::string folder_of(const std::string& file) {
    gchar_ptr dir(g_path_get_dirname(file.c_str()));
    return dir.get();
}

void release_free_memory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

}  // namespace

engine::engine(engine_setup setup)
    : acl_(setup.acl),
      opt_(setup.options),
      limits_{std::chrono::seconds(setup.options.unsent_seconds)},
      body_{.max_buffered = setup.options.max_buffered} {
    thread_ = std::thread([this, cookie_path = std::move(setup.cookie_path), prefix = std::move(setup.test_env_prefix),
                           make_multi = std::move(setup.make_multi)] {
        pthread_setname_np(pthread_self(), "http-worker");
        {
            std::unique_lock l(m_);
            wanted_.wait(l, [this] { return stop_ || open_asked_ || !jobs_.empty(); });
            if (stop_) return;
        }
        open(cookie_path, prefix, make_multi);
        if (unavailable_.empty()) loop();
        else run_without_curl();
    });
}

void engine::open_soon() {
    {
        std::lock_guard l(m_);
        open_asked_ = true;
    }
    wanted_.notify_one();
}

// On the worker, before its loop: curl's library is opened here (see
// curl_library.cpp), so no other thread waits for it.
void engine::open(const std::string& cookie_path, const std::string& test_env_prefix,
                  const std::function<result<multi_ptr>()>& make_multi) {
    auto multi = make_multi();
    auto share = multi ? new_share() : result<share_ptr>(multi.err());
    if (!multi || !share) {
        unavailable_ = "The HTTP client could not start: " + (multi ? share.err() : multi.err()).message;
        report(unavailable_);
        return;
    }
    multi_ = std::move(multi.value());
    share_ = std::move(share.value());
    seams_ = read_test_seams(test_env_prefix, folder_of(cookie_path));
    trust_file_ = seams_.ca_file.empty() ? default_trust_file() : seams_.ca_file;
    cookies_.emplace(cookie_path, share_.get());
    open_.store(true, std::memory_order_release);
}

engine::~engine() {
    {
        std::lock_guard l(m_);
        stop_ = true;
    }
    wake();
    thread_.join();
    // The easy handles go first (the members' order): they use the share
    // and may sit in the multi.
    requests_.clear();
}

void engine::post(const reply& answer, std::function<void()> run) {
    {
        std::lock_guard l(m_);
        jobs_.push_back({answer, std::move(run)});
    }
    wake();
}

void engine::post(std::function<void()> run) {
    {
        std::lock_guard l(m_);
        jobs_.push_back({std::nullopt, std::move(run)});
    }
    wake();
}

void engine::wake() {
    // Until the worker has its multi handle it waits for a job (or the word
    // to open curl) and has not looked at the jobs yet. When the wake-up
    // cannot be sent, the worker looks for jobs every second from then on.
    // A worker without curl waits for jobs alone.
    if (!open_.load(std::memory_order_acquire)) return wanted_.notify_one();
    if (curl_multi_wakeup(multi_.get()) != CURLM_OK) wakeup_failed_.store(true, std::memory_order_relaxed);
}

void engine::add(std::shared_ptr<request> r) {
    r->owner = this;
    requests_[r->id] = std::move(r);
}

void engine::send(long long id, const reply& rep) {
    auto* r = find(id);
    if (!r) return rep.reject(gone_message(id, canceled_message));
    if (r->at == stage::cancelled) {
        requests_.erase(id);
        return rep.reject(canceled_message);
    }
    if (r->at != stage::created) return rep.reject("request " + std::to_string(id) + " was already sent");
    r->send_reply = rep;
    r->at = stage::sending;
    r->deadline = clock::now() + std::chrono::milliseconds(r->total_ms);
    if (auto failed = start(*r)) {
        r->send_reply.reset();
        requests_.erase(id);
        rep.reject(*failed);
    }
}

void engine::read(long long id, const reply& rep) {
    auto* r = find(id);
    if (!r || !has_head(r->at)) return rep.reject(gone_message(id, "no response body for request " + std::to_string(id)));
    r->touched = clock::now();
    if (r->readers.empty()) r->read_since = r->touched;
    r->readers.push_back(rep);
    serve(*r);
}

void engine::cancel(long long id) {
    auto* r = find(id);
    if (!r) return;
    if (r->at == stage::created) {
        r->at = stage::cancelled;
        return;
    }
    drop(*r, canceled_message);
}

void engine::cancel_body(long long id) {
    if (auto* r = find(id); r && has_head(r->at)) drop(*r, canceled_message);
}

void engine::end_page(const std::string& label) {
    std::vector<long long> ids;
    for (const auto& [id, r] : requests_)
        if (r->page == label) ids.push_back(id);
    for (long long id : ids) drop(*requests_.at(id), canceled_message);
}

request* engine::find(long long id) {
    auto it = requests_.find(id);
    return it == requests_.end() ? nullptr : it->second.get();
}

// Every running transfer fails with `message` (the multi handle itself failed).
void engine::fail_running(const std::string& message) {
    std::vector<long long> ids;
    for (const auto& [id, r] : requests_)
        if (transfer_running(r->at)) ids.push_back(id);
    for (long long id : ids) drop(*requests_.at(id), message);
}

void engine::sweep() {
    // A body the page never reads (or cancels), and a request it never
    // sends, are let go after a while; a later call on it is told so.
    constexpr std::size_t remembered = 64;
    auto now = clock::now();
    std::vector<long long> gone;
    for (const auto& [id, r] : requests_)
        if (swept(r->at, !r->readers.empty(), r->created, r->touched, now, limits_)) gone.push_back(id);
    for (long long id : gone) {
        auto& r = *requests_.at(id);
        std::string why = has_head(r.at)
                              ? "the response body of request " + std::to_string(id) + " was let go: it was not read for " +
                                    std::to_string(limits_.idle_body.count()) + " min"
                              : "request " + std::to_string(id) + " was let go: it was not sent within " +
                                    std::to_string(limits_.unsent.count()) + " s";
        swept_[id] = why;
        drop(r, why);
    }
    while (swept_.size() > remembered) swept_.erase(swept_.begin());
}

std::string engine::gone_message(long long id, std::string otherwise) const {
    auto it = swept_.find(id);
    return it == swept_.end() ? otherwise : it->second;
}

std::chrono::seconds engine::sweep_every() const {
    return std::chrono::seconds(std::clamp<long>(opt_.unsent_seconds / 2, 1, 30));
}

void engine::run_jobs() {
    std::deque<job> jobs;
    {
        std::lock_guard l(m_);
        jobs.swap(jobs_);
    }
    for (auto& j : jobs) {
        try {
            j.run();
        } catch (const std::exception& e) {
            if (j.answer) j.answer->reject_failure(e.what());
        } catch (...) {
            if (j.answer) j.answer->reject_failure("an unknown error");
        }
    }
}

void engine::wait_for_jobs(std::optional<std::chrono::milliseconds> at_most) {
    std::unique_lock l(m_);
    auto ready = [this] { return stop_ || !jobs_.empty(); };
    if (at_most) wanted_.wait_for(l, *at_most, ready);
    else wanted_.wait(l, ready);
}

// Without curl the page's calls are still answered: each send is refused
// with why (start()), and the worker sleeps between jobs.
void engine::run_without_curl() {
    for (;;) {
        wait_for_jobs(std::nullopt);
        {
            std::lock_guard l(m_);
            if (stop_) break;
        }
        run_jobs();
    }
}

void engine::loop() {
    cookies_->load();
    auto last_sweep = clock::now();
    bool busy = false;
    bool poll_failed = false;  // said once until it works again
    for (;;) {
        {
            std::lock_guard l(m_);
            if (stop_) break;
        }
        run_jobs();
        int running = 0;
        if (CURLMcode mc = curl_multi_perform(multi_.get(), &running); mc != CURLM_OK)
            fail_running(std::string("the HTTP client failed: ") + curl_multi_strerror(mc));
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_.get(), &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            request* r = nullptr;
            if (curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&r)) != CURLE_OK) continue;
            if (r) finished(*r, msg->data.result);
        }
        if (waiting_) {
            waiting_ = false;
            for (auto& [id, r] : std::map(requests_))
                if (!r->readers.empty()) serve(*r);
        }
        if (clock::now() - last_sweep > sweep_every()) {
            sweep();
            last_sweep = clock::now();
        }
        // A burst of transfers leaves this thread's arena holding the freed
        // receive buffers, 256 KiB per transfer; hand them back once the
        // last one is gone.
        if (busy && requests_.empty()) release_free_memory();
        busy = !requests_.empty();
        int wait_ms = worker_wait_ms(waiting_, !requests_.empty(), wakeup_failed_.load(std::memory_order_relaxed));
        if (CURLMcode mc = curl_multi_poll(multi_.get(), nullptr, 0, wait_ms, nullptr); mc != CURLM_OK) {
            std::string why = std::string("the HTTP client failed: ") + curl_multi_strerror(mc);
            if (!poll_failed) report(why);
            poll_failed = true;
            fail_running(why);
            // A poll that fails at once must not turn this loop into a spin.
            wait_for_jobs(std::chrono::milliseconds(failed_poll_wait_ms));
        } else {
            poll_failed = false;
        }
    }
    for (auto& [id, r] : requests_) stop_transfer(*r);
}

}  // namespace fw::http
