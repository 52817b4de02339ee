#include <gtest/gtest.h>

#include "assist/text.hpp"

namespace tessarin::assist {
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
    }
}

TEST(MaskSecret, EveryOccurrenceBecomesTheMask) {
    const std::string key = "tsk_live_0123456789abcdefghijklmnopqrstuv";
    EXPECT_EQ(secret_mask(key), "tsk_live\u2026");
    EXPECT_EQ(secret_mask("abcdefgh"), "abcdefgh\u2026");
    EXPECT_EQ(secret_mask("abc1234"), "\u2026");
    EXPECT_EQ(mask_secret("a " + key + " b " + key + key, key), "a tsk_live\u2026 b tsk_live\u2026tsk_live\u2026");
    EXPECT_EQ(mask_secret("no key here", key), "no key here");
    EXPECT_EQ(mask_secret("short abc1234!", "abc1234"), "short \u2026!");
    EXPECT_EQ(mask_secret("anything", ""), "anything");
    // Split by what a terminal would act on (the JSON of an answer is masked
    // as it came, not cleaned): masked with what splits it.
    EXPECT_EQ(mask_secret("a tsk_live_01\x1b"
                          "23\xc2\x9b"
                          "456789\xe2\x80\xae"
                          "abcdefghijklmnopqrstuv\x07 b",
                          key),
              "a tsk_live\u2026\x07 b");
    // What stays visible does not join it: tab, line feed, other text.
    EXPECT_EQ(mask_secret("tsk_live_0123\t456789abcdefghijklmnopqrstuv", key),
              "tsk_live_0123\t456789abcdefghijklmnopqrstuv");
    EXPECT_EQ(mask_secret("\x1btsk_live_0123456789abcdefghijklmnopqrstuvtsk_live_0123456789abcdefghijklmnopqrstu", key),
              "\x1btsk_live\u2026tsk_live_0123456789abcdefghijklmnopqrstu");
    // Part of a key is not masked by this one: the cut is told apart.
    EXPECT_EQ(mask_secret("a " + key.substr(0, 39), key), "a " + key.substr(0, 39));
}

TEST(MaskSecret, AtACutTheStartOfTheSecretLeftAtTheEndIsMaskedToo) {
    const std::string key = "tsk_live_0123456789abcdefghijklmnopqrstuv";
    for (std::size_t n = 9; n < key.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(mask_secret_at_cut("page: " + key.substr(0, n), key), "page: tsk_live\u2026");
    }
    // No more than the mask shows: left as it is.
    EXPECT_EQ(mask_secret_at_cut("page: tsk_live", key), "page: tsk_live");
    EXPECT_EQ(mask_secret_at_cut("page: tsk_", key), "page: tsk_");
    // Whole ones are masked as anywhere; a start that is not at the end stays.
    EXPECT_EQ(mask_secret_at_cut(key + " tsk_live_0123 x", key), "tsk_live\u2026 tsk_live_0123 x");
    // A short secret shows none of itself.
    EXPECT_EQ(mask_secret_at_cut("page: abc12", "abc1234"), "page: \u2026");
    EXPECT_EQ(mask_secret_at_cut("page", ""), "page");
}

}  // namespace
}  // namespace tessarin::assist
