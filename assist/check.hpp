#pragma once

// The local checker: everything it finds in one query text, before anything
// is sent and without the network.

#include <atomic>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assist/lint_diagnostic.hpp"
#include "assist/habits.hpp"
#include "syntax/arena.hpp"
#include "syntax/expr.hpp"
#include "syntax/lexer.hpp"

namespace tessarin::assist {

/// The findings of one query text, in the order the passes make them: the
/// parse error or the lints of the trees, then the findings of the token
/// pass. At most `kMaxReportDiagnostics`.
struct CheckReport {
    std::vector<Diagnostic> diagnostics;

    /// True when no finding is an error; an empty report is ok.
    bool ok() const;
};

/// The most findings a report keeps.
inline constexpr std::size_t kMaxReportDiagnostics = 500;

/// Checks `text` and reports every finding. Never fails; the same text always
/// gives the same report. Parsing and the tree walks recurse once per nesting
/// level, so call it on a thread with a `kParserStackBytes` stack
/// (`syntax::call_with_stack` makes one).
CheckReport check_query(std::string_view text);

/// What one check of a long text writes, its tokens and its trees' nodes,
/// made before the check begins: a thread that waits for the check can map
/// the pages in (`map_in`) while it runs, which spares the check most of
/// their first-touch faults, a good part of a long text's check.
class CheckStorage {
public:
    /// Storage for checking `text`, which must outlive it, sized for the
    /// tokens and nodes that a text of this length typically gives; the check
    /// grows it as usual when it needs more.
    explicit CheckStorage(std::string_view text);

    /// Maps in the pages the check is expected to write, a step at a time,
    /// while it may still write them. Safe while the check runs; the check's
    /// results do not depend on it.
    void map_in() const noexcept;

private:
    friend CheckReport check_query(CheckStorage& storage);

    syntax::Lexer lexer_;  // holds the tokens
    syntax::Arena nodes_;
    std::span<std::byte> token_pages_;  // the part of each that `map_in` maps in
    std::span<std::byte> node_pages_;
    std::atomic<bool> written_{false};  // the check writes no more tokens or nodes
};

/// `check_query` of the storage's text, in that storage, which must outlive
/// every thread that maps it in. A storage serves one check.
CheckReport check_query(CheckStorage& storage);

/// True when the argument counts of `statement` can be taken as written: no
/// sequence, apply, rule, lambda or definition anywhere, and no call of
/// sequence, release_hold or slot_sequence.
bool is_plain_expression(const syntax::Expr& statement);

/// Appends the names that calls of built-ins in `statement` declare as their
/// unknowns (the argument in a slot named "unknown").
void collect_unknown_names(const syntax::Expr& statement, std::vector<std::string>& out);

/// Adds the names `statement` uses outside juxtapositions: symbols, lambda
/// parameters and the names of functions it defines.
void collect_used_names(const syntax::Expr& statement, NameSet& out);

}  // namespace tessarin::assist
