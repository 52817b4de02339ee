/*
 * Decides which log events reach stderr and how their lines look. A directive list from the
 * environment, or a built-in choice, becomes a LogFilter; setup hands it to the one FilterSink
 * that the loggers share. The filter acts twice: as the level set on each logger, and again in the
 * sink by the logger's name. A registry behind a mutex holds the sink, the filter and the loggers,
 * so a logger may be asked for before or after setup.
 */
#include "src/logging.hpp"

#include <cstdio>
#include <map>
#include <mutex>

#include <spdlog/spdlog.h>

#include "platform/utf8_text.hpp"
#include "src/api/log.hpp"
#include "src/config/detect.hpp"
#include "platform/ascii.hpp"
#include "term/style.hpp"

namespace tessarin::logging {

namespace {

std::optional<Level> parse_level(std::string_view text) {
    // Case does not matter: "WARN" reads as warn, while an unknown word such as "warning" gives no
    // level.
    const std::string lowered = platform::ascii_lowercase(text);
    if (lowered == "trace") return Level::trace;
    if (lowered == "debug") return Level::debug;
    if (lowered == "info") return Level::info;
    if (lowered == "warn") return Level::warn;
    if (lowered == "error") return Level::error;
    if (lowered == "off") return Level::off;
    return std::nullopt;
}

bool is_module_path(std::string_view text) {
    // An empty path is refused, so "=debug" makes the list invalid instead of applying to every
    // module.
    if (text.empty()) return false;
    for (const char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == ':' || c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

Level from_spdlog(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::trace:
            return Level::trace;
        case spdlog::level::debug:
            return Level::debug;
        case spdlog::level::info:
            return Level::info;
        case spdlog::level::warn:
            return Level::warn;
        case spdlog::level::err:
        // Level has nothing above error, so critical events are shown as errors.
        case spdlog::level::critical:
            return Level::error;
        default:
            break;
    }
    return Level::off;
}

spdlog::level::level_enum to_spdlog(Level level) {
    switch (level) {
        case Level::trace:
            return spdlog::level::trace;
        case Level::debug:
            return spdlog::level::debug;
        case Level::info:
            return spdlog::level::info;
        case Level::warn:
            return spdlog::level::warn;
        case Level::error:
            return spdlog::level::err;
        case Level::off:
            break;
    }
    return spdlog::level::off;
}

}  // namespace

std::optional<LogFilter> LogFilter::parse(std::string_view text) {
    LogFilter filter;
    std::size_t start = 0;
    // After the last item start becomes size + 1, which ends the loop: for "warn,a=off" (10
    // characters) it goes 0, 5, 11.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        const std::string_view item = platform::trim_white_space(text.substr(start, comma - start));
        start = comma + 1;
        // Stray commas are allowed, as in "info,,a=debug,"; a list with nothing but commas and
        // white space is refused after the loop.
        if (item.empty()) continue;
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            const auto level = parse_level(item);
            if (!level) return std::nullopt;
            // A bare level is stored with the empty module, which is a prefix of every path.
            filter.directives_.push_back(Directive{"", *level});
            continue;
        }
        const std::string_view module = platform::trim_white_space(item.substr(0, eq));
        const auto level = parse_level(platform::trim_white_space(item.substr(eq + 1)));
        // One bad item rejects the whole list, so a filter is never applied in part. The split is
        // at the first '=', so in "a=b=info" the level text is "b=info", which is no level.
        if (!is_module_path(module) || !level) return std::nullopt;
        filter.directives_.push_back(Directive{std::string(module), *level});
    }
    if (filter.directives_.empty()) return std::nullopt;
    return filter;
}

LogFilter LogFilter::verbose() {
    LogFilter filter;
    // There is no directive for the empty module here, so a module outside this prefix matches
    // nothing and stays hidden.
    filter.directives_ = {{"tessarin", Level::debug}};
    return filter;
}

LogFilter LogFilter::standard() {
    LogFilter filter;
    filter.directives_ = {{"", Level::warn}, {std::string(CERTIFICATE_VERIFIER_MODULE), Level::off}};
    return filter;
}

LogFilter LogFilter::none() { return LogFilter{}; }

const Directive* LogFilter::match(std::string_view module) const {
    const Directive* best = nullptr;
    for (const auto& directive : directives_) {
        // The prefix is compared as plain text, without regard to "::" boundaries.
        if (!module.starts_with(directive.module)) continue;
        // The longest prefix wins, and >= lets a later directive replace an equal one. With
        // "info,tessarin::api=trace", the module "tessarin::api::x" matches both, and length 13
        // beats length 0, so trace applies.
        if (best == nullptr || directive.module.size() >= best->module.size()) best = &directive;
    }
    return best;
}

bool LogFilter::enabled(std::string_view module, Level level) const {
    // Off is the highest value of the enum, so without this test an event at off would pass the
    // comparison below for any threshold.
    if (level == Level::off) return false;
    const Directive* directive = match(module);
    if (directive == nullptr || directive->level == Level::off) return false;
    return level >= directive->level;
}

Level LogFilter::max_level(std::string_view module) const {
    const Directive* directive = match(module);
    // A module that no directive matches gets off, in agreement with enabled(), which refuses its
    // events.
    return directive != nullptr ? directive->level : Level::off;
}

LogFilter choose_filter(bool verbose, const platform::Environment& env) {
    if (auto text = env.get("TESSARIN_LOG"); text && platform::is_valid_utf8(*text)) {
        if (auto filter = LogFilter::parse(*text)) return *filter;
    }
    return verbose ? LogFilter::verbose() : LogFilter::standard();
}

bool use_colour(bool no_color, const platform::Environment& env) {
    // The test is on stderr because that is where the registry's sink writes; a redirected stdout
    // does not matter.
    if (!env.is_terminal(platform::StdStream::err)) return false;
    if (no_color) return false;
    if (auto value = env.get("NO_COLOR"); value && !value->empty()) return false;
    return config::terminal_supports_ansi(env);
}

std::string format_line(Level level, std::string_view message, bool colour) {
    using K = term::TermColor::Kind;
    std::string_view word = "ERROR";
    K colour_of_word = K::red;
    switch (level) {
        case Level::trace:
            word = "TRACE", colour_of_word = K::magenta;
            break;
        case Level::debug:
            word = "DEBUG", colour_of_word = K::blue;
            break;
        case Level::info:
            word = " INFO", colour_of_word = K::green;
            break;
        case Level::warn:
            word = " WARN", colour_of_word = K::yellow;
            break;
        case Level::error:
        // Off keeps the starting values and would read ERROR; the sink never gets here with it,
        // since enabled() has refused it.
        case Level::off:
            break;
    }
    std::string line;
    if (colour) {
        // Colour only the word, not the alignment space.
        const std::size_t pad = word.find_first_not_of(' ');
        // For " INFO" pad is 1, so one plain space goes out and then the painted "INFO"; for
        // "ERROR" pad is 0 and nothing is added here.
        line.append(word.substr(0, pad));
        line.append(term::foreground(colour_of_word).paint(word.substr(pad)));
    } else {
        line.append(word);
    }
    line += ' ';
    line.append(message);
    return line;
}

FilterSink::FilterSink(LogFilter filter, bool colour, Writer writer)
    : filter_(std::move(filter)), colour_(colour), writer_(std::move(writer)) {}

void FilterSink::configure(LogFilter filter, bool colour) {
    // This is the mutex that base_sink holds while it calls sink_it_, so the filter and the colour
    // cannot change in the middle of a line.
    std::lock_guard<std::mutex> lock(mutex_);
    filter_ = std::move(filter);
    colour_ = colour;
}

void FilterSink::sink_it_(const spdlog::details::log_msg& msg) {
    const Level level = from_spdlog(msg.level);
    const std::string_view module(msg.logger_name.data(), msg.logger_name.size());
    // The check by name is repeated here, so a logger whose own level is set lower than the
    // filter's still shows nothing extra.
    if (!filter_.enabled(module, level)) return;
    std::string line = format_line(level, std::string_view(msg.payload.data(), msg.payload.size()), colour_);
    line += '\n';
    writer_(line);
}

namespace {

struct Registry {
    std::mutex mutex;
    // The sink object stays the same through setup, which only reconfigures it. Loggers handed out
    // earlier therefore keep a valid sink and start to show their events once the filter is in
    // place.
    std::shared_ptr<FilterSink> sink =
        std::make_shared<FilterSink>(LogFilter::none(), false, [](std::string_view line) {
            // A failed write of a log line is not worth stopping for.
            (void)std::fwrite(line.data(), 1, line.size(), stderr);
        });
    LogFilter filter = LogFilter::none();
    // The transparent comparison lets logger() search with a string_view without building a string
    // first.
    std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;
    bool installed = false;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

void setup(bool verbose, bool no_color, const platform::Environment& env) {
    Registry& r = registry();
    // The mutex is not recursive, so code that runs while setup holds it must not call logger(),
    // which locks it too.
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.installed) return;
    r.installed = true;
    r.filter = choose_filter(verbose, env);
    r.sink->configure(r.filter, use_colour(no_color, env));
    // Loggers made before setup were given level off by the empty filter; without this step they
    // would stay silent whatever the sink allows.
    for (auto& [module, log] : r.loggers) log->set_level(to_spdlog(r.filter.max_level(module)));
    // Whatever writes through the library's default logger meets the same filter.
    auto fallback = std::make_shared<spdlog::logger>("", r.sink);
    // Only a directive for the empty module can match the empty name, so this logger is at warn
    // under the standard filter and off under the verbose one.
    fallback->set_level(to_spdlog(r.filter.max_level("")));
    spdlog::set_default_logger(std::move(fallback));
    // The API client's debug lines (each attempt, failed exchange and answer)
    // go to the logger of their target, under the same filter.
    api::set_debug_sink([](std::string_view target, std::string_view line) {
        // The logger is looked up for each line, and made when a target appears for the first
        // time.
        logger(target)->log(spdlog::level::debug, spdlog::string_view_t(line.data(), line.size()));
    });
}

std::shared_ptr<spdlog::logger> logger(std::string_view module) {
    Registry& r = registry();
    // The search and the insertion share one lock, so two threads asking for the same module get
    // the same logger.
    std::lock_guard<std::mutex> lock(r.mutex);
    if (auto it = r.loggers.find(module); it != r.loggers.end()) return it->second;
    auto log = std::make_shared<spdlog::logger>(std::string(module), r.sink);
    // Before setup the filter is empty and this gives off; setup raises the level later.
    log->set_level(to_spdlog(r.filter.max_level(module)));
    r.loggers.emplace(std::string(module), log);
    return log;
}

}  // namespace tessarin::logging
