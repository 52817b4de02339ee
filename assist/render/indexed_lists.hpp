#pragma once

// The long lists of an answer read with its lists left in its text, as the
// renderer reads them: each element read again from the answer's text when
// it is shown, and cleaned as `make_terminal_safe` cleans those of a response.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assist/render/steps.hpp"
#include "platform/secret_mask.hpp"
#include "protocol/answer_index.hpp"

namespace tessarin::assist {

/// The bindings of one step left in the answer's text, each value read
/// again and cleaned when it is shown.
class IndexedBinds final : public BindSource {
public:
    IndexedBinds(const protocol::AnswerIndex& index, const protocol::BindIndex& binds, const platform::SecretMask& mask)
        : index_(index), binds_(binds), mask_(mask) {}

    bool empty() const override { return binds_.empty(); }
    const protocol::Rendered* find(std::string_view name) const override;
    void each(const std::function<void(std::string_view, const protocol::Rendered&)>& visit) const override;

private:
    const protocol::AnswerIndex& index_;
    const protocol::BindIndex& binds_;
    const platform::SecretMask& mask_;
    mutable protocol::Rendered current_;
};

/// One derivation's steps from the index.
class IndexedSteps final : public StepSource {
public:
    /// `rules` holds the list's rules, cleaned; all outlive the source.
    IndexedSteps(const protocol::AnswerIndex& index, const std::vector<protocol::IndexedStep>& steps,
                 const std::vector<std::string>& rules, const platform::SecretMask& mask)
        : index_(index), steps_(steps), rules_(rules), mask_(mask), binds_view_(index, binds_, mask) {}

    std::size_t size() const override { return steps_.size(); }
    std::uint32_t id(std::size_t i) const override { return steps_[i].id; }
    std::optional<std::uint32_t> parent(std::size_t i) const override {
        return steps_[i].has_parent ? std::optional<std::uint32_t>(steps_[i].parent) : std::nullopt;
    }
    std::string_view rule(std::size_t i) const override { return rules_[steps_[i].rule]; }
    const protocol::Step& step(std::size_t i) const override;
    const BindSource* binds(std::size_t) const override { return &binds_view_; }

private:
    const protocol::AnswerIndex& index_;
    const std::vector<protocol::IndexedStep>& steps_;
    const std::vector<std::string>& rules_;
    const platform::SecretMask& mask_;
    mutable protocol::Step current_;
    // The shown step's bindings, names cleaned: a step of a million bindings
    // costs a few words each, not a map node.
    mutable protocol::BindIndex binds_;
    IndexedBinds binds_view_;
};

/// Every long list of an index, as `AnswerLists` for the renderer. The
/// secret outlives it.
class IndexedLists {
public:
    IndexedLists(std::shared_ptr<const protocol::AnswerIndex> index, std::string_view secret);
    IndexedLists(const IndexedLists&) = delete;
    IndexedLists& operator=(const IndexedLists&) = delete;

    const AnswerLists& lists() const noexcept { return lists_; }

private:
    std::shared_ptr<const protocol::AnswerIndex> index_;
    // Built once: every element shown is masked with it.
    platform::SecretMask mask_;
    std::vector<std::string> rules_;
    std::unique_ptr<IndexedSteps> main_;
    AnswerLists lists_;
};

}  // namespace tessarin::assist
