// The local checker on arbitrary bytes, on the parser's large stack: the same
// text gives the same report, the report keeps its cap, every finding and
// fix points inside the text, the verdict agrees with the findings' severities,
// and the report renders.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "assist/check.hpp"
#include "assist/render/check_report.hpp"
#include "tests/fuzz/big_stack_driver.hpp"
#include "tests/fuzz/fuzz_checks.hpp"

using namespace tessarin;
using fuzz::require;

namespace {

void require_inside(const assist::Span& span, std::size_t size) { require(span.start <= span.end && span.end <= size); }

int check_one(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const assist::CheckReport report = assist::check_query(text);
    require(report.diagnostics.size() <= assist::kMaxReportDiagnostics);
    bool any_error = false;
    for (const auto& d : report.diagnostics) {
        require(!d.message.empty() && !d.code.empty());
        require_inside(d.span, size);
        for (const auto& fix : d.fixes) require_inside(fix.span, size);
        any_error = any_error || d.severity == assist::Severity::error;
    }
    require(report.ok() == !any_error);
    require(assist::check_query(text).diagnostics == report.diagnostics);
    (void)assist::render_check_summary(text, report);
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return fuzz::run_on_big_stack(argc, argv, check_one); }
