// What the user sees of the data folder's guard: a message window when the
// start is refused for want of room, the page's word of what the start found
// of its records, and, while the application runs, the watch that keeps a
// change the disk did not take.
#include <cstdio>

#include "private/app_gtk.hpp"
#include "private/quit_signals.hpp"
#include "private/records_files.hpp"
#include "private/records_guard.hpp"
#include "private/records_watch_gtk.hpp"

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
    page_scripts_ += records_report_script(ctx_.names.records_report_global, kept) + "\n";
    page_scripts_ += storage_watch_script(ctx_.names.storage_watch_global) + "\n";
    records_watch_ = std::make_shared<records_watch>(*this, record_places(), kept.started);
}

void app_impl::start_records_watch() {
    if (records_watch_) records_watch_->start();
}

// The page's last view is taken while it still exists; once WebKit has had
// its moment to write, it is looked for on disk.
void app_impl::last_records_check() {
    std::optional<std::string> last;
    if (records_watch_) last = records_watch_->view_now();
    settle_storage();
    if (records_watch_ && last) records_watch_->judge(*last, true);
    records_watch_.reset();
    // WebKit makes its files with the umask's mode; the folder kept them from
    // other users meanwhile, and now they are the user's alone as well.
    if (!records_) records::files::tighten(data_dir());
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
int refuse_start(const records::outcome& o, const std::string& title, const records::wording& words) {
    const auto text = records::refusal_text(o, words);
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
