#pragma once
// The update cache, update-check.json: when the release folder was last asked,
// what it said, and which version the last notice announced.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "pavek/config.hpp"
#include "pavek/trial.hpp"
#include "pavek/version.hpp"

namespace pavek {

/// One day, both between checks and between notices of one version.
inline constexpr std::uint64_t CHECK_INTERVAL_SECONDS = 86400;

/// The largest cache file read: the program writes a few hundred bytes, and
/// every run reads the file, so anything larger is not one of ours.
inline constexpr std::size_t MAX_CACHE_BYTES = 8192;

struct Cache {
    /// Unix seconds of the last check, successful or not.
    std::uint64_t checked_at = 0;
    std::optional<SemVer> latest;
    std::optional<SemVer> min_supported;
    std::optional<std::string> notes_url;
    std::optional<SemVer> notified;
    std::optional<std::uint64_t> notified_at;
    /// The release whose automatic installation last failed, and when.
    std::optional<SemVer> refused;
    std::optional<std::uint64_t> refused_at;

    bool operator==(const Cache&) const = default;
};

/// A newer release than the running one, as the cache knows it.
struct UpdateNotice {
    std::string binary_name;
    /// What the user runs to upgrade this installation.
    std::string command;
    std::optional<std::string> notes_url;
    SemVer current;
    SemVer latest;
    /// The running version is below the release's minimum.
    bool required = false;
};

/// Whether `now` lies in the day that began at `since`; a `since` in the
/// future (the clock was set back) never counts as within it.
bool within_a_day(std::uint64_t since, std::uint64_t now);

/// The cache of `state_dir`; none when it is missing, unreadable, larger than
/// `MAX_CACHE_BYTES` or not exactly a cache (a member twice, a wrong type, a
/// bad version, text after it).
std::optional<Cache> read_update_cache(const std::filesystem::path& state_dir);

/// The cache as compact JSON: `checked_at`, `latest`, `min_supported`,
/// `notes_url` (null when absent), then `notified`, `notified_at`, `refused`
/// and `refused_at` when present.
std::string update_cache_text(const Cache& cache);

/// Writes the cache in one move; a failure is only a debug event.
void write_update_cache(const std::filesystem::path& state_dir, const Cache& cache, const DebugEvent& debug);

/// Whether to show `notice` now: not when its version (or a newer one) was
/// announced within the day and it is not required. Showing it records it.
bool should_notify(const UpdaterConfig& config, const UpdateNotice& notice, std::uint64_t now, const DebugEvent& debug);

/// Whether the automatic installation of `version` failed within the day
/// before `now`: it is not downloaded and tried again before the day is over,
/// as the check itself asks once a day whatever it got.
bool refused_within_a_day(const UpdaterConfig& config, const SemVer& version, std::uint64_t now);

/// Records that the automatic installation of `version` failed at `now`.
void remember_refused(const UpdaterConfig& config, const SemVer& version, std::uint64_t now, const DebugEvent& debug);

}  // namespace pavek
