/*
 * Tests the mapping of GLib, Secret Service and curl failures onto fw::errc codes. Each converter
 * keeps the source's message text, except that a curl failure with no detail takes curl's own text
 * for its code. Codes also have names through to_string, used in the failure output here.
 */
#include <curl/curl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include "fw/errors.hpp"

namespace {

using fw::errc;

// Codes group by meaning across domains: a missing file is not_found from GIO or GFile alike, and
// a D-Bus service with no owner is unavailable. Out of space and is-a-directory map to io, a
// key-file parse error to failed.
TEST(Errors, GLibFailuresKeepTheirMessageAndGetACode) {
    struct row {
        GQuark domain;
        int code;
        errc expected;
    } rows[] = {
        {G_IO_ERROR, G_IO_ERROR_NOT_FOUND, errc::not_found},
        {G_IO_ERROR, G_IO_ERROR_EXISTS, errc::already_exists},
        {G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, errc::not_allowed},
        {G_IO_ERROR, G_IO_ERROR_CANCELLED, errc::cancelled},
        {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, errc::timed_out},
        {G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND, errc::network},
        {G_IO_ERROR, G_IO_ERROR_NO_SPACE, errc::io},
        {G_FILE_ERROR, G_FILE_ERROR_NOENT, errc::not_found},
        {G_FILE_ERROR, G_FILE_ERROR_ACCES, errc::not_allowed},
        {G_FILE_ERROR, G_FILE_ERROR_ISDIR, errc::io},
        {G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN, errc::unavailable},
        {G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER, errc::unavailable},
        {G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED, errc::not_allowed},
        {G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY, errc::timed_out},
        {G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_PARSE, errc::failed},
    };
    for (const auto& r : rows) {
        auto e = fw::from_gerror(g_error_new_literal(r.domain, r.code, "what GLib said"));
        EXPECT_EQ(e.code, r.expected) << g_quark_to_string(r.domain) << " " << r.code << ": " << fw::to_string(e.code);
        EXPECT_EQ(e.message, "what GLib said");
    }
    // A null error still yields a usable fw::error, with code failed and the text unknown error.
    auto none = fw::from_gerror(nullptr);
    EXPECT_EQ(none.code, errc::failed);
    EXPECT_EQ(none.message, "unknown error");
}

// from_secret_error maps the keyring's own domain and gives D-Bus and GIO errors the same codes
// from_gerror gives them, so a keyring daemon absent from the bus reads as unavailable.
TEST(Errors, SecretServiceFailures) {
    struct row {
        GQuark domain;
        int code;
        errc expected;
    } rows[] = {
        {SECRET_ERROR, SECRET_ERROR_IS_LOCKED, errc::not_allowed},
        {SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT, errc::not_found},
        {SECRET_ERROR, SECRET_ERROR_PROTOCOL, errc::bad_data},
        {SECRET_ERROR, SECRET_ERROR_ALREADY_EXISTS, errc::already_exists},
        // No keyring daemon on the bus: the D-Bus failure comes through.
        {G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN, errc::unavailable},
        {G_IO_ERROR, G_IO_ERROR_CANCELLED, errc::cancelled},
    };
    for (const auto& r : rows) {
        auto e = fw::from_secret_error(g_error_new_literal(r.domain, r.code, "the keyring's words"));
        EXPECT_EQ(e.code, r.expected) << g_quark_to_string(r.domain) << " " << r.code;
        EXPECT_EQ(e.message, "the keyring's words");
    }
}

// Resolve, connect and certificate failures all count as network, an aborted callback as
// cancelled, out of memory as failed. A non-empty detail becomes the message; an empty one gives
// way to curl_easy_strerror's text.
TEST(Errors, CurlResults) {
    struct row {
        CURLcode code;
        const char* detail;
        errc expected;
        const char* message;  // null: curl's own text for the code
    } rows[] = {
        {CURLE_OPERATION_TIMEDOUT, "Operation timed out after 20001 milliseconds", errc::timed_out,
         "Operation timed out after 20001 milliseconds"},
        {CURLE_COULDNT_RESOLVE_HOST, "", errc::network, nullptr},
        {CURLE_COULDNT_CONNECT, "Failed to connect to 127.0.0.1 port 9", errc::network,
         "Failed to connect to 127.0.0.1 port 9"},
        {CURLE_PEER_FAILED_VERIFICATION, "", errc::network, nullptr},
        {CURLE_ABORTED_BY_CALLBACK, "", errc::cancelled, nullptr},
        {CURLE_URL_MALFORMAT, "", errc::invalid_argument, nullptr},
        {CURLE_BAD_CONTENT_ENCODING, "", errc::bad_data, nullptr},
        {CURLE_OUT_OF_MEMORY, "", errc::failed, nullptr},
    };
    for (const auto& r : rows) {
        auto e = fw::from_curl(r.code, r.detail);
        EXPECT_EQ(e.code, r.expected) << r.code;
        EXPECT_EQ(e.message, r.message ? r.message : curl_easy_strerror(r.code)) << r.code;
    }
}

TEST(Errors, CodesHaveNames) {
    EXPECT_EQ(fw::to_string(errc::not_found), "not_found");
    EXPECT_EQ(fw::to_string(errc::invalid_argument), "invalid_argument");
}

}  // namespace
