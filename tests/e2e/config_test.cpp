// The config command end to end, in a temporary configuration folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "tests/e2e/e2e_util.hpp"

using tessarin_e2e::Sandbox;
using tessarin_e2e::slurp;

TEST(ConfigCommand, SetGetUnsetKeepCommentsAndOrigins) {
    Sandbox box;
    std::filesystem::create_directories(box.config);
    const auto file = box.config / "config.toml";
    // The temporary stream is closed at the end of this statement, so the whole file is on disk
    // before the program reads it. The unknown key and both comments are there to see whether an
    // edit keeps them.
    std::ofstream(file) << "# mine\nzzz = 1  # unknown, kept\n[ui]\ntheme = \"dark\"   # trailing\n";
    auto r = box.run("config set ui.theme light");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("ui.theme = light"), std::string::npos) << r.err;
    r = box.run("config set ui.width 120");
    ASSERT_EQ(r.code, 0) << r.err;
    // The whole file is compared: the new theme takes the old one's place with the spacing and
    // comment after it untouched, and the new key lands at the end of its table.
    EXPECT_EQ(slurp(file), "# mine\nzzz = 1  # unknown, kept\n[ui]\ntheme = \"light\"   # trailing\nwidth = 120\n");

    r = box.run("config get ui.width");
    EXPECT_EQ(r.out, "120\n");
    // The environment wins over the file, which says `light` at this point. The value alone goes
    // to stdout and its origin to stderr, so a script can capture the value.
    r = box.run("config get ui.theme", "TESSARIN_THEME=mono");
    EXPECT_EQ(r.out, "mono\n");
    EXPECT_NE(r.err.find("(from TESSARIN_THEME)"), std::string::npos) << r.err;
    r = box.run("--json config get ui.theme", "TESSARIN_THEME=mono");
    EXPECT_EQ(r.out, "{\"value\":\"mono\",\"source\":\"env\"}\n");
    // The user and password in the address are masked when it is printed.
    r = box.run("config get api_url", "TESSARIN_API_URL=https://u:p@example.com");
    EXPECT_EQ(r.out, "https://***@example.com/\n");

    // The JSON answer gives the value as a string, though the file holds the number 130. It also
    // replaces the confirmation on stderr.
    r = box.run("--json config set ui.width 130");
    EXPECT_EQ(r.out, "{\"key\":\"ui.width\",\"value\":\"130\"}\n");
    EXPECT_EQ(r.err.find("ui.width = 130"), std::string::npos) << r.err;
    r = box.run("config set ui.width 500");
    EXPECT_EQ(r.code, 2);
    // The refused 500 must leave the earlier value in the file.
    EXPECT_NE(slurp(file).find("width = 130"), std::string::npos);

    r = box.run("config unset ui.width");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(slurp(file), "# mine\nzzz = 1  # unknown, kept\n[ui]\ntheme = \"light\"   # trailing\n");
}

TEST(ConfigCommand, ListPathAndInit) {
    Sandbox box;
    auto r = box.run("config list");
    ASSERT_EQ(r.code, 0);
    // The number of lines is fixed here, so a setting added to the listing has to raise it.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 42);
    EXPECT_TRUE(r.out.starts_with("api_url = ")) << r.out;
    EXPECT_NE(r.out.rfind("\nupdate.mode = notify"), std::string::npos);
    r = box.run("config path");
    EXPECT_EQ(r.out, (box.config / "config.toml").string() + "\n");

    r = box.run("config init");
    ASSERT_EQ(r.code, 0) << r.err;
    const auto file = box.config / "config.toml";
    const auto first = slurp(file);
    EXPECT_TRUE(first.starts_with("# Tessarin settings.\n"));
    struct stat before {};
    ::stat(file.c_str(), &before);
    // A second `init` finds nothing to add and must not write at all. Equal text would not prove
    // that, so the modification time and the inode are compared too: a new file renamed over the
    // old one would have another inode.
    r = box.run("--json --quiet config init");
    EXPECT_EQ(r.out, "{\"path\":\"" + file.string() + "\",\"added\":0}\n");
    EXPECT_EQ(r.err, "");
    struct stat after {};
    ::stat(file.c_str(), &after);
    EXPECT_EQ(slurp(file), first);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST(ConfigCommand, EditRunsTheEditorWithoutAShell) {
    Sandbox box;
    const auto script = box.root / "ed.sh";
    const auto log = box.root / "args";
    // The script logs its arguments one to a line and exits with `EXIT`, or 0 without it. The
    // stream must be closed before the script runs, since Linux refuses to execute a file that is
    // open for writing.
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" << log.string()
                          << "'\nexit ${EXIT:-0}\n";
    ::chmod(script.c_str(), 0755);
    // A `VISUAL` of blanks counts as unset, so `EDITOR` is used. It is split into words, and the
    // file's path is added as the last argument.
    auto r = box.run("config edit", "VISUAL='  ' EDITOR='" + script.string() + " --wait'");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(slurp(log), "--wait\n" + (box.config / "config.toml").string() + "\n");
    // There was no config file before this run; `config edit` wrote the commented one first.
    EXPECT_TRUE(slurp(box.config / "config.toml").starts_with("# Tessarin settings."));

    // `EXIT=3` reaches the script through the environment. The program reports that status in its
    // message but itself exits with 1.
    r = box.run("config edit", "EXIT=3 EDITOR='" + script.string() + "'");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("in an editor: exit status: 3"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("hint: set EDITOR"), std::string::npos) << r.err;

    // Without an editor the opener is tried; when it cannot start, it is the one named.
    r = box.run("config edit", "VISUAL= EDITOR= PATH=" + box.root.string());
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("config.toml in an editor: xdg-open: No such file or directory"), std::string::npos) << r.err;

    // A word with a shell metacharacter is a program name, never a command line.
    r = box.run("config edit", "EDITOR='true;touch " + (box.root / "pwned").string() + "'");
    EXPECT_EQ(r.code, 1);
    // A shell would have run `true` and then `touch`, and the file would exist. Split into words
    // only, the program to start is `true;touch`, which is not found.
    EXPECT_FALSE(std::filesystem::exists(box.root / "pwned"));
}

TEST(ConfigCommand, InitWritesTheGoldenFile) {
    Sandbox box;
    auto r = box.run("config init");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(r.err.ends_with(" 39 settings to " + (box.config / "config.toml").string() + "\n")) << r.err;
    // The fixture has to be updated whenever the settings written by `init`, or their comments,
    // change.
    EXPECT_EQ(slurp(box.config / "config.toml"),
              slurp(std::filesystem::path(TESSARIN_SOURCE_DIR) / "tests/e2e/fixtures/commented_config.toml"));
}

TEST(ConfigCommand, ConcurrentSetsLoseNoChange) {
    Sandbox box;
    const std::string roles[] = {"accent", "muted", "border", "number", "string", "function"};
    std::string script;
    for (const auto& role : roles) {
        // Each command ends in `&`, so all of them run at the same time on one file. If two read
        // it before either wrote, the later write would drop the other's colour.
        script += "env TESSARIN_CONFIG_DIR='" + box.config.string() + "' '" + TESSARIN_BIN +
                  "' config set colors.dark." + role + " red >/dev/null 2>&1 & ";
    }
    script += "wait";
    // `wait` without operands returns 0 even when a command failed, so this shows only that the
    // shell ran. The loop below finds a missing change.
    ASSERT_EQ(std::system(script.c_str()), 0);
    const auto text = slurp(box.config / "config.toml");
    for (const auto& role : roles) EXPECT_NE(text.find(role + " = \"red\""), std::string::npos) << role << "\n" << text;
}

TEST(ConfigCommand, AWriteRemovesTheTemporariesOfWritesKilledAMinuteAgo) {
    Sandbox box;
    std::filesystem::create_directories(box.config);
    const auto now = std::filesystem::file_time_type::clock::now();
    const auto stale = box.config / ".config.toml.Kill3d.tmp";
    const auto recent = box.config / ".config.toml.Recent.tmp";
    std::ofstream(stale) << "[ui]\nthe";
    std::ofstream(recent) << "[ui]\nthe";
    // The times are set after the contents, because writing would set them to now again. Two
    // minutes is past the limit of one minute; 20 seconds is not.
    std::filesystem::last_write_time(stale, now - std::chrono::minutes(2));
    std::filesystem::last_write_time(recent, now - std::chrono::seconds(20));
    auto r = box.run("config set ui.width 120");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(stale));
    // A recent temporary may belong to a write still going on, so it has to stay.
    EXPECT_TRUE(std::filesystem::exists(recent));
    EXPECT_EQ(slurp(box.config / "config.toml"), "[ui]\nwidth = 120\n");
}

// A config.toml that cannot be used is told once: the start's warning says
// what is wrong, the error what it stops; a program reading the JSON document
// gets the fault itself, which it never sees as a warning.
TEST(ConfigCommand, AFileThatCannotBeUsedIsToldOnce) {
    struct Case {
        const char* name;
        bool folder;
    };
    for (const Case& c : {Case{"not TOML", false}, Case{"a folder", true}}) {
        SCOPED_TRACE(c.name);
        // Each kind of broken file gets its own sandbox, while the commands below share it: none
        // of them may repair or replace the file.
        Sandbox box;
        std::filesystem::create_directories(box.config);
        const auto file = box.config / "config.toml";
        if (c.folder)
            std::filesystem::create_directory(file);
        else
            std::ofstream(file) << "output = [\n";
        // Counts how often `part` occurs. The search goes on one character after each hit, so
        // overlapping hits count too.
        const auto count = [](const std::string& text, const std::string& part) {
            std::size_t n = 0;
            for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
            return n;
        };
        const std::string to_change =
            "error: the settings in " + file.string() + " cannot be changed (see the warning above)\n";
        const std::string to_use =
            "error: the settings in " + file.string() + " cannot be used (see the warning above)\n";
        for (const char* args :
             {"config set output json", "config unset output", "config init", "--api-url http://127.0.0.1:9 whoami"}) {
            SCOPED_TRACE(args);
            const auto r = box.run(args);
            EXPECT_NE(r.code, 0);
            ASSERT_TRUE(r.err.starts_with("warning: ")) << r.err;
            // `warning: ` is 9 characters long, so this takes the rest of the first line without
            // its line break. With the break at position 50, that is 41 characters from position
            // 9.
            const std::string fault = r.err.substr(9, r.err.find('\n') - 9);
            EXPECT_NE(fault.find(file.string()), std::string::npos) << fault;
            EXPECT_EQ(count(r.err, fault), 1u) << r.err;
            // The commands that start with `config` try to change the settings; `whoami` only
            // needs to read them, so its error is worded differently.
            const std::string& error = std::string(args).starts_with("config") ? to_change : to_use;
            EXPECT_NE(r.err.find(error), std::string::npos) << r.err;

            const auto json = box.run(std::string("--json ") + args);
            // With `false` as the last argument, bad JSON gives a discarded value instead of an
            // exception, and the check below then fails and prints the output.
            const auto document = nlohmann::json::parse(json.out, nullptr, false);
            ASSERT_TRUE(document.is_object()) << json.out;
            // A reader of the JSON document cannot look at "the warning above", so the message has
            // to be the fault itself.
            EXPECT_EQ(document["error"]["message"], fault) << json.out;
        }
    }
}
