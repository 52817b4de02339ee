/*
 * Builds the entry that installs one MCP server, as a JSON value for harness files or as a list of
 * assignments for codex's TOML table. For JSON, the server's kind is picked first, then the file's
 * own shape decides which members are written and in what order. Nothing here reads or writes a
 * file, and no state is shared between calls.
 */
#include "corvu/server_entry.hpp"

namespace corvu {
namespace {

using tessarin::protocol::JsonValue;

// Joins several lambdas into one visitor, so that `std::visit` picks the lambda by the
// alternative's type.
template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

// One overload for each shape that has an entry. `InApp` has none, so it must be handled before
// these are called.
JsonValue remote_entry(const RemoteEntryShape::Url&, const std::string& url) { return {{"url", url}}; }
JsonValue remote_entry(const RemoteEntryShape::ServerUrl&, const std::string& url) { return {{"serverUrl", url}}; }
JsonValue remote_entry(const RemoteEntryShape::Http&, const std::string& url) {
    return {{"type", "http"}, {"url", url}};
}
JsonValue remote_entry(const RemoteEntryShape::HttpAllTools&, const std::string& url) {
    return {{"type", "http"}, {"url", url}, {"tools", JsonValue::array({"*"})}};
}
JsonValue remote_entry(const RemoteEntryShape::Remote&, const std::string& url) {
    return {{"type", "remote"}, {"url", url}};
}
JsonValue remote_entry(const RemoteEntryShape::UrlDirect&, const std::string& url) {
    return {{"url", url}, {"exposure", "direct"}};
}

JsonValue local_entry(LocalEntryShape shape, const std::string& command, const std::vector<std::string>& args) {
    auto object = JsonValue::object();
    switch (shape) {
        case LocalEntryShape::Plain:
            break;
        case LocalEntryShape::Stdio:
            object["type"] = "stdio";
            break;
        case LocalEntryShape::Local:
            object["type"] = "local";
            break;
        // Here the program and its arguments share one array: command "npx" with args "a", "b"
        // gives ["npx", "a", "b"]. It returns early because the code after the switch would
        // overwrite "command" and add "args".
        case LocalEntryShape::LocalArray: {
            object["type"] = "local";
            auto line = JsonValue::array({command});
            for (const auto& arg : args) line.push_back(arg);
            object["command"] = std::move(line);
            return object;
        }
    }
    object["command"] = command;
    // Set even without arguments, so the entry then holds an empty array instead of lacking the
    // member.
    object["args"] = JsonValue::array();
    for (const auto& arg : args) object["args"].push_back(arg);
    return object;
}

}  // namespace

std::optional<JsonValue> mcp_server_entry(const McpConfigFile& file, const McpServer& server) {
    return std::visit(
        Overload{
            [&](const McpServer::Remote& remote) -> std::optional<JsonValue> {
                // The `InApp` lambda is not a template, so it wins over the generic one for that
                // type. A new shape without a `remote_entry` overload fails to compile.
                return std::visit(
                    Overload{
                        [](const RemoteEntryShape::InApp&) -> std::optional<JsonValue> { return std::nullopt; },
                        [&](const auto& shape) -> std::optional<JsonValue> { return remote_entry(shape, remote.url); },
                    },
                    file.remote.value);
            },
            [&](const McpServer::Local& local) -> std::optional<JsonValue> {
                const std::string command = file.full_path_command ? local.command_path.string() : local.command;
                return local_entry(file.local, command, local.args);
            },
        },
        server.value);
}

CodexServerTable codex_server_table(const McpServer& server) {
    if (const auto* remote = std::get_if<McpServer::Remote>(&server.value)) {
        // The second list names keys that belong to a local server, so switching a server from
        // local to remote leaves no old command beside the url.
        return {{{"url", remote->url}}, {"command", "args", "env", "env_vars", "cwd"}};
    }
    const auto& local = std::get<McpServer::Local>(server.value);
    return {{{"command", local.command}, {"args", local.args}},
            {"url", "bearer_token_env_var", "http_headers", "env_http_headers"}};
}

}  // namespace corvu
