/*
 * Checks the ask command from its input to its output: the question is validated, stream events
 * are folded into a progress whose outcome collects text and queries, and that outcome is rendered
 * as text lines, a limit note or JSON. Most rendering tests fill an outcome by hand, while the
 * folding tests feed events in and then look at the progress. Where text is streamed,
 * end_streamed_text must follow the last event, because the mask may still hold back the start of
 * a key.
 */
#include "src/commands/ask.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "l10n/render.hpp"
#include "platform/secret_mask.hpp"
#include "src/ask/progress.hpp"
#include "tests/src/stream_capture.hpp"

namespace tessarin::commands::ask {
namespace {

using protocol::AskEvent;
using protocol::AskUsage;
using protocol::LimitSource;
using ::tessarin::ask::AskOutcome;
using ::tessarin::ask::AskQuery;
using ::tessarin::ask::AskQueryResult;

std::string repeated_text(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// An absent input or TeX is not the same as an empty one: the text lines leave out an absent TeX
// but print a label for an empty one.
AskQuery answered_query(std::uint32_t id, std::string query, std::optional<std::string> input,
                        std::optional<std::string> tex) {
    AskQueryResult::Answered answered;
    answered.response.result = protocol::Rendered{std::move(input), std::move(tex)};
    return {id, std::move(query), {std::move(answered)}};
}

// Only the message is set; the error's code keeps its default, which the JSON test sees as
// "unknown".
AskQuery failed_query(std::uint32_t id, std::string query, std::string message) {
    AskQueryResult::Failed failed;
    failed.error.message = std::move(message);
    return {id, std::move(query), {std::move(failed)}};
}

TEST(AskQuestionCheck, TrimsCountsCharactersAndNeedsTextOrAPicture) {
    // U+00E9 takes two bytes in UTF-8, so these 2000 characters are 4000 bytes: a limit counted in
    // bytes would refuse them.
    EXPECT_TRUE(check_question(repeated_text("é", 2000), std::nullopt, std::nullopt, false));
    // The spaces around the question are trimmed before counting, so the message says 2001 and not
    // 2003.
    auto too_long = check_question(" " + repeated_text("é", 2001) + " ", std::nullopt, std::nullopt, false);
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.error().message(), "the question is 2001 characters; an ask takes at most 2000");
    EXPECT_EQ(too_long.error().exit_code, 2);

    auto empty = check_question(" \t\n ", std::nullopt, std::nullopt, false);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().message(), "nothing to ask");
    EXPECT_TRUE(empty.error().hint().has_value());

    // A picture makes blank text acceptable. The last argument, true here, comes back as improve
    // set to false; with false, improve stays unset, as the plain question below shows.
    auto with_picture = check_question("  ", api::AskImage{"image/jpeg", "AAAA"}, std::nullopt, true);
    ASSERT_TRUE(with_picture);
    EXPECT_EQ(with_picture->text, "");
    EXPECT_EQ(with_picture->improve, std::optional(false));

    // U+3000 is trimmed like ASCII white space, while the spaces inside the question stay.
    auto plain = check_question("\u3000 what is 2+2?\n", std::nullopt, std::nullopt, false);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->text, "what is 2+2?");
    EXPECT_FALSE(plain->improve.has_value());
}

TEST(AskSections, NoneNamedMeansSummaryAndResultAndAllNamesEveryPart) {
    using cli::AskPart;
    EXPECT_EQ(Sections::from({}), (Sections{.summary = true, .result = true}));
    EXPECT_EQ(Sections::from({AskPart::all}), (Sections{true, true, true, true, true}));
    // Named parts replace the default pair instead of adding to it: summary and result are off
    // here.
    EXPECT_EQ(Sections::from({AskPart::tex, AskPart::cost}), (Sections{.tex = true, .cost = true}));
}

TEST(AskTextLines, TexCostAndTheResultQuery) {
    AskOutcome outcome;
    outcome.queries = {answered_query(1, "a", std::nullopt, ""), failed_query(2, "b", "no")};
    outcome.primary = 2;
    const Sections tex_only{.tex = true};
    // The primary query failed: the last answered one stands; its empty TeX
    // still gets its label, and without a rendering there is no result line.
    EXPECT_EQ(ask_text_lines(outcome, tex_only, false), (std::vector<std::string>{"tex: "}));
    EXPECT_TRUE(ask_text_lines(outcome, Sections{.result = true}, false).empty());

    // Now the rendering is there and the TeX is absent, the reverse of the first setup. Cleaning
    // drops the ESC and BEL bytes only, so the printable "]0;t" between them stays in the result
    // line.
    outcome.queries[0] = answered_query(1, "a", "x\x1b]0;t\x07", std::nullopt);
    EXPECT_TRUE(ask_text_lines(outcome, tex_only, false).empty());
    EXPECT_EQ(ask_text_lines(outcome, Sections{.result = true}, false), (std::vector<std::string>{"result: x]0;t"}));

    outcome.usage = AskUsage{3, 1, 2, 12.5, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(ask_text_lines(outcome, Sections{.cost = true}, false),
              (std::vector<std::string>{"cost: 3 credits (model 1, engine 2; balance 12.5)"}));
    // One credit takes the singular, and without a balance its part goes together with the
    // semicolon.
    outcome.usage = AskUsage{1, 0.5, 0.5, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(ask_text_lines(outcome, Sections{.cost = true}, false),
              (std::vector<std::string>{"cost: 1 credit (model 0.5, engine 0.5)"}));
}

TEST(AskTextLines, OneQueryHasBareLabelsAndAPendingOneNoAnswer) {
    AskOutcome outcome;
    // The empty result means neither answered nor failed. The text output reports that as an error
    // line, and the id 7 does not appear beside the label of a lone query.
    outcome.queries = {AskQuery{7, "solve(x)", {}}};
    EXPECT_EQ(ask_text_lines(outcome, Sections{.queries = true}, false),
              (std::vector<std::string>{"query: solve(x)", "error: the engine gave no answer to this question"}));
}

TEST(AskTextLines, TheRichSummaryIsLaidOutAndAnEmptyOneLeavesNothing) {
    AskOutcome outcome;
    outcome.text = "  \n ";
    EXPECT_TRUE(ask_text_lines(outcome, Sections::from({}), true).empty());
    // The outer white space goes, ESC is dropped but its printable "[2J" stays, and the layout
    // adds the two-space margin.
    outcome.text = "\n The answer\x1b[2J is 4. \n";
    EXPECT_EQ(ask_text_lines(outcome, Sections::from({}), true), (std::vector<std::string>{"  The answer[2J is 4."}));
    // In the text presentations the answer was streamed already.
    EXPECT_TRUE(ask_text_lines(outcome, Sections::from({}), false).empty());
}

TEST(AskLimitedNote, EndsBySourceAndNamesTheLimitElseTheCredits) {
    struct Case {
        LimitSource source;
        // The amount in the note. When it is empty the credits used stand in for it, which is how
        // the key case gets "3 credits" from a usage of 3.
        std::optional<double> limit;
        const char* ending;
    };
    const Case cases[] = {
        {LimitSource::plan, 40, "40 credits: that is all the plan allows a question"},
        {LimitSource::surface, 40, "40 credits: that is the limit set in Settings"},
        {LimitSource::day, 40, "40 credits: that is what today's limit left"},
        {LimitSource::key, std::nullopt, "3 credits: that is what the key's credit limit left"},
        {LimitSource::balance, 1, "1 credit: that is what the balance could hold"},
        {LimitSource::effort, 40, "40 credits: raise the effort for more; every retry is charged"},
        {LimitSource::unknown, 40, "40 credits: raise the effort for more; every retry is charged"},
    };
    for (const auto& c : cases) {
        AskUsage usage{3, 1, 2, std::nullopt, c.source, c.limit, std::nullopt};
        EXPECT_EQ(ask_limited_note(usage), std::string("note: the ask stopped at the limit of ") + c.ending);
    }
    // The source decides whether there is a note: a limit of 40 without one gives none.
    EXPECT_FALSE(ask_limited_note(AskUsage{3, 1, 2, std::nullopt, std::nullopt, 40, std::nullopt}));
}

TEST(AskJson, WithoutUsageOrErrorHoldsOnlyTextAndQueries) {
    AskOutcome outcome;
    outcome.text = " raw\x1b ";
    outcome.queries = {AskQuery{1, "a", {}}, failed_query(2, "b", "boom")};
    // JSON keeps the text as it is, outer spaces and ESC included, with ESC written as an escape.
    // A query without a result has neither an answer nor an error member, unlike in the text
    // lines.
    const auto doc = ask_json(outcome);
    EXPECT_EQ(doc.dump(), R"({"text":" raw\u001b ","queries":[{"id":1,"query":"a"},)"
                          R"({"id":2,"query":"b","error":{"code":"unknown","message":"boom"}}]})");
}

TEST(AskProgressFolding, EveryEventIsFoldedAndOnlyDoneOrErrorFinishes) {
    ::tessarin::ask::AskProgress progress;
    ::tessarin::ask::show_ask_progress(progress, {AskEvent{AskEvent::Status{protocol::AskPhase::unknown}},
                                                  AskEvent{AskEvent::Text{"a"}}, AskEvent{AskEvent::Query{1, "q"}}});
    EXPECT_FALSE(progress.finished);
    // A body that ends before a finishing event is an error of its own, with exit code 1; once the
    // error event below has arrived, this check reports nothing.
    const auto cut = ::tessarin::ask::stream_end_error(progress.finished);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->message(), "the answer stopped before it was finished");
    EXPECT_EQ(cut->exit_code, 1);

    ::tessarin::ask::show_ask_progress(progress, {AskEvent{AskEvent::Error{}}, AskEvent{AskEvent::Text{"b"}}});
    EXPECT_TRUE(progress.finished);
    EXPECT_FALSE(::tessarin::ask::stream_end_error(progress.finished));
    // Text after the end still counts.
    EXPECT_EQ(progress.outcome.text, "ab");
    EXPECT_EQ(progress.outcome.queries.size(), 1u);
}

TEST(AskProgressFolding, TheTextIsFoldedMaskedAsItStreamsThoughItIsNotShown) {
    // As for --json and the rich card: the key cut between deltas and split
    // by a sequence. The outcome keeps the masked text, so nothing masks it
    // again; what is held back at the end of the body is folded too.
    const std::string key = "tsk_live_0123456789abcdefghijklmnopqrstuv";
    ::tessarin::ask::AskProgress progress;
    progress.text_mask = platform::StreamMask(key);
    // The first key is whole once two deltas are joined. The second stops after 22 of its 41
    // characters, with a colour sequence in between, and must still come out masked.
    for (const std::string& delta : {"Your key " + key.substr(0, 20), key.substr(20) + " works; ",
                                     "again: " + key.substr(0, 12) + "\x1b[0m", key.substr(12, 10)})
        ::tessarin::ask::show_ask_progress(progress, {AskEvent{AskEvent::Text{delta}}});
    // Checked only up to the "w", since the mask may hold back later text until the end of the
    // body.
    EXPECT_THAT(progress.outcome.text, testing::StartsWith("Your key tsk_live\u2026 w"));
    ::tessarin::ask::end_streamed_text(progress);
    EXPECT_EQ(progress.outcome.text, "Your key tsk_live\u2026 works; again: tsk_live\u2026");
}

// stdout and stderr into one file, in the order of their writes.
class BothStreams {
public:
    // By now the members are initialized, in the order of their declaration: stdout is already
    // captured and stderr saved. Pointing stderr at the same open file gives both one write
    // position, which keeps their output in order.
    BothStreams() { ::dup2(STDOUT_FILENO, STDERR_FILENO); }
    ~BothStreams() { restore(); }
    // A copy would hold the same saved descriptor and close it a second time.
    BothStreams(const BothStreams&) = delete;
    BothStreams& operator=(const BothStreams&) = delete;

    // Stderr is put back first, so nothing written to it later lands in the captured file.
    std::string take() {
        restore();
        return out_.take();
    }

private:
    void restore() {
        if (saved_ < 0) return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        // Marks the work as done: take() and then the destructor both come here, and a second
        // close could hit a descriptor opened since under the same number.
        saved_ = -1;
    }
    testing_support::StreamCapture out_{STDOUT_FILENO};
    // Must stay after out_ and be set before the constructor's body, which overwrites stderr.
    int saved_ = ::dup(STDERR_FILENO);
};

TEST(AskProgressFolding, StreamedTextGoesOutMaskedCleanedAndInOrderAndIsNotKept) {
    // The key cut between deltas, a control to clean, a phase line between two
    // pieces of text, and the start of the key held back to the end of the body.
    const std::string key = "tsk_live_0123456789abcdefghijklmnopqrstuv";
    ::tessarin::ask::AskProgress progress;
    progress.text_mask = platform::StreamMask(key);
    // Text is written out as it arrives instead of being collected, so the outcome's text stays
    // empty at the end.
    progress.stream_text = true;
    progress.show_phases = true;
    BothStreams both;
    ::tessarin::ask::show_ask_progress(
        progress, {AskEvent{AskEvent::Text{"Your key " + key.substr(0, 20)}},
                   AskEvent{AskEvent::Text{key.substr(20) + " WORKS\x07!\n"}},
                   AskEvent{AskEvent::Status{protocol::AskPhase::writing}}, AskEvent{AskEvent::Text{"again: "}}});
    ::tessarin::ask::show_ask_progress(progress, {AskEvent{AskEvent::Text{key.substr(0, 12)}}});
    ::tessarin::ask::end_streamed_text(progress);
    // Taken before the checks, so that a failure message goes to the real stdout and not into the
    // capture.
    const std::string shown = both.take();
    // The phase line stands between the two pieces of text in the order of the events, on a row of
    // its own. The last twelve characters are only the start of the key, yet they too are cut to
    // eight and an ellipsis.
    EXPECT_EQ(shown, "Your key tsk_live\u2026 WORKS!\n" + render_text_to_string(Text::message("output-ask-writing")) +
                         "\nagain: tsk_live\u2026");
    // The last text written has no LF, so the row is still open.
    EXPECT_TRUE(progress.text_open_line);
    EXPECT_EQ(progress.outcome.text, "");
    EXPECT_FALSE(progress.output_error);
}

}  // namespace
}  // namespace tessarin::commands::ask
