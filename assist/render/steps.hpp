#pragma once

// Derivation text: a verified (or unverified) derivation as a header, one
// paragraph or technical line per step with routine runs folded by detail,
// and a footer; one group for the main derivation and one per alternative.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/steps.hpp"

namespace tessarin::assist {

/// How much of a derivation is shown (`--detail`).
enum class Detail : std::uint8_t { brief, standard, full };

struct DerivationOptions {
    /// Every step in its one-line technical form.
    bool verbose = false;
    /// Under each step, why its method was chosen.
    bool why = false;
    /// No indentation for nested steps.
    bool flat = false;
    Detail detail = Detail::standard;
};

/// The text of one derivation: the main one or an alternative.
struct DerivationGroup {
    std::vector<std::string> title;
    std::string header;
    std::vector<std::string> lines;
    std::vector<std::string> footer;

    bool operator==(const DerivationGroup&) const = default;
};

/// The steps of one derivation as the renderer reads them: the links of all
/// of them, each whole step only when it is shown. For steps kept somewhere
/// other than a list of records.
class StepSource {
public:
    virtual ~StepSource() = default;
    virtual std::size_t size() const = 0;
    virtual std::uint32_t id(std::size_t i) const = 0;
    virtual std::optional<std::uint32_t> parent(std::size_t i) const = 0;
    /// The rule as the shown step has it; the view lives as long as the source.
    virtual std::string_view rule(std::size_t i) const = 0;
    /// The whole step, until the next call.
    virtual const protocol::Step& step(std::size_t i) const = 0;
};

/// The steps of the main derivation and of each alternative, in place of the
/// (then empty) lists of a response.
struct DerivationSources {
    const StepSource* main = nullptr;
    std::vector<const StepSource*> alternatives;
};

/// Which part of a derivation's group a line belongs to.
enum class DerivationPart : std::uint8_t { title, header, line, footer };

/// One derivation as `render_steps` reads it: the main one, or an alternative
/// with the main derivation's task.
struct DerivationView {
    const std::optional<std::string>* task = nullptr;
    std::span<const protocol::Step> items;
    /// Read instead of `items` when set.
    const StepSource* source = nullptr;
    std::span<const protocol::Rendered> assumptions;
    const std::optional<protocol::Check>* check = nullptr;
    bool verified = false;
    bool truncated = false;
    bool cut = false;
};

/// The main derivation's group, then one per alternative, the steps read
/// from `sources` when given.
std::vector<DerivationGroup> render_derivation(const protocol::Steps& steps, const DerivationOptions& options,
                                               bool color, const DerivationSources* sources = nullptr);

/// Every group's title, header, step lines and footer, in order.
std::vector<std::string> render_derivation_lines(const protocol::Steps& steps, const DerivationOptions& options,
                                                 bool color);

/// The lines of `render_derivation_lines`, one at a time as they are made,
/// the steps read from `sources` when given.
void write_derivation_lines(const protocol::Steps& steps, const DerivationOptions& options, bool color,
                            const DerivationSources* sources, const std::function<void(std::string&&)>& line);

/// One derivation's group, with `title` above its header. The step tree is
/// walked without recursion, so a chain of any depth costs no stack.
DerivationGroup render_steps(const DerivationView& derivation, const DerivationOptions& options, bool color,
                             std::vector<std::string> title);

/// The technical lines of a step: "  <id> <indent><rule>: <on> => <to>  | <state>  [binds]",
/// then its tex and why lines under the rule.
std::vector<std::string> format_step_lines(const protocol::Step& step, std::string_view indent, bool why);

/// The text of a rendering: its input, else its tex, else empty.
std::string_view rendered_text(const protocol::Rendered& rendered);

/// True when `text` holds an "=" at bracket depth 0 that is not part of
/// "!=", "<=", "==", ">=" or "=="; such an outcome is shown after "=>".
bool is_equation(std::string_view text);

/// The sentence that says what a verified derivation of `task` checked.
std::string_view checked_sentence(const std::optional<std::string>& task);

}  // namespace tessarin::assist
