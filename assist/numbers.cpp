/*
 * Decides whether number literals, and the arguments of a bigfloat call, stay within range.
 * value_at and operand_value call each other down an expression tree and give an exact fraction or
 * nothing; exact_literal_value starts that walk and check_bigfloat builds on it. The two text
 * checks read the literal's characters instead and share read_i64 for its exponent. An exponent
 * too long for 64 bits splits them: decimal_in_range takes a negative one as underflow,
 * big_number_in_range refuses either sign.
 */
#include "assist/numbers.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "syntax/lexer.hpp"

namespace tessarin::assist {

using syntax::Expr;
using namespace syntax::node;

namespace {

constexpr std::uint32_t kMaxPrecision = 4000000;
// Counts only for a literal without an explicit precision; otherwise kMaxPrecision is the cap.
constexpr std::size_t kMaxDigits = 100000;
constexpr std::int64_t kMaxScale = 1000000;
// Deeper operand chains than the parser can produce are not evaluated.
constexpr int kMaxDepth = 4096;

std::optional<boost::multiprecision::cpp_int> read_integer(std::string_view text) {
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    return boost::multiprecision::cpp_int(std::string(text));
}

std::optional<ExactRational> value_at(const Expr& e, int depth);

/// An operand of a division: negations, then an integer literal or a product.
std::optional<ExactRational> operand_value(const Expr& e, int depth) {
    const Expr* node = &e;
    bool negative = false;
    while (const auto* n = node->as<Negate>()) {
        negative = !negative;
        node = n->operand.get();
    }
    // A Tuple is refused here though value_at would unwrap it, so (6/2)/3 has no value while (6/2)
    // alone does.
    if (node->kind() != syntax::ExprKind::Integer && node->kind() != syntax::ExprKind::Product) return std::nullopt;
    // The depth grows only here, so it counts nested products; the loops over negations and
    // parentheses add nothing to it.
    auto v = value_at(*node, depth + 1);
    if (v && negative) *v = -*v;
    return v;
}

std::optional<ExactRational> value_at(const Expr& e, int depth) {
    if (depth > kMaxDepth) return std::nullopt;
    const Expr* node = &e;
    bool negative = false;
    // Parentheses and negations wrap without limit; unwrap them in a loop.
    for (;;) {
        // One item means plain parentheses; an empty tuple or one with several items is no number.
        if (const auto* t = node->as<Tuple>()) {
            if (t->items.size() != 1) return std::nullopt;
            node = &t->items.front();
        } else if (const auto* n = node->as<Negate>()) {
            negative = !negative;
            node = n->operand.get();
        } else {
            break;
        }
    }
    std::optional<ExactRational> out;
    if (const auto* i = node->as<Integer>()) {
        if (auto v = read_integer(i->text)) out = ExactRational(*v);
    } else if (const auto* p = node->as<Product>()) {
        // Factors are divided from left to right and exactly: 12, -4, 2 gives -3, then -3/2. A
        // failed operand ends the loop with no value.
        auto acc = operand_value(p->factors.front().operand, depth);
        for (std::size_t k = 1; acc && k < p->factors.size(); ++k) {
            if (p->factors[k].op != syntax::ProductOp::Divide) return std::nullopt;
            auto d = operand_value(p->factors[k].operand, depth);
            // Zero must be caught before the division, which would throw. A divisor that is itself
            // a product passes only if it comes to an integer.
            if (!d || *d == 0 || boost::multiprecision::denominator(*d) != 1) return std::nullopt;
            *acc /= *d;
        }
        out = std::move(acc);
    }
    if (out && negative) *out = -*out;
    return out;
}

std::optional<std::int64_t> read_i64(std::string_view s) {
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == s.size()) return std::nullopt;
    std::uint64_t mag = 0;
    // The negative side reaches one further, to 2^63. That magnitude has no positive int64 form to
    // negate, so the minimum is returned directly below.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(s[i] - '0');
        // Tests before multiplying, so mag never wraps. With the positive limit,
        // 922337203685477580 may be followed by 7 but not by 8.
        if (mag > (limit - digit) / 10) return std::nullopt;
        mag = mag * 10 + digit;
    }
    if (negative)
        return mag == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min()
                                               : -static_cast<std::int64_t>(mag);
    return static_cast<std::int64_t>(mag);
}

}  // namespace

std::optional<ExactRational> exact_literal_value(const Expr& e) { return value_at(e, 0); }

bool decimal_in_range(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ptr != end || text.empty()) return false;
    if (ec == std::errc::invalid_argument) return false;
    if (ec == std::errc::result_out_of_range) {
        // from_chars reports underflow and overflow alike; tell them apart by
        // the decimal exponent of the first significant digit.
        const std::size_t epos = text.find_first_of("eE");
        const std::string_view mantissa = text.substr(0, epos);
        std::int64_t exponent = 0;
        if (epos != std::string_view::npos) {
            auto x = read_i64(text.substr(epos + 1));
            if (!x) return text[epos + 1] == '-';
            exponent = *x;
        }
        const std::size_t point = mantissa.find('.');
        const std::size_t int_digits = point == std::string_view::npos ? mantissa.size() : point;
        const std::size_t lead = mantissa.find_first_of("123456789");
        if (lead == std::string_view::npos) return true;  // zero
        // The power of ten of the first nonzero digit: 123.4 gives 2, and 0.00123 gives -(4 - 1) =
        // -3.
        const auto lead_exp = lead < int_digits ? static_cast<std::int64_t>(int_digits - lead - 1)
                                                : -static_cast<std::int64_t>(lead - int_digits);
        std::int64_t magnitude = 0;
        // A sum overflows only when both parts have the same sign, so the exponent's sign settles
        // it.
        if (__builtin_add_overflow(exponent, lead_exp, &magnitude)) return exponent < 0;
        // The value is already known to be outside double's range, so the sign is enough:
        // 0.001e-400 gives -403 and passes, 12e400 gives 401 and fails.
        return magnitude < 0;
    }
    // from_chars also reads inf and nan, which are refused here.
    return std::isfinite(value);
}

bool big_number_in_range(std::string_view text, std::optional<std::uint32_t> precision) {
    if (precision) {
        if (*precision > kMaxPrecision) return false;
    } else if (syntax::significant_digits(text) > kMaxDigits) {
        return false;
    }
    const std::size_t epos = text.find_first_of("eE");
    std::int64_t exponent = 0;
    if (epos != std::string_view::npos) {
        const auto e = read_i64(text.substr(epos + 1));
        if (!e) return false;
        exponent = *e;
    }
    const std::string_view mantissa = text.substr(0, epos);
    const std::size_t point = mantissa.find('.');
    // Moving the point to the end of the mantissa lowers the exponent by the fraction's length:
    // 1.25e3 is 125 times ten to the 1, so its scale is 1.
    const auto fraction = static_cast<std::int64_t>(point == std::string_view::npos ? 0 : mantissa.size() - point - 1);
    std::int64_t scale = 0;
    if (__builtin_sub_overflow(exponent, fraction, &scale)) return false;
    return scale >= -kMaxScale && scale <= kMaxScale;
}

// Requires three arguments, since the exponent and precision are read after the loop without a
// further test.
const LintMessage* check_bigfloat(std::span<const Expr* const> args) {
    std::optional<ExactRational> values[3];
    for (std::size_t k = 0; k < 3 && k < args.size(); ++k) {
        values[k] = exact_literal_value(*args[k]);
        // Fractions are kept in lowest terms, so 6/3 counts as the integer 2 while 3/2 is refused.
        if (!values[k] || boost::multiprecision::denominator(*values[k]) != 1) return &msg::integer_argument;
    }
    using boost::multiprecision::cpp_int;
    const cpp_int exponent = boost::multiprecision::numerator(*values[1]);
    const cpp_int precision = boost::multiprecision::numerator(*values[2]);
    // Compared as big integers, so an oversized value is not cut to 64 or 32 bits before the test.
    // The mantissa has no range limit here.
    if (exponent < cpp_int(std::numeric_limits<std::int64_t>::min()) ||
        exponent > cpp_int(std::numeric_limits<std::int64_t>::max()) || precision < 0 ||
        precision > cpp_int(std::numeric_limits<std::uint32_t>::max()))
        return &msg::number_out_of_range_bigfloat;
    return nullptr;
}

}  // namespace tessarin::assist
