// Owning handles for curl's objects, and the test build's seams for them.
#pragma once

#include <curl/curl.h>

#include <string>

#include "fw/gobject.hpp"

namespace fw::http {

using slist_ptr = handle<curl_slist, curl_slist_free_all>;
using easy_ptr = handle<CURL, curl_easy_cleanup>;
using multi_ptr = handle<CURLM, curl_multi_cleanup>;
using share_ptr = handle<CURLSH, curl_share_cleanup>;

/// Where the test build sends every host and which extra certificate it
/// trusts; empty in the shipped build.
struct test_seams {
    slist_ptr connect_to;
    std::string ca_file;  // a PEM file: the system's bundle and the test's
};

/// Reads `{prefix}CONNECT_TO` and `{prefix}CA_FILE` in the test build only;
/// the trusted certificates are written to a file in `dir`.
test_seams read_test_seams(const std::string& env_prefix, const std::string& dir);

/// The CA bundle curl was built to read, when it exists; else empty.
std::string default_trust_file();

/// The multi handle that runs every transfer (curl set up first).
result<multi_ptr> new_multi();

/// One share for every transfer: cookies, DNS answers and TLS sessions.
result<share_ptr> new_share();

}  // namespace fw::http
