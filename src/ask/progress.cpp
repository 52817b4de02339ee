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
        } else if (const auto* text = std::get_if<AskEvent::Text>(&event.value)) {
            if (progress.stream_text && !progress.output_error) {
                std::string shown = progress.text_mask.push(text->delta);
                platform::terminal_safe_in_place(shown);
                if (!shown.empty()) {
                    if (auto written = print_text(shown); !written) progress.output_error = std::move(written.error());
                }
            }
        }
        apply_ask_event(progress.outcome, std::move(event));
    }
}

void end_streamed_text(AskProgress& progress) {
    if (!progress.stream_text || progress.output_error) return;
    std::string shown = progress.text_mask.finish();
    platform::terminal_safe_in_place(shown);
    if (shown.empty()) return;
    if (auto written = print_text(shown); !written) progress.output_error = std::move(written.error());
}

std::optional<CliError> stream_end_error(bool finished) {
    if (finished) return std::nullopt;
    return CliError::internal(Text::message("errors-ask-cut")).with_hint(Text::message("errors-ask-cut-hint"));
}

}  // namespace tessarin::ask
