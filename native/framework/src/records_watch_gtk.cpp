// The watch over the records while the application runs (see the header).
#include "private/records_watch_gtk.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "private/app_gtk.hpp"

namespace fw::gtk {
namespace fs = std::filesystem;

// The returned script wraps Storage.prototype's setItem, removeItem and clear. Each call on the
// page's own localStorage bumps gen and updates removed, the set of keys deleted so far; writing a
// key again takes it back out. Calls on sessionStorage pass through uncounted. clear records every
// key before clearing, since none remain to name afterwards. view() returns gen, all current items
// and the removed keys as one JSON text. The object is bound to window under the given name,
// neither writable nor configurable.
std::string storage_watch_script(const std::string& global) {
    // Only the page's own local storage counts; a write that throws (quota)
    // changed nothing.
    return R"js((() => {
  const watch = { gen: 0, removed: new Set() };
  const own = (s) => { try { return s === window.localStorage; } catch { return false; } };
  const proto = Storage.prototype;
  const setItem = proto.setItem, removeItem = proto.removeItem, clear = proto.clear;
  proto.setItem = function (key, value) {
    const out = setItem.call(this, key, value);
    if (own(this)) { watch.gen++; watch.removed.delete(String(key)); }
    return out;
  };
  proto.removeItem = function (key) {
    const out = removeItem.call(this, key);
    if (own(this)) { watch.gen++; watch.removed.add(String(key)); }
    return out;
  };
  proto.clear = function () {
    const mine = own(this);
    if (mine) for (let i = 0; i < this.length; i++) watch.removed.add(this.key(i));
    const out = clear.call(this);
    if (mine) watch.gen++;
    return out;
  };
  watch.view = () => {
    const items = {};
    const s = window.localStorage;
    for (let i = 0; i < s.length; i++) { const k = s.key(i); items[k] = s.getItem(k); }
    return JSON.stringify({ gen: watch.gen, items, removed: [...watch.removed] });
  };
  Object.defineProperty(window, )js" +
           json(global).dump() + R"js(, { value: watch, configurable: false, writable: false });
})();)js";
}

// Binds the outcome as a frozen, non-writable window property; the JSON is dumped with invalid
// UTF-8 replaced, so a path in asideFolder cannot make the dump throw.
std::string records_report_script(const std::string& global, const records::outcome& o) {
    json report = {{"restored", o.restored}, {"merged", o.merged},   {"lost", o.lost},
                   {"aside", o.aside},       {"untrusted", o.untrusted}, {"saltPutBack", o.salt_put_back},
                   {"asideFolder", o.aside_dir}};
    return "Object.defineProperty(window, " + json(global).dump() + ", {value: Object.freeze(" +
           report.dump(-1, ' ', false, json::error_handler_t::replace) + "), configurable: false, writable: false});";
}

// Every database known at the start is held open; an empty identity means none existed there yet,
// and hold then simply fails to open it.
records_watch::records_watch(app_impl& app, records::places at, std::map<std::string, records::identity> started)
    : app_(app), at_(std::move(at)), started_(std::move(started)),
      global_(app.context().names.storage_watch_global), unsaved_global_(app.context().names.records_unsaved_global),
      asking_(gptr<GCancellable>::adopt(g_cancellable_new())) {
    for (const auto& [rel, id] : started_) hold(rel);
}

// Cancelling first makes any evaluation still in flight return from its callback without touching
// this object; the timer goes before the held descriptors are closed.
records_watch::~records_watch() {
    g_cancellable_cancel(asking_.get());
    if (timer_) g_source_remove(timer_);
    for (int fd : held_) ::close(fd);
}

// While it is held open, a database deleted underneath keeps its inode, so
// one made anew in its place cannot get the same identity.
void records_watch::hold(const std::string& rel) {
    // A failed open, as for a database not made yet, is ignored: tick holds it once it appears.
    int fd = ::open((fs::path(at_.store) / rel).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) held_.push_back(fd);
}

void records_watch::start() {
    // A second call keeps the one timer.
    if (!timer_) timer_ = g_timeout_add(tick_ms, &records_watch::on_tick, this);
}

gboolean records_watch::on_tick(gpointer self) {
    static_cast<records_watch*>(self)->tick();
    return G_SOURCE_CONTINUE;
}

// The first window that has a web view, or null; without one, ask does nothing and tick keeps
// waiting.
WebKitWebView* records_watch::view() const {
    for (auto* w : app_.windows())
        if (auto* v = static_cast<window_impl*>(w)->web_view()) return v;
    return nullptr;
}

// Runs script in the page and passes its value, or null on a JS error, to answer on the main loop.
// busy_ stays set until the answer comes, so tick never starts a second round over the first.
// Without a view neither busy_ nor answer is touched.
void records_watch::ask(const std::string& script, std::function<void(JSCValue*)> answer) {
    auto* v = view();
    if (!v) return;
    busy_ = true;
    // The answer and the call record live on the heap until the callback, which adopts both into
    // unique_ptrs so they are freed on every path, cancellation included.
    auto* held = new std::function<void(JSCValue*)>(std::move(answer));
    struct call {
        records_watch* self;
        std::function<void(JSCValue*)>* answer;
    };
    webkit_web_view_evaluate_javascript(
        v, script.c_str(), -1, nullptr, nullptr, asking_.get(),
        +[](GObject* view, GAsyncResult* res, gpointer p) {
            std::unique_ptr<call> c(static_cast<call*>(p));
            std::unique_ptr<std::function<void(JSCValue*)>> answer(c->answer);
            GError* e = nullptr;
            auto value = gptr<JSCValue>::adopt(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), res, &e));
            gerror_ptr error(e);
            // A cancelled call comes from the destructor or view_now, and the watch may already be
            // gone, so neither busy_ nor the answer is touched.
            if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
            c->self->busy_ = false;
            (*answer)(error ? nullptr : value.get());
        },
        new call{this, held});
}

// A tick checks the databases on disk, then asks the page for its gen, and asks for the full view
// only when there is something to keep.
void records_watch::tick() {
    if (busy_) return;
    // A database deleted or made anew since the start holds only part of
    // the records, if any: from now on the page's view is what is kept.
    for (auto& [rel, id] : started_) {
        const auto now = records::identity_of((fs::path(at_.store) / rel).string());
        if (id == records::identity{}) {  // made in this run, where there was none
            id = now;
            if (id != records::identity{}) hold(rel);
        }
        else if (now != id && !ahead_) {
            ahead_ = need_view_ = true;
            std::fprintf(stderr, "Local storage: %s was deleted or replaced while running; the page's records are "
                                 "kept in its copy.\n", rel.c_str());
        }
    }
    // Databases that appear later under the store are adopted with their current identity and
    // held, so a later replacement of them is noticed too.
    for (const auto& rel : records::databases_under(at_.store, at_.name)) {
        if (started_.count(rel)) continue;
        started_[rel] = records::identity_of((fs::path(at_.store) / rel).string());
        hold(rel);
    }
    // -1 comes back when the watch object is not on the page; it is tracked like any other gen.
    ask("(w => w ? w.gen : -1)(window[" + json(global_).dump() + "])", [this](JSCValue* v) {
        if (!v || !jsc_value_is_number(v)) return;
        const double gen = jsc_value_to_double(v);
        const gint64 now = g_get_monotonic_time();
        // changed_at_ marks the last time gen moved, so a page that keeps writing more often than
        // settle_us is read only once it pauses.
        if (gen != seen_gen_) {
            seen_gen_ = gen;
            changed_at_ = now;
        }
        // Nothing to do when the last kept view has the current gen and no retry is pending.
        if (!need_view_ && kept_gen_ == seen_gen_) return;
        // Once ahead_, the page's copy is what counts, so it is taken without waiting for writes
        // to settle.
        if (!ahead_ && now - changed_at_ < settle_us) return;
        ask("(w => w ? w.view() : '')(window[" + json(global_).dump() + "])", [this](JSCValue* text) {
            if (!text || !jsc_value_is_string(text)) return;
            gchar_ptr s(jsc_value_to_string(text));
            judge(s.get(), false);
        });
    });
}

// Takes the page's view synchronously by running a nested main loop for at most 3 s; nullopt
// without a view, on a JS error or on timeout.
std::optional<std::string> records_watch::view_now() {
    if (!view()) return std::nullopt;
    // An ask still pending from a tick is cancelled so its answer cannot land during the nested
    // loop; the fresh cancellable serves this and later asks.
    g_cancellable_cancel(asking_.get());
    asking_ = gptr<GCancellable>::adopt(g_cancellable_new());
    std::optional<std::string> out;
    gmain_loop_ptr loop(g_main_loop_new(nullptr, FALSE));
    ask("(w => w ? w.view() : '')(window[" + json(global_).dump() + "])", [&](JSCValue* text) {
        if (text && jsc_value_is_string(text)) {
            gchar_ptr s(jsc_value_to_string(text));
            out = s.get();
        }
        g_main_loop_quit(loop.get());
    });
    const guint deadline = g_timeout_add(3000, [](gpointer l) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
    }, loop.get());
    g_main_loop_run(loop.get());
    // The answer lambda writes to out and loop, which die at return: with no answer the ask is
    // cancelled so a late callback returns early; with one, the deadline source, which points at
    // loop, is removed.
    if (!out) g_cancellable_cancel(asking_.get());
    else g_source_remove(deadline);
    return out;
}

// Picks the started database whose stored items share the most keys with the page's. For example,
// page keys {a, b} against one file holding a and another holding a and b choose the second. Ties
// keep the earlier in map order, and when none is readable or shares a key the first is chosen.
// Empty only when no database is known.
std::string records_watch::choose(const records::store::items& items) {
    std::string best;
    std::size_t best_shared = 0;
    for (const auto& [rel, id] : started_) {
        if (best.empty()) best = rel;
        const auto there = records::store::read_items((fs::path(at_.store) / rel).string());
        if (!there) continue;
        std::size_t shared = 0;
        for (const auto& kv : items) shared += there->count(kv.first);
        if (shared > best_shared) {
            best = rel;
            best_shared = shared;
        }
    }
    return best;
}

// last marks the final view taken at quit: it never tells the page anything and never writes over
// a disk that already differs.
void records_watch::judge(const std::string& text, bool last) {
    records::store::items items;
    std::set<std::string> removed;
    double gen = 0;
    try {
        const auto v = json::parse(text);
        gen = v.at("gen").get<double>();
        for (const auto& [k, value] : v.at("items").items())
            if (value.is_string()) items[k] = value.get<std::string>();
        for (const auto& k : v.at("removed"))
            if (k.is_string()) removed.insert(k.get<std::string>());
    } catch (const std::exception&) {
        return;  // a view that cannot be read says nothing either way
    }
    const std::string rel = choose(items);
    if (rel.empty()) return;  // no database yet: WebKit has not written one
    // While not ahead_, a view equal to what the chosen database already holds needs no write.
    if (!ahead_) {
        const auto there = records::store::read_items((fs::path(at_.store) / rel).string());
        if (there && *there == items) {
            kept_gen_ = gen;
            need_view_ = false;
            if (unsaved_ && !last) tell_page(false);
            return;
        }
        // At quit the view was taken before the pages closed, and a page
        // writes as it closes: the disk may be the newer one.
        if (last) return;
        // From here on the comparison is skipped: every settled view is written.
        ahead_ = true;
    }
    // On success the gen is marked kept so tick stops asking until the page writes again, and a
    // page told earlier that changes were unsaved is told they are now kept.
    if (records::keep_page_view(at_, rel, items, removed)) {
        kept_gen_ = gen;
        need_view_ = false;
        if (unsaved_ && !last) tell_page(false);
    } else if (!last) {
        // Tried again at every tick, so room that comes back is used at once.
        need_view_ = true;
        // The page is told only on the change from saved to unsaved, so a write failing at every
        // tick does not repeat the event.
        if (!unsaved_) tell_page(true);
    }
}

// Sets window[name] to the flag and dispatches an Event of the same name, so the page can read it
// or listen. The evaluation has no callback or cancellable, and the log line is written even
// without a view.
void records_watch::tell_page(bool unsaved) {
    unsaved_ = unsaved;
    std::fprintf(stderr, "%s\n",
                 unsaved ? "Local storage: a change could not be written to disk; it is held until there is room."
                         : "Local storage: the changes held are now kept on disk.");
    auto* v = view();
    if (!v) return;
    const auto name = json(unsaved_global_).dump();
    const std::string script = "window[" + name + "] = " + (unsaved ? "true" : "false") +
                               "; window.dispatchEvent(new Event(" + name + "));";
    webkit_web_view_evaluate_javascript(v, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace fw::gtk
