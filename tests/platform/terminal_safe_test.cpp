#include <gtest/gtest.h>

#include "platform/terminal_safe.hpp"

namespace tessarin::platform {
namespace {

using namespace std::literals;

TEST(TerminalSafe, RemovesControlAndBidiCharacters) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"tab\tand\nline", "tab\tand\nline"},
        {"carriage\r\nreturn", "carriage\nreturn"},
        {"\x1b[31mred\x1b[0m", "[31mred[0m"},  // only the escape character goes
        {"nul\x00"
         "bell\x07"sv,
         "nulbell"},
        {"del\x7f"
         "c1\xc2\x9b"
         "end",
         "delc1end"},
        {"evil\xe2\x80\xaetxt.exe", "eviltxt.exe"},  // right-to-left override
        {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad\xe2\x80\xae", ""},
        {"iso\xe2\x81\xa6x\xe2\x81\xa9", "isox"},
        {"marks\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", "marks"},
        {"kept\xe2\x80\x8b\xef\xbb\xbf\xe2\x80\xa8\xee\x80\x80",
         "kept\xe2\x80\x8b\xef\xbb\xbf\xe2\x80\xa8\xee\x80\x80"},
        {"caf\xc3\xa9 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xf0\x9f\x98\x80"},
        {"\x01\x02\x1f", ""},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(terminal_safe(std::string(input.data(), input.size())), expected) << input;
        std::string in_place(input);
        terminal_safe_in_place(in_place);
        EXPECT_EQ(in_place, expected) << input;
    }
}

// Printable ASCII is passed a block at a time, four blocks while there are
// four: what goes is found wherever it stands in a long text, the text in
// place is cleaned as a copy is, and a text is told clean only when nothing goes.
TEST(TerminalSafe, WhatGoesIsFoundAnywhereInALongText) {
    const std::string plain =
        "the answer goes on and on and on, past a word, past a block of sixteen and four of them, to the end";
    const std::pair<std::string_view, bool> inserts[] = {
        {"\x1b", true}, {"\x7f", true}, {"\xc2\x9b", true},  {"\xe2\x80\xae", true},
        {"\t", false},  {"\n", false},  {"\xc3\xa9", false}, {"\xff", false},
    };
    for (std::size_t at = 0; at <= plain.size(); ++at) {
        for (const auto& [insert, removed] : inserts) {
            const std::string text = plain.substr(0, at) + std::string(insert) + plain.substr(at);
            const std::string expected = removed ? plain : text;
            EXPECT_EQ(terminal_safe(text), expected) << at << " " << testing::PrintToString(insert);
            EXPECT_EQ(is_terminal_safe(text), !removed) << at << " " << testing::PrintToString(insert);
            std::string in_place = text;
            terminal_safe_in_place(in_place);
            EXPECT_EQ(in_place, expected) << at << " " << testing::PrintToString(insert);
        }
    }
}

TEST(TerminalSafe, BytesThatAreNotUtf8StayWithoutHidingControls) {
    // A lone continuation byte stays; the escape after it is still removed.
    EXPECT_EQ(terminal_safe("a\x80\x1b"
                            "b"),
              "a\x80"
              "b");
    // An overlong encoding of ESC is not decoded as ESC, and is kept as bytes.
    EXPECT_EQ(terminal_safe("\xc0\x9b"), "\xc0\x9b");
    // Stray bytes on both sides of a removed character do not join into one.
    const std::pair<std::string_view, std::string_view> joins[] = {
        {"\xc2\x01\x9b", "\xc2"},                              // would be U+009B, CSI
        {"\xcc\xc2\xc2\x87\xc2\x87\x87\xc2\x87", "\xcc\xc2"},  // a stray byte after two removed ones
        {"\xe2\x80\x1b\xae", "\xe2\x80"},                      // would be U+202E, right-to-left override
        {"\xe2\x1b\x80\xae", "\xe2\x80"},                      // the same, cut one byte earlier
        {"\xc3\x07\xa9", "\xc3"},                              // would be an innocent é: still not made up
        {"\xc3\x07\xa9\xa9", "\xc3"},                          // nor with the stray byte after it
    };
    for (const auto& [input, expected] : joins) {
        EXPECT_EQ(terminal_safe(std::string(input)), expected) << input;
        std::string in_place(input);
        terminal_safe_in_place(in_place);
        EXPECT_EQ(in_place, expected) << input;
    }
}

}  // namespace
}  // namespace tessarin::platform
