#pragma once
// What a person sees while an ask runs: a line per phase on stderr and the
// answer text on stdout as it arrives, every event folded into the outcome.

#include <optional>
#include <vector>

#include "platform/secret_mask.hpp"
#include "protocol/ask_event.hpp"
#include "src/ask/outcome.hpp"
#include "src/base/error.hpp"

namespace tessarin::ask {

/// The state of one ask's stream as the terminal shows it.
struct AskProgress {
    /// A line on stderr for each phase the service reports.
    bool show_phases = false;
    /// stderr takes SGR escapes: the phase lines are faint.
    bool colour = false;
    /// The answer text goes to stdout as it arrives, and only there: the
    /// outcome does not keep it, as nothing shown after it needs it.
    bool stream_text = false;
    /// The credential masked in the answer text, over the deltas joined, once
    /// as it streams: what is shown or what the outcome keeps. It holds back
    /// what may be the start of the credential.
    platform::StreamMask text_mask{};
    /// The masked text that has streamed so far is not empty and does not end
    /// with a line feed.
    bool text_open_line = false;
    /// The streamed text to be written next, kept for its room: a piece may
    /// settle hundreds of deltas, which go out in one write.
    std::string shown{};
    /// The first failed write of the answer text; no text is written after it.
    std::optional<CliError> output_error{};
    AskOutcome outcome{};
    /// A "done" or "error" event has passed; never cleared.
    bool finished = false;
};

/// Shows and folds the events that one piece of the body completed, in order;
/// the text of each is shown or folded as `text_mask` settles it, masked.
/// Never fails: a failed write of the text is kept in `output_error`.
void show_ask_progress(AskProgress& progress, std::vector<protocol::AskEvent> events);

/// Folds what the text mask still holds once the body has ended, however it
/// ended, or writes it when the text is streamed (unless a write failed).
void end_streamed_text(AskProgress& progress);

/// How a body that has ended leaves the ask: "errors-ask-cut" with its hint
/// unless a "done" or "error" event came. The ask command and the
/// workbench's ask both judge the end of their stream by it.
std::optional<CliError> stream_end_error(bool finished);

}  // namespace tessarin::ask
