// A request's life on the worker: each hop handed to curl, the head and
// body callbacks, redirects with the permission check again, the end of the
// transfer, and serving the body to the page's reads.
#include <algorithm>

#include "fw/errors.hpp"
#include "services/http/engine.hpp"
#include "services/http/transfer_setup.hpp"

namespace fw::http {
namespace {

// curl's own read size: fewer, larger writes into the body buffer.
constexpr long curl_read_size = 256 * 1024;

}  // namespace

// Configures the handle for the request's current URL and adds it to the
// multi handle. An error text when it cannot start.
std::optional<std::string> engine::start(request& r) {
    if (!unavailable_.empty()) return unavailable_;
    if (!r.easy) {
        r.easy.reset(curl_easy_init());
        if (!r.easy) return "could not start the request";
    } else {
        curl_easy_reset(r.easy.get());
    }
    r.errbuf[0] = 0;
    slist_ptr list;
    for (const auto& line : header_lines(r.headers, !r.body.empty())) {
        curl_slist* longer = curl_slist_append(list.get(), line.c_str());
        if (!longer) return "the request could not be set up: its headers";
        (void)list.release();
        list.reset(longer);
    }
    r.header_slist = std::move(list);
    // Each hop gets what is left of the request's overall limit.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(r.deadline - clock::now()).count();
    const hop_input in{r.url,
                       r.method,
                       r.body,
                       r.connect_timeout_ms,
                       static_cast<long>(std::max<long long>(left, 1)),
                       opt_.stall_seconds,
                       curl_read_size,
                       share_.get(),
                       r.header_slist.get(),
                       seams_.connect_to.get(),
                       trust_file_,
                       r.errbuf,
                       &r,
                       &engine::on_header,
                       &engine::on_body};
    CURL* e = r.easy.get();
    if (auto refused = apply_options(hop_options(in), [e](const curl_option& o) { return set_on(e, o); })) return refused;
    r.got.new_head();
    if (curl_multi_add_handle(multi_.get(), e) != CURLM_OK) return "could not start the request";
    return std::nullopt;
}

void engine::stop_transfer(request& r) {
    if (!transfer_running(r.at) || !r.easy) return;
    // A handle the multi would not let go is cleaned up at once, which
    // takes it out of the multi as well.
    if (curl_multi_remove_handle(multi_.get(), r.easy.get()) != CURLM_OK) r.easy.reset();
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
        r.owner->head_done(r);
    return size * n;
}

size_t engine::on_body(char* data, size_t size, size_t n, void* p) {
    auto& r = *static_cast<request*>(p);
    size_t len = size * n;
    if (r.at == stage::redirecting) return len;  // a redirect's own body is not wanted
    engine& self = *r.owner;
    if (pause_transfer(r.got.buffered(), self.body_)) {
        r.at = stage::paused;
        return CURL_WRITEFUNC_PAUSE;
    }
    r.got.append(data, len);
    if (!self.serving_) self.serve(r);
    return len;
}

void engine::head_done(request& r) {
    if (r.at != stage::sending) return;
    if (r.got.is_redirect(r.redirects_left)) {
        r.at = stage::redirecting;
        return;
    }
    char* final_url = nullptr;
    if (curl_easy_getinfo(r.easy.get(), CURLINFO_EFFECTIVE_URL, &final_url) != CURLE_OK) final_url = nullptr;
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
    r.at = stage::sending;
    if (auto failed = start(r)) drop(r, *failed);
}

void engine::finished(request& r, CURLcode code) {
    if (r.got.saw_cookie) {
        r.got.saw_cookie = false;
        cookies_->save();
    }
    if (code == CURLE_OK && r.at == stage::redirecting) return follow_redirect(r);
    stop_transfer(r);
    if (code != CURLE_OK) {
        std::string text = from_curl(code, r.errbuf).message;
        if (!has_head(r.at)) return drop(r, text);
        r.failure = text;
        r.at = stage::failed;
    } else {
        head_done(r);  // a reply that ended without a blank line after its head
        if (!has_head(r.at)) return drop(r, "the reply ended inside its head");
        r.at = stage::finished;
    }
    r.easy.reset();
    serve(r);
}

// Hands buffered bytes to waiting readers; the last byte of each chunk is
// the end flag.
void engine::serve(request& r) {
    serving_ = true;
    bool ended = false, more = true;
    while (more && !r.readers.empty()) {
        body_view view{r.got.buffered(), r.at == stage::finished, r.at == stage::failed, r.at == stage::paused,
                       clock::now() - r.read_since};
        switch (answer_read(view, body_)) {
            case read_answer::chunk:
                r.readers.front().resolve_bytes(r.got.take_chunk(body_.max_chunk));
                r.readers.pop_front();
                r.read_since = clock::now();
                break;
            case read_answer::wait:
                waiting_ = true;  // looked at again shortly
                more = false;
                break;
            case read_answer::fail:
                r.readers.front().reject(r.failure);
                r.readers.pop_front();
                ended = true;
                break;
            case read_answer::end:
                r.readers.front().resolve_bytes({1});
                r.readers.pop_front();
                ended = true;
                break;
            case read_answer::not_yet:
                more = false;
                break;
        }
    }
    serving_ = false;
    if (ended && r.readers.empty()) {
        r.at = stage::ended;
        requests_.erase(r.id);
        return;
    }
    if (r.at == stage::paused && resume_transfer(r.got.buffered(), body_)) {
        // Before the call: curl may hand over bytes from inside it.
        r.at = stage::body;
        if (curl_easy_pause(r.easy.get(), CURLPAUSE_CONT) != CURLE_OK) drop(r, "the transfer could not go on");
    }
}

}  // namespace fw::http
