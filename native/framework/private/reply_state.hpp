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
    std::string name;
    std::mutex m;
    bool done = false;

    // Nothing of the message's JS engine is kept: the context its value
    // lives in is WebKit's own, released on WebKit's timer (see reply_gtk.cpp).
    explicit state(WebKitScriptMessageReply* r) : reply(webkit_script_message_reply_ref(r)) {}
    ~state();
    bool claim();
};

}  // namespace fw
