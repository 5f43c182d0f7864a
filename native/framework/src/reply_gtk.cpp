// Page promises settled from any thread and delivered on the main loop. JSON
// values travel as JSON text; bytes as a Uint8Array, never as number lists.

#include "fw/gobject.hpp"
#include "private/reply_state.hpp"

namespace fw {
namespace {

void deliver_json(JSCContext* js, WebKitScriptMessageReply* r, const std::string& text) {
    auto v = gptr<JSCValue>::adopt(jsc_value_new_from_json(js, text.c_str()));
    webkit_script_message_reply_return_value(r, v.get());
}

void deliver_error(JSCContext* js, WebKitScriptMessageReply* r, const std::string& message) {
    deliver_json(js, r, json{{"ok", false}, {"error", message}}.dump(-1, ' ', false, json::error_handler_t::replace));
}

// {ok: true, KEY: text}, built as a value: a long text needs no JSON escaping.
void deliver_text(JSCContext* js, WebKitScriptMessageReply* r, const char* key, const char* text) {
    auto obj = gptr<JSCValue>::adopt(jsc_value_new_object(js, nullptr, nullptr));
    auto ok = gptr<JSCValue>::adopt(jsc_value_new_boolean(js, TRUE));
    auto value = gptr<JSCValue>::adopt(jsc_value_new_string(js, text));
    jsc_value_object_set_property(obj.get(), "ok", ok.get());
    jsc_value_object_set_property(obj.get(), key, value.get());
    webkit_script_message_reply_return_value(r, obj.get());
}

}  // namespace

reply::state::~state() {
    auto* r = reply;
    auto* ctx = js;
    if (!r) return;
    bool answered = done;
    auto msg = not_found_message(name);
    post_to_main([r, ctx, answered, msg] {
        if (!answered) deliver_error(ctx, r, msg);
        webkit_script_message_reply_unref(r);
        g_object_unref(ctx);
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
    // The page's bridge parses {ok, json} itself.
    post_to_main([keep = s_, text = std::move(text)] { deliver_text(keep->js, keep->reply, "json", text.c_str()); });
}

void reply::resolve_bytes(std::vector<std::uint8_t> bytes) const {
    if (!s_->claim()) return;
    // The page's bridge turns {ok, b64} back into a Uint8Array.
    gchar_ptr b64(g_base64_encode(bytes.data(), bytes.size()));
    post_to_main([keep = s_, b64 = std::move(b64)] { deliver_text(keep->js, keep->reply, "b64", b64.get()); });
}

void reply::reject(std::string message) const {
    if (!s_->claim()) return;
    post_to_main([keep = s_, message = std::move(message)] { deliver_error(keep->js, keep->reply, message); });
}

bool reply::settled() const {
    std::lock_guard l(s_->m);
    return s_->done;
}

}  // namespace fw
