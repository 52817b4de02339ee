#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/secret_mask.hpp"

namespace tessarin::platform {
namespace {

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
    EXPECT_EQ(mask_secret("\x1btsk_live_0123456789abcdefghijklmnopqrstuvtsk_live_0123456789abcdefghijklmnopqrstu", key),
              "\x1btsk_live\u2026tsk_live\u2026");
    // A key cut short is masked as well.
    EXPECT_EQ(mask_secret("a " + key.substr(0, 39), key), "a tsk_live\u2026");
    // Masking what is masked changes nothing: the mask shows no more than 8.
    EXPECT_EQ(mask_secret("a tsk_live\u2026 b", key), "a tsk_live\u2026 b");
    EXPECT_EQ(mask_secret("a abcdefgh\u2026 b", "abcdefgh"), "a abcdefgh\u2026 b");
    // Nor is a mask taken into a run beside it, or cut into one by it.
    EXPECT_EQ(mask_secret(key.substr(27, 11) + "tsk_live\u2026", key), key.substr(27, 11) + "tsk_live\u2026");
    EXPECT_EQ(mask_secret("abc123 \u20264", "abc1234"), "abc123 \u20264");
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
    // A split wider than a few pages of blanks is not taken for one: the
    // start before it stays, the rest is a run of its own.
    const std::string blanks(5000, ' ');
    EXPECT_EQ(mask_secret(key.substr(0, 5) + blanks + key.substr(5), key),
              key.substr(0, 5) + blanks + "tsk_live\u2026");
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

TEST(MaskSecret, ARunOfTwelveFromAnywhereInTheKeyIsMaskedHoweverItIsWritten) {
    const std::string key = "tsk_live_0123456789abcdefghijklmnopqrstuv";
    const std::string mask = "tsk_live\u2026";
    // Every character of the key as a percent-escape.
    std::string percent;
    for (const char c : key) {
        percent += '%';
        percent += "0123456789ABCDEF"[static_cast<unsigned char>(c) >> 4];
        percent += "0123456789ABCDEF"[static_cast<unsigned char>(c) & 15];
    }
    const std::pair<std::string, std::string> cases[] = {
        // Without its public prefix, its first character, or all but its last 20.
        {"a " + key.substr(9) + " b", "a " + mask + " b"},
        {"a " + key.substr(1) + " b", "a " + mask + " b"},
        {"a " + key.substr(key.size() - 20) + " b", "a " + mask + " b"},
        {"a " + key.substr(14, 12) + " b", "a " + mask + " b"},
        // 11 characters from inside it are too few to tell from chance; 12 are not.
        {"a " + key.substr(14, 11) + " b", "a " + key.substr(14, 11) + " b"},
        {"a " + key.substr(30) + " b", "a " + key.substr(30) + " b"},
        {"a " + key.substr(29) + " b", "a " + mask + " b"},
        // Its characters escaped or encoded, in either case of the digits.
        {"a tsk%5Flive%5F0123456789abcdefghijklmnopqrstuv b", "a " + mask + " b"},
        {"a tsk%5flive%5f0123456789abcdefghijklmnopqrstuv b", "a " + mask + " b"},
        {"a tsk&#95;live&#95;0123456789abcdefghijklmnopqrstuv b", "a " + mask + " b"},
        {"a tsk&#x5F;live&#x5f;0123456789abcdefghijklmnopqrstuv b", "a " + mask + " b"},
        {"a tsk&#0095;live&#X5F;0123456789abcdefghijklmnopqrstuv b", "a " + mask + " b"},
        {"a tsk&#95live&#95;0123456789abcdefghijklmnopqrstuv b", "a " + mask + " b"},  // no semicolon
        {"a " + percent + " b", "a " + mask + " b"},
        {"a %30%31%32%33%34%35%36%37%38%39&#97;&#x62; b", "a " + mask + " b"},
        // Mixed: encoded, escaped and split by a sequence in one.
        {"a tsk%5Flive&#x5f;01\x1b[0m23%3456789abcdefghijklmnopqrstuv b", "a " + mask + " b"},
        {"a tsk\\_live&#95;0\x1b[1m123456789abcdefghijklmnopqrstuv b", "a " + mask + " b"},
        // A reference or an escape that stands for another character ends the run.
        {"a " + key.substr(0, 12) + "&#96;" + key.substr(12) + " b", "a " + mask + "&#96;" + mask + " b"},
        {"a " + key.substr(9, 11) + "%41" + key.substr(20, 1) + " b",
         "a " + key.substr(9, 11) + "%41" + key.substr(20, 1) + " b"},
        // Cut in two by a character that shows: neither half stays.
        {"a " + key.substr(0, 35) + "-" + key.substr(35) + " b", "a " + mask + " b"},
        {"a " + key.substr(0, 5) + "." + key.substr(5) + " b", "a " + mask + " b"},
        {"a " + key.substr(0, 20) + "\u00b7" + key.substr(20) + " b", "a " + mask + " b"},
        {"a " + key.substr(0, 20) + "-\n" + key.substr(20) + " b", "a " + mask + " b"},
        {"a " + key.substr(9, 3) + "*" + key.substr(12, 9) + " b", "a " + mask + " b"},
        {"a " + key.substr(0, 30) + "|" + key.substr(30) + "|x", "a " + mask + "|x"},
        // Two characters are no cut: the 11 after them stay.
        {"a " + key.substr(0, 30) + "--" + key.substr(30) + " b", "a " + mask + "--" + key.substr(30) + " b"},
        // A lone character before it is no half: the word before the key is not taken in.
        {"look at " + key + " now", "look at " + mask + " now"},
        {"t-" + key.substr(1), "t-" + mask},
        // Twice, and beside the quotes of JSON.
        {key + key, mask + mask},
        {key.substr(9) + key.substr(9), mask + mask},
        {key.substr(1) + " " + key.substr(1), mask + " " + mask},
        {"{\"k\":\"" + key + "\",\"v\":\"" + key.substr(9) + "\"}", "{\"k\":\"" + mask + "\",\"v\":\"" + mask + "\"}"},
        {"[\"" + key.substr(1) + "\",\"" + key.substr(21) + "\"]", "[\"" + mask + "\",\"" + mask + "\"]"},
        // Escapes and references of nothing of the key stay as they are.
        {"50% of &#95; and %5F and &amp; &#", "50% of &#95; and %5F and &amp; &#"},
    };
    for (const auto& [text, masked] : cases) {
        EXPECT_EQ(mask_secret(text, key), masked) << text;
        // What is masked is masked already.
        EXPECT_EQ(mask_secret(masked, key), masked) << text;
    }
}

TEST(MaskSecret, InPlaceMasksAsACopyDoes) {
    const std::string key = "tsk_live_0123456789abcdefghijklmnopqrstuv";
    for (std::string text : {std::string("no key"), "a " + key + " b", "x\x1b[0m" + key.substr(0, 20), std::string()}) {
        const std::string expected = mask_secret(text, key);
        mask_secret_in_place(text, key);
        EXPECT_EQ(text, expected);
    }
}

/// `text` pushed through a stream mask in pieces of the given sizes (the
/// last piece takes the rest), and the rest finished.
std::string masked_in_pieces(std::string_view text, std::string_view secret, const std::vector<std::size_t>& sizes) {
    StreamMask mask(secret);
    std::string shown;
    std::size_t at = 0;
    for (const std::size_t size : sizes) {
        const std::size_t n = std::min(size, text.size() - at);
        shown += mask.push(text.substr(at, n));
        at += n;
    }
    shown += mask.push(text.substr(at));
    return shown + mask.finish();
}

TEST(StreamMask, PiecesJoinedAreMaskedAsTheWholeText) {
    const std::string key = "tsk_live_0123456789abcdefghijklmnopqrstuv";
    const std::string short_key = "abc1234";
    struct Case {
        std::string_view secret;
        std::string text;
    };
    const Case cases[] = {
        {key, "the key " + key + " was echoed"},
        {key, "twice " + key.substr(0, 20) + "\x1b[0m" + key.substr(20) + key + "\n"},
        {key, "a start " + key.substr(0, 15) + " then text, and t at the end: t"},
        {key, "a cut key " + key.substr(0, 5) + "\x1b]0;title\x1b\\" + key.substr(5, 10)},
        {key, "no key at all, but many a t: tt ts tsk tsk_ tsk_l"},
        {key,
         "\xc2\x9b"
         "0m" +
             key + "\xe2\x80\x8b"},
        {key, "unended " + key.substr(0, 12) + "\x1b]" + key.substr(12)},
        // Without its start, from inside it, 11 and 12 characters of it.
        {key, "prefix dropped " + key.substr(9) + ", first dropped " + key.substr(1) + "."},
        {key, "[\"" + key.substr(21) + "\",\"" + key.substr(14, 11) + "\",\"" + key.substr(14, 12) + "\"]"},
        // Encoded, and ending inside an escape or a reference.
        {key, "tsk%5Flive%5f0123456789abcdefghijklmnopqrstuv and tsk&#95;live&#x5F;0123456789abcdefghij"},
        {key, "a %30%31%32%33%34%35%36%37%38%39&#97;&#x62 b &#0095 c %5"},
        {key, "50% off & more &#; &#x; &#12345678901234567890; " + key.substr(2, 14) + "&#9"},
        // Cut by a character that shows, two that do, and a blank.
        {key, key.substr(0, 30) + "-" + key.substr(30) + " " + key.substr(0, 30) + "--" + key.substr(30)},
        {key, "look at " + key.substr(0, 6) + "\u00b7\n" + key.substr(6) + " t-" + key.substr(1, 20) + "\\"},
        {key, "tsk\\_live\\_0123 tsk\\" + key.substr(4) + " tsk_live\u2026 and tsk_live\xe2"},
        {short_key, "short abc1234, abc123, %61bc1234, a&#98;c1234 and abc"},
        {"x", "one x, %78 and &#x78; xx"},
    };
    std::mt19937 random(20261217);
    for (const auto& [secret, text] : cases) {
        SCOPED_TRACE(text);
        const std::string whole = mask_secret(text, secret);
        // Every cut into two pieces, and into three.
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            EXPECT_EQ(masked_in_pieces(text, secret, {cut}), whole) << "cut at " << cut;
            for (std::size_t second = 1; cut + second <= text.size(); second += 5)
                EXPECT_EQ(masked_in_pieces(text, secret, {cut, second}), whole) << "cut at " << cut << ", " << second;
        }
        // Single bytes, and pieces of random sizes.
        EXPECT_EQ(masked_in_pieces(text, secret, std::vector<std::size_t>(text.size(), 1)), whole);
        for (int round = 0; round < 50; ++round) {
            std::vector<std::size_t> sizes;
            for (std::size_t at = 0; at < text.size(); at += sizes.back())
                sizes.push_back(std::uniform_int_distribution<std::size_t>(0, 16)(random));
            EXPECT_EQ(masked_in_pieces(text, secret, sizes), whole) << "round " << round;
        }
    }
}

TEST(StreamMask, HoldsBackOnlyWhatMayStartTheKey) {
    const std::string key = "tsk_live_0123456789abcdefghijklmnopqrstuv";
    StreamMask mask(key);
    // "s" and a blank may be the start of "sk_live_0123", split by the blank.
    EXPECT_EQ(mask.push("plain words "), "plain word");
    EXPECT_EQ(mask.push("the text tsk_live_01"), "s the text ");
    EXPECT_EQ(mask.push("23"), "");
    EXPECT_EQ(mask.push(" was it"), "tsk_live\u2026 was i");
    EXPECT_EQ(mask.finish(), "t");
    EXPECT_EQ(mask.finish(), "");
    // Without a secret nothing is held back.
    StreamMask none;
    EXPECT_EQ(none.push("tsk_"), "tsk_");
    EXPECT_EQ(none.finish(), "");
}

/// A text made of what the search must tell apart: pieces of the key (from
/// its start or anywhere, some characters encoded or split off by what does
/// not show, or cut by one that does), its repeated starts, masks already
/// there, escapes and references of other characters, and plain words.
std::string adversarial_text(std::mt19937& random, std::string_view key) {
    const auto pick = [&random](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    static constexpr std::string_view kBetween[] = {" ",    "\x1b[0m",  "\n", "\xe2\x80\x8b", "\\", "-", "\x1b]0;t\x07",
                                                    "\x1b", "\xc2\x9b", "\t", "\xc2\xad",     "|"};
    static constexpr std::string_view kAround[] = {
        "%",    "&#",         "&#x5f;",     "%5F",       "%3",  "&#95", "&", "\xe2", "tsk_live\xe2\x80\xa6",
        "the ", "x^2 + 3*x ", "tt ts tsk ", "{\"k\":\"", "\"}", "50% "};
    std::string text;
    for (std::size_t part = pick(12); part > 0; --part) {
        switch (pick(6)) {
            case 0:
            case 1:
            case 2: {
                const std::size_t from = pick(3) == 0 ? 0 : pick(key.size() + 1);
                const std::size_t to = from + pick(key.size() - from + 1);
                for (std::size_t i = from; i < to; ++i) {
                    const auto c = static_cast<unsigned char>(key[i]);
                    switch (pick(30)) {
                        case 0:
                            text += '%';
                            text += "0123456789ABCDEF"[c >> 4];
                            text += "0123456789abcdef"[c & 15];
                            break;
                        case 1:
                            text += "&#" + std::to_string(c) + ";";
                            break;
                        case 2:
                            text += kBetween[pick(std::size(kBetween))];
                            text += key[i];
                            break;
                        default:
                            text += key[i];
                    }
                }
                break;
            }
            case 3: {
                const std::string_view start = key.substr(0, 1 + pick(std::min<std::size_t>(12, key.size())));
                for (int times = 0; times < 3; ++times) text += start;
                break;
            }
            case 4:
                text += kBetween[pick(std::size(kBetween))];
                break;
            default:
                text += kAround[pick(std::size(kAround))];
        }
    }
    return text;
}

TEST(SecretMask, BuiltOnceItMasksEveryTextAsASearchBuiltForThatText) {
    // A mask built once searches with a whole table of followers, while a
    // short text masked on its own gets only those of the bytes that start:
    // both, and the stream over a mask built once, must give the same.
    const std::string_view keys[] = {"tsk_live_0123456789abcdefghijklmnopqrstuv",
                                     "abc1234",
                                     "x",
                                     "abcdefgh",
                                     "aaaaaaaaaaaaaaaaaaaa",
                                     "ab ab ab ab ab ab",
                                     "tsk_tsk_tsk_tsk_0101010101"};
    std::mt19937 random(20261217);
    for (const std::string_view key : keys) {
        SCOPED_TRACE(key);
        const SecretMask mask(key);
        for (int round = 0; round < 400; ++round) {
            const std::string text = adversarial_text(random, key);
            const std::string whole = mask_secret(text, key);
            EXPECT_EQ(mask(text), whole) << text;
            EXPECT_EQ(mask.at_cut(text), mask_secret_at_cut(text, key)) << text;
            std::string in_place = text;
            mask.in_place(in_place);
            EXPECT_EQ(in_place, whole) << text;
            StreamMask stream(mask);
            std::string streamed;
            for (std::size_t at = 0; at < text.size(); at += 7)
                streamed += stream.push(std::string_view(text).substr(at, 7));
            EXPECT_EQ(streamed + stream.finish(), whole) << text;
        }
    }
    EXPECT_EQ(SecretMask()("tsk_live_0123456789"), "tsk_live_0123456789");
    EXPECT_TRUE(SecretMask("").empty());
}

TEST(SecretMask, ALongTextIsMaskedAsTheSearchOfOneByteAtATimeMasksIt) {
    // A mask built once passes over most of a long text many bytes at a
    // time where the processor can; a text masked on its own is searched a
    // byte at a time. Keys whose bytes all show, some repeated, some with
    // what escapes or encodes, and ones the wide pass does not take.
    const std::string_view keys[] = {"tsk_live_0123456789abcdefghijklmnopqrstuv",
                                     "tsk_live_7fK2pQx9Lm3ZrT8vWb1Nc4Ys",
                                     "a1b2a1b2a1b2c3d4",
                                     "ab%cd&ef\\gh0123",
                                     "abc",
                                     "abcdefgh",
                                     "tsk_tsk_tsk_tsk_0101010101",
                                     "ab ab ab ab ab ab"};
    std::mt19937 random(20261218);
    for (const std::string_view key : keys) {
        SCOPED_TRACE(key);
        const SecretMask mask(key);
        for (int round = 0; round < 60; ++round) {
            std::string text;
            while (text.size() < 2000) text += adversarial_text(random, key);
            const std::string whole = mask_secret(text, key);
            EXPECT_EQ(mask(text), whole) << text;
            EXPECT_EQ(mask.at_cut(text), mask_secret_at_cut(text, key)) << text;
            std::string in_place = text;
            mask.in_place(in_place);
            EXPECT_EQ(in_place, whole) << text;
            for (const std::size_t piece : {std::size_t{7}, std::size_t{100}, std::size_t{1000}}) {
                StreamMask stream(mask);
                std::string streamed;
                for (std::size_t at = 0; at < text.size(); at += piece)
                    streamed += stream.push(std::string_view(text).substr(at, piece));
                EXPECT_EQ(streamed + stream.finish(), whole) << text;
            }
        }
    }
}

TEST(SecretMask, AKeyWithManyPlacesToALowHalfIsMaskedAsTheSearchOfOneByteAtATimeMasksIt) {
    // The wide pass finds a byte's places in the key by the byte's low half:
    // keys with more places to one low half ("0", "@", "P", "`" and "p" share
    // theirs) than the pass unrolls, and than it holds at all.
    const std::string_view keys[] = {"0a@bPc`dpe0f@gPh`ipj0kPl_live_tsk_xyz",
                                     "tsk_live_0a@bPc`dpe0f@gPh`ipj0kPl@m`npo0q@rPs`tpu0v@wPx`ypz"};
    std::mt19937 random(20261219);
    for (const std::string_view key : keys) {
        SCOPED_TRACE(key);
        const SecretMask mask(key);
        for (int round = 0; round < 60; ++round) {
            std::string text;
            while (text.size() < 2000) text += adversarial_text(random, key);
            EXPECT_EQ(mask(text), mask_secret(text, key)) << text;
        }
    }
}

TEST(SecretMask, InALongTextAnOccurrenceWithFewCluesIsMaskedAtEveryPlaceOfABlock) {
    // The wide pass looks at a place's byte and the few after it, 32 places
    // at a time: each way an occurrence may begin, with nothing else around
    // it that starts one, at every place of a block and across its end.
    const std::string key = "tsk_live_0123456789abcdefghijklmnopqrstuv";
    const std::string rest = key.substr(3);
    const struct {
        std::string written;
        std::string masked;
    } cases[] = {
        {key, "tsk_live\u2026"},
        {"t s-k" + rest, "tsk_live\u2026"},                // a space after the first, one that shows after the second
        {"t sk" + rest, "tsk_live\u2026"},                 // a space after the first
        {"t\x1b[0msk" + rest, "tsk_live\u2026"},           // a sequence after the first
        {"t\x7fsk" + rest, "tsk_live\u2026"},              // a delete after the first
        {"%74sk" + rest, "tsk_live\u2026"},                // the first encoded
        {"&#116;sk" + rest, "tsk_live\u2026"},             // the first as a reference
        {"t%73k" + rest, "tsk_live\u2026"},                // the second encoded
        {"ts-k" + rest, "tsk_live\u2026"},                 // one that shows after the second
        {"ts\nk" + rest, "tsk_live\u2026"},                // a line feed after the second
        {"ts-\nk" + rest, "tsk_live\u2026"},               // one that shows, then a line feed
        {"tsk\\_live" + key.substr(8), "tsk_live\u2026"},  // the fourth escaped
        {key.substr(20, 12), "tsk_live\u2026"},            // twelve from the middle
        {key.substr(20, 2) + " -" + key.substr(22, 10), "tsk_live\u2026"},  // a space and one that shows inside
        {key.substr(20, 11), key.substr(20, 11)},                           // eleven are none
    };
    const SecretMask mask(key);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        for (std::size_t before = 0; before < 40; ++before) {
            const std::string head(before, '.');
            const std::string tail = " " + std::string(100, '.');
            EXPECT_EQ(mask(head + c.written + tail), head + c.masked + tail) << before;
        }
    }
}

TEST(SecretMask, ATextSearchedInTwoRangesHoldsTheKeyInOneJustWhereItHoldsItWhole) {
    // Each range is searched in the whole text, from its start on and for
    // what starts before its end: cut anywhere, texts with the key, and the
    // same texts masked, whose masks stand before the rest of a key (a
    // range that starts inside a mask must pass it as the whole search does,
    // or "sk_live", the mask's last character and five more are a run).
    const std::string_view keys[] = {"tsk_live_0123456789abcdefghijklmnopqrstuv", "abcdefgh", "abc1234",
                                     "tsk_tsk_tsk_tsk_0101010101"};
    std::mt19937 random(20261220);
    for (const std::string_view key : keys) {
        SCOPED_TRACE(key);
        const SecretMask mask(key);
        for (int round = 0; round < 40; ++round) {
            std::string text;
            while (text.size() < 300) text += adversarial_text(random, key);
            for (const std::string& t : {text, mask(text), mask(text) + std::string(key.substr(1, 5))}) {
                const bool whole = mask.finds(t);
                for (std::size_t cut = 0; cut <= t.size(); ++cut)
                    ASSERT_EQ(mask.finds_in(t, 0, cut) || mask.finds_in(t, cut, t.size()), whole) << cut << " " << t;
            }
        }
    }
    const SecretMask mask("tsk_live_0123456789abcdefghijklmnopqrstuv");
    const std::string masked = std::string(64, '.') + "tsk_live\u2026_0123" + std::string(64, '.');
    ASSERT_FALSE(mask.finds(masked));
    for (std::size_t from = 0; from < masked.size(); ++from)
        EXPECT_FALSE(mask.finds_in(masked, from, masked.size())) << from;
    EXPECT_FALSE(SecretMask().finds_in("tsk_live_0123456789", 0, 19));
    // A key that starts with the mask's last character: one mask may start
    // inside another, and which the whole search passes depends on all before.
    const SecretMask overlapping("\u2026abcdeFGHIJKLMNOP");
    for (const std::string text :
         {"\u2026abcde\u2026abcde\u2026FGHIJKL", "\u2026abcde\u2026abcde\u2026abcde\u2026FGHIJKLMN"}) {
        const bool whole = overlapping.finds(text);
        for (std::size_t cut = 0; cut <= text.size(); ++cut)
            EXPECT_EQ(overlapping.finds_in(text, 0, cut) || overlapping.finds_in(text, cut, text.size()), whole) << cut;
    }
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
}  // namespace tessarin::platform
