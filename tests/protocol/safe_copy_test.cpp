/*
 * Pins how protocol data is cleaned, and a secret masked, before it is shown on a terminal. The
 * builder response() passes its texts through a function argument, so a test makes the input with
 * a dirtying function and the expected record with its clean partner, then compares whole records.
 * JSON values are checked both as a tree and as held text, and the two must agree. Masking comes
 * after cleaning, so a key split by removed characters is still found; mask_secret_value masks
 * without cleaning.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "protocol/json_writer.hpp"
#include "protocol/safe_copy.hpp"

namespace tessarin::protocol {
namespace {

// Everything a terminal could act on, with the tab and line feed that stay.
constexpr std::string_view kNoise =
    "\x1b[2J\r\b\x7f\xc2\x85\xc2\x9b\xd8\x9c\xe2\x80\x8e\xe2\x80\x8f\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac"
    "\xe2\x80\xad\xe2\x80\xae\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9\t\n";
// Of the opening sequence only the \x1b byte goes; its printable rest `[2J` stays, and so do the
// tab and line feed at the end.
constexpr std::string_view kNoiseCleaned = "[2J\t\n";

using Text = std::function<std::string(std::string_view)>;

// dirty and clean are a pair: clean(w) is what cleaning dirty(w) must give. Change the noise on
// one side only together with the other.
std::string dirty(std::string_view word) { return std::string(word) + std::string(kNoise); }
std::string clean(std::string_view word) { return std::string(word) + std::string(kNoiseCleaned); }

// The suffix makes the two texts differ, so members that were swapped would show.
Rendered rendered(const Text& t, std::string_view word) { return Rendered{t(word), t(std::string(word) + "_tex")}; }

Step step(const Text& t, std::uint32_t id) {
    Step s;
    s.id = id;
    s.parent = 0;
    s.rule = t("integrate.parts");
    s.method = t("risch");
    s.on = rendered(t, "on");
    s.to = Rendered{std::nullopt, t("to")};
    s.state = Rendered{};
    // Binding names go through `t` as well, because names are cleaned like texts. The two words
    // differ, so both entries are still there after cleaning or masking.
    s.bind[t("u")] = rendered(t, "x");
    s.bind[t("dv")] = rendered(t, "exp(x)");
    s.explanation = Explanation{t("expl"), t("expl_tex"), Why{t("why"), t("why_tex")}};
    return s;
}

/// A response with text in every string field at every depth, made by `t`.
QueryResponse response(const Text& t, UsageNotice notice) {
    // The notice arrives ready made, so the caller must build it with the same `t`, or the two
    // sides of a comparison will not match.
    QueryResponse r;
    r.id = t("id");
    r.status = Status::partial;
    r.result = rendered(t, "x*exp(x)");
    r.methods = {{t("integrate.parts")}, {t("m2")}};
    r.check = Check{CheckKind::numeric, 12};
    r.effort = EffortReport{Effort::deep, true, Effort::exhaustive};
    Steps steps;
    steps.verified = true;
    steps.check = Check{CheckKind::by_construction, std::nullopt};
    steps.truncated = true;
    steps.items = {step(t, 1), step(t, 2)};
    steps.task = t("integrate");
    steps.answer = rendered(t, "answer");
    steps.assumptions = {rendered(t, "x>0")};
    steps.cut = true;
    steps.explanation_version = 0;
    Alternative alt;
    alt.method = t("integrate.substitution");
    alt.items = {step(t, 7)};
    alt.answer = rendered(t, "alt");
    alt.check = Check{CheckKind::unknown, 3};
    alt.assumptions = {rendered(t, "a!=0")};
    steps.alternatives = {alt};
    steps.method = t("integrate.parts");
    r.steps = steps;
    r.steps_available = true;
    r.messages = {{t("head"), t("text")}};
    r.error = QueryError{t("kind"), t("message")};
    // Finite, so the record's JSON form reads back; tests that need the other case overwrite this
    // amount.
    r.usage.credits = 12.5;
    r.usage.balance = -3;
    r.usage.limited_by = LimitSource::day;
    r.usage.limit = 100;
    r.usage.notice = std::move(notice);
    return r;
}

// Returns factories rather than notices, since a test needs the same notice twice, once for each
// text function. The name goes into the trace of a failure.
std::vector<std::pair<std::string, std::function<UsageNotice(const Text&)>>> notices() {
    return {
        {"credits_low",
         [](const Text& t) {
             return UsageNotice{UsageNotice::CreditsLow{10, 4.5, 300, t("2026-01-01")}};
         }},
        {"daily_limit_low",
         [](const Text& t) {
             return UsageNotice{UsageNotice::DailyLimitLow{255, 0, 50, t("2026-01-02")}};
         }},
        {"renewal_failed", [](const Text& t) { return UsageNotice{UsageNotice::RenewalFailed{t("https://pay")}}; }},
        {"unknown", [](const Text&) { return UsageNotice{UsageNotice::Unknown{}}; }},
    };
}

TEST(TerminalSafeResponse, CleansEveryTextAndKeepsEverythingElse) {
    for (const auto& [name, notice] : notices()) {
        SCOPED_TRACE(name);
        const QueryResponse input = response(dirty, notice(dirty));
        const QueryResponse before = input;
        const QueryResponse copy = terminal_safe_response(input);
        EXPECT_EQ(copy, response(clean, notice(clean)));
        EXPECT_EQ(input, before);
        // One result is spelled out in full, so the test does not rest on the helper clean()
        // alone.
        EXPECT_EQ(copy.result->input, "x*exp(x)[2J\t\n");
    }
}

TEST(TerminalSafeResponse, AbsentPartsStayAbsent) {
    QueryResponse r;
    r.id = "a";
    r.status = Status::unknown;
    r.usage.credits = 0;
    // There is nothing to clean in "a", so the copy must equal the input; an unset part that came
    // back as an empty object would break this.
    EXPECT_EQ(terminal_safe_response(r), r);
}

// A credit amount that is not finite is written as null, which does not read
// back: the copy must be clean all the same.
TEST(TerminalSafeResponse, CleansTheRecordWhenTheJsonFormDoesNotReadBack) {
    const double kinds[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
    for (double credits : kinds) {
        SCOPED_TRACE(credits);
        QueryResponse input = response(dirty, UsageNotice{UsageNotice::RenewalFailed{dirty("https://pay")}});
        input.usage.credits = credits;
        QueryResponse copy = terminal_safe_response(input);
        // Stops here when the result is lost, since the next check dereferences it.
        ASSERT_TRUE(copy.result);
        EXPECT_EQ(copy.result->input, "x*exp(x)[2J\t\n");
        // NaN equals nothing, not even itself, so it is compared by isnan; the two infinities
        // compare as usual below.
        EXPECT_EQ(std::isnan(copy.usage.credits), std::isnan(credits));
        if (!std::isnan(credits)) {
            EXPECT_EQ(copy.usage.credits, credits);
        }
        // A NaN left in place would make the records unequal whatever the texts hold, so both
        // sides get the same finite amount first.
        copy.usage.credits = 1;
        QueryResponse expected = response(clean, UsageNotice{UsageNotice::RenewalFailed{clean("https://pay")}});
        expected.usage.credits = 1;
        EXPECT_EQ(copy, expected);
    }
}

TEST(TerminalSafeResponse, BindingNamesThatBecomeEqualKeepOneOnEitherPath) {
    // With 1.0 the JSON form reads back, with NaN it does not; both must end in the same bindings.
    for (double credits : {1.0, std::numeric_limits<double>::quiet_NaN()}) {
        QueryResponse r;
        r.id = "a";
        r.usage.credits = credits;
        Steps steps;
        Step s;
        s.bind["u"] = Rendered{"first", std::nullopt};
        // Cleans to "u" as well. The plain "u" sorts before it and is met first, so "first" is
        // kept, this entry is dropped, and three bindings become two.
        s.bind["u\x07"] = Rendered{"second\x1b", std::nullopt};
        s.bind["\xe2\x80\xaev"] = Rendered{std::nullopt, "\x1bv"};
        steps.items = {s};
        r.steps = steps;
        const QueryResponse copy = terminal_safe_response(r);
        const auto& bind = copy.steps->items.at(0).bind;
        ASSERT_EQ(bind.size(), 2u);
        EXPECT_EQ(bind.at("u").input, "first");
        EXPECT_EQ(bind.at("v").tex, "v");
    }
}

TEST(TerminalSafeValue, CleansStringsAndNamesAtEveryDepth) {
    auto value =
        parse_json_str(R"({"a\u001b":[1,"x\u0085y",{"\u202ek":null,"k":true,"n":2.5}],"b":"\u2066q\r","a":"later"})");
    ASSERT_TRUE(value);
    terminal_safe_value(*value);
    // "a\u001b" becomes "a" and keeps its place; the later "a" is dropped.
    EXPECT_EQ(to_json_text(*value), R"({"a":[1,"xy",{"k":null,"n":2.5}],"b":"q"})");

    // A value that is a bare string, with no container round it, is cleaned too; just the control
    // bytes at its ends go.
    JsonValue scalar = "\x1b]0;title\x07";
    terminal_safe_value(scalar);
    EXPECT_EQ(scalar, "]0;title");
}

// A value held as text is cleaned exactly as its tree is: strings and names
// at every depth, names made equal keeping the first, the secret masked
// after cleaning; the text is what writing the cleaned tree gives.
TEST(TerminalSafeValue, ATextValueIsCleanedAsItsTree) {
    const char* cases[] = {
        R"({"a\u001b":[1,"x\u0085y",{"\u202ek":null,"k":true,"n":2.5}],"b":"\u2066q\r","a":"later"})",
        R"({"k\u001bey":{"x":1},"key":{"y":2},"z":[{"a\u0007":1,"a":2}]})",
        R"({"tsk_live_0123456789abcdefghijklmnopqrstuv":"tsk_live_0123456789abcdefghijklmnopqrstuv x"})",
        R"(["tsk_live_0123\u001b456789abcdefghijklmnopqrstuv",{"tsk_live_0123456789abcdefghijklmnopqrstuv":1,"tsk_live\u2026":2}])",
        R"("plain")",
        R"([1e2,-0,0.1,18446744073709551615,-9223372036854775808,""])",
        R"({})",
    };
    for (std::string_view secret :
         {std::string_view(), std::string_view("tsk_live_0123456789abcdefghijklmnopqrstuv")}) {
        for (const char* text : cases) {
            auto tree = parse_json_str(text);
            ASSERT_TRUE(tree) << text;
            // Must be made before the tree is cleaned, which happens in place; made later, it
            // would start from text that is already cleaned.
            JsonText held(*tree);
            terminal_safe_value(*tree, secret);
            terminal_safe_value(held, secret);
            EXPECT_EQ(held.text(), to_json_text(*tree)) << text << " secret " << secret.size();
        }
    }
}

// Must equal the pieces in echo_key joined together, or masking will not find it there.
constexpr std::string_view kKey = "tsk_live_0123456789abcdefghijklmnopqrstuv";

// The key as a service might echo it, split by what cleaning removes.
std::string echo_key(std::string_view word) {
    // The literals break after \x1b and \x9b because a hex escape takes every hex digit that
    // follows: `\x1b456789` in one literal would be a single number.
    return std::string(word) +
           " tsk_live_0123\x1b"
           "456789\xc2\x9b"
           "abcdef\xe2\x80\xae"
           "ghijklmnopqrstuv";
}
std::string masked_key(std::string_view word) { return std::string(word) + " tsk_live\u2026"; }

TEST(TerminalSafeResponse, MasksTheSecretInEveryTextAfterCleaning) {
    for (double credits : {1.0, std::numeric_limits<double>::quiet_NaN()}) {
        for (const auto& [name, notice] : notices()) {
            SCOPED_TRACE(name);
            QueryResponse input = response(echo_key, notice(echo_key));
            input.usage.credits = credits;
            QueryResponse copy = terminal_safe_response(input, kKey);
            QueryResponse expected = response(masked_key, notice(masked_key));
            EXPECT_EQ(std::isnan(copy.usage.credits), std::isnan(credits));
            copy.usage.credits = expected.usage.credits = 1;
            EXPECT_EQ(copy, expected);
            // Without a secret nothing is masked.
            EXPECT_EQ(terminal_safe_response(response(echo_key, notice(echo_key))).result->input,
                      "x*exp(x) " + std::string(kKey));
        }
    }
}

TEST(MaskSecretValue, MasksStringsAndNamesAndChangesNothingElse) {
    const std::string key(kKey);
    // The key stands alone, inside other text, as a name, and twice in a row; the last must give
    // two masks. The control characters stay, since this function does not clean.
    auto value = parse_json_str(R"({"a":[1,"x )" + key + R"( y\u009b",{")" + key + R"(":null,"k":"\u001b)" + key + key +
                                R"("}],"n":2.5})");
    ASSERT_TRUE(value);
    mask_secret_value(*value, key);
    EXPECT_EQ(*value,
              *parse_json_str(
                  R"({"a":[1,"x tsk_live… y\u009b",{"tsk_live…":null,"k":"\u001btsk_live…tsk_live…"}],"n":2.5})"));
    // An empty secret leaves the value alone.
    JsonValue same = "x";
    mask_secret_value(same, "");
    EXPECT_EQ(same, "x");
}

}  // namespace
}  // namespace tessarin::protocol
