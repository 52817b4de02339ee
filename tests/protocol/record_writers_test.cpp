#include "protocol/response_writer.hpp"
#include "tests/support/needs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

namespace tessarin::protocol {
namespace {

using codec::write_to_text;
using codec::write_to_value;

Steps minimal_steps() {
    Steps s;
    s.verified = true;
    return s;
}

TEST(ValueWriters, RecordsHaveTheirShapeAndOmissions) {
    EXPECT_EQ(to_json_text(write_to_value(minimal_steps())), R"({"verified":true,"items":[]})");
    Steps s = minimal_steps();
    s.explanation_version = 0;
    EXPECT_EQ(to_json_text(write_to_value(s)), R"({"verified":true,"items":[],"explanation_version":0})");

    Step step;
    step.id = 1;
    step.rule = "r";
    EXPECT_EQ(to_json_text(write_to_value(step)), R"({"id":1,"rule":"r","on":{}})");
    step.bind["b"] = Rendered{"1", std::nullopt};
    step.bind["a"] = Rendered{};
    EXPECT_EQ(to_json_text(write_to_value(step)), R"({"id":1,"rule":"r","on":{},"bind":{"a":{},"b":{"input":"1"}}})");
}

TEST(ValueWriters, AbsentValuesUnderTheirKeysAreNull) {
    JsonValue o = JsonValue::object();
    codec::write_optional_check_field_to_value(o, std::nullopt);
    codec::write_optional_notice_field_to_value(o, std::nullopt);
    codec::write_optional_query_error_field_to_value(o, std::nullopt);
    codec::write_optional_steps_field_to_value(o, std::nullopt);
    codec::write_string_map_field_to_value(o, "args", {});
    EXPECT_EQ(to_json_text(o), R"({"check":null,"notice":null,"error":null,"steps":null,"args":{}})");
    // A key written again keeps its place.
    codec::write_optional_check_field_to_value(o, Check{CheckKind::numeric, 12});
    EXPECT_EQ(to_json_text(o),
              R"({"check":{"kind":"numeric","points":12},"notice":null,"error":null,"steps":null,"args":{}})");
}

TEST(ValueWriters, UsageWritesNonFiniteCreditsAsNullAndUnknownNoticesByKind) {
    Usage u;
    u.credits = std::nan("");
    u.notice = UsageNotice{UsageNotice::Unknown{}};
    JsonValue o = JsonValue::object();
    codec::write_usage_field_to_value(o, u);
    EXPECT_EQ(to_json_text(o), R"({"usage":{"credits":null,"notice":{"kind":"unknown"}}})");
    u.credits = 3;
    u.notice.reset();
    EXPECT_EQ(write_to_text(u), R"({"credits":3.0})");
}

TEST(TextWriters, CompactMembers) {
    std::string out;
    codec::TextObject o(out);
    codec::write_optional_check_field_to_text(o, Check{CheckKind::numeric, std::nullopt});
    codec::write_effort_field_to_text(o, EffortChoice{EffortChoice::Credits{1000}});
    codec::write_effort_field_to_text(o, EffortChoice{EffortChoice::Level{Effort::deep}});
    codec::write_effort_field_to_text(o, std::nullopt);
    codec::write_format_list_field_to_text(o, {});
    codec::write_args_field_to_text(o, {});
    codec::write_text_tex_field_to_text(o, "why", std::nullopt);
    codec::write_at_field_to_text(o, 7);
    o.end();
    EXPECT_EQ(
        out,
        R"({"check":{"kind":"numeric"},"effort":1000,"effort":"deep","effort":null,"format":[],"args":{},"why":null,"at":7})");
    std::string s;
    write_escaped_str(s, "\"\\\t\x01/é\x7f");
    EXPECT_EQ(s, "\"\\\"\\\\\\t\\u0001/é\x7f\"");
}

TEST(TextWriters, IndentedMembersAndEmptyContainers) {
    std::string out;
    codec::PrettyObject o(out, 0);
    codec::write_args_field_to_pretty_text(o, {});
    codec::write_args_field_to_pretty_text(o, {{"b", "2"}, {"a", "1"}});
    codec::write_text_tex_field_to_pretty_text(o, "template", std::pair<std::string, std::string>{"t", "x"});
    codec::write_u64_field_to_pretty_text(o, "count", 3);
    codec::end_object_pretty(o);
    EXPECT_EQ(out,
              "{\n  \"args\": {},\n  \"args\": {\n    \"a\": \"1\",\n    \"b\": \"2\"\n  },\n"
              "  \"template\": {\n    \"text\": \"t\",\n    \"tex\": \"x\"\n  },\n  \"count\": 3\n}");
    std::string empty;
    codec::PrettyObject e(empty, 0);
    codec::end_object_pretty(e);
    EXPECT_EQ(empty, "{}");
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
