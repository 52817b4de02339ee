#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace tessarin::l10n {

/// The maker's web site, from which the terms, privacy, account and install
/// addresses are built. A placeholder under the reserved ".example" domain.
inline constexpr std::string_view kWebSite = "https://tessarin.example";
/// The program's source repository, which `cargo install --git` builds from.
inline constexpr std::string_view kSourceRepository = "https://git.tessarin.example/tessarin/cli";
/// The target triple this build is made for, as the version text and the
/// release manifests name it.
inline constexpr std::string_view kTargetTriple = "x86_64-unknown-linux-gnu";
/// The built-in base address of the service's API.
inline constexpr std::string_view kDefaultApiUrl = "https://api.tessarin.example";
/// Where crash reports are sent.
inline constexpr std::string_view kSupportEmail = "support@tessarin.example";

/// The shell command that installs the program through the install script.
std::string install_script_command();
/// The PowerShell command that does the same on Windows.
std::string install_script_command_windows();

using NamedText = std::pair<std::string, std::string>;

/// The 26 global message arguments (the docs variables of the guide first), built once
/// per process on first use. Every message may use them without being given
/// them; the agent skill texts fill their "{name}" placeholders from them.
std::span<const NamedText> builtin_defaults();

/// The value of one global argument, found in constant time.
std::optional<std::string_view> builtin_default(std::string_view name);

}  // namespace tessarin::l10n
