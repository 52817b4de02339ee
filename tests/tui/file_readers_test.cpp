// Every reader of a file on the user's machine, the workbench's and those
// of the commands it shares a program with, with what is no file in its
// place: none waits on a FIFO or reads a device without end, and each says
// so as its kind of file should (an error naming the file, or silence where
// a damaged file costs nothing).

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "corvu/file_steps.hpp"
#include "pavek/cache.hpp"
#include "pavek/install.hpp"
#include "platform/env.hpp"
#include "src/auth/credential.hpp"
#include "src/config/load.hpp"
#include "src/tui/history_file.hpp"
#include "src/tui/saved_answers.hpp"
#include "tests/support/fake_keychain.hpp"
#include "tests/support/not_a_file.hpp"

namespace tessarin {
namespace {

namespace fs = std::filesystem;
using testing_support::FifoRescue;
using testing_support::NOT_A_FILE;
using testing_support::put_not_a_file;

constexpr std::string_view kReadersBase = "https://api.example.test";
// Serves both as the saved answer's file name and as the key it is looked up by. If the two
// differed, the reader would find no file and report a skip without ever touching the object put
// there.
constexpr std::string_view kReadersKey = "0123456789abcdef";

using testing_support::NotAFile;

// The path is part of the text, so a reader that refuses but names another file fails the
// comparison.
std::string refusal_of(const fs::path& path, NotAFile kind) {
    return "cannot read " + path.string() + ": " + std::string(testing_support::refusal_text(kind));
}

struct FileReader {
    std::string_view name;
    /// The file, within the configuration folder.
    fs::path file;
    /// What the reader made of it, as text.
    std::function<std::string(const fs::path& config)> read;
    /// What it should make of anything that is not a regular file.
    std::function<std::string(const fs::path& config, NotAFile kind)> expected;
};

// The answers folder lies inside the configuration folder, which matches the relative path the
// table gives for the saved answer.
tui::Store readers_store(const fs::path& config) {
    tui::Store store;
    store.api_base = std::string(kReadersBase);
    store.config_dir = config;
    store.answers_dir = config / "answers";
    return store;
}

// Stands for silence: the reader returned nothing and raised no error. The lambdas below can use
// it without a capture because it has static storage.
const std::string kReaderSkipped = "skipped";

// Readers that report give the full refusal text, and the others give the skip marker. A reader
// that accepts the object yields "read", which matches no expectation. The two that ignore their
// folder argument depend on the environment set up by the fixture.
std::vector<FileReader> file_readers() {
    return {
        {"config.toml", "config.toml",
         [](const fs::path&) {
             const auto loaded = config::load_config();
             // Exactly one warning is wanted. None or several give "?", which cannot equal the
             // expected refusal, and front() is never called on an empty list.
             return loaded.warnings.size() == 1 ? loaded.warnings.front() : std::string("?");
         },
         [](const fs::path& config, NotAFile kind) { return refusal_of(config / "config.toml", kind); }},
        {"credentials.toml", "credentials.toml",
         [](const fs::path&) {
             const auto found = auth::stored_credential(kReadersBase);
             return found ? std::string("read") : found.error().message();
         },
         [](const fs::path& config, NotAFile kind) { return refusal_of(config / "credentials.toml", kind); }},
        {"history.jsonl", "history.jsonl",
         [](const fs::path& config) {
             return tui::store::load_history(readers_store(config)) ? std::string("read") : kReaderSkipped;
         },
         [](const fs::path&, NotAFile) { return kReaderSkipped; }},
        {"a saved answer", fs::path("answers") / (std::string(kReadersKey) + ".json"),
         [](const fs::path& config) {
             return tui::store::load_answer(readers_store(config), kReadersKey) ? std::string("read") : kReaderSkipped;
         },
         [](const fs::path&, NotAFile) { return kReaderSkipped; }},
        {"a harness file", "settings.json",
         [](const fs::path& config) {
             const auto text = corvu::read_text_file(config / "settings.json");
             if (text) return std::string("read");
             // The error is a variant, and only its Io form carries a path and a reason. The
             // sentence is put together here so that it can be compared like the others; another
             // form gives "?".
             const auto* io = std::get_if<corvu::InstallNote::Io>(&text.error().value);
             return io ? "cannot read " + io->path.string() + ": " + io->error : std::string("?");
         },
         [](const fs::path& config, NotAFile kind) { return refusal_of(config / "settings.json", kind); }},
        {"the install record", "install.json",
         [](const fs::path& config) {
             return pavek::read_install_record(config) ? std::string("read") : kReaderSkipped;
         },
         [](const fs::path&, NotAFile) { return kReaderSkipped; }},
        {"the update check's cache", "update-check.json",
         [](const fs::path& config) { return pavek::read_update_cache(config) ? std::string("read") : kReaderSkipped; },
         [](const fs::path&, NotAFile) { return kReaderSkipped; }},
    };
}

class FileReaders : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep runs side by side out of each other's folders.
        // Process ids are reused, so a folder left behind under the same name is removed first.
        dir = fs::temp_directory_path() / ("tessarin-readers-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "config");
        env.set("TESSARIN_CONFIG_DIR", (dir / "config").string());
        // Selects the file store, so that the credential reader goes to credentials.toml, where
        // the test puts its object.
        env.set("TESSARIN_CREDENTIAL_STORE", "file");
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    // Members are built in this order and destroyed in reverse, so the fake environment outlives
    // the scope object made from it. The keychain pair below depends on the same order.
    platform::FakeEnvironment env;
    platform::ScopedEnvironment scoped_env{env};
    testing_support::FakeKeychain chain;
    auth::ScopedKeychain scoped_chain{chain};
};

TEST_F(FileReaders, NoReaderWaitsOnOrReadsWhatIsNotARegularFile) {
    const fs::path config = dir / "config";
    for (const FileReader& reader : file_readers()) {
        for (const auto& c : NOT_A_FILE) {
            SCOPED_TRACE(std::string(reader.name) + " as " + std::string(c.name));
            const fs::path path = config / reader.file;
            // Stops the test on failure, because with no object in place the quiet readers would
            // skip a missing file and the check would pass for the wrong reason.
            ASSERT_TRUE(put_not_a_file(path, c.kind));
            // Set up before the read, so that a reader stuck on the FIFO cannot hang the run. The
            // check that it was not needed shows that the reader came back by itself.
            const FifoRescue rescue(path);
            EXPECT_EQ(reader.read(config), reader.expected(config, c.kind));
            EXPECT_FALSE(rescue.rescued());
            // The next kind is put at the same path, so the place must be free again.
            fs::remove_all(path);
        }
    }
}

}  // namespace
}  // namespace tessarin
