#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/json_error.hpp"
#include "protocol/json_string_blocks.hpp"
#include "protocol/json_walk.hpp"

namespace tessarin::protocol {

class ListSink;

/// A JSON number as the text gives it: a non-negative whole number, a
/// negative whole number, or any other number (fraction, exponent, -0, or a
/// whole number outside the 64-bit ranges).
struct JsonNumber {
    enum class Kind { u64, i64, f64 };
    Kind kind = Kind::u64;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0.0;

    static JsonNumber unsigned_(std::uint64_t v) { return {Kind::u64, v, 0, 0.0}; }
    static JsonNumber signed_(std::int64_t v) { return {Kind::i64, 0, v, 0.0}; }
    static JsonNumber float_(double v) { return {Kind::f64, 0, 0, v}; }
};

/// The member names of the objects a reader has open, to tell whether any
/// object of a text names a member twice: its value, which keeps one member
/// a name, would not show the text as it stands. Once one is found no name
/// is kept any more.
class NameWatch {
public:
    /// Where an object's names begin.
    struct Mark {
        std::size_t names = 0;
        std::size_t decoded = 0;
    };

    Mark open() const noexcept { return {names_.size(), decoded_.size()}; }
    /// A name of the object opened at `mark`, as the reader of `input` gave it.
    void name(const Mark& mark, std::string_view name, std::string_view input) {
        if (repeated_) return;
        // A name read with escapes lives in the reader's scratch only until
        // the next string: it is kept for as long as its object is open.
        if (name.data() < input.data() || name.data() >= input.data() + input.size()) {
            name = *decoded_.emplace_back(std::make_unique<std::string>(name));
        }
        if (names_.size() - mark.names < kLinear) {
            for (std::size_t i = mark.names; i < names_.size(); ++i) {
                if (names_[i] == name) return set_repeated();
            }
        }
        names_.push_back(name);
    }
    /// The object opened at `mark` has ended.
    void close(const Mark& mark);
    bool repeated() const noexcept { return repeated_; }
    void set_repeated() noexcept;

private:
    // Objects up to this size find a repeated name by a linear scan; a
    // larger one is sorted once it closes, so its names cost two words each.
    static constexpr std::size_t kLinear = 16;

    std::vector<std::string_view> names_;
    // Each stays where it is while more are added, as `names_` views it.
    std::vector<std::unique_ptr<std::string>> decoded_;
    bool repeated_ = false;
};

/// The names of one object a reader walks, told to its watch (if any) and
/// dropped from it when the object ends.
class ObjectNames {
public:
    ObjectNames(NameWatch* watch, std::string_view input) noexcept : watch_(watch), input_(input) {
        if (watch_ != nullptr) mark_ = watch_->open();
    }
    ObjectNames(const ObjectNames&) = delete;
    ObjectNames& operator=(const ObjectNames&) = delete;
    ~ObjectNames() {
        if (watch_ != nullptr) watch_->close(mark_);
    }
    void add(std::string_view name) {
        if (watch_ != nullptr) watch_->name(mark_, name, input_);
    }

private:
    NameWatch* watch_;
    std::string_view input_;
    NameWatch::Mark mark_;
};

/// A pull reader over one JSON text. Readers of records drive it value by
/// value; every error carries the line and column of the point where it was
/// noticed. Made over bytes (`from_bytes`: every string that is read must be
/// UTF-8) or over a string already known to be text (`from_str`: unchecked).
///
/// Nesting budget: 128 per reader; opening an array or object takes one and
/// closing gives it back, and the one that would reach 0 is refused, so 127
/// levels pass. Skipped values do not count and skipping never recurses.
class JsonReader {
public:
    static constexpr int depth_budget = 128;

    static JsonReader from_bytes(std::string_view text) { return JsonReader(text, true); }
    static JsonReader from_str(std::string_view text) { return JsonReader(text, false); }
    /// Over a text that was read whole before or that a writer made (from a
    /// value of any depth): unchecked, and with no nesting budget.
    static JsonReader from_checked(std::string_view text) {
        JsonReader r(text, false);
        r.depth_ = std::numeric_limits<int>::max();
        return r;
    }

    std::string_view input() const noexcept { return input_; }
    std::size_t offset() const noexcept { return pos_; }
    /// Stands at `offset` of the same input, at the same level of nesting: a
    /// reader that another one, of the same text, has been read up to.
    void move_to(std::size_t offset) noexcept { pos_ = offset; }
    /// Where a reader stands and how much of its nesting budget is left.
    struct Place {
        std::size_t offset;
        int depth;
    };
    Place place() const noexcept { return {pos_, depth_}; }
    /// Stands where a copy of this reader, read on, stands: only what the
    /// reading moves is taken, a word at a time.
    void take_place(Place place) noexcept {
        pos_ = place.offset;
        depth_ = place.depth;
    }

    /// Skips white space and returns the next byte without taking it, or -1 at the end.
    int peek_ws() noexcept {
        // Most bytes ahead are no white space (every white space byte is at or
        // below the space): those are told here, without the call.
        if (pos_ < input_.size()) {
            const auto c = static_cast<unsigned char>(input_[pos_]);
            if (c > ' ') return c;
        }
        skip_ws();
        return pos_ < input_.size() ? static_cast<unsigned char>(input_[pos_]) : -1;
    }
    int peek() const noexcept { return pos_ < input_.size() ? static_cast<unsigned char>(input_[pos_]) : -1; }
    void bump() noexcept { ++pos_; }
    void skip_ws() noexcept;

    /// An error positioned just past the last byte taken.
    JsonError error(std::string message) const;
    /// An error positioned just past the byte looked at (not taken).
    JsonError peek_error(std::string message) const;
    /// A data error positioned where the reader stands.
    JsonError data_error(std::string message) const;
    /// Gives an error that has no position the reader's current one.
    JsonError fix_position(JsonError e) const;

    /// Called standing on `[` or `{`: takes one level of the budget (without
    /// taking the bracket) or fails with "recursion limit exceeded".
    JsonResult<void> enter() {
        if (--depth_ == 0) return refuse_level();
        return {};
    }
    void leave() noexcept { ++depth_; }

    /// After an element of an array (`close` is ']') or a member of an object ('}'):
    /// takes the separator and tells whether another element follows (true), or that
    /// the reader stands on the closing bracket (false); refuses a trailing comma.
    JsonResult<bool> after_element(char close);

    /// Reads a string; the reader stands on its opening quote. The text is
    /// a view of the input when it holds no escape, else of `scratch`.
    JsonResult<std::string_view> read_string(std::string& scratch) {
        // A short printable string without escapes (most names and many
        // values) is told with one block test, without the call.
        const std::size_t start = pos_ + 1;
        if (const std::size_t end = json_blocks::short_plain_end(input_, start); end != std::string_view::npos) {
            pos_ = end + 1;
            return input_.substr(start, end - start);
        }
        return read_scanned_string(scratch);
    }
    /// Reads a number; the reader stands on '-' or a digit.
    JsonResult<JsonNumber> read_number();
    /// A whole number of at most 19 digits (ids, counts) told without the
    /// full scan into `out`, the reader standing after it; false, nothing
    /// taken, for one with a leading zero, a sign, a fraction or an
    /// exponent, one at the end of the text, or anything else.
    bool read_short_whole(std::uint64_t& out) noexcept {
        const std::size_t n = input_.size();
        const char* data = input_.data();
        std::size_t end = pos_;
        std::uint64_t value = 0;
        const std::size_t most = n - pos_ > 19 ? pos_ + 19 : n;
        for (unsigned digit; end < most && (digit = static_cast<unsigned char>(data[end]) - unsigned{'0'}) <= 9; ++end)
            value = value * 10 + digit;
        if (end == pos_ || end >= n || (data[pos_] == '0' && end - pos_ > 1)) return false;
        const char next = data[end];
        if ((next >= '0' && next <= '9') || next == '.' || next == 'e' || next == 'E') return false;
        pos_ = end;
        out = value;
        return true;
    }
    /// Checks the rest of a literal whose first byte has been taken
    /// ("expected ident" on a wrong byte, "EOF while parsing a value" at the end).
    JsonResult<void> read_ident(std::string_view rest);
    /// Skips one whole value of any kind and depth after white space,
    /// checking only that it is well-formed; a reader with a name watch
    /// checks it as the value's reader reads it (nesting budget, UTF-8 and
    /// names included).
    JsonResult<void> skip_value();
    /// Expects `:` after white space, then skips the member's value.
    JsonResult<void> skip_member_value();
    /// After white space, the `:` between a key and its value.
    JsonResult<void> read_colon() {
        // Compact text has the colon right after the name.
        if (pos_ < input_.size() && input_[pos_] == ':') {
            ++pos_;
            return {};
        }
        return read_colon_after_ws();
    }

    /// "invalid type: {found}, expected {what}" for the value ahead, which is
    /// read to describe it (syntax errors in it win).
    JsonError invalid_type(std::string_view what);
    /// The {found} text of the value ahead, reading it; the reader stands
    /// after it. Fails with the value's syntax error.
    JsonResult<std::string> describe_next();

    /// The end of a whole document: only white space may follow.
    JsonResult<void> end();

    /// Where the readers of an answer's long lists tell where the lists lie
    /// instead of filling them (list_sink.hpp); none by default.
    ListSink* list_sink = nullptr;
    /// Where each object walked tells its member names, to find a repeated
    /// one; none by default. A copy of the reader shares it: a reader read
    /// on another thread needs one of its own.
    NameWatch* names_watch = nullptr;
    /// The names of the object the reader stands at, for its walk.
    ObjectNames object_names() const noexcept { return ObjectNames(names_watch, input_); }

private:
    JsonReader(std::string_view text, bool check_utf8) : input_(text), check_utf8_(check_utf8) {}

    JsonError at(std::size_t point, std::string message, JsonError::Kind kind) const;
    JsonResult<void> refuse_level();
    JsonResult<void> read_colon_after_ws();
    JsonResult<void> scan_number(JsonNumber* out);
    JsonResult<void> scan_string(std::string* scratch, bool* escaped, bool check);
    JsonResult<std::string_view> read_scanned_string(std::string& scratch);
    JsonResult<void> read_escape(std::string* scratch);
    JsonResult<std::uint32_t> read_hex4();

    std::string_view input_;
    std::size_t pos_ = 0;
    int depth_ = depth_budget;
    bool check_utf8_;
};

/// What a walk's callback gives to end the walk early with nothing to report
/// (it has a position, so that none is worked out for it).
inline JsonError walk_stop() { return JsonError::syntax({}, 1, 0); }

/// The {found} text of a number: "integer `n`" or "floating point `x`".
std::string describe_number(const JsonNumber& n);

}  // namespace tessarin::protocol
