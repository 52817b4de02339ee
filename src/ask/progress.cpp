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

// Writes masked answer text to stdout, cleaned, while the text is streamed
// and no write has failed.
void show_text(AskProgress& progress, std::string_view masked) {
    if (!progress.stream_text || progress.output_error || masked.empty()) return;
    std::string shown(masked);
    platform::terminal_safe_in_place(shown);
    if (shown.empty()) return;
    if (auto written = print_text(shown); !written) progress.output_error = std::move(written.error());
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
                    const std::string words = render_text_to_string(*id);
                    print_err_line(progress.colour ? term::TextStyle{}.adding(term::Modifier::dim).paint(words)
                                                   : words);
                }
            }
        } else if (auto* text = std::get_if<AskEvent::Text>(&event.value)) {
            // What the delta settles, masked once: it is shown and folded into the outcome.
            text->delta = progress.text_mask.push(text->delta);
            show_text(progress, text->delta);
        }
        apply_ask_event(progress.outcome, std::move(event));
    }
}

void end_streamed_text(AskProgress& progress) {
    const std::string rest = progress.text_mask.finish();
    progress.outcome.text += rest;
    show_text(progress, rest);
}

std::optional<CliError> stream_end_error(bool finished) {
    if (finished) return std::nullopt;
    return CliError::internal(Text::message("errors-ask-cut")).with_hint(Text::message("errors-ask-cut-hint"));
}

}  // namespace tessarin::ask
