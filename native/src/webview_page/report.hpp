// The harvest command's portable parts: its arguments, the sentinel
// navigation that carries the report, and the report. No display needed.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "fw/bridge.hpp"
#include "fw/result.hpp"

namespace merovale::webview_page {

/// The report's host. Under ".invalid", so no real site can have it.
inline constexpr std::string_view HARVEST_HOST = "harvest.orvanta.invalid";

/// The page script, compiled in. It writes HARVEST_HOST into its report address.
extern const std::string_view HARVEST_SCRIPT;

/// A report as the script sent it, its keys in their order.
using report_json = nlohmann::ordered_json;

/// The report text that one call shares with its window's navigation filter.
/// The filter stores (replacing), the command takes (leaving it empty).
class PayloadSlot {
public:
    void store(std::string text) {
        std::lock_guard l(m_);
        text_ = std::move(text);
    }
    std::optional<std::string> take() {
        std::lock_guard l(m_);
        return std::exchange(text_, std::nullopt);
    }

private:
    std::mutex m_;
    std::optional<std::string> text_;
};

/// `FetchPageArgs`: the command's argument object, {"url": text}.
struct FetchPageArgs {
    std::string url;
};

/// Reads the arguments; the error names the key, the command and the reason.
fw::result<FetchPageArgs> read_fetch_page_args(const fw::json& args);

/// The filter's reading of a navigation target: nullopt when it is not the
/// sentinel host; else the first "d" value (nullopt inside when there is none).
std::optional<std::optional<std::string>> read_sentinel(std::string_view target);

/// The filter of a harvest window. Main thread. False refuses the navigation.
bool on_harvest_navigation(const std::shared_ptr<PayloadSlot>& slot, std::string_view target);

/// Parses a report. Lone UTF-16 surrogate escapes (a cut emoji) become U+FFFD
/// rather than failing a good page; nesting deeper than 64 is refused.
fw::result<report_json> read_report(std::string text);

}  // namespace merovale::webview_page
