// The records while the application runs. WebKit's storage process writes
// local storage later, on its own, and says nothing when the disk refuses
// it or when the database it writes has been deleted underneath it; the
// page's view of its storage is then the only whole one. So the host counts
// the page's writes, and once a change has had time to reach the disk it
// compares the page's view with the database there. When they differ, or
// the database is no longer the file this start left, the page's view is
// kept in the copy (marked ahead, so the next start puts it back), and the
// page is told, lasting, while even that cannot be written.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fw/gobject.hpp"
#include "private/records_guard.hpp"

namespace fw::gtk {

class app_impl;

/// The page script that counts the page's local-storage writes and removals
/// and gives the host its view of the storage, as `window[global]`.
std::string storage_watch_script(const std::string& global);
/// The start's report for the page, as `window[global]` (JSON).
std::string records_report_script(const std::string& global, const records::outcome& o);

class records_watch {
public:
    records_watch(app_impl& app, records::places at, std::map<std::string, records::identity> started);
    ~records_watch();
    records_watch(const records_watch&) = delete;
    records_watch& operator=(const records_watch&) = delete;

    void start();
    /// The page's view now (a nested main loop, with a deadline); none without a page.
    std::optional<std::string> view_now();
    /// Judges a view of the page: kept on disk, or kept in the copy.
    void judge(const std::string& view, bool last);

    static constexpr guint tick_ms = 1000;
    // How long a change is given to reach the disk before it is looked for there.
    static constexpr gint64 settle_us = 2 * G_USEC_PER_SEC;

private:
    static gboolean on_tick(gpointer self);
    void tick();
    void ask(const std::string& script, std::function<void(JSCValue*)> answer);
    void tell_page(bool unsaved);
    WebKitWebView* view() const;
    std::string choose(const records::store::items& items);
    void hold(const std::string& rel);

    app_impl& app_;
    records::places at_;
    std::map<std::string, records::identity> started_;
    std::string global_, unsaved_global_;
    guint timer_ = 0;
    gptr<GCancellable> asking_;
    bool busy_ = false;
    double seen_gen_ = 0, kept_gen_ = 0;
    gint64 changed_at_ = 0;
    bool ahead_ = false, unsaved_ = false, need_view_ = false;
    std::vector<int> held_;
};

}  // namespace fw::gtk
