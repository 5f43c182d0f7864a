/*
 * Reads a command's JSON arguments key by key with type checks, and pre-scans raw JSON text for
 * nesting depth. An args holds a pointer to one JSON value, the command's name and a dotted path.
 * object() and object_or_none() hand back a child args whose path extends the parent's, so errors
 * from nested reads name the full key, such as `opts.size`. Each reader returns either the value
 * or an invalid_argument error built through fault(), so all messages share one shape. Because the
 * value is held by pointer, it must outlive the args and every child made from it.
 */
#include "fw/args.hpp"

#include <limits>

namespace fw {

using nlohmann::json;

// Counts bracket depth in one pass without parsing, and skips everything inside string literals so
// a bracket in a string does not count. It returns true as soon as the open count passes limit;
// with limit 2, "[[[1]]]" returns true at the third '['.
bool json_too_deep(std::string_view text, int limit) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            // A backslash inside a string skips the next character, so an escaped quote does not
            // end the string.
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') in_string = true;
        else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

namespace {

// Gives "an " before a leading lowercase vowel and "a " otherwise, so messages read "expected an
// integer" or "expected a string".
const char* article(std::string_view expected) {
    return !expected.empty() && std::string_view("aeiou").find(expected.front()) != std::string_view::npos ? "an " : "a ";
}

}  // namespace

args::args(const json& value, std::string op, std::string path) : v_(&value), op_(std::move(op)), path_(std::move(path)) {}

std::string args::where(std::string_view key) const {
    return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
}

// Every argument error goes through here; for command `save` and key `opts.size` the message
// starts "invalid args `opts.size` for command `save`: ".
error args::fault(std::string_view key, std::string_view reason) const {
    return make_error(errc::invalid_argument, "invalid args `" + where(key) + "` for command `" + op_ + "`: " + std::string(reason));
}

error args::missing(std::string_view key) const {
    return fault(key, "command " + op_ + " missing required key " + where(key));
}

error args::wrong_type(std::string_view key, const json& found, std::string_view expected) const {
    return fault(key, "invalid type: " + std::string(found.type_name()) + ", expected " + article(expected) +
                          std::string(expected));
}

result<void> args::check_object() const {
    // Null passes as well as an object, so a call sent with no arguments reads as one with no
    // keys, and find() then reports every key absent.
    if (v_->is_object() || v_->is_null()) return {};
    std::string at = path_.empty() ? "" : " `" + path_ + "`";
    return make_error(errc::invalid_argument, "invalid args" + at + " for command `" + op_ + "`: invalid type: " +
                                  std::string(v_->type_name()) + ", expected an object");
}

const json* args::find(std::string_view key) const {
    // On a non-object value, such as null, every key counts as absent.
    if (!v_->is_object()) return nullptr;
    auto it = v_->find(key);
    return it == v_->end() ? nullptr : &*it;
}

bool args::has(std::string_view key) const { return find(key) != nullptr; }

const json& args::value_or_null(std::string_view key) const {
    // The function-local static gives absent keys a reference that stays valid after the call
    // returns.
    static const json null_value;
    const json* v = find(key);
    return v ? *v : null_value;
}

result<std::string> args::text(std::string_view key) const {
    const json* v = find(key);
    if (!v) return missing(key);
    if (!v->is_string()) return wrong_type(key, *v, "string");
    return v->get<std::string>();
}

result<std::optional<std::string>> args::text_or_none(std::string_view key) const {
    const json* v = find(key);
    // The _or_none readers treat a missing key and an explicit null alike, as no value; only a
    // present value of the wrong type is an error.
    if (!v || v->is_null()) return std::optional<std::string>();
    if (!v->is_string()) return wrong_type(key, *v, "string");
    return std::optional<std::string>(v->get<std::string>());
}

result<std::int64_t> args::integer(std::string_view key) const {
    const json* v = find(key);
    if (!v) return missing(key);
    // An unsigned JSON number would wrap when cast to int64, so anything above 9223372036854775807
    // is refused instead.
    if (v->is_number_unsigned()) {
        if (v->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return fault(key, "integer out of range");
        return static_cast<std::int64_t>(v->get<std::uint64_t>());
    }
    // A floating-point number such as 1.5 is not an integer here and fails as the wrong type.
    if (!v->is_number_integer()) return wrong_type(key, *v, "integer");
    return v->get<std::int64_t>();
}

result<std::optional<std::int64_t>> args::integer_or_none(std::string_view key) const {
    const json* v = find(key);
    if (!v || v->is_null()) return std::optional<std::int64_t>();
    auto n = integer(key);
    if (!n) return n.err();
    return std::optional<std::int64_t>(n.value());
}

result<std::int64_t> args::integer_in(std::string_view key, std::int64_t low, std::int64_t high) const {
    auto n = integer(key);
    if (!n) return n;
    // Bounds are inclusive: with low 0 and high 10, both 0 and 10 pass and 11 fails.
    if (n.value() < low || n.value() > high)
        return fault(key, "integer out of range: " + std::to_string(n.value()) + ", expected " + std::to_string(low) +
                              " to " + std::to_string(high));
    return n;
}

result<double> args::number(std::string_view key) const {
    const json* v = find(key);
    if (!v) return missing(key);
    // Integers are accepted as well as floats and are converted to double.
    if (!v->is_number()) return wrong_type(key, *v, "number");
    return v->get<double>();
}

result<bool> args::boolean_or(std::string_view key, bool fallback) const {
    const json* v = find(key);
    if (!v || v->is_null()) return fallback;
    if (!v->is_boolean()) return wrong_type(key, *v, "boolean");
    return v->get<bool>();
}

result<args> args::object(std::string_view key) const {
    const json* v = find(key);
    if (!v) return missing(key);
    if (!v->is_object()) return wrong_type(key, *v, "object");
    // The child keeps this command's name and extends the path, so its errors name the key as
    // `parent.child`.
    return args(*v, op_, where(key));
}

result<std::optional<args>> args::object_or_none(std::string_view key) const {
    const json* v = find(key);
    if (!v || v->is_null()) return std::optional<args>();
    if (!v->is_object()) return wrong_type(key, *v, "object");
    return std::optional<args>(args(*v, op_, where(key)));
}

result<const json*> args::array(std::string_view key) const {
    const json* v = find(key);
    if (!v) return missing(key);
    if (!v->is_array()) return wrong_type(key, *v, "array");
    return v;
}

result<const json*> args::array_or_none(std::string_view key) const {
    const json* v = find(key);
    // Absent or null gives a null pointer inside a success, which the caller must check before
    // using it.
    if (!v || v->is_null()) return static_cast<const json*>(nullptr);
    if (!v->is_array()) return wrong_type(key, *v, "array");
    return v;
}

error item_fault(const args& in, std::string_view key, std::size_t index, std::string_view reason) {
    // Names an array element as key[index], for example `files[2]`, and goes through fault() so
    // the parent path is kept.
    return in.fault(std::string(key) + "[" + std::to_string(index) + "]", reason);
}

}  // namespace fw
