/*
 * Checks the workbench's state without drawing anything: how an App is built from flags and stored
 * history, how keys and focus move through it, and how a history entry turns into a preview and a
 * record. Entries come from the small builders at the top or from HistoryEntry's own factories,
 * and the tests read the App's public fields directly after a call. The list, the answer view and
 * the input line share one App, so a key given to the answer can also change the focus. Most tests
 * are tables whose rows start from a fresh App, which keeps one row's state out of the next.
 */
#include "src/tui/app.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "protocol/error.hpp"
#include "src/base/error.hpp"
#include "tests/tui/tui_folder.hpp"

namespace tessarin::tui {
namespace {

using protocol::Status;
using term::KeyCode;

// The time 42 and the key "abcd" are fixed here because the record test reads them back. With
// neither input nor tex the response carries no result.
HistoryEntry answered_entry(Status status, std::optional<std::string> input, std::optional<std::string> tex = {}) {
    HistoryEntry entry;
    entry.query = "q";
    auto response = std::make_unique<protocol::QueryResponse>();
    response->status = status;
    if (input || tex) response->result = protocol::Rendered{input, tex};
    entry.outcome.value = EntryOutcome::Answer{std::move(response)};
    entry.at = 42;
    entry.key = "abcd";
    return entry;
}

// Without a status the result keeps its default value, which is how these tests stand for a query
// that got no answer; the input text is then ignored. The id is what an outcome's primary refers
// to, not the position in the list.
ask::AskQuery ask_query(std::uint32_t id, std::optional<Status> answered, std::string input = "r") {
    ask::AskQuery query;
    query.id = id;
    query.query = "sub" + std::to_string(id);
    if (answered) {
        protocol::QueryResponse response;
        response.status = *answered;
        response.result = protocol::Rendered{input, std::nullopt};
        query.result.value = ask::AskQueryResult::Answered{std::move(response)};
    }
    return query;
}

// The outcome is taken by value and moved to the heap, so the entry has its own. The ask flag is
// set by hand, since the record copies it from the entry and not from the kind of outcome.
HistoryEntry ask_entry(ask::AskOutcome outcome) {
    HistoryEntry entry;
    entry.query = "what is x?";
    entry.ask = true;
    entry.outcome.value = EntryOutcome::Ask{std::make_unique<ask::AskOutcome>(std::move(outcome))};
    return entry;
}

TEST(AppRequestFlags, TakeThisRunsOptionsAndAlwaysTex) {
    cli::QueryFlags flags;
    flags.format = {protocol::Format::input};
    flags.no_check = true;
    // The sent value is what the request should carry. It is empty when the app must leave
    // alternatives out, although every row sets the count to 2.
    struct Case {
        bool steps;
        bool alternatives_on;
        std::optional<std::uint8_t> sent;
    };
    // The count goes out only when both switches are on: steps and alternatives_on give 2, and
    // turning either one off gives no value.
    for (const Case c : {Case{true, true, 2}, Case{false, true, std::nullopt}, Case{true, false, std::nullopt}}) {
        App app;
        app.steps = c.steps;
        app.alternatives_on = c.alternatives_on;
        app.alternatives = 2;
        app.why = true;
        app.detail = cli::Detail::brief;
        app.effort = protocol::EffortChoice{protocol::EffortChoice::Level{protocol::Effort::deep}};
        // The result mixes two sources. Format and no_check come from the flags passed in, while
        // steps, why, detail and effort come from the app. The tex flag is expected on although
        // the test sets it nowhere.
        const cli::QueryFlags out = app.request_flags(flags);
        EXPECT_EQ(out.alternatives, c.sent);
        EXPECT_EQ(out.steps, c.steps);
        EXPECT_TRUE(out.tex);
        EXPECT_TRUE(out.why);
        EXPECT_EQ(out.detail, cli::Detail::brief);
        EXPECT_EQ(out.effort, app.effort);
        EXPECT_EQ(out.format, flags.format);
        EXPECT_TRUE(out.no_check);
    }
}

// The order is Line, Answer, List, and it wraps both ways. Answer takes part only with a shown
// entry, List only with a visible panel that has entries. With all three reachable, one step back
// from Line lands on List; with nothing else reachable the focus stays on Line.
TEST(AppCycleFocus, VisitsOnlyWhatCanTakeTheKeys) {
    struct Case {
        bool shown;
        bool panel;
        bool entries;
        Focus from;
        int step;
        Focus to;
    };
    const std::vector<Case> cases = {
        {false, false, false, Focus::Line, 1, Focus::Line},
        {false, false, false, Focus::Line, -1, Focus::Line},
        {true, false, true, Focus::Line, 1, Focus::Answer},
        {true, false, true, Focus::Answer, 1, Focus::Line},
        {true, true, true, Focus::Answer, 1, Focus::List},
        {true, true, true, Focus::Line, -1, Focus::List},
        {true, true, true, Focus::List, 1, Focus::Line},
        {false, true, true, Focus::Line, 1, Focus::List},
        {false, true, false, Focus::Line, 1, Focus::Line},
        // A focus no longer reachable counts from the line.
        {false, false, true, Focus::List, 1, Focus::Line},
    };
    for (const auto& c : cases) {
        App app;
        if (c.entries) app.list.entries.push_back(answered_entry(Status::solved, "x"));
        // The shown value is an index into the entries, so it relies on the entry pushed just
        // before. The rows that set shown also set entries.
        if (c.shown) app.list.shown = 0;
        app.list.panel_shown = c.panel;
        app.focus = c.from;
        // Cleared first so that the check below can tell that cycle_focus itself set it. Selection
        // following must be on after landing on the list and off after landing anywhere else.
        app.list.follow_selection = false;
        app.cycle_focus(c.step);
        EXPECT_EQ(app.focus, c.to) << static_cast<int>(c.from) << " " << c.step;
        EXPECT_EQ(app.list.follow_selection, c.to == Focus::List);
    }
}

// A key can end in three ways: handled with nothing more to do, handled with an action for the
// caller, or declined. A declined key also moves the focus to the line, so the caller can pass the
// same key on. Enter, Esc and Up at the top move the focus there too, but count as handled.
TEST(AppAnswerKey, ScrollsSwitchesTabsAndHandsTheRestToTheLine) {
    struct Case {
        std::string_view name;
        KeyCode code;
        char32_t ch;
        bool ctrl;
        bool alt;
        std::uint16_t scroll;
        AnswerTab tab;
        Focus focus;
        std::uint16_t scroll_after;
        AnswerTab tab_after;
        /// None: declined, for the line to take.
        std::optional<Action> action;
    };
    // An empty Action means the key was used up; it must stay distinct from nullopt, which asks
    // the caller to offer the key to the line.
    const Action none{};
    const std::nullopt_t line = std::nullopt;
    const auto R = AnswerTab::Result;
    const auto D = AnswerTab::Details;
    const auto S = AnswerTab::Steps;
    const auto A = Focus::Answer;
    const auto L = Focus::Line;
    // Changing the tab puts the scroll back to 0, while the digit of the current tab leaves it at
    // 5. A page is 8 rows: page down takes 1 to 9 and page up takes 9 to 1. Both ends are clamped,
    // so space takes 5 to 10 and not 13, and page up takes 5 to 0.
    const std::vector<Case> cases = {
        {"enter", KeyCode::enter, 0, false, false, 5, R, L, 5, R, none},
        {"esc", KeyCode::esc, 0, false, false, 5, R, L, 5, R, none},
        {"right", KeyCode::right, 0, false, false, 5, R, A, 0, S, none},
        {"left wraps", KeyCode::left, 0, false, false, 5, R, A, 0, D, none},
        {"right wraps", KeyCode::right, 0, false, false, 5, D, A, 0, R, none},
        {"ctrl-right goes to the line", KeyCode::right, 0, true, false, 5, R, L, 5, R, line},
        {"digit 4", KeyCode::character, U'4', false, false, 5, R, A, 0, D, none},
        {"digit of the same tab", KeyCode::character, U'1', false, false, 5, R, A, 5, R, none},
        {"alt-digit goes to the line", KeyCode::character, U'2', false, true, 5, R, L, 5, R, line},
        {"digit 5 goes to the line", KeyCode::character, U'5', false, false, 5, R, L, 5, R, line},
        {"up at 0", KeyCode::up, 0, false, false, 0, R, L, 0, R, none},
        {"up at 3", KeyCode::up, 0, false, false, 3, R, A, 2, R, none},
        {"down", KeyCode::down, 0, false, false, 3, R, A, 4, R, none},
        {"down at the end", KeyCode::down, 0, false, false, 10, R, A, 10, R, none},
        {"page down", KeyCode::page_down, 0, false, false, 1, R, A, 9, R, none},
        {"space", KeyCode::character, U' ', false, false, 5, R, A, 10, R, none},
        {"page up below 8", KeyCode::page_up, 0, false, false, 5, R, A, 0, R, none},
        {"page up", KeyCode::page_up, 0, false, false, 9, R, A, 1, R, none},
        {"home", KeyCode::home, 0, false, false, 9, R, A, 0, R, none},
        {"end", KeyCode::end, 0, false, false, 1, R, A, 10, R, none},
        {"y", KeyCode::character, U'y', false, false, 1, R, A, 1, R, Action{Action::Copy{false}}},
        {"Y", KeyCode::character, U'Y', false, false, 1, R, A, 1, R, Action{Action::Copy{true}}},
        {"ctrl-y goes to the line", KeyCode::character, U'y', true, false, 1, R, L, 1, R, line},
        {"a letter goes to the line", KeyCode::character, U'q', false, false, 1, R, L, 1, R, line},
        {"backspace goes to the line", KeyCode::backspace, 0, false, false, 1, R, L, 1, R, line},
    };
    for (const auto& c : cases) {
        App app;
        app.list.entries.push_back(answered_entry(Status::solved, "x"));
        app.list.shown = 0;
        app.focus = Focus::Answer;
        app.answer.scroll = c.scroll;
        // The lower end of the scroll range for these rows. End jumps straight to 10, and Down at
        // 10 changes nothing yet keeps the focus on the answer.
        app.answer.scroll_max = 10;
        app.answer.tab = c.tab;
        // The app is passed along with its own answer member because the handler changes both:
        // scroll and tab on the answer, the focus on the app.
        EXPECT_EQ(app.answer.answer_key(app, c.code, c.ch, c.ctrl, c.alt), c.action) << c.name;
        EXPECT_EQ(app.focus, c.focus) << c.name;
        EXPECT_EQ(app.answer.scroll, c.scroll_after) << c.name;
        EXPECT_EQ(app.answer.tab, c.tab_after) << c.name;
    }
}

TEST(AppAnswerKey, TabMovesTheFocusOn) {
    App app;
    app.list.entries.push_back(answered_entry(Status::solved, "x"));
    app.list.shown = 0;
    // With the panel hidden, a forward step from the answer would reach the line. Showing it makes
    // List reachable, so the two directions end in different places.
    app.list.panel_shown = true;
    app.focus = Focus::Answer;
    app.answer.answer_key(app, KeyCode::tab, 0, false, false);
    EXPECT_EQ(app.focus, Focus::List);
    // The first key left the focus on the list, so it is put back before the opposite direction is
    // tried.
    app.focus = Focus::Answer;
    app.answer.answer_key(app, KeyCode::back_tab, 0, false, false);
    EXPECT_EQ(app.focus, Focus::Line);
}

// Advice that only makes sense on a command line is dropped: the hint naming --effort and the
// report line naming TESSARIN_EFFORT both disappear, while their neighbours stay. The flag in a
// FailureLine is true for the leading message and false for the lines after it.
TEST(HistoryEntryFailed, KeepsOnlyLinesThatHelpInsideTheWorkbench) {
    const QueryOptions options{std::nullopt, false, 1, true, false, cli::Detail::full};
    {
        CliError error = CliError::usage(Text::plain("bad effort")).with_hint(Text::plain("pass --effort quick"));
        const auto entry = HistoryEntry::failed("q", error, options, 77);
        const auto& lines = std::get<EntryOutcome::Failed>(entry.outcome.value).lines;
        EXPECT_THAT(lines, ::testing::ElementsAre(FailureLine{"bad effort", true}));
        EXPECT_EQ(entry.at, 77u);
        EXPECT_EQ(entry.options, options);
        EXPECT_FALSE(entry.ask);
        EXPECT_FALSE(entry.key);
    }
    {
        // A report stands in place of the hint.
        CliError error = CliError::usage(Text::plain("syntax")).with_hint(Text::plain("a hint not shown"));
        // Three report lines go in and two come out. Filtering works line by line, so one
        // unsuitable line does not cost the rest of the report.
        error.report = "line one\nset TESSARIN_EFFORT\nline three";
        const auto entry = HistoryEntry::failed("q", error, options, 1);
        EXPECT_THAT(std::get<EntryOutcome::Failed>(entry.outcome.value).lines,
                    ::testing::ElementsAre(FailureLine{"syntax", true}, FailureLine{"line one", false},
                                           FailureLine{"line three", false}));
    }
    {
        protocol::ApiError api;
        api.code = protocol::ErrorCode::rate_limited;
        // The double dash resembles a flag, which would make a later line a candidate for
        // dropping. The leading line is the error itself and has to survive, with its code put in
        // front of the message.
        api.message = "slow -- down";
        api.hint = "wait a little";
        const auto entry = HistoryEntry::failed("q", CliError::from_api(std::move(api)), options, 1);
        // The first line stays whatever it says.
        EXPECT_THAT(std::get<EntryOutcome::Failed>(entry.outcome.value).lines,
                    ::testing::ElementsAre(FailureLine{"rate_limited: slow -- down", true},
                                           FailureLine{"wait a little", false}));
        EXPECT_EQ(entry.preview(), "rate_limited: slow -- down");
        // A failure is recorded like an answer, under the status error, so it yields a record and
        // not an empty optional.
        EXPECT_EQ(entry.to_record()->status, Status::error);
    }
}

// Preview and record are checked together because the record's preview must equal the entry's. An
// empty status in a row means that no record should come out at all, which is so for an entry that
// was itself stored and for an ask still running.
TEST(HistoryEntryRecord, TakesTheStatusTheEntryStandsFor) {
    struct Case {
        std::string_view name;
        HistoryEntry entry;
        std::optional<Status> status;
        std::string preview;
    };
    // The primary is a query id and may name a query that has no answer. An error can be set
    // together with answered queries, which lets the rows test which of them wins.
    auto outcome_of = [](std::vector<ask::AskQuery> queries, std::optional<std::uint32_t> primary, bool finished,
                         std::string text = {}, bool failed = false) {
        ask::AskOutcome outcome;
        outcome.queries = std::move(queries);
        outcome.primary = primary;
        outcome.finished = finished;
        outcome.text = std::move(text);
        if (failed) outcome.error = protocol::ApiError{protocol::ErrorCode::internal, "broke\x1b[2J", {}, {}};
        return outcome;
    };
    // A stored entry shows the preview it was loaded with but gives no new record, although its
    // status is known to be cut.
    HistoryEntry stored = HistoryEntry::stored(Record{1, "s", Status::cut, "pv", std::nullopt, false}, {});
    std::vector<Case> cases;
    cases.push_back({"answer", answered_entry(Status::partial, "x+1"), Status::partial, "x+1"});
    // With no input text the tex form serves as the preview.
    cases.push_back(
        {"answer by its tex", answered_entry(Status::solved, std::nullopt, "\\frac12"), Status::solved, "\\frac12"});
    cases.push_back({"stored", std::move(stored), std::nullopt, "pv"});
    // Unfinished, so there is nothing to record yet, but the preview already shows the answered
    // query's input.
    cases.push_back(
        {"ask running", ask_entry(outcome_of({ask_query(1, Status::cut)}, std::nullopt, false)), std::nullopt, "r"});
    // With no answered query the preview falls back to the ask's own text: the first line that is
    // not blank, trimmed, so the two empty lines are passed over and "More" is left out. The
    // status is solved, since the ask finished without an error.
    cases.push_back({"ask without answered queries",
                     ask_entry(outcome_of({ask_query(1, std::nullopt)}, 1, true, "\n  \n  It is 2.  \nMore")),
                     Status::solved, "It is 2."});
    // The error decides the status even though the primary query was solved; the preview still
    // comes from that query.
    cases.push_back({"ask with an error", ask_entry(outcome_of({ask_query(1, Status::solved)}, 1, true, "", true)),
                     Status::error, "r"});
    // Blank text does not count as a preview, so the error message is used. Its escape character
    // is removed and the rest of the sequence stays as plain characters, which cannot drive the
    // terminal.
    cases.push_back({"ask error preview made safe", ask_entry(outcome_of({}, std::nullopt, true, " ", true)),
                     Status::error, "broke[2J"});
    cases.push_back(
        {"ask takes the primary",
         ask_entry(outcome_of({ask_query(1, Status::partial, "p"), ask_query(2, Status::cut, "c")}, 1, true)),
         Status::partial, "p"});
    // Query 3 is last but has no answer, so the search passes over it and settles on query 2.
    cases.push_back({"ask takes the last answered without a primary",
                     ask_entry(outcome_of({ask_query(1, Status::partial, "p"), ask_query(2, Status::cut, "c"),
                                           ask_query(3, std::nullopt)},
                                          std::nullopt, true)),
                     Status::cut, "c"});
    // A primary without an answer is treated as no primary: the last answered query, here number
    // 1, supplies status and preview.
    cases.push_back({"ask whose primary was not answered",
                     ask_entry(outcome_of({ask_query(1, Status::partial, "p"), ask_query(2, std::nullopt)}, 2, true)),
                     Status::partial, "p"});
    for (const auto& c : cases) {
        EXPECT_EQ(c.entry.preview(), c.preview) << c.name;
        const auto record = c.entry.to_record();
        EXPECT_EQ(record.has_value(), c.status.has_value()) << c.name;
        // Both optionals are tested before they are read. A mismatch has already been reported by
        // the check above, which does not stop the loop.
        if (record && c.status) {
            EXPECT_EQ(record->status, *c.status) << c.name;
            EXPECT_EQ(record->query, c.entry.query) << c.name;
            EXPECT_EQ(record->ask, c.entry.ask) << c.name;
            EXPECT_EQ(record->preview, c.preview) << c.name;
        }
    }
}

// The limit counts characters, not bytes. The letter used takes two bytes in UTF-8, so 130 of them
// are cut to 120, which makes 240 bytes; a cut at 120 bytes would keep only 60. A text of exactly
// 120 characters passes through unchanged.
TEST(HistoryEntryRecord, CutsThePreviewAt120Characters) {
    std::string long_text;
    for (int i = 0; i < 130; ++i) long_text += "\u00e9";
    const auto record = answered_entry(Status::solved, long_text).to_record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->preview.size(), 240u);
    EXPECT_EQ(record->at, 42u);
    EXPECT_EQ(record->key, "abcd");
    EXPECT_EQ(answered_entry(Status::solved, std::string(120, 'a')).to_record()->preview, std::string(120, 'a'));
}

// History is split by its ask flag: "a" and "b" feed the query recall, "why?" feeds the ask
// recall, and the list keeps all three in their loaded order.
TEST(AppMake, StartsFromTheFlagsAndTheLoadedHistory) {
    cli::QueryFlags flags;
    // Steps are off while two alternatives are asked for. The app remembers the wish, with
    // alternatives_on true and the count 2, but the options given to entries leave alternatives
    // off.
    flags.steps = false;
    flags.alternatives = 2;
    flags.effort = protocol::EffortChoice{protocol::EffortChoice::Level{protocol::Effort::quick}};
    flags.why = true;
    const std::vector<Record> history = {{1, "a", Status::solved, "pa", "k1", false},
                                         {2, "why?", Status::error, "", std::nullopt, true},
                                         {3, "b", Status::cut, "pb", std::nullopt, false}};
    const App app = App::make(flags, Store{}, ui::appearance::AutoSwitch::off, history);
    EXPECT_THAT(app.input.query_recall, ::testing::ElementsAre("a", "b"));
    EXPECT_THAT(app.input.ask_recall, ::testing::ElementsAre("why?"));
    ASSERT_EQ(app.list.entries.size(), 3u);
    const HistoryEntry& first = app.list.entries[0];
    EXPECT_EQ(first.key, "k1");
    EXPECT_EQ(first.at, 1u);
    EXPECT_FALSE(first.from_saved);
    EXPECT_FALSE(first.notice);
    EXPECT_EQ(first.preview(), "pa");
    // Alternatives come only with steps.
    EXPECT_FALSE(first.options.alternatives_on);
    EXPECT_EQ(first.options.effort, flags.effort);
    EXPECT_TRUE(app.list.entries[1].ask);
    EXPECT_EQ(std::get<EntryOutcome::Stored>(app.list.entries[2].outcome.value).status, Status::cut);

    // The panel setting has three states: off gives false, on gives true, and automatic gives no
    // value, leaving the choice open.
    EXPECT_EQ(app.list.panel, false);
    EXPECT_EQ(app.effort, flags.effort);
    EXPECT_EQ(app.start_effort, flags.effort);
    EXPECT_TRUE(app.alternatives_on);
    EXPECT_EQ(app.alternatives, 2);
    EXPECT_TRUE(app.why);
    EXPECT_EQ(app.focus, Focus::Line);
    EXPECT_FALSE(app.list.shown);
    EXPECT_TRUE(app.list.follow_selection);
    EXPECT_EQ(App::make(flags, Store{}, ui::appearance::AutoSwitch::automatic).list.panel, std::nullopt);
    EXPECT_EQ(App::make(flags, Store{}, ui::appearance::AutoSwitch::on).list.panel, true);
}

TEST(AppStart, ReadsTheHistoryOnlyWhenItIsKept) {
    tui_testing::TuiFolder folder;
    // One JSON array per line. The first stops after the status and must still load, so the later
    // members are optional; the second goes on to the ask flag, which sends "b" to the ask recall.
    tui_testing::write_bytes(folder.path() / "history.jsonl",
                             "[1,\"a\",\"solved\"]\n[2,\"b\",\"solved\",\"\",null,true]\n");
    Store store;
    store.config_dir = folder.path();
    const App kept = App::start({}, store, ui::appearance::AutoSwitch::automatic);
    EXPECT_EQ(kept.list.entries.size(), 2u);
    EXPECT_THAT(kept.input.ask_recall, ::testing::ElementsAre("b"));
    // The file still holds two lines, so an empty list can only come from the limit of 0.
    store.history_limit = 0;
    EXPECT_TRUE(App::start({}, store, ui::appearance::AutoSwitch::automatic).list.entries.empty());
    // The limit is raised again before the folder is taken away, so that the missing folder alone
    // explains the empty list.
    store.history_limit = 500;
    store.config_dir.reset();
    EXPECT_TRUE(App::start({}, store, ui::appearance::AutoSwitch::automatic).list.entries.empty());
}

// Two entries are the same only if both text and ask flag match. A repeated one is not updated in
// place: the old one goes and the new one is added at the end.
TEST(AppInsertEntry, ReplacesTheSameTextAndKindAndKeepsTheListBounded) {
    App app;
    app.store.history_limit = 0;
    auto entry = [](std::string query, bool ask) {
        HistoryEntry e = HistoryEntry::stored(Record{1, std::move(query), Status::solved, "", std::nullopt, ask}, {});
        return e;
    };
    app.insert_entry(entry("x", false));
    app.insert_entry(entry("x", true));
    app.answer.tab = AnswerTab::Details;
    app.answer.scroll = 3;
    // The plain "x" at index 0 is removed, the ask "x" moves down to 0, and the new entry lands at
    // 1, which is returned and becomes the shown one. The answer view starts over with it.
    EXPECT_EQ(app.insert_entry(entry("x", false)), 1u);
    ASSERT_EQ(app.list.entries.size(), 2u);
    EXPECT_TRUE(app.list.entries[0].ask);
    EXPECT_EQ(app.list.shown, 1u);
    EXPECT_EQ(app.answer.tab, AnswerTab::Result);
    EXPECT_EQ(app.answer.scroll, 0);
    // With a history limit of 0 the list is still allowed MIN_LIST_ENTRIES. The 2 entries present
    // and these 250 make 252, so the check needs that constant to be no larger.
    for (int i = 0; i < 250; ++i) app.insert_entry(entry("q" + std::to_string(i), false));
    EXPECT_EQ(app.list.entries.size(), MIN_LIST_ENTRIES);
    EXPECT_EQ(app.list.entries.back().query, "q249");
    app.store.history_limit = 300;
    // A limit above the minimum becomes the bound. The list starts at MIN_LIST_ENTRIES, so 150
    // more reach 300 only while that constant is at least 150.
    for (int i = 0; i < 150; ++i) app.insert_entry(entry("r" + std::to_string(i), false));
    EXPECT_EQ(app.list.entries.size(), 300u);
}

}  // namespace
}  // namespace tessarin::tui
