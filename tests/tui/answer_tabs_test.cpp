// What each tab of the answer view says about an entry, and what a copy of
// it takes.
#include "src/tui/answer_tabs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "protocol/text_utils.hpp"
#include "l10n/render.hpp"
#include "src/ui/notices.hpp"
#include "tests/tui/process_look.hpp"
#include "src/tui/app.hpp"

namespace tessarin::tui {
namespace {

using protocol::QueryResponse;
using protocol::Status;
using term::Modifier;
using term::TermColor;
using term::TextLine;
using term::TextStyle;
using ui::appearance::ColorMode;

// Joins the texts of the runs and drops their styles, so a test can compare wording without
// knowing how the line is split into runs. A line without runs gives an empty string, which is how
// the blank separator lines show up below.
std::string tabs_text(const TextLine& line) {
    std::string out;
    for (const auto& run : line.runs) out += run.text;
    return out;
}

std::vector<std::string> tabs_texts(const std::vector<TextLine>& lines) {
    std::vector<std::string> out;
    for (const TextLine& line : lines) out.push_back(tabs_text(line));
    return out;
}

// Expected messages are looked up by id, so the tests hold for whatever wording the message has; a
// few tests below pin the English text on purpose.
std::string msg(std::string_view id) { return render_message_id(id); }

// TextRun comparisons take in the style as well as the text, so these must match what the tabs
// build exactly: red is red and bold, while yellow is the bare colour.
const TextStyle tabs_dim = TextStyle{}.adding(Modifier::dim);
const TextStyle tabs_bold = TextStyle{}.adding(Modifier::bold);
const TextStyle tabs_red = TextStyle{}.with_fg(TermColor::named(TermColor::Kind::red)).adding(Modifier::bold);
const TextStyle tabs_yellow = TextStyle{}.with_fg(TermColor::named(TermColor::Kind::yellow));

// The tabs read the process-wide look too (rich answers, card labels).
class AnswerTabs : public tui_testing::ProcessLook {
protected:
    // Changing look_ alone would reach only the calls that take it as an argument; apply() has to
    // follow so that the process-wide look agrees with it.
    void use(bool unicode, ui::appearance::MathStyle math) {
        look_.unicode = unicode;
        look_.settings.math = math;
        apply();
    }
    // Lays the tab out 60 columns wide. With `show` set, the entry's query may go above the body;
    // it is off by default so that tests of the body itself need not skip the query and the blank
    // line after it.
    std::vector<TextLine> body(const HistoryEntry& entry, AnswerTab tab, bool show = false) {
        return view::tab_body(entry, tab, 60, show, look_);
    }
};

// Takes the response by value and moves it into the entry, which then owns it. A caller that
// passes a named response keeps its own copy and can still compare against it.
HistoryEntry tab_answer_entry(QueryResponse response, std::string query = "integrate(x, x)") {
    HistoryEntry entry;
    entry.query = std::move(query);
    entry.outcome.value = EntryOutcome::Answer{std::make_unique<QueryResponse>(std::move(response))};
    return entry;
}

// Either part may be nullopt, which is how the tests below reach the fallbacks between the plain
// form and the TeX. Tests that need another status overwrite it afterwards.
QueryResponse tab_solved(std::optional<std::string> input, std::optional<std::string> tex) {
    QueryResponse r;
    r.status = Status::solved;
    r.result = protocol::Rendered{std::move(input), std::move(tex)};
    return r;
}

// The entry carries the ask flag separately from the kind of its outcome, so both are set here.
// The outcome is taken by value: changing the original later does not alter an entry already
// built, and tests that move an ask forward build a new entry for each look at it.
HistoryEntry tab_ask_entry(ask::AskOutcome outcome, std::string question = "what is x?") {
    HistoryEntry entry;
    entry.query = std::move(question);
    entry.ask = true;
    entry.outcome.value = EntryOutcome::Ask{std::make_unique<ask::AskOutcome>(std::move(outcome))};
    return entry;
}

// Wraps a response as the answered state of a query within an ask. The other states used below are
// Failed and the empty result of a query that has nothing to show yet.
ask::AskQuery tab_answered(std::uint32_t id, std::string query, QueryResponse response) {
    return ask::AskQuery{id, std::move(query), ask::AskQueryResult{ask::AskQueryResult::Answered{std::move(response)}}};
}

// A solved status does not imply a result: here `result` stays unset, and the tab must fall back
// to its message. With the query shown the body is query, blank, message; without it, the message
// alone.
TEST_F(AnswerTabs, QueryAnswerWithoutResultSaysSoUnderTheQuery) {
    QueryResponse empty;
    empty.status = Status::solved;
    const HistoryEntry entry = tab_answer_entry(empty);
    const auto lines = body(entry, AnswerTab::Result, true);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(tabs_text(lines[0]), "integrate(x, x)");
    // The query may be split into several runs by highlighting, so dim is checked on all of them,
    // and as an added modifier, which leaves room for colours.
    for (const auto& run : lines[0].runs) EXPECT_TRUE(run.style.add.has(Modifier::dim));
    EXPECT_EQ(tabs_text(lines[1]), "");
    EXPECT_EQ(lines[2].runs.at(0), (term::TextRun{msg("tui-no-result"), tabs_dim}));
    // Not shown when the line holds the same query.
    EXPECT_EQ(tabs_texts(body(entry, AnswerTab::Result, false)), std::vector<std::string>{msg("tui-no-result")});
}

// The same lack of steps or TeX is explained in different words depending on the entry. For steps
// it matters whether they were requested in the options; for TeX, whether the answer came from the
// saved ones.
TEST_F(AnswerTabs, EmptyStatesOfStepsAndTex) {
    struct Case {
        bool steps_on, from_saved;
        AnswerTab tab;
        const char* message;
    };
    // The first two cases differ only in steps_on and the last two only in from_saved, so each
    // pair shows which flag picks the message.
    for (const Case& c : std::vector<Case>{
             {false, false, AnswerTab::Steps, "tui-no-steps-asked"},
             {true, false, AnswerTab::Steps, "tui-no-steps-given"},
             {false, true, AnswerTab::TeX, "tui-no-tex-saved"},
             {false, false, AnswerTab::TeX, "tui-no-tex"},
         }) {
        // TeX is nullopt and no steps are added, so both tabs are empty in all four cases.
        HistoryEntry entry = tab_answer_entry(tab_solved("x^2/2", std::nullopt));
        entry.options.steps = c.steps_on;
        entry.from_saved = c.from_saved;
        // Neither shows the query above it.
        EXPECT_EQ(body(entry, c.tab, true), (std::vector<TextLine>{TextLine{{{msg(c.message), tabs_dim}}, {}, {}}}))
            << c.message;
    }
}

TEST_F(AnswerTabs, TexIsShownCleanAndCopiedAsReceived) {
    // The raw text ends in an escape sequence and U+202E, which reverses the direction of the text
    // after it. Printed as they are, they could change the terminal's colours or reorder what is
    // read.
    const std::string raw = "\\frac{x^2}{2}\x1b[31m\u202E";
    const HistoryEntry entry = tab_answer_entry(tab_solved("x^2/2", raw));
    // The escape character and the direction mark are dropped, but the printable rest of the
    // sequence, [31m, stays as ordinary text. A blank line and the hint follow the TeX.
    EXPECT_EQ(tabs_texts(body(entry, AnswerTab::TeX)),
              (std::vector<std::string>{"\\frac{x^2}{2}[31m", "", msg("tui-tex-hint")}));
    // The copy keeps the string byte for byte, including the characters the display leaves out.
    EXPECT_EQ(view::copy_text(entry, AnswerTab::TeX), raw);

    ask::AskOutcome outcome;
    // The same TeX now arrives through a query of an ask, without a plain form beside it. Display
    // and copy must treat it as they do for a direct answer.
    outcome.queries.push_back(tab_answered(1, "q", tab_solved(std::nullopt, raw)));
    const HistoryEntry asked = tab_ask_entry(std::move(outcome));
    EXPECT_EQ(tabs_text(body(asked, AnswerTab::TeX).at(0)), "\\frac{x^2}{2}[31m");
    EXPECT_EQ(view::copy_text(asked, AnswerTab::TeX), raw);
}

TEST_F(AnswerTabs, QueryThatTypesetsToItselfIsHighlighted) {
    use(true, ui::appearance::MathStyle::automatic);
    // "x + 1" reads the same typeset, white space aside: highlighted.
    const auto same = view::query_lines("x + 1", 60, true, look_);
    // Two lines are the query and the blank that separates it from the body.
    ASSERT_EQ(same.size(), 2u);
    EXPECT_EQ(tabs_text(same[0]), "x + 1");
    // A power typesets differently and is shown typeset.
    const auto typeset = view::query_lines("x^2", 60, true, look_);
    ASSERT_EQ(typeset.size(), 2u);
    // White space is removed first, so that mere spacing around the power cannot make the typeset
    // form count as different.
    EXPECT_NE(protocol::remove_whitespace(tabs_text(typeset[0])), "x^2");
    // A query of blanks yields no lines at all, not even the separator, although showing is on.
    // The next check gets the same empty list for a real query with showing off.
    EXPECT_TRUE(view::query_lines("  ", 60, true, look_).empty());
    EXPECT_TRUE(view::query_lines("x", 60, false, look_).empty());
}

TEST_F(AnswerTabs, FailureLinesTakeTheirRulesOnEveryTab) {
    HistoryEntry entry;
    entry.query = "f(";
    // The second and third lines both carry false, yet one comes out yellow and the other
    // unstyled, so the flag alone does not decide the style.
    entry.outcome.value = EntryOutcome::Failed{{{"bad query", true}, {"close the call", false}, {"at 2", false}}};
    for (AnswerTab tab : {AnswerTab::Result, AnswerTab::Steps, AnswerTab::TeX, AnswerTab::Details}) {
        const auto lines = body(entry, tab, true);
        // Three lines although the query was asked for: a failure is not preceded by its query,
        // and the tab chosen makes no difference to either the body or the copy.
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0].runs.at(0).style, tabs_red);
        EXPECT_EQ(lines[1].runs.at(0).style, tabs_yellow);
        EXPECT_EQ(lines[2].runs.at(0).style, TextStyle{});
        EXPECT_EQ(view::copy_text(entry, tab), "bad query\nclose the call\nat 2");
    }
}

TEST_F(AnswerTabs, StoredEntryWithoutPreview) {
    // The fourth field is the preview, empty here. Then there is nothing to stand in for the
    // answer: the tab shows the query and the notice that the saved answer is missing, and the
    // copy is nullopt rather than an empty string.
    HistoryEntry entry = HistoryEntry::stored(Record{1, "x+1", Status::solved, "", std::nullopt, false}, {});
    EXPECT_EQ(tabs_texts(body(entry, AnswerTab::Result, true)),
              (std::vector<std::string>{"x+1", "", msg("tui-saved-missing")}));
    EXPECT_EQ(view::copy_text(entry, AnswerTab::Result), std::nullopt);
    // With the preview "2" the body becomes the bold preview, a blank and the same notice. The
    // preview serves the TeX tab and the copy of the Details tab too, as there is no full answer
    // to tell the tabs apart.
    entry = HistoryEntry::stored(Record{1, "x+1", Status::solved, "2", std::nullopt, false}, {});
    const auto lines = body(entry, AnswerTab::TeX, false);
    EXPECT_EQ(tabs_texts(lines), (std::vector<std::string>{"2", "", msg("tui-saved-missing")}));
    EXPECT_EQ(lines[0].runs.at(0).style, tabs_bold);
    EXPECT_EQ(view::copy_text(entry, AnswerTab::Details), "2");
}

TEST_F(AnswerTabs, AskProgressMovesBelowTheTextAndGoes) {
    ask::AskOutcome outcome;
    outcome.phase = protocol::AskPhase::writing;
    // Taken from the function that supplies the progress word, so the test checks where the word
    // stands and not how it reads.
    const std::string writing = tabs_text(ui::ask_progress_word(protocol::AskPhase::writing));
    EXPECT_EQ(tabs_texts(body(tab_ask_entry(outcome), AnswerTab::Result, true)),
              (std::vector<std::string>{"what is x?", "", writing}));
    EXPECT_EQ(tabs_texts(body(tab_ask_entry(outcome), AnswerTab::Result, false)), std::vector<std::string>{writing});
    // The leading blanks and the final line feed must not reach the view. Once there is text, the
    // progress moves from being the whole body to the third line, after a blank.
    outcome.text = "  It is 2.\n";
    EXPECT_EQ(tabs_texts(body(tab_ask_entry(outcome), AnswerTab::Result)),
              (std::vector<std::string>{"It is 2.", "", writing}));
    // The phase is still writing; finishing alone removes the progress and the blank above it.
    outcome.finished = true;
    EXPECT_EQ(tabs_texts(body(tab_ask_entry(outcome), AnswerTab::Result)), std::vector<std::string>{"It is 2."});
}

TEST_F(AnswerTabs, AskTextHeadingsBulletsAndBold) {
    ask::AskOutcome outcome;
    outcome.finished = true;
    // Covers three marks in one text: the hashes of the heading, the hyphen of the bullet and the
    // asterisks around the name. None of them may appear in the shown lines.
    outcome.text = "## Word\n- **Name** rest";
    const auto lines = body(tab_ask_entry(outcome), AnswerTab::Result);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(tabs_text(lines[0]), "Word");
    // Empty runs are skipped because they show nothing, so their style does not matter.
    for (const auto& run : lines[0].runs)
        if (!run.text.empty()) {
            EXPECT_TRUE(run.style.add.has(Modifier::bold)) << run.text;
        }
    EXPECT_EQ(tabs_text(lines[1]), "\u2022 Name rest");
    // The joined text starts with the bullet, yet the bullet is run 1, so run 0 is an empty one.
    // The name and the rest need a run each, which makes at least four.
    ASSERT_GE(lines[1].runs.size(), 4u);
    EXPECT_EQ(lines[1].runs[1], (term::TextRun{"\u2022 ", tabs_dim}));
    // Set only when a run is exactly "Name". Without the flag the loop would pass silently if the
    // name were merged into a neighbouring run.
    bool name_bold = false;
    for (const auto& run : lines[1].runs) {
        if (run.text == "Name") name_bold = run.style.add.has(Modifier::bold);
        if (run.text.find("rest") != std::string::npos) {
            EXPECT_FALSE(run.style.add.has(Modifier::bold));
        }
    }
    EXPECT_TRUE(name_bold);
    // Without Unicode the bullet is a hyphen.
    use(false, ui::appearance::MathStyle::linear);
    EXPECT_EQ(tabs_text(body(tab_ask_entry(outcome), AnswerTab::Result)[1]), "- Name rest");
}

TEST_F(AnswerTabs, AskFallsBackFromAFailedPrimary) {
    ask::AskOutcome outcome;
    outcome.finished = true;
    // Points at the second query, which fails. Its error must not hide the usable answer of the
    // first, even though that one is only partial.
    outcome.primary = 2;
    QueryResponse partial = tab_solved("y", "y_{tex}");
    partial.status = Status::partial;
    outcome.queries.push_back(tab_answered(1, "first", partial));
    outcome.queries.push_back(
        ask::AskQuery{2, "second", ask::AskQueryResult{ask::AskQueryResult::Failed{protocol::ApiError{{}, "boom"}}}});
    const HistoryEntry entry = tab_ask_entry(outcome);
    // The copy follows the same fallback as the tabs, so the TeX comes from query 1.
    EXPECT_EQ(view::copy_text(entry, AnswerTab::TeX), "y_{tex}");
    const auto card = tabs_texts(body(entry, AnswerTab::Details));
    ASSERT_GE(card.size(), 2u);
    // The status in the card is that of the answer fallen back to, not that of the failed primary.
    EXPECT_NE(card[1].find("\u25D0 partial"), std::string::npos) << card[1];
    // The fallen-back answer is the Result tab's rich part.
    const auto result = tabs_texts(body(entry, AnswerTab::Result));
    // Any line holding a y is enough, since the look of the rich part is not this test's concern.
    EXPECT_NE(std::find_if(result.begin(), result.end(),
                           [](const std::string& s) { return s.find('y') != std::string::npos; }),
              result.end());
}

TEST_F(AnswerTabs, CopyOfTheResultTab) {
    // These checks give the order of choice: the plain form first, the TeX when there is no plain
    // form, the error's message for a failed answer, and nullopt when there is nothing to copy.
    EXPECT_EQ(view::copy_text(tab_answer_entry(tab_solved(std::nullopt, "\\pi")), AnswerTab::Result), "\\pi");
    EXPECT_EQ(view::copy_text(tab_answer_entry(tab_solved("pi", "\\pi")), AnswerTab::Result), "pi");
    EXPECT_EQ(view::copy_text(tab_answer_entry(QueryResponse{}), AnswerTab::Result), std::nullopt);
    QueryResponse failed;
    failed.status = Status::error;
    failed.error = protocol::QueryError{"math", "division by zero"};
    EXPECT_EQ(view::copy_text(tab_answer_entry(failed), AnswerTab::Result), "division by zero");
    ask::AskOutcome outcome;
    // Outer white space and the escape character go, while \alpha stays as typed. The escape stood
    // between two blanks, so both remain and the result has a double space before "answer".
    outcome.text = "  the \\alpha \x1b answer \n";
    EXPECT_EQ(view::copy_text(tab_ask_entry(outcome), AnswerTab::Result), "the \\alpha  answer");
}

TEST(LinesToPlainText, DropsTrailingBlanksAndEndsWithoutLineFeed) {
    // Trailing blanks are cut from the joined line, not from its runs: "a " keeps its blank
    // because "b" follows, while the two after "b" go. The empty line in the middle survives as an
    // empty row.
    const std::vector<TextLine> lines{TextLine{{{"a ", {}}, {"b  ", {}}}, {}, {}}, TextLine{},
                                      TextLine{{{"c", {}}}, {}, {}}};
    EXPECT_EQ(lines_to_plain_text(lines), "a b\n\nc");
}

TEST_F(AnswerTabs, DetailsOfASavedAnswerShowItsAge) {
    QueryResponse r = tab_solved("x^2/2", std::nullopt);
    r.usage.credits = 2;
    r.methods.push_back(protocol::MethodRef{"power_rule"});
    HistoryEntry entry = tab_answer_entry(r);
    entry.from_saved = true;
    // Set back from the current time so that the age is about 60 seconds whenever the test runs.
    entry.at = unix_now() - 60;
    const auto lines = view::details_lines(entry, r, look_);
    const std::string cost =
        render_text_to_string(Text::message("tui-cost-saved").arg("credits", "2 credits").arg("age", "a minute ago"));
    // Pins the wording used in `cost` on its own, so a change in how ages are written shows here
    // and not just as a mismatch in the cost line.
    EXPECT_EQ(ui::ago_text(60), "a minute ago");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(tabs_text(lines[1]).find("\u25CF solved"), std::string::npos);
    EXPECT_NE(tabs_text(lines[2]).find("power_rule"), std::string::npos);
    EXPECT_TRUE(tabs_text(lines[3]).ends_with(cost)) << tabs_text(lines[3]);
    // copy_text takes no look, so this also needs the process-wide look to agree with the look_
    // that drew `lines`.
    EXPECT_EQ(view::copy_text(entry, AnswerTab::Details), lines_to_plain_text(lines));
}

TEST_F(AnswerTabs, AskCardWhileRunningAndOnceFinished) {
    ask::AskOutcome outcome;
    outcome.phase = protocol::AskPhase::solving;
    outcome.text = "a\nb";
    // The question has outer blanks and a line feed, and must come out as "two lines" on one row,
    // or the rows after it would shift. The text "a\nb" adds no row to the card.
    auto card = tabs_texts(answer::draw_ask_card(tab_ask_entry(outcome, " two\nlines "), outcome, look_));
    ASSERT_EQ(card.size(), 3u);
    EXPECT_TRUE(card[0].ends_with("  two lines")) << card[0];
    EXPECT_TRUE(card[1].ends_with(tabs_text(ui::ask_progress_word(protocol::AskPhase::solving))));
    // The number of queries so far, which is shown even at zero.
    EXPECT_TRUE(card[2].ends_with("  0"));

    outcome.finished = true;
    // The first three numbers are the total credits and the shares of the model and the engine: 1
    // + 2 = 3, as the cost line prints them.
    outcome.usage = protocol::AskUsage{3, 1, 2, std::nullopt, protocol::LimitSource{}, 40, std::nullopt};
    const auto lines = answer::draw_ask_card(tab_ask_entry(outcome), outcome, look_);
    card = tabs_texts(lines);
    // Finishing with usage adds two rows to the three above: the cost in row 3 and the note about
    // the limit in row 4. Row 1 turns from the progress word into the status.
    ASSERT_EQ(card.size(), 5u);
    EXPECT_TRUE(card[1].ends_with("\u25CF solved"));
    EXPECT_EQ(lines[1].runs.back().style, tabs_dim);
    EXPECT_TRUE(card[3].ends_with(render_text_to_string(
        Text::message("tui-ask-cost").arg("credits", "3 credits").arg("model", "1").arg("engine", "2"))));
    EXPECT_TRUE(card[4].ends_with(*ask::ask_limited_note(*outcome.usage)));
    // Lower-case labels like the card's others, and the model named in the cost.
    EXPECT_NE(card[2].find("queries "), std::string::npos) << card[2];
    EXPECT_TRUE(card[3].ends_with("3 credits (model 1, engine 2)")) << card[3];

    // An error wins over answered queries.
    outcome.queries.push_back(tab_answered(1, "x", tab_solved("1", std::nullopt)));
    // The ask has finished and holds a solved query, so without the error the status would have no
    // reason to be red.
    outcome.error = protocol::ApiError{{}, "stopped"};
    const auto failed = answer::draw_ask_card(tab_ask_entry(outcome), outcome, look_);
    EXPECT_EQ(failed[1].runs.back(), (term::TextRun{"\u2718 error", tabs_red}));
}

TEST_F(AnswerTabs, QueriesTabRows) {
    ask::AskOutcome outcome;
    // With no queries the message depends on whether the ask still runs: "yet" leaves room for
    // queries to come, and finishing replaces it.
    EXPECT_EQ(tabs_texts(answer::draw_queries_tab(outcome, look_)),
              std::vector<std::string>{msg("tui-no-queries-yet")});
    outcome.finished = true;
    EXPECT_EQ(tabs_texts(answer::draw_queries_tab(outcome, look_)), std::vector<std::string>{msg("tui-no-queries")});

    // Without a plain form, the row shows the TeX after the equals sign, followed by the status
    // because the answer is partial.
    QueryResponse partial = tab_solved(std::nullopt, "\\pi");
    partial.status = Status::partial;
    QueryResponse nothing;
    nothing.status = Status::solved;
    outcome.queries.push_back(tab_answered(1, "a", partial));
    outcome.queries.push_back(tab_answered(123, "b", nothing));
    // An empty result is neither answered nor failed, and is drawn as an ellipsis even though the
    // ask is finished.
    outcome.queries.push_back(ask::AskQuery{7, "c", {}});
    const auto lines = answer::draw_queries_tab(outcome, look_);
    // Ids are padded to two columns: 1 and 7 get a leading blank, while 123 takes three and pushes
    // its query one column right. The answer rows stay indented by four. A blank separates the
    // queries, with none after the last.
    EXPECT_EQ(tabs_texts(lines),
              (std::vector<std::string>{" 1  a", "    = \\pi  \u25D0 partial", "", "123  b",
                                        "    " + msg("output-ask-no-answer"), "", " 7  c", "    \u2026"}));
    EXPECT_EQ(lines[1].runs.back().style, tabs_yellow.adding(Modifier::bold));
    // For an ask, the second tab holds the queries, so copying AnswerTab::Steps must give the same
    // rows as plain text.
    EXPECT_EQ(view::copy_text(tab_ask_entry(outcome), AnswerTab::Steps), lines_to_plain_text(lines));
}

}  // namespace
}  // namespace tessarin::tui
