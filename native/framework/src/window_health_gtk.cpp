// A window's watch over its page: a heartbeat that ends a page which stopped
// answering, and the reload of a page whose web process was lost (or a plain
// page when it is lost again at once).
#include <cstdio>

#include "private/app_gtk.hpp"

namespace fw::gtk {

// A page whose web process died twice in a row: said plainly, with a way back.
constexpr const char* process_lost_page = R"html(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>The page stopped</title>
<style>body{font:15px system-ui,sans-serif;margin:2.5em;color:#222;background:#f4f4f4}</style></head>
<body><h1>The page stopped</h1>
<p>The page's process ended twice in a row, so it was not started again.
Everything you entered is stored on this computer and is still there.</p>
<p><a href="%s">Try again</a>, or quit and restart the application.</p></body></html>)html";

// The view keeps showing its last frame when its web process dies (killed,
// out of memory). The page's storage is on disk, so a reload brings it back;
// if it dies again at once (before the reloaded page is up, or soon after),
// a plain page says so instead of looping.
// Said on stderr too: whatever drove the page (WebKit ends an automation
// session with the page's process) learns why the page it had is gone.
void window_impl::on_web_process_gone(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                      gpointer self_ptr) {
    auto* self = static_cast<window_impl*>(self_ptr);
    if (self->ping_) g_cancellable_cancel(self->ping_.get());
    self->ping_.reset();
    self->silent_since_ = 0;
    self->in_dialog_ = false;
    // Longer than the heartbeat's slowest word on a page that froze at once
    // (a question's period and the eight seconds of silence after it).
    constexpr gint64 again_within_us = 20 * G_USEC_PER_SEC;
    gint64 now = g_get_monotonic_time();
    bool again = self->recovering_ || (self->back_at_ != 0 && now - self->back_at_ < again_within_us);
    self->owner_.notify(*self, window_event::page_loaded);
    self->back_at_ = 0;
    self->recovering_ = !again;
    const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "it exceeded its memory limit"
                      : reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API ? "the host ended it"
                                                                        : "it crashed or was killed";
    std::fprintf(stderr, "window \"%s\": the page's web process was lost (%s); %s\n", self->cfg_.label.c_str(), why,
                 again ? "it was lost again at once, so the page is not reloaded" : "the page reloads");
    std::fflush(stderr);
    if (again) {
        // No page will ask for a window still held hidden: the plain page is
        // what it shows, at once.
        self->page_ready(false);
        gchar_ptr html(g_strdup_printf(process_lost_page, self->start_url().c_str()));
        webkit_web_view_load_html(view, html.get(), "about:blank");
        return;
    }
    webkit_web_view_load_uri(view, self->start_url().c_str());
}

// A page that stops answering (a script stuck in a loop) is ended and comes
// back as a lost page does. The host asks the page's process a trivial
// question every four seconds, in a script world of its own, and WebKit
// says so too when input goes unanswered for 3 s. Eight seconds of silence is
// far beyond the page's longest piece of work, and short enough that a page
// which freezes again soon after it comes back falls within the "again"
// window below and ends on the plain page instead of reloading forever.
// Each question wakes both processes and the page's allocator for most of a
// second, so an idle window asks no more often than that.
constexpr guint heartbeat_every_s = 4;
constexpr gint64 silent_limit_us = 8 * G_USEC_PER_SEC;

void window_impl::start_heartbeat() {
    GSource* timer = g_timeout_source_new_seconds(heartbeat_every_s);
    g_source_set_callback(timer, &window_impl::on_heartbeat, this, nullptr);
    g_source_attach(timer, nullptr);
    heartbeat_.reset(timer);
}

gboolean window_impl::on_heartbeat(gpointer self_ptr) {
    auto* self = static_cast<window_impl*>(self_ptr);
    gint64 now = g_get_monotonic_time();
    // A page at a script dialog (prompt, say) waits for the user, not stuck.
    if (self->silent_since_ != 0 && !self->in_dialog_ && now - self->silent_since_ >= silent_limit_us) {
        g_warning("the page has not answered for %d s; its process is ended",
                  static_cast<int>((now - self->silent_since_) / G_USEC_PER_SEC));
        self->silent_since_ = 0;
        webkit_web_view_terminate_web_process(self->view_);
        return G_SOURCE_CONTINUE;
    }
    // Under WebDriver only WebKit's own word counts: the driver may hold the
    // page (at a script dialog, say), and WebKit stops its count while it does.
    if (self->ping_ || webkit_web_view_is_controlled_by_automation(self->view_)) return G_SOURCE_CONTINUE;
    self->ping_ = gptr<GCancellable>::adopt(g_cancellable_new());
    self->silent_since_ = now;
    webkit_web_view_evaluate_javascript(
        self->view_, "0", -1, "fw-heartbeat", nullptr, self->ping_.get(),
        +[](GObject* view, GAsyncResult* res, gpointer p) {
            GError* e = nullptr;
            auto answer = gptr<JSCValue>::adopt(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), res, &e));
            gerror_ptr error(e);
            if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
            auto* w = static_cast<window_impl*>(p);
            w->ping_.reset();
            w->in_dialog_ = false;
            if (webkit_web_view_get_is_web_process_responsive(w->view_)) w->silent_since_ = 0;
        },
        self);
    return G_SOURCE_CONTINUE;
}

void window_impl::on_responsiveness(GObject*, GParamSpec*, gpointer self_ptr) {
    auto* self = static_cast<window_impl*>(self_ptr);
    if (!webkit_web_view_get_is_web_process_responsive(self->view_)) {
        if (self->silent_since_ == 0) self->silent_since_ = g_get_monotonic_time();
    } else if (!self->ping_) {
        self->silent_since_ = 0;
    }
}

void window_impl::on_load_changed(WebKitWebView*, WebKitLoadEvent e, gpointer self_ptr) {
    auto* w = static_cast<window_impl*>(self_ptr);
    // A new page forgets what the old one registered (listeners, callbacks).
    if (e == WEBKIT_LOAD_COMMITTED) w->owner_.notify(*w, window_event::page_loaded);
    if (e == WEBKIT_LOAD_FINISHED && w->recovering_) {
        w->recovering_ = false;
        w->back_at_ = g_get_monotonic_time();
    }
}

}  // namespace fw::gtk
