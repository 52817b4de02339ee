/*
 * Checks how the JSON text of one stream event becomes an AskEvent, whose alternative is picked by
 * a `type` tag. Each piece of input goes through read_event, and the result is compared either
 * with a hand-built event or with an exact error text. Two tables cover accepted and refused
 * input; the remaining tests look closer at nested answers, error positions, tag matching and the
 * writing of usage. Nothing is shared between tests but two stateless helpers, so they can run in
 * any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "protocol/ask_event.hpp"
#include "protocol/error.hpp"
#include "tests/protocol/read_forms.hpp"

using namespace tessarin::protocol;

namespace {

// Wraps one alternative in the outer struct, so that a table row can name just the alternative and
// still be compared with a whole decoded event.
AskEvent event(AskEvent::Variant v) { return AskEvent{std::move(v)}; }

// As the event stream reads one event's data.
JsonResult<AskEvent> read_event(std::string_view data) {
    // No check for the end of input is made after the read. The test with trailing text relies on
    // that, so adding one here would make it fail.
    auto reader = JsonReader::from_str(data);
    return AskEvent::read_from_text(reader);
}

TEST(AskEvent, ReadsEachKind) {
    // The numbers are credits 3, model_credits 1 and engine_credits 2, all different so that
    // swapped members would show. The array `[3,1,2]` in the rows below gives the same order.
    const AskUsage usage{3, 1, 2};
    struct Case {
        std::string json;
        AskEvent expected;
    };
    // Built member by member because the code and message sit in a nested error. Its usage keeps
    // the default, which has to equal both an absent `usage` and `"usage":null`.
    AskEvent::Error failed;
    failed.error.code = ErrorCode::unknown;
    failed.error.message = "m";
    // The tag may stand before or after the members, or come first in an array with the members in
    // order: `["done",2,[3,1,2,null,null,null,null]]` is primary 2 and then all seven usage
    // elements. A tag or phase that matches no name gives the unknown value instead of an error,
    // and case counts, so `Query` is unknown. The id 4294967295 is the largest u32.
    const std::vector<Case> cases = {
        {R"({"phase":"reading","type":"status"})", event(AskEvent::Status{AskPhase::reading})},
        {R"({"type":"status","phase":"someday"})", event(AskEvent::Status{AskPhase::unknown})},
        {R"({"type":"status","phase":"unknown"})", event(AskEvent::Status{AskPhase::unknown})},
        {R"({"type":"status","phase":{"writing":null}})", event(AskEvent::Status{AskPhase::writing})},
        {R"(["status","writing"])", event(AskEvent::Status{AskPhase::writing})},
        {R"({"type":"someday","x":[1,{"y":2}]})", event(AskEvent::Unknown{})},
        {R"({"type":"Query"})", event(AskEvent::Unknown{})},
        {R"(["someday"])", event(AskEvent::Unknown{})},
        {R"j({"type":"query","id":4294967295,"query":"diff(x^2, x)"})j",
         event(AskEvent::Query{4294967295u, "diff(x^2, x)"})},
        {R"({"type":"text","delta":"a\nb"})", event(AskEvent::Text{"a\nb"})},
        {R"({"type":"done","usage":{"credits":3,"model_credits":1,"engine_credits":2}})",
         event(AskEvent::Done{std::nullopt, usage})},
        {R"({"type":"done","primary":null,"usage":[3,1,2]})", event(AskEvent::Done{std::nullopt, usage})},
        {R"(["done",2,[3,1,2,null,null,null,null]])", event(AskEvent::Done{2u, usage})},
        {R"({"type":"error","error":{"code":"someday","message":"m"}})", event(failed)},
        {R"({"type":"error","error":{"code":"someday","message":"m"},"usage":null})", event(failed)},
        {R"(["error",{"code":"someday","message":"m"}])", event(failed)},
    };
    for (const auto& c : cases) {
        auto got = read_event(c.json);
        // The assertion ends the test at the first failed row, because the next line dereferences
        // the result and needs a value there.
        ASSERT_TRUE(got) << c.json << ": " << got.error().to_string();
        EXPECT_EQ(*got, c.expected) << c.json;
    }
}

TEST(AskEvent, CarriesAWholeAnswerAndUsageWithANotice) {
    // The adjacent literals join into one JSON text. The id stands before the tag here, so it has
    // to be kept until the tag has named the variant.
    auto got = read_event(
        R"({"id":7,"type":"answer","response":{"id":"q","status":"cut",)"
        R"("effort":{"level":"quick","cut":true,"lifts_at":"deep"},)"
        R"("usage":{"credits":30,"limited_by":"effort","limit":30,"notice":{"kind":1,"below_percent":10,"left":5,"limit":50,"resets_at":"t"}}}})");
    ASSERT_TRUE(got) << got.error().to_string();
    // std::get throws if another alternative was chosen, which fails the test before any member is
    // looked at.
    const auto& answer = std::get<AskEvent::Answer>(got->value);
    EXPECT_EQ(answer.id, 7u);
    EXPECT_EQ(answer.response.status, Status::cut);
    EXPECT_EQ(answer.response.effort.lifts_at, Effort::deep);
    EXPECT_EQ(answer.response.usage.limited_by, LimitSource::effort);
    // Inside the stream a notice's kind may be given by position.
    EXPECT_EQ(answer.response.usage.notice, (UsageNotice{UsageNotice::DailyLimitLow{10, 5, 50, "t"}}));

    // Two less common spellings are accepted inside usage: `{"balance":{}}` names a variant with
    // an empty map where null would do, and the notice is an array of its tag followed by its one
    // member.
    auto done = read_event(R"({"type":"done","usage":{"credits":3,"model_credits":1,"engine_credits":2,"balance":7,)"
                           R"("limited_by":{"balance":{}},"notice":["renewal_failed","https://pay"]}})");
    ASSERT_TRUE(done) << done.error().to_string();
    const auto& u = std::get<AskEvent::Done>(done->value).usage;
    EXPECT_EQ(u.balance, 7.0);
    EXPECT_EQ(u.limited_by, LimitSource::balance);
    EXPECT_EQ(u.notice, UsageNotice{UsageNotice::RenewalFailed{"https://pay"}});

    auto failed = read_event(R"({"type":"query_failed","id":2,"error":{"code":"someday","message":"m"}})");
    ASSERT_TRUE(failed) << failed.error().to_string();
    EXPECT_EQ(std::get<AskEvent::QueryFailed>(failed->value).error.message, "m");
}

TEST(AskEvent, RefusesWithExactTexts) {
    // The texts are part of what is promised, so a change of wording in the codec has to be made
    // here too.
    struct Case {
        std::string json, message;
    };
    // Array lengths leave out the tag: `["query",1]` has length 1 of 2. `["done"]` stops at 0 and
    // `["done",null]` at 1, so in an array `primary` may be null but not left out, while in an
    // object it may be missing. The id 4294967296 is one past the largest u32 and still an
    // integer, hence a bad value; 1.5 is a bad type.
    for (const auto& c : std::vector<Case>{
             {"", "EOF while parsing a value"},
             {"   ", "EOF while parsing a value"},
             {"[]", "missing field `type`"},
             {"{}", "missing field `type`"},
             {R"({"phase":"reading"})", "missing field `type`"},
             {R"("status")", R"(invalid type: string "status", expected internally tagged enum AskEvent)"},
             {"5", "invalid type: integer `5`, expected internally tagged enum AskEvent"},
             {R"(["someday",1])", "invalid length 1, expected 0 elements in sequence"},
             {R"({"type":"text"})", "missing field `delta`"},
             {R"({"type":"text","delta":"a","delta":"b"})", "duplicate field `delta`"},
             {R"({"type":"status","phase":"reading","type":"text"})", "duplicate field `type`"},
             {R"({"type":5})", "invalid type: integer `5`, expected variant identifier"},
             {R"([3])", "invalid type: integer `3`, expected variant identifier"},
             {R"({"type":"status"})", "missing field `phase`"},
             {R"(["status"])", "invalid length 0, expected struct variant AskEvent::Status with 1 element"},
             {R"(["text"])", "invalid length 0, expected struct variant AskEvent::Text with 1 element"},
             {R"(["query",1])", "invalid length 1, expected struct variant AskEvent::Query with 2 elements"},
             {R"(["done"])", "invalid length 0, expected struct variant AskEvent::Done with 2 elements"},
             {R"(["done",null])", "invalid length 1, expected struct variant AskEvent::Done with 2 elements"},
             {R"(["error"])", "invalid length 0, expected struct variant AskEvent::Error with 2 elements"},
             {R"({"type":"query","query":"q"})", "missing field `id`"},
             {R"({"type":"query","id":1})", "missing field `query`"},
             {R"({"type":"answer","id":1})", "missing field `response`"},
             {R"({"type":"query_failed","id":1})", "missing field `error`"},
             {R"({"type":"error"})", "missing field `error`"},
             {R"({"type":"done","primary":2})", "missing field `usage`"},
             {R"({"type":"query","id":4294967296,"query":"q"})", "invalid value: integer `4294967296`, expected u32"},
             {R"({"type":"query","id":1.5,"query":"q"})", "invalid type: floating point `1.5`, expected u32"},
             {R"({"type":"done","primary":-1,"usage":[1,1,1]})", "invalid value: integer `-1`, expected u32"},
             {R"({"type":"done","usage":{"credits":"3","model_credits":1,"engine_credits":2}})",
              R"(invalid type: string "3", expected f64)"},
             {R"({"type":"done","usage":{"credits":3,"model_credits":1}})", "missing field `engine_credits`"},
             {R"({"type":"done","usage":[1,2]})", "invalid length 2, expected struct AskUsage with 7 elements"},
             {R"({"type":"done","usage":[1,2,3,null,null,null,null,8]})",
              "invalid length 8, expected 7 elements in sequence"},
             {R"({"type":"done","usage":"x"})", R"(invalid type: string "x", expected struct AskUsage)"},
             {R"({"type":"done","usage":{"credits":3,"credits":3,"model_credits":1,"engine_credits":2}})",
              "duplicate field `credits`"},
             {R"({"type":"done","usage":{"credits":3,"model_credits":1,"engine_credits":2,"limited_by":3}})",
              "invalid type: integer `3`, expected string or map"},
             {R"({"type":"status","phase":{}})", "invalid value: map, expected map with a single key"},
             {R"({"type":"status","phase":4})", "invalid type: integer `4`, expected string or map"},
             {R"({"type":"answer","id":1,"response":{"id":"q"}})", "missing field `status`"},
             {R"({"type":"text","delta":"a")", "EOF while parsing an object"},
         }) {
        auto got = read_event(c.json);
        // The error may be read only from a failed result, so an unexpected success has to end the
        // test here.
        ASSERT_FALSE(got) << c.json;
        // Compares the bare message without a position, so a row holds for errors that have one
        // and for those that have none.
        EXPECT_EQ(got.error().message, c.message) << c.json;
    }
}

TEST(AskEvent, ScanErrorsCarryPositionsAndMemberErrorsNone) {
    // A tag of the wrong type is found while the text is still being scanned, so the error can say
    // where the reader stood.
    auto scan = read_event("{\"type\":\n 5}");
    ASSERT_FALSE(scan);
    EXPECT_TRUE(scan.error().has_position());
    // The missing `delta` comes to light when the members are decoded for the chosen variant, and
    // that error has no place in the text.
    auto member = read_event(R"({"type":"text"})");
    ASSERT_FALSE(member);
    EXPECT_FALSE(member.error().has_position());
    // The reader stops after the value: what follows is the caller's.
    EXPECT_TRUE(read_event(R"({"type":"text","delta":"a"} trailing)"));
    // Nesting deeper than the reader's budget fails rather than recursing.
    const std::string deep = R"({"type":"text","delta":"a","x":)" + std::string(300, '[') + std::string(300, ']') + "}";
    // The lists sit in `x`, a member the text variant does not have, so dropped members count
    // toward the nesting limit as well.
    EXPECT_EQ(read_event(deep).error().message, "recursion limit exceeded");
}

TEST(AskEvent, TagMatcher) {
    // An index is the position of the alternative in the variant. The named tags take 0 to 6, and
    // 7, the result for a name that matches none, is where Unknown stands. Reordering the
    // alternatives without the names would break this.
    for (const auto& [name, index] : std::initializer_list<std::pair<const char*, std::size_t>>{
             {"status", 0}, {"query_failed", 3}, {"error", 6}, {"Query", 7}, {"", 7}}) {
        EXPECT_EQ(codec::detail::match_tag<AskEvent::Variant>(name), index) << name;
    }
    // Comparing the result directly with an event is true only if the read succeeded, so this
    // covers success and value at once.
    EXPECT_EQ(read_event(R"({"type":"Query"})"), (AskEvent{AskEvent::Unknown{}}));
    EXPECT_EQ(read_event(R"({"type": 3})").error().message, "invalid type: integer `3`, expected variant identifier");
    EXPECT_EQ(read_event(R"({"type":)").error().message, "EOF while parsing a value");
}

TEST(AskEvent, UsageIsWrittenWithItsPresentMembersInOrder) {
    // The members are given by position: balance is the empty one, followed by limited_by, limit
    // and notice.
    AskUsage u{3, 1, 2, std::nullopt, LimitSource::day, 10, UsageNotice{UsageNotice::RenewalFailed{"u"}}};
    // An empty member is left out, not written as null, so `balance` does not appear. Whole
    // doubles keep a decimal, 3 becoming `3.0`, and the notice's tag is written ahead of its
    // members.
    EXPECT_EQ(codec::write_to_text(u),
              R"({"credits":3.0,"model_credits":1.0,"engine_credits":2.0,"limited_by":"day","limit":10.0,)"
              R"("notice":{"kind":"renewal_failed","url":"u"}})");
    // Reading the written text back has to give an equal value, so the omitted balance must come
    // back empty.
    EXPECT_EQ(codec::read_from_text<AskUsage>(codec::write_to_text(u)), u);
}

}  // namespace
