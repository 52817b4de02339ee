#include "assist/render/check_report.hpp"

namespace tessarin::assist {

std::string render_check_report(std::string_view, std::span<const Diagnostic>, bool) { return {}; }

std::string render_check_summary(std::string_view, const CheckReport&) { return {}; }

void render_unknown_function_hint(std::span<Diagnostic>) {}

std::string step_check_verdict(const protocol::StepCheckResponse&) { return {}; }

std::string render_step_check(const protocol::StepCheckResponse&, std::optional<protocol::StepCheckDepth>, bool) {
    return {};
}

}  // namespace tessarin::assist
