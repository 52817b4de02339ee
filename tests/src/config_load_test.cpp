// Loading config.toml: warnings in order, values kept, bad files as one warning;
// the locked editing and the commented file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include "platform/env.hpp"
#include "src/config/commented.hpp"
#include "src/config/dirs.hpp"
#include "src/config/edit.hpp"
#include "src/config/load.hpp"
#include "l10n/render.hpp"

namespace tessarin::config {
namespace {

namespace fs = std::filesystem;

platform::TomlDocument parse(std::string_view text) {
    auto doc = platform::TomlDocument::parse(text);
    EXPECT_TRUE(doc.has_value());
    return std::move(*doc);
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tessarin-load-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        env.set("TESSARIN_CONFIG_DIR", dir.string());
        scoped.emplace(env);
    }
    void TearDown() override {
        scoped.reset();
        fs::remove_all(dir);
    }
    void write(std::string_view text) { std::ofstream(dir / "config.toml", std::ios::binary) << text; }
    fs::path dir;
    platform::FakeEnvironment env;
    std::optional<platform::ScopedEnvironment> scoped;
};

TEST(ConfigCheck, WarningsFollowKeyOrderThenDocumentOrder) {
    const auto doc = parse(
        "max_credits = 5\n"
        "improve = \"yes\"\n"
        "output = \"JSON\"\n"
        "ui = 5\n"
        "[display]\nx = 1\n"
        "[colors.dark.extra]\na = 1\n");
    const auto loaded = check_document(doc, "/c/config.toml");
    ASSERT_EQ(loaded.warnings.size(), 6u);
    // Value pass: output (row 2) before improve (row 6).
    EXPECT_NE(loaded.warnings[0].find("`JSON` for output"), std::string::npos) << loaded.warnings[0];
    EXPECT_NE(loaded.warnings[1].find("`yes` for improve"), std::string::npos) << loaded.warnings[1];
    EXPECT_NE(loaded.warnings[2].find("`max_credits` is gone"), std::string::npos);
    EXPECT_NE(loaded.warnings[3].find("unknown key `ui`"), std::string::npos);
    EXPECT_NE(loaded.warnings[4].find("unknown key `display`"), std::string::npos);
    EXPECT_NE(loaded.warnings[5].find("unknown key `colors.dark.extra`"), std::string::npos);
    EXPECT_FALSE(loaded.values.output);
    EXPECT_FALSE(loaded.values.improve);
}

TEST(ConfigCheck, ScalarsBecomeTextsAndAreStored) {
    const auto doc = parse(
        "improve = true\ntimeout = 30\neffort = \"deep\"\napi_url = \"not a url\"\n"
        "[ui]\nwidth = 120\ntheme = \"dark\"\n[update]\nmode = \"off\"\n");
    const auto loaded = check_document(doc, "f");
    EXPECT_TRUE(loaded.warnings.empty()) << loaded.warnings.front();
    EXPECT_EQ(loaded.values.improve, true);
    EXPECT_EQ(loaded.values.timeout, 30u);
    ASSERT_TRUE(loaded.values.effort);
    EXPECT_EQ(protocol::EffortChoice::fmt(*loaded.values.effort), "deep");
    EXPECT_EQ(loaded.values.api_url, "not a url");
    EXPECT_EQ(loaded.values.update_mode, "off");
    EXPECT_EQ(loaded.values.others.at("ui.width"), "120");
    EXPECT_EQ(loaded.values.others.at("ui.theme"), "dark");
}

TEST(ConfigCheck, NonScalarsAndTablesWhereValuesBelong) {
    struct Case {
        const char* text;
        const char* warning;
    };
    const Case cases[] = {
        {"[ui]\nwidth = 120.0\n", "f: `ui.width` must be a string or a number (ignored)"},
        {"[ui.theme]\nx = 1\n", "f: `ui.theme` must be a string or a number (ignored)"},
        {"[ui]\ncolour = \"x\"\n", "f: unknown key `ui.colour`"},
    };
    for (const auto& c : cases) {
        const auto loaded = check_document(parse(c.text), "f");
        ASSERT_GE(loaded.warnings.size(), 1u) << c.text;
        EXPECT_EQ(loaded.warnings.size(), 1u) << c.text << loaded.warnings.back();
        EXPECT_TRUE(loaded.warnings[0].starts_with(c.warning)) << loaded.warnings[0];
    }
}

TEST(ConfigCheck, InlineTablesAreOpenedLikeTables) {
    const auto loaded = check_document(parse("colors = { dark = { accent = \"#fff\", bogus = \"1\" } }\n"), "f");
    ASSERT_EQ(loaded.warnings.size(), 1u);
    EXPECT_NE(loaded.warnings[0].find("`colors.dark.bogus`"), std::string::npos);
    EXPECT_EQ(loaded.values.others.at("colors.dark.accent"), "#fff");
}

TEST_F(TempDir, MissingFileGivesNothingAndBrokenFileOneWarning) {
    auto loaded = load_config(env);
    EXPECT_TRUE(loaded.warnings.empty());
    EXPECT_FALSE(loaded.load_error);

    write("output = \"text\"\n[ui\n");
    loaded = load_config(env);
    ASSERT_EQ(loaded.warnings.size(), 1u);
    EXPECT_NE(loaded.warnings[0].find("is not valid TOML"), std::string::npos) << loaded.warnings[0];
    EXPECT_NE(loaded.warnings[0].find("(line 2, column"), std::string::npos) << loaded.warnings[0];
    ASSERT_TRUE(loaded.load_error);
    EXPECT_EQ(render_text_to_string(*loaded.load_error), loaded.warnings[0]);
    EXPECT_FALSE(loaded.values.output);
}

TEST(ConfigEdit, SetKeyKeepsLayoutAndTypesNumbers) {
    auto doc = parse("# mine\n[ui]\ntheme = \"dark\"   # keep me\n");
    ASSERT_TRUE(set_key(doc, "ui.theme", "light"));
    ASSERT_TRUE(set_key(doc, "ui.width", "+120"));
    ASSERT_TRUE(set_key(doc, "colors.dark.accent", "208"));
    ASSERT_TRUE(set_key(doc, "timeout", "18446744073709551615"));
    EXPECT_EQ(doc.to_string(),
              "timeout = \"18446744073709551615\"\n# mine\n[ui]\ntheme = \"light\"   # keep me\nwidth = 120\n\n"
              "[colors.dark]\naccent = \"208\"\n");
}

TEST(ConfigEdit, ValueWhereTableBelongsFails) {
    for (const char* text : {"ui = \"x\"\n", "ui = { width = 1 }\n", "[[ui]]\nx = 1\n"}) {
        auto doc = parse(text);
        auto result = set_key(doc, "ui.width", "100");
        ASSERT_FALSE(result) << text;
        EXPECT_EQ(result.error().message(), "`ui` in config.toml is not a table");
        EXPECT_EQ(result.error().exit_code, 1);
        EXPECT_EQ(doc.to_string(), text);
    }
}

TEST(ConfigEdit, RemoveKeepsTablesAndDottedKeysStayDotted) {
    auto doc = parse("ui.width = 100\n# about update\n[update]\n# c\nmode = \"auto\"\n");
    ASSERT_TRUE(set_key(doc, "ui.width", "120"));
    ASSERT_TRUE(remove_key(doc, "update.mode"));
    ASSERT_TRUE(remove_key(doc, "colors.dark.accent"));
    EXPECT_EQ(doc.to_string(), "ui.width = 120\n# about update\n[update]\n");
}

TEST(Commented, NewFileHasHeaderAnd39SettingsInLayout) {
    platform::TomlDocument doc;
    auto added = write_commented(doc);
    ASSERT_TRUE(added);
    EXPECT_EQ(*added, 39u);
    const std::string text = doc.to_string();
    EXPECT_TRUE(text.starts_with(commented_header()));
    const std::string after_header =
        "# how answers are printed: auto is compact text for answers (and rich pages for a person at a terminal); "
        "rich draws answers as cards\n"
        "# one of: auto | text | rich | markdown | json\n"
        "output = \"auto\"\n\n"
        "# off keeps every query out of the samples used to improve the engine\n"
        "# one of: on | off\n"
        "improve = \"on\"\n\n"
        "# New versions of tessarin.\n"
        "[update]\n"
        "# new versions: notify tells you, auto installs them, off never looks\n"
        "# one of: notify | auto | off\n"
        "mode = \"notify\"\n";
    EXPECT_EQ(text.substr(commented_header().size(), after_header.size()), after_header);
    EXPECT_NE(text.find("# the widest an answer is drawn, in columns (40 to 240)\nwidth = 100\n"), std::string::npos);
    EXPECT_NE(text.find("\n# Colors on a dark background. Each is #rrggbb, #rgb, a name (yellow, light-blue) or a "
                        "number from 0 to 255.\n[colors.dark]\naccent   = \"#FFB366\"  # the prompt, the selection, "
                        "titles\nmuted    = \"#8B8F98\""),
              std::string::npos);
    EXPECT_NE(text.find("\nparameter= \"#E5C07B\"  # named arguments"), std::string::npos);
    EXPECT_NE(text.find("\n# The same colors, for a light background.\n[colors.light]\naccent   = \"#B35900\""),
              std::string::npos);
    // The file reads back clean and lists every written setting.
    auto reread = parse(text);
    EXPECT_TRUE(check_document(reread, "f").warnings.empty());
    EXPECT_EQ(*write_commented(reread), 0u);
}

TEST(Commented, PartialFilesAreCompletedWithoutHeader) {
    auto doc = parse("output = \"text\"\napi_url = \"http://x\"\n");
    EXPECT_EQ(*write_commented(doc), 38u);
    const auto text = doc.to_string();
    EXPECT_TRUE(text.starts_with("output = \"text\"\napi_url = \"http://x\"\n\n# off keeps")) << text.substr(0, 200);
    EXPECT_EQ(text.find("timeout"), std::string::npos);

    auto broken = parse("ui = \"x\"\n");
    auto result = write_commented(broken);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "`ui` in config.toml is not a table");
}

TEST_F(TempDir, EditLockedWritesOnceAndLeavesCompleteFileUntouched) {
    const auto path = dir / "config.toml";
    auto added = edit_locked(path);
    ASSERT_TRUE(added) << added.error().message();
    EXPECT_EQ(*added, 39u);
    const auto first = read_file(path);
    EXPECT_TRUE(first.starts_with("# Tessarin settings.\n"));
    const auto stamp = fs::last_write_time(path);
    const auto inode_before = fs::status(path).permissions();
    added = edit_locked(path);
    ASSERT_TRUE(added);
    EXPECT_EQ(*added, 0u);
    EXPECT_EQ(read_file(path), first);
    EXPECT_EQ(fs::last_write_time(path), stamp);
    EXPECT_EQ(fs::status(path).permissions(), inode_before);

    write("[ui\n");
    auto broken = edit_locked(path);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().hint(), "fix the file, or delete it");
    EXPECT_EQ(read_file(path), "[ui\n");
}

TEST_F(TempDir, ConfigFileIsNeverWritableByOthersWhateverTheUmask) {
    const auto path = dir / "config.toml";
    const auto set_width = [&](platform::TomlDocument& doc) -> std::expected<bool, CliError> {
        if (auto set = set_key(doc, "ui.width", "100"); !set) return std::unexpected(std::move(set.error()));
        return true;
    };
    const auto mode_of = [&] { return static_cast<unsigned>(fs::status(path).permissions()); };
    const mode_t old_umask = ::umask(0);
    struct Case {
        std::string_view name;
        std::optional<unsigned> before;  // none: no file yet
        unsigned after;
    };
    for (const Case& c : std::vector<Case>{{"new file", std::nullopt, 0644},
                                           {"open to everyone", 0666, 0644},
                                           {"group-writable", 0660, 0640},
                                           {"private", 0600, 0600}}) {
        fs::remove(path);
        if (c.before) {
            write("");
            fs::permissions(path, fs::perms(*c.before));
        }
        ASSERT_TRUE(edit_file_locked(path, set_width, {}, env)) << c.name;
        EXPECT_EQ(mode_of(), c.after) << c.name;
    }
    ::umask(old_umask);
}

TEST_F(TempDir, OnlyTheProgramsOwnFoldersAreMadeUnderABaseThatExists) {
    const auto set_width = [](platform::TomlDocument& doc) -> std::expected<bool, CliError> {
        if (auto set = set_key(doc, "ui.width", "100"); !set) return std::unexpected(std::move(set.error()));
        return true;
    };
    struct Case {
        std::string_view name;
        std::vector<std::pair<std::string, fs::path>> vars;
        fs::path config;  // empty: nothing may be made
    };
    fs::create_directories(dir / "home");
    const std::vector<Case> cases = {
        {"home that does not exist", {{"HOME", dir / "nonexistent"}}, {}},
        {"configuration folder under a missing folder", {{"TESSARIN_CONFIG_DIR", dir / "missing" / "cfg"}}, {}},
        {"XDG folder under a missing folder", {{"HOME", dir / "home"}, {"XDG_CONFIG_HOME", dir / "gone" / "x"}}, {}},
        {"XDG folders of a home that exists", {{"HOME", dir / "home"}}, dir / "home" / ".config" / "tessarin"},
        {"configuration folder under one that exists", {{"TESSARIN_CONFIG_DIR", dir / "cfg"}}, dir / "cfg"},
    };
    const mode_t old_umask = ::umask(0);
    for (const Case& c : cases) {
        platform::FakeEnvironment env_of_case;
        for (const auto& [name, value] : c.vars) env_of_case.set(name, value.string());
        const auto config = config_dir(env_of_case);
        ASSERT_TRUE(config) << c.name;
        const auto edited = edit_file_locked(*config / "config.toml", set_width, {}, env_of_case);
        if (c.config.empty()) {
            ASSERT_FALSE(edited) << c.name;
            EXPECT_EQ(edited.error().message(),
                      "cannot write " + config->string() + ": " +
                          std::make_error_code(std::errc::no_such_file_or_directory).message())
                << c.name;
            for (const char* top : {"nonexistent", "missing", "gone"}) EXPECT_FALSE(fs::exists(dir / top)) << c.name;
        } else {
            ASSERT_TRUE(edited) << c.name << ": " << edited.error().message();
            EXPECT_EQ(*config, c.config);
            EXPECT_TRUE(fs::exists(c.config / "config.toml")) << c.name;
            EXPECT_EQ(static_cast<unsigned>(fs::status(c.config).permissions()), 0700u) << c.name;
        }
    }
    ::umask(old_umask);
}

TEST(ConfigLoad, ARelativeFolderVariableIsIgnoredWithAWarning) {
    platform::FakeEnvironment env;
    env.home = (fs::temp_directory_path() / "tessarin-no-such-home").string();
    env.set("TESSARIN_CONFIG_DIR", "cfg").set("HOME", "./home").set("XDG_CONFIG_HOME", "").set("XDG_DATA_HOME", "d");
    const auto loaded = load_config(env);
    EXPECT_EQ(loaded.warnings, (std::vector<std::string>{
                                   "TESSARIN_CONFIG_DIR is ignored, for it is not an absolute path: cfg",
                                   "HOME is ignored, for it is not an absolute path: ./home",
                                   "XDG_DATA_HOME is ignored, for it is not an absolute path: d",
                               }));
    EXPECT_EQ(config_dir(env), fs::path(*env.home) / ".config" / "tessarin");
}

}  // namespace
}  // namespace tessarin::config
