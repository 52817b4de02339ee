/*
 * Checks how one MCP server description is turned into config data, in two forms. For JSON config
 * files, a row pairs a file description with a server, passes both to mcp_server_entry and
 * compares the dumped entry with literal text. For Codex, codex_server_table is compared as two
 * lists: the keys to assign and the keys to clear. The constant servers below feed both groups,
 * and nothing here touches the disk.
 */
#include "corvu/server_entry.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvu {
namespace {

const McpServer kRemoteServer{McpServer::Remote{"https://api.example/mcp"}};
const McpServer kLocalServer{McpServer::Local{"tsr", {"mcp", "--stdio"}, "/opt/tsr/bin/tsr"}};
// No arguments at all: the rows using it show that "args" is still written, as an empty list,
// rather than left out.
const McpServer kBareLocalServer{McpServer::Local{"tsr", {}, "/opt/tsr/bin/tsr"}};

// The path and key path are the same for each row, so two rows can differ only in the entry
// shapes, the server and the full-path flag.
McpConfigFile entry_file(RemoteEntryShape remote, LocalEntryShape local, bool full_path = false) {
    return {.remote = remote,
            .path = "/x.json",
            .key_path = {"mcpServers"},
            .full_path_command = full_path,
            .local = local};
}

// The entry is compared as text, so the order of its keys counts too: "type", "url", "tools" is
// expected although sorting would put "tools" first. "(none)" is not JSON, so it cannot be
// mistaken for a dumped entry.
std::string entry_text(const McpConfigFile& file, const McpServer& server) {
    const auto entry = mcp_server_entry(file, server);
    return entry ? entry->dump() : "(none)";
}

TEST(McpServerEntry, EveryShapeAsCompactJson) {
    using R = RemoteEntryShape;
    using L = LocalEntryShape;
    struct EntryRow {
        McpConfigFile file;
        const McpServer* server;
        const char* text;
    };
    // The remote shape matters only for a remote server and the local shape only for a local one:
    // InApp gives no entry for the remote server, yet the local server still gets its plain entry.
    // With the full-path flag "tsr" becomes "/opt/tsr/bin/tsr", also as the first element of the
    // array form, and a remote entry stays as it was.
    const std::vector<EntryRow> rows = {
        {entry_file({R::Url{}}, L::Plain), &kRemoteServer, R"({"url":"https://api.example/mcp"})"},
        {entry_file({R::ServerUrl{}}, L::Plain), &kRemoteServer, R"({"serverUrl":"https://api.example/mcp"})"},
        {entry_file({R::Http{}}, L::Plain), &kRemoteServer, R"({"type":"http","url":"https://api.example/mcp"})"},
        {entry_file({R::HttpAllTools{}}, L::Plain), &kRemoteServer,
         R"({"type":"http","url":"https://api.example/mcp","tools":["*"]})"},
        {entry_file({R::Remote{}}, L::Plain), &kRemoteServer, R"({"type":"remote","url":"https://api.example/mcp"})"},
        {entry_file({R::UrlDirect{}}, L::Plain), &kRemoteServer,
         R"({"url":"https://api.example/mcp","exposure":"direct"})"},
        {entry_file({R::InApp{"App", "Settings"}}, L::Plain), &kRemoteServer, "(none)"},
        {entry_file({R::InApp{"App", "Settings"}}, L::Plain), &kLocalServer,
         R"({"command":"tsr","args":["mcp","--stdio"]})"},
        {entry_file({R::Url{}}, L::Plain), &kLocalServer, R"({"command":"tsr","args":["mcp","--stdio"]})"},
        {entry_file({R::Url{}}, L::Stdio), &kLocalServer,
         R"({"type":"stdio","command":"tsr","args":["mcp","--stdio"]})"},
        {entry_file({R::Url{}}, L::Local), &kLocalServer,
         R"({"type":"local","command":"tsr","args":["mcp","--stdio"]})"},
        {entry_file({R::Url{}}, L::LocalArray), &kLocalServer, R"({"type":"local","command":["tsr","mcp","--stdio"]})"},
        {entry_file({R::Url{}}, L::Plain), &kBareLocalServer, R"({"command":"tsr","args":[]})"},
        {entry_file({R::Url{}}, L::Stdio), &kBareLocalServer, R"({"type":"stdio","command":"tsr","args":[]})"},
        {entry_file({R::Url{}}, L::Local), &kBareLocalServer, R"({"type":"local","command":"tsr","args":[]})"},
        {entry_file({R::Url{}}, L::LocalArray), &kBareLocalServer, R"({"type":"local","command":["tsr"]})"},
        {entry_file({R::Url{}}, L::Stdio, true), &kLocalServer,
         R"({"type":"stdio","command":"/opt/tsr/bin/tsr","args":["mcp","--stdio"]})"},
        {entry_file({R::Url{}}, L::LocalArray, true), &kBareLocalServer,
         R"({"type":"local","command":["/opt/tsr/bin/tsr"]})"},
        {entry_file({R::Http{}}, L::Plain, true), &kRemoteServer, R"({"type":"http","url":"https://api.example/mcp"})"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(entry_text(rows[i].file, *rows[i].server), rows[i].text) << "row " << i;
    }
}

TEST(McpServerEntry, TextsAreOnlyJsonEncoded) {
    const McpServer odd{McpServer::Remote{"https://h/\"q\"\\ü"}};
    EXPECT_EQ(entry_text(entry_file({RemoteEntryShape::Url{}}, LocalEntryShape::Plain), odd),
              R"({"url":"https://h/\"q\"\\ü"})");
}

TEST(CodexServerTable, RemoteSetsTheUrlAndClearsTheCommandKeys) {
    const auto table = codex_server_table(kRemoteServer);
    EXPECT_EQ(table.assignments, (std::vector<CodexAssignment>{{"url", std::string("https://api.example/mcp")}}));
    // Both lists are vectors, so their order is part of what is checked.
    EXPECT_EQ(table.cleared_keys, (std::vector<std::string_view>{"command", "args", "env", "env_vars", "cwd"}));
}

TEST(CodexServerTable, LocalSetsTheCommandAsTypedAndClearsTheUrlKeys) {
    const auto table = codex_server_table(kLocalServer);
    EXPECT_EQ(table.assignments, (std::vector<CodexAssignment>{{"command", std::string("tsr")},
                                                               {"args", std::vector<std::string>{"mcp", "--stdio"}}}));
    EXPECT_EQ(table.cleared_keys,
              (std::vector<std::string_view>{"url", "bearer_token_env_var", "http_headers", "env_http_headers"}));
    // Index 1 is "args": an empty argument list is still assigned, so it would replace an older
    // list.
    EXPECT_EQ(codex_server_table(kBareLocalServer).assignments[1].value,
              (std::variant<std::string, std::vector<std::string>>{std::vector<std::string>{}}));
}

}  // namespace
}  // namespace corvu
