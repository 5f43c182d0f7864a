// Page promises settled from any thread and delivered on the main loop. JSON
// values travel as JSON text; bytes as a Uint8Array, never as number lists.

#include "fw/gobject.hpp"
#include "private/reply_state.hpp"
#include "private/webkit_handles.hpp"

namespace fw {
namespace {

// Every answer is one string: "j" and the JSON envelope, or "b" and base64
// bytes. A plain string is all that crosses into the page without WebKit
// building objects (and their property names) from another engine's values.
void deliver_text(JSCContext* js, WebKitScriptMessageReply* r, const std::string& text) {
    auto v = gptr<JSCValue>::adopt(jsc_value_new_string(js, text.c_str()));
    webkit_script_message_reply_return_value(r, v.get());
}

void deliver_json(JSCContext* js, WebKitScriptMessageReply* r, const std::string& text) { deliver_text(js, r, "j" + text); }

void deliver_error(JSCContext* js, WebKitScriptMessageReply* r, const std::string& message) {
    deliver_json(js, r, json{{"ok", false}, {"error", message}}.dump(-1, ' ', false, json::error_handler_t::replace));
}

}  // namespace

reply::state::~state() {
    auto* r = reply;
    auto* ctx = js;
    if (!r) return;
    bool answered = done;
    auto msg = not_found_message(name);
    post_to_main([r, ctx, answered, msg] {
        script_reply_ptr owned_reply(r);
        auto owned_context = gptr<JSCContext>::adopt(ctx);
        if (!answered) deliver_error(ctx, r, msg);
    });
}

bool reply::state::claim() {
    std::lock_guard l(m);
    if (done) return false;
    done = true;
    return true;
}

void reply::resolve(json value) const {
    if (!s_->claim()) return;
    auto text = json{{"ok", true}, {"value", std::move(value)}}.dump(-1, ' ', false, json::error_handler_t::replace);
    post_to_main([keep = s_, text = std::move(text)] { deliver_json(keep->js, keep->reply, text); });
}

void reply::resolve_json_text(std::string text) const {
    if (!s_->claim()) return;
    // Spliced in as text, so the page parses it with its keys in their order.
    std::string envelope = "{\"ok\":true,\"value\":" + text + "}";
    post_to_main([keep = s_, envelope = std::move(envelope)] { deliver_json(keep->js, keep->reply, envelope); });
}

void reply::resolve_bytes(std::vector<std::uint8_t> bytes) const {
    if (!s_->claim()) return;
    gchar_ptr b64(g_base64_encode(bytes.data(), bytes.size()));
    std::string text = "b";
    text += b64.get();
    post_to_main([keep = s_, text = std::move(text)] { deliver_text(keep->js, keep->reply, text); });
}

void reply::reject(std::string message) const {
    if (!s_->claim()) return;
    post_to_main([keep = s_, message = std::move(message)] { deliver_error(keep->js, keep->reply, message); });
}

const std::string& reply::name() const { return s_->name; }

bool reply::settled() const {
    std::lock_guard l(s_->m);
    return s_->done;
}

}  // namespace fw
