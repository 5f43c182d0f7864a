// What the user sees of the data folder's guard: a message window when the
// start is refused for want of room, and the page's word that its records
// were brought back from the copy.
#include <cstdio>

#include "private/app_gtk.hpp"
#include "private/quit_signals.hpp"
#include "private/records_guard.hpp"

namespace fw::gtk {

records::places app_impl::record_places() const {
    const auto data = data_dir();
    return records::places{data, data + "/webview", data + "/records-copy"};
}

void app_impl::finish_records() {
    if (!records_) return;
    const auto kept = records_->wait();
    records_.reset();
    if (!kept.restored.empty()) page_scripts_ += records_restored_script(ctx_.names.records_restored_global) + "\n";
}

// The page reads it once at start; a page that reloads in the same run says
// so again, which is still true of this run.
std::string records_restored_script(const std::string& global) {
    return "Object.defineProperty(window, " + json(global).dump() +
           ", {value: true, configurable: false, writable: false});";
}

// Without room WebKit would delete the stores it cannot open, so no web
// context is made: the user is told why, and the process ends once the
// window is closed.
int refuse_start(const records::outcome& o, const std::string& title) {
    const auto text = records::refusal_text(o);
    std::fprintf(stderr, "%s. %s\n", text.heading.c_str(), text.detail.c_str());
    auto* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s",
                                          text.heading.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.detail.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
    gmain_loop_ptr loop(g_main_loop_new(nullptr, FALSE));
    auto* l = loop.get();
    auto answered = connect(dialog, "response", [l](GtkDialog*, int) { g_main_loop_quit(l); });
    // Destroyed below, once, whichever way it was closed.
    auto closed = connect(dialog, "close-request", [l](GtkWindow*) -> gboolean {
        g_main_loop_quit(l);
        return TRUE;
    });
    // A logout while the message is up is a quit like any other.
    bool by_signal = false;
    quit_signal_handlers on_signal([&] {
        by_signal = true;
        g_main_loop_quit(l);
    });
    gtk_window_present(GTK_WINDOW(dialog));
    g_main_loop_run(loop.get());
    gtk_window_destroy(GTK_WINDOW(dialog));
    return by_signal ? 0 : 1;
}

}  // namespace fw::gtk
