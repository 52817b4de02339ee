#include "platform/toml_document.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

#include "platform/utf8_text.hpp"

namespace tessarin::platform {

namespace {

// Positions only have to grow: one counter for every document of the process.
std::atomic<std::uint64_t> g_next_pos{1};
std::uint64_t next_pos() { return g_next_pos.fetch_add(1, std::memory_order_relaxed); }

// Arrays and inline tables nest, and so do key parts; both are bounded so that
// no input can exhaust the stack of the parser, the writer or the destructors.
constexpr int kMaxNesting = 128;
constexpr std::size_t kMaxKeyParts = 128;

bool is_bare_key_char(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_control(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; }

// A basic string that reads back as `text`. Bytes that are not UTF-8 cannot be
// written in TOML at all; they become U+FFFD so that the file stays readable.
std::string quote_basic(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t len = utf8_sequence_length(text, i);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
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
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    std::string s(buf, ec == std::errc{} ? end : buf);
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";  // "n": inf and nan
    return s;
}

// Reads the number whatever the process's locale says; none when it is too
// large for a double (a tiny one becomes zero or a subnormal, which is close).
std::optional<double> parse_c_double(const std::string& text) {
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    errno = 0;
    const double d = strtod_l(text.c_str(), nullptr, c_locale);
    if (errno == ERANGE && std::isinf(d)) return std::nullopt;
    return d;
}

}  // namespace

std::string_view describe(TomlErrorKind kind) {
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
    }
    return "invalid TOML";
}

std::string toml_format_key(std::string_view key) {
    if (!key.empty() &&
        std::all_of(key.begin(), key.end(), [](char c) { return is_bare_key_char(static_cast<unsigned char>(c)); }))
        return std::string(key);
    return quote_basic(key);
}

// ---------------------------------------------------------------- values

TomlValue TomlValue::string(std::string text) {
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
    for (auto& [key, value] : members) {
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

std::optional<double> TomlValue::as_float() const {
    if (kind_ != TomlValueKind::Float) return std::nullopt;
    return float_;
}

std::optional<bool> TomlValue::as_boolean() const {
    if (kind_ != TomlValueKind::Boolean) return std::nullopt;
    return boolean_;
}

std::string_view TomlValue::date_time_text() const {
    return is_date_time() ? std::string_view(text_) : std::string_view();
}

std::span<const TomlValue> TomlValue::array_items() const { return items_; }

std::span<const TomlInlineEntry> TomlValue::inline_members() const { return members_; }

const TomlValue* TomlValue::inline_get(std::string_view key) const {
    for (const auto& m : members_)
        if (m.key == key) return &m.value;
    return nullptr;
}

std::string TomlValue::to_toml() const {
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
            return a.text_ == b.text_;
        case TomlValueKind::Array:
            return a.items_ == b.items_;
        case TomlValueKind::InlineTable:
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
std::span<TomlEntry> TomlTable::entries() { return entries_; }
std::span<const TomlEntry> TomlTable::entries() const { return entries_; }

TomlEntry* TomlTable::find(std::string_view key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second];
}

const TomlEntry* TomlTable::find(std::string_view key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second];
}

TomlTable* TomlTable::get_table(std::string_view key) {
    TomlEntry* e = find(key);
    return e ? e->table() : nullptr;
}

const TomlTable* TomlTable::get_table(std::string_view key) const {
    const TomlEntry* e = find(key);
    return e ? e->table() : nullptr;
}

const TomlValue* TomlTable::get_value(std::string_view key) const {
    const TomlEntry* e = find(key);
    return e ? e->value() : nullptr;
}

TomlArrayOfTables* TomlTable::get_array_of_tables(std::string_view key) {
    TomlEntry* e = find(key);
    return e ? e->array_of_tables() : nullptr;
}

const TomlArrayOfTables* TomlTable::get_array_of_tables(std::string_view key) const {
    const TomlEntry* e = find(key);
    return e ? e->array_of_tables() : nullptr;
}

TomlEntry& TomlTable::append(TomlKey key) {
    index_.emplace(key.name, entries_.size());
    entries_.push_back(TomlEntry(std::move(key), TomlValue::boolean(false)));
    return entries_.back();
}

void TomlTable::reindex() {
    index_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].key_.name, i);
}

TomlEntry& TomlTable::set_value(std::string_view key, TomlValue value) {
    if (TomlEntry* e = find(key)) {
        if (!e->value()) {
            // A table or an array of tables gives way: the key and its place stay.
            e->layout = {};
            e->raw_path_.clear();
        }
        e->item_ = std::move(value);
        return *e;
    }
    TomlEntry& e = append(TomlKey{std::string(key), {}});
    e.item_ = std::move(value);
    e.pos_ = {next_pos(), 0};
    return e;
}

TomlPos TomlTable::anchor() const {
    TomlPos last = pos_;
    for (const auto& e : entries_) {
        if (const TomlTable* t = e.table()) {
            last = std::max(last, t->anchor());
        } else if (const TomlArrayOfTables* a = e.array_of_tables()) {
            for (const auto& el : a->tables()) last = std::max(last, el.anchor());
        }
    }
    return last;
}

TomlTable& TomlTable::insert_table(std::string_view key, TomlTableStyle style) {
    TomlTable table;
    table.origin_ = style == TomlTableStyle::Implicit ? Origin::Implicit : Origin::Header;
    // After every section under this table, so that a table added to one element
    // of an array of tables stays with that element.
    table.pos_ = {anchor().major, next_pos()};
    TomlEntry* e = find(key);
    if (e) {
        if (const TomlTable* old = e->table();
            old && (old->origin_ == Origin::Header || old->origin_ == Origin::Implicit)) {
            // A table replaced whole keeps its section's place and the text
            // around its header line: the comment above it is the user's.
            table.pos_ = old->pos_;
            table.before_header_ = old->before_header_;
            table.header_repr_ = old->header_repr_;
            table.after_header_ = old->after_header_;
            table.line_end_ = old->line_end_;
        }
        e->layout = {};
        e->raw_path_.clear();
    } else {
        e = &append(TomlKey{std::string(key), {}});
        e->pos_ = table.pos_;
    }
    e->item_ = std::move(table);
    return std::get<TomlTable>(e->item_);
}

bool TomlTable::remove(std::string_view key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(it->second));
    reindex();
    return true;
}

bool TomlTable::is_implicit() const { return origin_ == Origin::Implicit; }

void TomlTable::set_implicit(bool implicit) {
    if (origin_ == Origin::Implicit || origin_ == Origin::Header)
        origin_ = implicit ? Origin::Implicit : Origin::Header;
}

bool TomlTable::is_dotted() const { return origin_ == Origin::Dotted; }

// ---------------------------------------------------------------- parser

class TomlParser {
public:
    explicit TomlParser(std::string_view text) : s_(text) {}

    std::expected<TomlDocument, TomlParseError> run() {
        for (std::size_t i = 0; i < s_.size();) {
            const std::size_t len = utf8_sequence_length(s_, i);
            if (len == 0) return std::unexpected(error_at(TomlErrorKind::InvalidUtf8, i));
            i += len;
        }
        if (s_.starts_with("\xEF\xBB\xBF")) {
            doc_.bom_ = true;
            p_ = 3;
        }
        doc_.root_.origin_ = TomlTable::Origin::Root;
        if (auto lf = s_.find('\n', p_); lf != std::string_view::npos && lf > 0 && s_[lf - 1] == '\r')
            doc_.newline_ = "\r\n";
        section_ = &doc_.root_;
        if (!parse_lines()) return std::unexpected(*error_);
        return std::move(doc_);
    }

private:
    struct KeyPart {
        TomlKey key;
        std::size_t offset;
    };

    bool fail(TomlErrorKind kind, std::size_t offset) {
        if (!error_) error_ = error_at(kind, offset);
        return false;
    }

    TomlParseError error_at(TomlErrorKind kind, std::size_t offset) const {
        offset = std::min(offset, s_.size());
        const std::string_view before = s_.substr(0, offset);
        const std::size_t lf = before.rfind('\n');
        const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
        const std::size_t column = 1 + (lf == std::string_view::npos ? offset : offset - lf - 1);
        return TomlParseError{kind, offset, line, column};
    }

    bool eof() const { return p_ >= s_.size(); }
    char peek(std::size_t ahead = 0) const { return p_ + ahead < s_.size() ? s_[p_ + ahead] : '\0'; }
    bool at_newline() const { return peek() == '\n' || (peek() == '\r' && peek(1) == '\n'); }

    void skip_ws() {
        while (!eof() && (s_[p_] == ' ' || s_[p_] == '\t')) ++p_;
    }

    // From '#' to the end of the line, without the line break.
    bool skip_comment() {
        ++p_;
        while (!eof() && !at_newline()) {
            if (is_control(static_cast<unsigned char>(s_[p_]))) return fail(TomlErrorKind::ControlCharacter, p_);
            ++p_;
        }
        return true;
    }

    // The rest of a line after an item: spaces, a comment, then a line break or
    // the end of the text. Gives the text before the line break and the break.
    bool end_of_line(std::string& after, std::string& line_end) {
        const std::size_t start = p_;
        skip_ws();
        if (peek() == '#' && !skip_comment()) return false;
        after.assign(s_.substr(start, p_ - start));
        if (eof()) {
            line_end.clear();
            return true;
        }
        if (!at_newline()) return fail(TomlErrorKind::ExpectedNewline, p_);
        const std::size_t n = s_[p_] == '\r' ? 2 : 1;
        line_end.assign(s_.substr(p_, n));
        p_ += n;
        return true;
    }

    // The text since the previous item becomes the item's leading text; before
    // the first item, whatever lies above the last blank line belongs to the
    // file rather than to the item, so that removing the item keeps it.
    std::string take_leading(std::size_t pending) {
        std::string text(s_.substr(pending, p_ - pending));
        if (first_item_) {
            first_item_ = false;
            std::size_t split = 0, line_start = 0;
            for (std::size_t i = 0; i < text.size(); ++i) {
                if (text[i] != '\n') continue;
                const std::string_view line = std::string_view(text).substr(line_start, i - line_start);
                if (line.find_first_not_of(" \t\r") == std::string_view::npos) split = i + 1;
                line_start = i + 1;
            }
            doc_.start_ = text.substr(0, split);
            text.erase(0, split);
        }
        return text;
    }

    bool parse_lines() {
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
            std::string leading = take_leading(pending);
            if (c == '[') {
                if (!parse_header(std::move(leading))) return false;
            } else {
                if (!parse_key_value(std::move(leading))) return false;
            }
            pending = p_;
        }
        doc_.end_.assign(s_.substr(pending));
        return true;
    }

    // ------------------------------------------------------------ keys

    bool parse_simple_key(KeyPart& part) {
        part.offset = p_;
        const std::size_t start = p_;
        const char c = peek();
        if (c == '"') {
            if (!parse_basic_string(part.key.name)) return false;
        } else if (c == '\'') {
            if (!parse_literal_string(part.key.name)) return false;
        } else {
            while (!eof() && is_bare_key_char(static_cast<unsigned char>(s_[p_]))) ++p_;
            if (p_ == start) return fail(TomlErrorKind::ExpectedKey, p_);
            part.key.name.assign(s_.substr(start, p_ - start));
        }
        part.key.repr.assign(s_.substr(start, p_ - start));
        return true;
    }

    bool parse_key(std::vector<KeyPart>& parts) {
        while (true) {
            if (parts.size() >= kMaxKeyParts) return fail(TomlErrorKind::NestingTooDeep, p_);
            KeyPart part;
            if (!parse_simple_key(part)) return false;
            parts.push_back(std::move(part));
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

    bool parse_key_value(std::string leading) {
        const std::size_t key_start = p_;
        std::vector<KeyPart> parts;
        if (!parse_key(parts)) return false;
        const std::size_t key_end = p_;
        skip_ws();
        std::string after_key(s_.substr(key_end, p_ - key_end));
        if (peek() != '=') return fail(TomlErrorKind::ExpectedEquals, p_);
        ++p_;
        const std::size_t value_prefix = p_;
        skip_ws();
        std::string before_value(s_.substr(value_prefix, p_ - value_prefix));
        const std::size_t value_start = p_;
        std::optional<TomlValue> value = parse_value(0);
        if (!value) return false;
        value->repr_.assign(s_.substr(value_start, p_ - value_start));
        std::string after_value, line_end;
        if (!end_of_line(after_value, line_end)) return false;

        TomlTable* table = section_;
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            TomlEntry* e = table->find(parts[i].key.name);
            if (!e) {
                TomlEntry& made = table->append(parts[i].key);
                TomlTable sub;
                sub.origin_ = TomlTable::Origin::Dotted;
                sub.section_ = section_id_;
                sub.pos_ = made.pos_ = {next_pos(), 0};
                made.item_ = std::move(sub);
                table = made.table();
                continue;
            }
            TomlTable* sub = e->table();
            if (!sub) return fail(TomlErrorKind::NotATable, parts[i].offset);
            if (sub->origin_ == TomlTable::Origin::Implicit) {
                // Only named on the way to a deeper header: dotted keys may define it,
                // and from then on it belongs to this section.
                sub->origin_ = TomlTable::Origin::Dotted;
                sub->section_ = section_id_;
            } else if (sub->origin_ != TomlTable::Origin::Dotted || sub->section_ != section_id_) {
                return fail(TomlErrorKind::TableRedefined, parts[i].offset);
            }
            table = sub;
        }
        const KeyPart& last = parts.back();
        if (table->find(last.key.name)) return fail(TomlErrorKind::DuplicateKey, last.offset);
        TomlEntry& e = table->append(last.key);
        e.item_ = std::move(*value);
        e.raw_path_.assign(s_.substr(key_start, key_end - key_start));
        e.pos_ = {next_pos(), 0};
        e.layout.before_key = std::move(leading);
        e.layout.after_key = std::move(after_key);
        e.layout.before_value = std::move(before_value);
        e.layout.after_value = std::move(after_value);
        e.layout.line_end = std::move(line_end);
        return true;
    }

    bool parse_header(std::string leading) {
        const std::size_t start = p_;
        const bool array = peek(1) == '[';
        p_ += array ? 2 : 1;
        skip_ws();
        std::vector<KeyPart> parts;
        if (!parse_key(parts)) return false;
        skip_ws();
        if (peek() != ']' || (array && peek(1) != ']')) {
            return fail(TomlErrorKind::ExpectedHeaderEnd, peek() == ']' ? p_ + 1 : p_);  // at the missing bracket
        }
        p_ += array ? 2 : 1;
        const std::size_t header_end = p_;
        std::string after, line_end;
        if (!end_of_line(after, line_end)) return false;

        TomlTable* table = &doc_.root_;
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            TomlEntry* e = table->find(parts[i].key.name);
            if (!e) {
                TomlEntry& made = table->append(parts[i].key);
                TomlTable sub;
                sub.origin_ = TomlTable::Origin::Implicit;
                sub.pos_ = made.pos_ = {next_pos(), 0};
                made.item_ = std::move(sub);
                table = made.table();
            } else if (TomlTable* sub = e->table()) {
                table = sub;
            } else if (TomlArrayOfTables* a = e->array_of_tables()) {
                table = &a->tables_.back();
            } else {
                return fail(TomlErrorKind::NotATable, parts[i].offset);
            }
        }
        const KeyPart& last = parts.back();
        TomlEntry* e = table->find(last.key.name);
        TomlTable* target = nullptr;
        if (!array) {
            if (!e) {
                TomlEntry& made = table->append(last.key);
                made.item_ = TomlTable();
                target = made.table();
                made.pos_ = {next_pos(), 0};
            } else if (TomlTable* existing = e->table(); existing && existing->origin_ == TomlTable::Origin::Implicit) {
                target = existing;
            } else {
                return fail(TomlErrorKind::TableRedefined, last.offset);
            }
            target->origin_ = TomlTable::Origin::Header;
        } else {
            if (!e) {
                e = &table->append(last.key);
                e->item_ = TomlArrayOfTables();
                e->pos_ = {next_pos(), 0};
            } else if (!e->array_of_tables()) {
                return fail(TomlErrorKind::NotAnArrayOfTables, last.offset);
            }
            auto& tables = e->array_of_tables()->tables_;
            tables.emplace_back();
            target = &tables.back();
            target->origin_ = TomlTable::Origin::ArrayElement;
        }
        target->pos_ = {next_pos(), 0};
        target->before_header_ = std::move(leading);
        target->header_repr_.assign(s_.substr(start, header_end - start));
        target->after_header_ = std::move(after);
        target->line_end_ = std::move(line_end);
        section_ = target;
        section_id_ = next_pos();
        return true;
    }

    // ------------------------------------------------------------ values

    std::optional<TomlValue> parse_value(int depth) {
        if (depth > kMaxNesting) {
            fail(TomlErrorKind::NestingTooDeep, p_);
            return std::nullopt;
        }
        TomlValue v;
        const char c = peek();
        bool ok = false;
        if (c == '"') {
            v.kind_ = TomlValueKind::String;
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
            out += static_cast<char>(c);
            ++p_;
        }
    }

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
        if (n > 5) {
            fail(TomlErrorKind::ExpectedNewline, p_ + 5);
            return std::nullopt;
        }
        out.append(n - 3, quote);
        p_ += n;
        return true;
    }

    // A line break in a multi-line string reads as "\n", whatever the file uses.
    bool ml_newline(std::string& out) {
        if (s_[p_] == '\r') {
            if (peek(1) != '\n') return fail(TomlErrorKind::ControlCharacter, p_);
            ++p_;
        }
        ++p_;
        out += '\n';
        return true;
    }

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
                if (q < s_.size() && (s_[q] == '\n' || (s_[q] == '\r' && q + 1 < s_.size() && s_[q + 1] == '\n'))) {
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
            if (eof()) return fail(TomlErrorKind::ExpectedArrayEnd, start);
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
        if (peek() == '}') {
            ++p_;
            return true;
        }
        while (true) {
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
        const auto token_char = [](char c) {
            return is_bare_key_char(static_cast<unsigned char>(c)) || c == '+' || c == '.' || c == ':';
        };
        while (!eof() && token_char(s_[p_])) ++p_;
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
        if (at + n > s.size()) return false;
        for (std::size_t i = at; i < at + n; ++i)
            if (!is_digit(s[i])) return false;
        return true;
    }

    static int two(std::string_view s, std::size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

    static bool is_date(std::string_view s) {
        return s.size() >= 10 && digits(s, 0, 4) && s[4] == '-' && digits(s, 5, 2) && s[7] == '-' && digits(s, 8, 2);
    }

    // hh:mm:ss[.fraction] at `at`; gives the index after it, or npos.
    static std::size_t time_part(std::string_view s, std::size_t at) {
        if (!(digits(s, at, 2) && at + 2 < s.size() && s[at + 2] == ':' && digits(s, at + 3, 2) && at + 5 < s.size() &&
              s[at + 5] == ':' && digits(s, at + 6, 2)))
            return std::string_view::npos;
        if (two(s, at) > 23 || two(s, at + 3) > 59 || two(s, at + 6) > 60) return std::string_view::npos;
        std::size_t i = at + 8;
        if (i < s.size() && s[i] == '.') {
            const std::size_t f = ++i;
            while (i < s.size() && is_digit(s[i])) ++i;
            if (i == f) return std::string_view::npos;
        }
        return i;
    }

    bool date_time(std::string_view t, std::size_t start, TomlValue& v) {
        std::string text(t);
        if (is_date(t)) {
            const int year = std::stoi(std::string(t.substr(0, 4)));
            const int month = two(t, 5), day = two(t, 8);
            static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
            if (month < 1 || month > 12 || day < 1 || day > days[month - 1] + (month == 2 && leap ? 1 : 0))
                return fail(TomlErrorKind::InvalidDateTime, start);
            if (t.size() == 10) {
                v.kind_ = TomlValueKind::LocalDate;
                v.text_ = std::move(text);
                return true;
            }
            if (t[10] != 'T' && t[10] != 't' && t[10] != ' ') return fail(TomlErrorKind::InvalidDateTime, start);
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
                i += 6;
            } else {
                return fail(TomlErrorKind::InvalidDateTime, start);
            }
            if (i != t.size()) return fail(TomlErrorKind::InvalidDateTime, start);
            v.kind_ = TomlValueKind::OffsetDateTime;
            v.text_ = std::move(text);
            return true;
        }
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
            return c >= '0' && c < static_cast<char>('0' + radix);
        };
        std::size_t i = at;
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
        if (!signed_ && rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'o' || rest[1] == 'b')) {
            const int radix = rest[1] == 'x' ? 16 : rest[1] == 'o' ? 8 : 2;
            std::string ds;
            if (digit_run(t, 2, radix, ds) != t.size()) return fail(TomlErrorKind::InvalidNumber, start);
            std::uint64_t value = 0;
            auto [ptr, ec] = std::from_chars(ds.data(), ds.data() + ds.size(), value, radix);
            if (ec != std::errc{} || value > static_cast<std::uint64_t>(INT64_MAX))
                return fail(TomlErrorKind::IntegerOutOfRange, start);
            v.kind_ = TomlValueKind::Integer;
            v.integer_ = static_cast<std::int64_t>(value);
            return true;
        }
        std::string ds;
        if (signed_) ds += t[0];
        const std::size_t int_start = i;
        i = digit_run(t, i, 10, ds);
        if (i == npos) return fail(TomlErrorKind::InvalidNumber, start);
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
        if (i != t.size()) return fail(TomlErrorKind::InvalidNumber, start);
        if (is_float) {
            const std::optional<double> d = parse_c_double(ds);
            if (!d) return fail(TomlErrorKind::FloatOutOfRange, start);
            v.kind_ = TomlValueKind::Float;
            v.float_ = *d;
            return true;
        }
        const char* first = ds.data() + (ds[0] == '+' ? 1 : 0);
        std::int64_t value = 0;
        auto [ptr, ec] = std::from_chars(first, ds.data() + ds.size(), value);
        if (ec != std::errc{}) return fail(TomlErrorKind::IntegerOutOfRange, start);
        v.kind_ = TomlValueKind::Integer;
        v.integer_ = value;
        return true;
    }

    std::string_view s_;
    std::size_t p_ = 0;
    TomlDocument doc_;
    TomlTable* section_ = nullptr;
    std::uint64_t section_id_ = 0;
    bool first_item_ = true;
    std::optional<TomlParseError> error_;
};

// ---------------------------------------------------------------- writer

class TomlWriter {
public:
    explicit TomlWriter(const TomlDocument& doc) : doc_(doc) {}

    std::string run() {
        if (doc_.bom_) out_ = "\xEF\xBB\xBF";
        base_ = out_.size();
        out_ += doc_.start_;
        sections_.push_back(Section{doc_.root_.pos_, &doc_.root_, {}, false, {}});
        std::vector<const TomlKey*> rel, full;
        collect(doc_.root_, 0, rel, full);
        std::stable_sort(sections_.begin() + 1, sections_.end(),
                         [](const Section& a, const Section& b) { return a.pos < b.pos; });
        for (auto& section : sections_) {
            std::stable_sort(section.lines.begin(), section.lines.end(),
                             [](const Line& a, const Line& b) { return a.pos < b.pos; });
            const bool header = section.table != &doc_.root_ &&
                                (section.table->origin_ != TomlTable::Origin::Implicit || !section.lines.empty());
            if (header) write_header(section);
            for (const auto& line : section.lines) write_line(line);
        }
        if (!doc_.end_.empty()) {
            ensure_line_start();
            out_ += doc_.end_;
        }
        return std::move(out_);
    }

private:
    struct Line {
        TomlPos pos;
        const TomlEntry* entry;
        std::vector<const TomlKey*> path;  // the dotted tables between the section and the entry
    };
    struct Section {
        TomlPos pos;
        const TomlTable* table;
        std::vector<const TomlKey*> header;
        bool array;
        std::vector<Line> lines;
    };

    void collect(const TomlTable& table, std::size_t section, std::vector<const TomlKey*>& rel,
                 std::vector<const TomlKey*>& full) {
        for (const auto& e : table.entries_) {
            if (e.value()) {
                sections_[section].lines.push_back(Line{e.pos_, &e, rel});
            } else if (const TomlTable* t = e.table()) {
                full.push_back(&e.key_);
                if (t->origin_ == TomlTable::Origin::Dotted) {
                    rel.push_back(&e.key_);
                    collect(*t, section, rel, full);
                    rel.pop_back();
                } else {
                    sections_.push_back(Section{t->pos_, t, full, false, {}});
                    std::vector<const TomlKey*> none;
                    collect(*t, sections_.size() - 1, none, full);
                }
                full.pop_back();
            } else if (const TomlArrayOfTables* a = e.array_of_tables()) {
                full.push_back(&e.key_);
                for (const auto& element : a->tables()) {
                    sections_.push_back(Section{element.pos_, &element, full, true, {}});
                    std::vector<const TomlKey*> none;
                    collect(element, sections_.size() - 1, none, full);
                }
                full.pop_back();
            }
        }
    }

    static std::string key_text(const TomlKey& key) { return key.repr.empty() ? toml_format_key(key.name) : key.repr; }

    // Items start on a line of their own, even after an edit that appended to a
    // last line without a line break.
    void ensure_line_start() {
        if (out_.size() > base_ && out_.back() != '\n') out_ += doc_.newline_;
    }

    // Text that stands above an item must end at the start of a line: a comment
    // line given without its line break gets one.
    void put_leading(const std::string& text) {
        out_ += text;
        const std::size_t lf = text.rfind('\n');
        if (text.find('#', lf == std::string::npos ? 0 : lf) != std::string::npos) out_ += doc_.newline_;
    }

    bool ends_with_blank_line() const {
        const std::string_view o = std::string_view(out_).substr(base_);
        return o.ends_with("\n\n") || o.ends_with("\n\r\n");
    }

    void write_header(const Section& section) {
        ensure_line_start();
        const TomlTable& t = *section.table;
        if (t.before_header_) {
            put_leading(*t.before_header_);
        } else if (out_.size() > base_ && !ends_with_blank_line()) {
            out_ += doc_.newline_;
        }
        if (!t.header_repr_.empty()) {
            out_ += t.header_repr_;
        } else {
            out_ += section.array ? "[[" : "[";
            for (std::size_t i = 0; i < section.header.size(); ++i) {
                if (i) out_ += '.';
                out_ += key_text(*section.header[i]);
            }
            out_ += section.array ? "]]" : "]";
        }
        out_ += t.after_header_.value_or("");
        out_ += t.line_end_.value_or(doc_.newline_);
    }

    void write_line(const Line& line) {
        ensure_line_start();
        const TomlEntry& e = *line.entry;
        const TomlLayout& l = e.layout;
        if (l.before_key) put_leading(*l.before_key);
        if (!e.raw_path_.empty()) {
            out_ += e.raw_path_;
        } else {
            for (const TomlKey* k : line.path) {
                out_ += key_text(*k);
                out_ += '.';
            }
            out_ += key_text(e.key_);
        }
        out_ += l.after_key.value_or(" ");
        out_ += '=';
        out_ += l.before_value.value_or(" ");
        out_ += e.value()->to_toml();
        out_ += l.after_value.value_or("");
        out_ += l.line_end.value_or(doc_.newline_);
    }

    const TomlDocument& doc_;
    std::string out_;
    std::size_t base_ = 0;
    std::vector<Section> sections_;
};

// ---------------------------------------------------------------- document

TomlDocument::TomlDocument() { root_.origin_ = TomlTable::Origin::Root; }

std::expected<TomlDocument, TomlParseError> TomlDocument::parse(std::string_view text) {
    return TomlParser(text).run();
}

std::string TomlDocument::to_string() const { return TomlWriter(*this).run(); }

}  // namespace tessarin::platform
