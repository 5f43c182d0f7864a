// The command bridge as services see it: one call shape, one reply shape, and
// the registry of operations. A reply may be settled from any thread; it is
// delivered to the page on the main loop.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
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

private:
    std::shared_ptr<state> s_;
};

using handler = std::function<void(call, reply)>;

/// Operations by name. Adding a name twice is an error, not an overwrite.
class registry {
public:
    result<void> add(std::string name, handler h);
    const handler* find(std::string_view name) const;
    bool has_service(std::string_view service) const;

private:
    std::map<std::string, handler, std::less<>> ops_;
    std::map<std::string, int, std::less<>> services_;
};

/// Decides where a call goes and answers what cannot be served:
/// a "service.operation" of a registered service passes the permission check
/// first; anything else goes to the application's command table.
enum class route { service, command_table, refused };
struct routing {
    route where;
    std::string message;  // for refused calls
};
routing route_call(const registry& ops, const permissions& acl, const call& c);

std::string not_found_message(std::string_view name);

}  // namespace fw
