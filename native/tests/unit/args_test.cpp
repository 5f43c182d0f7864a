/*
 * Tests fw::args, the reader of one call's JSON arguments: typed getters return a result holding
 * the value or an fw::error, and every message has one shape naming the key, the command and the
 * reason. Objects read through object() prefix their keys with the parent's, so faults inside
 * report a dotted path. It also tests fw::json_too_deep, the bracket counter that guards parsing.
 */
#include <gtest/gtest.h>

#include "fw/args.hpp"

namespace {

using nlohmann::json;

std::string message_of(const fw::error& e) { return e.message; }

TEST(Args, ReadsTypedValuesWithOneMessageForm) {
    // big is 2^64-1, valid JSON but beyond the signed integer that integer() returns (neg reads as
    // -3), so it must be refused as out of range rather than wrap.
    const json call = json::parse(R"({"s": "text", "n": 5, "big": 18446744073709551615, "neg": -3, "f": 2.5,
                                      "b": true, "o": {"w": 1}, "a": [1], "nul": null})");
    fw::args in(call, "svc.op");
    EXPECT_EQ(in.text("s").value(), "text");
    EXPECT_EQ(in.integer("n").value(), 5);
    EXPECT_EQ(in.integer("neg").value(), -3);
    EXPECT_EQ(in.number("f").value(), 2.5);
    // number accepts an integer value and widens it, while integer refuses 2.5.
    EXPECT_EQ(in.number("n").value(), 5.0);
    EXPECT_EQ(in.boolean_or("b", false).value(), true);
    EXPECT_EQ(in.boolean_or("absent", true).value(), true);
    // An absent key and a null value both read as no text rather than an error; only a present
    // value of another type is refused, as the o row below shows.
    EXPECT_FALSE(in.text_or_none("absent").value().has_value());
    EXPECT_FALSE(in.text_or_none("nul").value().has_value());
    EXPECT_EQ(in.object("o").value().integer("w").value(), 1);

    // Each row pairs the fault from one failed read with its exact text; a missing key is named
    // twice, in the prefix and again in the reason, and a nested one as o.h in both.
    struct row {
        fw::error got;
        const char* message;
    } rows[] = {
        {in.text("absent").err(), "invalid args `absent` for command `svc.op`: command svc.op missing required key absent"},
        {in.text("n").err(), "invalid args `n` for command `svc.op`: invalid type: number, expected a string"},
        {in.text_or_none("o").err(), "invalid args `o` for command `svc.op`: invalid type: object, expected a string"},
        {in.integer("f").err(), "invalid args `f` for command `svc.op`: invalid type: number, expected an integer"},
        {in.integer("s").err(), "invalid args `s` for command `svc.op`: invalid type: string, expected an integer"},
        {in.integer("big").err(), "invalid args `big` for command `svc.op`: integer out of range"},
        {in.integer_in("n", 0, 4).err(), "invalid args `n` for command `svc.op`: integer out of range: 5, expected 0 to 4"},
        {in.number("s").err(), "invalid args `s` for command `svc.op`: invalid type: string, expected a number"},
        {in.boolean_or("n", false).err(), "invalid args `n` for command `svc.op`: invalid type: number, expected a boolean"},
        {in.object("a").err(), "invalid args `a` for command `svc.op`: invalid type: array, expected an object"},
        {in.array("o").err(), "invalid args `o` for command `svc.op`: invalid type: object, expected an array"},
        {in.object("o").value().text("w").err(),
         "invalid args `o.w` for command `svc.op`: invalid type: number, expected a string"},
        {in.object("o").value().number("h").err(),
         "invalid args `o.h` for command `svc.op`: command svc.op missing required key o.h"},
        {fw::item_fault(in, "a", 3, "expected a byte"), "invalid args `a[3]` for command `svc.op`: expected a byte"},
    };
    for (const auto& r : rows) EXPECT_EQ(message_of(r.got), r.message);
}

// The arguments themselves must be an object or null: a number, string, array or boolean is
// refused with an invalid-type message, while null and an empty object pass.
TEST(Args, TheArgumentsThemselvesMustBeAnObject) {
    for (const char* text : {"5", "\"x\"", "[1]", "true"}) {
        const json v = json::parse(text);
        fw::args in(v, "svc.op");
        ASSERT_FALSE(in.check_object()) << text;
        // rfind from position 0 is a starts-with test; the rest of the message names the JSON type
        // and is not pinned.
        EXPECT_EQ(in.check_object().err().message.rfind("invalid args for command `svc.op`: invalid type: ", 0), 0u);
        // Reading a key of a non-object is a missing key, never a throw.
        EXPECT_FALSE(in.text("url"));
    }
    EXPECT_TRUE(fw::args(json(), "svc.op").check_object());
    EXPECT_TRUE(fw::args(json::object(), "svc.op").check_object());
}

// Depth is the most brackets open at once, counted only outside string literals: 64 levels pass
// and 65 fail, an unclosed run of 100000 is too deep, and empty text is not.
TEST(JsonDepth, CountsBracketsOutsideStrings) {
    struct row {
        std::string text;
        bool too_deep;
    } rows[] = {
        {std::string(64, '[') + std::string(64, ']'), false},
        {std::string(65, '[') + std::string(65, ']'), true},
        {std::string(100000, '['), true},
        {"{\"a\":" + std::string(63, '[') + std::string(63, ']') + "}", false},
        {"\"" + std::string(1000, '[') + "\"", false},           // inside a string
        {"[\"\\\"" + std::string(100, '{') + "\"]", false},      // an escaped quote does not end the string
        {std::string(40, '[') + std::string(40, ']') + std::string(40, '['), false},  // depth, not count
        {"", false},
    };
    for (const auto& r : rows) EXPECT_EQ(fw::json_too_deep(r.text), r.too_deep) << r.text.substr(0, 80);
}

}  // namespace
