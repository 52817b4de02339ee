/*
 * Holds the bounded decimal reader, the words for its refusals, and the ready-made parsers for
 * free text and closed lists of words.
 */
#include "src/cli/value_parser.hpp"

namespace tessarin::cli {

std::string NumberError::display() const {
    switch (kind_) {
        case NumberErrorKind::empty:
            return "cannot parse integer from empty string";
        case NumberErrorKind::invalid_digit:
            return "invalid digit found in string";
        case NumberErrorKind::too_large:
            return "number too large to fit in target type";
    }
    return {};
}

std::expected<std::uint64_t, NumberErrorKind> parse_unsigned(std::string_view text, std::uint64_t max) {
    if (text.empty()) return std::unexpected(NumberErrorKind::empty);
    // Without this a lone "+" would lose its sign, skip the loop and be read as 0.
    if (text == "+" || text == "-") return std::unexpected(NumberErrorKind::invalid_digit);
    if (text.front() == '+') text.remove_prefix(1);
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::unexpected(NumberErrorKind::invalid_digit);
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so value cannot pass max. With max 255 and value 25, digit 5
        // gives 250 / 10 = 25 and passes, digit 6 gives 249 / 10 = 24 and is refused. max must be
        // at least 9, or max - digit could wrap.
        if (value > (max - digit) / 10) return std::unexpected(NumberErrorKind::too_large);
        value = value * 10 + digit;
    }
    return value;
}

ValueParser ValueParser::text() {
    ValueParser p;
    p.check = [](std::string_view word) -> CheckResult { return std::any{std::string{word}}; };
    return p;
}

ValueParser ValueParser::os_string() {
    ValueParser p = text();
    p.raw = true;
    return p;
}

ValueParser ValueParser::strings(std::vector<PossibleValue> values) {
    ValueParser p;
    // Copied before values is moved away and in the same order, so an index into possible fits
    // here too.
    auto names = std::make_shared<std::vector<std::string>>();
    for (const auto& v : values) names->push_back(v.name);
    p.possible = std::move(values);
    p.from_choice = [names](std::size_t i) { return std::any{(*names)[i]}; };
    return p;
}

}  // namespace tessarin::cli
