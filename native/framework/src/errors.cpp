/*
 * Turns errors from GIO, GLib file calls, D-Bus, libsecret and libcurl into the framework's error
 * values, each with an errc kind and a readable message, and writes messages to standard error. A
 * GError goes through from_gerror, which takes ownership of it, picks a kind from its domain and
 * code, and keeps the GError's own message. from_secret_error handles libsecret's domain itself
 * and hands every other GError to from_gerror. Unlisted codes fall back to one kind per source: io
 * for GIO and file errors, unavailable for D-Bus, failed for other domains and network for curl.
 * report and fatal print the same way, and fatal then ends the process.
 */
#include "fw/errors.hpp"

#include "fw/gobject.hpp"

#include <curl/curl.h>
#include <gio/gio.h>
#include <libsecret/secret.h>

#include <cstdio>
#include <cstdlib>

namespace fw {
namespace {

// Any G_IO_ERROR code not listed becomes io. The host, route and connection failures all collapse
// to the single network kind.
errc io_code(int code) {
    switch (code) {
    case G_IO_ERROR_NOT_FOUND: return errc::not_found;
    case G_IO_ERROR_EXISTS: return errc::already_exists;
    case G_IO_ERROR_PERMISSION_DENIED: return errc::not_allowed;
    case G_IO_ERROR_CANCELLED: return errc::cancelled;
    case G_IO_ERROR_TIMED_OUT: return errc::timed_out;
    case G_IO_ERROR_INVALID_ARGUMENT:
    case G_IO_ERROR_INVALID_FILENAME:
    case G_IO_ERROR_FILENAME_TOO_LONG: return errc::invalid_argument;
    case G_IO_ERROR_INVALID_DATA: return errc::bad_data;
    case G_IO_ERROR_HOST_NOT_FOUND:
    case G_IO_ERROR_HOST_UNREACHABLE:
    case G_IO_ERROR_NETWORK_UNREACHABLE:
    case G_IO_ERROR_CONNECTION_REFUSED:
    case G_IO_ERROR_CONNECTION_CLOSED: return errc::network;
    case G_IO_ERROR_NOT_SUPPORTED:
    case G_IO_ERROR_DBUS_ERROR: return errc::unavailable;
    default: return errc::io;
    }
}

errc file_code(int code) {
    switch (code) {
    case G_FILE_ERROR_NOENT: return errc::not_found;
    case G_FILE_ERROR_EXIST: return errc::already_exists;
    case G_FILE_ERROR_ACCES:
    case G_FILE_ERROR_PERM:
    case G_FILE_ERROR_ROFS: return errc::not_allowed;
    case G_FILE_ERROR_INVAL:
    case G_FILE_ERROR_NAMETOOLONG: return errc::invalid_argument;
    default: return errc::io;
    }
}

errc dbus_code(int code) {
    switch (code) {
    case G_DBUS_ERROR_ACCESS_DENIED:
    case G_DBUS_ERROR_AUTH_FAILED: return errc::not_allowed;
    case G_DBUS_ERROR_TIMEOUT:
    case G_DBUS_ERROR_TIMED_OUT:
    case G_DBUS_ERROR_NO_REPLY: return errc::timed_out;
    case G_DBUS_ERROR_INVALID_ARGS: return errc::invalid_argument;
    default: return errc::unavailable;  // no service, no bus, a service that failed to start
    }
}

// Dispatches on the GError domain quark. A domain none of the three mappers knows yields failed; a
// libsecret error that reaches from_gerror directly is one example.
errc glib_code(const GError& e) {
    if (e.domain == G_IO_ERROR) return io_code(e.code);
    if (e.domain == G_FILE_ERROR) return file_code(e.code);
    if (e.domain == G_DBUS_ERROR) return dbus_code(e.code);
    return errc::failed;
}

// Takes ownership, so the GError is freed when this returns, after its message has been handed to
// make_error. A null message becomes a fixed text.
error owned(gerror_ptr e, errc code) { return make_error(code, e->message ? e->message : "unknown error"); }

}  // namespace

std::string_view to_string(errc code) {
    switch (code) {
    case errc::invalid_argument: return "invalid_argument";
    case errc::not_found: return "not_found";
    case errc::not_allowed: return "not_allowed";
    case errc::already_exists: return "already_exists";
    case errc::bad_data: return "bad_data";
    case errc::timed_out: return "timed_out";
    case errc::cancelled: return "cancelled";
    case errc::network: return "network";
    case errc::unavailable: return "unavailable";
    case errc::io: return "io";
    case errc::failed: return "failed";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer, and it
    // reads as failed.
    return "failed";
}

error from_gerror(GError* e) {
    // A null GError still yields an error value, so a caller can pass whatever a GLib call left in
    // its error out-parameter.
    if (!e) return make_error(errc::failed, "unknown error");
    gerror_ptr held(e);
    // The kind is read before the holder is moved into owned, because the move leaves held empty.
    const errc code = glib_code(*held);
    return owned(std::move(held), code);
}

error from_secret_error(GError* e) {
    // Null and non-libsecret errors take the generic path, where from_gerror takes ownership, so
    // no holder is made here for them.
    if (!e || e->domain != SECRET_ERROR) return from_gerror(e);
    gerror_ptr held(e);
    errc code = errc::failed;
    switch (held->code) {
    case SECRET_ERROR_PROTOCOL: code = errc::bad_data; break;
    case SECRET_ERROR_IS_LOCKED: code = errc::not_allowed; break;
    case SECRET_ERROR_NO_SUCH_OBJECT: code = errc::not_found; break;
    case SECRET_ERROR_ALREADY_EXISTS: code = errc::already_exists; break;
    default: break;
    }
    return owned(std::move(held), code);
}

// code is a CURLcode passed as an int. A non-empty detail replaces curl's own text. For example,
// CURLE_OPERATION_TIMEDOUT with an empty detail gives timed_out with curl_easy_strerror's message.
error from_curl(int code, std::string_view detail) {
    const auto c = static_cast<CURLcode>(code);
    std::string message = detail.empty() ? curl_easy_strerror(c) : std::string(detail);
    errc kind = errc::network;
    switch (c) {
    case CURLE_OPERATION_TIMEDOUT: kind = errc::timed_out; break;
    case CURLE_ABORTED_BY_CALLBACK: kind = errc::cancelled; break;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_BAD_FUNCTION_ARGUMENT: kind = errc::invalid_argument; break;
    case CURLE_BAD_CONTENT_ENCODING: kind = errc::bad_data; break;
    case CURLE_READ_ERROR:
    case CURLE_WRITE_ERROR: kind = errc::io; break;
    case CURLE_OUT_OF_MEMORY:
    case CURLE_FAILED_INIT: kind = errc::failed; break;
    default: break;  // name lookup, connection, TLS, a reply cut short
    }
    return make_error(kind, std::move(message));
}

void report(std::string_view message) {
    // The precision argument prints exactly message.size() bytes, so the view need not be
    // NUL-terminated. A NUL inside the text still stops printing there.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
}

void fatal(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    // _Exit runs no atexit handlers or static destructors, so the flush above is what gets the
    // message written. The process exits with status 101.
    std::_Exit(101);
}

}  // namespace fw
