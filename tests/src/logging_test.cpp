/*
 * Checks the logging layer from its plain values up to the process-wide set-up. Filters are
 * parsed, queried and picked from a fake environment, and lines are formatted; then a sink joins
 * filter and format for two spdlog loggers that write into a string. The last test sends lines
 * through the global loggers to the real stderr. That set-up is state shared by a whole process,
 * so its steps run in a fixed order inside one child.
 */
#include "src/logging.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include <vector>

#include "src/api/log.hpp"
#include "tests/src/stream_capture.hpp"

namespace {

using namespace tessarin::logging;
using tessarin::platform::FakeEnvironment;

TEST(LogFilter, ParsesDirectiveLists) {
    // Blanks around pieces and the empty piece after the last comma are dropped, and level names
    // ignore case. A bare level becomes a directive with an empty module, which serves as the
    // default.
    const auto filter = LogFilter::parse(" info , tessarin::api=TRACE,hyper=off,");
    ASSERT_TRUE(filter.has_value());
    EXPECT_EQ(filter->directives(),
              (std::vector<Directive>{{"", Level::info}, {"tessarin::api", Level::trace}, {"hyper", Level::off}}));
    EXPECT_TRUE(LogFilter::parse("tessarin=debug").has_value());
    EXPECT_TRUE(LogFilter::parse("warn").has_value());
    // White space around a directive and its parts is any Unicode white space.
    const auto spaced = LogFilter::parse("warn,\n tessarin \u00a0=\tdebug\r\n");
    ASSERT_TRUE(spaced.has_value());
    EXPECT_EQ(spaced->directives(), (std::vector<Directive>{{"", Level::warn}, {"tessarin", Level::debug}}));
    // One bad directive refuses the whole list, as "tessarin=debug,nonsense" shows, and a list
    // with nothing but blanks and commas is refused too.
    for (const std::string_view bad : {"", " , ", "verbose", "tessarin=loud", "=debug", "tessarin=", "a b=info",
                                       "tessarin=debug,nonsense", "tessarin==debug"}) {
        EXPECT_FALSE(LogFilter::parse(bad).has_value()) << bad;
    }
}

TEST(LogFilter, TheMostSpecificDirectiveDecides) {
    const auto filter = LogFilter::parse("warn,tessarin=debug,tessarin::api=off,tessarin::api::retry=trace").value();
    struct Case {
        std::string_view module;
        Level level;
        bool shown;
    };
    const std::vector<Case> cases = {
        {"tessarin", Level::debug, true},
        {"tessarin", Level::trace, false},
        {"tessarin::config", Level::info, true},
        {"tessarin::api", Level::error, false},
        {"tessarin::api::retry", Level::trace, true},
        {"other", Level::info, false},
        {"other", Level::warn, true},
        {"other", Level::error, true},
    };
    for (const auto& c : cases) EXPECT_EQ(filter.enabled(c.module, c.level), c.shown) << c.module;
    // The parent stays off although its child `tessarin::api::retry` is at trace: a directive
    // reaches down to nested modules, not up.
    EXPECT_EQ(filter.max_level("tessarin::api"), Level::off);
    EXPECT_EQ(filter.max_level("tessarin::cli"), Level::debug);

    // An event that no directive matches is not shown.
    const auto narrow = LogFilter::parse("tessarin=trace").value();
    // The list has no bare level, so nothing covers "curl" and even an error is dropped.
    EXPECT_FALSE(narrow.enabled("curl", Level::error));
}

TEST(LogFilter, BuiltInFilters) {
    const LogFilter standard = LogFilter::standard();
    EXPECT_TRUE(standard.enabled("anything", Level::warn));
    EXPECT_FALSE(standard.enabled("tessarin::api", Level::debug));
    // The standard filter shows warnings of modules it does not name, but silences the certificate
    // verifier even at error.
    EXPECT_FALSE(standard.enabled(CERTIFICATE_VERIFIER_MODULE, Level::warn));
    EXPECT_FALSE(standard.enabled(CERTIFICATE_VERIFIER_MODULE, Level::error));

    const LogFilter verbose = LogFilter::verbose();
    EXPECT_TRUE(verbose.enabled("tessarin::api", Level::debug));
    EXPECT_FALSE(verbose.enabled("tessarin::api", Level::trace));
    // Verbose is not a superset of standard: it has no default level, so warnings of foreign
    // modules disappear.
    EXPECT_FALSE(verbose.enabled("other", Level::warn));
    EXPECT_FALSE(LogFilter::none().enabled("tessarin", Level::error));
}

TEST(ChooseFilter, UsesTheVariableOnlyWhenValid) {
    FakeEnvironment env;
    EXPECT_EQ(choose_filter(false, env).directives(), LogFilter::standard().directives());
    EXPECT_EQ(choose_filter(true, env).directives(), LogFilter::verbose().directives());
    // A valid variable wins whatever the flag says; an invalid one falls back to the filter that
    // the flag picks.
    env.set("TESSARIN_LOG", "tessarin=trace");
    EXPECT_TRUE(choose_filter(false, env).enabled("tessarin::api", Level::trace));
    EXPECT_TRUE(choose_filter(true, env).enabled("tessarin::api", Level::trace));
    env.set("TESSARIN_LOG", "tessarin=chatty");
    EXPECT_EQ(choose_filter(true, env).directives(), LogFilter::verbose().directives());
    // The byte 0xff cannot occur in UTF-8, so the value counts as invalid as a whole instead of
    // being cut to "tessarin=trace".
    env.set("TESSARIN_LOG", "tessarin=trace\xff");
    EXPECT_EQ(choose_filter(false, env).directives(), LogFilter::standard().directives());
}

TEST(UseColour, NeedsATerminalAndNoOptOut) {
    struct Case {
        bool stderr_terminal;
        bool no_color_flag;
        std::optional<std::string> no_color;
        std::optional<std::string> term;
        bool want;
    };
    // An empty NO_COLOR counts as no opt-out, while an empty TERM turns colour off just as "dumb"
    // does.
    const std::vector<Case> cases = {
        {true, false, std::nullopt, "xterm", true},   {true, false, "", "xterm", true},
        {true, false, "1", "xterm", false},           {true, true, std::nullopt, "xterm", false},
        {false, false, std::nullopt, "xterm", false}, {true, false, std::nullopt, "dumb", false},
        {true, false, std::nullopt, "", false},
    };
    for (const auto& c : cases) {
        FakeEnvironment env;
        env.stderr_terminal = c.stderr_terminal;
        if (c.no_color) env.set("NO_COLOR", *c.no_color);
        if (c.term) env.set("TERM", *c.term);
        EXPECT_EQ(use_colour(c.no_color_flag, env), c.want);
    }
}

TEST(FormatLine, RightAlignsTheLevel) {
    EXPECT_EQ(format_line(Level::debug, "sending GET /v1/me", false), "DEBUG sending GET /v1/me");
    EXPECT_EQ(format_line(Level::warn, "w", false), " WARN w");
    EXPECT_EQ(format_line(Level::info, "i", false), " INFO i");
    EXPECT_EQ(format_line(Level::error, "e", true), "\x1b[31mERROR\x1b[0m e");
    // The padding blank stands before the escape sequence, so the colour covers the word alone.
    EXPECT_EQ(format_line(Level::warn, "w", true), " \x1b[33mWARN\x1b[0m w");
}

TEST(FilterSink, FiltersByLoggerName) {
    std::string out;
    auto sink =
        std::make_shared<FilterSink>(LogFilter::verbose(), false, [&](std::string_view line) { out.append(line); });
    spdlog::logger api("tessarin::api", sink);
    spdlog::logger other("hyper", sink);
    // An spdlog logger starts at info and would drop debug lines itself, before the sink's filter
    // could judge them.
    api.set_level(spdlog::level::trace);
    other.set_level(spdlog::level::trace);
    api.debug("attempt {} of {}", 1, 3);
    api.trace("hidden");
    other.warn("hidden too");
    EXPECT_EQ(out, "DEBUG attempt 1 of 3\n");
    // Both loggers share this sink, so the new filter and colour take effect without touching
    // either logger.
    sink->configure(LogFilter::standard(), true);
    other.warn("now shown");
    EXPECT_EQ(out, "DEBUG attempt 1 of 3\n \x1b[33mWARN\x1b[0m now shown\n");
}

// The set-up is once per process and cannot be undone, so it runs in a child:
// a test that runs later in the same process must not see its trace filter.
void set_up_once_and_check() {
    auto early = logger("tessarin::early");
    EXPECT_FALSE(early->should_log(spdlog::level::err));  // nothing shows before set-up

    FakeEnvironment env;
    env.set("TESSARIN_LOG", "tessarin=trace");
    setup(false, false, env);
    // The logger was made before the set-up, so the set-up has to raise the level of existing
    // loggers as well as later ones.
    EXPECT_TRUE(early->should_log(spdlog::level::trace));
    EXPECT_TRUE(logger("tessarin::api")->should_log(spdlog::level::trace));
    EXPECT_FALSE(logger("other")->should_log(spdlog::level::err));
    EXPECT_EQ(logger("tessarin::api"), logger("tessarin::api"));

    // Had this call counted, the verbose filter would have replaced the variable's and trace would
    // now be off.
    setup(true, false, FakeEnvironment{});  // a second set-up is dropped
    EXPECT_TRUE(logger("tessarin::api")->should_log(spdlog::level::trace));

    // The API client's debug lines reach stderr through the set-up's filter.
    tessarin::testing_support::StreamCapture err(STDERR_FILENO);
    tessarin::api::log_debug("GET https://api.example/v1/me");
    tessarin::api::log_debug("tessarin::auth", "keychain unavailable: no bus");
    tessarin::api::log_debug("elsewhere", "not shown");
    EXPECT_EQ(err.take(), "DEBUG GET https://api.example/v1/me\nDEBUG keychain unavailable: no bus\n");
}

TEST(Setup, LevelsLoggersOnceAndIgnoresLaterCalls) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Failed expectations in the child do not reach the parent by themselves, so the exit code
    // carries them: 1 after a failure, 0 otherwise. The "threadsafe" style starts the test binary
    // afresh, without loggers left by earlier tests.
    EXPECT_EXIT(
        {
            set_up_once_and_check();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
