#pragma once

// A query answer read from its text with its derivation steps left there:
// the record holds everything but the steps, and an index tells where each
// step lies and what the tree of steps needs of it. Hundreds of thousands of
// steps then cost a few words each instead of a record each.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/response.hpp"

namespace tessarin::protocol {

/// One step of the index: where its text starts, its id and parent, and its
/// rule as a position in `StepIndex::rules`.
struct IndexedStep {
    std::uint32_t offset = 0;
    std::uint32_t id = 0;
    std::uint32_t parent = 0;
    std::uint32_t rule = 0;
    bool has_parent = false;
};

struct StepIndex {
    /// The answer's text, which every step is read from again.
    std::string text;
    /// Every rule id the steps name, once each, as received.
    std::vector<std::string> rules;
    std::vector<IndexedStep> main;
    /// The steps of each alternative, in the order of the alternatives.
    std::vector<std::vector<IndexedStep>> alternatives;

    /// The step as the record would hold it.
    Step read(const IndexedStep& step) const;
};

struct IndexedAnswer {
    /// The answer without steps: every list of steps is empty.
    QueryResponse record;
    std::shared_ptr<const StepIndex> steps;
};

/// Reads the answer in `body` with its steps indexed (only the text kept,
/// and no step indexed, when `index_steps` is false), taking the body. None,
/// leaving the body, unless the record comes out exactly as reading the
/// parsed value gives it: the text is a document the value parser takes,
/// with no member name repeated in an object, and it reads without error.
/// The caller then reads the body the usual way, for its error or record.
std::optional<IndexedAnswer> read_indexed_answer(std::string& body, bool index_steps);

}  // namespace tessarin::protocol
