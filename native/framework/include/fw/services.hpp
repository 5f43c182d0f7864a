// The framework's plug-in services. Each registers its operations under its
// own service name ("fs.write_text_file", "http.fetch", ...).
#pragma once

#include <memory>

#include "fw/app.hpp"

namespace fw::services {

std::unique_ptr<plugin> file_system();
std::unique_ptr<plugin> dialogs();
std::unique_ptr<plugin> http_client();
std::unique_ptr<plugin> opener();

}  // namespace fw::services
