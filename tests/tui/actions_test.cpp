// The run loop's actions with stand-in services: what is sent or reused,
// stopping a wait, copying by the clipboard setting, saving a setting.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/error.hpp"
#include "src/config/load.hpp"
#include "src/config/lock.hpp"
#include "src/config/values.hpp"
#include "src/tui/run_loop.hpp"
#include "src/tui/saved_answers.hpp"
#include "tests/tui/tui_folder.hpp"

namespace tessarin::tui {
namespace {

using protocol::Status;
using tui_testing::read_bytes;
using tui_testing::write_bytes;

// The look in force while a test runs, put back after it.
struct LookFor {
    // Initialised before the constructor body runs, so it holds the old look even when the body
    // replaces it at once.
    ui::appearance::Appearance before = ui::appearance::appearance();
    // Starts from the look in force and changes the clipboard mode alone.
    explicit LookFor(ui::appearance::ClipboardMode mode) {
        ui::appearance::Appearance look = before;
        look.settings.clipboard = mode;
        ui::appearance::replace(look);
    }
    // Changes nothing by itself. It is for tests whose actions replace the shared look, which
    // would otherwise reach the tests after them.
    LookFor() = default;
    ~LookFor() { ui::appearance::replace(before); }
};

// One call of start_query or start_ask; `ask` tells which of the two it was.
struct Started {
    std::uint64_t task = 0;
    std::string text{};
    bool ask = false;
};

// A loop whose services record what they were asked to do.
struct ActionBench {
    // Members go in reverse order, so the folder and the clock outlive the loop that was built on
    // them.
    tui_testing::TuiFolder folder;
    platform::ManualClock clock;
    platform::FakeEnvironment env;
    App app;
    RunLoop loop{app, clock};
    std::vector<Started> started;
    std::vector<std::uint64_t> stopped;
    std::vector<std::string> copied_by_terminal, copied_by_program;
    // While one of these is set, the matching copy service fails with that text and records
    // nothing.
    std::optional<std::string> terminal_error, program_error;
    std::vector<bool> mouse;
    std::vector<AnswerTab> copied_tabs;
    bool check_fails = false;

    // The services capture `this`, so a bench must stay where it was built; a copy or a move would
    // leave them pointing at the old one.
    ActionBench() {
        app.store.config_dir = folder.path();
        app.store.answers_dir = folder.path() / "answers";
        // Names the same folder as the store's config_dir, so a load through env finds the file
        // that the saves write.
        env.set("TESSARIN_CONFIG_DIR", folder.path().string());
        loop.set_environment(env);
        LoopServices s;
        s.check_query = [this](std::string_view, bool) -> std::expected<void, CliError> {
            if (check_fails) return std::unexpected(CliError::usage(Text::plain("unclosed bracket")));
            return {};
        };
        // Carries the steps flag over, because a request with steps must not be served by an
        // answer saved without them.
        s.build_request = [](std::string text, const cli::QueryFlags& flags) {
            protocol::QueryRequest request;
            request.query = std::move(text);
            request.steps = flags.steps;
            return request;
        };
        s.check_question = [](std::string_view question,
                              const cli::QueryFlags&) -> std::expected<api::AskRequest, CliError> {
            if (question.empty()) return std::unexpected(CliError::usage(Text::message("errors-ask-empty")));
            api::AskRequest request;
            request.text = std::string(question);
            return request;
        };
        // Records the start and runs nothing, so the app keeps waiting until the test delivers an
        // answer or stops it.
        s.start_query = [this](std::uint64_t task, std::string text, QueryOptions, protocol::QueryRequest) {
            started.push_back({task, std::move(text), false});
        };
        s.start_ask = [this](std::uint64_t task, std::string question, api::AskRequest) {
            started.push_back({task, std::move(question), true});
        };
        s.stop = [this](std::uint64_t task) { stopped.push_back(task); };
        // Returns the preview whatever the tab is, so what shows the chosen tab is copied_tabs,
        // not the copied text.
        s.copy_text = [this](const HistoryEntry& entry, AnswerTab tab) -> std::optional<std::string> {
            copied_tabs.push_back(tab);
            return entry.preview();
        };
        s.copy_via_terminal = [this](std::string_view text) -> std::expected<void, std::string> {
            if (terminal_error) return std::unexpected(*terminal_error);
            copied_by_terminal.emplace_back(text);
            return {};
        };
        s.copy_via_program = [this](std::string_view text) -> std::expected<void, std::string> {
            if (program_error) return std::unexpected(*program_error);
            copied_by_program.emplace_back(text);
            return {};
        };
        s.set_mouse_capture = [this](bool on) { mouse.push_back(on); };
        s.lock_clock = &clock;
        loop.set_services(std::move(s), true);
    }

    // The step that perform fills in is dropped; the tests judge by the app's state and by what
    // the services recorded.
    void act(Action::Variant action) {
        RunLoop::Step step;
        loop.perform(Action{std::move(action)}, step);
    }
    // An empty string also stands for no notice at all.
    std::string notice() const { return app.notice ? app.notice->text : ""; }

    // Plays the end of a query as its worker would report it: a QueryDone with the task, the text,
    // the request and a solved result. The task may be an old one, which is how a late answer is
    // tested.
    void answer(std::uint64_t task, std::string text, std::string result) {
        protocol::QueryResponse response;
        response.status = Status::solved;
        response.result = protocol::Rendered{std::move(result), std::nullopt};
        event::QueryDone done;
        done.task = task;
        // Copied here, because the same string is moved into the request two lines further down.
        done.query = text;
        done.request = std::make_unique<protocol::QueryRequest>();
        done.request->query = std::move(text);
        done.request->steps = app.steps;
        done.result = std::make_shared<std::expected<protocol::QueryResponse, CliError>>(std::move(response));
        loop.handle(std::move(done));
    }
};

TEST(ActionQuery, ALocalErrorIsAFailedEntryAndNothingIsSent) {
    ActionBench bench;
    bench.check_fails = true;
    // Set beforehand, so that finding it false at the end shows that the failed query cleared it.
    bench.app.input.line_from_entry = true;
    bench.act(Action::Query{"sin(x"});
    EXPECT_TRUE(bench.started.empty());
    EXPECT_FALSE(bench.app.waiting);
    ASSERT_EQ(bench.app.list.entries.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<EntryOutcome::Failed>(bench.app.list.entries[0].outcome.value));
    EXPECT_FALSE(bench.app.input.line_from_entry);
    // An error found before sending stays out of the history file, unlike a query that was sent
    // and then stopped.
    EXPECT_FALSE(std::filesystem::exists(bench.folder.path() / "history.jsonl"));
}

TEST(ActionQuery, ASavedAnswerServesOnlyTheSameRequestWhileItIsYoungEnough) {
    struct Case {
        std::string_view name;
        std::int64_t age;
        bool again;
        bool steps;
        bool reused;
    };
    // The limit in seconds, 604800, and it is inclusive: an answer of that age is reused, one of
    // 604801 is not.
    const std::int64_t days = 7 * 86400;
    for (const Case& c : std::vector<Case>{{"young", 60, false, false, true},
                                           {"at the limit", days, false, false, true},
                                           {"from the future", -3600, false, false, true},
                                           {"too old", days + 1, false, false, false},
                                           {"again", 60, true, false, false},
                                           {"steps on", 60, false, true, false}}) {
        ActionBench bench;
        App& app = bench.app;
        protocol::QueryResponse response;
        response.status = Status::solved;
        response.result = protocol::Rendered{"x^2/2", std::nullopt};
        protocol::QueryRequest request;
        request.query = "integrate(x, x)";
        // Worked out in signed numbers, so that an age of -3600 gives a time one hour ahead of
        // now.
        const std::uint64_t at = static_cast<std::uint64_t>(static_cast<std::int64_t>(unix_now()) - c.age);
        ASSERT_TRUE(store::save_answer(app.store, request, response, at)) << c.name;
        // The answer was saved for a request with the default steps. Switching them on makes a
        // different request, so the young answer does not serve it.
        app.steps = c.steps;
        bench.act(Action::Query{"integrate(x, x)", c.again});
        // A reused answer starts no task and leaves nothing to wait for; otherwise exactly the
        // opposite must hold.
        EXPECT_EQ(bench.started.empty(), c.reused) << c.name;
        EXPECT_EQ(app.waiting, !c.reused) << c.name;
        if (c.reused) {
            ASSERT_EQ(app.list.entries.size(), 1u) << c.name;
            const HistoryEntry& entry = app.list.entries[0];
            EXPECT_TRUE(entry.from_saved) << c.name;
            // The entry bears the time at which the answer was saved, not the time of this lookup.
            EXPECT_EQ(entry.at, at) << c.name;
            EXPECT_EQ(entry.key, store::answer_key(app.store.api_base, request)) << c.name;
            EXPECT_EQ(bench.notice(), "saved answer") << c.name;
            EXPECT_TRUE(app.notice->ok) << c.name;
        }
    }
    // With the cache off nothing is read back.
    ActionBench off;
    protocol::QueryRequest request;
    request.query = "x";
    protocol::QueryResponse response;
    response.status = Status::solved;
    // Saved just now for the very same request, so only the cache setting can be the reason why a
    // query is started.
    ASSERT_TRUE(store::save_answer(off.app.store, request, response, unix_now()));
    off.app.store.cache = false;
    off.act(Action::Query{"x"});
    EXPECT_EQ(off.started.size(), 1u);
}

TEST(ActionStop, AStoppedQueryIsAFailureAndItsLateAnswerNeverShows) {
    ActionBench bench;
    App& app = bench.app;
    bench.act(Action::Query{"slow"});
    ASSERT_EQ(bench.started.size(), 1u);
    const std::uint64_t first = bench.started[0].task;
    bench.act(Action::StopWaiting{});
    EXPECT_THAT(bench.stopped, ::testing::ElementsAre(first));
    EXPECT_FALSE(app.waiting);
    ASSERT_EQ(app.list.entries.size(), 1u);
    const auto& lines = std::get<EntryOutcome::Failed>(app.list.entries[0].outcome.value).lines;
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "stopped waiting");
    EXPECT_EQ(lines[1].text, "the query may still run and be charged; check the usage page");
    // Stored as a failure.
    EXPECT_EQ(store::load_history(app.store)->records.at(0).status, Status::error);

    // The same text again: the old task's late answer is dropped, the new one's shown.
    bench.act(Action::Query{"slow"});
    // at() throws if the second query did not start, where [] would read past the end.
    const std::uint64_t second = bench.started.at(1).task;
    // Both queries have the same text, so the task number is the only thing that can tell their
    // answers apart.
    EXPECT_NE(second, first);
    bench.answer(first, "slow", "old");
    // The old answer must neither end the wait of the new task nor change the stopped entry.
    EXPECT_TRUE(app.waiting);
    EXPECT_EQ(app.list.entries.back().preview(), "stopped waiting");
    bench.answer(second, "slow", "new");
    EXPECT_FALSE(app.waiting);
    EXPECT_EQ(app.list.entries.back().preview(), "new");
}

TEST(ActionAsk, ARefusedQuestionStaysAnAskAndAnAcceptedOneRunsInItsEntry) {
    ActionBench bench;
    App& app = bench.app;
    // An empty question is refused by check_question before any task starts, and the entry it
    // leaves is still marked as an ask.
    bench.act(Action::Ask{""});
    EXPECT_TRUE(bench.started.empty());
    ASSERT_EQ(app.list.entries.size(), 1u);
    EXPECT_TRUE(app.list.entries[0].ask);
    EXPECT_TRUE(std::holds_alternative<EntryOutcome::Failed>(app.list.entries[0].outcome.value));

    bench.act(Action::Ask{"why?"});
    ASSERT_EQ(bench.started.size(), 1u);
    const std::uint64_t task = bench.started[0].task;
    EXPECT_TRUE(bench.started[0].ask);
    EXPECT_TRUE(app.waiting);
    auto event = std::make_unique<protocol::AskEvent>();
    event->value = protocol::AskEvent::Text{"Because."};
    // Text arrives in events while the ask runs, and the AskDone below closes it.
    bench.loop.handle(event::AskEvent{task, "why?", std::move(event)});
    // Events of another task are not this ask's.
    auto stray = std::make_unique<protocol::AskEvent>();
    stray->value = protocol::AskEvent::Text{" stray"};
    // Had this been taken in, the text checked below would read "Because. stray".
    bench.loop.handle(event::AskEvent{task + 1, "why?", std::move(stray)});
    // An empty optional means that the ask ended without an error.
    bench.loop.handle(event::AskDone{task, "why?", std::make_shared<std::optional<CliError>>()});
    EXPECT_FALSE(app.waiting);
    const auto& outcome = *std::get<EntryOutcome::Ask>(app.list.entries.back().outcome.value).outcome;
    EXPECT_EQ(outcome.text, "Because.");
    EXPECT_TRUE(outcome.finished);
    // One record for two asks: the finished one was stored, the refused one was not.
    ASSERT_EQ(store::load_history(app.store)->records.size(), 1u);

    // Stopped before anything arrived: a failed ask entry, not stored.
    bench.act(Action::Ask{"how?"});
    bench.act(Action::StopWaiting{});
    EXPECT_TRUE(app.list.entries.back().ask);
    EXPECT_EQ(app.list.entries.back().preview(), "stopped waiting");
    EXPECT_EQ(store::load_history(app.store)->records.size(), 1u);
}

// Puts a solved answer straight into the list, with no task and no stored record. The copy tests
// then act on this newest entry.
void shown_answer(App& app, std::string result) {
    HistoryEntry entry;
    entry.query = "q";
    auto response = std::make_unique<protocol::QueryResponse>();
    response->status = Status::solved;
    response->result = protocol::Rendered{std::move(result), std::nullopt};
    entry.outcome.value = EntryOutcome::Answer{std::move(response)};
    app.insert_entry(std::move(entry));
}

TEST(ActionCopy, TheClipboardSettingChoosesTheWayAndTheNotice) {
    using ui::appearance::ClipboardMode;
    // In automatic mode the program goes first, or the terminal escape when SSH_TTY is set, and
    // the other way is tried if the first fails. When both fail, the notice has the error of the
    // way tried last: "too long" locally, "no xclip" over ssh.
    struct Case {
        std::string_view name;
        ClipboardMode mode;
        bool ssh;
        bool terminal_fails, program_fails;
        std::string notice;
        // Count successful copies only, so a way that was tried and failed stays at 0.
        std::size_t by_terminal, by_program;
    };
    const std::vector<Case> cases = {
        {"auto: the program first", ClipboardMode::automatic, false, false, false, "Copied to the clipboard", 0, 1},
        {"auto: the escape when the program fails", ClipboardMode::automatic, false, false, true,
         "Sent to the terminal's clipboard", 1, 0},
        {"auto over ssh: the escape first", ClipboardMode::automatic, true, false, false,
         "Sent to the terminal's clipboard", 1, 0},
        {"auto over ssh, both fail: the program's error", ClipboardMode::automatic, true, true, true,
         "Could not copy: no xclip", 0, 0},
        {"auto, both fail: the escape's error", ClipboardMode::automatic, false, true, true, "Could not copy: too long",
         0, 0},
        {"system", ClipboardMode::system, true, false, false, "Copied to the clipboard", 0, 1},
        {"terminal", ClipboardMode::terminal, false, false, false, "Sent to the terminal's clipboard", 1, 0},
        {"off", ClipboardMode::off, false, false, false, "Copying is off in the options", 0, 0},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so the old look is back before the next mode is set.
        LookFor look(c.mode);
        ActionBench bench;
        if (c.ssh) bench.env.set("SSH_TTY", "/dev/pts/3");
        if (c.terminal_fails) bench.terminal_error = "too long";
        if (c.program_fails) bench.program_error = "no xclip";
        shown_answer(bench.app, "x^2");
        // False copies what the open tab shows; true, used further down, copies all of the entry.
        bench.act(Action::Copy{false});
        EXPECT_EQ(bench.notice(), c.notice) << c.name;
        EXPECT_EQ(bench.copied_by_terminal.size(), c.by_terminal) << c.name;
        EXPECT_EQ(bench.copied_by_program.size(), c.by_program) << c.name;
    }
    ActionBench nothing;
    nothing.act(Action::Copy{true});
    EXPECT_EQ(nothing.notice(), "Nothing to copy");
}

TEST(ActionCopy, TheTabCopiesItsTextAndAllOfAFailureIsItsResultTab) {
    LookFor look(ui::appearance::ClipboardMode::system);
    ActionBench bench;
    shown_answer(bench.app, "x^2");
    bench.app.answer.tab = AnswerTab::TeX;
    bench.act(Action::Copy{false});
    bench.app.insert_entry(HistoryEntry::failed("sin(x", CliError::usage(Text::plain("unclosed")), {}, 1));
    // Details is open, yet copying all of a failed entry must ask for the Result tab, as the list
    // of copied tabs shows.
    bench.app.answer.tab = AnswerTab::Details;
    bench.act(Action::Copy{true});
    EXPECT_THAT(bench.copied_tabs, ::testing::ElementsAre(AnswerTab::TeX, AnswerTab::Result));
    EXPECT_THAT(bench.copied_by_program, ::testing::ElementsAre("x^2", "unclosed"));
    // All of an answer is its Markdown page, not what a tab shows.
    shown_answer(bench.app, "x^2/2");
    bench.act(Action::Copy{true});
    // Still two: the Markdown page of an answer does not go through copy_text, so no tab is
    // recorded for it.
    EXPECT_EQ(bench.copied_tabs.size(), 2u);
    EXPECT_NE(bench.copied_by_program.back().find("x^2/2"), std::string::npos);
}

TEST(ActionCopy, AllOfAnAskIsItsTextAndEachEngineQueryWithItsResult) {
    LookFor look(ui::appearance::ClipboardMode::system);
    ActionBench bench;
    HistoryEntry entry;
    entry.query = "why?";
    entry.ask = true;
    auto outcome = std::make_unique<ask::AskOutcome>();
    // The blanks in front and the newline at the end are there to be trimmed: the copied text
    // starts with "The" and has one blank line before the list.
    outcome->text = "  The area is 1/2.\n";
    ask::AskQuery first;
    first.id = 1;
    first.query = "integrate(x, x)";
    protocol::QueryResponse response;
    response.result = protocol::Rendered{"x^2/2", std::nullopt};
    first.result.value = ask::AskQueryResult::Answered{response};
    ask::AskQuery second;
    second.id = 2;
    second.query = "limit(1/x, x = 0)";
    protocol::ApiError error;
    error.message = "no limit";
    // A failed query has no result, so its error message takes that place after the arrow.
    second.result.value = ask::AskQueryResult::Failed{error};
    outcome->queries = {first, second};
    entry.outcome.value = EntryOutcome::Ask{std::move(outcome)};
    bench.app.insert_entry(std::move(entry));
    bench.act(Action::Copy{true});
    // An assertion rather than an expectation, because the next check reads element 0.
    ASSERT_EQ(bench.copied_by_program.size(), 1u);
    EXPECT_EQ(bench.copied_by_program[0],
              "The area is 1/2.\n\n- `integrate(x, x)` \u2192 `x^2/2`\n\n- `limit(1/x, x = 0)` \u2192 `no limit`");
}

TEST(ActionSaveSetting, WritesUnderTheLockKeepsTheFileAndAppliesAtOnce) {
    LookFor look;
    ActionBench bench;
    const auto config = bench.folder.path() / "config.toml";
    // A comment line, a comment behind a value and a table with another key: the save must add its
    // own key and leave these as they stand.
    write_bytes(config, "# my settings\neffort = \"deep\" # keep\n\n[ui]\nwidth = 90\n");
    bench.act(Action::SaveSetting{"ui.mouse", "off"});
    const std::string text = read_bytes(config);
    EXPECT_NE(text.find("# my settings"), std::string::npos) << text;
    EXPECT_NE(text.find("effort = \"deep\" # keep"), std::string::npos) << text;
    EXPECT_NE(text.find("mouse = \"off\""), std::string::npos) << text;
    EXPECT_EQ(bench.notice(), "saved ui.mouse");
    EXPECT_FALSE(ui::appearance::appearance().settings.mouse);
    // The new value reaches the mouse service with the save itself, so no restart is needed.
    EXPECT_THAT(bench.mouse, ::testing::ElementsAre(false));
    bench.act(Action::SaveSetting{"ui.mouse", "on"});
    EXPECT_THAT(bench.mouse, ::testing::ElementsAre(false, true));

    // A leading plus is accepted, and the limit of 50 is in force in the store at once.
    bench.act(Action::SaveSetting{"ui.history", "+50"});
    EXPECT_EQ(bench.app.store.history_limit, 50u);
    bench.act(Action::SaveSetting{"ui.sidebar", "off"});
    EXPECT_EQ(bench.app.list.panel, false);

    // A value the key does not take: the notice, and the file as it was.
    const std::string before = read_bytes(config);
    // Refused before anything is written, so the file must be the same byte for byte.
    bench.act(Action::SaveSetting{"ui.density", "roomy"});
    EXPECT_FALSE(bench.app.notice->ok);
    EXPECT_EQ(read_bytes(config), before);
}

// What the workbench shows after a save is what reading the saved file gives:
// numbers held in their range, words of the table, every look key applied; a
// value the key does not take is refused and changes neither.
TEST(ActionSaveSetting, TheLookAfterASaveIsTheSavedFileRead) {
    LookFor look;
    // Starts from a freshly detected look, so that settings left over from earlier do not enter
    // the comparison of the whole settings below.
    ui::appearance::replace(
        ui::appearance::detect(ui::appearance::read_ui_settings([](std::string_view) { return std::string(); })));
    ActionBench bench;
    platform::ScopedEnvironment scoped(bench.env);
    const auto config = bench.folder.path() / "config.toml";
    struct Case {
        std::string_view key;
        std::string value;
        bool saved;
    };
    // The cases share one bench and one file, so each save builds on those before it and the order
    // matters: 6000 is refused after 5000 was stored, and 0 days after 30.
    for (const Case& c : std::vector<Case>{
             {"ui.width", "50", true},
             {"ui.unicode", "off", true},
             {"ui.history", "5000", true},
             {"ui.history", "6000", false},
             {"ui.cache_days", "+30", true},
             {"ui.cache_days", "0", false},
             {"ui.width", "241", false},
             {"ui.sidebar", "on", true},
             {"ui.borders", "double", true},
         }) {
        const std::string before = read_bytes(config);
        bench.act(Action::SaveSetting{c.key, c.value});
        EXPECT_EQ(bench.app.notice->ok, c.saved) << c.key << " = " << c.value;
        if (!c.saved) {
            EXPECT_EQ(read_bytes(config), before) << c.key << " = " << c.value;
        }
        // Reads the file anew through the config loader, so the comparison is with what the next
        // start would see and not with values kept in memory.
        const auto read =
            ui::appearance::read_ui_settings(config::setting_lookup(config::load_config(bench.env).values, {}));
        // Checked after refused values too: they must leave the look in step with the unchanged
        // file.
        EXPECT_EQ(ui::appearance::appearance().settings, read) << c.key << " = " << c.value;
    }
    // The last accepted values, which the refused 6000 and 0 did not replace; "+30" was read as
    // 30.
    EXPECT_EQ(bench.app.store.history_limit, 5000u);
    EXPECT_EQ(bench.app.store.cache_days, 30u);
}

TEST(ActionSaveSetting, NoColourKeepsTheScreenMonoWhileTheFileGetsTheTheme) {
    LookFor look;
    ActionBench bench;
    // Must be set before the save, since the save works out the look again and finds NO_COLOR
    // there.
    bench.env.set("NO_COLOR", "1");
    bench.act(Action::SaveSetting{"ui.theme", "light"});
    EXPECT_NE(read_bytes(bench.folder.path() / "config.toml").find("theme = \"light\""), std::string::npos);
    // The file keeps the user's choice of light, while the variable decides what is shown for now.
    EXPECT_EQ(ui::appearance::appearance().settings.theme, ui::appearance::Theme::mono);
}

TEST(ActionSaveSetting, AHeldLockGivesTheNoticeAndChangesNothing) {
    LookFor look;
    ActionBench bench;
    const auto config = bench.folder.path() / "config.toml";
    write_bytes(config, "[ui]\nmouse = \"on\"\n");
    // The holder of the lock gets a clock of its own, apart from the one the bench hands to its
    // services.
    platform::ManualClock other;
    platform::FileLockOptions options;
    options.clock = &other;
    // Kept in a variable until the end of the test: the lock must still be held while the action
    // below tries to save.
    auto held = config::lock_file(config, options, bench.env);
    ASSERT_TRUE(held);
    bench.act(Action::SaveSetting{"ui.mouse", "off"});
    EXPECT_FALSE(bench.app.notice->ok);
    EXPECT_FALSE(bench.notice().empty());
    EXPECT_EQ(read_bytes(config), "[ui]\nmouse = \"on\"\n");
    // The setting is applied only after a successful save, so the mouse service must not have been
    // called.
    EXPECT_TRUE(bench.mouse.empty());
}

}  // namespace
}  // namespace tessarin::tui
