#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "protocol/effort.hpp"
#include "protocol/query.hpp"
#include "src/cli/value_parser.hpp"
#include "l10n/text.hpp"

/// The typed value checks of the command line, each refusing with a localised
/// reason (`ParseText`).
namespace tessarin::cli {

/// The reason of a refused value: one catalogue message.
class ParseText final : public SourceError {
public:
    explicit ParseText(Text text) : text_(std::move(text)) {}
    const Text& text() const { return text_; }
    /// The message rendered through the catalogue.
    std::string display() const override;

private:
    Text text_;
};

template <class T>
using Parsed = std::expected<T, ParseText>;

/// A typed value as a refusal quotes it: whole, or its first
/// `protocol::kQuotedChars` characters and how many it has ("help-value-cut"),
/// so that a huge word cannot flood the error.
Text quoted_value(std::string_view text);

/// Whole number within 32 bits ("help-error-number-*").
Parsed<std::uint32_t> parse_u32(std::string_view text);
/// Seconds above 0, within 64 bits ("help-error-seconds").
Parsed<std::uint64_t> parse_seconds(std::string_view text);
/// 1 or 2 ("help-error-alternatives").
Parsed<std::uint8_t> parse_alternatives(std::string_view text);
/// A level name or a whole number of credits ("help-error-effort").
Parsed<protocol::EffortChoice> parse_effort_choice(std::string_view text);
/// form or value ("help-error-depth").
Parsed<protocol::StepCheckDepth> parse_step_check_depth(std::string_view text);
/// One item of --format: input, tex, or latex for tex ("help-error-format").
Parsed<protocol::Format> parse_formats(std::string_view text);

/// Any unsigned 64-bit whole number, refused with the standard conversion's
/// English reason (`NumberError`).
std::expected<std::uint64_t, NumberErrorKind> parse_whole_number(std::string_view text);

}  // namespace tessarin::cli
