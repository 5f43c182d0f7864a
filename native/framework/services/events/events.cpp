// Application events: pages listen by name, the host emits to every listening
// page. A page that loads anew starts with no listeners.
#include <map>

#include "fw/services.hpp"

namespace fw::services {
namespace {

struct listener {
    std::string event;
    long long handler;  // the page's callback id
    std::string window_label;
};

class events_service final : public plugin {
public:
    std::string name() const override { return "event"; }

    result<void> install(app& a, registry& ops) override {
        app_ = &a;
        a.set_event_sink([this](const std::string& event, const json& payload) { return deliver(event, payload, ""); });
        a.on_window_event([this](window& w, window_event) { forget(w.label()); });

        if (auto r = ops.add("event.listen", [this](call c, reply r) { listen(std::move(c), r); }); !r) return r;
        if (auto r = ops.add("event.unlisten", [this](call c, reply r) { unlisten(c, r); }); !r) return r;
        if (auto r = ops.add("event.emit", [this](call c, reply r) { emit(c, r, false); }); !r) return r;
        return ops.add("event.emit_to", [this](call c, reply r) { emit(c, r, true); });
    }

private:
    void listen(call c, const reply& r) {
        const auto& a = c.args;
        if (!a.contains("event") || !a["event"].is_string()) return r.reject("event.listen needs an event name");
        if (!a.contains("handler") || !a["handler"].is_number_integer()) return r.reject("event.listen needs a handler");
        std::string event = a["event"];
        if (!valid_event_name(event)) return r.reject("invalid event name: " + event);
        long long id = next_id_++;
        listeners_[id] = listener{event, a["handler"].get<long long>(), c.window_label()};
        r.resolve(id);
    }

    void unlisten(const call& c, const reply& r) {
        const auto& a = c.args;
        if (!a.contains("eventId") || !a["eventId"].is_number_integer()) return r.reject("event.unlisten needs an eventId");
        auto it = listeners_.find(a["eventId"].get<long long>());
        // A page can only remove its own window's listeners.
        if (it != listeners_.end() && it->second.window_label == c.window_label()) listeners_.erase(it);
        r.resolve(nullptr);
    }

    void emit(const call& c, const reply& r, bool targeted) {
        const auto& a = c.args;
        if (!a.contains("event") || !a["event"].is_string()) return r.reject("event.emit needs an event name");
        std::string label;
        if (targeted) {
            const json& t = a.contains("target") ? a["target"] : json();
            if (t.is_object() && t.value("kind", "") != "Any") label = t.value("label", "");
            else if (t.is_string()) label = t.get<std::string>();
        }
        auto res = targeted ? deliver(a["event"], a.value("payload", json()), label)
                            : app_->emit(a["event"], a.value("payload", json()));
        if (!res) return r.reject(res.err().message);
        r.resolve(nullptr);
    }

    result<void> deliver(const std::string& event, const json& payload, const std::string& only_label) {
        if (!valid_event_name(event)) return make_error("event", "invalid event name: " + event);
        for (const auto& [id, l] : listeners_) {
            if (l.event != event || (!only_label.empty() && l.window_label != only_label)) continue;
            if (auto* w = app_->find_window(l.window_label))
                w->callback(l.handler, json{{"event", event}, {"id", id}, {"payload", payload}});
        }
        return {};
    }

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
