/*
 * Tests serving of embedded web assets: a table maps paths to brotli-compressed bytes with their
 * raw size, and serve_asset decompresses the match and types it by extension. A path with no
 * entry, the root and the empty path all fall back to /index.html, the page shell.
 */
#include <gtest/gtest.h>

#include "fw/assets.hpp"
#include "support/brotli.hpp"

namespace {

// The shell's stored size is shell_raw.size(), and the script's 14 is the length of
// console.log(1); both are compressed by test::brotli.
struct fixture_table {
    std::string shell_raw = "<!doctype html><div id=\"root\"></div>";
    std::string shell = test::brotli(shell_raw);
    std::string script = test::brotli("console.log(1)");
    fw::asset_table table;
    fixture_table() {
        table.files.emplace("/index.html", fw::asset{shell, shell_raw.size()});
        table.files.emplace("/assets/index-abc.js", fw::asset{script, 14});
    }
};

TEST(Assets, FoundPathIsDecompressedWithItsType) {
    fixture_table f;
    auto a = fw::serve_asset(f.table, "/assets/index-abc.js");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->bytes, "console.log(1)");
    EXPECT_EQ(a->mime, "text/javascript");
    EXPECT_FALSE(a->is_html);
}

TEST(Assets, MissingPathAndRootGiveTheShell) {
    fixture_table f;
    for (const char* path : {"/no/such/file.js", "/", "", "/settings"}) {
        auto a = fw::serve_asset(f.table, path);
        ASSERT_TRUE(a) << path;
        EXPECT_EQ(a->path, "/index.html") << path;
        EXPECT_TRUE(a->is_html);
        EXPECT_NE(a->bytes.find("id=\"root\""), std::string::npos);
    }
}

// Bytes that do not decompress give an empty result, not the shell or partial text, even though
// the path is in the table.
TEST(Assets, DamagedBytesAreAnError) {
    fw::asset_table t;
    std::string junk = "not brotli";
    t.files.emplace("/index.html", fw::asset{junk, 100});
    EXPECT_FALSE(fw::serve_asset(t, "/index.html"));
}

TEST(Assets, TypesByExtension) {
    EXPECT_EQ(fw::mime_for_path("/a.css"), "text/css");
    EXPECT_EQ(fw::mime_for_path("/favicon.png"), "image/png");
    EXPECT_EQ(fw::mime_for_path("/index.html"), "text/html");
    // Only the last path segment counts: the dot in dir.v2 gives noext no type.
    EXPECT_EQ(fw::mime_for_path("/dir.v2/noext"), "application/octet-stream");
}

// The hash is appended inside the script-src directive; the directives before and after keep their
// place.
TEST(Assets, PolicyGetsTheScriptHashInScriptSrc) {
    auto p = fw::policy_with_hash("default-src 'self'; script-src 'self'; object-src 'none'", "'sha256-abc='");
    EXPECT_EQ(p, "default-src 'self'; script-src 'self' 'sha256-abc='; object-src 'none'");
}

}  // namespace
