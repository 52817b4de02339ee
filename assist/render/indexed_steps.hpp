#pragma once

// The steps of an answer read with its steps indexed, as the renderer reads
// them: each step read again from the answer's text when it is shown, and
// cleaned as `make_terminal_safe` cleans the steps of a response.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assist/render/steps.hpp"
#include "protocol/step_index.hpp"

namespace tessarin::assist {

/// One derivation's steps from the index.
class IndexedSteps final : public StepSource {
public:
    /// `rules` holds the index's rules, cleaned; both outlive the source.
    IndexedSteps(const protocol::StepIndex& index, const std::vector<protocol::IndexedStep>& steps,
                 const std::vector<std::string>& rules, std::string_view secret)
        : index_(index), steps_(steps), rules_(rules), secret_(secret) {}

    std::size_t size() const override { return steps_.size(); }
    std::uint32_t id(std::size_t i) const override { return steps_[i].id; }
    std::optional<std::uint32_t> parent(std::size_t i) const override {
        return steps_[i].has_parent ? std::optional<std::uint32_t>(steps_[i].parent) : std::nullopt;
    }
    std::string_view rule(std::size_t i) const override { return rules_[steps_[i].rule]; }
    const protocol::Step& step(std::size_t i) const override;

private:
    const protocol::StepIndex& index_;
    const std::vector<protocol::IndexedStep>& steps_;
    const std::vector<std::string>& rules_;
    std::string_view secret_;
    mutable protocol::Step current_;
};

/// Every derivation of an index, as `DerivationSources` for the renderer.
class IndexedDerivations {
public:
    IndexedDerivations(std::shared_ptr<const protocol::StepIndex> index, std::string_view secret);
    IndexedDerivations(const IndexedDerivations&) = delete;
    IndexedDerivations& operator=(const IndexedDerivations&) = delete;

    const DerivationSources& sources() const noexcept { return sources_; }

private:
    std::shared_ptr<const protocol::StepIndex> index_;
    std::vector<std::string> rules_;
    std::vector<std::unique_ptr<IndexedSteps>> lists_;
    DerivationSources sources_;
};

}  // namespace tessarin::assist
