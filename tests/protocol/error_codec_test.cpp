/*
 * Tests how API errors are written to JSON and read back. Reading goes two ways that should agree
 * on what they accept, apart from one case noted below: straight from the text, or first into a
 * buffered Content tree and from there into the type. Many cases run through both ways, since
 * their error messages differ where the tree knows more about a value than the text reader does.
 * Codes that are not known read as unknown instead of failing, whether they come as a name or as
 * an index.
 */
#include "protocol/error_codec.hpp"

#include <gtest/gtest.h>

namespace tessarin::protocol {
namespace {

using codec::read_from_text;

// Takes the buffered way in two steps. A fault in the JSON itself stops at the first step and is
// passed on as it is; a value of the wrong shape is found only in the second, when the tree is
// turned into an ApiError.
JsonResult<ApiError> from_content(std::string_view text) {
    JsonReader r = JsonReader::from_str(text);
    auto c = codec::read_from_text<Content>(r);
    if (!c) return std::unexpected(c.error());
    return codec::read_from_content<ApiError>(std::move(*c));
}

TEST(ApiErrorWriter, WritesMembersInOrderAndLeavesOutAbsentOnes) {
    ApiError e{ErrorCode::rate_limited, "slow", std::nullopt, std::nullopt};
    EXPECT_EQ(to_json_text(api_error_write_to_value(e)), R"({"code":"rate_limited","message":"slow"})");
    // The keys stand out of alphabetical order on purpose of the check: `b`, `a`, `f` must be
    // written in the order they were read, not sorted.
    e.details = JsonValue::parse(R"({"b":1,"a":-2,"f":1.5})");
    EXPECT_EQ(to_json_text(api_error_write_to_value(e)),
              R"({"code":"rate_limited","message":"slow","details":{"b":1,"a":-2,"f":1.5}})");
    // An empty hint is still a hint: it is written as `""`, and before details, although it was
    // set later. Only an absent optional is left out.
    e.hint = "";
    e.code = ErrorCode::unknown;
    EXPECT_EQ(to_json_text(api_error_write_to_value(e)),
              R"({"code":"unknown","message":"slow","hint":"","details":{"b":1,"a":-2,"f":1.5}})");
}

TEST(ApiErrorNames, MatchFieldsAndCodesExactly) {
    // A key that differs from a member's name only in case is another key, skipped.
    auto skipped = read_from_text<ApiError>(R"({"Code":"internal","code":"conflict","message":"m","Details":1})");
    ASSERT_TRUE(skipped) << skipped.error().to_string();
    // The number under `Details` would have become the details had the case been ignored; here it
    // must stay absent.
    EXPECT_EQ(*skipped, (ApiError{ErrorCode::conflict, "m", std::nullopt, std::nullopt}));
    EXPECT_TRUE(read_from_text<ApiError>(R"({"Code":"conflict","message":"m"})")
                    .error()
                    .message.starts_with("missing field `code`"));
    // A code that matches no name is not an error. A reader can thus take an answer with a code it
    // does not know and still show its message.
    for (const char* name : {"RATE_LIMITED", "", "unknown", "conflict "}) {
        EXPECT_EQ(codec::read_from_value<ErrorCode>(JsonValue(name)), ErrorCode::unknown) << name;
    }
    EXPECT_EQ(codec::read_from_value<ErrorCode>(JsonValue("conflict")), ErrorCode::conflict);
    // With 25 names the last index is 24, which the index test further down reads as unknown.
    EXPECT_EQ(Enum<ErrorCode>::names.size(), 25u);
}

TEST(ApiErrorReader, ReadsBothFormsAndBothShapes) {
    // The unary plus turns the lambda and the function into plain function pointers of one type,
    // without which the braced list could not be looped over.
    for (auto read : {+[](std::string_view t) { return read_from_text<ApiError>(t); }, +from_content}) {
        auto plain = read(R"({"code":"rate_limited","message":"m","x":[1]})");
        ASSERT_TRUE(plain) << plain.error().to_string();
        EXPECT_EQ(*plain, (ApiError{ErrorCode::rate_limited, "m", std::nullopt, std::nullopt}));
        // A code may also come as a map with a single key, the name, and null as its value. A null
        // details counts as absent.
        auto wrapped = read(R"({"code":{"rate_limited":null},"message":"m","details":null})");
        ASSERT_TRUE(wrapped);
        EXPECT_EQ(wrapped->code, ErrorCode::rate_limited);
        EXPECT_FALSE(wrapped->details);
        // In an array the members go by position: code, message, hint, details. The unknown name
        // in the first place does not stop the rest from being read.
        auto arr = read(R"(["newer_code","m","h",{"z":1,"a":[]}])");
        ASSERT_TRUE(arr) << arr.error().to_string();
        EXPECT_EQ(arr->code, ErrorCode::unknown);
        EXPECT_EQ(arr->hint, "h");
        EXPECT_EQ(arr->details->text(), R"({"z":1,"a":[]})");
        // Here details is the string `null`, not the JSON null, so it must be present.
        auto str_details = read(R"({"code":"internal","message":"m","details":"null"})");
        ASSERT_TRUE(str_details);
        EXPECT_EQ(*str_details->details, JsonValue("null"));
    }
}

TEST(ApiErrorReader, RefusesWithTheExactErrors) {
    struct Case {
        const char* text;
        const char* from_text;
        // A null pointer here leaves out the buffered check for that case.
        const char* from_content;
    };
    // A repeated hint is refused even when both are null, so the reader must note that it saw the
    // key and not whether a value is set. For a code of 11 the text reader says only `expected
    // value`, while the buffered one can name the integer it holds.
    const Case cases[] = {
        {"{}", "missing field `code`", "missing field `code`"},
        {R"({"code":"internal"})", "missing field `message`", "missing field `message`"},
        {R"({"code":"internal","message":"m","hint":null,"hint":null})", "duplicate field `hint`",
         "duplicate field `hint`"},
        {"[]", "invalid length 0, expected struct ApiError with 4 elements",
         "invalid length 0, expected struct ApiError with 4 elements"},
        {R"(["internal"])", "invalid length 1, expected struct ApiError with 4 elements",
         "invalid length 1, expected struct ApiError with 4 elements"},
        {R"({"code":11,"message":"m"})", "expected value", "invalid type: integer `11`, expected string or map"},
        {R"({"code":{},"message":"m"})", "expected value", "invalid value: map, expected map with a single key"},
        {R"({"code":{"rate_limited":{}},"message":"m"})", "invalid type: map, expected unit", nullptr},
        {R"({"code":"internal","message":null})", "invalid type: null, expected a string",
         "invalid type: null, expected a string"},
        {"true", "invalid type: boolean `true`, expected struct ApiError",
         "invalid type: boolean `true`, expected struct ApiError"},
        {R"({"code":"internal","message":"m","details":nul})", "expected ident", nullptr},
        {R"({"code":"internal","message":"m","details":nul)", "EOF while parsing a value", nullptr},
    };
    for (const auto& c : cases) {
        auto t = read_from_text<ApiError>(std::string_view(c.text));
        ASSERT_FALSE(t) << c.text;
        // The text form is compared by the start of its message and must know its position; the
        // buffered form is compared whole.
        EXPECT_TRUE(t.error().message.starts_with(c.from_text)) << c.text << ": " << t.error().message;
        EXPECT_TRUE(t.error().has_position()) << c.text;
        if (c.from_content) {
            auto b = from_content(c.text);
            ASSERT_FALSE(b) << c.text;
            EXPECT_EQ(b.error().message, c.from_content) << c.text;
        }
    }
    // The buffered form takes an empty object for the null of a wrapped code.
    auto ok = from_content(R"({"code":{"rate_limited":{}},"message":"m"})");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->code, ErrorCode::rate_limited);
}

// In the buffered form the single key may be a number that counts into the codes from 0: 0 is
// syntax_error and 11 is rate_limited. An index past the known codes, such as 1000, gives unknown
// like an unknown name does.
TEST(ErrorCodeReader, BufferedFormTakesAnIndexAsTheKey) {
    struct Case {
        Content key;
        ErrorCode code;
    };
    Case cases[] = {{Content::u64(11), ErrorCode::rate_limited},
                    {Content::unsigned_of(Content::Kind::u8, 0), ErrorCode::syntax_error},
                    {Content::u64(24), ErrorCode::unknown},
                    {Content::u64(1000), ErrorCode::unknown}};
    // The loop takes each case by plain reference because the key is moved into the map; only the
    // code is used after that.
    for (auto& c : cases) {
        Content::Map map;
        map.emplace_back(std::move(c.key), Content::unit());
        auto code = codec::read_from_content<ErrorCode>(Content::map(std::move(map)));
        ASSERT_TRUE(code);
        EXPECT_EQ(*code, c.code);
    }
    Content::Map bad;
    // A valid index does not excuse the value: it must still be a unit, as with a name.
    bad.emplace_back(Content::u64(1), Content::boolean(true));
    EXPECT_EQ(codec::read_from_content<ErrorCode>(Content::map(std::move(bad))).error().message,
              "invalid type: boolean `true`, expected unit");
    Content::Map neg;
    // A negative number is no index at all, so it is an error and not an unknown code.
    neg.emplace_back(Content::i64(-1), Content::unit());
    EXPECT_EQ(codec::read_from_content<ErrorCode>(Content::map(std::move(neg))).error().message,
              "invalid type: integer `-1`, expected variant identifier");
}

TEST(ApiErrorReader, ReadsTheErrorBody) {
    auto body = read_from_text<ErrorBody>(R"({"error":{"code":"not_found","message":"gone","hint":"look"}})");
    ASSERT_TRUE(body) << body.error().to_string();
    EXPECT_EQ(body->error.code, ErrorCode::not_found);
    EXPECT_EQ(body->error.hint, "look");
}

}  // namespace
}  // namespace tessarin::protocol
