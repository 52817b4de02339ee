#pragma once

// An answer read with its long lists left in its text, made whole again: for
// holding it to what reading the parsed value gives.

#include <functional>
#include <optional>
#include <utility>

#include "protocol/answer_index.hpp"

namespace test_support {

/// How a step of the index is read back.
using ReadStep = std::function<tessarin::protocol::Step(const tessarin::protocol::AnswerIndex&,
                                                        const tessarin::protocol::IndexedStep&)>;

/// The record with the lists of the text put back into its lists, each step
/// read by `read`; none when the record held an element of a list itself.
inline std::optional<tessarin::protocol::QueryResponse> with_lists(tessarin::protocol::IndexedAnswer indexed,
                                                                   const ReadStep& read) {
    using namespace tessarin::protocol;
    QueryResponse record = std::move(indexed.record);
    const AnswerIndex& index = *indexed.index;
    if (!record.methods.empty() || !record.messages.empty()) return std::nullopt;
    index.each_method([&](MethodRef&& method) { record.methods.push_back(std::move(method)); });
    index.each_message([&](EngineMessage&& message) { record.messages.push_back(std::move(message)); });
    if (!record.steps) return record;
    Steps& steps = *record.steps;
    if (!steps.items.empty() || !steps.assumptions.empty() || !steps.alternatives.empty()) return std::nullopt;
    for (const auto& step : index.main.steps) steps.items.push_back(read(index, step));
    index.each_rendered(index.assumptions, [&](Rendered&& r) { steps.assumptions.push_back(std::move(r)); });
    bool held = false;
    index.each_alternative([&](IndexedAlternative&& alternative) {
        Alternative& kept = steps.alternatives.emplace_back(std::move(alternative.record));
        held = held || !kept.items.empty() || !kept.assumptions.empty();
        for (const auto& step : alternative.steps.steps) kept.items.push_back(read(index, step));
        index.each_rendered(alternative.assumptions, [&](Rendered&& r) { kept.assumptions.push_back(std::move(r)); });
    });
    if (held) return std::nullopt;
    return record;
}

}  // namespace test_support
