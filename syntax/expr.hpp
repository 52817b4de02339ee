#pragma once

// The syntax tree of the query language: one `Expr` per statement. A node owns
// its texts and children; trees have no parent links and no sharing. Releasing
// a tree never recurses with its depth, so any tree the parser (or a caller)
// builds can be dropped on an ordinary stack.
//
// Children live either on the heap, owned one by one (trees built by hand and
// by `parse_query`), or in an `Arena` (`parse_tokens`): there a node is never
// destroyed, and the whole tree goes at once with its arena.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "syntax/arena.hpp"
#include "syntax/compact_text.hpp"
#include "syntax/token.hpp"

namespace tessarin::syntax {

struct Expr;
struct Identifier;
struct RecordEntry;
struct SumTerm;
struct ProductFactor;
struct ComparisonLink;

/// Hands the heap-held texts of an element entering an arena to that arena.
/// Only the element's own fields: its children entered before it.
void adopt_texts(Arena& arena, Expr& e);
void adopt_texts(Arena& arena, Identifier& id);
void adopt_texts(Arena& arena, RecordEntry& entry);
void adopt_texts(Arena&, SumTerm&);
void adopt_texts(Arena&, ProductFactor&);
void adopt_texts(Arena&, ComparisonLink&);

/// A growable list of children: heap-owned (the default), or placed in an
/// arena, where its elements are never destroyed.
template <class T>
class NodeList {
public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;
    using reverse_iterator = std::reverse_iterator<T*>;
    using const_reverse_iterator = std::reverse_iterator<const T*>;
    using size_type = std::size_t;

    NodeList() = default;
    /// An empty list whose storage comes from `arena` (from the heap when null).
    explicit NodeList(Arena* arena) : arena_(arena) {}
    NodeList(std::vector<T>&& items) {
        reserve(items.size());
        for (T& x : items) push_back(std::move(x));
    }
    NodeList(std::initializer_list<T> items) {
        reserve(items.size());
        for (const T& x : items) push_back(T(x));
    }
    NodeList(NodeList&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)),
          arena_(other.arena_) {}
    NodeList& operator=(NodeList&& other) noexcept {
        if (this != &other) {
            release();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
            arena_ = other.arena_;
        }
        return *this;
    }
    NodeList(const NodeList&) = delete;
    NodeList& operator=(const NodeList&) = delete;
    ~NodeList() { release(); }

    /// True when the elements are owned here (not placed in an arena).
    bool owned() const { return arena_ == nullptr; }

    void push_back(T&& x) { emplace_back(std::move(x)); }
    void push_back(const T& x) { push_back(T(x)); }

    /// Makes an element in place from `args` (brace-initialised) and hands
    /// its texts to the arena.
    template <class... Args>
    T& emplace_back(Args&&... args) {
        if (size_ == capacity_) grow();
        T* slot = ::new (static_cast<void*>(data_ + size_)) T{std::forward<Args>(args)...};
        ++size_;
        if (arena_ != nullptr) adopt_texts(*arena_, *slot);
        return *slot;
    }
    /// For an element filled in after `emplace_back()`: hands the texts it
    /// has now to the arena. Call it once, when the element is complete.
    void adopt_back() {
        if (arena_ != nullptr) adopt_texts(*arena_, back());
    }

    void reserve(std::size_t n) {
        if (n <= capacity_) return;
        if (arena_ != nullptr && data_ != nullptr && arena_->extend(data_, capacity_ * sizeof(T), n * sizeof(T))) {
            capacity_ = static_cast<std::uint32_t>(n);
            return;
        }
        T* fresh = arena_ != nullptr ? arena_->allocate_array<T>(n)
                                     : static_cast<T*>(::operator new (n * sizeof(T), std::align_val_t{alignof(T)}));
        for (std::size_t k = 0; k < size_; ++k) ::new (static_cast<void*>(fresh + k)) T(std::move(data_[k]));
        if (arena_ == nullptr) {
            free_heap();
        } else if (data_ != nullptr) {
            // Elements in an arena are never destroyed; the moved-from ones own nothing.
            arena_->recycle(data_, capacity_ * sizeof(T));
        }
        data_ = fresh;
        capacity_ = static_cast<std::uint32_t>(n);
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](std::size_t k) { return data_[k]; }
    const T& operator[](std::size_t k) const { return data_[k]; }
    T& front() { return data_[0]; }
    const T& front() const { return data_[0]; }
    T& back() { return data_[size_ - 1]; }
    const T& back() const { return data_[size_ - 1]; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

private:
    // Most lists in a parsed tree hold one or two items; in an arena a list
    // starts at one and often grows where it is (`Arena::extend`).
    void grow() {
        if (capacity_ != 0) {
            reserve(2 * std::size_t{capacity_});
        } else {
            reserve(arena_ != nullptr ? 1 : 4);
        }
    }
    void free_heap() {
        for (std::size_t k = 0; k < size_; ++k) data_[k].~T();
        if (data_ != nullptr) ::operator delete (data_, std::align_val_t{alignof(T)});
    }
    void release() {
        if (arena_ == nullptr) free_heap();
        data_ = nullptr;
        size_ = capacity_ = 0;
    }

    T* data_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 0;
    Arena* arena_ = nullptr;
};

/// An owned single child: on the heap (`box`), or in an arena, where it is
/// never destroyed.
class ExprBox {
public:
    ExprBox() = default;
    ExprBox(std::nullptr_t) {}
    ExprBox(ExprBox&& other) noexcept : bits_(std::exchange(other.bits_, 0)) {}
    ExprBox& operator=(ExprBox&& other) noexcept;
    ExprBox(const ExprBox&) = delete;
    ExprBox& operator=(const ExprBox&) = delete;
    ~ExprBox();

    static ExprBox on_heap(Expr* e) { return ExprBox(reinterpret_cast<std::uintptr_t>(e)); }
    static ExprBox in_arena(Expr* e) { return ExprBox(reinterpret_cast<std::uintptr_t>(e) | kInArena); }

    Expr* get() const { return reinterpret_cast<Expr*>(bits_ & ~kInArena); }
    Expr& operator*() const { return *get(); }
    Expr* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    /// True when the child is owned here (not placed in an arena).
    bool owned() const { return (bits_ & kInArena) == 0; }

private:
    static constexpr std::uintptr_t kInArena = 1;
    explicit ExprBox(std::uintptr_t bits) : bits_(bits) {}
    std::uintptr_t bits_ = 0;
};

/// An owned list of children, held by value.
using ExprList = NodeList<Expr>;

/// A name as written. For a call through a foreign spelling `text` is the
/// canonical name while the span stays that of the name as written.
struct Identifier {
    CompactText text;
    Offset start = 0;
    Offset end = 0;
    bool raw = false;  ///< written between backticks
    NameRef ref;       ///< the entry of `text` in the vocabulary, as the lexer resolved it
};

/// The vocabulary's entry of the identifier's text (raw or not), or null: the
/// one the lexer resolved, looked up only in a tree built by hand.
inline const NameEntry* entry_of(const Identifier& id) { return id.ref.entry(id.text); }

enum class ProductOp : std::uint8_t { Times, Divide, Remainder };

enum class ComparisonOp : std::uint8_t { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual, In, Colon };

/// The node kinds; the number of each is its index in `Expr::Payload`.
enum class ExprKind : std::uint8_t {
    Integer,
    Decimal,
    BigNumber,
    String,
    Symbol,
    Tuple,
    Sequence,
    List,
    Record,
    Call,
    PrimedCall,
    Apply,
    MethodCall,
    Index,
    Factorial,
    Prime,
    Negate,
    Not,
    Radical,
    Power,
    Juxtaposition,
    Product,
    Sum,
    Range,
    Comparison,
    And,
    Or,
    Rule,
    Lambda,
    Definition,
    If,
    Otherwise,
    KeywordArgument,
};

/// The payload of each node kind.
namespace node {
struct Integer {
    CompactText text;
};
struct Decimal {
    CompactText text;
};
struct BigNumber {
    std::optional<std::uint32_t> precision;
    CompactText digits;
};
struct String {
    CompactText text;
};
struct Symbol {
    Identifier name;
};
/// `()`, `(a, b)` and every parenthesised expression `(a)`.
struct Tuple {
    ExprList items;
};
/// `(a; b)`.
struct Sequence {
    ExprList items;
};
/// `[a, b]`, and the empty braces `{}`.
struct List {
    ExprList items;
};
/// `{key: value, ...}` with at least one entry.
struct Record {
    NodeList<RecordEntry> entries;
};
struct Call {
    Identifier callee;
    ExprList args;
};
/// `f'`, `f''(x)`; `args` absent when no argument list followed.
struct PrimedCall {
    std::uint32_t primes = 0;
    std::optional<ExprList> args;
    Identifier callee;
};
/// `(params => body)(args)`; `function` is a one-item Tuple holding a Lambda.
struct Apply {
    ExprBox function;
    ExprList args;
};
struct MethodCall {
    ExprBox receiver;
    Identifier method;
    ExprList args;
};
struct Index {
    ExprBox target;
    ExprList indices;
};
struct Factorial {
    bool is_double = false;
    ExprBox operand;
};
/// `e'` where `e` is not a bare Symbol.
struct Prime {
    std::uint32_t primes = 0;
    ExprBox operand;
};
struct Negate {
    ExprBox operand;
};
struct Not {
    ExprBox operand;
};
struct Radical {
    ExprBox operand;
};
struct Power {
    ExprBox base;
    ExprBox exponent;
};
/// `2x`, `2 sin(x)`: two or more factors.
struct Juxtaposition {
    ExprList factors;
};
/// `a * b / c % d`: two or more factors, the first with `Times`.
struct Product {
    NodeList<ProductFactor> factors;
};
/// `a + b - c`: two or more terms, the first never negative.
struct Sum {
    NodeList<SumTerm> terms;
};
struct Range {
    ExprBox from;
    ExprBox to;
};
/// `a < b <= c`; a chain with `In` or `Colon` has exactly one link.
struct Comparison {
    ExprBox first;
    NodeList<ComparisonLink> links;
};
struct And {
    ExprList operands;
};
struct Or {
    ExprList operands;
};
struct Rule {
    ExprBox lhs;
    ExprBox rhs;
};
struct Lambda {
    ExprBox body;
    NodeList<Identifier> params;
};
struct Definition {
    ExprBox lhs;
    ExprBox rhs;
};
struct If {
    ExprBox value;
    ExprBox condition;
};
struct Otherwise {
    ExprBox value;
};
/// `name = value` among the arguments of a built-in that takes that keyword.
struct KeywordArgument {
    ExprBox value;
    Identifier name;
};
}  // namespace node

/// One node: its kind with payload, and its byte span.
struct Expr {
    using Payload = std::variant<node::Integer, node::Decimal, node::BigNumber, node::String, node::Symbol, node::Tuple,
                                 node::Sequence, node::List, node::Record, node::Call, node::PrimedCall, node::Apply,
                                 node::MethodCall, node::Index, node::Factorial, node::Prime, node::Negate, node::Not,
                                 node::Radical, node::Power, node::Juxtaposition, node::Product, node::Sum, node::Range,
                                 node::Comparison, node::And, node::Or, node::Rule, node::Lambda, node::Definition,
                                 node::If, node::Otherwise, node::KeywordArgument>;

    Payload payload;
    Offset start = 0;
    Offset end = 0;

    Expr();
    Expr(Payload p, std::uint64_t start, std::uint64_t end);
    Expr(Expr&&) noexcept;
    Expr& operator=(Expr&&) noexcept;
    Expr(const Expr&) = delete;
    Expr& operator=(const Expr&) = delete;
    /// Releases the whole subtree with an explicit work list, not recursion.
    ~Expr();

    ExprKind kind() const { return static_cast<ExprKind>(payload.index()); }
    template <class T>
    T* as() {
        return std::get_if<T>(&payload);
    }
    template <class T>
    const T* as() const {
        return std::get_if<T>(&payload);
    }
};

struct RecordEntry {
    CompactText key;  ///< a name, a raw name's inner text or a string's value
    Offset key_start = 0;
    Offset key_end = 0;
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

/// Wraps a node as an owned single child on the heap.
ExprBox box(Expr e);

/// Places a node in `arena` as a single child; with no arena, on the heap.
ExprBox box(Arena* arena, Expr&& e);

/// A single child holding a default node, placed as `box(arena, …)` places
/// one, to be filled in where it stands. In an arena, hand its texts over
/// (`adopt_texts`) once it is complete.
ExprBox empty_box(Arena* arena);

/// The direct children of `e`, in source order (record keys are no children).
std::vector<const Expr*> expr_children(const Expr& e);

namespace detail {

template <class T>
constexpr bool is_leaf =
    std::is_same_v<T, node::Integer> || std::is_same_v<T, node::Decimal> || std::is_same_v<T, node::BigNumber> ||
    std::is_same_v<T, node::String> || std::is_same_v<T, node::Symbol>;

/// Calls `on(child, owned)` for every direct child in source order; `owned`
/// is false for a child placed in an arena.
template <class Payload, class On>
void visit_children(Payload& payload, On&& on) {
    std::visit(
        [&](auto& n) {
            using T = std::remove_cvref_t<decltype(n)>;
            auto one = [&](auto& b) {
                if (b) on(*b, b.owned());
            };
            auto list = [&](auto& l) {
                for (auto& x : l) on(x, l.owned());
            };
            if constexpr (is_leaf<T>) {
            } else if constexpr (std::is_same_v<T, node::Tuple> || std::is_same_v<T, node::Sequence> ||
                                 std::is_same_v<T, node::List>) {
                list(n.items);
            } else if constexpr (std::is_same_v<T, node::Record>) {
                for (auto& entry : n.entries) on(entry.value, n.entries.owned());
            } else if constexpr (std::is_same_v<T, node::Call>) {
                list(n.args);
            } else if constexpr (std::is_same_v<T, node::PrimedCall>) {
                if (n.args) list(*n.args);
            } else if constexpr (std::is_same_v<T, node::Apply>) {
                one(n.function), list(n.args);
            } else if constexpr (std::is_same_v<T, node::MethodCall>) {
                one(n.receiver), list(n.args);
            } else if constexpr (std::is_same_v<T, node::Index>) {
                one(n.target), list(n.indices);
            } else if constexpr (std::is_same_v<T, node::Factorial> || std::is_same_v<T, node::Prime> ||
                                 std::is_same_v<T, node::Negate> || std::is_same_v<T, node::Not> ||
                                 std::is_same_v<T, node::Radical>) {
                one(n.operand);
            } else if constexpr (std::is_same_v<T, node::Power>) {
                one(n.base), one(n.exponent);
            } else if constexpr (std::is_same_v<T, node::Juxtaposition>) {
                list(n.factors);
            } else if constexpr (std::is_same_v<T, node::Product>) {
                for (auto& f : n.factors) on(f.operand, n.factors.owned());
            } else if constexpr (std::is_same_v<T, node::Sum>) {
                for (auto& t : n.terms) on(t.operand, n.terms.owned());
            } else if constexpr (std::is_same_v<T, node::Range>) {
                one(n.from), one(n.to);
            } else if constexpr (std::is_same_v<T, node::Comparison>) {
                one(n.first);
                for (auto& l : n.links) on(l.operand, n.links.owned());
            } else if constexpr (std::is_same_v<T, node::And> || std::is_same_v<T, node::Or>) {
                list(n.operands);
            } else if constexpr (std::is_same_v<T, node::Rule> || std::is_same_v<T, node::Definition>) {
                one(n.lhs), one(n.rhs);
            } else if constexpr (std::is_same_v<T, node::Lambda>) {
                one(n.body);
            } else if constexpr (std::is_same_v<T, node::If>) {
                one(n.value), one(n.condition);
            } else if constexpr (std::is_same_v<T, node::Otherwise> || std::is_same_v<T, node::KeywordArgument>) {
                one(n.value);
            } else {
                static_assert(sizeof(T) == 0, "every node kind lists its children");
            }
        },
        payload);
}

}  // namespace detail

/// Calls `on(child)` for each direct child of `e`, in source order, without
/// building a list.
template <class On>
void for_each_child(const Expr& e, On&& on) {
    detail::visit_children(e.payload, [&](const Expr& child, bool) { on(child); });
}

}  // namespace tessarin::syntax
