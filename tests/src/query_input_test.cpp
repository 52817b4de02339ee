// Query input: the stdin readers and their limits, the query text, the
// statement count, the query options from the environment, the request, and
// the guard against a mistyped command word.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/env.hpp"
#include "protocol/error.hpp"
#include "src/commands/query_input.hpp"

namespace tessarin::commands {
namespace {

using protocol::Effort;
using protocol::EffortChoice;
using protocol::Format;

// A reader over a temporary file holding `bytes`.
class FileInput {
public:
    explicit FileInput(const std::string& bytes) : file_(std::tmpfile()) {
        std::fwrite(bytes.data(), 1, bytes.size(), file_);
        std::fflush(file_);
        std::rewind(file_);
        reader_ = std::make_unique<InputReader>(fileno(file_));
    }
    ~FileInput() { std::fclose(file_); }
    InputReader& reader() { return *reader_; }

private:
    std::FILE* file_;
    std::unique_ptr<InputReader> reader_;
};

TEST(ReadAll, TakesTheWholeInputUntrimmedUpToTheLimit) {
    FileInput small("  x^2 \n");
    EXPECT_EQ(small.reader().read_all().value(), "  x^2 \n");

    FileInput exact(std::string(STDIN_LIMIT, 'a'));
    auto whole = exact.reader().read_all();
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), STDIN_LIMIT);
}

TEST(ReadAll, AnInputOverTheLimitIsRefusedByItsSize) {
    FileInput over(std::string(STDIN_LIMIT + 1, 'a'));
    auto refused = over.reader().read_all();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "the input is larger than 16 MiB");
    EXPECT_EQ(refused.error().exit_code, 2);
    EXPECT_EQ(refused.error().code(), protocol::ErrorCode::invalid_request);

    // The byte past the limit splits a character: still too large, not "not UTF-8".
    FileInput straddling(std::string(STDIN_LIMIT - 1, 'a') + "\xC3\xA9" + "tail");
    auto cut = straddling.reader().read_all();
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().message(), "the input is larger than 16 MiB");
}

TEST(ReadAll, InputThatIsNotUtf8IsAUsageError) {
    FileInput bad(
        "x\xFF"
        "2");
    auto refused = bad.reader().read_all();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "cannot read stdin: stream did not contain valid UTF-8");
    EXPECT_EQ(refused.error().exit_code, 2);
}

TEST(StdinError, OtherFailuresAreInternal) {
    auto error = stdin_error(std::make_error_code(std::errc::io_error));
    EXPECT_EQ(error.exit_code, 1);
    EXPECT_EQ(error.code(), protocol::ErrorCode::internal);
    EXPECT_THAT(error.message(), testing::StartsWith("cannot read stdin: "));
}

TEST(ReadLine, LinesKeepTheirEndsAndLongLinesComeInPieces) {
    const std::string long_line(70000, 'q');
    FileInput input("a\r\nb\n" + long_line + "\nlast");
    auto& reader = input.reader();
    EXPECT_EQ(reader.read_line().value(), "a\r\n");
    EXPECT_EQ(reader.read_line().value(), "b\n");
    EXPECT_EQ(reader.read_line().value()->size(), STDIN_LINE_LIMIT);
    EXPECT_EQ(reader.read_line().value()->size(), 70000 - STDIN_LINE_LIMIT + 1);
    EXPECT_EQ(reader.read_line().value(), "last");
    EXPECT_EQ(reader.read_line().value(), std::nullopt);
    EXPECT_EQ(reader.read_line().value(), std::nullopt);
}

TEST(ReadLine, APieceNeverEndsInsideACharacter) {
    // "é" takes the bytes at the limit and one past it.
    FileInput input(std::string(STDIN_LINE_LIMIT - 1, 'a') + "\xC3\xA9\n");
    auto& reader = input.reader();
    auto first = reader.read_line();
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)->size(), STDIN_LINE_LIMIT - 1);
    EXPECT_EQ(reader.read_line().value(), "\xC3\xA9\n");
}

TEST(ReadLine, WhatALineLeavesIsReadByTheNextReadOfAll) {
    FileInput input("yes\nrest of\nit");
    auto& reader = input.reader();
    EXPECT_EQ(reader.read_line().value(), "yes\n");
    EXPECT_EQ(reader.read_all().value(), "rest of\nit");
}

TEST(QueryText, TrimsAndRefusesAnEmptyQuery) {
    EXPECT_EQ(query_text("  x^2 \t").value(), "x^2");
    EXPECT_EQ(query_text("\u00a0integrate(x, x)\u2003").value(), "integrate(x, x)");
    for (std::string_view blank : {"", "   ", "\n\t\u3000"}) {
        auto refused = query_text(std::string(blank));
        ASSERT_FALSE(refused) << blank;
        EXPECT_EQ(refused.error().message(), "the query is empty");
        EXPECT_EQ(refused.error().exit_code, 2);
    }
}

TEST(CountStatements, CountsTheLinesThatAreNotBlank) {
    struct Case {
        std::string_view text;
        std::size_t count;
    };
    for (const Case& c : std::vector<Case>{{"x^2", 1},
                                           {"x^2\n\n\n", 1},
                                           {"a = 2\n\nb = a + 1\n", 2},
                                           {"x^2\nx^3", 2},
                                           {" \n\t\n", 0},
                                           {"", 0},
                                           {"a\r\nb\r\n", 2}}) {
        EXPECT_EQ(count_statements(c.text), c.count) << c.text;
    }
}

class ResolveFlags : public testing::Test {
protected:
    platform::FakeEnvironment env;
};

TEST_F(ResolveFlags, AlternativesNeedStepsBeforeTheEnvironmentIsRead) {
    env.set("TESSARIN_EFFORT", "lots");
    platform::ScopedEnvironment scoped(env);
    cli::QueryFlags flags;
    flags.alternatives = 1;
    auto refused = resolve_query_flags(std::nullopt, std::nullopt, flags);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "--alternatives needs --steps");
    EXPECT_EQ(refused.error().hint(), "the other methods are derivations of the problem: add --steps");
    EXPECT_EQ(refused.error().exit_code, 2);

    env.unset("TESSARIN_EFFORT");
    flags.steps = true;
    EXPECT_TRUE(resolve_query_flags(std::nullopt, std::nullopt, flags));
}

TEST_F(ResolveFlags, EffortComesFromTheFlagThenTheVariableThenTheFile) {
    const auto deep = EffortChoice{EffortChoice::Level{Effort::deep}};
    const auto quick = EffortChoice{EffortChoice::Level{Effort::quick}};
    platform::ScopedEnvironment scoped(env);
    EXPECT_EQ(resolve_query_flags(deep, std::nullopt, {})->effort, deep);
    EXPECT_EQ(resolve_query_flags(std::nullopt, std::nullopt, {})->effort, std::nullopt);

    env.set("TESSARIN_EFFORT", " 120 ");
    EXPECT_EQ(resolve_query_flags(deep, std::nullopt, {})->effort, EffortChoice{EffortChoice::Credits{120}});
    cli::QueryFlags given;
    given.effort = quick;
    EXPECT_EQ(resolve_query_flags(deep, std::nullopt, given)->effort, quick);

    env.set("TESSARIN_EFFORT", "lots");
    auto refused = resolve_query_flags(deep, std::nullopt, {});
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error().message(), testing::StartsWith("TESSARIN_EFFORT: "));
    EXPECT_EQ(refused.error().exit_code, 2);
    env.set("TESSARIN_EFFORT", "  ");
    EXPECT_EQ(resolve_query_flags(deep, std::nullopt, {})->effort, deep);
}

TEST_F(ResolveFlags, ImproveComesFromTheVariableThenTheFileUnlessRefusedOnTheCommandLine) {
    platform::ScopedEnvironment scoped(env);
    EXPECT_FALSE(resolve_query_flags(std::nullopt, std::nullopt, {})->no_improve);
    EXPECT_TRUE(resolve_query_flags(std::nullopt, false, {})->no_improve);
    EXPECT_FALSE(resolve_query_flags(std::nullopt, true, {})->no_improve);

    env.set("TESSARIN_IMPROVE", "OFF");
    EXPECT_TRUE(resolve_query_flags(std::nullopt, true, {})->no_improve);
    env.set("TESSARIN_IMPROVE", "yes");
    EXPECT_FALSE(resolve_query_flags(std::nullopt, false, {})->no_improve);

    env.set("TESSARIN_IMPROVE", " maybe ");
    auto refused = resolve_query_flags(std::nullopt, std::nullopt, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "TESSARIN_IMPROVE: invalid value `maybe`: expected 0 or 1");
    EXPECT_EQ(refused.error().exit_code, 2);

    cli::QueryFlags refusing;
    refusing.no_improve = true;
    auto kept = resolve_query_flags(std::nullopt, true, refusing);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->no_improve);
}

TEST(BuildRequest, FormatsTexAndTheCopiedOptions) {
    struct Case {
        std::vector<Format> format;
        bool tex;
        std::vector<cli::ShowPart> show;
        std::vector<Format> expected;
    };
    using cli::ShowPart;
    for (const Case& c : std::vector<Case>{
             {{}, false, {}, {Format::input}},
             {{}, true, {}, {Format::input, Format::tex}},
             {{}, false, {ShowPart::result, ShowPart::tex}, {Format::input, Format::tex}},
             {{Format::tex}, true, {}, {Format::tex}},
             {{Format::tex, Format::input}, false, {ShowPart::tex}, {Format::tex, Format::input}},
             {{}, false, {ShowPart::all}, {Format::input}},
             {{Format::input, Format::input}, false, {}, {Format::input, Format::input}},
         }) {
        cli::QueryFlags flags;
        flags.format = c.format;
        flags.tex = c.tex;
        flags.show = c.show;
        EXPECT_EQ(build_query_request("x", flags).format, c.expected);
    }

    cli::QueryFlags flags;
    EXPECT_EQ(build_query_request("x^2", flags), protocol::QueryRequest{.query = "x^2"});
    flags.steps = true;
    flags.alternatives = 2;
    flags.allow_unknown = true;
    flags.effort = EffortChoice{EffortChoice::Level{Effort::deep}};
    flags.no_improve = true;
    const auto request = build_query_request("sin(x)", flags);
    EXPECT_EQ(request.query, "sin(x)");
    EXPECT_TRUE(request.steps);
    EXPECT_EQ(request.alternatives, 2);
    EXPECT_TRUE(request.allow_unknown);
    EXPECT_EQ(request.effort, flags.effort);
    EXPECT_EQ(request.improve, false);
}

TEST(GuessCommand, PassesWhatCanBeAQuery) {
    for (std::string_view text : {"", "  ", "e", "i", "pi", "inf", "infinity", "2x", "x+1", "integrate(x, x)",
                                  "\u00e9t\u00e9", "x y", " pi "}) {
        EXPECT_TRUE(guess_command(text)) << text;
    }
}

TEST(GuessCommand, RefusesEveryOtherLoneWord) {
    for (std::string_view word : {"x", "sin", "Integral", "check_step", "_tmp", "E", "Pi"}) {
        EXPECT_FALSE(guess_command(word)) << word;
    }
}

TEST(GuessCommand, RefusesALoneWordWithNearCommandNames) {
    struct Case {
        std::string_view word;
        std::string hint;
    };
    for (const Case& c : std::vector<Case>{
             {"chek", "did you mean `check`?; to evaluate it anyway: tessarin query chek"},
             // `q` is the alias of query (distance 1), `fn` the one of functions (2).
             {"x", "did you mean `q` or `fn`?; to evaluate it anyway: tessarin query x"},
             {"setpu", "did you mean `setup`?; to evaluate it anyway: tessarin query setpu"},
             {"log", "did you mean `login` or `logout`?; to evaluate it anyway: tessarin query log"},
             // check_step is one edit from check-step and begins with check.
             {"check_step", "did you mean `check-step` or `check`?; to evaluate it anyway: tessarin query check_step"},
             {"qwertyuiop", "did you mean `q`?; to evaluate it anyway: tessarin query qwertyuiop"},
         }) {
        auto refused = guess_command(c.word);
        ASSERT_FALSE(refused) << c.word;
        EXPECT_EQ(refused.error().message(), "`" + std::string(c.word) + "` is not a command or a query");
        EXPECT_EQ(refused.error().hint(), c.hint);
        EXPECT_EQ(refused.error().exit_code, 2);
        EXPECT_EQ(refused.error().code(), protocol::ErrorCode::invalid_request);
    }
}

TEST(GuessCommand, WithoutNearNamesTheHintListsTheCommands) {
    const std::string commands =
        "query, ask, batch, check, check-step, functions, methods, guide, license, login, logout, whoami, usage, "
        "keys, setup, update, config, completions, doctor, schema, tui";
    // help is no candidate, so helo finds nothing either.
    for (std::string_view word : {"xylophone", "helo"}) {
        auto refused = guess_command(word);
        ASSERT_FALSE(refused) << word;
        EXPECT_EQ(refused.error().hint(),
                  "commands: " + commands + "; to evaluate it anyway: tessarin query " + std::string(word));
    }
}

}  // namespace
}  // namespace tessarin::commands
