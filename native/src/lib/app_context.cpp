// The application context, read from the compiled-in manifest: the package,
// the names the page and the tests know the host by, the windows, the
// security policy, the permission sets and the window icon.
#include <nlohmann/json.hpp>

#include <span>

#include "merovale/app.hpp"

namespace merovale {
namespace manifest {
extern const std::string_view app_json;
extern const std::string_view permissions_json;
extern const std::span<const unsigned char> window_icon_rgba;  // 32 x 32, from icons/make-icons.py
}  // namespace manifest

constexpr int window_icon_size = 32;

using nlohmann::json;

fw::app_context build_app_context(fw::asset_table assets) {
    // The manifest is compiled in; a parse failure here is a build fault and
    // throws, which ends start-up on the context thread.
    const json app = json::parse(manifest::app_json);
    const json perms = json::parse(manifest::permissions_json);

    fw::app_context ctx;
    ctx.package.product_name = app.at("productName");
    ctx.package.version = app.at("version");
    ctx.package.identifier = app.at("identifier");
    ctx.package.name = app.at("package").at("name");
    ctx.package.authors = app.at("package").at("authors").get<std::vector<std::string>>();
    ctx.package.description = app.at("package").at("description");

    // The names the page and the tests know the host by.
    ctx.names.scheme = "merovale";
    ctx.names.bridge_global = "merovaleBridge";
    ctx.names.message_handler = "merovale";
    ctx.names.compositing_global = "__merovaleCompositing";
    ctx.names.records_restored_global = "__merovaleRecordsRestored";
    ctx.names.records_report_global = "__merovaleRecordsReport";
    ctx.names.records_unsaved_global = "__merovaleRecordsUnsaved";
    ctx.names.storage_watch_global = "__merovaleStorageWatch";
    ctx.names.records_kinds = "Your records (holdings, PIN, dealers and settings)";
    ctx.names.secret_schema = ctx.package.identifier + ".Credential";
    ctx.names.test_env_prefix = "MEROVALE_TEST_";

    for (const auto& w : app.at("app").at("windows")) {
        fw::window_config c;
        c.label = w.at("label");
        c.url = w.value("url", "index.html");
        c.title = w.value("title", "");
        c.width = w.value("width", 800);
        c.height = w.value("height", 600);
        c.min_width = w.value("minWidth", 0);
        c.min_height = w.value("minHeight", 0);
        c.resizable = w.value("resizable", true);
        c.transparent = w.value("transparent", false);
        c.decorations = w.value("decorations", true);
        c.hidden_title = w.value("hiddenTitle", false);
        c.overlay_title_bar = w.value("titleBarStyle", "Visible") == "Overlay";
        c.create = w.value("create", true);
        ctx.windows.push_back(std::move(c));
    }
    ctx.csp = app.at("app").at("security").at("csp");

    ctx.acl.windows = perms.at("windows").get<std::vector<std::string>>();
    ctx.acl.app_origin = fw::app_origin(ctx.names);
    for (const auto& [service, ops] : perms.at("grants").items())
        for (const auto& op : ops) ctx.acl.granted.insert(op.get<std::string>());
    for (const auto& s : perms.at("scopes").at("http")) ctx.acl.http_allow.push_back(s.at("url"));
    for (const auto& s : perms.at("scopes").at("opener")) ctx.acl.opener_allow.push_back(s.at("url"));

    ctx.icon_rgba.assign(manifest::window_icon_rgba.begin(), manifest::window_icon_rgba.end());
    ctx.icon_size = window_icon_size;
    ctx.assets = std::move(assets);
    return ctx;
}

}  // namespace merovale
