// The check command's JSON document, byte for byte in both layouts.
#include <gtest/gtest.h>

#include <string>

#include "src/commands/check.hpp"

namespace tessarin::commands::check {
namespace {

using assist::CheckReport;
using assist::Diagnostic;
using assist::Severity;

// An empty list stays on one line as `[]` even in the indented layout, and `ok` is true because no
// error is present.
TEST(CheckDocument, AnEmptyReportIsOkInBothLayouts) {
    EXPECT_EQ(report_json({}, false), R"({"ok":true,"diagnostics":[]})");
    EXPECT_EQ(report_json({}, true), "{\n  \"ok\": true,\n  \"diagnostics\": []\n}");
}

// The two reports check both sides of `ok`: an error among the diagnostics makes it false, while a
// warning alone leaves it true.
TEST(CheckDocument, OptionalMembersAppearOnlyWhenTheyHoldSomething) {
    CheckReport report;
    report.diagnostics.push_back(
        Diagnostic{.severity = Severity::warning, .code = "w1", .message = "say \"x\"", .span = {1, 2}});
    Diagnostic full{.severity = Severity::error, .code = "e1", .message = "bad", .span = {0, 3}};
    full.hint = "try";
    full.id = "e1.key";
    // The pairs go in as z, a and come out as a, z, so the document follows key order, not the
    // order written here.
    full.args = {{"z", "1"}, {"a", "2"}};
    // With no code and no arguments, both keys are missing from this fix, while the next one still
    // prints its empty replacement as `"replacement":""`.
    full.fixes.push_back({.title = "use", .span = {0, 1}, .replacement = "y", .code = std::nullopt, .args = {}});
    full.fixes.push_back({.title = "or", .span = {2, 3}, .replacement = "", .code = "c", .args = {{"n", "v"}}});
    report.diagnostics.push_back(full);

    EXPECT_EQ(report_json(report, false),
              R"({"ok":false,"diagnostics":[)"
              R"({"severity":"warning","code":"w1","message":"say \"x\"","span":{"start":1,"end":2}},)"
              R"({"severity":"error","code":"e1","message":"bad","span":{"start":0,"end":3},"hint":"try",)"
              R"("fixes":[{"title":"use","span":{"start":0,"end":1},"replacement":"y"},)"
              R"({"title":"or","span":{"start":2,"end":3},"replacement":"","code":"c","args":{"n":"v"}}],)"
              R"("id":"e1.key","args":{"a":"2","z":"1"}}]})");

    // Removing the error leaves the bare warning, so `ok` turns true and the indented text shows
    // no optional member.
    report.diagnostics.pop_back();
    EXPECT_EQ(report_json(report, true), R"({
  "ok": true,
  "diagnostics": [
    {
      "severity": "warning",
      "code": "w1",
      "message": "say \"x\"",
      "span": {
        "start": 1,
        "end": 2
      }
    }
  ]
})");
}

}  // namespace
}  // namespace tessarin::commands::check
