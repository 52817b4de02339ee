#pragma once
// The messages of the workbench's channel: terminal input from the input
// thread, ticks from the ticker, and the results of the background tasks.
// The variant's order is the message's tag. The messages know no part of the
// workbench: the tasks that send them compile against this and the history
// entry's options alone.

#include <memory>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "protocol/account.hpp"
#include "protocol/ask_event.hpp"
#include "protocol/response.hpp"
#include "protocol/usage.hpp"
#include "src/api/endpoints.hpp"
#include "src/base/error.hpp"
#include "src/tui/channel.hpp"
#include "src/tui/history_entry.hpp"
#include "term/event.hpp"

namespace tessarin::tui {

namespace event {

struct Key {
    term::KeyEvent key{};
};
struct Mouse {
    term::MouseEvent mouse{};
    /// Wheel turns of the same way over the same cell, merged into one.
    std::uint32_t turns = 1;
};
struct Paste {
    std::string text{};
};
struct Resize {
    std::uint16_t columns = 0;
    std::uint16_t rows = 0;
};
/// GET /v1/me answered.
struct Account {
    std::unique_ptr<protocol::Me> me{};
};
/// The usage page's figures, or the error that kept them, and the caller
/// limits of the account when they were fetched.
struct Usage {
    std::shared_ptr<std::expected<std::vector<api::UsageTotal>, CliError>> result{};
    std::optional<protocol::CallerLimits> caller{};
};
/// A query's end: what was asked with which options, and the answer or the error.
struct QueryDone {
    /// The number of the task that sent it.
    std::uint64_t task = 0;
    std::string query{};
    QueryOptions options{};
    std::unique_ptr<protocol::QueryRequest> request{};
    std::shared_ptr<std::expected<protocol::QueryResponse, CliError>> result{};
};
/// One event of an ask's answer stream.
struct AskEvent {
    std::uint64_t task = 0;
    std::string question{};
    std::unique_ptr<protocol::AskEvent> event{};
};
/// The end of an ask's stream: success, or the error that ended it.
struct AskDone {
    std::uint64_t task = 0;
    std::string question{};
    std::shared_ptr<std::optional<CliError>> error{};
};
struct Tick {};
/// The input thread has stopped on a failed wait or read: no key can come
/// any more, so the workbench must end rather than hold a screen that takes
/// none.
struct InputFailed {
    std::string error{};
};

}  // namespace event

using AppEvent = std::variant<event::Key, event::Mouse, event::Paste, event::Resize, event::Account, event::Usage,
                              event::QueryDone, event::AskEvent, event::AskDone, event::Tick, event::InputFailed>;

using EventChannel = Channel<AppEvent>;
using EventSender = EventChannel::Sender;

}  // namespace tessarin::tui
