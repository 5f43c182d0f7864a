// Reading a page call's JSON arguments. Every handler reads through these, so
// a missing key or a value of another type is refused with one message form
// ("invalid args `key` for command `op`: ...") and nothing throws.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fw/result.hpp"

namespace fw {

/// The deepest nesting of arrays and objects a page may send in one call.
inline constexpr int max_json_depth = 64;

/// True when the JSON text nests arrays and objects deeper than `limit`
/// (brackets inside strings do not count). Looks at the text only.
bool json_too_deep(std::string_view text, int limit = max_json_depth);

/// A view on one argument object (or a nested object inside it) of the call
/// named `op`. It borrows the JSON: keep the call alive while reading.
class args {
public:
    args(const nlohmann::json& value, std::string op, std::string path = {});

    /// The arguments themselves must be an object (or null, read as empty).
    result<void> check_object() const;

    bool has(std::string_view key) const;

    result<std::string> text(std::string_view key) const;
    /// Missing or null gives nullopt; any other type is an error.
    result<std::optional<std::string>> text_or_none(std::string_view key) const;
    result<std::int64_t> integer(std::string_view key) const;
    result<std::optional<std::int64_t>> integer_or_none(std::string_view key) const;
    /// An integer within [low, high]; out of range is an error, never a wrap.
    result<std::int64_t> integer_in(std::string_view key, std::int64_t low, std::int64_t high) const;
    result<double> number(std::string_view key) const;
    result<bool> boolean_or(std::string_view key, bool fallback) const;
    result<args> object(std::string_view key) const;
    result<std::optional<args>> object_or_none(std::string_view key) const;
    /// An array (its items are read by the caller through `item`).
    result<const nlohmann::json*> array(std::string_view key) const;
    result<const nlohmann::json*> array_or_none(std::string_view key) const;
    /// Any value; missing gives null.
    const nlohmann::json& value_or_null(std::string_view key) const;

    /// An error in the common form for `key` (a dotted path inside nested objects).
    error fault(std::string_view key, std::string_view reason) const;
    error missing(std::string_view key) const;
    error wrong_type(std::string_view key, const nlohmann::json& found, std::string_view expected) const;

    const std::string& op() const { return op_; }
    const nlohmann::json& raw() const { return *v_; }

private:
    const nlohmann::json* find(std::string_view key) const;
    std::string where(std::string_view key) const;

    const nlohmann::json* v_;
    std::string op_;
    std::string path_;
};

/// Reads one item of an array in the common form, e.g. "data[3]".
error item_fault(const args& in, std::string_view key, std::size_t index, std::string_view reason);

}  // namespace fw
