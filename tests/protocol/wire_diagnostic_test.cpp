/*
 * Checks how fixes, spans, severities, step verdicts, evidence and a whole Diagnostic are read
 * from an already parsed JSON value. The tables parse a text, hand the tree to
 * codec::read_from_value and compare ok or the error message. Since ok says nothing about what was
 * read, further checks look at the resulting fields.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/wire_diagnostic.hpp"
#include "tests/protocol/read_forms.hpp"

using namespace tessarin::protocol;

namespace {

template <class T>
std::string from_value(const std::string& json) {
    // Text that does not parse gets its own prefix, so a typing slip in a case cannot pass for an
    // error of the codec.
    auto v = parse_json_text(json);
    if (!v) return "syntax: " + v.error().message;
    return read_forms::outcome(codec::read_from_value<T>(std::move(*v)));
}

TEST(DiagnosticCodec, FixListsFromAParsedValue) {
    using Fixes = std::vector<Fix>;
    struct Case {
        std::string json, outcome;
    };
    // An array lists title, span, replacement, code and args, and may stop after the third:
    // ["t",[0,1],"x"] is accepted and ["t",[0,1]] is not. The message still says 5 elements, since
    // it counts the optional ones. Null is accepted for code but refused for args, which may only
    // be left out.
    for (const auto& c : std::vector<Case>{
             {"[]", "ok"},
             {"null", "invalid type: null, expected a sequence"},
             {R"([{"title":"t","span":{"start":0,"end":1},"replacement":"x"}])", "ok"},
             {"[{}]", "missing field `title`"},
             {R"([{"title":"t","replacement":"x"}])", "missing field `span`"},
             {R"([{"title":"t","span":[0,1]}])", "missing field `replacement`"},
             {R"([["t",[0,1],"x"]])", "ok"},
             {R"([["t",[0,1],"x",null,{}]])", "ok"},
             {R"([["t",[0,1]]])", "invalid length 2, expected struct Fix with 5 elements"},
             {R"([["t"]])", "invalid length 1, expected struct Fix with 5 elements"},
             {R"([["t",[0,1],"x",null,{},1]])", "invalid length 6, expected fewer elements in array"},
             {R"([["t",[0,1],"x",null,null]])", "invalid type: null, expected a map"},
             {R"(["t"])", R"(invalid type: string "t", expected struct Fix)"},
             {R"([{"title":"t","span":[0,1],"replacement":"x","args":{"a":1}}])",
              "invalid type: integer `1`, expected a string"},
             {R"([{"title":"t","span":[0,1],"replacement":"x","args":null}])", "invalid type: null, expected a map"},
         }) {
        EXPECT_EQ(from_value<Fixes>(c.json), c.outcome) << c.json;
    }
    auto fixes =
        codec::read_from_value<Fixes>(*parse_json_text(R"([["t",[0,1],"x",null,{"b":"2","a":"1","ab":"3"}]])"));
    ASSERT_TRUE(fixes);
    std::vector<std::string> keys;
    for (const auto& [k, v] : fixes->front().args) keys.push_back(k);
    // The JSON gives b, a, ab, but the args come out ordered by key, with a before the longer ab.
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "ab", "b"}));
    EXPECT_EQ(fixes->front().code, std::nullopt);

    std::string many = "[";
    // The first entry has no leading comma; the other 19999 bring their own.
    for (int i = 0; i < 20000; ++i) many += (i ? R"(,["t",[0,1],"x"])" : R"(["t",[0,1],"x"])");
    many += "]";
    auto all = codec::read_from_value<Fixes>(*parse_json_text(many));
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 20000u);
}

// The reader checks the type and range of each bound but not their order. A span with start 5 and
// end 2 is accepted and kept as it is, so code that uses a Span cannot rely on start being at most
// end.
TEST(DiagnosticCodec, SpansAreReadUnchanged) {
    struct Case {
        std::string json, outcome;
    };
    for (const auto& c : std::vector<Case>{
             {R"({"start":3})", "missing field `end`"},
             {R"({"end":3})", "missing field `start`"},
             {R"({"start":5,"end":2})", "ok"},
             {R"({"start":-1,"end":2})", "invalid value: integer `-1`, expected u32"},
             {R"({"start":1.5,"end":2})", "invalid type: floating point `1.5`, expected u32"},
             {R"({"start":null,"end":2})", "invalid type: null, expected u32"},
             {"[]", "invalid length 0, expected struct Span with 2 elements"},
             {"[1]", "invalid length 1, expected struct Span with 2 elements"},
             {"[1,2,3]", "invalid length 3, expected fewer elements in array"},
             {"1", "invalid type: integer `1`, expected struct Span"},
         }) {
        EXPECT_EQ(from_value<Span>(c.json), c.outcome) << c.json;
    }
    EXPECT_EQ(codec::read_from_value<Span>(*parse_json_text(R"({"start":5,"end":2})")), (Span{5, 2}));
}

TEST(DiagnosticCodec, SeverityVerdictAndEvidenceNames) {
    struct Case {
        std::string json, outcome;
    };
    // Both enumerations follow the same rules, so they share one table. A value is a name or an
    // object with a single name whose value is null. The last case shows that even an unrecognised
    // name must carry null.
    for (const auto& c : std::vector<Case>{
             {R"({"hint":{}})", "invalid type: map, expected unit"},
             {"2", "invalid type: integer `2`, expected string or map"},
             {"null", "invalid type: null, expected string or map"},
             {"{}", "invalid value: map, expected map with a single key"},
             {R"({"a":null,"b":null})", "invalid value: map, expected map with a single key"},
             {R"({"nothing":1})", "invalid type: integer `1`, expected unit"},
         }) {
        EXPECT_EQ(from_value<Severity>(c.json), c.outcome) << c.json;
        EXPECT_EQ(from_value<StepVerdict>(c.json), c.outcome) << c.json;
    }
    auto sev = [](const char* j) { return codec::read_from_value<Severity>(*parse_json_text(j)); };
    EXPECT_EQ(sev(R"("warning")"), Severity::warning);
    // Names are compared with their case, so Error is as unrecognised as info, and both read as
    // unknown without an error.
    EXPECT_EQ(sev(R"("info")"), Severity::unknown);
    EXPECT_EQ(sev(R"("Error")"), Severity::unknown);
    EXPECT_EQ(sev(R"({"hint":null})"), Severity::hint);
    auto verdict = [](const char* j) { return codec::read_from_value<StepVerdict>(*parse_json_text(j)); };
    EXPECT_EQ(verdict(R"("equivalent")"), StepVerdict::equivalent);
    EXPECT_EQ(verdict(R"("Later")"), StepVerdict::unknown);
    EXPECT_EQ(verdict(R"({"undecided":null})"), StepVerdict::undecided);
    EXPECT_EQ(verdict(R"({"someday":null})"), StepVerdict::unknown);
    EXPECT_EQ(Enum<StepVerdict>::fmt(StepVerdict::unknown), "unknown");

    // There are two layers here: value() unwraps the read result and leaves the optional. A null
    // is a successful read of an empty optional, while 3 is still an error.
    auto evidence = [](const char* j) { return codec::read_from_value<std::optional<Evidence>>(*parse_json_text(j)); };
    EXPECT_EQ(evidence(R"("exact")").value(), std::optional(Evidence::exact));
    EXPECT_EQ(evidence(R"({"exact":null})").value(), std::optional(Evidence::exact));
    EXPECT_EQ(evidence("null").value(), std::optional<Evidence>{});
    EXPECT_EQ(evidence(R"({"exact":1})").error().message, "invalid type: integer `1`, expected unit");
    EXPECT_EQ(evidence("3").error().message, "invalid type: integer `3`, expected string or map");
}

TEST(DiagnosticCodec, AServiceDiagnosticReadsWhole) {
    // Mixes the accepted shapes in one record: the outer span is an object, the span of the fix an
    // array, and the unknown member later is skipped.
    auto d = codec::read_from_value<Diagnostic>(*parse_json_text(R"({
      "severity": "error", "code": "unknown_function", "message": "no function `sinn`",
      "span": {"start": 0, "end": 4}, "hint": "did you mean `sin`?",
      "fixes": [{"title": "Use sin", "span": [0, 4], "replacement": "sin", "code": "use", "args": {"name": "sin"}}],
      "id": "unknown_function.suggest", "args": {"names": "sin", "function": "sinn"}, "later": true})"));
    ASSERT_TRUE(d) << d.error().message;
    EXPECT_EQ(d->severity, Severity::error);
    EXPECT_EQ(d->span, (Span{0, 4}));
    // Asserted before fixes[0] is used, as indexing an empty vector is undefined.
    ASSERT_EQ(d->fixes.size(), 1u);
    EXPECT_EQ(d->fixes[0].code, "use");
    // The JSON has names first, but args is ordered by key, so function leads.
    EXPECT_EQ(d->args.begin()->first, "function");
    EXPECT_EQ(codec::Codec<StringMap>::from_value(JsonValue::array()).error().message,
              "invalid type: sequence, expected a map");
}

}  // namespace
