/*
 * Parses TOML, compares the values with those of independent readers, and edits documents while
 * checking that the untouched bytes stay. For the comparison, `ours` and `theirs` turn both trees
 * into the same JSON form, and a Python script prints that form too. Edits come in two steps: a
 * method of the document computes them or gives none, and `apply` then puts them into the text and
 * reports an error if they do not fit or the result does not parse. The expected texts are
 * therefore compared byte for byte and mostly parsed again.
 */
#include "platform/toml_document.hpp"
#include "tests/support/needs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <toml++/toml.h>
#include <unistd.h>
#include <vector>

namespace {

using nlohmann::json;
using tessarin::platform::TomlDocument;
using tessarin::platform::TomlEdit;
using tessarin::platform::TomlEdits;
using tessarin::platform::TomlEntry;
using tessarin::platform::TomlErrorKind;
using tessarin::platform::TomlLayout;
using tessarin::platform::TomlPath;
using tessarin::platform::TomlTable;
using tessarin::platform::TomlValue;
using tessarin::platform::TomlValueKind;

// ------------------------------------------------------------------ oracles
// Both readers give the same tagged form: {"type": ..., "value": ...} for every
// value, objects for tables, lists for arrays. Date-times carry only their kind.

std::string float_text(double d) {
    // printf may write a NaN with a sign, and JSON has no NaN at all, so `nan` and `-nan` both
    // become the same text here. The Python script does the same with its `v != v` test.
    if (std::isnan(d)) return "nan";
    char buf[64];
    // Seventeen significant digits tell any two different doubles apart, so equal texts mean equal
    // values: 0.1 gives 0.10000000000000001. Negative zero gives "-0" and so stays distinct from
    // zero.
    std::snprintf(buf, sizeof buf, "%.17g", d);
    return buf;
}

// The type stands beside the value so that the integer 1, the float 1.0 and the string "1" do not
// compare equal.
json tag(const char* type, json value) { return json{{"type", type}, {"value", std::move(value)}}; }

// Declared ahead because the table overload below calls it for the values it holds.
json ours(const TomlValue& v);

// Walks a table recursively. An entry is a value, a table or an array of tables, and the last
// becomes a plain list of objects, the shape the other readers give it, since they do not tell
// `[[x]]` from an array of inline tables.
json ours(const TomlTable& t) {
    json out = json::object();
    for (const TomlEntry& e : t.entries()) {
        if (const TomlValue* v = e.value())
            out[e.key()] = ours(*v);
        else if (const TomlTable* sub = e.table())
            out[e.key()] = ours(*sub);
        else {
            // This branch is reached only when the entry is neither a value nor a table, which is
            // why the array of tables is dereferenced without a test.
            json list = json::array();
            for (const TomlTable& el : e.array_of_tables()->tables()) list.push_back(ours(el));
            out[e.key()] = list;
        }
    }
    return out;
}

json ours(const TomlValue& v) {
    switch (v.kind()) {
        case TomlValueKind::String:
            return tag("string", *v.as_string());
        case TomlValueKind::Integer:
            // Integers are compared as decimal text, so the spelling in the file drops out:
            // 0xDEADBEEF and 0xdead_beef both give "3735928559". The Python script applies `str`
            // for the same form.
            return tag("integer", std::to_string(*v.as_integer()));
        case TomlValueKind::Float:
            return tag("float", float_text(*v.as_float()));
        case TomlValueKind::Boolean:
            return tag("bool", *v.as_boolean());
        case TomlValueKind::OffsetDateTime:
            return tag("datetime", nullptr);
        case TomlValueKind::LocalDateTime:
            return tag("datetime-local", nullptr);
        case TomlValueKind::LocalDate:
            return tag("date-local", nullptr);
        case TomlValueKind::LocalTime:
            return tag("time-local", nullptr);
        // Arrays and inline tables come out as a bare list and a bare object without a tag,
        // exactly as `theirs` and the script render them. Only scalars are tagged.
        case TomlValueKind::Array: {
            json list = json::array();
            for (const TomlValue& item : v.array_items()) list.push_back(ours(item));
            return list;
        }
        case TomlValueKind::InlineTable: {
            json out = json::object();
            for (const auto& m : v.inline_members()) out[m.key] = ours(m.value);
            return out;
        }
    }
    // Reached only for a kind outside the cases above. The switch has no default label, so a
    // compiler that warns about unhandled enumerators can point at a kind added later.
    return nullptr;
}

// The toml++ counterpart of `ours`. Each `as_` call gives null when the node is of another type,
// so the first match decides. Any change to the tagged form has to be made here, in `ours` and in
// the Python script together, or the comparisons fail.
json theirs(const toml::node& n) {
    if (auto* t = n.as_table()) {
        json out = json::object();
        for (auto&& [k, v] : *t) out[std::string(k.str())] = theirs(v);
        return out;
    }
    if (auto* a = n.as_array()) {
        json list = json::array();
        for (auto&& item : *a) list.push_back(theirs(item));
        return list;
    }
    if (auto* s = n.as_string()) return tag("string", s->get());
    if (auto* i = n.as_integer()) return tag("integer", std::to_string(i->get()));
    if (auto* f = n.as_floating_point()) return tag("float", float_text(f->get()));
    if (auto* b = n.as_boolean()) return tag("bool", b->get());
    // toml++ has one type for both date-times; the presence of an offset tells them apart, so
    // 07:32:00Z is "datetime" and the same time without the Z is "datetime-local".
    if (auto* dt = n.as_date_time()) return tag(dt->get().offset ? "datetime" : "datetime-local", nullptr);
    if (n.is_date()) return tag("date-local", nullptr);
    if (n.is_time()) return tag("time-local", nullptr);
    return nullptr;
}

// The document as an independent reader sees it; a failure names the reader's complaint.
::testing::AssertionResult reads_as_meant(const std::string& text, const TomlDocument& doc) {
    // toml++ reports bad input by throwing, so its complaint is turned into a failed assertion
    // with the text attached instead of ending the test with an exception.
    try {
        toml::table t = toml::parse(text);
        // JSON objects compare without regard to the order of their keys, so this proves the
        // values but not the document order, which TablesOfEveryOriginAreTables checks.
        if (theirs(t) != ours(doc.root()))
            return ::testing::AssertionFailure() << "toml++ reads other values:\n"
                                                 << theirs(t).dump(1) << "\nours:\n"
                                                 << ours(doc.root()).dump(1);
    } catch (const toml::parse_error& e) {
        return ::testing::AssertionFailure() << "toml++ refuses it: " << e.description() << "\n" << text;
    }
    return ::testing::AssertionSuccess();
}

TomlDocument parse_ok(std::string_view text) {
    auto doc = TomlDocument::parse(text);
    // The operands streamed after the macro are evaluated only when the expectation fails, so
    // `error()` is not touched on a document that parsed.
    EXPECT_TRUE(doc) << "line " << doc.error().line << " column " << doc.error().column << ": " << doc.error().message()
                     << "\n"
                     << text;
    // After a failure the caller gets an empty document and goes on; the test is already marked as
    // failed.
    return doc ? std::move(*doc) : TomlDocument();
}

// ------------------------------------------------------------------ corpus

const std::vector<std::string>& corpus() {
    // Tests pick files from this list by position: 9 is the file of dotted keys, 12 the strings,
    // 13 the dates and 14 the numbers, counted from 0. A text inserted before those shifts them,
    // so new ones belong at the end.
    static const std::vector<std::string> files = {
        "",
        "\n\n   \n",
        "# only a comment",
        "# only comments\n\n# more\n",
        "a = 1",
        "a = 1 # no line break at the end",
        "\xEF\xBB\xBF"
        "bom = true\n",
        R"toml(# Tessarin settings.
#
#   api_url = "https://example.test"

# how answers are printed
# one of: auto | text
output = "auto"

improve = "on"    # trailing comment

# New versions.
[update]
mode = "notify"

[ui]
theme  =   'dark'
width=100
  indented = true

[colors.dark]
accent   = "#FFB366"  # the prompt
parameter= "#E5C07B"  # named arguments

# left at the end
)toml",
        "a = 1\r\n# comment\r\n[t]\r\nb = \"x\" # c\r\n\r\n[[arr]]\r\nc = 2\r\n",
        R"toml(x = 1
ui.width = 3
y = 2
ui.theme = "a"
"quoted key" = 1
'literal key' = 2
a . b . "c d" = 3
site."google.com" = true
[t]
p.q = 1
p.r = 2
)toml",
        R"toml(inline = { a = 1, b = { c = [1, 2], d.e = "x" } }
empty = {}
points = [ { x = 1, y = 2 }, { x = 3, y = 4 } ]
)toml",
        R"toml([[fruit]]
name = "apple"

[fruit.physical]
color = "red"

[[fruit.variety]]
name = "red delicious"

[[fruit]]
name = "banana"

[[fruit.variety]]
name = "plantain"
)toml",
        R"toml(ml = """
Roses are red
Violets are blue"""
joined = """\
       The quick brown \
       fox jumps over \
       the lazy dog.\
       """
quotes = """Here are two quotation marks: "". Simple enough."""
five = """""five quotes"""""
lit = 'C:\Users\nodejs\templates'
mllit = '''
The first newline is
trimmed in raw strings.
   All other whitespace
   is preserved.
'''
apos = ''''That,' she said, 'is still pointless.''''
esc = "tab\there \"q\" \\ \u00e9 \U0001F600"
)toml",
        R"toml(odt1 = 1979-05-27T07:32:00Z
odt2 = 1979-05-27T00:32:00-07:00
odt3 = 1979-05-27T00:32:00.999999+07:00
odt4 = 1979-05-27 07:32:00z
ldt1 = 1979-05-27T07:32:00
ldt2 = 1979-05-27t00:32:00.999999
ld1 = 1979-05-27
lt1 = 07:32:00
lt2 = 00:32:00.999999
leap = 2024-02-29
)toml",
        R"toml(int1 = +99
int2 = 42
int3 = 0
int4 = -17
int5 = 1_000
int6 = 5_349_221
hex1 = 0xDEADBEEF
hex2 = 0xdead_beef
oct1 = 0o01234567
bin1 = 0b11010110
big = 9223372036854775807
small = -9223372036854775808
flt1 = +1.0
flt2 = 3.1415
flt3 = -0.01
flt4 = 5e+22
flt5 = 1e06
flt6 = -2E-2
flt7 = 6.626e-34
flt8 = 224_617.445_991_228
inf1 = inf
inf2 = +inf
inf3 = -inf
nan1 = nan
nan2 = -nan
zero = -0.0
)toml",
        R"toml(arr = [
  1,   # one
  2,
  # a comment line inside
  3,
]
nested = [ [ 1, 2 ], ["a", 'b'], [ [ ] ] ]
mixed = [ 1, "two", 3.0, { four = 4 } ]
empty = [ ]
strings = [ "all", 'strings', """are the same""", '''type''' ]
)toml",
        R"toml(  [ a . b ]   # header with spaces and a comment
  x = 1
[a]
y = 2
[ "quoted header" . 'x y' ]
z = 3
[x.y.z.w]
[x]
)toml",
        R"toml([a.b.c]
z = 9
[a]
b.d = 1
)toml",
        "\t\tkey\t=\t\"tabs\"\t#\ttab comment\n[t]\t\n",
    };
    return files;
}

TEST(TomlDocument, CorpusRoundTripsByteForByteAndReadsLikeTomlPlusPlus) {
    for (const std::string& text : corpus()) {
        SCOPED_TRACE(text);
        TomlDocument doc = parse_ok(text);
        // Nothing has been edited, so the output must repeat odd spacing, comments, CRLF line
        // ends, a byte order mark and a missing last line break.
        EXPECT_EQ(doc.to_string(), text);
        EXPECT_TRUE(reads_as_meant(text, doc));
    }
}

// A second, independent reader: Python's tomllib, when python3 is there.
TEST(TomlDocument, CorpusReadsLikePythonTomllib) {
    TESSARIN_NEEDS(std::system("python3 -c 'import tomllib' >/dev/null 2>&1") == 0, "no python3 tomllib");
    // The process id in the name keeps test processes that run at the same time out of each
    // other's files.
    const auto dir = std::filesystem::temp_directory_path() / ("toml-oracle-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto script = dir / "dump.py";
    // The temporary stream is closed at the end of the statement, so the script is complete on
    // disk before python3 runs it. In the script, bool is tested before int and datetime before
    // date because each is a subclass of the other. It also strips the byte order mark, which
    // tomllib does not accept at the start of a text.
    std::ofstream(script) << R"py(import sys, json, tomllib, datetime
def tag(v):
    if isinstance(v, dict): return {k: tag(x) for k, x in v.items()}
    if isinstance(v, list): return [tag(x) for x in v]
    if isinstance(v, bool): return {"type": "bool", "value": v}
    if isinstance(v, str): return {"type": "string", "value": v}
    if isinstance(v, int): return {"type": "integer", "value": str(v)}
    if isinstance(v, float): return {"type": "float", "value": "nan" if v != v else "%.17g" % v}
    if isinstance(v, datetime.datetime):
        return {"type": "datetime" if v.tzinfo else "datetime-local", "value": None}
    if isinstance(v, datetime.date): return {"type": "date-local", "value": None}
    if isinstance(v, datetime.time): return {"type": "time-local", "value": None}
out = []
for name in sys.argv[1:]:
    with open(name, "rb") as f:
        raw = f.read()
    if raw.startswith(b"\xef\xbb\xbf"): raw = raw[3:]
    out.append(tag(tomllib.loads(raw.decode())))
print(json.dumps(out))
)py";
    std::string args;
    std::vector<json> expected;
    // One interpreter reads all the files. Paths and expected values are gathered in the same
    // pass, so element i of the script's output belongs to corpus text i.
    for (std::size_t i = 0; i < corpus().size(); ++i) {
        const auto file = dir / (std::to_string(i) + ".toml");
        // Binary mode and an immediate close give the script the exact bytes, CRLF line ends
        // included.
        std::ofstream(file, std::ios::binary) << corpus()[i];
        args += " " + file.string();
        expected.push_back(ours(parse_ok(corpus()[i]).root()));
    }
    FILE* pipe = popen(("python3 " + script.string() + args).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) output.append(buf, n);
    // The pipe has been read to its end before this call, so the script cannot be stuck on a full
    // pipe. A nonzero status means that it failed, for instance because tomllib refused one of the
    // files.
    ASSERT_EQ(pclose(pipe), 0) << output;
    const json got = json::parse(output);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(got[i], expected[i]) << corpus()[i];
    std::filesystem::remove_all(dir);
}

TEST(TomlDocument, ValuesAreDecoded) {
    TomlDocument doc = parse_ok(corpus()[12]);  // the strings file
    const TomlTable& r = doc.root();
    ASSERT_EQ(r.size(), 8u);
    // The line break directly after the opening quotes is not part of the string, while the one
    // between the two lines is.
    EXPECT_EQ(*r.get_value("ml")->as_string(), "Roses are red\nViolets are blue");
    // A backslash at the end of a line removes the line break and the white space up to the next
    // visible character, so the indentation of the source is gone.
    EXPECT_EQ(*r.get_value("joined")->as_string(), "The quick brown fox jumps over the lazy dog.");
    // Of the five quotes at each end, three delimit the string and two belong to it.
    EXPECT_EQ(*r.get_value("five")->as_string(), "\"\"five quotes\"\"");
    EXPECT_EQ(*r.get_value("esc")->as_string(), "tab\there \"q\" \\ \xC3\xA9 \xF0\x9F\x98\x80");
    EXPECT_EQ(*r.get_value("lit")->as_string(), "C:\\Users\\nodejs\\templates");

    TomlDocument dates = parse_ok(corpus()[13]);
    // `date_time_text` gives a uniform spelling: the space between date and time becomes T and the
    // small z becomes Z. The next line shows that `to_toml` keeps the spelling of the file.
    EXPECT_EQ(dates.root().get_value("odt4")->date_time_text(), "1979-05-27T07:32:00Z");
    EXPECT_EQ(dates.root().get_value("odt4")->to_toml(), "1979-05-27 07:32:00z");  // written as read
    EXPECT_EQ(dates.root().get_value("ld1")->kind(), TomlValueKind::LocalDate);

    TomlDocument numbers = parse_ok(corpus()[14]);
    EXPECT_EQ(numbers.root().get_value("hex2")->as_integer(), 0xdeadbeef);
    // The digits alone, 9223372036854775808, exceed the largest positive 64-bit integer, so the
    // sign has to count when the range is judged. Without the minus the same digits are an
    // IntegerOutOfRange error in the cases further down.
    EXPECT_EQ(numbers.root().get_value("small")->as_integer(), INT64_MIN);
    EXPECT_EQ(numbers.root().get_value("flt8")->as_float(), 224617.445991228);

    // A CRLF inside a multi-line string is decoded as a single "\n", whatever line ends the file
    // uses.
    TomlDocument crlf = parse_ok("s = \"\"\"a\r\nb\"\"\"\r\n");
    EXPECT_EQ(*crlf.root().get_value("s")->as_string(), "a\nb");
}

TEST(TomlDocument, TablesOfEveryOriginAreTables) {
    TomlDocument doc = parse_ok(corpus()[9]);  // dotted keys
    ASSERT_NE(doc.root().find("ui"), nullptr);
    const TomlTable* ui = doc.root().get_table("ui");
    ASSERT_NE(ui, nullptr);
    EXPECT_TRUE(ui->is_dotted());
    EXPECT_EQ(ui->get_value("width")->as_integer(), 3);
    // Document order of first appearance.
    std::vector<std::string> keys;
    for (const TomlEntry& e : doc.root().entries()) keys.push_back(e.key());
    // `ui` stands second because `ui.width` precedes `y`; the later `ui.theme` adds to that entry
    // and makes no new one.
    EXPECT_EQ(keys, (std::vector<std::string>{"x", "ui", "y", "quoted key", "literal key", "a", "site", "t"}));

    TomlDocument nested = parse_ok("[x.y.z]\n");
    const TomlTable* x = nested.root().get_table("x");
    ASSERT_NE(x, nullptr);
    // Only the header `[x.y.z]` names x, so x exists without a header of its own. z, which the
    // header defines, is not implicit.
    EXPECT_TRUE(x->is_implicit());
    EXPECT_FALSE(x->get_table("y")->get_table("z")->is_implicit());

    TomlDocument inl = parse_ok("colors = { dark = { accent = \"#fff\" } }\n");
    EXPECT_EQ(inl.root().get_table("colors"), nullptr);  // an inline table is a value
    EXPECT_EQ(*inl.root().get_value("colors")->inline_get("dark")->inline_get("accent")->as_string(), "#fff");
}

// ------------------------------------------------------------------ errors

TEST(TomlDocument, ErrorsCarryKindAndPositionInBytes) {
    struct Case {
        std::string text;
        TomlErrorKind kind;
        std::size_t line, column;
    };
    // Lines and columns count from 1. In the case with two é, the opening quote is column 5, the
    // letters take columns 6 to 9, the closing quote is 10 and the stray x is 12; counted in
    // characters it would be 10. In the last case the brackets begin at column 5, so column 134 is
    // the 130th of them. A redefined table is reported at its name, not at its bracket, hence
    // column 2 for `[t]`.
    const std::vector<Case> cases = {
        {"=1", TomlErrorKind::ExpectedKey, 1, 1},
        {"a = 1\nb = 2\n= 3", TomlErrorKind::ExpectedKey, 3, 1},
        {"a = \"\xC3\xA9\xC3\xA9\" x", TomlErrorKind::ExpectedNewline, 1, 12},  // bytes, not characters
        {"a = 1\r\nb", TomlErrorKind::ExpectedEquals, 2, 2},
        {"a =", TomlErrorKind::ExpectedValue, 1, 4},
        {"a = \"open", TomlErrorKind::UnterminatedString, 1, 5},
        {"a = \"\\q\"", TomlErrorKind::InvalidEscape, 1, 6},
        {"a = \"\\uD800\"", TomlErrorKind::InvalidEscape, 1, 6},
        {"a = 01", TomlErrorKind::InvalidNumber, 1, 5},
        {"a = 1__0", TomlErrorKind::InvalidNumber, 1, 5},
        {"a = 9223372036854775808", TomlErrorKind::IntegerOutOfRange, 1, 5},
        {"a = 1e400", TomlErrorKind::FloatOutOfRange, 1, 5},
        {"a = 2023-02-29", TomlErrorKind::InvalidDateTime, 1, 5},
        {"a = 1979-05-27T25:00:00", TomlErrorKind::InvalidDateTime, 1, 5},
        {"a = [1 2]", TomlErrorKind::ExpectedArrayEnd, 1, 8},
        {"a = { b = 1, }", TomlErrorKind::ExpectedKey, 1, 14},
        {"a = { b = 1\n}", TomlErrorKind::ExpectedInlineTableEnd, 1, 12},
        {"[a", TomlErrorKind::ExpectedHeaderEnd, 1, 3},
        {"a = 1\na = 2", TomlErrorKind::DuplicateKey, 2, 1},
        {"[t]\n[t]", TomlErrorKind::TableRedefined, 2, 2},
        {"a.b = 1\n[a]", TomlErrorKind::TableRedefined, 2, 2},
        {"[a.b]\nx = 1\n[a]\nb.y = 2", TomlErrorKind::TableRedefined, 4, 1},
        {"a = 1\n[a.b]", TomlErrorKind::NotATable, 2, 2},
        {"a = { b = 1 }\na.c = 2", TomlErrorKind::NotATable, 2, 1},
        {"a = []\n[[a]]", TomlErrorKind::NotAnArrayOfTables, 2, 3},
        {"a = 1\x01", TomlErrorKind::ExpectedNewline, 1, 6},
        {"# bad \x7f comment", TomlErrorKind::ControlCharacter, 1, 7},
        {"a = 1\rb = 2", TomlErrorKind::ExpectedNewline, 1, 6},
        {"a = \"\xFF\"", TomlErrorKind::InvalidUtf8, 1, 6},
        {std::string(200, '[') + "1" + std::string(200, ']'), TomlErrorKind::ExpectedKey, 1, 3},
        {"a = " + std::string(200, '[') + std::string(200, ']'), TomlErrorKind::NestingTooDeep, 1, 134},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto doc = TomlDocument::parse(c.text);
        // Stops the test at the first text that is wrongly accepted, since there would be no error
        // to read below.
        ASSERT_FALSE(doc);
        EXPECT_EQ(doc.error().kind, c.kind) << doc.error().message();
        EXPECT_EQ(doc.error().line, c.line);
        EXPECT_EQ(doc.error().column, c.column);
        // The description never quotes the file.
        EXPECT_EQ(doc.error().message(), tessarin::platform::describe(c.kind));
    }
}

// ------------------------------------------------------------------ edits
// The configuration editor's three operations, written on the document's
// interface the way the program uses it.

struct NotTable {
    // The dotted path down to and including the entry that is in the way: "ui" when `ui.width` is
    // set and `ui` holds a string.
    std::string table;
};

// Splits at each dot and knows no quoting, so "colors.dark.accent" gives three parts and an empty
// key gives one empty part. A name that itself contains a dot, such as a web address, has to be
// given as a path directly.
std::vector<std::string> split(std::string_view key) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t dot; (dot = key.find('.', start)) != std::string_view::npos; start = dot + 1)
        parts.emplace_back(key.substr(start, dot - start));
    parts.emplace_back(key.substr(start));
    return parts;
}

// Builds a path of names only. Paths that pick an element of an array of tables by its index, such
// as `{"s", 0}`, are written out in the tests.
TomlPath path_of(const std::vector<std::string>& parts) { return TomlPath(parts.begin(), parts.end()); }

// Makes edits that must apply.
void apply_ok(TomlDocument& doc, const std::optional<TomlEdits>& edits) {
    // A none from the computing step counts as a failure here. The assertion leaves only this
    // helper, so the calling test goes on and usually fails again on the text.
    ASSERT_TRUE(edits);
    auto applied = doc.apply(*edits);
    ASSERT_TRUE(applied) << applied.error().message() << " at " << applied.error().offset;
}

// The table that holds the key's last part; none for a table missing on the way.
const TomlTable* table_of_key(const TomlDocument& doc, const std::vector<std::string>& parts) {
    const TomlTable* t = &doc.root();
    // Goes through all parts but the last and ends with null at the first table that is missing. A
    // key of one part leaves `t` at the root.
    for (std::size_t i = 0; t && i + 1 < parts.size(); ++i) t = t->get_table(parts[i]);
    return t;
}

// Sets a dotted key, as an integer if `numeric` is given and the text is one, otherwise as a
// string. It walks the tables on the way first and returns an error before any edit is made, so a
// refused key leaves the document unchanged.
std::expected<void, NotTable> set_key(TomlDocument& doc, std::string_view key, std::string_view text,
                                      bool numeric = false) {
    const auto parts = split(key);
    const TomlTable* t = &doc.root();
    std::string path;
    for (std::size_t i = 0; t && i + 1 < parts.size(); ++i) {
        path += (i ? "." : "") + parts[i];
        const TomlEntry* e = t->find(parts[i]);
        // An inline table and an array of tables are refused like a plain value, because `table()`
        // is null for them too.
        if (e && !e->table()) return std::unexpected(NotTable{path});
        // A missing table ends the walk without an error; `set_value` then makes the tables that
        // are not there.
        t = e ? e->table() : nullptr;
    }
    std::int64_t n;
    // from_chars does not accept a leading plus sign, so it is taken off first: "+120" is read as
    // 120.
    std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // The whole text must be a number that fits 64 bits. "12a" leaves a character over and
    // 9223372036854775808 is out of range, so both are stored as strings. The last condition
    // refuses "+-5", which would pass as -5 once the plus is gone.
    const bool number = numeric && !digits.empty() && ec == std::errc{} && ptr == digits.data() + digits.size() &&
                        !(text.starts_with('+') && digits.starts_with('-'));
    apply_ok(doc, doc.set_value(path_of(parts), number ? TomlValue::integer(n) : TomlValue::string(std::string(text))));
    return {};
}

void remove_key(TomlDocument& doc, std::string_view key) {
    // A key that is not there gives no edits, and removing it is then a quiet no-op rather than a
    // failure.
    if (auto edits = doc.remove(path_of(split(key)))) apply_ok(doc, edits);
}

TEST(TomlDocument, SettingKeysKeepsEverythingElse) {
    struct Case {
        // An empty `key` marks the one case that does not go through `set_key`, which cannot
        // express an index into an array of tables.
        std::string name, before, key, text;
        bool numeric;
        std::string after;
    };
    // The expected texts fix where a new key goes: after the last key of its table and before the
    // blank line that separates the next header. A new table goes to the end of the file, with a
    // blank line before it if there is text. Line ends follow the file, so the CRLF case gets a
    // CRLF.
    const std::vector<Case> cases = {
        {"integer forms", "[ui]\nwidth = 80\n", "ui.width", "+120", true, "[ui]\nwidth = 120\n"},
        {"leading zero", "[ui]\nwidth = 80\n", "ui.width", "0120", true, "[ui]\nwidth = 120\n"},
        {"too big for 64 bits", "", "timeout", "9223372036854775808", true, "timeout = \"9223372036854775808\"\n"},
        {"colour stays a string", "", "colors.dark.accent", "208", false, "[colors.dark]\naccent = \"208\"\n"},
        {"trailing comment kept", "# above\n[ui]\ntheme   =  \"dark\"   # the look\nwidth = 1\n", "ui.theme", "light",
         false, "# above\n[ui]\ntheme   =  \"light\"   # the look\nwidth = 1\n"},
        {"new key at the end of its table", "[ui]\ntheme = \"dark\"\n\n[update]\nmode = \"off\"\n", "ui.width", "90",
         true, "[ui]\ntheme = \"dark\"\nwidth = 90\n\n[update]\nmode = \"off\"\n"},
        {"new table after the others", "output = \"auto\"\n[update]\nmode = \"off\"\n", "ui.width", "90", true,
         "output = \"auto\"\n[update]\nmode = \"off\"\n\n[ui]\nwidth = 90\n"},
        {"dotted keys stay dotted", "ui.width = 80\nother = 1\n", "ui.width", "100", true,
         "ui.width = 100\nother = 1\n"},
        {"new key in a dotted table", "ui.width = 80\nother = 1\n[t]\n", "ui.theme", "dark", false,
         "ui.width = 80\nother = 1\nui.theme = \"dark\"\n[t]\n"},
        {"inline table replaced in place", "x = { a = 1 } # c\n", "x", "v", false, "x = \"v\" # c\n"},
        {"a table gives way to a value", "a = 1\n[theme]\nx = 1\n[b]\n", "theme", "dark", false,
         "a = 1\ntheme = \"dark\"\n[b]\n"},
        {"no line break at the end", "[ui]\nwidth = 1", "ui.theme", "x", false, "[ui]\nwidth = 1\ntheme = \"x\"\n"},
        {"crlf file", "[ui]\r\nwidth = 1\r\n", "ui.theme", "x", false, "[ui]\r\nwidth = 1\r\ntheme = \"x\"\r\n"},
        {"quoting of odd text", "", "k", "a \"b\" \\ \t\x01", false, "k = \"a \\\"b\\\" \\\\ \\t\\u0001\"\n"},
        {"not UTF-8 stays readable", "", "k", "a\xFFz", false, "k = \"a\xEF\xBF\xBDz\"\n"},
        {"under an implicit parent", "[colors.dark]\naccent = \"x\"\n", "colors.light.accent", "y", false,
         "[colors.dark]\naccent = \"x\"\n\n[colors.light]\naccent = \"y\"\n"},
        {"table added to the first element of an array of tables", "[[s]]\nn = 1\n[[s]]\nn = 2\n", "", "", false,
         "[[s]]\nn = 1\n\n[s.sub]\nk = \"v\"\n[[s]]\nn = 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TomlDocument doc = parse_ok(c.before);
        if (c.key.empty()) {
            // The index picks the first `[[s]]`. A header `[s.sub]` belongs to the nearest `[[s]]`
            // above it, so it must land between the two; at the end of the file it would be part
            // of the second element.
            apply_ok(doc, doc.insert_table({{"s", 0}, "sub"}));
            apply_ok(doc, doc.set_value({{"s", 0}, "sub", "k"}, TomlValue::string("v")));
        } else {
            ASSERT_TRUE(set_key(doc, c.key, c.text, c.numeric));
        }
        const std::string text = doc.to_string();
        EXPECT_EQ(text, c.after);
        // The result is parsed afresh rather than taken from the edited document, which proves
        // that the text alone carries the values.
        TomlDocument again = parse_ok(text);
        EXPECT_TRUE(reads_as_meant(text, again));
        EXPECT_EQ(again.to_string(), text);
    }
}

TEST(TomlDocument, SettingThroughSomethingThatIsNoTableFails) {
    // A string, an inline table and an array of tables, each under the name that would have to be
    // a table.
    for (const std::string text : {"ui = \"x\"\n", "ui = { width = 1 }\n", "[[ui]]\n"}) {
        TomlDocument doc = parse_ok(text);
        auto result = set_key(doc, "ui.width", "1", true);
        ASSERT_FALSE(result) << text;
        EXPECT_EQ(result.error().table, "ui");
        EXPECT_EQ(doc.to_string(), text);
    }
}

TEST(TomlDocument, RemovingKeys) {
    struct Case {
        std::string name, before, key, after;
    };
    // Comments directly above a key go with it, and so does the blank line before them in the
    // first case. A comment block set off by a blank line, like the file header in the last case,
    // stays. Removing a table takes its sub-tables along, while removing its last key leaves the
    // header.
    const std::vector<Case> cases = {
        {"line, comments above and trailing comment go", "a = 1\n\n# about b\nb = 2 # trailing\nc = 3\n", "b",
         "a = 1\nc = 3\n"},
        {"no such table", "output = \"x\"\n", "ui.width", "output = \"x\"\n"},
        {"emptied table keeps header and comment", "# updates\n[update]\nmode = \"off\"\n[ui]\nx = 1\n", "update.mode",
         "# updates\n[update]\n[ui]\nx = 1\n"},
        {"a table goes whole", "a = 1\n[ui]\nx = 1\n[ui.sub]\ny = 2\n[b]\nz = 3\n", "ui", "a = 1\n[b]\nz = 3\n"},
        {"dotted key", "ui.width = 1\nui.theme = \"x\"\n", "ui.width", "ui.theme = \"x\"\n"},
        {"file header survives the first key", "# Header\n#\n\n# about output\noutput = 1\nx = 2\n", "output",
         "# Header\n#\n\nx = 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TomlDocument doc = parse_ok(c.before);
        remove_key(doc, c.key);
        const std::string text = doc.to_string();
        EXPECT_EQ(text, c.after);
        EXPECT_TRUE(reads_as_meant(text, parse_ok(text)));
    }
}

// A new file written the way the commented configuration is: comments in the
// surrounding texts, implicit parents, padded colour keys.
TEST(TomlDocument, CommentedLayoutOfANewFile) {
    TomlDocument doc;
    auto add = [&](std::string_view key, TomlValue value, std::string comment) {
        const auto parts = split(key);
        const TomlTable* table = table_of_key(doc, parts);
        // Counted before the edit: 0 means that the table is missing or empty, so the key about to
        // be set is its first. It decides on the blank line above the comment and on the text
        // above the header below.
        const std::size_t n = table ? table->size() : 0;
        TomlLayout layout;
        if (!key.starts_with("colors.")) {
            layout.before_key = (n > 0 ? "\n# " : "# ") + comment + "\n";
        } else {
            layout.before_key = "";
            // Pads the name to nine characters so that the equals signs line up: "accent" has six
            // and gets three spaces, "parameter" has nine and gets none. The comparison guards the
            // subtraction, which is unsigned and would wrap for a longer name.
            layout.after_key = std::string(parts.back().size() < 9 ? 9 - parts.back().size() : 0, ' ');
            layout.after_value = "  # " + comment;
        }
        apply_ok(doc, doc.set_value(path_of(parts), value, layout));
        // This has to follow `set_value`, which is what creates the header; without a header there
        // would be no edits and `apply_ok` would fail. Keys of the root have only one part and are
        // skipped.
        if (n == 0 && parts.size() > 1) {
            const std::vector<std::string> table_parts(parts.begin(), parts.end() - 1);
            apply_ok(doc,
                     doc.set_text_before_header(path_of(table_parts),
                                                "\n# The " + std::string(key.substr(0, key.rfind('.'))) + " table.\n"));
        }
    };
    add("output", TomlValue::string("auto"), "how answers are printed");
    add("improve", TomlValue::string("on"), "samples");
    add("update.mode", TomlValue::string("notify"), "new versions");
    add("ui.width", TomlValue::integer(100), "widest");
    add("ui.theme", TomlValue::string("auto"), "look");
    add("colors.dark.accent", TomlValue::string("#FFB366"), "the prompt");
    add("colors.dark.parameter", TomlValue::string("#E5C07B"), "named arguments");
    // The start text goes above the comment of the first key and leaves it in place, because no
    // blank line separates that comment from `output`.
    apply_ok(doc, doc.set_text_at_start("# Settings.\n#\n\n"));
    const std::string expected = R"toml(# Settings.
#

# how answers are printed
output = "auto"

# samples
improve = "on"

# The update table.
[update]
# new versions
mode = "notify"

# The ui table.
[ui]
# widest
width = 100

# look
theme = "auto"

# The colors.dark table.
[colors.dark]
accent   = "#FFB366"  # the prompt
parameter= "#E5C07B"  # named arguments
)toml";
    const std::string text = doc.to_string();
    EXPECT_EQ(text, expected);
    TomlDocument again = parse_ok(text);
    EXPECT_EQ(again.to_string(), text);
    EXPECT_TRUE(reads_as_meant(text, again));
}

TEST(TomlDocument, CommentsOnlyFileGetsAHeaderAboveItsComments) {
    TomlDocument doc = parse_ok("# mine\n");
    EXPECT_TRUE(doc.root().empty());
    // The file has no key to put this one after, so it lands above the existing comment, and the
    // start text then goes above both.
    apply_ok(doc, doc.set_value({"output"}, TomlValue::string("auto")));
    apply_ok(doc, doc.set_text_at_start("# Header\n\n"));
    EXPECT_EQ(doc.to_string(), "# Header\n\noutput = \"auto\"\n# mine\n");
}

// The harness edit: an implicit parent that never gets a header of its own.
TEST(TomlDocument, ServerTableUnderImplicitParent) {
    TomlDocument doc = parse_ok("model = \"x\" # mine\n\n[mcp_servers.other]\ncommand = \"o\"\n\n[profile]\nk = 1\n");
    // The new table goes behind its sibling `mcp_servers.other` and before `[profile]`, not to the
    // end of the file, and no `[mcp_servers]` header is written.
    apply_ok(doc, doc.insert_table({"mcp_servers", "tessarin"}));
    apply_ok(doc, doc.set_value({"mcp_servers", "tessarin", "command"}, TomlValue::string("tessarin")));
    apply_ok(doc, doc.set_value({"mcp_servers", "tessarin", "args"},
                                TomlValue::array({TomlValue::string("mcp"), TomlValue::string("--stdio")})));
    EXPECT_EQ(doc.to_string(),
              "model = \"x\" # mine\n\n[mcp_servers.other]\ncommand = \"o\"\n\n[mcp_servers.tessarin]\n"
              "command = \"tessarin\"\nargs = [\"mcp\", \"--stdio\"]\n\n[profile]\nk = 1\n");

    TomlDocument fresh;
    // In an empty document the header comes first, without the blank line that separates it from
    // text elsewhere.
    apply_ok(fresh, fresh.insert_table({"mcp_servers", "tessarin"}));
    apply_ok(fresh, fresh.set_value({"mcp_servers", "tessarin", "url"}, TomlValue::string("https://x.test/mcp")));
    EXPECT_EQ(fresh.to_string(), "[mcp_servers.tessarin]\nurl = \"https://x.test/mcp\"\n");
    apply_ok(fresh, fresh.remove({"mcp_servers", "tessarin"}));
    EXPECT_EQ(fresh.to_string(), "");
    // The implicit parent had no text of its own: nothing of it is left.
    EXPECT_TRUE(fresh.root().empty());
}

// Every table of the document by its path from the root, the root's first.
void toml_table_paths(const TomlTable& table, std::vector<std::string>& at,
                      std::vector<std::vector<std::string>>& out) {
    // `at` is one shared stack: a name is pushed before the descent and popped after it, so it is
    // as before when the call returns, and `out` keeps copies. Inline tables and arrays of tables
    // are not entered.
    out.push_back(at);
    for (const TomlEntry& entry : table.entries()) {
        if (const TomlTable* sub = entry.table()) {
            at.push_back(entry.key());
            toml_table_paths(*sub, at, out);
            at.pop_back();
        }
    }
}

// The text after each edit in turn, or "<refused>" once one does not apply.
std::string one_after_the_other(
    TomlDocument doc, const std::vector<std::function<std::optional<TomlEdits>(const TomlDocument&)>>& edits) {
    // `doc` is a copy, so the caller can start again from the same document. Each edit is computed
    // on the text left by the one before, since its offsets would not fit after an earlier change.
    // A none is skipped as no change, as in `at_once`, so that the two results stay comparable.
    for (const auto& edit : edits) {
        const auto made = edit(doc);
        if (made && !doc.apply(*made)) return "<refused>";
    }
    return doc.to_string();
}

std::string at_once(TomlDocument doc, const std::optional<TomlEdits>& edits) {
    if (edits && !doc.apply(*edits)) return "<refused>";
    return doc.to_string();
}

// Setting several keys of a table at once gives the text that one edit after
// the other gives, in every layout: tables of every origin, a table that is
// missing, keys that are there (values, tables, arrays of tables) and new
// ones, with and without a last line break.
TEST(TomlDocument, SeveralKeysAtOnceAsOneAfterTheOther) {
    std::vector<std::string> texts = corpus();
    for (const char* text : {
             "[mcp_servers.tessarin]\ncommand = \"c\" # keep\nargs = [\"a\"]\n\n[mcp_servers.tessarin.env]\nA = "
             "\"1\"\n",
             "[mcp_servers]\ntessarin.command = \"c\"\ntessarin.env.A = \"1\"\n[other]\nk = 1",
             "mcp_servers.tessarin.url = \"u\"\r\n\r\n# tail\r\n",
             "[mcp_servers.tessarin.env]\nA = \"1\"\n\n[mcp_servers.other]\nurl = \"o\"\n",
             "# lead\n\n[mcp_servers.tessarin.http_headers]\nX = \"y\"\n[[mcp_servers.tessarin.list]]\nz = 1\n",
             "[t]\na = 1\n[t.sub]\nb = 2\n[u]\n[t.later]\nc = 3",
         })
        texts.emplace_back(text);
    for (const std::string& text : texts) {
        const TomlDocument doc = parse_ok(text);
        std::vector<std::vector<std::string>> paths;
        std::vector<std::string> at;
        toml_table_paths(doc.root(), at, paths);
        // These two paths are tried on each text whether it has such a table or not, which covers
        // tables that must first be made, partly or wholly.
        paths.push_back({"mcp_servers", "tessarin"});
        paths.push_back({"fresh", "deep"});
        for (const auto& parts : paths) {
            SCOPED_TRACE(text + "\n--- table: " + ::testing::PrintToString(parts));
            std::vector<std::string> present;
            const TomlTable* table = &doc.root();
            // Once a part is missing the pointer stays null for the rest of the path, and
            // `present` stays empty.
            for (const auto& part : parts) table = table ? table->get_table(part) : nullptr;
            if (table)
                for (const TomlEntry& entry : table->entries()) present.push_back(entry.key());
            // "new b" contains a space and so has to be written quoted. With keys present, the
            // further sets mix old and new ones, put a new key before old ones, and replace the
            // whole content.
            std::vector<std::vector<std::string>> key_sets = {{"new_a"}, {"new_a", "new b"}};
            if (!present.empty()) {
                key_sets.push_back({present.front(), "new_a"});
                key_sets.push_back({"new_a", present.back(), present.front()});
                key_sets.push_back(present);
            }
            for (const auto& keys : key_sets) {
                std::vector<tessarin::platform::TomlKeyValue> values;
                std::vector<std::function<std::optional<TomlEdits>(const TomlDocument&)>> each;
                for (std::size_t i = 0; i < keys.size(); ++i) {
                    // Skips a key that occurred earlier in the set. With a single key present, the
                    // first and the last are the same, and the set of three would name it twice.
                    if (std::find(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(i), keys[i]) !=
                        keys.begin() + static_cast<std::ptrdiff_t>(i))
                        continue;
                    // The type alternates with the position: integer 0, string "v1", integer 2.
                    const TomlValue value = i % 2 ? TomlValue::string("v" + std::to_string(i))
                                                  : TomlValue::integer(static_cast<std::int64_t>(i));
                    values.push_back({keys[i], value});
                    auto key_path = parts;
                    key_path.push_back(keys[i]);
                    each.push_back(
                        [key_path, value](const TomlDocument& d) { return d.set_value(path_of(key_path), value); });
                }
                // On the left all edits are computed from the original text and applied together;
                // on the right each sees the result of the previous one. If one way is refused,
                // the other must be refused as well.
                EXPECT_EQ(at_once(doc, doc.set_values(path_of(parts), values)), one_after_the_other(doc, each))
                    << ::testing::PrintToString(keys);
            }
        }
    }
}

// Edits of every kind, each computed on the document and then applied; the
// texts are those the document gave when it was edited as a tree.
TEST(TomlDocument, EditsComputedThenAppliedKeepWhatTheyDoNotTouch) {
    using Edit = std::function<std::optional<TomlEdits>(const TomlDocument&)>;
    struct Case {
        std::string name, before;
        // Applied in order, each computed on the document as the earlier ones left it. Thus a key
        // can be set in a table that the edit before it inserted.
        std::vector<Edit> edits;
        std::string after;
    };
    // The lambdas capture copies of path and value, because the returned edit runs long after the
    // call that made it.
    const auto insert = [](TomlPath path) { return Edit([=](const TomlDocument& d) { return d.insert_table(path); }); };
    const auto set = [](TomlPath path, TomlValue value) {
        return Edit([=](const TomlDocument& d) { return d.set_value(path, value); });
    };
    // Positions matter for meaning as well as looks. When `a = 1` becomes a table, its header goes
    // to the end, since in the old place it would draw `b = 2` into the table. In the other
    // direction, a value that replaces `[t.k]` has to stand in the body of `[t]`, before any later
    // header.
    const std::vector<Case> cases = {
        {"a table replaced whole keeps its header",
         "# mine\n[\"https://a.test\"]\ntoken = \"old\"\nextra = 1 # kept?\n\n[\"https://b.test\"]\ntoken = \"b\"\n",
         {insert({"https://a.test"}), set({"https://a.test", "token"}, TomlValue::string("new"))},
         "# mine\n[\"https://a.test\"]\ntoken = \"new\"\n\n[\"https://b.test\"]\ntoken = \"b\"\n"},
        {"an implicit table replaced gets a header in its place", "[a.b]\nx = 1\n[c]\n", {insert({"a"})}, "[a]\n[c]\n"},
        {"a value replaced by a table", "a = 1\nb = 2\n[t]\nx = 1\n", {insert({"a"})}, "b = 2\n[t]\nx = 1\n\n[a]\n"},
        {"a last line without a line break replaced by a table", "a = 1\nb = 2", {insert({"b"})}, "a = 1\n\n[b]\n"},
        {"an array of tables gives way to a value",
         "[[s]]\nn = 1\n[[s]]\nn = 2\n[t]\nk = 1\n",
         {set({"s"}, TomlValue::integer(3))},
         "s = 3\n[t]\nk = 1\n"},
        {"a table with sub-tables gives way to a value",
         "[t]\na = 1\n[t.k]\nx = 1\n[t.k.deep]\ny = 2\n[u]\n",
         {set({"t", "k"}, TomlValue::string("v"))},
         "[t]\na = 1\nk = \"v\"\n[u]\n"},
        {"a new key in a dotted table under a header",
         "[a]\nb.c = 1\n[a.b.d]\ne = 2\n[z]\n",
         {set({"a", "b", "f"}, TomlValue::integer(3))},
         "[a]\nb.c = 1\nb.f = 3\n[a.b.d]\ne = 2\n[z]\n"},
        {"a table under a dotted table named by an earlier header",
         "[x.y.z]\nq = 1\n[x]\ny.w = 1\n[other]\nk = 2\n",
         {insert({"x", "y", "n"}), set({"x", "y", "n", "k"}, TomlValue::integer(1))},
         "[x.y.z]\nq = 1\n\n[x.y.n]\nk = 1\n[x]\ny.w = 1\n[other]\nk = 2\n"},
        {"an implicit table gets its header with its first key",
         "[colors.dark]\naccent = \"x\"\n# about light\n[colors.light]\naccent = \"y\"\n",
         {set({"colors", "mode"}, TomlValue::string("auto"))},
         "[colors]\nmode = \"auto\"\n[colors.dark]\naccent = \"x\"\n# about light\n[colors.light]\naccent = \"y\"\n"},
        {"text before a header",
         "# top\n\n# about a\n[a]\n\n[b]\nx = 1",
         {[](const TomlDocument& d) { return d.set_text_before_header({"a"}, "\n# The a table.\n"); }},
         "# top\n\n\n# The a table.\n[a]\n\n[b]\nx = 1"},
        {"text at the start after a byte order mark",
         "\xEF\xBB\xBF# old start\n\nk = 1\r\n",
         {[](const TomlDocument& d) { return d.set_text_at_start("# new start"); }},
         "\xEF\xBB\xBF# new start\nk = 1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TomlDocument doc = parse_ok(c.before);
        for (const Edit& edit : c.edits) apply_ok(doc, edit(doc));
        EXPECT_EQ(doc.to_string(), c.after);
        EXPECT_TRUE(reads_as_meant(c.after, doc));
    }
}

TEST(TomlDocument, EditsWithNothingToActOnAreNone) {
    // One obstacle of each sort: `a` is a value, `u` is implicit because only `[u.v]` names it,
    // and `arr` has a single element, so that index 1 is one past its end.
    const TomlDocument doc = parse_ok("a = 1\n[t]\nx = 1\n[u.v]\n[[arr]]\n");
    EXPECT_FALSE(doc.set_value({"a", "b"}, TomlValue::integer(1)));  // a value on the way
    EXPECT_FALSE(doc.insert_table({"a", "b"}));
    EXPECT_FALSE(doc.remove({"missing"}));
    EXPECT_FALSE(doc.remove({"missing", "x"}));
    EXPECT_FALSE(doc.remove({{"arr", 1}, "x"}));  // no such element
    EXPECT_FALSE(doc.set_text_before_header({"u"}, "# implicit: no header\n"));
    EXPECT_FALSE(doc.set_text_before_header({"a"}, "# a value\n"));
    // The empty path means the root itself, which cannot be replaced by a value.
    EXPECT_FALSE(doc.set_value({}, TomlValue::integer(1)));
}

// Edits that do not fit the text, or whose result does not read, are refused
// and leave the document as it was.
TEST(TomlDocument, EditsThatDoNotFitOrDoNotReadAreRefused) {
    // The cases below count bytes in this text: the line of b starts at 6, its value takes 10 to
    // 14, `[t]` starts at 16, and the whole is 26 long.
    const std::string text = "a = 1\nb = \"two\"\n[t]\nx = 1\n";
    struct Case {
        std::string name;
        TomlEdits edits;
        tessarin::platform::TomlErrorKind kind;
    };
    // An edit gives the offset, the number of bytes replaced and the new text. The first four are
    // refused for their ranges alone: `{0, 6}` and `{4, 2}` share bytes 4 and 5, and an insertion
    // at 8 falls inside the replaced bytes 6 to 15. The others fit, but the text they produce does
    // not parse.
    const std::vector<Case> cases = {
        {"past the end", {{text.size() + 1, 0, "c = 3\n"}}, TomlErrorKind::EditOutsideText},
        {"longer than the text", {{20, text.size(), ""}}, TomlErrorKind::EditOutsideText},
        {"overlapping", {{0, 6, ""}, {4, 2, "2\n"}}, TomlErrorKind::EditOutsideText},
        {"an insertion inside a replacement", {{6, 10, "b = 2\n"}, {8, 0, "x"}}, TomlErrorKind::EditOutsideText},
        {"a duplicate key", {{6, 0, "a = 2\n"}}, TomlErrorKind::DuplicateKey},
        {"an unterminated string", {{10, 5, "\"open"}}, TomlErrorKind::UnterminatedString},
        {"a value that is no TOML", {{4, 1, "one"}}, TomlErrorKind::InvalidNumber},
        {"a header made twice", {{text.size(), 0, "[t]\n"}}, TomlErrorKind::TableRedefined},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TomlDocument doc = parse_ok(text);
        auto applied = doc.apply(c.edits);
        ASSERT_FALSE(applied);
        EXPECT_EQ(applied.error().kind, c.kind) << applied.error().message();
        EXPECT_EQ(doc.to_string(), text);
        // The parsed tree must be the old one too, not only the text, so a lookup after the
        // refusal still finds the former value.
        ASSERT_NE(doc.root().get_value("b"), nullptr);
        EXPECT_EQ(*doc.root().get_value("b")->as_string(), "two");
        // The document still edits as before.
        apply_ok(doc, doc.set_value({"t", "x"}, TomlValue::integer(2)));
        EXPECT_EQ(doc.to_string(), "a = 1\nb = \"two\"\n[t]\nx = 2\n");
    }
}

TEST(TomlDocument, BuiltValuesReadBack) {
    // Chosen for what writing could lose: a whole number as a float, an infinity, the empty key,
    // and an inline key "a.b" that must be quoted to stay one key instead of becoming a table.
    const std::vector<std::pair<std::string, TomlValue>> values = {
        {"f1", TomlValue::floating(100.0)},
        {"f2", TomlValue::floating(1e300)},
        {"f3", TomlValue::floating(-INFINITY)},
        {"f4", TomlValue::floating(0.1)},
        {"b", TomlValue::boolean(true)},
        {"odd key", TomlValue::integer(-5)},
        {"", TomlValue::string("empty key")},
        {"arr", TomlValue::array({TomlValue::integer(1), TomlValue::array({}),
                                  TomlValue::inline_table({{"a.b", TomlValue::string("x")}})})},
        {"it", TomlValue::inline_table({})},
    };
    TomlDocument doc;
    for (const auto& [key, value] : values) apply_ok(doc, doc.set_value({key}, value));
    const std::string text = doc.to_string();
    TomlDocument again = parse_ok(text);
    EXPECT_TRUE(reads_as_meant(text, again)) << text;
    for (const auto& [key, value] : values) {
        ASSERT_NE(again.root().get_value(key), nullptr) << key;
        // One side was built in code and the other read from text, so equality has to rest on kind
        // and content, not on where a value came from.
        EXPECT_EQ(*again.root().get_value(key), value) << key;
    }
    const TomlTable& r = again.root();
    // Written as "100" the value would be read back as an integer, so the fraction is required.
    EXPECT_EQ(r.get_value("f1")->to_toml(), "100.0");
}

}  // namespace
