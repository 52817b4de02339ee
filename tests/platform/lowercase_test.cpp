#include "platform/lowercase.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tessarin::platform {
namespace {

TEST(Lowercase, FullUnicodeMapping) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Sin", "sin"},
        {"\u00c4\u00d6\u00dc ABC", "\u00e4\u00f6\u00fc abc"},
        {"\u0130", "i\u0307"},                                     // one character becomes two
        {"\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c2"},  // final sigma
        {"\u03a3\u0391", "\u03c3\u03b1"},                          // sigma before a letter
        {"C:\\USERS\\X\\SCOOP\\", "c:\\users\\x\\scoop\\"},
        {std::string_view("A\xff", 2), std::string_view("a\xff", 2)},  // not UTF-8: kept
    };
    for (const auto& [text, lower] : cases) EXPECT_EQ(lowercase(text), lower) << text;
}

}  // namespace
}  // namespace tessarin::platform
