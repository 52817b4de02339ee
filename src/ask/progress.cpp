#include "src/ask/progress.hpp"

#include "platform/terminal_safe.hpp"
#include "src/base/output.hpp"
#include "l10n/render.hpp"
#include "term/style.hpp"

namespace tessarin::ask {

namespace {

std::optional<Text> phase_message(protocol::AskPhase phase) {
    switch (phase) {
        case protocol::AskPhase::reading:
            return Text::message("output-ask-reading");
        case protocol::AskPhase::solving:
            return Text::message("output-ask-solving");
        case protocol::AskPhase::writing:
            return Text::message("output-ask-writing");
        case protocol::AskPhase::unknown:
            break;
    }
    return std::nullopt;
}

// Takes the answer text that `settle` appends, masked: added, cleaned, to
// what is written next while the text is streamed and no write has failed,
// else folded into the outcome. Each piece is cleaned on its own; the text
// is masked straight into where it goes, copied no more.
template <typename Settle>
void take_text(AskProgress& progress, const Settle& settle) {
    const auto settle_into = [&](std::string& into) {
        const std::size_t from = into.size();
        settle(into);
        if (into.size() != from) progress.text_open_line = into.back() != '\n';
        return from;
    };
    if (!progress.stream_text) {
        settle_into(progress.outcome.text);
        return;
    }
    if (progress.output_error) {
        std::string dropped;
        settle_into(dropped);
        return;
    }
    const std::size_t from = settle_into(progress.shown);
    const std::string_view added = std::string_view(progress.shown).substr(from);
    if (!platform::is_terminal_safe(added)) {
        std::string cleaned = platform::terminal_safe(added);
        progress.shown.resize(from);
        progress.shown += cleaned;
    }
}

// Writes the text gathered so far to stdout, in one write.
void write_shown(AskProgress& progress) {
    if (progress.shown.empty() || progress.output_error) return;
    if (auto written = print_text(progress.shown); !written) progress.output_error = std::move(written.error());
    progress.shown.clear();
}

}  // namespace

void show_ask_progress(AskProgress& progress, std::vector<protocol::AskEvent> events) {
    using protocol::AskEvent;
    for (AskEvent& event : events) {
        if (std::holds_alternative<AskEvent::Done>(event.value) || std::holds_alternative<AskEvent::Error>(event.value))
            progress.finished = true;
        if (const auto* status = std::get_if<AskEvent::Status>(&event.value)) {
            if (progress.show_phases) {
                if (auto id = phase_message(status->phase)) {
                    // What came before the phase is shown before it.
                    write_shown(progress);
                    const std::string words = render_text_to_string(*id);
                    print_err_line(progress.colour ? term::TextStyle{}.adding(term::Modifier::dim).paint(words)
                                                   : words);
                }
            }
        } else if (auto* text = std::get_if<AskEvent::Text>(&event.value)) {
            // What the delta settles, masked once: it is shown or folded into the outcome.
            take_text(progress, [&](std::string& into) { progress.text_mask.push(text->delta, into); });
            continue;
        }
        apply_ask_event(progress.outcome, std::move(event));
    }
    write_shown(progress);
}

void end_streamed_text(AskProgress& progress) {
    take_text(progress, [&](std::string& into) { progress.text_mask.finish(into); });
    write_shown(progress);
}

std::optional<CliError> stream_end_error(bool finished) {
    if (finished) return std::nullopt;
    return CliError::internal(Text::message("errors-ask-cut")).with_hint(Text::message("errors-ask-cut-hint"));
}

}  // namespace tessarin::ask
