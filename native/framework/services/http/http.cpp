// The page's HTTP client as a command service: it reads and checks each
// call's arguments and hands the request to the worker (engine.hpp).
#include <glib/gstdio.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "fw/args.hpp"
#include "fw/errors.hpp"
#include "fw/services.hpp"
#include "private/native.hpp"
#include "services/http/engine.hpp"

namespace fw::services {
namespace {

using http::engine;
using http::request;

// Header values must not be able to start a header of their own.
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
        // The cookie file lives here.
        if (g_chmod(cache.c_str(), 0700) != 0)
            report("The cache folder " + cache + " could not be made private to the user: " + g_strerror(errno));
        engine_ = std::make_unique<engine>(
            http::engine_setup{a.context().acl, opt_, cache + "/.cookies", a.context().names.test_env_prefix});
        // A request belongs to the page that made it. The new page's own
        // requests are posted after this, so they are not touched.
        a.on_window_event([this](window& w, window_event e) {
            if (e == window_event::created) return open_after_first_frame(w);
            engine_->post([e = engine_.get(), label = w.label()] { e->end_page(label); });
        });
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
    // curl is opened on the worker once the first window has painted, while
    // the page's process is still starting: until then GTK and WebKit start
    // threads of their own, which would wait for the dynamic loader while it
    // binds curl (curl_library.cpp). A call of the page's own comes later;
    // if one came first, it would open curl itself.
    void open_after_first_frame(window& w) {
        if (first_frame_ || opened_) return;
        auto* gw = native::gtk_window(w);
        auto* clock = gw ? gtk_widget_get_frame_clock(GTK_WIDGET(gw)) : nullptr;
        if (!clock) return open_curl();
        first_frame_ = connect(clock, "after-paint", [this](GdkFrameClock*) { open_curl(); });
    }
    void open_curl() {
        if (opened_) return;
        opened_ = true;
        engine_->open_soon();
        first_frame_.disconnect();  // GLib lets a handler disconnect itself
    }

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
        engine_->post(r, [e = engine_.get(), op, id = rid.value(), r] { (e->*op)(id, r); });
    }

    void settle_after(const call& c, const reply& r, void (engine::*op)(long long)) {
        auto rid = rid_of(c);
        if (!rid) return r.reject(rid.err().message);
        engine_->post(r, [e = engine_.get(), op, id = rid.value(), r] {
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
        if (auto too_long = http::head_too_large(req->url, {})) return make_error(errc::invalid_argument, "http.fetch: " + *too_long);
        if (auto refused = app_->context().acl.check_http_url(req->url)) return make_error(errc::not_allowed, *refused);
        auto method = cfg.text_or_none("method");
        if (!method) return method.err();
        req->method = method.value().value_or("GET");
        if (!http::is_method_name(req->method))
            return make_error(errc::invalid_argument, "http.fetch: invalid method " + req->method);
        auto headers = cfg.array_or_none("headers");
        if (!headers) return headers.err();
        if (const json* list = headers.value()) {
            for (std::size_t i = 0; i < list->size(); ++i) {
                const json& h = (*list)[i];
                if (!h.is_array() || h.size() != 2 || !h[0].is_string() || !h[1].is_string())
                    return item_fault(cfg, "headers", i, "expected a [name, value] pair of strings");
                std::string n = h[0], v = h[1];
                if (!http::is_header_name(n)) return make_error(errc::invalid_argument, "http.fetch: invalid header " + n +
                                                                                    ": a header name is an HTTP token");
                if (!header_text_ok(v)) return make_error(errc::invalid_argument, "http.fetch: invalid header " + n);
                req->headers.emplace_back(std::move(n), std::move(v));
            }
        }
        if (auto too_large = http::head_too_large(req->url, req->headers))
            return make_error(errc::invalid_argument, "http.fetch: " + *too_large);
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
        req->page = c.window_label();
        long long id = req->id;
        engine_->post(r, [e = engine_.get(), rq = std::shared_ptr<request>(std::move(req)), r, id] {
            e->add(rq);
            r.resolve(id);
        });
    }

    http_options opt_;
    app* app_ = nullptr;
    std::unique_ptr<engine> engine_;
    signal_conn first_frame_;
    bool opened_ = false;
};

}  // namespace

std::unique_ptr<plugin> http_client(http_options options) { return std::make_unique<http_service>(options); }

}  // namespace fw::services
