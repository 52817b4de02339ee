/*
 * Checks that a server entry can be put into, read from and removed from a JSON settings file that
 * may hold comments, trailing commas or repeated names. Most tests write a starting text into a
 * scratch folder, install or uninstall through a small fixture, and compare the status, the file's
 * bytes and the backup. Where Python or Node is available, outside parsers also judge the edited
 * file, so the library's own reader is not the sole witness. Refusals, dry runs, symbolic links
 * and permission bits have their own cases, which check what must stay untouched.
 */
#include "corvu/json_config.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "corvu/backup.hpp"
#include "tests/corvu/edit_files.hpp"
#include "tests/corvu/scratch_folder.hpp"
#include "tests/support/needs.hpp"

namespace corvu {
namespace {

namespace fs = std::filesystem;
using tessarin::protocol::JsonValue;
using testing::edit_mode;
using testing::edit_read;
using testing::edit_write;

// Member order matters to the tests that compare text: a written entry is expected with "type"
// before "url".
const JsonValue kJsonEntry = JsonValue::parse(R"({"type": "http", "url": "https://api.example/mcp"})");
// Default argument for spans, which own nothing, so the vector has to outlive each call; as a
// namespace-scope constant it does.
const std::vector<std::string> kMcpServers = {"mcpServers"};

// Leaves `project_dir` unset; the test of links leading outside a project sets it itself.
WriteContext json_context(const fs::path& scratch) {
    WriteContext context;
    context.lock_dir = scratch / "locks";
    return context;
}

// Members are initialised in the order declared: `context` and `file` both read `scratch`, so it
// must come first.
struct JsonFiles {
    testing::ScratchFolder scratch;
    WriteContext context = json_context(scratch.path());
    fs::path file = scratch.path() / "home" / "settings.json";

    StepResult install(const JsonValue& entry = kJsonEntry, std::span<const std::string> key_path = kMcpServers) {
        return install_server_entry_json(context, file, key_path, "tessarin", entry);
    }
    StepResult uninstall(std::span<const std::string> key_path = kMcpServers) {
        return remove_server_entry_json(context, file, key_path, "tessarin");
    }
    bool has_backup() const { return fs::exists(backup_path(file)); }
};

StepResult json_done(InstallStatus status) { return StepResult::done(status); }

/// Checks with json5 that `file` holds `original`'s values with the entry set
/// (or, for null, removed) under the key path.
::testing::AssertionResult json5_agrees(const JsonFiles& files, const std::string* original,
                                        std::span<const std::string> key_path, const JsonValue& entry) {
    const fs::path before = files.scratch.path() / "original.json";
    const fs::path spec = files.scratch.path() / "spec.json";
    // With a null `original` no file is written and "-" takes its place as the script's first
    // argument.
    if (original) edit_write(before, *original);
    // The expectation travels as a JSON file, so key paths and entries need no quoting on a
    // command line. A null `entry` stands for a removed one.
    edit_write(spec, JsonValue{{"key_path", key_path}, {"server", "tessarin"}, {"entry", entry}}.dump());
    return testing::run_oracle("json5_check.py", {original ? before : fs::path("-"), files.file, spec});
}

struct JsonFixture {
    const char* what;
    std::string text;
    std::vector<std::string> key_path;
};

// Built once, on the first call, and returned by reference, so callers may keep references to its
// elements.
const std::vector<JsonFixture>& json_fixtures() {
    // Each text strains the editor in a different way: comments beside the edit, an absent servers
    // object, tabs with CR LF, a byte order mark before the root, a path whose last step is
    // missing, a one-line layout, and an entry that is already there.
    static const std::vector<JsonFixture> fixtures = {
        {"comments and trailing commas",
         "// user settings\n{\n  \"theme\": \"dark\", /* mine */\n  \"mcpServers\": {\n    \"other\": {\"url\": "
         "\"https://other\"}, // keep\n  },\n}\n",
         {"mcpServers"}},
        {"no servers yet", "{\n    \"editor\": {\"tabs\": 4}\n}\n", {"mcpServers"}},
        {"CRLF", "{\r\n\t\"mcpServers\": {\r\n\t\t\"other\": {\"command\": \"x\"}\r\n\t}\r\n}\r\n", {"mcpServers"}},
        {"byte order mark", "\xEF\xBB\xBF{\"mcpServers\": {}}", {"mcpServers"}},
        {"nested key path", "{\n  \"mcp\": {\n    \"enabled\": true\n  }\n}", {"mcp", "servers"}},
        {"one line with another server", R"({"servers": {"a": {"url": "u"}}, "x": [1, 2,]})", {"servers"}},
        {"an older entry of ours",
         "{\n  \"theme\": 1,\n  \"mcpServers\": {\n    \"tessarin\": {\"url\": \"old\"}, // ours\n  }\n}",
         {"mcpServers"}},
    };
    return fixtures;
}

TEST(JsonConfig, FixturesRoundTripAndUninstallGivesTheOriginalBytesBack) {
    // Looked up once; without json5 the loop still makes its own checks, and the need is declared
    // after the loop so that it can't cut them short.
    const bool oracle = testing::python_has("json5");
    for (const auto& fixture : json_fixtures()) {
        SCOPED_TRACE(fixture.what);
        auto doc = parse_json_config(fixture.text);
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->text(), fixture.text);

        JsonFiles files;
        edit_write(files.file, fixture.text);
        const auto installed = files.install(kJsonEntry, fixture.key_path);
        // Either status is right, depending on the fixture: Created where the entry is new, even
        // though the file existed, and Updated for the last one, which already has a "tessarin"
        // entry.
        EXPECT_TRUE(installed == json_done(InstallStatus::Created) || installed == json_done(InstallStatus::Updated));
        // The backup must be the original bytes, not a reformatted copy, because the uninstall
        // below is expected to give them back exactly.
        EXPECT_EQ(edit_read(backup_path(files.file)), fixture.text);
        if (oracle) {
            EXPECT_TRUE(json5_agrees(files, &fixture.text, fixture.key_path, kJsonEntry));
        }
        EXPECT_EQ(read_json_config(files.file, fixture.key_path, "tessarin"), kJsonEntry);

        EXPECT_EQ(files.uninstall(fixture.key_path), json_done(InstallStatus::Removed));
        // Only the last fixture contains "old". Its original text has an entry under our name, so
        // restoring that text would bring back what the uninstall is meant to remove; the other
        // fixtures must return byte for byte.
        if (fixture.text.find("\"old\"") == std::string::npos) {
            EXPECT_EQ(edit_read(files.file), fixture.text);
        } else if (oracle) {
            // Our own older entry was in the backup: what remains is the file without it.
            EXPECT_TRUE(json5_agrees(files, &fixture.text, fixture.key_path, nullptr));
        }
    }
    TESSARIN_NEEDS(oracle, "python3 without json5");
}

// JSON readers commonly take the last of several members with the same name, so an edit made in an
// earlier one would have no effect for them. The test installs, reads back and uninstalls on such
// texts.
TEST(JsonConfig, ARepeatedNameIsEditedWhereReadersLook) {
    // In the first row the entry belongs beside "b", in the second object. In the last row the
    // later "mcp" has no "servers", so the path must be completed there, although the earlier
    // "mcp" has one.
    const std::vector<JsonFixture> rows = {
        {"the servers' object twice",
         R"({"mcpServers": {"a": {"url": "a"}}, "theme": 1, "mcpServers": {"b": {"url": "b"}}})", kMcpServers},
        {"the last of them empty", R"({"mcpServers": {"a": {"url": "a"}}, "mcpServers": {}})", kMcpServers},
        {"our entry twice", R"({"mcpServers": {"tessarin": {"url": "1"}, "b": {}, "tessarin": {"url": "2"}}})",
         kMcpServers},
        {"an object of a longer path twice",
         R"({"mcp": {"servers": {"x": {}}}, "mcp": {"enabled": true}})",
         {"mcp", "servers"}},
    };
    const bool json5 = testing::python_has("json5");
    // A zero status means that the shell found node and it ran; the output is discarded to keep
    // the test log readable.
    const bool node = std::system("node --version >/dev/null 2>&1") == 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        JsonFiles files;
        edit_write(files.file, row.text);
        // Writes its own spec file on each call, under a name different from the one json5_agrees
        // uses, and passes a null entry when the server should be gone.
        const auto readers_see = [&](const JsonValue& entry) {
            const fs::path spec = files.scratch.path() / "readers.json";
            edit_write(spec, JsonValue{{"key_path", row.key_path}, {"server", "tessarin"}, {"entry", entry}}.dump());
            return testing::run_oracle("json_readers_check.py", {files.file, spec});
        };
        const auto installed = files.install(kJsonEntry, row.key_path);
        EXPECT_TRUE(installed == json_done(InstallStatus::Created) || installed == json_done(InstallStatus::Updated));
        EXPECT_EQ(read_json_config(files.file, row.key_path, "tessarin"), kJsonEntry);
        // A second install must look where the first one wrote. If it compared against an earlier
        // duplicate, it would see a difference and edit again.
        EXPECT_EQ(files.install(kJsonEntry, row.key_path), json_done(InstallStatus::Unchanged));
        if (json5 && node) {
            EXPECT_TRUE(readers_see(kJsonEntry));
            EXPECT_TRUE(json5_agrees(files, &row.text, row.key_path, kJsonEntry));
        }

        // Without the backup the uninstall edits the file itself.
        fs::remove(backup_path(files.file));
        EXPECT_EQ(files.uninstall(row.key_path), json_done(InstallStatus::Removed));
        // For the row with our entry twice, taking out just the last would uncover {"url": "1"} as
        // the value readers see, so nothing may be left under the name.
        EXPECT_EQ(read_json_config(files.file, row.key_path, "tessarin"), std::nullopt);
        if (json5 && node) {
            EXPECT_TRUE(readers_see(nullptr));
            EXPECT_TRUE(json5_agrees(files, &row.text, row.key_path, nullptr));
        }
    }
    TESSARIN_NEEDS(json5, "python3 without json5");
    TESSARIN_NEEDS(node, "node is not installed");
}

// Each block has its own JsonFiles, so the cases share no file or backup and can be reordered
// freely.
TEST(JsonConfig, InstallAndUninstallCases) {
    using S = InstallStatus;
    const std::string servers_string = R"({"mcpServers": "none"})";
    const std::string reordered =
        "{\n  \"mcpServers\": {\n    \"tessarin\": {\"url\": \"https://api.example/mcp\", "
        "\"type\": \"http\"}\n  }\n}\n";
    // Neighbours stand on both sides of the entry, so a replacement that moved it or touched them
    // would show in the text.
    const std::string other_url =
        "{\n  \"mcpServers\": {\n    \"a\": 1,\n    \"tessarin\": {\"url\": \"old\"},\n"
        "    \"z\": 2\n  }\n}\n";

    {
        SCOPED_TRACE("a missing file is created without a backup; its uninstall is absent");
        JsonFiles files;
        EXPECT_EQ(files.uninstall(), json_done(S::Absent));
        EXPECT_EQ(files.install(), json_done(S::Created));
        EXPECT_FALSE(files.has_backup());
        // Compared as parsed values, since the layout of a newly made file is not the point here.
        EXPECT_EQ(JsonValue::parse(edit_read(files.file)), (JsonValue{{"mcpServers", {{"tessarin", kJsonEntry}}}}));
        EXPECT_EQ(files.uninstall(), json_done(S::Removed));
        EXPECT_FALSE(fs::exists(files.file)) << "a root left empty deletes the file";
    }
    for (const std::string& text : {std::string(), std::string(" \n\t\n")}) {
        SCOPED_TRACE("an empty or blank file gets a root");
        JsonFiles files;
        edit_write(files.file, text);
        EXPECT_EQ(files.install(), json_done(S::Created));
        EXPECT_EQ(read_json_config(files.file, kMcpServers, "tessarin"), kJsonEntry);
    }
    // Three ways to refuse: a root that is not an object, a step of the key path that is not an
    // object, and text that does not parse. In the last, the "}" where a value should be is the
    // seventh character, hence column 7.
    for (const auto& [text, note] : std::vector<std::pair<std::string, InstallNote>>{
             {"[1, 2]", {InstallNote::JsonNotObject{}}},
             {servers_string, {InstallNote::KeyNotObject{"", "mcpServers"}}},
             {"{\"a\": }", {InstallNote::JsonInvalid{"expected value on line 1 column 7"}}},
         }) {
        SCOPED_TRACE("refused, untouched: " + text);
        JsonFiles files;
        edit_write(files.file, text);
        InstallNote want = note;
        // The scratch path is not known until `files` exists, so the table can't hold it and it is
        // filled in here.
        if (auto* key = std::get_if<InstallNote::KeyNotObject>(&want.value)) key->path = files.file;
        EXPECT_EQ(files.install(), StepResult::refused(want));
        EXPECT_EQ(edit_read(files.file), text);
        EXPECT_FALSE(files.has_backup());
    }
    {
        SCOPED_TRACE("a servers member that is a string is absent on uninstall");
        JsonFiles files;
        edit_write(files.file, servers_string);
        // The same text makes an install refuse, because there is no object to add to; an
        // uninstall has nothing to remove and so reports Absent.
        EXPECT_EQ(files.uninstall(), json_done(S::Absent));
        // An empty key path means the root object itself, which has no "tessarin" member.
        EXPECT_EQ(files.uninstall({}), json_done(S::Absent));
    }
    {
        SCOPED_TRACE("an equal entry in another member order is not rewritten");
        JsonFiles files;
        edit_write(files.file, reordered);
        // Entries are compared by value: the same "url" and "type" in the other order count as
        // equal, so neither the file nor a backup is written.
        EXPECT_EQ(files.install(), json_done(S::Unchanged));
        EXPECT_EQ(edit_read(files.file), reordered);
        EXPECT_FALSE(files.has_backup());
    }
    {
        SCOPED_TRACE("another URL is replaced in place and the first backup kept");
        JsonFiles files;
        edit_write(files.file, other_url);
        // Placed before the install to show that an existing backup is not overwritten, even when
        // it differs from the current file.
        edit_write(backup_path(files.file), "{\"first\": true}");
        EXPECT_EQ(files.install(), json_done(S::Updated));
        EXPECT_EQ(edit_read(files.file),
                  "{\n  \"mcpServers\": {\n    \"a\": 1,\n    \"tessarin\": {\"type\": \"http\", "
                  "\"url\": \"https://api.example/mcp\"},\n    \"z\": 2\n  }\n}\n");
        EXPECT_EQ(edit_read(backup_path(files.file)), "{\"first\": true}");
    }
    {
        SCOPED_TRACE("a server added since setup: the entry goes, the backup stays");
        JsonFiles files;
        const std::string before = "{\n  \"theme\": 1\n}\n";
        edit_write(files.file, before);
        ASSERT_EQ(files.install(), json_done(S::Created));
        // This second install must not refresh the backup, which is still expected to hold
        // `before` at the end.
        ASSERT_EQ(install_server_entry_json(files.context, files.file, kMcpServers, "mine", JsonValue{{"url", "m"}}),
                  json_done(S::Created));
        // The file now differs from the backup by "mine" as well, so restoring the backup would
        // lose that server. The entry is cut out of the file instead.
        EXPECT_EQ(files.uninstall(), json_done(S::Removed));
        EXPECT_EQ(read_json_config(files.file, kMcpServers, "mine"), (JsonValue{{"url", "m"}}));
        EXPECT_EQ(read_json_config(files.file, kMcpServers, "tessarin"), std::nullopt);
        EXPECT_EQ(edit_read(backup_path(files.file)), before);
    }
    {
        SCOPED_TRACE("an emptied servers object goes too, and a backup equal but for white space is given back");
        JsonFiles files;
        const std::string before = "{\"theme\":1}";
        // With the entry gone, "mcpServers" is empty and is dropped, which leaves {"theme": 1}.
        // That equals the backup by value, so the result is the backup's compact text rather than
        // the edited, indented one.
        edit_write(files.file, "{\n  \"theme\": 1,\n  \"mcpServers\": {\n    \"tessarin\": {}\n  }\n}");
        edit_write(backup_path(files.file), before);
        EXPECT_EQ(files.uninstall(), json_done(S::Removed));
        EXPECT_EQ(edit_read(files.file), before);
    }
    {
        SCOPED_TRACE("a dry run reports and writes nothing");
        JsonFiles files;
        files.context.dry_run = true;
        edit_write(files.file, other_url);
        EXPECT_EQ(files.install(), json_done(S::Updated));
        // Finds the entry with the "old" URL that was in the file from the start, so Removed is
        // right although the dry install wrote nothing.
        EXPECT_EQ(files.uninstall(), json_done(S::Removed));
        EXPECT_EQ(edit_read(files.file), other_url);
        EXPECT_FALSE(files.has_backup());
    }
}

TEST(JsonConfig, BackupKeepsThePermissionBitsOfTheFileItCopies) {
    JsonFiles files;
    edit_write(files.file, "{\"mcpServers\": {\"other\": {\"headers\": {\"Authorization\": \"Bearer s3cret\"}}}}");
    // Set before the install, since the backup takes its bits from the file as it is then.
    fs::permissions(files.file, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(files.install(), json_done(InstallStatus::Created));
    // A backup with wider bits would let other users read the authorization header that the
    // original keeps private.
    EXPECT_EQ(edit_mode(backup_path(files.file)), 0600u);
    // The rewritten file has to keep its bits too, not fall back to those of a newly made one.
    EXPECT_EQ(edit_mode(files.file), 0600u);
}

TEST(JsonConfig, AProjectFileOrBackupLeadingOutsideIsRefusedUnread) {
    testing::ScratchFolder scratch;
    const fs::path project = scratch.folder("project");
    const fs::path outside = scratch.path() / "home" / "mcp.json";
    const std::string home_text = "{\"mcpServers\": {}}";
    edit_write(outside, home_text);
    WriteContext context = json_context(scratch.path());
    // Setting the project folder is what makes paths that resolve outside it a reason to refuse.
    context.project_dir = project;

    fs::create_directories(project / "linked");
    fs::create_symlink(outside, project / "linked" / "mcp.json");
    // Here the settings file is an ordinary one and just its backup path is a link; saving a
    // backup through it would overwrite the file outside.
    fs::create_symlink(outside, project / "plain.json.bak");
    edit_write(project / "plain.json", "{}");
    for (const fs::path& file : {project / "linked" / "mcp.json", project / "plain.json"}) {
        SCOPED_TRACE(file.string());
        // The note names the path that leads outside: the settings file in the first case, its
        // backup in the second.
        const StepResult refused = StepResult::refused(
            {InstallNote::OutsideProject{file.filename() == "plain.json" ? backup_path(file) : file}});
        EXPECT_EQ(install_server_entry_json(context, file, kMcpServers, "tessarin", kJsonEntry), refused);
        EXPECT_EQ(remove_server_entry_json(context, file, kMcpServers, "tessarin"), refused);
    }
    EXPECT_EQ(edit_read(outside), home_text);
    EXPECT_EQ(edit_read(project / "plain.json"), "{}");
}

TEST(JsonConfig, ReadsAnEntryBackOrNothing) {
    testing::ScratchFolder scratch;
    const fs::path file = scratch.path() / "c.json";
    const std::vector<std::string> path = {"mcp", "servers"};
    EXPECT_EQ(read_json_config(file, path, "tessarin"), std::nullopt);
    // Nothing is returned for text that does not parse, a root that is an array, a path step that
    // is an array, and an entry that is missing. The missing file above is treated the same, so a
    // caller can't tell these apart.
    for (const char* text : {"{", "[]", R"({"mcp": []})", R"({"mcp": {"servers": {}}})"}) {
        edit_write(file, text);
        EXPECT_EQ(read_json_config(file, path, "tessarin"), std::nullopt) << text;
    }
    edit_write(file, R"({"mcp": {"servers": {"tessarin": {"url": "u", /* c */ "n": [1]},}}})");
    EXPECT_EQ(read_json_config(file, path, "tessarin"), JsonValue::parse(R"({"url": "u", "n": [1]})"));
}

// An edit whose result would not read is refused with the file named, the
// file untouched, no backup: the program carries on.
TEST(JsonConfig, AnEditThatWouldNotReadIsRefusedAndLeavesTheFile) {
    JsonValue deep = JsonValue::array();
    // Starts at one level and wraps it max_depth times, giving max_depth + 1 levels: one more than
    // a document may have even before it is placed inside another object.
    for (int i = 0; i < JsoncDocument::max_depth; ++i) deep = JsonValue::array({std::move(deep)});
    // The first text needs a new servers object, the second has an entry to replace, so both kinds
    // of edit are tried.
    for (const std::string& text :
         {std::string("{\n  \"theme\": 1 // mine\n}\n"), std::string("{\"mcpServers\": {\"tessarin\": {}}}")}) {
        SCOPED_TRACE(text);
        JsonFiles files;
        edit_write(files.file, text);
        const StepResult result = files.install(deep);
        const auto* refused = std::get_if<StepResult::Refused>(&result.value);
        ASSERT_NE(refused, nullptr);
        const auto* note = std::get_if<InstallNote::JsonEditInvalid>(&refused->note.value);
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->path, files.file);
        // Only the start is compared, because the position after it depends on the layout of the
        // text and on max_depth.
        EXPECT_TRUE(note->error.starts_with("nesting too deep on line ")) << note->error;
        EXPECT_EQ(edit_read(files.file), text);
        EXPECT_FALSE(files.has_backup());
    }
}

TEST(JsonConfig, AnEntryThatCannotBeReadBackIsReplaced) {
    // In a raw string the escape reaches the parser as written. A lone low surrogate passes as
    // document text but can't be converted to a value, so the old entry can't be compared; it is
    // replaced and reported as Updated instead of causing a refusal.
    auto edit = install_server_entry_text(R"({"mcpServers": {"tessarin": {"url": "\udc00"}}})", "f", kMcpServers,
                                          "tessarin", kJsonEntry);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->status, InstallStatus::Updated);
    EXPECT_EQ(JsonValue::parse(edit->text)["mcpServers"]["tessarin"], kJsonEntry);
}

}  // namespace
}  // namespace corvu
