/*
 * Holds the compact and the indented writer of MethodInfo to their exact bytes. Two fixtures feed
 * the tests, one with little more than its names set and one with the optional members filled in,
 * and two helpers gather each writer's output in a string so that whole texts can be compared. The
 * last test passes the compact text through Python and expects its indented dump to equal the
 * indented writer's output, which ties the two forms to each other as well.
 */
#include "protocol/documents.hpp"
#include "tests/support/needs.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace tessarin::protocol {
namespace {

// Leaves binds empty and the optional members unset: the writers still give `"binds":[]`, but no
// kinds, template, why, formula or routine.
MethodInfo engine() {
    MethodInfo m;
    m.id = "engine";
    m.kind = "fallback";
    m.name = "Engine";
    return m;
}

MethodInfo parts() {
    MethodInfo m;
    m.id = "integrate.parts";
    m.kind = "rule";
    m.name = "Integration by parts";
    m.binds = {"c", "x"};
    m.kinds = {{"c", "expression"}, {"x", "symbol"}};
    // The backquotes and braces are plain text to the writers and come out unchanged, while the
    // backslashes in why and formula come out doubled.
    m.template_text = TextTex{"Take `u` = {c}", "u = {c}"};
    m.why = TextTex{"because", "\\because"};
    m.formula = "\\int u\\,dv = uv - \\int v\\,du";
    m.routine = true;
    return m;
}

std::string compact(const MethodInfo& m) {
    std::string out;
    MethodInfo::write_to_text(out, m);
    return out;
}
std::string pretty(const MethodInfo& m) {
    std::string out;
    MethodInfo::write_to_pretty_text(out, m);
    return out;
}

TEST(MethodInfoWriter, WritesMembersInOrderWithOmissions) {
    EXPECT_EQ(compact(engine()), R"({"id":"engine","kind":"fallback","name":"Engine","binds":[]})");
    EXPECT_EQ(
        compact(parts()),
        R"({"id":"integrate.parts","kind":"rule","name":"Integration by parts","binds":["c","x"],)"
        R"("kinds":[["c","expression"],["x","symbol"]],"template":{"text":"Take `u` = {c}","tex":"u = {c}"},)"
        R"("why":{"text":"because","tex":"\\because"},"formula":"\\int u\\,dv = uv - \\int v\\,du","routine":true})");
    MethodInfo plain = parts();
    plain.routine = false;
    // A false routine is left out, not written as `false`. Searching for the bare word is enough,
    // since no other text in this fixture contains it.
    EXPECT_EQ(compact(plain).find("routine"), std::string::npos);
    EXPECT_EQ(pretty(engine()),
              "{\n  \"id\": \"engine\",\n  \"kind\": \"fallback\",\n  \"name\": \"Engine\",\n  \"binds\": []\n}");
}

TEST(MethodInfoWriter, IndentedFormLaysOutKindsOneStringALine) {
    const std::string text = pretty(parts());
    EXPECT_NE(text.find("  \"kinds\": [\n    [\n      \"c\",\n      \"expression\"\n    ],\n    [\n"),
              std::string::npos)
        << text;
    // Nested inside an array of all entries, one level in.
    std::string all;
    codec::PrettyArray array(all, 0);
    // The writer is told the level it starts at, so its inner lines and closing brace are indented
    // to fit the array around it. The closing bracket comes from end(), which has to run before
    // the text is compared.
    MethodInfo::write_to_pretty_text(array.element(), engine(), array.inner_level());
    array.end();
    EXPECT_EQ(all,
              "[\n  {\n    \"id\": \"engine\",\n    \"kind\": \"fallback\",\n    \"name\": \"Engine\",\n    \"binds\": "
              "[]\n  }\n]");
}

// Python's json module as an outside judge of the indented layout.
TEST(MethodInfoWriter, IndentedLayoutMatchesPython) {
    TESSARIN_NEEDS(std::system("python3 -c 'import json' >/dev/null 2>&1") == 0, "python3 missing");
    const std::string in = testing::TempDir() + "method_in.json";
    const std::string out = testing::TempDir() + "method_out.json";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Python opens it.
    std::ofstream(in) << compact(parts());
    // json.dumps ends without a newline and ensure_ascii=False keeps characters above ASCII as
    // they are, so the file can be compared byte for byte.
    const std::string cmd =
        "python3 -c 'import json,sys; v=json.load(open(sys.argv[1])); "
        "open(sys.argv[2],\"w\").write(json.dumps(v, indent=2, ensure_ascii=False))' " +
        in + " " + out;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream f(out);
    const std::string expected((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(pretty(parts()), expected);
}

}  // namespace
}  // namespace tessarin::protocol
