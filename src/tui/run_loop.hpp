#pragma once
// The workbench's loop: one message at a time from the channel, routed into
// the `App`; the `Action` a handler returns is performed; a frame follows.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>

#include "platform/clock.hpp"
#include "src/base/error.hpp"
#include "src/tui/app.hpp"
#include "src/tui/event.hpp"

namespace tessarin::tui {

/// A second press on the same list entry within this long is a double press.
inline constexpr std::chrono::milliseconds DOUBLE_PRESS{400};

/// The width the usage page is rendered at: min(columns - 2, 78) - 3, and
/// 75 when the terminal's size is not known.
std::uint16_t usage_page_width(std::optional<std::uint16_t> columns);

/// Draws one frame of `app` with the tick counter; an error ends the loop.
using DrawFrame = std::function<std::expected<void, CliError>(App& app, std::uint64_t tick)>;

/// The loop's state beside the `App`, and the handling of each message.
class RunLoop {
public:
    RunLoop(App& app, platform::Clock& clock = platform::real_clock()) : app_(app), clock_(clock) {}

    /// What a handled message asks for.
    struct Step {
        bool frame = true;
        bool quit = false;
        /// The loop ends with this error (the terminal input stopped).
        std::optional<CliError> error{};
    };

    Step handle(AppEvent message);

    /// Receives and handles messages, drawing after each that asks for it,
    /// until a quit, a failed frame or a channel that has no sender left.
    std::expected<void, CliError> run(EventChannel::Receiver& receiver, const DrawFrame& draw);

    std::uint64_t ticks() const { return ticks_; }

    /// Where the loop learns the terminal's width; none when it cannot be read.
    void set_columns(std::function<std::optional<std::uint16_t>()> columns) { columns_ = std::move(columns); }

private:
    Action key(const term::KeyEvent& key, Step& step);
    std::optional<Action> global_key(const term::KeyEvent& key, bool ctrl, bool alt);
    std::optional<Action> page_key(const term::KeyEvent& key, bool ctrl, bool alt);
    std::optional<Action> workbench_key(const term::KeyEvent& key, bool ctrl, bool alt);
    Action mouse(const term::MouseEvent& mouse);
    void paste(std::string_view text);
    void query_done(event::QueryDone& done);
    void usage(event::Usage& usage);
    void perform(Action action, Step& step);

    void toggle_page(Overlay page);
    void toggle_list();
    void switch_mode();
    void set_tab(AnswerTab tab);

    App& app_;
    platform::Clock& clock_;
    std::uint64_t ticks_ = 0;
    std::function<std::optional<std::uint16_t>()> columns_{};
};

}  // namespace tessarin::tui
