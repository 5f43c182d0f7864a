// The web context every application window shares: the asset scheme, the
// network session with its data folders, and the preferred languages.
#include <string_view>
#include <vector>

#include "fw/languages.hpp"
#include "private/app_gtk.hpp"

namespace fw::gtk {

void app_impl::create_web_context() {
    // Before any web process starts, which inherits it: the pages' tiles are
    // painted on the CPU. A small page that changes a few times a minute
    // gains nothing from GPU painting, while Skia's GPU caches cost its web
    // process about 70 MB (on software GL); compositing, CSS filters and
    // snapshots are the same either way. A value the user set is kept.
    g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
    // One painting thread rather than one per two cores: a 440-pixel-wide
    // window has two or three tiles to paint, and each extra worker keeps
    // its own allocator arena and caches (about 7 MB of the web process).
    g_setenv("WEBKIT_SKIA_CPU_PAINTING_THREADS", "1", FALSE);
    web_context_ = gptr<WebKitWebContext>::adopt(webkit_web_context_new());
    // One document that never navigates away and whose files are compiled
    // in: the memory cache and the back/forward cache hold nothing it will
    // use again.
    webkit_web_context_set_cache_model(web_context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    auto* security = webkit_web_context_get_security_manager(web_context_.get());
    const char* scheme = ctx_.names.scheme.c_str();
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    webkit_web_context_register_uri_scheme(web_context_.get(), scheme, &app_impl::on_scheme, this, nullptr);

    auto data = data_dir() + "/webview";
    auto cache = cache_dir() + "/webview";
    session_ = gptr<WebKitNetworkSession>::adopt(webkit_network_session_new(data.c_str(), cache.c_str()));

    // Intl and Accept-Language follow the desktop's locale.
    {
        std::vector<std::string_view> names;
        for (const char* const* n = g_get_language_names(); n && *n; ++n) names.emplace_back(*n);
        auto langs = preferred_languages(names);
        std::vector<const char*> ptrs;
        for (auto& l : langs) ptrs.push_back(l.c_str());
        ptrs.push_back(nullptr);
        if (langs.size()) webkit_web_context_set_preferred_languages(web_context_.get(), ptrs.data());
    }
}

}  // namespace fw::gtk
