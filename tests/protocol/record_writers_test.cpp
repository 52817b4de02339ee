/*
 * Checks the text that the response records are written as, both through a JsonValue tree and
 * straight to text. The small tests compare literal JSON, while the last one writes a derivation
 * to a temporary file, lets Python lay it out again and compares the result with the indented
 * writer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "protocol/codec.hpp"
#include "protocol/json_writer.hpp"
#include "protocol/response_codec.hpp"
#include "tests/support/needs.hpp"

namespace tessarin::protocol {
namespace {

using codec::write_to_text;
using codec::write_to_value;

// Items stays empty here, yet it is written as [], unlike the optional members, which are left
// out.
Steps minimal_steps() {
    Steps s;
    s.verified = true;
    return s;
}

TEST(ValueWriters, RecordsHaveTheirShapeAndOmissions) {
    EXPECT_EQ(to_json_text(write_to_value(minimal_steps())), R"({"verified":true,"items":[]})");
    Steps s = minimal_steps();
    // Zero is written because the version is set; only an unset one is omitted.
    s.explanation_version = 0;
    EXPECT_EQ(to_json_text(write_to_value(s)), R"({"verified":true,"items":[],"explanation_version":0})");

    Step step;
    step.id = 1;
    step.rule = "r";
    EXPECT_EQ(to_json_text(write_to_value(step)), R"({"id":1,"rule":"r","on":{}})");
    // The key b is added before a but comes out after it, so bind is written in key order, not in
    // order of insertion.
    step.bind["b"] = Rendered{"1", std::nullopt};
    step.bind["a"] = Rendered{};
    EXPECT_EQ(to_json_text(write_to_value(step)), R"({"id":1,"rule":"r","on":{},"bind":{"a":{},"b":{"input":"1"}}})");
}

TEST(ValueWriters, UsageWritesNonFiniteCreditsAsNullAndUnknownNoticesByKind) {
    Usage u;
    // JSON has no number for NaN, so null stands in for it.
    u.credits = std::nan("");
    u.notice = UsageNotice{UsageNotice::Unknown{}};
    EXPECT_EQ(to_json_text(write_to_value(u)), R"({"credits":null,"notice":{"kind":"unknown"}})");
    u.credits = 3;
    u.notice.reset();
    EXPECT_EQ(write_to_text(u), R"({"credits":3.0})");
}

TEST(TextWriters, EscapedStrings) {
    std::string s;
    // The slash, é and 0x7f pass through unescaped.
    write_escaped_str(s, "\"\\\t\x01/é\x7f");
    EXPECT_EQ(s, "\"\\\"\\\\\\t\\u0001/é\x7f\"");
}

// Python's json module judges the indented layout of a whole derivation.
TEST(TextWriters, IndentedLayoutMatchesPython) {
    TESSARIN_NEEDS(std::system("python3 -c 'import json' >/dev/null 2>&1") == 0, "python3 missing");
    Steps s = minimal_steps();
    s.check = Check{CheckKind::by_construction, 4};
    Step step;
    step.id = 2;
    step.rule = "integrate.parts";
    step.on = Rendered{"x", "x"};
    step.bind["u"] = Rendered{"x", std::nullopt};
    step.explanation = Explanation{"t", std::nullopt, Why{"w", "W"}};
    s.items = {step, step};
    s.assumptions = {Rendered{}};
    const std::string in = testing::TempDir() + "steps_in.json";
    const std::string out = testing::TempDir() + "steps_out.json";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Python opens it.
    std::ofstream(in) << write_to_text(s);
    const std::string cmd =
        "python3 -c 'import json,sys; v=json.load(open(sys.argv[1])); "
        "open(sys.argv[2],\"w\").write(json.dumps(v, indent=2, ensure_ascii=False))' " +
        in + " " + out;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream f(out);
    const std::string expected((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(codec::write_to_pretty_text(s), expected);
    EXPECT_EQ(to_json_text(write_to_value(s)), write_to_text(s));
}

}  // namespace
}  // namespace tessarin::protocol
