/*
 * Pins the plain text that a query response is rendered to, character by character. Small builders
 * make the options and responses; the tests pass them to render_query_text for the whole output,
 * or to render_limit_note, render_query_notes and push_note for its parts. The options decide
 * which sections may appear, while the response decides which of them have anything to print.
 * Because whole strings are compared, a change in wording, section order or line breaks must be
 * made here too.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "assist/render/query_text.hpp"

namespace tessarin::assist {
namespace {

using protocol::Check;
using protocol::CheckKind;
using protocol::Effort;
using protocol::LimitSource;
using protocol::QueryError;
using protocol::QueryResponse;
using protocol::Rendered;
using protocol::Status;
using protocol::Step;
using protocol::Steps;

// Makes a rendering with both forms; cases that need one form missing build Rendered directly with
// std::nullopt.
Rendered both(std::string input, std::string tex) { return Rendered{std::move(input), std::move(tex)}; }

/// The options the query command sets without --show and without --quiet.
RenderOptions defaults(std::string query = "q") {
    RenderOptions o;
    o.query = std::move(query);
    // Status is among the sections, yet a solved answer prints no status line under these options,
    // because status_if_unsolved below limits it to other outcomes.
    o.sections = {ShowPart::result, ShowPart::tex, ShowPart::status, ShowPart::notes, ShowPart::steps};
    o.errors = o.status_if_unsolved = true;
    return o;
}

// Leaves out status and notes and does not set the errors flag, so a failed query renders as an
// empty string.
RenderOptions quiet() {
    RenderOptions o;
    o.query = "q";
    o.sections = {ShowPart::result, ShowPart::tex, ShowPart::steps};
    return o;
}

// Sets errors whatever parts are named, so a failure is printed even with only the result
// selected. status_if_unsolved is not set, which is why asking for status prints "status: solved".
RenderOptions show(std::vector<ShowPart> parts) {
    RenderOptions o;
    o.query = "q";
    o.sections = sections_from_show(parts);
    o.errors = true;
    return o;
}

QueryResponse solved(Rendered result) {
    QueryResponse r;
    r.status = Status::solved;
    r.result = std::move(result);
    return r;
}

// One verified integration step with plain text and no TeX. Callers get their own copy and change
// it freely, for instance to make it unverified or cut.
Steps small_derivation() {
    Steps steps;
    steps.verified = true;
    // The task goes with the closing sentence expected for a verified derivation, that the
    // derivative of the result equals the integrand.
    steps.task = "integrate";
    Step s;
    s.id = 1;
    s.rule = "integrate.power";
    s.on = Rendered{"x", std::nullopt};
    s.to = Rendered{"x^2/2", std::nullopt};
    steps.items = {s};
    return steps;
}

// The selection behaves as a set: repeats and order in the request do not matter, and all wins
// wherever it stands in the list.
TEST(SectionsFromShow, AllOrEachNamedPart) {
    const Sections eight{ShowPart::result,  ShowPart::tex,   ShowPart::cost,  ShowPart::status,
                         ShowPart::methods, ShowPart::check, ShowPart::notes, ShowPart::steps};
    EXPECT_EQ(sections_from_show(std::vector<ShowPart>{ShowPart::all}), eight);
    EXPECT_EQ(sections_from_show(std::vector<ShowPart>{ShowPart::tex, ShowPart::all}), eight);
    EXPECT_EQ(sections_from_show(std::vector<ShowPart>{ShowPart::steps, ShowPart::tex, ShowPart::steps}),
              (Sections{ShowPart::tex, ShowPart::steps}));
    EXPECT_EQ(sections_from_show(std::vector<ShowPart>{}), Sections{});
}

// Each section is its own: choosing one chooses no neighbour, and `all`
// holds only once every one is chosen.
TEST(Sections, EachPartIsItsOwnAndAllMeansEvery) {
    constexpr std::array parts{ShowPart::result,  ShowPart::tex,   ShowPart::cost,  ShowPart::status,
                               ShowPart::methods, ShowPart::check, ShowPart::notes, ShowPart::steps};
    Sections growing;
    for (const ShowPart part : parts) {
        const Sections one{part};
        for (const ShowPart other : parts) EXPECT_EQ(one.has(other), other == part) << static_cast<int>(part);
        // Asked before each part is added, so all is refused for every size from none to seven
        // parts, and accepted after the loop with eight.
        EXPECT_FALSE(growing.has(ShowPart::all));
        growing.add(part);
    }
    EXPECT_TRUE(growing.has(ShowPart::all));
    EXPECT_FALSE(Sections{}.has(ShowPart::all));
}

TEST(QueryText, AnswersRenderSectionBySection) {
    QueryResponse plain = solved(both("x^2/2", "\\frac{x^2}{2}"));
    plain.usage.credits = 1;
    // 41.25 is exact in binary and lies halfway between two one-decimal values. The expected
    // balance of 41.2 pins how that tie falls; rounding half up would print 41.3.
    plain.usage.balance = 41.25;
    plain.methods = {{"integrate.parts"}, {"integrate.power"}};
    plain.check = Check{CheckKind::numeric, 1};

    // With no plain form the TeX takes the place of the result and loses its "tex: " label. The
    // label is only there to tell the two forms apart when both are printed.
    QueryResponse tex_only = solved(Rendered{std::nullopt, "\\alpha"});
    QueryResponse no_text = solved(Rendered{});

    QueryResponse cut;
    cut.status = Status::cut;
    QueryResponse cut_lifts = cut;
    cut_lifts.effort.lifts_at = Effort::deep;
    QueryResponse cut_unknown = cut;
    // An unknown level cannot be named in a retry hint, so the expected text is the same as with
    // no level at all.
    cut_unknown.effort.lifts_at = Effort::unknown;

    QueryResponse unevaluated;
    unevaluated.status = Status::unevaluated;

    QueryResponse failed;
    failed.status = Status::error;
    failed.error = QueryError{"domain", "log of zero"};
    QueryResponse failed_charged = failed;
    // The only difference from failed: a nonzero charge adds the amount after the error message.
    failed_charged.usage.credits = 1;

    QueryResponse partial_day = solved(Rendered{"r", std::nullopt});
    partial_day.status = Status::partial;
    // A result is present, so the sentence calls it the last level's result; LimitNote covers the
    // wording without one.
    partial_day.usage = {.credits = 5, .limited_by = LimitSource::day, .limit = 5};

    QueryResponse with_steps = solved(Rendered{"x^2/2", std::nullopt});
    with_steps.steps = small_derivation();
    with_steps.messages = {{"precision", "rounded"}};

    // Each row pairs a response with options and the full expected text. Sections are joined by
    // single line breaks with none at the end, and a selected section with nothing to show leaves
    // no blank line: "show all" selects notes and steps, but plain has neither.
    const struct {
        const char* name;
        QueryResponse response;
        RenderOptions options;
        std::string expected;
    } cases[] = {
        {"solved, defaults", plain, defaults(), "x^2/2\ntex: \\frac{x^2}{2}"},
        {"show status", plain, show({ShowPart::status}), "status: solved"},
        {"show tex", plain, show({ShowPart::tex}), "\\frac{x^2}{2}"},
        {"show result,tex", plain, show({ShowPart::result, ShowPart::tex}), "x^2/2\ntex: \\frac{x^2}{2}"},
        {"show all", plain, show({ShowPart::all}),
         "x^2/2\ntex: \\frac{x^2}{2}\ncost: 1 credit (balance 41.2)\nstatus: solved\n"
         "methods: integrate.parts, integrate.power\ncheck: numeric (1 point)"},
        {"tex only", tex_only, defaults(), "\\alpha"},
        {"neither rendering", no_text, defaults(), ""},
        {"cut", cut, defaults(), "status: cut (a bound refused some search)"},
        {"cut unknown level", cut_unknown, defaults(), "status: cut (a bound refused some search)"},
        {"cut with lifts_at", cut_lifts, defaults(),
         "status: cut (retry with --effort deep if your plan allows it; `tessarin whoami` shows your ceiling)"},
        {"unevaluated", unevaluated, defaults(), "status: unevaluated (no closed form was found)"},
        {"error", failed, defaults(), "status: error\nerror: domain: log of zero"},
        {"error charged", failed_charged, defaults(), "status: error\nerror: domain: log of zero (charged 1 credit)"},
        {"error quiet", failed, quiet(), ""},
        {"error with show result", failed, show({ShowPart::result}), "error: domain: log of zero"},
        {"partial by day", partial_day, defaults(),
         "r\nstatus: partial (the limit of 5 credits ran out and was charged; this is the last level's result; "
         "that is what today's limit left: `tessarin whoami` shows it)"},
        {"steps and notes", with_steps, defaults(),
         "x^2/2\nnote: precision: rounded\nsteps: verified\n  1 integrate.power: x => x^2/2\n"
         "Checked: the derivative of the result equals the integrand."},
        {"steps quiet", with_steps, quiet(),
         "x^2/2\nsteps: verified\n  1 integrate.power: x => x^2/2\n"
         "Checked: the derivative of the result equals the integrand."},
    };
    for (const auto& c : cases) EXPECT_EQ(render_query_text(c.response, c.options), c.expected) << c.name;
}

// Colour wraps the word cut and the unverified steps heading in yellow, each followed by a reset,
// and leaves the explanation after the status uncoloured. An unverified derivation also loses the
// closing "Checked" sentence.
TEST(QueryText, ColourAndDetailReachTheDerivation) {
    QueryResponse r = solved(Rendered{"y", std::nullopt});
    r.status = Status::cut;
    r.steps = small_derivation();
    r.steps->verified = false;
    RenderOptions o = defaults();
    o.color = true;
    o.verbose = true;
    EXPECT_EQ(render_query_text(r, o),
              "y\nstatus: \x1b[33mcut\x1b[0m (a bound refused some search)\n"
              "\x1b[33msteps: no textbook derivation\x1b[0m\n  1 integrate.power: x => x^2/2");
    o.detail = Detail::brief;
    o.verbose = false;
    // Both steps now use the same routine rule, yet brief detail folds only the first into a count
    // with its id; the last step stays visible.
    r.steps->items.push_back(r.steps->items.front());
    // A distinct id lets the expected text show which step was folded and which was kept.
    r.steps->items.back().id = 2;
    EXPECT_EQ(
        render_query_text(r, o),
        "y\nstatus: \x1b[33mcut\x1b[0m (a bound refused some search)\n"
        "\x1b[33msteps: no textbook derivation\x1b[0m\n  ... 1 routine step (1)\n  2 integrate.power: x => x^2/2");
}

TEST(LimitNote, PartialSentencesByLimit) {
    QueryResponse r;
    r.status = Status::partial;
    r.usage.credits = 30;
    // Captures r by reference, so the status changes further down apply to later calls. A missing
    // note becomes "-", which no real sentence equals.
    const auto note = [&](std::optional<LimitSource> by, std::optional<double> limit, bool has_ceiling,
                          std::uint32_t ceiling) {
        r.usage.limited_by = by;
        r.usage.limit = limit;
        return render_limit_note(r, has_ceiling, ceiling).value_or("-");
    };
    const std::string head = "(the limit of 30 credits ran out and was charged, with no result; ";
    EXPECT_EQ(note(LimitSource::plan, 30, false, 0),
              head + "that is all the plan allows a question: simplify the query)");
    EXPECT_EQ(note(LimitSource::surface, 30, false, 0),
              head + "that is the limit set in Settings: raise it there or simplify the query)");
    EXPECT_EQ(note(LimitSource::key, 30, false, 0), head + "that is what the key's credit limit left)");
    // No limit is given here, so the 30 in the sentence comes from the credits charged.
    EXPECT_EQ(note(LimitSource::balance, std::nullopt, false, 0), head + "that is what the balance could hold)");
    EXPECT_EQ(
        note(std::nullopt, std::nullopt, false, 0),
        head + "raise --effort, up to what `tessarin whoami` shows, or simplify the query; every retry is charged)");
    EXPECT_EQ(note(LimitSource::effort, 30, true, 300),
              head + "raise --effort (at most 300 credits) or simplify the query; every retry is charged)");
    // The sentence says 300 while 30 credits are recorded, so a given limit takes precedence over
    // the charge. The source is unknown, but the limit equals the ceiling of 300 and the plan's
    // wording is expected.
    EXPECT_EQ(note(LimitSource::unknown, 300, true, 300),
              "(the limit of 300 credits ran out and was charged, with no result; "
              "that is all the plan allows a question: simplify the query)");
    // The limit fields are still filled in; the status alone suppresses the note.
    r.status = Status::solved;
    EXPECT_EQ(note(LimitSource::plan, 30, false, 0), "-");
    r.status = Status::error;
    EXPECT_EQ(note(LimitSource::plan, 30, false, 0), "-");
}

TEST(QueryNotes, OnlyForSolvedAnswersAfterEngineMessages) {
    // The result differs from the query f(x) only by spaces, which the comparison ignores, so the
    // note about an unchanged result is expected.
    QueryResponse r = solved(Rendered{"f( x )", std::nullopt});
    r.messages = {{"head", "text"}};
    RenderOptions o = defaults("f(x)");
    // Steps are requested but the response carries none, which calls for the second note.
    o.steps_requested = true;
    const auto notes = render_query_notes(r, o);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0], (Note{"note: head: text", "head: text"}));
    EXPECT_EQ(
        notes[1].line,
        "note: this query has no steps; only `diff`, `integrate`, `expand`, `factor`, `simplify`, `cancel`, "
        "`together`, `apart`, `limit`, `solve`, `solve_all`, `det`, `inverse`, `linear_solve`, `eigenvalues`, "
        "`eigenvectors`, `series`, `solve_ode` have them. The answer is the same and is charged as a plain query");
    EXPECT_EQ(notes[2].body, "the result equals the input; the function may be unknown");

    // The result no longer matches the query, so only that note drops out.
    o.query = "f(y)";
    EXPECT_EQ(render_query_notes(r, o).size(), 2u);
    // The two escaped bytes are the UTF-8 form of the space. The hex escape ends before x because
    // x is not a hex digit; a letter from a to f there would be read as part of it.
    o.query = "f(\xc2\xa0x)\t";  // non-breaking space and tab are white space too
    EXPECT_EQ(render_query_notes(r, o).size(), 3u);

    // Only the engine's own message survives; the two added notes need a solved answer.
    r.status = Status::cut;
    EXPECT_EQ(render_query_notes(r, o).size(), 1u);

    // Replacing the response also drops its message, so the note on alternatives comes first in
    // the list.
    r = solved(Rendered{"y", std::nullopt});
    r.steps = small_derivation();
    o.steps_requested = false;
    o.alternatives_requested = true;
    EXPECT_EQ(render_query_notes(r, o).at(0).line, "note: no other method applies to this problem");
    // The same request gets another explanation once the derivation is cut: alternatives were not
    // derived, rather than found not to exist.
    r.steps->cut = true;
    EXPECT_EQ(render_query_notes(r, o).at(0).line,
              "note: other methods are derived only for a verified derivation that was not cut");
}

// The line is kept whole and the body is the same text without a leading "note: ". Text without
// that label is stored unchanged in both.
TEST(PushNote, BodyDropsTheLabel) {
    std::vector<Note> notes;
    push_note(notes, "note: a");
    push_note(notes, "plain");
    EXPECT_EQ(notes, (std::vector<Note>{{"note: a", "a"}, {"plain", "plain"}}));
}

}  // namespace
}  // namespace tessarin::assist
