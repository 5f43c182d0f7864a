// The page-harvest command: reads a dealer's product page in a hidden web view
// of its own and returns what its page script reported.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "fw/app.hpp"
#include "fw/bridge.hpp"
#include "fw/result.hpp"

namespace merovale::webview_page {

/// The report's host. Under ".invalid", so no real site can have it.
inline constexpr std::string_view HARVEST_HOST = "harvest.orvanta.invalid";

/// The page script, compiled in. It writes HARVEST_HOST into its report address.
extern const std::string_view HARVEST_SCRIPT;

/// Numbers the harvest windows of the process from 0; never reset.
extern std::atomic<std::uint64_t> WINDOW_SEQ;

inline constexpr int deadline_seconds = 45;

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

using fetch_done = std::function<void(fw::result<report_json>)>;

/// The command. Main thread: opens the harvest window and returns at once;
/// `done` is called once, on the main thread, with the report as the script
/// sent it, or one English message (bad URL, no window, bad report, no report
/// after 45 s, or the application quitting).
void start_fetch_page(fw::app& app, const std::string& url, fetch_done done);

/// The same from a worker thread, waiting for the outcome (tests, bench).
fw::result<report_json> webview_fetch_page(fw::app& app, const std::string& url);

/// Registered as the application's command "webview_fetch_page".
void fetch_page_command(fw::app& app, fw::call c, fw::reply r);

/// Answers every running call with the quitting message and closes its
/// window. Main thread; runs when the application quits.
void cancel_running_harvests();

/// How many calls are running. Main thread.
std::size_t running_harvests();

}  // namespace merovale::webview_page
