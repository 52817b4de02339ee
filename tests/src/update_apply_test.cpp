// Installing a release against the local test service's release folder, with
// planned faults in the download: the program at a temporary path is the one
// replaced, and the update's temporary folder must be gone after every run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "pavek/apply.hpp"
#include "pavek/release.hpp"
#include "platform/read_file.hpp"
#include "src/base/runtime.hpp"
#include "src/updates/auto_update.hpp"
#include "src/updates/http.hpp"
#include "tests/fake_service/service.hpp"

namespace tessarin::updates {
namespace {

namespace fs = std::filesystem;
using fake::Answer;

// Each test gets a folder tree of its own holding the program, the install record and an empty tmp
// folder. TMPDIR points at that tmp folder for the length of the test, so whatever an update
// leaves behind shows up there and described() can check for it.
class ApplyUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep test processes running side by side apart. A
        // folder of the same name from an earlier run is removed first, since a leftover record or
        // program would change the outcome.
        root_ = fs::temp_directory_path() / ("tessarin-apply-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "bin");
        fs::create_directories(root_ / "tmp");
        // install_dir_ is assigned inside the argument, so it must come before write_record()
        // below, which uses it.
        fs::create_directories(install_dir_ = root_ / "home" / ".tessarin");
        program_ = root_ / "bin" / "tessarin";
        // The program is a small script, and the tests tell which version is installed by
        // searching its text. The unnamed stream is closed at the end of this statement, so the
        // bytes are on disk before the permissions are set.
        std::ofstream(program_) << "#!/bin/sh\necho 'tessarin 0.1.1'\n";
        fs::permissions(program_, fs::perms::owner_all);
        write_record(install_dir_);
        // The old value is copied before setenv, because the pointer from getenv may not survive a
        // change to the variable.
        if (const char* old = std::getenv("TMPDIR")) old_tmpdir_ = old;
        ::setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
    }
    // An unset TMPDIR and an empty one are different states, so the optional decides between
    // setting the old value again and unsetting the variable.
    void TearDown() override {
        if (old_tmpdir_)
            ::setenv("TMPDIR", old_tmpdir_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        fs::remove_all(root_);
    }

    // The record names "script" as the method and the program's folder as its dir; install_release
    // refuses an installation without this record. The folder is a parameter so that a test can
    // put the record somewhere other than install_dir_.
    void write_record(const fs::path& folder) const {
        std::ofstream(folder / "install.json")
            << R"({"method":"script","dir":")" << (root_ / "bin").string() << R"(","version":"0.1.1"})";
    }

    // The running version is fixed at 0.1.1 here, whatever the program file holds after an earlier
    // update in the same test. The configuration is returned by value, so a test may change its
    // copy, and all copies share the one http_ client.
    pavek::UpdaterConfig config(std::string target = std::string(fake::kReleaseTarget)) const {
        pavek::UpdaterCommands commands;
        commands.binary_name = "tessarin";
        auto made =
            pavek::UpdaterConfig::create(std::move(commands), service_.base_url() + "/cli", "0.1.1", std::move(target),
                                         std::string(fake::kReleasePublicKey), install_dir_, install_dir_);
        EXPECT_TRUE(made);
        made->http = http_;
        return *made;
    }

    /// The program at the temporary path, with the debug events kept.
    pavek::ApplyContext context() {
        // The callback writes into the fixture's events_, joining target and line with a space, so
        // a test can compare the whole event as one string.
        return {program_, [this](std::string_view target, std::string_view line) {
                    events_.push_back(std::string(target) + " " + std::string(line));
                }};
    }

    /// The outcome's text: "0.1.1 -> 0.2.0 updated", or the error's English text.
    std::string described(const std::expected<pavek::UpdateOutcome, pavek::UpdateError>& outcome) const {
        // This is checked before looking at the outcome, so a failed update has to clean up after
        // itself just as a successful one does.
        EXPECT_TRUE(fs::is_empty(root_ / "tmp")) << "the temporary folder stayed";
        if (!outcome) return pavek::update_error_text(outcome.error());
        return outcome->from.to_string() + " -> " + outcome->to.to_string() + (outcome->updated ? " updated" : "");
    }

    // A null `with` means the default configuration, and no version means the latest release. The
    // version text must parse, since the result is dereferenced unchecked. `used` is a named local
    // so that it lives until block_on returns.
    std::string apply(std::optional<std::string_view> version = std::nullopt,
                      const pavek::UpdaterConfig* with = nullptr) {
        std::optional<pavek::SemVer> asked;
        if (version) asked = *pavek::SemVer::parse(*version);
        const pavek::UpdaterConfig used = with ? *with : config();
        return described(runtime_.block_on(pavek::apply_update(used, asked, context())));
    }

    /// Serves `manifest` signed as the manifest of v0.2.0 and as the latest.
    void plan_manifest(const std::string& manifest) {
        // The same bytes go to both addresses, so the planned manifest is met whether the latest
        // or v0.2.0 is asked for. The signature is made over exactly these bytes, so even a
        // deliberately wrong manifest passes the signature check and fails at the step under test.
        for (const std::string path : {"/cli/latest.json", "/cli/v0.2.0/manifest.json"}) {
            service_.plan("GET", path, Answer::json(200, manifest));
            service_.plan("GET", path + ".minisig", Answer::json(200, fake::sign_release(manifest)));
        }
    }

    std::string archive_path() const { return "/cli/v0.2.0/" + fake::release_archive_name(); }
    // An unreadable program gives an empty text, which contains no version, so the tests that
    // search it fail instead of passing by accident.
    std::string installed() const { return platform::read_file(program_).value_or(""); }

    // The runtime is declared first and therefore destroyed last, after the service and the HTTP
    // client that are used with it.
    Runtime runtime_{1, 1};
    fake::FakeService service_;
    std::shared_ptr<pavek::HttpGet> http_ = updater_http();
    fs::path root_, install_dir_, program_;
    std::optional<std::string> old_tmpdir_;
    std::vector<std::string> events_;
};

TEST_F(ApplyUpdate, InstallsTheLatestAndRecordsItsVersion) {
    EXPECT_EQ(apply(), "0.1.1 -> 0.2.0 updated");
    EXPECT_NE(installed().find("tessarin 0.2.0"), std::string::npos);
    // The record has to follow the program: after the update it names 0.2.0 instead of the 0.1.1
    // that SetUp wrote.
    EXPECT_NE(platform::read_file(install_dir_ / "install.json").value_or("").find(R"("version":"0.2.0")"),
              std::string::npos);
    EXPECT_EQ(service_.count("GET", archive_path()), 1u);
}

TEST_F(ApplyUpdate, ChoosesTheReleaseBeforeDownloading) {
    // The running version asked for: nothing is fetched.
    EXPECT_EQ(apply("0.1.1"), "0.1.1 -> 0.1.1");
    // Asking for the running version is answered from the configuration alone, without even a
    // manifest request.
    EXPECT_TRUE(service_.requests().empty());
    // The latest is the running one: already current.
    service_.set_release({.latest = "0.1.1"});
    EXPECT_EQ(apply(), "0.1.1 -> 0.1.1");
    // A newer one asked for, below the latest and below its minimum: installed.
    service_.set_release({.latest = "0.4.0", .min_supported = "0.3.0"});
    // The minimum of 0.3.0 does not stop an upgrade to 0.2.0, and as the next check shows,
    // latest.json is not consulted for it.
    EXPECT_EQ(apply("0.2.0"), "0.1.1 -> 0.2.0 updated");
    EXPECT_EQ(service_.count("GET", "/cli/latest.json"), 1u);  // the one of the check above
    // Downgrades: to the latest's minimum, and below it.
    service_.set_release({.latest = "0.4.0", .min_supported = "0.1.0"});
    // The program file now holds 0.2.0, but the configuration still says 0.1.1 is running, so
    // 0.1.0 counts as a downgrade from 0.1.1. It equals the minimum of 0.1.0, which is still
    // allowed.
    EXPECT_EQ(apply("0.1.0"), "0.1.1 -> 0.1.0 updated");
    service_.set_release({.latest = "0.4.0", .min_supported = "0.1.1"});
    EXPECT_EQ(apply("0.1.0"), "version 0.1.0 is older than the oldest supported, 0.1.1");
    // The one download belongs to the accepted downgrade; the refused one ended before its archive
    // was fetched.
    EXPECT_EQ(service_.count("GET", "/cli/v0.1.0/" + fake::release_archive_name()), 1u);
}

// The manifest shown to the user is the one installed: a release published
// since is not looked at, and no manifest is fetched again.
TEST_F(ApplyUpdate, InstallsTheReleaseOfTheManifestGiven) {
    const auto shown = runtime_.block_on(pavek::fetch_manifest(config(), std::nullopt));
    ASSERT_TRUE(shown);
    // The reset clears the request log, so the count below covers the installation alone and not
    // the manifest fetch above.
    service_.reset();
    service_.set_release({.latest = "0.3.0"});
    EXPECT_EQ(described(runtime_.block_on(pavek::install_release(config(), *shown, context()))),
              "0.1.1 -> 0.2.0 updated");
    EXPECT_NE(installed().find("tessarin 0.2.0"), std::string::npos);
    // This is an assertion and not an expectation because the next line indexes the first request.
    ASSERT_EQ(service_.requests().size(), 1u);
    EXPECT_EQ(service_.requests()[0].target, archive_path());

    // The installation must still be the script's.
    fs::remove(install_dir_ / "install.json");
    // rfind with position 0 can match only at the start, so a result of 0 means that the text
    // begins with this phrase.
    EXPECT_EQ(described(runtime_.block_on(pavek::install_release(config(), *shown, context())))
                  .rfind("not installed by the install script", 0),
              0u);
}

// In automatic mode a release that failed to install is left for the day, as
// the check leaves the release folder for the day; a newer one is tried at once.
TEST_F(ApplyUpdate, AnAutomaticUpdateThatFailedWaitsADay) {
    constexpr std::uint64_t kNow = 1800000000;
    // The manifest is built from the broken archive itself, so size and digest agree and the
    // failure comes from the program's "exit 3" when it is tried. The archive's address is
    // returned so that the caller can count its downloads.
    const auto plan_broken = [this](const std::string& version) {
        const std::string name = "v" + version + "/" + fake::release_archive_name();
        const std::string broken = fake::release_archive(version, 0, "exit 3");
        const std::string manifest = fake::release_manifest(version, "0.1.0", name, broken);
        service_.plan("GET", "/cli/latest.json", Answer::json(200, manifest));
        service_.plan("GET", "/cli/latest.json.minisig", Answer::json(200, fake::sign_release(manifest)));
        service_.plan("GET", "/cli/" + name, Answer::json(200, broken));
        return "/cli/" + name;
    };
    struct Case {
        std::string version;
        std::uint64_t now;
        bool downloaded;
    };
    // The order of the rows matters, because the memory of a failure carries over from one to the
    // next. 0.2.0 fails at kNow, is skipped 86399 seconds later and is tried again at 86400. That
    // attempt fails too, yet 0.3.0 is downloaded at the very same second because it is another
    // version.
    const Case cases[] = {
        {"0.2.0", kNow, true},
        {"0.2.0", kNow + 86399, false},
        {"0.2.0", kNow + 86400, true},
        {"0.3.0", kNow + 86400, true},
    };
    for (const auto& c : cases) {
        // The reset makes each count that of its own row; otherwise the first download would still
        // be counted in the second row.
        service_.reset();
        const std::string archive = plan_broken(c.version);
        // A skipped release and a failed one both give a false result here, so the download count
        // below is what tells them apart.
        EXPECT_FALSE(runtime_.block_on(auto_update(config(), context(), c.now)));
        EXPECT_TRUE(fs::is_empty(root_ / "tmp"));
        EXPECT_EQ(service_.count("GET", archive), c.downloaded ? 1u : 0u) << c.version << " at " << c.now;
    }
    EXPECT_NE(installed().find("tessarin 0.1.1"), std::string::npos);
}

TEST_F(ApplyUpdate, DownloadedBytesMustMatchTheManifest) {
    const std::string archive = fake::release_archive("0.2.0");
    // The service's own manifest is used here, so the size it announces has to be that of this
    // archive, and the expected messages are built from it.
    const std::string n = std::to_string(archive.size());
    struct Case {
        std::string name;
        Answer answer;
        std::string expected;
    };
    // The answer is 4 MiB and sent in chunks, so the client cannot reject it by an announced
    // length and has to count what arrives.
    Answer much_longer;
    much_longer.size = 4 * 1024 * 1024;
    much_longer.delivery = Answer::Delivery::chunked;
    const Case cases[] = {
        {"one byte long", Answer::json(200, archive + "x"),
         "downloaded archive has the wrong size (expected " + n + " bytes, got " + std::to_string(archive.size() + 1) +
             ")"},
        {"one byte short", Answer::json(200, archive.substr(0, archive.size() - 1)),
         "downloaded archive has the wrong size (expected " + n + " bytes, got " + std::to_string(archive.size() - 1) +
             ")"},
    };
    for (const auto& c : cases) {
        service_.plan("GET", archive_path(), c.answer);
        EXPECT_EQ(apply(), c.expected) << c.name;
    }
    // Much too long: the download stops at the piece that passes the size.
    service_.plan("GET", archive_path(), much_longer);
    const std::string stopped = apply();
    const std::string prefix = "downloaded archive has the wrong size (expected " + n + " bytes, got ";
    ASSERT_TRUE(stopped.starts_with(prefix)) << stopped;
    // stoull stops at the first character that is not a digit, so the " bytes)" after the number
    // does no harm.
    const auto got = std::stoull(stopped.substr(prefix.size()));
    EXPECT_GT(got, archive.size());
    // The count may pass the size by as much as one piece holds, so no exact number is expected.
    // Less than 1 MiB out of 4 shows that the rest was not read.
    EXPECT_LT(got, 1024u * 1024u);
    EXPECT_NE(installed().find("tessarin 0.1.1"), std::string::npos);
}

TEST_F(ApplyUpdate, NothingRunsBeforeTheDigestMatches) {
    // The archived program creates this file when it runs, so its existence tells whether the
    // program was started.
    const fs::path marker = root_ / "ran";
    const std::string archive = fake::release_archive("0.2.0", 0, "touch '" + marker.string() + "'");
    std::string manifest = fake::release_manifest("0.2.0", "0.1.0", "v0.2.0/" + fake::release_archive_name(), archive);
    // The searched text is 11 characters long, so sha is the position of the first of the 64 hex
    // digits.
    const std::size_t sha = manifest.find(R"("sha256": ")") + 11;
    std::string wrong = manifest;
    // The wrong digest is in capitals while the message below expects small letters, so the
    // announced digest is also seen to be lowered before it is reported.
    wrong.replace(sha, 64, std::string(64, 'A'));
    plan_manifest(wrong);
    service_.plan("GET", archive_path(), Answer::json(200, archive));
    const std::string actual = manifest.substr(sha, 64);
    EXPECT_EQ(apply(), "downloaded archive failed SHA-256 verification (expected " + std::string(64, 'a') + ", got " +
                           actual + ")");
    EXPECT_FALSE(fs::exists(marker));

    // The same archive with its digest in capitals and spaces around: tried, so run.
    std::string upper = manifest;
    std::string digest = actual;
    // toupper is undefined for negative values, hence the cast to unsigned char first.
    for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    upper.replace(sha, 64, " " + digest + "  ");
    plan_manifest(upper);
    service_.plan("GET", archive_path(), Answer::json(200, archive));
    EXPECT_EQ(apply(), "0.1.1 -> 0.2.0 updated");
    // The marker appearing here also proves that the archive does create it when run, without
    // which its absence above would mean nothing.
    EXPECT_TRUE(fs::exists(marker));
}

TEST_F(ApplyUpdate, AnnouncedSizeAndTargetAreCheckedFirst) {
    const std::string archive = fake::release_archive("0.2.0");
    // Only the announced size is changed; the archive stays as it is and the manifest is signed
    // again.
    const auto with_size = [&](std::uint64_t size) {
        std::string manifest =
            fake::release_manifest("0.2.0", "0.1.0", "v0.2.0/" + fake::release_archive_name(), archive);
        const std::string field = "\"size\": " + std::to_string(archive.size());
        manifest.replace(manifest.find(field), field.size(), "\"size\": " + std::to_string(size));
        plan_manifest(manifest);
    };
    // The limit is 256 MiB, 256 * 1024 * 1024 = 268435456 bytes, and this is one more. It is
    // refused from the manifest alone, before any download.
    with_size(268435457);
    EXPECT_EQ(apply(), "invalid manifest: the archive is 268435457 bytes, above the 268435456 allowed");
    EXPECT_EQ(service_.count("GET", archive_path()), 0u);
    with_size(268435456);  // accepted, so downloaded and found short
    EXPECT_EQ(apply(), "downloaded archive has the wrong size (expected 268435456 bytes, got " +
                           std::to_string(archive.size()) + ")");
    EXPECT_EQ(service_.count("GET", archive_path()), 1u);

    const auto other = config("aarch64-unknown-linux-gnu");
    EXPECT_EQ(apply(std::nullopt, &other), "no release for target aarch64-unknown-linux-gnu");

    // The manifest is properly signed, yet an archive address on another host is still refused.
    // The download count stays at the 1 left by the size check above.
    plan_manifest(fake::release_manifest("0.2.0", "0.1.0", "https://elsewhere.test/cli/t.tar.gz", archive));
    EXPECT_EQ(apply(),
              "invalid manifest: archive address https://elsewhere.test/cli/t.tar.gz: not under the release folder");
    EXPECT_EQ(service_.count("GET", archive_path()), 1u);
    EXPECT_NE(installed().find("tessarin 0.1.1"), std::string::npos);
}

TEST_F(ApplyUpdate, AnUnwritableInstallRecordStillSucceeds) {
    // A folder so deep that install.json can be read there but its temporary
    // sibling's longer name passes the system's path limit: the rewrite fails.
    fs::path deep = root_ / "deep";
    while (deep.string().size() < 4075 - 201) deep /= std::string(200, 'd');
    deep /= std::string(4075 - deep.string().size() - 1, 'e');
    // Linux allows paths of 4095 characters plus the closing zero. "/install.json" adds 13 and
    // gives 4088, which fits, but a sibling whose name is more than 7 characters longer does not.
    ASSERT_EQ(deep.string().size(), 4075u);
    fs::create_directories(deep);
    write_record(deep);
    auto deep_config = config();
    deep_config.install_dir = deep;
    EXPECT_EQ(apply(std::nullopt, &deep_config), "0.1.1 -> 0.2.0 updated");
    EXPECT_NE(installed().find("tessarin 0.2.0"), std::string::npos);
    // The record keeps the old version although the program was replaced; the failed rewrite is
    // reported only through the debug event checked below.
    EXPECT_NE(platform::read_file(deep / "install.json").value_or("").find(R"("version":"0.1.1")"), std::string::npos);
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_TRUE(events_[0].starts_with("pavek_updater could not update install.json error=")) << events_[0];
}

}  // namespace
}  // namespace tessarin::updates
