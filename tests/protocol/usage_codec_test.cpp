/*
 * Checks how a Usage record and the notice inside it are read from JSON and written back. The two
 * large tests are tables: read_forms::read takes each text through the value, text and content
 * forms, and the result is compared with one expected record or with the exact error text for that
 * form. Later tests call the UsageNotice readers and integer codecs directly, with hand-built
 * content, cut-off text or bare numbers. The last test writes a record as text and reads it back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/usage_codec.hpp"
#include "tests/protocol/read_forms.hpp"

using namespace tessarin::protocol;
using read_forms::Bad;
using read_forms::Form;

namespace {

Usage usage(double credits) { return Usage{credits}; }
// Credits is fixed at 1, so a JSON case compared with this result must also say credits 1.
Usage with_notice(UsageNotice::Variant v) {
    Usage u{1};
    u.notice = UsageNotice{std::move(v)};
    return u;
}

struct Good {
    std::string json;
    Usage expected;
};

// Null and absent members must read alike, an array may stop early once credits is there, and
// unknown members are skipped with their nested content. In [5, 2.5] the second element lands in
// balance, because array elements are taken in field order.
TEST(UsageCodec, ReadsTheSameRecordInEveryForm) {
    // The initialisers are positional: credits, balance, limit source, limit. The nullopt holds
    // the place of the balance so that the plan and the 100 reach the right fields.
    Usage plan_limit{1, std::nullopt, LimitSource::plan, 100};
    Usage plan_only{1, std::nullopt, LimitSource::plan};
    Usage unknown_source{1, std::nullopt, LimitSource::unknown};
    // Unrecognised names are not errors: limited_by tomorrow becomes LimitSource::unknown, and
    // kind someday_notice becomes Unknown with its other members skipped. A notice may be an
    // object with its kind at any position, or an array that starts with the kind. The first
    // CreditsLow case has left before below_percent in the JSON but after it in the struct, so
    // object members are matched by name. The 255 is the largest value a u8 below_percent can
    // take.
    const std::vector<Good> cases = {
        {R"({"credits":5})", usage(5)},
        {R"({"credits":5,"balance":null,"limited_by":null,"limit":null,"notice":null})", usage(5)},
        {R"([5])", usage(5)},
        {R"([5, 2.5])", Usage{5, 2.5}},
        {R"({"credits":12,"other":{"deep":[1,{"x":null}]}})", usage(12)},
        {R"({"credits":1,"limited_by":"plan","limit":100})", plan_limit},
        {R"({"credits":1,"limited_by":{"plan":null}})", plan_only},
        {R"({"credits":1,"limited_by":"tomorrow"})", unknown_source},
        {R"({"credits":1,"notice":{"left":12.5,"kind":"credits_low","resets_at":"t","allowance":500,"below_percent":10,"x":[1]}})",
         with_notice(UsageNotice::CreditsLow{10, 12.5, 500, "t"})},
        {R"({"credits":1,"notice":{"kind":"credits_low","below_percent":255,"left":0,"allowance":0,"resets_at":""}})",
         with_notice(UsageNotice::CreditsLow{255, 0, 0, ""})},
        {R"({"credits":1,"notice":["daily_limit_low",10,5,50,"t"]})",
         with_notice(UsageNotice::DailyLimitLow{10, 5, 50, "t"})},
        {R"({"credits":1,"notice":["renewal_failed","u"]})", with_notice(UsageNotice::RenewalFailed{"u"})},
        {R"({"credits":1,"notice":{"kind":"someday_notice","anything":[1,2]}})", with_notice(UsageNotice::Unknown{})},
        {R"({"credits":1,"notice":{"kind":"unknown"}})", with_notice(UsageNotice::Unknown{})},
        {R"({"credits":1,"notice":["someday_notice"]})", with_notice(UsageNotice::Unknown{})},
    };
    for (const auto& c : cases) {
        for (Form f : read_forms::all_forms) {
            auto got = read_forms::read<Usage>(f, c.json);
            // This must be an assertion, because the next line dereferences got. The error is
            // streamed only when the assertion fails, so a good result is never asked for one.
            ASSERT_TRUE(got) << read_forms::form_name(f) << " " << c.json << ": " << got.error().message;
            EXPECT_EQ(*got, c.expected) << read_forms::form_name(f) << " " << c.json;
        }
    }
}

// Pins the exact message for input that at least one form refuses. The three texts of a case stand
// in the order value, text, content, and ok marks a form that accepts the input.
TEST(UsageCodec, RefusesWithTheTextOfEachForm) {
    const std::string notice = R"({"credits":1,"notice":)";
    // Closes the object that notice opens: n("[]") gives {"credits":1,"notice":[]}. The argument
    // need not be valid JSON, which the nil case relies on.
    auto n = [&](const std::string& rest) { return notice + rest + "}"; };
    // A repeated member is accepted in the value form, since a parsed object holds one value per
    // name, while text and content see both. A notice array counts only the elements after its
    // kind, so ["daily_limit_low",10,5] has length 2, not 3. For a u8, 10.0 is refused by its type
    // although it is a whole number, whereas 256 and -1 are integers and fail by their value.
    const std::vector<Bad> cases = {
        {"{}", "missing field `credits`", "missing field `credits`", "missing field `credits`"},
        {R"({"balance":3})", "missing field `credits`", "missing field `credits`", "missing field `credits`"},
        {R"({"credits":null})", "invalid type: null, expected f64", "invalid type: null, expected f64",
         "invalid type: null, expected f64"},
        {R"({"credits":"5"})", R"(invalid type: string "5", expected f64)", R"(invalid type: string "5", expected f64)",
         R"(invalid type: string "5", expected f64)"},
        {"[]", "invalid length 0, expected struct Usage with 5 elements",
         "invalid length 0, expected struct Usage with 5 elements",
         "invalid length 0, expected struct Usage with 5 elements"},
        {"[1,null,null,null,null,6]", "invalid length 6, expected fewer elements in array", "trailing characters",
         "invalid length 6, expected 5 elements in sequence"},
        {"[1,null,null,null,null,]", "trailing comma", "trailing comma", "trailing comma"},
        {R"("x")", R"(invalid type: string "x", expected struct Usage)",
         R"(invalid type: string "x", expected struct Usage)", R"(invalid type: string "x", expected struct Usage)"},
        {R"({"credits":1,"credits":2})", "ok", "duplicate field `credits`", "duplicate field `credits`"},
        {R"({"credits":1,"limit":null,"limit":2})", "ok", "duplicate field `limit`", "duplicate field `limit`"},
        // Limit sources.
        {R"({"credits":1,"limited_by":{"plan":{}}})", "invalid type: map, expected unit",
         "invalid type: map, expected unit", "ok"},
        {R"({"credits":1,"limited_by":{"plan":1}})", "invalid type: integer `1`, expected unit",
         "invalid type: integer `1`, expected unit", "invalid type: integer `1`, expected unit"},
        {R"({"credits":1,"limited_by":{}})", "invalid value: map, expected map with a single key", "expected value",
         "invalid value: map, expected map with a single key"},
        {R"({"credits":1,"limited_by":3})", "invalid type: integer `3`, expected string or map", "expected value",
         "invalid type: integer `3`, expected string or map"},
        // Notices.
        {n(R"({"kind":"credits_low","below_percent":256,"left":1,"allowance":2,"resets_at":"t"})"),
         "invalid value: integer `256`, expected u8", "invalid value: integer `256`, expected u8",
         "invalid value: integer `256`, expected u8"},
        {n(R"({"kind":"credits_low","below_percent":10.0,"left":1,"allowance":2,"resets_at":"t"})"),
         "invalid type: floating point `10.0`, expected u8", "invalid type: floating point `10.0`, expected u8",
         "invalid type: floating point `10.0`, expected u8"},
        {n(R"({"kind":"credits_low","below_percent":-1,"left":1,"allowance":2,"resets_at":"t"})"),
         "invalid value: integer `-1`, expected u8", "invalid value: integer `-1`, expected u8",
         "invalid value: integer `-1`, expected u8"},
        {n(R"({"kind":"credits_low","below_percent":1,"left":null,"allowance":2,"resets_at":"t"})"),
         "invalid type: null, expected f64", "invalid type: null, expected f64", "invalid type: null, expected f64"},
        {n(R"({"kind":"credits_low"})"), "missing field `below_percent`", "missing field `below_percent`",
         "missing field `below_percent`"},
        {n(R"({"kind":"renewal_failed"})"), "missing field `url`", "missing field `url`", "missing field `url`"},
        {n(R"({"kind":"renewal_failed","url":7})"), "invalid type: integer `7`, expected a string",
         "invalid type: integer `7`, expected a string", "invalid type: integer `7`, expected a string"},
        {n(R"(["renewal_failed"])"),
         "invalid length 0, expected struct variant UsageNotice::RenewalFailed with 1 element",
         "invalid length 0, expected struct variant UsageNotice::RenewalFailed with 1 element",
         "invalid length 0, expected struct variant UsageNotice::RenewalFailed with 1 element"},
        {n(R"(["renewal_failed","u","v"])"), "invalid length 2, expected 1 element in sequence",
         "invalid length 2, expected 1 element in sequence", "invalid length 2, expected 1 element in sequence"},
        {n(R"(["daily_limit_low",10,5])"),
         "invalid length 2, expected struct variant UsageNotice::DailyLimitLow with 4 elements",
         "invalid length 2, expected struct variant UsageNotice::DailyLimitLow with 4 elements",
         "invalid length 2, expected struct variant UsageNotice::DailyLimitLow with 4 elements"},
        {n(R"(["credits_low",1,2,3,"t",5])"), "invalid length 5, expected 4 elements in sequence",
         "invalid length 5, expected 4 elements in sequence", "invalid length 5, expected 4 elements in sequence"},
        {n(R"(["someday_notice",1])"), "invalid length 1, expected 0 elements in sequence",
         "invalid length 1, expected 0 elements in sequence", "invalid length 1, expected 0 elements in sequence"},
        {n(R"({"url":"u"})"), "missing field `kind`", "missing field `kind`", "missing field `kind`"},
        {n("[]"), "missing field `kind`", "missing field `kind`", "missing field `kind`"},
        {n(R"({"kind":"renewal_failed","kind":"renewal_failed","url":"u"})"), "ok", "duplicate field `kind`",
         "duplicate field `kind`"},
        {n(R"({"kind":"renewal_failed","url":"a","url":"b"})"), "ok", "duplicate field `url`", "duplicate field `url`"},
        {n(R"({"kind":2,"url":"u"})"), "invalid type: integer `2`, expected variant identifier",
         "invalid type: integer `2`, expected variant identifier", "ok"},
        {n(R"({"kind":null,"url":"u"})"), "invalid type: null, expected variant identifier",
         "invalid type: null, expected variant identifier", "invalid type: null, expected variant identifier"},
        {n(R"("credits_low")"), R"(invalid type: string "credits_low", expected internally tagged enum UsageNotice)",
         R"(invalid type: string "credits_low", expected internally tagged enum UsageNotice)",
         R"(invalid type: string "credits_low", expected internally tagged enum UsageNotice)"},
        {n("nil"), "expected ident", "expected ident", "expected ident"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_forms::outcome(read_forms::read<Usage>(Form::value, c.json)), c.value) << "value " << c.json;
        EXPECT_EQ(read_forms::outcome(read_forms::read<Usage>(Form::text, c.json)), c.text) << "text " << c.json;
        EXPECT_EQ(read_forms::outcome(read_forms::read<Usage>(Form::content, c.json)), c.content)
            << "content " << c.json;
    }
}

// The content form reads a numeric kind as a position among the variants, so 2 selects
// RenewalFailed. The table above has the value and text forms refuse the same notice. Position 9
// matches no variant and gives Unknown, not an error.
TEST(UsageCodec, NoticeKindAsNumberSelectsByPositionOnlyInTheAskStream) {
    auto got = read_forms::read<Usage>(Form::content, R"({"credits":1,"notice":{"kind":2,"url":"u"}})");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->notice, UsageNotice{UsageNotice::RenewalFailed{"u"}});
    got = read_forms::read<Usage>(Form::content, R"({"credits":1,"notice":{"kind":9}})");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->notice, UsageNotice{UsageNotice::Unknown{}});
}

// A member is known to be missing only once the notice has ended, so the reported place is the end
// of the notice and not one of its members.
TEST(UsageCodec, AnErrorInsideANoticeReadFromTextTakesThePositionWhereTheUsageStopped) {
    const std::string json =
        "{\"credits\":1,\n\"notice\":{\"kind\":\"credits_low\",\"below_percent\":1,\"left\":1,\"allowance\":2}}";
    auto got = codec::read_from_text<Usage>(json);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, "missing field `resets_at`");
    EXPECT_EQ(got.error().line, 2u);
    EXPECT_EQ(got.error().column, 72u);  // just after the notice
    // A whole field error in the text form carries its own place.
    got = codec::read_from_text<Usage>("{\"credits\":\n  \"5\"}");
    // Two spaces and the three characters of the quoted 5 make column 5, so the place is the end
    // of the wrong value.
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().to_string(), "invalid type: string \"5\", expected f64 at line 2 column 5");
}

TEST(UsageCodec, TagsInEachForm) {
    const auto unknown = UsageNotice{UsageNotice::Unknown{}};
    const auto renewal = UsageNotice{UsageNotice::RenewalFailed{"u"}};
    EXPECT_EQ(UsageNotice::read_from_value(JsonValue::parse(R"({"kind":"renewal_failed","url":"u"})")), renewal);
    // Kind names are matched with their case, so Credits_low counts as an unrecognised name and
    // reads as Unknown. The number in the next check is a wrong type and fails.
    EXPECT_EQ(UsageNotice::read_from_value(JsonValue::parse(R"({"kind":"Credits_low"})")), unknown);
    EXPECT_EQ(UsageNotice::read_from_value(JsonValue::parse(R"({"kind":1})")).error().message,
              "invalid type: integer `1`, expected variant identifier");

    // The kind comes last here, so the text reader meets url before it can know which variant that
    // member belongs to.
    auto r = JsonReader::from_bytes(R"({"url":"u",  "kind":  "renewal_failed"})");
    EXPECT_EQ(UsageNotice::read_from_text(r), renewal);
    r = JsonReader::from_bytes(R"({"kind":  )");
    EXPECT_EQ(UsageNotice::read_from_text(r).error().message, "EOF while parsing a value");
    r = JsonReader::from_bytes(R"({"kind":[1]})");
    EXPECT_EQ(UsageNotice::read_from_text(r).error().message, "invalid type: sequence, expected variant identifier");

    // Builds the notice by hand so that the test chooses the exact Content type of the tag, which
    // JSON text would leave to the parser.
    const auto with_kind = [](Content kind) {
        Content::Map map;
        map.emplace_back(Content::string("kind"), std::move(kind));
        map.emplace_back(Content::string("url"), Content::string("u"));
        return UsageNotice::read_from_content(Content::map(std::move(map)));
    };
    EXPECT_EQ(with_kind(Content::str("renewal_failed")), renewal);
    EXPECT_EQ(with_kind(Content::u64(2)), renewal);
    // An unsigned number counts as a position, and 70 lies beyond the variants, so it gives
    // Unknown. The signed -1 is no position and is refused by its type.
    EXPECT_EQ(with_kind(Content::u64(70)), unknown);
    EXPECT_EQ(with_kind(Content::i64(-1)).error().message, "invalid type: integer `-1`, expected variant identifier");
}

TEST(UsageCodec, SmallUnsignedReaders) {
    struct Case {
        const char* json;
        std::string outcome;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"0", "ok"},
             {"18446744073709551615", "ok"},
             {"-1", "invalid value: integer `-1`, expected u64"},
             {"1.5", "invalid type: floating point `1.5`, expected u64"},
             {"\"1\"", "invalid type: string \"1\", expected u64"},
             {"", "EOF while parsing a value"},
         }) {
        auto r = JsonReader::from_str(c.json);
        EXPECT_EQ(read_forms::outcome(codec::Codec<std::uint64_t>::from_text(r)), c.outcome) << c.json;
    }
    // The table only asks whether the largest u64 is accepted. Here its exact value is checked
    // too, which a detour through a double would lose, and the leading space must be skipped.
    auto r = JsonReader::from_bytes(" 18446744073709551615");
    EXPECT_EQ(codec::Codec<std::uint64_t>::from_text(r), UINT64_MAX);
    // 255 is the last value a u8 holds and 256 the first it refuses. 2.0 is refused as a floating
    // point number even though its value would fit.
    EXPECT_EQ(codec::Codec<std::uint8_t>::from_value(JsonValue(255)), 255);
    EXPECT_EQ(codec::Codec<std::uint8_t>::from_value(JsonValue(256)).error().message,
              "invalid value: integer `256`, expected u8");
    EXPECT_EQ(codec::Codec<std::uint8_t>::from_value(JsonValue(2.0)).error().message,
              "invalid type: floating point `2.0`, expected u8");
}

TEST(UsageCodec, WritesANoticeWithItsKindFirstAndReadsItBack) {
    const Usage u = with_notice(UsageNotice::DailyLimitLow{10, 4.5, 50, "2026-01-01T00:00:00Z"});
    const std::string text = codec::write_to_text(u);
    // Balance, limit source and limit are unset and so left out, not written as null. Doubles keep
    // a decimal point, so 50 becomes 50.0, while below_percent is an integer and stays 10.
    EXPECT_EQ(text, R"({"credits":1.0,"notice":{"kind":"daily_limit_low","below_percent":10,"left":4.5,"limit":50.0,)"
                    R"("resets_at":"2026-01-01T00:00:00Z"}})");
    EXPECT_EQ(codec::read_from_text<Usage>(text), u);
    // Unknown{} is written under the kind unknown, which the first table reads back as Unknown{}.
    EXPECT_EQ(codec::write_to_text(with_notice(UsageNotice::Unknown{})),
              R"({"credits":1.0,"notice":{"kind":"unknown"}})");
}

}  // namespace
