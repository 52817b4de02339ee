#include "src/commands/query.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "assist/render/amounts.hpp"
#include "assist/render/check_report.hpp"
#include "assist/render/indexed_lists.hpp"
#include "platform/secret_mask.hpp"
#include "platform/utf8_text.hpp"
#include "protocol/json_copy.hpp"
#include "protocol/safe_copy.hpp"
#include "src/api/client.hpp"
#include "src/api/endpoints.hpp"
#include "src/checker/check_bridge.hpp"
#include "src/auth/client.hpp"
#include "src/commands/query_input.hpp"
#include "src/base/error_output.hpp"
#include "l10n/render.hpp"
#include "src/ui/appearance.hpp"
#include "src/ui/canvas.hpp"
#include "src/ui/markdown_answer.hpp"
#include "src/ui/rich_answer.hpp"
#include "src/ui/lines.hpp"
#include "src/ui/notices.hpp"
#include "src/base/output.hpp"

namespace tessarin::commands::query {
namespace {

using protocol::Effort;
using protocol::ShowPart;
using protocol::Status;

bool token_is_api_key(const api::ApiClient& client) { return client.token && api::is_api_key(client.token->view()); }

/// Whether the rich card may typeset: the math style in force is auto and
/// the terminal takes Unicode.
bool math_flag(const cli::QueryFlags& flags) {
    const auto& look = ui::appearance::appearance();
    const bool linear =
        flags.math ? *flags.math == cli::MathStyle::linear : look.settings.math == ui::appearance::MathStyle::linear;
    return !linear && look.unicode;
}

// The account, or none when it cannot be had: it only refines the output.
asio::awaitable<std::optional<protocol::Me>> account(const api::ApiClient& client) {
    auto me = co_await api::me(client);
    if (!me) co_return std::nullopt;
    co_return std::move(me->record);
}

// Prints the answer's JSON as `print_json` prints its value with the
// credential masked. A body read with its lists left in its text is copied
// from its text in pieces; where masking would change a member name (members
// could then merge), from a copy of the text with the names masked and
// merged as the masking of its value merges them.
// `copy` is the body's `masked_copy` where it was found while the answer was read.
std::expected<void, CliError> print_answer_json(api::QueryAnswer& answer, bool pretty,
                                                const platform::SecretMask& secret_mask,
                                                std::optional<protocol::MaskedCopy> copy) {
    protocol::JsonStringMap mask;
    if (!secret_mask.empty()) mask = [&secret_mask](std::string_view text) { return secret_mask(text); };
    if (answer.index) {
        // A body whose masked copy is itself goes out as it came; one that
        // masking leaves alone is copied without masking each string.
        const std::string_view text = answer.index->text;
        if (!copy) copy = protocol::masked_copy(text, pretty, secret_mask);
        StdoutPieces out;
        if (*copy == protocol::MaskedCopy::as_it_stands) {
            out.append(text);
            return out.finish();
        }
        if (*copy == protocol::MaskedCopy::unmasked) mask = {};
        std::string merged;
        const std::string_view named = protocol::json_names_mapped(text, mask, merged);
        protocol::copy_json_text(named, pretty, mask, out.buffer(), StdoutPieces::piece,
                                 [&out](std::string&) { return out.flush(); });
        return out.finish();
    }
    protocol::mask_secret_value(answer.json, secret_mask.secret());
    return print_json(pretty, answer.json);
}

}  // namespace

StyledText::StyledText(bool first_is_query, Write write) : query_(first_is_query), write_(std::move(write)) {}

void StyledText::piece(std::string_view text) {
    if (pieces_++ > 0 && held_) {
        // A carriage return before a line feed is dropped.
        held_ = false;
        line(std::string_view(tail_).substr(0, tail_.size() - 1));
    }
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n', start)) {
        std::string_view part = text.substr(start, end - start);
        if (part.ends_with('\r')) part.remove_suffix(1);
        line(part);
        start = end + 1;
    }
    const std::string_view last = text.substr(start);
    tail_empty_ = last.empty();
    if (last.ends_with('\r')) {
        // Whether a line feed follows is known only with the next piece.
        tail_.assign(last);
        held_ = true;
        return;
    }
    line(last);
}

void StyledText::finish() {
    if (held_) {
        held_ = false;
        line(tail_);
    } else if (tail_empty_ && lines_ > 1) {
        // An empty line after the last line feed is none.
        --feeds_;
    }
    write_feeds();
}

void StyledText::line(std::string_view text) {
    if (lines_++ > 0) ++feeds_;
    const bool query = query_ && lines_ == 1;
    // An empty line writes nothing but the line feeds around it.
    if (text.empty()) return;
    write_feeds();
    ui::lines::compact_line_runs(text, query, [this](ui::TextRun&& run) { write_run(run); });
}

void StyledText::write_feeds() {
    for (; feeds_ > 0; --feeds_) write_("\n");
}

void StyledText::write_run(const ui::TextRun& run) {
    const auto& style = run.style;
    const bool plain = !style.fg && !style.bg && style.add.empty() && style.sub.empty();
    if (plain || platform::trim_white_space(run.text).empty()) {
        write_(run.text);
        return;
    }
    write_(term::style_sequence(style));
    write_(run.text);
    write_(term::kStyleReset);
}

std::string styled_compact_text(std::string_view text, bool first_is_query) {
    std::string out;
    StyledText styled(first_is_query, [&out](std::string_view piece) { out += piece; });
    styled.piece(text);
    styled.finish();
    return out;
}

std::uint8_t exit_code_for(Status status) noexcept {
    switch (status) {
        case Status::solved:
            return exit_code::success;
        case Status::cut:
            return exit_code::cut;
        case Status::partial:
            return exit_code::partial;
        case Status::unevaluated:
            return exit_code::unevaluated;
        case Status::error:
            return exit_code::engine_error;
        case Status::unknown:
            break;
    }
    return exit_code::failure;
}

std::uint32_t credit_limit(const protocol::Me& me, bool api_key) noexcept {
    if (me.caller) return me.caller->max_credits;
    return api_key ? me.limits.api.max_credits : me.limits.interactive.max_credits;
}

Effort effort_ceiling(const protocol::Me& me, bool api_key) noexcept {
    return api_key ? me.limits.api.max_effort : me.limits.interactive.max_effort;
}

std::optional<std::string> effort_note(Effort wanted, Effort ceiling) {
    if (wanted == Effort::unknown || ceiling == Effort::unknown || wanted <= ceiling) return std::nullopt;
    using Names = protocol::Enum<Effort>;
    return render_text_to_string(
        Text::message("output-note-effort").arg("wanted", Names::name(wanted)).arg("ceiling", Names::name(ceiling)));
}

assist::RenderOptions render_options(const Settings& settings, const cli::QueryFlags& flags, std::string query) {
    assist::RenderOptions options;
    options.query = std::move(query);
    if (!flags.show.empty()) {
        options.sections = assist::sections_from_show(flags.show);
        options.errors = true;
        options.status_if_unsolved = false;
    } else if (!settings.global.quiet) {
        options.sections = {ShowPart::result, ShowPart::tex, ShowPart::status, ShowPart::notes, ShowPart::steps};
        options.errors = true;
        options.status_if_unsolved = true;
    } else {
        options.sections = {ShowPart::result, ShowPart::tex, ShowPart::steps};
        options.errors = false;
        options.status_if_unsolved = false;
    }
    options.color = settings.style.color_stdout && settings.style.answers != Presentation::text;
    options.steps_requested = flags.steps;
    options.alternatives_requested = flags.alternatives.has_value();
    options.verbose = settings.global.verbose;
    options.why = flags.why;
    options.detail = flags.detail;
    return options;
}

asio::awaitable<std::expected<std::uint8_t, CliError>> run(const Settings& settings, std::string argument,
                                                           cli::QueryFlags flags) {
    const auto& style = settings.style;
    // The dispatcher has read "-" already: a query of "-" is read once.
    auto text = trimmed_query_text(std::move(argument));
    if (!text) co_return std::unexpected(std::move(text.error()));

    // A text the service would refuse is refused first: checking it in full
    // could take far longer than the refusal.
    if (auto fits = api::check_query_length(*text); !fits) co_return std::unexpected(std::move(fits.error()));
    // libcurl opens while the query is checked.
    api::start_loading_transport();
    // The free check comes before anything is spent, and before a credential is needed.
    if (!flags.no_check) {
        auto findings = checker::diagnostics(*text, flags.allow_unknown);
        if (!findings) co_return std::unexpected(std::move(findings.error()));
        if (!findings->empty() && !settings.global.quiet) {
            print_err_line(assist::render_check_report(*text, *findings, false));
        }
    }
    const auto request = build_query_request(*text, flags);
    auto client = auth::api_client(settings);
    if (!client) co_return std::unexpected(std::move(client.error()));
    // Every text of the answer that is shown, cleaned and with the credential
    // masked wherever the service repeats it; the search is built once.
    const std::string_view secret = client->token ? client->token->view() : std::string_view();
    const platform::SecretMask secret_mask(secret);
    // Text output needs only the record; JSON output prints the value as it
    // came, and how its masked copy comes out is seen while it is read.
    std::optional<protocol::MaskedCopy> copy;
    protocol::TextWork beside;
    if (style.json) {
        beside = [&copy, &secret_mask, pretty = style.stdout_terminal](std::string_view body) {
            const protocol::MaskedCopy found = protocol::masked_copy(body, pretty, secret_mask);
            return std::function<void()>([&copy, found] { copy = found; });
        };
    }
    auto answer = co_await api::query_answer(*client, request, style.json ? api::KeepJson::yes : api::KeepJson::no,
                                             std::move(beside));
    if (!answer) co_return std::unexpected(checker::attach_check_report(*text, std::move(answer.error())));
    protocol::QueryResponse& response = answer->record;
    const bool api_key = token_is_api_key(*client);

    auto options = render_options(settings, flags, *text);
    if (response.status == Status::partial) {
        if (auto me = co_await account(*client)) {
            options.has_ceiling = true;
            options.ceiling = credit_limit(*me, api_key);
        }
    }

    if (style.json) {
        // The body as it came, members this client does not know included,
        // but for the credential.
        if (auto printed = print_answer_json(*answer, style.stdout_terminal, secret_mask, copy); !printed) {
            co_return std::unexpected(std::move(printed.error()));
        }
    } else {
        // Cleaned in place, not copied: an answer may hold hundreds of
        // thousands of steps. What follows reads only numbers, enumerations
        // and the notice, which is shown through terminal_safe again.
        protocol::make_terminal_safe(response, secret);
        // Lists left in the answer's text are read (and cleaned) one element
        // at a time as they are shown.
        std::optional<assist::IndexedLists> indexed;
        if (answer->index) indexed.emplace(answer->index, secret);
        const assist::AnswerLists* lists = indexed ? &indexed->lists() : nullptr;
        if (style.answers == Presentation::rich) {
            // Each row written as it is folded: the card of a large
            // derivation is never held whole.
            const auto canvas = ui::appearance::answer_width(style.escapes);
            StdoutPieces out;
            ui::canvas::CanvasWriter rows(canvas, [&out](std::string_view piece) { out.append(piece); });
            ui::write_rich_page(response, options, math_flag(flags), canvas.width, lists, rows);
            if (auto printed = out.finish(); !printed) co_return std::unexpected(std::move(printed.error()));
        } else if (style.answers == Presentation::markdown) {
            StdoutPieces out;
            ui::write_markdown_answer(response, options, lists, [&out](std::string_view piece) { out.append(piece); });
            if (auto printed = out.finish(); !printed) co_return std::unexpected(std::move(printed.error()));
        } else if (style.styled_text) {
            // Styled and written as it is made, like the plain text below.
            StdoutPieces out;
            StyledText styled(response.result.has_value() && options.shows(ShowPart::result),
                              [&out](std::string_view piece) { out.append(piece); });
            assist::write_query_text(response, options, lists, [&](std::string_view line) { styled.piece(line); });
            styled.finish();
            if (auto printed = out.finish(); !printed) co_return std::unexpected(std::move(printed.error()));
        } else {
            // Written as it is made: the text of a large derivation is never
            // held whole.
            StdoutPieces out;
            bool first = true;
            assist::write_query_text(response, options, lists, [&](std::string_view line) {
                if (!first) out.append("\n");
                first = false;
                out.append(line);
            });
            if (auto printed = out.finish(); !printed) co_return std::unexpected(std::move(printed.error()));
        }
    }

    if (settings.global.quiet && response.status != Status::solved && response.usage.credits > 0.0) {
        print_err_line(assist::format_cost(response.usage.credits, std::nullopt));
    }
    ui::show_usage_notices(settings, response.usage.notice, secret);

    const auto& lifts_at = response.effort.lifts_at;
    if (response.status == Status::cut && !settings.global.quiet && lifts_at && *lifts_at != Effort::unknown) {
        if (auto me = co_await account(*client)) {
            if (auto note = effort_note(*lifts_at, effort_ceiling(*me, api_key))) print_err_line(*note);
        }
    }
    co_return exit_code_for(response.status);
}

}  // namespace tessarin::commands::query
