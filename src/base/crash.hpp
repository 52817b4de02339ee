#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessarin::crash {

/// What is known of an internal fault where it is raised.
struct FaultInfo {
    /// The fault's text, when it has one.
    std::optional<std::string> message;
    /// "file:line:column", or empty when the place is not known.
    std::string location;
};

/// The exception that carries a fault up after its report was written. A
/// background thread that must outlive a fault catches it at its top; on the
/// main thread `run_main` turns it into exit code 101.
class Fault : public std::exception {
public:
    explicit Fault(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

/// A broken invariant of the program, raised where it is found: it carries
/// that place, so that the report names it wherever the exception ends.
class InternalError : public std::logic_error {
public:
    explicit InternalError(const std::string& what, std::source_location where = std::source_location::current())
        : std::logic_error(what), where_(where) {}
    const std::source_location& where() const noexcept { return where_; }

private:
    std::source_location where_;
};

/// Installs the crash report as the handler of faults: `fault` reports, and
/// an exception that escapes to std::terminate is reported and ends the
/// process with 101. `version` is the text `--version` prints after the name.
/// Called first thing by the entry.
void install_panic_hook(const std::string& version);

/// Records the command being run, for the report; the first call counts.
void record_command(std::string_view name);

/// The report for a fault: head, blank line, indented detail lines.
std::string report_text(const FaultInfo& info);

/// Writes the report to stderr in one write under the stderr lock; never fails.
/// An entered terminal (the workbench's) is put back first, so that the report
/// lands on the normal screen.
void panic_hook(const FaultInfo& info);

/// A broken invariant: writes the report and throws `Fault`.
[[noreturn]] void fault(std::string_view message, std::source_location where = std::source_location::current());

/// The completion of a background task: an exception that escaped it is
/// reported as one that escapes a thread is, and the process ends with 101.
/// Given to `asio::co_spawn` in place of `asio::detached`, which would drop it.
void end_task(const std::exception_ptr& escaped) noexcept;

/// Runs the entry's body; a `Fault` that reaches it ends with exit code 101,
/// and any other exception is reported first, as on any thread.
int run_main(const std::function<int()>& body);

}  // namespace tessarin::crash
