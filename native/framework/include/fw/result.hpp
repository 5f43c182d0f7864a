// Errors as values. Every fallible framework call returns result<T>; an error
// carries a short machine code and the English message a caller may show.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace fw {

struct error {
    std::string code;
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

inline error make_error(std::string code, std::string message) {
    return error{std::move(code), std::move(message)};
}

}  // namespace fw
