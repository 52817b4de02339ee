#pragma once
// What a handler of the workbench asks the run loop to do.

#include <string>
#include <string_view>
#include <variant>

namespace tessarin::tui {

/// What a handler asks the run loop to do.
struct Action {
    /// Redraw only.
    struct None {
        bool operator==(const None&) const = default;
    };
    struct Ask {
        std::string question{};
        bool operator==(const Ask&) const = default;
    };
    struct Query {
        std::string query{};
        /// F5: send even when a saved answer would do.
        bool again = false;
        bool operator==(const Query&) const = default;
    };
    struct ShowUsage {
        bool operator==(const ShowUsage&) const = default;
    };
    struct Copy {
        /// The whole answer as Markdown rather than what the tab shows.
        bool all = false;
        bool operator==(const Copy&) const = default;
    };
    struct StopWaiting {
        bool operator==(const StopWaiting&) const = default;
    };
    struct SaveSetting {
        /// A fixed configuration key.
        std::string_view key{};
        std::string value{};
        bool operator==(const SaveSetting&) const = default;
    };
    struct Quit {
        bool operator==(const Quit&) const = default;
    };
    /// Ctrl-Z: stop as a cooked terminal would, the terminal given back.
    struct Suspend {
        bool operator==(const Suspend&) const = default;
    };

    using Variant = std::variant<None, Ask, Query, ShowUsage, Copy, StopWaiting, SaveSetting, Quit, Suspend>;
    Variant value = None{};

    bool operator==(const Action&) const = default;
};

}  // namespace tessarin::tui
