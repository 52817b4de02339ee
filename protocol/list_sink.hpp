#pragma once

// The lists of an answer that grow with its body (steps, alternatives,
// assumptions, methods, messages) can be left in the answer's text: a reader
// of text with a list sink reads each element, to check it, and tells the
// sink where the list lies instead of filling the record's list. An answer of
// millions of small elements then costs a few words a list, not a record an
// element.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include "protocol/codec_core.hpp"

namespace tessarin::protocol {

struct Step;

/// The lists a sink is told about.
enum class AnswerList : std::uint8_t {
    steps,
    assumptions,
    alternatives,
    alternative_steps,
    alternative_assumptions,
    methods,
    messages,
};

/// Takes the lists that a reader of text meets, in place of the records'
/// lists, which are left empty. Set on the reader (`JsonReader::list_sink`);
/// the readers of values and content ignore it.
class ListSink {
public:
    virtual ~ListSink() = default;
    /// A list begins; `offset` is where its `[` stands.
    virtual void begin_list(AnswerList list, std::size_t offset) = 0;
    /// One step of a list of steps, read whole; its text starts at `offset`.
    virtual void step(std::size_t offset, Step&& step) = 0;
    /// Whether `step` keeps anything of the steps of the list that began
    /// last (and the sinks `piece` makes for it, alike); where it keeps
    /// nothing, each step is only checked, as reading it would, and not given.
    virtual bool keeps_steps() const { return true; }
    /// The list that began last at this depth has ended with `count` elements.
    virtual void end_list(AnswerList list, std::size_t count) = 0;
    /// One binding of a step, checked: its name and where its value starts.
    /// A step's bindings are left in the text too; only a sink that reads one
    /// step again keeps them.
    virtual void bind(std::string_view name, std::size_t offset) {
        (void)name;
        (void)offset;
    }
    /// A sink for one piece of a long list of steps read side by side with
    /// the others, each on a thread of its own (json_pieces.hpp); none: the
    /// list is read in one piece. What a piece is given reaches this sink
    /// through `take`, piece by piece in the list's order. Called on the
    /// pieces' threads, side by side: it reads what the sink holds, no more.
    virtual std::unique_ptr<ListSink> piece() { return nullptr; }
    /// Takes what a sink that `piece` made was given.
    virtual void take(ListSink& piece) { (void)piece; }
};

namespace codec {
/// Reads the step the reader stands at as its reader does (the same texts
/// taken, the same errors) and keeps nothing of it; `scratch` is worked in.
JsonResult<void> check_step(JsonReader& r, Step& scratch);

/// Reads the long list of steps the reader stands at in pieces side by side
/// where `sink` makes sinks for pieces, each step given to its piece's sink,
/// and tells how many steps it holds. False where it was not read so, the
/// reader and the sink as they were: the list is read the usual way.
bool read_steps_in_pieces(JsonReader& r, ListSink& sink, std::size_t& count);
}  // namespace codec

namespace codec {

/// The reader of a list that a sink may take: a list of records, or, for a
/// reader of text with a sink, each element read (and dropped; a step given
/// to the sink) and the list's place told to the sink.
template <class T, AnswerList Which>
struct SunkList {
    using List = std::vector<T>;
    /// The value form is the list's.
    using value_reader = Codec<List>;
    static constexpr std::string_view expecting = Codec<List>::expecting;
    static JsonResult<List> from_value(JsonValue&& v) { return Codec<List>::from_value(std::move(v)); }
    static JsonResult<List> from_content(Content&& c) { return Codec<List>::from_content(std::move(c)); }
    static JsonResult<List> from_text(JsonReader& r) {
        ListSink* sink = r.list_sink;
        if (sink == nullptr) return Codec<List>::from_text(r);
        // The list's `[`, after white space.
        r.skip_ws();
        sink->begin_list(Which, r.offset());
        std::size_t count = 0;
        if constexpr (std::is_same_v<T, Step>) {
            if (read_steps_in_pieces(r, *sink, count)) {
                sink->end_list(Which, count);
                return List{};
            }
            if (!sink->keeps_steps()) {
                T scratch;
                auto checked = read_list_from_text(r, expecting, [&](JsonReader& reader) -> JsonResult<void> {
                    ++count;
                    return check_step(reader, scratch);
                });
                if (!checked) return std::unexpected(std::move(checked.error()));
                sink->end_list(Which, count);
                return List{};
            }
        }
        auto read = read_list_from_text(r, expecting, [&](JsonReader& reader) -> JsonResult<void> {
            const std::size_t offset = reader.offset();
            auto item = Codec<T>::from_text(reader);
            if (!item) return std::unexpected(std::move(item.error()));
            if constexpr (std::is_same_v<T, Step>) sink->step(offset, std::move(*item));
            ++count;
            return {};
        });
        if (!read) return std::unexpected(std::move(read.error()));
        sink->end_list(Which, count);
        return List{};
    }
};

}  // namespace codec
}  // namespace tessarin::protocol
