#pragma once

// JSON forms of checks, explanations and derivations (steps and
// alternatives). Every record here is a field table read by the generic
// readers; an optional member reads null as none.
//
// Derivations come from the service in bodies of up to 16 MiB. Steps are a
// flat list linked by `parent` ids, so reading never recurses on the length
// of a derivation; the only recursion follows the JSON nesting, which the
// text reader bounds at 128 levels.

#include <string_view>
#include <tuple>

#include "protocol/check.hpp"
#include "protocol/codec.hpp"
#include "protocol/query_codec.hpp"
#include "protocol/steps.hpp"

namespace tessarin::protocol::codec {

template <>
struct RecordTable<Check> {
    static constexpr std::string_view name = "Check";
    static constexpr auto fields() {
        return std::tuple{field("kind", &Check::kind), field("points", &Check::points, optional)};
    }
};

template <>
struct RecordTable<Why> {
    static constexpr std::string_view name = "Why";
    static constexpr auto fields() { return std::tuple{field("text", &Why::text), field("tex", &Why::tex, optional)}; }
};

template <>
struct RecordTable<Explanation> {
    static constexpr std::string_view name = "Explanation";
    static constexpr auto fields() {
        return std::tuple{
            field("text", &Explanation::text),
            field("tex", &Explanation::tex, optional),
            field("why", &Explanation::why, optional),
        };
    }
};

template <>
struct RecordTable<Step> {
    static constexpr std::string_view name = "Step";
    static constexpr auto fields() {
        return std::tuple{
            field("id", &Step::id),
            field("parent", &Step::parent, optional),
            field("rule", &Step::rule),
            field("method", &Step::method, optional),
            field("on", &Step::on),
            field("to", &Step::to, optional),
            field("state", &Step::state, optional),
            field("bind", &Step::bind, defaulted),
            field("explanation", &Step::explanation, optional),
        };
    }
};

template <>
struct RecordTable<Alternative> {
    static constexpr std::string_view name = "Alternative";
    static constexpr auto fields() {
        return std::tuple{
            field("method", &Alternative::method),
            field("items", &Alternative::items),
            field("answer", &Alternative::answer, optional),
            field("check", &Alternative::check, optional),
            field("assumptions", &Alternative::assumptions, defaulted),
        };
    }
};

template <>
struct RecordTable<Steps> {
    static constexpr std::string_view name = "Steps";
    static constexpr auto fields() {
        return std::tuple{
            field("verified", &Steps::verified),
            field("check", &Steps::check, optional),
            field("truncated", &Steps::truncated, defaulted),
            field("items", &Steps::items),
            field("task", &Steps::task, optional),
            field("answer", &Steps::answer, optional),
            field("assumptions", &Steps::assumptions, defaulted),
            field("cut", &Steps::cut, defaulted),
            field("explanation_version", &Steps::explanation_version, optional),
            field("alternatives", &Steps::alternatives, defaulted),
            field("method", &Steps::method, optional),
        };
    }
};

}  // namespace tessarin::protocol::codec
