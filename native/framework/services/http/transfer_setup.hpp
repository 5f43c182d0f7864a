// How one hop of a request is handed to curl: the header lines, and every
// option with whether the request may go without it. Pure apart from
// set_on(), which is the one place curl_easy_setopt is called.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "http_rules.hpp"

namespace fw::http {

/// The header lines sent for the page's headers: exactly the page's (a name
/// with an empty value as "Name;", curl's form for it), and curl's own
/// additions turned off where the page gave none: a body's form type and
/// "Expect: 100-continue".
std::vector<std::string> header_lines(const header_list& headers, bool with_body);

/// A curl_off_t value (a distinct type: it is `long` on this platform).
struct large_value {
    curl_off_t value;
};
using option_value = std::variant<long, large_value, const char*, void*, curl_write_callback, curl_opensocket_callback>;

/// Opens a transfer's socket closed on exec: WebKit starts its processes
/// while transfers run, and a connection they inherited would stay open in
/// them after the transfer has ended.
curl_socket_t open_socket_closed_on_exec(void* unused, curlsocktype purpose, curl_sockaddr* address);

struct curl_option {
    CURLoption option;
    option_value value;
    const char* what;       // for the message when it cannot be set
    bool required = true;   // false: the request goes on without it (speed, convenience)
};

/// What one hop needs; the pointers must outlive the transfer.
struct hop_input {
    const std::string& url;
    const std::string& method;
    const std::vector<std::uint8_t>& body;
    long connect_timeout_ms;
    long timeout_ms;  // what is left of the request's overall limit
    long stall_seconds;
    long read_size;
    CURLSH* share;
    curl_slist* headers;
    curl_slist* connect_to;  // the test build's seam, or null
    const std::string& trust_file;
    char* errbuf;
    void* owner;  // handed back to the callbacks and by CURLINFO_PRIVATE
    curl_write_callback on_header;
    curl_write_callback on_body;
};

/// Every option of one hop, in the order they are set. Redirects are never
/// curl's to follow, and only http and https may be spoken.
std::vector<curl_option> hop_options(const hop_input& in);

/// Sets each option with `set`. A required one that cannot be set ends the
/// set-up with a message naming it: the request fails closed rather than
/// going out with less than its limits.
using option_setter = std::function<CURLcode(const curl_option&)>;
std::optional<std::string> apply_options(const std::vector<curl_option>& options, const option_setter& set);

/// The setter for a real handle.
CURLcode set_on(CURL* easy, const curl_option& o);

}  // namespace fw::http
