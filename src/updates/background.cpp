/*
 * Finds out whether a newer version is known and builds the notice for it. background_check
 * answers from the update cache while that is fresh; otherwise it goes through fetch_within,
 * writes the cache again and answers from the new entry. The fetch runs as a detached coroutine
 * that shares a FetchRace with the waiting side, which polls it until a result or the deadline
 * comes.
 */
#include "src/updates/background.hpp"

#include <memory>
#include <mutex>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "pavek/install.hpp"
#include "pavek/release.hpp"
#include "platform/clock.hpp"
#include "src/api/log.hpp"
#include "src/updates/http.hpp"

namespace tessarin::updates {

namespace {

using FetchResult = std::expected<pavek::Manifest, pavek::UpdateError>;

/// The fetch raced against the limit: it writes its result here when it ends,
/// whoever still waits for it.
struct FetchRace {
    // Guards `result`, which both sides touch. `config` needs no lock: it is complete before the
    // fetch is spawned and not changed afterwards.
    std::mutex mutex;
    std::optional<FetchResult> result;
    // A copy of its own, since the fetch may still be using it after fetch_within has returned and
    // the caller's configuration is gone.
    pavek::UpdaterConfig config;
};

// A finished fetch is noticed at most about this much later.
constexpr auto kRacePoll = std::chrono::milliseconds(5);

/// The latest manifest, or the failure's text; none when `deadline` passed first.
asio::awaitable<std::optional<FetchResult>> fetch_within(const pavek::UpdaterConfig& config,
                                                         std::chrono::milliseconds limit,
                                                         std::chrono::steady_clock::time_point deadline) {
    auto executor = co_await asio::this_coro::executor;
    auto race = std::make_shared<FetchRace>();
    race->config = config;
    // Abandoned at the deadline, the fetch must not go on to a request of its
    // own: every one it makes is over by then.
    if (config.http) race->config.http = within_deadline(config.http, deadline);
    // The coroutine holds `race` by value, so a fetch that ends after the deadline still has a
    // valid place to write to.
    asio::co_spawn(
        executor,
        [race, limit]() -> asio::awaitable<void> {
            auto fetched = co_await pavek::fetch_manifest(race->config, std::nullopt, limit);
            std::lock_guard lock(race->mutex);
            race->result = std::move(fetched);
        },
        asio::detached);
    asio::steady_timer timer(executor);
    for (;;) {
        {
            // The result is looked at before the clock, so one that is already there is taken even
            // when the deadline has just passed. The lock's block ends before the wait below, so
            // it is not held while the coroutine is suspended.
            std::lock_guard lock(race->mutex);
            if (race->result) co_return std::move(race->result);
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) co_return std::nullopt;
        // The last sleep is cut to the time left: with 2 ms to go it waits 2 ms, not 5.
        timer.expires_after(std::min<std::chrono::steady_clock::duration>(kRacePoll, deadline - now));
        co_await timer.async_wait(asio::use_awaitable);
    }
}

}  // namespace

void updater_debug(std::string_view target, std::string_view line) { api::log_debug(target, line); }

asio::awaitable<std::optional<pavek::UpdateNotice>> background_check(pavek::UpdaterConfig config,
                                                                     pavek::UpdateMode mode, CheckSeams seams) {
    // Read once, so the age test and the time written to the cache agree even if the fetch takes a
    // while.
    const std::uint64_t now = seams.unix_now ? seams.unix_now() : platform::unix_seconds();
    if (mode == pavek::UpdateMode::Off || !config.public_key) co_return std::nullopt;
    std::optional<pavek::Cache> cache = pavek::read_update_cache(config.state_dir);
    if (!cache || !pavek::within_a_day(cache->checked_at, now)) {
        // With a start 300 ms ago and a limit of 800 ms, the fetch has 500 ms left.
        const auto started = seams.started.value_or(platform::real_clock().now());
        auto fetched = co_await fetch_within(config, seams.fetch_limit, started + seams.fetch_limit);
        // Starts from the old entry, so a failed attempt keeps the version known before and moves
        // only `checked_at`. That also holds off the next attempt for a day.
        pavek::Cache next = cache.value_or(pavek::Cache{});
        next.checked_at = now;
        // Two layers: an empty optional is a time-out, an optional holding an error is a fetch
        // that failed in time.
        if (fetched && *fetched) {
            next.latest = (*fetched)->version;
            next.min_supported = (*fetched)->min_supported;
            next.notes_url = (*fetched)->notes_url;
        } else {
            const std::string failure = fetched ? pavek::update_error_text(fetched->error())
                                                : fmt::format("timed out after {} ms", seams.fetch_limit.count());
            updater_debug("pavek_updater", "background update check failed failure=" + failure);
        }
        pavek::write_update_cache(config.state_dir, next, updater_debug);
        cache = std::move(next);
    }
    // `cache` has a value here, either read fresh or just replaced. After a failed fetch an older
    // known version can still lead to a notice.
    if (!cache->latest || *cache->latest <= config.current_version) co_return std::nullopt;
    const auto method = pavek::detect_install_method(config);
    // `required` needs a minimum strictly above the running version: running 1.2.0 with a minimum
    // of 1.3.0 sets it, a minimum of 1.2.0 does not.
    co_return pavek::UpdateNotice{
        .binary_name = config.binary_name,
        .command = config.upgrade_command(method),
        .notes_url = cache->notes_url,
        .current = config.current_version,
        .latest = *cache->latest,
        .required = cache->min_supported && *cache->min_supported > config.current_version,
    };
}

}  // namespace tessarin::updates
