// Failures of the libraries below the framework, as framework errors: each
// library's codes are read in one place. Any thread.
#pragma once

#include "fw/result.hpp"

typedef struct _GError GError;

namespace fw {

/// A GLib, GIO or D-Bus failure; takes ownership of `e` (null gives a
/// failed error with "unknown error"). The message is the GError's.
error from_gerror(GError* e);

/// A libsecret failure (its own domain, else as from_gerror); takes ownership.
error from_secret_error(GError* e);

/// A curl transfer's result: the message is curl's error buffer when it has
/// one, else curl's text for the code. `code` is a CURLcode.
error from_curl(int code, std::string_view detail);

/// Writes `message` as one line to standard error: a failure the program
/// goes on past. Callers say each failure once, not at every retry.
void report(std::string_view message);

/// Writes `message` as one line to standard error and ends the process at
/// once with status 101: no exit handler runs in a state that may be unsafe.
[[noreturn]] void fatal(std::string_view message);

}  // namespace fw
