#include "fw/bridge.hpp"

#include "fw/app.hpp"
#include "fw/ascii.hpp"

namespace fw {

bool valid_event_name(const std::string& name) {
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (!(ascii_is_alnum(c) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
    return true;
}

std::string not_found_message(std::string_view name) {
    return "Command " + std::string(name) + " not found";
}

result<void> registry::add(std::string name, handler h, op_kind kind) {
    if (ops_.count(name)) return make_error(errc::already_exists, "operation " + name + " is already registered");
    auto dot = name.find('.');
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
        if (*kind == op_kind::app_command) return acl.caller_allowed(c.from) ? routing{true, {}} : refused();
        if (auto no = acl.check_call(c.name, c.from)) return {false, *no};
        return {true, {}};
    }
    // Unknown: a service's name (or a granted one) is refused by the
    // permission check first; anything else only once the caller is known.
    auto dot = c.name.find('.');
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
