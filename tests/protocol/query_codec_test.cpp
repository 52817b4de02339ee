/*
 * Pins the JSON form of QueryRequest and of the Effort, EffortChoice and Rendered parts it builds
 * on or sits beside. Writer tests build a record in code, write it and compare the exact text;
 * reader tests go the other way and compare either the record or the error message. A round trip
 * joins the two halves, and a few cases repeat a rule on a parsed JsonValue or buffered Content
 * instead of text. The tests share no state, since full_request builds a new record on each call.
 */
#include "protocol/query_codec.hpp"

#include <gtest/gtest.h>

namespace tessarin::protocol {
namespace {

using codec::read_from_str;
using codec::read_from_text;
using codec::write_to_text;

// Gives all seven members a value that the writer puts out, so the byte-for-byte test sees the
// whole member order and the round trip would notice a member lost in either direction.
QueryRequest full_request() {
    QueryRequest r;
    r.query = "integrate(x*exp(x), x)";
    r.effort = EffortChoice{EffortChoice::Level{Effort::deep}};
    r.steps = true;
    r.format = {Format::input, Format::tex};
    r.improve = false;
    r.alternatives = 2;
    r.allow_unknown = true;
    return r;
}

TEST(QueryRequestWriter, WritesTheRequestBodiesByteForByte) {
    QueryRequest bare;
    bare.query = "integrate(x*exp(x), x)";
    QueryRequest credits = bare;
    // Credits go out as a bare number under the same key that carries a level word, so the JSON
    // type alone tells the two kinds of effort apart on reading.
    credits.effort = EffortChoice{EffortChoice::Credits{2500}};
    EXPECT_EQ(write_to_text(full_request()),
              "{\"query\":\"integrate(x*exp(x), x)\",\"effort\":\"deep\",\"steps\":true,\"format\":[\"input\",\"tex\"],"
              "\"improve\":false,\"alternatives\":2,\"allow_unknown\":true}");
    EXPECT_EQ(write_to_text(bare), "{\"query\":\"integrate(x*exp(x), x)\"}");
    EXPECT_EQ(write_to_text(credits), "{\"query\":\"integrate(x*exp(x), x)\",\"effort\":2500}");
}

// A member is left out when it was never changed from its default, not when it is empty or zero.
// The default format list is therefore not empty: clearing it gives "format":[], while an
// untouched request writes no format at all. In the same way improve false and alternatives 0 are
// real choices that must reach the text.
TEST(QueryRequestWriter, OmitsDefaultsButKeepsSetValues) {
    struct Case {
        void (*set)(QueryRequest&);
        const char* expected;
    };
    const Case cases[] = {
        {[](QueryRequest&) {}, R"({"query":"x"})"},
        {[](QueryRequest& r) { r.format = {}; }, R"({"query":"x","format":[]})"},
        {[](QueryRequest& r) { r.format = {Format::tex}; }, R"({"query":"x","format":["tex"]})"},
        {[](QueryRequest& r) {
             // A repeated format stays repeated, as the writer does not merge equal entries.
             r.format = {Format::input, Format::input};
         },
         R"({"query":"x","format":["input","input"]})"},
        {[](QueryRequest& r) { r.improve = false; }, R"({"query":"x","improve":false})"},
        {[](QueryRequest& r) { r.alternatives = 0; }, R"({"query":"x","alternatives":0})"},
        {[](QueryRequest& r) { r.query = "a\"b\nc"; }, R"({"query":"a\"b\nc"})"},
        {[](QueryRequest& r) { r.effort = EffortChoice{EffortChoice::Credits{0}}; }, R"({"query":"x","effort":0})"},
    };
    for (const auto& c : cases) {
        // Each case starts from a new request, otherwise a member set by one case would show up in
        // the text of the next.
        QueryRequest r;
        r.query = "x";
        c.set(r);
        EXPECT_EQ(write_to_text(r), c.expected);
    }
}

// A catch-all level could never be read back, so it is never written.
TEST(QueryRequestWriter, LeavesOutTheCatchAllLevel) {
    QueryRequest r;
    r.query = "x";
    // Steps is set so that the expected text shows the effort alone being dropped while the rest
    // of the request still goes out.
    r.steps = true;
    r.effort = EffortChoice{EffortChoice::Level{Effort::unknown}};
    const std::string text = write_to_text(r);
    EXPECT_EQ(text, R"({"query":"x","steps":true})");
    EXPECT_FALSE(codec::write_to_value(r).contains("effort"));
    auto back = read_from_text<QueryRequest>(text);
    ASSERT_TRUE(back) << back.error().to_string();
    // The effort is lost on the way out, so the text reads back as sendable_request(r) and not as
    // r itself.
    EXPECT_EQ(*back, codec::sendable_request(r));
    EXPECT_EQ(codec::write_to_text(EffortChoice{EffortChoice::Level{Effort::quick}}), R"("quick")");
}

TEST(QueryRequestReader, ReadsBackWhatWasWritten) {
    // The default request reads back only if the writer puts out query even when nobody set it,
    // because the reader refuses an object without that member.
    for (const QueryRequest& r : {full_request(), QueryRequest{}}) {
        auto back = read_from_text<QueryRequest>(write_to_text(r));
        ASSERT_TRUE(back) << back.error().to_string();
        EXPECT_EQ(*back, r);
    }
}

TEST(QueryRequestReader, ReadsObjectsAndArrays) {
    auto plain = read_from_str<QueryRequest>(R"({"query":"x"})");
    ASSERT_TRUE(plain);
    QueryRequest expected;
    expected.query = "x";
    EXPECT_EQ(*plain, expected);
    // An array may stop early: the slots after query take their defaults, so one item gives the
    // same record as the object with query alone. An empty array is refused, because query has no
    // default on reading.
    auto short_array = read_from_str<QueryRequest>(R"(["x"])");
    ASSERT_TRUE(short_array);
    EXPECT_EQ(*short_array, expected);

    // Array items are taken by position in the order query, effort, steps, format, improve,
    // alternatives, allow_unknown. The null in the second slot means that no effort was chosen.
    auto all = read_from_str<QueryRequest>(R"(["x",null,true,["tex"],false,2,true])");
    ASSERT_TRUE(all) << all.error().to_string();
    EXPECT_FALSE(all->effort);
    EXPECT_TRUE(all->steps);
    EXPECT_EQ(all->format, std::vector<Format>{Format::tex});
    EXPECT_EQ(all->improve, false);
    EXPECT_EQ(all->alternatives, 2);
    EXPECT_TRUE(all->allow_unknown);

    // Object members may come in any order. A format may also be a one-key object with a null
    // payload, 255 is the largest number of alternatives that fits, and effort 0 reads as zero
    // credits, which differs from no effort. Null is accepted for improve, though steps and format
    // refuse it.
    auto fields = read_from_str<QueryRequest>(
        R"({"query":"x","improve":null,"format":[{"tex":null}],"alternatives":255,"effort":0})");
    ASSERT_TRUE(fields) << fields.error().to_string();
    EXPECT_FALSE(fields->improve);
    EXPECT_EQ(fields->format, std::vector<Format>{Format::tex});
    EXPECT_EQ(fields->alternatives, 255);
    EXPECT_EQ(fields->effort, (EffortChoice{EffortChoice::Credits{0}}));
    auto empty_format = read_from_str<QueryRequest>(R"({"query":"x","format":[]})");
    ASSERT_TRUE(empty_format);
    EXPECT_TRUE(empty_format->format.empty());
}

TEST(QueryRequestReader, RefusesWithTheExactErrors) {
    // A request refuses members it does not know, and names are matched with their case, so
    // `Query` fails just as `foo` does.
    const std::string unknown_tail =
        ", expected one of `query`, `effort`, `steps`, `format`, `improve`, `alternatives`, `allow_unknown`";
    const std::string effort_word =
        "unknown effort: expected quick, standard, deep, exhaustive or a whole number of credits";
    struct Case {
        const char* text;
        std::string message;
    };
    // Only the first two cases pin a position, which is that of the closing quote of the offending
    // name: in {"query":"x","foo":1} the name foo ends at column 18. For effort, 300.0 is refused
    // although its value is whole, since a number written with a fraction is not taken as credits,
    // and 4294967295 is the largest 32-bit unsigned number, so 5000000000 is over the limit.
    const Case cases[] = {
        {R"({"query":"x","foo":1})", "unknown field `foo`" + unknown_tail + " at line 1 column 18"},
        {R"({"Query":"x"})", "unknown field `Query`" + unknown_tail + " at line 1 column 8"},
        {R"({"steps":true})", "missing field `query`"},
        {R"({"query":"x","steps":null})", "invalid type: null, expected a boolean"},
        {R"({"query":"x","format":null})", "invalid type: null, expected a sequence"},
        {R"({"query":"x","format":["input","html"]})", "unknown variant `html`, expected `input` or `tex`"},
        {R"({"query":"x","alternatives":300})", "invalid value: integer `300`, expected u8"},
        {R"({"query":"x","effort":"fast"})", effort_word},
        {R"({"query":"x","effort":"unknown"})", effort_word},
        {R"({"query":"x","effort":"Deep"})", effort_word},
        {R"({"query":"x","effort":2.5})", "effort must be a whole number of credits"},
        {R"({"query":"x","effort":300.0})", "effort must be a whole number of credits"},
        {R"({"query":"x","effort":-5})", "effort cannot be a negative number of credits"},
        {R"({"query":"x","effort":5000000000})", "effort is at most 4294967295 credits"},
        {R"({"query":"x","effort":true})",
         "invalid type: boolean `true`, expected quick, standard, deep, exhaustive or a whole number of credits"},
        {R"({"query":"x","effort":[]})",
         "invalid type: sequence, expected quick, standard, deep, exhaustive or a whole number of credits"},
        {R"({"query":"x","query":"y"})", "duplicate field `query`"},
        {R"([])", "invalid length 0, expected struct QueryRequest with 7 elements"},
        {R"(["x",null,true,["tex"],false,2,true,1])", "trailing characters"},
        {R"(5)", "invalid type: integer `5`, expected struct QueryRequest"},
    };
    for (const auto& c : cases) {
        auto r = read_from_text<QueryRequest>(std::string_view(c.text));
        ASSERT_FALSE(r) << c.text;
        const std::string text = r.error().to_string();
        // The text reader may add a position after the message, so the cases that leave it out
        // compare only the start.
        EXPECT_TRUE(text.starts_with(c.message)) << c.text << " gave " << text;
    }
}

// The effort rules must not depend on where the JSON comes from, so a parsed value, buffered
// content and text are each tried once.
TEST(EffortChoiceReader, ReadsEveryForm) {
    auto v = codec::read_from_value<EffortChoice>(JsonValue(300));
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, (EffortChoice{EffortChoice::Credits{300}}));
    auto neg = codec::read_from_value<EffortChoice>(JsonValue(-1));
    ASSERT_FALSE(neg);
    EXPECT_EQ(neg.error().message, "effort cannot be a negative number of credits");
    auto c = codec::read_from_content<EffortChoice>(Content::string("standard"));
    ASSERT_TRUE(c);
    EXPECT_EQ(*c, (EffortChoice{EffortChoice::Level{Effort::standard}}));
    // Two layers are checked here: the outer result says that the read succeeded, and the inner
    // optional is empty because the text held null. Leading white space is skipped.
    auto none = read_from_str<std::optional<EffortChoice>>(" null");
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    EXPECT_EQ(effort_limit_error().message, "effort is at most 4294967295 credits");
}

// Read as a bare Effort, a name that is not known, or has the wrong case, becomes Effort::unknown
// instead of an error. EffortChoice is stricter and refuses the same word "Deep". The object form
// needs exactly one key, and its payload must be null.
TEST(EffortLevelReader, ReadsNamesAndRefusesShapes) {
    EXPECT_EQ(*read_from_str<Effort>(R"("Deep")"), Effort::unknown);
    EXPECT_EQ(*read_from_str<Effort>(R"({"deep":null})"), Effort::deep);
    EXPECT_EQ(read_from_str<Effort>(R"({"deep":1})").error().message, "invalid type: integer `1`, expected unit");
    auto many = codec::read_from_value<Effort>(JsonValue::parse(R"({"deep":null,"quick":null})"));
    EXPECT_EQ(many.error().message, "invalid value: map, expected map with a single key");
    EXPECT_EQ(codec::read_from_value<Effort>(JsonValue(5)).error().message,
              "invalid type: integer `5`, expected string or map");
}

TEST(RenderedCodec, ReadsAndWritesBothRenderings) {
    // Unlike a request, Rendered skips members it does not know and requires none, so {} and []
    // both give an empty record.
    auto obj = read_from_str<Rendered>(R"({"input":"x","other":[1,2]})");
    ASSERT_TRUE(obj);
    EXPECT_EQ(*obj, (Rendered{"x", std::nullopt}));
    auto arr = read_from_str<Rendered>(R"(["x",null])");
    ASSERT_TRUE(arr);
    EXPECT_EQ(*arr, (Rendered{"x", std::nullopt}));
    EXPECT_EQ(*read_from_str<Rendered>("[]"), Rendered{});
    EXPECT_EQ(*read_from_str<Rendered>("{}"), Rendered{});
    // The 46 characters end inside the type name, so the rest of that message is left open.
    EXPECT_EQ(read_from_str<Rendered>("5").error().message.substr(0, 46),
              "invalid type: integer `5`, expected struct Ren");
    EXPECT_EQ(read_from_str<Rendered>(R"({"tex":"a","tex":"b"})").error().message, "duplicate field `tex`");
    EXPECT_EQ(write_to_text(Rendered{std::nullopt, "x^2"}), R"({"tex":"x^2"})");
    EXPECT_EQ(write_to_text(Rendered{}), "{}");
    EXPECT_EQ(codec::write_to_value(Rendered{"x", std::nullopt}), JsonValue::parse(R"({"input":"x"})"));
}

}  // namespace
}  // namespace tessarin::protocol
