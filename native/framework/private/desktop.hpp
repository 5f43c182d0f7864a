// Following the desktop's preferences that the page sees.
#pragma once

namespace fw {

/// Keeps GTK's dark-theme preference (which WebKit turns into the page's
/// prefers-color-scheme) in step with the desktop's colour scheme: the
/// settings portal when there is one, else GNOME's setting. Main thread.
void follow_color_scheme();

}  // namespace fw
