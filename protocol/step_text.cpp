// A step in its common shape, read without the field table's machinery: a
// long derivation is hundreds of thousands of these, and the table's reader
// spends most of its time on what every one of them holds alike. Anything
// out of that shape gives up, leaving the rest to the table's reader, which
// then reads the step (or finds its error) from its start.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/json_reader.hpp"
#include "protocol/list_sink.hpp"
#include "protocol/steps_codec.hpp"

namespace tessarin::protocol::codec {

namespace {

// Reads with a copy of the caller's reader, which takes its place only when
// the step has read: where the reading gives up, the caller's reader stands
// where it was, its nesting budget whole. Without `keep`, the step is only
// checked: the same texts are read and refused, but none is kept in `out`,
// which is only worked in.
class CommonStep {
public:
    CommonStep(const JsonReader& r, Step& out, bool keep) : r_(r), out_(out), keep_(keep) {}

    const JsonReader& reader() const noexcept { return r_; }

    bool read() {
        bool id = false, parent = false, rule = false, method = false, on = false, to = false, state = false,
             bind = false, explanation = false;
        const bool read = object([&](std::string_view key) {
            if (key == "id") return once(id) && whole(out_.id);
            if (key == "rule") return once(rule) && string(out_.rule);
            if (key == "on") return once(on) && rendered(out_.on);
            if (key == "parent") return once(parent) && or_null(out_.parent, &CommonStep::whole);
            if (key == "method") return once(method) && or_null(out_.method, &CommonStep::string);
            if (key == "to") return once(to) && or_null(out_.to, &CommonStep::rendered);
            if (key == "state") return once(state) && or_null(out_.state, &CommonStep::rendered);
            if (key == "bind") return once(bind) && binds();
            if (key == "explanation")
                return once(explanation) && or_null(out_.explanation, &CommonStep::explained<Explanation>);
            return false;
        });
        if (!read || !id || !rule || !on) return false;
        // Bindings reach a sink only once the whole step has read.
        if (ListSink* sink = r_.list_sink; sink != nullptr && keep_) {
            for (const auto& [name, offset] : binds_) sink->bind(name, offset);
        }
        return true;
    }

private:
    // Each member once: the table's reader refuses a second.
    static bool once(bool& seen) noexcept { return !std::exchange(seen, true); }

    // `{`, then `member(key)` standing after each key's colon, then `}`; the
    // keys are told to the reader's watch when `names` is set.
    template <class Member>
    bool object(Member&& member, bool names = false) {
        if (r_.peek_ws() != '{' || !r_.enter()) return false;
        r_.bump();
        int c = r_.peek_ws();
        if (c != '}') {
            ObjectNames told(names ? r_.names_watch : nullptr, r_.input());
            for (;;) {
                if (c != '"') return false;
                const auto key = r_.read_string(scratch_);
                if (!key) return false;
                told.add(*key);
                if (!r_.read_colon() || !member(*key)) return false;
                c = r_.peek_ws();
                if (c == '}') break;
                if (c != ',') return false;
                r_.bump();
                c = r_.peek_ws();
            }
        }
        r_.bump();
        r_.leave();
        return true;
    }

    // A whole number that 32 bits hold, written as the reader of numbers
    // takes it without its full scan.
    bool whole(std::uint32_t& out) {
        r_.peek_ws();
        std::uint64_t value = 0;
        if (!r_.read_short_whole(value) || value > UINT32_MAX) return false;
        out = static_cast<std::uint32_t>(value);
        return true;
    }

    bool string(std::string& out) {
        if (r_.peek_ws() != '"') return false;
        const auto read = r_.read_string(scratch_);
        if (!read) return false;
        // `out` is as it was made, empty: appending spares the assignment's
        // care for a text that overlaps its own.
        if (keep_) out.append(*read);
        return true;
    }

    // Null, or what `read` takes.
    template <class T>
    bool or_null(std::optional<T>& out, bool (CommonStep::*read)(T&)) {
        if (r_.peek_ws() == 'n') {
            r_.bump();
            return r_.read_ident("ull").has_value();
        }
        return (this->*read)(out.emplace());
    }

    bool rendered(Rendered& out) {
        bool input = false, tex = false;
        return object([&](std::string_view key) {
            if (key == "input") return once(input) && or_null(out.input, &CommonStep::string);
            if (key == "tex") return once(tex) && or_null(out.tex, &CommonStep::string);
            return false;
        });
    }

    // A text and its TeX, and of an explanation the reason for its choice.
    template <class Told>
    bool explained(Told& out) {
        bool text = false, tex = false, why = false;
        return object([&](std::string_view key) {
                   if (key == "text") return once(text) && string(out.text);
                   if (key == "tex") return once(tex) && or_null(out.tex, &CommonStep::string);
                   if constexpr (requires { out.why; }) {
                       if (key == "why") return once(why) && or_null(out.why, &CommonStep::explained<Why>);
                   }
                   return false;
               }) &&
               text;
    }

    // A map of renderings, every name told to the watch; for a reader with a
    // sink, where each value starts instead.
    bool binds() {
        const bool sunk = r_.list_sink != nullptr;
        return object(
            [&](std::string_view key) {
                // Taken before the value is read, which reads over the key's room.
                std::string name(keep_ ? key : std::string_view());
                r_.skip_ws();
                const std::size_t offset = r_.offset();
                Rendered value;
                if (!rendered(value)) return false;
                if (!keep_) return true;
                if (sunk) {
                    binds_.emplace_back(std::move(name), offset);
                } else {
                    out_.bind.insert_or_assign(std::move(name), std::move(value));
                }
                return true;
            },
            true);
    }

    JsonReader r_;
    Step& out_;
    bool keep_;
    std::string scratch_;
    std::vector<std::pair<std::string, std::size_t>> binds_;
};

}  // namespace

namespace {

bool read_common_step(JsonReader& r, Step& out, bool keep) {
    CommonStep step(r, out, keep);
    if (!step.read()) return false;
    // Not the whole reader: a copy of it as one block would wait on the
    // word-sized writes just made to it.
    r.take_place(step.reader().place());
    return true;
}

}  // namespace

bool RecordTable<Step>::read_common(JsonReader& r, Step& out) { return read_common_step(r, out, true); }

JsonResult<void> check_step(JsonReader& r, Step& scratch) {
    if (read_common_step(r, scratch, false)) return {};
    auto step = read_record_by_table<Step>(r);
    if (!step) return std::unexpected(std::move(step.error()));
    return {};
}

}  // namespace tessarin::protocol::codec
