/*
 * Checks that preferred_languages turns GLib's list of locale names into hyphenated language tags
 * for a header. Codesets and C, C.UTF-8 and POSIX drop out, and repeated names collapse. @latin
 * becomes the Latn script, region codes such as 419 are kept, and letter case is normalised.
 * Entries that are not shaped like a locale name are skipped.
 */
#include <gtest/gtest.h>

#include "fw/languages.hpp"

namespace {

using names = std::vector<std::string_view>;
using tags = std::vector<std::string>;

TEST(PreferredLanguages, FromTheLocaleNamesGLibLists) {
    struct row {
        names in;
        tags out;
    } rows[] = {
        // LANG=en_GB.UTF-8
        {{"en_GB.UTF-8", "en_GB", "en.UTF-8", "en", "C"}, {"en-GB", "en"}},
        // LANGUAGE=fr_FR:de with an @euro locale
        {{"fr_FR.UTF-8@euro", "fr_FR@euro", "fr_FR.UTF-8", "fr_FR", "fr@euro", "fr", "de", "C"}, {"fr-FR", "fr", "de"}},
        {{"sr_RS@latin", "sr_RS", "sr@latin", "sr", "C"}, {"sr-Latn-RS", "sr-RS", "sr-Latn", "sr"}},
        {{"uk_UA.KOI8-U", "uk_UA", "uk"}, {"uk-UA", "uk"}},
        {{"es_419.UTF-8", "es_419", "es"}, {"es-419", "es"}},
        {{"EN_gb", "en_GB"}, {"en-GB"}},
        {{"ast_ES", "ast"}, {"ast-ES", "ast"}},
        {{"C"}, {}},
        {{"C.UTF-8", "C"}, {}},
        {{"POSIX"}, {}},
        {{}, {}},
        // Not locale names: nothing of them reaches a header.
        {{"en_GB\r\nX-Evil: 1", "e", "english", "en_G", "en_GB_x", "1a", "", "de"}, {"de"}},
    };
    for (const auto& r : rows) {
        std::string shown;
        // Joins the input names, so a failing row shows which list it came from.
        for (auto n : r.in) shown += std::string(n) + " ";
        EXPECT_EQ(fw::preferred_languages(r.in), r.out) << shown;
    }
}

}  // namespace
