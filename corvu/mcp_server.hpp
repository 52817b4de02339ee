#pragma once
// The MCP server that setup registers, the forms in which each harness's
// configuration file expects it, and what the user does to sign the agent in.

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvu {

/// The server to install: a remote address, or a local program.
struct McpServer {
    struct Remote {
        std::string url;
        bool operator==(const Remote&) const = default;
    };
    struct Local {
        /// The program as the user would type it.
        std::string command;
        std::vector<std::string> args;
        /// The program's full path, supplied by whoever builds the value.
        std::filesystem::path command_path;
        bool operator==(const Local&) const = default;
    };
    std::variant<Remote, Local> value;
    bool operator==(const McpServer&) const = default;
};

/// The JSON form of a remote server in one harness file.
struct RemoteEntryShape {
    struct Url {};           ///< {"url": U}
    struct ServerUrl {};     ///< {"serverUrl": U}
    struct Http {};          ///< {"type": "http", "url": U}
    struct HttpAllTools {};  ///< {"type": "http", "url": U, "tools": ["*"]}
    struct Remote {};        ///< {"type": "remote", "url": U}
    struct UrlDirect {};     ///< {"url": U, "exposure": "direct"}
    /// No entry: the application takes a remote server only in its own
    /// settings, at `place`.
    struct InApp {
        std::string_view app;
        std::string_view place;
    };
    std::variant<Url, ServerUrl, Http, HttpAllTools, Remote, UrlDirect, InApp> value;
};

/// The JSON form of a local server in one harness file.
enum class LocalEntryShape {
    Plain,      ///< {"command": C, "args": [...]}
    Stdio,      ///< {"type": "stdio", "command": C, "args": [...]}
    Local,      ///< {"type": "local", "command": C, "args": [...]}
    LocalArray  ///< {"type": "local", "command": [C, ...args]}
};

/// What the user does after an install so that the agent authenticates to the
/// server.
struct SignIn {
    /// A command line to run in a terminal.
    struct Command {
        std::string command;
        bool operator==(const Command&) const = default;
    };
    /// A step taken inside the agent, such as "/mcp".
    struct Harness {
        std::string step;
        bool operator==(const Harness&) const = default;
    };
    /// The agent asks for the sign-in the first time it connects.
    struct Automatic {
        bool operator==(const Automatic&) const = default;
    };
    std::variant<Command, Harness, Automatic> value;
    bool operator==(const SignIn&) const = default;
};

/// Gives the sign-in for the server of the given name.
using SignInFn = SignIn (*)(std::string_view server_name);

/// One JSON file from which a harness reads its servers.
struct McpConfigFile {
    RemoteEntryShape remote;
    std::filesystem::path path;
    /// The members leading from the root object to the map of servers.
    std::vector<std::string> key_path;
    /// Used in place of the harness's own sign-in for servers in this file.
    SignInFn sign_in = nullptr;
    /// A local server's command is written as the program's full path.
    bool full_path_command = false;
    /// The file is planned only when its folder already exists.
    bool only_if_folder_exists = false;
    LocalEntryShape local = LocalEntryShape::Plain;
};

}  // namespace corvu
