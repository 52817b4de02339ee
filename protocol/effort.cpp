/*
 * Converts effort choices and step check depths between text and values. `EffortChoice::from_text`
 * tries credits first and then a level name, and the messages for refused names are built from the
 * `names` tables, so a new entry shows up in them by itself.
 */
#include "protocol/effort.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

namespace tessarin::protocol {

namespace {

using EffortNames = Enum<Effort>;

/// The named levels (every entry but the catch-all), joined by ", " with
/// `last_separator` before the last one.
std::string join_levels(std::string_view last_separator) {
    std::string out;
    std::size_t written = 0;
    // Counts on exactly one catch-all entry in `names`. With four named levels, " or " goes in
    // when `written` is 3: "quick, standard, deep or exhaustive".
    constexpr std::size_t count = EffortNames::names.size() - 1;
    for (const auto& entry : EffortNames::names) {
        if (entry.value == EffortNames::catch_all) continue;
        if (written > 0) out += (written + 1 == count) ? last_separator : ", ";
        out += entry.name;
        ++written;
    }
    return out;
}

/// Credits written as an optional "+" and ASCII digits within 32 bits.
std::optional<std::uint32_t> parse_credits(std::string_view text) {
    // `std::from_chars` takes no leading "+", so one is removed here; a second one fails the digit
    // check.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    if (!std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "4294967296" is all digits but exceeds 32 bits, so it ends here and is not cut down.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::expected<Effort, std::string> Enum<Effort>::from_name(std::string_view text) {
    // `find` also matches "unknown", which must not pass as a level someone asked for.
    if (const auto level = find(text); level && *level != catch_all) return *level;
    return std::unexpected(fmt::format("unknown effort `{}`: expected {}", text, join_levels(" or ")));
}

std::string Enum<Effort>::expected_text() { return join_levels(", ") + " or a whole number of credits"; }

std::expected<EffortChoice, std::string> EffortChoice::from_text(std::string_view text) {
    if (const auto credits = parse_credits(text)) return EffortChoice{Credits{*credits}};
    // The error of `from_name` is dropped because it lists only the levels; the message below
    // mentions credits too.
    if (const auto level = Enum<Effort>::from_name(text)) return EffortChoice{Level{*level}};
    return std::unexpected(fmt::format("unknown effort `{}`: expected {}", text, Enum<Effort>::expected_text()));
}

std::string EffortChoice::fmt(const EffortChoice& choice) {
    struct Writer {
        std::string operator()(const Level& level) const { return std::string(Enum<Effort>::fmt(level.level)); }
        std::string operator()(const Credits& credits) const { return std::to_string(credits.credits); }
    };
    // A default-made choice comes out as "unknown", which `from_text` refuses.
    return std::visit(Writer{}, choice.value);
}

std::expected<StepCheckDepth, std::string> Enum<StepCheckDepth>::from_name(std::string_view text) {
    if (const auto depth = find(text)) return *depth;
    std::string expected;
    for (const auto& entry : names) {
        if (!expected.empty()) expected += ", ";
        expected += entry.name;
    }
    return std::unexpected(fmt::format("unknown StepCheckDepth `{}`: expected {}", text, expected));
}

}  // namespace tessarin::protocol
