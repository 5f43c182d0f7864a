// ASCII case for protocol text (schemes, hosts, header names): a locale's
// rules never apply to it.
#pragma once

#include <string>
#include <string_view>

namespace fw {

inline constexpr bool ascii_is_alpha(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline constexpr bool ascii_is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
inline constexpr bool ascii_is_alnum(unsigned char c) { return ascii_is_alpha(c) || ascii_is_digit(c); }

inline std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace fw
