#include <gtest/gtest.h>

#include "fw/bridge.hpp"

namespace {

fw::call make_call(std::string name, std::string label = "main", std::string origin = "merovale://app") {
    fw::call c;
    c.name = std::move(name);
    c.from = {std::move(label), std::move(origin)};
    return c;
}

TEST(Registry, RefusesDuplicateNames) {
    fw::registry r;
    ASSERT_TRUE(r.add("http.fetch", [](fw::call, fw::reply) {}));
    auto again = r.add("http.fetch", [](fw::call, fw::reply) {});
    EXPECT_FALSE(again);
    EXPECT_FALSE(r.add("nodot", [](fw::call, fw::reply) {}));
}

TEST(Routing, ServiceCallsPassThePermissionCheck) {
    fw::registry r;
    ASSERT_TRUE(r.add("http.fetch", [](fw::call, fw::reply) {}));
    ASSERT_TRUE(r.add("dialog.confirm", [](fw::call, fw::reply) {}));
    fw::permissions acl;
    acl.granted = {"http.fetch", "window.set_size"};
    acl.windows = {"main"};
    acl.app_origin = "merovale://app";

    EXPECT_EQ(fw::route_call(r, acl, make_call("http.fetch")).where, fw::route::service);

    auto refused = fw::route_call(r, acl, make_call("dialog.confirm"));
    EXPECT_EQ(refused.where, fw::route::refused);
    EXPECT_EQ(refused.message, "Command dialog.confirm not allowed by ACL");

    auto harvest = fw::route_call(r, acl, make_call("http.fetch", "harvest3"));
    EXPECT_EQ(harvest.message, "Command http.fetch not allowed by ACL");

    // Granted but not provided by this layer.
    auto missing = fw::route_call(r, acl, make_call("window.set_size"));
    EXPECT_EQ(missing.where, fw::route::refused);
    EXPECT_EQ(missing.message, "Command window.set_size not found");

    // Anything that is not a service's goes to the application's command table.
    EXPECT_EQ(fw::route_call(r, acl, make_call("webview_fetch_page")).where, fw::route::command_table);
    EXPECT_EQ(fw::route_call(r, acl, make_call("nosuch.thing")).where, fw::route::command_table);

    // ... but only from the main window's own pages.
    for (auto [label, origin] : {std::pair{"harvest0", "merovale://app"}, std::pair{"main", "https://dealer.example"},
                                 std::pair{"main", ""}}) {
        auto other = fw::route_call(r, acl, make_call("webview_fetch_page", label, origin));
        EXPECT_EQ(other.where, fw::route::refused) << label << " " << origin;
        EXPECT_EQ(other.message, "Command webview_fetch_page not allowed by ACL");
    }
}

}  // namespace
