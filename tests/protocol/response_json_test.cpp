/*
 * Pins the JSON form of a query response in both directions. Records built by hand go through
 * QueryResponse::write_to_value and to_json_text and are compared with exact text, so member
 * order, omissions and number format all count. Other tests read the written value back and
 * compare it as a record. A table of short texts then goes through parse_json_str and the typed
 * readers to settle what they accept. The builders return fresh values, so a test may change its
 * own copy.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "protocol/codec.hpp"
#include "protocol/json_writer.hpp"
#include "protocol/response_codec.hpp"

namespace tessarin::protocol {
namespace {

// Goes by way of the value tree, so an expected text covers the tree writer and the text writer
// together.
std::string form(const QueryResponse& r) { return to_json_text(QueryResponse::write_to_value(r)); }

// Optionals and lists keep their defaults here, and the writer leaves them out of a response.
QueryResponse smallest() {
    QueryResponse r;
    r.id = "a";
    r.status = Status::solved;
    r.effort.level = Effort::quick;
    r.usage.credits = 0;
    return r;
}

// `on` is left empty but is still written, as `"on":{}`; an unset parent, method or state writes
// nothing.
Step bare_step(std::uint32_t id) {
    Step s;
    s.id = id;
    s.rule = "r";
    return s;
}

// Several values could be mistaken for absent ones: parent 0, explanation_version 0, an empty
// Rendered. They must be written all the same, because being set decides, not the value.
QueryResponse full() {
    QueryResponse r = smallest();
    r.status = Status::unknown;
    r.result = Rendered{std::nullopt, "x"};
    r.methods = {{"integrate.parts"}};
    r.check = Check{CheckKind::numeric, 12};
    r.effort = EffortReport{Effort::unknown, true, Effort::deep};
    Steps steps;
    // A false `verified` is written, unlike `truncated` and `cut` of the steps, which show only
    // when true.
    steps.verified = false;
    steps.check = Check{CheckKind::exact_residual, std::nullopt};
    steps.truncated = true;
    Step s = bare_step(1);
    s.parent = 0;
    s.method = "risch";
    s.to = Rendered{"b", std::nullopt};
    s.state = Rendered{};
    // Inserted as x, C, a but written as C, a, x: names come out in byte order, capitals first.
    s.bind["x"] = Rendered{"1", std::nullopt};
    s.bind["C"] = Rendered{};
    s.bind["a"] = Rendered{"2", "2"};
    s.explanation = Explanation{"t", std::nullopt, Why{"w", "$w$"}};
    steps.items = {s, bare_step(2)};
    steps.task = "integrate";
    steps.answer = Rendered{"ans", std::nullopt};
    steps.assumptions = {Rendered{"x>0", std::nullopt}};
    steps.cut = true;
    steps.explanation_version = 0;
    Alternative alt;
    alt.method = "m";
    alt.check = Check{CheckKind::by_construction, 1};
    steps.alternatives = {alt};
    steps.method = "integrate.parts";
    r.steps = steps;
    r.steps_available = true;
    r.messages = {{"h", "t"}};
    r.error = QueryError{"not_a_listed_kind", "m"};
    r.usage.balance = 7.5;
    r.usage.limited_by = LimitSource::unknown;
    // A floating-point amount, so 30 is written as 30.0, while the notice's below_percent stays a
    // plain 10.
    r.usage.limit = 30;
    r.usage.notice = UsageNotice{UsageNotice::DailyLimitLow{10, 1.5, 50, "tomorrow"}};
    return r;
}

TEST(ResponseJsonForm, SmallestResponseHasTheFiveFixedMembers) {
    EXPECT_EQ(form(smallest()),
              R"({"id":"a","status":"solved","effort":{"level":"quick","cut":false},"steps_available":false,)"
              R"("usage":{"credits":0.0}})");
}

TEST(ResponseJsonForm, MembersInFieldOrderWithOmissions) {
    // The alternative has no steps and still writes `"items":[]`, while the empty methods and
    // messages of the smallest response are dropped. Whether an empty list shows depends on the
    // member, not on its type.
    EXPECT_EQ(
        form(full()),
        R"({"id":"a","status":"unknown","result":{"tex":"x"},"methods":[{"id":"integrate.parts"}],)"
        R"("check":{"kind":"numeric","points":12},"effort":{"level":"unknown","cut":true,"lifts_at":"deep"},)"
        R"("steps":{"verified":false,"check":{"kind":"exact_residual"},"truncated":true,"items":[)"
        R"({"id":1,"parent":0,"rule":"r","method":"risch","on":{},"to":{"input":"b"},"state":{},)"
        R"("bind":{"C":{},"a":{"input":"2","tex":"2"},"x":{"input":"1"}},)"
        R"("explanation":{"text":"t","why":{"text":"w","tex":"$w$"}}},)"
        R"({"id":2,"rule":"r","on":{}}],"task":"integrate","answer":{"input":"ans"},)"
        R"("assumptions":[{"input":"x>0"}],"cut":true,"explanation_version":0,)"
        R"("alternatives":[{"method":"m","items":[],"check":{"kind":"by_construction","points":1}}],)"
        R"("method":"integrate.parts"},"steps_available":true,"messages":[{"head":"h","text":"t"}],)"
        R"("error":{"kind":"not_a_listed_kind","message":"m"},)"
        R"("usage":{"credits":0.0,"balance":7.5,"limited_by":"unknown","limit":30.0,)"
        R"("notice":{"kind":"daily_limit_low","below_percent":10,"left":1.5,"limit":50.0,"resets_at":"tomorrow"}}})");
}

TEST(ResponseJsonForm, ReadsBackEqual) {
    for (UsageNotice notice :
         {UsageNotice{UsageNotice::CreditsLow{25, 2, 300, "soon"}},
          UsageNotice{UsageNotice::RenewalFailed{"https://pay"}}, UsageNotice{UsageNotice::Unknown{}}}) {
        QueryResponse r = full();
        r.usage.notice = notice;
        // The result of the read is compared with a plain record, so a read that fails fails the
        // test too. Enums set to unknown survive the trip because "unknown" is itself a name that
        // reads back.
        EXPECT_EQ(QueryResponse::read_from_value(QueryResponse::write_to_value(r)), r);
    }
    EXPECT_EQ(QueryResponse::read_from_value(QueryResponse::write_to_value(smallest())), smallest());
}

// Flags that are false and a version that is absent write nothing; the list
// of steps is written even when it is empty.
TEST(ResponseJsonForm, DerivationWithNothingSetIsItsTwoFixedMembers) {
    QueryResponse r = smallest();
    r.steps = Steps{};
    r.steps->verified = true;
    // The fragment runs on into the next member, so its closing brace proves that nothing follows
    // `items` inside `steps`.
    EXPECT_NE(form(r).find(R"("steps":{"verified":true,"items":[]},"steps_available")"), std::string::npos) << form(r);
}

TEST(ResponseJsonForm, FloatsThatAreNotFiniteAreNullAndDoNotReadBack) {
    QueryResponse r = smallest();
    r.usage.credits = std::numeric_limits<double>::quiet_NaN();
    // JSON has no token for infinity or NaN. A balance that is set but infinite keeps its member
    // with null; an unset balance would have no member.
    r.usage.balance = std::numeric_limits<double>::infinity();
    r.usage.notice = UsageNotice{UsageNotice::CreditsLow{10, -std::numeric_limits<double>::infinity(), 1, "d"}};
    EXPECT_EQ(form(r),
              R"({"id":"a","status":"solved","effort":{"level":"quick","cut":false},"steps_available":false,)"
              R"("usage":{"credits":null,"balance":null,)"
              R"("notice":{"kind":"credits_low","below_percent":10,"left":null,"allowance":1.0,"resets_at":"d"}}})");
    // `credits` refuses null, so one such amount is enough to lose the whole read.
    EXPECT_FALSE(QueryResponse::read_from_value(QueryResponse::write_to_value(r)));
}

TEST(ResponseJsonForm, UnknownNoticeIsItsKindAlone) {
    QueryResponse r = smallest();
    r.usage.notice = UsageNotice{UsageNotice::Unknown{}};
    EXPECT_NE(form(r).find(R"("usage":{"credits":0.0,"notice":{"kind":"unknown"}})"), std::string::npos);
}

// Gives readers of different records one signature, so the table can hold them as plain function
// pointers. False means that the text did not parse or that the reader refused it, so a row that
// expects a refusal must itself be valid JSON.
template <class T>
bool reads(std::string_view text) {
    auto value = parse_json_str(text);
    return value && codec::read_from_value<T>(std::move(*value)).has_value();
}

// The copy of an answer reads its JSON form back with these readers: what
// they accept and refuse in a parsed value.
TEST(ResponseJsonForm, ValueReadersAcceptAndRefuse) {
    struct Case {
        bool (*read)(std::string_view);
        const char* text;
        bool ok;
    };
    // Optional members take null as absent (parent, to, task), but lists, maps and flags refuse it
    // even where they may be left out (bind, assumptions, truncated). Whole numbers are strict: -1
    // and 3.0 are no id, 10.0 and 300 no percentage. Members the record does not have are ignored.
    // A notice is read by its kind wherever that stands, even last; with an unlisted kind its
    // other members are not checked, so below_percent "x" passes, but a kind that is a number is
    // refused.
    const Case cases[] = {
        {reads<Rendered>, R"({"input":null,"tex":"t"})", true},
        {reads<Rendered>, "{}", true},
        {reads<Rendered>, "null", false},
        {reads<std::optional<Steps>>, "null", true},
        {reads<Steps>, R"({"verified":true,"items":[]})", true},
        {reads<Steps>, R"({"verified":true,"items":[],"truncated":null})", false},
        {reads<Steps>, R"({"items":[]})", false},
        {reads<Steps>, "{}", false},
        {reads<Step>, R"({"id":-1,"rule":"r","on":{}})", false},
        {reads<Step>, R"({"id":3.0,"rule":"r","on":{}})", false},
        {reads<Step>, R"({"id":3,"rule":"r"})", false},
        {reads<Step>, R"({"id":3,"rule":"r","on":{},"bind":{"u":null}})", false},
        {reads<Step>, R"({"id":3,"rule":"r","on":{},"bind":null})", false},
        {reads<Step>, R"({"id":3,"parent":null,"rule":"r","on":{},"to":null,"explanation":null})", true},
        {reads<Steps>, R"({"verified":true,"items":[],"assumptions":null})", false},
        {reads<Steps>, R"({"verified":true,"items":[],"alternatives":null})", false},
        {reads<Steps>, R"({"verified":true,"items":[],"explanation_version":null,"task":null,"check":null})", true},
        {reads<Alternative>, R"({"method":"m","items":[],"assumptions":null})", false},
        {reads<Step>, R"({"id":3,"rule":"r","on":{},"x":[{"deep":null}]})", true},
        {reads<Alternative>, R"({"items":[]})", false},
        {reads<Check>, R"({"kind":3})", false},
        {reads<Usage>, R"({"credits":-3})", true},
        {reads<Usage>, R"({"credits":2.5,"limited_by":null,"notice":null})", true},
        {reads<Usage>, R"({"credits":"3"})", false},
        {reads<Usage>, R"({"credits":null})", false},
        {reads<Usage>, R"({"credits":1,"notice":{}})", false},
        {reads<EffortReport>, R"({"level":"later","cut":true})", true},
        {reads<EffortReport>, R"({"level":"quick","cut":null})", false},
        {reads<EffortReport>, R"({"cut":true})", false},
        {reads<std::optional<QueryError>>, "null", true},
        {reads<QueryError>, R"({"kind":"k"})", false},
        {reads<std::vector<EngineMessage>>, "[]", true},
        {reads<std::vector<EngineMessage>>, "null", false},
        {reads<std::vector<EngineMessage>>, R"([{"head":"h"}])", false},
        {reads<std::vector<EngineMessage>>, R"([{"head":"h","text":"t","more":1}])", true},
        {reads<UsageNotice>, R"({"below_percent":10,"left":1,"allowance":2,"resets_at":"t","kind":"credits_low"})",
         true},
        {reads<UsageNotice>, R"({"kind":"credits_low","below_percent":300,"left":1,"allowance":2,"resets_at":"t"})",
         false},
        {reads<UsageNotice>, R"({"kind":"credits_low","below_percent":10.0,"left":1,"allowance":2,"resets_at":"t"})",
         false},
        {reads<UsageNotice>, R"({"kind":"later","below_percent":"x"})", true},
        {reads<UsageNotice>, R"({"kind":3})", false},
        {reads<UsageNotice>, R"({"kind":"daily_limit_low","below_percent":1,"left":1,"resets_at":"t"})", false},
        {reads<UsageNotice>, R"({"kind":"renewal_failed"})", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.read(c.text), c.ok) << c.text;
    // The table shows acceptance alone; this shows the result: an unlisted name becomes unknown,
    // and the missing points stay absent.
    auto check = parse_json_str(R"({"kind":"sampled"})");
    ASSERT_TRUE(check);
    EXPECT_EQ(codec::read_from_value<Check>(std::move(*check)), (Check{CheckKind::unknown, std::nullopt}));
}

TEST(ResponseJsonForm, PrimitiveMemberWriters) {
    JsonValue o = JsonValue::object();
    o["aliases"] = codec::JsonWrite<std::string>::to_value("b");
    o["x"] = codec::JsonWrite<double>::to_value(std::numeric_limits<double>::quiet_NaN());
    // An absent optional written as a bare value is null. Leaving the member out is up to the
    // record's writer, not to this one.
    o["summary"] = codec::JsonWrite<std::optional<std::string>>::to_value(std::nullopt);
    // A name written again keeps its place and takes the new value.
    o["aliases"] = codec::JsonWrite<std::string>::to_value("c");
    EXPECT_EQ(to_json_text(o), R"({"aliases":"c","x":null,"summary":null})");
}

}  // namespace
}  // namespace tessarin::protocol
