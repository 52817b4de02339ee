/*
 * Pins what setup prints for each install result, both as table lines for the terminal and as one
 * JSON object. The first two tests check the words alone: status words, note sentences and sign-in
 * sentences. The last test passes whole outcomes through outcome_detail, then renders the same row
 * twice, with row_lines and with row_json. Expected texts are compared in full, so a changed
 * space, key order or escape fails a test. The table form depends on the dry-run flag and column
 * widths, while the JSON form takes neither.
 */
#include "src/commands/setup_outcome.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "l10n/render.hpp"

namespace tessarin::commands::setup {
namespace {

using corvu::InstallNote;
using corvu::InstallOutcome;
using corvu::InstallStatus;

// The expected lines and JSON below spell this address out instead of using the constant, so a
// change here must be repeated in them.
constexpr const char* kOutcomeUrl = "https://api.example/mcp";

// Created, Updated and Removed read differently in a dry run, because they name a change that has
// not been made. The other statuses keep one word in both modes.
TEST(SetupOutcome, StatusWordsAndWidths) {
    struct StatusRow {
        InstallStatus status;
        const char* normal;
        const char* dry;
        // There is one JSON word per status and no dry form: status_json_word takes no such flag,
        // so a dry run that would create a file still reports "created".
        const char* json;
    };
    // The table is written out by hand, so a new InstallStatus value is tested only once a row is
    // added for it.
    const std::vector<StatusRow> rows = {
        {InstallStatus::Created, "created", "would create", "created"},
        {InstallStatus::Updated, "updated", "would update", "updated"},
        {InstallStatus::Unchanged, "unchanged", "unchanged", "unchanged"},
        {InstallStatus::Removed, "removed", "would remove", "removed"},
        {InstallStatus::Absent, "absent", "absent", "absent"},
        {InstallStatus::Skipped, "skipped", "skipped", "skipped"},
        {InstallStatus::Refused, "refused", "refused", "refused"},
        {InstallStatus::Failed, "failed", "failed", "failed"},
        {InstallStatus::Manual, "manual", "manual", "manual"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(status_text(row.status, false), row.normal);
        EXPECT_EQ(status_text(row.status, true), row.dry);
        EXPECT_EQ(status_json_word(row.status), row.json);
    }
    // The normal width is that of the longest word, "unchanged", at 9 characters.
    EXPECT_EQ(status_width(false), 9u);
    // The dry width is 13, while "would create", "would update" and "would remove" have 12
    // characters. With the gap of two, the next column starts at offset 15 instead of 11.
    EXPECT_EQ(status_width(true), 13u);
}

// Renders each listed note by itself through note_text and compares the whole sentence. Values
// such as paths, parser messages and commands are placed in it unshortened.
TEST(SetupOutcome, EveryNoteAndSignInHasItsWords) {
    using Io = InstallNote::Io;
    // Two entries cover awkward values. The byte \xFF in a path is not valid UTF-8 and comes out
    // as the replacement character, bytes EF BF BD, so the output stays valid text. An empty
    // ClaudeFailed message still leaves "claude mcp add: " with its colon and trailing space.
    const std::vector<std::pair<InstallNote, std::string>> notes = {
        {{InstallNote::JsonInvalid{"expected value on line 1 column 2"}},
         "the file is not valid JSON (expected value on line 1 column 2)"},
        {{InstallNote::JsonNotObject{}}, "the file is not a JSON object"},
        {{InstallNote::KeyNotObject{"/p/.mcp.json", "mcpServers"}}, "/p/.mcp.json: `mcpServers` is not an object"},
        {{InstallNote::JsonEditInvalid{"/p/.mcp.json", "nesting too deep on line 3 column 9"}},
         "/p/.mcp.json: the edit would not leave valid JSON (nesting too deep on line 3 column 9), so the file is "
         "left as it was"},
        {{InstallNote::TomlInvalid{"bad key"}}, "the file is not valid TOML (bad key)"},
        {{InstallNote::NotTable{"mcp_servers"}}, "`mcp_servers` is not a table"},
        {{InstallNote::UnmatchedMarker{"<!-- tessarin:start -->", "<!-- tessarin:end -->"}},
         "the file has an unmatched <!-- tessarin:start --> / <!-- tessarin:end --> marker"},
        {{InstallNote::JsoncEdit{}}, "the file is JSONC, which setup does not edit: edit it by hand"},
        {{InstallNote::JsoncRemove{"tessarin"}},
         "the file is JSONC, which setup does not edit: remove the `tessarin` entry by hand"},
        {{InstallNote::AddSnippet{"{\"a\":1}"}}, "add this to the file: {\"a\":1}"},
        {{InstallNote::Run{"claude mcp remove --scope user tessarin"}}, "run: claude mcp remove --scope user tessarin"},
        {{InstallNote::AddInApp{"Claude Desktop", "Settings > Connectors", kOutcomeUrl}},
         "Claude Desktop takes a remote server in its own settings: add https://api.example/mcp in Settings > "
         "Connectors"},
        {{InstallNote::BackupKept{"mcp.json.bak"}}, "kept mcp.json.bak: it holds your file as it was before setup"},
        {{Io{corvu::IoOperation::Read, "/h/a.json", "denied"}}, "cannot read /h/a.json: denied"},
        {{Io{corvu::IoOperation::Write, "/h/a.json", "full"}}, "cannot write /h/a.json: full"},
        {{Io{corvu::IoOperation::Create, "/h/locks", "denied"}}, "cannot create /h/locks: denied"},
        {{Io{corvu::IoOperation::Remove, "/h/bad\xFF.md", "busy"}}, "cannot remove /h/bad\xEF\xBF\xBD.md: busy"},
        {{InstallNote::FileLocked{"/h/a.json"}}, "/h/a.json is locked by another tessarin; try again in a moment"},
        {{InstallNote::ClaudeTimeout{20}}, "no answer after 20 s"},
        {{InstallNote::ClaudeFailed{"claude mcp add", ""}}, "claude mcp add: "},
        {{InstallNote::OutsideProject{"/p/AGENTS.md"}},
         "/p/AGENTS.md leads outside the project: setup does not follow it"},
    };
    // A mismatch prints both strings, and since each sentence is distinct that is enough to find
    // the entry without an extra label.
    for (const auto& [note, words] : notes) EXPECT_EQ(render_text_to_string(note_text(note)), words);

    // Each of the three sign-in forms starts with "sign in: ". A command is shown bare, because
    // the user runs it in a shell.
    EXPECT_EQ(render_text_to_string(sign_in_text({corvu::SignIn::Command{"codex mcp login tessarin"}})),
              "sign in: codex mcp login tessarin");
    // A harness command gets "in the agent" after it, so that "/mcp" is not taken for a shell
    // command.
    EXPECT_EQ(render_text_to_string(sign_in_text({corvu::SignIn::Harness{"/mcp"}})), "sign in: /mcp in the agent");
    EXPECT_EQ(render_text_to_string(sign_in_text({corvu::SignIn::Automatic{}})),
              "sign in: the agent asks the first time it connects");
}

// Builds an outcome with the optional parts left empty by default, so a case names only what it
// tests. The harness and kind arrive as views, and the cases below pass literals, which live as
// long as the program.
InstallOutcome outcome_of(std::string_view harness, std::string_view kind, std::string target, InstallStatus status,
                          std::vector<InstallNote> notes = {}, std::optional<std::string> url = std::nullopt,
                          std::optional<corvu::SignIn> sign_in = std::nullopt) {
    // The values are matched by position, so this order has to follow the one InstallOutcome
    // declares.
    return {harness, kind, std::move(target), status, std::move(notes), std::move(url), std::move(sign_in)};
}

// Each case gives one outcome with its exact table lines and exact JSON. Columns are status,
// harness, kind and target, each followed by a gap of two spaces; notes and the sign-in follow on
// lines of their own, indented to the harness column.
TEST(SetupOutcome, RowsAsTableLinesAndJson) {
    struct RowCase {
        const char* name;
        InstallOutcome outcome;
        // Selects the status word and the status width of the table lines. The JSON ignores it:
        // the dry run case prints "would update" but reports "updated".
        bool dry_run;
        // Width of the harness column, given by the caller. With 11, "codex" gets 6 spaces of
        // padding and then the gap of 2. A value longer than the width is not cut: "instructions"
        // in a column of 5 just moves the rest of the line to the right.
        std::size_t harness_width;
        // One entry per printed line, without line ends. A note holding "first\r\nsecond\n" gives
        // two entries, and its final line end adds no empty one.
        std::vector<std::string> lines;
        // Compared as text, so the key order counts: harness, kind, target, status, then detail,
        // url and sign_in where present. Parts that are empty leave their key out, and several
        // notes are joined by "\n" in detail.
        const char* json;
    };
    // The address follows the target as " -> url", except for a manual status or when the target
    // already contains it; the JSON keeps url in both. Padding counts characters, not bytes:
    // "agënt" is 5 characters in 6 bytes, so a width of 6 leaves three spaces before the kind.
    const std::vector<RowCase> cases = {
        {"no notes",
         outcome_of("codex", "skill", "~/.agents/skills/tessarin", InstallStatus::Created),
         false,
         11,
         {"created    codex        skill         ~/.agents/skills/tessarin"},
         R"({"harness":"codex","kind":"skill","target":"~/.agents/skills/tessarin","status":"created"})"},
        {"url and sign-in in a dry run",
         outcome_of("codex", "mcp", "~/.codex/config.toml", InstallStatus::Updated, {}, kOutcomeUrl,
                    corvu::SignIn{corvu::SignIn::Command{"codex mcp login tessarin"}}),
         true,
         5,
         {"would update   codex  mcp           ~/.codex/config.toml -> https://api.example/mcp",
          "               sign in: codex mcp login tessarin"},
         R"({"harness":"codex","kind":"mcp","target":"~/.codex/config.toml","status":"updated",)"
         R"("url":"https://api.example/mcp","sign_in":"sign in: codex mcp login tessarin"})"},
        {"three notes",
         outcome_of("codex", "mcp", "~/.codex/config.toml", InstallStatus::Refused,
                    {{InstallNote::NotTable{"mcp_servers"}},
                     {InstallNote::AddSnippet{R"([mcp_servers.tessarin] url = "u")"}},
                     {InstallNote::BackupKept{"config.toml.bak"}}},
                    kOutcomeUrl),
         false,
         5,
         {"refused    codex  mcp           ~/.codex/config.toml -> https://api.example/mcp",
          "           `mcp_servers` is not a table",
          R"(           add this to the file: [mcp_servers.tessarin] url = "u")",
          "           kept config.toml.bak: it holds your file as it was before setup"},
         R"({"harness":"codex","kind":"mcp","target":"~/.codex/config.toml","status":"refused",)"
         R"("detail":"`mcp_servers` is not a table\nadd this to the file: [mcp_servers.tessarin] url = \"u\"\n)"
         R"(kept config.toml.bak: it holds your file as it was before setup","url":"https://api.example/mcp"})"},
        {"a note with line ends inside",
         outcome_of("claude-code", "mcp", "claude mcp add --scope user tessarin", InstallStatus::Failed,
                    {{InstallNote::ClaudeFailed{"claude mcp add", "first\r\nsecond\n"}}}),
         false,
         11,
         {"failed     claude-code  mcp           claude mcp add --scope user tessarin",
          "           claude mcp add: first", "           second"},
         R"({"harness":"claude-code","kind":"mcp","target":"claude mcp add --scope user tessarin",)"
         R"("status":"failed","detail":"claude mcp add: first\r\nsecond\n"})"},
        {"manual shows the target alone",
         outcome_of("claude-desktop", "mcp", "Customize > Connectors", InstallStatus::Manual,
                    {{InstallNote::AddInApp{"Claude Desktop", "Customize > Connectors", kOutcomeUrl}}}, kOutcomeUrl),
         false,
         14,
         {"manual     claude-desktop  mcp           Customize > Connectors",
          "           Claude Desktop takes a remote server in its own settings: add https://api.example/mcp in "
          "Customize > Connectors"},
         R"({"harness":"claude-desktop","kind":"mcp","target":"Customize > Connectors","status":"manual",)"
         R"("detail":"Claude Desktop takes a remote server in its own settings: add https://api.example/mcp in )"
         R"(Customize > Connectors","url":"https://api.example/mcp"})"},
        {"a command line that holds the url",
         outcome_of("claude-code", "mcp",
                    "claude mcp add --transport http --scope user tessarin " + std::string(kOutcomeUrl),
                    InstallStatus::Created, {}, kOutcomeUrl, corvu::SignIn{corvu::SignIn::Harness{"/mcp"}}),
         false,
         11,
         {"created    claude-code  mcp           claude mcp add --transport http --scope user tessarin "
          "https://api.example/mcp",
          "           sign in: /mcp in the agent"},
         R"({"harness":"claude-code","kind":"mcp","target":"claude mcp add --transport http --scope user tessarin )"
         R"(https://api.example/mcp","status":"created","url":"https://api.example/mcp","sign_in":"sign in: /mcp in the agent"})"},
        {"timeout, widths by characters",
         outcome_of("agënt", "mcp", "claude mcp", InstallStatus::Failed, {{InstallNote::ClaudeTimeout{20}}}),
         true,
         6,
         {"failed         agënt   mcp           claude mcp", "               no answer after 20 s"},
         R"({"harness":"agënt","kind":"mcp","target":"claude mcp","status":"failed","detail":"no answer after 20 s"})"},
        {"a longer value pushes the line",
         outcome_of("instructions", "instructions", "AGENTS.md", InstallStatus::Unchanged),
         false,
         5,
         {"unchanged  instructions  instructions  AGENTS.md"},
         R"({"harness":"instructions","kind":"instructions","target":"AGENTS.md","status":"unchanged"})"},
        {"controls in a note are not passed to the terminal",
         outcome_of("pi", "mcp", "~/.pi/agent/mcp.json", InstallStatus::Failed,
                    {{InstallNote::ClaudeFailed{"claude", "\x1b]0;title\x07x"}}}),
         false,
         2,
         {"failed     pi  mcp           ~/.pi/agent/mcp.json", "           claude: ]0;titlex"},
         R"({"harness":"pi","kind":"mcp","target":"~/.pi/agent/mcp.json","status":"failed","detail":"claude: \u001b]0;title\u0007x"})"},
    };
    for (const auto& c : cases) {
        const OutcomeRow row = outcome_detail(c.outcome);
        // The status width comes from the same dry_run flag as the words, since a width of 9 would
        // be too narrow for "would update".
        EXPECT_EQ(row_lines(row, c.dry_run, status_width(c.dry_run), c.harness_width), c.lines) << c.name;
        EXPECT_EQ(row_json(row).dump(), c.json) << c.name;
    }
}

}  // namespace
}  // namespace tessarin::commands::setup
