#include "platform/utf8_text.hpp"

#include <gtest/gtest.h>

namespace tessarin::platform {
namespace {

TEST(Utf8Lossy, ReplacesEachMaximalIllFormedPart) {
    const std::string r = "\xEF\xBF\xBD";
    const std::pair<std::string_view, std::string> cases[] = {
        {"", ""},
        {"plain \xc3\xa9 \xe6\xbc\xa2 \xf0\x9f\x98\x80", "plain \xc3\xa9 \xe6\xbc\xa2 \xf0\x9f\x98\x80"},
        {"a\xff" "b", "a" + r + "b"},
        {"\x80\x80", r + r},
        {"\xe2\x82", r},                      // a cut sequence is one part
        {"\xe2\x82" "a", r + "a"},
        {"\xf0\x9f\x98", r},
        {"\xc0\xaf", r + r},                  // overlong: no lead byte can start it
        {"\xed\xa0\x80", r + r + r},          // a surrogate
        {"\xf4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
        {"\xe0\x80", r + r},
        {std::string_view("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& [bytes, expected] : cases) EXPECT_EQ(utf8_lossy(bytes), expected) << testing::PrintToString(bytes);
}

}  // namespace
}  // namespace tessarin::platform
