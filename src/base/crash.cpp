/*
 * Records what a crash report will need and turns faults and escaped exceptions into one report on
 * stderr and exit code 101. The version and command go into write-once slots that a crashing
 * thread can read without taking a lock. `fault` reports first and then throws, so whoever catches
 * a `Fault` must not report it again; `end_with` and `run_main` rely on this. Exceptions reaching
 * the terminate handler, a task's completion or the entry go through `end_with`, which does not
 * return.
 */
#include "src/base/crash.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <fmt/format.h>
#include <unistd.h>

#include "src/base/error.hpp"
#include "l10n/render.hpp"
#include "src/base/output.hpp"
#include "term/terminal.hpp"

namespace tessarin::crash {
namespace {

// `once` lets a single writer in, and `set` tells readers that `value` is complete and will not
// change again.
struct Recorded {
    std::once_flag once;
    std::string value;
    std::atomic<bool> set{false};
};

Recorded& recorded_command() {
    static Recorded r;
    return r;
}

Recorded& recorded_version() {
    static Recorded r;
    return r;
}

void record(Recorded& r, std::string_view value) {
    std::call_once(r.once, [&] {
        r.value = std::string(value);
        // The release store comes after the string is assigned and pairs with the acquire load in
        // `read`: a thread that crashes meanwhile sees either no value or the whole one.
        r.set.store(true, std::memory_order_release);
    });
}

const std::string* read(const Recorded& r) { return r.set.load(std::memory_order_acquire) ? &r.value : nullptr; }

std::string location_text(const std::source_location& where) {
    return fmt::format("{}:{}:{}", where.file_name(), where.line(), where.column());
}

// Reports an exception that ended a thread or a task and ends the process. A
// Fault was reported where it was raised; an InternalError names the place it
// was raised; any other exception is reported without one.
[[noreturn]] void end_with(const std::exception_ptr& escaped) noexcept {
    if (escaped) {
        try {
            std::rethrow_exception(escaped);
        } catch (const Fault&) {
        } catch (const InternalError& e) {
            panic_hook({std::string(e.what()), location_text(e.where())});
        } catch (const std::exception& e) {
            panic_hook({std::string(e.what()), {}});
        } catch (...) {
            panic_hook({std::nullopt, {}});
        }
    } else {
        panic_hook({std::nullopt, {}});
    }
    // `std::_Exit` runs no destructors or exit handlers and does not flush stdio, so buffered
    // output must be flushed before coming here.
    std::_Exit(exit_code::crash);
}

// The exception is null when std::terminate was called with none in flight, as when a joinable
// thread is destroyed; the report then has no message.
[[noreturn]] void on_terminate() { end_with(std::current_exception()); }

}  // namespace

void install_panic_hook(const std::string& version) {
    record(recorded_version(), version);
    std::set_terminate(on_terminate);
    ignore_sigpipe();
}

void record_command(std::string_view name) { record(recorded_command(), name); }

std::string report_text(const FaultInfo& info) {
    auto report = fmt::format("{} {}\n{} {}\n\n", render_text_to_string(Text::message("errors-label-error")),
                              render_text_to_string(Text::message("errors-crash")),
                              render_text_to_string(Text::message("errors-label-hint")),
                              render_text_to_string(Text::message("errors-crash-hint")));
    auto detail = [&report](const std::string& line) {
        report += "    ";
        report += line;
        report += '\n';
    };
    const auto* version = read(recorded_version());
    detail(render_text_to_string(Text::message("errors-crash-version").arg("version", version ? *version : "")));
    if (const auto* command = read(recorded_command())) {
        detail(render_text_to_string(Text::message("errors-crash-command").arg("command", *command)));
    }
    detail(render_text_to_string(
        Text::message("errors-crash-location").arg("location", info.location.empty() ? "<unknown>" : info.location)));
    if (info.message) {
        // Each line of the message gets the indent: "a\r\nb\n" gives "a" and "b". The final
        // newline adds no empty line, while blank lines in the middle are kept.
        std::string_view rest = *info.message;
        while (!rest.empty()) {
            const auto nl = rest.find('\n');
            auto line = rest.substr(0, nl);
            if (line.ends_with('\r')) line.remove_suffix(1);
            detail(std::string(line));
            if (nl == std::string_view::npos) break;
            rest.remove_prefix(nl + 1);
        }
    }
    return report;
}

void panic_hook(const FaultInfo& info) {
    // On the workbench's alternate screen the report would vanish with it.
    term::restore_after_crash();
    try {
        // The text is built before the lock is taken, so stderr is held only for the write.
        const auto report = report_text(info);
        std::lock_guard lock(stderr_mutex());
        (void)write_all(STDERR_FILENO, report);
    } catch (...) {
        // The report is best effort; the fault goes on either way.
    }
}

void fault(std::string_view message, std::source_location where) {
    panic_hook({std::string(message), location_text(where)});
    throw Fault(std::string(message));
}

void end_task(const std::exception_ptr& escaped) noexcept {
    // Null means the task ended normally. The test is needed because `end_with` treats null as a
    // fault and would end the process.
    if (escaped) end_with(escaped);
}

int run_main(const std::function<int()>& body) {
    try {
        return body();
    } catch (const Fault&) {
        std::fflush(stdout);
        return exit_code::crash;
    } catch (...) {
        // Reported as on any thread: with where it was raised, when known.
        std::fflush(stdout);
        end_with(std::current_exception());
    }
}

}  // namespace tessarin::crash
