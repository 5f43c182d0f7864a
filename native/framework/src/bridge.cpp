/*
 * Checks what the page sends before any command runs: event names, the size, depth and syntax of a
 * call's JSON arguments, and base64 bodies. The registry maps operation names to handlers and
 * kinds, and counts services by the part of each name before its dot. route_call uses the registry
 * together with the permissions to decide whether a call goes ahead or why it is refused.
 */
#include "fw/bridge.hpp"

#include <glib.h>

#include <algorithm>

#include "fw/app.hpp"
#include "fw/args.hpp"
#include "fw/ascii.hpp"

namespace fw {

bool valid_event_name(const std::string& name) {
    // Allowed characters are ASCII letters and digits plus - / : and _, and an empty name is
    // refused.
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (!(ascii_is_alnum(c) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
    return true;
}

std::string not_found_message(std::string_view name) {
    return "Command " + std::string(name) + " not found";
}

result<json> read_call_args(std::string_view name, std::string_view text) {
    const std::string head = "Bad arguments for command " + std::string(name);
    // max_args_bytes >> 20 turns the byte limit into MiB for the message.
    if (text.size() > max_args_bytes)
        return make_error(errc::invalid_argument, head + ": " + std::to_string(text.size()) + " bytes, more than the " +
                                                      std::to_string(max_args_bytes >> 20) + " MiB a call's arguments may take");
    // Deep nesting would exhaust the main thread's stack wherever the value
    // is copied or written out again.
    if (json_too_deep(text))
        return make_error(errc::invalid_argument, head + ": nested deeper than " + std::to_string(max_json_depth) + " levels");
    // Parses without throwing; a failure yields a discarded value, which is reported with only the
    // command's name.
    json args = json::parse(text, nullptr, false);
    if (args.is_discarded()) return make_error(errc::invalid_argument, head);
    return args;
}

result<std::vector<std::uint8_t>> read_call_body(std::string_view name, std::string_view base64) {
    // GLib's decoder skips what is not of the alphabet and takes any length,
    // so the text is checked first.
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // padding is everything from the first non-alphabet character on. Valid text is a multiple of
    // four long and ends in at most two '=' with nothing else after them, so "QUJD" and "QQ=="
    // pass while "QQ=A" fails.
    const std::string_view padding = base64.substr(std::min(base64.find_first_not_of(alphabet), base64.size()));
    const bool valid = base64.size() % 4 == 0 && padding.size() <= 2 &&
                       padding.find_first_not_of('=') == std::string_view::npos;
    if (!valid) return make_error(errc::invalid_argument, "Bad body for command " + std::string(name) + ": not base64");
    if (base64.empty()) return std::vector<std::uint8_t>{};
    std::string text(base64);
    gsize len = 0;
    // Decodes within the copy's own buffer, and len receives the decoded byte count.
    auto* bytes = g_base64_decode_inplace(text.data(), &len);
    return std::vector<std::uint8_t>(bytes, bytes + len);
}

result<void> registry::add(std::string name, handler h, op_kind kind) {
    // Names are unique across both kinds of operation.
    if (ops_.count(name)) return make_error(errc::already_exists, "operation " + name + " is already registered");
    auto dot = name.find('.');
    // Application commands must be plain names with no dot. Every other kind needs a non-empty
    // service and operation on either side of the first dot, as in "fs.read", and counts toward
    // its service.
    if (kind == op_kind::app_command) {
        if (name.empty() || dot != std::string::npos)
            return make_error(errc::invalid_argument, "application commands have no service part: " + name);
    } else if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) {
        return make_error(errc::invalid_argument, "operation names are service.operation: " + name);
    } else {
        services_[name.substr(0, dot)]++;
    }
    ops_.emplace(std::move(name), entry{std::move(h), kind});
    return {};
}

const handler* registry::find(std::string_view name) const {
    auto it = ops_.find(name);
    return it == ops_.end() ? nullptr : &it->second.h;
}

std::optional<op_kind> registry::kind_of(std::string_view name) const {
    auto it = ops_.find(name);
    if (it == ops_.end()) return std::nullopt;
    return it->second.kind;
}

bool registry::has_service(std::string_view service) const { return services_.count(service) > 0; }

std::vector<std::string> registry::names() const {
    std::vector<std::string> out;
    for (const auto& [name, e] : ops_) out.push_back(name);
    return out;
}

routing route_call(const registry& ops, const permissions& acl, const call& c) {
    auto refused = [&] { return routing{false, "Command " + c.name + " not allowed by ACL"}; };
    if (auto kind = ops.kind_of(c.name)) {
        // A known application command needs only an allowed caller, while a service operation goes
        // through the per-command check.
        if (*kind == op_kind::app_command) return acl.caller_allowed(c.from) ? routing{true, {}} : refused();
        if (auto no = acl.check_call(c.name, c.from)) return {false, *no};
        return {true, {}};
    }
    // Unknown: a service's name (or a granted one) is refused by the
    // permission check first; anything else only once the caller is known.
    auto dot = c.name.find('.');
    // An unknown name counts as a service's if its prefix is a registered service or the exact
    // name is granted.
    bool service_name = dot != std::string::npos && dot > 0 &&
                        (ops.has_service(std::string_view(c.name).substr(0, dot)) || acl.granted.count(c.name));
    if (service_name) {
        if (auto no = acl.check_call(c.name, c.from)) return {false, *no};
    } else if (!acl.caller_allowed(c.from)) {
        return refused();
    }
    return {false, not_found_message(c.name)};
}

}  // namespace fw
