/*
 * Renders derivations as text lines. `write_steps` builds a `StepTree` from the flat list of
 * steps, and a `StepWalk` goes over it, deciding which steps are shown and which routine ones are
 * folded into one line. Each item is turned into text at once and passed to a sink, so the lines
 * need not all be held in memory. Title, header, step lines and footer leave in that order, which
 * `group_sink` needs to tell one derivation from the next. The tree and the walk use explicit
 * stacks, so deep nesting does not exhaust the call stack.
 */
#include "assist/render/steps.hpp"

#include <algorithm>
#include <cstddef>
#include <map>
#include <unordered_map>

#include <fmt/format.h>

#include "assist/render/amounts.hpp"
#include "assist/render/methods.hpp"
#include "l10n/render.hpp"
#include "term/style.hpp"

namespace tessarin::assist {
namespace {

using protocol::Rendered;
using protocol::Step;

// The greatest value, used as the start of a search for a minimum, so that the first candidate
// replaces it.
constexpr std::size_t none = static_cast<std::size_t>(-1);

// Indentation stops growing past this depth: a service chain of 100,000 nested
// steps would otherwise need gigabytes of leading blanks.
constexpr std::size_t max_indent_depth = 100;

/// The words that the lines of every step repeat, rendered once.
struct StepWords {
    std::string why;  // each with the blank that follows it
    std::string tex;
    std::string tex_why;
    std::string engine;
};

// Rendered at the first call and kept until the process ends; whatever `l10n::render` gives then
// is used for every later step.
const StepWords& step_words() {
    static const StepWords words = [] {
        const std::string why = l10n::render(Text::message("output-steps-why")) + ' ';
        const std::string tex = l10n::render(Text::message("output-steps-tex")) + ' ';
        return StepWords{why, tex, tex + why, l10n::render(Text::message("output-steps-engine"))};
    }();
    return words;
}

bool has_both(const Rendered& r) { return r.input.has_value() && r.tex.has_value(); }

// Counts decimal digits for aligning lines below a number: 0 and 7 give 1, 100 gives 3.
std::size_t digits(std::uint64_t n) {
    std::size_t count = 1;
    while (n >= 10) n /= 10, ++count;
    return count;
}

/// What the walk emits before it becomes text.
struct StepItem {
    enum class Kind : std::uint8_t { step, fold, inside };
    Kind kind = Kind::step;
    std::size_t depth = 0;
    std::size_t index = 0;  // step: the step's index
    std::size_t first = 0;  // fold: positions from 1
    std::size_t last = 0;
    // For a fold, the steps of the run with everything below them; for `inside`, the descendants
    // of the step just shown, without the step itself.
    std::size_t count = 0;  // fold and inside
};

/// Steps held as records.
class SpanSteps final : public StepSource {
public:
    // Borrows the records, which must outlive this object and any reference or view it returns.
    explicit SpanSteps(std::span<const Step> items) : items_(items) {}
    std::size_t size() const override { return items_.size(); }
    std::uint32_t id(std::size_t i) const override { return items_[i].id; }
    std::optional<std::uint32_t> parent(std::size_t i) const override { return items_[i].parent; }
    std::string_view rule(std::size_t i) const override { return items_[i].rule; }
    const Step& step(std::size_t i) const override { return items_[i]; }

private:
    std::span<const Step> items_;
};

/// Bindings held in a step's map.
class MapBinds final : public BindSource {
public:
    explicit MapBinds(const std::map<std::string, Rendered>& binds) : binds_(binds) {}
    bool empty() const override { return binds_.empty(); }
    const Rendered* find(std::string_view name) const override {
        // The map is ordered by `std::string` without a transparent comparison, so the lookup
        // needs a string of its own.
        const auto found = binds_.find(std::string(name));
        return found != binds_.end() ? &found->second : nullptr;
    }
    void each(const std::function<void(std::string_view, const Rendered&)>& visit) const override {
        for (const auto& [name, value] : binds_) visit(name, value);
    }

private:
    const std::map<std::string, Rendered>& binds_;
};

/// A position in a derivation's list: 32 bits, as a list read from a body of
/// at most 16 MiB cannot hold more steps.
using Index = std::uint32_t;
// Marks a missing parent and, being the greatest index, also serves as the upper bound when
// searching for an id.
constexpr Index no_index = static_cast<Index>(-1);

/// The parent-child structure of one derivation's steps, with what
/// `mark_routine` computes per step.
class StepTree {
public:
    // Resolves parent ids to list positions, then groups the children by parent in two passes:
    // count, then fill. The source is kept by reference and must outlive the tree.
    explicit StepTree(const StepSource& items) : items_(items) {
        const auto n = static_cast<Index>(items.size());
        // Ids in ascending order, each with its step; for a repeated id the
        // later step wins.
        std::vector<std::pair<std::uint32_t, Index>> position(n);
        for (Index i = 0; i < n; ++i) position[i] = {items.id(i), i};
        std::sort(position.begin(), position.end());
        const auto find = [&](std::uint32_t id) -> Index {
            // Searching for the id with the greatest index lands just past its last entry. With
            // (5,0), (5,3), (7,1), a search for 5 stops at (7,1), and the entry before it names
            // step 3.
            auto it = std::upper_bound(position.begin(), position.end(), std::pair{id, no_index});
            if (it == position.begin() || std::prev(it)->first != id) return no_index;
            return std::prev(it)->second;
        };

        // Children in list order, stored contiguously per parent.
        std::vector<Index> parent(n, no_index);
        // One slot more than there are steps, so that the end of each parent's children is the
        // next slot's start, even for the last step.
        child_start_.assign(std::size_t{n} + 1, 0);
        for (Index i = 0; i < n; ++i) {
            if (const auto p = items.parent(i)) {
                const Index found = find(*p);
                // A step whose parent id is not in the list, or that names itself, is treated as
                // top-level, so it is still shown.
                if (found != no_index && found != i) {
                    parent[i] = found;
                    // The count goes one slot up so that the running sum below turns counts into
                    // starting places.
                    ++child_start_[found + 1];
                    continue;
                }
            }
            top_.push_back(i);
        }
        // Swapping with an empty vector gives the memory back now, before the next arrays are
        // made; `clear` would keep it.
        std::vector<std::pair<std::uint32_t, Index>>().swap(position);
        // Running sum. If step 0 has children 1 and 2, and step 2 has child 3, the counts 0 2 0 1
        // 0 become 0 2 2 3 3: the children of step 2 start at place 2 and end before place 3.
        for (Index i = 0; i < n; ++i) child_start_[i + 1] += child_start_[i];
        child_.resize(child_start_[n]);
        {
            // A working copy of the starts moves forward as children are placed, leaving
            // `child_start_` intact. Going through the steps in list order keeps siblings in that
            // order.
            std::vector<Index> fill(child_start_.begin(), child_start_.end() - 1);
            for (Index i = 0; i < n; ++i) {
                if (parent[i] != no_index) child_[fill[parent[i]]++] = i;
            }
        }
        std::vector<Index>().swap(parent);
        // Has to come last, as it walks the finished child lists.
        mark_routine();
    }

    std::span<const Index> top() const { return top_; }
    std::span<const Index> children(std::size_t i) const {
        return std::span<const Index>(child_).subspan(child_start_[i], child_start_[i + 1] - child_start_[i]);
    }
    // Steps in the subtree, the step itself included, so a step without children has size 1.
    std::size_t size(std::size_t i) const { return size_[i]; }
    // True only when the step and everything below it is routine; folding it can then hide nothing
    // of interest.
    bool routine(std::size_t i) const { return routine_[i]; }
    // `low` and `high` give the least and greatest list index in the subtree, counted from 0; the
    // walk adds 1 for display.
    std::size_t low(std::size_t i) const { return low_[i]; }
    std::size_t high(std::size_t i) const { return high_[i]; }

private:
    /// Post-order over every subtree below a top-level step, with an explicit
    /// stack. Steps on a parent cycle are never reached and keep their defaults.
    void mark_routine() {
        const std::size_t n = items_.size();
        size_.assign(n, 1);
        routine_.assign(n, false);
        low_.resize(n);
        high_.resize(n);
        // Remembers the answer per rule, since `find_method` scans the whole catalogue and a long
        // derivation repeats few rules. The keys are views into the source's rule texts.
        std::unordered_map<std::string_view, bool> rule_routine;
        auto own_routine = [&](std::size_t i) {
            const std::string_view rule = items_.rule(i);
            auto [it, fresh] = rule_routine.try_emplace(rule, false);
            if (fresh) {
                const MethodInfo* info = find_method(rule);
                it->second = info != nullptr && info->routine;
            }
            return it->second;
        };
        // A step being visited and the place of its next child to visit.
        struct Frame {
            Index node;
            Index next;
        };
        std::vector<Frame> stack;
        for (const Index root : top_) {
            stack.push_back({root, 0});
            // Each step starts with its own values; those of its children are merged in as they
            // finish.
            routine_[root] = own_routine(root);
            low_[root] = high_[root] = root;
            while (!stack.empty()) {
                Frame& frame = stack.back();
                const auto kids = children(frame.node);
                if (frame.next < kids.size()) {
                    const Index child = kids[frame.next++];
                    routine_[child] = own_routine(child);
                    low_[child] = high_[child] = child;
                    // The push may move the frames and leave `frame` dangling, so the loop starts
                    // over and fetches it again.
                    stack.push_back({child, 0});
                    continue;
                }
                const Index done = frame.node;
                stack.pop_back();
                if (!stack.empty()) {
                    const Index up = stack.back().node;
                    // A finished child is merged into its parent, which is now on top of the
                    // stack. With 1 and 2 under 0, and 3 under 2, step 2 gets size 2, step 0 gets
                    // size 4 and a `high` of 3. One step that is not routine clears the mark on
                    // all its ancestors.
                    size_[up] += size_[done];
                    routine_[up] = routine_[up] && routine_[done];
                    low_[up] = std::min(low_[up], low_[done]);
                    high_[up] = std::max(high_[up], high_[done]);
                }
            }
        }
    }

    const StepSource& items_;
    std::vector<Index> top_;
    std::vector<Index> child_start_;
    std::vector<Index> child_;
    std::vector<Index> size_;
    std::vector<bool> routine_;
    std::vector<Index> low_;
    std::vector<Index> high_;
};

/// The folding walk: `fold_siblings` and `emit_step` as tasks on one explicit
/// stack, so that nesting depth costs heap, not call stack. Each item goes to
/// `emit` as soon as its place in the order is known.
class StepWalk {
public:
    // Keeps references to the tree and to `emit`; both must outlive the walk.
    StepWalk(const StepTree& tree, Detail detail, const std::function<void(const StepItem&)>& emit)
        : tree_(tree), detail_(detail), emit_(emit) {
        // Brief detail folds even a single routine step. Otherwise a fold must stand for at least
        // two, since a fold line in place of one step would save nothing.
        threshold_ = detail == Detail::brief ? 1 : 2;
    }

    void run() {
        // Only the top-level list protects its last step, so the end of the derivation stays
        // visible even if its rule is routine.
        push_fold(tree_.top(), 0, true);
        while (!tasks_.empty()) {
            if (tasks_.back().emit) {
                // Copied before the pop, because `emit_step` may push new tasks into the same
                // vector.
                const Task task = tasks_.back();
                tasks_.pop_back();
                emit_step(task.node, task.depth);
            } else {
                step_fold();
            }
        }
    }

private:
    // One of two jobs: show a single step, or go on through a list of siblings. `emit` tells
    // which, and with it which of the fields below count.
    struct Task {
        bool emit = false;
        std::size_t node = 0;  // emit
        std::size_t depth = 0;
        std::span<const Index> siblings{};  // fold
        bool protect_last = false;
        std::size_t next = 0;
        std::size_t run_begin = 0;  // the pending run: siblings[run_begin, run_end)
        std::size_t run_end = 0;
    };

    void push_fold(std::span<const Index> siblings, std::size_t depth, bool protect_last) {
        Task task;
        task.siblings = siblings;
        task.depth = depth;
        task.protect_last = protect_last;
        tasks_.push_back(task);
    }

    // Shows the step first and then deals with its children, so a parent comes before its subtree.
    void emit_step(std::size_t node, std::size_t depth) {
        emit_({.kind = StepItem::Kind::step, .depth = depth, .index = node});
        const auto kids = tree_.children(node);
        if (kids.empty()) return;
        // Brief detail does not descend: a step with three descendants gives the step and one line
        // that counts 3.
        if (detail_ == Detail::brief) {
            emit_({.kind = StepItem::Kind::inside, .depth = depth + 1, .count = tree_.size(node) - 1});
        } else {
            push_fold(kids, depth + 1, false);
        }
    }

    // Handles one sibling per call and leaves the task on the stack, so that the steps queued
    // here, with their subtrees, are written before the next sibling is looked at.
    void step_fold() {
        Task& task = tasks_.back();
        if (task.next == task.siblings.size()) {
            // What is needed is copied out first, since the pop ends the life of `task`. The run
            // still open at the end of the list is closed here.
            const std::size_t depth = task.depth;
            const auto siblings = task.siblings;
            const std::size_t begin = task.run_begin;
            const std::size_t end = task.run_end;
            tasks_.pop_back();
            queue_run(siblings.subspan(begin, end - begin), depth);
            return;
        }
        const std::size_t sibling = task.siblings[task.next++];
        // `next` has already moved on, so it equals the size exactly when this sibling is the
        // last.
        const bool protected_last = task.protect_last && task.next == task.siblings.size();
        // At full detail nothing joins, so runs stay empty and every step that is reached is
        // shown.
        const bool joins = detail_ != Detail::full && tree_.routine(sibling) && !protected_last;
        if (joins) {
            // The run is always the siblings just before `next`.
            task.run_end = task.next;
            return;
        }
        // The current sibling ended the run and is not part of it. If nothing had joined, begin
        // and end are equal and the run is empty.
        task.run_end = task.next - 1;
        const std::size_t depth = task.depth;
        // The sibling is emitted after whatever the closed run yields.
        const auto run = task.siblings.subspan(task.run_begin, task.run_end - task.run_begin);
        // `task` is last used here: the push below may move the tasks. `run` stays valid because
        // it refers to the tree's child array, not to the stack.
        task.run_begin = task.run_end = task.next;
        // The stack works from the top, so the sibling is pushed before the run that precedes it.
        // For siblings A, r, s, B, with r and s routine, B goes down first and the fold for r and
        // s is written ahead of it.
        tasks_.push_back({.emit = true, .node = sibling, .depth = depth});
        queue_run(run, depth);
    }

    /// A closed run: one fold item, or its members queued (above everything
    /// pushed so far) for `emit_step`.
    void queue_run(std::span<const Index> members, std::size_t depth) {
        if (members.empty()) return;
        std::size_t sum = 0;
        std::size_t first = none;
        std::size_t last = 0;
        // The range spans the least to the greatest index among the members' subtrees. Steps from
        // other branches may lie between them in the list, so the range can be wider than the
        // count.
        for (const std::size_t m : members) {
            sum += tree_.size(m);
            first = std::min(first, tree_.low(m));
            last = std::max(last, tree_.high(m));
        }
        // With members at indices 1 and 2, each of size 1, the sum is 2 and one item covers
        // positions 2 to 3.
        if (sum >= threshold_) {
            // A fold item must come before the sibling task queued under it,
            // and it is written now, before that task runs.
            emit_({.kind = StepItem::Kind::fold, .depth = depth, .first = first + 1, .last = last + 1, .count = sum});
            return;
        }
        // Pushed in reverse, so that the first member ends on top and is shown first.
        for (auto it = members.rbegin(); it != members.rend(); ++it) {
            tasks_.push_back({.emit = true, .node = *it, .depth = depth});
        }
    }

    const StepTree& tree_;
    Detail detail_;
    const std::function<void(const StepItem&)>& emit_;
    std::size_t threshold_ = 2;
    std::vector<Task> tasks_;
};

/// The lines of one step that is shown as a numbered paragraph, or none when
/// it is shown in the technical form.
bool paragraph_lines(const Step& step, std::size_t number, const std::string& indent, bool why,
                     const TextMarkup* markup, std::vector<std::string>& out) {
    // An explanation with empty text counts as none. Such a step, unless its rule is "engine",
    // returns false before anything is added to `out`, so the caller can use the technical form
    // instead.
    const bool explained = step.explanation.has_value() && !step.explanation->text.empty();
    const bool engine = !explained && step.rule == "engine";
    if (!explained && !engine) return false;

    // Lines up the further lines with the text after the number: the indent, the digits, two
    // leading blanks, and the dot with its blank. Step 12 at an indent of 2 gives 8 blanks.
    const std::string pad(indent.size() + digits(number) + 2 + 2, ' ');
    const StepWords& words = step_words();
    if (explained) {
        const auto& explanation = *step.explanation;
        out.push_back(fmt::format("  {}{}. {}", indent, number, marked_text(markup, explanation.text)));
        const bool has_why = why && explanation.why.has_value() && !explanation.why->text.empty();
        if (has_why) out.push_back(pad + words.why + marked_text(markup, explanation.why->text));
        if (explanation.tex) out.push_back(pad + words.tex + marked_text(markup, *explanation.tex));
        // The TeX of the reason follows only when the reason itself was written.
        if (has_why && explanation.why->tex)
            out.push_back(pad + words.tex_why + marked_text(markup, *explanation.why->tex));
    } else if (step.method) {
        // An engine step has no explanation of its own, so a general sentence takes its place,
        // naming the method if one is given.
        const auto sentence =
            l10n::render(Text::message("output-steps-engine-method").arg("method", marked_text(markup, *step.method)));
        out.push_back(fmt::format("  {}{}. {}", indent, number, sentence));
    } else {
        out.push_back(fmt::format("  {}{}. {}", indent, number, words.engine));
    }

    // The state after the step is preferred over the rewritten part; `format_step_lines` chooses
    // the other way round and shows both.
    const Rendered* outcome = step.state ? &*step.state : step.to ? &*step.to : nullptr;
    if (outcome != nullptr) {
        const std::string_view text = rendered_text(*outcome);
        // An equation is introduced by an arrow, as "= y = 2" would read badly: "y = 2" gives "=>
        // y = 2", while "x + 1" gives "= x + 1".
        const bool equation = is_equation(text);
        // A "= " outcome stays as it is: a markup quotes the whole of it (the
        // Markdown form makes it a code span).
        out.push_back(fmt::format("{}{} {}", pad, equation ? "=>" : "=", equation ? marked_text(markup, text) : text));
        // TeX gets its own line only beside an input form; alone, it already is the text above.
        // The sign is taken from that text, so both lines begin alike.
        if (has_both(*outcome)) {
            out.push_back(
                fmt::format("{}{}{} {}", pad, words.tex, equation ? "=>" : "=", marked_text(markup, *outcome->tex)));
        }
    }
    return true;
}

// Each remark takes the header so far as an argument, so the message texts decide where it stands:
// first the check, then the truncation.
std::string header_line(const DerivationView& derivation, bool color) {
    std::string header = l10n::render(derivation.verified ? Text::message("output-steps-verified")
                                                          : Text::message("output-steps-unverified"));
    if (derivation.check != nullptr && derivation.check->has_value()) {
        header = l10n::render(Text::message("output-steps-checked")
                                  .arg("header", std::move(header))
                                  .arg("check", format_check(**derivation.check)));
    }
    if (derivation.truncated)
        header = l10n::render(Text::message("output-steps-truncated").arg("header", std::move(header)));
    // Painted last, so the colour covers the whole header with its remarks; a verified header
    // stays uncoloured.
    if (!derivation.verified && color) return term::foreground(term::TermColor::Kind::yellow).paint(header);
    return header;
}

}  // namespace

// Does what `marked_text` does, but without markup it appends directly and saves a temporary
// string, which counts in lines with many bindings.
void append_text(std::string& out, const TextMarkup* markup, std::string_view text) {
    if (markup != nullptr && markup->text != nullptr) {
        out += markup->text(text);
    } else {
        out += text;
    }
}

std::string marked_text(const TextMarkup* markup, std::string_view text) {
    if (markup != nullptr && markup->text != nullptr) return markup->text(text);
    return std::string(text);
}

// Prefers the input form, then TeX, then an empty text. The view points into `rendered` and must
// not outlive it.
std::string_view rendered_text(const Rendered& rendered) {
    if (rendered.input) return *rendered.input;
    if (rendered.tex) return *rendered.tex;
    return {};
}

// Looks for a lone equals sign outside brackets. "y = 2" is an equation; "f(n=1)", "a <= b" and "a
// == b" are not. Bracket kinds are not told apart, and a closing bracket without an opening one
// leaves the depth at 0.
bool is_equation(std::string_view text) {
    std::size_t depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            if (depth > 0) --depth;
        } else if (c == '=' && depth == 0) {
            const char before = i > 0 ? text[i - 1] : '\0';
            const char after = i + 1 < text.size() ? text[i + 1] : '\0';
            // Looking at both neighbours rules out either half of a doubled sign, as well as the
            // comparisons that end in one.
            const bool joined = before == '!' || before == '<' || before == '=' || before == '>' || after == '=';
            if (!joined) return true;
        }
    }
    return false;
}

std::string checked_sentence(const std::optional<std::string>& task) {
    struct Family {
        std::string_view head;  // the task up to its first dot
        l10n::StaticStr sentence;
    };
    static const Family families[] = {
        {"ode", "output-steps-checked-ode"},         {"diff", "output-steps-checked-diff"},
        {"limit", "output-steps-checked-limit"},     {"solve", "output-steps-checked-solve"},
        {"linalg", "output-steps-checked-linalg"},   {"series", "output-steps-checked-series"},
        {"algebra", "output-steps-checked-algebra"}, {"integrate", "output-steps-checked-integrate"},
    };
    if (task) {
        const std::string_view full = *task;
        // These two are tested on the full name, before the table, because their head "integrate"
        // would otherwise select the general integration sentence.
        if (full == "integrate.definite" || full == "integrate.improper") {
            return l10n::render(Text::message("output-steps-checked-definite"));
        }
        // Without a dot the search gives `npos` and the whole task is the head, so "solve" and
        // "solve.x" find the same sentence.
        const std::string_view head = full.substr(0, full.find('.'));
        for (const Family& family : families) {
            if (head == family.head) return l10n::render(Text::message(family.sentence));
        }
    }
    // Used when there is no task or its head is not in the table.
    return l10n::render(Text::message("output-steps-checked-other"));
}

// Writes the technical form: a head line, then a TeX line and a reason if there are any. A head
// line may read "  3 rule: a => b  | c  [u = x; v = y]", where b is the rewritten part, c the
// state, and the brackets hold the bindings.
std::vector<std::string> format_step_lines(const Step& step, std::string_view indent, bool why, const BindSource* binds,
                                           const TextMarkup* markup) {
    std::vector<std::string> lines;
    std::string head = fmt::format("  {} {}", step.id, indent);
    append_text(head, markup, step.rule);
    head += ": ";
    append_text(head, markup, rendered_text(step.on));
    // The state stands in as the target when there is no rewritten part; the bar below is added
    // only when both exist, so the state is not written twice.
    const Rendered* target = step.to ? &*step.to : step.state ? &*step.state : nullptr;
    if (target != nullptr) {
        head += " => ";
        append_text(head, markup, rendered_text(*target));
    }
    if (step.to && step.state) {
        head += "  | ";
        append_text(head, markup, rendered_text(*step.state));
    }
    const MapBinds held(step.bind);
    // Bindings given by the caller take the place of the step's own map, which a step read from an
    // index need not fill.
    const BindSource& bind = binds != nullptr ? *binds : held;
    if (!bind.empty()) {
        head += "  [";
        bool first = true;
        const auto add = [&](std::string_view name, const Rendered& value) {
            if (!first) head += "; ";
            first = false;
            append_text(head, markup, name);
            head += " = ";
            append_text(head, markup, rendered_text(value));
        };
        // The catalogue's order first, then every other name in ascending order.
        std::vector<std::string_view> named;
        if (const MethodInfo* info = find_method(step.rule)) {
            for (const std::string_view name : info->binds) {
                if (const Rendered* value = bind.find(name)) {
                    // Written before the next lookup, since a source may reuse one slot for the
                    // values it returns.
                    add(name, *value);
                    named.push_back(name);
                }
            }
        }
        // Only the catalogue's few names are searched: a step of a million
        // bindings is ordered in linear time.
        bind.each([&](std::string_view name, const Rendered& value) {
            if (std::find(named.begin(), named.end(), name) == named.end()) add(name, value);
        });
        head += "]";
    }
    lines.push_back(std::move(head));

    // As wide as the id, so the TeX and the reason begin in the same column as the rule.
    const std::string pad(digits(step.id), ' ');
    if (has_both(step.on)) {
        std::string tex = fmt::format("  {} {}{}", pad, indent, step_words().tex);
        append_text(tex, markup, *step.on.tex);
        // The arrow is added only if the target has both forms too; otherwise the line shows just
        // the TeX of the starting expression.
        if (target != nullptr && has_both(*target)) {
            tex += " => ";
            append_text(tex, markup, *target->tex);
        }
        lines.push_back(std::move(tex));
    }
    if (why && step.explanation && step.explanation->why) {
        lines.push_back(fmt::format("  {} {}{}{}", pad, indent, step_words().why,
                                    marked_text(markup, step.explanation->why->text)));
    }
    return lines;
}

namespace {

using PartSink = std::function<void(DerivationPart, std::string&&)>;

/// One derivation's title, header, step lines and footer, in order, to `out`.
void write_steps(const DerivationView& derivation, const DerivationOptions& options, bool color,
                 std::vector<std::string> title, const PartSink& out) {
    for (auto& line : title) out(DerivationPart::title, std::move(line));
    out(DerivationPart::header, header_line(derivation, color));

    const SpanSteps held(derivation.items);
    // A given source wins over the records. `held` is a local, so the tree and the walk built on
    // `steps` must not leave this function.
    const StepSource& steps = derivation.source != nullptr ? *derivation.source : held;
    const StepTree tree(steps);
    std::vector<std::string> lines;
    const std::function<void(const StepItem&)> emit = [&](const StepItem& item) {
        // Two blanks a level, at most 200; the flat form has none.
        const std::string indent =
            options.flat ? std::string() : std::string(2 * std::min(item.depth, max_indent_depth), ' ');
        switch (item.kind) {
            case StepItem::Kind::fold: {
                // A fold over one position shows "4" and not "4-4".
                const std::string range = item.first == item.last ? fmt::format("{}", item.first)
                                                                  : fmt::format("{}-{}", item.first, item.last);
                out(DerivationPart::line,
                    "  " + indent +
                        l10n::render(
                            Text::message("output-steps-folded").arg("count", item.count).arg("range", range)));
                return;
            }
            case StepItem::Kind::inside:
                out(DerivationPart::line,
                    "  " + indent + l10n::render(Text::message("output-steps-inside").arg("count", item.count)));
                return;
            case StepItem::Kind::step: {
                // Has to come before `steps.binds` below: an indexed source keeps one current
                // step, and its bindings belong to the step read last. For the same reason the
                // reference is used up before the walk asks for another step.
                const Step& step = steps.step(item.index);
                lines.clear();
                // Verbose output skips the paragraph form altogether. Paragraphs are numbered by
                // place in the list, from 1, which also matches the ranges of the folds; the
                // technical form prints the step's own id.
                if (options.verbose ||
                    !paragraph_lines(step, item.index + 1, indent, options.why, options.markup, lines)) {
                    lines = format_step_lines(step, indent, options.why, steps.binds(item.index), options.markup);
                }
                for (auto& line : lines) out(DerivationPart::line, std::move(line));
                return;
            }
        }
    };
    StepWalk(tree, options.detail, emit).run();

    if (!derivation.assumptions.empty()) {
        // Measured first: the line of a million assumptions is made at its size.
        const std::string head = l10n::render(Text::message("output-steps-assumes")) + ' ';
        std::size_t size = head.size() + 1;
        // The 4 stands for two backticks, a comma and a blank; the 1 added above is for the full
        // stop. "x > 0" thus reserves 9 characters. A markup that quotes at greater length only
        // makes the string grow.
        derivation.assumptions.each([&size](const Rendered& r) { size += rendered_text(r).size() + 4; });
        std::string line;
        line.reserve(size);
        line += head;
        bool first = true;
        const TextMarkup* markup = options.markup;
        derivation.assumptions.each([&](const Rendered& r) {
            if (!first) line += ", ";
            first = false;
            // A markup with its own quoting replaces the backticks; the separators stay the same.
            if (markup != nullptr && markup->quote != nullptr) {
                line += markup->quote(rendered_text(r));
                return;
            }
            line += '`';
            line += rendered_text(r);
            line += '`';
        });
        line += ".";
        out(DerivationPart::footer, std::move(line));
    }
    if (derivation.verified) {
        // A named empty value lets the choice below yield a reference, so the task's string is not
        // copied.
        static const std::optional<std::string> no_task;
        out(DerivationPart::footer, checked_sentence(derivation.task != nullptr ? *derivation.task : no_task));
    }
    if (derivation.cut) {
        out(DerivationPart::footer, l10n::render(Text::message("output-steps-cut")));
    }
    if (derivation.truncated) {
        out(DerivationPart::footer, l10n::render(Text::message("output-steps-preview")));
    }
}

/// One alternative's group through `write_steps`.
void write_alternative(const protocol::Steps& steps, const AlternativeView& alternative,
                       const DerivationOptions& options, bool color, const PartSink& out) {
    // The title names the method and, where known, the answer with its TeX, so that each
    // alternative can be read by itself.
    const protocol::Alternative& record = *alternative.record;
    const TextMarkup* markup = options.markup;
    std::vector<std::string> title{l10n::render(
        Text::message("output-steps-other-method").arg("method", marked_text(markup, rule_title(record.method))))};
    if (record.answer) {
        title.push_back(l10n::render(
            Text::message("output-steps-answer").arg("answer", marked_text(markup, rendered_text(*record.answer)))));
        if (has_both(*record.answer)) title.push_back(step_words().tex + marked_text(markup, *record.answer->tex));
    }
    // An alternative has its own check but shares the task of the main derivation. It is marked as
    // verified here, which gives it the verified header and the closing sentence about the check.
    const DerivationView view{.task = &steps.task,
                              .items = record.items,
                              .source = alternative.steps,
                              .assumptions = alternative.assumptions,
                              .check = &record.check,
                              .verified = true};
    write_steps(view, options, color, std::move(title), out);
}

/// Every derivation of `steps`, the main one first, each through `write_steps`.
void write_derivation(const protocol::Steps& steps, const DerivationOptions& options, bool color,
                      const AnswerLists* lists, const PartSink& out) {
    const bool alternatives = lists != nullptr ? !lists->alternatives.empty() : !steps.alternatives.empty();
    std::vector<std::string> main_title;
    // The main method is named only when there are alternatives to tell it from.
    if (alternatives && steps.method) {
        main_title.push_back(l10n::render(Text::message("output-steps-main-method")
                                              .arg("method", marked_text(options.markup, rule_title(*steps.method)))));
    }
    const DerivationView main{.task = &steps.task,
                              .items = steps.items,
                              .source = lists != nullptr ? lists->steps : nullptr,
                              .assumptions = lists != nullptr ? lists->assumptions : steps.assumptions,
                              .check = &steps.check,
                              .verified = steps.verified,
                              .truncated = steps.truncated,
                              .cut = steps.cut};
    write_steps(main, options, color, std::move(main_title), out);

    // The return keeps the record's own alternatives from being written after those of the lists.
    if (lists != nullptr) {
        lists->alternatives.each(
            [&](const AlternativeView& alternative) { write_alternative(steps, alternative, options, color, out); });
        return;
    }
    for (const auto& alternative : steps.alternatives) {
        write_alternative(steps, {.record = &alternative, .steps = nullptr, .assumptions = alternative.assumptions},
                          options, color, out);
    }
}

/// Gathers what `write_steps` gives into groups.
PartSink group_sink(std::vector<DerivationGroup>& groups) {
    // Begins a new group when a title or header arrives and the last group already has its header.
    // Title, header, line, title, header thus make two groups, and several title lines before one
    // header stay together. The sink refers to `groups`, which must outlive it.
    return [&groups](DerivationPart part, std::string&& line) {
        if (groups.empty() || (part == DerivationPart::title && !groups.back().header.empty()) ||
            (part == DerivationPart::header && !groups.back().header.empty()))
            groups.emplace_back();
        DerivationGroup& group = groups.back();
        switch (part) {
            case DerivationPart::title:
                group.title.push_back(std::move(line));
                break;
            case DerivationPart::header:
                group.header = std::move(line);
                break;
            case DerivationPart::line:
                group.lines.push_back(std::move(line));
                break;
            case DerivationPart::footer:
                group.footer.push_back(std::move(line));
                break;
        }
    };
}

}  // namespace

DerivationGroup render_steps(const DerivationView& derivation, const DerivationOptions& options, bool color,
                             std::vector<std::string> title) {
    std::vector<DerivationGroup> groups;
    write_steps(derivation, options, color, std::move(title), group_sink(groups));
    // There is a first group in any case, because `write_steps` gives a header even for a
    // derivation without steps.
    return std::move(groups.front());
}

std::vector<DerivationGroup> render_derivation(const protocol::Steps& steps, const DerivationOptions& options,
                                               bool color, const AnswerLists* lists) {
    std::vector<DerivationGroup> groups;
    // One group for the main derivation and one for each alternative.
    groups.reserve(1 + (lists != nullptr ? lists->alternatives.size() : steps.alternatives.size()));
    write_derivation(steps, options, color, lists, group_sink(groups));
    return groups;
}

std::vector<std::string> render_derivation_lines(const protocol::Steps& steps, const DerivationOptions& options,
                                                 bool color) {
    std::vector<std::string> lines;
    write_derivation_lines(steps, options, color, nullptr,
                           [&lines](std::string&& line) { lines.push_back(std::move(line)); });
    return lines;
}

void write_derivation_lines(const protocol::Steps& steps, const DerivationOptions& options, bool color,
                            const AnswerLists* lists, const std::function<void(std::string&&)>& line) {
    // The part is dropped, so titles, headers, steps and footers arrive as one plain run of lines.
    write_derivation(steps, options, color, lists,
                     [&line](DerivationPart, std::string&& text) { line(std::move(text)); });
}

void write_derivation_parts(const protocol::Steps& steps, const DerivationOptions& options, bool color,
                            const AnswerLists* lists, const std::function<void(DerivationPart, std::string&&)>& part) {
    write_derivation(steps, options, color, lists, part);
}

}  // namespace tessarin::assist
