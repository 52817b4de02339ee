/*
 * Ties each record of a derivation to its JSON members, keeping names, presence rules and
 * descriptions together. The records nest: `Steps` holds steps and alternatives, an `Alternative`
 * holds steps of its own, and a `Step` holds renderings, bindings and an `Explanation` with its
 * `Why`. A step has two ways in from text: `read_common` tries the usual shape, and where it gives
 * up the table's reader starts that step again. Bindings and the long lists name their own field
 * readers, which lets a reader of text pass them to a sink instead of filling the record.
 */
#pragma once

// JSON forms of checks, explanations and derivations (steps and
// alternatives). Every record here is a field table read by the generic
// readers; an optional member reads null as none.
//
// Derivations come from the service in bodies of up to 16 MiB. Steps are a
// flat list linked by `parent` ids, so reading never recurses on the length
// of a derivation; the only recursion follows the JSON nesting, which the
// text reader bounds at 128 levels.

#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "protocol/check.hpp"
#include "protocol/codec.hpp"
#include "protocol/list_sink.hpp"
#include "protocol/query_codec.hpp"
#include "protocol/steps.hpp"

namespace tessarin::protocol::codec {

// `kind` carries no marker and so must be present, while `points` may be missing or null and is
// then none. An object holding only `points` is refused for want of `kind`.
template <>
struct RecordTable<Check> {
    static constexpr std::string_view name = "Check";
    static constexpr auto fields() {
        return std::tuple{field("kind", &Check::kind), field("points", &Check::points, optional)};
    }
};

// The short reader in step_text.cpp knows these two names as well, in `CommonStep::explained`, and
// like this table insists on `text`. Change the names or what is required in both places, or the
// two ways of reading a step will disagree.
template <>
struct RecordTable<Why> {
    static constexpr std::string_view name = "Why";
    static constexpr std::string_view description = "The reason for a method, in the two forms of an [`Explanation`].";
    static constexpr auto fields() {
        return std::tuple{
            field("text", &Why::text).described("One plain English sentence; math is input syntax in backticks."),
            field("tex", &Why::tex, optional)
                .described("The same sentence with math as `$…$` (TeX). Present when TeX was requested."),
        };
    }
};

// Shares its short reader with `Why`: `CommonStep::explained` looks for `why` only in a type that
// has such a member, so the nesting ends after one level. A member added here but not there is
// still read, but each step carrying it leaves the short way and is read again from its start by
// this table.
template <>
struct RecordTable<Explanation> {
    static constexpr std::string_view name = "Explanation";
    static constexpr std::string_view description =
        "A step in words: the rule's template with the step's binds filled in.";
    static constexpr auto fields() {
        return std::tuple{
            field("text", &Explanation::text)
                .described("One or two plain English sentences; math is input syntax in backticks."),
            field("tex", &Explanation::tex, optional)
                .described("The same sentences with math as `$…$` (TeX). Present when TeX was requested."),
            field("why", &Explanation::why, optional)
                .described("Why a reader would choose this method: one sentence, rendered from the rule's `why`\n"
                           "template. Absent on bookkeeping rules, which make no choice."),
        };
    }
};

/// A step's bindings: a map, or, for a reader of text with a list sink,
/// checked, told to the sink and left empty, so that a step of a million
/// bindings is never held as a map.
struct StepBinds {
    using Map = std::map<std::string, Rendered>;
    /// The value form is the map's.
    using value_reader = Codec<Map>;
    static constexpr std::string_view expecting = Codec<Map>::expecting;
    // A parsed value or buffered content has no reader and so no sink to tell: these two forms
    // fill the map whatever the caller does with text.
    static JsonResult<Map> from_value(JsonValue&& v) { return Codec<Map>::from_value(std::move(v)); }
    static JsonResult<Map> from_content(Content&& c) { return Codec<Map>::from_content(std::move(c)); }
    static JsonResult<Map> from_text(JsonReader& r) {
        // Without a sink the bindings are wanted in the record itself, so the plain map reader
        // does all the work.
        if (r.list_sink == nullptr) return Codec<Map>::from_text(r);
        ListSink* sink = r.list_sink;
        // Called for each member in turn, so the sink hears of bindings while the map is still
        // being read and may already hold some when a later one fails. `CommonStep` differs: it
        // holds its bindings back until the whole step has read.
        auto read = read_map_from_text(r, expecting, [sink](std::string_view name, JsonReader& reader) {
            reader.skip_ws();
            // Taken after the white space, so it points at the first byte of the value. In the
            // text {"u": {"input":"x"}} the colon is at 4 and the blank at 5, and the offset told
            // for `u` is 6.
            const std::size_t offset = reader.offset();
            // The rendering is read in full though it is then dropped: this checks it and moves
            // the reader past it. The sink is told afterwards, so a faulty value is never
            // announced.
            auto item = Codec<Rendered>::from_text(reader);
            if (!item) return JsonResult<void>(std::unexpected(std::move(item.error())));
            sink->bind(name, offset);
            return JsonResult<void>();
        });
        if (!read) return std::unexpected(std::move(read.error()));
        // Empty even when the step had bindings: with a sink, an empty `bind` does not show that
        // the service sent none.
        return Map{};
    }
};

template <>
struct RecordTable<Step> {
    /// Reads a step of the common shape into `out` (as it was made), as the
    /// table's reader would; false where the text is of another shape or
    /// faulty, the reader then where it was (and `out` to be made anew).
    static bool read_common(JsonReader& r, Step& out);

    static constexpr std::string_view name = "Step";
    static constexpr std::string_view description =
        "One step of a verified derivation. No prose: clients explain the step from\n`rule` and `bind`.";
    // Only `id`, `rule` and `on` must be present, the same three that `CommonStep::read` asks for
    // at its end. A step with `id` 7, `rule` "engine" and an `on` therefore reads either way, with
    // no parent and an empty `bind`. `CommonStep::read` lists these nine names again: one added
    // only here sends every step that carries it to the slower reader, and one renamed only here
    // leaves the short way accepting the old name.
    static constexpr auto fields() {
        // `bind` names `StepBinds` outright because its C++ type is a plain map, whose usual
        // reader would pay no heed to the sink.
        return std::tuple{
            field("id", &Step::id),
            field("parent", &Step::parent, optional).described("The step whose sub-expression this one works on."),
            field("rule", &Step::rule)
                .described("A rule id from the catalog, or `engine` for a step the derivation could not narrate."),
            field("method", &Step::method, optional)
                .described("For `engine` steps: the engine method that produced the value, when known."),
            field("on", &Step::on).described("The expression the rule is applied to."),
            field("to", &Step::to, optional).described("What `on` became."),
            field("state", &Step::state, optional)
                .described("The whole expression after this step, remaining integrals included."),
            field<StepBinds>("bind", &Step::bind, defaulted)
                .described("The rule's data: `u`, `dv`, `du`, `v` for parts; `u`, `du` for substitution…"),
            field("explanation", &Step::explanation, optional)
                .described("The step in words, rendered by the API from the rule's catalog template;\n"
                           "the engine never fills it."),
        };
    }
};

// `method` must be present here, though it is optional in `Steps`. `items` must be present too,
// even if its list is empty.
template <>
struct RecordTable<Alternative> {
    static constexpr std::string_view name = "Alternative";
    static constexpr std::string_view description =
        "Another way to solve the problem of a [`Steps`]: a method and the derivation it gives. It is\n"
        "listed only when its derivation is verified, so it has no `verified` of its own.";
    static constexpr auto fields() {
        // The list tags differ from those of the main derivation, so that a reader's sink can tell
        // an alternative's steps and assumptions from the main ones, though the JSON member names
        // are the same.
        return std::tuple{
            field("method", &Alternative::method)
                .described(
                    "The method, as a rule id of the catalog (`integrate.substitution`): the first choice where\n"
                    "this derivation differs from the main one. Its catalog name titles it."),
            field<SunkList<Step, AnswerList::alternative_steps>>("items", &Alternative::items)
                .described("The steps of this method, numbered and linked by `parent` like the main derivation's."),
            field("answer", &Alternative::answer, optional)
                .described("This method's answer. It can be written differently from the main one: two\n"
                           "antiderivatives can differ by a constant."),
            field("check", &Alternative::check, optional),
            field<SunkList<Rendered, AnswerList::alternative_assumptions>>("assumptions", &Alternative::assumptions,
                                                                           defaulted)
                .described("Conditions this derivation relies on."),
        };
    }
};

// Only `verified` and `items` must be present. An object with `verified` true and an empty `items`
// reads with `truncated` and `cut` false, no assumptions or alternatives, and every optional
// member none.
template <>
struct RecordTable<Steps> {
    static constexpr std::string_view name = "Steps";
    static constexpr auto fields() {
        // `read_indexed_answer` relies on how these lists behave under a step sink: the steps go
        // to the sink and leave `items` empty, while `alternatives` must still come out with one
        // entry for each list of alternative steps begun, or the indexed answer is given up.
        return std::tuple{
            field("verified", &Steps::verified)
                .described("The derivation reproduces the engine's answer. When false, `items` is a\n"
                           "single `engine` step carrying the answer."),
            field("check", &Steps::check, optional),
            field("truncated", &Steps::truncated, defaulted).described("Only a preview was returned (anonymous use)."),
            field<SunkList<Step, AnswerList::steps>>("items", &Steps::items),
            field("task", &Steps::task, optional).described("What was asked: `diff`, `integrate.definite`, `limit`…"),
            field("answer", &Steps::answer, optional)
                .described("The final answer, also when it is a list, a set or a matrix."),
            field<SunkList<Rendered, AnswerList::assumptions>>("assumptions", &Steps::assumptions, defaulted)
                .described("Conditions the derivation relies on: `x > 0`, `x != 2`, `a != 0`…"),
            field("cut", &Steps::cut, defaulted)
                .described("The narration ran out of its work budget; some sub-problems are `engine` steps."),
            field("explanation_version", &Steps::explanation_version, optional)
                .described("The catalog template version (`TEMPLATE_VERSION`) the explanations were\n"
                           "rendered with."),
            field<SunkList<Alternative, AnswerList::alternatives>>("alternatives", &Steps::alternatives, defaulted)
                .described(
                    "Other methods that solve the same problem, each with its own verified derivation, when\n"
                    "`QueryRequest::alternatives` asked for them. Empty when none was asked for or none applies."),
            field("method", &Steps::method, optional)
                .described(
                    "The method of this derivation, as a rule id of the catalog (`integrate.parts`): the\n"
                    "technique it took at the first choice point of the problem. It titles the main derivation\n"
                    "beside its [`alternatives`](Steps::alternatives). Absent when the problem splits before any\n"
                    "choice (a sum), has one route, or the derivation is not verified."),
        };
    }
};

}  // namespace tessarin::protocol::codec
