#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "pavek/config.hpp"
#include "pavek/update_error.hpp"
#include "pavek/version.hpp"

namespace pavek {

/// One release archive of a manifest.
struct Target {
    std::string url;
    /// Hexadecimal SHA-256 of the archive, as the manifest writes it.
    std::string sha256;
    std::uint64_t size = 0;
};

/// One release, as its signed manifest describes it.
struct Manifest {
    SemVer version;
    /// Carried, never interpreted.
    std::string released_at;
    std::optional<std::string> commit;
    /// The oldest client version the service still accepts; never above `version`.
    SemVer min_supported;
    std::optional<std::string> notes_url;
    /// One archive per target triple, in byte order of the triples.
    std::map<std::string, Target> targets;

    /// The archive for `triple`, matched exactly; `NoTarget` when there is none.
    std::expected<std::reference_wrapper<const Target>, UpdateError> target(std::string_view triple) const;
};

/// A release newer than the running one.
struct AvailableUpdate {
    SemVer current;
    SemVer latest;
    std::optional<std::string> notes_url;
    /// The running version is below the oldest one the service still accepts.
    bool required = false;
};

/// Reads the manifest's bytes: one JSON object (white space around it) with
/// its members in any order, unknown ones skipped, none twice; `min_supported`
/// may not be above `version`. Every failure is `Manifest`; those of the JSON
/// reading name the line and column.
std::expected<Manifest, UpdateError> parse_manifest(std::string_view bytes);

/// The update the manifest offers over the running version, if its version
/// is above it.
std::optional<AvailableUpdate> available_update(const UpdaterConfig& config, const Manifest& manifest);

}  // namespace pavek
