// The compiled-in application context: who the application is, its windows,
// its security policy, what its pages may call and reach, and its assets.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fw/acl.hpp"

namespace fw {

struct window_config {
    std::string label;
    std::string url;  // an application page, e.g. "index.html"
    std::string title;
    int width = 800, height = 600;
    int min_width = 0, min_height = 0;
    bool resizable = true;
    bool transparent = false;
    bool decorations = true;
    bool hidden_title = false;
    bool overlay_title_bar = false;
    bool create = true;  // created when the event loop is ready
};

struct package_info {
    std::string product_name;
    std::string name;
    std::string version;
    std::string identifier;  // reverse-DNS application id
    std::vector<std::string> authors;
    std::string description;
};

/// One embedded file: brotli-compressed bytes and the size they decompress to.
struct asset {
    std::string_view stored;
    std::size_t size = 0;
};

struct asset_table {
    std::map<std::string, asset, std::less<>> files;
    std::string script_hash;  // "'sha256-…'" of the page script, added to script-src
    std::map<std::string, std::vector<std::string>, std::less<>> page_hashes;
};

/// What the framework names in the application's pages and on the desktop.
/// They belong to the application, so its context carries them; the page
/// scripts the framework injects are given them when they start.
struct host_names {
    std::string scheme = "app";                          // the pages' URL scheme: {scheme}://app/...
    std::string bridge_global = "fwBridge";              // window.{bridge_global}: the command bridge
    std::string message_handler = "fw";                  // window.webkit.messageHandlers.{message_handler}
    std::string compositing_global = "__fwCompositing";  // whether the display composites
    std::string records_restored_global = "__fwRecordsRestored";  // true when local storage came back from its copy
    // What the start found of the records (JSON: what was put back, moved aside, lost).
    std::string records_report_global = "__fwRecordsReport";
    // True while a change to local storage is not yet kept on disk; an
    // event of the same name on window says each change of it.
    std::string records_unsaved_global = "__fwRecordsUnsaved";
    std::string storage_watch_global = "__fwStorageWatch";  // the host's count of the page's storage writes
    // How a refused start names the records ("Your records (…)").
    std::string records_kinds = "Your records";
    std::string secret_schema;                           // keyring schema; "{identifier}.Credential" when empty
    // Test builds: the environment's names for the test seams are this
    // prefix and FILE_ANSWERS, CONNECT_TO or CA_FILE.
    std::string test_env_prefix = "FW_TEST_";
};

/// "{scheme}://app": the origin of the application's own pages.
std::string app_origin(const host_names& names);

/// The leading "major.minor.micro" numbers of a version text ("1.7.3",
/// "2.0.0-beta.1"); a part that is missing or not a number reads as 0.
std::array<unsigned, 3> version_numbers(std::string_view version);

struct app_context {
    package_info package;
    host_names names;
    std::vector<window_config> windows;
    std::string csp;
    permissions acl;
    asset_table assets;
    std::vector<std::uint8_t> icon_rgba;  // square, 32 × 32 when present
    int icon_size = 0;
};

}  // namespace fw
