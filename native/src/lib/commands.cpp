#include <thread>

#include "merovale/app.hpp"
#include "webview_page/webview_page.hpp"

namespace merovale {

// The application's own commands. Names match byte for byte; each accepted
// call runs as a task of its own so the calling thread is never held up.
bool dispatch_command(fw::app& app, fw::call call, fw::reply reply) {
    if (call.name != "webview_fetch_page") return false;
    std::thread([&app, args = std::move(call.args), reply]() {
        auto parsed = webview_page::read_fetch_page_args(args);
        if (!parsed) {
            reply.reject(parsed.err().message);
            return;
        }
        try {
            auto outcome = webview_page::webview_fetch_page(app, parsed->url);
            if (outcome)
                reply.resolve_json_text(
                    outcome.value().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
            else reply.reject(outcome.err().message);
        } catch (const std::exception& e) {
            reply.reject(std::string("Command webview_fetch_page failed: ") + e.what());
        }
    }).detach();
    return true;
}

}  // namespace merovale
