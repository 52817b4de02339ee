// The editor of `config edit`: its words and how it is started.
#include <gtest/gtest.h>

#include "src/commands/config_cmd.hpp"

namespace tessarin::commands::config_cmd {
namespace {

TEST(EditorWords, SplitAtUnicodeWhiteSpaceWithoutQuoting) {
    struct Case {
        const char* text;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"code --wait", {"code", "--wait"}},
        {"  vim\t-u\u00a0NONE  ", {"vim", "-u", "NONE"}},
        {"\"my editor\" x", {"\"my", "editor\"", "x"}},
        {"nano", {"nano"}},
        {"   ", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(editor_words(c.text), c.words) << c.text;
}

TEST(RunEditor, StatusAndStartFailuresInWords) {
    EXPECT_TRUE(run_editor({"true"}, "/nonexistent/config.toml"));
    EXPECT_EQ(run_editor({"false"}, "/x").error(), "exit status: 1");
    EXPECT_EQ(run_editor({"sh", "-c", "kill -9 $$"}, "/x").error(), "signal: 9");
    auto missing = run_editor({"/no/such/editor here"}, "/x");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "/no/such/editor here: No such file or directory");

    const auto error = edit_error("/c/config.toml", "exit status: 1");
    EXPECT_EQ(error.message(), "cannot open /c/config.toml in an editor: exit status: 1");
    EXPECT_EQ(error.exit_code, 1);
    EXPECT_TRUE(error.hint().has_value());
}

}  // namespace
}  // namespace tessarin::commands::config_cmd
