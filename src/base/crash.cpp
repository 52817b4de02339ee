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
        r.set.store(true, std::memory_order_release);
    });
}

const std::string* read(const Recorded& r) { return r.set.load(std::memory_order_acquire) ? &r.value : nullptr; }

[[noreturn]] void on_terminate() {
    // A Fault was reported where it was raised; anything else escaping is
    // reported here, without a place.
    if (const auto current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const Fault&) {
        } catch (const std::exception& e) {
            panic_hook({std::string(e.what()), {}});
        } catch (...) {
            panic_hook({std::nullopt, {}});
        }
    } else {
        panic_hook({std::nullopt, {}});
    }
    std::_Exit(exit_code::crash);
}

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
        const auto report = report_text(info);
        std::lock_guard lock(stderr_mutex());
        (void)write_all(STDERR_FILENO, report);
    } catch (...) {
        // The report is best effort; the fault goes on either way.
    }
}

void fault(std::string_view message, std::source_location where) {
    panic_hook({std::string(message), fmt::format("{}:{}:{}", where.file_name(), where.line(), where.column())});
    throw Fault(std::string(message));
}

int run_main(const std::function<int()>& body) {
    try {
        return body();
    } catch (const Fault&) {
        std::fflush(stdout);
        return exit_code::crash;
    }
}

}  // namespace tessarin::crash
