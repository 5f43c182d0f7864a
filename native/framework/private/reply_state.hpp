// The WebKit side of a page promise. A reply's state holds the script-message
// reply until it is settled; one that nobody settles is refused as not found.
#pragma once

#include <webkit/webkit.h>

#include <mutex>
#include <string>

#include "fw/bridge.hpp"

namespace fw {

struct reply::state {
    WebKitScriptMessageReply* reply = nullptr;  // owned reference, main thread only
    JSCContext* js = nullptr;                    // the message's own context, owned; main thread only
    std::string name;
    std::mutex m;
    bool done = false;

    // Answers are made in the context the message came in: values of a
    // context of our own would mix two engines' string tables.
    state(WebKitScriptMessageReply* r, JSCValue* message)
        : reply(webkit_script_message_reply_ref(r)),
          js(static_cast<JSCContext*>(g_object_ref(jsc_value_get_context(message)))) {}
    ~state();
    bool claim();
};

}  // namespace fw
