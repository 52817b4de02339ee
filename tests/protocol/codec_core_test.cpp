/*
 * Exercises the codec below the level of records: numbers, strings, optionals, buffered Content,
 * lists and maps. Input reaches the same target types as text, as a parsed JsonValue or as
 * Content, and the expected results pin both the accepted range and the exact error. Errors from
 * text end in a line and column, while those from a value or from Content have none. The Content
 * tests also go from text to Content to a JSON tree and back, to show what each step keeps or
 * merges.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "protocol/codec.hpp"

using namespace tessarin::protocol;

namespace {

// The outcome of one primitive read from text as a whole document.
template <class T>
std::string from_text(const std::string& json) {
    auto r = codec::read_from_text<T>(json);
    // Uses the full text with its position, so the tables below also fix where the reader stands
    // when it gives up.
    if (!r) return r.error().to_string();
    // For these two optional types success alone says too little, since null and a number both
    // succeed. Any other optional would need adding to this condition, or it would report just
    // `ok`.
    if constexpr (std::is_same_v<T, std::optional<std::uint32_t>> || std::is_same_v<T, std::optional<std::string>>) {
        return *r ? "some" : "none";
    } else {
        return "ok";
    }
}

}  // namespace

TEST(CodecPrimitives, WholeNumbersFromText) {
    // The column is the number of bytes consumed when the error was raised: `256` is read whole
    // and gives 3, while `[1]` is refused at its bracket and gives 0. Being whole is not enough
    // for an integer: `1e2` counts as the float 100.0, and `-0` as the float -0.0.
    const std::pair<std::string, std::string> u8_cases[] = {
        {"255", "ok"},
        {" 0 ", "ok"},
        {"256", "invalid value: integer `256`, expected u8 at line 1 column 3"},
        {"-1", "invalid value: integer `-1`, expected u8 at line 1 column 2"},
        {"1.0", "invalid type: floating point `1.0`, expected u8 at line 1 column 3"},
        {"1e2", "invalid type: floating point `100.0`, expected u8 at line 1 column 3"},
        {"-0", "invalid type: floating point `-0.0`, expected u8 at line 1 column 2"},
        {R"("2")", R"(invalid type: string "2", expected u8 at line 1 column 3)"},
        {"null", "invalid type: null, expected u8 at line 1 column 4"},
        {"[1]", "invalid type: sequence, expected u8 at line 1 column 0"},
        {"x", "expected value at line 1 column 1"},
        {"", "EOF while parsing a value at line 1 column 0"},
    };
    for (const auto& [json, want] : u8_cases) EXPECT_EQ(from_text<std::uint8_t>(json), want) << json;

    // 4294967295 is 2^32 - 1, the last value that fits; the next one is out of range.
    EXPECT_EQ(from_text<std::uint32_t>("4294967295"), "ok");
    EXPECT_EQ(from_text<std::uint32_t>("4294967296"),
              "invalid value: integer `4294967296`, expected u32 at line 1 column 10");
    // The maximum of u64 is 2^64 - 1. One more fits no integer kind and is read as a float, so the
    // error speaks of a wrong type and not of a wrong value.
    EXPECT_EQ(from_text<std::uint64_t>("18446744073709551615"), "ok");
    EXPECT_EQ(from_text<std::uint64_t>("18446744073709551616"),
              "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 20");
    // The lower bound is -2^63. Its positive counterpart 2^63 still fits an unsigned integer, so
    // it is reported as an integer out of range.
    EXPECT_EQ(from_text<std::int64_t>("-9223372036854775808"), "ok");
    EXPECT_EQ(from_text<std::int64_t>("9223372036854775808"),
              "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19");
}

TEST(CodecPrimitives, OptionalsBooleansStringsAndFloats) {
    // Input starting with `n` is taken as null: `nul` runs out of text, while `nulx` fails at its
    // fourth byte. Anything else goes to the inner type, whose own error comes out for `true`.
    const std::pair<std::string, std::string> optional_cases[] = {
        {" null", "none"},
        {"7", "some"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"nulx", "expected ident at line 1 column 4"},
        {"true", "invalid type: boolean `true`, expected u32 at line 1 column 4"},
    };
    for (const auto& [json, want] : optional_cases)
        EXPECT_EQ(from_text<std::optional<std::uint32_t>>(json), want) << json;

    // Text that ends inside a word is an early end; a wrong letter is a syntax error at that
    // letter, here the third.
    EXPECT_EQ(from_text<bool>("tru"), "EOF while parsing a value at line 1 column 3");
    EXPECT_EQ(from_text<bool>("trve"), "expected ident at line 1 column 3");
    EXPECT_EQ(from_text<bool>("1"), "invalid type: integer `1`, expected a boolean at line 1 column 1");
    EXPECT_EQ(from_text<std::string>("5"), "invalid type: integer `5`, expected a string at line 1 column 1");
    EXPECT_EQ(from_text<std::optional<std::string>>(R"("a\u00e9")"), "some");
    // Reading from bytes checks strings for valid UTF-8. Reading from a str takes that as given,
    // so the next line gets the lone byte back unchanged.
    EXPECT_EQ(from_text<std::string>("\"\xff\""), "invalid unicode code point at line 1 column 2");
    EXPECT_EQ(codec::read_from_str<std::string>("\"\xff\"").value(), "\xff");

    // A double accepts whole numbers from all three forms, but a string of digits is not
    // converted. The reverse does not hold: an integer refuses a float, even 1.0.
    EXPECT_EQ(codec::read_from_text<double>("3").value(), 3.0);
    EXPECT_EQ(codec::read_from_value<double>(JsonValue(-3)).value(), -3.0);
    EXPECT_EQ(codec::read_from_content<double>(Content::u64(3)).value(), 3.0);
    EXPECT_EQ(codec::read_from_value<double>(JsonValue("3")).error().message,
              R"(invalid type: string "3", expected f64)");
    EXPECT_EQ(codec::read_from_value<std::uint32_t>(JsonValue(2.5)).error().message,
              "invalid type: floating point `2.5`, expected u32");
    EXPECT_EQ(codec::read_from_content<std::uint32_t>(Content::i64(-1)).error().message,
              "invalid value: integer `-1`, expected u32");
    // The width and sign of the buffered integer do not matter, just whether its value fits: an i8
    // holding 7 reads as u8.
    EXPECT_EQ(codec::read_from_content<std::uint8_t>(Content::signed_of(Content::Kind::i8, 7)).value(), 7);
    EXPECT_EQ(codec::read_from_content<std::uint32_t>(Content::f64(1.0)).error().message,
              "invalid type: floating point `1.0`, expected u32");
}

TEST(CodecContent, DescriptionsOfEveryKind) {
    using K = Content::Kind;
    // These phrases fill the first half of `invalid type: ..., expected ...`. Some kinds share
    // one: integers of any width, both kinds of string, and an empty or filled option.
    const std::pair<Content, std::string> cases[] = {
        {Content::boolean(false), "boolean `false`"},
        {Content::unsigned_of(K::u8, 200), "integer `200`"},
        {Content::i64(-5), "integer `-5`"},
        {Content::f64(2.0), "floating point `2.0`"},
        {Content::f32(0.5f), "floating point `0.5`"},
        {Content::f64(std::numeric_limits<double>::quiet_NaN()), "floating point `NaN`"},
        {Content::f64(-std::numeric_limits<double>::infinity()), "floating point `-inf`"},
        {Content::character(U'\u00e9'), "character `\xc3\xa9`"},
        {Content::str("a\"b"), R"(string "a\"b")"},
        {Content::string("x"), R"(string "x")"},
        {Content::bytes("\x01"), "byte array"},
        {Content::none(), "Option value"},
        {Content::some(Content::unit()), "Option value"},
        {Content::unit(), "null"},
        {Content::newtype(Content::unit()), "newtype struct"},
        {Content::seq({}), "sequence"},
        {Content::map({}), "map"},
    };
    for (const auto& [c, want] : cases) EXPECT_EQ(codec::describe_content(c), want);
}

TEST(CodecContent, BufferingKeepsKindsOrderAndRepeats) {
    const std::string json = R"({"b":"plain","a":"esc\n","b":[1,-2,2.5,true,null],"n":{}})";
    auto reader = JsonReader::from_bytes(json);
    auto c = codec::content_from_text(reader);
    ASSERT_TRUE(c) << c.error().to_string();
    auto& pairs = c->as_map();
    // The key `b` stands twice and both pairs are kept, giving b, a, b, n. Duplicate checks on
    // records depend on the repeats surviving the buffering.
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_EQ(pairs[0].second.kind(), Content::Kind::str);  // borrowed: no escape
    EXPECT_EQ(pairs[1].second.kind(), Content::Kind::string);
    EXPECT_EQ(pairs[1].second.as_text(), "esc\n");
    // A whole number is buffered as unsigned unless it is negative, so 1 is u64 and -2 is i64.
    // JSON null becomes a unit.
    const auto& items = pairs[2].second.as_seq();
    EXPECT_EQ(items[0].kind(), Content::Kind::u64);
    EXPECT_EQ(items[1].kind(), Content::Kind::i64);
    EXPECT_EQ(items[2].kind(), Content::Kind::f64);
    EXPECT_EQ(items[3].kind(), Content::Kind::boolean);
    EXPECT_EQ(items[4].kind(), Content::Kind::unit);

    // Rebuilding a tree: the repeated key keeps its first place, takes the last value.
    auto tree = codec::value_from_content(std::move(*c));
    // The buffer has been moved into the tree, so `pairs` and `items` must not be used from here
    // on.
    ASSERT_TRUE(tree);
    EXPECT_EQ(*tree, JsonValue::parse(json));
    // A tree sorted by key would begin with `a`; starting with `b` shows that insertion order is
    // kept.
    EXPECT_EQ(tree->begin().key(), "b");

    // And back: a parsed value buffers to the same kinds.
    auto again = codec::content_from_value(JsonValue::parse(json));
    // Three pairs instead of four, because parsing to a tree had already merged the two `b`
    // members. The first now holds the list, the later of the two values.
    EXPECT_EQ(again.as_map().size(), 3u);
    EXPECT_EQ(again.as_map()[0].second.kind(), Content::Kind::seq);

    // JSON has no number for infinity, so it turns into null without an error. Bytes have no JSON
    // counterpart either, but they are refused.
    EXPECT_EQ(codec::value_from_content(Content::f64(std::numeric_limits<double>::infinity())).value(),
              JsonValue(nullptr));
    EXPECT_EQ(codec::value_from_content(Content::bytes("x")).error().message,
              "invalid type: byte array, expected any valid JSON value");
}

TEST(CodecContent, StringsUnitsAndOptionalNumbers) {
    // Bytes pass as a string when they are whole UTF-8: C3 A9 is one character, while C3 alone is
    // cut short and refused.
    EXPECT_EQ(codec::content_to_string(Content::bytes("ok\xc3\xa9")).value(), "ok\xc3\xa9");
    EXPECT_EQ(codec::content_to_string(Content::bytes("\xc3")).error().message,
              "invalid value: byte array, expected a string");
    EXPECT_EQ(codec::content_to_string(Content::u64(1)).error().message,
              "invalid type: integer `1`, expected a string");

    Content unit = Content::unit();
    Content empty = Content::map({});
    Content one = Content::u64(1);
    // A null pointer stands for no content at all and counts as a unit, as do the unit itself and
    // an empty map.
    EXPECT_TRUE(codec::unit_from_content(nullptr));
    EXPECT_TRUE(codec::unit_from_content(&unit));
    EXPECT_TRUE(codec::unit_from_content(&empty));
    EXPECT_EQ(codec::unit_from_content(&one).error().message, "invalid type: integer `1`, expected unit");

    EXPECT_TRUE(codec::read_unit_variant_from_content(Content::map({}), "Notice", "Unknown"));
    EXPECT_EQ(codec::read_unit_variant_from_content(Content::u64(3), "Notice", "Unknown").error().message,
              "invalid type: integer `3`, expected unit variant Notice::Unknown");

    auto r = JsonReader::from_str(" null x");
    EXPECT_TRUE(codec::read_unit_from_text(r));
    // One space and the four letters of null make 5. The rest, ` x`, is left for whoever holds the
    // reader.
    EXPECT_EQ(r.offset(), 5u);
    auto bad = JsonReader::from_str("{}");
    EXPECT_EQ(codec::read_unit_from_text(bad).error().to_string(),
              "invalid type: map, expected unit at line 1 column 0");
}

TEST(CodecLists, ReserveAtMostOneMebibyte) {
    // The limit is the smaller of the wanted count and 2^20 divided by the element size. For 48
    // bytes that is 1048576 / 48 = 21845, which keeps a huge claimed length from reserving huge
    // memory. A size of 0 gives 0 and not a division by zero.
    EXPECT_EQ(codec::reserve_limit(10, 48), 10u);
    EXPECT_EQ(codec::reserve_limit(std::size_t{1} << 40, 48), (std::size_t{1} << 20) / 48);
    EXPECT_EQ(codec::reserve_limit(5, 0), 0u);

    // A list read from a value holds every element, past the reserved room.
    JsonValue many = JsonValue::array();
    for (int i = 0; i < 70000; ++i) many.push_back(i);
    auto list = codec::read_from_value<std::vector<std::uint32_t>>(std::move(many));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 70000u);
    EXPECT_EQ(list->back(), 69999u);
}

TEST(CodecLists, MapsKeepByteOrderAndLastValue) {
    // Unlike a record field, a repeated map key is no error: `b` ends as 4. The escaped key
    // becomes the bytes C3 A9, which sort after the ASCII letters.
    auto m = codec::read_from_text<std::map<std::string, std::uint32_t>>(R"({"b":1,"a":2,"\u00e9":3,"b":4})");
    ASSERT_TRUE(m);
    // Copied to a vector so that the comparison covers the order of iteration as well as the
    // contents.
    std::vector<std::pair<std::string, std::uint32_t>> got(m->begin(), m->end());
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::uint32_t>>{{"a", 2}, {"b", 4}, {"\xc3\xa9", 3}}));
    using Map = std::map<std::string, std::uint32_t>;
    EXPECT_EQ(codec::read_from_value<Map>(JsonValue::array()).error().message,
              "invalid type: sequence, expected a map");
}
