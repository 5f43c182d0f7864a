// The command bridge as services see it: one call shape, one reply shape, and
// the registry of operations. A reply may be settled from any thread; it is
// delivered to the page on the main loop.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fw/acl.hpp"
#include "fw/result.hpp"

namespace fw {

using json = nlohmann::json;
class app;
class window;

/// One page call: "service.operation" (or a command of the application's own),
/// its JSON arguments, the call headers, the raw body and who made it.
struct call {
    std::string name;
    json args = json::object();
    std::map<std::string, std::string> headers;
    std::vector<std::uint8_t> body;
    caller from;
    std::string window_label() const { return from.window_label; }
};

/// Settles one page promise exactly once. Copies share the same promise.
class reply {
public:
    struct state;
    explicit reply(std::shared_ptr<state> s) : s_(std::move(s)) {}

    void resolve(json value) const;
    /// Resolves with a value given as JSON text, kept as it is (key order
    /// included). The text must be valid JSON.
    void resolve_json_text(std::string text) const;
    void resolve_bytes(std::vector<std::uint8_t> bytes) const;
    void reject(std::string message) const;
    bool settled() const;
    /// The name of the call it answers.
    const std::string& name() const;
    /// Refuses the call with what a job working on it threw.
    void reject_failure(const std::string& what) const { reject("Command " + name() + " failed: " + what); }

private:
    std::shared_ptr<state> s_;
};

/// A reply held by a handler that GLib may free without ever calling it (a
/// dialog destroyed before it was answered): unless settled by then, the
/// reply is refused with `message` when the last holder goes.
class reply_guard {
public:
    reply_guard(reply r, std::string message) : r_(std::move(r)), message_(std::move(message)) {}
    reply_guard(reply_guard&& o) noexcept : r_(std::exchange(o.r_, std::nullopt)), message_(std::move(o.message_)) {}
    reply_guard& operator=(reply_guard&&) = delete;
    ~reply_guard() {
        if (r_) r_->reject(message_);
    }
    const reply& operator*() const { return *r_; }
    const reply* operator->() const { return &*r_; }

private:
    std::optional<reply> r_;
    std::string message_;
};

using handler = std::function<void(call, reply)>;

/// What a name in the registry is: an operation of a service
/// ("service.operation", granted by the permission sets), or a command of
/// the application's own (no dot; open to the application's own pages in the
/// granted windows, as the permission sets define no grants for them).
enum class op_kind { service, app_command };

/// One row of a service's static table of operations: the name and a
/// function of the service, the call and its reply.
template <class S>
struct op_entry {
    const char* name;
    void (*run)(S& self, call c, reply r);
};

/// Operations and commands by name. Adding a name twice is an error, not an
/// overwrite.
class registry {
public:
    result<void> add(std::string name, handler h, op_kind kind = op_kind::service);

    /// Adds every row of a service's table, bound to `self`; stops at the first error.
    template <class S, std::size_t N>
    result<void> add_all(S& self, const op_entry<S> (&table)[N]) {
        for (const auto& e : table) {
            auto run = e.run;
            if (auto r = add(e.name, [&self, run](call c, reply rep) { run(self, std::move(c), std::move(rep)); }); !r)
                return r;
        }
        return {};
    }

    const handler* find(std::string_view name) const;
    /// The kind of a registered name; nullopt when there is none.
    std::optional<op_kind> kind_of(std::string_view name) const;
    bool has_service(std::string_view service) const;
    std::vector<std::string> names() const;

private:
    struct entry {
        handler h;
        op_kind kind;
    };
    std::map<std::string, entry, std::less<>> ops_;
    std::map<std::string, int, std::less<>> services_;
};

/// Decides whether a call is served: by the permission check for a
/// service's operation, by the caller for a command of the application's
/// own, and a clear refusal for anything unknown.
struct routing {
    bool allowed;
    std::string message;  // for refused calls
};
routing route_call(const registry& ops, const permissions& acl, const call& c);

std::string not_found_message(std::string_view name);

/// The most a call's JSON arguments may take, as text. Far above anything the
/// page sends there (a request's address and headers, a key, a file name):
/// file contents and request bodies go as the raw body, beside the arguments.
/// Larger text would hold the main thread for a second or more while parsed.
inline constexpr std::size_t max_args_bytes = 4u << 20;

/// A call's arguments read from the page's JSON text, refused with a clear
/// message when the text is larger than `max_args_bytes`, nested too deep or
/// not JSON. Any thread.
result<json> read_call_args(std::string_view name, std::string_view text);

/// A call's raw body from its base64 text (standard alphabet, padded), refused
/// when the text is not base64. Any thread.
result<std::vector<std::uint8_t>> read_call_body(std::string_view name, std::string_view base64);

}  // namespace fw
