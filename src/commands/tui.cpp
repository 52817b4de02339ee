#include "src/commands/tui.hpp"

#include <atomic>
#include <map>

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <thread>

#include "platform/env.hpp"
#include "src/api/base_url.hpp"
#include "src/base/output.hpp"
#include "src/base/runtime.hpp"
#include "src/config/detect.hpp"
#include "src/checker/check_bridge.hpp"
#include "src/commands/ask.hpp"
#include "src/auth/client.hpp"
#include "src/commands/query_input.hpp"
#include "src/ui/clipboard.hpp"
#include "src/tui/answer_tabs.hpp"
#include "src/tui/app.hpp"
#include "src/tui/frame.hpp"
#include "src/tui/network_tasks.hpp"
#include "src/tui/producers.hpp"
#include "src/tui/run_loop.hpp"
#include "term/event_source.hpp"
#include "term/screen.hpp"
#include "term/terminal.hpp"
#include "src/base/crash.hpp"

namespace tessarin::commands::tui {

namespace {

namespace wb = tessarin::tui;

// A console the workbench cannot draw on: not interactive, or one that takes
// no escape sequences (TERM says so).
CliError not_a_terminal(l10n::StaticStr why) {
    return CliError::make(exit_code::usage, protocol::ErrorCode::invalid_request, Text::message(why))
        .with_hint(Text::message("tui-not-a-terminal-hint"));
}

CliError terminal_error(const term::Error& error) {
    return CliError::internal(Text::message("errors-stdout").arg("error", error.message()));
}

// The threads of the background tasks: the loop holds the runtime's worker
// while it waits for messages, so the tasks run on a pool of their own, and
// their transfers on another.
struct TaskPools {
    ThreadPool tasks{2, default_thread_starter()};
    ThreadPool transfers{4, default_thread_starter()};
};

TaskPools& task_pools() {
    static TaskPools* pools = new TaskPools();
    return *pools;
}

// A task still running when the workbench ends would go on past the end of
// the program's own objects: its transfer gives up at its next progress check
// (within a second), and the pools' threads end with it. Nothing waits for an
// answer.
void stop_task_pools() {
    TaskPools& pools = task_pools();
    set_shutdown_requested(true);
    pools.transfers.stop();
    pools.transfers.join();
    pools.tasks.stop();
    pools.tasks.join();
    set_shutdown_requested(false);
}

// The services of the loop: the checks, the tasks on their pool with a cancel
// flag each, and the clipboard through the terminal's writer.
wb::LoopServices loop_services(const Settings& settings, const cli::QueryFlags& flags, const wb::Client& client,
                               const wb::EventSender& sender, term::Terminal& terminal,
                               const std::shared_ptr<std::map<std::uint64_t, api::CancelFlag>>& cancels) {
    wb::LoopServices services;
    services.flags = flags;
    services.no_color = settings.global.no_color;
    services.check_query = [](std::string_view text, bool allow_unknown) -> std::expected<void, CliError> {
        auto found = checker::diagnostics(text, allow_unknown);
        if (!found) return std::unexpected(std::move(found.error()));
        return {};
    };
    services.build_request = [](std::string text, const cli::QueryFlags& query_flags) {
        return build_query_request(std::move(text), query_flags);
    };
    services.check_question = [](std::string_view question, const cli::QueryFlags& query_flags) {
        return ask::check_question(question, std::nullopt, query_flags.effort, query_flags.no_improve);
    };
    const auto flag_for = [cancels](std::uint64_t task) {
        auto flag = std::make_shared<std::atomic<bool>>(false);
        (*cancels)[task] = flag;
        return flag;
    };
    services.start_query = [client, sender, flag_for](std::uint64_t task, std::string text, wb::QueryOptions options,
                                                      protocol::QueryRequest request) {
        asio::co_spawn(
            task_pools().tasks.get_executor(),
            wb::query_task(task, std::move(text), options, std::move(request), client, sender, flag_for(task)),
            crash::end_task);
    };
    services.start_ask = [client, sender, flag_for](std::uint64_t task, std::string question, api::AskRequest request) {
        asio::co_spawn(task_pools().tasks.get_executor(),
                       wb::ask_task(task, std::move(question), std::move(request), client, sender, flag_for(task)),
                       crash::end_task);
    };
    services.start_usage = [client, sender] {
        asio::co_spawn(task_pools().tasks.get_executor(), wb::usage_task(client, sender), crash::end_task);
    };
    services.stop = [cancels](std::uint64_t task) {
        if (const auto found = cancels->find(task); found != cancels->end()) {
            found->second->store(true);
            cancels->erase(found);
        }
    };
    services.copy_text = &wb::view::copy_text;
    services.copy_via_terminal = [&terminal](std::string_view text) {
        return ui::clipboard::copy_via_terminal(text, terminal.output());
    };
    services.copy_via_program = [](std::string_view text) { return ui::clipboard::copy_via_program(text); };
    services.set_mouse_capture = [&terminal](bool on) { (void)terminal.set_mouse_capture(on); };
    services.suspend = [] { term::suspend(); };
    return services;
}

// The loop on a set-up terminal: the App from the settings and the history,
// the ticker, the account task, and a frame after each message.
std::expected<void, CliError> run(term::Terminal& terminal, const Settings& settings, const std::string& api_base,
                                  const cli::QueryFlags& flags, const wb::Client& client, const wb::EventSender& sender,
                                  wb::EventChannel::Receiver& receiver) {
    const auto& look = ui::appearance::appearance();
    wb::App app = wb::App::start(flags, wb::Store::make(api_base, look.settings), look.settings.sidebar);
    if (client->token) app.secret = client->token->view();
    std::thread ticker([ticks = sender] { wb::tick_task(ticks); });
    term::TerminalBackend backend(terminal);
    term::Screen screen(backend);
    bool drawn_once = false;
    const wb::DrawFrame draw = [&](wb::App& shown, std::uint64_t tick) {
        // After a stop the terminal was given back: the screen shows the
        // shell's lines, not the last frame.
        if (term::take_screen_lost()) screen.invalidate();
        auto drawn = wb::draw_to_terminal(screen, shown, tick);
        if (!drawn_once) {
            // libcurl and its libraries open once the first frame is out:
            // while the loader holds its lock no thread can start, and the
            // first frame waited for the threads it needs. The completions'
            // names are built meanwhile, off the path of the first key.
            drawn_once = true;
            asio::post(task_pools().tasks.get_executor(), wb::prepare_completions);
            api::start_loading_transport();
            asio::co_spawn(task_pools().tasks.get_executor(), wb::account_task(client, sender), crash::end_task);
        }
        return drawn;
    };
    wb::RunLoop loop(app);
    auto cancels = std::make_shared<std::map<std::uint64_t, api::CancelFlag>>();
    loop.set_services(loop_services(settings, flags, client, sender, terminal, cancels), look.settings.mouse);
    loop.set_columns([&terminal]() -> std::optional<std::uint16_t> {
        const auto size = terminal.size();
        if (!size) return std::nullopt;
        return size->columns;
    });
    auto result = loop.run(receiver, draw);
    // A task still running has nobody to report to.
    for (auto& [task, flag] : *cancels) flag->store(true);
    // The ticker's next send fails once the receiver is closed.
    receiver.close();
    ticker.join();
    return result;
}

}  // namespace

asio::awaitable<std::expected<std::uint8_t, CliError>> precheck(const cli::TuiArgs& args, const Settings& settings) {
    const auto& env = platform::environment();
    if (!ui::appearance::is_interactive(settings.style.json, env) || !env.is_terminal(platform::StdStream::out))
        co_return std::unexpected(not_a_terminal("tui-not-a-terminal"));
    if (!config::terminal_supports_ansi(env)) co_return std::unexpected(not_a_terminal("tui-dumb-terminal"));
    auto flags = resolve_query_flags(settings.config.effort, settings.config.improve, args.flags);
    if (!flags) co_return std::unexpected(std::move(flags.error()));
    auto api_base = api::base_url(settings);
    if (!api_base) co_return std::unexpected(std::move(api_base.error()));
    // Nothing may print over the full screen; the tasks' transfers run on
    // threads of their own.
    auto client = auth::api_client(settings, api::deferred_http_transport(task_pools().transfers.get_executor()));
    if (!client) co_return std::unexpected(std::move(client.error()));
    client->on_wait = nullptr;
    const wb::Client shared = std::make_shared<const api::ApiClient>(std::move(*client));

    auto source = term::EventSource::open();
    if (!source) co_return std::unexpected(terminal_error(source.error()));
    auto [sender, receiver] = wb::EventChannel::make();
    std::atomic<bool> stop{false};
    std::thread input([&stop, input_sender = sender, events = std::move(*source)]() mutable {
        wb::read_input([&](std::chrono::milliseconds wait) { return events->next(wait); }, input_sender, stop);
    });

    term::Terminal terminal;
    std::expected<void, CliError> result;
    if (auto entered = terminal.enter(); !entered) {
        result = std::unexpected(terminal_error(entered.error()));
    } else {
        (void)terminal.set_bracketed_paste(true);
        if (ui::appearance::appearance().settings.mouse) (void)terminal.set_mouse_capture(true);
        result = run(terminal, settings, *api_base, *flags, shared, sender, receiver);
    }
    (void)terminal.set_mouse_capture(false);
    (void)terminal.set_bracketed_paste(false);
    if (auto left = terminal.leave(); !left) print_err_line("Failed to restore terminal: " + left.error().message());
    stop.store(true, std::memory_order_release);
    receiver.close();
    input.join();
    stop_task_pools();
    if (!result) co_return std::unexpected(std::move(result.error()));
    co_return exit_code::success;
}

}  // namespace tessarin::commands::tui
