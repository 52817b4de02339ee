#pragma once
// What is installed on this machine, read back for doctor: which harnesses
// hold the skill, and how each recorded server entry looks. Reads only, takes
// no lock and never fails: whatever cannot be read is left out.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "corvu/harnesses.hpp"
#include "corvu/install_payload.hpp"
#include "protocol/json_value.hpp"

namespace corvu {

/// A command as recorded, and whether that program exists now.
struct FoundCommand {
    std::string command;
    bool found = false;
    bool operator==(const FoundCommand&) const = default;
};

/// What one recorded server entry is.
struct ServerEntryState {
    struct Remote {
        std::string url;
        bool operator==(const Remote&) const = default;
    };
    struct Local {
        std::string command;
        bool found = false;
        bool operator==(const Local&) const = default;
    };
    /// An entry of the server's name with neither form.
    struct Unknown {
        bool operator==(const Unknown&) const = default;
    };
    std::variant<Remote, Local, Unknown> value;
    bool operator==(const ServerEntryState&) const = default;
};

struct HarnessStatus {
    /// Harnesses whose skill folder holds a "SKILL.md" file, in table order.
    std::vector<std::string_view> skills;
    /// One item per configuration place holding an entry of the server's name.
    std::vector<std::pair<ServerEntryState, std::string_view>> servers;
};

/// An absolute command is found when it exists and is no folder; a name when
/// a `path_dirs` folder holds it as an executable file.
FoundCommand command_exists(std::span<const std::filesystem::path> path_dirs, std::string_view command);

/// A URL ("url", "httpUrl", "serverUrl", the first that is a string) makes an
/// entry remote; else a "command" string, or an array's first string, local.
ServerEntryState classify_server_entry(std::span<const std::filesystem::path> path_dirs,
                                       const tessarin::protocol::JsonValue& entry);

/// What is installed in `scope`; only the payload's name is read.
HarnessStatus harness_status(const HarnessContext& context, const InstallPayload& payload, Scope scope);

}  // namespace corvu
