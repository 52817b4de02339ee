/*
 * Reads JSON with comments and trailing commas into a tree of byte spans over the text, and
 * changes that text by splices that leave the bytes around them as they were. The parser records
 * where values, member names and commas stand; strings and numbers are checked at that point, but
 * values are converted only when asked for as JSON. The functions that compute edits read the tree
 * and change nothing themselves. apply() builds the new text, parses it again and swaps in the
 * result only if it reads. After a successful apply() the tree is a new one, so values and members
 * found earlier must be looked up again.
 */
#include "corvu/jsonc_document.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fmt/format.h>
#include <unordered_map>
#include <utility>

#include "platform/utf8_text.hpp"
#include "protocol/json_walk.hpp"

namespace corvu {
namespace {

using tessarin::protocol::JsonValue;

constexpr std::string_view kJsoncBom = "\xEF\xBB\xBF";

bool jsonc_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool jsonc_digit(char c) { return c >= '0' && c <= '9'; }

// A failure as a byte offset into the text. The line and column are worked out once, in
// jsonc_error_at, so the parser never has to count lines.
struct JsoncFault {
    std::size_t offset;
    std::string description;
};

// The containers' texts: comments are white space and a trailing comma passes.
constexpr tessarin::protocol::WalkTexts jsonc_array_texts{
    "EOF while parsing a list", "expected `,` or `]`", "EOF while parsing a list", {}};
constexpr tessarin::protocol::WalkTexts jsonc_object_texts{"EOF while parsing an object",
                                                           "expected `,` or `}`",
                                                           "EOF while parsing an object",
                                                           {},
                                                           "expected a member name in double quotes"};

/// A recursive-descent reader that records spans. Strings are checked, and
/// decoded only for member names. The containers are walked by the JSON
/// reader's walk, this reader standing in for its strict one.
class JsoncParser {
public:
    using Step = std::expected<void, JsoncFault>;

    // Holds a view only, so the text must outlive the parser and must not be moved while it runs.
    explicit JsoncParser(std::string_view text) : s_(text) {}

    std::expected<std::optional<JsoncValue>, JsoncFault> document() {
        // The mark is stepped over, not cut off: a root right after it begins at offset 3, and
        // spans stay valid for the text as it is held.
        if (s_.starts_with(kJsoncBom)) p_ = kJsoncBom.size();
        if (peek_ws() < 0) {
            // peek_ws() gives -1 both at the end and at an unclosed comment; only fault_ tells the
            // two apart. Without this check a text holding just an open comment would pass as an
            // empty document.
            if (fault_) return std::unexpected(*fault_);
            return std::optional<JsoncValue>{};
        }
        JsoncValue root;
        if (!value(root)) return std::unexpected(*fault_);
        if (peek_ws() >= 0) return std::unexpected(JsoncFault{p_, "trailing characters after the value"});
        if (fault_) return std::unexpected(*fault_);
        return std::optional<JsoncValue>{std::move(root)};
    }

    // What the container walk asks of its reader.
    Step enter() {
        // Bounds the recursion of value() through the containers, so deeply nested input ends in
        // an error and not in an exhausted stack. Conversion to JSON recurses over the same tree
        // and is held to the same depth.
        if (depth_ >= JsoncDocument::max_depth) return std::unexpected(JsoncFault{p_, "nesting too deep"});
        ++depth_;
        return {};
    }
    void leave() { --depth_; }
    void bump() { ++p_; }
    /// Skips white space and comments; -1 at the end or at a comment left open.
    int peek_ws() {
        if (!trivia()) return -1;
        return p_ < s_.size() ? static_cast<unsigned char>(s_[p_]) : -1;
    }
    /// A comment left open is the fault wherever the walk notices the end.
    JsoncFault peek_error(std::string description) const {
        if (fault_) return *fault_;
        return JsoncFault{p_, std::move(description)};
    }
    // Faults here carry their exact offset from the start, so there is nothing to adjust for the
    // walk.
    JsoncFault fix_position(JsoncFault fault) const { return fault; }
    std::expected<std::string_view, JsoncFault> read_string(std::string& scratch) {
        // Noted before string() moves the reader past the name, since the walk hands the member
        // callback only the decoded text. The returned view points into the scratch string and
        // lasts until the next name is read.
        key_begin_ = p_;
        if (!string(&scratch)) return std::unexpected(*fault_);
        return std::string_view(scratch);
    }

private:
    bool fail(std::size_t at, std::string_view description) {
        fault_ = JsoncFault{at, std::string(description)};
        return false;
    }

    bool settle(const Step& walked) {
        // An error may come from the walk itself and not from fail(), so it is copied into fault_.
        // Callers of value() rely on this: they dereference fault_ without a check whenever it
        // returns false.
        if (walked) return true;
        fault_ = walked.error();
        return false;
    }

    /// Skips white space and comments.
    bool trivia() {
        while (p_ < s_.size()) {
            const char c = s_[p_];
            if (jsonc_blank(c)) {
                ++p_;
            } else if (c == '/' && p_ + 1 < s_.size() && s_[p_ + 1] == '/') {
                const auto nl = s_.find('\n', p_);
                // Stops at the line break and leaves it to the blank branch; a comment on the last
                // line may end with the text.
                p_ = nl == std::string_view::npos ? s_.size() : nl;
            } else if (c == '/' && p_ + 1 < s_.size() && s_[p_ + 1] == '*') {
                const auto close = s_.find("*/", p_ + 2);
                if (close == std::string_view::npos) return fail(p_, "unterminated block comment");
                p_ = close + 2;
            } else {
                break;
            }
        }
        return true;
    }

    // Expects the reader on the value's first character, with white space already skipped. On
    // success the span [begin, end) covers exactly the value, without the blanks or comments
    // around it.
    bool value(JsoncValue& out) {
        if (p_ >= s_.size()) return fail(p_, "EOF while parsing a value");
        out.begin = p_;
        const char c = s_[p_];
        bool ok = false;
        if (c == '{') {
            ok = object(out);
        } else if (c == '[') {
            ok = array(out);
        } else if (c == '"') {
            out.kind = JsoncKind::String;
            ok = string(nullptr);
        } else if (c == '-' || jsonc_digit(c)) {
            out.kind = JsoncKind::Number;
            ok = number();
        } else if (s_.substr(p_).starts_with("true") || s_.substr(p_).starts_with("false")) {
            out.kind = JsoncKind::Boolean;
            // Only the literal's own letters are consumed. In `truex` the value ends after `true`,
            // and the `x` is then refused by whoever looks for a comma, a closing bracket or the
            // end.
            p_ += c == 't' ? 4 : 5;
            ok = true;
        } else if (s_.substr(p_).starts_with("null")) {
            out.kind = JsoncKind::Null;
            p_ += 4;
            ok = true;
        } else {
            return fail(p_, "expected value");
        }
        out.end = p_;
        return ok;
    }

    bool object(JsoncValue& out) {
        out.kind = JsoncKind::Object;
        auto member = [&](std::string_view name, JsoncParser&) -> Step {
            // The reference stays good while the value is parsed, because nested members go into
            // the value's own list and not into this one.
            JsoncMember& m = out.members.emplace_back();
            // Name and key offsets are copied before value() runs: a nested object reads its names
            // into the same scratch string and key_begin_, and would overwrite them.
            m.name.assign(name);
            m.key_begin = key_begin_;
            m.key_end = p_;
            if (peek_ws() != ':') return std::unexpected(peek_error("expected `:`"));
            bump();
            if (peek_ws() < 0) return std::unexpected(peek_error("EOF while parsing a value"));
            if (!value(m.value)) return std::unexpected(*fault_);
            // The comma is recorded but not consumed, as the walk has still to see it. Its offset
            // lets append() and remove() keep the commas right without scanning the text again.
            if (peek_ws() == ',') m.comma = p_;
            return {};
        };
        return settle(tessarin::protocol::walk_object(*this, scratch_, member, jsonc_object_texts));
    }

    bool array(JsoncValue& out) {
        out.kind = JsoncKind::Array;
        auto element = [&](JsoncParser&) -> Step {
            if (!value(out.items.emplace_back())) return std::unexpected(*fault_);
            return {};
        };
        return settle(tessarin::protocol::walk_array(*this, element, jsonc_array_texts));
    }

    bool hex4(std::size_t at) const {
        // Keeps the loop inside the text when an escape is cut short by its end.
        if (at + 4 > s_.size()) return false;
        for (std::size_t i = at; i < at + 4; ++i) {
            const char h = s_[i];
            if (!jsonc_digit(h) && !(h >= 'a' && h <= 'f') && !(h >= 'A' && h <= 'F')) return false;
        }
        return true;
    }

    /// Checks the string at the reader's place; decodes it into `name` when given.
    bool string(std::string* name) {
        // Starts on the opening quote and ends just past the closing one. The loop jumps from one
        // quote or backslash to the next, so an escaped quote is stepped over with its backslash
        // and cannot end the string.
        ++p_;
        const std::size_t start = p_;
        while (true) {
            const auto stop = s_.find_first_of("\"\\", p_);
            // An unclosed string is reported at its opening quote, which says more than the end of
            // the file would.
            if (stop == std::string_view::npos) return fail(start - 1, "EOF while parsing a string");
            for (std::size_t i = p_; i < stop; ++i) {
                if (static_cast<unsigned char>(s_[i]) < 0x20) return fail(i, "control character in a string");
            }
            p_ = stop;
            if (s_[p_] == '"') break;
            if (p_ + 1 >= s_.size()) return fail(start - 1, "EOF while parsing a string");
            const char e = s_[p_ + 1];
            if (e == 'u') {
                if (!hex4(p_ + 2)) return fail(p_, "invalid escape");
                // Backslash, `u` and four hex digits. Whether surrogates pair up is left to
                // decode_jsonc_string.
                p_ += 6;
            } else if (std::string_view("\"\\/bfnrt").find(e) != std::string_view::npos) {
                p_ += 2;
            } else {
                return fail(p_, "invalid escape");
            }
        }
        // A name that cannot be decoded does not fail the parse: it is stored empty here, and the
        // conversion to JSON decodes it again from the text and refuses it there.
        if (name) *name = decode_jsonc_string(s_.substr(start, p_ - start)).value_or(std::string{});
        ++p_;
        return true;
    }

    bool number() {
        if (s_[p_] == '-') ++p_;
        if (p_ >= s_.size() || !jsonc_digit(s_[p_])) return fail(p_, "invalid number");
        // A leading zero stands alone: of `012` only the `0` is read, and the `1` is then refused
        // as an unexpected character by the caller.
        if (s_[p_] == '0') {
            ++p_;
        } else {
            while (p_ < s_.size() && jsonc_digit(s_[p_])) ++p_;
        }
        if (p_ < s_.size() && s_[p_] == '.') {
            ++p_;
            if (p_ >= s_.size() || !jsonc_digit(s_[p_])) return fail(p_, "invalid number");
            while (p_ < s_.size() && jsonc_digit(s_[p_])) ++p_;
        }
        if (p_ < s_.size() && (s_[p_] == 'e' || s_[p_] == 'E')) {
            ++p_;
            if (p_ < s_.size() && (s_[p_] == '+' || s_[p_] == '-')) ++p_;
            if (p_ >= s_.size() || !jsonc_digit(s_[p_])) return fail(p_, "invalid number");
            while (p_ < s_.size() && jsonc_digit(s_[p_])) ++p_;
        }
        return true;
    }

public:
    /// The content of a checked string (between its quotes) decoded; none for
    /// a lone surrogate or bytes that are not UTF-8.
    static std::optional<std::string> decode_jsonc_string(std::string_view raw) {
        std::string out;
        out.reserve(raw.size());
        for (std::size_t i = 0; i < raw.size();) {
            if (raw[i] != '\\') {
                const auto next = raw.find('\\', i);
                const auto piece = raw.substr(i, next == std::string_view::npos ? raw.size() - i : next - i);
                // Checking piece by piece is enough, since a backslash is never a byte of a
                // multi-byte UTF-8 character and so cannot split one.
                if (!tessarin::platform::is_valid_utf8(piece)) return std::nullopt;
                out.append(piece);
                i += piece.size();
                continue;
            }
            const char e = raw[i + 1];
            if (e != 'u') {
                constexpr std::string_view from = "\"\\/bfnrt", to = "\"\\/\b\f\n\r\t";
                out.push_back(to[from.find(e)]);
                i += 2;
                continue;
            }
            auto unit = [&](std::size_t at) {
                unsigned v = 0;
                std::from_chars(raw.data() + at, raw.data() + at + 4, v, 16);
                return static_cast<char32_t>(v);
            };
            char32_t c = unit(i + 2);
            i += 6;
            // A low half with no high half before it stands for no character.
            if (c >= 0xDC00 && c <= 0xDFFF) return std::nullopt;
            if (c >= 0xD800 && c <= 0xDBFF) {
                if (i + 6 > raw.size() || raw[i] != '\\' || raw[i + 1] != 'u') return std::nullopt;
                const char32_t low = unit(i + 2);
                if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 6;
            }
            tessarin::platform::append_utf8(out, c);
        }
        return out;
    }

private:
    std::string_view s_;
    std::size_t p_ = 0;
    // Empty until something fails; the first failure ends the parse.
    std::optional<JsoncFault> fault_;
    int depth_ = 0;
    // Where the member name read last starts, and its decoded text.
    std::size_t key_begin_ = 0;
    std::string scratch_;
};

// Converts a number already checked by the parser, so the text is not empty. Whole numbers stay
// integers, signed with a minus and unsigned without, so that large ones keep all their digits.
std::optional<JsonValue> jsonc_number(std::string_view text) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (text.find_first_of(".eE") == std::string_view::npos) {
        if (text.front() == '-') {
            std::int64_t v = 0;
            if (auto [ptr, ec] = std::from_chars(first, last, v); ec == std::errc{} && ptr == last) return JsonValue(v);
        } else {
            std::uint64_t v = 0;
            if (auto [ptr, ec] = std::from_chars(first, last, v); ec == std::errc{} && ptr == last) return JsonValue(v);
        }
    }
    // Reached by fractions, exponents and integers too large for 64 bits: 18446744073709551616 is
    // one past the unsigned range and becomes a double. A number beyond a double's range, such as
    // `1e999`, gives none.
    double d = 0;
    if (auto [ptr, ec] = std::from_chars(first, last, d); ec == std::errc{} && ptr == last) return JsonValue(d);
    return std::nullopt;
}

// The spans of `v` must belong to this `text`. One string or number that cannot be represented
// makes the whole conversion none, so a partial value is never returned.
std::optional<JsonValue> jsonc_to_json(std::string_view text, const JsoncValue& v) {
    switch (v.kind) {
        case JsoncKind::Null:
            return JsonValue(nullptr);
        case JsoncKind::Boolean:
            return JsonValue(text[v.begin] == 't');
        case JsoncKind::Number:
            return jsonc_number(text.substr(v.begin, v.end - v.begin));
        case JsoncKind::String: {
            // Cuts off the two quotes: for `"ab"` at [4, 8) the content starts at 5 and is 8 - 4 -
            // 2 = 2 bytes long.
            auto s = JsoncParser::decode_jsonc_string(text.substr(v.begin + 1, v.end - v.begin - 2));
            if (!s) return std::nullopt;
            return JsonValue(std::move(*s));
        }
        case JsoncKind::Array: {
            auto out = JsonValue::array();
            for (const auto& item : v.items) {
                auto e = jsonc_to_json(text, item);
                if (!e) return std::nullopt;
                out.push_back(std::move(*e));
            }
            return out;
        }
        case JsoncKind::Object: {
            auto out = JsonValue::object();
            // The ordered object finds a name by a linear search: a set keeps
            // a large object's conversion linear.
            auto& members = out.get_ref<JsonValue::object_t&>();
            // A name given twice keeps its first place and its last value, as
            // the harnesses' own JSON readers do.
            std::unordered_map<std::string, std::size_t> seen;
            for (const auto& m : v.members) {
                auto name = JsoncParser::decode_jsonc_string(text.substr(m.key_begin + 1, m.key_end - m.key_begin - 2));
                auto e = jsonc_to_json(text, m.value);
                if (!name || !e) return std::nullopt;
                // In `{"a":1,"b":2,"a":3}` the first `a` is noted at place 0 and `b` at 1; the
                // second `a` finds place 0 and overwrites its value, giving `{"a":3,"b":2}`. The
                // set keeps its own copy of the name, which is why the name can be moved into the
                // object below.
                if (const auto [at, fresh] = seen.try_emplace(*name, members.size()); !fresh) {
                    std::next(members.begin(), static_cast<std::ptrdiff_t>(at->second))->second = std::move(*e);
                } else {
                    members.emplace_back(std::move(*name), std::move(*e));
                }
            }
            return out;
        }
    }
    return std::nullopt;
}

// The replace handler puts a replacement character where bytes are not valid UTF-8; the library's
// default would throw.
std::string jsonc_scalar(const JsonValue& v) { return v.dump(-1, ' ', false, JsonValue::error_handler_t::replace); }

/// How new text is laid out: multi-line with `indent` for the value's own
/// line and `unit` per level, or on one line.
struct JsoncLayout {
    bool multiline = true;
    std::string indent;
    std::string unit = "  ";
    std::string newline = "\n";
};

// Appends the value with no indentation before its first character, as the caller has already
// placed it. `indent` is that of the line the value begins on; it is used for the closing bracket,
// and one unit more for the children. On one line the result looks like `{"a": 1, "b": [2, 3]}`.
void jsonc_render(std::string& out, const JsonValue& v, const JsoncLayout& layout, const std::string& indent) {
    const bool object = v.is_object();
    // Empty containers stay closed on one line even in the multi-line layout.
    if ((!object && !v.is_array()) || v.empty()) {
        out += object ? "{}" : v.is_array() ? "[]" : jsonc_scalar(v);
        return;
    }
    const std::string inner = indent + layout.unit;
    out += object ? '{' : '[';
    bool first = true;
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        if (layout.multiline) {
            out += layout.newline;
            out += inner;
        } else if (it != v.begin()) {
            out += ' ';
        }
        if (object) {
            out += jsonc_scalar(JsonValue(it.key()));
            out += ": ";
        }
        jsonc_render(out, *it, layout, inner);
    }
    if (layout.multiline) {
        out += layout.newline;
        out += indent;
    }
    out += object ? '}' : ']';
}

// Gives `"name": value` without leading indentation or comma; both depend on the neighbours and
// are added by append().
std::string jsonc_member_text(std::string_view name, const JsonValue& value, const JsoncLayout& layout) {
    std::string out = jsonc_scalar(JsonValue(std::string(name)));
    out += ": ";
    jsonc_render(out, value, layout, layout.indent);
    return out;
}

std::size_t jsonc_line_start(std::string_view s, std::size_t pos) {
    // The search starts one byte before `pos`, so a `pos` that is itself on a line break belongs
    // to the line it ends. At 0 there is no byte before, and the subtraction would wrap around.
    const auto nl = pos == 0 ? std::string_view::npos : s.rfind('\n', pos - 1);
    return nl == std::string_view::npos ? 0 : nl + 1;
}

/// The spaces and tabs that begin the line holding `pos`.
std::string jsonc_indentation(std::string_view s, std::size_t pos) {
    const std::size_t start = jsonc_line_start(s, pos);
    std::size_t end = start;
    while (end < s.size() && (s[end] == ' ' || s[end] == '\t')) ++end;
    return std::string(s.substr(start, end - start));
}

/// Whether only spaces and tabs stand between the line's start and `pos`.
bool jsonc_starts_line(std::string_view s, std::size_t pos) {
    for (std::size_t i = jsonc_line_start(s, pos); i < pos; ++i) {
        if (s[i] != ' ' && s[i] != '\t') return false;
    }
    return true;
}

/// From `pos`, past spaces, tabs and comments on the same line: the place of
/// the line's break (at its CR of a CRLF) when nothing else follows on it.
std::optional<std::size_t> jsonc_line_rest(std::string_view s, std::size_t pos) {
    while (pos < s.size()) {
        const char c = s[pos];
        if (c == ' ' || c == '\t') {
            ++pos;
        } else if (c == '\n') {
            return pos;
        } else if (c == '\r' && pos + 1 < s.size() && s[pos + 1] == '\n') {
            return pos;
        } else if (s.substr(pos).starts_with("//")) {
            const auto nl = s.find('\n', pos);
            if (nl == std::string_view::npos) return s.size();
            return nl > pos && s[nl - 1] == '\r' ? nl - 1 : nl;
        } else if (s.substr(pos).starts_with("/*")) {
            const auto close = s.find("*/", pos + 2);
            // A block comment that runs on to another line does not count as the rest of this
            // line; cutting or inserting at its end would tear it apart.
            if (close == std::string_view::npos || s.substr(pos, close - pos).find('\n') != std::string_view::npos)
                return std::nullopt;
            pos = close + 2;
        } else {
            return std::nullopt;
        }
    }
    return s.size();
}

/// The length of the line break at `pos` (CRLF or LF), 0 at the end.
std::size_t jsonc_break_length(std::string_view s, std::size_t pos) {
    // Expects a place found by jsonc_line_rest, which stops at a CR only when an LF follows; that
    // is why a CR alone decides for 2.
    if (pos < s.size() && s[pos] == '\r') return 2;
    return pos < s.size() ? 1 : 0;
}

/// The line breaks between `begin` and `end` that lie outside comments; the
/// range holds only white space and comments.
std::vector<std::size_t> jsonc_breaks_outside_comments(std::string_view s, std::size_t begin, std::size_t end) {
    std::vector<std::size_t> breaks;
    for (std::size_t p = begin; p < end;) {
        if (s[p] == '\n') {
            // Given as the CR of a CRLF, so that text inserted there lands before the whole break
            // and does not split it.
            breaks.push_back(p > begin && s[p - 1] == '\r' ? p - 1 : p);
            ++p;
        } else if (s.substr(p).starts_with("//")) {
            const auto nl = s.find('\n', p);
            // Leaves the break that ends a line comment for the next round: it lies outside the
            // comment and is a valid place to insert.
            p = nl == std::string_view::npos ? end : nl;
        } else if (s.substr(p).starts_with("/*")) {
            // The closing mark is certain to be found, because the range comes from a text that
            // has parsed.
            p = s.find("*/", p + 2) + 2;
        } else {
            ++p;
        }
    }
    return breaks;
}

}  // namespace

const JsoncMember* JsoncValue::find(std::string_view name) const {
    // Searches from the back so that a name given twice yields its last value, the same one the
    // conversion to JSON keeps.
    for (auto member = members.rbegin(); member != members.rend(); ++member) {
        if (member->name == name) return &*member;
    }
    return nullptr;
}

std::string JsoncError::to_string() const { return fmt::format("{} on line {} column {}", description, line, column); }

namespace {

/// The error `description` at byte `at` of `s`, as a line and a column.
JsoncError jsonc_error_at(std::string_view s, std::size_t at, std::string_view description) {
    at = std::min(at, s.size());
    const std::size_t start = jsonc_line_start(s, at);
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(s.begin(), s.begin() + at, '\n'));
    return JsoncError{std::string(description), line, 1 + tessarin::platform::count_chars(s.substr(start, at - start))};
}

}  // namespace

std::expected<JsoncDocument, JsoncError> JsoncDocument::parse(std::string text) {
    JsoncParser parser(text);
    auto root = parser.document();
    // The text is still in place here: it is moved into the document only at the end, after the
    // error position and the newline style have been read from it.
    if (!root) return std::unexpected(jsonc_error_at(text, root.error().offset, root.error().description));
    JsoncDocument doc;
    doc.root_ = std::move(*root);
    // The first line break decides for the whole document, and new text is written with that kind
    // of break even if later lines differ.
    if (const auto nl = text.find('\n'); nl != std::string::npos && nl > 0 && text[nl - 1] == '\r')
        doc.newline_ = "\r\n";
    doc.text_ = std::move(text);
    return doc;
}

std::optional<JsonValue> JsoncDocument::to_json(const JsoncValue& value) const { return jsonc_to_json(text_, value); }

std::expected<void, JsoncError> JsoncDocument::apply(const JsoncEdits& edits) {
    auto out = tessarin::platform::apply_text_edits(text_, edits);
    if (!out)
        return std::unexpected(jsonc_error_at(text_, out.error(), "edit outside the text or overlapping another"));
    // Parsing the result guards against edits that would leave broken JSON. The document is
    // assigned only afterwards, so on either error it keeps its old text and tree.
    auto again = parse(std::move(*out));
    if (!again) return std::unexpected(std::move(again.error()));
    *this = std::move(*again);
    return {};
}

JsoncEdits JsoncDocument::set_root(const JsonValue& value) const {
    // Meant for a document of nothing but white space and comments; with a root present there are
    // no edits, and replace() or append() is the way to change it.
    if (root_) return {};
    std::size_t body = text_.starts_with(kJsoncBom) ? kJsoncBom.size() : 0;
    const std::string_view rest = std::string_view(text_).substr(body);
    std::string out;
    // Without a root a slash can only belong to a comment. Comments are kept above the new value,
    // white space alone is dropped.
    if (rest.find('/') != std::string_view::npos) {
        out += tessarin::platform::trim_white_space_end(rest);
        // Without this break a closing line comment would swallow the value: `// note` followed by
        // blank lines becomes `// note`, a break, then the value.
        out += newline_;
    }
    JsoncLayout layout;
    layout.newline = newline_;
    jsonc_render(out, value, layout, "");
    out += newline_;
    return {JsoncEdit{body, rest.size(), std::move(out)}};
}

namespace {

/// The indentation one level adds inside `object`, from its first member's
/// line when that member starts a line, else two spaces.
std::string jsonc_unit(std::string_view s, const JsoncValue& object, std::string_view fallback) {
    if (!object.members.empty() && jsonc_starts_line(s, object.members.front().key_begin)) {
        const std::string outer = jsonc_indentation(s, object.begin);
        const std::string inner = jsonc_indentation(s, object.members.front().key_begin);
        // The outer indentation must be a prefix of the inner one, or the difference means
        // nothing. Two spaces outside and six inside give a unit of four; a tab outside and spaces
        // inside give the fallback.
        if (inner.size() > outer.size() && inner.starts_with(outer)) return inner.substr(outer.size());
    }
    return std::string(fallback);
}

/// The edit that makes [begin, end) `with`.
JsoncEdit jsonc_splice(std::size_t begin, std::size_t end, std::string with) {
    return JsoncEdit{begin, end - begin, std::move(with)};
}

}  // namespace

JsoncEdits JsoncDocument::replace(const JsoncValue& value, const JsonValue& with) const {
    JsoncLayout layout;
    layout.newline = newline_;
    // Keeps the shape of the old value: one written on a single line is replaced by a single line.
    // Comments inside the old value go with it, since its whole span is replaced.
    layout.multiline =
        std::string_view(text_).substr(value.begin, value.end - value.begin).find('\n') != std::string_view::npos;
    layout.unit = root_ ? jsonc_unit(text_, *root_, "  ") : "  ";
    std::string out;
    jsonc_render(out, with, layout, jsonc_indentation(text_, value.begin));
    return {jsonc_splice(value.begin, value.end, std::move(out))};
}

// Adds the member after the last one and does not look for an equal name; a caller who wants no
// duplicate must use find() first. The layout follows the object's own members, then the root's,
// then two spaces.
JsoncEdits JsoncDocument::append(const JsoncValue& object, std::string_view name, const JsonValue& value) const {
    const std::string_view s = text_;
    JsoncLayout layout;
    layout.newline = newline_;
    const std::string outer = jsonc_indentation(s, object.begin);
    layout.unit = jsonc_unit(s, object, root_ ? jsonc_unit(s, *root_, "  ") : "  ");

    if (object.members.empty()) {
        layout.indent = outer + layout.unit;
        const std::string member = jsonc_member_text(name, value, layout);
        const auto breaks = jsonc_breaks_outside_comments(s, object.begin + 1, object.end - 1);
        // Inserting before the last break leaves the closing brace on its own line: `{`, break,
        // `}` gets the member in between. As the insertion begins with a break, a line comment
        // after the brace stays intact too.
        if (!breaks.empty()) return {jsonc_splice(breaks.back(), breaks.back(), newline_ + layout.indent + member)};
        return {jsonc_splice(object.end - 1, object.end - 1, newline_ + layout.indent + member + newline_ + outer)};
    }

    const JsoncMember& last = object.members.back();
    // The insertion point lies behind a trailing comma, so that the comma serves as the separator.
    const std::size_t after = last.comma ? *last.comma + 1 : last.value.end;
    if (const auto rest = jsonc_line_rest(s, after); rest && *rest < object.end) {
        layout.indent =
            jsonc_starts_line(s, last.key_begin) ? jsonc_indentation(s, last.key_begin) : outer + layout.unit;
        std::string member = newline_ + layout.indent + jsonc_member_text(name, value, layout);
        if (last.comma) member += ',';
        JsoncEdits edits;
        // The comma goes directly behind the value and the member behind any comment on that line:
        // `"a": 1 // x` becomes `"a": 1, // x` with the new member on the next line. A comma
        // placed at the line's end would fall into the comment.
        if (!last.comma) edits.push_back(jsonc_splice(last.value.end, last.value.end, ","));
        edits.push_back(jsonc_splice(*rest, *rest, std::move(member)));
        return edits;
    }
    // Something else follows on the last member's line, such as the closing brace, so the member
    // joins that line. `{"a": 1}` becomes `{"a": 1, "b": 2}`, and `{"a": 1,}` becomes `{"a": 1,
    // "b": 2,}`: a trailing comma stays trailing.
    layout.multiline = false;
    const std::string member = jsonc_member_text(name, value, layout);
    return {jsonc_splice(after, after, last.comma ? " " + member + "," : ", " + member)};
}

std::optional<JsoncEdits> JsoncDocument::remove(const JsoncValue& object, std::string_view name) const {
    const std::string_view s = text_;
    const JsoncMember* found = object.find(name);
    // None says the name is not there, so callers can tell it from a removal to be applied.
    if (!found) return std::nullopt;
    const std::size_t i = static_cast<std::size_t>(found - object.members.data());
    const JsoncMember& m = object.members[i];
    const bool last = i + 1 == object.members.size();
    const std::size_t m_end = m.comma ? *m.comma + 1 : m.value.end;
    const auto rest = jsonc_line_rest(s, m_end);
    // The comma before a last member without one of its own goes with it.
    JsoncEdits edits;
    const auto drop_comma_before = [&] {
        if (last && !m.comma && i > 0) {
            // The member before has a comma for certain, or another member could not have followed
            // it.
            const std::size_t comma = *object.members[i - 1].comma;
            edits.push_back(jsonc_splice(comma, comma + 1, ""));
        }
    };

    // Whole lines are cut only when nothing but blanks stands before the name and nothing but
    // blanks and comments after the member. Removing `b` from a line under `"a": 1,` takes its
    // line with the break, and the comma behind the 1.
    if (jsonc_starts_line(s, m.key_begin) && jsonc_line_start(s, m.key_begin) > object.begin && rest &&
        *rest < object.end) {
        // The member's own lines go, with a comment after it on its last line.
        drop_comma_before();
        edits.push_back(jsonc_splice(jsonc_line_start(s, m.key_begin), *rest + jsonc_break_length(s, *rest), ""));
    } else if (!last) {
        // Cuts up to the next name, so that name takes this place: `{"a": 1, "b": 2}` without `a`
        // is `{"b": 2}`.
        edits.push_back(jsonc_splice(m.key_begin, object.members[i + 1].key_begin, ""));
    } else if (i > 0) {
        // Takes the blanks before the name too, so `{"a": 1, "b": 2}` without `b` is `{"a": 1}`
        // with no space left over. The scan stops at a comma, so this cut can touch the one for
        // the comma but not overlap it.
        std::size_t from = m.key_begin;
        while (from > 0 && (s[from - 1] == ' ' || s[from - 1] == '\t')) --from;
        drop_comma_before();
        // A trailing comma of its own goes with it: the one before stays.
        edits.push_back(jsonc_splice(from, m_end, ""));
    } else {
        edits.push_back(jsonc_splice(m.key_begin, m_end, ""));
    }
    return edits;
}

// The ordered object's own comparison also compares the order of members, so objects are matched
// by name here, at every depth. In arrays the order still counts.
bool json_values_equal(const JsonValue& a, const JsonValue& b) {
    if (a.is_object() && b.is_object()) {
        // With equal sizes and unique names, finding each name of `a` in `b` proves that `b` has
        // no others.
        if (a.size() != b.size()) return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            const auto other = b.find(it.key());
            if (other == b.end() || !json_values_equal(*it, *other)) return false;
        }
        return true;
    }
    if (a.is_array() && b.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!json_values_equal(a[i], b[i])) return false;
        }
        return true;
    }
    // Scalars, and values of different kinds, go to the library's comparison, which compares
    // numbers by value: a signed 5 equals the unsigned 5 that jsonc_number makes.
    return a == b;
}

}  // namespace corvu
