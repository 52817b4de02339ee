/*
 * Serves an answer's steps one at a time, reading and cleaning each on request, while the rules
 * are cleaned once up front and shared by the main derivation and its alternatives.
 */
#include "assist/render/indexed_steps.hpp"

#include "assist/render/safe_copy.hpp"

namespace tessarin::assist {

const protocol::Step& IndexedSteps::step(std::size_t i) const {
    // The single slot is overwritten by the next call on this source, ending the earlier step.
    current_ = index_.read(steps_[i]);
    make_terminal_safe(current_, secret_);
    return current_;
}

IndexedDerivations::IndexedDerivations(std::shared_ptr<const protocol::StepIndex> index, std::string_view secret)
    : index_(std::move(index)) {
    rules_.reserve(index_->rules.size());
    for (const auto& rule : index_->rules) rules_.push_back(terminal_safe_text(rule, secret));
    lists_.push_back(std::make_unique<IndexedSteps>(*index_, index_->main, rules_, secret));
    sources_.main = lists_.back().get();
    for (const auto& list : index_->alternatives) {
        lists_.push_back(std::make_unique<IndexedSteps>(*index_, list, rules_, secret));
        sources_.alternatives.push_back(lists_.back().get());
    }
}

}  // namespace tessarin::assist
