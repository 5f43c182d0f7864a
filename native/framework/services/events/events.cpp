// Application events: pages listen by name, the host emits to every listening
// page. A page that loads anew starts with no listeners.
#include <map>

#include "fw/args.hpp"
#include "fw/services.hpp"

namespace fw::services {
namespace {

// One registration. The callback id is what deliver hands back through the window's callback, and
// window_label both finds that window and scopes unlisten, emit_to and forget.
struct listener {
    std::string event;
    long long handler;  // the page's callback id
    std::string window_label;
};

class events_service final : public plugin {
public:
    std::string name() const override { return "event"; }

    // Hooks the service in before any op can run. Host-side emits go through deliver with an empty
    // label, so they reach every window listening for that name. Each window event passed to the
    // second callback drops that window's listeners, whatever its kind.
    result<void> install(app& a, registry& ops) override {
        app_ = &a;
        a.set_event_sink([this](const std::string& event, const json& payload) { return deliver(event, payload, ""); });
        a.on_window_event([this](window& w, window_event) { forget(w.label()); });

        using s = events_service;
        // emit and emit_to share one method; the flag alone decides whether a target is read and
        // whether delivery stays in this service.
        static constexpr op_entry<s> table[] = {
            {"event.listen", [](s& self, call c, reply r) { self.listen(std::move(c), r); }},
            {"event.unlisten", [](s& self, call c, reply r) { self.unlisten(c, r); }},
            {"event.emit", [](s& self, call c, reply r) { self.emit(c, r, false); }},
            {"event.emit_to", [](s& self, call c, reply r) { self.emit(c, r, true); }},
        };
        return ops.add_all(*this, table);
    }

private:
    // Checks run in order (object, event, handler, name) and the first failure rejects.
    // Registering the same handler twice gives two ids, and both are called on each matching emit.
    void listen(call c, const reply& r) {
        args in(c.args, c.name);
        if (auto ok = in.check_object(); !ok) return r.reject(ok.err().message);
        auto event = in.text("event");
        if (!event) return r.reject(event.err().message);
        auto handler = in.integer("handler");
        if (!handler) return r.reject(handler.err().message);
        if (!valid_event_name(event.value())) return r.reject("invalid event name: " + event.value());
        // Ids start at 1 and only grow, so unlisten of an old id never removes a newer listener.
        long long id = next_id_++;
        listeners_[id] = listener{event.value(), handler.value(), c.window_label()};
        r.resolve(id);
    }

    void unlisten(const call& c, const reply& r) {
        args in(c.args, c.name);
        if (auto ok = in.check_object(); !ok) return r.reject(ok.err().message);
        auto event_id = in.integer("eventId");
        if (!event_id) return r.reject(event_id.err().message);
        auto it = listeners_.find(event_id.value());
        // A page can only remove its own window's listeners.
        if (it != listeners_.end() && it->second.window_label == c.window_label()) listeners_.erase(it);
        // Resolves even when the id is unknown or belongs to another window, so a second unlisten
        // of one id also succeeds.
        r.resolve(nullptr);
    }

    // The target of emit_to: {kind: "Any"}, {kind: ..., label}, or a label.
    static result<std::string> target_label(const args& in) {
        // A missing target reads as null and, like {kind: "Any"}, yields the empty label, which
        // means every window. {kind: "X", label: "main"} yields "main". An object without a label
        // yields "" and so also reaches every window.
        const json& t = in.value_or_null("target");
        if (t.is_string()) return t.get<std::string>();
        if (t.is_null()) return std::string();
        if (!t.is_object()) return in.wrong_type("target", t, "object");
        args target(t, in.op(), "target");
        auto kind = target.text_or_none("kind");
        if (!kind) return kind.err();
        if (kind.value() == "Any") return std::string();
        auto label = target.text_or_none("label");
        if (!label) return label.err();
        return label.value().value_or("");
    }

    void emit(const call& c, const reply& r, bool targeted) {
        args in(c.args, c.name);
        if (auto ok = in.check_object(); !ok) return r.reject(ok.err().message);
        auto event = in.text("event");
        if (!event) return r.reject(event.err().message);
        std::string label;
        if (targeted) {
            auto t = target_label(in);
            if (!t) return r.reject(t.err().message);
            label = t.value();
        }
        const json& payload = in.value_or_null("payload");
        auto res = targeted ? deliver(event.value(), payload, label) : app_->emit(event.value(), payload);
        if (!res) return r.reject(res.err().message);
        r.resolve(nullptr);
    }

    // Listeners are called in id order, which is registration order. One whose window can no
    // longer be found is skipped but kept. Example: listeners 1 (main) and 2 (settings) on "save"
    // with only_label "settings" call only 2, with {event: "save", id: 2, payload}.
    result<void> deliver(const std::string& event, const json& payload, const std::string& only_label) {
        if (!valid_event_name(event)) return make_error(errc::invalid_argument, "invalid event name: " + event);
        for (const auto& [id, l] : listeners_) {
            if (l.event != event || (!only_label.empty() && l.window_label != only_label)) continue;
            if (auto* w = app_->find_window(l.window_label))
                w->callback(l.handler, json{{"event", event}, {"id", id}, {"payload", payload}});
        }
        return {};
    }

    // erase returns the next iterator, which keeps the loop valid while it removes entries.
    void forget(const std::string& label) {
        for (auto it = listeners_.begin(); it != listeners_.end();)
            it = it->second.window_label == label ? listeners_.erase(it) : std::next(it);
    }

    app* app_ = nullptr;
    std::map<long long, listener> listeners_;
    long long next_id_ = 1;
};

}  // namespace

std::unique_ptr<plugin> events() { return std::make_unique<events_service>(); }

}  // namespace fw::services
