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
#include "webview_page/report.hpp"

namespace merovale::webview_page {

/// Numbers the harvest windows of the process from 0; never reset.
extern std::atomic<std::uint64_t> WINDOW_SEQ;

inline constexpr int deadline_seconds = 45;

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
