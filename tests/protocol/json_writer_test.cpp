/*
 * Pins the exact text the JSON writer gives for floats, strings and whole trees, and feeds much of
 * it back through the reader to show that nothing is lost. Float tests cover the notation, exact
 * round trips and independence from the C locale. String tests cover the required escapes and the
 * extra ones for control and direction characters. The last test fixes the compact and indented
 * layouts.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "protocol/json_reader.hpp"
#include "protocol/json_value.hpp"
#include "protocol/json_writer.hpp"
#include "tests/support/needs.hpp"

using namespace tessarin::protocol;

namespace {
std::string f64_text(double v) {
    std::string out;
    write_f64(out, v);
    return out;
}
}  // namespace

TEST(JsonWriter, FloatForms) {
    // Plain digits run from 0.00001 to just below 1e16, with .0 added to whole values. Beyond
    // either end an exponent is used: 0.000001 gives 1e-6 and 1e16 stays 1e16. JSON has no number
    // for NaN or infinity, so those become null.
    const std::pair<double, const char*> cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.0, "1.0"},
        {100.0, "100.0"},
        {-3.5, "-3.5"},
        {2.5, "2.5"},
        {12.34, "12.34"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {1e15, "1000000000000000.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e16"},
        {1.2345e20, "1.2345e20"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(f64_text(v), text) << v;
    // format_f64 names the non-finite values that write_f64 turns into null.
    EXPECT_EQ(format_f64(std::numeric_limits<double>::quiet_NaN()), "NaN");
    EXPECT_EQ(format_f64(-std::numeric_limits<double>::infinity()), "-inf");
}

TEST(JsonWriter, FloatsReadBackBitForBit) {
    std::mt19937_64 rng(12345);
    for (int i = 0; i < 20000; ++i) {
        // Random bits, unlike random numbers from a range, spread over all exponents and both
        // signs. Patterns that are NaN or infinite are skipped, since they are written as null and
        // no number could be read back.
        std::uint64_t bits = rng();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v)) continue;
        const std::string text = f64_text(v);
        auto reader = JsonReader::from_str(text);
        auto n = reader.read_number();
        ASSERT_TRUE(n) << text;
        // Whole values are written with .0 or an exponent, so they must come back as floats and
        // not as an integer kind.
        ASSERT_EQ(n->kind, JsonNumber::Kind::f64) << text;
        // Compares the bytes because == would accept 0.0 in place of -0.0.
        ASSERT_EQ(std::memcmp(&n->f, &v, sizeof v), 0) << text;
    }
}

TEST(JsonWriter, FloatsIgnoreTheLocale) {
    // A later setlocale call may overwrite the string this pointer refers to, so the name is
    // copied before the locale changes.
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    // The second locale is tried only if the first is not installed. A failed setlocale leaves the
    // current locale as it was.
    TESSARIN_NEEDS(std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "fr_FR.UTF-8"),
                   "no locale with a decimal comma installed (de_DE.UTF-8 or fr_FR.UTF-8)");
    EXPECT_EQ(f64_text(2.5), "2.5");
    // 1e-400 is too small for a double and reads as zero instead of failing, while 2.5e-320 is
    // subnormal and must not be flushed to zero.
    auto n = JsonReader::from_str("1e-400").read_number();
    EXPECT_TRUE(n && n->f == 0.0);
    auto tiny = JsonReader::from_str("2.5e-320").read_number();
    EXPECT_TRUE(tiny && tiny->f > 0.0);
    // The locale belongs to the whole process, so it is put back for later tests. A failed EXPECT
    // does not return, so this line is still reached after one.
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(JsonWriter, StringEscapes) {
    // The text with a zero byte needs its length of 3 given, or the string would end before its
    // first character.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", R"("plain")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"\x7f/\xc3\xa9", "\"\x7f/\xc3\xa9\""},
        {"", R"("")"},
    };
    for (const auto& [text, expected] : cases) {
        // The leading x shows that the writer appends and leaves earlier text alone.
        std::string out = "x";
        write_escaped_str(out, text);
        EXPECT_EQ(out, "x" + expected);
    }
}

TEST(JsonWriter, CharactersATerminalWouldActOnAreEscaped) {
    // The C1 controls (U+009B reads as CSI on some terminals, U+0085 as a
    // new line), the bidirectional controls and marks: as \u escapes.
    const std::pair<std::string, std::string> cases[] = {
        {"\xc2\x80\xc2\x85\xc2\x9b\xc2\x9f", R"("\u0080\u0085\u009b\u009f")"},
        {"a\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad\xe2\x80\xae"
         "b",
         R"("a\u202a\u202b\u202c\u202d\u202eb")"},
        {"\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", R"("\u2066\u2067\u2068\u2069")"},
        {"\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", R"("\u200e\u200f\u061c")"},
        // Their neighbours are written as they are: no-break space, zero-width
        // space, line separator, U+2065, U+206A, an Arabic letter, é, DEL.
        {"\xc2\xa0\xe2\x80\x8b\xe2\x80\xa8\xe2\x81\xa5\xe2\x81\xaa\xd8\x9d\xc3\xa9\x7f",
         "\"\xc2\xa0\xe2\x80\x8b\xe2\x80\xa8\xe2\x81\xa5\xe2\x81\xaa\xd8\x9d\xc3\xa9\x7f\""},
        // Cut short at the end of the text: kept as the bytes they are.
        {"x\xc2", "\"x\xc2\""},
        {"x\xe2\x80", "\"x\xe2\x80\""},
    };
    for (const auto& [text, expected] : cases) {
        std::string out;
        write_escaped_str(out, text);
        EXPECT_EQ(out, expected);
    }
    // Any JSON reader reads the same value back, compact or indented.
    const std::string unsafe =
        "\xc2\x9b"
        "2J\xe2\x80\xae"
        "x\xe2\x81\xa6";
    // The same string serves as member name and as array element, so both paths must escape it.
    JsonValue v = JsonValue::object({{unsafe, JsonValue::array({unsafe})}});
    for (const std::string& text : {to_json_text(v), to_json_pretty_text(v)}) {
        EXPECT_EQ(text.find("\xc2\x9b"), std::string::npos) << text;
        EXPECT_EQ(text.find("\xe2\x80\xae"), std::string::npos) << text;
        auto read = parse_json_text(text);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, v);
    }
}

TEST(JsonWriter, CompactAndIndentedLayouts) {
    auto v = parse_json_text(R"({"a":[1,{}],"b":[],"c":{"d":null}})");
    ASSERT_TRUE(v);
    EXPECT_EQ(to_json_text(*v), R"({"a":[1,{}],"b":[],"c":{"d":null}})");
    // Empty containers stay on one line even when indented. The default step is two spaces a
    // level, and the second argument below replaces it with a tab.
    EXPECT_EQ(to_json_pretty_text(*v),
              "{\n"
              "  \"a\": [\n"
              "    1,\n"
              "    {}\n"
              "  ],\n"
              "  \"b\": [],\n"
              "  \"c\": {\n"
              "    \"d\": null\n"
              "  }\n"
              "}");
    EXPECT_EQ(to_json_pretty_text(JsonValue::parse("[1]"), "\t"), "[\n\t1\n]");
    // A tree built in code can hold a NaN, which JSON text cannot spell.
    EXPECT_EQ(to_json_text(JsonValue(std::numeric_limits<double>::quiet_NaN())), "null");
}
