#include "assist/check.hpp"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <unordered_set>

#include "assist/editor.hpp"
#include "assist/habits.hpp"
#include "assist/lints.hpp"
#include "assist/names.hpp"
#include "assist/parse_errors.hpp"
#include "assist/tree_walk.hpp"
#include "platform/memory_pages.hpp"
#include "platform/utf8_text.hpp"
#include "syntax/arena.hpp"
#include "syntax/builtins.hpp"
#include "syntax/lexer.hpp"
#include "syntax/parser.hpp"

namespace tessarin::assist {

using syntax::Expr;
using syntax::ExprKind;
using syntax::Token;
using syntax::TokenKind;
namespace node = syntax::node;

namespace {

/// The token pass stops once it has made this many findings.
constexpr std::size_t kMaxTokenPassDiagnostics = 1000;

bool sequence_name(const syntax::Identifier& id) {
    const std::string_view t = id.text;  // compares lengths before bytes
    return t == "sequence" || t == "release_hold" || t == "slot_sequence";
}

/// The statement without the parentheses around it.
const Expr& unparenthesised(const Expr& e) {
    const Expr* n = &e;
    while (const auto* t = n->as<node::Tuple>()) {
        if (t->items.size() != 1) break;
        n = &t->items.front();
    }
    return *n;
}

/// The symbols and calls in a symbol, call, tuple or list, not raw, by name.
void declared_names(const Expr& e, std::vector<std::string>& out) {
    std::vector<const Expr*> work{&e};
    while (!work.empty()) {
        const Expr* n = work.back();
        work.pop_back();
        const syntax::ExprList* items = nullptr;
        if (const auto* s = n->as<node::Symbol>()) {
            if (!s->name.raw) out.push_back(s->name.text);
        } else if (const auto* c = n->as<node::Call>()) {
            if (!c->callee.raw) out.push_back(c->callee.text);
        } else if (const auto* t = n->as<node::Tuple>()) {
            items = &t->items;
        } else if (const auto* l = n->as<node::List>()) {
            items = &l->items;
        }
        if (items != nullptr)
            for (auto it = items->rbegin(); it != items->rend(); ++it) work.push_back(&*it);
    }
}

/// The argument that a built-in's call declares as its unknowns, or null.
/// `receiver` is the receiver of a method call (it fills position 0).
const Expr* unknown_argument(const syntax::BuiltinFunction& b, const Expr* receiver, const syntax::ExprList& args) {
    const auto pick = [&](std::size_t p) -> const Expr* {
        if (receiver != nullptr) {
            if (p == 0) return receiver;
            --p;
        }
        return p < args.size() ? &args[p] : nullptr;
    };
    for (std::size_t p = 0; p < b.param_names.size(); ++p) {
        if (b.param_names[p] != "unknown") continue;
        if (b.slot_at(p).tag == syntax::SlotKind::Variables) return pick(p);
        break;
    }
    if (b.canonical == "numeric_solve_delay_ode") return pick(1);
    return nullptr;
}

/// `a = 2` written where `a := 2` was meant, in a statement before the last.
std::optional<Diagnostic> assignment_equals(std::string_view text, const Expr& statement,
                                            std::span<const Token> tokens) {
    const auto* c = statement.as<node::Comparison>();
    if (c == nullptr || c->links.size() != 1 || c->links.front().op != syntax::ComparisonOp::Equal) return std::nullopt;
    const Expr& left = *c->first;
    bool plain = false;
    if (const auto* s = left.as<node::Symbol>()) {
        plain = !s->name.raw;
    } else if (const auto* call = left.as<node::Call>()) {
        plain = !call->callee.raw && std::all_of(call->args.begin(), call->args.end(), [](const Expr& a) {
            const auto* s = a.as<node::Symbol>();
            return s != nullptr && !s->name.raw;
        });
    }
    if (!plain) return std::nullopt;
    // Tokens are in text order: the first one at or after the left side, found by halving.
    const auto eq =
        std::partition_point(tokens.begin(), tokens.end(), [&](const Token& t) { return t.start < left.end; });
    if (eq == tokens.end() || eq->kind != TokenKind::Equals) return std::nullopt;

    std::string quoted = "a = b";
    if (statement.start <= statement.end && statement.end <= text.size()) {
        const Span within = span_within(text, statement.start, statement.end);
        if (within.start == statement.start && within.end == statement.end)
            quoted = std::string(text.substr(statement.start, statement.end - statement.start));
    }
    const Span span = saturating_span(eq->start, eq->end);
    return diagnostic_with_fix(Severity::warning, msg::assignment_equals, {{"text", std::move(quoted)}}, span.start,
                               span.end, msg::fix_assign, {}, ":=");
}

/// False for a node that makes a statement's argument counts unreliable.
bool plain_node(const Expr& e) {
    switch (e.kind()) {
        case ExprKind::Sequence:
        case ExprKind::Apply:
        case ExprKind::Rule:
        case ExprKind::Lambda:
        case ExprKind::Definition:
            return false;
        case ExprKind::Symbol:
            return !sequence_name(e.as<node::Symbol>()->name);
        case ExprKind::Call:
            return !sequence_name(e.as<node::Call>()->callee);
        case ExprKind::MethodCall:
            return !sequence_name(e.as<node::MethodCall>()->method);
        case ExprKind::PrimedCall: {
            const auto* p = e.as<node::PrimedCall>();
            return !p->args || !sequence_name(p->callee);
        }
        default:
            return true;
    }
}

/// The unknowns that the call at `e` (if it is one of a built-in) declares.
void note_unknown_names(const Expr& e, std::vector<std::string>& out) {
    const syntax::Identifier* name = nullptr;
    const Expr* receiver = nullptr;
    const syntax::ExprList* args = nullptr;
    if (const auto* c = e.as<node::Call>()) {
        name = &c->callee;
        args = &c->args;
    } else if (const auto* m = e.as<node::MethodCall>()) {
        name = &m->method;
        receiver = m->receiver.get();
        args = &m->args;
    }
    if (name == nullptr || name->raw) return;
    const syntax::NameEntry* entry = syntax::entry_of(*name);
    if (entry == nullptr || entry->builtin == nullptr) return;
    if (const Expr* arg = unknown_argument(*entry->builtin, receiver, *args)) declared_names(*arg, out);
}

/// The names that `e` itself uses; `prose_factor`: a plain name standing as a
/// factor of a juxtaposition, which may be prose and does not count.
void note_used_names(const Expr& e, bool prose_factor, NameSet& out) {
    if (const auto* s = e.as<node::Symbol>()) {
        if (!prose_factor) out.insert(s->name.text);
    } else if (const auto* l = e.as<node::Lambda>()) {
        for (const auto& p : l->params) out.insert(p.text);
    } else if (const auto* d = e.as<node::Definition>()) {
        if (const auto* head = d->lhs->as<node::Call>()) out.insert(head->callee.text);
    }
}

/// Calls `visit(node, prose_factor)` for `root` and every node below it, each
/// node before its children, children in source order. `prose_factor` is true
/// for a plain (not raw) name standing as a factor of a juxtaposition.
template <class Visit>
void walk_tree(const Expr& root, Visit&& visit) {
    struct Item {
        const Expr* node;
        bool prose_factor;
    };
    std::vector<Item> work{{&root, false}};
    while (!work.empty()) {
        const Item item = work.back();
        work.pop_back();
        visit(*item.node, item.prose_factor);
        const std::size_t mark = work.size();
        const bool juxtaposition = item.node->kind() == ExprKind::Juxtaposition;
        syntax::for_each_child(*item.node, [&](const Expr& child) {
            const auto* s = child.as<node::Symbol>();
            work.push_back({&child, juxtaposition && s != nullptr && !s->name.raw});
        });
        std::reverse(work.begin() + static_cast<std::ptrdiff_t>(mark), work.end());
    }
}

/// What one walk over the statements gathers for the findings after the lints.
struct TreeFacts {
    std::vector<Diagnostic> habits;                          ///< habit findings, in walk order
    std::vector<const node::Juxtaposition*> juxtapositions;  ///< in walk order
    NameSet in_use;
    bool plain = true;  ///< no node of the first statement spoils argument counts
};

/// One walk over every statement gathers the unknowns the calls declare, the
/// habit findings and the juxtapositions to read as prose; only a text that
/// has some pays for a second walk, for the names in use that they are read
/// against.
TreeFacts gather(std::string_view text, std::span<const Expr> statements, std::vector<std::string>& unknowns) {
    TreeFacts facts;
    for (std::size_t k = 0; k < statements.size(); ++k) {
        visit_preorder(statements[k], [&](const Expr& e) {
            if (k == 0 && facts.plain) facts.plain = plain_node(e);
            note_unknown_names(e, unknowns);
            lint_habits_at(text, e, facts.habits);
            if (const auto* j = e.as<node::Juxtaposition>()) facts.juxtapositions.push_back(j);
            return true;
        });
    }
    if (!facts.juxtapositions.empty())
        for (const Expr& statement : statements) collect_used_names(statement, facts.in_use);
    return facts;
}

/// The walks over the statement trees of a text that parsed: the lint walk,
/// which may stop early, and the one walk that gathers the rest.
void lint_statements(std::string_view text, std::span<const Expr> statements, std::span<const Token> tokens,
                     std::vector<std::string>& unknowns, std::vector<Diagnostic>& out) {
    TreeFacts facts = gather(text, statements, unknowns);
    LintContext cx;
    cx.statements = statements;
    bool stopped = false;
    for (const Expr& statement : statements) {
        auto outcome = lint_expression(cx, statement, true);
        if (auto* lint = std::get_if<PendingLint>(&outcome)) {
            out.push_back(pending_diagnostic(Severity::error, std::move(*lint)));
            stopped = true;
            break;
        }
    }
    if (!stopped) {
        const Expr* only = statements.size() == 1 ? &unparenthesised(statements.front()) : nullptr;
        const bool plain = only != nullptr && facts.plain;
        for (PendingLint& lint : cx.pending) {
            const bool whole = plain && lint.start == only->start && lint.end == only->end;
            out.push_back(pending_diagnostic(whole ? Severity::error : Severity::warning, std::move(lint)));
        }
    }

    for (std::size_t i = 0; i + 1 < statements.size(); ++i)
        if (auto d = assignment_equals(text, statements[i], tokens)) out.push_back(std::move(*d));

    std::move(facts.habits.begin(), facts.habits.end(), std::back_inserter(out));
    for (const node::Juxtaposition* j : facts.juxtapositions) lint_reads_as_words_at(text, *j, facts.in_use, out);
}

bool skipped_before_space(std::string_view name) {
    return name == "or" || name == "if" || name == "in" || name == "and" || name == "not" || name == "otherwise";
}

/// The token pass: calls written with a space before the parenthesis, and calls of
/// names the language does not know.
void token_pass(std::span<const Token> tokens, const std::vector<std::string>& unknowns, std::vector<Diagnostic>& out) {
    // One walk finds the names assigned (`name :=`) and the heads of the
    // definitions (`f(x) :=`): a long text's tokens are read from memory.
    NameSet assigned;
    std::unordered_set<std::size_t> definition_heads;
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const bool defines = i + 1 < tokens.size() && tokens[i + 1].kind == TokenKind::ColonEquals;
        if (tokens[i].kind == TokenKind::Name) {
            if (defines) assigned.insert(tokens[i].text);
        } else if (tokens[i].kind == TokenKind::LeftParen) {
            open.push_back(i);
        } else if (tokens[i].kind == TokenKind::RightParen && !open.empty()) {
            if (defines) definition_heads.insert(open.back());
            open.pop_back();
        }
    }
    const NameSet declared(unknowns.begin(), unknowns.end());

    SuggestionMemo memo;
    std::size_t made = 0;
    for (std::size_t i = 0; i + 1 < tokens.size() && made < kMaxTokenPassDiagnostics; ++i) {
        const Token& name = tokens[i];
        const Token& paren = tokens[i + 1];
        if (name.kind != TokenKind::Name || paren.kind != TokenKind::LeftParen) continue;
        const std::string_view s = name.text;
        if (paren.space_before) {
            if (skipped_before_space(s)) continue;
            const Span span = saturating_span(name.end, paren.start);
            out.push_back(diagnostic_with_fix(Severity::warning, msg::space_before_call, {{"name", name.text}},
                                              span.start, span.end, msg::fix_remove_space, {}, ""));
            ++made;
            continue;
        }
        if (const syntax::NameEntry* entry = syntax::entry_of(name);
            entry != nullptr && (entry->reserved || entry->builtin != nullptr || !entry->foreign_canonical.empty()))
            continue;
        if (platform::count_chars(s) <= 1 || assigned.contains(s) || declared.contains(s) ||
            definition_heads.contains(i + 1))
            continue;
        if (auto capitalized = lint_capitalized_name(s, name)) {
            out.push_back(std::move(*capitalized));
        } else {
            out.push_back(suggest_names(memo, s, name));
        }
        ++made;
    }
}

/// At most `kMaxReportDiagnostics`, errors first by budget.
void cap(std::vector<Diagnostic>& diagnostics) {
    if (diagnostics.size() <= kMaxReportDiagnostics) return;
    const auto errors = static_cast<std::size_t>(std::count_if(
        diagnostics.begin(), diagnostics.end(), [](const Diagnostic& d) { return d.severity == Severity::error; }));
    std::size_t error_budget = kMaxReportDiagnostics;
    std::size_t other_budget = errors < kMaxReportDiagnostics ? kMaxReportDiagnostics - errors : 0;
    std::erase_if(diagnostics, [&](const Diagnostic& d) {
        std::size_t& budget = d.severity == Severity::error ? error_budget : other_budget;
        if (budget == 0) return true;
        --budget;
        return false;
    });
}

}  // namespace

bool CheckReport::ok() const {
    return std::none_of(diagnostics.begin(), diagnostics.end(),
                        [](const Diagnostic& d) { return d.severity == Severity::error; });
}

namespace {

// Lexes into `lexer` (whose reserved tokens are used as they are) and places
// the nodes in `arena`; both outlive the call. `written`, when given, is set
// once no more tokens or nodes are written there.
CheckReport check_with(std::string_view text, syntax::Lexer& lexer, syntax::Arena& arena, std::atomic<bool>* written) {
    const auto settle = [written] {
        if (written != nullptr) written->store(true, std::memory_order_relaxed);
    };
    CheckReport report;
    auto& out = report.diagnostics;
    // The text is lexed once: the parser reads these tokens, and the token
    // pass too. A text that does not lex is scanned past its lexical errors
    // for the token pass, and the lexer's error is the parse error.
    const auto lexed = syntax::tokenize(lexer);
    if (lexed && lexer.deepest > syntax::kMaxNesting) {
        // Only then can the depth be too great: the lexer counts brackets as the depth check does.
        if (const auto too_deep = syntax::check_bracket_depth(text, lexer.tokens)) {
            settle();
            out.push_back(describe_parse_diagnostic(text, *too_deep, {}));
            return report;
        }
    }
    if (!lexed) settle();  // the token pass scans a copy of its own
    const std::vector<Token> classified = lexed ? std::vector<Token>() : classify_tokens(text).tokens;
    const std::span<const Token> tokens = lexed ? std::span<const Token>(lexer.tokens) : classified;
    std::vector<std::string> unknowns;
    if (!lexed) {
        out.push_back(describe_parse_diagnostic(text, lexed.error(), tokens));
        // Parsed, the trees and tokens take no more room, whatever the outcome.
    } else if (auto parsed = syntax::parse_tokens(text, tokens, arena); (settle(), !parsed)) {
        out.push_back(describe_parse_diagnostic(text, parsed.error(), tokens));
    } else if (parsed->empty()) {
        out.push_back(lint_diagnostic(Severity::error, msg::empty_input, {}, 0, 0));
    } else {
        lint_statements(text, std::span<const Expr>(parsed->data(), parsed->size()), tokens, unknowns, out);
    }
    token_pass(tokens, unknowns, out);
    cap(out);
    return report;
}

// What a text typically gives for each of its bytes, long sums of calls and
// everyday statements alike: 0.6 tokens and 46 bytes of nodes (48 are mapped).
constexpr std::size_t kTokenTenthsPerByte = 6;
constexpr std::size_t kNodeBytesPerByte = 48;
// The lexer writes the first tokens before `map_in` can get to them.
constexpr std::size_t kTokenBytesLeftToTheLexer = std::size_t{64} << 10;

}  // namespace

CheckReport check_query(std::string_view text) {
    syntax::Lexer lexer(text);
    syntax::Arena arena;  // the trees' nodes, released at once on return
    return check_with(text, lexer, arena, nullptr);
}

CheckStorage::CheckStorage(std::string_view text) : lexer_(text), nodes_(text.size() * kNodeBytesPerByte) {
    lexer_.tokens.reserve(text.size() + 1);  // as the lexer would
    const std::size_t token_bytes = text.size() * kTokenTenthsPerByte / 10 * sizeof(Token);
    const std::span<std::byte> all(reinterpret_cast<std::byte*>(lexer_.tokens.data()), token_bytes);
    if (token_bytes > kTokenBytesLeftToTheLexer) token_pages_ = all.subspan(kTokenBytesLeftToTheLexer);
    node_pages_ = nodes_.block();
}

void CheckStorage::map_in() const noexcept {
    // Once the check writes no more here (at once for a text that does not
    // lex or is too deep), the rest is left unmapped: mapping pages that no
    // one writes only slows the check down, whose own page faults it delays.
    constexpr std::size_t kStep = std::size_t{256} << 10;
    for (const std::span<std::byte> pages : {token_pages_, node_pages_}) {
        for (std::size_t at = 0; at < pages.size(); at += kStep) {
            if (written_.load(std::memory_order_relaxed)) return;
            platform::map_in_pages(pages.data() + at, std::min(kStep, pages.size() - at));
        }
    }
}

CheckReport check_query(CheckStorage& storage) {
    struct Settle {
        std::atomic<bool>& written;
        ~Settle() { written.store(true, std::memory_order_relaxed); }  // also when the check fails
    } settle{storage.written_};
    return check_with(storage.lexer_.source, storage.lexer_, storage.nodes_, &storage.written_);
}

bool is_plain_expression(const Expr& statement) { return visit_preorder(statement, plain_node); }

void collect_unknown_names(const Expr& statement, std::vector<std::string>& out) {
    visit_preorder(statement, [&](const Expr& e) {
        note_unknown_names(e, out);
        return true;
    });
}

void collect_used_names(const Expr& statement, NameSet& out) {
    walk_tree(statement, [&](const Expr& e, bool prose_factor) { note_used_names(e, prose_factor, out); });
}

}  // namespace tessarin::assist
