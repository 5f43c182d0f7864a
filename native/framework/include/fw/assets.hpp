// Embedded assets: lookup, brotli decompression and content types. No GTK.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fw/context.hpp"
#include "fw/result.hpp"

namespace fw {

struct served_asset {
    std::string path;  // the path that was served (the shell for a miss)
    std::string mime;
    std::string bytes;
    bool is_html = false;
};

/// The asset for a request path: the file itself when present, else the
/// fallback page ("/index.html"). An error only when neither exists or the
/// stored bytes do not decompress.
result<served_asset> serve_asset(const asset_table& table, std::string_view request_path,
                                 std::string_view fallback = "/index.html");

std::string mime_for_path(std::string_view path);

result<std::string> brotli_decompress(std::string_view stored, std::size_t expected_size);

/// The page's policy with the script hash added to script-src.
std::string policy_with_hash(std::string_view csp, std::string_view script_hash);

}  // namespace fw
