/*
 * Reads TOML into a tree of tables that remembers where each key line, value and header stands,
 * and turns changes into edits of that text. `TomlParser` makes one pass over UTF-8 it has
 * checked, hangs each line on the table of the current section and records offsets as it goes.
 * `TomlEditor` walks a path through the finished tree and derives edits from those offsets, with
 * `NewText` writing the added lines. `TomlDocument` ties them together: its setters return edits
 * and change nothing, while `apply` makes them and parses the result anew, so edits computed
 * earlier no longer fit.
 */
#include "platform/toml_document.hpp"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

#include "platform/utf8_text.hpp"

namespace tessarin::platform {

namespace {

// Arrays and inline tables nest, and so do key parts; both are bounded so that
// no input can exhaust the stack of the parser, the writer or the destructors.
constexpr int kMaxNesting = 128;
// Counted per key: 128 parts open a chain of 127 tables with the last part as the key in the
// innermost one, or 128 tables when the key is a header's.
constexpr std::size_t kMaxKeyParts = 128;

bool is_bare_key_char(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Tab is left out because strings and comments may hold it raw. Line feed and carriage return
// count as control characters, so code that accepts line breaks has to test for them before asking
// here.
bool is_control(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; }

// A basic string that reads back as `text`. Bytes that are not UTF-8 cannot be
// written in TOML at all; they become U+FFFD so that the file stays readable.
std::string quote_basic(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t len = utf8_sequence_length(text, i);
        // Zero marks a byte that begins no well-formed sequence. One byte is replaced and passed
        // over, so a valid character right behind it is still found.
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        // Longer sequences are copied whole, since the escapes below concern single bytes only.
        if (len > 1) {
            out.append(text.substr(i, len));
            i += len;
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (is_control(c)) {
                    static constexpr char hex[] = "0123456789ABCDEF";
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    out += '"';
    return out;
}

std::string format_float(double d) {
    char buf[64];
    // Without a precision, `to_chars` gives the shortest text that reads back as exactly this
    // double, and it pays no heed to the locale.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    std::string s(buf, ec == std::errc{} ? end : buf);
    // 3.0 is printed as `3`, which would read back as an integer, so it becomes `3.0`. `0.5`,
    // `1e+30` and `inf` already show that they are floats and stay as they are.
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";  // "n": inf and nan
    return s;
}

// Reads the number whatever the process's locale says; none when it is too
// large for a double (a tiny one becomes zero or a subnormal, which is close).
std::optional<double> parse_c_double(const std::string& text) {
    // Made on the first call and kept for the life of the process. Plain `strtod` follows the
    // current locale, and where that one writes a decimal comma, `1.5` would be read as 1.
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // `strtod_l` sets `errno` on a range error but does not clear it on success, so a value left
    // by an earlier call would be taken for this one's.
    errno = 0;
    const double d = strtod_l(text.c_str(), nullptr, c_locale);
    // ERANGE is reported for both ends of the range; the test for infinity picks out the large
    // one. `1e400` gives none, `1e-400` gives zero.
    if (errno == ERANGE && std::isinf(d)) return std::nullopt;
    return d;
}

}  // namespace

std::string_view describe(TomlErrorKind kind) {
    // There is no default label, so a compiler can warn when a new kind has no text here. The
    // return after the switch serves a value that matches no case.
    switch (kind) {
        case TomlErrorKind::InvalidUtf8:
            return "invalid UTF-8";
        case TomlErrorKind::ControlCharacter:
            return "control character or bare carriage return not allowed here";
        case TomlErrorKind::ExpectedKey:
            return "expected a key";
        case TomlErrorKind::ExpectedEquals:
            return "expected `=` after the key";
        case TomlErrorKind::ExpectedValue:
            return "expected a value";
        case TomlErrorKind::ExpectedNewline:
            return "expected the end of the line";
        case TomlErrorKind::UnterminatedString:
            return "unterminated string";
        case TomlErrorKind::InvalidEscape:
            return "invalid escape sequence";
        case TomlErrorKind::InvalidNumber:
            return "invalid number";
        case TomlErrorKind::IntegerOutOfRange:
            return "integer does not fit in 64 bits";
        case TomlErrorKind::InvalidDateTime:
            return "invalid date or time";
        case TomlErrorKind::ExpectedArrayEnd:
            return "expected `,` or `]` in the array";
        case TomlErrorKind::ExpectedInlineTableEnd:
            return "expected `,` or `}` in the inline table";
        case TomlErrorKind::ExpectedHeaderEnd:
            return "expected `]` at the end of the table header";
        case TomlErrorKind::DuplicateKey:
            return "duplicate key";
        case TomlErrorKind::TableRedefined:
            return "table defined more than once";
        case TomlErrorKind::NotATable:
            return "key already holds a value that is not a table";
        case TomlErrorKind::NotAnArrayOfTables:
            return "key already holds something that is not an array of tables";
        case TomlErrorKind::NestingTooDeep:
            return "nesting too deep";
        case TomlErrorKind::FloatOutOfRange:
            return "float too large for 64 bits";
        case TomlErrorKind::EditOutsideText:
            return "edit outside the text or overlapping another";
    }
    return "invalid TOML";
}

std::string toml_format_key(std::string_view key) {
    // The empty key has to be quoted because a bare key needs at least one character. `a.b` as one
    // name is quoted as well: written bare, the dot would split it into two keys.
    if (!key.empty() &&
        std::all_of(key.begin(), key.end(), [](char c) { return is_bare_key_char(static_cast<unsigned char>(c)); }))
        return std::string(key);
    return quote_basic(key);
}

// ---------------------------------------------------------------- values

TomlValue TomlValue::string(std::string text) {
    // A value made by these functions leaves `repr_` empty, so `to_toml` writes it from its kind
    // and content. The parser fills `repr_` for the value of a key line.
    TomlValue v;
    v.kind_ = TomlValueKind::String;
    v.text_ = std::move(text);
    return v;
}

TomlValue TomlValue::integer(std::int64_t number) {
    TomlValue v;
    v.kind_ = TomlValueKind::Integer;
    v.integer_ = number;
    return v;
}

TomlValue TomlValue::floating(double number) {
    TomlValue v;
    v.kind_ = TomlValueKind::Float;
    v.float_ = number;
    return v;
}

TomlValue TomlValue::boolean(bool flag) {
    TomlValue v;
    v.kind_ = TomlValueKind::Boolean;
    v.boolean_ = flag;
    return v;
}

TomlValue TomlValue::array(std::vector<TomlValue> items) {
    TomlValue v;
    v.kind_ = TomlValueKind::Array;
    v.items_ = std::move(items);
    return v;
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the members are moved from
TomlValue TomlValue::inline_table(std::vector<std::pair<std::string, TomlValue>> members) {
    TomlValue v;
    v.kind_ = TomlValueKind::InlineTable;
    // A repeated key keeps the place of its first mention and takes the value of its last: a = 1,
    // b = 2, a = 3 gives `{ a = 3, b = 2 }`. Equality and `inline_get` count on keys being unique.
    for (auto& [key, value] : members) {
        // The search must come before the key is moved from, and it runs over the members accepted
        // so far, not over the input.
        auto same =
            std::find_if(v.members_.begin(), v.members_.end(), [&](const TomlInlineEntry& m) { return m.key == key; });
        if (same != v.members_.end())
            same->value = std::move(value);  // one key, one value: the last one given wins
        else
            v.members_.push_back(TomlInlineEntry{std::move(key), std::move(value)});
    }
    return v;
}

bool TomlValue::is_date_time() const {
    return kind_ == TomlValueKind::OffsetDateTime || kind_ == TomlValueKind::LocalDateTime ||
           kind_ == TomlValueKind::LocalDate || kind_ == TomlValueKind::LocalTime;
}

const std::string* TomlValue::as_string() const { return kind_ == TomlValueKind::String ? &text_ : nullptr; }

std::optional<std::int64_t> TomlValue::as_integer() const {
    if (kind_ != TomlValueKind::Integer) return std::nullopt;
    return integer_;
}

// No conversion between kinds: `1` gives none here and a number from `as_integer`, `1.0` the other
// way round.
std::optional<double> TomlValue::as_float() const {
    if (kind_ != TomlValueKind::Float) return std::nullopt;
    return float_;
}

std::optional<bool> TomlValue::as_boolean() const {
    if (kind_ != TomlValueKind::Boolean) return std::nullopt;
    return boolean_;
}

// The text is the normalized one that the parser stores, with `T` between date and time and a
// capital `Z`, not the spelling in the document.
std::string_view TomlValue::date_time_text() const {
    return is_date_time() ? std::string_view(text_) : std::string_view();
}

// No test of the kind is needed: a value that is not an array has no items and gives an empty
// span. The span borrows from this value and must not outlive it.
std::span<const TomlValue> TomlValue::array_items() const { return items_; }

std::span<const TomlInlineEntry> TomlValue::inline_members() const { return members_; }

// Gives null both for an absent key and for a value that is no inline table, whose member list is
// empty. The pointer leads into this value.
const TomlValue* TomlValue::inline_get(std::string_view key) const {
    for (const auto& m : members_)
        if (m.key == key) return &m.value;
    return nullptr;
}

std::string TomlValue::to_toml() const {
    // A value read from a key line comes back as it was spelled, `0x10` and not `16`. Items inside
    // an array carry no text of their own, so asking the item of `[0x10]` gives `16`.
    if (!repr_.empty()) return repr_;
    switch (kind_) {
        case TomlValueKind::String:
            return quote_basic(text_);
        case TomlValueKind::Integer:
            return std::to_string(integer_);
        case TomlValueKind::Float:
            return format_float(float_);
        case TomlValueKind::Boolean:
            return boolean_ ? "true" : "false";
        case TomlValueKind::OffsetDateTime:
        case TomlValueKind::LocalDateTime:
        case TomlValueKind::LocalDate:
        case TomlValueKind::LocalTime:
            return text_;
        case TomlValueKind::Array: {
            std::string out = "[";
            for (std::size_t i = 0; i < items_.size(); ++i) {
                if (i) out += ", ";
                out += items_[i].to_toml();
            }
            return out + "]";
        }
        case TomlValueKind::InlineTable: {
            if (members_.empty()) return "{}";
            std::string out = "{ ";
            for (std::size_t i = 0; i < members_.size(); ++i) {
                if (i) out += ", ";
                out += toml_format_key(members_[i].key);
                out += " = ";
                out += members_[i].value.to_toml();
            }
            return out + " }";
        }
    }
    return {};
}

// Compares what values mean, not how they were written: `0x10` equals `16`. Kinds must agree, so
// `1` differs from `1.0`, and as usual for doubles a nan equals nothing, itself included.
bool operator==(const TomlValue& a, const TomlValue& b) {
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
        case TomlValueKind::String:
            return a.text_ == b.text_;
        case TomlValueKind::Integer:
            return a.integer_ == b.integer_;
        case TomlValueKind::Float:
            return a.float_ == b.float_;
        case TomlValueKind::Boolean:
            return a.boolean_ == b.boolean_;
        case TomlValueKind::OffsetDateTime:
        case TomlValueKind::LocalDateTime:
        case TomlValueKind::LocalDate:
        case TomlValueKind::LocalTime:
            // Works on the normalized text, so a space or a `T` between date and time makes no
            // difference. Two offsets that name the same instant still differ.
            return a.text_ == b.text_;
        case TomlValueKind::Array:
            return a.items_ == b.items_;
        case TomlValueKind::InlineTable:
            // Order does not count. With equal sizes and unique keys, finding each member of `a`
            // in `b` is enough; no second pass from `b` to `a` is needed.
            if (a.members_.size() != b.members_.size()) return false;
            for (const auto& m : a.members_) {
                const TomlValue* other = b.inline_get(m.key);
                if (!other || !(*other == m.value)) return false;
            }
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- tables

TomlTable::TomlTable() = default;
TomlTable::TomlTable(const TomlTable&) = default;
TomlTable::TomlTable(TomlTable&&) noexcept = default;
TomlTable& TomlTable::operator=(const TomlTable&) = default;
TomlTable& TomlTable::operator=(TomlTable&&) noexcept = default;
TomlTable::~TomlTable() = default;

bool TomlTable::empty() const { return entries_.empty(); }
std::size_t TomlTable::size() const { return entries_.size(); }
std::span<const TomlEntry> TomlTable::entries() const { return entries_; }

// Small tables are searched from the front, larger ones through `index_`, which `append` starts to
// fill at `kIndexedFrom` entries. The number of entries stands for "not there", and `find` turns
// it into null.
std::size_t TomlTable::position(std::string_view key) const {
    if (index_.empty()) {
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].key_.name == key) return i;
        return entries_.size();
    }
    auto it = index_.find(key);
    return it == index_.end() ? entries_.size() : it->second;
}

const TomlEntry* TomlTable::find(std::string_view key) const {
    const std::size_t i = position(key);
    return i < entries_.size() ? &entries_[i] : nullptr;
}

// Null has two meanings here: no such key, or a key that holds something other than a table.
// Callers that must tell them apart use `find`.
const TomlTable* TomlTable::get_table(std::string_view key) const {
    const TomlEntry* e = find(key);
    return e ? e->table() : nullptr;
}

const TomlValue* TomlTable::get_value(std::string_view key) const {
    const TomlEntry* e = find(key);
    return e ? e->value() : nullptr;
}

const TomlArrayOfTables* TomlTable::get_array_of_tables(std::string_view key) const {
    const TomlEntry* e = find(key);
    return e ? e->array_of_tables() : nullptr;
}

// Adds an entry without looking for an equal key, so callers must have searched first. The
// returned reference leads into `entries_` and holds until the next append to this same table,
// which may move the entries.
template <class Item>
TomlEntry& TomlTable::append(TomlKey key, std::size_t begin, Item&& item) {
    // The entry about to be added is the one that reaches the threshold, so the earlier ones are
    // indexed now in one go. From here on the line below adds one name per append.
    if (entries_.size() + 1 == kIndexedFrom) {
        for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].key_.name, i);
    }
    // Has to run before the entry is stored: `entries_.size()` is still the position the new entry
    // will get, and `key.name` has not been moved away yet.
    if (entries_.size() + 1 >= kIndexedFrom) index_.emplace(key.name, entries_.size());
    if (entries_.empty()) entries_.reserve(8);
    entries_.emplace_back(TomlEntry::Made(), std::move(key), std::forward<Item>(item));
    entries_.back().begin_ = begin;
    return entries_.back();
}

bool TomlTable::is_implicit() const { return origin_ == Origin::Implicit; }

bool TomlTable::is_dotted() const { return origin_ == Origin::Dotted; }

namespace {

TomlParseError toml_error_at(std::string_view text, TomlErrorKind kind, std::size_t offset) {
    // An offset past the end is pulled back to it, so a mistake found at the end of the text still
    // gets a line and a column.
    offset = std::min(offset, text.size());
    const std::string_view before = text.substr(0, offset);
    const std::size_t lf = before.rfind('\n');
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t column = 1 + (lf == std::string_view::npos ? offset : offset - lf - 1);
    return TomlParseError{kind, offset, line, column};
}

}  // namespace

// ---------------------------------------------------------------- parser

class TomlParser {
public:
    // The text is borrowed and must outlive the parser. One parser serves one `run`, because
    // success hands its tree over to the document.
    explicit TomlParser(std::string_view text) : s_(text) {}

    // `owned`, when given, holds the text and becomes the document's.
    std::expected<TomlDocument, TomlParseError> run(std::string* owned = nullptr) {
        // The whole text is checked before parsing starts. That is what lets the string readers
        // copy bytes of 0x80 and above one at a time without looking at them again.
        for (std::size_t i = 0; i < s_.size();) {
            const std::size_t len = utf8_sequence_length(s_, i);
            if (len == 0) return std::unexpected(error_at(TomlErrorKind::InvalidUtf8, i));
            i += len;
        }
        // A byte order mark is stepped over but stays in the text. `body` remembers the place
        // behind it, so that nothing is inserted in front of the mark.
        if (s_.starts_with("\xEF\xBB\xBF")) p_ = 3;
        tree_->body = p_;
        TomlTable& root = tree_->root;
        root.origin_ = TomlTable::Origin::Root;
        // The root has no header, so its ranges start out empty at the first byte of the body.
        // `take_leading` may move them and key lines then extend `end_`.
        root.begin_ = root.header_begin_ = root.header_end_ = root.end_ = p_;
        // The first line break of the text decides how added lines will end; later ones are not
        // looked at. `lf > 0` keeps the look at the byte before it inside the text.
        if (auto lf = s_.find('\n', p_); lf != std::string_view::npos && lf > 0 && s_[lf - 1] == '\r')
            tree_->newline = "\r\n";
        section_ = &root;
        if (!parse_lines()) return std::unexpected(*error_);
        TomlDocument doc;
        // `s_` is a view of `*owned`, so the string may be moved only now that parsing is over.
        // The tree survives the move because it holds offsets and copied strings, no views of the
        // text.
        if (owned)
            doc.text_ = std::move(*owned);
        else
            doc.text_.assign(s_);
        doc.tree_ = std::move(tree_);
        return doc;
    }

private:
    struct KeyPart {
        TomlKey key;
        std::size_t offset;
    };

    // The counterpart of `TomlTable::find` that lets the parser change what it finds. The pointer
    // is good until its table gets another entry.
    static TomlEntry* find(TomlTable& table, std::string_view key) {
        const std::size_t i = table.position(key);
        return i < table.entries_.size() ? &table.entries_[i] : nullptr;
    }
    static TomlTable* table_of(TomlEntry* e) { return std::get_if<TomlTable>(&e->item_); }
    static TomlArrayOfTables* array_of(TomlEntry* e) { return std::get_if<TomlArrayOfTables>(&e->item_); }

    // Returns false so that a reader can report and leave in one statement. The first error stays:
    // one reported later on the way out cannot hide the place where reading stopped.
    bool fail(TomlErrorKind kind, std::size_t offset) {
        if (!error_) error_ = error_at(kind, offset);
        return false;
    }

    TomlParseError error_at(TomlErrorKind kind, std::size_t offset) const { return toml_error_at(s_, kind, offset); }

    bool eof() const { return p_ >= s_.size(); }
    // Past the end this gives a zero byte, so callers can look ahead without bounds tests. A zero
    // byte in the text looks the same, which is why the end itself is tested with `eof`.
    char peek(std::size_t ahead = 0) const { return p_ + ahead < s_.size() ? s_[p_ + ahead] : '\0'; }
    // A carriage return counts as part of a line break only in front of a line feed. On its own it
    // is a control character.
    bool at_newline() const { return peek() == '\n' || (peek() == '\r' && peek(1) == '\n'); }

    void skip_ws() {
        while (!eof() && (s_[p_] == ' ' || s_[p_] == '\t')) ++p_;
    }

    // From '#' to the end of the line, without the line break.
    bool skip_comment() {
        ++p_;
        while (!eof() && !at_newline()) {
            // Reached after the line break test, so the carriage return of a `\r\n` ends the
            // comment while a lone one is refused here.
            if (is_control(static_cast<unsigned char>(s_[p_]))) return fail(TomlErrorKind::ControlCharacter, p_);
            ++p_;
        }
        return true;
    }

    // The rest of a line after an item: spaces, a comment, then a line break or
    // the end of the text.
    bool end_of_line() {
        skip_ws();
        if (peek() == '#' && !skip_comment()) return false;
        if (eof()) return true;
        if (!at_newline()) return fail(TomlErrorKind::ExpectedNewline, p_);
        // `at_newline` has just held, so a carriage return is known to have its line feed behind
        // it and both are passed.
        p_ += s_[p_] == '\r' ? 2 : 1;
        return true;
    }

    // The text since the previous item is the item's leading text, and goes
    // with it; before the first item, whatever lies above the last blank line
    // belongs to the file rather than to the item, so that removing the item
    // keeps it. Gives where the item's text begins.
    std::size_t take_leading(std::size_t pending) {
        if (!first_item_) return pending;
        first_item_ = false;
        const std::string_view text = s_.substr(pending, p_ - pending);
        // Take `# licence`, an empty line, `# about a`, then `a = 1`. The licence line fills bytes
        // 0 to 9 and the empty line is byte 10, so `split` becomes 11: the licence stays with the
        // file and `# about a` goes with the key. Without a blank line `split` stays 0 and all of
        // the text goes with the item.
        std::size_t split = 0, line_start = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '\n') continue;
            const std::string_view line = text.substr(line_start, i - line_start);
            if (line.find_first_not_of(" \t\r") == std::string_view::npos) split = i + 1;
            line_start = i + 1;
        }
        // The root's empty range moves along. When the text opens with a header, a key added to
        // the root later thus lands below the file's own heading and above the comments of that
        // header.
        TomlTable& root = tree_->root;
        root.begin_ = root.header_begin_ = root.header_end_ = root.end_ = pending + split;
        return pending + split;
    }

    bool parse_lines() {
        // `pending` is where the previous item ended. Blank lines and comments passed in the loop
        // are not stored; they become the leading text of the next item, and what follows the last
        // item belongs to none.
        std::size_t pending = p_;
        while (true) {
            skip_ws();
            if (eof()) break;
            const char c = s_[p_];
            if (c == '#') {
                if (!skip_comment()) return false;
                if (eof()) break;
                if (!at_newline()) return fail(TomlErrorKind::ControlCharacter, p_);
                p_ += s_[p_] == '\r' ? 2 : 1;
                continue;
            }
            if (c == '\n' || c == '\r') {
                if (!at_newline()) return fail(TomlErrorKind::ControlCharacter, p_);
                p_ += c == '\r' ? 2 : 1;
                continue;
            }
            // Must run while `p_` is still on the first byte of the item, since the leading text
            // is what lies between `pending` and `p_`.
            const std::size_t begin = take_leading(pending);
            if (c == '[') {
                if (!parse_header(begin)) return false;
            } else {
                if (!parse_key_value(begin)) return false;
            }
            // The item has consumed its own line break, so the next leading text begins at the
            // start of a line.
            pending = p_;
        }
        return true;
    }

    // ------------------------------------------------------------ keys

    bool parse_simple_key(KeyPart& part) {
        // Expects a fresh `part`: the string readers append to the name and do not clear it. The
        // offset is kept so that a clash found later can point at this part of the key.
        part.offset = p_;
        const std::size_t start = p_;
        const char c = peek();
        // Keys are single-line strings. Three quotes in a row read as the empty key, and the third
        // quote then fails in the caller, which wants `=` or `]` there.
        if (c == '"') {
            if (!parse_basic_string(part.key.name)) return false;
        } else if (c == '\'') {
            if (!parse_literal_string(part.key.name)) return false;
        } else {
            while (!eof() && is_bare_key_char(static_cast<unsigned char>(s_[p_]))) ++p_;
            if (p_ == start) return fail(TomlErrorKind::ExpectedKey, p_);
            part.key.name.assign(s_.substr(start, p_ - start));
            return true;  // a bare key is written as its name
        }
        // The quoted spelling is kept so that `key_text` can repeat it: a key written `'a b'` does
        // not turn into `"a b"` in a new header.
        part.key.repr.assign(s_.substr(start, p_ - start));
        return true;
    }

    // Success means at least one part, which is why callers take `parts.back()` without a test. A
    // dot always splits: `1.2 = 3` names key `2` in table `1`.
    bool parse_key(std::vector<KeyPart>& parts) {
        while (true) {
            if (parts.size() >= kMaxKeyParts) return fail(TomlErrorKind::NestingTooDeep, p_);
            KeyPart part;
            if (!parse_simple_key(part)) return false;
            parts.push_back(std::move(part));
            // Spaces are passed only to see whether a dot follows. If none does, the position
            // returns to the end of the key.
            const std::size_t after = p_;
            skip_ws();
            if (peek() != '.') {
                p_ = after;
                return true;
            }
            ++p_;
            skip_ws();
        }
    }

    // ------------------------------------------------------------ lines

    bool parse_key_value(std::size_t begin) {
        // Borrowed from the parser to reuse its memory from line to line. The parts are still
        // needed after `parse_value`, so nothing called from there may use this vector.
        std::vector<KeyPart>& parts = line_parts_;
        parts.clear();
        if (!parse_key(parts)) return false;
        skip_ws();
        if (peek() != '=') return fail(TomlErrorKind::ExpectedEquals, p_);
        ++p_;
        skip_ws();
        const std::size_t value_start = p_;
        std::optional<TomlValue> value = parse_value(0);
        if (!value) return false;
        const std::size_t value_end = p_;
        // Copies the value as spelled, without the spaces and the comment behind it, since
        // `value_end` was taken before `end_of_line` moves on.
        value->repr_.assign(s_.substr(value_start, value_end - value_start));
        // The line must be complete before the tree is touched, so a syntax error is reported
        // ahead of a clash of keys on the same line.
        if (!end_of_line()) return false;

        // Follows the parts before the last from the current section, making the tables that are
        // missing. `a.b.c = 1` under `[x]` makes `a` in `x` and `b` in `a`, and the value goes
        // into `b`.
        TomlTable* table = section_;
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            TomlEntry* e = find(*table, parts[i].key.name);
            if (!e) {
                TomlTable sub;
                sub.origin_ = TomlTable::Origin::Dotted;
                sub.section_ = section_id_;
                // A dotted table has no header and no stretch of text to itself. Its empty range
                // marks the line that first named it, which `anchor` reads later.
                sub.begin_ = sub.header_begin_ = sub.header_end_ = sub.end_ = begin;
                table = table_of(&table->append(parts[i].key, begin, std::move(sub)));
                continue;
            }
            TomlTable* sub = table_of(e);
            if (!sub) return fail(TomlErrorKind::NotATable, parts[i].offset);
            if (sub->origin_ == TomlTable::Origin::Implicit) {
                // Only named on the way to a deeper header: dotted keys may define it,
                // and from then on it belongs to this section.
                sub->origin_ = TomlTable::Origin::Dotted;
                sub->section_ = section_id_;
            } else if (sub->origin_ != TomlTable::Origin::Dotted || sub->section_ != section_id_) {
                // A table with a header of its own is closed to dotted keys: after `[x.y]`, the
                // line `y.k = 1` under a later `[x]` fails here, at `y`.
                return fail(TomlErrorKind::TableRedefined, parts[i].offset);
            }
            table = sub;
        }
        KeyPart& last = parts.back();
        // `append` does not look for duplicates, so this is the test that keeps names unique. It
        // must precede the move of `last.key` below.
        if (find(*table, last.key.name)) return fail(TomlErrorKind::DuplicateKey, last.offset);
        TomlEntry& e = table->append(std::move(last.key), begin, std::move(*value));
        // Two ranges are kept. `value_begin_` to `value_end_` is the value alone, replaced when it
        // changes; `begin_` to `end_` is the whole line with its leading text and line break,
        // dropped when the key goes.
        e.value_begin_ = value_start;
        e.value_end_ = value_end;
        e.end_ = p_;
        // The section grows even when the value went into one of its dotted tables, because the
        // line lies in its text. The next new key is put at this end.
        section_->end_ = p_;
        return true;
    }

    bool parse_header(std::size_t begin) {
        // `start` is the bracket, `begin` the leading text above it. Both are stored, so that the
        // text between them can be replaced without touching the header.
        const std::size_t start = p_;
        const bool array = peek(1) == '[';
        p_ += array ? 2 : 1;
        skip_ws();
        std::vector<KeyPart>& parts = line_parts_;
        parts.clear();
        if (!parse_key(parts)) return false;
        skip_ws();
        if (peek() != ']' || (array && peek(1) != ']')) {
            // For `[[a]` the first closing bracket is there and the second is not, so the error
            // points one byte further.
            return fail(TomlErrorKind::ExpectedHeaderEnd, peek() == ']' ? p_ + 1 : p_);  // at the missing bracket
        }
        p_ += array ? 2 : 1;
        if (!end_of_line()) return false;

        // Headers are full paths from the root, whatever section came before.
        TomlTable* table = &tree_->root;
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            TomlEntry* e = find(*table, parts[i].key.name);
            if (!e) {
                TomlTable sub;
                // Tables merely passed through become implicit: `[a.b]` makes `a` without defining
                // it, and a later `[a]` may still do so.
                sub.origin_ = TomlTable::Origin::Implicit;
                sub.begin_ = sub.header_begin_ = sub.header_end_ = sub.end_ = begin;
                table = table_of(&table->append(parts[i].key, begin, std::move(sub)));
            } else if (TomlTable* sub = table_of(e)) {
                table = sub;
            } else if (TomlArrayOfTables* a = array_of(e)) {
                // The path goes on in the newest element: `[a.b]` after two `[[a]]` belongs to the
                // second one. The list is not empty, since the header that makes it adds its first
                // element in the same call.
                table = &a->tables_.back();
            } else {
                return fail(TomlErrorKind::NotATable, parts[i].offset);
            }
        }
        const KeyPart& last = parts.back();
        TomlEntry* e = find(*table, last.key.name);
        TomlTable* target = nullptr;
        if (!array) {
            if (!e) {
                target = table_of(&table->append(last.key, begin, TomlTable()));
            } else if (TomlTable* existing = table_of(e);
                       existing && existing->origin_ == TomlTable::Origin::Implicit) {
                // An implicit table may get its header once. The origin set below turns a second
                // `[a]` into an error, as it does for a table made by dotted keys.
                target = existing;
            } else {
                return fail(TomlErrorKind::TableRedefined, last.offset);
            }
            target->origin_ = TomlTable::Origin::Header;
        } else {
            if (!e) {
                e = &table->append(last.key, begin, TomlArrayOfTables());
            } else if (!array_of(e)) {
                // An array written as a value, such as `a = []`, is not an array of tables and
                // cannot be extended with `[[a]]`.
                return fail(TomlErrorKind::NotAnArrayOfTables, last.offset);
            }
            auto& tables = array_of(e)->tables_;
            tables.emplace_back();
            target = &tables.back();
            target->origin_ = TomlTable::Origin::ArrayElement;
        }
        // For a table that was implicit until now this replaces the place of the deeper header
        // that first named it. Its entry in the parent keeps its old position and its own
        // `begin_`.
        target->begin_ = begin;
        target->header_begin_ = start;
        target->header_end_ = target->end_ = p_;
        section_ = target;
        // A new number for each header tells the dotted tables of this section from those of
        // earlier ones. The lines above the first header have number 0.
        section_id_ = ++sections_;
        return true;
    }

    // ------------------------------------------------------------ values

    std::optional<TomlValue> parse_value(int depth) {
        // The value of a key line has depth 0 and each array or inline table adds one for what it
        // holds. Depth 128 is still read, 129 is refused.
        if (depth > kMaxNesting) {
            fail(TomlErrorKind::NestingTooDeep, p_);
            return std::nullopt;
        }
        TomlValue v;
        const char c = peek();
        bool ok = false;
        if (c == '"') {
            v.kind_ = TomlValueKind::String;
            // Three quotes have to be tested first, or `"""` would be read as an empty string with
            // a stray quote behind it.
            ok = s_.substr(p_).starts_with("\"\"\"") ? parse_ml_basic_string(v.text_) : parse_basic_string(v.text_);
        } else if (c == '\'') {
            v.kind_ = TomlValueKind::String;
            ok = s_.substr(p_).starts_with("'''") ? parse_ml_literal_string(v.text_) : parse_literal_string(v.text_);
        } else if (c == '[') {
            ok = parse_array(v, depth);
        } else if (c == '{') {
            ok = parse_inline_table(v, depth);
        } else if (c == 't' || c == 'f') {
            const std::string_view word = c == 't' ? "true" : "false";
            // The byte after the word must not continue it, so `trueish` is refused. At the end of
            // the text `peek` gives a zero byte, which passes.
            if (s_.substr(p_).starts_with(word) && !is_bare_key_char(static_cast<unsigned char>(peek(word.size())))) {
                v.kind_ = TomlValueKind::Boolean;
                v.boolean_ = c == 't';
                p_ += word.size();
                ok = true;
            } else {
                fail(TomlErrorKind::ExpectedValue, p_);
            }
        } else {
            ok = parse_scalar(v);
        }
        if (!ok) return std::nullopt;
        return v;
    }

    // Enters with `p_` on the backslash and leaves it behind the escape. Errors point at the
    // backslash, also when the text ends within the digits, because `peek` then gives no hex
    // digit.
    bool parse_escape(std::string& out) {
        const std::size_t at = p_;
        ++p_;  // the backslash
        const char e = peek();
        switch (e) {
            case 'b':
                out += '\b';
                break;
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case 'f':
                out += '\f';
                break;
            case 'r':
                out += '\r';
                break;
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case 'u':
            case 'U': {
                const std::size_t digits = e == 'u' ? 4 : 8;
                std::uint32_t cp = 0;
                for (std::size_t i = 1; i <= digits; ++i) {
                    const char h = peek(i);
                    int d;
                    if (h >= '0' && h <= '9')
                        d = h - '0';
                    else if (h >= 'a' && h <= 'f')
                        d = h - 'a' + 10;
                    else if (h >= 'A' && h <= 'F')
                        d = h - 'A' + 10;
                    else
                        return fail(TomlErrorKind::InvalidEscape, at);
                    cp = cp * 16 + static_cast<std::uint32_t>(d);
                }
                // Surrogates and numbers above 0x10FFFF have no UTF-8 form, so accepting them
                // would break the promise that strings in the tree are valid UTF-8.
                if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return fail(TomlErrorKind::InvalidEscape, at);
                append_utf8(out, cp);
                p_ += digits;
                break;
            }
            default:
                return fail(TomlErrorKind::InvalidEscape, at);
        }
        ++p_;
        return true;
    }

    bool parse_basic_string(std::string& out) {
        const std::size_t start = p_;
        ++p_;
        while (true) {
            // The error names the opening quote, since the place where the line ran out says
            // little about which string was left open.
            if (eof() || s_[p_] == '\n') return fail(TomlErrorKind::UnterminatedString, start);
            const auto c = static_cast<unsigned char>(s_[p_]);
            if (c == '"') {
                ++p_;
                return true;
            }
            if (c == '\\') {
                if (!parse_escape(out)) return false;
                continue;
            }
            if (is_control(c)) return fail(TomlErrorKind::ControlCharacter, p_);
            // Bytes of a longer character pass through here one by one; `run` has already checked
            // that they belong together.
            out += static_cast<char>(c);
            ++p_;
        }
    }

    // Nothing is escaped in this form, so a backslash stands for itself and the first single quote
    // ends the string.
    bool parse_literal_string(std::string& out) {
        const std::size_t start = p_;
        ++p_;
        while (true) {
            if (eof() || s_[p_] == '\n') return fail(TomlErrorKind::UnterminatedString, start);
            const auto c = static_cast<unsigned char>(s_[p_]);
            if (c == '\'') {
                ++p_;
                return true;
            }
            if (is_control(c)) return fail(TomlErrorKind::ControlCharacter, p_);
            out += static_cast<char>(c);
            ++p_;
        }
    }

    // A run of quote characters inside a multi-line string: fewer than three are
    // content; three to five close the string, the extra ones being content.
    // Gives true when the string was closed.
    std::optional<bool> quote_run(char quote, std::string& out) {
        std::size_t n = 0;
        while (peek(n) == quote) ++n;
        if (n < 3) {
            out.append(n, quote);
            p_ += n;
            return false;
        }
        // Five quotes are the most that can end a string, two of content and three that close. A
        // sixth stands where the line should end, hence the kind and the offset of the error.
        if (n > 5) {
            fail(TomlErrorKind::ExpectedNewline, p_ + 5);
            return std::nullopt;
        }
        // Four quotes at the end of `"""a""""` leave one as content, so the string is `a"`.
        out.append(n - 3, quote);
        p_ += n;
        return true;
    }

    // A line break in a multi-line string reads as "\n", whatever the file uses.
    bool ml_newline(std::string& out) {
        // Called with `p_` on a line feed or a carriage return; a carriage return without its line
        // feed is refused.
        if (s_[p_] == '\r') {
            if (peek(1) != '\n') return fail(TomlErrorKind::ControlCharacter, p_);
            ++p_;
        }
        ++p_;
        out += '\n';
        return true;
    }

    // A line break right after the opening quotes is not content, so text that starts on the next
    // line has no empty first line. A second line break is kept.
    void skip_first_newline() {
        if (peek() == '\n')
            ++p_;
        else if (peek() == '\r' && peek(1) == '\n')
            p_ += 2;
    }

    bool parse_ml_basic_string(std::string& out) {
        const std::size_t start = p_;
        p_ += 3;
        skip_first_newline();
        while (true) {
            if (eof()) return fail(TomlErrorKind::UnterminatedString, start);
            const auto c = static_cast<unsigned char>(s_[p_]);
            if (c == '"') {
                auto closed = quote_run('"', out);
                if (!closed) return false;
                if (*closed) return true;
                continue;
            }
            if (c == '\\') {
                // A backslash at the end of a line swallows the line break and every
                // space and line break after it.
                std::size_t q = p_ + 1;
                while (q < s_.size() && (s_[q] == ' ' || s_[q] == '\t')) ++q;
                // With anything but blanks between the backslash and the line break this is no
                // joined line: a backslash, a space and an `x` go on to `parse_escape` and fail
                // there. The order matters, as a backslash before a line break is no escape that
                // function knows.
                if (q < s_.size() && (s_[q] == '\n' || (s_[q] == '\r' && q + 1 < s_.size() && s_[q + 1] == '\n'))) {
                    // The backslash and the blanks after it are dropped, then the loop drops the
                    // break and the blanks of the following lines. Blanks in front of the
                    // backslash were copied already: `a \`, a break and an indented `b` give `a
                    // b`.
                    p_ = q;
                    while (!eof() && (s_[p_] == ' ' || s_[p_] == '\t' || at_newline())) p_ += s_[p_] == '\r' ? 2 : 1;
                    continue;
                }
                if (!parse_escape(out)) return false;
                continue;
            }
            if (c == '\n' || c == '\r') {
                if (!ml_newline(out)) return false;
                continue;
            }
            if (is_control(c)) return fail(TomlErrorKind::ControlCharacter, p_);
            out += static_cast<char>(c);
            ++p_;
        }
    }

    // The same loop as in `parse_ml_basic_string` without the backslash case, so quote runs and
    // line breaks are what needs care.
    bool parse_ml_literal_string(std::string& out) {
        const std::size_t start = p_;
        p_ += 3;
        skip_first_newline();
        while (true) {
            if (eof()) return fail(TomlErrorKind::UnterminatedString, start);
            const auto c = static_cast<unsigned char>(s_[p_]);
            if (c == '\'') {
                auto closed = quote_run('\'', out);
                if (!closed) return false;
                if (*closed) return true;
                continue;
            }
            if (c == '\n' || c == '\r') {
                if (!ml_newline(out)) return false;
                continue;
            }
            if (is_control(c)) return fail(TomlErrorKind::ControlCharacter, p_);
            out += static_cast<char>(c);
            ++p_;
        }
    }

    // Spaces, line breaks and comments between the items of an array.
    bool skip_array_space() {
        while (!eof()) {
            const char c = s_[p_];
            if (c == ' ' || c == '\t') {
                ++p_;
            } else if (c == '\n' || c == '\r') {
                if (!at_newline()) return fail(TomlErrorKind::ControlCharacter, p_);
                p_ += c == '\r' ? 2 : 1;
            } else if (c == '#') {
                // Stops in front of the line break, which the next round takes.
                if (!skip_comment()) return false;
            } else {
                break;
            }
        }
        return true;
    }

    bool parse_array(TomlValue& v, int depth) {
        v.kind_ = TomlValueKind::Array;
        const std::size_t start = p_;
        ++p_;
        while (true) {
            if (!skip_array_space()) return false;
            // When the text ends where an item could start, the error points at the opening
            // bracket that was never closed.
            if (eof()) return fail(TomlErrorKind::ExpectedArrayEnd, start);
            // Tested at the top of each round, this accepts `[]` as well as a comma before the
            // bracket, as in `[1, 2,]`. A lone comma is not accepted: `[,]` fails as a missing
            // value.
            if (s_[p_] == ']') {
                ++p_;
                return true;
            }
            std::optional<TomlValue> item = parse_value(depth + 1);
            if (!item) return false;
            v.items_.push_back(std::move(*item));
            if (!skip_array_space()) return false;
            if (peek() == ',') {
                ++p_;
                continue;
            }
            if (peek() == ']') {
                ++p_;
                return true;
            }
            return fail(TomlErrorKind::ExpectedArrayEnd, p_);
        }
    }

    bool parse_inline_table(TomlValue& v, int depth) {
        v.kind_ = TomlValueKind::InlineTable;
        ++p_;
        skip_ws();
        // The empty table has to be handled before the loop, which demands a key in each round.
        // For the same reason `{a = 1,}` fails with ExpectedKey at the brace.
        if (peek() == '}') {
            ++p_;
            return true;
        }
        while (true) {
            // A vector of its own, not `line_parts_`: that one still holds the key of the line
            // whose value is being read, and inline tables can lie within each other.
            std::vector<KeyPart> parts;
            if (!parse_key(parts)) return false;
            skip_ws();
            if (peek() != '=') return fail(TomlErrorKind::ExpectedEquals, p_);
            ++p_;
            skip_ws();
            std::optional<TomlValue> value = parse_value(depth + 1);
            if (!value) return false;
            TomlValue* table = &v;
            for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
                auto it = std::find_if(table->members_.begin(), table->members_.end(),
                                       [&](const TomlInlineEntry& m) { return m.key == parts[i].key.name; });
                if (it == table->members_.end()) {
                    TomlValue sub;
                    sub.kind_ = TomlValueKind::InlineTable;
                    // Marks a table made by dotted keys, which later keys may extend. `{a.b = 1,
                    // a.c = 2}` gives one `a` with two members, while `{a = {b = 1}, a.c = 2}`
                    // fails because that `a` was written out whole.
                    sub.dotted_ = true;
                    table->members_.push_back(TomlInlineEntry{parts[i].key.name, std::move(sub)});
                    table = &table->members_.back().value;
                } else if (it->value.kind_ == TomlValueKind::InlineTable && it->value.dotted_) {
                    table = &it->value;
                } else {
                    return fail(it->value.kind_ == TomlValueKind::InlineTable ? TomlErrorKind::TableRedefined
                                                                              : TomlErrorKind::NotATable,
                                parts[i].offset);
                }
            }
            const KeyPart& last = parts.back();
            // Keeps member names unique, as `inline_table` does for values made in code.
            if (table->inline_get(last.key.name)) return fail(TomlErrorKind::DuplicateKey, last.offset);
            table->members_.push_back(TomlInlineEntry{last.key.name, std::move(*value)});
            skip_ws();
            if (peek() == ',') {
                ++p_;
                skip_ws();
                continue;
            }
            if (peek() == '}') {
                ++p_;
                return true;
            }
            return fail(TomlErrorKind::ExpectedInlineTableEnd, p_);
        }
    }

    // Numbers and date-times: one run of the characters they can hold (a date
    // and a time may be joined by one space).
    bool parse_scalar(TomlValue& v) {
        const std::size_t start = p_;
        // Letters, digits, `_` and `-` come with the bare key characters. The run is taken first
        // and judged later, so a malformed number is reported from its first byte.
        const auto token_char = [](char c) {
            return is_bare_key_char(static_cast<unsigned char>(c)) || c == '+' || c == '.' || c == ':';
        };
        while (!eof() && token_char(s_[p_])) ++p_;
        // The space is taken only when two digits and a colon follow. `1979-05-27 07:32:00`
        // becomes one token, while in `1979-05-27 # note` the date ends before the space.
        if (p_ - start == 10 && is_date(s_.substr(start, 10)) && peek() == ' ' && is_digit(peek(1)) &&
            is_digit(peek(2)) && peek(3) == ':') {
            ++p_;
            while (!eof() && token_char(s_[p_])) ++p_;
        }
        const std::string_view token = s_.substr(start, p_ - start);
        if (token.empty()) return fail(TomlErrorKind::ExpectedValue, start);
        if ((token.size() >= 5 && is_digit(token[0]) && token[4] == '-') ||
            (token.size() >= 3 && is_digit(token[0]) && token[2] == ':'))
            return date_time(token, start, v);
        return number(token, start, v);
    }

    static bool digits(std::string_view s, std::size_t at, std::size_t n) {
        // This bound lets callers read the positions just tested without a check of their own.
        if (at + n > s.size()) return false;
        for (std::size_t i = at; i < at + n; ++i)
            if (!is_digit(s[i])) return false;
        return true;
    }

    // The caller must have made sure with `digits` that both bytes are there and are digits.
    static int two(std::string_view s, std::size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

    // Tests the shape of the first ten bytes and no more: longer text passes, and `2023-99-99`
    // does too. Month and day are judged in `date_time`.
    static bool is_date(std::string_view s) {
        return s.size() >= 10 && digits(s, 0, 4) && s[4] == '-' && digits(s, 5, 2) && s[7] == '-' && digits(s, 8, 2);
    }

    // hh:mm:ss[.fraction] at `at`; gives the index after it, or npos.
    static std::size_t time_part(std::string_view s, std::size_t at) {
        if (!(digits(s, at, 2) && at + 2 < s.size() && s[at + 2] == ':' && digits(s, at + 3, 2) && at + 5 < s.size() &&
              s[at + 5] == ':' && digits(s, at + 6, 2)))
            return std::string_view::npos;
        // Second 60 is let through for leap seconds.
        if (two(s, at) > 23 || two(s, at + 3) > 59 || two(s, at + 6) > 60) return std::string_view::npos;
        std::size_t i = at + 8;
        if (i < s.size() && s[i] == '.') {
            const std::size_t f = ++i;
            while (i < s.size() && is_digit(s[i])) ++i;
            // A point must be followed by a digit: `07:32:00.5` ends at index 10, `07:32:00.`
            // gives npos.
            if (i == f) return std::string_view::npos;
        }
        return i;
    }

    bool date_time(std::string_view t, std::size_t start, TomlValue& v) {
        // `text` is the copy that gets normalized, while `t` is what the tests read. Replacements
        // are one byte for one byte, so an index means the same place in both.
        std::string text(t);
        if (is_date(t)) {
            const int year = std::stoi(std::string(t.substr(0, 4)));
            const int month = two(t, 5), day = two(t, 8);
            static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
            // The month is tested before it serves as an index into `days`. February gets a 29th
            // in leap years: 2000 has one, being divisible by 400, and 1900 has not.
            if (month < 1 || month > 12 || day < 1 || day > days[month - 1] + (month == 2 && leap ? 1 : 0))
                return fail(TomlErrorKind::InvalidDateTime, start);
            if (t.size() == 10) {
                v.kind_ = TomlValueKind::LocalDate;
                v.text_ = std::move(text);
                return true;
            }
            if (t[10] != 'T' && t[10] != 't' && t[10] != ' ') return fail(TomlErrorKind::InvalidDateTime, start);
            // Date and time may be joined by `T`, `t` or a space; storing one form makes equal
            // moments compare equal. The spelling in the document lives on in `repr_`.
            text[10] = 'T';
            std::size_t i = time_part(t, 11);
            if (i == std::string_view::npos) return fail(TomlErrorKind::InvalidDateTime, start);
            if (i == t.size()) {
                v.kind_ = TomlValueKind::LocalDateTime;
                v.text_ = std::move(text);
                return true;
            }
            if (t[i] == 'Z' || t[i] == 'z') {
                text[i] = 'Z';
                ++i;
            } else if ((t[i] == '+' || t[i] == '-') && digits(t, i + 1, 2) && i + 3 < t.size() && t[i + 3] == ':' &&
                       digits(t, i + 4, 2) && two(t, i + 1) <= 23 && two(t, i + 4) <= 59) {
                // Passes the sign, two digits, the colon and two digits, so `+02:00` moves the
                // index by six.
                i += 6;
            } else {
                return fail(TomlErrorKind::InvalidDateTime, start);
            }
            if (i != t.size()) return fail(TomlErrorKind::InvalidDateTime, start);
            v.kind_ = TomlValueKind::OffsetDateTime;
            v.text_ = std::move(text);
            return true;
        }
        // One comparison covers both cases: npos for a malformed time, and a smaller index when
        // something follows the time.
        if (time_part(t, 0) != t.size()) return fail(TomlErrorKind::InvalidDateTime, start);
        v.kind_ = TomlValueKind::LocalTime;
        v.text_ = std::move(text);
        return true;
    }

    // Digits of one radix with single underscores between them; appends them to
    // `out` without the underscores. Gives the index after them, or npos.
    static std::size_t digit_run(std::string_view s, std::size_t at, int radix, std::string& out) {
        const auto ok = [radix](char c) {
            if (radix == 16) return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            // Serves radix 2, 8 and 10: for 8 the digits run from '0' up to, but not including,
            // '8'.
            return c >= '0' && c < static_cast<char>('0' + radix);
        };
        std::size_t i = at;
        // At least one digit is required, which rules out `_1`, `1.` and an exponent without
        // digits in the callers.
        if (i >= s.size() || !ok(s[i])) return std::string_view::npos;
        while (i < s.size()) {
            if (ok(s[i])) {
                out += s[i++];
            } else if (s[i] == '_' && i + 1 < s.size() && ok(s[i + 1])) {
                ++i;
            } else {
                break;
            }
        }
        return i;
    }

    // Needs a token of at least one byte, which `parse_scalar` has made sure of.
    bool number(std::string_view t, std::size_t start, TomlValue& v) {
        constexpr auto npos = std::string_view::npos;
        std::size_t i = 0;
        const bool negative = t[0] == '-';
        const bool signed_ = t[0] == '+' || t[0] == '-';
        if (signed_) ++i;
        const std::string_view rest = t.substr(i);
        if (rest == "inf" || rest == "nan") {
            v.kind_ = TomlValueKind::Float;
            v.float_ =
                rest == "inf" ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
            if (negative) v.float_ = -v.float_;
            return true;
        }
        // A prefix goes with unsigned numbers only. `+0x1` and a bare `0x` fall through to the
        // decimal branch, which stops at the `x` and reports an invalid number.
        if (!signed_ && rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'o' || rest[1] == 'b')) {
            const int radix = rest[1] == 'x' ? 16 : rest[1] == 'o' ? 8 : 2;
            std::string ds;
            if (digit_run(t, 2, radix, ds) != t.size()) return fail(TomlErrorKind::InvalidNumber, start);
            std::uint64_t value = 0;
            auto [ptr, ec] = std::from_chars(ds.data(), ds.data() + ds.size(), value, radix);
            // The digits are read as unsigned first, then held to the signed range:
            // `0xFFFFFFFFFFFFFFFF` fits 64 bits but is refused and does not turn into -1.
            if (ec != std::errc{} || value > static_cast<std::uint64_t>(INT64_MAX))
                return fail(TomlErrorKind::IntegerOutOfRange, start);
            v.kind_ = TomlValueKind::Integer;
            v.integer_ = static_cast<std::int64_t>(value);
            return true;
        }
        // `ds` collects the number without its underscores, because neither `from_chars` nor
        // `strtod_l` would read past one.
        std::string ds;
        if (signed_) ds += t[0];
        const std::size_t int_start = i;
        i = digit_run(t, i, 10, ds);
        if (i == npos) return fail(TomlErrorKind::InvalidNumber, start);
        // No leading zeros: `0` and `0.5` pass with one digit before the point, `01` fails.
        // Exponents are not held to this, so `1e06` is fine.
        if (t[int_start] == '0' && i - int_start > 1) return fail(TomlErrorKind::InvalidNumber, start);
        bool is_float = false;
        if (i < t.size() && t[i] == '.') {
            ds += '.';
            i = digit_run(t, i + 1, 10, ds);
            if (i == npos) return fail(TomlErrorKind::InvalidNumber, start);
            is_float = true;
        }
        if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
            ds += 'e';
            ++i;
            if (i < t.size() && (t[i] == '+' || t[i] == '-')) ds += t[i++];
            i = digit_run(t, i, 10, ds);
            if (i == npos) return fail(TomlErrorKind::InvalidNumber, start);
            is_float = true;
        }
        // Whatever the steps above left over makes the token invalid, such as the second point in
        // `1.2.3`.
        if (i != t.size()) return fail(TomlErrorKind::InvalidNumber, start);
        if (is_float) {
            const std::optional<double> d = parse_c_double(ds);
            if (!d) return fail(TomlErrorKind::FloatOutOfRange, start);
            v.kind_ = TomlValueKind::Float;
            v.float_ = *d;
            return true;
        }
        // `from_chars` takes a minus sign but no plus sign, so the plus is passed over. The minus
        // stays with the digits, which lets the smallest value, -9223372036854775808, be read
        // without overflow.
        const char* first = ds.data() + (ds[0] == '+' ? 1 : 0);
        std::int64_t value = 0;
        auto [ptr, ec] = std::from_chars(first, ds.data() + ds.size(), value);
        // The digits are already checked, so overflow is the error left to report.
        if (ec != std::errc{}) return fail(TomlErrorKind::IntegerOutOfRange, start);
        v.kind_ = TomlValueKind::Integer;
        v.integer_ = value;
        return true;
    }

    std::string_view s_;
    std::size_t p_ = 0;
    std::shared_ptr<TomlDocument::Tree> tree_ = std::make_shared<TomlDocument::Tree>();
    std::vector<KeyPart> line_parts_;  // the key of the line being read, kept for its capacity
    // Points into the tree. New entries go into this table or into tables below it, so the table
    // itself does not move until a header elsewhere adds entries, and `parse_header` then sets the
    // pointer again.
    TomlTable* section_ = nullptr;
    std::uint64_t section_id_ = 0;
    std::uint64_t sections_ = 0;
    bool first_item_ = true;
    // Set whenever a reader reports failure; `run` relies on this and reads it without a test.
    std::optional<TomlParseError> error_;
};

// ---------------------------------------------------------------- edits

namespace {

// A key read bare has no stored spelling and is formatted from its name, which gives the same text
// back.
std::string key_text(const TomlKey& key) { return key.repr.empty() ? toml_format_key(key.name) : key.repr; }

// New text at one place of a document, written the way new items are: each
// on a line of its own, a new header after a blank line. What stands before
// the place is the document's text there without the bytes the same edit
// removes.
class NewText {
public:
    NewText(std::string_view text, std::size_t body, std::size_t at, const TomlEdits& removed,
            const std::string& newline)
        : newline_(newline) {
        std::size_t i = at;
        // Three bytes are enough, since the longest ending asked for is a line feed followed by
        // `\r\n`. The walk stops at `body`, so a byte order mark does not count as text before the
        // place.
        while (i > body && before_.size() < 3) {
            bool skipped = false;
            for (const TomlEdit& r : removed) {
                // With bytes 10 to 19 removed and the place at 20, the walk jumps to 10 and reads
                // byte 9 next. After a jump the ranges are tested again, because another one may
                // end exactly there.
                if (r.offset < i && i <= r.offset + r.length) {
                    i = std::max(r.offset, body);
                    skipped = true;
                }
            }
            if (skipped) continue;
            before_.insert(before_.begin(), text[--i]);
        }
    }

    // Items start on a line of their own, even after a last line without a
    // line break.
    void line_start() {
        // At the very start of a document there is nothing to end, so no empty line is written.
        if (!empty() && last(1) != "\n") out += newline_;
    }

    // Text that stands above an item must end at the start of a line: a
    // comment line given without its line break gets one.
    void leading(std::string_view text) {
        out += text;
        // Only what follows the last line break can be an unfinished comment. `# note` gets a line
        // break; two spaces after a finished comment line stay and become the indentation of the
        // key.
        const std::size_t lf = text.rfind('\n');
        if (text.find('#', lf == std::string_view::npos ? 0 : lf) != std::string_view::npos) out += newline_;
    }

    void header(std::span<const TomlKey* const> keys) {
        line_start();
        // Comes after `line_start`, so the text already ends a line and one more break makes the
        // blank line. The three-byte form recognizes a blank line in text with `\r\n`.
        if (!empty() && last(2) != "\n\n" && last(3) != "\n\r\n") out += newline_;
        out += '[';
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (i) out += '.';
            out += key_text(*keys[i]);
        }
        out += ']';
        out += newline_;
    }

    void line(std::span<const TomlKey* const> dotted, const TomlKey& key, const TomlValue& value,
              const TomlLayout& layout) {
        line_start();
        if (layout.before_key) leading(*layout.before_key);
        for (const TomlKey* k : dotted) {
            out += key_text(*k);
            out += '.';
        }
        out += key_text(key);
        // Without a layout this gives `key = value`. The value's trailing text, such as a comment,
        // comes before the line break that ends the line.
        out += layout.after_key.value_or(" ");
        out += '=';
        out += layout.before_value.value_or(" ");
        out += value.to_toml();
        out += layout.after_value.value_or("");
        out += newline_;
    }

    std::string out;

private:
    bool empty() const { return before_.empty() && out.empty(); }
    // The last `n` bytes written so far (fewer at the start of the document).
    std::string last(std::size_t n) const {
        // Joins the bytes before the place with the end of the new text, so the answer is right
        // even when little or nothing has been written yet.
        std::string tail = before_ + out.substr(out.size() > n ? out.size() - n : 0);
        return tail.substr(tail.size() > n ? tail.size() - n : 0);
    }

    // A reference into the document's tree, which must outlive this object.
    const std::string& newline_;
    std::string before_;
};

}  // namespace

// Works out edits and changes nothing. `walk` resolves a path, `anchor` or `line_place` picks the
// spot, `NewText` writes what is added and `item_text` lists what goes. The document must stay as
// it is while the editor and the results of `walk` are in use.
class TomlEditor {
public:
    explicit TomlEditor(const TomlDocument& doc) : doc_(doc) {}

    // Where a path leads: the tables it goes through that exist.
    struct Place {
        const TomlTable* table = nullptr;    // the innermost table reached
        std::size_t reached = 0;             // the steps before the last that exist
        const TomlTable* section = nullptr;  // the table whose section holds `table`'s lines
        std::vector<const TomlKey*> keys;    // from the root to `table`
        std::size_t dotted_from = 0;         // where the dotted keys after `section` begin in `keys`
        std::vector<TomlKey> made;           // the keys of the steps that do not exist
    };

    // Follows every step but the last, which the caller looks up itself. Gives none for an empty
    // path, for a path through a plain value and for an element number the array does not have; a
    // missing table is no failure but ends the walk.
    std::optional<Place> walk(const TomlPath& path) const {
        if (path.empty()) return std::nullopt;
        Place place;
        place.table = place.section = &doc_.tree_->root;
        for (; place.reached + 1 < path.size(); ++place.reached) {
            const TomlStep& step = path[place.reached];
            const TomlEntry* e = place.table->find(step.key);
            if (!e) break;
            place.keys.push_back(&e->key_);
            if (const TomlTable* sub = e->table()) {
                place.table = sub;
            } else if (const TomlArrayOfTables* array = e->array_of_tables(); array && step.element < array->size()) {
                place.table = &array->tables()[step.element];
            } else {
                return std::nullopt;
            }
            // Lines of a dotted table are written in the section around it. With `a.b = 1` under
            // `[x]`, the path x, a, c ends with section `x` and `dotted_from` 1, so the new line
            // starts with `a.`.
            if (!place.table->is_dotted()) {
                place.section = place.table;
                place.dotted_from = place.keys.size();
            }
        }
        place.made.reserve(path.size());
        // Holds the last step in any case, so `made.back()` is the key the caller asked for and is
        // there to be read.
        for (std::size_t i = place.reached; i < path.size(); ++i)
            place.made.push_back(TomlKey{std::string(path[i].key), {}});
        return place;
    }

    std::optional<TomlEdits> set_value(const TomlPath& path, const TomlValue& value, const TomlLayout& layout) const {
        auto place = walk(path);
        if (!place) return std::nullopt;
        const TomlKey& key = place->made.back();
        // Some table on the way is missing, so the line comes with a header that makes it.
        if (place->reached + 1 < path.size())
            return new_section(*place, [&](NewText& text) { text.line({}, key, value, layout); });
        const TomlEntry* e = place->table->find(key.name);
        // Only the bytes of the value change. Key, spacing and comment stay as written, and
        // `layout` plays no part.
        if (e && e->value()) return TomlEdits{{e->value_begin_, e->value_end_ - e->value_begin_, value.to_toml()}};
        const std::span<const TomlKey* const> dotted = std::span(place->keys).subspan(place->dotted_from);
        const TomlTable& section = *place->section;
        TomlEdits removed;
        // The key holds a table or an array of tables, whose text goes as the value line comes.
        if (e) item_text(*e, removed);
        // The line goes at the end of its section; a value that replaces a table
        // stands where the key was first named.
        std::size_t at = e ? line_place(section, e->begin_) : section.end_;
        // An implicit table has no header to put the line under. With nothing but `[a.b]` in the
        // text, setting `a.x` writes `[a]` and the line in front of `[a.b]`.
        const bool header = section.origin_ == TomlTable::Origin::Implicit;
        if (header) at = section.begin_;
        NewText text = new_text(at, removed);
        if (header) text.header(place->keys);
        text.line(dotted, e ? e->key_ : key, value, layout);
        // The insertion goes first because `apply_text_edits` keeps the given order at equal
        // offsets. Behind a removal that starts at the same place it would count as overlapping.
        removed.insert(removed.begin(), TomlEdit{at, 0, std::move(text.out)});
        return removed;
    }

    std::optional<TomlEdits> insert_table(const TomlPath& path) const {
        auto place = walk(path);
        if (!place) return std::nullopt;
        std::vector<const TomlKey*> keys = place->keys;
        const TomlEntry* e = nullptr;
        if (place->reached + 1 < path.size()) {
            for (const TomlKey& k : place->made) keys.push_back(&k);
        } else {
            e = place->table->find(place->made.back().name);
            // An existing key lends its spelling to the header, quotes included.
            keys.push_back(e ? &e->key_ : &place->made.back());
        }
        TomlEdits removed;
        std::size_t at = anchor(*place->table, *place->section);
        if (const TomlTable* old = e ? e->table() : nullptr; old && old->origin_ == TomlTable::Origin::Header) {
            // Replaced whole: the header line and the text around it stay.
            if (old->end_ > old->header_end_) removed.push_back({old->header_end_, old->end_ - old->header_end_, {}});
            // The table's own lines are covered by the range above, so this adds just the sections
            // of its subtables.
            items_text(*old, true, removed);
            return removed;
        } else if (old && old->origin_ == TomlTable::Origin::Implicit) {
            // Puts the header where the implicit table was first named, in front of the sections
            // that are removed with it.
            at = old->begin_;
        }
        // An item of another kind gives way: a value line, the lines of a dotted table, or the
        // elements of an array.
        if (e) item_text(*e, removed);
        NewText text = new_text(at, removed);
        text.header(keys);
        removed.insert(removed.begin(), TomlEdit{at, 0, std::move(text.out)});
        return removed;
    }

    std::optional<TomlEdits> remove(const TomlPath& path) const {
        const TomlEntry* e = existing(path);
        if (!e) return std::nullopt;
        TomlEdits removed;
        item_text(*e, removed);
        return removed;
    }

    std::optional<TomlEdits> set_values(const TomlPath& table_path, std::span<const TomlKeyValue> values) const {
        TomlPath path = table_path;
        path.emplace_back(std::string_view{});  // a key of the table, to walk to the table itself
        auto place = walk(path);
        if (!place) return std::nullopt;
        // The table itself is missing: one header is written with all the lines under it, or the
        // header alone when there are no values.
        if (place->reached + 1 < path.size()) {
            return new_section(*place, [&](NewText& text) {
                for (const TomlKeyValue& change : values)
                    text.line({}, TomlKey{std::string(change.key), {}}, change.value, {});
            });
        }
        const TomlTable& table = *place->table;
        for (const TomlKeyValue& change : values) {
            const TomlEntry* e = table.find(change.key);
            // Replacing a table removes text that the place of other new lines may depend on, so
            // one batch of edits will not do.
            if (e && !e->value()) return set_one_by_one(table_path, values);
        }
        // Values are replaced where they stand; new keys go, in order, where
        // the first would go. The first line of a table without a header
        // brings the header.
        const TomlTable& section = *place->section;
        const bool header = section.origin_ == TomlTable::Origin::Implicit;
        const std::size_t at = header ? section.begin_ : section.end_;
        NewText text = new_text(at, {});
        if (header) text.header(place->keys);
        const std::span<const TomlKey* const> dotted = std::span(place->keys).subspan(place->dotted_from);
        // The first slot is held for the new lines, which are known only after the loop.
        TomlEdits edits{{at, 0, {}}};
        // Each key may be given once here. A key given twice yields overlapping edits or a
        // duplicate line, and `apply` refuses both.
        for (const TomlKeyValue& change : values) {
            if (const TomlEntry* e = table.find(change.key)) {
                edits.push_back({e->value_begin_, e->value_end_ - e->value_begin_, change.value.to_toml()});
            } else {
                text.line(dotted, TomlKey{std::string(change.key), {}}, change.value, {});
            }
        }
        // Each change of an existing key added one edit, so a full count means that no line was
        // new. A header written for an implicit table is then dropped too.
        if (edits.size() == values.size() + 1) {
            edits.erase(edits.begin());  // no new key
        } else {
            edits.front().content = std::move(text.out);
        }
        return edits;
    }

    std::optional<TomlEdits> set_text_before_header(const TomlPath& path, std::string_view text) const {
        const TomlEntry* e = existing(path);
        const TomlTable* table = e ? e->table() : nullptr;
        // Only a table with a plain `[a]` header qualifies; dotted and implicit tables have no
        // header line to stand above.
        if (!table || table->origin_ != TomlTable::Origin::Header) return std::nullopt;
        NewText leading = new_text(table->begin_, {});
        leading.line_start();
        leading.leading(text);
        // Replaces everything from the start of the leading text to the bracket, so earlier
        // comments and blank lines go. The file's own heading lies before `begin_` and stays.
        return TomlEdits{{table->begin_, table->header_begin_ - table->begin_, std::move(leading.out)}};
    }

    TomlEdits set_text_at_start(std::string_view text) const {
        std::string content(text);
        const std::size_t start = doc_.tree_->root.begin_;
        // Gives the text a line of its own when something follows. Empty text, which removes the
        // heading, gets no line break.
        if (!content.empty() && !content.ends_with('\n') && start < doc_.text_.size()) content += doc_.tree_->newline;
        return {{doc_.tree_->body, start - doc_.tree_->body, std::move(content)}};
    }

private:
    // The missing tables of `place`: only the innermost one, which gets the
    // lines that `lines` writes, is written, with its header.
    template <class Lines>
    TomlEdits new_section(const Place& place, Lines&& lines) const {
        std::vector<const TomlKey*> keys = place.keys;
        // The last of `made` is the key of the value, not a table. For `a.b.c.k` with nothing
        // there yet, `[a.b.c]` alone is written, and reading it back makes `a` and `b` implicit.
        for (std::size_t i = 0; i + 1 < place.made.size(); ++i) keys.push_back(&place.made[i]);
        const std::size_t at = anchor(*place.table, *place.section);
        NewText text = new_text(at, {});
        text.header(keys);
        lines(text);
        return TomlEdits{{at, 0, std::move(text.out)}};
    }

    // A key that holds a table or an array of tables gives way to a value
    // line whose place depends on the lines set before it: the edits are made
    // one after the other on a copy, and the result replaces the whole text.
    // A step whose result does not read stops there, so that `apply` refuses
    // the same text.
    std::optional<TomlEdits> set_one_by_one(const TomlPath& table_path, std::span<const TomlKeyValue> values) const {
        TomlDocument copy = doc_;
        std::string text = copy.text_;
        for (const TomlKeyValue& change : values) {
            TomlPath path = table_path;
            path.emplace_back(change.key);
            const auto edits = copy.set_value(path, change.value);
            if (!edits) return std::nullopt;
            auto made = apply_text_edits(copy.text_, *edits);
            if (!made) return std::nullopt;
            text = std::move(*made);
            // Parsing the copy anew gives the next round offsets that fit the text just made.
            if (!copy.apply(*edits)) break;
        }
        return TomlEdits{{0, doc_.text_.size(), std::move(text)}};
    }

    NewText new_text(std::size_t at, const TomlEdits& removed) const {
        return NewText(doc_.text_, doc_.tree_->body, at, removed, doc_.tree_->newline);
    }

    // Null when a table on the way is missing, when the path is empty or when the last key is
    // absent.
    const TomlEntry* existing(const TomlPath& path) const {
        auto place = walk(path);
        if (!place || place->reached + 1 < path.size()) return nullptr;
        return place->table->find(path.back().key);
    }

    // Where a new section under `table` goes: after every section of its
    // subtree. Tables are ordered by where they were first named (an implicit
    // or dotted table before the header at the same place); the new section
    // follows the section that holds the last of them. `owner` holds the lines
    // of `table` when it is dotted.
    std::size_t anchor(const TomlTable& table, const TomlTable& owner) const {
        // The start of the table comes first in the pair and 1 for a header second, so for `[a.b]`
        // the header of `b` outranks the implicit `a` at the same place.
        std::pair<std::size_t, int> last{0, 0};
        std::size_t at = doc_.tree_->root.end_;
        const auto visit = [&](const auto& self, const TomlTable& t, const TomlTable& holder) -> void {
            std::pair<std::size_t, int> named{t.begin_, 0};
            std::size_t end = t.begin_;
            switch (t.origin_) {
                case TomlTable::Origin::Root:
                    named = {0, 0};
                    end = t.end_;
                    break;
                case TomlTable::Origin::Header:
                case TomlTable::Origin::ArrayElement:
                    named.second = 1;
                    end = t.end_;
                    break;
                case TomlTable::Origin::Implicit:
                    break;
                case TomlTable::Origin::Dotted:
                    // Made by a line of its section, or named by an earlier header
                    // before a dotted key defined it.
                    if (t.begin_ >= holder.header_end_) end = holder.end_;
                    break;
            }
            // Equal places go to the table visited later, which is the deeper one. With `[a]`,
            // `[a.b]` and `[c]`, a new table under `a` goes to the end of `a.b`, in front of
            // `[c]`.
            if (named >= last) {
                last = named;
                at = end;
            }
            // Dotted tables hand on the section they lie in, since their lines are part of it; the
            // others hold their own lines.
            const TomlTable& lines = t.is_dotted() ? holder : t;
            for (const TomlEntry& e : t.entries_) {
                if (const TomlTable* sub = e.table()) {
                    self(self, *sub, sub->is_dotted() ? lines : *sub);
                } else if (const TomlArrayOfTables* array = e.array_of_tables()) {
                    for (const TomlTable& element : array->tables()) self(self, element, element);
                }
            }
        };
        visit(visit, table, table.is_dotted() ? owner : table);
        return at;
    }

    // The end of the last line of `section` (its dotted tables' lines
    // included) that begins before `limit`, or the end of its header.
    static std::size_t line_place(const TomlTable& section, std::size_t limit) {
        std::size_t at = section.header_end_;
        const auto visit = [&](const auto& self, const TomlTable& t) -> void {
            for (const TomlEntry& e : t.entries_) {
                if (e.value() && e.begin_ < limit) {
                    // The maximum is needed because entries stand in the order their names first
                    // appeared: with `a.x`, `b`, `a.y` on three lines, the last line belongs to
                    // the first entry.
                    at = std::max(at, e.end_);
                } else if (const TomlTable* sub = e.table(); sub && sub->is_dotted()) {
                    self(self, *sub);
                }
            }
        };
        visit(visit, section);
        return at;
    }

    // The text of an item: what goes when the item goes.
    static void item_text(const TomlEntry& e, TomlEdits& out) {
        if (e.value()) {
            // The range starts at the leading text, so comments directly above a key go with it.
            out.push_back({e.begin_, e.end_ - e.begin_, {}});
        } else if (const TomlTable* t = e.table()) {
            table_text(*t, false, out);
        } else {
            for (const TomlTable& element : e.array_of_tables()->tables()) table_text(element, false, out);
        }
    }

    // `inside`: the table's lines lie in a section already taken whole.
    static void table_text(const TomlTable& t, bool inside, TomlEdits& out) {
        // Implicit and dotted tables have no stretch of their own; what they hold is listed piece
        // by piece.
        if (t.origin_ == TomlTable::Origin::Header || t.origin_ == TomlTable::Origin::ArrayElement) {
            out.push_back({t.begin_, t.end_ - t.begin_, {}});
            inside = true;
        }
        items_text(t, inside, out);
    }

    static void items_text(const TomlTable& t, bool inside, TomlEdits& out) {
        for (const TomlEntry& e : t.entries_) {
            if (e.value()) {
                // A line inside a section that is already listed must not be listed again: the two
                // ranges would overlap and the edits would be refused.
                if (!inside) out.push_back({e.begin_, e.end_ - e.begin_, {}});
            } else if (const TomlTable* sub = e.table()) {
                // A dotted table shares the section around it, so `inside` carries over. Other
                // subtables stand under headers elsewhere and need their own ranges.
                table_text(*sub, inside && sub->is_dotted(), out);
            } else {
                for (const TomlTable& element : e.array_of_tables()->tables()) table_text(element, false, out);
            }
        }
    }

    const TomlDocument& doc_;
};

// ---------------------------------------------------------------- document

TomlDocument::TomlDocument() {
    // Empty documents share one tree, made on first use. Sharing works because a document does not
    // alter its tree: `apply` swaps in a new one.
    static const std::shared_ptr<const Tree> empty = [] {
        auto tree = std::make_shared<Tree>();
        tree->root.origin_ = TomlTable::Origin::Root;
        return tree;
    }();
    tree_ = empty;
}

std::expected<TomlDocument, TomlParseError> TomlDocument::parse(std::string_view text) {
    return TomlParser(text).run();
}

std::expected<TomlDocument, TomlParseError> TomlDocument::parse_owned(std::string text) {
    // The parser views the parameter and then moves it into the document, which saves the copy
    // that `parse` makes.
    return TomlParser(text).run(&text);
}

std::optional<TomlEdits> TomlDocument::set_value(const TomlPath& path, const TomlValue& value,
                                                 const TomlLayout& layout) const {
    return TomlEditor(*this).set_value(path, value, layout);
}

std::optional<TomlEdits> TomlDocument::insert_table(const TomlPath& path) const {
    return TomlEditor(*this).insert_table(path);
}

std::optional<TomlEdits> TomlDocument::remove(const TomlPath& path) const { return TomlEditor(*this).remove(path); }

std::optional<TomlEdits> TomlDocument::set_values(const TomlPath& path, std::span<const TomlKeyValue> values) const {
    return TomlEditor(*this).set_values(path, values);
}

std::optional<TomlEdits> TomlDocument::set_text_before_header(const TomlPath& path, std::string_view text) const {
    return TomlEditor(*this).set_text_before_header(path, text);
}

TomlEdits TomlDocument::set_text_at_start(std::string_view text) const {
    return TomlEditor(*this).set_text_at_start(text);
}

std::expected<void, TomlParseError> TomlDocument::apply(const TomlEdits& edits) {
    auto out = apply_text_edits(text_, edits);
    // This position refers to the present text, while an error from the parse below refers to the
    // text the edits would have made.
    if (!out) return std::unexpected(toml_error_at(text_, TomlErrorKind::EditOutsideText, out.error()));
    auto again = parse_owned(std::move(*out));
    // The document is assigned only after both steps succeed, so a refused edit leaves text and
    // tree as they were. After success, pointers into the old tree hold only while another
    // document still shares it.
    if (!again) return std::unexpected(again.error());
    *this = std::move(*again);
    return {};
}

}  // namespace tessarin::platform
