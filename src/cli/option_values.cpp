/*
 * Turns command-line words into typed values and gives a localised reason when a word is refused.
 * The parse functions do the checking and return ParseText, which names a catalogue message and is
 * rendered when display() is called. The *_parser functions wrap them into the ValueParser form
 * that argument definitions take.
 */
#include "src/cli/option_values.hpp"

#include "src/cli/args.hpp"

#include <limits>

#include "corvu/harnesses.hpp"
#include "l10n/render.hpp"
#include "protocol/value_excerpt.hpp"
#include "platform/text_excerpt.hpp"
#include "platform/utf8_text.hpp"
#include "src/config/setting_table.hpp"

namespace tessarin::cli {

std::string ParseText::display() const { return render_text_to_string(text_); }

// The cut is found by comparing sizes: a prefix as long as the text means that nothing was
// dropped, so the text is quoted whole.
Text quoted_value(std::string_view text) {
    const std::string_view start = platform::first_chars(text, protocol::kQuotedChars);
    if (start.size() == text.size()) return Text::plain(std::string{text});
    return Text::message("help-value-cut")
        .arg("start", std::string{start})
        .arg("shown", protocol::kQuotedChars)
        .arg("chars", platform::count_chars(text));
}

Parsed<std::uint32_t> parse_u32(std::string_view text) {
    auto n = parse_unsigned(text, std::numeric_limits<std::uint32_t>::max());
    // The limit passed to parse_unsigned is the largest 32-bit value, so the cast cannot lose
    // digits.
    if (n) return static_cast<std::uint32_t>(*n);
    switch (n.error()) {
        case NumberErrorKind::empty:
            return std::unexpected(ParseText(Text::message("help-error-number-empty")));
        case NumberErrorKind::invalid_digit:
            return std::unexpected(ParseText(Text::message("help-error-number-digit")));
        case NumberErrorKind::too_large:
            // Leaves the switch for the shared return below, so that every path ends in a value.
            break;
    }
    return std::unexpected(ParseText(Text::message("help-error-number-large")));
}

Parsed<std::uint64_t> parse_seconds(std::string_view text) {
    auto n = parse_unsigned(text, std::numeric_limits<std::uint64_t>::max());
    // Zero, a malformed number and one that is too large share one message, which quotes the word.
    if (n && *n > 0) return *n;
    return std::unexpected(ParseText(Text::message("help-error-seconds").arg("text", quoted_value(text))));
}

Parsed<std::uint8_t> parse_alternatives(std::string_view text) {
    auto n = parse_unsigned(text, std::numeric_limits<std::uint8_t>::max());
    // The eight-bit limit turns 256 and above into a number error, and the test then refuses 0 and
    // 3 to 255.
    if (n && (*n == 1 || *n == 2)) return static_cast<std::uint8_t>(*n);
    return std::unexpected(
        ParseText(Text::message("help-error-alternatives").arg("text", quoted_value(text)).arg("max", 2)));
}

Parsed<protocol::EffortChoice> parse_effort_choice(std::string_view text) {
    auto c = protocol::EffortChoice::from_text(text);
    if (c) return *c;
    return std::unexpected(ParseText(Text::message("help-error-effort").arg("value", quoted_value(text))));
}

Parsed<protocol::StepCheckDepth> parse_step_check_depth(std::string_view text) {
    auto d = protocol::Enum<protocol::StepCheckDepth>::from_name(text);
    if (d) return *d;
    return std::unexpected(ParseText(Text::message("help-error-depth").arg("value", quoted_value(text))));
}

Parsed<protocol::Format> parse_formats(std::string_view text) {
    if (text == "input") return protocol::Format::input;
    // Both spellings give the same format, so later code need not know which was typed. The
    // comparison is exact, including case.
    if (text == "tex" || text == "latex") return protocol::Format::tex;
    return std::unexpected(ParseText(Text::message("help-error-format").arg("value", quoted_value(text))));
}

std::expected<std::uint64_t, NumberErrorKind> parse_whole_number(std::string_view text) {
    return parse_unsigned(text, std::numeric_limits<std::uint64_t>::max());
}

namespace {

// Adapts a parse function to a ValueParser. A refusal is moved into a shared ParseText, the
// pointer form in which the command-line parser carries reasons.
template <class T>
ValueParser wrap(Parsed<T> (*f)(std::string_view)) {
    return ValueParser::typed<T>([f](std::string_view word) -> std::expected<T, SourcePtr> {
        auto r = f(word);
        if (!r) return std::unexpected(std::make_shared<ParseText>(std::move(r.error())));
        return std::move(*r);
    });
}

}  // namespace

ValueParser effort_parser() { return wrap(&parse_effort_choice); }
ValueParser alternatives_parser() { return wrap(&parse_alternatives); }
ValueParser formats_parser() { return wrap(&parse_formats); }
ValueParser depth_parser() { return wrap(&parse_step_check_depth); }
ValueParser u32_parser() { return wrap(&parse_u32); }
ValueParser seconds_parser() { return wrap(&parse_seconds); }

// Does not go through wrap(), because parse_whole_number refuses with a bare NumberErrorKind that
// has to become a NumberError first.
ValueParser whole_number_parser() {
    return ValueParser::typed<std::uint64_t>([](std::string_view w) -> std::expected<std::uint64_t, SourcePtr> {
        auto n = parse_whole_number(w);
        if (!n) return std::unexpected(std::make_shared<NumberError>(n.error()));
        return *n;
    });
}

// Reads the ids from the harness table, so a new row there appears here without a change.
std::vector<std::string> harness_ids() {
    std::vector<std::string> ids;
    for (const corvu::Harness& harness : corvu::HARNESSES) ids.emplace_back(harness.id);
    return ids;
}

std::vector<std::string> config_keys() {
    std::vector<std::string> keys;
    for (const config::SettingSpec& row : config::KNOWN_KEYS) keys.emplace_back(row.key);
    return keys;
}

}  // namespace tessarin::cli
