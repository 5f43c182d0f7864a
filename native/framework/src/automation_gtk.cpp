// The test build's automation seam: WebKitWebDriver drives the main window.
#include "private/app_gtk.hpp"
#include "private/webkit_handles.hpp"

namespace fw::gtk {

// Test builds only: WebKitWebDriver starts the program with "--automation" and
// drives the main window's own view, so tests see the real page.
void app_impl::enable_automation() {
#ifdef FW_TEST_SEAMS
    webkit_web_context_set_automation_allowed(web_context_.get(), TRUE);
    conns_.push_back(connect(web_context_.get(), "automation-started",
                             [this](WebKitWebContext*, WebKitAutomationSession* session) {
        application_info_ptr info(webkit_application_info_new());
        webkit_application_info_set_name(info.get(), ctx_.package.name.c_str());
        const auto v = version_numbers(ctx_.package.version);
        webkit_application_info_set_version(info.get(), v[0], v[1], v[2]);
        webkit_automation_session_set_application_info(session, info.get());
        conns_.push_back(connect(session, "create-web-view", [this](WebKitAutomationSession*) -> WebKitWebView* {
            return windows_.empty() ? nullptr : windows_.front()->web_view();
        }));
    }));
#endif
}

}  // namespace fw::gtk
