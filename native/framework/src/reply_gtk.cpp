// Page promises settled from any thread and delivered on the main loop. JSON
// values travel as JSON text; bytes as a Uint8Array, never as number lists.

#include "fw/gobject.hpp"
#include "private/reply_state.hpp"
#include "private/webkit_handles.hpp"

namespace fw {
namespace {

// Every answer is one string: "j" and the JSON envelope, or "b" and base64
// bytes, always valid UTF-8 (the JSON is written with replacement). It goes
// as the reply's error message, which the page's bridge reads back: that is
// the one answer WebKit sends without a JS value made by the host. A value
// needs a JS context, and the only one a message brings is the UI process's
// shared context, which WebKit releases by itself 10 s after its last use
// and replaces with a new one. A reply that held it for a page check's 45 s
// made its answer in a released engine (WebKit expects values of its current
// one) and then, as the last owner, tore that whole VM down from our own
// callback while WebKit's new one lived; on a busy machine that crashed.
void deliver_text(WebKitScriptMessageReply* r, const std::string& text) {
    webkit_script_message_reply_return_error_message(r, text.c_str());
}

void deliver_json(WebKitScriptMessageReply* r, const std::string& text) { deliver_text(r, "j" + text); }

void deliver_error(WebKitScriptMessageReply* r, const std::string& message) {
    deliver_json(r, json{{"ok", false}, {"error", message}}.dump(-1, ' ', false, json::error_handler_t::replace));
}

}  // namespace

reply::state::~state() {
    auto* r = reply;
    if (!r) return;
    bool answered = done;
    auto msg = not_found_message(name);
    post_to_main([r, answered, msg] {
        script_reply_ptr owned_reply(r);
        if (!answered) deliver_error(r, msg);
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
    post_to_main([keep = s_, text = std::move(text)] { deliver_json(keep->reply, text); });
}

void reply::resolve_json_text(std::string text) const {
    if (!s_->claim()) return;
    // Spliced in as text, so the page parses it with its keys in their order.
    std::string envelope = "{\"ok\":true,\"value\":" + text + "}";
    post_to_main([keep = s_, envelope = std::move(envelope)] { deliver_json(keep->reply, envelope); });
}

void reply::resolve_bytes(std::vector<std::uint8_t> bytes) const {
    if (!s_->claim()) return;
    gchar_ptr b64(g_base64_encode(bytes.data(), bytes.size()));
    std::string text = "b";
    text += b64.get();
    post_to_main([keep = s_, text = std::move(text)] { deliver_text(keep->reply, text); });
}

void reply::reject(std::string message) const {
    if (!s_->claim()) return;
    post_to_main([keep = s_, message = std::move(message)] { deliver_error(keep->reply, message); });
}

const std::string& reply::name() const { return s_->name; }

bool reply::settled() const {
    std::lock_guard l(s_->m);
    return s_->done;
}

}  // namespace fw
