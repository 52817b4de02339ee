/*
 * Pins the exact wording update_error_text gives for three kinds of error, as users would read it.
 */
#include "pavek/update_error.hpp"

#include <gtest/gtest.h>

namespace pavek {
namespace {

TEST(UpdateErrorText, VersionIsQuotedAndIoIsTheSystemTextAlone) {
    EXPECT_EQ(update_error_text({UpdateError::Version{"1.x"}}), R"(invalid version "1.x")");
    // A quote inside the version comes out escaped. The Io and Replace checks below share one
    // system error and differ in the prefix.
    EXPECT_EQ(update_error_text({UpdateError::Version{"1\"2"}}), R"(invalid version "1\"2")");
    const tessarin::platform::IoError missing{std::make_error_code(std::errc::no_such_file_or_directory),
                                              "No such file or directory"};
    EXPECT_EQ(update_error_text({UpdateError::Io{missing}}), "No such file or directory");
    EXPECT_EQ(update_error_text({UpdateError::Replace{missing}}),
              "could not replace the running executable: No such file or directory");
}

}  // namespace
}  // namespace pavek
