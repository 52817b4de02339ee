#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/steps_codec.hpp"
#include "tests/protocol/read_forms.hpp"

using namespace tessarin::protocol;
using read_forms::all;
using read_forms::Bad;
using read_forms::expect_outcomes;
using read_forms::Form;

namespace {

TEST(StepCodec, OutcomesByForm) {
    expect_outcomes<Step>({
        all(R"({"id":1,"rule":"engine","on":{}})", "ok"),
        all("{}", "missing field `id`"),
        all(R"({"id":1,"on":{}})", "missing field `rule`"),
        all(R"({"id":1,"rule":"r"})", "missing field `on`"),
        all(R"({"rule":"r"})", "missing field `id`"),
        all(R"({"Id":1,"ID":2,"rule":"r","on":{}})", "missing field `id`"),
        {R"({"id":1,"parent":null,"parent":2,"rule":"r","on":{}})", "ok", "duplicate field `parent`",
         "duplicate field `parent`"},
        all(R"({"id":1,"rule":null,"on":{}})", "invalid type: null, expected a string"),
        all(R"({"id":1,"rule":"r","method":3,"on":{}})", "invalid type: integer `3`, expected a string"),
        all(R"({"id":1,"rule":"r","on":null})", "invalid type: null, expected struct Rendered"),
        all(R"({"id":1,"rule":"r","on":{},"bind":null})", "invalid type: null, expected a map"),
        all(R"({"id":1,"rule":"r","on":{},"parent":null,"method":null,"to":null,"state":null,"explanation":null})",
            "ok"),
        all(R"([1,null,"x",null,{}])", "ok"),
        all("[]", "invalid length 0, expected struct Step with 9 elements"),
        all("[1]", "invalid length 2, expected struct Step with 9 elements"),
        all("[1,null]", "invalid length 2, expected struct Step with 9 elements"),
        all(R"([1,null,"x"])", "invalid length 4, expected struct Step with 9 elements"),
        all(R"([1,null,"x",null])", "invalid length 4, expected struct Step with 9 elements"),
        {R"([1,null,"x",null,{},null,null,{},null,0])", "invalid length 10, expected fewer elements in array",
         "trailing characters", "invalid length 10, expected 9 elements in sequence"},
        {R"([1,null,"x",null,{},null,null,{},null,])", "trailing comma", "trailing comma", "trailing comma"},
        all(R"({"id":4294967295,"rule":"r","on":{}})", "ok"),
        all(R"({"id":4294967296,"rule":"r","on":{}})", "invalid value: integer `4294967296`, expected u32"),
        all(R"({"id":1,"parent":-1,"rule":"r","on":{}})", "invalid value: integer `-1`, expected u32"),
        all(R"({"id":null,"rule":"r","on":{}})", "invalid type: null, expected u32"),
        all(R"({"id":1.5,"rule":"r","on":{}})", "invalid type: floating point `1.5`, expected u32"),
        all("null", "invalid type: null, expected struct Step"),
    });
}

TEST(StepCodec, BindListsNamesInByteOrderAndTheLastValueWins) {
    const std::string json =
        R"({"id":1,"rule":"r","on":{},"bind":{"u":{"input":"a"},"dv":{},"u":{"input":"b"},"":{"tex":"e"},"\u00e9":{}}})";
    for (Form f : read_forms::all_forms) {
        auto step = read_forms::read<Step>(f, json);
        ASSERT_TRUE(step) << read_forms::form_name(f) << ": " << step.error().message;
        std::vector<std::string> names;
        for (const auto& [name, value] : step->bind) names.push_back(name);
        EXPECT_EQ(names, (std::vector<std::string>{"", "dv", "u", "\xC3\xA9"})) << read_forms::form_name(f);
        EXPECT_EQ(step->bind.at("u").input, "b") << read_forms::form_name(f);
        EXPECT_EQ(step->bind.at("").tex, "e");
    }
}

TEST(ExplanationCodec, OutcomesByForm) {
    expect_outcomes<Explanation>({
        {R"({"text":"a","text":"b"})", "ok", "duplicate field `text`", "duplicate field `text`"},
        {R"({"tex":null,"text":"a","tex":"b"})", "ok", "duplicate field `tex`", "duplicate field `tex`"},
        all(R"({"why":null,"text":"a","note":1})", "ok"),
        all(R"(["a"])", "ok"),
        all(R"(["a",null,null])", "ok"),
        all("[]", "invalid length 0, expected struct Explanation with 3 elements"),
        all(R"({"tex":"x","why":{"text":"w"}})", "missing field `text`"),
        all(R"({"text":null})", "invalid type: null, expected a string"),
        all(R"({"text":"t","why":{}})", "missing field `text`"),
        all(R"({"text":"t","why":3})", "invalid type: integer `3`, expected struct Why"),
        all(R"({"text":"t","why":[]})", "invalid length 0, expected struct Why with 2 elements"),
        all("5", "invalid type: integer `5`, expected struct Explanation"),
    });
    auto e = read_forms::read<Explanation>(Form::value, R"({"text":"a","text":"b"})");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text, "b");
}

TEST(CheckCodec, OutcomesByForm) {
    expect_outcomes<Check>({
        all(R"({"kind":"numeric","points":null})", "ok"),
        all(R"(["numeric"])", "ok"),
        all("[]", "invalid length 0, expected struct Check with 2 elements"),
        {R"(["numeric",1,2])", "invalid length 3, expected fewer elements in array", "trailing characters",
         "invalid length 3, expected 2 elements in sequence"},
        all(R"({"points":3})", "missing field `kind`"),
        all(R"({"kind":"numeric","points":-1})", "invalid value: integer `-1`, expected u32"),
        all(R"({"kind":"numeric","points":4294967296})", "invalid value: integer `4294967296`, expected u32"),
        all(R"({"kind":"numeric","points":0.5})", "invalid type: floating point `0.5`, expected u32"),
        {R"({"kind":"numeric","kind":"numeric"})", "ok", "duplicate field `kind`", "duplicate field `kind`"},
        {R"({"kind":{"numeric":{}}})", "invalid type: map, expected unit", "invalid type: map, expected unit", "ok"},
        all(R"({"kind":{"numeric":1}})", "invalid type: integer `1`, expected unit"),
        {R"({"kind":{}})", "invalid value: map, expected map with a single key", "expected value",
         "invalid value: map, expected map with a single key"},
        {R"({"kind":3})", "invalid type: integer `3`, expected string or map", "expected value",
         "invalid type: integer `3`, expected string or map"},
        all("null", "invalid type: null, expected struct Check"),
    });
    for (const auto& [name, kind] : std::initializer_list<std::pair<const char*, CheckKind>>{
             {R"("numeric")", CheckKind::numeric},
             {R"("Numeric")", CheckKind::unknown},
             {R"("unknown")", CheckKind::unknown},
             {R"("")", CheckKind::unknown},
             {R"({"by_construction":null})", CheckKind::by_construction},
         }) {
        for (Form f : read_forms::all_forms) EXPECT_EQ(read_forms::read<CheckKind>(f, name), kind) << name;
    }
    // An optional check takes null as none.
    auto none = codec::read_from_text<std::optional<Check>>("null");
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());
}

TEST(StepsCodec, OutcomesByForm) {
    expect_outcomes<Steps>({
        all(R"({"verified":true,"items":[]})", "ok"),
        all(R"({"items":[]})", "missing field `verified`"),
        all(R"({"verified":true})", "missing field `items`"),
        all("[]", "invalid length 0, expected struct Steps with 11 elements"),
        all("[true]", "invalid length 3, expected struct Steps with 11 elements"),
        all("[true,null,false]", "invalid length 3, expected struct Steps with 11 elements"),
        all("[true,null,false,[]]", "ok"),
        {"[true,null,false,[],null,null,[],false,null,[],null,1]",
         "invalid length 12, expected fewer elements in array", "trailing characters",
         "invalid length 12, expected 11 elements in sequence"},
        all(R"({"verified":null,"items":[]})", "invalid type: null, expected a boolean"),
        all(R"({"verified":true,"items":null})", "invalid type: null, expected a sequence"),
        all(R"({"verified":true,"items":[],"assumptions":null})", "invalid type: null, expected a sequence"),
        all(R"({"verified":true,"items":[],"truncated":null})", "invalid type: null, expected a boolean"),
        {R"({"verified":true,"items":[],"task":null,"task":"x"})", "ok", "duplicate field `task`",
         "duplicate field `task`"},
        all(R"({"verified":true,"items":[],"explanation_version":-2})", "invalid value: integer `-2`, expected u32"),
        all(R"({"verified":true,"items":[],"alternatives":[null]})", "invalid type: null, expected struct Alternative"),
        all(R"({"verified":true,"items":[],"alternatives":[["m"]]})",
            "invalid length 1, expected struct Alternative with 5 elements"),
        all(R"({"verified":true,"items":[],"alternatives":[{"items":[]}]})", "missing field `method`"),
        all(R"({"verified":true,"items":[],"alternatives":[["m",[]]]})", "ok"),
        all(R"({"verified":true,"items":[{"id":1,"rule":"r","on":{}},{"id":2}]})", "missing field `rule`"),
        all(R"({"verified":true,"items":[null]})", "invalid type: null, expected struct Step"),
        all(R"({"verified":true,"items":[],"answer":{"input":5}})", "invalid type: integer `5`, expected a string"),
        all("3", "invalid type: integer `3`, expected struct Steps"),
    });
}

// The service sends up to 16 MiB: a long chain of steps is a flat list, and
// deep nesting is bounded by the reader's budget, never by the stack.
TEST(StepsCodec, LongChainsAndDeepNestingStayWithinBounds) {
    std::string json = R"({"verified":true,"items":[)";
    constexpr int n = 50000;
    for (int i = 0; i < n; ++i) {
        if (i) json += ',';
        json += R"({"id":)" + std::to_string(i) + (i ? R"(,"parent":)" + std::to_string(i - 1) : "") +
                R"(,"rule":"r","on":{"input":"x"}})";
    }
    json += "]}";
    for (Form f : read_forms::all_forms) {
        auto steps = read_forms::read<Steps>(f, json);
        ASSERT_TRUE(steps) << read_forms::form_name(f);
        ASSERT_EQ(steps->items.size(), static_cast<std::size_t>(n));
        EXPECT_EQ(steps->items.back().parent, n - 2u);
    }

    const std::string deep =
        R"({"verified":true,"items":[],"extra":)" + std::string(500, '[') + std::string(500, ']') + "}";
    EXPECT_EQ(read_forms::outcome(read_forms::read<Steps>(Form::value, deep)), "recursion limit exceeded");
    EXPECT_EQ(read_forms::outcome(read_forms::read<Steps>(Form::content, deep)), "recursion limit exceeded");
    // Skipped members take no budget and are skipped without recursion.
    EXPECT_EQ(read_forms::outcome(read_forms::read<Steps>(Form::text, deep)), "ok");
}

}  // namespace
