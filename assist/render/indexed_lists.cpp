/*
 * Gives on-demand access to the parts of an indexed answer, cleaning each item with one secret
 * mask as it is read. IndexedLists owns the index, the mask and the cleaned rules, and fills
 * lists_ with counts and visiting callbacks that read from them. Steps go through IndexedSteps and
 * bind values through IndexedBinds, which keep the item last read in current_, so a returned
 * pointer or reference lasts until the next read.
 */
#include "assist/render/indexed_lists.hpp"

#include "protocol/safe_copy.hpp"

namespace tessarin::assist {

using protocol::make_terminal_safe;
using protocol::terminal_safe_text;

namespace {

std::vector<std::string> cleaned_rules(const std::vector<std::string>& rules, const platform::SecretMask& mask) {
    std::vector<std::string> cleaned;
    cleaned.reserve(rules.size());
    for (const auto& rule : rules) cleaned.push_back(terminal_safe_text(rule, mask));
    return cleaned;
}

// The renderings of a list of the text, each cleaned.
ItemList<protocol::Rendered> rendered_list(const protocol::AnswerIndex& index, const protocol::TextList& list,
                                           const platform::SecretMask& mask) {
    // The callback keeps the index and the mask by reference, so both must outlive the returned
    // list. `list` is captured by value because the caller's object may be gone when the visit
    // runs.
    return {list.count, [&index, list, &mask](const ItemList<protocol::Rendered>::Visit& visit) {
                index.each_rendered(list, [&](protocol::Rendered&& rendered) {
                    make_terminal_safe(rendered, mask);
                    visit(rendered);
                });
            }};
}

}  // namespace

const protocol::Rendered* IndexedBinds::find(std::string_view name) const {
    const auto at = binds_.find(name);
    if (!at) return nullptr;
    // Overwrites the value the previous find returned, so a caller that needs two values at once
    // has to copy the first.
    current_ = index_.read_value(binds_[*at]);
    make_terminal_safe(current_, mask_);
    return &current_;
}

void IndexedBinds::each(const std::function<void(std::string_view, const protocol::Rendered&)>& visit) const {
    for (std::size_t i = 0; i < binds_.size(); ++i) {
        // A local value is used here, so visiting leaves the result of an earlier find()
        // untouched. The visitor's reference ends with its call.
        protocol::Rendered value = index_.read_value(binds_[i]);
        make_terminal_safe(value, mask_);
        visit(binds_.name(binds_[i]), value);
    }
}

const protocol::Step& IndexedSteps::step(std::size_t i) const {
    // Reading takes binds_ along with the step. Its names are cleaned after the step, so later
    // lookups have to use the cleaned name.
    current_ = index_.read(steps_[i], binds_);
    make_terminal_safe(current_, mask_);
    // Names that become equal once cleaned keep the first, as in a cleaned map.
    binds_.rename([this](std::string_view name) { return terminal_safe_text(name, mask_); });
    return current_;
}

// rules_ is computed from index_ and mask_, so both must be declared before it in the class.
IndexedLists::IndexedLists(std::shared_ptr<const protocol::AnswerIndex> index, std::string_view secret)
    : index_(std::move(index)), mask_(secret), rules_(cleaned_rules(index_->main.rules, mask_)) {
    // The callbacks below capture these references, which lead to the shared index and to this
    // object's own mask_. The object must therefore stay at its address while lists_ is in use.
    const protocol::AnswerIndex& text = *index_;
    const platform::SecretMask& mask = mask_;
    main_ = std::make_unique<IndexedSteps>(text, text.main.steps, rules_, mask);
    lists_.steps = main_.get();
    lists_.assumptions = rendered_list(text, text.assumptions, mask);
    lists_.methods = {text.methods.count, [&text, &mask](const ItemList<protocol::MethodRef>::Visit& visit) {
                          text.each_method([&](protocol::MethodRef&& method) {
                              make_terminal_safe(method, mask);
                              visit(method);
                          });
                      }};
    lists_.messages = {text.messages.count, [&text, &mask](const ItemList<protocol::EngineMessage>::Visit& visit) {
                           text.each_message([&](protocol::EngineMessage&& message) {
                               make_terminal_safe(message, mask);
                               visit(message);
                           });
                       }};
    // Each alternative is read, indexed and cleaned only while it is shown.
    lists_.alternatives = {text.alternatives.count, [&text, &mask](const ItemList<AlternativeView>::Visit& visit) {
                               text.each_alternative([&](protocol::IndexedAlternative&& alternative) {
                                   make_terminal_safe(alternative.record, mask);
                                   const std::vector<std::string> rules = cleaned_rules(alternative.steps.rules, mask);
                                   const IndexedSteps steps(text, alternative.steps.steps, rules, mask);
                                   // The view points at locals of this callback, so the visitor
                                   // must not keep it past its call.
                                   visit({.record = &alternative.record,
                                          .steps = &steps,
                                          .assumptions = rendered_list(text, alternative.assumptions, mask)});
                               });
                           }};
}

}  // namespace tessarin::assist
