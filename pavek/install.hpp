#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "pavek/config.hpp"
#include "pavek/update_error.hpp"
#include "pavek/version.hpp"

namespace pavek {

/// How the running program was installed; only the install script's
/// installation may update itself.
struct InstallMethod {
    struct Script {
        /// The folder of the running executable.
        std::filesystem::path dir;
        bool operator==(const Script&) const = default;
    };
    struct Homebrew {
        bool operator==(const Homebrew&) const = default;
    };
    struct Scoop {
        bool operator==(const Scoop&) const = default;
    };
    struct Cargo {
        bool operator==(const Cargo&) const = default;
    };
    struct Unknown {
        bool operator==(const Unknown&) const = default;
    };

    std::variant<Script, Homebrew, Scoop, Cargo, Unknown> value;

    bool may_update_itself() const { return std::holds_alternative<Script>(value); }
    bool operator==(const InstallMethod&) const = default;
};

/// install.json, which the install script leaves in the install folder.
struct InstallRecord {
    /// "script", "homebrew", "scoop", "cargo", or a text recognised as nothing.
    std::string method;
    std::optional<std::string> dir;
    std::optional<std::string> version;
};

/// The method of the running executable: the install record when it names
/// one (a script install only when its folder is the executable's), else the
/// words of the executable's path. Never fails.
InstallMethod detect_install_method(const UpdaterConfig& config);

/// The same for an executable at `executable` (none: not known).
InstallMethod detect_install_method(const UpdaterConfig& config,
                                    const std::optional<std::filesystem::path>& executable);

/// Why an installation made this way may not update itself; none when it may.
std::optional<std::string> refusal_text(const InstallMethod& method, const UpdaterConfig& config);

/// install.json of `folder`, read strictly; none when it is missing,
/// unreadable or not a record (no method, a key twice, a wrong type).
std::optional<InstallRecord> read_install_record(const std::filesystem::path& folder);

/// Sets the version of `folder`'s install record and writes it back in one
/// move, with only `method`, `dir` and `version`. Without a record nothing is
/// written. A failed write is `Io`.
std::expected<void, UpdateError> write_install_record(const std::filesystem::path& folder, const SemVer& version);

}  // namespace pavek
