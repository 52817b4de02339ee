#pragma once
// The two small producers of the workbench's channel besides the request
// tasks: the input thread, which forwards terminal events, and the ticker,
// which keeps the spinner turning and lets notices expire.

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <optional>

#include "platform/clock.hpp"
#include "src/tui/event.hpp"
#include "term/error.hpp"
#include "term/event.hpp"

namespace tessarin::tui {

/// How often the input thread looks at its stop flag while no input comes.
inline constexpr std::chrono::milliseconds INPUT_WAIT{100};
/// The ticker's period.
inline constexpr std::chrono::milliseconds TICK_PERIOD{120};

/// The next terminal event within a wait (`term::EventSource::next`).
using NextInput = std::function<std::expected<std::optional<term::Event>, term::Error>(std::chrono::milliseconds)>;

/// The message a terminal event becomes; none for the events the workbench
/// has no use for (mouse motion, releases, drags, sideways wheels, focus).
std::optional<AppEvent> input_message(term::Event event);

/// The input thread's body: forwards events until `stop` is seen (between
/// waits), the loop is gone, or the input fails, which it tells the loop
/// with a last `InputFailed`.
void read_input(const NextInput& next, const EventSender& sender, const std::atomic<bool>& stop);

/// The ticker's body: a tick at once, then one at each 120 ms from the start
/// (missed ones at once, one after another), until a send fails.
void tick_task(const EventSender& sender, platform::Clock& clock = platform::real_clock());

}  // namespace tessarin::tui
