/*
 * Checks what is read from and written to history.jsonl: loading, appending, compacting,
 * forgetting a query and rewriting the whole file. Most tests put raw bytes into a temporary
 * folder, point a Store at it, call one store function and compare the loaded records or the exact
 * bytes left behind. The file holds one JSON record per line; loading merges lines of the same
 * query and sorts by time, while appending only adds a line until the file has grown past twice
 * the limit. Changes wait for a file lock, and the wait runs on the store's clock, so a test clock
 * can act as another process or let the wait run out without real delay.
 */
#include "src/tui/history_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/file_lock.hpp"

#include "src/api/endpoints.hpp"
#include "src/tui/app.hpp"
#include "tests/tui/tui_folder.hpp"

namespace tessarin::tui {
namespace {

using protocol::Status;
using tui_testing::read_bytes;
using tui_testing::TuiFolder;
using tui_testing::write_bytes;

// The default limit is far above the handful of lines the tests write, so nothing is trimmed or
// compacted unless a test passes a smaller one.
Store history_store(const TuiFolder& folder, std::uint32_t limit = 500) {
    Store store;
    store.config_dir = folder.path();
    store.history_limit = limit;
    return store;
}

// The line comes without its line feed, which callers add. The other members are fixed, so a test
// that appends a record with preview "p" and no key can compare the file byte for byte.
std::string line_of(std::uint64_t at, std::string_view query) {
    return history_entry_to_json(Record{at, std::string(query), Status::solved, "p", std::nullopt, false});
}

// Keeps the order of the loaded records, so a comparison checks the sorting as well.
std::vector<std::string> queries_of(const LoadedHistory& loaded) {
    std::vector<std::string> out;
    for (const auto& record : loaded.records) out.push_back(record.query);
    return out;
}

struct LoadCase {
    std::string_view name;
    std::string file;
    std::vector<Record> records;
    // Counts the lines that are not blank, including those that give no record, so it can be
    // larger than the number of records.
    std::size_t lines;
};

// A line that breaks a rule costs only itself: it gives no record, still counts as a line, and the
// load succeeds.
TEST(HistoryLoad, ReadsRecordsByTheLineRules) {
    // What most of the good lines must come out as. Some of them leave out the preview, the key
    // and ask, which then read as empty, none and false.
    const Record a1{1, "a", Status::solved, "", std::nullopt, false};
    // Of two lines with one query the later in the file wins, even with an earlier time: x at 9, y
    // at 5, x at 3 gives x at 3 with the new preview, then y at 5, from three lines. A time may be
    // as large as 18446744073709551615, and one more loses the line. An unknown status name is
    // kept as unknown, but a status that is no string is refused. An array stands for the members
    // by position and needs three to six items.
    const std::vector<LoadCase> cases = {
        {"blank, spaces and a CRLF ending", "\n   \n{\"at\":1,\"query\":\"a\",\"status\":\"solved\"}\r\n", {a1}, 1},
        {"last line without a line feed", "{\"at\":1,\"query\":\"a\",\"status\":\"solved\"}", {a1}, 1},
        {"trailing comma", "{\"at\":1,\"query\":\"a\",\"status\":\"solved\",}\n", {}, 1},
        {"two objects on a line",
         "{\"at\":1,\"query\":\"a\",\"status\":\"solved\"}{\"at\":2,\"query\":\"b\",\"status\":\"solved\"}\n",
         {},
         1},
        {"key null, ask false, members in another order",
         "{\"key\":null,\"ask\":false,\"status\":\"solved\",\"query\":\"a\",\"at\":1}\n",
         {a1},
         1},
        {"all members",
         "{\"at\":7,\"query\":\"q\",\"status\":\"cut\",\"preview\":\"v\",\"key\":\"k\",\"ask\":true}\n",
         {{7, "q", Status::cut, "v", "k", true}},
         1},
        {"an unknown member is skipped", "{\"at\":1,\"query\":\"a\",\"status\":\"solved\",\"x\":[1,{}]}\n", {a1}, 1},
        {"at -1", "{\"at\":-1,\"query\":\"a\",\"status\":\"solved\"}\n", {}, 1},
        {"at 1.5", "{\"at\":1.5,\"query\":\"a\",\"status\":\"solved\"}\n", {}, 1},
        {"at a string", "{\"at\":\"x\",\"query\":\"a\",\"status\":\"solved\"}\n", {}, 1},
        {"at beyond u64", "{\"at\":18446744073709551616,\"query\":\"a\",\"status\":\"solved\"}\n", {}, 1},
        {"at the largest u64",
         "{\"at\":18446744073709551615,\"query\":\"a\",\"status\":\"solved\"}\n",
         {{18446744073709551615ULL, "a", Status::solved, "", std::nullopt, false}},
         1},
        {"an unknown status",
         "{\"at\":1,\"query\":\"a\",\"status\":\"weird\"}\n",
         {{1, "a", Status::unknown, "", std::nullopt, false}},
         1},
        {"a status that is no string", "{\"at\":1,\"query\":\"a\",\"status\":3}\n", {}, 1},
        {"a member twice", "{\"at\":1,\"query\":\"a\",\"query\":\"b\",\"status\":\"solved\"}\n", {}, 1},
        {"missing status", "{\"at\":1,\"query\":\"a\"}\n", {}, 1},
        {"array of three", "[1,\"a\",\"solved\"]\n", {a1}, 1},
        {"array of six",
         "[1,\"a\",\"solved\",\"v\",null,true]\n",
         {{1, "a", Status::solved, "v", std::nullopt, true}},
         1},
        {"array of two", "[1,\"a\"]\n", {}, 1},
        {"array of seven", "[1,\"a\",\"solved\",\"v\",null,true,0]\n", {}, 1},
        {"a blank query is skipped but counted", "{\"at\":1,\"query\":\"  \",\"status\":\"solved\"}\n", {}, 1},
        {"x at 9 then x at 3: one record at 3 with the second line",
         "{\"at\":9,\"query\":\"x\",\"status\":\"cut\",\"preview\":\"old\"}\n"
         "{\"at\":5,\"query\":\"y\",\"status\":\"solved\"}\n"
         "{\"at\":3,\"query\":\"x\",\"status\":\"solved\",\"preview\":\"new\",\"ask\":true}\n",
         {{3, "x", Status::solved, "new", std::nullopt, true}, {5, "y", Status::solved, "", std::nullopt, false}},
         3},
        {"equal times keep the file order",
         "{\"at\":2,\"query\":\"b\",\"status\":\"solved\"}\n{\"at\":2,\"query\":\"a\",\"status\":\"solved\"}\n",
         {{2, "b", Status::solved, "", std::nullopt, false}, {2, "a", Status::solved, "", std::nullopt, false}},
         2},
        {"a line of bad UTF-8 costs only that line",
         "{\"at\":1,\"query\":\"a\",\"status\":\"solved\"}\n{\"at\":2,\"query\":\"\xff\",\"status\":\"solved\"}\n",
         {a1},
         2},
    };
    for (const auto& c : cases) {
        // A fresh folder for each case, so no file is left over from the one before.
        TuiFolder folder;
        write_bytes(folder.path() / "history.jsonl", c.file);
        const auto loaded = store::load_history(history_store(folder));
        ASSERT_TRUE(loaded) << c.name;
        EXPECT_EQ(loaded->records, c.records) << c.name;
        EXPECT_EQ(loaded->lines, c.lines) << c.name;
    }
}

TEST(HistoryLoad, KeepsTheNewestUpToTheLimit) {
    TuiFolder folder;
    write_bytes(folder.path() / "history.jsonl",
                line_of(3, "c") + "\n" + line_of(1, "a") + "\n" + line_of(2, "b") + "\n");
    // The times in the file run 3, 1, 2. A limit of 2 drops the oldest, a, and returns the rest
    // oldest first, whatever their order in the file.
    EXPECT_THAT(queries_of(*store::load_history(history_store(folder, 2))), ::testing::ElementsAre("b", "c"));
    // A limit of zero returns no records, but the lines in the file are still counted.
    const auto none = store::load_history(history_store(folder, 0));
    EXPECT_TRUE(none->records.empty());
    EXPECT_EQ(none->lines, 3u);
}

TEST(HistoryLoad, TellsAMissingFileFromOneThatCannotBeRead) {
    TuiFolder folder;
    const auto missing = store::load_history(history_store(folder));
    ASSERT_TRUE(missing);
    EXPECT_EQ(*missing, LoadedHistory{});
    // A store without a folder has no file to read and counts as an empty history, not as a
    // failure.
    EXPECT_EQ(store::load_history(Store{}), LoadedHistory{});

    // A folder in the file's place exists but cannot be read as a file, which must be reported as
    // an error and not as an empty history.
    std::filesystem::create_directory(folder.path() / "history.jsonl");
    EXPECT_FALSE(store::load_history(history_store(folder)));
}

// A record whose line is exactly `bytes` long.
Record record_of_line_length(std::uint64_t at, std::size_t bytes) {
    Record record{at, "", Status::solved, "p", std::nullopt, false};
    // The line with an empty query gives the fixed part, and each x adds exactly one byte because
    // it needs no escape. The length asked for must not be below that fixed part, or the unsigned
    // subtraction wraps round.
    record.query.assign(bytes - history_entry_to_json(record).size(), 'x');
    return record;
}

TEST(HistoryLoad, SkipsALineLongerThanAnyItWritesAndKeepsTheLinesAroundIt) {
    TuiFolder folder;
    // The two records stand on either side of the limit: a line of exactly the largest size is
    // kept, one byte more is skipped.
    const Record longest = record_of_line_length(2, MAX_HISTORY_LINE_BYTES);
    const Record huge = record_of_line_length(3, MAX_HISTORY_LINE_BYTES + 1);
    write_bytes(folder.path() / "history.jsonl", line_of(1, "a") + "\n" + history_entry_to_json(longest) + "\n" +
                                                     history_entry_to_json(huge) + "\n" + line_of(4, "b") + "\n");
    const auto loaded = store::load_history(history_store(folder));
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->records.size(), 3u);
    EXPECT_EQ(loaded->records[0].query, "a");
    EXPECT_EQ(loaded->records[1], longest);
    EXPECT_EQ(loaded->records[2].query, "b");
    // The line that was too long is still counted: four lines, three records.
    EXPECT_EQ(loaded->lines, 4u);
}

TEST(HistoryLine, TheLongestTheClientWritesIsReadBackAndALongerOneIsNotWritten) {
    // A query as long as the service takes and a cut preview, every
    // character at its longest escape.
    const Record longest{~std::uint64_t{0},   std::string(api::MAX_QUERY_BYTES, '\x01'),
                         Status::unevaluated, std::string(PREVIEW_CHARS, '\x01'),
                         "0123456789abcdef",  true};
    EXPECT_LE(history_entry_to_json(longest).size(), MAX_HISTORY_LINE_BYTES);

    TuiFolder folder;
    const Store store = history_store(folder);
    // Dropped without a trace: the comparison below finds the second record alone, with no empty
    // line before it.
    store::append_record(store, record_of_line_length(1, MAX_HISTORY_LINE_BYTES + 1));
    store::append_record(store, longest);
    EXPECT_EQ(read_bytes(folder.path() / "history.jsonl"), history_entry_to_json(longest) + "\n");
    EXPECT_EQ(store::load_history(store)->records, std::vector<Record>{longest});
}

TEST(HistoryLine, IsWrittenCompactInMemberOrder) {
    // An empty preview is still written, while a missing key and a false ask are left out. Quotes,
    // backslashes and control characters are escaped; the slash and the accented letter stay as
    // they are.
    const std::vector<std::pair<Record, std::string>> cases = {
        {{1, "x", Status::solved, "", std::nullopt, false}, R"({"at":1,"query":"x","status":"solved","preview":""})"},
        {{2, "q", Status::unknown, "v", "00ff", true},
         R"({"at":2,"query":"q","status":"unknown","preview":"v","key":"00ff","ask":true})"},
        {{3, "a\"b\tc\u00e9/\x01", Status::partial, "\\", std::nullopt, false},
         "{\"at\":3,\"query\":\"a\\\"b\\tc\u00e9/\\u0001\",\"status\":\"partial\",\"preview\":\"\\\\\"}"},
    };
    for (const auto& [record, text] : cases) {
        EXPECT_EQ(history_entry_to_json(record), text);
        // Reading the text back must give the same record, so the writer and the reader are held
        // to one format.
        EXPECT_EQ(read_history_line(text), record) << text;
    }
}

TEST(HistoryAppend, CompactsOnlyPastTwiceTheLimit) {
    // With a limit of 3, five lines and the new one make six, just twice the limit, and the file
    // is only added to. Six and the new one make seven, which triggers the compaction.
    for (const std::size_t before : {5u, 6u}) {
        TuiFolder folder;
        std::string file;
        // Even numbers give queries of their own, even0, even2 and so on, while 1, 3 and 5 share
        // "odd". Compacting must therefore merge duplicates before it counts: the three newest are
        // even4 at 4, odd at 5 and new at 100.
        for (std::size_t i = 0; i < before; ++i)
            file += line_of(i, i % 2 == 0 ? "even" + std::to_string(i) : "odd") + "\n";
        write_bytes(folder.path() / "history.jsonl", file);
        const Store store = history_store(folder, 3);
        store::append_record(store, Record{100, "new", Status::solved, "p", std::nullopt, false});
        const std::string after = read_bytes(folder.path() / "history.jsonl");
        if (before == 5) {
            EXPECT_EQ(after, file + line_of(100, "new") + "\n");
        } else {
            // Seven lines: the three newest distinct queries, oldest first.
            EXPECT_EQ(after, line_of(4, "even4") + "\n" + line_of(5, "odd") + "\n" + line_of(100, "new") + "\n");
        }
    }
}

TEST(HistoryAppend, LeavesTheFileAloneWithALimitOfZero) {
    TuiFolder folder;
    store::append_record(history_store(folder, 0), Record{1, "x", Status::solved, "", std::nullopt, false});
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "history.jsonl"));
    // The content is not even a valid line, so a changed byte would show that the file was loaded
    // and written again.
    write_bytes(folder.path() / "history.jsonl", "kept");
    store::append_record(history_store(folder, 0), Record{1, "x", Status::solved, "", std::nullopt, false});
    EXPECT_EQ(read_bytes(folder.path() / "history.jsonl"), "kept");
}

TEST(HistoryAppend, StartsALineOfItsOwnAfterALastLineWithoutLineFeed) {
    TuiFolder folder;
    write_bytes(folder.path() / "history.jsonl", line_of(1, "a"));
    const Store store = history_store(folder);
    // A line feed has to go in first. Otherwise both records would stand on one line, and loading
    // refuses two objects on a line, so both would be lost.
    store::append_record(store, Record{2, "b", Status::solved, "p", std::nullopt, false});
    EXPECT_EQ(read_bytes(folder.path() / "history.jsonl"), line_of(1, "a") + "\n" + line_of(2, "b") + "\n");
    EXPECT_THAT(queries_of(*store::load_history(store)), ::testing::ElementsAre("a", "b"));
}

TEST(HistoryAppend, MakesTheMissingFoldersBelowItsBaseOnly) {
    TuiFolder folder;
    Store store = history_store(folder);
    store.config_dir = folder.path() / "deep" / "er";
    // The base is a folder that already exists; the missing "deep" and "er" below it may be made.
    store.config_base = folder.path();
    store::append_record(store, Record{1, "x", Status::solved, "p", std::nullopt, false});
    EXPECT_EQ(read_bytes(*store.config_dir / "history.jsonl"), line_of(1, "x") + "\n");

    // A home that is not there stays so: nothing under it is made.
    for (const bool with_base : {true, false}) {
        Store homeless = history_store(folder);
        // This base does not exist, so neither it nor anything below it may be created.
        homeless.config_base = folder.path() / "nonexistent";
        homeless.config_dir = *homeless.config_base / ".config" / "tessarin";
        // Cleared only after the folder has been derived from it. Without a base, the missing
        // parents must not be made either.
        if (!with_base) homeless.config_base.reset();
        store::append_record(homeless, Record{1, "x", Status::solved, "p", std::nullopt, false});
        // Rewriting and forgetting follow the same rule as appending, and forgetting also reports
        // that it failed.
        store::rewrite_history(homeless, {});
        EXPECT_FALSE(store::forget_query(homeless, "x"));
        EXPECT_FALSE(std::filesystem::exists(folder.path() / "nonexistent")) << with_base;
    }
}

TEST(HistoryFile, IsTheOwnersOnlyWhateverTheUmask) {
    TuiFolder folder;
    // With a umask of zero nothing is masked out, so a mode of 0600 can only come from the code
    // that makes the file. The umask belongs to the whole process and is put back at the end; the
    // checks in between are all EXPECT, because a failed ASSERT would return before that.
    const mode_t old_umask = ::umask(0);
    // With a limit of 1 the third append is the first to go past twice the limit, so it is the one
    // that compacts.
    Store store = history_store(folder, 1);
    store.config_dir = folder.path() / "tessarin";
    store.config_base = folder.path();
    const auto mode_of = [](const std::filesystem::path& path) {
        return static_cast<unsigned>(std::filesystem::status(path).permissions());
    };
    const auto history = *store.config_dir / "history.jsonl";
    store::append_record(store, Record{1, "a", Status::solved, "p", std::nullopt, false});
    EXPECT_EQ(mode_of(history), 0600u) << "made by an append";
    EXPECT_EQ(mode_of(*store.config_dir), 0700u);
    store::append_record(store, Record{2, "b", Status::solved, "p", std::nullopt, false});
    store::append_record(store, Record{3, "c", Status::solved, "p", std::nullopt, false});
    EXPECT_EQ(read_bytes(history), line_of(3, "c") + "\n");  // compacted
    EXPECT_EQ(mode_of(history), 0600u) << "rewritten by a compaction";
    // Opened up on purpose: a rewrite must set the owner's mode again and not carry over the one
    // it finds.
    std::filesystem::permissions(history, std::filesystem::perms(0666));
    store::rewrite_history(store, {});
    EXPECT_EQ(mode_of(history), 0600u) << "rewritten over a file open to others";
    ::umask(old_umask);
}

// A clock whose first wait stands for another workbench: it appends a line
// while the lock is still held, then lets go of the lock.
class OtherWorkbench final : public platform::Clock {
public:
    // Takes over the lock, so the file stays locked until the first wait or until this clock is
    // destroyed.
    OtherWorkbench(std::filesystem::path history, std::optional<platform::FileLock> lock)
        : history_(std::move(history)), lock_(std::move(lock)) {}
    TimePoint now() const override { return now_; }
    void sleep_for(Duration duration) override {
        // Time moves on without a real sleep, so a waiting caller still reaches its deadline.
        now_ += duration;
        if (!lock_) return;
        // The line has to be in the file before the lock goes. The stream is a temporary, so it is
        // flushed and closed at the end of this statement, ahead of the reset below.
        std::ofstream(history_, std::ios::app) << line_of(7, "appended meanwhile") << "\n";
        lock_.reset();
    }

private:
    TimePoint now_{};
    std::filesystem::path history_;
    // Also marks whether the first wait has happened: once it is empty, later waits only move the
    // time.
    std::optional<platform::FileLock> lock_;
};

TEST(HistoryForget, ReadsAndRewritesUnderOneHoldOfTheLock) {
    TuiFolder folder;
    Store store = history_store(folder);
    const auto history = folder.path() / "history.jsonl";
    write_bytes(history, line_of(1, "x") + "\n" + line_of(2, "y") + "\n" + line_of(3, "x") + "\n");
    // The lock folder and path must be those the store itself uses; otherwise forget_query would
    // not wait and the other clock would never act.
    auto held = platform::acquire_file_lock(folder.path() / "locks", history);
    ASSERT_TRUE(held);
    OtherWorkbench other(history, std::move(*held));
    store.clock = &other;
    // Finds the lock held, waits once, and the wait adds the line at 7. Only a read made after
    // getting the lock can see that line; a list read earlier would drop it when written back.
    const auto forgotten = store::forget_query(store, "x");
    ASSERT_TRUE(forgotten);
    ASSERT_EQ(forgotten->size(), 1u);  // the two lines of "x" are one record
    // The record carries the time of the later line of x, 3 and not 1.
    EXPECT_EQ(forgotten->front().at, 3u);
    EXPECT_EQ(read_bytes(history), line_of(2, "y") + "\n" + line_of(7, "appended meanwhile") + "\n");

    // Nothing of the text in the file: nothing to rewrite.
    write_bytes(history, "not json\n" + line_of(2, "y") + "\n");
    store.clock = nullptr;
    // An empty list means success with nothing found, which differs from the failure returned when
    // the lock cannot be had.
    EXPECT_EQ(store::forget_query(store, "x"), std::vector<Record>{});
    // A rewrite would have dropped the line that is not JSON, so equal bytes show that none took
    // place.
    EXPECT_EQ(read_bytes(history), "not json\n" + line_of(2, "y") + "\n");
}

TEST(HistoryForget, TheWorkbenchKeepsWhatAnotherAppendedMeanwhile) {
    TuiFolder folder;
    App app;
    app.store.config_dir = folder.path();
    app.store.answers_dir = folder.path() / "answers";
    std::filesystem::create_directories(*app.store.answers_dir);
    const auto answer = *store::answer_path(app.store, "00000000000000aa");
    write_bytes(answer, "{}");
    // The key names the saved answer made above, which has to disappear together with the entry.
    const Record x{1, "x", Status::solved, "p", "00000000000000aa", false};
    const auto history = folder.path() / "history.jsonl";
    write_bytes(history, history_entry_to_json(x) + "\n" + line_of(2, "y") + "\n");
    auto held = platform::acquire_file_lock(folder.path() / "locks", history);
    ASSERT_TRUE(held);
    OtherWorkbench other(history, std::move(*held));
    app.store.clock = &other;
    // The app knows only x. Writing its own list back would lose both y and the line added during
    // the wait, so the file itself has to be read again.
    app.list.entries.push_back(HistoryEntry::stored(x, {}));
    // Selects the entry that forget_selected then removes from the list, the file and the saved
    // answers.
    app.use_entry(0);
    app.forget_selected();
    EXPECT_EQ(read_bytes(history), line_of(2, "y") + "\n" + line_of(7, "appended meanwhile") + "\n");
    EXPECT_FALSE(std::filesystem::exists(answer));
    EXPECT_TRUE(app.list.entries.empty());
}

TEST(HistoryForget, LeavesTheFileAloneWhenTheLockCannotBeHad) {
    TuiFolder folder;
    Store store = history_store(folder);
    const auto history = folder.path() / "history.jsonl";
    const std::string file = line_of(1, "x") + "\n" + line_of(2, "y") + "\n";
    write_bytes(history, file);
    const auto held = platform::acquire_file_lock(folder.path() / "locks", history);
    ASSERT_TRUE(held);
    // Nothing releases the lock here. The manual clock moves on with each wait, so the attempts
    // give up at once in real time.
    platform::ManualClock clock;
    store.clock = &clock;
    EXPECT_FALSE(store::forget_query(store, "x"));
    // Gives no result to check, so the unchanged bytes below are the proof that it did not write
    // without the lock.
    store::rewrite_history(store, {});
    EXPECT_EQ(read_bytes(history), file);
    // A new manual clock gives the starting time, so the difference is what the two calls waited
    // in all: at least one second.
    EXPECT_GE(clock.now() - platform::ManualClock().now(), std::chrono::seconds(1));
}

TEST(HistoryRewrite, ReplacesTheFileWithTheRecordsInOrder) {
    TuiFolder folder;
    const Store store = history_store(folder);
    write_bytes(folder.path() / "history.jsonl", "old\n");
    // Rewriting with no records leaves an empty file in place and does not delete it.
    store::rewrite_history(store, {});
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "history.jsonl"));
    EXPECT_EQ(read_bytes(folder.path() / "history.jsonl"), "");
    // Newest first on purpose: the records are written in the order given, and sorting is left to
    // loading.
    const std::vector<Record> records = {{5, "b", Status::solved, "p", std::nullopt, false},
                                         {1, "a", Status::solved, "p", std::nullopt, false}};
    store::rewrite_history(store, records);
    EXPECT_EQ(read_bytes(folder.path() / "history.jsonl"), line_of(5, "b") + "\n" + line_of(1, "a") + "\n");
}

TEST(HistoryRewrite, KeepsTheGoodLinesAroundOneOfBadUtf8) {
    TuiFolder folder;
    const Store store = history_store(folder);
    std::string file;
    for (int i = 0; i < 10; ++i)
        file += i == 4 ? std::string("{\"at\":4,\"query\":\"\xc3\x28\",\"status\":\"solved\"}\n")
                       : line_of(i, "q" + std::to_string(i)) + "\n";
    write_bytes(folder.path() / "history.jsonl", file);
    const auto loaded = store::load_history(store);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->records.size(), 9u);
    EXPECT_EQ(loaded->lines, 10u);
    // Writes back what was loaded, as a compaction does. The bad line goes, and the second load
    // must give the same nine records.
    store::rewrite_history(store, loaded->records);
    EXPECT_EQ(store::load_history(store)->records, loaded->records);
}

}  // namespace
}  // namespace tessarin::tui
