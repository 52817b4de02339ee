#pragma once
// A TOML document that keeps its text and the place of every item in it:
// writing back an unchanged document gives the same bytes, and every edit is
// a splice of the text that leaves everything it does not touch (order, blank
// lines, comments, quoting, spacing, line endings) as it was.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "platform/text_edit.hpp"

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
    /// An edit given to `TomlDocument::apply` lies outside the text or
    /// overlaps another.
    EditOutsideText,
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

struct TomlKey {
    std::string name;  // decoded
    std::string repr;  // a quoted key as written; empty for a bare or a new one
};

/// The surrounding text of a new key-value line. A part that is not set takes
/// its default: nothing before the key, one space on each side of "=" and
/// nothing after the value; the line ends with the document's line break.
/// `before_key` holds blank lines and whole comment lines above the key (each
/// comment line with its line break) and the key's indentation; `after_value`
/// holds spaces and a trailing comment, without the line break.
struct TomlLayout {
    std::optional<std::string> before_key;
    std::optional<std::string> after_key;
    std::optional<std::string> before_value;
    std::optional<std::string> after_value;
};

class TomlEntry;
class TomlTable;
class TomlArrayOfTables;
using TomlItem = std::variant<TomlValue, TomlTable, TomlArrayOfTables>;

/// A table: keys in a kept order, each holding a value, a table or an array of
/// tables. Tables made by dotted keys (`ui.width = 1` without a `[ui]` header)
/// are tables too. A document's tables are read-only: edits are made on the
/// document's text (`TomlDocument::set_value` and the others).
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
    /// The entries in document order.
    std::span<const TomlEntry> entries() const;

    const TomlEntry* find(std::string_view key) const;
    const TomlTable* get_table(std::string_view key) const;
    const TomlValue* get_value(std::string_view key) const;
    const TomlArrayOfTables* get_array_of_tables(std::string_view key) const;

    /// Named only on the way to a deeper header: written without a header line.
    bool is_implicit() const;
    /// Made by dotted keys rather than by a header line.
    bool is_dotted() const;

private:
    friend class TomlParser;
    friend class TomlEditor;
    friend class TomlDocument;

    enum class Origin { Root, Implicit, Header, Dotted, ArrayElement };

    template <class Item>
    TomlEntry& append(TomlKey key, std::size_t begin, Item&& item);
    std::size_t position(std::string_view key) const;

    // Small tables are searched in order; larger ones through an index.
    static constexpr std::size_t kIndexedFrom = 12;

    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };

    std::vector<TomlEntry> entries_;
    std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> index_;
    Origin origin_ = Origin::Header;
    std::uint64_t section_ = 0;  // for a dotted table: the section that made it (parse only)
    // Offsets in the document's text. A header (or the root's first item) has
    // its leading blank and comment lines at [begin_, header_begin_), its line
    // at [header_begin_, header_end_); the lines of its section end at end_.
    // An implicit or dotted table begins where the item that made it begins.
    std::size_t begin_ = 0;
    std::size_t header_begin_ = 0;
    std::size_t header_end_ = 0;
    std::size_t end_ = 0;
};

/// An array of tables (`[[name]]` sections).
class TomlArrayOfTables {
public:
    std::span<const TomlTable> tables() const { return tables_; }
    std::size_t size() const { return tables_.size(); }

private:
    friend class TomlParser;
    std::vector<TomlTable> tables_;
};

/// One key of a table with its item.
class TomlEntry {
    // Only a table makes entries (in place, in its list of entries).
    class Made {
        friend class TomlTable;
        Made() = default;
    };

public:
    template <class Item>
    TomlEntry(Made, TomlKey key, Item&& item) : key_(std::move(key)), item_(std::forward<Item>(item)) {}

    const std::string& key() const { return key_.name; }
    const TomlItem& item() const { return item_; }

    const TomlValue* value() const { return std::get_if<TomlValue>(&item_); }
    const TomlTable* table() const { return std::get_if<TomlTable>(&item_); }
    const TomlArrayOfTables* array_of_tables() const { return std::get_if<TomlArrayOfTables>(&item_); }

private:
    friend class TomlTable;
    friend class TomlParser;
    friend class TomlEditor;

    TomlKey key_;
    TomlItem item_;
    // Offsets in the document's text: where the line (or the header) that made
    // the item begins, its leading blank and comment lines included; for a
    // key-value, its value's bytes and the end of its line break.
    std::size_t begin_ = 0;
    std::size_t value_begin_ = 0;
    std::size_t value_end_ = 0;
    std::size_t end_ = 0;
};

/// One step of a path from the root: a key and, where the key holds an array
/// of tables, which of its tables.
struct TomlStep {
    std::string_view key;
    std::size_t element = 0;

    TomlStep(std::string_view k, std::size_t e = 0) : key(k), element(e) {}
    TomlStep(const char* k) : key(k) {}
    TomlStep(const std::string& k) : key(k) {}
};
using TomlPath = std::vector<TomlStep>;

/// One key of a table and the value it is to hold.
struct TomlKeyValue {
    std::string_view key;
    TomlValue value;
};

/// One replacement of the text (offsets of the text it was made against).
using TomlEdit = TextEdit;
using TomlEdits = TextEdits;

/// A whole TOML file: its text, and the tables read from it.
class TomlDocument {
public:
    TomlDocument();

    /// Parses UTF-8 TOML text (TOML 1.0). The text must be valid UTF-8; a byte
    /// order mark at the start is kept.
    static std::expected<TomlDocument, TomlParseError> parse(std::string_view text);

    const TomlTable& root() const { return tree_->root; }
    /// The document as TOML text.
    const std::string& to_string() const { return text_; }

    // Edits as data: each computes the replacements that make it against the
    // present text and changes nothing; `apply` makes them. A path names the
    // item from the root; none when a step before the last holds a value (or,
    // for `remove` and `set_text_before_header`, when there is no such item).
    // After an applied edit every table, entry and value taken from the
    // document before it is stale.

    /// Sets the item at `path` to `value`. An existing value is replaced in
    /// place: its key, spelling, line and surrounding text (comments included)
    /// stay. A table or array of tables under the key gives way to a line of
    /// the value where the key was first named. A new key goes at the end of
    /// its table's section in `layout`; missing tables on the way are made
    /// implicit, the innermost getting a header after the other sections of
    /// its parent.
    std::optional<TomlEdits> set_value(const TomlPath& path, const TomlValue& value,
                                       const TomlLayout& layout = {}) const;
    /// Puts an empty table with a header line of its own at `path`, replacing
    /// what is there. A table replaced keeps its header's place, its spelling
    /// and the comments above and after it; a new one (and one that replaces
    /// anything else) goes after the other sections of its parent.
    std::optional<TomlEdits> insert_table(const TomlPath& path) const;
    /// Removes the item at `path` with its line, the text before it and its
    /// trailing comment (a table with its header and everything under it).
    std::optional<TomlEdits> remove(const TomlPath& path) const;
    /// Sets several keys of the table at `path` in one set of edits, as
    /// `set_value` applied to each in order would; a missing table is made
    /// with a header line, as by `insert_table`. Each key is named once.
    std::optional<TomlEdits> set_values(const TomlPath& path, std::span<const TomlKeyValue> values) const;
    /// Replaces the blank and comment lines above the header line of the table
    /// at `path`; none when it has no header line.
    std::optional<TomlEdits> set_text_before_header(const TomlPath& path, std::string_view text) const;
    /// Replaces the text at the very start of the file: the blank and comment
    /// lines above the first item up to the last blank line among them (the
    /// lines right above the first item belong to it). A file without items
    /// has all its text at the end: the text goes before it.
    TomlEdits set_text_at_start(std::string_view text) const;

    /// Makes the edits, which must lie inside the text and not overlap, and
    /// reads the result again. A result that does not read (or edits that do
    /// not fit the text: `EditOutsideText`) is the error, with the place in the
    /// text it was found in, and the document stays as it was.
    std::expected<void, TomlParseError> apply(const TomlEdits& edits);

private:
    friend class TomlParser;
    friend class TomlEditor;

    // What the text reads as. It never changes once read: copies of the
    // document share it, and an applied edit replaces it whole.
    struct Tree {
        TomlTable root;
        std::size_t body = 0;        // after the byte order mark
        std::string newline = "\n";  // the line break of the file's first line, for new lines
    };

    static std::expected<TomlDocument, TomlParseError> parse_owned(std::string text);

    std::string text_;
    std::shared_ptr<const Tree> tree_;
};

/// `key` as TOML writes it: bare when it can be, else a quoted basic string.
std::string toml_format_key(std::string_view key);

}  // namespace tessarin::platform
