// The updater's HTTPS over the program's transport, against the local test
// service: limits, redirects, statuses, empty bodies and time-outs.
#include <gtest/gtest.h>

#include "pavek/fetch.hpp"
#include "pavek/release.hpp"
#include "platform/read_file.hpp"
#include "src/base/runtime.hpp"
#include "src/updates/http.hpp"
#include "tests/fake_service/service.hpp"

namespace tessarin::updates {
namespace {

using fake::Answer;

// The tests go through pavek::get_limited with the program's own transport underneath, and most
// compare a single text that stands for either the body's size or the error.
class UpdaterHttp : public ::testing::Test {
protected:
    // Without a value there is no total time-out, and a request can then be ended only by the
    // transport's own limits, such as the stall time-out.
    pavek::UpdaterHttpClient client(std::optional<std::chrono::milliseconds> total = std::nullopt) const {
        return {http_, total};
    }
    std::string url(std::string_view path) const { return service_.base_url() + std::string(path); }

    std::string outcome(std::string_view path, std::uint64_t limit,
                        std::optional<std::chrono::milliseconds> total = std::nullopt) {
        auto body = runtime_.block_on(pavek::get_limited(client(total), url(path), limit));
        return body ? "body of " + std::to_string(body->size()) : pavek::update_error_text(body.error());
    }

    Runtime runtime_{1, 1};
    fake::FakeService service_;
    std::shared_ptr<pavek::HttpGet> http_ = updater_http();
};

TEST_F(UpdaterHttp, LimitCountsArrivingBytes) {
    struct Case {
        std::size_t size;
        Answer::Delivery delivery;
        bool fits;
    };
    // The limit is 1000 bytes in every row, so 1000 is the largest body that fits and 1001 the
    // smallest that does not. Both are tried with each delivery, since a chunked body can be
    // judged only by counting.
    const Case cases[] = {
        {1000, Answer::Delivery::whole, true},    {1001, Answer::Delivery::whole, false},
        {1000, Answer::Delivery::chunked, true},  // no length announced
        {1001, Answer::Delivery::chunked, false}, {300000, Answer::Delivery::chunked, false},
    };
    for (const auto& c : cases) {
        Answer answer;
        answer.size = c.size;
        answer.delivery = c.delivery;
        service_.plan("GET", "/cli/latest.json", answer);
        EXPECT_EQ(outcome("/cli/latest.json", 1000),
                  c.fits ? "body of 1000" : url("/cli/latest.json") + ": response larger than 1000 bytes")
            << c.size;
    }
    const auto requests = service_.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().header("user-agent"), "pavek-updater/0.1.0");
    // The release folder is public to the updater: a request carries no authorization header,
    // although it goes over the program's transport.
    EXPECT_EQ(requests.front().header("authorization"), std::nullopt);
}

TEST_F(UpdaterHttp, RedirectsStatusesAndEmptyBodies) {
    // /r0 to /r9 redirect, which makes ten hops, and /r10 answers. These locations are full
    // addresses, while the second chain uses bare paths, so both forms are covered.
    for (int i = 0; i < 10; ++i)
        service_.plan("GET", "/r" + std::to_string(i), Answer::redirect(302, url("/r" + std::to_string(i + 1))));
    service_.plan("GET", "/r10", Answer::json(200, "{}"));
    EXPECT_EQ(outcome("/r0", 100), "body of 2");  // ten redirects followed

    // /s0 to /s10 redirect, one hop more than allowed. A good answer waits at /s11, so the error
    // can come only from the number of redirects.
    for (int i = 0; i < 11; ++i)
        service_.plan("GET", "/s" + std::to_string(i), Answer::redirect(301, "/s" + std::to_string(i + 1)));
    service_.plan("GET", "/s11", Answer::json(200, "{}"));
    EXPECT_TRUE(outcome("/s0", 100).starts_with("network error: ")) << outcome("/s0", 100);

    service_.plan("GET", "/moved", Answer::redirect(307, "/gone"));
    service_.plan("GET", "/gone", Answer::error(404, "not_found", "no"));
    EXPECT_EQ(outcome("/moved", 100), url("/moved") + ": server answered HTTP 404");  // the URL as passed

    service_.plan("GET", "/empty", Answer::json(200, ""));
    Answer no_content = Answer::json(204, "");
    no_content.content_type.clear();
    service_.plan("GET", "/none", no_content);
    EXPECT_EQ(outcome("/empty", 100), "body of 0");
    EXPECT_EQ(outcome("/none", 100), "body of 0");

    const std::size_t before = service_.requests().size();
    // "network error: " is 15 characters long, so this compares the start of the message. The
    // address contains spaces, and the one below has neither scheme nor host.
    EXPECT_EQ(outcome("/not a url", 100).substr(0, 15), "network error: ");
    auto bad = runtime_.block_on(pavek::get_limited(client(), "releases/latest.json", 100));
    ASSERT_FALSE(bad);
    EXPECT_TRUE(std::holds_alternative<pavek::UpdateError::Network>(bad.error().value));
    EXPECT_EQ(service_.requests().size(), before);  // neither went out
}

TEST_F(UpdaterHttp, TotalTimeOutIsANetworkError) {
    Answer slow = Answer::json(200, "{}");
    slow.delay = std::chrono::seconds(5);
    service_.plan("GET", "/slow", slow);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(outcome("/slow", 100, std::chrono::milliseconds(200)).starts_with("network error: "));
    // The bound is below the 5 s delay, so it shows that the 200 ms limit ended the request and
    // not the late answer.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
}

/// A clock that has moved on by `step` each time it is read: as if every
/// stretch between two readings, the making of the transport among them, took that long.
class SteppingClock final : public platform::Clock {
public:
    explicit SteppingClock(Duration step) : step_(step) {}
    // The step is added before the time is returned, so two readings in a row are always one step
    // apart. now() is const in the interface, which is why now_ has to be mutable.
    TimePoint now() const override { return now_ += step_; }
    // Sleeping moves the clock on without really waiting.
    void sleep_for(Duration duration) override { now_ += duration; }

private:
    Duration step_;
    mutable TimePoint now_{};
};

// The total time of a request counts from when it is asked for: what making
// the transport took is not given to the transfer again, so a request meant
// to be over by a deadline is. With nothing left the request is not sent.
TEST_F(UpdaterHttp, MakingTheTransportUsesUpTheTotalTime) {
    // One step of 300 ms is already more than the 200 ms the first client has in total, so its
    // time is used up before anything is sent.
    SteppingClock slow_start(std::chrono::milliseconds(300));
    const pavek::UpdaterHttpClient late{updater_http(std::chrono::seconds(30), HttpLane::command, slow_start),
                                        std::chrono::milliseconds(200)};
    service_.plan("GET", "/late", Answer::json(200, "{}"));
    const std::size_t before = service_.requests().size();
    auto body = runtime_.block_on(pavek::get_limited(late, url("/late"), 100));
    ASSERT_FALSE(body);
    EXPECT_EQ(pavek::update_error_text(body.error()), "network error: no time left for the request");
    // The address has a good answer planned, so an unchanged count shows that the failure came
    // before sending.
    EXPECT_EQ(service_.requests().size(), before);

    // The same clock goes on from where it stood, as only differences count. With 2000 ms in
    // total, one step of 300 still leaves 1700 for the transfer.
    const pavek::UpdaterHttpClient in_time{updater_http(std::chrono::seconds(30), HttpLane::command, slow_start),
                                           std::chrono::milliseconds(2000)};
    auto fetched = runtime_.block_on(pavek::get_limited(in_time, url("/late"), 100));
    EXPECT_TRUE(fetched) << pavek::update_error_text(fetched.error());
}

// A server that goes quiet, before its head or in the middle of a body, is a
// network error after the stall time-out, also without a total time-out.
TEST_F(UpdaterHttp, AStalledAnswerIsANetworkError) {
    const auto quiet = std::chrono::minutes(10);
    Answer before_head = Answer::json(200, "{}");
    before_head.delay = quiet;
    Answer mid_body;
    // The body is sent in two pieces with the quiet time between them, so the answer begins
    // normally and then stalls halfway.
    mid_body.delivery = Answer::Delivery::events;
    mid_body.content_type = "application/json";
    mid_body.events = {"{\"latest\":", "\"0.1.2\"}"};
    mid_body.event_gap = quiet;
    const std::pair<const char*, Answer> cases[] = {{"/before-head", before_head}, {"/mid-body", mid_body}};
    // There is no total time-out, so the 200 ms stall limit is what must end both requests, long
    // before the ten minutes are over.
    const pavek::UpdaterHttpClient stalling{updater_http(std::chrono::milliseconds(200)), std::nullopt};
    for (const auto& [path, answer] : cases) {
        service_.plan("GET", path, answer);
        auto body = runtime_.block_on(pavek::get_limited(stalling, url(path), 100));
        ASSERT_FALSE(body) << path;
        EXPECT_TRUE(std::holds_alternative<pavek::UpdateError::Network>(body.error().value)) << path;
    }
}

TEST_F(UpdaterHttp, UpdateOfferedFromTheReleaseFolder) {
    const std::string fixtures = std::string(TESSARIN_SOURCE_DIR) + "/tests/pavek/fixtures/";
    const std::string pub = platform::read_file(fixtures + "test.pub").value_or("");
    // The key is what follows the first line of the file. Without a line break, find gives npos,
    // npos + 1 wraps to 0 and the whole text is used.
    const std::string key = pub.substr(pub.find('\n') + 1);
    service_.plan("GET", "/cli/latest.json",
                  Answer::json(200, platform::read_file(fixtures + "manifest.json").value_or("")));
    Answer signature;
    signature.content_type = "text/plain";
    // The signature covers the manifest's exact bytes, so both files are served just as they are
    // read.
    signature.body = platform::read_file(fixtures + "manifest.json.minisig").value_or("");
    service_.plan("GET", "/cli/latest.json.minisig", signature);

    // The folder is given with a closing slash here, and the requests must still arrive at
    // /cli/latest.json without a doubled one.
    auto config = pavek::UpdaterConfig::create({}, url("/cli/"), "0.1.1", "x86_64-unknown-linux-gnu", key, "/h", "/h");
    ASSERT_TRUE(config);
    config->http = http_;
    auto update = runtime_.block_on(pavek::check_for_update(*config));
    ASSERT_TRUE(update) << pavek::update_error_text(update.error());
    // The result has two layers: the first says that the check worked, this one that it found a
    // newer release than 0.1.1.
    ASSERT_TRUE(*update);
    EXPECT_EQ((*update)->latest.to_string(), "0.1.2");
    EXPECT_EQ((*update)->notes_url, "https://tessarin.example/notes/0.1.2");
}

}  // namespace
}  // namespace tessarin::updates
