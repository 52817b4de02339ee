/*
 * Checks that steps, explanations, checks and whole answers read alike, or differ only as listed,
 * in the forms text, value and content. Tables of JSON texts and expected outcomes go to
 * `expect_outcomes`; `all` gives one outcome for every form, and a case with three strings gives
 * one per form, the value form first. The Step tests also drive the reader of the common shape
 * directly, since it must either take the step or leave the reader untouched for the table's
 * reader. Other tests cover bindings told to a sink, the nesting budget and long inputs.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "protocol/json_reader.hpp"
#include "protocol/list_sink.hpp"
#include "protocol/steps_codec.hpp"
#include "tests/protocol/read_forms.hpp"

using namespace tessarin::protocol;
using read_forms::all;
using read_forms::Bad;
using read_forms::expect_outcomes;
using read_forms::Form;

namespace {

TEST(StepCodec, OutcomesByForm) {
    // The length in an array's error is the position, counted from 0, of the first absent element
    // that has no default. `[1]` gives 2: `parent` at 1 defaults, `rule` at 2 can't.
    // `[1,null,"x"]` gives 4, since `method` at 3 defaults and `on` at 4 can't. Objects report
    // absent members in the same order, so `{"rule":"r"}` names `id` although `on` is missing too.
    // A repeated member is refused in two forms but accepted in the value form.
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

TEST(StepCodec, TheCommonShapeReadsAsTheTableReadsIt) {
    // Whether the reader of the common shape takes the text, and that the
    // text then reads as its value does (or fails as it does), or as `text`
    // says where the two forms differ.
    struct Case {
        std::string json;
        // What `read_common` must return. False means that it gives up, not that the text is
        // faulty: `[1,null,"x",null,{}]` is false here and still reads.
        bool common;
        // Left empty, it demands that text and value agree; filled, it is the outcome of the text
        // form alone.
        std::string text = {};
    };
    const std::vector<Case> cases{
        {R"({"id":1,"rule":"a","on":{}})", true},
        {R"( { "id" : 7 , "rule" : "r" , "on" : { "input" : "x" , "tex" : null } } )", true},
        {R"({"on":{"tex":"t","input":"i"},"state":{},"to":null,"method":"m","parent":3,"rule":"r","id":0,)"
         R"("bind":{"u":{"input":"a"},"\u00e9":{},"u":{"tex":"b"}}})",
         true},
        {R"({"id":4294967295,"parent":null,"method":null,"rul\u0065":"\u00e9\n","on":{},"bind":{}})", true},
        // Numbers the reader of numbers reads in full.
        {R"({"id":4294967296,"rule":"r","on":{}})", false},
        {R"({"id":12345678901,"rule":"r","on":{}})", false},
        {R"({"id":01,"rule":"r","on":{}})", false},
        {R"({"id":-1,"rule":"r","on":{}})", false},
        {R"({"id":1.0,"rule":"r","on":{}})", false},
        {R"({"id":1e2,"rule":"r","on":{}})", false},
        // Other shapes and faults.
        {R"({"id":1,"rule":"a","rule":"b","on":{}})", false, "duplicate field `rule`"},
        {R"({"id":1,"rule":"a"})", false},
        {R"({"id":1,"rule":"a","on":{},"x":1})", false},
        {R"({"id":1,"rule":"a","on":{},"explanation":null})", true},
        {R"({"id":1,"rule":"a","on":{},"explanation":{"why":{"tex":null,"text":"w"},"tex":"t","text":"e"}})", true},
        {R"({"id":1,"rule":"a","on":{},"explanation":{"tex":"t"}})", false},
        {R"({"id":1,"rule":"a","on":{},"explanation":{"text":"e","why":{"tex":"t"}}})", false},
        {R"({"id":1,"rule":"a","on":{},"explanation":{"text":"e","text":"f"}})", false, "duplicate field `text`"},
        {R"({"id":1,"rule":"a","on":["x",null]})", false},
        {R"({"id":1,"rule":"a","on":{"x":1}})", false},
        {R"({"id":1,"rule":"a","on":{},"to":{"input":"a","input":"b"}})", false, "duplicate field `input`"},
        {R"({"id":1,"rule":"a","on":{},"bind":{"u":1}})", false},
        {R"({"id":1,"rule":"a","on":{},})", false},
        {R"({"id":1,"rule":"a","on":{}} x)", true},
        {"{\"id\":1,\"rule\":\"\xff\",\"on\":{}}", false},
        {R"([1,null,"x",null,{}])", false},
    };
    for (const Case& c : cases) {
        Step step;
        JsonReader reader = JsonReader::from_bytes(c.json);
        EXPECT_EQ(codec::RecordTable<Step>::read_common(reader, step), c.common) << c.json;
        // Giving up must leave the reader at the start, or the table's reader would begin in the
        // middle of the step. What `step` holds by then isn't checked.
        if (!c.common) {
            EXPECT_EQ(reader.offset(), 0u) << c.json;
        }
        const auto text = read_forms::read<Step>(Form::text, c.json);
        const auto value = read_forms::read<Step>(Form::value, c.json);
        if (!c.text.empty()) {
            EXPECT_EQ(read_forms::outcome(text), c.text) << c.json;
            continue;
        }
        // Equal outcomes come first: once they match and the text has succeeded, the value has
        // too, and both can be dereferenced.
        ASSERT_EQ(read_forms::outcome(text), read_forms::outcome(value)) << c.json;
        if (text) {
            EXPECT_EQ(*text, *value) << c.json;
        }
    }
}

TEST(StepCodec, AStepThatOutgrowsTheNestingBudgetFailsWhereTheLevelRunsOut) {
    // Two levels left: the step takes one, `on` would take the last.
    const std::string json = R"({"id":1,"rule":"a","on":{}})";
    JsonReader reader = JsonReader::from_bytes(json);
    // Uses up all but two levels by hand, without writing nested text. The step's own object is
    // then the last that fits, as the budget refuses the level that would bring it to nothing.
    for (int i = 0; i < JsonReader::depth_budget - 2; ++i) ASSERT_TRUE(reader.enter());
    const auto step = codec::read_record_from_text<Step>(reader);
    ASSERT_FALSE(step);
    EXPECT_EQ(step.error().message, "recursion limit exceeded");
    // `find` counts from 0 and columns from 1: `{}` is at offset 24, so the error is at column 25,
    // the opening brace of `on`.
    EXPECT_EQ(step.error().column, json.find("{}") + 1);
}

// Tells each binding it is given.
class BindingSink final : public ListSink {
public:
    void begin_list(AnswerList, std::size_t) override {}
    void step(std::size_t, Step&&) override {}
    void end_list(AnswerList, std::size_t) override {}
    // Copies the name into a string, so the record doesn't depend on how long the view stays
    // valid. A binding told twice would show up twice.
    void bind(std::string_view name, std::size_t offset) override { told.emplace_back(name, offset); }
    std::vector<std::pair<std::string, std::size_t>> told;
};

TEST(StepCodec, ASinkIsToldEachBindingOnceWhereItsValueStands) {
    const std::string common = R"({"id":1,"rule":"a","on":{},"bind":{"u": {"input":"x"},"v":{}}})";
    // Given up on past the bindings: the table's reader tells them.
    const std::string other = R"({"id":1,"rule":"a","on":{},"bind":{"u": {"input":"x"},"v":{}},"x":1})";
    // The second text is given up on only after its bindings were passed. Had they been told
    // during that attempt, the reading that follows would tell them again and the sink would hold
    // four.
    for (const std::string& json : {common, other}) {
        BindingSink sink;
        JsonReader reader = JsonReader::from_bytes(json);
        reader.list_sink = &sink;
        const auto step = codec::read_record_from_text<Step>(reader);
        ASSERT_TRUE(step) << json;
        EXPECT_TRUE(step->bind.empty());
        using Told = std::vector<std::pair<std::string, std::size_t>>;
        // Offsets are those of the values, not the names: `u` has 40, past the space after its
        // colon, and `v` has 58. Searching for `{}}` steps over the earlier `{}` of `on`.
        EXPECT_EQ(sink.told, (Told{{"u", json.find("{\"input")}, {"v", json.find("{}}")}})) << json;
    }
}

TEST(ExplanationCodec, OutcomesByForm) {
    // A member counts as seen even when it was null, so `tex` null and then `tex` "b" is a repeat.
    // The `text` inside `why` doesn't stand in for the outer one, so that case is missing a field.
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
    // The table only shows that the value form accepts the repeat; this shows which one it keeps.
    auto e = read_forms::read<Explanation>(Form::value, R"({"text":"a","text":"b"})");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text, "b");
}

TEST(CheckCodec, OutcomesByForm) {
    // A kind is a string or a map with one key whose value is null. An empty map in place of that
    // null passes in one form only. A map with no key at all fails in all three, though not with
    // the same message.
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
    // Names match exactly, so `Numeric` isn't `numeric`; a name that matches nothing becomes
    // `unknown` and doesn't fail the read.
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
    // `items` stands at position 3 and has no default, so `[true]` and `[true,null,false]` both
    // give length 3, and adding `[]` completes the answer. `assumptions` and `truncated` may be
    // absent but not null, while `task` takes null. Errors inside an item or alternative come out
    // with the inner message unchanged, as with the missing `rule` of the second step.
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
        // Each step names the one before as its parent, and step 0 has none. The whole text comes
        // to nearly 3 MB.
        json += R"({"id":)" + std::to_string(i) + (i ? R"(,"parent":)" + std::to_string(i - 1) : "") +
                R"(,"rule":"r","on":{"input":"x"}})";
    }
    json += "]}";
    for (Form f : read_forms::all_forms) {
        auto steps = read_forms::read<Steps>(f, json);
        ASSERT_TRUE(steps) << read_forms::form_name(f);
        ASSERT_EQ(steps->items.size(), static_cast<std::size_t>(n));
        // The last id is 49999, so its parent is 49998, which is n - 2. The size is asserted
        // first, as `back` on an empty list is undefined.
        EXPECT_EQ(steps->items.back().parent, n - 2u);
    }

    // The 500 brackets are balanced and sit in a member that Steps doesn't have, so depth alone
    // decides the outcome.
    const std::string deep =
        R"({"verified":true,"items":[],"extra":)" + std::string(500, '[') + std::string(500, ']') + "}";
    EXPECT_EQ(read_forms::outcome(read_forms::read<Steps>(Form::value, deep)), "recursion limit exceeded");
    EXPECT_EQ(read_forms::outcome(read_forms::read<Steps>(Form::content, deep)), "recursion limit exceeded");
    // Skipped members take no budget and are skipped without recursion.
    EXPECT_EQ(read_forms::outcome(read_forms::read<Steps>(Form::text, deep)), "ok");
}

}  // namespace
