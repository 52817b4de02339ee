/*
 * Runs check_archive_url over a table of manifest addresses and compares one line of text per
 * case. The helper folds both outcomes into that line: address and file name on success, the error
 * text otherwise. One comparison thus covers the joining with the release folder, the normalising
 * and the reason for a refusal. The checks after the table vary the base as well.
 */
#include <gtest/gtest.h>

#include "pavek/apply.hpp"
#include "platform/url.hpp"

namespace pavek {
namespace {

std::string archive_url_outcome(std::string_view url, std::string_view base = "https://r.test/cli") {
    auto checked = check_archive_url(Target{std::string(url), "", 1}, base);
    if (!checked) return update_error_text(checked.error());
    return checked->url + " " + checked->file_name;
}

TEST(ArchiveUrl, OnlyPlainFilesUnderTheReleaseFolder) {
    const std::string not_under = ": not under the release folder";
    const std::string no_user = ": no username, password or query";
    const std::string not_plain = ": the file name is not plain";
    struct Case {
        std::string_view url;
        std::string expected;
    };
    const Case cases[] = {
        {"v0.2.0/t.tar.gz", "https://r.test/cli/v0.2.0/t.tar.gz t.tar.gz"},
        {"//v0.2.0/t.tar.gz", "https://r.test/cli/v0.2.0/t.tar.gz t.tar.gz"},
        {"https://r.test/cli/v0.2.0/t.zip", "https://r.test/cli/v0.2.0/t.zip t.zip"},
        {"HTTPS://R.TEST:443/cli/t_1-2.zip", "https://r.test/cli/t_1-2.zip t_1-2.zip"},
        {"https://r.test/cli/t.zip#part", "https://r.test/cli/t.zip#part t.zip"},
        {"https://other.test/cli/t.zip", "invalid manifest: archive address https://other.test/cli/t.zip" + not_under},
        {"http://r.test/cli/t.zip", "invalid manifest: archive address http://r.test/cli/t.zip" + not_under},
        {"https://r.test:8443/cli/t.zip",
         "invalid manifest: archive address https://r.test:8443/cli/t.zip" + not_under},
        {"https://r.test/client/t.zip", "invalid manifest: archive address https://r.test/client/t.zip" + not_under},
        {"https://r.test/cli/../t.zip", "invalid manifest: archive address https://r.test/cli/../t.zip" + not_under},
        {"../t.zip", "invalid manifest: archive address ../t.zip" + not_under},
        {"https://u:p@r.test/cli/t.zip", "invalid manifest: archive address https://u:p@r.test/cli/t.zip" + no_user},
        {"t.zip?x=1", "invalid manifest: archive address t.zip?x=1" + no_user},
        {"v1/a b.zip", "invalid manifest: archive address v1/a b.zip" + not_plain},
        {"v1/a%41.zip", "invalid manifest: archive address v1/a%41.zip" + not_plain},
        {"v1/.t.zip", "invalid manifest: archive address v1/.t.zip" + not_plain},
        {"v1/", "invalid manifest: archive address v1/" + not_plain},
        {"https://r.test:99999/cli/t.zip",
         "invalid manifest: archive address https://r.test:99999/cli/t.zip: " +
             std::string(tessarin::platform::url_error_message(tessarin::platform::UrlError::invalid_port))},
    };
    for (const auto& c : cases) EXPECT_EQ(archive_url_outcome(c.url), c.expected) << c.url;

    // Trailing slashes of the base change nothing; an unparsable base is named.
    EXPECT_EQ(archive_url_outcome("t.zip", "https://r.test/cli///"), "https://r.test/cli/t.zip t.zip");
    // Plain http passes when the base uses it too; port 80 is its default and vanishes from the
    // result.
    EXPECT_EQ(archive_url_outcome("http://r.test:80/cli/t.zip", "http://r.test/cli"), "http://r.test/cli/t.zip t.zip");
    // Only the start is compared, as the rest is the address parser's own message.
    EXPECT_TRUE(archive_url_outcome("t.zip", "no base").starts_with("invalid manifest: release address no base/: "));
}

}  // namespace
}  // namespace pavek
