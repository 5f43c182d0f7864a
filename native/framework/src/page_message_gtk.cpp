// A page's message to the host: read from WebKit's values into a call and
// handed to the application's one dispatch path.
#include "private/app_gtk.hpp"
#include "private/reply_state.hpp"

namespace fw::gtk {

namespace {

// The whole text of a JS string: a NUL inside it is kept, so names compare
// byte for byte rather than up to the first NUL.
std::string js_text(JSCValue* v) {
    gbytes_ptr bytes(jsc_value_to_string_as_bytes(v));
    if (!bytes) return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    return std::string(data ? data : "", size);
}

}  // namespace

void window_impl::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* r, gpointer self_ptr) {
    auto* self = static_cast<window_impl*>(self_ptr);
    auto st = std::make_shared<reply::state>(r);
    st->name = std::string(1, '?');  // GCC 12 misreads an assignment from a literal here (-Wrestrict)
    reply rep(st);

    call c;
    // Who calls is decided here, from the view that received the message: its
    // window's label and the origin of the page it shows now.
    const char* uri = self->view_ ? webkit_web_view_get_uri(self->view_) : nullptr;
    std::string page = uri ? uri : "";
    std::string origin = self->origin();
    c.from = caller{self->label(), page.rfind(origin + "/", 0) == 0 ? origin : std::string()};
    if (!jsc_value_is_object(value)) { rep.reject("Bad bridge message"); return; }

    gptr<JSCValue> cmd = gptr<JSCValue>::adopt(jsc_value_object_get_property(value, "cmd"));
    if (!jsc_value_is_string(cmd.get())) { rep.reject("Bad bridge message"); return; }
    c.name = js_text(cmd.get());
    st->name = c.name;

    gptr<JSCValue> args = gptr<JSCValue>::adopt(jsc_value_object_get_property(value, "args"));
    if (jsc_value_is_string(args.get())) {
        auto read = read_call_args(c.name, js_text(args.get()));
        if (!read) return rep.reject(read.err().message);
        c.args = std::move(read.value());
    }
    gptr<JSCValue> headers = gptr<JSCValue>::adopt(jsc_value_object_get_property(value, "headers"));
    if (jsc_value_is_object(headers.get())) {
        gstrv_ptr keys(jsc_value_object_enumerate_properties(headers.get()));
        for (gchar** k = keys.get(); k && *k; ++k) {
            gptr<JSCValue> hv = gptr<JSCValue>::adopt(jsc_value_object_get_property(headers.get(), *k));
            c.headers[*k] = js_text(hv.get());
        }
    }
    // A raw body travels as base64 text: the message channel carries no typed
    // arrays, and a list of numbers would be many times larger.
    gptr<JSCValue> body = gptr<JSCValue>::adopt(jsc_value_object_get_property(value, "body64"));
    if (jsc_value_is_string(body.get())) {
        auto read = read_call_body(c.name, js_text(body.get()));
        if (!read) return rep.reject(read.err().message);
        c.body = std::move(read.value());
    }
    self->owner_.dispatch(std::move(c), std::move(rep));
}

}  // namespace fw::gtk
