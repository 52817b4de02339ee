/*
 * Holds the text form of a saved answer to exact bytes. Literal responses are read into records by
 * response_of, wrapped in a Saved with an api, a request and a time, and written by
 * Saved::write_to_text. The first test wants the literal back unchanged inside the text and an
 * equal record from reading it; the second covers input that the reader or the writer changes on
 * the way.
 */
#include "protocol/saved_answer.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tessarin::protocol {
namespace {

// Responses already in the writer's member order and omissions, so the
// saved text must hold them byte for byte.
constexpr std::string_view full_response =
    R"j({"id":"r1","status":"solved","result":{"input":"x*exp(x)-exp(x)","tex":"xe^x-e^x"},)j"
    R"j("methods":[{"id":"integrate.parts"}],"check":{"kind":"numeric","points":12},)j"
    R"j("effort":{"level":"deep","cut":false},)j"
    R"j("steps":{"verified":true,"check":{"kind":"exact_residual"},"truncated":true,"items":[)j"
    R"j({"id":1,"rule":"integrate.parts","on":{"input":"x*exp(x)"},"to":{"input":"y"},)j"
    R"j("bind":{"a":{"tex":"a"},"b":{}},"explanation":{"text":"t","why":{"text":"w","tex":"W"}}},)j"
    R"j({"id":2,"parent":1,"rule":"r","method":"m","on":{},"state":{"tex":"s"}}],)j"
    R"j("task":"integrate","answer":{"input":"y"},"assumptions":[{"input":"x>0"}],"cut":true,)j"
    R"j("explanation_version":0,"alternatives":[{"method":"m","items":[],"answer":{"input":"z"},)j"
    R"j("check":{"kind":"numeric"},"assumptions":[{}]}],"method":"integrate.parts"},)j"
    R"j("steps_available":true,"messages":[{"head":"h","text":"t"}],"error":{"kind":"k","message":"m"},)j"
    R"j("usage":{"credits":3.0,"balance":97.5,"limited_by":"plan","limit":100.0,)j"
    R"j("notice":{"kind":"credits_low","below_percent":10,"left":5.0,"allowance":50.0,"resets_at":"2026-01-01"}}})j";

// The other extreme: just the five members that a response has even when nothing else is set.
constexpr std::string_view bare_response =
    R"j({"id":"r2","status":"cut","effort":{"level":"quick","cut":false},"steps_available":false,"usage":{"credits":0.0}})j";

// ASSERT cannot be used in a function that returns a value, so a failed read is recorded and the
// test goes on with an empty record.
QueryResponse response_of(std::string_view text) {
    auto r = QueryResponse::read_from_value(JsonValue::parse(text));
    EXPECT_TRUE(r) << r.error().to_string();
    return r ? *r : QueryResponse{};
}

std::string saved_text(const Saved& saved) {
    std::string out;
    Saved::write_to_text(out, saved);
    return out;
}

TEST(SavedAnswer, IsWrittenByteForByteAndReadsBackTheSame) {
    for (std::string_view response : {full_response, bare_response}) {
        Saved saved{"https://api.example.test", {}, response_of(response), 1765770000};
        // Of the request only these two fields are set, and only they appear in the text; the rest
        // are left out.
        saved.request.query = "integrate(x*exp(x), x)";
        saved.request.steps = true;
        const std::string text = saved_text(saved);
        EXPECT_EQ(text,
                  R"j({"api":"https://api.example.test","request":{"query":"integrate(x*exp(x), x)","steps":true},)j"
                  R"j("response":)j" +
                      std::string(response) + R"j(,"at":1765770000})j");
        auto back = Saved::read_from_text(text);
        ASSERT_TRUE(back) << back.error().to_string();
        EXPECT_EQ(*back, saved);
    }
}

TEST(SavedAnswer, WritesUnknownNoticesAndNonFiniteCreditsAsReadersExpect) {
    // Not in the writer's form: "mythic" and "mystery" both come back as "unknown", the notice
    // loses its `x`, credits 1 becomes 1.0, and the missing steps_available is written as false.
    QueryResponse r =
        response_of(R"j({"id":"r","status":"partial","effort":{"level":"mythic","cut":true,"lifts_at":"deep"},)j"
                    R"j("usage":{"credits":1,"notice":{"kind":"mystery","x":1}}})j");
    const std::string text = saved_text({"a", {}, r, 0});
    EXPECT_NE(text.find(R"j("effort":{"level":"unknown","cut":true,"lifts_at":"deep"},"steps_available":false,)j"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(R"j("usage":{"credits":1.0,"notice":{"kind":"unknown"}})j"), std::string::npos) << text;
    // Set on the record, since JSON text has no way to carry a NaN.
    r.usage.credits = std::nan("");
    EXPECT_NE(saved_text({"a", {}, r, 0}).find(R"j("credits":null)j"), std::string::npos);
}

}  // namespace
}  // namespace tessarin::protocol
