// The page's preferred languages from the desktop's locale. Pure logic; no
// display.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

/// Language tags for Intl and Accept-Language ("en-GB", "en"), most preferred
/// first, from locale names as GLib lists them ("en_GB.UTF-8", "en_GB",
/// "en"). Encodings go, "@latin" and "@cyrillic" become a script
/// ("sr-Latn-RS"), other modifiers ("@euro") go; "C", "POSIX" and names that
/// are no language tag are left out, and so are repeats.
std::vector<std::string> preferred_languages(std::span<const std::string_view> locale_names);

}  // namespace fw
