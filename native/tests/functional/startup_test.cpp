#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "merovale/app.hpp"

namespace {

TEST(Startup, FailingContextExitsWith101AndOneLine) {
    EXPECT_EXIT(merovale::run_with([](fw::asset_table) -> fw::app_context { throw std::runtime_error("boom"); }),
                ::testing::ExitedWithCode(101), "the generated application context failed during its creation\n$");
}

TEST(Startup, ServicesComeInTheirFixedOrderBeforeTheHooks) {
    auto b = merovale::make_builder();
    EXPECT_EQ(b.assembly(), (std::vector<std::string>{"plugin:fs", "plugin:dialog", "plugin:http", "plugin:opener",
                                                       "menu-listener", "commands", "setup"}));
}

// The hook runs once the main window exists; its error stops the application.
TEST(Startup, FailingSetupHookStopsWithFailedToSetupApp) {
    auto run = [] {
        auto b = merovale::make_builder();
        b.setup([](fw::app& a) -> fw::result<void> {
            return fw::make_error(fw::errc::invalid_argument, std::string("no menu today (main window: ") +
                                              (a.find_window("main") ? "yes" : "no") + ")");
        });
        merovale::run_with(std::move(b), [](fw::asset_table assets) {
            auto ctx = merovale::build_app_context(std::move(assets));
            // An id of its own, so no other copy on the bus takes the start-up over.
            ctx.package.identifier += ".SetupTest" + std::to_string(getpid());
            return ctx;
        });
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(run(), "Failed to setup app: error encountered during setup hook: no menu today \\(main window: yes\\)");
}

// The application is gone before `run_with` hands back the status: what it
// owns (services, the worker and its queued jobs) ends while the process is
// still whole, not cut off by an exit from inside.
TEST(Startup, TheApplicationEndsBeforeTheStatusIsReturned) {
    struct released_on_end final : fw::plugin {
        std::string name() const override { return "released-on-end"; }
        fw::result<void> install(fw::app&, fw::registry&) override { return {}; }
        ~released_on_end() override { std::fputs("the application released its services\n", stderr); }
    };
    auto run = [] {
        auto b = merovale::make_builder();
        b.add_plugin(std::make_unique<released_on_end>());
        b.setup([](fw::app& a) -> fw::result<void> {
            a.quit();
            return {};
        });
        int status = merovale::run_with(std::move(b), [](fw::asset_table assets) {
            auto ctx = merovale::build_app_context(std::move(assets));
            ctx.package.identifier += ".EndTest" + std::to_string(getpid());
            return ctx;
        });
        std::fprintf(stderr, "run_with returned %d\n", status);
        std::exit(status);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "the application released its services\nrun_with returned 0\n$");
}

TEST(Startup, ContextCarriesTheManifest) {
    auto ctx = merovale::build_app_context(merovale::embedded_assets());
    EXPECT_EQ(ctx.package.product_name, "Orvanta UK");
    EXPECT_EQ(ctx.package.version, MEROVALE_VERSION);  // the version the build checked
    EXPECT_EQ(ctx.package.name, "merovale-app");
    ASSERT_EQ(ctx.windows.size(), 1u);
    EXPECT_EQ(ctx.windows[0].label, "main");
    EXPECT_EQ(ctx.windows[0].width, 440);
    EXPECT_EQ(ctx.windows[0].height, 700);
    EXPECT_EQ(ctx.csp.size(), 261u);
    EXPECT_EQ(ctx.acl.granted.count("http.fetch"), 1u);
    EXPECT_EQ(ctx.acl.granted.count("dialog.confirm"), 0u);
    EXPECT_TRUE(ctx.assets.files.count("/index.html"));
    EXPECT_EQ(ctx.assets.script_hash.rfind("'sha256-", 0), 0u);
}

}  // namespace
