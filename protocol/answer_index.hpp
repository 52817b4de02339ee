#pragma once

// A query answer read from its text with its long lists left there: the
// record holds everything but those lists, and an index tells where each
// list lies. The steps of the main derivation are indexed one by one (where
// each lies and what the tree of steps needs of it), as the renderer walks
// them as a tree; every other list is read again from the text, element by
// element, as it is shown. Millions of elements then cost a few words each
// at most instead of a record each.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/response.hpp"

namespace tessarin::protocol {

/// One step of the index: where its text starts, its id and parent, and its
/// rule as a position in a table of rules.
struct IndexedStep {
    std::uint32_t offset = 0;
    std::uint32_t id = 0;
    std::uint32_t parent = 0;
    std::uint32_t rule = 0;
    bool has_parent = false;
};

/// A list left in the text: where its `[` stands and how many elements it
/// has. A list the text does not hold has none.
struct TextList {
    std::uint32_t offset = 0;
    std::uint32_t count = 0;
};

/// The steps of one derivation, indexed.
struct StepList {
    /// Every rule id the steps name, once each, as received.
    std::vector<std::string> rules;
    std::vector<IndexedStep> steps;
};

/// An alternative read again from the text: its record with empty lists,
/// its steps indexed and where its assumptions lie.
struct IndexedAlternative {
    Alternative record;
    StepList steps;
    TextList assumptions;
};

/// The bindings of one step left in the text: each name once, in ascending
/// byte order, with where its value starts (the last one the text gives for
/// that name), as the step's map would hold them.
class BindIndex {
public:
    struct Entry {
        std::uint32_t name = 0;  // in `names`
        std::uint32_t size = 0;
        std::uint32_t value = 0;  // in the answer's text
    };

    bool empty() const noexcept { return entries_.empty(); }
    std::size_t size() const noexcept { return entries_.size(); }
    const Entry& operator[](std::size_t i) const { return entries_[i]; }
    std::string_view name(const Entry& entry) const { return std::string_view(names_).substr(entry.name, entry.size); }
    /// The position of `name`, or none.
    std::optional<std::size_t> find(std::string_view name) const;

    void clear() noexcept;
    /// One binding as the text gives it.
    void add(std::string_view name, std::size_t value);
    /// Orders what was added by name; a repeated name keeps its last value.
    void sort();
    /// Each name replaced by `rename(name)`, in order again; names that
    /// become equal keep the first of them in byte order.
    void rename(const std::function<std::string(std::string_view)>& rename);

private:
    /// Keeps one of each run of equal names: the last or the first.
    void unique(bool keep_last);

    std::string names_;
    std::vector<Entry> entries_;
};

struct AnswerIndex {
    /// The answer's text, which every list is read from again.
    std::string text;
    /// The main derivation's steps.
    StepList main;
    TextList assumptions;
    TextList alternatives;
    TextList methods;
    TextList messages;

    /// The step as the record would hold it.
    Step read(const IndexedStep& step) const;
    /// The step with its bindings left in the text and told by `binds`.
    Step read(const IndexedStep& step, BindIndex& binds) const;
    /// The value of a binding that `binds` tells of.
    Rendered read_value(const BindIndex::Entry& entry) const;

    /// Each element of a list of the text, as the record would hold it, in
    /// order; `each_alternative` for the alternatives, whose own lists stay
    /// in the text.
    void each_rendered(const TextList& list, const std::function<void(Rendered&&)>& fn) const;
    void each_method(const std::function<void(MethodRef&&)>& fn) const;
    void each_message(const std::function<void(EngineMessage&&)>& fn) const;
    void each_alternative(const std::function<void(IndexedAlternative&&)>& fn) const;
};

struct IndexedAnswer {
    /// The answer without its long lists: every one of them is empty.
    QueryResponse record;
    std::shared_ptr<const AnswerIndex> index;
};

/// Reads the answer in `body` with its lists left in the text (only the text
/// kept, and no step indexed, when `index_steps` is false), taking the body.
/// None, leaving the body, unless the record comes out exactly as reading the
/// parsed value gives it: the text is a document the value parser takes,
/// with no member name repeated in an object, and it reads without error.
/// The caller then reads the body the usual way, for its error or record.
/// `beside`, when set, is given a long text on a thread of its own while the
/// record is read, so that work that reads the text
/// costs no time; what it gives back is called, to keep what it found, only
/// where the answer is read from that text, before this returns.
using TextWork = std::function<std::function<void()>(std::string_view)>;
std::optional<IndexedAnswer> read_indexed_answer(std::string& body, bool index_steps, const TextWork& beside = {});

/// What reading the parsed value of `plain` as an answer gives
/// (`QueryResponse::read_from_value`): nothing when it reads, else its error,
/// found one member or list element at a time instead of from the tree of
/// the whole body. `plain` is a document that `json_text_is_plain` takes.
JsonResult<void> read_answer_as_value(std::string_view plain);

}  // namespace tessarin::protocol
