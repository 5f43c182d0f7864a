// Protocol text is read by ASCII rules whatever the user's locale: GTK sets
// the locale from the desktop, and in a single-byte locale such as Latin-1
// the C library counts 'é' (0xE9) as a letter.
#include <gtest/gtest.h>
#include <glib.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fw/app.hpp"
#include "fw/url.hpp"
#include "services/http/http_rules.hpp"

namespace {

// A Latin-1 locale built for the test in a folder of its own (glibc reads
// LOCPATH at each setlocale), removed with it; no name when this machine
// cannot build one.
struct built_locale {
    std::string name, folder;
    built_locale() {
        gchar* dir = g_dir_make_tmp("fw-locale-XXXXXX", nullptr);
        if (!dir) return;
        folder = dir;
        g_free(dir);
        std::string cmd = "localedef -i en_GB -f ISO-8859-1 '" + folder + "/en_GB.ISO-8859-1' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) return;
        g_setenv("LOCPATH", folder.c_str(), TRUE);
        name = "en_GB.ISO-8859-1";
    }
    ~built_locale() {
        std::setlocale(LC_ALL, "C");
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
};

struct outcome {
    bool scheme_read;       // "\xE9x://host/" read as an absolute URL
    bool late_scheme_read;  // "h\xE9://host/" likewise
    std::string joined;     // the reference "\xE9:x" against a page
    bool event_name;        // "caf\xE9" taken as an event name
    bool method;            // "G\xC9T" taken as a method
};

outcome read_all() {
    auto base = fw::parse_url("https://shop.example/dir/page");
    return {fw::parse_url("\xE9x://host/").ok(), fw::parse_url("h\xE9://host/").ok(),
            fw::join_reference(base.value(), "\xE9:x"), fw::valid_event_name("caf\xE9"),
            fw::http::is_method_name("G\xC9T")};
}

TEST(AsciiRules, TheSameInALocaleWhoseLettersDiffer) {
    const built_locale latin1;
    const std::string& locale = latin1.name;
    if (locale.empty()) GTEST_SKIP() << "localedef cannot build a Latin-1 locale here";
    ASSERT_NE(std::setlocale(LC_ALL, locale.c_str()), nullptr);
    ASSERT_TRUE(std::isalpha(0xE9)) << "the locale does not differ from ASCII";
    outcome in_latin1 = read_all();
    std::setlocale(LC_ALL, "C");
    for (const outcome& o : {in_latin1, read_all()}) {
        EXPECT_FALSE(o.scheme_read);
        EXPECT_FALSE(o.late_scheme_read);
        EXPECT_EQ(o.joined, "https://shop.example/dir/\xE9:x");
        EXPECT_FALSE(o.event_name);
        EXPECT_FALSE(o.method);
    }
    // What stays allowed is unchanged.
    EXPECT_TRUE(fw::valid_event_name("merovale://menu-help"));
    EXPECT_TRUE(fw::http::is_method_name("PATCH"));
}

}  // namespace
