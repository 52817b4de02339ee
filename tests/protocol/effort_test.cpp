/*
 * Pins how an effort is read from text and written back, either as a named level or as a whole
 * number of credits. EffortChoice accepts both forms, while the name lookup of the Effort enum
 * accepts level names alone, so the two give different error texts, built here by one helper each.
 * Tables of inputs run through the readers and compare the value or the whole message, and a round
 * trip shows that what fmt writes reads back as the same choice. StepCheckDepth is tested last,
 * with a differently worded error.
 */
#include "protocol/effort.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessarin::protocol {
namespace {

using Level = EffortChoice::Level;
using Credits = EffortChoice::Credits;

// Spells the message out by hand, so a change of wording in the reader fails the tests. The
// refused text goes between the backquotes unchanged, even when it is empty or holds spaces.
std::string choice_error(std::string_view text) {
    return "unknown effort `" + std::string(text) +
           "`: expected quick, standard, deep, exhaustive or a whole number of credits";
}

// The name lookup takes no numbers, so its message must not offer credits as choice_error does.
std::string level_error(std::string_view text) {
    return "unknown effort `" + std::string(text) + "`: expected quick, standard, deep or exhaustive";
}

TEST(EffortTest, CreditsPerLevel) {
    EXPECT_EQ(Enum<Effort>::credits(Effort::quick), 30u);
    EXPECT_EQ(Enum<Effort>::credits(Effort::standard), 300u);
    EXPECT_EQ(Enum<Effort>::credits(Effort::deep), 1000u);
    EXPECT_EQ(Enum<Effort>::credits(Effort::exhaustive), 5000u);
    // The unknown value has no price: it gives an empty optional, not 0, which is a valid number
    // of credits elsewhere in these tests.
    EXPECT_EQ(Enum<Effort>::credits(Effort::unknown), std::nullopt);
}

TEST(EffortTest, ExpectedText) {
    EXPECT_EQ(Enum<Effort>::expected_text(), "quick, standard, deep, exhaustive or a whole number of credits");
}

struct ChoiceCase {
    std::string_view text;
    std::variant<EffortChoice, std::string> want;  // a choice, or the exact error
};

TEST(EffortChoiceTest, FromText) {
    // Names must match exactly, without a change of case or spaces around them. A number may have
    // one plus sign and leading zeros, so its length does not decide: `+0000000000000000000300` is
    // 300. The value does: 4294967295 is the largest 32-bit number, and 4294967296 is refused
    // instead of wrapping to 0. Any minus sign is refused, even in `-0`. The word `unknown` is
    // refused too, though fmt can write it.
    const std::vector<ChoiceCase> cases = {
        {"quick", EffortChoice{Level{Effort::quick}}},
        {"standard", EffortChoice{Level{Effort::standard}}},
        {"deep", EffortChoice{Level{Effort::deep}}},
        {"exhaustive", EffortChoice{Level{Effort::exhaustive}}},
        {"300", EffortChoice{Credits{300}}},
        {"+300", EffortChoice{Credits{300}}},
        {"0300", EffortChoice{Credits{300}}},
        {"+0000000000000000000300", EffortChoice{Credits{300}}},
        {"0", EffortChoice{Credits{0}}},
        {"1", EffortChoice{Credits{1}}},
        {"4294967295", EffortChoice{Credits{4294967295u}}},
        {"4294967296", choice_error("4294967296")},
        {"99999999999999999999", choice_error("99999999999999999999")},
        {"Quick", choice_error("Quick")},
        {"DEEP", choice_error("DEEP")},
        {" deep", choice_error(" deep")},
        {"deep ", choice_error("deep ")},
        {"unknown", choice_error("unknown")},
        {"-5", choice_error("-5")},
        {"-0", choice_error("-0")},
        {"1.5", choice_error("1.5")},
        {"1e3", choice_error("1e3")},
        {"+", choice_error("+")},
        {"++5", choice_error("++5")},
        {"+-5", choice_error("+-5")},
        {" 5", choice_error(" 5")},
        {"5 ", choice_error("5 ")},
        {"0x10", choice_error("0x10")},
        {"+deep", choice_error("+deep")},
        {"", choice_error("")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("text: \"") + std::string(c.text) + "\"");
        const auto got = EffortChoice::from_text(c.text);
        // The variant's held type says which outcome is wanted: a choice means the read must
        // succeed, a string is the whole error message.
        if (const auto* want = std::get_if<EffortChoice>(&c.want)) {
            ASSERT_TRUE(got.has_value()) << got.error();
            EXPECT_EQ(*got, *want);
        } else {
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error(), std::get<std::string>(c.want));
        }
    }
}

TEST(EffortChoiceTest, ErrorKeepsBytesUnchanged) {
    // Odd bytes, braces and a NUL reach the message as given, not interpreted.
    const std::string text("{}\xff\0x", 5);
    // The length of 5 counts the NUL and the `x` after it. Built without a length, the string
    // would end at the NUL and hold three bytes, and the test would miss a message that is cut
    // there.
    const auto got = EffortChoice::from_text(text);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), choice_error(text));
}

TEST(EffortChoiceTest, FmtWritesNameOrDigits) {
    EXPECT_EQ(EffortChoice::fmt(EffortChoice{Credits{2500}}), "2500");
    EXPECT_EQ(EffortChoice::fmt(EffortChoice{Credits{0}}), "0");
    EXPECT_EQ(EffortChoice::fmt(EffortChoice{Credits{4294967295u}}), "4294967295");
    EXPECT_EQ(EffortChoice::fmt(EffortChoice{Level{Effort::deep}}), "deep");
    // The one value here that does not read back: from_text refuses `unknown`.
    EXPECT_EQ(EffortChoice::fmt(EffortChoice{Level{Effort::unknown}}), "unknown");
}

TEST(EffortChoiceTest, FmtReadsBackAsTheSameChoice) {
    for (const std::string_view text :
         {"quick", "standard", "deep", "exhaustive", "+300", "0300", "0", "1", "4294967295", "+0"}) {
        SCOPED_TRACE(text);
        const auto choice = EffortChoice::from_text(text);
        ASSERT_TRUE(choice.has_value());
        // The text itself need not survive: `+300` becomes 300 credits, is written as `300`, and
        // reads as 300 credits again. Only the choices are compared.
        const auto again = EffortChoice::from_text(EffortChoice::fmt(*choice));
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(*again, *choice);
    }
}

TEST(EffortTest, FromName) {
    for (const auto& entry : Enum<Effort>::names) {
        // The table of names also holds the unknown value, so that it can be written, but
        // from_name refuses its name; the list below checks that.
        if (entry.value == Effort::unknown) continue;
        const auto got = Enum<Effort>::from_name(entry.name);
        ASSERT_TRUE(got.has_value()) << entry.name;
        EXPECT_EQ(*got, entry.value);
    }
    // `300` is refused here although EffortChoice reads it, and `quic` shows that the start of a
    // name is not enough.
    for (const std::string_view text : {"Quick", " quick", "quick ", "unknown", "300", "", "quic"}) {
        SCOPED_TRACE(text);
        const auto got = Enum<Effort>::from_name(text);
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error(), level_error(text));
    }
}

TEST(EffortTest, FmtIsTheWireName) {
    EXPECT_EQ(Enum<Effort>::fmt(Effort::exhaustive), "exhaustive");
    EXPECT_EQ(Enum<Effort>::fmt(Effort::unknown), "unknown");
}

TEST(StepCheckDepthTest, FromName) {
    EXPECT_EQ(Enum<StepCheckDepth>::from_name("form"), StepCheckDepth::form);
    EXPECT_EQ(Enum<StepCheckDepth>::from_name("value"), StepCheckDepth::value);
    for (const std::string_view text : {"Form", "VALUE", "form ", "", "unknown"}) {
        SCOPED_TRACE(text);
        const auto got = Enum<StepCheckDepth>::from_name(text);
        ASSERT_FALSE(got.has_value());
        // This enum's message carries the type's own name and a plain comma list, unlike the
        // wording for Effort with its `or` before the last name.
        EXPECT_EQ(got.error(), "unknown StepCheckDepth `" + std::string(text) + "`: expected form, value");
    }
}

}  // namespace
}  // namespace tessarin::protocol
