// The file, dialog, window, link-opener and credential services in a real window.
#include <glib/gstdio.h>

#include <fstream>

#include "app_fixture.hpp"

namespace {

using test::invoke;
using test::json;
using test::run_js;

// Waits for a shown toplevel of the given type.
GtkWidget* shown_toplevel(GType type) {
    GtkWidget* found = nullptr;
    test::spin_until([&] {
        auto* tops = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(tops); ++i) {
            auto* t = static_cast<GObject*>(g_list_model_get_item(tops, i));
            if (G_TYPE_CHECK_INSTANCE_TYPE(t, type) && gtk_widget_get_visible(GTK_WIDGET(t))) found = GTK_WIDGET(t);
            g_object_unref(t);
        }
        return found != nullptr;
    }, 10);
    return found;
}

GtkFileChooser* open_chooser() {
    auto* w = shown_toplevel(GTK_TYPE_FILE_CHOOSER_DIALOG);
    return w ? GTK_FILE_CHOOSER(w) : nullptr;
}

// Points the chooser at `dir` with `name` typed and accepts, once the file it
// would give is that one and has stayed so. GTK gives no sign when a chooser
// has settled: once mapped it may still go back to its start-up folder (seen
// here as /tmp), and an accept reads the file only after a query of its own,
// so a pointing that held for one check could be undone before it is read.
void choose(GtkFileChooser* chooser, GFile* dir, const char* name) {
    auto wanted = fw::gptr<GFile>::adopt(g_file_get_child(dir, name));
    EXPECT_TRUE(test::spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(chooser)); }, 15));
    // Pointed again at most this often: each pointing starts the folder's
    // reading anew, so pointing at every check would never let it settle.
    constexpr gint64 settle_us = 300'000;
    gint64 since = 0, pointed_at = 0;
    bool pointed = test::spin_until([&] {
        const gint64 t = g_get_monotonic_time();
        auto now = fw::gptr<GFile>::adopt(gtk_file_chooser_get_file(chooser));
        if (now && g_file_equal(now.get(), wanted.get())) {
            if (since == 0) since = t;
            return t - since >= settle_us;
        }
        since = 0;
        if (pointed_at == 0 || t - pointed_at >= settle_us) {
            gtk_file_chooser_set_current_folder(chooser, dir, nullptr);
            gtk_file_chooser_set_current_name(chooser, name);
            pointed_at = t;
        }
        return false;
    }, 15);
    EXPECT_TRUE(pointed) << "the chooser never stayed pointed at " << g_file_peek_path(wanted.get());
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
}

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Services, SaveDialogThenWriteOnlyThatFile) {
    fw::gchar_ptr dir(g_dir_make_tmp("fw-save-XXXXXX", nullptr));
    test::with_app([&](fw::app&, fw::window& w) {
        // The dialog opens in our folder: a chooser still reading another
        // first folder could put that one back after we had pointed it away.
        run_js(w, "window.saved = window.merovaleBridge.invoke('dialog.save', {options: {defaultPath: " +
                      json(std::string(dir.get()) + "/metal-holding-backup.json").dump() +
                      ", filters: [{name: 'JSON', extensions: ['json']}]}}); return 1;");
        auto* chooser = open_chooser();
        ASSERT_NE(chooser, nullptr);
        fw::gchar_ptr name(gtk_file_chooser_get_current_name(chooser));
        EXPECT_STREQ(name.get(), "metal-holding-backup.json");
        auto folder = fw::gptr<GFile>::adopt(g_file_new_for_path(dir.get()));
        choose(chooser, folder.get(), "my backup");  // no extension typed
        auto path = run_js(w, "return await window.saved;");
        ASSERT_TRUE(path.ok) << path.error;
        std::string expected = std::string(dir.get()) + "/my backup.json";
        EXPECT_EQ(path.value, expected);

        auto write = [&](const std::string& p, const std::string& text) {
            return run_js(w, "return await window.merovaleBridge.invoke('fs.write_text_file', {}, {headers: {path: "
                             "encodeURIComponent(" + json(p).dump() + ")}, body: new TextEncoder().encode(" +
                             json(text).dump() + ")});");
        };
        auto ok = write(expected, "{\"gold\": \"£1\"}");
        ASSERT_TRUE(ok.ok) << ok.error;
        EXPECT_EQ(slurp(expected), "{\"gold\": \"£1\"}");
        ASSERT_TRUE(write(expected, "replaced").ok);
        EXPECT_EQ(slurp(expected), "replaced");
        // NUL is a character of UTF-8 text like any other: a source typed
        // with one is written as it stands; broken UTF-8 still is not.
        const std::string with_nul("Baird\0& Co,\xC2\xA3" "1\0", 15);
        auto nul = write(expected, with_nul);
        ASSERT_TRUE(nul.ok) << nul.error;
        EXPECT_EQ(slurp(expected), with_nul);
        auto broken = run_js(w, "return await window.merovaleBridge.invoke('fs.write_text_file', {}, {headers: {path: "
                                "encodeURIComponent(" + json(expected).dump() + ")}, body: new Uint8Array([65, 0, 0xC3])});");
        EXPECT_FALSE(broken.ok);
        EXPECT_EQ(broken.error, "fs.write_text_file: the text is not valid UTF-8");
        EXPECT_EQ(slurp(expected), with_nul);
        ASSERT_TRUE(write(expected, "replaced").ok);

        std::string other = std::string(dir.get()) + "/other.json";
        auto refused = write(other, "x");
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.error, "forbidden path: " + other + " (only a file chosen in the save dialog may be written)");
        EXPECT_FALSE(g_file_test(other.c_str(), G_FILE_TEST_EXISTS));

        // A write that fails names the chosen file, not the temporary one
        // written beside it.
        ASSERT_EQ(g_remove(expected.c_str()), 0);
        ASSERT_EQ(g_mkdir(expected.c_str(), 0700), 0);
        auto failed = write(expected, "x");
        EXPECT_FALSE(failed.ok);
        EXPECT_EQ(failed.error.rfind("failed to write " + expected + ": ", 0), 0u) << failed.error;
        EXPECT_EQ(failed.error.find(expected + "."), std::string::npos) << failed.error;
        ASSERT_EQ(g_rmdir(expected.c_str()), 0);
        ASSERT_TRUE(write(expected, "replaced").ok);

        // Typing the name again without the extension: the added extension
        // makes it an existing file, so the user is asked before it is replaced.
        run_js(w, "window.saved = window.merovaleBridge.invoke('dialog.save', {options: {defaultPath: " +
                      json(std::string(dir.get()) + "/b.json").dump() +
                      ", filters: [{name: 'JSON', extensions: ['json']}]}}); return 1;");
        auto* third = open_chooser();
        ASSERT_NE(third, nullptr);
        choose(third, folder.get(), "my backup");
        auto* question = shown_toplevel(GTK_TYPE_MESSAGE_DIALOG);
        ASSERT_NE(question, nullptr);
        gtk_dialog_response(GTK_DIALOG(question), GTK_RESPONSE_CANCEL);
        EXPECT_EQ(run_js(w, "return await window.saved;").value, nullptr);
        EXPECT_EQ(slurp(expected), "replaced");

        // Cancelling answers null and allows nothing.
        run_js(w, "window.saved = window.merovaleBridge.invoke('dialog.save', {options: {defaultPath: 'x.csv'}}); return 1;");
        auto* again = open_chooser();
        ASSERT_NE(again, nullptr);
        gtk_dialog_response(GTK_DIALOG(again), GTK_RESPONSE_CANCEL);
        EXPECT_EQ(run_js(w, "return await window.saved;").value, nullptr);
    });
}

// A dialog destroyed before it was answered (with its window, or at the
// quit) still settles the page's promise, and lets go of its reply.
TEST(Services, ADialogDestroyedWithoutAnAnswerRefusesThePromise) {
    test::app_options o;
    o.adjust = [](fw::app_context& ctx) { ctx.acl.granted.insert("dialog.confirm"); };
    test::with_app([](fw::app&, fw::window& w) {
        for (const char* name : {"dialog.message", "dialog.confirm"}) {
            run_js(w, std::string("window.asked = window.merovaleBridge.invoke('") + name +
                          "', {message: 'Replace it?'}).then((v) => ({v}), (e) => ({e})); return 1;");
            auto* dialog = shown_toplevel(GTK_TYPE_MESSAGE_DIALOG);
            ASSERT_NE(dialog, nullptr) << name;
            gtk_window_destroy(GTK_WINDOW(dialog));
            auto r = run_js(w, "return await window.asked;", 30);
            EXPECT_EQ(r.value, (json{{"e", std::string(name) + ": the dialog was closed without an answer"}})) << r.error;
        }
    }, o);
}

TEST(Services, WindowSizeIsTheContentSizeOfTheCallersOwnWindow) {
    test::with_app([](fw::app&, fw::window& w) {
        // The page fits the window's height two frames after its first refresh
        // is drawn; a size set before that would be undone.
        ASSERT_TRUE(test::spin_until([&] {
            return run_js(w, "return document.querySelector('.updated') !== null;").value == true;
        }, 60));
        ASSERT_TRUE(run_js(w, "for (let i = 0; i < 3; i++) await new Promise((r) => requestAnimationFrame(r));").ok);
        auto r = invoke(w, "window.set_size", {{"label", "main"}, {"value", {{"Logical", {{"width", 440}, {"height", 512}}}}}});
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_TRUE(test::spin_until([&] {
            return run_js(w, "return [innerWidth, innerHeight];").value == json{440, 512};
        }, 10)) << run_js(w, "return [innerWidth, innerHeight];").value;
        auto other = invoke(w, "window.set_size", {{"label", "harvest0"}, {"value", {{"Logical", {{"width", 1}, {"height", 1}}}}}});
        EXPECT_EQ(other.error, "window harvest0 is not the calling window");
        auto bad = invoke(w, "window.set_size", {{"label", "main"}, {"value", {{"Logical", {{"width", "wide"}}}}}});
        EXPECT_FALSE(bad.ok);
        EXPECT_TRUE(invoke(w, "window.toggle_maximize", {{"label", "main"}}).ok);
    });
}

TEST(Services, OpenerAdmitsOnlyItsSchemes) {
    test::with_app([](fw::app&, fw::window& w) {
        for (auto url : {"file:///etc/passwd", "javascript:alert(1)", "merovale://app/index.html", "ftp://x.example/"}) {
            auto r = invoke(w, "opener.open_url", {{"url", url}});
            EXPECT_EQ(r.error, std::string("Not allowed to open url ") + url);
        }
        // The page's links: only target=_blank (or Ctrl/Shift) web links go out.
        auto clicks = run_js(w, R"(
            const calls = [];
            const b = window.merovaleBridge;
            const a = document.createElement('a');
            document.body.appendChild(a);
            const click = (href, target, init) => {
              a.href = href; a.target = target;
              const ev = new MouseEvent('click', {bubbles: true, cancelable: true, button: 0, ...init});
              a.dispatchEvent(ev);
              return ev.defaultPrevented;
            };
            const out = [click('https://example.com/a', '_blank', {}), click('https://example.com/b', '', {}),
                         click('https://example.com/c', '', {ctrlKey: true}), click('https://example.com/d', '_blank', {altKey: true}),
                         click('file:///etc/passwd', '_blank', {})];
            a.remove();
            return out;)");
        EXPECT_EQ(clicks.value, (json{true, false, true, false, false})) << clicks.error;
    });
}

TEST(Services, CredentialsWithoutASecretServiceLiveInMemory) {
    test::private_bus bus;
    test::with_app([](fw::app&, fw::window& w) {
        auto set = invoke(w, "credentials.set", {{"name", "ai-key"}, {"value", "sk-mem"}});
        ASSERT_TRUE(set.ok) << set.error;
        EXPECT_EQ(set.value["store"], "memory");
        auto got = invoke(w, "credentials.get", {{"name", "ai-key"}});
        EXPECT_EQ(got.value, (json{{"store", "memory"}, {"value", "sk-mem"}}));
        ASSERT_TRUE(invoke(w, "credentials.delete", {{"name", "ai-key"}}).ok);
        EXPECT_EQ(invoke(w, "credentials.get", {{"name", "ai-key"}}).value["value"], nullptr);
        EXPECT_EQ(run_js(w, "return JSON.stringify(localStorage).includes('sk-mem');").value, false);
        EXPECT_EQ(invoke(w, "credentials.get", json::object()).error,
                  "invalid args `name` for command `credentials.get`: command credentials.get missing required key name");
    });
}

}  // namespace
