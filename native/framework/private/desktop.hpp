// Following the desktop's preferences that the page sees.
#pragma once

#include <gio/gio.h>

#include "fw/gobject.hpp"

namespace fw {

/// Keeps GTK's dark-theme preference (which WebKit turns into the page's
/// prefers-color-scheme) in step with the desktop's colour scheme while it
/// lives: the settings portal when there is one, else GNOME's setting. Main
/// thread.
class color_scheme_follower {
public:
    color_scheme_follower();
    ~color_scheme_follower();
    color_scheme_follower(const color_scheme_follower&) = delete;
    color_scheme_follower& operator=(const color_scheme_follower&) = delete;

private:
    static void on_read(GObject* bus, GAsyncResult* res, gpointer self);
    void follow_gsettings();

    gptr<GDBusConnection> bus_;
    guint subscription_ = 0;
    gptr<GCancellable> reading_ = gptr<GCancellable>::adopt(g_cancellable_new());
    gptr<GSettings> settings_;
    signal_conn changed_;  // declared last: disconnected first
};

}  // namespace fw
