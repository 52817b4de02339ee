#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "protocol/check.hpp"
#include "protocol/query.hpp"

namespace tessarin::protocol {

/// The reason for choosing a method, in words.
struct Why {
    std::string text{};
    /// Present when TeX was requested.
    std::optional<std::string> tex{};

    bool operator==(const Why&) const = default;
};

/// One step told in words, rendered by the service from the rule's template.
struct Explanation {
    std::string text{};
    std::optional<std::string> tex{};
    /// Absent on bookkeeping rules, which make no choice.
    std::optional<Why> why{};

    bool operator==(const Explanation&) const = default;
};

/// One application of a rule in a derivation.
struct Step {
    std::uint32_t id = 0;
    /// The step whose sub-expression this one works on.
    std::optional<std::uint32_t> parent{};
    /// A rule id of the method catalogue, or "engine" for a step not narrated.
    std::string rule{};
    /// For "engine" steps: the engine method that produced the value, when known.
    std::optional<std::string> method{};
    Rendered on{};
    std::optional<Rendered> to{};
    std::optional<Rendered> state{};
    /// The rule's named data. A sorted map: names in ascending byte order,
    /// whatever order the service sent; a repeated name keeps its last value.
    std::map<std::string, Rendered> bind{};
    std::optional<Explanation> explanation{};

    bool operator==(const Step&) const = default;
};

/// Another method's verified derivation of the same problem.
struct Alternative {
    /// The rule id of the first choice where this derivation differs.
    std::string method{};
    std::vector<Step> items{};
    std::optional<Rendered> answer{};
    std::optional<Check> check{};
    std::vector<Rendered> assumptions{};

    bool operator==(const Alternative&) const = default;
};

/// The derivation of one problem.
struct Steps {
    /// When false, `items` is a single "engine" step carrying the answer.
    bool verified = false;
    std::optional<Check> check{};
    /// Only a preview was returned (anonymous use).
    bool truncated = false;
    std::vector<Step> items{};
    std::optional<std::string> task{};
    std::optional<Rendered> answer{};
    std::vector<Rendered> assumptions{};
    /// The narration ran out of its work budget (apart from `EffortReport::cut`).
    bool cut = false;
    /// The template version the explanations were rendered with; carried only.
    std::optional<std::uint32_t> explanation_version{};
    std::vector<Alternative> alternatives{};
    /// The rule id of the technique taken at the first choice point.
    std::optional<std::string> method{};

    bool operator==(const Steps&) const = default;
};

}  // namespace tessarin::protocol
