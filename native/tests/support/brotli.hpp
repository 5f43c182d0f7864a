// Embedded assets for tests: text compressed as the build stores it.
#pragma once

#include <brotli/encode.h>

#include <cstdint>
#include <string>

namespace test {

inline std::string brotli(const std::string& raw) {
    size_t size = BrotliEncoderMaxCompressedSize(raw.size()) + 16;
    std::string out(size, '\0');
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                          reinterpret_cast<const uint8_t*>(raw.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
    out.resize(size);
    return out;
}

}  // namespace test
