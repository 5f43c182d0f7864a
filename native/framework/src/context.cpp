/*
 * Derives values from the application's names and version string.
 */
#include "fw/context.hpp"

#include <charconv>

namespace fw {

std::string app_origin(const host_names& names) { return names.scheme + "://app"; }

// Reads up to three dot-separated numbers, stopping at the first non-number or non-dot; "2.5-beta"
// gives 2, 5, 0.
std::array<unsigned, 3> version_numbers(std::string_view version) {
    std::array<unsigned, 3> out{0, 0, 0};
    const char* at = version.data();
    const char* end = version.data() + version.size();
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto [next, ec] = std::from_chars(at, end, out[i]);
        if (ec != std::errc()) {
            out[i] = 0;
            break;
        }
        if (next == end || *next != '.') break;
        at = next + 1;
    }
    return out;
}

}  // namespace fw
