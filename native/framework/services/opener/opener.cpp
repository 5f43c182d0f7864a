// Opens http, https, mailto and tel URLs with the desktop's default handler,
// after the opener's allow list has admitted them.
#include <gio/gio.h>

#include <memory>

#include "fw/args.hpp"
#include "fw/gobject.hpp"
#include "fw/services.hpp"

namespace fw::scripts {
extern const std::string_view opener_js;
}

namespace fw::services {
namespace {

// A plugin with the single operation opener.open_url. Its page script is the opener_js text.
class opener_service final : public plugin {
public:
    std::string name() const override { return "opener"; }
    std::string page_script() const override { return std::string(scripts::opener_js); }

    // Keeps the app so that open_url can reach the allow list. The static table maps the operation
    // name to a lambda that forwards to the member.
    result<void> install(app& a, registry& ops) override {
        app_ = &a;
        using s = opener_service;
        static constexpr op_entry<s> table[] = {
            {"opener.open_url", [](s& self, call c, reply r) { self.open_url(c, r); }},
        };
        return ops.add_all(*this, table);
    }

private:
    // Checks run in order: an object, a "url" text, a "with" that is absent or null, then the
    // allow list. Any failure rejects with its message, and nothing is launched.
    void open_url(const call& c, const reply& r) {
        args in(c.args, c.name);
        if (auto ok = in.check_object(); !ok) return r.reject(ok.err().message);
        auto given = in.text("url");
        if (!given) return r.reject(given.err().message);
        const std::string& url = given.value();
        if (!in.value_or_null("with").is_null())
            return r.reject("opener.open_url: only the default handler may open a URL");
        if (!app_->context().acl.opener_allows(url)) return r.reject("Not allowed to open url " + url);
        // The reply is copied to the heap because the launch finishes later. The callback adopts
        // it in a unique_ptr, so it is freed on both the reject path and the resolve path.
        auto* keep = new reply(r);
        g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr,
            +[](GObject*, GAsyncResult* res, gpointer data) {
                std::unique_ptr<reply> r(static_cast<reply*>(data));
                GError* e = nullptr;
                if (!g_app_info_launch_default_for_uri_finish(res, &e)) return r->reject(from_gerror(e).message);
                r->resolve(nullptr);
            }, keep);
    }

    app* app_ = nullptr;
};

}  // namespace

// Each call makes a fresh service. It has no app until install runs.
std::unique_ptr<plugin> opener() { return std::make_unique<opener_service>(); }

}  // namespace fw::services
