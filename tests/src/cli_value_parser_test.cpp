/*
 * Checks how words become typed values. The first test runs `parse_unsigned` over a table of texts
 * and limits, and the second goes through `ValueParser`, whose results come back type-erased and
 * are cast to the expected type. The tests share no state and can run in either order.
 */
#include "src/cli/value_parser.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tessarin::cli {
namespace {

constexpr std::uint64_t kU32 = 4294967295u;
constexpr std::uint64_t kU64 = UINT64_MAX;

// The limit is inclusive and applies to the value, not to the number of digits: thirteen
// characters of zeros ending in 42 still fit under 255. One leading plus is accepted, a second is
// not.
TEST(ParseUnsigned, ReadsByTheWholeNumberRule) {
    struct Case {
        std::string text;
        std::uint64_t max;
        std::expected<std::uint64_t, NumberErrorKind> expected;
    };
    using std::unexpected;
    // 18446744073709551616 is one past the 64-bit maximum and would wrap to 0 in plain arithmetic,
    // so that row guards the overflow check. In `99999999999a` the tenth digit already passes the
    // 32-bit limit, before the letter is reached.
    const Case cases[] = {
        {"+30", kU64, 30},
        {"007", kU64, 7},
        {"00000000000"
         "42",
         255, 42},
        {"18446744073709551615", kU64, kU64},
        {"18446744073709551616", kU64, unexpected(NumberErrorKind::too_large)},
        {"4294967295", kU32, kU32},
        {"4294967296", kU32, unexpected(NumberErrorKind::too_large)},
        {"256", 255, unexpected(NumberErrorKind::too_large)},
        {"", kU64, unexpected(NumberErrorKind::empty)},
        {"+", kU64, unexpected(NumberErrorKind::invalid_digit)},
        {"-", kU64, unexpected(NumberErrorKind::invalid_digit)},
        {"-5", kU64, unexpected(NumberErrorKind::invalid_digit)},
        {"++5", kU64, unexpected(NumberErrorKind::invalid_digit)},
        {"1.5", kU64, unexpected(NumberErrorKind::invalid_digit)},
        {" 1", kU64, unexpected(NumberErrorKind::invalid_digit)},
        {"1_000", kU64, unexpected(NumberErrorKind::invalid_digit)},
        {"12a", kU32, unexpected(NumberErrorKind::invalid_digit)},
        // The first problem from the left decides.
        {"99999999999a", kU32, unexpected(NumberErrorKind::too_large)},
        {"a99999999999", kU32, unexpected(NumberErrorKind::invalid_digit)},
    };
    // EXPECT lets the remaining rows run after a failure, and the quotes make texts such as the
    // empty one or the one with a leading space visible.
    for (const auto& c : cases) EXPECT_EQ(parse_unsigned(c.text, c.max), c.expected) << '"' << c.text << '"';
}

TEST(ValueParsers, BuiltInParsersYieldTypedValues) {
    const ValueParser u8 = ValueParser::unsigned_number<std::uint8_t>();
    auto ok = u8.check("255");
    ASSERT_TRUE(ok);
    // `any_cast` demands the exact stored type, so this would throw if the parser kept a wider
    // integer, even one equal to 255.
    EXPECT_EQ(std::any_cast<std::uint8_t>(*ok), 255);
    auto bad = u8.check("256");
    ASSERT_FALSE(bad);
    ASSERT_NE(bad.error(), nullptr);
    EXPECT_EQ(bad.error()->display(), "number too large to fit in target type");
    EXPECT_EQ(NumberError(NumberErrorKind::empty).display(), "cannot parse integer from empty string");

    enum class Shell { bash, zsh };
    const ValueParser shells =
        ValueParser::choices<Shell>({{Shell::bash, {"bash", std::nullopt}}, {Shell::zsh, {"zsh", "Z shell"}}});
    ASSERT_TRUE(shells.is_list());
    EXPECT_EQ(shells.possible[1].name, "zsh");
    // The argument is an index into `possible`, so the order of the list ties each name to its
    // enumerator: index 1 is `zsh` in both.
    EXPECT_EQ(std::any_cast<Shell>(shells.from_choice(1)), Shell::zsh);

    EXPECT_FALSE(ValueParser::text().raw);
    EXPECT_TRUE(ValueParser::os_string().raw);
}

}  // namespace
}  // namespace tessarin::cli
