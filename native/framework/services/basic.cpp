/*
 * Gives plugins for the file system, dialog, HTTP client and opener services that carry only a
 * name; installing one adds no operations and always succeeds.
 */
#include "fw/services.hpp"

namespace fw::services {
namespace {

class named_service final : public plugin {
public:
    explicit named_service(std::string name) : name_(std::move(name)) {}
    std::string name() const override { return name_; }
    // Registers nothing, so the name alone is what the application sees.
    result<void> install(app&, registry&) override { return {}; }

private:
    std::string name_;
};

}  // namespace

std::unique_ptr<plugin> file_system() { return std::make_unique<named_service>("fs"); }
std::unique_ptr<plugin> dialogs() { return std::make_unique<named_service>("dialog"); }
std::unique_ptr<plugin> http_client() { return std::make_unique<named_service>("http"); }
std::unique_ptr<plugin> opener() { return std::make_unique<named_service>("opener"); }

}  // namespace fw::services
