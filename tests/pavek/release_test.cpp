/*
 * Runs fetch_manifest and check_for_update against a table of prepared answers in place of a
 * network. The fixture serves a signed manifest with its signature, and tests replace entries
 * through serve before they fetch. run_release drives the coroutine, which reaches TableGet
 * through the config and gets status and body back through the sink. TableGet also notes every
 * request, so tests can prove that one was not made.
 */
#include "pavek/release.hpp"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include "platform/read_file.hpp"

namespace pavek {
namespace {

std::string release_fixture(std::string_view name) {
    // An unreadable fixture becomes an empty text, which then shows up as a failed check in the
    // tests that use it.
    return tessarin::platform::read_file(std::string(TESSARIN_SOURCE_DIR) + "/tests/pavek/fixtures/" +
                                         std::string(name))
        .value_or("");
}

/// Answers from a table of URLs (404 for others) and notes each request.
class TableGet final : public HttpGet {
public:
    struct Reply {
        std::uint16_t status = 200;
        std::string body;
    };
    std::map<std::string, Reply> replies;
    std::vector<std::string> asked;
    // Grows in step with asked, so equal positions belong to the same request unless a test clears
    // one of them.
    std::vector<std::optional<std::chrono::milliseconds>> totals;

    // The coroutine owns its url by value, but only refers to the sink, which must live until the
    // coroutine has finished.
    asio::awaitable<std::expected<void, std::string>> get(std::string url,
                                                          std::optional<std::chrono::milliseconds> total,
                                                          HttpSink& sink) override {
        // Noted before the lookup, so a request answered with 404 counts as well.
        asked.push_back(url);
        totals.push_back(total);
        const auto found = replies.find(url);
        const Reply reply = found == replies.end() ? Reply{404, ""} : found->second;
        if (!sink.on_status(reply.status)) co_return std::unexpected(std::string("stopped"));
        // In two pieces, as a network would.
        const std::size_t half = reply.body.size() / 2;
        // The halves make the sink's running total matter: a body of 1048577 bytes arrives as
        // 524288 and 524289, neither of them over the limit alone.
        if (!sink.on_data(std::string_view(reply.body).substr(0, half))) co_return std::unexpected(std::string("w"));
        if (!sink.on_data(std::string_view(reply.body).substr(half))) co_return std::unexpected(std::string("w"));
        co_return std::expected<void, std::string>{};
    }
};

template <class T>
T run_release(asio::awaitable<T> task) {
    asio::io_context context;
    auto future = asio::co_spawn(context, std::move(task), asio::use_future);
    // Nothing of the task runs before this call. It returns once no work is left, so get() finds
    // the result ready, or rethrows what the task threw.
    context.run();
    return future.get();
}

class ReleaseFolder : public ::testing::Test {
protected:
    void SetUp() override {
        http_ = std::make_shared<TableGet>();
        serve("/latest.json", release_fixture("manifest.json"), release_fixture("manifest.json.minisig"));
    }

    void serve(const std::string& path, std::string manifest, std::string signature) {
        // The signature's address is the manifest's with `.minisig` added, the pair of requests
        // the code under test makes.
        http_->replies[kBase + path] = {200, std::move(manifest)};
        http_->replies[kBase + path + ".minisig"] = {200, std::move(signature)};
    }

    UpdaterConfig config(std::optional<std::string> key) const {
        auto made = UpdaterConfig::create({}, kBase, "0.1.1", "x86_64-unknown-linux-gnu", std::move(key), "/h", "/h");
        EXPECT_TRUE(made);
        // Set after creation and shared, so entries changed later through serve also reach configs
        // made earlier.
        made->http = http_;
        return *made;
    }

    std::string key() const {
        const std::string text = release_fixture("test.pub");
        // Skips the first line of the key file and takes the second without its line break. On an
        // empty text npos + 1 wraps to 0, and the key comes out empty instead of substr throwing.
        const std::size_t start = text.find('\n') + 1;
        return text.substr(start, text.find('\n', start) - start);
    }

    std::string error_of(const std::optional<SemVer>& version, std::optional<std::string> key) {
        auto fetched = run_release(fetch_manifest(config(std::move(key)), version));
        // A surprise success becomes the word `fetched` and shows as an ordinary text mismatch.
        return fetched ? std::string("fetched") : update_error_text(fetched.error());
    }

    static inline const std::string kBase = "https://r.test/cli";
    std::shared_ptr<TableGet> http_;
};

TEST_F(ReleaseFolder, LatestManifestFetchedVerifiedAndRead) {
    auto fetched = run_release(fetch_manifest(config(key()), std::nullopt, std::chrono::milliseconds(800)));
    ASSERT_TRUE(fetched) << update_error_text(fetched.error());
    EXPECT_EQ(fetched->version.to_string(), "0.1.2");
    EXPECT_EQ(http_->asked, (std::vector<std::string>{kBase + "/latest.json", kBase + "/latest.json.minisig"}));
    // Each request gets the whole time-out.
    EXPECT_EQ(http_->totals,
              (std::vector<std::optional<std::chrono::milliseconds>>(2, std::chrono::milliseconds(800))));

    // Without this, front() below would still be the 800 ms of the first fetch.
    http_->totals.clear();
    auto update = run_release(check_for_update(config(key())));
    ASSERT_TRUE(update) << update_error_text(update.error());
    ASSERT_TRUE(*update);
    EXPECT_EQ((*update)->latest.to_string(), "0.1.2");
    EXPECT_FALSE((*update)->required);
    // No time-out was passed, so the request carries 30 seconds.
    EXPECT_EQ(http_->totals.front(), std::chrono::milliseconds(30'000));
}

TEST_F(ReleaseFolder, FailuresInTheirOrder) {
    const std::string manifest = release_fixture("manifest.json");
    const std::string signature = release_fixture("manifest.json.minisig");
    EXPECT_EQ(error_of(std::nullopt, std::nullopt), "updates are not configured in this build");
    // White space alone is dropped when the config is created, so this is the same as no key.
    EXPECT_EQ(error_of(std::nullopt, " \n"), "updates are not configured in this build");
    EXPECT_TRUE(http_->asked.empty());  // no key: nothing is asked

    // A key that is not one is found only once both files are there.
    EXPECT_EQ(error_of(std::nullopt, "not base64!"),
              "invalid public key in this build: Invalid encoding in minisign data");
    // Nothing was asked before this fetch, so the two requests are its manifest and signature.
    EXPECT_EQ(http_->asked.size(), 2u);

    const auto v013 = SemVer::parse("0.1.3");
    // The signature still fits this manifest, so only the comparison of the versions can refuse
    // it.
    serve("/v0.1.3/manifest.json", manifest, signature);
    EXPECT_EQ(error_of(*v013, key()), "invalid manifest: asked for 0.1.3, the manifest describes 0.1.2");

    const auto v014 = SemVer::parse("0.1.4");
    http_->asked.clear();
    EXPECT_EQ(error_of(*v014, key()), "https://r.test/cli/v0.1.4/manifest.json: server answered HTTP 404");
    EXPECT_EQ(http_->asked.size(), 1u);  // the signature is not asked for

    // This body would fail to parse too; getting the signature error shows that verification comes
    // before reading.
    serve("/latest.json", "not json", signature);
    EXPECT_EQ(error_of(std::nullopt, key()),
              "manifest signature verification failed: The signature verification failed");

    serve("/latest.json", std::string(1048577, ' '), signature);
    EXPECT_EQ(error_of(std::nullopt, key()), "https://r.test/cli/latest.json: response larger than 1048576 bytes");
    // A manifest of exactly 1048576 bytes passes the size check, so the error moves on to the
    // signature, one byte over its own limit. Its size is judged before anything is verified.
    serve("/latest.json", std::string(1048576, ' '), std::string(4097, 'x'));
    EXPECT_EQ(error_of(std::nullopt, key()), "https://r.test/cli/latest.json.minisig: response larger than 4096 bytes");
    // `untrusted comment: ` fills the bytes 0 to 18, which puts the first invalid byte at index
    // 19.
    serve("/latest.json", manifest, "untrusted comment: \xff\xfe\n");
    EXPECT_EQ(error_of(std::nullopt, key()),
              "manifest signature verification failed: invalid utf-8 sequence of 1 bytes from index 19");
}

}  // namespace
}  // namespace pavek
