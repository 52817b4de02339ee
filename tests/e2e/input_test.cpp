// Input as editors and shells hand it over, end to end: a byte-order mark at
// the start of stdin or of a batch file, a stdin that holds "-", and text
// saved as UTF-16.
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

// What an older Windows shell writes with `>`: UTF-16 with its mark. Said
// to be UTF-16, with how to mend it, wherever text is read; nothing is sent.
TEST_F(EditorInput, AUtf16TextIsSaidToBeUtf16) {
    const std::string little(
        "\xFF\xFEx\0^\0"
        "2\0\n\0",
        10);
    const std::string big(
        "\xFE\xFF\0x\0^\0"
        "2\0\n",
        10);
    const std::string hint = "hint: save it as UTF-8 and run the command again\n";
    const std::string queries = file(little, "queries.txt");
    struct Case {
        std::string name;
        std::string args;
        std::optional<std::string> stdin_text;
        std::string err;
        int code;
    };
    const std::vector<Case> cases{
        {"query -", "query -", little, "error: cannot read stdin: it is UTF-16 text, not UTF-8\n" + hint, 2},
        {"bare -, big-endian", "-", big, "error: cannot read stdin: it is UTF-16 text, not UTF-8\n" + hint, 2},
        {"check -", "check -", little, "error: cannot read stdin: it is UTF-16 text, not UTF-8\n" + hint, 2},
        {"batch from stdin", "batch", little, "error: cannot read stdin: it is UTF-16 text, not UTF-8\n" + hint, 2},
        {"batch file", "batch " + queries, std::nullopt,
         "error: cannot read " + queries.substr(1, queries.size() - 2) + ": it is UTF-16 text, not UTF-8\n" + hint, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = run(c.args, c.stdin_text.value_or(""));
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_TRUE(service.requests().empty());

    // config.toml too: its one warning says so, and the run goes on.
    std::filesystem::create_directories(box.config);
    std::ofstream(box.config / "config.toml", std::ios::binary) << std::string("\xFF\xFEo\0=\0", 6);
    const Result r = run("config get output", "");
    EXPECT_EQ(r.err,
              "warning: cannot read " + (box.config / "config.toml").string() + ": it is UTF-16 text, not UTF-8\n");
    EXPECT_EQ(r.out, "auto\n");
}

}  // namespace
