/*
 * Checks base64_encode against fixed input and output pairs, then its alphabet, padding and lack
 * of line breaks on longer input.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/base64.hpp"

namespace tessarin::platform {
namespace {

TEST(Base64, EncodesTheVectorsOfRfc4648) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases) EXPECT_EQ(base64_encode(c.in), c.out) << c.in;
}

TEST(Base64, UsesTheStandardAlphabetWithoutLineBreaks) {
    // 0xFB 0xFF: the two characters that differ between the alphabets.
    EXPECT_EQ(base64_encode("\xFB\xFF\xBF"), "+/+/");
    const std::string long_input(1000, '\x01');
    const std::string out = base64_encode(long_input);
    // Each started group of three bytes gives four characters: 1000 bytes make 334 groups, so 1336
    // characters.
    EXPECT_EQ(out.size(), 4 * ((long_input.size() + 2) / 3));
    EXPECT_EQ(out.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace tessarin::platform
