// The framework's plug-in services. Each registers its operations under its
// own service name ("fs.write_text_file", "http.fetch", ...). Handlers run on
// the main thread; slow work (network, disk, keyring) runs on threads of the
// service's own and settles the reply from there.
#pragma once

#include <cstddef>
#include <memory>

#include "fw/app.hpp"

namespace fw::services {

struct http_options {
    long connect_timeout_ms = 30'000;  // DNS, TCP and TLS together
    long stall_seconds = 120;          // under 1 byte/s for this long ends a transfer
    long total_ms = 120'000;           // the whole transfer unless the caller sets "timeout"
    long max_total_ms = 600'000;       // the most a caller may ask for
    long unsent_seconds = 120;         // a request started but never sent is let go
    long max_redirects = 10;
    std::size_t max_buffered = 8u << 20;  // unread body bytes before the transfer pauses
};

std::unique_ptr<plugin> file_system();
std::unique_ptr<plugin> dialogs();
std::unique_ptr<plugin> http_client(http_options options = {});
std::unique_ptr<plugin> opener();

// Services of the framework's own, installed by the builder itself.
std::unique_ptr<plugin> events();
std::unique_ptr<plugin> window_control();
std::unique_ptr<plugin> credentials();

}  // namespace fw::services
