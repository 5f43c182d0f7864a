/*
 * Turns POSIX locale names of the form ll_RR.encoding@modifier into language tags such as "en-GB",
 * in input order and without duplicates. tag_of strips the encoding and maps three modifiers to
 * script subtags. It requires the language to be two or three ASCII letters and the region to be
 * two letters or three digits, and it drops every name that fails these checks, including "C" and
 * "POSIX".
 */
#include "fw/languages.hpp"

#include <algorithm>
#include <optional>

namespace fw {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char to_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Only these three modifiers become script subtags, and any other modifier is ignored.
std::optional<std::string_view> script_of(std::string_view modifier) {
    if (modifier == "latin") return "Latn";
    if (modifier == "cyrillic") return "Cyrl";
    if (modifier == "devanagari") return "Deva";
    return std::nullopt;
}

// "ll[_RR][.encoding][@modifier]" as a tag, or nothing for the C locale and
// for text that is no locale name (it would reach a request header).
std::optional<std::string> tag_of(std::string_view name) {
    std::string_view modifier;
    if (auto at = name.find('@'); at != std::string_view::npos) {
        modifier = name.substr(at + 1);
        name = name.substr(0, at);
    }
    // Example: "sr_RS.UTF-8@latin" gives modifier "latin", then name "sr_RS", language "sr" and
    // region "RS", and finally the tag "sr-Latn-RS".
    name = name.substr(0, name.find('.'));
    std::string_view language = name.substr(0, name.find('_'));
    // A name ending in '_', such as "en_", leaves an empty region, and the check below rejects it.
    std::string_view region = name.size() > language.size() ? name.substr(language.size() + 1) : std::string_view();
    if (language.size() < 2 || language.size() > 3 || !std::all_of(language.begin(), language.end(), is_alpha))
        return std::nullopt;
    if (name.size() > language.size() &&
        !((region.size() == 2 && std::all_of(region.begin(), region.end(), is_alpha)) ||
          (region.size() == 3 && std::all_of(region.begin(), region.end(), is_digit))))
        return std::nullopt;
    std::string tag;
    for (char c : language) tag += to_lower(c);
    if (auto script = script_of(modifier)) tag += "-" + std::string(*script);
    if (!region.empty()) {
        tag += '-';
        for (char c : region) tag += to_upper(c);
    }
    return tag;
}

}  // namespace

std::vector<std::string> preferred_languages(std::span<const std::string_view> locale_names) {
    std::vector<std::string> out;
    for (auto name : locale_names) {
        auto tag = tag_of(name);
        // The first occurrence wins: "de_DE" and "de_DE.UTF-8" both give "de-DE", which is kept
        // once.
        if (tag && std::find(out.begin(), out.end(), *tag) == out.end()) out.push_back(std::move(*tag));
    }
    return out;
}

}  // namespace fw
