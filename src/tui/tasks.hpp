#pragma once
// What the run loop needs from the rest of the program to perform its
// actions: the checks of a query and a question, the request of a query, the
// background tasks, the terminal's clipboard escape and its mouse capture.
// The workbench command fills it in; tests put stand-ins in its place.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.hpp"
#include "protocol/query.hpp"
#include "src/api/request.hpp"
#include "src/base/error.hpp"
#include "src/cli/args.hpp"
#include "src/tui/answer_tabs.hpp"
#include "src/tui/history_entry.hpp"

namespace tessarin::tui {

struct LoopServices {
    /// The command line's query flags, which every query and ask starts from.
    cli::QueryFlags flags{};
    /// `--no-color` was given.
    bool no_color = false;
    /// The waits for the lock of config.toml; the real clock when null.
    platform::Clock* lock_clock = nullptr;

    /// The local check of a query: the error with its findings when it has one.
    std::function<std::expected<void, CliError>(std::string_view text, bool allow_unknown)> check_query;
    std::function<protocol::QueryRequest(std::string text, const cli::QueryFlags& flags)> build_request;
    /// The request of a question, or why it is refused.
    std::function<std::expected<api::AskRequest, CliError>(std::string_view question, const cli::QueryFlags& flags)>
        check_question;

    /// Start the tasks; each reports over the loop's channel under `task`.
    std::function<void(std::uint64_t task, std::string text, QueryOptions options, protocol::QueryRequest request)>
        start_query;
    std::function<void(std::uint64_t task, std::string question, api::AskRequest request)> start_ask;
    std::function<void()> start_usage;
    /// Stops task `task`; what it still sends is dropped.
    std::function<void(std::uint64_t task)> stop;

    /// The text a copy takes from the shown entry's tab; none when it has none.
    std::function<std::optional<std::string>(const HistoryEntry& entry, AnswerTab tab)> copy_text;
    /// Sends the clipboard escape through the terminal's writer.
    std::function<std::expected<void, std::string>(std::string_view text)> copy_via_terminal;
    std::function<std::expected<void, std::string>(std::string_view text)> copy_via_program;
    /// Switches mouse capture; errors are ignored.
    std::function<void(bool on)> set_mouse_capture;
    /// Stops the process as Ctrl-Z at a cooked terminal does, with the
    /// terminal given back; returns once it continues.
    std::function<void()> suspend;
};

}  // namespace tessarin::tui
