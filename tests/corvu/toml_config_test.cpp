/*
 * Checks the edits that add, update and remove one server's table in a TOML config file while
 * keeping the user's other text. TomlFiles gives each row its own scratch folder, config path and
 * write context, and its install and uninstall call the code under test. A result is judged in
 * several ways: the returned status, the exact bytes, the values toml++ reads from them and, where
 * Python has tomllib, a second reading by a script. The further tests cover refusals, the round
 * trip back to the original bytes, and reading one string key.
 */
#include "corvu/toml_config.hpp"

#include <gtest/gtest.h>
#include <toml++/toml.h>

#include <optional>
#include <string>
#include <vector>

#include "corvu/backup.hpp"
#include "tests/corvu/edit_files.hpp"
#include "tests/corvu/scratch_folder.hpp"
#include "tests/support/needs.hpp"

namespace corvu {
namespace {

namespace fs = std::filesystem;
using testing::edit_read;
using testing::edit_write;
using UnorderedJson = nlohmann::json;

const McpServer kTomlRemote{McpServer::Remote{"https://api.example/mcp"}};
const McpServer kTomlLocal{McpServer::Local{"tsr", {"mcp"}, "/opt/tsr"}};

/// What toml++ reads, as JSON (date-times as their text).
UnorderedJson tomlpp_json(const toml::node& node) {
    // Tables and arrays are walked recursively. The JSON objects built here ignore key order, so a
    // comparison is about values and not about where a key stands in the file; the byte comparison
    // in the rows covers that.
    if (const auto* table = node.as_table()) {
        UnorderedJson out = UnorderedJson::object();
        for (const auto& [key, value] : *table) out[std::string(key.str())] = tomlpp_json(value);
        return out;
    }
    if (const auto* array = node.as_array()) {
        UnorderedJson out = UnorderedJson::array();
        for (const auto& item : *array) out.push_back(tomlpp_json(item));
        return out;
    }
    if (const auto* text = node.as_string()) return text->get();
    if (const auto* number = node.as_integer()) return number->get();
    if (const auto* number = node.as_floating_point()) return number->get();
    if (const auto* flag = node.as_boolean()) return flag->get();
    // Only the date and time kinds are left at this point, and they all become the same word. No
    // row in these tests holds one.
    return "date-time";
}

/// Checks with toml++ that `edited` holds `original`'s values with the
/// server's table set to `table` (or, for null, removed).
::testing::AssertionResult tomlpp_agrees(const std::optional<std::string>& original, const std::string& edited,
                                         const UnorderedJson& table) {
    try {
        UnorderedJson want = original ? tomlpp_json(toml::parse(*original)) : UnorderedJson::object();
        // Works out the expected values of a removal: the server goes, and mcp_servers goes with
        // it once empty. When mcp_servers is missing or not a table, as in mcp_servers = "none",
        // the original values are expected unchanged.
        if (table.is_null()) {
            if (want.contains("mcp_servers") && want["mcp_servers"].is_object()) {
                want["mcp_servers"].erase("tessarin");
                if (want["mcp_servers"].empty()) want.erase("mcp_servers");
            }
        } else {
            // This replaces the whole table, so the caller must also list the user's keys that
            // survive, such as timeout = 5. A missing mcp_servers is created by the indexing.
            want["mcp_servers"]["tessarin"] = table;
        }
        const UnorderedJson got = tomlpp_json(toml::parse(edited));
        if (got == want) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "toml++ reads " << got.dump() << "\nwanted " << want.dump();
    } catch (const toml::parse_error& e) {
        // Output that is not valid TOML fails the check with the parser's message instead of
        // ending the test with an exception.
        return ::testing::AssertionFailure() << "toml++ refuses: " << e.description();
    }
}

struct TomlFiles {
    testing::ScratchFolder scratch;
    WriteContext context;
    // The "codex" folder is only named here, not made, so installing into a missing file has to
    // create the folder as well. The path is built from scratch, which must therefore be declared
    // first.
    fs::path file = scratch.path() / "codex" / "config.toml";

    TomlFiles() { context.lock_dir = scratch.path() / "locks"; }

    StepResult install(const McpServer& server = kTomlRemote) {
        return install_server_table_toml(context, file, "tessarin", codex_server_table(server));
    }
    StepResult uninstall() { return remove_server_table_toml(context, file, "tessarin"); }

    ::testing::AssertionResult tomllib_agrees(const std::optional<std::string>& original,
                                              const UnorderedJson& table) const {
        const fs::path before = scratch.path() / "original.toml";
        // The script gets its expectations as a JSON file: the server's name and the wanted table,
        // null meaning removed. "-" in place of the first path says that there was no original
        // file.
        const fs::path spec = scratch.path() / "spec.json";
        if (original) edit_write(before, *original);
        edit_write(spec, UnorderedJson{{"server", "tessarin"}, {"table", table}}.dump());
        return testing::run_oracle("toml_check.py", {original ? before : fs::path("-"), file, spec});
    }
};

// Stands for a file that must not exist afterwards, whether it was deleted or was never there.
const std::string kTomlDeleted = "(deleted)";

struct TomlRow {
    const char* what;
    std::optional<std::string> before;  // none: no file
    bool install;
    const McpServer* server;
    InstallStatus status;
    // An empty text means that the bytes are not compared and only the values count, as for the
    // inline table, whose new layout is left open.
    std::string after;  // the whole text, or kTomlDeleted
    // The server's whole table after the edit, with the user's own keys in it; null when the
    // server must be gone.
    UnorderedJson table;
};

TEST(TomlConfig, EditsOfTheServerTable) {
    using S = InstallStatus;
    // Holds what a rewrite from parsed values would lose: a comment line, comments after values,
    // and an array over several lines with a trailing comma.
    const std::string with_others =
        "# codex settings\nmodel = \"o3\" # mine\n\n[mcp_servers.docs]\ncommand = \"docs-mcp\"\nargs = [\n  "
        "\"--x\", # first\n]\n";
    const std::string remote_table = "[mcp_servers.tessarin]\nurl = \"https://api.example/mcp\"\n";
    const UnorderedJson url = {{"url", "https://api.example/mcp"}};
    // Installs compare values, not spelling: 'mcp' on its own line equals "mcp", so such a file
    // stays Unchanged. In "the other form's keys go", command, args and the env subtable are
    // cleared, timeout = 5 stays, and url is added after it. A key that is already there is
    // changed in place and keeps its comment. Uninstalls also tidy the gap: with one blank line
    // above the table and two below, one remains. A comment beside other content is kept, but a
    // comment alone does not keep the file.
    const std::vector<TomlRow> rows = {
        {"other servers and comments kept", with_others, true, &kTomlRemote, S::Created,
         with_others + "\n" + remote_table, url},
        {"a second install is unchanged", with_others + "\n" + remote_table, true, &kTomlRemote, S::Unchanged,
         with_others + "\n" + remote_table, url},
        {"no mcp_servers: only the server's header", "model = \"o3\"\n", true, &kTomlRemote, S::Created,
         "model = \"o3\"\n\n" + remote_table, url},
        {"a missing file", std::nullopt, true, &kTomlRemote, S::Created, remote_table, url},
        {"the other form's keys go, url is set",
         "[mcp_servers.tessarin]\ncommand = \"tsr\" # old\nargs = [\"mcp\"]\ntimeout = "
         "5\n\n[mcp_servers.tessarin.env]\n"
         "KEY = \"v\"\n",
         true,
         &kTomlRemote,
         S::Updated,
         "[mcp_servers.tessarin]\ntimeout = 5\nurl = \"https://api.example/mcp\"\n",
         {{"url", "https://api.example/mcp"}, {"timeout", 5}}},
        {"a literal string and a user's key: unchanged",
         "[mcp_servers.tessarin]\nurl = 'https://api.example/mcp'\nstartup_timeout_sec = 20\n",
         true,
         &kTomlRemote,
         S::Unchanged,
         "[mcp_servers.tessarin]\nurl = 'https://api.example/mcp'\nstartup_timeout_sec = 20\n",
         {{"url", "https://api.example/mcp"}, {"startup_timeout_sec", 20}}},
        {"a present key keeps its place",
         "[mcp_servers]\n[mcp_servers.tessarin]\nurl = \"old\" # here\nz = 1\n",
         true,
         &kTomlRemote,
         S::Updated,
         "[mcp_servers]\n[mcp_servers.tessarin]\nurl = \"https://api.example/mcp\" # here\nz = 1\n",
         {{"url", "https://api.example/mcp"}, {"z", 1}}},
        {"a local server's command and args",
         "[mcp_servers.tessarin]\nurl = \"old\"\n",
         true,
         &kTomlLocal,
         S::Updated,
         "[mcp_servers.tessarin]\ncommand = \"tsr\"\nargs = [\"mcp\"]\n",
         {{"command", "tsr"}, {"args", {"mcp"}}}},
        {"arrays compare element by element",
         "[mcp_servers.tessarin]\ncommand = \"tsr\"\nargs = [\n  'mcp',\n]\n",
         true,
         &kTomlLocal,
         S::Unchanged,
         "[mcp_servers.tessarin]\ncommand = \"tsr\"\nargs = [\n  'mcp',\n]\n",
         {{"command", "tsr"}, {"args", {"mcp"}}}},
        {"dotted keys at the root", "mcp_servers.tessarin.url = \"old\"\nmcp_servers.docs.command = \"d\"\n", true,
         &kTomlRemote, S::Updated,
         "mcp_servers.tessarin.url = \"https://api.example/mcp\"\nmcp_servers.docs.command = \"d\"\n", url},
        {"an inline table", "mcp_servers = { docs = { command = \"d\" }, tessarin = { command = \"x\" } }\n", true,
         &kTomlRemote, S::Updated, "", url},
        {"CRLF and a multi-line string", "title = \"\"\"\r\nline\r\n\"\"\"\r\n[mcp_servers.docs]\r\nurl = \"d\"\r\n",
         true, &kTomlRemote, S::Created,
         "title = \"\"\"\r\nline\r\n\"\"\"\r\n[mcp_servers.docs]\r\nurl = \"d\"\r\n\r\n[mcp_servers.tessarin]\r\nurl = "
         "\"https://api.example/mcp\"\r\n",
         url},
        {"uninstall keeps the other servers", with_others + "\n" + remote_table, false, &kTomlRemote, S::Removed,
         with_others, nullptr},
        {"uninstall of the last server takes mcp_servers", "model = 1\n\n[mcp_servers]\n\n" + remote_table, false,
         &kTomlRemote, S::Removed, "model = 1\n", nullptr},
        {"uninstall keeps the user's comment above the table", "a = 1\n# my own server\n" + remote_table, false,
         &kTomlRemote, S::Removed, "a = 1\n# my own server\n", nullptr},
        {"uninstall of a first table leaves no blank line at the start", remote_table + "\n[other]\nx = 1\n", false,
         &kTomlRemote, S::Removed, "[other]\nx = 1\n", nullptr},
        {"uninstall between blank lines leaves one", "# top\n\n" + remote_table + "\n\n[other]\nx = 1\n", false,
         &kTomlRemote, S::Removed, "# top\n\n[other]\nx = 1\n", nullptr},
        {"uninstall in a CR LF file takes its lines whole",
         "a = 1\r\n\r\n# mine\r\n[mcp_servers.tessarin]\r\nurl = \"u\"\r\n", false, &kTomlRemote, S::Removed,
         "a = 1\r\n\r\n# mine\r\n", nullptr},
        {"uninstall leaving nothing deletes the file", "# only ours\n" + remote_table, false, &kTomlRemote, S::Removed,
         kTomlDeleted, nullptr},
        {"uninstall from an inline table", "mcp_servers = { tessarin = { url = \"u\" } }\nx = 1\n", false, &kTomlRemote,
         S::Removed, "x = 1\n", nullptr},
        {"uninstall from dotted keys", "a = 1\nmcp_servers.tessarin.url = \"u\"\n", false, &kTomlRemote, S::Removed,
         "a = 1\n", nullptr},
        {"uninstall removes a member that is not a table", "a = 1\n[mcp_servers]\ntessarin = 1\n", false, &kTomlRemote,
         S::Removed, "a = 1\n", nullptr},
        {"uninstall with mcp_servers as a string", "mcp_servers = \"none\"\n", false, &kTomlRemote, S::Absent,
         "mcp_servers = \"none\"\n", nullptr},
        {"uninstall without the server", "[mcp_servers.docs]\nurl = \"d\"\n", false, &kTomlRemote, S::Absent,
         "[mcp_servers.docs]\nurl = \"d\"\n", nullptr},
        {"uninstall of a missing file", std::nullopt, false, &kTomlRemote, S::Absent, kTomlDeleted, nullptr},
    };
    // Asked once before the loop, since the answer is the same for each row.
    const bool tomllib = testing::python_has("tomllib");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TomlFiles files;
        if (row.before) edit_write(files.file, *row.before);
        const StepResult result = row.install ? files.install(*row.server) : files.uninstall();
        EXPECT_EQ(result, StepResult::done(row.status));
        // With no file left there is nothing to read or parse, so the row ends here.
        if (row.after == kTomlDeleted) {
            EXPECT_FALSE(fs::exists(files.file));
            continue;
        }
        const std::string written = edit_read(files.file);
        if (!row.after.empty()) {
            EXPECT_EQ(written, row.after);
        }
        // Done even where the bytes were compared: it also guards the expected text itself, which
        // could be wrong in a way that still matches.
        EXPECT_TRUE(tomlpp_agrees(row.before, written, row.table));
        if (tomllib) {
            EXPECT_TRUE(files.tomllib_agrees(row.before, row.table));
        }
        // A file that existed is saved before its first change, whatever it
        // holds: a table of our name may be the user's own.
        const bool written_over = row.before && written != *row.before;
        // The check goes both ways: a changed file must have a backup, and a new or unchanged one
        // must have none.
        EXPECT_EQ(fs::exists(backup_path(files.file)), written_over);
    }
    // Placed after the loop so that the statuses, bytes and toml++ readings of the rows are
    // checked even where tomllib is missing.
    TESSARIN_NEEDS(tomllib, "python3 without tomllib");
}

TEST(TomlConfig, RefusesWhatItCannotEditAndLeavesItUntouched) {
    // The note names the dotted path of the value that is in the way: mcp_servers itself, also
    // when it is an array of tables, or the server's entry below it. Install refuses such an
    // entry, whereas uninstall removes it, as the row with tessarin = 1 above shows. In "a = " the
    // four characters fill columns 1 to 4, so the missing value is reported at column 5.
    const std::vector<std::pair<std::string, InstallNote>> rows = {
        {"mcp_servers = \"none\"\n", {InstallNote::NotTable{"mcp_servers"}}},
        {"[[mcp_servers]]\nx = 1\n", {InstallNote::NotTable{"mcp_servers"}}},
        {"[mcp_servers]\ntessarin = \"x\"\n", {InstallNote::NotTable{"mcp_servers.tessarin"}}},
        {"mcp_servers = { tessarin = [1] }\n", {InstallNote::NotTable{"mcp_servers.tessarin"}}},
        {"a = \n", {InstallNote::TomlInvalid{"expected a value on line 1 column 5"}}},
    };
    for (const auto& [text, note] : rows) {
        SCOPED_TRACE(text);
        TomlFiles files;
        edit_write(files.file, text);
        EXPECT_EQ(files.install(), StepResult::refused(note));
        EXPECT_EQ(edit_read(files.file), text);
        // A refusal comes before anything is saved, so it leaves no backup either.
        EXPECT_FALSE(fs::exists(backup_path(files.file)));
    }
}

// Install puts a blank line before its new table, so uninstall has to take that line away too for
// the bytes to match. The first text uses CR LF line ends, the second has a comment after its
// header and a literal string; neither may be normalised on the way.
TEST(TomlConfig, InstallThenUninstallGivesTheOriginalBytesBack) {
    for (const std::string before : {"model = \"o3\"\r\n# note\r\n", "[mcp_servers.docs] # d\nurl = 'd'\n"}) {
        TomlFiles files;
        edit_write(files.file, before);
        ASSERT_EQ(files.install(), StepResult::done(InstallStatus::Created));
        // Checked right after the install, while the backup can only come from that first change.
        EXPECT_EQ(edit_read(backup_path(files.file)), before);
        // The context is passed anew with each call, so switching the flag here turns the next
        // uninstall into a dry run on the same file. It still reports Removed, the status that the
        // real run then gives.
        files.context.dry_run = true;
        const std::string installed = edit_read(files.file);
        EXPECT_EQ(files.uninstall(), StepResult::done(InstallStatus::Removed));
        EXPECT_EQ(edit_read(files.file), installed) << "a dry run writes nothing";
        files.context.dry_run = false;
        EXPECT_EQ(files.uninstall(), StepResult::done(InstallStatus::Removed));
        EXPECT_EQ(edit_read(files.file), before);
    }
}

TEST(TomlConfig, ReadsAStringKeyOfTheServerBack) {
    testing::ScratchFolder scratch;
    const fs::path file = scratch.path() / "config.toml";
    // Asked before the file is first written: a missing file gives no value rather than an error.
    EXPECT_EQ(mcp_servers_table(file, "tessarin", "url"), std::nullopt);
    // The three ways of writing the table, by header, dotted key or inline, must read the same.
    // Everything else gives no value: a url that is a number, another server's url, mcp_servers
    // that is not a table, and a header without its closing bracket, which makes the file invalid
    // TOML.
    const std::vector<std::pair<std::string, std::optional<std::string>>> rows = {
        {"[mcp_servers.tessarin]\nurl = 'u'\n", "u"},
        {"mcp_servers.tessarin.url = \"u\"\n", "u"},
        {"mcp_servers = { tessarin = { url = \"u\" } }\n", "u"},
        {"[mcp_servers.tessarin]\nurl = 1\n", std::nullopt},
        {"[mcp_servers.other]\nurl = \"u\"\n", std::nullopt},
        {"mcp_servers = 1\n", std::nullopt},
        {"[mcp_servers.tessarin\n", std::nullopt},
    };
    for (const auto& [text, url] : rows) {
        edit_write(file, text);
        EXPECT_EQ(mcp_servers_table(file, "tessarin", "url"), url) << text;
    }
}

}  // namespace
}  // namespace corvu
