// The query list of the App: search, choosing, recording, forgetting and
// wiping, against a history file and answers folder of the test's own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/error.hpp"
#include "src/base/error.hpp"
#include "src/tui/app.hpp"
#include "src/tui/frame.hpp"
#include "src/tui/history_file.hpp"
#include "src/tui/saved_answers.hpp"
#include "tests/tui/tui_folder.hpp"

namespace tessarin::tui {
namespace {

using protocol::Status;
using term::KeyCode;
using tui_testing::read_bytes;
using tui_testing::write_bytes;

// A solved query recorded at time 1. The key names its saved answer; without one there is nothing
// to read back.
HistoryEntry listed(std::string query, std::string preview = "", bool ask = false,
                    std::optional<std::string> key = std::nullopt) {
    return HistoryEntry::stored(Record{1, std::move(query), Status::solved, std::move(preview), std::move(key), ask},
                                {});
}

// An initializer list would have to copy its elements; the fold moves them, and keeps the argument
// order, so the last argument becomes the newest entry.
template <class... Entries>
std::vector<HistoryEntry> entries_of(Entries... entries) {
    std::vector<HistoryEntry> out;
    (out.push_back(std::move(entries)), ...);
    return out;
}

// An App whose history and answers live in a folder of the test's own.
struct ListBench {
    // Declared before the App, so it is destroyed after it: the store's paths point into this
    // folder for the App's whole life.
    tui_testing::TuiFolder folder;
    App app;

    // The answers folder is only named here, not created; a test that writes answers must create
    // it first.
    ListBench() {
        app.store.config_dir = folder.path();
        app.store.answers_dir = folder.path() / "answers";
    }
    std::filesystem::path history() const { return folder.path() / "history.jsonl"; }
    // Sends the text one key at a time through list_key, so the selection is adjusted after each
    // character as it is for real typing. Works for ASCII only, as each byte becomes one
    // character.
    void type(std::string_view text) {
        for (const char c : text) app.list.list_key(app, KeyCode::character, static_cast<char32_t>(c), false, false);
    }
    // The queries in display order, newest first, after the search has been applied.
    std::vector<std::string> visible_queries() const {
        std::vector<std::string> out;
        for (const std::size_t i : app.list.visible_entries()) out.push_back(app.list.entries[i].query);
        return out;
    }
};

CliError stop_error() { return CliError::make(1, protocol::ErrorCode::internal, Text::plain("stopped")); }

TEST(QueryListSearch, TrimsAndLowersEachCharacterOnQueryAndPreview) {
    ListBench bench;
    bench.app.list.entries =
        entries_of(listed("sin(x)"), listed("q1", "ABC result"), listed("xabcx"), listed("ασ"), listed("other"));
    bench.app.list.search = "  ABC ";
    // The search is trimmed and lowered to "abc". It matches the query of entry 2 and, through its
    // preview "ABC result", entry 1; the newer one comes first.
    EXPECT_THAT(bench.visible_queries(), ::testing::ElementsAre("xabcx", "q1"));
    // Each code point on its own: a capital sigma at the end stays σ, not ς.
    bench.app.list.search = "ΑΣ";
    EXPECT_THAT(bench.visible_queries(), ::testing::ElementsAre("ασ"));
    bench.app.list.search = "";
    // An empty search hides nothing.
    EXPECT_EQ(bench.visible_queries().size(), 5u);
}

TEST(QueryListSearch, HidingTheShownEntrySelectsTheNewestMatchAndPutsItOnTheLine) {
    ListBench bench;
    App& app = bench.app;
    app.list.entries = entries_of(listed("cos(x)"), listed("cosh(x)"), listed("sin(x)"));
    app.use_entry(2);
    // The first "c" already hides sin(x), which was shown. Both others match, and the newer,
    // cosh(x) at index 1, is chosen and put on the line; the "o" then changes nothing.
    bench.type("co");
    EXPECT_EQ(app.list.shown, 1u);
    EXPECT_EQ(app.input.line, "cosh(x)");
    EXPECT_TRUE(app.input.line_from_entry);
    // Still visible: nothing moves.
    app.use_entry(0);
    // The search is now "cos(", which hides cosh(x) but not the shown cos(x), so the selection
    // stays although it is the older entry.
    bench.type("s(");
    EXPECT_EQ(app.list.shown, 0u);
    app.list.list_key(app, KeyCode::backspace, 0, false, false);
    EXPECT_EQ(app.list.search, "cos");
    // Esc drops the whole search, where backspace took one character, and leaves the focus on the
    // line.
    app.list.list_key(app, KeyCode::esc, 0, false, false);
    EXPECT_EQ(app.list.search, "");
    EXPECT_EQ(app.focus, Focus::Line);
}

TEST(QueryListKeys, MoveWithinTheVisibleRowsAndEnterMakesTheLineEditable) {
    ListBench bench;
    App& app = bench.app;
    for (int i = 0; i < 12; ++i) app.list.entries.push_back(listed("q" + std::to_string(i)));
    struct Step {
        KeyCode code;
        std::size_t shown;
    };
    // Nothing shown: the first row (the newest) is the target of any move.
    for (const Step& s : {Step{KeyCode::down, 11}, Step{KeyCode::down, 10}, Step{KeyCode::up, 11},
                          Step{KeyCode::up, 11}, Step{KeyCode::page_down, 3}, Step{KeyCode::page_down, 0},
                          Step{KeyCode::home, 11}, Step{KeyCode::end, 0}, Step{KeyCode::page_up, 8}}) {
        app.list.list_key(app, s.code, 0, false, false);
        EXPECT_EQ(app.list.shown, s.shown) << static_cast<int>(s.code);
    }
    // Enter closes the page, puts the shown query on the line and marks it as the user's own text,
    // no longer as a copy of an entry.
    app.pages.overlay = Overlay::ListPage;
    app.focus = Focus::List;
    app.list.list_key(app, KeyCode::enter, 0, false, false);
    EXPECT_EQ(app.input.line, "q8");
    EXPECT_FALSE(app.input.line_from_entry);
    EXPECT_FALSE(app.pages.overlay);
    EXPECT_EQ(app.focus, Focus::Line);

    // Ctrl+K asks before wiping. No page was open, so there is none to go back to afterwards.
    app.list.list_key(app, KeyCode::character, U'k', true, false);
    EXPECT_EQ(app.pages.overlay, Overlay::WipeHistory);
    EXPECT_FALSE(app.pages.overlay_back);
    // Characters with Ctrl or Alt do not search.
    app.list.list_key(app, KeyCode::character, U'x', false, true);
    EXPECT_EQ(app.list.search, "");
}

TEST(QueryListKeys, ThePanelHandsTheFocusOnAndIgnoresFunctionKeys) {
    ListBench bench;
    App& app = bench.app;
    app.list.entries = entries_of(listed("a"), listed("b"));
    app.focus = Focus::List;
    // Right only hands the focus to the answer once an entry is shown; with none it stays in the
    // list.
    app.list.history_key(app, KeyCode::right, 0, false, false);
    EXPECT_EQ(app.focus, Focus::List);  // nothing shown yet
    app.list.history_key(app, KeyCode::function, 0, false, false);
    app.list.history_key(app, KeyCode::insert, 0, false, false);
    EXPECT_FALSE(app.list.shown);
    app.list.history_key(app, KeyCode::down, 0, false, false);
    EXPECT_EQ(app.list.shown, 1u);
    app.list.history_key(app, KeyCode::right, 0, false, false);
    EXPECT_EQ(app.focus, Focus::Answer);
    app.focus = Focus::List;
    // With Ctrl held, left is not the panel's key and the focus stays; plain left hands it to the
    // line.
    app.list.history_key(app, KeyCode::left, 0, true, false);
    EXPECT_EQ(app.focus, Focus::List);
    app.list.history_key(app, KeyCode::left, 0, false, false);
    EXPECT_EQ(app.focus, Focus::Line);
}

TEST(QueryListShow, AStoredEntryIsReadBackFromItsSavedAnswer) {
    ListBench bench;
    App& app = bench.app;
    protocol::Saved saved;
    // The API base is part of the answer's key, so the saved copy and the key computed below must
    // use the same one.
    saved.api = app.store.api_base;
    saved.request.query = "integrate(x, x)";
    saved.request.steps = true;
    saved.request.alternatives = 2;
    saved.request.effort = protocol::EffortChoice{protocol::EffortChoice::Level{protocol::Effort::deep}};
    saved.response.status = Status::solved;
    saved.response.result = protocol::Rendered{"x^2/2", std::nullopt};
    saved.at = 1700000000;
    std::string text;
    protocol::Saved::write_to_text(text, saved);
    // The key is derived from the request as filled in above, options included, so change the
    // options before this line, not after.
    const std::string key = store::answer_key(app.store.api_base, saved.request);
    std::filesystem::create_directories(*app.store.answers_dir);
    write_bytes(*store::answer_path(app.store, key), text);

    app.list.entries =
        entries_of(listed("integrate(x, x)", "x^2/2", false, key), listed("gone", "", false, "0123456789abcdef"));
    app.use_entry(0);
    const HistoryEntry& entry = app.list.entries[0];
    ASSERT_TRUE(std::holds_alternative<EntryOutcome::Answer>(entry.outcome.value));
    EXPECT_TRUE(entry.from_saved);
    // The listed record had time 1; the time of the saved answer replaces it.
    EXPECT_EQ(entry.at, 1700000000u);
    EXPECT_EQ(entry.options.effort, saved.request.effort);
    EXPECT_TRUE(entry.options.steps);
    // The single number 2 in the request is spread over two options: a switch that is on and a
    // count of 2.
    EXPECT_TRUE(entry.options.alternatives_on);
    EXPECT_EQ(entry.options.alternatives, 2);
    // Read back, it is an answer, whose options the workbench takes on.
    EXPECT_TRUE(app.steps);
    EXPECT_EQ(app.effort, saved.request.effort);

    // A missing answer file is no obstacle to showing: the entry is selected and keeps its stored
    // outcome.
    app.show_entry(1);
    EXPECT_TRUE(std::holds_alternative<EntryOutcome::Stored>(app.list.entries[1].outcome.value));
    EXPECT_EQ(app.list.shown, 1u);
    EXPECT_EQ(app.input.line, "integrate(x, x)");  // showing does not touch the line
}

TEST(QueryListForget, RemovesEveryLineOfTheTextAndItsSavedAnswers) {
    ListBench bench;
    App& app = bench.app;
    std::filesystem::create_directories(*app.store.answers_dir);
    write_bytes(*store::answer_path(app.store, "00000000000000aa"), "{}");
    write_bytes(*store::answer_path(app.store, "00000000000000bb"), "{}");
    // The fields are time, query, status, preview, answer key and ask flag. Two lines have the
    // text x, one of them an ask, and the line with bytes that are not UTF-8 yields no record when
    // loaded.
    write_bytes(bench.history(),
                "[3,\"x\",\"error\",\"\",null,true]\n"
                "[1,\"x\",\"solved\",\"\",\"00000000000000aa\"]\n"
                "[2,\"y\",\"solved\",\"\",\"00000000000000bb\"]\n"
                "[4,\"\xff\xfe\",\"solved\"]\n"
                "[5,\"z\",\"solved\"]\n");
    app.list.entries = entries_of(listed("z"), listed("x", "", true), listed("y"), listed("x"));
    app.input.query_recall = {"x", "y", "x"};
    app.input.ask_recall = {"x"};
    // Shows the newest entry, the plain query x, so that the delete key below has a target.
    app.use_entry(3);
    app.list.list_key(app, KeyCode::delete_, 0, false, false);

    const auto left = store::load_history(app.store);
    ASSERT_TRUE(left);
    std::vector<std::string> queries;
    for (const Record& r : left->records) queries.push_back(r.query);
    // In the file both x lines go, the ask's as well, since lines are matched by their text.
    EXPECT_THAT(queries, ::testing::ElementsAre("y", "z"));
    // Only the answer named by a removed line is deleted; y's stays.
    EXPECT_FALSE(std::filesystem::exists(*store::answer_path(app.store, "00000000000000aa")));
    EXPECT_TRUE(std::filesystem::exists(*store::answer_path(app.store, "00000000000000bb")));
    // Both copies of x leave the recall of queries, but the recall of asks is kept, because the
    // forgotten entry was a query.
    EXPECT_THAT(app.input.query_recall, ::testing::ElementsAre("y"));
    EXPECT_THAT(app.input.ask_recall, ::testing::ElementsAre("x"));
    // The next older visible entry takes its place; the ask of the same text stays listed.
    ASSERT_EQ(app.list.entries.size(), 3u);
    // The list was z, x (ask), y, x. With index 3 gone, the next older is y at index 2, and its
    // query goes on the line.
    EXPECT_EQ(app.list.shown, 2u);
    EXPECT_EQ(app.input.line, "y");
    ASSERT_TRUE(app.notice);
    EXPECT_TRUE(app.notice->ok);

    // The oldest has no older neighbour: the next newer one is taken.
    app.use_entry(0);
    app.forget_selected();
    // With z gone from index 0, the newer neighbour has moved down into its place: the ask x,
    // which was still listed.
    EXPECT_EQ(app.list.entries[*app.list.shown].query, "x");
}

TEST(QueryListForget, TheOnlyEntryLeavesNothingShownAndTheLineAsItWas) {
    ListBench bench;
    App& app = bench.app;
    app.list.entries = entries_of(listed("a"));
    // Shown rather than used, so the line does not come from the entry and the text typed next
    // must survive the forgetting.
    app.show_entry(0);
    app.input.line = "typed";
    app.forget_selected();
    EXPECT_TRUE(app.list.entries.empty());
    EXPECT_FALSE(app.list.shown);
    EXPECT_EQ(app.input.line, "typed");
    // Nothing shown, or the shown entry hidden by the search: nothing forgotten.
    app.list.entries = entries_of(listed("a"), listed("b"));
    // The previous forgetting left nothing shown, so this call has no target and both new entries
    // stay.
    app.forget_selected();
    app.show_entry(0);
    // Set directly instead of through list_key, which would have moved the selection to a match;
    // this way the shown entry stays selected but hidden.
    app.list.search = "b";
    app.forget_selected();
    EXPECT_EQ(app.list.entries.size(), 2u);
}

TEST(QueryListForget, ThePartThatHadTheFocusGoneTheLineTakesItAtOnce) {
    struct Case {
        std::string_view name;
        Focus focus;
        std::size_t entries;
        Focus after;
    };
    // With one entry, neither the list nor the answer has anything left to show, so the focus goes
    // to the line; with two, the neighbour takes over and the focus stays put.
    for (const Case& c : std::vector<Case>{
             {"the list's only entry", Focus::List, 1, Focus::Line},
             {"the answer of the only entry", Focus::Answer, 1, Focus::Line},
             {"a neighbour is left to list", Focus::List, 2, Focus::List},
             {"a neighbour is left to show", Focus::Answer, 2, Focus::Answer},
         }) {
        SCOPED_TRACE(c.name);
        ListBench bench;
        App& app = bench.app;
        for (std::size_t i = 0; i < c.entries; ++i) app.list.entries.push_back(listed("q" + std::to_string(i)));
        app.use_entry(0);
        // The focus cases concern a visible panel, so it is switched on before the list gets the
        // focus.
        app.list.panel_shown = true;
        app.focus = c.focus;
        app.forget_selected();
        EXPECT_EQ(app.focus, c.after);
        // The frame drawn next shows the line's cursor, and the footer the line's keys.
        term::Buffer buffer(term::Rect(0, 0, 100, 30));
        term::Frame frame{buffer, std::nullopt};
        draw_frame(frame, app, 0, view::Appearance{});
        // The cursor is set only when the line has the focus, so a focus left on a vanished part
        // would show here as a missing cursor.
        EXPECT_EQ(frame.cursor.has_value(), c.after == Focus::Line);
    }
}

TEST(QueryListRecord, AHistoryLineThatCannotBeWrittenIsToldOnceWithItsReason) {
    // Builds an entry as a fresh answer rather than one loaded from history, so that recording it
    // also appends a line to the file.
    const auto answered = [](std::string query) {
        HistoryEntry entry;
        entry.query = std::move(query);
        entry.outcome.value = EntryOutcome::Answer{std::make_unique<protocol::QueryResponse>()};
        entry.at = 1;
        return entry;
    };
    ListBench bench;
    App& app = bench.app;
    app.record_entry(answered("a"));
    EXPECT_FALSE(app.notice);
    ASSERT_TRUE(std::filesystem::is_regular_file(bench.history()));
    // Something that is no file where the history goes: the append fails.
    std::filesystem::remove(bench.history());
    // A directory at the file's path makes opening it for appending fail with is_a_directory,
    // whatever rights the test runs with.
    std::filesystem::create_directory(bench.history());
    app.record_entry(answered("b"));
    ASSERT_TRUE(app.notice);
    EXPECT_FALSE(app.notice->ok);
    // Taken from the same standard error code, because the wording differs between platforms.
    const std::string reason = std::make_error_code(std::errc::is_a_directory).message();
    EXPECT_EQ(app.notice->text, "The history could not be saved: " + reason);
    // Listed all the same, and not told again.
    EXPECT_EQ(app.list.entries.size(), 2u);
    app.notice.reset();
    // This append fails too. The notice was cleared just before, so its absence shows that the
    // failure is not reported again.
    app.record_entry(answered("c"));
    EXPECT_FALSE(app.notice);
}

TEST(QueryListForget, LeavesAHistoryItCannotReadOrDoesNotKeepByteForByte) {
    const std::string bytes = "[1,\"a\",\"solved\"]\n[2,\"b\",\"solved\"]\n";
    {
        ListBench bench;
        write_bytes(bench.history(), bytes);
        // A limit of 0 means no history is kept: the existing file must not be rewritten, though
        // the entry still leaves the list.
        bench.app.store.history_limit = 0;
        bench.app.list.entries = entries_of(listed("a"));
        bench.app.show_entry(0);
        bench.app.forget_selected();
        EXPECT_EQ(read_bytes(bench.history()), bytes);
        EXPECT_TRUE(bench.app.list.entries.empty());
    }
    {
        ListBench bench;
        // Here reading the history fails. Forgetting must then leave what is on disk alone, and
        // still drop the entry from the list.
        std::filesystem::create_directory(bench.history());
        bench.app.list.entries = entries_of(listed("a"));
        bench.app.show_entry(0);
        bench.app.forget_selected();
        EXPECT_TRUE(std::filesystem::is_directory(bench.history()));
        EXPECT_TRUE(bench.app.list.entries.empty());
    }
}

TEST(QueryListWipe, CountsTheLargerOfRecordsAndEntriesAndReturnsToThePage) {
    ListBench bench;
    App& app = bench.app;
    // Three records on disk against five entries in the list: the notice must name the larger, 5.
    write_bytes(bench.history(), "[1,\"a\",\"solved\"]\n[2,\"b\",\"solved\"]\n[3,\"c\",\"solved\"]\n");
    app.list.entries = entries_of(listed("a"), listed("b"), listed("c"), listed("d"), listed("e"));
    app.input.query_recall = {"a"};
    app.show_entry(1);
    app.list.search = "a";
    app.focus = Focus::List;
    // The page that the wipe question was opened from; after the wipe it is shown again and this
    // field is emptied.
    app.pages.overlay_back = Overlay::ListPage;
    app.pages.overlay = Overlay::WipeHistory;
    app.wipe();
    EXPECT_FALSE(std::filesystem::exists(bench.history()));
    EXPECT_TRUE(app.list.entries.empty());
    EXPECT_TRUE(app.input.query_recall.empty());
    EXPECT_FALSE(app.list.shown);
    EXPECT_EQ(app.list.search, "");
    // The list had the focus, but is now empty, so the line takes it.
    EXPECT_EQ(app.focus, Focus::Line);
    EXPECT_EQ(app.pages.overlay, Overlay::ListPage);
    EXPECT_FALSE(app.pages.overlay_back);
    ASSERT_TRUE(app.notice);
    EXPECT_EQ(app.notice->text, "forgot 5 queries");

    std::filesystem::create_directories(*app.store.answers_dir);
    write_bytes(*app.store.answers_dir / "00000000000000aa.json", "{}");
    write_bytes(*app.store.answers_dir / "00000000000000bb.json", "{}");
    // Deliberately wrong: two files exist, and the notice must give the number really deleted, not
    // this figure, which is then reset to 0.
    app.stats.answer_files = 9;
    app.pages.overlay = Overlay::WipeAnswers;
    app.wipe();
    EXPECT_TRUE(std::filesystem::is_empty(*app.store.answers_dir));
    EXPECT_EQ(app.notice->text, "deleted 2 saved answers");
    EXPECT_EQ(app.stats.answer_files, 0u);
    // No page to return to was set this time, so the overlay simply closes.
    EXPECT_FALSE(app.pages.overlay);
}

TEST(QueryListAsk, AnAskEndingInAnErrorKeepsWhatItProduced) {
    struct Case {
        std::string_view name;
        std::string text;
        bool running;
        bool failed_entry;
        bool written;
    };
    // What decides is whether the running entry has text. With none, or with no running entry, the
    // ask ends as a failed entry and is not written; with some, the text is kept and recorded.
    for (const Case& c : std::vector<Case>{{"nothing produced yet", "", true, true, false},
                                           {"no running entry", "", false, true, false},
                                           {"text arrived", "partial answer", true, false, true}}) {
        ListBench bench;
        App& app = bench.app;
        app.list.entries = entries_of(listed("other"));
        if (c.running) {
            HistoryEntry entry;
            entry.query = "why?";
            entry.ask = true;
            auto outcome = std::make_unique<ask::AskOutcome>();
            outcome->text = c.text;
            entry.outcome.value = EntryOutcome::Ask{std::move(outcome)};
            app.record_entry(std::move(entry));
        }
        // Recording an ask that is still running only lists it; the history line has to wait for
        // the end.
        EXPECT_FALSE(std::filesystem::exists(bench.history())) << c.name;
        app.input.line_from_entry = true;
        app.finish_ask("why?", stop_error());
        // Two entries in every case: a running ask is finished or replaced in place, and only
        // without one is a new entry added.
        ASSERT_EQ(app.list.entries.size(), 2u) << c.name;
        const HistoryEntry& last = app.list.entries.back();
        EXPECT_TRUE(last.ask) << c.name;
        EXPECT_EQ(app.list.shown, 1u) << c.name;
        EXPECT_EQ(std::holds_alternative<EntryOutcome::Failed>(last.outcome.value), c.failed_entry) << c.name;
        if (c.failed_entry) {
            // After a failure the question on the line becomes the user's to edit again.
            EXPECT_FALSE(app.input.line_from_entry) << c.name;
        }
        // Loading must succeed with no records when nothing was written, rather than report an
        // error.
        const auto history = store::load_history(app.store);
        ASSERT_TRUE(history);
        EXPECT_EQ(history->records.size(), c.written ? 1u : 0u) << c.name;
        if (c.written) {
            // The partial text is kept as the preview, but the record's status still says that the
            // ask ended in an error.
            EXPECT_EQ(history->records[0].status, Status::error);
            EXPECT_TRUE(history->records[0].ask);
            EXPECT_EQ(last.preview(), "partial answer");
        }
    }
}

TEST(QueryListAsk, PersistFinishesTheNewestRunningAskOfTheQuestion) {
    ListBench bench;
    App& app = bench.app;
    HistoryEntry entry;
    entry.query = "why?";
    entry.ask = true;
    auto outcome = std::make_unique<ask::AskOutcome>();
    outcome->text = "because";
    entry.outcome.value = EntryOutcome::Ask{std::move(outcome)};
    app.record_entry(std::move(entry));
    // Turned off first, so that the check below shows persist_entry turning it on.
    app.list.follow_selection = false;
    app.persist_entry("why?");
    EXPECT_TRUE(std::get<EntryOutcome::Ask>(app.list.entries[0].outcome.value).outcome->finished);
    EXPECT_TRUE(app.list.follow_selection);
    // Once finished it is not written again.
    app.persist_entry("why?");
    const auto history = store::load_history(app.store);
    ASSERT_TRUE(history);
    // The second call finds no running ask for the question, so one line is there and not two.
    ASSERT_EQ(history->lines, 1u);
    EXPECT_EQ(history->records[0].preview, "because");
}

TEST(QueryListWheel, ScrollsTheListUnderThePointerElseTheAnswer) {
    App app;
    app.answer.scroll_max = 10;
    app.answer.scroll = 1;
    // The list covers rows 10 to 14, and an entry's region lies over it on row 11. The wheel at
    // row 11 falls in both and must still scroll the list.
    app.add_click_region(click::Area{click::Area::Kind::list}, term::Rect(0, 10, 40, 5));
    app.add_click_region(click::Entry{0}, term::Rect(0, 11, 40, 1));
    app.scroll_wheel(3, 11, 1);
    EXPECT_EQ(app.list.list_scroll, 3u);
    EXPECT_FALSE(app.list.follow_selection);
    app.scroll_wheel(3, 11, -1);
    app.scroll_wheel(3, 11, -1);
    // One step is three rows. The first step up goes from 3 to 0 and the second stays there; the
    // scroll is unsigned and must not wrap below zero.
    EXPECT_EQ(app.list.list_scroll, 0u);
    app.scroll_wheel(3, 2, -1);
    // Row 2 is outside the list, so the answer scrolls: 1 - 3 stops at 0. The four steps down then
    // give 3, 6, 9 and 10, the last cut to scroll_max.
    EXPECT_EQ(app.answer.scroll, 0);
    app.scroll_wheel(3, 2, 1);
    app.scroll_wheel(3, 2, 1);
    app.scroll_wheel(3, 2, 1);
    app.scroll_wheel(3, 2, 1);
    EXPECT_EQ(app.answer.scroll, 10);
    app.pages.overlay = Overlay::Options;
    app.options.row = settings::OptionRow::clear_answers;
    app.scroll_wheel(3, 11, 1);
    // With the options open the wheel goes to them even over the list's area, and a step down from
    // clear_answers stays on it.
    EXPECT_EQ(app.options.row, settings::OptionRow::clear_answers);
    app.pages.overlay = Overlay::ListPage;
    app.scroll_wheel(3, 2, 1);
    // On the list page the pointer's place does not matter: row 2 is outside the list's area, yet
    // the list goes from 0 to 3.
    EXPECT_EQ(app.list.list_scroll, 3u);
}

}  // namespace
}  // namespace tessarin::tui
