// Native dialogs: the save dialog (whose answer joins the writable paths),
// a message box and a yes/no question.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "fw/args.hpp"
#include "fw/gobject.hpp"
#include "fw/services.hpp"
#include "private/native.hpp"

namespace fw::scripts {
// The page's side of these dialogs, handed to the page through dialog_service::page_script.
extern const std::string_view dialog_js;
}

namespace fw::services {
namespace {

// A dialog destroyed before it was answered (its parent went, the
// application quit) still settles the page's promise.
reply_guard unanswered(const reply& r) { return reply_guard(r, r.name() + ": the dialog was closed without an answer"); }

// Everything a save answer still needs once the dialog is gone: the application whose writable
// paths take the chosen file, the guarded reply, and the extension to add. It is moved, not
// copied, into each handler, so the guard travels with it.
struct save_request {
    app* owner;
    reply_guard r;
    std::string ext;  // the filter's first extension, without the dot
};

// Adds ".ext" only when the last path component has no dot, or only a leading one: with "csv",
// "/tmp/report" becomes "/tmp/report.csv" and "/tmp/.profile" becomes "/tmp/.profile.csv", while
// "/tmp/a.txt" is kept as it is. An empty extension leaves every path unchanged.
std::string with_extension(std::string path, const std::string& ext) {
    if (ext.empty()) return path;
    auto slash = path.rfind('/');
    std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
    auto dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0) path += "." + ext;
    return path;
}

// An empty choice means the user cancelled and resolves null. Otherwise the path is allowed for
// writing before the page hears it, so a write sent on that answer finds it allowed.
void finish(save_request& req, const std::string& chosen) {
    if (chosen.empty()) return req.r->resolve(nullptr);
    req.owner->writable_paths().allow(chosen);
    req.r->resolve(chosen);
}

// Takes the request by value so its reply guard lives in the question's handler. The parent is the
// application's active window, not the caller's, and with destroy-with-parent the question goes
// when that window goes.
void confirm_replace(save_request req, const std::string& chosen) {
    gchar_ptr base(g_path_get_basename(chosen.c_str()));
    auto* parent = gtk_application_get_active_window(GTK_APPLICATION(g_application_get_default()));
    auto* d = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                     GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "A file named “%s” already exists. Do you want to replace it?",
                                     base.get());
    gtk_dialog_add_buttons(GTK_DIALOG(d), "_Cancel", GTK_RESPONSE_CANCEL, "_Replace", GTK_RESPONSE_ACCEPT, nullptr);
    // Mutable because finish settles through the guard it is given; the connection is released, so
    // the handler lives exactly as long as the dialog.
    connect(d, "response", [req = std::move(req), chosen](GtkDialog* dlg, int response) mutable {
        finish(req, response == GTK_RESPONSE_ACCEPT ? chosen : std::string());
        // Destroyed only after the reply is settled; that also drops this handler and the request
        // it holds.
        gtk_window_destroy(GTK_WINDOW(dlg));
    }).release();
    gtk_window_present(GTK_WINDOW(d));
}

#ifdef FW_TEST_SEAMS
// The environment variable of the seam below: the application's test prefix
// and FILE_ANSWERS.
std::string& answers_variable() {
    // Set once by install; while it is empty the seam is off and every real dialog is shown.
    static std::string name;
    return name;
}

// Test builds: {prefix}FILE_ANSWERS names a JSON file an end-to-end test
// writes, holding a list of answers such as {"save": "/tmp/out.csv"},
// {"save": null} (cancel), {"open": "/tmp/in.json"}, {"open": ["/a", "/b"]}
// or {"open": null}. Each dialog takes (and removes) the first answer of its
// kind; with no such answer it is cancelled. While the file does not exist the
// real dialogs are shown. Every dialog answered this way is logged, one JSON
// line with what it was asked and how it was answered, to the same name
// followed by ".log".
std::optional<json> test_file_answer(const char* kind, json asked) {
    // With no variable name, an unset or empty variable, or no file at that path, the real dialog
    // is shown.
    const char* path = answers_variable().empty() ? nullptr : std::getenv(answers_variable().c_str());
    if (!path || !*path || !g_file_test(path, G_FILE_TEST_EXISTS)) return std::nullopt;
    gchar* text = nullptr;
    json list = json::array();
    // If the file cannot be read, the list stays empty and "[]" is written back; if it is not
    // valid JSON, parse returns a discarded value, nothing is rewritten, and the answer stays
    // null. Either way the dialog is cancelled, not shown.
    if (g_file_get_contents(path, &text, nullptr, nullptr)) {
        gchar_ptr held(text);
        list = json::parse(text, nullptr, false);
    }
    json answer = nullptr;
    if (list.is_array()) {
        // Only the first entry holding this kind is taken; the loop stops right after the erase
        // because the iterator is no longer valid.
        for (auto it = list.begin(); it != list.end(); ++it)
            if (it->is_object() && it->contains(kind)) {
                answer = (*it)[kind];
                list.erase(it);
                break;
            }
        // The rest is written back, so the next dialog of the same kind takes the following
        // answer.
        std::string rest = list.dump();
        g_file_set_contents(path, rest.c_str(), static_cast<gssize>(rest.size()), nullptr);
    }
    asked["kind"] = kind;
    asked["answer"] = answer;
    std::string line = asked.dump() + "\n";
    std::string log = std::string(path) + ".log";
    if (FILE* f = std::fopen(log.c_str(), "a")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
    // An optional holding null means cancel; only nullopt means the real dialog should be shown.
    return answer;
}

// WebKit's chooser for <input type="file">, answered from the same list.
gboolean answer_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request) {
    // The MIME types and the multiple flag are gathered only for the log line.
    json mime = json::array();
    for (const gchar* const* m = webkit_file_chooser_request_get_mime_types(request); m && *m; ++m) mime.push_back(*m);
    auto answer = test_file_answer("open", {{"mimeTypes", mime},
                                            {"multiple", webkit_file_chooser_request_get_select_multiple(request) != FALSE}});
    // FALSE lets WebKit run its own chooser.
    if (!answer) return FALSE;  // WebKit's own chooser
    std::vector<std::string> files;
    // Takes a single string or the strings of a list; any other entries are skipped, so null or a
    // list without strings cancels the chooser.
    if (answer->is_string()) files.push_back(answer->get<std::string>());
    if (answer->is_array())
        for (const auto& f : *answer)
            if (f.is_string()) files.push_back(f.get<std::string>());
    if (files.empty()) {
        webkit_file_chooser_request_cancel(request);
        return TRUE;
    }
    // Null-terminated array of pointers into files, which stays alive until select_files returns.
    std::vector<const gchar*> ptrs;
    for (const auto& f : files) ptrs.push_back(f.c_str());
    ptrs.push_back(nullptr);
    webkit_file_chooser_request_select_files(request, ptrs.data());
    return TRUE;
}
#endif

class dialog_service final : public plugin {
public:
    std::string name() const override { return "dialog"; }
    std::string page_script() const override { return std::string(scripts::dialog_js); }

    result<void> install(app& a, registry& ops) override {
        app_ = &a;
#ifdef FW_TEST_SEAMS
        answers_variable() = a.context().names.test_env_prefix + "FILE_ANSWERS";
        // Each new window's view gets the test chooser, keyed by window label; the entry is erased
        // when that window closes.
        a.on_window_event([this](window& w, window_event e) {
            if (e == window_event::created && native::web_view(w))
                choosers_[w.label()] = connect(native::web_view(w), "run-file-chooser", &answer_file_chooser);
            if (e == window_event::closed) choosers_.erase(w.label());
        });
#endif
        using s = dialog_service;
        static constexpr op_entry<s> table[] = {
            {"dialog.save", [](s& self, call c, reply r) { self.save(c, r); }},
            {"dialog.message", [](s& self, call c, reply r) { self.message(c, r, false); }},
            {"dialog.confirm", [](s& self, call c, reply r) { self.message(c, r, true); }},
        };
        return ops.add_all(*this, table);
    }

private:
    // Null when the calling window no longer exists, and the dialog then has no parent.
    GtkWindow* parent(const call& c) const {
        auto* w = app_->find_window(c.window_label());
        return w ? native::gtk_window(*w) : nullptr;
    }

    // The dialog's settings, read before anything is shown.
    struct save_options {
        std::optional<std::string> default_path;
        std::vector<std::pair<std::string, std::vector<std::string>>> filters;  // name, extensions
    };

    // Checks every option before any dialog is shown, so a malformed call is rejected without
    // showing anything. A missing filter name becomes "", and missing extensions become an empty
    // list.
    static result<save_options> read_save_options(const call& c) {
        args top(c.args, c.name);
        if (auto ok = top.check_object(); !ok) return ok.err();
        auto nested = top.object_or_none("options");
        if (!nested) return nested.err();
        // Options may be nested or given directly: {"options": {"defaultPath": "a.csv"}} and
        // {"defaultPath": "a.csv"} read alike.
        args o = nested.value() ? *nested.value() : top;
        save_options out;
        auto def = o.text_or_none("defaultPath");
        if (!def) return def.err();
        out.default_path = def.value();
        auto filters = o.array_or_none("filters");
        if (!filters) return filters.err();
        if (const json* list = filters.value()) {
            for (std::size_t i = 0; i < list->size(); ++i) {
                const json& f = (*list)[i];
                if (!f.is_object()) return item_fault(o, "filters", i, "expected an object");
                args filter(f, c.name, "filters[" + std::to_string(i) + "]");
                auto name = filter.text_or_none("name");
                if (!name) return name.err();
                auto exts = filter.array_or_none("extensions");
                if (!exts) return exts.err();
                std::vector<std::string> extensions;
                if (exts.value())
                    for (std::size_t k = 0; k < exts.value()->size(); ++k) {
                        const json& e = (*exts.value())[k];
                        if (!e.is_string()) return item_fault(filter, "extensions", k, "expected a string");
                        extensions.push_back(e.get<std::string>());
                    }
                out.filters.emplace_back(name.value().value_or(""), std::move(extensions));
            }
        }
        return out;
    }

    void save(const call& c, const reply& r) {
        auto read = read_save_options(c);
        if (!read) return r.reject(read.err().message);
        const save_options& o = read.value();
#ifdef FW_TEST_SEAMS
        json filters = json::array();
        for (const auto& [name, extensions] : o.filters) filters.push_back({{"name", name}, {"extensions", extensions}});
        if (auto answer = test_file_answer("save", {{"defaultPath", o.default_path ? json(*o.default_path) : json()},
                                                    {"filters", filters}})) {
            // Here the extension is the first one of the first filter; a null answer reaches
            // finish as empty and resolves null, and no replace question is asked.
            std::string ext = o.filters.empty() || o.filters.front().second.empty() ? "" : o.filters.front().second.front();
            save_request req{app_, unanswered(r), ext};
            return finish(req, answer->is_string() ? with_extension(answer->get<std::string>(), ext) : std::string());
        }
#endif
        // Modal over the caller's window when it still exists.
        auto* chooser = gtk_file_chooser_native_new("Save File", parent(c), GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
        std::string ext;
        for (const auto& [name, extensions] : o.filters) {
            auto filter = gptr<GtkFileFilter>::adopt(gtk_file_filter_new());
            gtk_file_filter_set_name(filter.get(), name.c_str());
            for (const auto& e : extensions) {
                std::string pattern = "*." + e;
                gtk_file_filter_add_pattern(filter.get(), pattern.c_str());
                // The extension to add is the first extension of the first filter that has any;
                // for [{"name":"CSV","extensions":["csv","txt"]}] it is "csv".
                if (ext.empty()) ext = e;
            }
            gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter.get());
        }
        // An absolute default path sets both folder and name: "/home/u/out.csv" opens in /home/u
        // with the name out.csv. A relative one sets only the name and leaves the folder as the
        // chooser chooses it.
        if (o.default_path) {
            const std::string& def = *o.default_path;
            gchar_ptr base(g_path_get_basename(def.c_str()));
            if (g_path_is_absolute(def.c_str())) {
                gchar_ptr dir(g_path_get_dirname(def.c_str()));
                auto folder = gptr<GFile>::adopt(g_file_new_for_path(dir.get()));
                gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder.get(), nullptr);
            }
            gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), base.get());
        }
        // The request, and with it the reply guard, lives in this handler until the dialog
        // answers.
        connect(chooser, "response", [req = save_request{app_, unanswered(r), ext}](GtkNativeDialog* d, int response) mutable {
            std::string chosen;
            std::string typed;
            if (response == GTK_RESPONSE_ACCEPT) {
                auto file = gptr<GFile>::adopt(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(d)));
                gchar_ptr path(file ? g_file_get_path(file.get()) : nullptr);
                if (path) {
                    typed = path.get();
                    chosen = with_extension(typed, req.ext);
                }
            }
            // The dialog asked before replacing the name that was typed, not
            // the one with the extension added: ask for that one here.
            if (!chosen.empty() && chosen != typed && g_file_test(chosen.c_str(), G_FILE_TEST_EXISTS))
                confirm_replace(std::move(req), chosen);
            else
                finish(req, chosen);
            gtk_native_dialog_destroy(d);
            gptr<GtkNativeDialog>::adopt(d).reset();  // the reference the dialog was made with; this handler goes with it
        }).release();
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    }

    // The "%s" formats keep any % in the page's text from being read as a format. With a title,
    // the title is the primary text and the message the secondary one; without one, the message is
    // the primary text.
    void message(const call& c, const reply& r, bool ask) {
        args in(c.args, c.name);
        if (auto ok = in.check_object(); !ok) return r.reject(ok.err().message);
        auto message = in.text_or_none("message");
        if (!message) return r.reject(message.err().message);
        auto heading = in.text_or_none("title");
        if (!heading) return r.reject(heading.err().message);
        std::string text = message.value().value_or("");
        std::string title = heading.value().value_or("");
        auto* d = gtk_message_dialog_new(parent(c), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                         ask ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                                         ask ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
                                         title.empty() ? text.c_str() : title.c_str());
        if (!title.empty())
            gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(d), "%s", text.c_str());
        // Resolves true only for OK; closing the dialog any other way resolves false, including
        // the message box, whose only button is OK.
        connect(d, "response", [r = unanswered(r)](GtkDialog* dlg, int response) {
            r->resolve(response == GTK_RESPONSE_OK);
            gtk_window_destroy(GTK_WINDOW(dlg));
        }).release();
        gtk_window_present(GTK_WINDOW(d));
    }

    app* app_ = nullptr;
#ifdef FW_TEST_SEAMS
    // The run-file-chooser connection of each window's view, keyed by window label.
    std::map<std::string, signal_conn> choosers_;
#endif
};

}  // namespace

// Returns the dialog service with save, message and confirm operations and the page script.
std::unique_ptr<plugin> dialogs() { return std::make_unique<dialog_service>(); }

}  // namespace fw::services
