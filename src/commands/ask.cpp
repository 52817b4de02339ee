/*
 * Carries one question from the command line to an exit code. run gathers the text, image and
 * settings, has check_question turn them into a request, and streams the answer into an
 * AskProgress whose outcome collects what arrived. Plain answers may print their text while it
 * streams; the rest is printed afterwards from the masked outcome, as one JSON document or as the
 * lines of ask_text_lines. An error reported inside the outcome is returned last, after whatever
 * did arrive has been shown.
 */
#include "src/commands/ask.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "assist/render/amounts.hpp"
#include "platform/secret_mask.hpp"
#include "platform/terminal_safe.hpp"
#include "platform/utf8_text.hpp"
#include "protocol/response.hpp"
#include "protocol/usage_codec.hpp"
#include "src/api/errors.hpp"
#include "src/ask/answer_layout.hpp"
#include "src/ask/image.hpp"
#include "src/ask/progress.hpp"
#include "src/ask/stream.hpp"
#include "src/base/error_output.hpp"
#include "src/base/output.hpp"
#include "src/auth/client.hpp"
#include "src/commands/query_input.hpp"
#include "src/config/detect.hpp"
#include "src/config/values.hpp"
#include "l10n/render.hpp"
#include "src/ui/appearance.hpp"
#include "src/ui/latex/convert.hpp"
#include "src/ui/notices.hpp"

namespace tessarin::commands::ask {

using ::tessarin::ask::AskOutcome;
using ::tessarin::ask::AskQuery;
using ::tessarin::ask::AskQueryResult;

namespace {

// The result as the engine wrote it, else its TeX, else nothing.
std::string rendering(const protocol::QueryResponse& response) {
    if (!response.result) return {};
    // An input that is present wins even when it is empty; the callers then print no result line.
    if (response.result->input) return *response.result->input;
    if (response.result->tex) return *response.result->tex;
    return {};
}

std::string labelled(std::string_view label, std::optional<std::uint32_t> id, std::string_view text) {
    // With id 2 this gives "query 2: text", without an id "query: text".
    return id ? fmt::format("{} {}: {}", label, *id, text) : fmt::format("{}: {}", label, text);
}

std::string credits_text(double amount) { return assist::format_credits(amount); }

// The amounts of a usage block written as the service writes them: a whole
// number without a fraction (3, not 3.0). The record holds every amount as a
// double, and a double is written with a fraction.
void whole_amounts_as_integers(protocol::JsonValue& value) {
    // Every whole number below 2^53 is exact in a double.
    constexpr double kExact = 9007199254740992.0;
    if (value.is_number_float()) {
        const double amount = value.get<double>();
        // 3.0 becomes 3 and 0.5 stays. The size test keeps the cast within the range of int64_t,
        // and NaN and the infinities fail the condition and stay as they are.
        if (std::trunc(amount) == amount && std::fabs(amount) < kExact) value = static_cast<std::int64_t>(amount);
        return;
    }
    if (value.is_structured()) {
        // Goes through objects and arrays alike, so amounts nested at any depth are reached.
        for (auto& member : value) whole_amounts_as_integers(member);
    }
}

// An optional field that is not set is left out rather than written as null.
protocol::JsonValue usage_json(const protocol::AskUsage& usage) {
    protocol::JsonValue out = protocol::JsonValue::object();
    out["credits"] = usage.credits;
    out["model_credits"] = usage.model_credits;
    out["engine_credits"] = usage.engine_credits;
    if (usage.balance) out["balance"] = *usage.balance;
    if (usage.limited_by)
        out["limited_by"] = std::string(protocol::Enum<protocol::LimitSource>::name(*usage.limited_by));
    if (usage.limit) out["limit"] = *usage.limit;
    if (usage.notice) out["notice"] = protocol::codec::write_to_value(*usage.notice);
    // Runs last, so that it also covers the balance, the limit and the notice added above.
    whole_amounts_as_integers(out);
    return out;
}

// The charge of an ask that failed, when it cost anything.
void show_charge(const AskOutcome& outcome) {
    // Prints nothing when no usage arrived or the charge is zero, so callers need not test for it.
    if (outcome.usage && outcome.usage->credits > 0.0) print_err_line(assist::format_charged(outcome.usage->credits));
}

}  // namespace

Sections Sections::from(const std::vector<cli::AskPart>& show) {
    // With no parts named, the summary and the result are shown.
    if (show.empty()) return Sections{.summary = true, .result = true};
    auto named = [&](cli::AskPart part) {
        return std::find(show.begin(), show.end(), part) != show.end() ||
               std::find(show.begin(), show.end(), cli::AskPart::all) != show.end();
    };
    // The values are positional and must follow the order of the fields in Sections. Naming "all"
    // makes named true for every one of them.
    return Sections{named(cli::AskPart::summary), named(cli::AskPart::queries), named(cli::AskPart::result),
                    named(cli::AskPart::tex), named(cli::AskPart::cost)};
}

std::expected<api::AskRequest, CliError> check_question(std::string_view question, std::optional<api::AskImage> image,
                                                        std::optional<protocol::EffortChoice> effort,
                                                        bool improve_off) {
    const std::string_view trimmed = platform::trim_white_space(question);
    // An image may stand without words; the request then carries an empty text.
    if (trimmed.empty() && !image)
        return std::unexpected(
            CliError::usage(Text::message("errors-ask-empty")).with_hint(Text::message("errors-ask-empty-hint")));
    // Counted after trimming and in characters, so blanks at the ends do not use up the limit.
    const std::size_t chars = platform::count_chars(trimmed);
    if (chars > MAX_QUESTION_CHARS)
        return std::unexpected(
            CliError::usage(Text::message("errors-ask-too-long").arg("chars", chars).arg("max", MAX_QUESTION_CHARS)));
    api::AskRequest request;
    // trimmed is only a view into the caller's text, so the request takes its own copy.
    request.text = std::string(trimmed);
    request.image = std::move(image);
    request.effort = effort;
    // Set only to turn it off; otherwise the field keeps the default of AskRequest.
    if (improve_off) request.improve = false;
    return request;
}

protocol::JsonValue ask_json(const AskOutcome& outcome) {
    protocol::JsonValue doc = protocol::JsonValue::object();
    doc["text"] = outcome.text;
    if (outcome.primary) doc["primary"] = *outcome.primary;
    protocol::JsonValue queries = protocol::JsonValue::array();
    for (const AskQuery& query : outcome.queries) {
        protocol::JsonValue entry = protocol::JsonValue::object();
        entry["id"] = query.id;
        entry["query"] = query.query;
        // A query with neither an answer nor a failure gets an entry with just its id and query.
        if (const auto* answered = std::get_if<AskQueryResult::Answered>(&query.result.value)) {
            entry["response"] = protocol::QueryResponse::write_to_value(answered->response);
            // Only the usage block is rewritten; numbers elsewhere in the response keep the form
            // they were written in.
            whole_amounts_as_integers(entry["response"]["usage"]);
        } else if (const auto* failed = std::get_if<AskQueryResult::Failed>(&query.result.value))
            entry["error"] = protocol::api_error_write_to_value(failed->error);
        queries.push_back(std::move(entry));
    }
    doc["queries"] = std::move(queries);
    if (outcome.usage) doc["usage"] = usage_json(*outcome.usage);
    if (outcome.error) doc["error"] = protocol::api_error_write_to_value(*outcome.error);
    return doc;
}

// Collects the chosen sections in a fixed order: summary, queries, result, tex, cost. One entry
// may hold several lines, as the summary does. Apart from the converted summary nothing is masked
// here, so the outcome must have been through mask_secret_in before.
std::vector<std::string> ask_text_lines(const AskOutcome& outcome, const Sections& sections, bool rich,
                                        std::string_view secret) {
    using platform::terminal_safe;
    std::vector<std::string> lines;
    // Without rich answers the summary is absent here, because run has already printed it while it
    // streamed.
    if (sections.summary && rich) {
        const std::string_view trimmed = platform::trim_white_space(outcome.text);
        // The conversion takes the "$$" away, so it names the lines of
        // display formulas for the layout to keep whole. Neither the masking
        // nor the cleaning adds or removes a line feed.
        std::vector<std::size_t> display_lines;
        // The conversion may join what TeX kept apart ("tsk\_live"): masked again after it.
        const std::string text =
            ui::appearance::appearance().unicode
                ? terminal_safe(platform::mask_secret(ui::latex::to_unicode(trimmed, &display_lines), secret))
                : terminal_safe(trimmed);
        // A summary of blanks alone adds no entry, so it leaves no empty line in the output.
        if (!platform::trim_white_space(text).empty())
            lines.push_back(
                ::tessarin::ask::layout_answer_text(text, ui::appearance::answer_width(false).width, display_lines));
    }
    if (sections.queries) {
        // A single query needs no number; with two or more, the id ties each result or error to
        // its query.
        const bool numbered = outcome.queries.size() >= 2;
        for (const AskQuery& query : outcome.queries) {
            const auto id = numbered ? std::optional(query.id) : std::nullopt;
            lines.push_back(labelled("query", id, terminal_safe(query.query)));
            if (const auto* answered = std::get_if<AskQueryResult::Answered>(&query.result.value)) {
                if (auto shown = rendering(answered->response); !shown.empty())
                    lines.push_back(labelled("result", id, terminal_safe(shown)));
            } else if (const auto* failed = std::get_if<AskQueryResult::Failed>(&query.result.value)) {
                lines.push_back(labelled("error", id, terminal_safe(failed->error.message)));
            } else {
                // The stream ended with neither an answer nor a failure for this query, which is
                // told as an error line.
                lines.push_back(labelled("error", id, render_text_to_string(Text::message("output-ask-no-answer"))));
            }
        }
    }
    // May be null, so both sections below test it before use.
    const protocol::QueryResponse* result = ::tessarin::ask::result_response(outcome);
    // Skipped when the queries are shown, since each of them has already printed its own result.
    if (sections.result && !sections.queries && result) {
        if (auto shown = rendering(*result); !shown.empty())
            lines.push_back(labelled("result", std::nullopt, terminal_safe(shown)));
    }
    // Independent of the result line: a result that has TeX but no input shows the same text under
    // both labels when both sections are on.
    if (sections.tex && result && result->result && result->result->tex)
        lines.push_back(labelled("tex", std::nullopt, terminal_safe(*result->result->tex)));
    if (sections.cost && outcome.usage) {
        const auto& usage = *outcome.usage;
        // Two messages, because the wording with a balance takes one more argument, which is added
        // below under the same condition.
        Text cost = (usage.balance ? Text::message("output-ask-cost-balance") : Text::message("output-ask-cost"))
                        .arg("credits", credits_text(usage.credits))
                        .arg("model", assist::format_amount(usage.model_credits))
                        .arg("engine", assist::format_amount(usage.engine_credits));
        if (usage.balance) cost = std::move(cost).arg("balance", assist::format_amount(*usage.balance));
        lines.push_back(render_text_to_string(cost));
    }
    return lines;
}

asio::awaitable<std::expected<std::uint8_t, CliError>> run(cli::AskArgs args, const Settings& settings) {
    const OutputStyle& style = settings.style;

    // Everything up to the credential is checked before anything is sent.
    std::string question;
    // Only the exact text "-" reads standard input. With no text at all the question stays empty,
    // and check_question lets that pass only beside an image.
    if (args.text && *args.text == "-") {
        auto read = read_all_stdin();
        if (!read) co_return std::unexpected(std::move(read.error()));
        question = std::move(*read);
    } else if (args.text) {
        question = std::move(*args.text);
    }
    std::optional<api::AskImage> image;
    if (args.image) {
        auto prepared = ::tessarin::ask::read_image(*args.image);
        if (!prepared) co_return std::unexpected(std::move(prepared.error()));
        image = std::move(*prepared);
    }
    std::optional<protocol::EffortChoice> effort = args.effort;
    // The command line wins. The configured effort is not even read then, so a bad value there
    // fails only the asks that depend on it. It may also be unset, which leaves effort empty.
    if (!effort) {
        auto configured = config::effort_from_env(settings.config.effort);
        if (!configured) co_return std::unexpected(std::move(configured.error()));
        effort = *configured;
    }
    // The option can only turn improvement off; without it the configured value decides.
    bool improve_off = args.no_improve;
    if (!improve_off) {
        auto off = config::improve_from_env(settings.config.improve);
        if (!off) co_return std::unexpected(std::move(off.error()));
        improve_off = *off;
    }
    auto request = check_question(question, std::move(image), effort, improve_off);
    if (!request) co_return std::unexpected(std::move(request.error()));

    // Opened only after the question has passed, so a mistake in the input is reported before a
    // credential problem.
    auto client = auth::api_client(settings);
    if (!client) co_return std::unexpected(std::move(client.error()));

    const Sections sections = Sections::from(args.show);
    // The credential is masked wherever the service repeats it: in the text
    // as it streams and in everything of the outcome printed after it.
    const std::string_view secret = client->token ? client->token->view() : std::string_view();
    ::tessarin::ask::AskProgress progress;
    // secret is a view into the token held by client, which therefore has to stay in place until
    // run ends. Without a token the view is empty.
    progress.text_mask = platform::StreamMask(secret);
    progress.colour = style.color_stderr;
    // Text is streamed only for plain answers: JSON output must stay one document, and a rich
    // answer is laid out as a whole at the end.
    progress.stream_text = sections.summary && !style.json && style.answers != Presentation::rich;
    // Phases are for a person watching: they need a terminal on the error stream, and are dropped
    // for JSON, in quiet mode and when an agent is detected.
    progress.show_phases = !style.json && !settings.global.quiet &&
                           platform::environment().is_terminal(platform::StdStream::err) &&
                           !config::detect_agent().has_value();
    std::optional<CliError> stream_error =
        co_await ::tessarin::ask::stream_ask(*client, *request, [&progress](std::vector<protocol::AskEvent> events) {
            ::tessarin::ask::show_ask_progress(progress, std::move(events));
            // Tells stream_ask after each batch whether the progress has reached its end.
            return progress.finished;
        });

    ::tessarin::ask::end_streamed_text(progress);
    // A reference, so the masking below changes the outcome inside progress and no copy with the
    // bare text is left beside it.
    AskOutcome& outcome = progress.outcome;
    // Tested before the stream error: once writing has failed, nothing more is printed and that
    // failure is the one returned.
    if (progress.output_error) co_return std::unexpected(std::move(*progress.output_error));
    // Streamed text that stopped in the middle of a line gets its line feed here, so what follows
    // starts on a new line.
    if (progress.stream_text && progress.text_open_line) {
        if (auto ended = print_line(""); !ended) co_return std::unexpected(std::move(ended.error()));
    }
    if (stream_error) {
        // A broken stream may still have cost something. The charge is told before the error, and
        // the partial outcome is not printed.
        show_charge(outcome);
        co_return std::unexpected(std::move(*stream_error));
    }

    ::tessarin::ask::mask_secret_in(outcome, secret);
    if (style.json) {
        // The document is printed even when the outcome holds an error, which it then carries
        // itself; run still returns that error below.
        if (auto printed = print_json(style.stdout_terminal, ask_json(outcome)); !printed)
            co_return std::unexpected(std::move(printed.error()));
    } else {
        const bool rich = style.answers == Presentation::rich;
        const auto lines = ask_text_lines(outcome, sections, rich, secret);
        // With nothing to show, not even the blank lines around a rich answer are printed.
        if (!lines.empty()) {
            // Joined once, with the line feed that ends it: the summary may be megabytes.
            std::size_t size = lines.size() + 2;
            // The reserve counts every line feed: three entries need two between them, one at the
            // end and two for a rich answer, which is 3 + 2.
            for (const std::string& line : lines) size += line.size();
            std::string block;
            block.reserve(size);
            // A rich answer stands between two blank lines, this one and the one added after the
            // loop.
            if (rich) block += '\n';
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if (i > 0) block += '\n';
                block += lines[i];
            }
            if (rich) block += '\n';
            block += '\n';
            if (auto printed = print_text(block); !printed) co_return std::unexpected(std::move(printed.error()));
        }
        // Goes to the error stream, apart from the answer. JSON output does without it, as its
        // usage block already names the limit.
        if (outcome.usage && !settings.global.quiet) {
            if (auto note = ask_limited_note(*outcome.usage)) print_err_line(*note);
        }
    }
    // Shown for JSON and text alike, and before the error return, so a failed ask still brings its
    // notices.
    if (outcome.usage) ui::show_usage_notices(settings, outcome.usage->notice, secret);
    // Comes last because the error is moved out of the outcome here, and the JSON document above
    // still needed it.
    if (outcome.error) {
        show_charge(outcome);
        co_return std::unexpected(api::error_from_api(std::move(*outcome.error), std::nullopt, std::nullopt));
    }
    // Reached only when nothing failed; every failure leaves as a CliError instead of an exit
    // code.
    co_return exit_code::success;
}

}  // namespace tessarin::commands::ask
