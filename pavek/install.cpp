/*
 * Works out how the running program was installed, and from that which command upgrades it and
 * whether the updater may replace it. The install record is consulted first; words in the
 * executable's resolved path decide when the record is absent or does not settle the matter. Only
 * a record can yield the script method, and that is the one method `refusal_text` lets through.
 */
#include "pavek/install.hpp"

#include <tuple>

#include "platform/atomic_write.hpp"
#include "platform/executable.hpp"
#include "platform/lowercase.hpp"
#include "platform/read_file.hpp"
#include "platform/utf8_text.hpp"
#include "protocol/codec.hpp"

namespace tessarin::protocol::codec {

// Must stand before the record is read or written below. Only `method` is not marked optional.
template <>
struct RecordTable<pavek::InstallRecord> {
    static constexpr std::string_view name = "InstallRecord";
    static constexpr auto fields() {
        using R = pavek::InstallRecord;
        return std::tuple{
            field("method", &R::method),
            field("dir", &R::dir, optional),
            field("version", &R::version, optional),
        };
    }
};

}  // namespace tessarin::protocol::codec

namespace pavek {
namespace {

namespace fs = std::filesystem;
namespace platform = tessarin::platform;
namespace codec = tessarin::protocol::codec;

constexpr std::string_view kRecordFile = "install.json";

fs::path canonical_or_given(const fs::path& path) {
    std::error_code error;
    fs::path resolved = fs::canonical(path, error);
    // A path that cannot be resolved is used as it stands, so detection still goes on.
    return error ? path : resolved;
}

/// What the executable's path says about its package manager; never a script
/// install, which only the record can tell.
InstallMethod from_path_words(const fs::path& executable) {
    std::string text = platform::to_valid_utf8(executable.string());
    for (char& c : text)
        if (c == '\\') c = '/';
    // Separators and case are levelled before the search, so that one spelling of each word is
    // enough: "C:\Tools\Scoop\apps\t.exe" becomes "c:/tools/scoop/apps/t.exe" and holds "/scoop/".
    text = platform::lowercase(text);
    const auto holds = [&](std::string_view word) { return text.find(word) != std::string::npos; };
    // The slashes in each word make it match whole folder names: "/opt/scooper/t" is not a Scoop
    // install.
    if (holds("/cellar/") || holds("/homebrew/") || holds("/linuxbrew/")) return {InstallMethod::Homebrew{}};
    if (holds("/scoop/")) return {InstallMethod::Scoop{}};
    if (holds("/.cargo/bin/")) return {InstallMethod::Cargo{}};
    return {InstallMethod::Unknown{}};
}

}  // namespace

InstallMethod detect_install_method(const UpdaterConfig& config) {
    return detect_install_method(config, platform::running_executable());
}

InstallMethod detect_install_method(const UpdaterConfig& config, const std::optional<fs::path>& executable) {
    if (!executable) return {InstallMethod::Unknown{}};
    // Links are followed first. A link in "/usr/local/bin" that leads into a "Cellar" folder shows
    // its package manager only in the resolved path.
    const fs::path path = canonical_or_given(*executable);
    if (const auto record = read_install_record(config.install_dir)) {
        // A package manager named in the record is believed wherever the executable lies; only the
        // script method is checked against the folder.
        if (record->method == "scoop") return {InstallMethod::Scoop{}};
        if (record->method == "cargo") return {InstallMethod::Cargo{}};
        if (record->method == "homebrew") return {InstallMethod::Homebrew{}};
        if (record->method == "script" && record->dir) {
            std::error_code error;
            // Resolved like the executable's path, so that a folder recorded through a link still
            // compares equal.
            const fs::path dir = fs::canonical(fs::path(*record->dir), error);
            // A record whose folder is gone or is another one describes another copy.
            if (!error && dir == path.parent_path()) return {InstallMethod::Script{dir}};
        }
    }
    // Also reached with a record whose method is unknown or whose folder does not match. A script
    // record for "/opt/t" beside a program in "/srv/.cargo/bin" therefore gives Cargo.
    return from_path_words(path);
}

// A member of the config, defined beside the methods it tells apart.
const std::string& UpdaterConfig::upgrade_command(const InstallMethod& method) const {
    using M = InstallMethod;
    if (std::holds_alternative<M::Homebrew>(method.value)) return homebrew_command;
    if (std::holds_alternative<M::Scoop>(method.value)) return scoop_command;
    if (std::holds_alternative<M::Cargo>(method.value)) return cargo_command;
    // Script and unknown installs share this command.
    return update_command;
}

std::optional<std::string> refusal_text(const InstallMethod& method, const UpdaterConfig& config) {
    using M = InstallMethod;
    // None means the update may go ahead; a text is the reason it may not, with the command to use
    // instead.
    if (std::holds_alternative<M::Script>(method.value)) return std::nullopt;
    if (std::holds_alternative<M::Homebrew>(method.value)) return "installed with Homebrew: " + config.homebrew_command;
    if (std::holds_alternative<M::Scoop>(method.value)) return "installed with Scoop: " + config.scoop_command;
    if (std::holds_alternative<M::Cargo>(method.value)) return "installed with cargo: " + config.cargo_command;
    return "not installed by the install script: reinstall with `" + config.install_command + "` (Windows: `" +
           config.install_command_windows + "`)";
}

std::optional<InstallRecord> read_install_record(const fs::path& folder) {
    const auto bytes = platform::read_regular_file(folder / kRecordFile, platform::MAX_TEXT_FILE_BYTES);
    if (!bytes) return std::nullopt;
    // The record is an object; the codec's array form is no install record.
    const std::string_view text = *bytes;
    // Skips the four characters JSON allows as white space, so an indented record is accepted
    // while an empty or blank file is none.
    const std::size_t first = text.find_first_not_of(" \t\n\r");
    if (first == std::string_view::npos || text[first] != '{') return std::nullopt;
    auto record = codec::read_from_text<InstallRecord>(text);
    if (!record) return std::nullopt;
    return std::move(*record);
}

std::expected<void, UpdateError> write_install_record(const fs::path& folder, const SemVer& version) {
    auto record = read_install_record(folder);
    // Without a readable record there is nothing to update and the call succeeds. None is created,
    // since how the program was installed would be a guess.
    if (!record) return {};
    // Only the version changes; method and folder are written back as read, which keeps
    // `detect_install_method` giving the same answer after an update.
    record->version = version.to_string();
    auto written = platform::write_file_atomically(folder / kRecordFile, codec::write_to_text(*record));
    if (!written) return std::unexpected(UpdateError{UpdateError::Io{std::move(written.error())}});
    return {};
}

}  // namespace pavek
