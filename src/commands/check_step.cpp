/*
 * Asks the service whether a candidate line is a valid step for a query and turns the verdict into
 * an exit status. `build_request` settles every input first, then `run` checks the texts locally,
 * sends the request, prints the answer and shows the usage notices. A failure at any stage before
 * the answer ends the command with an error, while an unfavourable verdict is still printed and
 * reported only through the status.
 */
#include "src/commands/check_step.hpp"

#include <string>
#include <string_view>

#include "assist/render/check_report.hpp"
#include "platform/utf8_text.hpp"
#include "protocol/safe_copy.hpp"
#include "src/api/endpoints.hpp"
#include "src/base/error_output.hpp"
#include "src/base/output.hpp"
#include "src/checker/check_bridge.hpp"
#include "src/checker/syntax_report.hpp"
#include "src/auth/client.hpp"
#include "src/commands/methods.hpp"
#include "src/commands/query_input.hpp"
#include "src/config/values.hpp"
#include "src/ui/notices.hpp"

namespace tessarin::commands::check_step {

using protocol::StepVerdict;

// Without a default label, a compiler that warns about unhandled enumerators can point out a new
// verdict here. One that is not listed falls through to the mismatch status.
std::uint8_t exit_code_for(StepVerdict verdict) noexcept {
    switch (verdict) {
        case StepVerdict::current:
        case StepVerdict::later:
        case StepVerdict::equivalent:
            return exit_code::success;
        case StepVerdict::unmatched:
        case StepVerdict::different:
        // A verdict that settles nothing counts as a mismatch too, so a script reads 0 only for a
        // line that was accepted.
        case StepVerdict::undecided:
        case StepVerdict::unknown:
            break;
    }
    return exit_code::step_mismatch;
}

std::expected<protocol::StepCheckRequest, CliError> build_request(const Settings& settings,
                                                                  const cli::CheckStepArgs& args) {
    protocol::StepCheckRequest request;
    auto query = query_text(args.query);
    if (!query) return std::unexpected(std::move(query.error()));
    request.query = std::move(*query);

    request.candidate = std::string(platform::trim_white_space(args.candidate));
    // Tested after trimming, so a candidate of three spaces is refused just like an empty one.
    if (request.candidate.empty()) return std::unexpected(CliError::usage(Text::message("errors-line-empty")));

    if (args.method) {
        // The lookup serves only to refuse an unknown method before sending; the request carries
        // the name as given.
        auto known = methods::method_detail(*args.method);
        if (!known) return std::unexpected(std::move(known.error()));
        request.method = *args.method;
    }

    // The option wins, and the configured effort is then not even read, so a bad value there
    // cannot fail a command that names its own.
    if (args.effort) {
        request.effort = args.effort;
    } else {
        auto effort = config::effort_from_env(settings.config.effort);
        if (!effort) return std::unexpected(std::move(effort.error()));
        request.effort = *effort;
    }

    // The state is the line as the derivation writes it: sent as typed.
    request.state = args.state ? *args.state : request.query;
    if (args.tex) request.format.push_back(protocol::Format::tex);
    request.depth = args.depth;
    return request;
}

asio::awaitable<std::expected<std::uint8_t, CliError>> run(const Settings& settings, cli::CheckStepArgs args) {
    const auto& style = settings.style;
    auto request = build_request(settings, args);
    if (!request) co_return std::unexpected(std::move(request.error()));

    // Free before anything is spent; the first text with an error is the one reported.
    if (!args.no_check) {
        // Pointers let the loop recognise the state by its address, not its content: a `--state`
        // equal to the query is still checked.
        for (const std::string* text : {&request->candidate, &request->state, &request->query}) {
            // Without --state the state is the query, checked once.
            if (text == &request->state && !args.state) continue;
            // The second argument is the one the batch command fills from its allow-unknown flag;
            // this command always passes false.
            auto findings = checker::diagnostics(*text, false);
            if (!findings) co_return std::unexpected(std::move(findings.error()));
        }
    }

    auto client = auth::api_client(settings);
    if (!client) co_return std::unexpected(std::move(client.error()));
    auto answer = co_await api::check_step(*client, *request);
    // What the service finds wrong is shown against the line that was written.
    if (!answer) co_return std::unexpected(checker::attach_check_report(request->candidate, std::move(answer.error())));

    // A view into the client's token, so `client` must outlive its uses below; it is empty when
    // there is no token.
    const std::string_view secret = client->token ? client->token->view() : std::string_view();
    protocol::StepCheckResponse& response = answer->record;
    if (style.json) {
        if (auto printed = print_json(style.stdout_terminal, answer->json); !printed) {
            co_return std::unexpected(std::move(printed.error()));
        }
    } else {
        // Cleaned in place through the reference into `answer`, and before rendering, since the
        // rendered text goes straight to the output.
        if (response.matched) protocol::make_terminal_safe(*response.matched, secret);
        if (auto printed = print_line(assist::render_step_check(response, args.depth, settings.global.quiet));
            !printed) {
            co_return std::unexpected(std::move(printed.error()));
        }
    }
    // Reached only once the result has been printed, so a failed write shows no notices.
    ui::show_usage_notices(settings, response.usage.notice, secret);
    co_return exit_code_for(response.result);
}

}  // namespace tessarin::commands::check_step
