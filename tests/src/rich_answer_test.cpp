/*
 * Checks how a query response becomes styled lines for the terminal. A response is built by hand
 * and passed with a view, a math flag and a width to rich_answer, which sorts its lines into the
 * lists of a card: result, derivation, summary and notes. rich_page then joins the lists into one
 * page with margins, and write_rich_page must give the same page directly. Runs are compared with
 * their styles, so the tests depend on the process-wide appearance: the fixture sets it before
 * each of its tests, and the density test replaces it midway.
 */
#include "src/ui/rich_answer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assist/render/amounts.hpp"
#include "src/ui/canvas.hpp"
#include "src/ui/lines.hpp"
#include "src/ui/highlight.hpp"
#include "tests/src/answer_fixture.hpp"
#include "tests/src/styled_look.hpp"

namespace tessarin::ui {
namespace {

using appearance::ColorMode;
using protocol::QueryResponse;
using protocol::ShowPart;
using protocol::Status;

const TextStyle kRichLabel = TextStyle{}.with_fg(testing::kMuted);
const TextStyle kRichWarning = TextStyle{}.with_fg(testing::kWarning);
const TextStyle kRichError = TextStyle{}.with_fg(testing::kError);

TextRun plain_run(std::string text) { return TextRun{std::move(text), {}}; }

using tessarin::testing_support::default_view;

QueryResponse answer(Status status, std::optional<protocol::Rendered> result, double credits = 0) {
    return tessarin::testing_support::response_of(status, std::move(result), credits);
}

/// Every line's text, runs joined, lines joined by "\n".
std::string text_of(const std::vector<TextLine>& lines) {
    std::string out;
    for (const auto& line : lines) {
        // Compares addresses, not contents, so only the first line goes without a separator and a
        // later empty line still shows as one.
        if (&line != &lines.front()) out += '\n';
        out += testing::line_text(line);
    }
    return out;
}

class RichAnswerTest : public ::testing::Test {
protected:
    // Needed before each test of the fixture, because the density test leaves another appearance
    // behind and the expected colours belong to this look.
    void SetUp() override { testing::use_look(ColorMode::palette); }
};

TEST_F(RichAnswerTest, ResultIsTypesetInBoldOrHighlighted) {
    const auto solved = answer(Status::solved, protocol::Rendered{"(x + 1)/2", "\\frac{x+1}{2}"});
    const auto card = rich_answer(solved, default_view(), true, 80);
    EXPECT_EQ(text_of(card.result), " x + 1\n───────\n   2\n\n(x + 1)/2");
    // Rows 0 to 2 are the typeset fraction, in bold. Row 3 is a gap, and row 4 repeats the result
    // on one line in the muted label style.
    for (std::size_t k = 0; k < 3; ++k) {
        for (const auto& run : card.result[k].runs) EXPECT_TRUE(run.style.add.has(Modifier::bold)) << run.text;
    }
    EXPECT_TRUE(card.result[3].runs.empty());
    EXPECT_EQ(card.result[4].runs, (std::vector<TextRun>{{"(x + 1)/2", kRichLabel}}));
    // The TeX form is a row of the summary; the default view shows no status of a solved answer.
    EXPECT_EQ(card.summary, canvas::card_lines({{"tex", {plain_run("\\frac{x+1}{2}")}}}));

    // Without the math flag: one bold highlighted line.
    const auto linear = rich_answer(solved, default_view(), false, 80);
    ASSERT_EQ(linear.result.size(), 1u);
    // The expected runs come from the highlighter itself with bold added on top, so its colours
    // can change without breaking this test.
    auto expected = highlight::highlight("(x + 1)/2");
    for (auto& run : expected) run.style = run.style.adding(Modifier::bold);
    EXPECT_EQ(linear.result[0].runs, expected);

    // A one-row result stays one line; one folded to the width gets the one-line text too.
    EXPECT_EQ(
        text_of(rich_answer(answer(Status::solved, protocol::Rendered{"x^2", {}}), default_view(), true, 80).result),
        "x²");
    // The text is 18 columns and the width 15, so it breaks before the second plus and goes on
    // with an indent of 4. Once folded, it is followed by its one-line form, as the fraction was.
    const auto folded =
        rich_answer(answer(Status::solved, protocol::Rendered{"aaaa + bbbb + cccc", {}}), default_view(), true, 15);
    EXPECT_EQ(text_of(folded.result), "aaaa + bbbb\n    + cccc\n\naaaa + bbbb + cccc");
}

TEST_F(RichAnswerTest, ResultPartFollowsTheSections) {
    auto o = default_view();
    // With tex as the only section, the TeX form becomes the result part, unstyled, and no longer
    // has its row in the summary.
    o.sections = {ShowPart::tex};
    o.errors = true;
    o.status_if_unsolved = false;
    auto r = answer(Status::error, protocol::Rendered{"x", "x_{0}"}, 2);
    r.error = protocol::QueryError{"domain", "log of 0"};
    const auto card = rich_answer(r, o, true, 80);
    EXPECT_EQ(text_of(card.result), "x_{0}");
    EXPECT_EQ(card.result[0].runs, (std::vector<TextRun>{plain_run("x_{0}")}));
    // No tex row and no status line, but the error line, with the charge.
    ASSERT_EQ(card.summary.size(), 1u);
    EXPECT_EQ(card.summary[0].runs, (std::vector<TextRun>{{"✘ domain: log of 0", kRichError.adding(Modifier::bold)},
                                                          {"  charged 2 credits", kRichLabel}}));

    // Without a result the result part is empty; the status line shows unless the status is error.
    auto none = answer(Status::unevaluated, std::nullopt);
    EXPECT_TRUE(rich_answer(none, default_view(), true, 80).result.empty());
    none.error = protocol::QueryError{"timeout", "ran out"};
    const auto unevaluated = rich_answer(none, default_view(), true, 80);
    EXPECT_EQ(text_of(unevaluated.summary), "○ unevaluated  no closed form was found\n✘ timeout: ran out");
    none.status = Status::error;
    EXPECT_EQ(text_of(rich_answer(none, default_view(), true, 80).summary), "✘ timeout: ran out");
}

TEST_F(RichAnswerTest, StatusLineHasTheGlyphAndTheNoteWithoutParentheses) {
    const auto cut = rich_answer(answer(Status::cut, protocol::Rendered{"x", {}}), default_view(), true, 80);
    ASSERT_EQ(cut.summary.size(), 1u);
    EXPECT_EQ(cut.summary[0].runs, (std::vector<TextRun>{{"◐ cut", kRichWarning.adding(Modifier::bold)},
                                                         {"  a bound refused some search", kRichLabel}}));
    auto o = default_view();
    // With this off, a solved answer gets a status line too. It is plain in the label style,
    // whereas cut and unknown are bold in the warning and error colours.
    o.status_if_unsolved = false;
    const auto solved = rich_answer(answer(Status::solved, protocol::Rendered{"x", {}}), o, true, 80);
    EXPECT_EQ(solved.summary[0].runs, (std::vector<TextRun>{{"● solved", kRichLabel}}));
    const auto unknown = rich_answer(answer(Status::unknown, std::nullopt), o, true, 80);
    EXPECT_EQ(unknown.summary[0].runs, (std::vector<TextRun>{{"✘ unknown", kRichError.adding(Modifier::bold)}}));
}

TEST_F(RichAnswerTest, HeavyLineFromFiftyCredits) {
    // The bound is inclusive: 50 gives the line, 49.9 does not. A partial answer at 80 shows only
    // its status.
    const auto heavy = rich_answer(answer(Status::solved, protocol::Rendered{"x", {}}, 50), default_view(), true, 80);
    ASSERT_FALSE(heavy.summary.empty());
    EXPECT_EQ(heavy.summary[0].runs, (std::vector<TextRun>{{"used 50 credits", kRichLabel}}));
    EXPECT_TRUE(rich_answer(answer(Status::solved, protocol::Rendered{"x", {}}, 49.9), default_view(), true, 80)
                    .summary.empty());
    EXPECT_TRUE(rich_answer(answer(Status::partial, protocol::Rendered{"x", {}}, 80), default_view(), true, 80)
                    .summary.size() == 1u);  // the status line only
}

TEST_F(RichAnswerTest, LabelRowsOfCostMethodsAndCheck) {
    auto o = default_view();
    o.sections = {ShowPart::result, ShowPart::cost, ShowPart::methods, ShowPart::check};
    auto r = answer(Status::solved, protocol::Rendered{"x", {}}, 60);
    r.usage.balance = 940;
    r.methods = {{"integrate.parts"}, {"integrate.power"}};
    r.check = protocol::Check{};
    const auto card = rich_answer(r, o, true, 80);
    const auto expected = canvas::card_lines({
        {"cost", {plain_run("60 credits · balance 940")}},
        {"methods", {{"integrate.parts, integrate.power", TextStyle{}.with_fg(testing::kFunction)}}},
        {"check", {plain_run(assist::format_check(*r.check))}},
    });
    EXPECT_EQ(card.summary, expected);  // no heavy line while the cost is shown
}

TEST_F(RichAnswerTest, DerivationNotesBecomeRowsOrWarnings) {
    auto r = answer(Status::solved, protocol::Rendered{"x^2/2", {}});
    protocol::Steps steps;
    // With verified and cut both set the derivation has two footer lines, one of each kind that
    // the card treats differently: a labelled row and a warning.
    steps.verified = true;
    steps.cut = true;
    steps.task = "integrate(x, x)";
    protocol::Step step;
    step.id = 1;
    step.rule = "integrate.power";
    step.on = protocol::Rendered{"x", {}};
    steps.items.push_back(step);
    r.steps = steps;
    r.messages.push_back({"hint", "try effort deep"});
    const auto card = rich_answer(r, default_view(), false, 80);

    // Rendered without math, as the card above was, so the lines can be compared: one header line
    // and then the group's own lines make up the derivation.
    const auto groups = assist::render_derivation(steps, {.flat = true}, false);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(card.derivation.size(), 1 + groups[0].lines.size());
    EXPECT_EQ(card.derivation[0], lines::step_lines(groups[0].header, false));

    // "Checked: …." is a row without its full stop; the cut sentence holds
    // spaces before its ": " and stays a warning line after the rows.
    ASSERT_EQ(groups[0].footer.size(), 2u);
    const std::string& checked = groups[0].footer[0];
    ASSERT_TRUE(checked.starts_with("Checked: ") && checked.ends_with("."));
    // "Checked: " is 9 bytes and the full stop 1, so size - 10 is the length of what lies between:
    // "Checked: ok." has 12 bytes and gives the 2 of "ok".
    const auto rows = canvas::card_lines({
        {"Checked", lines::result_line(checked.substr(9, checked.size() - 10), false)},
        {"notes", {{"hint: try effort deep", kRichWarning}}},
    });
    ASSERT_EQ(card.notes.size(), 3u);
    EXPECT_EQ(std::vector<TextLine>(card.notes.begin(), card.notes.begin() + 2), rows);
    EXPECT_EQ(card.notes[2].runs, (std::vector<TextRun>{{groups[0].footer[1], kRichWarning}}));
}

// Two ways of making the page must agree line for line, with and without math, so a change of
// layout in one has to show in the other.
TEST_F(RichAnswerTest, PageWrittenLineByLineIsThePageOfTheCard) {
    // Two groups (a title and header after the first), a labelled note and
    // a warning from the derivation, and a note of the answer.
    auto r = answer(Status::solved, protocol::Rendered{"x^2/2", {}}, 60);
    protocol::Steps steps;
    steps.verified = true;
    steps.cut = true;
    steps.method = "integrate.power";
    protocol::Step step;
    step.id = 1;
    step.rule = "integrate.power";
    step.on = protocol::Rendered{"x", {}};
    steps.items.push_back(step);
    protocol::Alternative alternative;
    alternative.method = "integrate.parts";
    alternative.items.push_back(step);
    steps.alternatives.push_back(alternative);
    r.steps = steps;
    r.messages.push_back({"hint", "try effort deep"});
    auto o = default_view();
    o.sections = {ShowPart::result, ShowPart::status, ShowPart::notes, ShowPart::steps};
    for (const bool math : {false, true}) {
        // Made anew for each mode, so that the lines of the first round do not count in the
        // second.
        canvas::LineList written;
        write_rich_page(r, o, math, 80, nullptr, written);
        EXPECT_EQ(written.lines, rich_page(rich_answer(r, o, math, 80))) << math;
    }
}

TEST_F(RichAnswerTest, PageHasTheDensityMarginsAndOneEmptyLineBetweenLists) {
    RichAnswer card;
    card.result.push_back(TextLine{{plain_run("x")}, {}, {}});
    card.notes.push_back(TextLine{{plain_run("n")}, {}, {}});
    EXPECT_EQ(text_of(rich_page(card)), "\n  x\n\n  n");  // comfortable: 1 line above, 2 columns in
    EXPECT_EQ(rich_page(card)[1].runs.front(), plain_run("  "));

    auto look = appearance::appearance();
    // The same card is laid out again, which works because the margins are added by rich_page and
    // are not in the card. Spacious gives 2 lines above and 4 columns, compact none and 1; the gap
    // between lists stays 1 line.
    look.settings.density = appearance::Density::spacious;
    appearance::replace(look);
    EXPECT_EQ(text_of(rich_page(card)), "\n\n    x\n\n    n");
    look.settings.density = appearance::Density::compact;
    appearance::replace(look);
    EXPECT_EQ(text_of(rich_page(card)), " x\n\n n");
    EXPECT_TRUE(rich_page(RichAnswer{}).empty());
}

TEST(RichFieldLabel, KeysAndTheFallback) {
    EXPECT_EQ(field_label("query"), "query");
    EXPECT_EQ(field_label("methods"), "methods");
    EXPECT_EQ(field_label("steps"), "steps");
    // Keys are matched by case, so "Query" is unknown and falls back to "steps", as the empty key
    // does.
    EXPECT_EQ(field_label("Query"), "steps");
    EXPECT_EQ(field_label(""), "steps");
}

}  // namespace
}  // namespace tessarin::ui
