/*
 * Pins the JSON reader byte by byte: which input is refused, with which message and at which line
 * and column, and what numbers and strings come out of good input. Most tests work from tables.
 * Many inputs go through two forms of the reader, one for raw bytes, which checks the UTF-8 of the
 * strings it converts, and one for text, which takes the encoding as given. The last tests deal
 * with nesting: building a tree stops at a fixed depth, while skipping a value has no such limit
 * and checks the syntax without converting strings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "protocol/json_reader.hpp"
#include "protocol/json_value.hpp"

using namespace tessarin::protocol;

namespace {

// Says which forms must refuse an input. The cases for bytes alone are the ones whose only fault
// is bad UTF-8.
enum class Forms { both, bytes_only };

struct SyntaxCase {
    std::string input;
    std::string message;
    std::size_t line;
    std::size_t column;
    Forms forms = Forms::both;
};

// The first check must be an ASSERT: the lines after it read the error, which exists only if the
// parse failed. It leaves this helper alone, so the caller's loop goes on to the next case.
// PrintToString makes control bytes and bad UTF-8 readable in the output.
void expect_error(const JsonResult<JsonValue>& r, const SyntaxCase& c, const char* form) {
    ASSERT_FALSE(r) << form << " accepted " << testing::PrintToString(c.input);
    EXPECT_EQ(r.error().message, c.message) << form << " " << testing::PrintToString(c.input);
    EXPECT_EQ(r.error().line, c.line) << form << " " << testing::PrintToString(c.input);
    EXPECT_EQ(r.error().column, c.column) << form << " " << testing::PrintToString(c.input);
    EXPECT_TRUE(r.error().is_syntax());
}

}  // namespace

// Which input gives which syntax error, and where: the column is the number
// of bytes from the start of the line to just past the offending byte.
TEST(JsonSyntax, ErrorTable) {
    const SyntaxCase cases[] = {
        {"", "EOF while parsing a value", 1, 0},
        {"   ", "EOF while parsing a value", 1, 3},
        {"\n", "EOF while parsing a value", 2, 0},
        {"x", "expected value", 1, 1},
        {"+1", "expected value", 1, 1},
        {".5", "expected value", 1, 1},
        {"-", "EOF while parsing a value", 1, 1},
        {"-x", "invalid number", 1, 2},
        {"1.", "EOF while parsing a value", 1, 2},
        {"1.x", "invalid number", 1, 3},
        {"1e", "EOF while parsing a value", 1, 2},
        {"1e+", "EOF while parsing a value", 1, 3},
        {"1ex", "invalid number", 1, 3},
        {"01", "invalid number", 1, 2},
        // Within a text, where a short whole number is told at a glance.
        {"[01]", "invalid number", 1, 3},
        {"[1.x]", "invalid number", 1, 4},
        {"[1ex]", "invalid number", 1, 4},
        {"-01", "invalid number", 1, 3},
        {"1e400", "number out of range", 1, 5},
        {"-1e400", "number out of range", 1, 6},
        {"[" + std::string(400, '9') + "]", "number out of range", 1, 401},
        {"1x", "trailing characters", 1, 2},
        {"{} x", "trailing characters", 1, 4},
        {"{}\n\n  x", "trailing characters", 3, 3},
        {"tru", "EOF while parsing a value", 1, 3},
        {"trux", "expected ident", 1, 4},
        {"nul", "EOF while parsing a value", 1, 3},
        {"nulx", "expected ident", 1, 4},
        {"fals", "EOF while parsing a value", 1, 4},
        {"[", "EOF while parsing a list", 1, 1},
        {"[1", "EOF while parsing a list", 1, 2},
        {"[1,", "EOF while parsing a value", 1, 3},
        {"[1,]", "trailing comma", 1, 4},
        {"[1 2]", "expected `,` or `]`", 1, 4},
        {"[,]", "expected value", 1, 2},
        {"{", "EOF while parsing an object", 1, 1},
        {"{1:2}", "key must be a string", 1, 2},
        {R"({"a")", "EOF while parsing an object", 1, 4},
        {R"({"a" 1})", "expected `:`", 1, 6},
        {R"({"a":)", "EOF while parsing a value", 1, 5},
        {R"({"a":1)", "EOF while parsing an object", 1, 6},
        {R"({"a":1 "b"})", "expected `,` or `}`", 1, 8},
        {R"({"a":1,})", "trailing comma", 1, 8},
        {R"({"a":1,)", "EOF while parsing a value", 1, 7},
        {R"({"a":1,2})", "key must be a string", 1, 8},
        {R"("abc)", "EOF while parsing a string", 1, 4},
        {R"("\)", "EOF while parsing a string", 1, 2},
        {R"("\q")", "invalid escape", 1, 3},
        {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string", 1, 3},
        {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string", 2, 0},
        {R"("\u12")", "unexpected end of hex escape", 1, 6},
        {R"("\u12)", "EOF while parsing a string", 1, 5},
        {R"("\uD800")", "lone leading surrogate in hex escape", 1, 8},
        {R"("\uD800\n")", "lone leading surrogate in hex escape", 1, 9},
        {R"("\uD800\u0041")", "lone leading surrogate in hex escape", 1, 13},
        {R"("\uDC00")", "invalid unicode code point", 1, 7},
        {"[1,\n  2,\n  x]", "expected value", 3, 3},
        {"\"\xff\"", "invalid unicode code point", 1, 2, Forms::bytes_only},
        {"\"\xc0\xaf\"", "invalid unicode code point", 1, 2, Forms::bytes_only},
        {"\"\xc3\"", "invalid unicode code point", 1, 3, Forms::bytes_only},
        {"\"\xed\xa0\x80\"", "invalid unicode code point", 1, 3, Forms::bytes_only},
        {"\"ok\xe2\x82\"", "invalid unicode code point", 1, 6, Forms::bytes_only},
        {"{\"k\xf5\":1}", "invalid unicode code point", 1, 4, Forms::bytes_only},
    };
    for (const auto& c : cases) {
        expect_error(parse_json_text(c.input), c, "bytes");
        if (c.forms == Forms::both) {
            expect_error(parse_json_str(c.input), c, "str");
        } else {
            // The text form must accept these, which shows that it does not repeat the UTF-8
            // check.
            EXPECT_TRUE(parse_json_str(c.input)) << "str form checks UTF-8 of " << testing::PrintToString(c.input);
        }
    }
}

TEST(JsonSyntax, ErrorDisplayCarriesPosition) {
    auto r = parse_json_text("{} x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "trailing characters at line 1 column 4");
    // An error about the data, made without a reader, has no position and prints its message
    // alone.
    EXPECT_EQ(JsonError::data("missing field `a`").to_string(), "missing field `a`");
}

TEST(JsonNumbers, KindsAndValues) {
    struct Case {
        std::string text;
        JsonNumber::Kind kind;
        double value;  // compared for floats; whole kinds compared through text below
    };
    using K = JsonNumber::Kind;
    // Whole numbers stay exact as far as they fit: up to 18446744073709551615 as u64, and negative
    // ones down to -9223372036854775808 as i64. One step beyond either becomes a double. `-0` is a
    // double as well, since an integer has no negative zero. A fraction or an exponent makes a
    // double even of a whole value such as `1e2`. Numbers too small for a double become zero with
    // their sign kept, unlike `1e400`, which is refused.
    const Case cases[] = {
        {"0", K::u64, 0},
        {"42", K::u64, 42},
        {"9999999999999999999", K::u64, 0},
        {"18446744073709551615", K::u64, 0},
        {"99999999999999999999", K::f64, 1e20},
        {"18446744073709551616", K::f64, 18446744073709551616.0},
        {"-1", K::i64, 0},
        {"-9223372036854775808", K::i64, 0},
        {"-9223372036854775809", K::f64, -9223372036854775809.0},
        {"-0", K::f64, -0.0},
        {"1.0", K::f64, 1.0},
        {"1e2", K::f64, 100.0},
        {"1E+2", K::f64, 100.0},
        {"2.5e-1", K::f64, 0.25},
        {"1e-400", K::f64, 0.0},
        {"-1e-400", K::f64, -0.0},
        {"4.9e-324", K::f64, 4.9406564584124654e-324},
        {"1.7976931348623157e308", K::f64, 1.7976931348623157e308},
    };
    // Each number read at the end of the text and before more of it.
    for (const auto& c : cases) {
        // The braced list owns both strings until the loop ends, so the reader may look into them.
        // The added comma checks that a number stops at the same place whether or not more text
        // follows.
        for (const std::string& text : {c.text, c.text + ","}) {
            auto r = JsonReader::from_str(text);
            auto n = r.read_number();
            ASSERT_TRUE(n) << text << ": " << n.error().to_string();
            EXPECT_EQ(n->kind, c.kind) << text;
            if (c.kind == K::f64) {
                EXPECT_EQ(n->f, c.value) << text;
                // 0.0 and -0.0 compare equal, so the sign needs a check of its own.
                EXPECT_EQ(std::signbit(n->f), std::signbit(c.value)) << text;
            }
            EXPECT_EQ(r.offset(), c.text.size());
        }
    }
    // The table compares only the kind of whole numbers; their values are checked here, at the
    // ends of the ranges, where a detour through a double would round them.
    EXPECT_EQ(JsonReader::from_str("9999999999999999999").read_number()->u, 9999999999999999999ULL);
    EXPECT_EQ(JsonReader::from_str("9999999999999999999,").read_number()->u, 9999999999999999999ULL);
    EXPECT_EQ(JsonReader::from_str("42]").read_number()->u, 42u);
    EXPECT_EQ(JsonReader::from_str("18446744073709551615").read_number()->u, UINT64_MAX);
    EXPECT_EQ(JsonReader::from_str("-9223372036854775808").read_number()->i, INT64_MIN);
}

TEST(JsonStrings, EscapesResolveInBothForms) {
    // The surrogate pair D83D DE00 makes one character: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600,
    // which is f0 9f 98 80 in UTF-8. The string with the NUL is built from a count, because a
    // literal would end there and be empty.
    const std::pair<std::string, std::string> cases[] = {
        {R"("plain")", "plain"},
        {R"("a\"b\\c\/d")", "a\"b\\c/d"},
        {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
        {R"("\u00e9\u00E9")", "\xc3\xa9\xc3\xa9"},
        {R"("\u20ac")", "\xe2\x82\xac"},
        {R"("\uD83D\uDE00")", "\xf0\x9f\x98\x80"},
        {R"("\u0000")", std::string(1, '\0')},
        {"\"\xc3\xa9\xf0\x9f\x98\x80\"", "\xc3\xa9\xf0\x9f\x98\x80"},
    };
    for (const auto& [text, expected] : cases) {
        for (auto reader : {JsonReader::from_bytes(text), JsonReader::from_str(text)}) {
            // Room for the reader to resolve escapes in. It is declared before the result and so
            // outlives it, whether or not the result refers to it.
            std::string scratch;
            auto s = reader.read_string(scratch);
            ASSERT_TRUE(s) << text << ": " << s.error().to_string();
            EXPECT_EQ(*s, expected) << text;
            EXPECT_TRUE(reader.end());
        }
    }
}

// Long strings are passed a block at a time, four blocks while there are
// four: whatever ends or breaks the run (a quote, an escape, a control, a
// byte above ASCII) counts wherever it stands.
TEST(JsonStrings, EveryByteThatStopsARunCountsAtEveryPlace) {
    const std::string plain(100, 'a');
    // The end is included: at 100 the special byte stands right before the closing quote, at 0
    // right after the opening one. The places between them cross every block boundary of the run.
    for (std::size_t at = 0; at <= plain.size(); ++at) {
        const std::string before = plain.substr(0, at), after = plain.substr(at);
        const std::pair<std::string, std::string> reads[] = {
            {before + "\\\"" + after, before + "\"" + after},
            {before + "\xc3\xa9" + after, before + "\xc3\xa9" + after},
        };
        for (const auto& [inside, expected] : reads) {
            // A reader reads a text it does not own.
            const std::string doc = "\"" + inside + "\"";
            for (auto reader : {JsonReader::from_bytes(doc), JsonReader::from_str(doc)}) {
                std::string scratch;
                auto s = reader.read_string(scratch);
                ASSERT_TRUE(s) << at << ": " << s.error().to_string();
                EXPECT_EQ(*s, expected) << at;
                EXPECT_TRUE(reader.end()) << at;
            }
        }
        // The first quote ends the string: the rest is left to read.
        const std::string two = "\"" + before + "\"" + after + "\"";
        auto quoted = JsonReader::from_str(two);
        std::string scratch;
        auto s = quoted.read_string(scratch);
        ASSERT_TRUE(s) << at;
        EXPECT_EQ(*s, before) << at;
        EXPECT_FALSE(quoted.end()) << at;
        // One byte that JSON forbids in a string and one that is never valid UTF-8. The bytes form
        // is used because the text form does not check the second.
        for (const std::string& bad : {std::string("\x01"), std::string("\xff")}) {
            const std::string doc = "\"" + before + bad + after + "\"";
            auto reader = JsonReader::from_bytes(doc);
            EXPECT_FALSE(reader.read_string(scratch)) << at << " " << testing::PrintToString(bad);
        }
    }
}

TEST(JsonDepth, SameLimitForTreesAndSkipsAreUnlimited) {
    // 127 open levels are the most a tree may have. The 128th bracket is refused as it is read,
    // hence column 128 in the error below.
    const std::string ok = std::string(127, '[') + std::string(127, ']');
    EXPECT_TRUE(parse_json_text(ok));
    const std::string deep = std::string(128, '[') + std::string(128, ']');
    auto r = parse_json_str(deep);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "recursion limit exceeded at line 1 column 128");

    std::string objects;
    // Objects count against the same budget as arrays; here the 128th brace is one too many.
    for (int i = 0; i < 128; ++i) objects += "{\"a\":";
    objects += "1" + std::string(128, '}');
    auto o = parse_json_text(objects);
    ASSERT_FALSE(o);
    EXPECT_EQ(o.error().message, "recursion limit exceeded");

    // The budget is given back when a level closes.
    std::string siblings = "[";
    // No more than 101 levels are open at once, the outer array and 100 within it. If closed
    // levels still counted, the second group would already pass the limit.
    for (int i = 0; i < 200; ++i) siblings += std::string(100, '[') + std::string(100, ']') + ",";
    siblings += "0]";
    EXPECT_TRUE(parse_json_text(siblings));
}

TEST(JsonDepth, HugeRunOfBracketsNeverOverflowsTheStack) {
    // 16 * 1024 * 1024 brackets, 16,777,216 of them: a reader that called itself once for each
    // level would run out of stack.
    const std::size_t n = std::size_t{16} << 20;
    std::string open(n, '[');
    EXPECT_EQ(parse_json_text(open).error().message, "recursion limit exceeded");

    // The skip has no depth limit, so it must go through all the brackets and fail only for want
    // of an end. The column equal to n shows that it got there.
    auto unterminated = JsonReader::from_bytes(open);
    auto e = unterminated.skip_value();
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().message, "EOF while parsing a list");
    EXPECT_EQ(e.error().column, n);

    // Closes every level again, so the skip has to keep track of the full depth and come out
    // exactly at the end.
    std::string balanced = open + std::string(n, ']');
    auto skip = JsonReader::from_bytes(balanced);
    EXPECT_TRUE(skip.skip_value());
    EXPECT_TRUE(skip.end());
}

TEST(JsonSkip, ChecksSyntaxOnlyAndStopsAfterTheValue) {
    struct Case {
        std::string text;
        std::string error;  // empty: skips fine
        std::size_t rest;   // bytes left after a good skip
    };
    // A skip stops right after its value: behind the first object a space and a comma are left, 2
    // bytes. Faults are reported at the same places as in reading. Numbers are judged alike too:
    // 1e999 is refused, while 1e-999 and a whole number one past the u64 range are good, since
    // they have a value as doubles.
    const Case cases[] = {
        {R"({"a":[1,{"b":"\u00e9"}],"c":null} ,)", "", 2},
        {"[true,false,null,-1.5e3,\"x\"]", "", 0},
        {"\"\xff\"", "", 0},  // not converted, so not checked for UTF-8
        {"[[[1,]]]", "trailing comma at line 1 column 6", 0},
        {R"({"a":1,})", "trailing comma at line 1 column 8", 0},
        {R"({"a" 1})", "expected `:` at line 1 column 6", 0},
        {"{1:1}", "key must be a string at line 1 column 2", 0},
        {"[1 2]", "expected `,` or `]` at line 1 column 4", 0},
        {R"({"a":1 2})", "expected `,` or `}` at line 1 column 8", 0},
        {"[nul]", "expected ident at line 1 column 5", 0},
        {"[01]", "invalid number at line 1 column 3", 0},
        {"[1e999]", "number out of range at line 1 column 6", 0},  // range-checked as in reading
        {"{\"a\":-1e400}", "number out of range at line 1 column 11", 0},
        {"[1e308,1e-999,18446744073709551616]", "", 0},
        {"{\"a\":[", "EOF while parsing a list at line 1 column 6", 0},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 6", 0},
        {R"(["\q"])", "invalid escape at line 1 column 4", 0},
        {"", "EOF while parsing a value at line 1 column 0", 0},
        {"[1 ,\n\t2\r\n] ", "", 1},  // white space on both sides of the separators
        {"[1,", "EOF while parsing a value at line 1 column 3", 0},
        {"{\"a\":1 ,", "EOF while parsing a value at line 1 column 8", 0},
    };
    for (const auto& c : cases) {
        auto r = JsonReader::from_bytes(c.text);
        auto e = r.skip_value();
        if (c.error.empty()) {
            ASSERT_TRUE(e) << c.text << ": " << e.error().to_string();
            EXPECT_EQ(r.input().size() - r.offset(), c.rest) << c.text;
        } else {
            ASSERT_FALSE(e) << c.text;
            // Compares the printed form, so the message, line and column are all checked at once.
            EXPECT_EQ(e.error().to_string(), c.error);
        }
    }
}
