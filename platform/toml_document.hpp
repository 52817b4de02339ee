#pragma once
// A TOML document that keeps its text: parsing and writing back an unchanged
// document gives the same bytes, and edits leave everything they do not touch
// (order, blank lines, comments, quoting, spacing, line endings) as it was.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace tessarin::platform {

/// What went wrong in a TOML text. `describe` gives the parser's English wording.
enum class TomlErrorKind {
    InvalidUtf8,
    ControlCharacter,
    ExpectedKey,
    ExpectedEquals,
    ExpectedValue,
    ExpectedNewline,
    UnterminatedString,
    InvalidEscape,
    InvalidNumber,
    IntegerOutOfRange,
    InvalidDateTime,
    ExpectedArrayEnd,
    ExpectedInlineTableEnd,
    ExpectedHeaderEnd,
    DuplicateKey,
    TableRedefined,
    NotATable,
    NotAnArrayOfTables,
    NestingTooDeep,
    FloatOutOfRange,
};

/// The parser's description of a fault; it never quotes the document's text.
std::string_view describe(TomlErrorKind kind);

/// A syntax or structure fault with its position. `line` counts line feeds
/// before `offset` plus one; `column` counts the bytes since the last line feed
/// plus one (a carriage return belongs to the line before its line feed).
struct TomlParseError {
    TomlErrorKind kind;
    std::size_t offset;
    std::size_t line;
    std::size_t column;

    std::string_view message() const { return describe(kind); }
};

enum class TomlValueKind {
    String,
    Integer,
    Float,
    Boolean,
    OffsetDateTime,
    LocalDateTime,
    LocalDate,
    LocalTime,
    Array,
    InlineTable,
};

class TomlValue;

/// One member of an inline table, in the order written.
struct TomlInlineEntry;

/// A value: string, number, boolean, date-time, array or inline table.
/// Values are immutable; an edit replaces the whole value. A parsed value is
/// written back exactly as it was read; a built one in a plain layout.
class TomlValue {
public:
    static TomlValue string(std::string text);
    static TomlValue integer(std::int64_t number);
    static TomlValue floating(double number);
    static TomlValue boolean(bool flag);
    static TomlValue array(std::vector<TomlValue> items);
    static TomlValue inline_table(std::vector<std::pair<std::string, TomlValue>> members);

    TomlValueKind kind() const { return kind_; }
    bool is_string() const { return kind_ == TomlValueKind::String; }
    bool is_date_time() const;

    /// The decoded text of a string; nullptr for any other kind.
    const std::string* as_string() const;
    std::optional<std::int64_t> as_integer() const;
    std::optional<double> as_float() const;
    std::optional<bool> as_boolean() const;
    /// A date-time in its normalised written form (RFC 3339, upper-case T and Z
    /// kept as written); empty for any other kind.
    std::string_view date_time_text() const;
    /// The items of an array (empty for any other kind).
    std::span<const TomlValue> array_items() const;
    /// The members of an inline table (empty for any other kind).
    std::span<const TomlInlineEntry> inline_members() const;
    /// The member of an inline table under `key`, or nullptr.
    const TomlValue* inline_get(std::string_view key) const;

    /// The value as TOML text: the text it was read from, or a plain rendering.
    std::string to_toml() const;

    /// Same kind and same data, whatever the spelling (floats compare as numbers).
    friend bool operator==(const TomlValue& a, const TomlValue& b);

private:
    friend class TomlParser;
    TomlValue() = default;

    TomlValueKind kind_ = TomlValueKind::Boolean;
    std::string text_;  // string content, or the date-time text
    std::int64_t integer_ = 0;
    double float_ = 0;
    bool boolean_ = false;
    bool dotted_ = false;  // an inline sub-table made by a dotted key (parse only)
    std::vector<TomlValue> items_;
    std::vector<TomlInlineEntry> members_;
    std::string repr_;  // the source text; empty for a built value
};

struct TomlInlineEntry {
    std::string key;
    TomlValue value;
};

/// Where an item stands in the document: sections and the lines of a section
/// are written in this order. Parsed items get increasing numbers; new ones
/// get numbers above every number given out before.
struct TomlPos {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    friend auto operator<=>(const TomlPos&, const TomlPos&) = default;
};

struct TomlKey {
    std::string name;  // decoded
    std::string repr;  // as written (bare or quoted); empty for a new key
};

/// The surrounding text of a key-value line. A part that is not set takes its
/// default: nothing before the key, one space on each side of "=", nothing
/// after the value, and the document's line break at the end of the line.
/// `before_key` holds the blank lines and whole comment lines above the key
/// (each comment line with its line break) and the key's indentation;
/// `after_value` holds spaces and a trailing comment, without the line break.
struct TomlLayout {
    std::optional<std::string> before_key;
    std::optional<std::string> after_key;
    std::optional<std::string> before_value;
    std::optional<std::string> after_value;
    std::optional<std::string> line_end;
};

class TomlEntry;
class TomlArrayOfTables;

/// How a new table is written.
enum class TomlTableStyle {
    /// No header line while it holds no key-value of its own (its sub-tables keep theirs).
    Implicit,
    /// Always written with its own header line.
    Header,
};

/// A table: keys in a kept order, each holding a value, a table or an array of
/// tables. Tables made by dotted keys (`ui.width = 1` without a `[ui]` header)
/// are tables too; their keys stay dotted when the document is written.
class TomlTable {
public:
    TomlTable();
    TomlTable(const TomlTable&);
    TomlTable(TomlTable&&) noexcept;
    TomlTable& operator=(const TomlTable&);
    TomlTable& operator=(TomlTable&&) noexcept;
    ~TomlTable();

    bool empty() const;
    std::size_t size() const;
    /// The entries in document order. The entries may be changed (their layout,
    /// the tables in them), not added or removed: use the members below.
    std::span<TomlEntry> entries();
    std::span<const TomlEntry> entries() const;

    TomlEntry* find(std::string_view key);
    const TomlEntry* find(std::string_view key) const;
    TomlTable* get_table(std::string_view key);
    const TomlTable* get_table(std::string_view key) const;
    const TomlValue* get_value(std::string_view key) const;
    TomlArrayOfTables* get_array_of_tables(std::string_view key);
    const TomlArrayOfTables* get_array_of_tables(std::string_view key) const;

    /// Sets `key` to `value`. An existing value is replaced in place: the key, its
    /// spelling, its line's position and surrounding text (comments included)
    /// stay. A table or array of tables under `key` is replaced by the value, which
    /// keeps the key and its position. A new key goes at the end of the table in
    /// the default layout.
    TomlEntry& set_value(std::string_view key, TomlValue value);
    /// Adds an empty table under `key` (replacing what is there, which keeps the
    /// key and its position; a table replaced keeps its header's place, its
    /// spelling and the comments above and after it). A new table is written
    /// after the tables that already exist under this one.
    TomlTable& insert_table(std::string_view key, TomlTableStyle style);
    /// Removes the item under `key` with its line, the text before it and its
    /// trailing comment (a table with its header and everything under it).
    /// Returns whether there was such an item.
    bool remove(std::string_view key);

    bool is_implicit() const;
    void set_implicit(bool implicit);
    /// Made by dotted keys rather than by a header line.
    bool is_dotted() const;

    /// The text before the header line (blank and comment lines); unset means a
    /// blank line before a header that does not begin the file.
    std::optional<std::string> text_before_header() const { return before_header_; }
    void set_text_before_header(std::string text) { before_header_ = std::move(text); }
    /// Spaces and a trailing comment after the header, without the line break.
    std::optional<std::string> text_after_header() const { return after_header_; }
    void set_text_after_header(std::string text) { after_header_ = std::move(text); }

private:
    friend class TomlParser;
    friend class TomlWriter;
    friend class TomlArrayOfTables;
    friend class TomlDocument;

    enum class Origin { Root, Implicit, Header, Dotted, ArrayElement };

    TomlEntry& append(TomlKey key);
    TomlPos anchor() const;
    void reindex();

    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };

    std::vector<TomlEntry> entries_;
    std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> index_;
    Origin origin_ = Origin::Header;
    std::uint64_t section_ = 0;  // for a dotted table: the section that made it (parse only)
    TomlPos pos_;
    std::optional<std::string> before_header_;
    std::string header_repr_;  // "[a . b]" as written; empty for a new table
    std::optional<std::string> after_header_;
    std::optional<std::string> line_end_;
};

/// An array of tables (`[[name]]` sections).
class TomlArrayOfTables {
public:
    std::span<TomlTable> tables() { return tables_; }
    std::span<const TomlTable> tables() const { return tables_; }
    std::size_t size() const { return tables_.size(); }

private:
    friend class TomlParser;
    std::vector<TomlTable> tables_;
};

using TomlItem = std::variant<TomlValue, TomlTable, TomlArrayOfTables>;

/// One key of a table with its item and, for a key-value, its line's text.
class TomlEntry {
public:
    const std::string& key() const { return key_.name; }
    const TomlItem& item() const { return item_; }

    const TomlValue* value() const { return std::get_if<TomlValue>(&item_); }
    TomlTable* table() { return std::get_if<TomlTable>(&item_); }
    const TomlTable* table() const { return std::get_if<TomlTable>(&item_); }
    TomlArrayOfTables* array_of_tables() { return std::get_if<TomlArrayOfTables>(&item_); }
    const TomlArrayOfTables* array_of_tables() const { return std::get_if<TomlArrayOfTables>(&item_); }

    /// The surrounding text of the line when the item is a value.
    TomlLayout layout;

private:
    friend class TomlTable;
    friend class TomlParser;
    friend class TomlWriter;

    TomlEntry(TomlKey key, TomlItem item) : key_(std::move(key)), item_(std::move(item)) {}

    TomlKey key_;
    TomlItem item_;
    std::string raw_path_;  // the whole (dotted) key as written; empty when new
    TomlPos pos_;
};

/// A whole TOML file: a root table and the text that belongs to no item.
class TomlDocument {
public:
    TomlDocument();

    /// Parses UTF-8 TOML text (TOML 1.0). The text must be valid UTF-8; a byte
    /// order mark at the start is kept.
    static std::expected<TomlDocument, TomlParseError> parse(std::string_view text);

    TomlTable& root() { return root_; }
    const TomlTable& root() const { return root_; }

    /// Sets the text at the very start of the file: the blank and comment lines
    /// above the first item up to the last blank line among them (the lines
    /// right above the first item belong to it). A file without items keeps all
    /// its text at the end instead.
    void set_text_at_start(std::string text) { start_ = std::move(text); }
    /// Blank and comment lines after the last item.
    const std::string& text_at_end() const { return end_; }

    /// The document as TOML text.
    std::string to_string() const;

private:
    friend class TomlParser;
    friend class TomlWriter;

    TomlTable root_;
    bool bom_ = false;
    std::string start_;
    std::string end_;
    std::string newline_ = "\n";  // the line break of the file's first line, for new lines
};

/// `key` as TOML writes it: bare when it can be, else a quoted basic string.
std::string toml_format_key(std::string_view key);

}  // namespace tessarin::platform
