// Input as editors and shells hand it over, end to end: a byte-order mark at
// the start of stdin or of a batch file, and a stdin that holds "-".
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/e2e/e2e_util.hpp"
#include "tests/e2e/service_run.hpp"
#include "tests/fake_service/service.hpp"
#include "tests/support/test_key.hpp"

namespace {

using json = nlohmann::ordered_json;
using tessarin_e2e::Result;

// U+FEFF as a Windows editor writes it at the start of a UTF-8 file.
const std::string kEditorMark = "\xEF\xBB\xBF";

class EditorInput : public testing::Test {
protected:
    Result run(const std::string& args, const std::string& input) {
        return tessarin_e2e::run_with_service(box, service.base_url(), args,
                                              std::string("TESSARIN_API_KEY=") + test_support::kTestKey, input);
    }
    /// Writes `text` to a file of the sandbox; its path, quoted for the shell.
    std::string file(const std::string& text, const std::string& name) {
        const auto path = box.root / name;
        std::ofstream(path, std::ios::binary) << text;
        return "'" + path.string() + "'";
    }
    /// The bodies the service received on `path`, in order.
    std::vector<json> bodies(std::string_view path) const {
        std::vector<json> out;
        for (const auto& request : service.requests()) {
            if (request.target == path) out.push_back(json::parse(request.body));
        }
        return out;
    }

    tessarin::fake::FakeService service;
    tessarin_e2e::Sandbox box;
};

TEST_F(EditorInput, OneByteOrderMarkAtTheStartOfTheInputIsDropped) {
    const std::string request_line = kEditorMark + R"({"query":"x^2","steps":true})" + "\n";
    struct Case {
        std::string name;
        std::string args;
        std::string stdin_text;
        std::string path;        // where the request goes; empty for the offline check
        std::vector<json> sent;  // the bodies the service gets
    };
    const std::vector<Case> cases{
        {"query -", "query -", kEditorMark + "x^2\n", "/v1/query", {{{"query", "x^2"}}}},
        {"bare -", "-", kEditorMark + "x^2\n", "/v1/query", {{{"query", "x^2"}}}},
        {"ask -", "ask -", kEditorMark + "what is x^2?", "/v1/ask", {{{"text", "what is x^2?"}}}},
        // Without the mark's removal the line is no JSON line and its text is sent as the query.
        {"batch FILE",
         "batch --no-check " + file(request_line, "request.txt"),
         "",
         "/v1/query",
         {{{"query", "x^2"}, {"steps", true}}}},
        {"batch stdin", "batch", request_line, "/v1/query", {{{"query", "x^2"}, {"steps", true}}}},
        {"batch -", "batch -", request_line, "/v1/query", {{{"query", "x^2"}, {"steps", true}}}},
        // A mark further in is text, sent as it stands.
        {"a later mark stays",
         "batch --no-check " + file("x\n" + kEditorMark + "y\n", "later.txt"),
         "",
         "/v1/query",
         {{{"query", "x"}}, {{"query", kEditorMark + "y"}}}},
        {"only one mark goes",
         "query --no-check -",
         kEditorMark + kEditorMark + "x",
         "/v1/query",
         {{{"query", kEditorMark + "x"}}}},
    };
    for (const Case& c : cases) {
        service.reset();
        const Result r = run(c.args, c.stdin_text);
        EXPECT_EQ(r.code, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.err, "") << c.name;
        EXPECT_EQ(bodies(c.path), c.sent) << c.name;
    }

    // The offline check reads the query as the others do.
    const Result checked = run("check -", kEditorMark + "x^2\n");
    EXPECT_EQ(checked.code, 0) << checked.out;
    EXPECT_EQ(checked.out, "ok\n");
}

TEST_F(EditorInput, AStdinHoldingADashIsTheQueryDashReadOnce) {
    for (const std::string args : {"query --no-check -", "--no-check -"}) {
        service.reset();
        const Result r = run(args, "-");
        EXPECT_EQ(r.code, 0) << args << ": " << r.err;
        const std::vector<json> sent{{{"query", "-"}}};
        EXPECT_EQ(bodies("/v1/query"), sent) << args;
    }
}

}  // namespace
