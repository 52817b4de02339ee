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

namespace tessarin::protocol {

/// Takes the steps of the derivations that a reader of text meets, in place
/// of the records' lists, which are left empty: an answer of hundreds of
/// thousands of steps need not be held as records. Set on the reader
/// (`JsonReader::step_sink`); the readers of values and content ignore it.
class StepSink {
public:
    virtual ~StepSink() = default;
    /// A list of steps begins: the main derivation's, or the next alternative's.
    virtual void begin_list(bool main) = 0;
    /// One step of that list, read whole; its text starts at `offset`.
    virtual void step(std::size_t offset, Step&& step) = 0;
};

}  // namespace tessarin::protocol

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

/// The steps of a derivation: a list of records, or, for a reader with a
/// step sink, each step given to the sink as it is read.
template <bool Main>
struct StepList {
    using List = std::vector<Step>;
    static JsonResult<List> from_value(JsonValue&& v) { return Codec<List>::from_value(std::move(v)); }
    static JsonResult<List> from_content(Content&& c) { return Codec<List>::from_content(std::move(c)); }
    static JsonResult<List> from_text(JsonReader& r) {
        StepSink* sink = r.step_sink;
        if (sink == nullptr) return Codec<List>::from_text(r);
        if (r.peek_ws() != '[') return std::unexpected(r.invalid_type(Codec<List>::expecting));
        if (auto e = r.enter(); !e) return std::unexpected(std::move(e.error()));
        r.bump();
        sink->begin_list(Main);
        int c = r.peek_ws();
        if (c < 0) return std::unexpected(r.peek_error("EOF while parsing a list"));
        if (c != ']') {
            for (;;) {
                const std::size_t offset = r.offset();
                auto item = Codec<Step>::from_text(r);
                if (!item) return std::unexpected(r.fix_position(std::move(item.error())));
                sink->step(offset, std::move(*item));
                auto more = r.after_element(']');
                if (!more) return std::unexpected(std::move(more.error()));
                if (!*more) break;
                c = r.peek_ws();
            }
        }
        r.bump();
        r.leave();
        return List{};
    }
};

template <>
struct RecordTable<Alternative> {
    static constexpr std::string_view name = "Alternative";
    static constexpr auto fields() {
        return std::tuple{
            field("method", &Alternative::method),
            field<StepList<false>>("items", &Alternative::items),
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
            field<StepList<true>>("items", &Steps::items),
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
