#pragma once
// The workbench's loop: one message at a time from the channel, routed into
// the `App`; the `Action` a handler returns is performed; a frame follows.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>

#include "platform/clock.hpp"
#include "platform/env.hpp"
#include "src/base/error.hpp"
#include "src/tui/app.hpp"
#include "src/tui/event.hpp"
#include "src/tui/tasks.hpp"

namespace tessarin::tui {

/// The width the usage page is rendered at: min(columns - 2, 78) - 3, and
/// 75 when the terminal's size is not known.
std::uint16_t usage_page_width(std::optional<std::uint16_t> columns);

/// Folds `next` into `wheel` when both turn the wheel the same way over the
/// same cell, so that a burst of turns is one scroll by their sum; false, and
/// nothing changed, otherwise.
bool merge_wheel(event::Mouse& wheel, const AppEvent& next);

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

    /// What the actions reach outside the `App`, and whether mouse capture is on.
    void set_services(LoopServices services, bool mouse_capture) {
        services_ = std::move(services);
        mouse_capture_ = mouse_capture;
    }
    /// Where the copy looks for an SSH session.
    void set_environment(const platform::Environment& env) { env_ = &env; }

    /// Performs what a handler asked for.
    void perform(Action action, Step& step);

    /// The query or ask whose messages the loop takes; the others are dropped.
    struct RunningTask {
        std::uint64_t id = 0;
        std::string text{};
        bool ask = false;
    };
    const std::optional<RunningTask>& running() const { return running_; }
    bool mouse_capture() const { return mouse_capture_; }

private:
    void query_done(event::QueryDone& done);
    void ask_event(event::AskEvent& event);
    void ask_done(event::AskDone& done);
    void usage(event::Usage& usage);
    bool from_running(std::uint64_t task, bool ask) const;
    /// Masks the credential in the answer text of the newest ask of `question`.
    void mask_ask_text(std::string_view question);

    void ask(std::string question);
    void query(std::string text, bool again);
    void copy(bool all);
    void stop_waiting();
    void save_setting(std::string_view key, const std::string& value);
    void notify(std::string text, bool ok);

    App& app_;
    platform::Clock& clock_;
    std::uint64_t ticks_ = 0;
    std::function<std::optional<std::uint16_t>()> columns_{};
    LoopServices services_{};
    bool mouse_capture_ = false;
    const platform::Environment* env_ = &platform::environment();
    std::optional<RunningTask> running_{};
    std::uint64_t last_task_ = 0;
};

}  // namespace tessarin::tui
