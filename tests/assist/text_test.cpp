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
        std::string in_place(input);
        terminal_safe_in_place(in_place);
        EXPECT_EQ(in_place, expected) << input;
    }
}

// Printable ASCII is passed a word at a time: what goes is found wherever it
// stands in a long text, and the text in place is cleaned as a copy is.
TEST(TerminalSafe, WhatGoesIsFoundAnywhereInALongText) {
    const std::string plain = "the answer goes on and on and on, past a word";
    const std::pair<std::string_view, bool> inserts[] = {
        {"\x1b", true}, {"\x7f", true}, {"\xc2\x9b", true},  {"\xe2\x80\xae", true},
        {"\t", false},  {"\n", false},  {"\xc3\xa9", false}, {"\xff", false},
    };
    for (std::size_t at = 0; at <= plain.size(); ++at) {
        for (const auto& [insert, removed] : inserts) {
            const std::string text = plain.substr(0, at) + std::string(insert) + plain.substr(at);
            const std::string expected = removed ? plain : text;
            EXPECT_EQ(terminal_safe(text), expected) << at << " " << testing::PrintToString(insert);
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
    // What shows splits it: the start before it is a run of the key's leading
    // characters and is masked, the rest is no such run and stays.
    EXPECT_EQ(mask_secret("tsk_live_0123-456789abcdefghijklmnopqrstuv", key),
              "tsk_live\u2026-456789abcdefghijklmnopqrstuv");
    EXPECT_EQ(mask_secret("\x1btsk_live_0123456789abcdefghijklmnopqrstuvtsk_live_0123456789abcdefghijklmnopqrstu", key),
              "\x1btsk_live\u2026tsk_live\u2026");
    // A key cut short is masked as well.
    EXPECT_EQ(mask_secret("a " + key.substr(0, 39), key), "a tsk_live\u2026");
    // Masking what is masked changes nothing: the mask shows no more than 8.
    EXPECT_EQ(mask_secret("a tsk_live\u2026 b", key), "a tsk_live\u2026 b");
    EXPECT_EQ(mask_secret("a abcdefgh\u2026 b", "abcdefgh"), "a abcdefgh\u2026 b");
}

TEST(MaskSecret, AKeySplitByWhatDoesNotShowIsMaskedWithTheSplit) {
    const std::string key = "tsk_live_0123456789abcdefghijklmnopqrstuv";
    // The key split after its `at`-th character by `split`: the mask stands
    // for all of it, so the JSON printed as it came shows no raw sequence.
    struct Case {
        std::size_t at;
        std::string_view split;
    };
    const Case cases[] = {
        {12, "\x1b[0m"},
        {12, "\x1b[38;5;1m"},
        {12, "\x1b]0;t\x07"},
        {12, "\x1b]8;;https://example.test/\x1b\\"},
        {12, "\x1bPq#0;2;0;0;0\x1b\\"},
        {12, "\x1b_app\xc2\x9c"},
        {12,
         "\xc2\x9b"
         "0m"},
        {12,
         "\xc2\x9d"
         "0;t\x07"},
        {12, "\x1b(B"},
        {12,
         "\x1b"
         "7"},
        {19, "\x1b[1"},  // the sequence's final would be the key's next character
        {12, "\x1b"},    // a lone escape before the key's next character
        {12, "\x1b]"},   // a string never ended: the terminal hides the rest, the cleaning shows it
        {12, "\n"},
        {12, "\r\n"},
        {12, "\t"},
        {12, " "},             // where a proxy page's tag stood
        {12, "\xe2\x80\x8b"},  // U+200B
        {12, "\xe2\x81\xa0"},  // U+2060
        {12, "\xef\xbb\xbf"},  // U+FEFF
        {12, "\xc2\xad"},      // soft hyphen
        {12, "\xe2\x80\xae"},  // right-to-left override
        {8, "\\"},             // a Markdown or TeX escape of the key's "_"
        {12, "\x1b[0m\n\xe2\x80\x8b  \x1b[1m"},
        {1, "\x1b[31m"},
        {39, "\x1b[31m"},
    };
    for (const auto& c : cases) {
        const std::string text = "a " + key.substr(0, c.at) + std::string(c.split) + key.substr(c.at) + " b";
        SCOPED_TRACE(text);
        EXPECT_EQ(mask_secret(text, key), "a tsk_live\u2026 b");
    }
    // Splits in several places at once.
    EXPECT_EQ(mask_secret("tsk_\x1b[1mlive\n_01\xe2\x80\x8b"
                          "23 456789\x1b]0;x\x07"
                          "abcdefghijklmnopqrstuv!",
                          key),
              "tsk_live\u2026!");
    // What surrounds the key stays, sequences included.
    EXPECT_EQ(mask_secret("\x1b[1m" + key + "\x1b[0m", key), "\x1b[1mtsk_live\u2026\x1b[0m");
    // A split wider than a few pages of blanks is not taken for one.
    const std::string far = key.substr(0, 5) + std::string(5000, ' ') + key.substr(5);
    EXPECT_EQ(mask_secret(far, key), far);
}

TEST(MaskSecret, ARunOfTheKeysLeadingCharactersLongerThanTheMaskIsMasked) {
    const std::string key = "tsk_live_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij";
    const std::pair<std::string, std::string> cases[] = {
        {"key " + key.substr(0, 30) + "... was revoked", "key tsk_live\u2026... was revoked"},
        {"key " + key.substr(0, 9) + " x", "key tsk_live\u2026 x"},
        {"key " + key.substr(0, 8) + " x", "key tsk_live x"},  // no more than the mask shows
        {"key " + key.substr(0, 20) + "\x1b[0m" + key.substr(20, 5) + "?", "key tsk_live\u2026?"},
        {key.substr(0, 12) + key, "tsk_live\u2026tsk_live\u2026"},
    };
    for (const auto& [text, masked] : cases) {
        EXPECT_EQ(mask_secret(text, key), masked) << text;
    }
    // A key of 8 characters or fewer is masked only whole.
    EXPECT_EQ(mask_secret("abcdefg abcdefgh", "abcdefgh"), "abcdefg abcdefgh\u2026");
    EXPECT_EQ(mask_secret("abc123 abc1234", "abc1234"), "abc123 \u2026");
}

TEST(MaskSecret, InPlaceMasksAsACopyDoes) {
    const std::string key = "tsk_live_0123456789abcdefghijklmnopqrstuv";
    for (std::string text : {std::string("no key"), "a " + key + " b", "x\x1b[0m" + key.substr(0, 20), std::string()}) {
        const std::string expected = mask_secret(text, key);
        mask_secret_in_place(text, key);
        EXPECT_EQ(text, expected);
    }
}

TEST(StreamMask, PiecesJoinedAreMaskedAsTheWholeText) {
    const std::string key = "tsk_live_0123456789abcdefghijklmnopqrstuv";
    const std::string texts[] = {
        "the key " + key + " was echoed",
        "twice " + key.substr(0, 20) + "\x1b[0m" + key.substr(20) + key + "\n",
        "a start " + key.substr(0, 15) + " then text, and t at the end: t",
        "a cut key " + key.substr(0, 5) + "\x1b]0;title\x1b\\" + key.substr(5, 10),
        "no key at all, but many a t: tt ts tsk tsk_ tsk_l",
        "\xc2\x9b"
        "0m" +
            key + "\xe2\x80\x8b",
        "unended " + key.substr(0, 12) + "\x1b]" + key.substr(12),
    };
    for (const std::string& text : texts) {
        const std::string whole = mask_secret(text, key);
        // Every cut into two pieces, and single bytes.
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            StreamMask mask(key);
            std::string shown = mask.push(std::string_view(text).substr(0, cut));
            shown += mask.push(std::string_view(text).substr(cut));
            shown += mask.finish();
            EXPECT_EQ(shown, whole) << text << " cut at " << cut;
        }
        StreamMask bytes(key);
        std::string shown;
        for (char c : text) shown += bytes.push(std::string_view(&c, 1));
        shown += bytes.finish();
        EXPECT_EQ(shown, whole) << text;
    }
}

TEST(StreamMask, HoldsBackOnlyWhatMayStartTheKey) {
    const std::string key = "tsk_live_0123456789abcdefghijklmnopqrstuv";
    StreamMask mask(key);
    EXPECT_EQ(mask.push("plain words "), "plain words ");
    EXPECT_EQ(mask.push("the text tsk_live_01"), "the text ");
    EXPECT_EQ(mask.push("23"), "");
    EXPECT_EQ(mask.push(" was it"), "tsk_live\u2026 was i");
    EXPECT_EQ(mask.finish(), "t");
    EXPECT_EQ(mask.finish(), "");
    // Without a secret nothing is held back.
    StreamMask none;
    EXPECT_EQ(none.push("tsk_"), "tsk_");
    EXPECT_EQ(none.finish(), "");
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
    // Whole ones are masked as anywhere, and so are starts longer than the mask.
    EXPECT_EQ(mask_secret_at_cut(key + " tsk_live_0123 x", key), "tsk_live\u2026 tsk_live\u2026 x");
    EXPECT_EQ(mask_secret_at_cut(key + " tsk_live x", key), "tsk_live\u2026 tsk_live x");
    // A short secret shows none of itself.
    EXPECT_EQ(mask_secret_at_cut("page: abc12", "abc1234"), "page: \u2026");
    EXPECT_EQ(mask_secret_at_cut("page", ""), "page");
}

}  // namespace
}  // namespace tessarin::assist
