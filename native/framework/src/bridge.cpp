#include "fw/bridge.hpp"

namespace fw {

std::string not_found_message(std::string_view name) {
    return "Command " + std::string(name) + " not found";
}

result<void> registry::add(std::string name, handler h) {
    if (ops_.count(name)) return make_error("duplicate", "operation " + name + " is already registered");
    auto dot = name.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size())
        return make_error("name", "operation names are service.operation: " + name);
    services_[name.substr(0, dot)]++;
    ops_.emplace(std::move(name), std::move(h));
    return {};
}

const handler* registry::find(std::string_view name) const {
    auto it = ops_.find(name);
    return it == ops_.end() ? nullptr : &it->second;
}

bool registry::has_service(std::string_view service) const { return services_.count(service) > 0; }

routing route_call(const registry& ops, const permissions& acl, const call& c) {
    auto dot = c.name.find('.');
    bool service_name = dot != std::string::npos && dot > 0 &&
                        (ops.has_service(std::string_view(c.name).substr(0, dot)) || acl.granted.count(c.name));
    if (!service_name) {
        // The application's own commands are for its own pages in its own
        // windows only, like every service operation.
        if (!acl.caller_allowed(c.from)) return {route::refused, "Command " + c.name + " not allowed by ACL"};
        return {route::command_table, {}};
    }
    if (auto refused = acl.check_call(c.name, c.from)) return {route::refused, *refused};
    if (!ops.find(c.name)) return {route::refused, not_found_message(c.name)};
    return {route::service, {}};
}

}  // namespace fw
