/*
 * Serves embedded files. A request path is looked up in the asset table, with a fallback entry
 * when it is not found, and the stored Brotli bytes are decompressed to their recorded size. The
 * MIME type comes from the file's extension. policy_with_hash adds a script hash to a
 * content-security policy for HTML pages.
 */
#include "fw/assets.hpp"

#include <brotli/decode.h>

#include <array>
#include <utility>

namespace fw {

std::string mime_for_path(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> types{{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".jpg", "image/jpeg"},
        {".webp", "image/webp"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".txt", "text/plain"},
        {".wasm", "application/wasm"},
    }};
    auto dot = path.rfind('.');
    auto slash = path.rfind('/');
    // The dot must come after the last slash, so "/v1.2/readme" has no extension and gets
    // application/octet-stream; the extension match is case-sensitive.
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        std::string_view ext = path.substr(dot);
        for (auto& [e, t] : types)
            if (e == ext) return std::string(t);
    }
    return "application/octet-stream";
}

result<std::string> brotli_decompress(std::string_view stored, std::size_t expected_size) {
    // The output buffer is sized to the recorded size up front, and output of any other length is
    // reported as damage.
    std::string out(expected_size, '\0');
    std::size_t size = expected_size;
    auto rc = BrotliDecoderDecompress(stored.size(), reinterpret_cast<const uint8_t*>(stored.data()), &size,
                                      reinterpret_cast<uint8_t*>(out.data()));
    if (rc != BROTLI_DECODER_RESULT_SUCCESS || size != expected_size)
        return make_error(errc::bad_data, "embedded asset is damaged");
    return out;
}

result<served_asset> serve_asset(const asset_table& table, std::string_view request_path,
                                 std::string_view fallback) {
    // Empty and "/" requests, and any path not in the table, get the fallback entry; only a
    // missing fallback gives not_found.
    std::string_view path = request_path.empty() || request_path == "/" ? fallback : request_path;
    auto it = table.files.find(path);
    if (it == table.files.end()) it = table.files.find(fallback);
    if (it == table.files.end()) return make_error(errc::not_found, "no such asset: " + std::string(request_path));
    auto bytes = brotli_decompress(it->second.stored, it->second.size);
    if (!bytes) return bytes.err();
    served_asset s;
    s.path = it->first;
    s.mime = mime_for_path(s.path);
    s.is_html = s.mime == "text/html";
    s.bytes = std::move(bytes).value();
    return s;
}

std::string policy_with_hash(std::string_view csp, std::string_view script_hash) {
    std::string out(csp);
    if (script_hash.empty()) return out;
    // Appends the hash at the end of the existing script-src directive, before its ';'. For
    // example "default-src 'self'; script-src 'self'" gains " <hash>" at its end. When there is no
    // script-src at all, one is added with 'self'.
    auto pos = out.find("script-src");
    if (pos == std::string::npos) return out + "; script-src 'self' " + std::string(script_hash);
    auto end = out.find(';', pos);
    if (end == std::string::npos) end = out.size();
    out.insert(end, " " + std::string(script_hash));
    return out;
}

}  // namespace fw
