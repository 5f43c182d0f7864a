// The application's own URL scheme: its embedded pages, for its own windows
// only, with the page's content-security policy.
#include "fw/assets.hpp"
#include "private/app_gtk.hpp"

namespace fw::gtk {

// Casts self back to the app_impl and serves the request, since WebKit's callback is a plain C
// function.
void app_impl::on_scheme(WebKitURISchemeRequest* request, gpointer self) { static_cast<app_impl*>(self)->serve(request); }

void app_impl::serve(WebKitURISchemeRequest* request) {
    // Only the application's own windows get its pages; other views (such as
    // hidden views showing outside pages) are answered with an error.
    WebKitWebView* asking = webkit_uri_scheme_request_get_web_view(request);
    bool ours = false;
    // The request counts as ours only if its view belongs to one of the windows in windows_.
    for (auto& w : windows_)
        if (w->web_view() == asking) ours = true;
    // A URI that fails to parse leaves host and path empty, so it is refused below for not
    // matching app_host.
    guri_ptr uri(g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr));
    std::string host = uri && g_uri_get_host(uri.get()) ? g_uri_get_host(uri.get()) : "";
    std::string path = uri ? g_uri_get_path(uri.get()) : "";
    if (!ours || host != app_host) {
        gerror_ptr e(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "not available"));
        webkit_uri_scheme_request_finish_error(request, e.get());
        return;
    }
    auto asset = serve_asset(ctx_.assets, path);
    if (!asset) {
        gerror_ptr e(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, asset.err().message.c_str()));
        webkit_uri_scheme_request_finish_error(request, e.get());
        return;
    }
    const gsize size = asset->bytes.size();
    // The stream takes its own copy of the bytes and frees it with g_free, because asset goes out
    // of scope when serve returns.
    gptr<GInputStream> stream = gptr<GInputStream>::adopt(
        g_memory_input_stream_new_from_data(g_memdup2(asset->bytes.data(), size), static_cast<gssize>(size), g_free));
    auto held_response = gptr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
    auto* response = held_response.get();
    webkit_uri_scheme_response_set_content_type(response, asset->mime.c_str());
    auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", asset->mime.c_str());
    // Only HTML pages carry the content-security policy, with the embedded script's hash added to
    // it.
    if (asset->is_html) {
        auto policy = policy_with_hash(ctx_.csp, ctx_.assets.script_hash);
        soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_request_finish_with_response(request, response);
}

}  // namespace fw::gtk
