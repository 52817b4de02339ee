// Query input: the stdin readers and their limits, the query text, the
// statement count, the query options from the environment, the request, and
// the guard against a mistyped command word.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include "platform/env.hpp"
#include "platform/utf8_text.hpp"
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
    // The reader gets only the descriptor and knows nothing of the stdio buffer, so the bytes must
    // be in the file and the offset back at 0 before the reader is made; otherwise it would start
    // at the end and see no input.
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
    // The two-byte character takes byte STDIN_LIMIT and the one after it, so the first STDIN_LIMIT
    // bytes alone end in half a character. Checking those for UTF-8 before the size would give the
    // wrong message.
    auto cut = straddling.reader().read_all();
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().message(), "the input is larger than 16 MiB");
}

TEST(ReadAll, InputThatIsNotUtf8IsAUsageError) {
    // The literal is split in two because a hex escape takes in each hex digit that follows:
    // "\xFF2" would be a single escape too large for a char.
    FileInput bad(
        "x\xFF"
        "2");
    auto refused = bad.reader().read_all();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "cannot read stdin: stream did not contain valid UTF-8");
    EXPECT_EQ(refused.error().exit_code, 2);
}

// An I/O error gets exit code 1, where bad UTF-8 gets 2. The text after the prefix comes from the
// system library and may differ, so only the start is matched.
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
    // What is left of the 70000 letters plus the newline, hence the + 1. One more read is enough
    // only as long as this rest is itself no longer than STDIN_LINE_LIMIT.
    EXPECT_EQ(reader.read_line().value()->size(), 70000 - STDIN_LINE_LIMIT + 1);
    EXPECT_EQ(reader.read_line().value(), "last");
    // The end of the input is a successful read holding nullopt, not an error, and asking again
    // gives the same answer. The "last" before it counted as a line although no newline ended it.
    EXPECT_EQ(reader.read_line().value(), std::nullopt);
    EXPECT_EQ(reader.read_line().value(), std::nullopt);
}

TEST(ReadLine, APieceNeverEndsInsideACharacter) {
    // "é" takes the bytes at the limit and one past it.
    FileInput input(std::string(STDIN_LINE_LIMIT - 1, 'a') + "\xC3\xA9\n");
    auto& reader = input.reader();
    auto first = reader.read_line();
    ASSERT_TRUE(first);
    // Taking \xC3 would fill the piece to the limit but leave \xA9 alone at the head of the next
    // one, so the piece stops a byte short and the whole character moves on.
    EXPECT_EQ((*first)->size(), STDIN_LINE_LIMIT - 1);
    EXPECT_EQ(reader.read_line().value(), "\xC3\xA9\n");
}

TEST(ReadLine, WhatALineLeavesIsReadByTheNextReadOfAll) {
    FileInput input("yes\nrest of\nit");
    auto& reader = input.reader();
    EXPECT_EQ(reader.read_line().value(), "yes\n");
    EXPECT_EQ(reader.read_all().value(), "rest of\nit");
}

// A reader over a stream that hands out one piece per read, as a pipe may
// when its writer writes a byte at a time.
class PieceInput {
public:
    // SOCK_SEQPACKET keeps record boundaries, so each write comes out as one read, where a pipe
    // could join neighbouring pieces. The pieces are all written before anything reads, so
    // together they must fit the socket's buffer or a write would block.
    explicit PieceInput(const std::vector<std::string>& pieces) {
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds_), 0);
        for (const std::string& piece : pieces)
            EXPECT_EQ(::write(fds_[1], piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
        ::shutdown(fds_[1], SHUT_WR);
        reader_ = std::make_unique<InputReader>(fds_[0]);
    }
    ~PieceInput() {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    InputReader& reader() { return *reader_; }

private:
    int fds_[2] = {-1, -1};
    std::unique_ptr<InputReader> reader_;
};

TEST(ByteOrderMark, OneAtTheStartOfTheInputIsDroppedByEveryReadOfAll) {
    const std::string mark = "\xEF\xBB\xBF";
    struct Case {
        std::vector<std::string> pieces;  // each handed out by one read
        std::string text;
    };
    // In the second case the reader cannot know after \xEF alone whether a mark has begun, so it
    // has to wait for more reads. The last case is shorter than a mark, and that waiting must not
    // lose its single x.
    const std::vector<Case> cases{
        {{mark + "x^2\n"}, "x^2\n"},
        {{"\xEF", "\xBB", "\xBF", "x^2"}, "x^2"},
        {{"\xEF\xBB", "\xBF{\"query\":\"x\"}"}, "{\"query\":\"x\"}"},
        {{mark + mark + "x"}, mark + "x"},  // one mark, not every one
        {{"x" + mark + "\n" + mark + "y"}, "x" + mark + "\n" + mark + "y"},
        {{" " + mark + "x"}, " " + mark + "x"},  // the mark is no white space to skip
        {{mark}, ""},
        {{"x"}, "x"},
    };
    for (const Case& c : cases) {
        const std::string label = testing::PrintToString(c.pieces);
        PieceInput all(c.pieces);
        EXPECT_EQ(all.reader().read_all().value(), c.text) << label;

        PieceInput query(c.pieces);
        auto read = query.reader().read_query(100);
        ASSERT_TRUE(read) << label;
        EXPECT_EQ(read->text, c.text) << label;
        // trim_white_space is the yardstick: the count made while reading and the trimming of a
        // whole string have to agree on what white space is. "x^2\n" gives 3.
        EXPECT_EQ(read->trimmed_size, platform::trim_white_space(c.text).size()) << label;
    }

    // The limit is the text's: the mark before 16 MiB does not count.
    FileInput exact(mark + std::string(STDIN_LIMIT, 'a'));
    auto whole = exact.reader().read_all();
    ASSERT_TRUE(whole) << whole.error().message();
    EXPECT_EQ(whole->size(), STDIN_LIMIT);

    // Past what a line read took, the input no longer starts.
    FileInput after_line("yes\n" + mark + "x");
    EXPECT_EQ(after_line.reader().read_line().value(), "yes\n");
    EXPECT_EQ(after_line.reader().read_all().value(), mark + "x");
}

TEST(QueryText, TrimsAndRefusesAnEmptyQuery) {
    EXPECT_EQ(query_text("  x^2 \t").value(), "x^2");
    // White space is meant in the Unicode sense: U+00A0 and U+2003 are trimmed here, and a text of
    // newline, tab and U+3000 counts as blank below.
    EXPECT_EQ(query_text("\u00a0integrate(x, x)\u2003").value(), "integrate(x, x)");
    for (std::string_view blank : {"", "   ", "\n\t\u3000"}) {
        auto refused = query_text(std::string(blank));
        ASSERT_FALSE(refused) << blank;
        EXPECT_EQ(refused.error().message(), "the query is empty");
        EXPECT_EQ(refused.error().exit_code, 2);
    }
}

TEST(QueryText, AQueryReadAlreadyIsOnlyTrimmed) {
    // "-" read from stdin is the query "-", not a second read of stdin.
    EXPECT_EQ(trimmed_query_text(" - \n").value(), "-");
    EXPECT_EQ(trimmed_query_text("\tx^2\n").value(), "x^2");
    auto refused = trimmed_query_text("\u3000\n");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "the query is empty");
}

TEST(TextMeasure, MeasuresPiecesAsTheWholeTextIsMeasured) {
    struct Case {
        std::string_view text;
        // Lines with something other than white space on them: "x^2\n\n\n" has one, "a\r\nb\r\n"
        // two, and a line holding only U+2028 adds none.
        std::size_t statements;
        // Bytes, not characters, between the outer white space. "a = 2\n\nb = a + 1\n" gives 5 + 2
        // + 9 = 16: the two inner newlines count, the last one does not.
        std::size_t trimmed;
        bool valid;
    };
    const std::vector<Case> cases{
        {"x^2", 1, 3, true},
        {"x^2\n\n\n", 1, 3, true},
        {"a = 2\n\nb = a + 1\n", 2, 16, true},
        {"x^2\nx^3", 2, 7, true},
        {" \n\t\n", 0, 0, true},
        {"", 0, 0, true},
        {"a\r\nb\r\n", 2, 4, true},
        // White_Space beyond ASCII, cut anywhere by the pieces below.
        {"\u00a0\u3000x\u2003\n\u2028\ny\u00a0", 2, 10, true},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 1, 9, true},
        {"x\xFF"
         "2",
         1, 3, false},
        {"ends inside \xE2\x82", 1, 14, false},
        {"\xE2\x82 \xAC", 1, 0, false},
    };
    for (const Case& c : cases) {
        // Whole, then in two pieces at every cut, then a byte at a time.
        std::vector<std::vector<std::string_view>> ways{{c.text}};
        // The bound includes the size itself, so the first and last cuts make an empty piece,
        // which feed must take without effect. For "x^2" that is four cuts.
        for (std::size_t cut = 0; cut <= c.text.size(); ++cut)
            ways.push_back({c.text.substr(0, cut), c.text.substr(cut)});
        std::vector<std::string_view> bytes;
        for (std::size_t i = 0; i < c.text.size(); ++i) bytes.push_back(c.text.substr(i, 1));
        ways.push_back(bytes);
        for (const auto& pieces : ways) {
            TextMeasure m;
            for (std::string_view piece : pieces) m.feed(piece);
            // Only finish can tell that no more bytes follow. The text ending in \xE2\x82 is a
            // valid start of a character until then and becomes invalid here.
            m.finish();
            const std::string label = testing::PrintToString(c.text) + " in " + std::to_string(pieces.size());
            EXPECT_EQ(m.size(), c.text.size()) << label;
            EXPECT_EQ(m.valid_utf8(), c.valid) << label;
            if (!c.valid) continue;  // such a text is refused whatever it counts
            EXPECT_EQ(m.statements(), c.statements) << label;
            EXPECT_EQ(m.trimmed_size(), c.trimmed) << label;
        }
    }
}

TEST(ReadQuery, KeepsTheTextWhileItsTrimmedFormFitsAndMeasuresTheRest) {
    FileInput small("first\n  x^2 \n\n y\n");
    auto& reader = small.reader();
    EXPECT_EQ(reader.read_line().value(), "first\n");
    // The limit is compared with the trimmed size, not the raw one: "x^2 \n\n y" is 8 bytes and
    // just fits, though the text kept is 11 bytes with its outer white space.
    auto kept = reader.read_query(8);
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->oversized);
    EXPECT_EQ(kept->text, "  x^2 \n\n y\n");  // what the line read left, untrimmed
    EXPECT_EQ(kept->statements, 2u);
    EXPECT_EQ(kept->trimmed_size, 8u);

    // With one letter more the trimmed form is 9 bytes. That is still a successful read, marked
    // oversized: the text is dropped but its size is measured to the end.
    FileInput one_more("  x^2 \n\n yz\n");
    auto over = one_more.reader().read_query(8);
    ASSERT_TRUE(over);
    EXPECT_TRUE(over->oversized);
    EXPECT_EQ(over->text, "");
    EXPECT_EQ(over->trimmed_size, 9u);

    // Far past the reader's buffer: measured in full, nothing held.
    const std::string line = "integrate(x^2 + 3*x, x) \n";
    // The two leading bytes are white space to be trimmed. With 16 MiB as 16777216 bytes, 671088
    // lines of 25 bytes bring the text to 16777202, so the three bytes of U+3000 still fit under
    // the limit.
    std::string big = "\n\t";
    while (big.size() < STDIN_LIMIT - line.size()) big += line;
    auto measured = FileInput(big + "\u3000").reader().read_query(100);
    ASSERT_TRUE(measured);
    EXPECT_TRUE(measured->oversized);
    EXPECT_EQ(measured->text, "");
    EXPECT_EQ(measured->statements, (big.size() - 2) / line.size());
    EXPECT_EQ(measured->trimmed_size, big.size() - 4);
}

TEST(ReadQuery, RefusesAsReadAllDoesPastWhatItKeeps) {
    FileInput over(std::string(STDIN_LIMIT + 1, 'a'));
    // The 10 bounds only what is kept. The 16 MiB bound on the whole input holds as well, and
    // breaking it is an error, where passing 10 merely sets oversized.
    auto refused = over.reader().read_query(10);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "the input is larger than 16 MiB");

    // Cut past the limit inside a character, and invalid too: the size counts first.
    FileInput straddling(std::string(STDIN_LIMIT - 1, 'a') + "\xC3\xA9\xFF");
    auto cut = straddling.reader().read_query(10);
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().message(), "the input is larger than 16 MiB");

    // The bad byte comes long after the 10 bytes that could be kept, so input that is only
    // measured must still be checked as UTF-8 to its end.
    FileInput late(std::string(300000, 'a') + "\xFF");
    auto bad = late.reader().read_query(10);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "cannot read stdin: stream did not contain valid UTF-8");
    EXPECT_EQ(bad.error().exit_code, 2);
}

class ResolveFlags : public testing::Test {
protected:
    // Each test puts this fake in place through a ScopedEnvironment; a later env.set shows in the
    // next resolve, so variables can change midway.
    platform::FakeEnvironment env;
};

TEST_F(ResolveFlags, AlternativesNeedStepsBeforeTheEnvironmentIsRead) {
    // This effort cannot be parsed and would raise its own error if it were read first, so getting
    // the --alternatives message proves the order of the checks.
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

    // White space around the number is trimmed, and a plain number means an amount of credits, not
    // a level. The variable beats the deep that stands for the file.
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
    // The sense turns round here: the second argument says whether to improve, the result says
    // whether not to. A file value of false thus gives no_improve true, and no value leaves it
    // false.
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

    // TESSARIN_IMPROVE still holds the bad value, yet this call succeeds: the flag settles the
    // matter, so the variable raises no error.
    cli::QueryFlags refusing;
    refusing.no_improve = true;
    auto kept = resolve_query_flags(std::nullopt, true, refusing);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->no_improve);
}

TEST(BuildRequest, FormatsTexAndTheCopiedOptions) {
    // Formats given outright are taken as they are, in order and with duplicates, and neither tex
    // nor ShowPart::tex adds to them. An empty list falls back to input, with tex added when
    // either asks for it; ShowPart::all does not.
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
    // Blank text passes, since refusing it is left to query_text. The lone words that pass are
    // names of constants in lower case; the other texts hold something besides ASCII letters and
    // underscores, such as a digit, a bracket or é.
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
    // A name is offered when it is a few edits away or when one of the two begins with the other:
    // log starts both login and logout, and qwertyuiop starts with q despite nine edits between
    // them. Nearer names come first in these cases.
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
    // The full hint is compared, so a command that is added or moved must be changed here too. The
    // aliases q and fn are offered as near names but are not in this list.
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
