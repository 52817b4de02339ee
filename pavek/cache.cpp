/*
 * Keeps a small JSON record between runs, so that a notice, or another try at an installation that
 * failed, can be held back for a day. Reading goes from the file's bytes to `CacheFile`, whose
 * versions are still texts, and from there to `Cache` with parsed versions. A change made here
 * reads the stored record first, alters its own pair of fields and writes the whole record back,
 * so the other fields survive. An unusable record counts as an empty one, and a failed write does
 * not stop the caller.
 */
#include "pavek/cache.hpp"

#include <tuple>

#include <fmt/format.h>

#include "platform/atomic_write.hpp"
#include "platform/read_file.hpp"
#include "protocol/codec.hpp"

namespace pavek {
namespace {

/// The file as written: versions as texts, checked one by one after reading.
struct CacheFile {
    std::uint64_t checked_at = 0;
    std::optional<std::string> latest;
    std::optional<std::string> min_supported;
    std::optional<std::string> notes_url;
    std::optional<std::string> notified;
    std::optional<std::uint64_t> notified_at;
    std::optional<std::string> refused;
    std::optional<std::uint64_t> refused_at;
};

constexpr std::string_view kCacheFile = "update-check.json";

/// A version text read back: none stays none, anything but a version fails.
bool read_cached_version(const std::optional<std::string>& text, std::optional<SemVer>& into) {
    // Absent is a valid state and leaves `into` empty; only a text that is present and does not
    // parse makes the caller drop the cache.
    if (!text) return true;
    auto parsed = SemVer::parse(*text);
    if (!parsed) return false;
    into = std::move(*parsed);
    return true;
}

}  // namespace
}  // namespace pavek

namespace tessarin::protocol::codec {

// The specialisation must come before `read_from_text<CacheFile>` is used below, which is why the
// `pavek` namespace is closed and opened again around it.
template <>
struct RecordTable<pavek::CacheFile> {
    static constexpr std::string_view name = "UpdateCache";
    static constexpr auto fields() {
        using R = pavek::CacheFile;
        // `checked_at` is the one member not marked optional.
        return std::tuple{
            field("checked_at", &R::checked_at),
            field("latest", &R::latest, optional),
            field("min_supported", &R::min_supported, optional),
            field("notes_url", &R::notes_url, optional),
            field("notified", &R::notified, optional),
            field("notified_at", &R::notified_at, optional),
            field("refused", &R::refused, optional),
            field("refused_at", &R::refused_at, optional),
        };
    }
};

}  // namespace tessarin::protocol::codec

namespace pavek {

bool within_a_day(std::uint64_t since, std::uint64_t now) {
    // The order of the tests matters: the numbers are unsigned, so with `since` after `now` the
    // subtraction would wrap to a huge value. With `since` 1000, a `now` of 87399 is 86399 seconds
    // later and inside the day, while 87400 is exactly 86400 later and outside.
    return now >= since && now - since < CHECK_INTERVAL_SECONDS;
}

std::optional<Cache> read_update_cache(const std::filesystem::path& state_dir) {
    const auto bytes = tessarin::platform::read_regular_file(state_dir / kCacheFile, MAX_CACHE_BYTES);
    if (!bytes) return std::nullopt;
    auto file = tessarin::protocol::codec::read_from_text<CacheFile>(*bytes);
    if (!file) return std::nullopt;
    Cache cache;
    cache.checked_at = file->checked_at;
    cache.notes_url = std::move(file->notes_url);
    cache.notified_at = file->notified_at;
    cache.refused_at = file->refused_at;
    // One bad version rejects the whole cache, so callers never see a record that is only partly
    // filled.
    if (!read_cached_version(file->latest, cache.latest) ||
        !read_cached_version(file->min_supported, cache.min_supported) ||
        !read_cached_version(file->notified, cache.notified) || !read_cached_version(file->refused, cache.refused))
        return std::nullopt;
    return cache;
}

std::string update_cache_text(const Cache& cache) {
    using tessarin::protocol::JsonValue;
    const auto version = [](const std::optional<SemVer>& v) { return v ? JsonValue(v->to_string()) : JsonValue(); };
    JsonValue doc = JsonValue::object();
    doc["checked_at"] = cache.checked_at;
    doc["latest"] = version(cache.latest);
    doc["min_supported"] = version(cache.min_supported);
    // The first members are written as null when absent, while the four below are left out
    // altogether.
    doc["notes_url"] = cache.notes_url ? JsonValue(*cache.notes_url) : JsonValue();
    if (cache.notified) doc["notified"] = cache.notified->to_string();
    if (cache.notified_at) doc["notified_at"] = *cache.notified_at;
    if (cache.refused) doc["refused"] = cache.refused->to_string();
    if (cache.refused_at) doc["refused_at"] = *cache.refused_at;
    return doc.dump();
}

void write_update_cache(const std::filesystem::path& state_dir, const Cache& cache, const DebugEvent& debug) {
    // Written at the end of the check, while the run may wait for it: syncing
    // the disk took 50 ms there on a busy machine. A cache lost in a crash
    // only means one check more.
    tessarin::platform::AtomicWriteOptions options;
    options.durable = false;
    auto written = tessarin::platform::write_file_atomically(state_dir / kCacheFile, update_cache_text(cache), options);
    // `debug` may be empty, so it is tested before the call.
    if (!written && debug)
        debug("pavek_updater::cache", fmt::format("could not write the update cache error={}", written.error().text));
}

bool should_notify(const UpdaterConfig& config, const UpdateNotice& notice, std::uint64_t now,
                   const DebugEvent& debug) {
    Cache cache = read_update_cache(config.state_dir).value_or(Cache{});
    // Silence needs all of these at once. With 1.3.0 announced an hour ago, a notice for 1.2.0 or
    // 1.3.0 stays quiet, but one for 1.4.0 is shown, as is any required one.
    if (cache.notified && *cache.notified >= notice.latest && cache.notified_at && !notice.required &&
        within_a_day(*cache.notified_at, now))
        return false;
    cache.notified = notice.latest;
    cache.notified_at = now;
    // If this write fails the notice is still shown, and a later run may show it again.
    write_update_cache(config.state_dir, cache, debug);
    return true;
}

bool refused_within_a_day(const UpdaterConfig& config, const SemVer& version, std::uint64_t now) {
    const auto cache = read_update_cache(config.state_dir);
    // An empty `refused` compares unequal to any version, so a cache without a refusal gives
    // false. Unlike in `should_notify`, the version must match exactly: a newer release may be
    // tried at once.
    return cache && cache->refused == version && cache->refused_at && within_a_day(*cache->refused_at, now);
}

void remember_refused(const UpdaterConfig& config, const SemVer& version, std::uint64_t now, const DebugEvent& debug) {
    // Without a usable cache `checked_at` stays 0, which `within_a_day` does not take for a recent
    // check under a present-day clock.
    Cache cache = read_update_cache(config.state_dir).value_or(Cache{});
    cache.refused = version;
    cache.refused_at = now;
    write_update_cache(config.state_dir, cache, debug);
}

}  // namespace pavek
