// The application: a builder that takes plug-in services, a menu-event
// listener, a command table and a set-up hook, then runs GTK's main loop.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "fw/bridge.hpp"
#include "fw/context.hpp"
#include "fw/menu.hpp"
#include "fw/result.hpp"

namespace fw {

class app;

/// A plug-in service: registers its operations and may add a page script that
/// runs at document start in the application's own pages.
class plugin {
public:
    virtual ~plugin() = default;
    virtual std::string name() const = 0;
    virtual result<void> install(app& a, registry& ops) = 0;
    virtual std::string page_script() const { return {}; }
};

/// One command of the application's own: its name (compared byte for byte)
/// and the function that answers it, on the main thread.
struct command_entry {
    const char* name;
    void (*run)(app& a, call c, reply r);
};
using menu_listener = std::function<void(app&, const std::string& item_id)>;
using setup_hook = std::function<result<void>(app&)>;

/// A window of the application with its web view. Main-thread only.
class window {
public:
    virtual ~window() = default;
    virtual const std::string& label() const = 0;
    /// Runs a script in the window's page, in the page's own world.
    virtual void eval(const std::string& script) = 0;
    /// Calls the page function registered under `id` with a JSON payload.
    virtual void callback(long long id, const json& payload) = 0;
    /// Gives the page the keyboard focus, once the menu or button that asked
    /// for it has closed. Main thread.
    virtual void focus_page() = 0;
};

enum class window_event { created, page_loaded, closed };
using window_listener = std::function<void(window&, window_event)>;

/// Paths the page may write to: those the user chose in a save dialog during
/// this run. Thread-safe.
class path_scope {
public:
    void allow(const std::string& path) {
        std::lock_guard l(m_);
        paths_.insert(path);
    }
    bool allows(const std::string& path) const {
        std::lock_guard l(m_);
        return paths_.count(path) > 0;
    }

private:
    mutable std::mutex m_;
    std::set<std::string> paths_;
};

class app {
public:
    virtual ~app() = default;
    virtual const app_context& context() const = 0;
    virtual window* find_window(const std::string& label) const = 0;
    virtual std::vector<window*> windows() const = 0;
    /// Sends an event with a JSON payload to every listening page. Main thread.
    virtual result<void> emit(const std::string& event, const json& payload) = 0;
    /// The directory for the application's caches (created on demand, 0700).
    virtual std::string cache_dir() const = 0;
    virtual std::string data_dir() const = 0;
    /// Runs the main loop; returns the process exit status.
    virtual int run() = 0;
    /// Ends the main loop as the menu's Quit does (local storage is settled
    /// first). Main thread.
    virtual void quit() = 0;
    /// Called once on the main thread when the main loop has stopped (a
    /// quit), before the windows close: work still running is ended here.
    virtual void on_quit(std::function<void()> l) = 0;

    /// Where emit() delivers events; the events service installs it.
    using event_sink = std::function<result<void>(const std::string& event, const json& payload)>;
    virtual void set_event_sink(event_sink sink) = 0;
    /// Passes a click on an application-menu item to the menu listeners.
    virtual void menu_event(const std::string& item_id) = 0;

    /// Services hear of windows being created, loading a new page and closing.
    /// Main thread.
    virtual void on_window_event(window_listener l) = 0;
    /// Runs `job` on the application's one worker thread, after the jobs
    /// posted before it: for services whose library calls block (keyring,
    /// disk). The job settles `answer` itself; if it throws, `answer` is
    /// refused with what it threw. Any thread.
    virtual void run_in_background(reply answer, std::function<void()> job) = 0;
    /// The files a page may write (filled by the save dialog).
    virtual path_scope& writable_paths() = 0;
    /// Builds and installs the application-wide menu: the menubar and the menu
    /// button of each window's title strip. Replaces the previous one only
    /// once the new one is built; fails on an empty title or an item id that
    /// is not valid text.
    virtual result<void> set_app_menu(const std::vector<submenu>& menus) = 0;
    /// What the predefined About item shows.
    virtual void set_about(about_info info) = 0;
};

class builder {
public:
    builder();
    ~builder();
    builder(builder&&) noexcept;

    builder& add_plugin(std::unique_ptr<plugin> p);
    builder& on_menu_event(menu_listener l);
    /// The application's own commands, registered beside the services'
    /// operations: one permission check and one error path serve both.
    builder& commands(std::span<const command_entry> table);
    builder& setup(setup_hook h);
    /// Whether the framework installs its own menu when the application has
    /// none yet (on by default); the set-up hook may replace it.
    builder& default_menu(bool on);

    /// What was given so far, in order: "plugin:{name}", "menu-listener",
    /// "commands", "setup". For tests of how an application assembles itself.
    std::vector<std::string> assembly() const;

    /// Builds the application from the context. Fails when a plug-in cannot
    /// install itself (for instance a duplicate operation name).
    result<std::unique_ptr<app>> build(app_context ctx) &&;

    struct parts;

private:
    std::unique_ptr<parts> p_;
};

/// Test builds: let WebDriver automation drive the main window's view.
void set_automation(app& a, bool on);

/// Checks an event name: letters, digits, '-', '/', ':' and '_' only, not empty.
bool valid_event_name(const std::string& name);

}  // namespace fw
