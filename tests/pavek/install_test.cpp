/*
 * Checks how an installation is recognised, how its record install.json is read and rewritten, and
 * which texts and commands follow from the method found. The fixture gives each test a folder of
 * its own, where tests place executables and a record. Its config points at the same install
 * folder that write_record fills, so detection sees exactly the record a case wrote. The last test
 * creates UpdaterConfig values directly and needs no folder.
 */
#include "pavek/install.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "platform/read_file.hpp"

namespace pavek {
namespace {

namespace fs = std::filesystem;

class InstallFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep parallel runs apart. current_test_info() is null outside a
        // running test, so the path is built here and not in a static initialiser.
        root_ = fs::temp_directory_path() / ("pavek-install-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so remains of an aborted run may carry this name; remove_all
        // accepts a missing folder.
        fs::remove_all(root_);
        fs::create_directories(install_dir());
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path install_dir() const { return root_ / "home" / ".tessarin"; }

    /// An executable file at `relative` under the test's folder.
    fs::path executable(const fs::path& relative) const {
        // The argument must be relative: with an absolute one, `/` would drop root_ and the file
        // would land outside the test's folder.
        const fs::path path = root_ / relative;
        fs::create_directories(path.parent_path());
        // The unnamed stream is closed at the end of the statement, so the content is written
        // before the path is returned.
        std::ofstream(path) << "#!/bin/sh\n";
        return path;
    }

    // Opening truncates, so each call replaces the whole record. The folder must exist already,
    // which SetUp sees to.
    void write_record(std::string_view text) const { std::ofstream(install_dir() / "install.json") << text; }

    UpdaterConfig config() const {
        auto made = UpdaterConfig::create(
            {"tessarin", "tessarin update", "brew upgrade tessarin", "scoop update tessarin",
             "cargo install --git G --locked --force", "curl -fsSL S/install.sh | sh", "irm S/install.ps1 | iex"},
            "https://api.test/cli", "0.1.1", "x86_64-unknown-linux-gnu", std::nullopt, install_dir(), install_dir());
        EXPECT_TRUE(made);
        return *made;
    }

    fs::path root_;
};

TEST_F(InstallFolder, RecordDecidesAndPathWordsFollow) {
    using M = InstallMethod;
    const fs::path bin = executable("bin/tessarin");
    // A second spelling of the same folder: comparing plain texts would tell them apart, comparing
    // resolved paths does not.
    fs::create_directory_symlink(root_ / "bin", root_ / "bin-link");
    fs::create_directories(root_ / "other");
    // The expected folder is canonical because the temporary directory may itself lie behind a
    // link, while some records below spell it unresolved.
    const std::string real_dir = fs::canonical(root_ / "bin").string();
    struct Case {
        std::string_view name;
        // Without a value there is no install.json at all, and the path alone decides.
        std::optional<std::string> record;
        // Without a value the program's own path is unknown, and even a script record with a real
        // folder then gives Unknown.
        std::optional<fs::path> exe;
        InstallMethod method;
    };
    // A script record holds only if its folder resolves to the executable's. With the missing
    // folder `gone` and a program under `scoop/apps`, the path words decide and give Scoop. A
    // `scoop` record, in contrast, beats a `Cellar` path. Words match whole path components,
    // ignoring case for `SCOOP`: `scoopy` is no match, and `.cargo` counts only with `bin` right
    // after it.
    const Case cases[] = {
        {"script, its folder",
         R"({"method":"script","dir":")" + (root_ / "bin").string() + R"("})",
         bin,
         {M::Script{real_dir}}},
        {"script through a link",
         R"({"method":"script","dir":")" + (root_ / "bin-link").string() + R"("})",
         bin,
         {M::Script{real_dir}}},
        {"script, exe through a link",
         R"({"method":"script","dir":")" + real_dir + R"("})",
         root_ / "bin-link" / "tessarin",
         {M::Script{real_dir}}},
        {"script, another folder",
         R"({"method":"script","dir":")" + (root_ / "other").string() + R"("})",
         bin,
         {M::Unknown{}}},
        {"script, stale folder",
         R"({"method":"script","dir":")" + (root_ / "gone").string() + R"("})",
         executable("scoop/apps/tessarin"),
         {M::Scoop{}}},
        {"script without dir", R"({"method":"script","version":"0.1.0"})", bin, {M::Unknown{}}},
        {"homebrew", R"({"method":"homebrew"})", bin, {M::Homebrew{}}},
        {"Homebrew is no method", R"({"method":"Homebrew"})", bin, {M::Unknown{}}},
        {"scoop over path words",
         R"({"method":"scoop","dir":null})",
         executable("Cellar/t/bin/tessarin"),
         {M::Scoop{}}},
        {"cargo", R"({"method":"cargo"})", bin, {M::Cargo{}}},
        {"no method is no record", R"({"dir":"x"})", executable("Cellar/t/0.1/bin/tessarin"), {M::Homebrew{}}},
        {"Scoop folder", std::nullopt, executable("Users/me/SCOOP/apps/tessarin"), {M::Scoop{}}},
        {"backslashes", std::nullopt, fs::path("C:\\Users\\me\\Scoop\\apps\\tessarin.exe"), {M::Scoop{}}},
        {".cargo/bin", std::nullopt, executable("me/.cargo/bin/tessarin"), {M::Cargo{}}},
        {".cargo elsewhere", std::nullopt, executable("me/.cargo/tessarin"), {M::Unknown{}}},
        {"Cellar", std::nullopt, executable("opt/Cellar/tessarin/0.1.1/bin/tessarin"), {M::Homebrew{}}},
        {"linuxbrew", std::nullopt, executable("home/linuxbrew/.linuxbrew/bin/tessarin"), {M::Homebrew{}}},
        {"scoopy", std::nullopt, executable("scoopy/tessarin"), {M::Unknown{}}},
        {"no executable", R"({"method":"script","dir":")" + real_dir + R"("})", std::nullopt, {M::Unknown{}}},
    };
    for (const auto& c : cases) {
        // The record of the previous case has to go first, or a case without one would be decided
        // by its predecessor.
        fs::remove(install_dir() / "install.json");
        if (c.record) write_record(*c.record);
        EXPECT_EQ(detect_install_method(config(), c.exe), c.method) << c.name;
    }
}

TEST_F(InstallFolder, RecordIsReadStrictly) {
    // A null version reads as absent, and an unknown member is skipped together with all that is
    // nested in it.
    write_record(" {\"version\":null,\"extra\":[1,{\"a\":2}],\"method\":\"script\",\"dir\":\"/opt/t\"}\n");
    const auto record = read_install_record(install_dir());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->method, "script");
    EXPECT_EQ(record->dir, "/opt/t");
    EXPECT_EQ(record->version, std::nullopt);

    // Each text is refused as a whole, with no half-filled record. The array has plausible values
    // in a plausible order, yet only an object counts.
    const std::string_view refused[] = {
        R"({"method":"script","method":"cargo"})",  // a key twice
        R"({"method":"script","dir":5})",           // a wrong type
        R"({"method":null})",
        R"({"dir":"/opt/t"})",  // no method
        R"(["script","/opt/t","0.1.0"])",
        R"({"method":"script"} x)",
        R"({"method":"script")",
        "",
    };
    for (const auto text : refused) {
        write_record(text);
        EXPECT_FALSE(read_install_record(install_dir())) << text;
    }
    // A missing file gives the same empty answer as a malformed one.
    fs::remove(install_dir() / "install.json");
    EXPECT_FALSE(read_install_record(install_dir()));
}

TEST_F(InstallFolder, RewriteKeepsMethodAndDirOnly) {
    // Carries a pre-release and a build part, to show that both reach the rewritten record.
    const auto v020 = SemVer::parse("0.2.0-rc.1+b2");
    ASSERT_TRUE(v020);
    const fs::path file = install_dir() / "install.json";
    // Having no record is a success, not an error.
    ASSERT_TRUE(write_install_record(install_dir(), *v020));
    EXPECT_FALSE(fs::exists(file));  // never created

    // In the first case `extra` is dropped and the quotes inside dir are escaped again on writing.
    // In the second a null dir is left out instead of being written as null, and the final line
    // break goes.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"method":"script","extra":{"x":1},"dir":"/opt/\"t\"","version":"0.1.1"})",
         R"({"method":"script","dir":"/opt/\"t\"","version":"0.2.0-rc.1+b2"})"},
        {"{\"method\":\"cargo\",\"dir\":null}\n", R"({"method":"cargo","version":"0.2.0-rc.1+b2"})"},
    };
    for (const auto& [before, after] : cases) {
        write_record(before);
        // A second name for the old file: a rewrite in place would change what it shows.
        fs::remove(root_ / "old");
        // create_hard_link fails on a name that exists, and the link of the previous case would
        // still show that case's file.
        fs::create_hard_link(file, root_ / "old");
        ASSERT_TRUE(write_install_record(install_dir(), *v020));
        EXPECT_EQ(tessarin::platform::read_file(file).value_or(""), after);
        EXPECT_EQ(tessarin::platform::read_file(root_ / "old").value_or(""), before);
    }
    // The link `old` lies in root_, outside the folder counted here, so the record itself is the
    // single entry.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(install_dir())) ++files;
    EXPECT_EQ(files, 1u);  // no temporary file left beside it
}

TEST_F(InstallFolder, RefusalTextsAndUpgradeCommands) {
    using M = InstallMethod;
    const UpdaterConfig c = config();
    // No text means that the update may go ahead.
    EXPECT_EQ(refusal_text({M::Script{"/x"}}, c), std::nullopt);
    EXPECT_EQ(refusal_text({M::Homebrew{}}, c), "installed with Homebrew: brew upgrade tessarin");
    EXPECT_EQ(refusal_text({M::Scoop{}}, c), "installed with Scoop: scoop update tessarin");
    EXPECT_EQ(refusal_text({M::Cargo{}}, c), "installed with cargo: cargo install --git G --locked --force");
    EXPECT_EQ(refusal_text({M::Unknown{}}, c),
              "not installed by the install script: reinstall with `curl -fsSL S/install.sh | sh` (Windows: `irm "
              "S/install.ps1 | iex`)");
    EXPECT_EQ(c.upgrade_command({M::Script{"/x"}}), "tessarin update");
    // An Unknown installation still gets the program's own update command, although refusal_text
    // turns it down; the two answers are independent.
    EXPECT_EQ(c.upgrade_command({M::Unknown{}}), "tessarin update");
    EXPECT_EQ(c.upgrade_command({M::Homebrew{}}), "brew upgrade tessarin");
    EXPECT_EQ(c.upgrade_command({M::Scoop{}}), "scoop update tessarin");
    EXPECT_EQ(c.upgrade_command({M::Cargo{}}), "cargo install --git G --locked --force");
}

TEST(UpdaterConfigCreate, VersionBaseAndKey) {
    const auto make = [](std::string_view version, std::string_view base, std::optional<std::string> key) {
        return UpdaterConfig::create({}, base, version, "t", std::move(key), "/h/.tessarin", "/s");
    };
    const auto bad = make("0.1", "https://a/cli", std::nullopt);
    ASSERT_FALSE(bad);
    EXPECT_EQ(update_error_text(bad.error()), R"(invalid version "0.1")");

    // A key of white space alone counts as none, and all three trailing slashes of the base are
    // cut.
    const auto made = make("0.1.1", "https://a/cli///", " \t\n");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->release_base_url, "https://a/cli");
    EXPECT_EQ(made->public_key, std::nullopt);
    EXPECT_EQ(made->current_version.to_string(), "0.1.1");
    EXPECT_EQ(made->install_dir, "/h/.tessarin");
    EXPECT_EQ(made->state_dir, "/s");
    // The base `x` is accepted, so create does not check that it is a full address.
    EXPECT_EQ(make("0.1.1", "x", " RWkey \n")->public_key, " RWkey \n");  // kept as given
}

}  // namespace
}  // namespace pavek
