// ASCII case for protocol text (schemes, hosts, header names): a locale's
// rules never apply to it.
#pragma once

#include <string>
#include <string_view>

namespace fw {

inline std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace fw
