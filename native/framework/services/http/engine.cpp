#include "services/http/engine.hpp"

#include <glib.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>

#include "fw/ascii.hpp"
#include "fw/errors.hpp"

namespace fw::http {
namespace {

constexpr const char* canceled_message = "Request canceled";
constexpr std::size_t max_chunk = 4u << 20;  // bytes handed to the page per read
// A read waits a moment for a fuller chunk: each crossing to the page costs
// far more than the bytes it carries.
constexpr std::size_t full_chunk = 1u << 20;
constexpr auto chunk_wait = std::chrono::milliseconds(8);
// curl's own read size: fewer, larger writes into the body buffer.
constexpr long curl_read_size = 256 * 1024;
// The worker's wait for network events: short while a reader waits for a
// fuller chunk, else long (a job or a transfer wakes it at once anyway).
constexpr int wait_for_chunk_ms = 2;
constexpr int idle_wait_ms = 1000;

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

thread_local engine* engine::current_ = nullptr;

engine::engine(engine_setup setup)
    : acl_(setup.acl),
      opt_(setup.options),
      limits_{std::chrono::seconds(setup.options.unsent_seconds)},
      multi_(new_multi()),
      share_(new_share()),
      seams_(read_test_seams(setup.test_env_prefix, folder_of(setup.cookie_path))),
      trust_file_(seams_.ca_file.empty() ? default_trust_file() : seams_.ca_file),
      cookies_(std::move(setup.cookie_path), share_.get()) {
    thread_ = std::thread([this] { loop(); });
}

engine::~engine() {
    {
        std::lock_guard l(m_);
        stop_ = true;
    }
    curl_multi_wakeup(multi_.get());
    thread_.join();
    // The easy handles go first (the members' order): they use the share
    // and may sit in the multi.
    requests_.clear();
}

void engine::post(std::function<void()> job) {
    {
        std::lock_guard l(m_);
        jobs_.push_back(std::move(job));
    }
    curl_multi_wakeup(multi_.get());
}

void engine::add(std::shared_ptr<request> r) { requests_[r->id] = std::move(r); }

void engine::send(long long id, const reply& rep) {
    auto* r = find(id);
    if (!r) return rep.reject(canceled_message);
    if (r->cancelled) {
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
    if (!r || r->at == stage::created || r->at == stage::sending)
        return rep.reject("no response body for request " + std::to_string(id));
    r->touched = clock::now();
    if (r->readers.empty()) r->read_since = r->touched;
    r->readers.push_back(rep);
    serve(*r);
}

void engine::cancel(long long id) {
    auto* r = find(id);
    if (!r) return;
    if (r->at == stage::created) {
        r->cancelled = true;
        return;
    }
    drop(*r, canceled_message);
}

void engine::cancel_body(long long id) {
    if (auto* r = find(id); r && r->at != stage::created && r->at != stage::sending) drop(*r, canceled_message);
}

request* engine::find(long long id) {
    auto it = requests_.find(id);
    return it == requests_.end() ? nullptr : it->second.get();
}

// Configures the handle for the request's current URL and adds it to the
// multi handle. An error text when it cannot start.
std::optional<std::string> engine::start(request& r) {
    if (!r.easy) {
        r.easy.reset(curl_easy_init());
        if (!r.easy) return "could not start the request";
    } else {
        curl_easy_reset(r.easy.get());
    }
    CURL* e = r.easy.get();
    r.errbuf[0] = 0;
    curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_SHARE, share_.get());
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, r.connect_timeout_ms);
    // Each hop gets what is left of the request's overall limit.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(r.deadline - clock::now()).count();
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(left, 1)));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, opt_.stall_seconds);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, curl_read_size);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, r.errbuf);
    curl_easy_setopt(e, CURLOPT_PRIVATE, &r);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &engine::on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &r);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &engine::on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &r);
    if (seams_.connect_to) curl_easy_setopt(e, CURLOPT_CONNECT_TO, seams_.connect_to.get());
    if (!trust_file_.empty()) {
        curl_easy_setopt(e, CURLOPT_CAINFO, trust_file_.c_str());
        curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    }

    // Exactly the page's headers; curl's own additions are turned off
    // where the page gave none (a body's form type, Expect).
    slist_ptr list;
    bool has_type = false, has_expect = false;
    for (const auto& [name, value] : r.headers) {
        std::string n = ascii_lower(name);
        has_type |= n == "content-type";
        has_expect |= n == "expect";
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        list.reset(curl_slist_append(list.release(), line.c_str()));
    }
    bool with_body = !r.body.empty();
    if (with_body && !has_type) list.reset(curl_slist_append(list.release(), "Content-Type:"));
    if (!has_expect) list.reset(curl_slist_append(list.release(), "Expect:"));
    r.header_slist = std::move(list);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, r.header_slist.get());

    if (r.method == "GET" && !with_body) {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (r.method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
        if (with_body || r.method == "POST" || r.method == "PUT" || r.method == "PATCH") {
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.empty() ? "" : reinterpret_cast<const char*>(r.body.data()));
        }
        if (r.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    }

    r.got.new_head();
    if (curl_multi_add_handle(multi_.get(), e) != CURLM_OK) return "could not start the request";
    r.running = true;
    return std::nullopt;
}

void engine::stop_transfer(request& r) {
    if (r.running) {
        curl_multi_remove_handle(multi_.get(), r.easy.get());
        r.running = false;
    }
}

// Ends a request: every waiting promise fails with `message`.
void engine::drop(request& r, const std::string& message) {
    stop_transfer(r);
    if (r.send_reply) r.send_reply->reject(message);
    for (auto& rd : r.readers) rd.reject(message);
    requests_.erase(r.id);
}

size_t engine::on_header(char* data, size_t size, size_t n, void* p) {
    auto& r = *static_cast<request*>(p);
    if (r.got.read_head_line(std::string_view(data, size * n)) == transfer_state::line::head_ended)
        of_this_thread()->head_done(r);
    return size * n;
}

size_t engine::on_body(char* data, size_t size, size_t n, void* p) {
    auto& r = *static_cast<request*>(p);
    size_t len = size * n;
    if (r.got.redirect_pending) return len;  // a redirect's own body is not wanted
    auto* self = of_this_thread();
    if (r.got.buffered() >= self->opt_.max_buffered) {
        r.paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    r.got.append(data, len);
    if (!self->serving_) self->serve(r);
    return len;
}

void engine::head_done(request& r) {
    if (r.got.is_redirect(r.redirects_left)) {
        r.got.redirect_pending = true;
        return;
    }
    if (r.at != stage::sending) return;
    char* final_url = nullptr;
    curl_easy_getinfo(r.easy.get(), CURLINFO_EFFECTIVE_URL, &final_url);
    json headers = json::array();
    for (const auto& [k, v] : r.got.headers) headers.push_back(json::array({k, v}));
    r.at = stage::body;
    r.touched = clock::now();
    if (r.send_reply) {
        r.send_reply->resolve(json{{"status", r.got.status},
                                   {"statusText", r.got.status_text},
                                   {"url", final_url ? final_url : r.url},
                                   {"headers", std::move(headers)},
                                   {"rid", r.id}});
        r.send_reply.reset();
    }
}

void engine::follow_redirect(request& r) {
    stop_transfer(r);
    // The Location as the server sent it: curl's tidied redirect URL would
    // let "http://0x7f.1/" pass as "http://127.0.0.1/", which the same
    // check refuses when the page asks for it.
    auto target = r.got.redirect_target(r.url);
    if (!target) return drop(r, "redirect without a usable location");
    if (auto refused = acl_.check_http_url(*target)) return drop(r, *refused);
    auto next_hop = http::follow_redirect(r.got.status, r.method, r.headers, r.url, *target);
    r.method = std::move(next_hop.method);
    r.headers = std::move(next_hop.headers);
    if (!next_hop.keep_body) r.body.clear();
    r.url = std::move(*target);
    r.redirects_left--;
    if (auto failed = start(r)) drop(r, *failed);
}

void engine::finished(request& r, CURLcode code) {
    if (r.got.saw_cookie) {
        r.got.saw_cookie = false;
        cookies_.save();
    }
    if (code == CURLE_OK && r.got.redirect_pending) return follow_redirect(r);
    stop_transfer(r);
    if (code != CURLE_OK) {
        std::string text = from_curl(code, r.errbuf).message;
        if (r.at == stage::sending) return drop(r, text);
        r.failure = text;
    } else if (r.at == stage::sending) {
        head_done(r);  // a reply that ended without a blank line after its head
    }
    r.finished = true;
    r.easy.reset();
    serve(r);
}

// Hands buffered bytes to waiting readers; the last byte of each chunk is
// the end flag.
void engine::serve(request& r) {
    serving_ = true;
    bool ended = false;
    while (!r.readers.empty()) {
        bool settled = r.finished || !r.failure.empty();
        bool worth_it = r.got.buffered() >= full_chunk || r.paused || clock::now() - r.read_since >= chunk_wait;
        if (r.got.buffered() > 0 && (settled || worth_it)) {
            r.readers.front().resolve_bytes(r.got.take_chunk(max_chunk));
            r.readers.pop_front();
            r.read_since = clock::now();
        } else if (r.got.buffered() > 0) {
            waiting_ = true;  // looked at again shortly
            break;
        } else if (!r.failure.empty()) {
            r.readers.front().reject(r.failure);
            r.readers.pop_front();
            ended = true;
        } else if (r.finished) {
            r.readers.front().resolve_bytes({1});
            r.readers.pop_front();
            ended = true;
        } else {
            break;
        }
    }
    serving_ = false;
    if (ended && r.readers.empty()) {
        r.at = stage::ended;
        requests_.erase(r.id);
        return;
    }
    if (r.paused && r.running && r.got.buffered() < opt_.max_buffered / 2) {
        r.paused = false;
        curl_easy_pause(r.easy.get(), CURLPAUSE_CONT);
    }
}

void engine::sweep() {
    // A body the page never reads (or cancels), and a request it never
    // sends, are let go after a while.
    auto now = clock::now();
    for (auto it = requests_.begin(); it != requests_.end();) {
        auto& r = *it->second;
        if (swept(r.at, !r.readers.empty(), r.created, r.touched, now, limits_)) {
            stop_transfer(r);
            it = requests_.erase(it);
        } else {
            ++it;
        }
    }
}

std::chrono::seconds engine::sweep_every() const {
    return std::chrono::seconds(std::clamp<long>(opt_.unsent_seconds / 2, 1, 30));
}

void engine::loop() {
    current_ = this;
    cookies_.load();
    auto last_sweep = clock::now();
    bool busy = false;
    for (;;) {
        std::deque<std::function<void()>> jobs;
        {
            std::lock_guard l(m_);
            if (stop_) break;
            jobs.swap(jobs_);
        }
        for (auto& j : jobs) {
            try {
                j();
            } catch (...) {
                // Its reply goes unanswered and is refused when released.
            }
        }
        int running = 0;
        curl_multi_perform(multi_.get(), &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_.get(), &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            request* r = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&r));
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
        // A burst of transfers (the page's refresh) leaves this thread's
        // arena holding the freed receive buffers, 256 KiB per transfer;
        // hand them back once the last one is gone.
        if (busy && requests_.empty()) release_free_memory();
        busy = !requests_.empty();
        curl_multi_poll(multi_.get(), nullptr, 0, waiting_ ? wait_for_chunk_ms : idle_wait_ms, nullptr);
    }
    for (auto& [id, r] : requests_) stop_transfer(*r);
}

}  // namespace fw::http
