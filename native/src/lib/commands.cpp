// The command table the page calls through the bridge.
#include "merovale/app.hpp"
#include "webview_page/webview_page.hpp"

namespace merovale {

namespace {

// The application's own commands. Names match byte for byte.
constexpr fw::command_entry command_rows[] = {
    {"webview_fetch_page", &webview_page::fetch_page_command},
};

}  // namespace

std::span<const fw::command_entry> command_table() { return command_rows; }

}  // namespace merovale
