// Test builds only. MEROVALE_TEST_PAGE_SCRIPT names a file holding the body of
// an async function that is run in the main window's page once it has loaded;
// its JSON result, or {"error": message}, is written to the file named by
// MEROVALE_TEST_PAGE_RESULT and the application then quits the way a user
// quits it (with MEROVALE_TEST_PAGE_STAY set it keeps running, for a test
// that ends it another way, such as a signal). End-to-end tests use it where WebDriver cannot serve: WebKit keeps
// the storage of a view under automation in memory only, so what a page keeps
// across a restart can only be seen in a run without the driver.
#ifdef MEROVALE_TEST_BUILD

#include <webkit/webkit.h>

#include <cstdlib>
#include <string>

#include "fw/app.hpp"
#include "fw/bridge.hpp"
#include "fw/gobject.hpp"

namespace merovale {
namespace {

struct page_script_job {
    std::string body;
    std::string result_path;
    GApplication* app;
    bool stay = false;
    gulong handler = 0;
};

void finish(page_script_job* job, const std::string& text) {
    // Written beside and renamed, so a test that waits for the file never
    // reads half of it.
    g_file_set_contents(job->result_path.c_str(), text.c_str(), static_cast<gssize>(text.size()), nullptr);
    if (!job->stay) g_application_quit(job->app);
    delete job;
}

void on_result(GObject* view, GAsyncResult* result, gpointer data) {
    auto* job = static_cast<page_script_job*>(data);
    GError* error = nullptr;
    auto value = fw::gptr<JSCValue>::adopt(
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error));
    fw::gerror_ptr failure(error);
    if (!value) {
        finish(job, fw::json{{"error", failure ? failure->message : "the page script failed"}}.dump());
        return;
    }
    fw::gchar_ptr text(jsc_value_to_json(value.get(), 0));
    finish(job, text ? text.get() : "null");
}

void run_script(WebKitWebView* view, page_script_job* job) {
    webkit_web_view_call_async_javascript_function(view, job->body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                   &on_result, job);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    auto* job = static_cast<page_script_job*>(data);
    g_signal_handler_disconnect(view, job->handler);
    run_script(view, job);
}

}  // namespace

void install_test_page_script(fw::app& app) {
    const char* script = std::getenv("MEROVALE_TEST_PAGE_SCRIPT");
    const char* result = std::getenv("MEROVALE_TEST_PAGE_RESULT");
    fw::window* main = app.find_window("main");
    if (!script || !result || !main) return;
    gchar* text = nullptr;
    if (!g_file_get_contents(script, &text, nullptr, nullptr)) return;
    fw::gchar_ptr body(text);
    auto* job = new page_script_job{body.get(), result, G_APPLICATION(app.gtk_app())};
    job->stay = std::getenv("MEROVALE_TEST_PAGE_STAY") != nullptr;
    WebKitWebView* view = main->web_view();
    if (!webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view) != nullptr) {
        run_script(view, job);
        return;
    }
    job->handler = g_signal_connect(view, "load-changed", G_CALLBACK(&on_load_changed), job);
}

}  // namespace merovale

#endif
