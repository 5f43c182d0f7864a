// The HTTP client's rules that need no network: how a redirect changes the
// request, which headers are credentials, and when a request is let go.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fw::http {

using header_list = std::vector<std::pair<std::string, std::string>>;

/// Header names that carry a credential (lower case): they never follow a
/// redirect to another origin.
bool is_credential_header(std::string_view lower_name);

struct hop {
    std::string method;
    bool keep_body = true;
    header_list headers;
};

/// The request sent to the redirect target of a `status` reply. As browsers
/// do: 303 turns anything but HEAD into a bodiless GET, and so do 301/302
/// after a POST (dropping the body's own headers); credential headers stay
/// with the origin they were given for.
hop follow_redirect(long status, const std::string& method, const header_list& headers, std::string_view from_url,
                    std::string_view to_url);

/// A method the page may give: ASCII letters, digits, '-' and '_', not empty.
bool is_method_name(std::string_view method);

/// A header name the page may give: an HTTP token (RFC 9110's tchar: ASCII
/// letters, digits and !#$%&'*+-.^_`|~), not empty.
bool is_header_name(std::string_view name);

/// curl builds a request's whole head in one buffer of 1 MiB and says only
/// "Out of memory" past it; a URL or header list that could not fit is
/// refused before with what is too large.
inline constexpr std::size_t max_url_bytes = 256u << 10;
inline constexpr std::size_t max_header_bytes = 512u << 10;  // every "name: value" line together

/// Why a request's head cannot be sent, else nothing.
std::optional<std::string> head_too_large(std::string_view url, const header_list& headers);

/// Statuses that are followed when the reply names a location.
bool is_redirect_status(long status);

using clock = std::chrono::steady_clock;

/// Where a request is in its life.
enum class stage {
    created,      // made, not sent
    cancelled,    // cancelled before it was sent: a send is refused
    sending,      // its transfer runs; no head yet
    redirecting,  // a redirect's head came: its body is skipped, the Location followed when it ends
    body,         // the head went to the page; the transfer runs
    paused,       // the same, held until the page reads what is buffered
    finished,     // the transfer ended well; buffered bytes are still to be read
    failed,       // the transfer ended with an error after the head; buffered bytes, then the error
    ended,        // everything handed to the page
};

/// Whether the stage has a transfer in curl's multi handle.
constexpr bool transfer_running(stage s) {
    return s == stage::sending || s == stage::redirecting || s == stage::body || s == stage::paused;
}
/// Whether the page has had the head, so there is a body to read.
constexpr bool has_head(stage s) {
    return s == stage::body || s == stage::paused || s == stage::finished || s == stage::failed || s == stage::ended;
}

struct lifetimes {
    std::chrono::seconds unsent{120};     // started but never sent
    std::chrono::minutes idle_body{5};    // a body nobody reads
};

/// Whether the sweep lets a request go: one started and never sent (or
/// cancelled before), or a body that no reader waits for and nobody touched
/// for a while.
bool swept(stage at, bool readers_waiting, clock::time_point created, clock::time_point touched,
           clock::time_point now, const lifetimes& limits);

/// How long the worker waits for network events (curl shortens it for its
/// own timers): briefly while a reader waits for a fuller chunk; a second
/// while requests are open, for the sweep; with none open, until a job wakes
/// it, unless a wake-up has failed, when it looks again every second.
int worker_wait_ms(bool reader_waiting, bool requests_open, bool wakeup_failed);

}  // namespace fw::http
