/*
 * Pins down how a StepCheckResponse is read from JSON and how a StepCheckRequest is written to it.
 * The answer tests go through `read`, which parses the text to a JSON value and then reads the
 * struct from it; `error_of` reduces that result to one string so that refusals fit in a table.
 * The request test compares the whole written text, so the order of the members counts too.
 */
#include <gtest/gtest.h>

#include <string>

#include "protocol/json_value.hpp"
#include "protocol/step_check.hpp"

namespace tessarin::protocol {
namespace {

JsonResult<StepCheckResponse> read(std::string_view text) {
    auto value = parse_json_str(text);
    if (!value) return std::unexpected(std::move(value.error()));
    return codec::read_from_value<StepCheckResponse>(std::move(*value));
}

std::string error_of(std::string_view text) {
    auto r = read(text);
    return r ? "ok" : r.error().message;
}

TEST(StepCheckResponseReader, SmallestAnswerTakesTheDefaults) {
    // A verdict the reader doesn't know becomes `unknown` and the extra member is skipped; neither
    // is an error. Comparing with a default-built response checks the absent members too.
    auto r = read(R"({"usage":{"credits":2},"result":"something_new","id":"s","extra":[1]})");
    ASSERT_TRUE(r) << r.error().message;
    StepCheckResponse expected;
    expected.id = "s";
    expected.result = StepVerdict::unknown;
    expected.usage.credits = 2;
    EXPECT_EQ(*r, expected);
}

TEST(StepCheckResponseReader, EveryMemberAndTheArrayForm) {
    StepCheckResponse expected;
    expected.id = "s";
    expected.result = StepVerdict::later;
    expected.step = 3;
    expected.matched = Rendered{"x", "x"};
    expected.skipped = 1;
    expected.evidence = Evidence::sampled;
    expected.points = 12;
    expected.cut = expected.truncated = expected.capped = true;
    expected.method = "integrate.parts";
    expected.usage.credits = 4;
    expected.usage.balance = 10;
    EXPECT_EQ(read(R"({"id":"s","result":"later","step":3,"matched":{"input":"x","tex":"x"},"skipped":1,)"
                   R"("evidence":"sampled","points":12,"cut":true,"truncated":true,"capped":true,)"
                   R"("method":"integrate.parts","usage":{"credits":4,"balance":10}})"),
              expected);
    EXPECT_EQ(read(R"(["s","later",3,{"input":"x","tex":"x"},1,"sampled",12,true,true,true,"integrate.parts",)"
                   R"({"credits":4,"balance":10}])"),
              expected);
}

TEST(StepCheckResponseReader, Refusals) {
    // Of the members tried here, `step`, `evidence`, `matched` and `method` take null as absent,
    // while `skipped` and `cut` may be left out but refuse null. The array of two gives length 11
    // because absent positions take their defaults until `usage`, the twelfth, which has none:
    // eleven positions were passed by then.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"id":"s","result":"current"})", "missing field `usage`"},
        {R"({"result":"current","usage":{"credits":0}})", "missing field `id`"},
        {R"({"id":"s","result":null,"usage":{"credits":0}})", "invalid type: null, expected string or map"},
        {R"({"id":"s","result":"current","skipped":null,"usage":{"credits":0}})", "invalid type: null, expected u32"},
        {R"({"id":"s","result":"current","cut":null,"usage":{"credits":0}})", "invalid type: null, expected a boolean"},
        {R"({"id":"s","result":"current","step":null,"evidence":null,"matched":null,"method":null,"usage":{"credits":0}})",
         "ok"},
        {R"(["s","current"])", "invalid length 11, expected struct StepCheckResponse with 12 elements"},
        {R"("s")", "invalid type: string \"s\", expected struct StepCheckResponse"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(error_of(text), expected) << text;
}

TEST(StepCheckRequestWriter, LeavesOutWhatIsUnsetAndEscapesTexts) {
    StepCheckRequest plain;
    plain.query = "x^2";
    plain.state = "x^2";
    plain.candidate = "2*x";
    StepCheckRequest no_formats = plain;
    // An emptied list is written as `[]`, while the untouched default is left out, so the default
    // isn't an empty list.
    no_formats.format.clear();
    StepCheckRequest quoted = plain;
    quoted.candidate = "\"a\\b\"\t\x01 ü";
    StepCheckRequest levels = plain;
    // Credits are written as the bare number 300. The empty `method` set below is still written,
    // because being empty isn't the same as being unset.
    levels.effort = EffortChoice{EffortChoice::Credits{300}};
    levels.depth = StepCheckDepth::form;
    levels.method = "";
    const std::pair<StepCheckRequest, std::string> cases[] = {
        {plain, R"({"query":"x^2","state":"x^2","candidate":"2*x"})"},
        {no_formats, R"({"query":"x^2","state":"x^2","candidate":"2*x","format":[]})"},
        {quoted, R"({"query":"x^2","state":"x^2","candidate":"\"a\\b\"\t\u0001 ü"})"},
        {levels, R"({"query":"x^2","state":"x^2","candidate":"2*x","effort":300,"depth":"form","method":""})"},
    };
    for (const auto& [request, expected] : cases) EXPECT_EQ(codec::write_to_text(request), expected);
}

}  // namespace
}  // namespace tessarin::protocol
