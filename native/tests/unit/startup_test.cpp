/*
 * Checks start-up from both ends: a context builder that throws makes run_with end the process
 * with exit code 101 and one fixed line, and the context built from the embedded assets carries
 * the package details, a single main window, the CSP, the granted permissions and the asset files
 * with a script hash.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "merovale/app.hpp"

namespace {

// EXPECT_EXIT runs the call in a child process and matches its stderr; the "\n$" at the end
// requires the message to be the last thing written.
TEST(Startup, FailingContextExitsWith101AndOneLine) {
    EXPECT_EXIT(merovale::run_with([](fw::asset_table) -> fw::app_context { throw std::runtime_error("boom"); }),
                ::testing::ExitedWithCode(101), "the generated application context failed during its creation\n$");
}

TEST(Startup, ContextCarriesTheManifest) {
    auto ctx = merovale::build_app_context(merovale::embedded_assets());
    EXPECT_EQ(ctx.package.product_name, "Orvanta UK");
    EXPECT_EQ(ctx.package.version, "1.7.3");
    EXPECT_EQ(ctx.package.name, "merovale-app");
    ASSERT_EQ(ctx.windows.size(), 1u);
    EXPECT_EQ(ctx.windows[0].label, "main");
    EXPECT_EQ(ctx.windows[0].width, 440);
    EXPECT_EQ(ctx.windows[0].height, 700);
    EXPECT_EQ(ctx.csp.size(), 261u);
    EXPECT_EQ(ctx.acl.granted.count("http.fetch"), 1u);
    EXPECT_EQ(ctx.acl.granted.count("dialog.confirm"), 0u);
    EXPECT_TRUE(ctx.assets.files.count("/index.html"));
    // rfind with position 0 can only match at the start, so a result of 0 means the hash begins
    // with the 'sha256- prefix.
    EXPECT_EQ(ctx.assets.script_hash.rfind("'sha256-", 0), 0u);
}

}  // namespace
