// Test builds only: the page-script seam (private/test_seams.hpp).
#ifdef FW_TEST_SEAMS

#include <webkit/webkit.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "fw/bridge.hpp"
#include "fw/gobject.hpp"
#include "private/native.hpp"
#include "private/test_seams.hpp"
#include "private/webkit_handles.hpp"

namespace fw {
namespace {

struct page_script_job {
    std::string body;
    std::string result_path;
    GApplication* app;
    bool stay = false;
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
    auto value = gptr<JSCValue>::adopt(
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error));
    gerror_ptr failure(error);
    if (!value) {
        finish(job, json{{"error", failure ? failure->message : "the page script failed"}}.dump());
        return;
    }
    gchar_ptr text(jsc_value_to_json(value.get(), 0));
    finish(job, text ? text.get() : "null");
}

void run_script(WebKitWebView* view, page_script_job* job) {
    webkit_web_view_call_async_javascript_function(view, job->body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                   &on_result, job);
}

// The prelude goes into the main window's content manager before the page's
// document exists: the view's first load is served by this process's main
// loop, which is still in activation here.
void add_prelude(WebKitWebView* view, const char* path) {
    gchar* text = nullptr;
    if (!g_file_get_contents(path, &text, nullptr, nullptr)) return;
    gchar_ptr source(text);
    user_script_ptr s(webkit_user_script_new(source.get(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), s.get());
}

}  // namespace

void run_test_page_script(app& app) {
    const std::string prefix = app.context().names.test_env_prefix;
    const char* script = std::getenv((prefix + "PAGE_SCRIPT").c_str());
    const char* result = std::getenv((prefix + "PAGE_RESULT").c_str());
    window* main = app.find_window("main");
    if (!main) return;
    if (const char* prelude = std::getenv((prefix + "PAGE_PRELUDE").c_str())) add_prelude(native::web_view(*main), prelude);
    if (!script || !result) return;
    gchar* text = nullptr;
    if (!g_file_get_contents(script, &text, nullptr, nullptr)) return;
    gchar_ptr body(text);
    auto job = std::make_unique<page_script_job>(page_script_job{body.get(), result, G_APPLICATION(native::gtk_app(app))});
    job->stay = std::getenv((prefix + "PAGE_STAY").c_str()) != nullptr;
    WebKitWebView* view = native::web_view(*main);
    if (!webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view) != nullptr) {
        run_script(view, job.release());
        return;
    }
    // The job goes to the first finished load; one that never comes frees it
    // with the view.
    connect(view, "load-changed", [job = std::move(job)](WebKitWebView* v, WebKitLoadEvent event) mutable {
        if (event == WEBKIT_LOAD_FINISHED && job) run_script(v, job.release());
    }).release();
}

}  // namespace fw

#endif
