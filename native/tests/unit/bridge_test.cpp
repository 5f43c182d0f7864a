/*
 * Tests the call bridge: the registry of named handlers, route_call, which decides whether a call
 * is served, and the readers that turn a call's argument text and body text into values. Service
 * operations are named service.op and need the dot, while the application's own commands must have
 * none. Routing returns an allowed flag with a message, empty when served, and every refusal's
 * text is pinned.
 */
#include <gtest/gtest.h>

#include "fw/bridge.hpp"

namespace {

// Callers default to the main window on the app origin, the one caller these tests' grants admit.
fw::call make_call(std::string name, std::string label = "main", std::string origin = "merovale://app") {
    fw::call c;
    c.name = std::move(name);
    c.from = {std::move(label), std::move(origin)};
    return c;
}

// A second add under a taken name fails, and a service name with no dot is refused outright.
TEST(Registry, RefusesDuplicateNames) {
    fw::registry r;
    ASSERT_TRUE(r.add("http.fetch", [](fw::call, fw::reply) {}));
    auto again = r.add("http.fetch", [](fw::call, fw::reply) {});
    EXPECT_FALSE(again);
    EXPECT_FALSE(r.add("nodot", [](fw::call, fw::reply) {}));
}

// An app command is refused if its name has a dot, and kind_of matches names byte for byte, so a
// trailing space finds nothing.
TEST(Registry, AppCommandsHaveNoServicePart) {
    fw::registry r;
    EXPECT_TRUE(r.add("webview_fetch_page", [](fw::call, fw::reply) {}, fw::op_kind::app_command));
    EXPECT_FALSE(r.add("webview_fetch_page", [](fw::call, fw::reply) {}, fw::op_kind::app_command));
    EXPECT_FALSE(r.add("app.command", [](fw::call, fw::reply) {}, fw::op_kind::app_command));
    EXPECT_EQ(r.kind_of("webview_fetch_page"), fw::op_kind::app_command);
    EXPECT_FALSE(r.kind_of("webview_fetch_page ").has_value());
}

// A registered command outside the grants is not allowed, and a granted name with no handler is
// not found. An unknown name is mostly not found, but http.fetchx, sharing its service with a
// registered name, reads as not allowed. App commands need no grant, only the main window on the
// app origin; from an empty origin even an unknown name is refused as not allowed.
TEST(Routing, OnePermissionCheckForServicesAndTheApplicationsCommands) {
    fw::registry r;
    ASSERT_TRUE(r.add("http.fetch", [](fw::call, fw::reply) {}));
    ASSERT_TRUE(r.add("dialog.confirm", [](fw::call, fw::reply) {}));
    ASSERT_TRUE(r.add("webview_fetch_page", [](fw::call, fw::reply) {}, fw::op_kind::app_command));
    fw::permissions acl;
    acl.granted = {"http.fetch", "window.set_size"};
    acl.windows = {"main"};
    acl.app_origin = "merovale://app";

    struct row {
        const char* name;
        const char* label;
        const char* origin;
        const char* refusal;  // null: served
    } rows[] = {
        {"http.fetch", "main", "merovale://app", nullptr},
        {"webview_fetch_page", "main", "merovale://app", nullptr},
        {"dialog.confirm", "main", "merovale://app", "Command dialog.confirm not allowed by ACL"},
        {"http.fetch", "harvest3", "merovale://app", "Command http.fetch not allowed by ACL"},
        // Granted but not provided by this layer.
        {"window.set_size", "main", "merovale://app", "Command window.set_size not found"},
        {"nosuch.thing", "main", "merovale://app", "Command nosuch.thing not found"},
        {"nosuch", "main", "merovale://app", "Command nosuch not found"},
        // Names match byte for byte.
        {"webview_fetch_page ", "main", "merovale://app", "Command webview_fetch_page  not found"},
        {"Webview_fetch_page", "main", "merovale://app", "Command Webview_fetch_page not found"},
        {"webview_fetch", "main", "merovale://app", "Command webview_fetch not found"},
        {"http.fetchx", "main", "merovale://app", "Command http.fetchx not allowed by ACL"},
        // The application's own commands only for its own pages in its windows.
        {"webview_fetch_page", "harvest0", "merovale://app", "Command webview_fetch_page not allowed by ACL"},
        {"webview_fetch_page", "main", "https://dealer.example", "Command webview_fetch_page not allowed by ACL"},
        {"webview_fetch_page", "main", "", "Command webview_fetch_page not allowed by ACL"},
        {"nosuch", "main", "", "Command nosuch not allowed by ACL"},
    };
    for (const auto& row : rows) {
        auto got = fw::route_call(r, acl, make_call(row.name, row.label, row.origin));
        EXPECT_EQ(got.allowed, row.refusal == nullptr) << row.name << " " << row.label << " " << row.origin;
        EXPECT_EQ(got.message, row.refusal ? row.refusal : "") << row.name << " " << row.label << " " << row.origin;
    }
}

// at_limit pads its string by max_args_bytes less the 14 bytes of JSON around it, so it is exactly
// max_args_bytes long and read; big_string is those 14 bytes over, 4194318, and refused. Too-deep
// text gets the depth reason, unparsable text only the bare prefix.
TEST(CallEnvelope, ArgumentsAreRefusedWhenTooLargeTooDeepOrNotJson) {
    const std::string big_string = "{\"message\":\"" + std::string(fw::max_args_bytes, 'x') + "\"}";
    const std::string at_limit = "{\"message\":\"" + std::string(fw::max_args_bytes - 14, 'x') + "\"}";
    struct row {
        const char* what;
        std::string text;
        const char* refusal;  // null: read
    } rows[] = {
        {"an object", R"({"event":"x","payload":[1,2]})", nullptr},
        {"exactly at the limit", at_limit, nullptr},
        {"one string past the limit", big_string,
         "Bad arguments for command event.emit: 4194318 bytes, more than the 4 MiB a call's arguments may take"},
        {"nested too deep", "{\"a\":" + std::string(100, '[') + std::string(100, ']') + "}",
         "Bad arguments for command event.emit: nested deeper than 64 levels"},
        {"not JSON", "{\"a\":", "Bad arguments for command event.emit"},
    };
    // Guards the arithmetic above, so the exactly-at-limit row really sits at the limit.
    ASSERT_EQ(at_limit.size(), fw::max_args_bytes);
    for (const auto& r : rows) {
        auto got = fw::read_call_args("event.emit", r.text);
        EXPECT_EQ(got ? "" : got.err().message, r.refusal ? r.refusal : "") << r.what;
    }
}

// Only padded standard base64 is read; a missing or extra pad, padding mid-text, spaces, a
// newline, URL-safe characters or non-ASCII bytes all get one fixed refusal, and empty text reads
// as no bytes.
TEST(CallEnvelope, ABodyIsBase64OrRefused) {
    // Valid rows: RFC 4648, section 10 (the test vectors of the standard alphabet).
    struct row {
        const char* text;
        const char* bytes;  // null: refused
    } rows[] = {
        {"", ""},
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"Zm9v", "foo"},
        {"Zm9vYg==", "foob"},
        {"Zm9vYmE=", "fooba"},
        {"Zm9vYmFy", "foobar"},
        {"+/+/", "\xfb\xff\xbf"},
        {"Zg", nullptr},          // unpadded: not what the bridge sends
        {"Zg=", nullptr},
        {"Z===", nullptr},
        {"Zg==Zg==", nullptr},    // padding inside
        {"Zm9v!A==", nullptr},
        {"Zm 9v", nullptr},
        {"Zm9v\n", nullptr},
        {"-_-_", nullptr},        // the URL alphabet
        {"====", nullptr},
        {"\xc3\xa9" "AA", nullptr},
    };
    for (const auto& r : rows) {
        auto got = fw::read_call_body("fs.write_text_file", r.text);
        // Both outcomes become one string so each row needs a single comparison; the read prefix
        // keeps an empty body apart from an error.
        const std::string read = got ? "read " + std::string(got.value().begin(), got.value().end()) : got.err().message;
        EXPECT_EQ(read, r.bytes ? "read " + std::string(r.bytes) : "Bad body for command fs.write_text_file: not base64")
            << r.text;
    }
}

}  // namespace
