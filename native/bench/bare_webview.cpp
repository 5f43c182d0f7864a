// The baseline of `make bench`: a bare GTK 4 + WebKitGTK 6.0 window that loads
// one static page from a custom scheme. Its page reports its steps to the
// first contentful paint (epoch milliseconds: navigation start, document
// fetched, its script run, the paint) as one JSON line on standard output;
// the program quits 1.5 s later, so the caller can read its memory meanwhile,
// or with the argument --stay keeps running until it is sent a signal. With
// --view WxH its web view is that size (the application's window once it
// has fitted its page), else the window opens at the application's start
// size. With --flash its page also switches one price-sized text between two
// colours every 0.3 s, as the application's price alarm does: what WebKit
// itself costs for that.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* page = R"html(<!doctype html>
<html lang="en"><head><meta charset="UTF-8"><title>Bare</title>
<style>body { margin: 0; font: 14px sans-serif; background: #111; color: #eee; } #root { padding: 30px 16px; }</style>
</head><body><div id="root"></div>
<script>
  document.getElementById('root').textContent = 'A bare window';
  if (location.search === '?flash') {
    const price = document.createElement('span');
    price.textContent = '£480.00';
    price.style.cssText = 'padding: 1px 5px; border-radius: 3px; font-weight: 700';
    let step = 0;
    const show = () => {
      price.style.color = step ? '#dc2626' : '#fff';
      price.style.background = step ? '#ffffffd9' : '#dc2626d9';
    };
    show();
    document.getElementById('root').append(' ', price);
    setInterval(() => { step = 1 - step; show(); }, 300);
  }
  const ran = performance.timeOrigin + performance.now();
  function report() {
    const paint = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
    if (!paint) return void setTimeout(report, 5);
    const nav = performance.getEntriesByType('navigation')[0];
    window.webkit.messageHandlers.bench.postMessage(JSON.stringify({ steps: {
      navigation: performance.timeOrigin,
      document: nav ? performance.timeOrigin + nav.responseEnd : undefined,
      script: ran,
      paint: performance.timeOrigin + paint.startTime,
    }, view: { width: innerWidth, height: innerHeight } }));
  }
  report();
</script></body></html>)html";

void serve(WebKitURISchemeRequest* request, gpointer) {
    GInputStream* stream = g_memory_input_stream_new_from_data(page, -1, nullptr);
    webkit_uri_scheme_request_finish(request, stream, -1, "text/html");
    g_object_unref(stream);
}

bool stay = false;
bool flash = false;
int view_width = 0;
int view_height = 0;

void on_report(WebKitUserContentManager*, JSCValue* value, gpointer app) {
    char* text = jsc_value_to_string(value);
    std::printf("%s\n", text);
    std::fflush(stdout);
    g_free(text);
    if (stay) return;
    g_timeout_add(1500, [](gpointer a) -> gboolean {
        g_application_quit(G_APPLICATION(a));
        return G_SOURCE_REMOVE;
    }, app);
}

void activate(GtkApplication* app, gpointer) {
    auto* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "bench", &serve, nullptr, nullptr);
    auto* ucm = webkit_user_content_manager_new();
    g_signal_connect(ucm, "script-message-received::bench", G_CALLBACK(on_report), app);
    webkit_user_content_manager_register_script_message_handler(ucm, "bench", nullptr);
    auto* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", ucm, nullptr));
    g_object_unref(ucm);
    auto* win = gtk_application_window_new(app);
    if (view_width > 0 && view_height > 0) {
        // The window grows around the view's request; the web view has no other.
        gtk_widget_set_size_request(view, view_width, view_height);
        gtk_window_set_default_size(GTK_WINDOW(win), 1, 1);
    } else {
        gtk_window_set_default_size(GTK_WINDOW(win), 440, 700);
    }
    gtk_window_set_child(GTK_WINDOW(win), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), flash ? "bench://page/index.html?flash" : "bench://page/index.html");
    gtk_window_present(GTK_WINDOW(win));
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--stay") == 0) stay = true;
        if (std::strcmp(argv[i], "--flash") == 0) flash = true;
        if (std::strcmp(argv[i], "--view") == 0 && i + 1 < argc &&
            std::sscanf(argv[++i], "%dx%d", &view_width, &view_height) != 2)
            view_width = view_height = 0;
    }
    GtkApplication* app = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(activate), nullptr);
    int status = g_application_run(G_APPLICATION(app), 0, nullptr);
    g_object_unref(app);
    return status;
}
