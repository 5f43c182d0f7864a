// The page's HTTP client on libcurl. One worker thread runs a curl multi
// handle with every transfer; page calls post jobs to it and it settles their
// replies. Redirects are followed here, not by curl, so that the allow list is
// checked again before each hop is requested.
#include <curl/curl.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "fw/args.hpp"
#include "fw/gobject.hpp"
#include "fw/services.hpp"
#include "fw/url.hpp"
#include "services/http/http_rules.hpp"

namespace fw::services {
namespace {

constexpr const char* canceled_message = "Request canceled";
constexpr std::size_t max_chunk = 4u << 20;  // bytes handed to the page per read
// A read waits a moment for a fuller chunk: each crossing to the page costs
// far more than the bytes it carries.
constexpr std::size_t full_chunk = 1u << 20;
constexpr auto chunk_wait = std::chrono::milliseconds(8);

using clock = std::chrono::steady_clock;
using header_list = http::header_list;

using slist_ptr = handle<curl_slist, curl_slist_free_all>;
using easy_ptr = handle<CURL, curl_easy_cleanup>;
using multi_ptr = handle<CURLM, curl_multi_cleanup>;
using share_ptr = handle<CURLSH, curl_share_cleanup>;

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}


struct request {
    long long id = 0;
    std::string method, url;
    header_list headers;
    std::vector<std::uint8_t> body;
    long redirects_left = 0;
    long connect_timeout_ms = 0;
    long total_ms = 0;                   // the whole transfer, from its send
    clock::time_point created = clock::now();
    clock::time_point deadline{};        // set when it is sent

    easy_ptr easy;
    slist_ptr header_slist;
    char errbuf[CURL_ERROR_SIZE] = {};
    bool running = false;  // added to the multi handle

    using phase = http::stage;
    phase at = phase::created;
    bool cancelled = false;
    std::optional<reply> send_reply;

    // The head being read. A 1xx or a followed redirect starts a new one.
    long status = 0;
    std::string status_text;
    header_list reply_headers;
    bool redirect_pending = false;
    bool saw_cookie = false;

    std::vector<std::uint8_t> buffer;
    std::size_t offset = 0;
    bool finished = false;
    std::string failure;
    bool paused = false;
    std::deque<reply> readers;
    clock::time_point touched = clock::now();
    clock::time_point read_since{};  // when the first waiting reader came

    std::size_t buffered() const { return buffer.size() - offset; }
};

class engine {
public:
    engine(http_options opt, std::string cookie_file, std::string test_env_prefix)
        : opt_(opt), cookie_file_(std::move(cookie_file)), test_env_prefix_(std::move(test_env_prefix)) {
        limits_.unsent = std::chrono::seconds(opt_.unsent_seconds);
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi_.reset(curl_multi_init());
        share_.reset(curl_share_init());
        curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        read_test_seams();
        thread_ = std::thread([this] { loop(); });
    }

    ~engine() {
        {
            std::lock_guard l(m_);
            stop_ = true;
        }
        curl_multi_wakeup(multi_.get());
        thread_.join();
        requests_.clear();
        cookies_.reset();
        // The easy handles first: they use the share and may sit in the multi.
        share_.reset();
        multi_.reset();
    }

    // Runs `job` on the worker thread.
    void post(std::function<void()> job) {
        {
            std::lock_guard l(m_);
            jobs_.push_back(std::move(job));
        }
        curl_multi_wakeup(multi_.get());
    }

    long long next_id() { return ++last_id_; }

    // --- Operations; all on the worker thread. -----------------------------

    void add(std::shared_ptr<request> r) { requests_[r->id] = std::move(r); }

    void send(long long id, const reply& rep) {
        auto* r = find(id);
        if (!r) return rep.reject(canceled_message);
        if (r->cancelled) {
            requests_.erase(id);
            return rep.reject(canceled_message);
        }
        if (r->at != request::phase::created) return rep.reject("request " + std::to_string(id) + " was already sent");
        r->send_reply = rep;
        r->at = request::phase::sending;
        r->deadline = clock::now() + std::chrono::milliseconds(r->total_ms);
        if (auto failed = start(*r)) {
            r->send_reply.reset();
            requests_.erase(id);
            rep.reject(*failed);
        }
    }

    void read(long long id, const reply& rep) {
        auto* r = find(id);
        if (!r || r->at == request::phase::created || r->at == request::phase::sending)
            return rep.reject("no response body for request " + std::to_string(id));
        r->touched = clock::now();
        if (r->readers.empty()) r->read_since = r->touched;
        r->readers.push_back(rep);
        serve(*r);
    }

    void cancel(long long id) {
        auto* r = find(id);
        if (!r) return;
        if (r->at == request::phase::created) {
            r->cancelled = true;
            return;
        }
        drop(*r, canceled_message);
    }

    void cancel_body(long long id) {
        if (auto* r = find(id); r && r->at != request::phase::created && r->at != request::phase::sending)
            drop(*r, canceled_message);
    }

private:
    request* find(long long id) {
        auto it = requests_.find(id);
        return it == requests_.end() ? nullptr : it->second.get();
    }

    void read_test_seams() {
#ifdef FW_TEST_SEAMS
        // Tests reach their fixture server under the real hosts' names and
        // trust its certificate. Only the test build has this.
        if (const char* to = std::getenv((test_env_prefix_ + "CONNECT_TO").c_str()); to && *to) {
            std::stringstream ss(to);
            std::string entry;
            while (std::getline(ss, entry, ','))
                if (!entry.empty()) connect_to_.reset(curl_slist_append(connect_to_.release(), entry.c_str()));
        }
        if (const char* ca = std::getenv((test_env_prefix_ + "CA_FILE").c_str()); ca && *ca) {
            std::string pem;
            for (const char* bundle : {"/etc/ssl/certs/ca-certificates.crt", ca}) {
                std::ifstream in(bundle, std::ios::binary);
                pem.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
                pem += "\n";
            }
            ca_blob_ = std::move(pem);
        }
#endif
    }

    // Configures the handle for the request's current URL and adds it to the
    // multi handle. An error text when it cannot start.
    std::optional<std::string> start(request& r) {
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
        curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, r.errbuf);
        curl_easy_setopt(e, CURLOPT_PRIVATE, &r);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &engine::on_header);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &r);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &engine::on_body);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &r);
        if (connect_to_) curl_easy_setopt(e, CURLOPT_CONNECT_TO, connect_to_.get());
        if (!ca_blob_.empty()) {
            curl_blob blob{ca_blob_.data(), ca_blob_.size(), CURL_BLOB_NOCOPY};
            curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
        }

        // Exactly the page's headers; curl's own additions are turned off
        // where the page gave none (a body's form type, Expect).
        slist_ptr list;
        bool has_type = false, has_expect = false;
        for (const auto& [name, value] : r.headers) {
            std::string n = lower(name);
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

        r.status = 0;
        r.status_text.clear();
        r.reply_headers.clear();
        r.redirect_pending = false;
        if (curl_multi_add_handle(multi_.get(), e) != CURLM_OK) return "could not start the request";
        r.running = true;
        return std::nullopt;
    }

    void stop_transfer(request& r) {
        if (r.running) {
            curl_multi_remove_handle(multi_.get(), r.easy.get());
            r.running = false;
        }
    }

    // Ends a request: every waiting promise fails with `message`.
    void drop(request& r, const std::string& message) {
        stop_transfer(r);
        if (r.send_reply) r.send_reply->reject(message);
        for (auto& rd : r.readers) rd.reject(message);
        requests_.erase(r.id);
    }

    static size_t on_header(char* data, size_t size, size_t n, void* p) {
        auto& r = *static_cast<request*>(p);
        std::string line(data, size * n);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line.rfind("HTTP/", 0) == 0) {
            r.reply_headers.clear();
            auto sp = line.find(' ');
            r.status = sp == std::string::npos ? 0 : std::strtol(line.c_str() + sp + 1, nullptr, 10);
            auto sp2 = sp == std::string::npos ? std::string::npos : line.find(' ', sp + 1);
            r.status_text = sp2 == std::string::npos ? "" : line.substr(sp2 + 1);
            return size * n;
        }
        if (line.empty()) {
            if (r.status >= 100 && r.status < 200) return size * n;  // an interim head
            self_of(r)->head_done(r);
            return size * n;
        }
        auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            if (lower(name) == "set-cookie") r.saw_cookie = true;
            r.reply_headers.emplace_back(std::move(name), std::move(value));
        }
        return size * n;
    }

    static size_t on_body(char* data, size_t size, size_t n, void* p) {
        auto& r = *static_cast<request*>(p);
        size_t len = size * n;
        if (r.redirect_pending) return len;  // a redirect's own body is not wanted
        auto* self = self_of(r);
        if (r.buffered() >= self->opt_.max_buffered) {
            r.paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        if (r.offset > 0 && r.offset == r.buffer.size()) {
            r.buffer.clear();
            r.offset = 0;
        }
        r.buffer.insert(r.buffer.end(), data, data + len);
        if (!self->serving_) self->serve(r);
        return len;
    }

    static engine* self_of(request&) { return current_; }

    bool is_redirect(const request& r) const {
        if (r.redirects_left <= 0) return false;
        if (!http::is_redirect_status(r.status)) return false;
        return std::any_of(r.reply_headers.begin(), r.reply_headers.end(),
                           [](const auto& h) { return lower(h.first) == "location"; });
    }

    void head_done(request& r) {
        if (is_redirect(r)) {
            r.redirect_pending = true;
            return;
        }
        if (r.at != request::phase::sending) return;
        char* final_url = nullptr;
        curl_easy_getinfo(r.easy.get(), CURLINFO_EFFECTIVE_URL, &final_url);
        json headers = json::array();
        for (const auto& [k, v] : r.reply_headers) headers.push_back(json::array({k, v}));
        r.at = request::phase::body;
        r.touched = clock::now();
        if (r.send_reply) {
            r.send_reply->resolve(json{{"status", r.status},
                                       {"statusText", r.status_text},
                                       {"url", final_url ? final_url : r.url},
                                       {"headers", std::move(headers)},
                                       {"rid", r.id}});
            r.send_reply.reset();
        }
    }

    void follow_redirect(request& r) {
        stop_transfer(r);
        // The Location as the server sent it: curl's tidied redirect URL would
        // let "http://0x7f.1/" pass as "http://127.0.0.1/", which the same
        // check refuses when the page asks for it.
        auto location = std::find_if(r.reply_headers.begin(), r.reply_headers.end(),
                                     [](const auto& h) { return lower(h.first) == "location"; });
        auto base = parse_url(r.url);
        if (location == r.reply_headers.end() || !base) return drop(r, "redirect without a usable location");
        std::string_view sent = location->second;
        while (!sent.empty() && (sent.back() == ' ' || sent.back() == '\t')) sent.remove_suffix(1);
        std::string target = join_reference(base.value(), sent);
        if (auto refused = acl_->check_http_url(target)) return drop(r, *refused);
        auto next_hop = http::follow_redirect(r.status, r.method, r.headers, r.url, target);
        r.method = std::move(next_hop.method);
        r.headers = std::move(next_hop.headers);
        if (!next_hop.keep_body) r.body.clear();
        r.url = target;
        r.redirects_left--;
        if (auto failed = start(r)) drop(r, *failed);
    }

    void finished(request& r, CURLcode code) {
        if (r.saw_cookie) {
            r.saw_cookie = false;
            save_cookies();
        }
        if (code == CURLE_OK && r.redirect_pending) return follow_redirect(r);
        stop_transfer(r);
        if (code != CURLE_OK) {
            std::string text = from_curl(code, r.errbuf).message;
            if (r.at == request::phase::sending) return drop(r, text);
            r.failure = text;
        } else if (r.at == request::phase::sending) {
            head_done(r);  // a reply that ended without a blank line after its head
        }
        r.finished = true;
        r.easy.reset();
        serve(r);
    }

    // Hands buffered bytes to waiting readers; the last byte of each chunk is
    // the end flag.
    void serve(request& r) {
        serving_ = true;
        bool ended = false;
        while (!r.readers.empty()) {
            bool settled = r.finished || !r.failure.empty();
            bool worth_it = r.buffered() >= full_chunk || r.paused || clock::now() - r.read_since >= chunk_wait;
            if (r.buffered() > 0 && (settled || worth_it)) {
                std::size_t n = std::min(r.buffered(), max_chunk);
                std::vector<std::uint8_t> chunk;
                chunk.reserve(n + 1);
                chunk.insert(chunk.end(), r.buffer.begin() + static_cast<long>(r.offset),
                             r.buffer.begin() + static_cast<long>(r.offset + n));
                chunk.push_back(0);
                r.offset += n;
                if (r.offset == r.buffer.size()) {
                    r.buffer.clear();
                    r.offset = 0;
                }
                r.readers.front().resolve_bytes(std::move(chunk));
                r.readers.pop_front();
                r.read_since = clock::now();
            } else if (r.buffered() > 0) {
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
            r.at = request::phase::ended;
            requests_.erase(r.id);
            return;
        }
        if (r.paused && r.running && r.buffered() < opt_.max_buffered / 2) {
            r.paused = false;
            curl_easy_pause(r.easy.get(), CURLPAUSE_CONT);
        }
    }

    void save_cookies() {
        if (cookie_file_.empty()) return;
        if (!cookies_) {
            cookies_.reset(curl_easy_init());
            curl_easy_setopt(cookies_.get(), CURLOPT_SHARE, share_.get());
            curl_easy_setopt(cookies_.get(), CURLOPT_COOKIEJAR, cookie_file_.c_str());
        }
        curl_easy_setopt(cookies_.get(), CURLOPT_COOKIELIST, "FLUSH");
        g_chmod(cookie_file_.c_str(), 0600);
    }

    void load_cookies() {
        if (cookie_file_.empty() || !g_file_test(cookie_file_.c_str(), G_FILE_TEST_EXISTS)) return;
        easy_ptr loader(curl_easy_init());
        curl_easy_setopt(loader.get(), CURLOPT_SHARE, share_.get());
        curl_easy_setopt(loader.get(), CURLOPT_COOKIEFILE, cookie_file_.c_str());
        curl_easy_setopt(loader.get(), CURLOPT_COOKIELIST, "RELOAD");
    }

    void sweep() {
        // A body the page never reads (or cancels), and a request it never
        // sends, are let go after a while.
        auto now = clock::now();
        for (auto it = requests_.begin(); it != requests_.end();) {
            auto& r = *it->second;
            if (http::swept(r.at, !r.readers.empty(), r.created, r.touched, now, limits_)) {
                stop_transfer(r);
                it = requests_.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::chrono::seconds sweep_every() const {
        return std::chrono::seconds(std::clamp<long>(opt_.unsent_seconds / 2, 1, 30));
    }

    void loop() {
        current_ = this;
        load_cookies();
        auto last_sweep = clock::now();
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
            curl_multi_poll(multi_.get(), nullptr, 0, waiting_ ? 2 : 1000, nullptr);
        }
        for (auto& [id, r] : requests_) stop_transfer(*r);
    }

public:
    const permissions* acl_ = nullptr;
    http_options opt_;
    http::lifetimes limits_;

private:
    static thread_local engine* current_;
    std::string cookie_file_;
    std::string test_env_prefix_;
    multi_ptr multi_;
    share_ptr share_;
    easy_ptr cookies_;
    slist_ptr connect_to_;
    std::string ca_blob_;
    std::map<long long, std::shared_ptr<request>> requests_;
    bool serving_ = false;
    bool waiting_ = false;  // a reader waits for a fuller chunk

    std::mutex m_;
    std::deque<std::function<void()>> jobs_;
    bool stop_ = false;
    std::atomic<long long> last_id_{0};
    std::thread thread_;
};

thread_local engine* engine::current_ = nullptr;

// Header names and values must not be able to start a header of their own.
bool header_text_ok(const std::string& s) {
    return std::none_of(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

class http_service final : public plugin {
public:
    explicit http_service(http_options o) : opt_(o) {}
    std::string name() const override { return "http"; }

    result<void> install(app& a, registry& ops) override {
        app_ = &a;
        std::string cache = a.cache_dir();
        g_chmod(cache.c_str(), 0700);
        engine_ = std::make_unique<engine>(opt_, cache + "/.cookies", a.context().names.test_env_prefix);
        engine_->acl_ = &a.context().acl;
        using s = http_service;
        static constexpr op_entry<s> table[] = {
            {"http.fetch", [](s& self, call c, reply r) { self.fetch(std::move(c), r); }},
            {"http.fetch_send", [](s& self, call c, reply r) { self.with_rid(c, r, &engine::send); }},
            {"http.fetch_read_body", [](s& self, call c, reply r) { self.with_rid(c, r, &engine::read); }},
            {"http.fetch_cancel", [](s& self, call c, reply r) { self.settle_after(c, r, &engine::cancel); }},
            {"http.fetch_cancel_body", [](s& self, call c, reply r) { self.settle_after(c, r, &engine::cancel_body); }},
        };
        return ops.add_all(*this, table);
    }

private:
    static result<long long> rid_of(const call& c) {
        args in(c.args, c.name);
        if (auto ok = in.check_object(); !ok) return ok.err();
        auto rid = in.integer("rid");
        if (!rid) return rid.err();
        return static_cast<long long>(rid.value());
    }

    void with_rid(const call& c, const reply& r, void (engine::*op)(long long, const reply&)) {
        auto rid = rid_of(c);
        if (!rid) return r.reject(rid.err().message);
        engine_->post([e = engine_.get(), op, id = rid.value(), r] { (e->*op)(id, r); });
    }

    void settle_after(const call& c, const reply& r, void (engine::*op)(long long)) {
        auto rid = rid_of(c);
        if (!rid) return r.reject(rid.err().message);
        engine_->post([e = engine_.get(), op, id = rid.value(), r] {
            (e->*op)(id);
            r.resolve(nullptr);
        });
    }

    // The request as the page configured it, every value checked and clamped.
    result<std::unique_ptr<request>> read_request(call& c) const {
        args top(c.args, c.name);
        if (auto ok = top.check_object(); !ok) return ok.err();
        auto config = top.object("clientConfig");
        if (!config) return config.err();
        const args& cfg = config.value();
        auto req = std::make_unique<request>();
        auto url = cfg.text("url");
        if (!url) return url.err();
        req->url = url.value();
        if (auto refused = app_->context().acl.check_http_url(req->url)) return make_error(errc::not_allowed, *refused);
        auto method = cfg.text_or_none("method");
        if (!method) return method.err();
        req->method = method.value().value_or("GET");
        if (req->method.empty() || !std::all_of(req->method.begin(), req->method.end(), [](unsigned char ch) {
                return std::isalnum(ch) || ch == '-' || ch == '_';
            }))
            return make_error(errc::invalid_argument, "http.fetch: invalid method " + req->method);
        auto headers = cfg.array_or_none("headers");
        if (!headers) return headers.err();
        if (const json* list = headers.value()) {
            for (std::size_t i = 0; i < list->size(); ++i) {
                const json& h = (*list)[i];
                if (!h.is_array() || h.size() != 2 || !h[0].is_string() || !h[1].is_string())
                    return item_fault(cfg, "headers", i, "expected a [name, value] pair of strings");
                std::string n = h[0], v = h[1];
                if (n.empty() || !header_text_ok(n) || !header_text_ok(v) || n.find(':') != std::string::npos)
                    return make_error(errc::invalid_argument, "http.fetch: invalid header " + n);
                req->headers.emplace_back(std::move(n), std::move(v));
            }
        }
        if (!cfg.value_or_null("proxy").is_null()) return make_error(errc::invalid_argument, "http.fetch: proxies are not supported");
        if (!cfg.value_or_null("danger").is_null())
            return make_error(errc::invalid_argument, "http.fetch: certificate and host checks cannot be turned off");
        // The body travels as raw bytes beside the call; a byte list in the
        // configuration is taken too.
        auto data = cfg.array_or_none("data");
        if (!data) return data.err();
        if (!c.body.empty()) {
            req->body = std::move(c.body);
        } else if (const json* bytes = data.value()) {
            req->body.reserve(bytes->size());
            for (std::size_t i = 0; i < bytes->size(); ++i) {
                const json& b = (*bytes)[i];
                // Checked before narrowing: 4294967361 is no byte, not 0x41.
                if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255)
                    return item_fault(cfg, "data", i, "expected a byte (0 to 255)");
                req->body.push_back(static_cast<std::uint8_t>(b.get<std::uint64_t>()));
            }
        }
        auto redirects = cfg.integer_or_none("maxRedirections");
        if (!redirects) return redirects.err();
        req->redirects_left = std::clamp<std::int64_t>(redirects.value().value_or(opt_.max_redirects), 0, opt_.max_redirects);
        auto connect = cfg.integer_or_none("connectTimeout");
        if (!connect) return connect.err();
        req->connect_timeout_ms = std::clamp<std::int64_t>(connect.value().value_or(opt_.connect_timeout_ms), 1,
                                                           opt_.connect_timeout_ms);
        // The whole transfer, redirects and body included.
        auto total = cfg.integer_or_none("timeout");
        if (!total) return total.err();
        req->total_ms = std::clamp<std::int64_t>(total.value().value_or(opt_.total_ms), 1, opt_.max_total_ms);
        return req;
    }

    void fetch(call c, const reply& r) {
        auto read = read_request(c);
        if (!read) return r.reject(read.err().message);
        auto req = std::move(read.value());
        req->id = engine_->next_id();
        long long id = req->id;
        engine_->post([e = engine_.get(), rq = std::shared_ptr<request>(std::move(req)), r, id] {
            e->add(rq);
            r.resolve(id);
        });
    }

    http_options opt_;
    app* app_ = nullptr;
    std::unique_ptr<engine> engine_;
};

}  // namespace

std::unique_ptr<plugin> http_client(http_options options) { return std::make_unique<http_service>(options); }

}  // namespace fw::services
