#pragma once

// The syntax tree of the query language: one `Expr` per statement. A node owns
// its texts and children; trees have no parent links and no sharing. Releasing
// a tree never recurses with its depth, so any tree the parser (or a caller)
// builds can be dropped on an ordinary stack.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tessarin::syntax {

struct Expr;
struct RecordEntry;
struct SumTerm;
struct ProductFactor;
struct ComparisonLink;

/// An owned single child.
using ExprBox = std::unique_ptr<Expr>;
/// An owned list of children, held by value.
using ExprList = std::vector<Expr>;

/// A name as written. For a call through a foreign spelling `text` is the
/// canonical name while the span stays that of the name as written.
struct Identifier {
  std::string text;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool raw = false;  ///< written between backticks
};

enum class ProductOp : std::uint8_t { Times, Divide, Remainder };

enum class ComparisonOp : std::uint8_t { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual, In, Colon };

/// The node kinds; the number of each is its index in `Expr::Payload`.
enum class ExprKind : std::uint8_t {
  Integer, Decimal, BigNumber, String, Symbol, Tuple, Sequence, List, Record, Call, PrimedCall,
  Apply, MethodCall, Index, Factorial, Prime, Negate, Not, Radical, Power, Juxtaposition, Product,
  Sum, Range, Comparison, And, Or, Rule, Lambda, Definition, If, Otherwise, KeywordArgument,
};

/// The payload of each node kind.
namespace node {
struct Integer { std::string text; };
struct Decimal { std::string text; };
struct BigNumber { std::optional<std::uint32_t> precision; std::string digits; };
struct String { std::string text; };
struct Symbol { Identifier name; };
/// `()`, `(a, b)` and every parenthesised expression `(a)`.
struct Tuple { ExprList items; };
/// `(a; b)`.
struct Sequence { ExprList items; };
/// `[a, b]`, and the empty braces `{}`.
struct List { ExprList items; };
/// `{key: value, ...}` with at least one entry.
struct Record { std::vector<RecordEntry> entries; };
struct Call { Identifier callee; ExprList args; };
/// `f'`, `f''(x)`; `args` absent when no argument list followed.
struct PrimedCall { std::uint32_t primes = 0; std::optional<ExprList> args; Identifier callee; };
/// `(params => body)(args)`; `function` is a one-item Tuple holding a Lambda.
struct Apply { ExprBox function; ExprList args; };
struct MethodCall { ExprBox receiver; Identifier method; ExprList args; };
struct Index { ExprBox target; ExprList indices; };
struct Factorial { bool is_double = false; ExprBox operand; };
/// `e'` where `e` is not a bare Symbol.
struct Prime { std::uint32_t primes = 0; ExprBox operand; };
struct Negate { ExprBox operand; };
struct Not { ExprBox operand; };
struct Radical { ExprBox operand; };
struct Power { ExprBox base; ExprBox exponent; };
/// `2x`, `2 sin(x)`: two or more factors.
struct Juxtaposition { ExprList factors; };
/// `a * b / c % d`: two or more factors, the first with `Times`.
struct Product { std::vector<ProductFactor> factors; };
/// `a + b - c`: two or more terms, the first never negative.
struct Sum { std::vector<SumTerm> terms; };
struct Range { ExprBox from; ExprBox to; };
/// `a < b <= c`; a chain with `In` or `Colon` has exactly one link.
struct Comparison { ExprBox first; std::vector<ComparisonLink> links; };
struct And { ExprList operands; };
struct Or { ExprList operands; };
struct Rule { ExprBox lhs; ExprBox rhs; };
struct Lambda { ExprBox body; std::vector<Identifier> params; };
struct Definition { ExprBox lhs; ExprBox rhs; };
struct If { ExprBox value; ExprBox condition; };
struct Otherwise { ExprBox value; };
/// `name = value` among the arguments of a built-in that takes that keyword.
struct KeywordArgument { ExprBox value; Identifier name; };
}  // namespace node

/// One node: its kind with payload, and its byte span.
struct Expr {
  using Payload = std::variant<node::Integer, node::Decimal, node::BigNumber, node::String, node::Symbol,
                               node::Tuple, node::Sequence, node::List, node::Record, node::Call,
                               node::PrimedCall, node::Apply, node::MethodCall, node::Index, node::Factorial,
                               node::Prime, node::Negate, node::Not, node::Radical, node::Power,
                               node::Juxtaposition, node::Product, node::Sum, node::Range, node::Comparison,
                               node::And, node::Or, node::Rule, node::Lambda, node::Definition, node::If,
                               node::Otherwise, node::KeywordArgument>;

  Payload payload;
  std::uint64_t start = 0;
  std::uint64_t end = 0;

  Expr();
  Expr(Payload p, std::uint64_t start, std::uint64_t end);
  Expr(Expr&&) noexcept;
  Expr& operator=(Expr&&) noexcept;
  Expr(const Expr&) = delete;
  Expr& operator=(const Expr&) = delete;
  /// Releases the whole subtree with an explicit work list, not recursion.
  ~Expr();

  ExprKind kind() const { return static_cast<ExprKind>(payload.index()); }
  template <class T> T* as() { return std::get_if<T>(&payload); }
  template <class T> const T* as() const { return std::get_if<T>(&payload); }
};

struct RecordEntry {
  std::string key;  ///< a name, a raw name's inner text or a string's value
  std::uint64_t key_start = 0;
  std::uint64_t key_end = 0;
  Expr value;
};

struct SumTerm {
  bool negative = false;  ///< introduced by `-`; never set on the first term
  Expr operand;
};

struct ProductFactor {
  ProductOp op = ProductOp::Times;
  Expr operand;
};

struct ComparisonLink {
  ComparisonOp op = ComparisonOp::Equal;
  Expr operand;  ///< the right side; the left is the previous operand
};

/// Wraps a node as an owned single child.
ExprBox box(Expr e);

/// The direct children of `e`, in source order (record keys are no children).
std::vector<const Expr*> expr_children(const Expr& e);

}  // namespace tessarin::syntax
