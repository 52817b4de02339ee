/*
 * Renders one JSON answer by two routes and expects the same text from both. The first route
 * parses the whole body into a response and renders it in one call; the second reads a record plus
 * an index, and writes line by line with the lists drawn from that index. Both routes clean their
 * data with the same secret before anything is rendered. The comparison then runs over every mix
 * of the three detail levels with `verbose` and `why` on and off.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assist/render/indexed_lists.hpp"
#include "assist/render/query_text.hpp"
#include "protocol/json_writer.hpp"
#include "protocol/response_codec.hpp"
#include "protocol/safe_copy.hpp"

namespace tessarin::assist {
namespace {

using protocol::QueryResponse;

// Routine and non-routine rules, nesting, a repeated id, a parent that is
// missing, paragraphs, engine steps, bindings (in the catalogue's order and
// not, names that cleaning or masking makes equal), every long list in both
// shapes, texts to clean and the secret.
const char* const body = R"json({"id":"q","status":"solved","result":{"input":"x^2/2","tex":"\\frac{x^2}{2}"},
 "effort":{"level":"standard","cut":false},"usage":{"credits":1},"steps_available":true,
 "methods":[{"id":"integrate.parts"},["m\u001b[2J sk_secret_token_1234"]],"check":{"kind":"numeric","points":3},
 "messages":[{"head":"h\u0007","text":"sk_secret_token_1234 here"},["h2","t2"]],
 "steps":{"verified":true,"task":"integrate.indefinite","method":"integrate.parts",
  "items":[
   {"id":1,"rule":"integrate.substitution","on":{"input":"f(x)","tex":"f"},"to":{"input":"u=g"}},
   {"id":2,"parent":1,"rule":"integrate.power","on":{"input":"x\u001b[2J"}},
   {"id":3,"parent":1,"rule":"integrate.constant","on":{"input":"c"}},
   {"id":4,"parent":1,"rule":"engine","method":"risch sk_secret_token_1234","on":{"input":"e"},"state":{"input":"s","tex":"S"}},
   {"id":5,"rule":"integrate.simplify","on":{"input":"a"},"bind":{"z\u009b":{"input":"1"},"n":{"tex":"q"}}},
   {"id":5,"rule":"integrate.simplify","on":{"input":"b"}},
   {"id":6,"parent":42,"rule":"sk_secret_token_1234","on":{"input":"k"},
    "explanation":{"text":"We split \u202e it","tex":"t","why":{"text":"because","tex":"w"}}},
   {"id":7,"parent":6,"rule":"integrate.constant_of_integration","on":{"input":"C"}},
   {"id":8,"rule":"integrate.parts","on":{"input":"x e^x"},"bind":{"zz":{"input":"1"},"v":{"input":"e^x","tex":"e^x"},
    "a\u009b":{"input":"csi"},"a":{"input":"plain"},"a\u001b":{"input":"esc"},"sk_secret_token_1234":{"input":"k"},
    "du":{"input":"dx sk_secret_token_1234"},"u":{"input":"x\u001b[2J"},"\u0041":{},"sk_secret_token_12345":{"tex":"t"}}}],
  "assumptions":[{"input":"x > 0"},{"tex":"a \\ne 0"},{}],
  "alternatives":[{"method":"integrate.substitution","answer":{"input":"y","tex":"Y"},"assumptions":[{"input":"u\u009b > 0"}],
   "items":[{"id":1,"rule":"integrate.power","on":{"input":"p"}},{"id":2,"parent":1,"rule":"integrate.power","on":{"input":"r"}},
    {"id":3,"rule":"integrate.substitution","on":{"input":"s"},"bind":{"w":{},"u":{"input":"g"},"b\u202e":{"input":"bidi"},"b":{}}}]},
   {"method":"integrate.parts","items":[]},["sk_secret_token_1234",[[1,null,"integrate.power",null,{"input":"q"}]],null,{"kind":"exact_residual"},[{}]]]}})json";

TEST(IndexedLists, RenderTheLinesOfTheRecords) {
    const std::string secret = "sk_secret_token_1234";
    auto value = protocol::parse_json_text(body);
    ASSERT_TRUE(value);
    auto full = QueryResponse::read_from_value(std::move(*value));
    ASSERT_TRUE(full);
    // Changes the response in place, so it has to come before the loops: the text rendered from
    // `full` is the reference for each comparison below.
    make_terminal_safe(*full, secret);

    std::string text = body;
    auto indexed = protocol::read_indexed_answer(text, true);
    ASSERT_TRUE(indexed);
    // A reference, not a copy: cleaning `bare` cleans the record inside `indexed`. That call is
    // not given the index, so `IndexedLists` takes the secret itself.
    QueryResponse& bare = indexed->record;
    make_terminal_safe(bare, secret);
    const IndexedLists lists(indexed->index, secret);

    // 3 detail levels x 2 x 2 gives 12 renderings, all from the same `bare`, `lists` and `full`;
    // only the options are built anew.
    for (const Detail detail : {Detail::brief, Detail::standard, Detail::full}) {
        for (const bool verbose : {false, true}) {
            for (const bool why : {false, true}) {
                RenderOptions options;
                options.query = "q";
                options.sections = {ShowPart::result, ShowPart::tex,     ShowPart::status, ShowPart::notes,
                                    ShowPart::steps,  ShowPart::methods, ShowPart::check};
                options.alternatives_requested = options.steps_requested = true;
                options.detail = detail;
                options.verbose = verbose;
                options.why = why;
                std::string lines;
                // Tells the first line from an empty one. The lines "" and "a" must join to "\na";
                // testing `lines.empty()` instead would give "a" and lose the blank line.
                bool first = true;
                write_query_text(bare, options, &lists.lists(), [&](std::string_view line) {
                    if (!first) lines += '\n';
                    first = false;
                    lines += line;
                });
                // Exact equality, so a line break at the end of the one-call text would fail too:
                // the joined lines get breaks only between them.
                EXPECT_EQ(lines, render_query_text(*full, options))
                    << "detail " << static_cast<int>(detail) << " verbose " << verbose << " why " << why;
                // Equality alone would pass if both routes showed the secret. The search also
                // finds it inside a longer word, such as the bind name in the body that adds a 5
                // to it.
                EXPECT_EQ(lines.find(secret), std::string::npos);
            }
        }
    }
}

}  // namespace
}  // namespace tessarin::assist
