// Errors as values. Every fallible framework call returns result<T>; an error
// carries a code that callers and tests can act on and the English message a
// caller may show (the page sees the message only).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace fw {

enum class errc {
    invalid_argument,  // a call's arguments, a name, or a value out of range
    not_found,         // no such operation, window, asset, item or file
    not_allowed,       // refused by the permissions, a scope or the system
    already_exists,    // a name registered or a window opened twice
    bad_data,          // a payload, reply or stored value that cannot be read
    timed_out,
    cancelled,         // by the caller, or ended by the application's quit
    network,           // the transport failed: name lookup, connection, TLS
    unavailable,       // a service of the system is not there or not running
    io,                // reading or writing a file or stream failed
    failed,            // anything else
};

/// The code's name, as tests and logs print it ("not_found").
std::string_view to_string(errc code);

struct error {
    errc code = errc::failed;
    std::string message;
};

template <class T>
class [[nodiscard]] result {
public:
    result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    result(error e) : v_(std::in_place_index<1>, std::move(e)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    const T& value() const& { return std::get<0>(v_); }
    const error& err() const { return std::get<1>(v_); }

    T* operator->() { return &value(); }
    T& operator*() & { return value(); }

private:
    std::variant<T, error> v_;
};

template <>
class [[nodiscard]] result<void> {
public:
    result() = default;
    result(error e) : err_(std::move(e)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const error& err() const { return err_; }

private:
    error err_;
    bool failed_ = false;
};

inline error make_error(errc code, std::string message) { return error{code, std::move(message)}; }

}  // namespace fw
