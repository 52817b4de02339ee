/*
 * Checks how JSON answers become QueryResponse records and back, and which message each kind of
 * bad input gives. A long recorded answer is read and compared with a record built by hand in
 * expected_recorded, and that same record is then written and read again. The OutcomesByForm tests
 * hand tables of JSON texts to expect_outcomes, which reads each text as a parsed value, as raw
 * text and as buffered content, and compares the message per form. A table row made with all has
 * one message for the three forms; a row in braces lists them in the order value, text, content.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/response_codec.hpp"
#include "tests/protocol/read_forms.hpp"

using namespace tessarin::protocol;
using read_forms::all;
using read_forms::Bad;
using read_forms::expect_outcomes;
using read_forms::Form;

namespace {

// A recorded answer with every part: result, methods, check, effort, steps
// with an alternative, messages, usage with a notice.
constexpr const char* recorded = R"json({
  "id": "q_01HZX",
  "status": "solved",
  "result": {"input": "x*exp(x) - exp(x)", "tex": "x e^{x} - e^{x}"},
  "methods": [{"id": "parts"}, ["table"]],
  "check": {"kind": "exact_residual"},
  "effort": {"level": "standard", "cut": false},
  "steps": {
    "verified": true,
    "check": ["numeric", 12],
    "items": [
      {"id": 1, "rule": "parts", "on": {"input": "integrate(x*exp(x), x)"},
       "to": {"input": "x*exp(x) - integrate(exp(x), x)"},
       "bind": {"u": {"input": "x"}, "dv": {"input": "exp(x)"}},
       "explanation": {"text": "Integrate by parts.", "why": {"text": "A product of a polynomial and an exponential."}}},
      {"id": 2, "parent": 1, "rule": "exp", "on": {"input": "integrate(exp(x), x)"}, "to": {"input": "exp(x)"}}
    ],
    "task": "integrate",
    "answer": {"input": "x*exp(x) - exp(x)"},
    "assumptions": [{"input": "x > 0"}],
    "explanation_version": 3,
    "alternatives": [
      {"method": "tabular", "items": [[3, null, "tabular", null, {"input": "x*exp(x)"}]],
       "answer": {"input": "(x - 1)*exp(x)"}, "check": null}
    ],
    "method": "parts",
    "future_member": {"anything": [1, 2, {"x": null}]}
  },
  "steps_available": true,
  "messages": [{"head": "note", "text": "simplified"}, ["h2", "t2"]],
  "error": null,
  "usage": {"credits": 12, "balance": 488.5, "notice": {"kind": "credits_low", "below_percent": 25, "left": 488.5,
            "allowance": 2000, "resets_at": "2026-01-01T00:00:00Z"}}
})json";

// Built by hand from the recorded JSON and not by a reader, so that a reading mistake cannot hide
// in the expected record. Members that are null in the JSON stay at their defaults here, and
// future_member has no counterpart because the reader skips names it does not know.
QueryResponse expected_recorded() {
    QueryResponse r;
    r.id = "q_01HZX";
    r.status = Status::solved;
    r.result = Rendered{"x*exp(x) - exp(x)", "x e^{x} - e^{x}"};
    // The recorded text gives the first method as an object and the second as a one-item array;
    // both shapes yield the same kind of record.
    r.methods = {{"parts"}, {"table"}};
    r.check = Check{CheckKind::exact_residual};
    r.effort = EffortReport{Effort::standard, false};
    Steps s;
    s.verified = true;
    // Comes from the array ["numeric", 12], whereas the check of the answer itself is an object
    // that names only its kind.
    s.check = Check{CheckKind::numeric, 12};
    Step one;
    one.id = 1;
    one.rule = "parts";
    one.on = Rendered{"integrate(x*exp(x), x)"};
    one.to = Rendered{"x*exp(x) - integrate(exp(x), x)"};
    one.bind = {{"u", Rendered{"x"}}, {"dv", Rendered{"exp(x)"}}};
    one.explanation =
        Explanation{"Integrate by parts.", std::nullopt, Why{"A product of a polynomial and an exponential."}};
    Step two;
    two.id = 2;
    two.parent = 1;
    two.rule = "exp";
    two.on = Rendered{"integrate(exp(x), x)"};
    two.to = Rendered{"exp(x)"};
    s.items = {one, two};
    s.task = "integrate";
    s.answer = Rendered{"x*exp(x) - exp(x)"};
    s.assumptions = {Rendered{"x > 0"}};
    s.explanation_version = 3;
    // The recorded step is the array [3, null, "tabular", null, {...}], where the third slot is
    // the rule and the fifth is on. The two nulls leave their members unset, and a step array may
    // end after on, so to and bind keep their defaults.
    Step three;
    three.id = 3;
    three.rule = "tabular";
    three.on = Rendered{"x*exp(x)"};
    s.alternatives = {Alternative{"tabular", {three}, Rendered{"(x - 1)*exp(x)"}}};
    s.method = "parts";
    r.steps = s;
    r.steps_available = true;
    r.messages = {{"note", "simplified"}, {"h2", "t2"}};
    r.usage = Usage{12, 488.5};
    // The kind "credits_low" selects the CreditsLow alternative of the notice, whose fields follow
    // in the order below_percent, left, allowance, resets_at.
    r.usage.notice = UsageNotice{UsageNotice::CreditsLow{25, 488.5, 2000, "2026-01-01T00:00:00Z"}};
    return r;
}

TEST(QueryResponseCodec, ReadsARecordedAnswerWholeInEveryForm) {
    const QueryResponse expected = expected_recorded();
    // The same expected record must come out of each form, so a difference between the three
    // readers shows up here with the name of the form that failed.
    for (Form f : read_forms::all_forms) {
        auto got = read_forms::read<QueryResponse>(f, recorded);
        ASSERT_TRUE(got) << read_forms::form_name(f) << ": " << got.error().to_string();
        EXPECT_EQ(*got, expected) << read_forms::form_name(f);
    }
    // The entry points the API client, the saved-answer reader and the ask
    // stream call.
    auto parsed = parse_json_text(recorded);
    ASSERT_TRUE(parsed);
    // A result compares equal to a plain record only when it holds a value, so a failed read also
    // fails this check. The parsed value is moved from and must not be used again.
    EXPECT_EQ(QueryResponse::read_from_value(std::move(*parsed)), expected);
    auto reader = JsonReader::from_bytes(recorded);
    EXPECT_EQ(QueryResponse::read_from_text(reader), expected);
    // Content has to be buffered from a reader first, and the record is then read from that
    // buffer.
    auto buffered_reader = JsonReader::from_str(recorded);
    auto buffered = codec::content_from_text(buffered_reader);
    ASSERT_TRUE(buffered);
    EXPECT_EQ(QueryResponse::read_from_content(std::move(*buffered)), expected);
}

// The start is the expected record and not the recorded text, since skipped members and the mix of
// array and object shapes do not survive a read. Compact text, indented text and the value tree
// must each lead back to the same record.
TEST(QueryResponseCodec, WrittenAnswersReadBackUnchanged) {
    const QueryResponse expected = expected_recorded();
    EXPECT_EQ(codec::read_from_text<QueryResponse>(codec::write_to_text(expected)), expected);
    EXPECT_EQ(codec::read_from_text<QueryResponse>(codec::write_to_pretty_text(expected)), expected);
    EXPECT_EQ(QueryResponse::read_from_value(codec::write_to_value(expected)), expected);
}

// Holds only the four members that an answer must have: id, status, effort and usage.
constexpr const char* smallest =
    R"({"id":"a","status":"solved","effort":{"level":"quick","cut":false},"usage":{"credits":0}})";

TEST(QueryResponseCodec, OutcomesByForm) {
    // Has no outer braces, so that the lambda below can append members and close the object.
    // Appending "result" twice, for instance, gives an object that is complete apart from the
    // repeated member.
    const std::string base =
        R"("id":"a","status":"solved","effort":{"level":"quick","cut":false},"usage":{"credits":0})";
    auto with = [&](const std::string& extra) { return "{" + base + "," + extra + "}"; };
    // Missing members are reported in the order id, status, effort, usage. For arrays the length
    // in the message is the index of the first required slot that is absent, not the number of
    // items: ["a","solved"] has two items but gives 5, because result, methods and check may be
    // absent and effort sits at index 5. With effort present, the next required slot is usage at
    // index 10. Null is accepted for result, check, steps and error, but methods, steps_available
    // and messages may only be left out. Repeated members pass in the value form alone.
    expect_outcomes<QueryResponse>({
        all(smallest, "ok"),
        all("{}", "missing field `id`"),
        all(R"({"id":"a"})", "missing field `status`"),
        all(R"({"id":"a","status":"solved","usage":{"credits":0}})", "missing field `effort`"),
        all(R"({"id":"a","status":"solved","effort":{"level":"quick","cut":false}})", "missing field `usage`"),
        all(R"({"status":"solved","effort":{"level":"quick","cut":false}})", "missing field `id`"),
        all(R"({"id":"a","Status":"solved","effort":{"level":"quick","cut":false},"usage":{"credits":0}})",
            "missing field `status`"),
        all(R"({"id":"a","status_":"x","steps_avail":1,"effort":{"level":"quick","cut":false},"usage":{"credits":0}})",
            "missing field `status`"),
        all(with(R"("result":null,"check":null,"steps":null,"error":null)"), "ok"),
        all(R"({"id":null,"status":"solved","effort":{"level":"quick","cut":false},"usage":{"credits":0}})",
            "invalid type: null, expected a string"),
        {R"({"id":"a","status":null,"effort":{"level":"quick","cut":false},"usage":{"credits":0}})",
         "invalid type: null, expected string or map", "expected value", "invalid type: null, expected string or map"},
        all(with(R"("methods":null)"), "invalid type: null, expected a sequence"),
        all(with(R"("steps_available":null)"), "invalid type: null, expected a boolean"),
        all(with(R"("messages":null)"), "invalid type: null, expected a sequence"),
        all(R"({"id":"a","status":"solved","effort":null,"usage":{"credits":0}})",
            "invalid type: null, expected struct EffortReport"),
        all(R"({"id":"a","status":"solved","effort":{"level":"quick","cut":false},"usage":null})",
            "invalid type: null, expected struct Usage"),
        {with(R"("result":null,"result":{"input":"x"})"), "ok", "duplicate field `result`", "duplicate field `result`"},
        all(with(R"("error":{"kind":"k"})"), "missing field `message`"),
        all(with(R"("error":{})"), "missing field `kind`"),
        all(with(R"("error":["k"])"), "invalid length 1, expected struct QueryError with 2 elements"),
        {with(R"("error":["k","m","x"])"), "invalid length 3, expected fewer elements in array", "trailing characters",
         "invalid length 3, expected 2 elements in sequence"},
        all(with(R"("error":{"kind":"k","message":"m","extra":{"a":[1,2]}})"), "ok"),
        {with(R"("error":{"kind":"a","kind":"a","message":"m"})"), "ok", "duplicate field `kind`",
         "duplicate field `kind`"},
        all("[]", "invalid length 0, expected struct QueryResponse with 11 elements"),
        all(R"(["a"])", "invalid length 1, expected struct QueryResponse with 11 elements"),
        all(R"(["a","solved"])", "invalid length 5, expected struct QueryResponse with 11 elements"),
        all(R"(["a","solved",null,[],null])", "invalid length 5, expected struct QueryResponse with 11 elements"),
        all(R"(["a","solved",null,[],null,["quick",false]])",
            "invalid length 10, expected struct QueryResponse with 11 elements"),
        all(R"(["a","solved",null,[],null,["quick",false],null,false,[],null])",
            "invalid length 10, expected struct QueryResponse with 11 elements"),
        all(R"(["a","solved",null,[],null,["quick",false],null,false,[],null,[0]])", "ok"),
        {R"(["a","solved",null,[],null,["quick",false],null,false,[],null,[0],1])",
         "invalid length 12, expected fewer elements in array", "trailing characters",
         "invalid length 12, expected 11 elements in sequence"},
        all("null", "invalid type: null, expected struct QueryResponse"),
    });
    // The array shape gives the same record as the object.
    auto a =
        codec::read_from_text<QueryResponse>(R"(["a","solved",null,[],null,["quick",false],null,false,[],null,[0]])");
    // The array spells out null, [] and false where the object leaves members out, so equality
    // also shows that those are the defaults.
    EXPECT_EQ(a, codec::read_from_text<QueryResponse>(smallest));
    // A text cut after a complete member.
    auto cut = codec::read_from_text<QueryResponse>(R"({"id":"a")");
    ASSERT_FALSE(cut);
    // The text {"id":"a" is nine characters long, so the position is its last character. The cut
    // is reported as such, before any check for missing members.
    EXPECT_EQ(cut.error().to_string(), "EOF while parsing an object at line 1 column 9");
}

TEST(StatusCodec, OutcomesByForm) {
    // A status is a string or an object with one key and a null payload. Only the content form
    // also takes an empty map as that payload, and the text form answers a wrong shape with the
    // short "expected value".
    expect_outcomes<Status>({
        all(R"("solved")", "ok"),
        all(R"({"cut":null})", "ok"),
        {R"({"cut":{}})", "invalid type: map, expected unit", "invalid type: map, expected unit", "ok"},
        all(R"({"cut":1})", "invalid type: integer `1`, expected unit"),
        {"{}", "invalid value: map, expected map with a single key", "expected value",
         "invalid value: map, expected map with a single key"},
        {R"({"cut":null,"solved":null})", "invalid value: map, expected map with a single key", "expected value",
         "invalid value: map, expected map with a single key"},
        {"3", "invalid type: integer `3`, expected string or map", "expected value",
         "invalid type: integer `3`, expected string or map"},
    });
    // Names that do not match exactly, including a wrong case and the empty string, read as
    // Status::unknown instead of failing, so an answer with a new status can still be read.
    for (const auto& [name, status] : std::initializer_list<std::pair<const char*, Status>>{
             {R"("solved")", Status::solved},
             {R"("Solved")", Status::unknown},
             {R"("")", Status::unknown},
             {R"("unknown")", Status::unknown},
             {R"({"partial":null})", Status::partial},
         }) {
        for (Form f : read_forms::all_forms) EXPECT_EQ(read_forms::read<Status>(f, name), status) << name;
        EXPECT_EQ(codec::read_from_str<Status>(name), status) << name;
    }
}

TEST(MethodRefCodec, OutcomesByForm) {
    using List = std::vector<MethodRef>;
    // Mixes the two shapes in one list and adds a member x that is skipped, so the first and last
    // entries come out equal.
    auto got = read_forms::read<List>(Form::text, R"([{"id":"a"},["b"],{"id":"a","x":1}])");
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, (List{{"a"}, {"b"}, {"a"}}));
    // A bare string is refused although id is the only member: the record must be an object or an
    // array. An item too many is worded differently by each form, since the text reader finds
    // leftover characters where the others count items.
    expect_outcomes<List>({
        all("[]", "ok"),
        all("[{}]", "missing field `id`"),
        all("[[]]", "invalid length 0, expected struct MethodRef with 1 element"),
        {R"([["a","b"]])", "invalid length 2, expected fewer elements in array", "trailing characters",
         "invalid length 2, expected 1 element in sequence"},
        all(R"([{"id":5}])", "invalid type: integer `5`, expected a string"),
        all(R"(["a"])", R"(invalid type: string "a", expected struct MethodRef)"),
        all("[null]", "invalid type: null, expected struct MethodRef"),
        {R"([{"id":"a","id":"b"}])", "ok", "duplicate field `id`", "duplicate field `id`"},
        all("null", "invalid type: null, expected a sequence"),
    });
}

TEST(EffortReportCodec, OutcomesByForm) {
    // Shared by the spellings below that must all give the same report: an absent lifts_at, a null
    // one and an array that ends after cut.
    const EffortReport deep{Effort::deep, true};
    for (Form f : read_forms::all_forms) {
        EXPECT_EQ(read_forms::read<EffortReport>(f, R"({"level":"deep","cut":true})"), deep);
        EXPECT_EQ(read_forms::read<EffortReport>(f, R"(["deep",true])"), deep);
        EXPECT_EQ(read_forms::read<EffortReport>(f, R"({"level":"deep","cut":true,"lifts_at":null})"), deep);
        EXPECT_EQ(read_forms::read<EffortReport>(f, R"(["deep",true,"exhaustive"])"),
                  (EffortReport{Effort::deep, true, Effort::exhaustive}));
        // A level that is not known does not fail the read, and the expected record leaves cut at
        // its default of false, which matches the text.
        EXPECT_EQ(read_forms::read<EffortReport>(f, R"({"level":"ultra","cut":false})"), EffortReport{Effort::unknown});
    }
    // Level and cut are required but lifts_at is not, so ["deep"] fails with length 1 while
    // ["deep",true] reads. The messages still speak of 3 elements, as they count the optional
    // slot.
    expect_outcomes<EffortReport>({
        all(R"(["deep"])", "invalid length 1, expected struct EffortReport with 3 elements"),
        all("[]", "invalid length 0, expected struct EffortReport with 3 elements"),
        {R"(["deep",true,null,1])", "invalid length 4, expected fewer elements in array", "trailing characters",
         "invalid length 4, expected 3 elements in sequence"},
        all(R"({"cut":true})", "missing field `level`"),
        all("{}", "missing field `level`"),
        all(R"({"level":"deep"})", "missing field `cut`"),
        all(R"({"level":"deep","cut":null})", "invalid type: null, expected a boolean"),
        {R"({"level":"deep","cut":true,"cut":true})", "ok", "duplicate field `cut`", "duplicate field `cut`"},
    });
}

TEST(EngineMessageCodec, OutcomesByForm) {
    using List = std::vector<EngineMessage>;
    // An unknown member such as level is skipped, but head and text are both required and head is
    // looked for first, so {} names head. An error inside one item fails the whole list.
    expect_outcomes<List>({
        all("[]", "ok"),
        all(R"([{"head":"h","text":"t"},["h2","t2"]])", "ok"),
        all(R"([{"head":"h","text":"t","level":3}])", "ok"),
        all("null", "invalid type: null, expected a sequence"),
        all("{}", "invalid type: map, expected a sequence"),
        all(R"([{"text":"t"}])", "missing field `head`"),
        all("[{}]", "missing field `head`"),
        all(R"([{"head":"h"}])", "missing field `text`"),
        all(R"([["h"]])", "invalid length 1, expected struct EngineMessage with 2 elements"),
        all(R"([{"head":null,"text":"t"}])", "invalid type: null, expected a string"),
        all("[1]", "invalid type: integer `1`, expected struct EngineMessage"),
    });
    std::string many = "[";
    // The first item goes in without a comma, which keeps the long array valid JSON.
    for (int i = 0; i < 30000; ++i) many += (i ? R"(,["h","t"])" : R"(["h","t"])");
    many += "]";
    // A list of 30000 short arrays must come through whole in each form, so a limit on length or a
    // lost item would show in the count.
    for (Form f : read_forms::all_forms) {
        auto got = read_forms::read<List>(f, many);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->size(), 30000u);
    }
}

}  // namespace
