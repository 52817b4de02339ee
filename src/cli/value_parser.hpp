#pragma once

#include <any>
#include <concepts>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tessarin::cli {

/// Why a value check refused a value. Carried by the parse error as its
/// underlying error; callers may derive their own kinds (a localised reason)
/// and recover them with `dynamic_cast`.
class SourceError {
public:
    virtual ~SourceError() = default;
    /// The reason as one line of text.
    virtual std::string display() const = 0;
};

using SourcePtr = std::shared_ptr<const SourceError>;

/// How reading a decimal whole number failed.
enum class NumberErrorKind : std::uint8_t { empty, invalid_digit, too_large };

/// The standard unsigned conversion's reason, in its fixed English words.
class NumberError final : public SourceError {
public:
    explicit NumberError(NumberErrorKind kind) : kind_(kind) {}
    NumberErrorKind kind() const { return kind_; }
    std::string display() const override;

private:
    NumberErrorKind kind_;
};

/// Reads an unsigned decimal whole number no larger than `max`: ASCII digits,
/// at most one leading "+", leading zeros allowed; no "-", no blanks. The first
/// problem from the left decides the refusal.
std::expected<std::uint64_t, NumberErrorKind> parse_unsigned(std::string_view text, std::uint64_t max);

/// One accepted word of a closed list, with its line of help.
struct PossibleValue {
    std::string name;
    std::optional<std::string> help;
    /// A message id that becomes `help` when the definition is put into
    /// words (see `Wording`); empty for none.
    std::string_view help_id = {};

    bool has_help() const { return help.has_value() || !help_id.empty(); }
};

/// What a value check returns: the typed value, or a refusal with an optional
/// reason (a null reason refuses without one).
using CheckResult = std::expected<std::any, SourcePtr>;
// Asked here first, clang answers it; asked first inside std::function (below),
// clang 16 loops in the constraints of libstdc++ 12's expected, because std::any
// is constructible from the expected itself.
static_assert(std::is_nothrow_move_constructible_v<CheckResult>);

/// Turns one value word into a typed value. Either a closed list (matched
/// whole and case-sensitively, the engine reports a miss with the accepted
/// names) or a free check function.
struct ValueParser {
    /// The closed list; empty for a free check.
    std::vector<PossibleValue> possible;
    /// For a closed list: the value of the matched entry.
    std::function<std::any(std::size_t index)> from_choice;
    /// For a free check: the value of a word, or its refusal.
    std::function<CheckResult(std::string_view word)> check;
    /// Whether words that are not valid UTF-8 reach the check (file paths).
    bool raw = false;

    bool is_list() const { return !possible.empty(); }

    /// Any text, kept as std::string.
    static ValueParser text();
    /// Any bytes the system passed (a file path), kept as std::string.
    static ValueParser os_string();
    /// The standard unsigned conversion to `T`, refusing with `NumberError`.
    template <std::unsigned_integral T>
    static ValueParser unsigned_number();
    /// A closed list of words that yields the words themselves as std::string.
    static ValueParser strings(std::vector<PossibleValue> values);
    /// A closed list whose entries yield typed values.
    template <class T>
    static ValueParser choices(std::vector<std::pair<T, PossibleValue>> entries);
    /// A check that yields `T` or a refusal: `f` returns
    /// `std::expected<T, SourcePtr>` (or anything convertible to it).
    template <class T, class F>
    static ValueParser typed(F f);
};

template <std::unsigned_integral T>
ValueParser ValueParser::unsigned_number() {
    ValueParser p;
    p.check = [](std::string_view word) -> CheckResult {
        auto n = parse_unsigned(word, std::numeric_limits<T>::max());
        if (!n) return std::unexpected(std::make_shared<NumberError>(n.error()));
        return std::any{static_cast<T>(*n)};
    };
    return p;
}

template <class T>
ValueParser ValueParser::choices(std::vector<std::pair<T, PossibleValue>> entries) {
    ValueParser p;
    auto values = std::make_shared<std::vector<T>>();
    for (auto& [value, choice] : entries) {
        values->push_back(std::move(value));
        p.possible.push_back(std::move(choice));
    }
    p.from_choice = [values](std::size_t i) { return std::any{(*values)[i]}; };
    return p;
}

template <class T, class F>
ValueParser ValueParser::typed(F f) {
    ValueParser p;
    p.check = [f = std::move(f)](std::string_view word) -> CheckResult {
        std::expected<T, SourcePtr> r = f(word);
        if (!r) return std::unexpected(r.error());
        return std::any{std::move(*r)};
    };
    return p;
}

}  // namespace tessarin::cli
