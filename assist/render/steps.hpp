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

#include "protocol/response.hpp"
#include "protocol/step_detail.hpp"
#include "protocol/steps.hpp"

namespace tessarin::assist {

using protocol::Detail;

/// How the service's texts enter a renderer's lines: as they stand (no
/// functions), or in the escaped form of the markup the lines are written in.
struct TextMarkup {
    /// A text of the service among the renderer's own words.
    std::string (*text)(std::string_view) = nullptr;
    /// An expression that the renderer quotes, as its quoted form.
    std::string (*quote)(std::string_view) = nullptr;
};

/// `text` appended to `out`, through `markup` when it has a text function.
void append_text(std::string& out, const TextMarkup* markup, std::string_view text);

/// `text` through `markup`'s text function, else as it stands.
std::string marked_text(const TextMarkup* markup, std::string_view text);

struct DerivationOptions {
    /// Every step in its one-line technical form.
    bool verbose = false;
    /// Under each step, why its method was chosen.
    bool why = false;
    /// No indentation for nested steps.
    bool flat = false;
    Detail detail = Detail::standard;
    /// The markup of the service's texts in the lines; none for plain text.
    const TextMarkup* markup = nullptr;
};

/// The text of one derivation: the main one or an alternative.
struct DerivationGroup {
    std::vector<std::string> title;
    std::string header;
    std::vector<std::string> lines;
    std::vector<std::string> footer;

    bool operator==(const DerivationGroup&) const = default;
};

/// A step's bindings as `format_step_lines` reads them: each name once, in
/// ascending byte order, each value read when it is shown.
class BindSource {
public:
    virtual ~BindSource() = default;
    virtual bool empty() const = 0;
    /// The value of `name`, or none; it lives until the next call.
    virtual const protocol::Rendered* find(std::string_view name) const = 0;
    /// Each name and its value, in order; a value lives until the visitor returns.
    virtual void each(const std::function<void(std::string_view, const protocol::Rendered&)>& visit) const = 0;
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
    /// The bindings of the step that `step(i)` gave last, when they are kept
    /// apart from it (its map is then empty); none when its map holds them.
    virtual const BindSource* binds(std::size_t i) const {
        (void)i;
        return nullptr;
    }
};

/// A list the renderer reads one element at a time: records held in a
/// list, or elements read from elsewhere as they are shown.
template <class T>
class ItemList {
public:
    using Visit = std::function<void(const T&)>;
    using Each = std::function<void(const Visit&)>;

    ItemList() = default;
    ItemList(std::span<const T> items) : items_(items), count_(items.size()) {}
    ItemList(const std::vector<T>& items) : ItemList(std::span<const T>(items)) {}
    /// `count` elements, each given to a visitor by `each`.
    ItemList(std::size_t count, Each each) : count_(count), each_(std::move(each)) {}

    std::size_t size() const noexcept { return count_; }
    bool empty() const noexcept { return count_ == 0; }
    /// Each element in order; an element read from elsewhere lives until the visitor returns.
    void each(const Visit& visit) const {
        if (each_) {
            each_(visit);
        } else {
            for (const T& item : items_) visit(item);
        }
    }

private:
    std::span<const T> items_;
    std::size_t count_ = 0;
    Each each_;
};

/// An alternative as the renderer reads it: the record for its method,
/// answer and check, and its lists from `steps` and `assumptions`.
struct AlternativeView {
    const protocol::Alternative* record = nullptr;
    const StepSource* steps = nullptr;
    ItemList<protocol::Rendered> assumptions;
};

/// The long lists of an answer read from elsewhere than its record, whose
/// lists are then empty.
struct AnswerLists {
    /// The main derivation's steps.
    const StepSource* steps = nullptr;
    ItemList<protocol::Rendered> assumptions;
    ItemList<AlternativeView> alternatives;
    ItemList<protocol::MethodRef> methods;
    ItemList<protocol::EngineMessage> messages;
};

/// The methods an answer names: from `lists` when given, else its record's.
inline ItemList<protocol::MethodRef> answer_methods(const protocol::QueryResponse& response, const AnswerLists* lists) {
    return lists != nullptr ? lists->methods : ItemList<protocol::MethodRef>(response.methods);
}

/// Which part of a derivation's group a line belongs to.
enum class DerivationPart : std::uint8_t { title, header, line, footer };

/// One derivation as `render_steps` reads it: the main one, or an alternative
/// with the main derivation's task.
struct DerivationView {
    const std::optional<std::string>* task = nullptr;
    std::span<const protocol::Step> items;
    /// Read instead of `items` when set.
    const StepSource* source = nullptr;
    ItemList<protocol::Rendered> assumptions;
    const std::optional<protocol::Check>* check = nullptr;
    bool verified = false;
    bool truncated = false;
    bool cut = false;
};

/// The main derivation's group, then one per alternative, the lists read
/// from `lists` when given.
std::vector<DerivationGroup> render_derivation(const protocol::Steps& steps, const DerivationOptions& options,
                                               bool color, const AnswerLists* lists = nullptr);

/// Every group's title, header, step lines and footer, in order.
std::vector<std::string> render_derivation_lines(const protocol::Steps& steps, const DerivationOptions& options,
                                                 bool color);

/// The lines of `render_derivation_lines`, one at a time as they are made,
/// the lists read from `lists` when given.
void write_derivation_lines(const protocol::Steps& steps, const DerivationOptions& options, bool color,
                            const AnswerLists* lists, const std::function<void(std::string&&)>& line);

/// The lines of `render_derivation`, one at a time as they are made, each
/// with the part of its group it belongs to: a group's title, its header
/// (every group has one), its step lines, its footer.
void write_derivation_parts(const protocol::Steps& steps, const DerivationOptions& options, bool color,
                            const AnswerLists* lists, const std::function<void(DerivationPart, std::string&&)>& part);

/// One derivation's group, with `title` above its header. The step tree is
/// walked without recursion, so a chain of any depth costs no stack.
DerivationGroup render_steps(const DerivationView& derivation, const DerivationOptions& options, bool color,
                             std::vector<std::string> title);

/// The technical lines of a step: "  <id> <indent><rule>: <on> => <to>  | <state>  [binds]",
/// then its tex and why lines under the rule. The bindings are read from
/// `binds` when given, else from the step's map; the service's texts go
/// through `markup` when given.
std::vector<std::string> format_step_lines(const protocol::Step& step, std::string_view indent, bool why,
                                           const BindSource* binds = nullptr, const TextMarkup* markup = nullptr);

/// The text of a rendering: its input, else its tex, else empty.
std::string_view rendered_text(const protocol::Rendered& rendered);

/// True when `text` holds an "=" at bracket depth 0 that is not part of
/// "!=", "<=", "==", ">=" or "=="; such an outcome is shown after "=>".
bool is_equation(std::string_view text);

/// The sentence that says what a verified derivation of `task` checked.
std::string checked_sentence(const std::optional<std::string>& task);

}  // namespace tessarin::assist
