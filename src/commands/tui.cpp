#include "src/commands/tui.hpp"

#include <atomic>
#include <thread>

#include "platform/env.hpp"
#include "src/api/base_url.hpp"
#include "src/base/output.hpp"
#include "src/commands/connect.hpp"
#include "src/commands/query_input.hpp"
#include "src/tui/app.hpp"
#include "src/tui/frame.hpp"
#include "src/tui/producers.hpp"
#include "src/tui/run_loop.hpp"
#include "term/event_source.hpp"
#include "term/screen.hpp"
#include "term/terminal.hpp"

namespace tessarin::commands::tui {

namespace {

namespace wb = tessarin::tui;

CliError not_a_terminal() {
    return CliError::make(exit_code::usage, protocol::ErrorCode::invalid_request, Text::message("tui-not-a-terminal"))
        .with_hint(Text::message("tui-not-a-terminal-hint"));
}

CliError terminal_error(const term::Error& error) {
    return CliError::internal(Text::message("errors-stdout").arg("error", error.message()));
}

// The loop on a set-up terminal: the App from the settings and the history,
// the ticker, and a frame after each message.
std::expected<void, CliError> run(term::Terminal& terminal, const std::string& api_base, const cli::QueryFlags& flags,
                                  wb::EventSender sender, wb::EventChannel::Receiver& receiver) {
    const auto& look = ui::appearance::appearance();
    wb::App app = wb::App::start(flags, wb::Store::make(api_base, look.settings), look.settings.sidebar);
    std::thread ticker([ticks = sender] { wb::tick_task(ticks); });
    term::TerminalBackend backend(terminal);
    term::Screen screen(backend);
    const wb::DrawFrame draw = [&](wb::App& shown, std::uint64_t tick) {
        return wb::draw_to_terminal(screen, shown, tick);
    };
    wb::RunLoop loop(app);
    loop.set_columns([&terminal]() -> std::optional<std::uint16_t> {
        const auto size = terminal.size();
        if (!size) return std::nullopt;
        return size->columns;
    });
    auto result = loop.run(receiver, draw);
    // The ticker's next send fails once the receiver is closed.
    receiver.close();
    ticker.join();
    return result;
}

}  // namespace

asio::awaitable<Outcome> precheck(const cli::TuiArgs& args, const Settings& settings) {
    const auto& env = platform::environment();
    if (!ui::appearance::is_interactive(settings.style.json, env) || !env.is_terminal(platform::StdStream::out))
        co_return std::unexpected(not_a_terminal());
    auto flags = resolve_query_flags(settings.config.effort, settings.config.improve, args.flags);
    if (!flags) co_return std::unexpected(std::move(flags.error()));
    auto api_base = api::base_url(settings);
    if (!api_base) co_return std::unexpected(std::move(api_base.error()));
    auto client = api_client(settings);
    if (!client) co_return std::unexpected(std::move(client.error()));

    auto source = term::EventSource::open();
    if (!source) co_return std::unexpected(terminal_error(source.error()));
    auto [sender, receiver] = wb::EventChannel::make();
    std::atomic<bool> stop{false};
    std::thread input([&stop, input_sender = sender, events = std::move(*source)]() mutable {
        wb::read_input([&](std::chrono::milliseconds wait) { return events->next(wait); }, std::move(input_sender),
                       stop);
    });

    term::Terminal terminal;
    std::expected<void, CliError> result;
    if (auto entered = terminal.enter(); !entered) {
        result = std::unexpected(terminal_error(entered.error()));
    } else {
        (void)terminal.set_bracketed_paste(true);
        if (ui::appearance::appearance().settings.mouse) (void)terminal.set_mouse_capture(true);
        result = run(terminal, *api_base, *flags, sender, receiver);
    }
    (void)terminal.set_mouse_capture(false);
    (void)terminal.set_bracketed_paste(false);
    if (auto left = terminal.leave(); !left) print_err_line("Failed to restore terminal: " + left.error().message());
    stop.store(true, std::memory_order_release);
    receiver.close();
    input.join();
    if (!result) co_return std::unexpected(std::move(result.error()));
    co_return exit_code::success;
}

}  // namespace tessarin::commands::tui
