// The application on top of the framework: start-up, the command table and
// the application menu.
#pragma once

#include <functional>

#include "fw/app.hpp"
#include "fw/context.hpp"

namespace merovale {

/// Starts the application and runs its event loop until it quits. Returns
/// the exit status once the application is gone (its queued jobs done).
int run();

/// `run` with the context builder given, so tests can make start-up fail.
int run_with(std::function<fw::app_context(fw::asset_table)> build_context);
/// The same with the application builder given (from `make_builder`).
int run_with(fw::builder b, std::function<fw::app_context(fw::asset_table)> build_context);

/// The builder as `run` assembles it: the four services in their fixed order,
/// then the menu-event listener, the command table and the set-up hook.
fw::builder make_builder();

/// Fills the application context from the compiled-in manifest and assets.
fw::app_context build_app_context(fw::asset_table assets);

/// The compiled-in page.
fw::asset_table embedded_assets();

/// Set-up hook: installs the application menu.
fw::result<void> setup_app(fw::app& app);

/// The application's own commands, registered beside the services.
std::span<const fw::command_entry> command_table();

fw::result<void> build_app_menu(fw::app& app);
void handle_menu_event(fw::app& app, const std::string& item_id);

}  // namespace merovale
