#pragma once
// Installing a release: choosing it, checking where its archive lies,
// downloading and verifying the archive, and putting its program in place.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "pavek/config.hpp"
#include "pavek/manifest.hpp"
#include "pavek/trial.hpp"
#include "pavek/update_error.hpp"
#include "pavek/version.hpp"

namespace pavek {

/// The largest release archive downloaded, as its manifest announces it.
inline constexpr std::uint64_t MAX_ARCHIVE_BYTES = 268435456;

/// What an update did.
struct UpdateOutcome {
    SemVer from;
    /// The version now installed; `from` again when nothing was installed.
    SemVer to;
    bool updated = false;
};

/// A release archive's address, accepted for download.
struct ArchiveLocation {
    /// Parsed, resolved and normalised.
    std::string url;
    /// Its last path segment: ASCII letters, digits, "-", "." and "_", not
    /// starting with ".".
    std::string file_name;
};

/// Accepts a target's address only under the release folder
/// ("{release_base_url}/"): same scheme, host and effective port, a path
/// inside the folder's, no user information or query, and a plain file name.
/// An address without "://" is relative to the folder. Failures are
/// `Manifest`, naming the address as the manifest wrote it.
std::expected<ArchiveLocation, UpdateError> check_archive_url(const Target& target, std::string_view release_base_url);

/// What an update works on beside its configuration: the running executable
/// (none: the system does not tell) and where debug events go.
struct ApplyContext {
    std::optional<std::filesystem::path> executable;
    DebugEvent debug;
};

/// Installs the latest release, or `version` when one is asked for: the
/// install method must be the script's; the asked version, or the latest when
/// it is newer, is fetched and checked (a downgrade no lower than the latest
/// release's `min_supported`); its archive is streamed to a temporary folder
/// under size and SHA-256 checks, and only then is its program taken out,
/// tried and put at the executable's path. The temporary folder is removed
/// on every path; before the replacement nothing installed has changed. A
/// failure to rewrite install.json is only a debug event.
asio::awaitable<std::expected<UpdateOutcome, UpdateError>> apply_update(const UpdaterConfig& config,
                                                                        std::optional<SemVer> version,
                                                                        ApplyContext context);

/// Installs the release that `manifest` describes, as fetched and verified
/// by `fetch_manifest` when it was shown to the user, with no manifest
/// fetched again: what is installed is what was confirmed. The install
/// method must be the script's; the rest is `apply_update`'s from the
/// archive's address on.
asio::awaitable<std::expected<UpdateOutcome, UpdateError>> install_release(const UpdaterConfig& config,
                                                                           const Manifest& manifest,
                                                                           ApplyContext context);

}  // namespace pavek
