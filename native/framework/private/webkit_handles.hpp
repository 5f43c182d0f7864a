// Owning handles for WebKit's boxed types (GObjects use gptr).
#pragma once

#include <webkit/webkit.h>

#include "fw/gobject.hpp"

namespace fw {

using user_script_ptr = handle<WebKitUserScript, webkit_user_script_unref>;
using feature_list_ptr = handle<WebKitFeatureList, webkit_feature_list_unref>;
using application_info_ptr = handle<WebKitApplicationInfo, webkit_application_info_unref>;
using script_reply_ptr = handle<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

}  // namespace fw
