// Page scripts of the framework, embedded at build time.
#pragma once
#include <string_view>

namespace fw::scripts {
extern const std::string_view bridge_js;
}
