// The background update check and its notices against the local test
// service's release folder, with the wall clock injected.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <unistd.h>

#include "pavek/cache.hpp"
#include "platform/read_file.hpp"
#include "src/base/runtime.hpp"
#include "src/updates/background.hpp"
#include "src/updates/http.hpp"
#include "tests/fake_service/service.hpp"

namespace tessarin::updates {
namespace {

namespace fs = std::filesystem;
using fake::Answer;

// All times in these tests are offsets from this fixed value, in seconds, so 86400 is one day and
// the real date plays no part.
constexpr std::uint64_t kNow = 1800000000;

// The state folder is private to the test and starts empty, so a test controls the cache
// completely through write_cache() and reads the result back byte for byte with cache_text().
class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override {
        state_ = fs::temp_directory_path() / ("tessarin-check-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(state_);
        fs::create_directories(state_);
    }
    void TearDown() override { fs::remove_all(state_); }

    // The update command is set here because the notice carries it, and check() prints it after
    // "via". The running version is 0.1.1 throughout, so a minimum above that makes a notice
    // required.
    pavek::UpdaterConfig config() const {
        pavek::UpdaterCommands commands;
        commands.binary_name = "tessarin";
        commands.update_command = "tessarin update";
        auto made = pavek::UpdaterConfig::create(std::move(commands), service_.base_url() + "/cli", "0.1.1",
                                                 std::string(fake::kReleaseTarget),
                                                 std::string(fake::kReleasePublicKey), state_, state_);
        EXPECT_TRUE(made);
        made->http = http_;
        return *made;
    }

    /// The notice's "latest (required)", or "none".
    std::string check(std::uint64_t now, pavek::UpdateMode mode = pavek::UpdateMode::Notify,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(800)) {
        // The lambda holds `now` by value, so the check sees one unmoving wall time. `limit` is a
        // real duration, which the time-out test below sets to 50 milliseconds.
        auto notice = runtime_.block_on(background_check(config(), mode, {[now] { return now; }, limit}));
        if (!notice) return "none";
        return notice->latest.to_string() + (notice->required ? " required" : "") + " via " + notice->command;
    }

    // Opening the stream truncates the file, so each call replaces the whole cache, including any
    // notice recorded in it.
    void write_cache(std::string_view text) const { std::ofstream(state_ / "update-check.json") << text; }
    // A missing file reads as "absent", which lets a test tell "no cache written" from an empty
    // one.
    std::string cache_text() const { return platform::read_file(state_ / "update-check.json").value_or("absent"); }
    // This counts requests for the manifest alone, not those for its signature, so one complete
    // fetch counts as 1.
    std::size_t fetches() const { return service_.count("GET", "/cli/latest.json"); }

    // Being declared first, the runtime is destroyed last, after the service and the HTTP client.
    Runtime runtime_{1, 1};
    fake::FakeService service_;
    std::shared_ptr<pavek::HttpGet> http_ = updater_http();
    fs::path state_;
};

TEST_F(UpdateCheck, AFreshCacheIsUsedForADay) {
    // The cache is 86399 seconds old, one second short of a day, and so still fresh. Its minimum
    // of 0.1.0 is below the running 0.1.1, so the notice is not a required one.
    const std::string cached = R"({"checked_at":)" + std::to_string(kNow - 86399) +
                               R"(,"latest":"0.1.5","min_supported":"0.1.0","notes_url":null})";
    write_cache(cached);
    EXPECT_EQ(check(kNow), "0.1.5 via tessarin update");
    EXPECT_EQ(fetches(), 0u);
    EXPECT_EQ(cache_text(), cached);  // not rewritten

    // A day old, or from the future: fetched, and rewritten with the fetch's time.
    for (const std::uint64_t checked : {kNow - 86400, kNow + 10}) {
        write_cache(R"({"checked_at":)" + std::to_string(checked) +
                    R"(,"latest":"0.1.5","min_supported":null,"notes_url":null,"notified":"0.1.5","notified_at":7})");
        EXPECT_EQ(check(kNow), "0.2.0 via tessarin update") << checked;
        // The rewrite replaces what the manifest provides but carries "notified" and "notified_at"
        // over unchanged. Losing them would bring back a notice that has already been shown that
        // day.
        EXPECT_EQ(cache_text(), R"({"checked_at":)" + std::to_string(kNow) +
                                    R"(,"latest":"0.2.0","min_supported":"0.1.0",)"
                                    R"("notes_url":"https://tessarin.example/notes/0.2.0","notified":"0.1.5",)"
                                    R"("notified_at":7})");
    }
    EXPECT_EQ(fetches(), 2u);
}

TEST_F(UpdateCheck, AFailedOrLateFetchStillMovesTheCheckTime) {
    // No cache and no answer: a cache of the attempt only, and no notice.
    service_.plan("GET", "/cli/latest.json", Answer::error(503, "overloaded", "busy"));
    EXPECT_EQ(check(kNow), "none");
    // The failed attempt is recorded with the current time and no latest version, so that the next
    // run does not ask the service again straight away.
    EXPECT_EQ(cache_text(),
              R"({"checked_at":)" + std::to_string(kNow) + R"(,"latest":null,"min_supported":null,"notes_url":null})");

    // An old cache keeps announcing its latest after a failure or a time-out.
    const std::string rest = R"(,"latest":"0.1.9","min_supported":"0.1.2","notes_url":null})";
    write_cache(R"({"checked_at":1)" + rest);
    service_.plan("GET", "/cli/latest.json", Answer::error(500, "internal", "down"));
    // The cached minimum of 0.1.2 is above the running 0.1.1, so the notice is required even
    // though the fetch failed.
    EXPECT_EQ(check(kNow), "0.1.9 required via tessarin update");
    // Only the time moves; everything after it stays byte for byte the same.
    EXPECT_EQ(cache_text(), R"({"checked_at":)" + std::to_string(kNow) + rest);

    write_cache(R"({"checked_at":1)" + rest);
    Answer late = Answer::json(200, "{}");
    late.delay = std::chrono::milliseconds(5000);
    service_.plan("GET", "/cli/latest.json", late);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(check(kNow + 5, pavek::UpdateMode::Auto, std::chrono::milliseconds(50)),
              "0.1.9 required via tessarin update");
    // The bound lies between the 50 ms limit and the 5 s delay, so it fails if the check waits for
    // the answer but leaves a slow machine ample room.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2000));
    EXPECT_EQ(cache_text(), R"({"checked_at":)" + std::to_string(kNow + 5) + rest);
}

TEST_F(UpdateCheck, OffModeAndUnacceptableCaches) {
    EXPECT_EQ(check(kNow, pavek::UpdateMode::Off), "none");
    EXPECT_EQ(cache_text(), "absent");
    EXPECT_TRUE(service_.requests().empty());

    // Despite its name this time is 100 seconds before kNow. read_update_cache() is not given a
    // time at all, so the cases below turn on the form of the text and not on its age.
    const std::string day_old = std::to_string(kNow - 100);
    struct Case {
        std::string text;
        bool read;
    };
    // Both the object and the plain array with the same six values in order are read. The rest are
    // rejected whole: text after the JSON, a repeated key, a time given as a string, a version of
    // two parts and a negative time.
    const Case cases[] = {
        {R"({"checked_at":)" + day_old + R"(,"latest":"0.1.5","min_supported":null,"notes_url":null})", true},
        {"[" + day_old + R"(,"0.1.5",null,null,null,null])", true},
        {R"({"checked_at":)" + day_old + R"(,"latest":"0.1.5","min_supported":null,"notes_url":null} x)", false},
        {R"({"checked_at":)" + day_old + R"(,"checked_at":)" + day_old + R"(,"latest":"0.1.5"})", false},
        {R"({"checked_at":")" + day_old + R"(","latest":"0.1.5"})", false},
        {R"({"checked_at":)" + day_old + R"(,"latest":"0.1"})", false},
        {R"({"checked_at":-1,"latest":"0.1.5"})", false},
    };
    for (const auto& c : cases) {
        write_cache(c.text);
        EXPECT_EQ(pavek::read_update_cache(state_).has_value(), c.read) << c.text;
    }

    // Every run reads the file: one larger than a cache ever is counts as
    // absent, however good its JSON, and the notice then writes a small one.
    const std::string good = cases[0].text;
    for (const std::size_t size : {pavek::MAX_CACHE_BYTES, pavek::MAX_CACHE_BYTES + 1}) {
        // Trailing spaces keep the JSON valid, so the size alone decides: exactly MAX_CACHE_BYTES
        // is read and one byte more is not.
        write_cache(good + std::string(size - good.size(), ' '));
        EXPECT_EQ(pavek::read_update_cache(state_).has_value(), size <= pavek::MAX_CACHE_BYTES) << size;
    }
    const pavek::UpdateNotice notice{
        "tessarin", "tessarin update", std::nullopt, *pavek::SemVer::parse("0.1.1"), *pavek::SemVer::parse("0.2.0"),
        false};
    // The loop's last write left the oversized cache in place. It counts as absent, so nothing
    // speaks against the notice, and recording it replaces the padded file with one of under 200
    // bytes.
    EXPECT_TRUE(pavek::should_notify(config(), notice, kNow, {}));
    EXPECT_LT(cache_text().size(), 200u);
}

TEST_F(UpdateCheck, NoticesOnceADayPerVersionAndRequiredOnEveryRun) {
    pavek::UpdateNotice notice{
        "tessarin", "tessarin update", std::nullopt, *pavek::SemVer::parse("0.1.1"), *pavek::SemVer::parse("0.2.0"),
        false};
    const auto cfg = config();
    // `notice` is captured by reference, so the later changes to its version and its required flag
    // take effect in the following calls.
    const auto notify = [&](std::uint64_t at) { return pavek::should_notify(cfg, notice, at, {}); };

    // No cache: shown, and a cache that makes the next check fetch.
    EXPECT_TRUE(notify(kNow));
    EXPECT_EQ(cache_text(), R"({"checked_at":0,"latest":null,"min_supported":null,"notes_url":null,)"
                            R"("notified":"0.2.0","notified_at":)" +
                                std::to_string(kNow) + "}");
    // 86399 seconds after the first notice the same version stays quiet. At 86400 it is shown
    // again, and the day starts anew from there.
    EXPECT_FALSE(notify(kNow + 86399));
    EXPECT_TRUE(notify(kNow + 86400));
    notice.latest = *pavek::SemVer::parse("0.3.0");
    // Only one second has passed since the last notice, but it was for 0.2.0, so 0.3.0 is
    // announced at once.
    EXPECT_TRUE(notify(kNow + 86401));
    notice.required = true;
    // The same version was shown a second ago; being required is what overrides the daily limit,
    // and the call after this shows that it does so repeatedly.
    EXPECT_TRUE(notify(kNow + 86402));
    EXPECT_TRUE(notify(kNow + 86403));
}

/// Notes the total time-out of each request it is given, and answers 200.
class RecordingGet final : public pavek::HttpGet {
public:
    // Nothing is sent: the call notes the time-out handed down to it, reports status 200 and
    // finishes without waiting. The recorded list therefore shows exactly what the deadline
    // wrapper passed on.
    asio::awaitable<std::expected<void, std::string>> get(std::string, std::optional<std::chrono::milliseconds> total,
                                                          pavek::HttpSink& sink) override {
        totals.push_back(total);
        sink.on_status(200);
        co_return std::expected<void, std::string>{};
    }
    std::vector<std::optional<std::chrono::milliseconds>> totals;
};

class NullSink final : public pavek::HttpSink {
public:
    bool on_status(std::uint16_t) override { return true; }
    bool on_data(std::string_view) override { return true; }
};

TEST(UpdateCheckDeadline, EveryRequestEndsByTheDeadlineAndNoneStartsAfterIt) {
    using std::chrono::milliseconds;
    Runtime runtime{1, 1};
    platform::ManualClock clock;
    auto inner = std::make_shared<RecordingGet>();
    // The deadline is a fixed point 800 ms from the clock's present time, shared by all requests
    // made through this wrapper.
    const auto http = within_deadline(inner, clock.now() + milliseconds(800), clock);
    NullSink sink;
    const auto get = [&](std::optional<milliseconds> total) {
        return runtime.block_on(http->get("http://127.0.0.1:1/latest.json", total, sink)).has_value();
    };
    EXPECT_TRUE(get(milliseconds(800)));
    clock.advance(milliseconds(750));  // the manifest came late: its signature gets what is left
    // With 750 of the 800 ms gone, 50 are left. A request for 800 is cut to 50 and one without a
    // time-out gets 50, while one for 10 keeps its 10, as the smaller of the two applies.
    EXPECT_TRUE(get(milliseconds(800)));
    EXPECT_TRUE(get(std::nullopt));
    EXPECT_TRUE(get(milliseconds(10)));
    clock.advance(milliseconds(50));
    // Exactly at the deadline nothing is left, so the request fails. It does not reach the inner
    // client either: five calls were made, but the expected list has four entries.
    EXPECT_FALSE(get(milliseconds(800)));
    const std::vector<std::optional<milliseconds>> expected{milliseconds(800), milliseconds(50), milliseconds(50),
                                                            milliseconds(10)};
    EXPECT_EQ(inner->totals, expected);
}

// The check's transfers run on a thread of their own: a command's request is
// answered while the check still waits on a release folder that stalls.
TEST_F(UpdateCheck, ACommandsRequestNeverWaitsBehindTheCheck) {
    Answer stalled = Answer::json(200, "{}");
    stalled.delay = std::chrono::milliseconds(5000);  // interrupted when the service stops
    service_.plan("GET", "/cli/latest.json", stalled);
    // The local variable hides the method of the same name, hence the `this->`.
    auto config = this->config();
    config.http = updater_http(std::chrono::seconds(30), HttpLane::background);
    const auto command_http = updater_http();
    // The flag is shared because the check runs detached, in a coroutine of its own, while the
    // test's coroutine polls it.
    auto check_done = std::make_shared<std::atomic<bool>>(false);
    const auto check = [config, check_done]() -> asio::awaitable<void> {
        (void)co_await background_check(config, pavek::UpdateMode::Auto,
                                        {[] { return kNow; }, std::chrono::milliseconds(500)});
        check_done->store(true);
    };
    // The closure called here is a temporary that lives to the end of the whole statement, so its
    // captures stay valid until block_on returns.
    const bool answered_during_check = runtime_.block_on([&]() -> asio::awaitable<bool> {
        const auto executor = co_await asio::this_coro::executor;
        asio::co_spawn(executor, check, asio::detached);
        asio::steady_timer timer(executor);
        // The command's request must start while the check is already waiting, or an answer would
        // prove nothing. The wait ends after 2000 rounds at most, and if no fetch has arrived by
        // then the count at the end of the test fails.
        for (int i = 0; i < 2000 && fetches() == 0; ++i) {
            timer.expires_after(std::chrono::milliseconds(1));
            co_await timer.async_wait(asio::use_awaitable);
        }
        NullSink sink;
        const auto got = co_await command_http->get(service_.base_url() + "/v1/me", std::nullopt, sink);
        // The flag is read right after the answer. The check gives up after about 500 ms, so a
        // command held up behind it would find the flag already set.
        const bool during = got.has_value() && !check_done->load();
        // The detached check uses the fixture's service and state folder, so it has to be over
        // before the test ends and these are torn down.
        while (!check_done->load()) {
            timer.expires_after(std::chrono::milliseconds(5));
            co_await timer.async_wait(asio::use_awaitable);
        }
        co_return during;
    }());
    EXPECT_TRUE(answered_during_check);
    EXPECT_EQ(fetches(), 1u);
}

}  // namespace
}  // namespace tessarin::updates
