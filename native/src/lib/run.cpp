// The application's start: the context built from the manifest on a thread of
// its own, the builder with the plug-in services, the menu and the command
// table, then the main loop until quit.
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>

#include "fw/errors.hpp"
#include "fw/quit_signals.hpp"
#include "fw/services.hpp"
#include "merovale/app.hpp"

namespace merovale {
namespace {

constexpr std::size_t context_stack_size = 8 * 1024 * 1024;

struct context_job {
    std::function<fw::app_context(fw::asset_table)> build;
    fw::asset_table assets;
    std::optional<fw::app_context> result;
};

#ifdef MEROVALE_TEST_BUILD
// The start's test holds the context thread until the file named here
// exists, so that it can act while the thread runs (for up to 60 s).
void hold_for_test() {
    const char* until = std::getenv("MEROVALE_TEST_CONTEXT_HOLD");
    if (!until || !*until) return;
    for (int i = 0; i < 6000 && access(until, F_OK) != 0; ++i) usleep(10 * 1000);
}
#endif

void* context_thread(void* p) {
    auto* job = static_cast<context_job*>(p);
    pthread_setname_np(pthread_self(), "app-context");
#ifdef MEROVALE_TEST_BUILD
    hold_for_test();
#endif
    try {
        job->result = job->build(std::move(job->assets));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "context creation failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "context creation failed\n");
    }
    return nullptr;
}

// Builds the application context on a thread with an 8 MiB stack and waits for it.
fw::app_context create_context(std::function<fw::app_context(fw::asset_table)> build) {
    context_job job{std::move(build), embedded_assets(), std::nullopt};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, context_stack_size);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, &context_thread, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) fw::fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
    pthread_join(thread, nullptr);
    if (!job.result) fw::fatal("the generated application context failed during its creation");
    return std::move(*job.result);
}

#ifdef MEROVALE_TEST_BUILD
// The end-to-end harness asks WebKitWebDriver to start the program with
// "--automation" (the driver adds nothing itself). The shipped build has no
// command line at all; only the test build looks.
bool started_by_webdriver() {
    FILE* f = std::fopen("/proc/self/cmdline", "rb");
    if (!f) return false;
    std::string all;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) all.append(buf, n);
    std::fclose(f);
    for (size_t i = 0; i < all.size();) {
        std::string arg(all.c_str() + i);
        if (arg == "--automation") return true;
        i += arg.size() + 1;
    }
    return false;
}
#endif

}  // namespace

fw::result<void> setup_app(fw::app& app) { return build_app_menu(app); }

fw::builder make_builder() {
    fw::builder b;
    b.add_plugin(fw::services::file_system())
        .add_plugin(fw::services::dialogs())
        .add_plugin(fw::services::http_client())
        .add_plugin(fw::services::opener())
        .on_menu_event(&handle_menu_event)
        .commands(command_table())
        .setup(&setup_app);
    return b;
}

int run_with(fw::builder b, std::function<fw::app_context(fw::asset_table)> build_context) {
    fw::app_context ctx = create_context(std::move(build_context));
    if (fw::quit_requested()) return 0;
    auto app = std::move(b).build(std::move(ctx));
    if (!app) fw::fatal("error while running the application: " + app.err().message);
#ifdef MEROVALE_TEST_BUILD
    if (started_by_webdriver()) fw::set_automation(**app, true);
#endif
    // The application ends here, before the status is handed back: its
    // services and its worker finish while the process is still whole.
    return (*app)->run();
}

int run_with(std::function<fw::app_context(fw::asset_table)> build_context) {
    return run_with(make_builder(), std::move(build_context));
}

int run() {
    // First: the quit signals, blocked since the loader ran, are read from here on.
    fw::quit_signal_watch quit_signals;
    return run_with(&build_app_context);
}

}  // namespace merovale
