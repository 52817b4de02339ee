/*
 * Two loops feed the workbench's channel through an `EventSender`. `read_input` polls the
 * terminal, passes what it gets through `input_message` and sends the rest on; `tick_task` sends
 * ticks on a fixed schedule. Each loop also ends when a send returns false.
 */
#include "src/tui/producers.hpp"

#include <type_traits>

namespace tessarin::tui {

std::optional<AppEvent> input_message(term::Event event) {
    return std::visit(
        [](auto&& e) -> std::optional<AppEvent> {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, term::KeyEvent>) {
                return event::Key{e};
            } else if constexpr (std::is_same_v<E, term::MouseEvent>) {
                using term::MouseKind;
                if (e.kind == MouseKind::press || e.kind == MouseKind::wheel_up || e.kind == MouseKind::wheel_down)
                    return event::Mouse{e};
                return std::nullopt;
            } else if constexpr (std::is_same_v<E, term::PasteEvent>) {
                return event::Paste{std::move(e.text)};
            } else if constexpr (std::is_same_v<E, term::ResizeEvent>) {
                return event::Resize{e.columns, e.rows};
            } else {
                return std::nullopt;
            }
        },
        std::move(event));
}

void read_input(const NextInput& next, const EventSender& sender, const std::atomic<bool>& stop) {
    while (!stop.load(std::memory_order_acquire)) {
        auto polled = next(INPUT_WAIT);
        if (!polled) {
            sender.send(event::InputFailed{polled.error().message()});
            return;
        }
        // The wait ran out with no event: going round reads `stop` again, so a stop request is
        // noticed within about one `INPUT_WAIT`.
        if (!*polled) continue;
        auto message = input_message(std::move(**polled));
        if (message && !sender.send(std::move(*message))) return;
    }
}

void tick_task(const EventSender& sender, platform::Clock& clock) {
    const auto start = clock.now();
    for (std::uint64_t k = 0;; ++k) {
        // Counted from `start` rather than from the last tick, so late wake-ups do not add up: the
        // tick for k = 3 is due 360 ms after the start, however late the one before it was.
        const auto due = start + k * TICK_PERIOD;
        const auto now = clock.now();
        if (due > now) clock.sleep_for(due - now);
        if (!sender.send(event::Tick{})) return;
    }
}

}  // namespace tessarin::tui
