/*
 * Checks how a page harvest comes back. The injected script navigates to the sentinel host with
 * its report in the "d" query value. on_harvest_navigation refuses that navigation and stores the
 * decoded value in a PayloadSlot. read_report then parses it as JSON. Argument checking for the
 * webview_fetch_page command is covered here too.
 */
#include <gtest/gtest.h>

#include "webview_page/report.hpp"

namespace wp = merovale::webview_page;

namespace {

TEST(FetchPageArgs, NamesTheKeyTheCommandAndTheReason) {
    auto ok = wp::read_fetch_page_args({{"url", "https://x.example/"}});
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->url, "https://x.example/");
    const std::string missing =
        "invalid args `url` for command `webview_fetch_page`: command webview_fetch_page missing required key url";
    // An empty object, null, an array and a key of the wrong case each give the same missing-key
    // message, so only an object with a lowercase "url" key counts.
    for (const auto& args : {fw::json::object(), fw::json(nullptr), fw::json::array({"https://x.example/"}),
                             fw::json{{"URL", "https://x.example/"}}}) {
        auto r = wp::read_fetch_page_args(args);
        ASSERT_FALSE(r) << args.dump();
        EXPECT_EQ(r.err().message, missing);
        EXPECT_EQ(r.err().code, fw::errc::invalid_argument);
    }
    // A key that is present but not a string gets a type message instead, still under
    // invalid_argument.
    auto number = wp::read_fetch_page_args({{"url", 5}});
    ASSERT_FALSE(number);
    EXPECT_EQ(number.err().message,
              "invalid args `url` for command `webview_fetch_page`: invalid type: number, expected a string");
}

// The outer optional is empty for any other host, a subdomain of it, an empty or invalid host, or
// a URL with no host. The inner optional is empty when there is no "d". Otherwise the first "d" is
// returned decoded, and bytes that are not valid UTF-8 become the replacement character. Plain
// http is accepted as well.
TEST(Sentinel, OnlyTheSentinelHostAndItsFirstDCount) {
    const std::string base = "https://" + std::string(wp::HARVEST_HOST) + "/";
    EXPECT_FALSE(wp::read_sentinel("https://shop.example.com/?d=1"));
    EXPECT_FALSE(wp::read_sentinel("https:///?d=1"));
    EXPECT_FALSE(wp::read_sentinel("https://%20/?d=1"));
    EXPECT_FALSE(wp::read_sentinel("https://x." + std::string(wp::HARVEST_HOST) + "/?d=1"));
    EXPECT_FALSE(wp::read_sentinel("about:blank"));

    auto none = wp::read_sentinel(base + "?x=1");
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);

    auto first = wp::read_sentinel(base + "?x=1&d=%7B%22a%22%3A1%7D&d=%7B%22a%22%3A2%7D");
    ASSERT_TRUE(first && *first);
    EXPECT_EQ(**first, "{\"a\":1}");

    auto decoded = wp::read_sentinel(base + "?d=a+b%20%C2%A3%zz");
    ASSERT_TRUE(decoded && *decoded);
    EXPECT_EQ(**decoded, "a b \xC2\xA3%zz");
    auto empty = wp::read_sentinel("http://" + std::string(wp::HARVEST_HOST) + "/?d=");
    EXPECT_EQ(**empty, "");
    auto bad_utf8 = wp::read_sentinel(base + "?d=%FF");
    EXPECT_EQ(**bad_utf8, "\xEF\xBF\xBD");
}

TEST(Sentinel, FilterStoresTheReportAndRefusesTheNavigation) {
    auto slot = std::make_shared<wp::PayloadSlot>();
    const std::string base = "https://" + std::string(wp::HARVEST_HOST) + "/";
    // Returns true to let an ordinary navigation go on. A navigation to the sentinel host is
    // always refused, even one with no "d", which stores nothing.
    EXPECT_TRUE(wp::on_harvest_navigation(slot, "https://shop.example.com/coin"));
    EXPECT_FALSE(wp::on_harvest_navigation(slot, base));
    EXPECT_FALSE(slot->take());
    EXPECT_FALSE(wp::on_harvest_navigation(slot, base + "?d=1"));
    // A later report overwrites an earlier one in the slot, and take() empties it.
    EXPECT_FALSE(wp::on_harvest_navigation(slot, base + "?d=2"));
    EXPECT_EQ(slot->take(), "2");
    EXPECT_FALSE(slot->take());
}

TEST(Report, ParsesAnyJsonAndKeepsCutSurrogatesReadable) {
    EXPECT_EQ(wp::read_report("5").value(), 5);
    auto cut = wp::read_report(R"({"text":"price \ud83d","title":"\udc8e x","ok":true})");
    ASSERT_TRUE(cut) << cut.err().message;
    EXPECT_EQ(cut.value()["text"], "price \xEF\xBF\xBD");
    EXPECT_EQ(cut.value()["title"], "\xEF\xBF\xBD x");
    auto pair = wp::read_report(R"({"text":"\ud83d\udcb0 \\ud83d"})");
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair.value()["text"], "\xF0\x9F\x92\xB0 \\ud83d");

    for (const char* bad : {"", "{\"ok\":", "not json"}) {
        auto r = wp::read_report(bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.err().message.rfind("Bad harvest payload: ", 0), 0u) << r.err().message;
        EXPECT_EQ(r.err().message.find("[json.exception"), std::string::npos);
        EXPECT_EQ(r.err().code, fw::errc::bad_data);
    }
    auto deep = wp::read_report(std::string(100000, '['));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.err().message, "Bad harvest payload: nesting too deep");
    EXPECT_TRUE(wp::read_report(std::string(64, '[') + std::string(64, ']')));
}

TEST(HarvestScript, ReportsToTheSentinelHost) {
    // The script must build its report URLs from this exact quoted prefix and expose
    // window.__mvHarvest, the form this file's navigation filter reads.
    const std::string report_base = "'https://" + std::string(wp::HARVEST_HOST) + "/?d='";
    EXPECT_NE(wp::HARVEST_SCRIPT.find(report_base), std::string_view::npos);
    EXPECT_NE(wp::HARVEST_SCRIPT.find("window.__mvHarvest"), std::string_view::npos);
}

}  // namespace
