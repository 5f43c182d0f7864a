/*
 * Builds what one hop of a request hands to curl. header_lines and hop_options only compute
 * strings and an ordered option list, so their choices can be checked without a handle.
 * apply_options then feeds that list, in order, to a setter, and set_on is the setter for a real
 * easy handle. The list holds raw pointers into the hop_input's strings, body and slists, so those
 * must stay alive while the options are applied.
 */
#include "transfer_setup.hpp"

#include <sys/socket.h>

#include <type_traits>

#include "fw/ascii.hpp"

namespace fw::http {

std::vector<std::string> header_lines(const header_list& headers, bool with_body) {
    std::vector<std::string> lines;
    bool has_type = false, has_expect = false;
    for (const auto& [name, value] : headers) {
        std::string n = ascii_lower(name);
        has_type |= n == "content-type";
        has_expect |= n == "expect";
        lines.push_back(value.empty() ? name + ";" : name + ": " + value);
    }
    if (with_body && !has_type) lines.emplace_back("Content-Type:");
    if (!has_expect) lines.emplace_back("Expect:");
    return lines;
}

// The purpose argument is ignored. SOCK_CLOEXEC is ORed into the type, so the flag is set as the
// socket is created rather than afterwards.
curl_socket_t open_socket_closed_on_exec(void*, curlsocktype, curl_sockaddr* address) {
    return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// The method choice, traced: GET without a body sets HTTPGET. GET with a body falls through, sends
// POSTFIELDS and names GET. HEAD sets NOBODY. POST without a body sends a zero-size body. DELETE
// without a body only names itself.
std::vector<curl_option> hop_options(const hop_input& in) {
    std::vector<curl_option> o = {
        {CURLOPT_URL, in.url.c_str(), "the address"},
        {CURLOPT_PROTOCOLS_STR, "http,https", "the protocols"},
        {CURLOPT_FOLLOWLOCATION, 0L, "the redirect policy"},
        {CURLOPT_NOSIGNAL, 1L, "signal-free name lookups"},
        {CURLOPT_ACCEPT_ENCODING, "", "compressed replies", false},
        {CURLOPT_SHARE, static_cast<void*>(in.share), "the shared connections and cookies"},
        {CURLOPT_COOKIEFILE, "", "cookies", false},
        {CURLOPT_CONNECTTIMEOUT_MS, in.connect_timeout_ms, "the connect time limit"},
        {CURLOPT_TIMEOUT_MS, in.timeout_ms, "the time limit"},
        {CURLOPT_LOW_SPEED_LIMIT, 1L, "the stall limit"},
        {CURLOPT_LOW_SPEED_TIME, in.stall_seconds, "the stall limit"},
        {CURLOPT_BUFFERSIZE, in.read_size, "the read size", false},
        {CURLOPT_ERRORBUFFER, static_cast<void*>(in.errbuf), "the error text"},
        {CURLOPT_PRIVATE, in.owner, "the request"},
        {CURLOPT_HEADERFUNCTION, in.on_header, "the head reader"},
        {CURLOPT_HEADERDATA, in.owner, "the head reader"},
        {CURLOPT_WRITEFUNCTION, in.on_body, "the body reader"},
        {CURLOPT_WRITEDATA, in.owner, "the body reader"},
        {CURLOPT_HTTPHEADER, static_cast<void*>(in.headers), "the headers"},
        {CURLOPT_OPENSOCKETFUNCTION, &open_socket_closed_on_exec, "sockets of its own"},
    };
    if (in.connect_to) o.push_back({CURLOPT_CONNECT_TO, static_cast<void*>(in.connect_to), "the test hosts"});
    if (!in.trust_file.empty()) {
        o.push_back({CURLOPT_CAINFO, in.trust_file.c_str(), "the trusted certificates"});
        o.push_back({CURLOPT_CAPATH, static_cast<const char*>(nullptr), "the trusted certificates"});
    }
    const bool with_body = !in.body.empty();
    if (in.method == "GET" && !with_body) {
        o.push_back({CURLOPT_HTTPGET, 1L, "the method"});
    } else if (in.method == "HEAD") {
        o.push_back({CURLOPT_NOBODY, 1L, "the method"});
    } else {
        if (with_body || in.method == "POST" || in.method == "PUT" || in.method == "PATCH") {
            // The size goes in before the data, so curl does not measure the body as a C string,
            // which a zero byte would cut short.
            o.push_back({CURLOPT_POSTFIELDSIZE_LARGE, large_value{static_cast<curl_off_t>(in.body.size())}, "the body"});
            o.push_back({CURLOPT_POSTFIELDS, with_body ? reinterpret_cast<const char*>(in.body.data()) : "", "the body"});
        }
        // curl sends POST once POSTFIELDS is set, so only other methods name themselves.
        if (in.method != "POST") o.push_back({CURLOPT_CUSTOMREQUEST, in.method.c_str(), "the method"});
    }
    return o;
}

// A failing option marked not required is passed over, and later ones are still set.
std::optional<std::string> apply_options(const std::vector<curl_option>& options, const option_setter& set) {
    for (const auto& o : options) {
        CURLcode code = set(o);
        if (code != CURLE_OK && o.required)
            return std::string("the request could not be set up: ") + o.what + " (" + curl_easy_strerror(code) + ")";
    }
    return std::nullopt;
}

CURLcode set_on(CURL* easy, const curl_option& o) {
    // The option is not a constant here, so curl's compile-time type check
    // stands aside; each alternative is the type its options take.
    return std::visit(
        [&](auto v) -> CURLcode {
            // large_value is unwrapped so the _LARGE option receives a curl_off_t rather than
            // matching the long alternative.
            if constexpr (std::is_same_v<decltype(v), large_value>) return curl_easy_setopt(easy, o.option, v.value);
            else return curl_easy_setopt(easy, o.option, v);
        },
        o.value);
}

}  // namespace fw::http
