/*
 * Checks the store that keeps solved answers on disk: a request and an API address are hashed to a
 * key, the key names a JSON file, and loading gives the answer back only if the file is whole and
 * belongs to the same address. Tests that touch the disk build a Store over their own TuiFolder,
 * put files there directly or through save_answer, then look at what load, listing, pruning or
 * stats report. Pruning goes by modification time, so those tests set file times explicitly. The
 * last test needs no disk and checks how the folders are worked out from environment variables and
 * the home.
 */
#include "src/tui/saved_answers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/env.hpp"
#include "src/tui/history_file.hpp"
#include "tests/tui/tui_folder.hpp"

namespace tessarin::tui {
namespace {

using tui_testing::read_bytes;
using tui_testing::TuiFolder;
using tui_testing::write_bytes;

// The key literals in the AnswerKey test are hashes over this exact address, so changing it means
// working them out anew.
constexpr std::string_view kSavedApi = "https://api.example";

// Gives a Store whose answers folder already exists, so tests can write files into it without
// going through save_answer. The folder lies inside config_dir, which is also where the stats test
// puts its history file.
Store answers_store(const TuiFolder& folder) {
    Store store;
    store.api_base = std::string(kSavedApi);
    store.config_dir = folder.path();
    store.answers_dir = folder.path() / "answers";
    std::filesystem::create_directories(*store.answers_dir);
    return store;
}

// Sets the query alone. The other members stay at their defaults, which the pinned keys and the
// equality checks after loading rely on.
protocol::QueryRequest request_of(std::string query) {
    protocol::QueryRequest request;
    request.query = std::move(query);
    return request;
}

// Uses the real codec for the response, so the hand-built files in the load test differ from a
// good one only in the part each case is about.
std::string response_json() {
    protocol::QueryResponse response;
    response.status = protocol::Status::solved;
    response.result = protocol::Rendered{"x^2/2", std::nullopt};
    std::string out;
    protocol::codec::write_saved_response(out, response);
    return out;
}

// Sorted because directory iteration has no set order; without it the exact comparisons of names
// could fail from one file system to another.
std::vector<std::string> listed_names(const Store& store) {
    std::vector<std::string> names;
    for (const auto& file : store::list_answer_files(store)) names.push_back(file.path.filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The plain hashes are pinned first, then chaining: passing one hash as the seed of the next
// equals hashing the joined text, which lets a key be built piece by piece. The views with a zero
// byte need their explicit length of 4, since a view made from a bare literal would end at the
// zero.
TEST(AnswerKey, IsFnv1aOfTheAddressAZeroByteAndTheRequest) {
    EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8ULL);
    EXPECT_EQ(fnv1a64("bar", fnv1a64("foo")), fnv1a64("foobar"));

    // A literal key also catches a change in how requests are serialized. Such a change would make
    // files already on disk unreachable, because their names would no longer match.
    EXPECT_EQ(store::answer_key(kSavedApi, request_of("x")), "f7a5523831bedf4e");
    auto with_steps = request_of("x");
    with_steps.steps = true;
    EXPECT_EQ(store::answer_key(kSavedApi, with_steps), "6129797e40f1ebcb");
    // Members at their defaults are not written, so they make no other key.
    auto defaults = request_of("x");
    defaults.format = {protocol::Format::input};
    EXPECT_EQ(store::answer_key(kSavedApi, defaults), "f7a5523831bedf4e");
    EXPECT_NE(store::answer_key("https://api.example/v2", request_of("x")), "f7a5523831bedf4e");
    // The zero byte keeps a character moved across the border from giving the same hash.
    EXPECT_NE(fnv1a64(std::string_view("ab\0c", 4)), fnv1a64(std::string_view("a\0bc", 4)));
}

// The key becomes a file name, so anything but hex digits must give no path: "../a" or "ab/cd"
// would otherwise lead out of the answers folder. Length is not checked beyond being non-empty
// ("0" is accepted), and upper case is kept as given in the name.
TEST(AnswerPath, IsFormedOnlyFromHexDigits) {
    TuiFolder folder;
    const Store store = answers_store(folder);
    const std::vector<std::pair<std::string_view, bool>> cases = {
        {"f7a5523831bedf4e", true},
        {"F7A5523831BEDF4E", true},
        {"0", true},
        {"", false},
        {"f7a5.23831bedf4e", false},
        {"../a", false},
        {"ab/cd", false},
        {"abcg", false},
        {"\xc3\xa9", false},
    };
    for (const auto& [key, formed] : cases) {
        const auto path = store::answer_path(store, key);
        EXPECT_EQ(path.has_value(), formed) << key;
        if (path) {
            EXPECT_EQ(*path, *store.answers_dir / (std::string(key) + ".json"));
        }
    }
    // With no answers folder, even a well-formed key has no path.
    Store none = store;
    none.answers_dir.reset();
    EXPECT_FALSE(store::answer_path(none, "abcd"));
}

// The files sit under the key 00ab, which is not the hash of their request, and the good ones
// still load: the loader compares the stored address with the store's own but does not check the
// key against the contents.
TEST(LoadAnswer, ReadsOnlyAWholeStrictFileOfTheSameAddress) {
    const std::string response = response_json();
    const std::string good_request = R"({"query":"x"})";
    // The tail goes in right after the response, before the closing brace, so a further member
    // must bring its own leading comma. An empty tail leaves out "at".
    auto file = [&](std::string_view api, std::string_view request, std::string_view tail) {
        return "{\"api\":\"" + std::string(api) + "\",\"request\":" + std::string(request) +
               ",\"response\":" + response + std::string(tail) + "}";
    };
    struct Case {
        std::string_view name;
        std::string bytes;
        bool read;
    };
    // Strictness differs by level: an unknown member beside the request is tolerated, one inside
    // it is refused. The cut at 40 bytes ends just after the opening brace of the request.
    const std::vector<Case> cases = {
        {"as written", file(kSavedApi, good_request, ",\"at\":5"), true},
        {"an extra top-level member", file(kSavedApi, good_request, ",\"at\":5,\"extra\":[1]"), true},
        {"white space around", " \n" + file(kSavedApi, good_request, ",\"at\":5") + "\n", true},
        {"another address by a trailing slash", file("https://api.example/", good_request, ",\"at\":5"), false},
        {"an unknown request member", file(kSavedApi, R"({"query":"x","colour":1})", ",\"at\":5"), false},
        {"no at", file(kSavedApi, good_request, ""), false},
        {"at twice", file(kSavedApi, good_request, ",\"at\":5,\"at\":6"), false},
        {"something after it", file(kSavedApi, good_request, ",\"at\":5") + "x", false},
        {"cut off", file(kSavedApi, good_request, ",\"at\":5").substr(0, 40), false},
        {"not UTF-8", file("https://api.example\xff", good_request, ",\"at\":5"), false},
    };
    for (const auto& c : cases) {
        TuiFolder folder;
        const Store store = answers_store(folder);
        write_bytes(*store.answers_dir / "00ab.json", c.bytes);
        const auto saved = store::load_answer(store, "00ab");
        EXPECT_EQ(saved.has_value(), c.read) << c.name;
        if (saved) {
            EXPECT_EQ(saved->request, request_of("x")) << c.name;
            EXPECT_EQ(saved->at, 5u) << c.name;
        }
        // A refused file stays where it is; loading never removes what it cannot read.
        EXPECT_TRUE(std::filesystem::exists(*store.answers_dir / "00ab.json")) << c.name;
    }
}

TEST(LoadAnswer, ReadsBackWhatWasWritten) {
    TuiFolder folder;
    const Store store = answers_store(folder);
    protocol::Saved saved;
    saved.api = store.api_base;
    saved.request = request_of("integrate(x, x)");
    saved.response.status = protocol::Status::solved;
    saved.at = 1700000000;
    std::string text;
    protocol::Saved::write_to_text(text, saved);
    const std::string key = store::answer_key(store.api_base, saved.request);
    write_bytes(*store::answer_path(store, key), text);
    EXPECT_EQ(store::load_answer(store, key), saved);
    // A well-formed key without a file gives no answer rather than an error.
    EXPECT_FALSE(store::load_answer(store, "0123456789abcdef"));

    // No saved file is larger than the limit: a larger one is none of ours,
    // and is not read, whatever it holds.
    text.resize(MAX_ANSWER_BYTES, ' ');
    // Padding with spaces keeps the JSON valid, as white space after it is allowed, so size is the
    // only thing that changes. Exactly MAX_ANSWER_BYTES still loads, and one more byte does not.
    write_bytes(*store::answer_path(store, key), text);
    EXPECT_EQ(store::load_answer(store, key), saved);
    write_bytes(*store::answer_path(store, key), text + ' ');
    EXPECT_FALSE(store::load_answer(store, key));
}

// The match is on the extension, case included, and not on the kind of entry, so a folder and a
// dangling link are listed too. The name ".json" is left out because std::filesystem treats a
// leading dot as part of the stem, giving it no extension.
TEST(AnswerFiles, AreListedByTheJsonExtensionExactly) {
    TuiFolder folder;
    const Store store = answers_store(folder);
    for (const char* name : {"a.json", "x.y.json", "a.JSON", ".json", "a.json.tmp", "json", "ajson", "b.Json"})
        write_bytes(*store.answers_dir / name, "{}");
    std::filesystem::create_directory(*store.answers_dir / "folder.json");
    std::filesystem::create_symlink("/nonexistent", *store.answers_dir / "link.json");
    EXPECT_THAT(listed_names(store), ::testing::ElementsAre("a.json", "folder.json", "link.json", "x.y.json"));

    // A folder that is missing and one that is not set both list as empty, so callers need no
    // check beforehand.
    Store none = store;
    none.answers_dir = folder.path() / "missing";
    EXPECT_TRUE(store::list_answer_files(none).empty());
    none.answers_dir.reset();
    EXPECT_TRUE(store::list_answer_files(none).empty());
}

// File i is i minutes younger than the first and is named 1000 - i. For a count of 303, the files
// 1000, 999 and 998 must go and 997 must be the oldest left; for 300 nothing goes and 1000 stays.
TEST(AnswerFiles, PruneDeletesTheOldestDownTo300) {
    for (const std::size_t count : {300u, 301u, 303u}) {
        TuiFolder folder;
        const Store store = answers_store(folder);
        const auto base = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1000);
        for (std::size_t i = 0; i < count; ++i) {
            // Names run against the times, so that the listing order is not the age order.
            const auto path = *store.answers_dir / (std::to_string(1000 - i) + ".json");
            write_bytes(path, "{}");
            std::filesystem::last_write_time(path, base + std::chrono::minutes(i));
        }
        store::prune_answers(store);
        const auto names = listed_names(store);
        EXPECT_EQ(names.size(), 300u) << count;
        for (std::size_t i = 0; i < count - 300; ++i)
            EXPECT_FALSE(std::filesystem::exists(*store.answers_dir / (std::to_string(1000 - i) + ".json")));
        EXPECT_TRUE(std::filesystem::exists(*store.answers_dir / (std::to_string(1000 - (count - 300)) + ".json")));
    }
}

// The folder is the oldest of 301 entries, so pruning picks it and fails. It is empty, so
// std::filesystem::remove would have deleted it; the deletion must be one that leaves folders
// alone. The final 301 shows that no younger file is deleted in its place.
TEST(AnswerFiles, PruneCannotDeleteAFolderAndPassesOver) {
    TuiFolder folder;
    const Store store = answers_store(folder);
    const auto base = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1000);
    std::filesystem::create_directory(*store.answers_dir / "old.json");
    std::filesystem::last_write_time(*store.answers_dir / "old.json", base);
    for (int i = 1; i <= 300; ++i) {
        const auto path = *store.answers_dir / (std::to_string(i) + ".json");
        write_bytes(path, "{}");
        std::filesystem::last_write_time(path, base + std::chrono::minutes(i));
    }
    store::prune_answers(store);
    EXPECT_TRUE(std::filesystem::is_directory(*store.answers_dir / "old.json"));
    EXPECT_EQ(listed_names(store).size(), 301u);
}

// A key comes back only when the answer was stored; otherwise nothing may be left in the folder.
// The second half shows that a save prunes as well.
TEST(SaveAnswer, KeepsOnlySolvedAnswersThatFitAndPrunes) {
    protocol::QueryResponse solved;
    solved.status = protocol::Status::solved;
    solved.result = protocol::Rendered{"x^2/2", std::nullopt};
    struct Case {
        std::string_view name;
        protocol::Status status;
        bool cache;
        std::size_t result_bytes;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"solved", protocol::Status::solved, true, 10, true},
        {"partial", protocol::Status::partial, true, 10, false},
        {"cut", protocol::Status::cut, true, 10, false},
        {"error", protocol::Status::error, true, 10, false},
        {"cache off", protocol::Status::solved, false, 10, false},
        {"over 1 MiB", protocol::Status::solved, true, MAX_ANSWER_BYTES, false},
    };
    for (const auto& c : cases) {
        TuiFolder folder;
        Store store = answers_store(folder);
        // Taking the folder away makes the kept case show that saving creates it when needed.
        std::filesystem::remove(*store.answers_dir);
        store.cache = c.cache;
        protocol::QueryResponse response = solved;
        response.status = c.status;
        // In the last case the result text alone fills MAX_ANSWER_BYTES, so the JSON around it
        // pushes the file over the limit.
        response.result->input = std::string(c.result_bytes, 'x');
        const auto key = store::save_answer(store, request_of("x"), response, 9);
        EXPECT_EQ(key.has_value(), c.kept) << c.name;
        if (!key) {
            EXPECT_TRUE(store::list_answer_files(store).empty()) << c.name;
            continue;
        }
        EXPECT_EQ(*key, store::answer_key(kSavedApi, request_of("x")));
        const auto loaded = store::load_answer(store, *key);
        ASSERT_TRUE(loaded) << c.name;
        EXPECT_EQ(loaded->response, response);
        EXPECT_EQ(loaded->at, 9u);
    }

    TuiFolder folder;
    const Store store = answers_store(folder);
    const auto base = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1000);
    for (int i = 0; i < 300; ++i) {
        const auto path = *store.answers_dir / (std::to_string(i) + ".json");
        write_bytes(path, "{}");
        std::filesystem::last_write_time(path, base + std::chrono::minutes(i));
    }
    // The new file is the 301st and carries the present time, so the prune after it drops 0.json,
    // the oldest, and keeps the answer just saved.
    ASSERT_TRUE(store::save_answer(store, request_of("x"), solved, 9));
    EXPECT_EQ(store::list_answer_files(store).size(), 300u);
    EXPECT_FALSE(std::filesystem::exists(*store.answers_dir / "0.json"));
    Store none = store;
    none.answers_dir.reset();
    EXPECT_FALSE(store::save_answer(none, request_of("x"), solved, 9));
}

TEST(SaveAnswer, MakesAPrivateFileInAPrivateFolderUnderABaseThatExists) {
    protocol::QueryResponse solved;
    solved.status = protocol::Status::solved;
    TuiFolder folder;
    // With no mask, the modes checked below are those the save itself asks for; a usual mask could
    // hide a mode that is too open.
    const mode_t old_umask = ::umask(0);
    Store store = answers_store(folder);
    store.answers_base = folder.path() / "home";
    store.answers_dir = *store.answers_base / ".local" / "share" / "tessarin" / "answers";
    // Saving makes the folders below the base but never the base itself, so a missing home means
    // no key and nothing created.
    EXPECT_FALSE(store::save_answer(store, request_of("x"), solved, 9)) << "no home";
    EXPECT_FALSE(std::filesystem::exists(*store.answers_base));

    std::filesystem::create_directory(*store.answers_base);
    const auto key = store::save_answer(store, request_of("x"), solved, 9);
    ASSERT_TRUE(key);
    const auto mode_of = [](const std::filesystem::path& path) {
        return static_cast<unsigned>(std::filesystem::status(path).permissions());
    };
    EXPECT_EQ(mode_of(*store::answer_path(store, *key)), 0600u);
    // Walks up from the answers folder through tessarin and share to .local, and stops before the
    // base, whose mode belongs to the test and not to the save.
    for (auto at = *store.answers_dir; at != *store.answers_base; at = at.parent_path())
        EXPECT_EQ(mode_of(at), 0700u) << at;
    ::umask(old_umask);
}

// The fields are history entries, answer files and their bytes. Here the bytes are 5 + 3 = 8, as
// c.txt is not an answer file. Of the four history lines, the two for "a" count once and the bad
// one not at all, giving 2.
TEST(StoreStatsTest, CountsHistoryRecordsAndAnswerBytes) {
    TuiFolder folder;
    const Store store = answers_store(folder);
    EXPECT_EQ(store::stats(store), StoreStats{});
    write_bytes(*store.answers_dir / "a.json", "12345");
    write_bytes(*store.answers_dir / "b.json", "123");
    write_bytes(*store.answers_dir / "c.txt", "1234567");
    write_bytes(folder.path() / "history.jsonl",
                "[1,\"a\",\"solved\"]\n[2,\"a\",\"solved\"]\n[3,\"b\",\"solved\"]\nbad\n");
    EXPECT_EQ(store::stats(store), (StoreStats{2, 2, 8}));
    // History is looked up through config_dir and answers through answers_dir, so losing the first
    // zeroes only the first count.
    Store no_config = store;
    no_config.config_dir.reset();
    EXPECT_EQ(store::stats(no_config), (StoreStats{0, 2, 8}));
}

// Each step removes one source to show the next in line: the configuration folder variable, then
// XDG_DATA_HOME for answers, then the home. A variable set to an empty string counts as not set.
TEST(StoreFolders, FollowTheConfigurationFolderOrTheHome) {
    platform::FakeEnvironment env;
    env.home = "/home/u";
    env.set("TESSARIN_CONFIG_DIR", "/cfg");
    EXPECT_EQ(store::answers_dir(env), std::filesystem::path("/cfg/answers"));
    EXPECT_EQ(store::history_dir(env), std::filesystem::path("/cfg"));
    env.set("TESSARIN_CONFIG_DIR", "");
    env.set("XDG_DATA_HOME", "/data");
    EXPECT_EQ(store::answers_dir(env), std::filesystem::path("/data/tessarin/answers"));
    env.unset("XDG_DATA_HOME");
    EXPECT_EQ(store::answers_dir(env), std::filesystem::path("/home/u/.local/share/tessarin/answers"));
    EXPECT_EQ(store::history_dir(env), std::filesystem::path("/home/u/.config/tessarin"));
    // With neither variables nor a home there is no place to store, which is reported as no value
    // and not as a relative path.
    env.home.reset();
    EXPECT_FALSE(store::answers_dir(env));
    EXPECT_FALSE(store::history_dir(env));

    ui::appearance::UiSettings settings;
    settings.history = 0;
    settings.cache = false;
    settings.cache_days = 0;
    env.set("TESSARIN_CONFIG_DIR", "/cfg");
    const Store made = Store::make("https://a", settings, env);
    EXPECT_EQ(made.api_base, "https://a");
    EXPECT_EQ(made.config_dir, std::filesystem::path("/cfg"));
    EXPECT_EQ(made.answers_dir, std::filesystem::path("/cfg/answers"));
    // What may be made of them: never the folder above the configuration folder.
    EXPECT_EQ(made.config_base, std::filesystem::path("/"));
    EXPECT_EQ(made.answers_base, std::filesystem::path("/"));
    env.set("TESSARIN_CONFIG_DIR", "relative");
    // The home was reset above, so it must be set again before it can serve as the base.
    env.home = "/home/u";
    EXPECT_EQ(Store::make("https://a", settings, env).answers_base, std::filesystem::path("/home/u"));
    env.set("TESSARIN_CONFIG_DIR", "/cfg");
    // The two zeros are treated differently: a history limit of 0 is kept, while 0 cache days is
    // raised to 1.
    EXPECT_EQ(made.history_limit, 0u);
    EXPECT_EQ(made.cache_days, 1u);
    EXPECT_FALSE(made.cache);
}

}  // namespace
}  // namespace tessarin::tui
