#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>

#include "platform/env.hpp"

namespace tessarin::logging {

/// The levels of log events, from the most to the least verbose; `off` shows nothing.
enum class Level : std::uint8_t { trace, debug, info, warn, error, off };

/// One directive: events whose module path begins with `module` (the empty
/// path matches every module) are shown at `level` and above.
struct Directive {
    std::string module;
    Level level = Level::off;
    bool operator==(const Directive&) const = default;
};

/// An ordered list of directives, as written in `TESSARIN_LOG`:
/// "warn", "tessarin=debug", "info,tessarin::api=trace,other=off".
class LogFilter {
public:
    /// Reads a comma-separated directive list; none when any directive is
    /// invalid or the list holds none.
    static std::optional<LogFilter> parse(std::string_view text);

    /// With `--verbose`: the program's own modules at debug, nothing else.
    static LogFilter verbose();
    /// Otherwise: warnings and errors of every module, except the certificate
    /// verifier's, whose warnings would only repeat what the request error says.
    static LogFilter standard();
    /// Nothing at all: the state before logging is set up.
    static LogFilter none();

    /// Whether an event is shown: the most specific matching directive (the
    /// longest module path; the later of equals) allows its level.
    bool enabled(std::string_view module, Level level) const;

    /// The least severe level an event of exactly `module` can show at.
    Level max_level(std::string_view module) const;

    const std::vector<Directive>& directives() const noexcept { return directives_; }

private:
    const Directive* match(std::string_view module) const;
    std::vector<Directive> directives_;
};

/// The module whose warnings the standard filter silences.
inline constexpr std::string_view CERTIFICATE_VERIFIER_MODULE = "tessarin::platform::certificates";

/// `TESSARIN_LOG` when it is set, valid UTF-8 and a valid list; else the
/// built-in filter chosen by `verbose`.
LogFilter choose_filter(bool verbose, const platform::Environment& env = platform::environment());

/// Whether log lines are coloured: stderr is a terminal, no `--no-color`,
/// `NO_COLOR` unset or empty, and the terminal takes escape sequences.
bool use_colour(bool no_color, const platform::Environment& env = platform::environment());

/// One log line without its newline: the level in capitals right-aligned to
/// five columns (coloured when asked), a space and the message.
std::string format_line(Level level, std::string_view message, bool colour);

/// The sink every logger writes to: it applies the filter by the logger's
/// name (the module path), formats the line and hands it to the writer.
class FilterSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    using Writer = std::function<void(std::string_view line)>;

    FilterSink(LogFilter filter, bool colour, Writer writer);
    void configure(LogFilter filter, bool colour);

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override {}

private:
    LogFilter filter_;
    bool colour_;
    Writer writer_;
};

/// Sets up logging once per process: the filter of `choose_filter`, the
/// colour of `use_colour`, lines on stderr, and the API client's debug sink
/// (`api::set_debug_sink`) connected to the loggers. Later calls change nothing.
void setup(bool verbose, bool no_color, const platform::Environment& env = platform::environment());

/// The logger of a module path ("tessarin::api"); events logged before
/// `setup` are not shown.
std::shared_ptr<spdlog::logger> logger(std::string_view module);

}  // namespace tessarin::logging
