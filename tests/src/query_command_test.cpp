// The query command's own decisions: the sections it shows, the limits it
// reads from the account, the effort note and the styled answer text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "platform/utf8_text.hpp"
#include "src/api/client.hpp"
#include "src/commands/query.hpp"
#include "l10n/render.hpp"
#include "src/ui/appearance.hpp"
#include "src/ui/lines.hpp"

namespace tessarin::commands::query {
namespace {

using protocol::Effort;

TEST(RenderOptions, SectionsFollowShowElseTheDefaultOrTheQuietView) {
    struct Case {
        std::vector<cli::ShowPart> show;
        bool quiet;
        assist::Sections sections;
        bool errors;
        bool status_if_unsolved;
    };
    using cli::ShowPart;
    // With nothing asked for, the quiet view drops status and notes and turns errors off. An
    // explicit choice is taken as it is, even under quiet, and keeps errors on.
    // `status_if_unsolved` is set in the default view alone, so `{result}` with quiet gives just
    // the result, errors on and no added status.
    for (const Case& c : std::vector<Case>{
             {{},
              false,
              {ShowPart::result, ShowPart::tex, ShowPart::status, ShowPart::notes, ShowPart::steps},
              true,
              true},
             {{}, true, {ShowPart::result, ShowPart::tex, ShowPart::steps}, false, false},
             {{ShowPart::cost, ShowPart::methods}, false, {ShowPart::cost, ShowPart::methods}, true, false},
             {{ShowPart::result}, true, {ShowPart::result}, true, false},
             {{ShowPart::all}, false, {ShowPart::all}, true, false},
         }) {
        Settings settings;
        settings.global.quiet = c.quiet;
        cli::QueryFlags flags;
        flags.show = c.show;
        const auto options = render_options(settings, flags, "x");
        EXPECT_EQ(options.sections, c.sections) << c.show.size() << c.quiet;
        EXPECT_EQ(options.errors, c.errors);
        EXPECT_EQ(options.status_if_unsolved, c.status_if_unsolved);
        EXPECT_FALSE(options.has_ceiling);
    }
}

TEST(RenderOptions, CarriesTheQueryTheDerivationOptionsAndColourOnlyOutsideText) {
    Settings settings;
    settings.style.color_stdout = true;
    settings.global.verbose = true;
    cli::QueryFlags flags;
    flags.steps = true;
    // The flag is a count, while the option is a yes or no: 1 is enough to ask for alternatives.
    flags.alternatives = 1;
    flags.why = true;
    flags.detail = cli::Detail::brief;
    auto options = render_options(settings, flags, "sin(x)");
    EXPECT_EQ(options.query, "sin(x)");
    EXPECT_FALSE(options.color);  // compact text is coloured by its styling, not by the renderer
    EXPECT_TRUE(options.steps_requested);
    EXPECT_TRUE(options.alternatives_requested);
    EXPECT_TRUE(options.verbose);
    EXPECT_TRUE(options.why);
    EXPECT_EQ(options.detail, assist::Detail::brief);

    // Markdown takes its colour from the renderer, but needs colour on standard output as well.
    // Turning that off below is enough to lose it.
    settings.style.answers = Presentation::markdown;
    EXPECT_TRUE(render_options(settings, flags, "x").color);
    settings.style.color_stdout = false;
    EXPECT_FALSE(render_options(settings, flags, "x").color);
}

TEST(AccountLimits, TheCallersLimitWinsElseTheCredentialsChannel) {
    protocol::Me me;
    // All four values differ, so a limit read from the wrong channel cannot pass by chance. The
    // second argument chooses between them: true reads `api`, giving 777, and false reads
    // `interactive`, giving 55.
    me.limits.interactive = {.max_effort = Effort::exhaustive, .max_credits = 55};
    me.limits.api = {.max_effort = Effort::standard, .max_credits = 777};
    EXPECT_EQ(credit_limit(me, true), 777u);
    EXPECT_EQ(credit_limit(me, false), 55u);
    EXPECT_EQ(effort_ceiling(me, true), Effort::standard);
    EXPECT_EQ(effort_ceiling(me, false), Effort::exhaustive);

    // Once the account carries a limit for the caller, the channel no longer matters, and both
    // calls give 9 although the channels still hold 777 and 55.
    me.caller = protocol::CallerLimits{.effort = Effort::quick, .max_credits = 9};
    EXPECT_EQ(credit_limit(me, true), 9u);
    EXPECT_EQ(credit_limit(me, false), 9u);

    // The prefix decides whether a credential is an API key. A text without it is not one, and
    // neither is an empty text.
    EXPECT_TRUE(tessarin::api::is_api_key(std::string(tessarin::api::API_KEY_PREFIX) + "abc"));
    EXPECT_FALSE(tessarin::api::is_api_key("abc"));
    EXPECT_FALSE(tessarin::api::is_api_key(""));
}

TEST(EffortNote, OnlyForALevelAboveTheCeiling) {
    struct Case {
        Effort wanted;
        Effort ceiling;
        bool noted;
    };
    // A level equal to the ceiling needs no note. An unknown level on either side has no place in
    // the order, so it gives none either, whatever its enum value is.
    for (const Case& c : std::vector<Case>{{Effort::deep, Effort::standard, true},
                                           {Effort::exhaustive, Effort::quick, true},
                                           {Effort::standard, Effort::standard, false},
                                           {Effort::quick, Effort::deep, false},
                                           {Effort::unknown, Effort::quick, false},
                                           {Effort::deep, Effort::unknown, false}}) {
        EXPECT_EQ(effort_note(c.wanted, c.ceiling).has_value(), c.noted)
            << static_cast<int>(c.wanted) << static_cast<int>(c.ceiling);
    }
    EXPECT_EQ(
        effort_note(Effort::deep, Effort::standard),
        render_text_to_string(Text::message("output-note-effort").arg("wanted", "deep").arg("ceiling", "standard")));
}

// Removes colour and style sequences, those that end in `m`. Any other escape would stay and make
// a comparison fail.
std::string without_sgr(const std::string& text) { return std::regex_replace(text, std::regex("\x1b\\[[0-9;]*m"), ""); }

TEST(StyledCompactText, StylesRunsAndKeepsTheWords) {
    const std::string text = "x^2/2\nstatus: cut (retry with --effort deep)\nerror: domain: log of zero";
    const std::string styled = styled_compact_text(text, true);
    EXPECT_EQ(without_sgr(styled), text);
    // Shows that some styling took place, as the comparison before it would also hold for text
    // returned untouched.
    EXPECT_THAT(styled, ::testing::HasSubstr("\x1b[0m"));
    // Line feeds stay outside every styled run.
    EXPECT_EQ(std::count(styled.begin(), styled.end(), '\n'), 2);
    for (std::size_t at = styled.find('\n'); at != std::string::npos; at = styled.find('\n', at + 1)) {
        EXPECT_NE(styled.substr(at + 1, 1), "m");
    }
    // An empty text gains no sequence, not even a reset.
    EXPECT_EQ(styled_compact_text("", false), "");
}

TEST(StyledCompactText, EachStyledRunBetweenItsSequenceAndAResetPlainRunsBare) {
    namespace look = ui::appearance;
    // The styles below are those of the ANSI mode, so it is set for the whole process here and the
    // earlier look is put back at the end.
    const look::Appearance before = look::appearance();
    look::Appearance ansi = before;
    ansi.color_mode = look::ColorMode::ansi;
    look::replace(ansi);
    using ui::Modifier;
    using ui::TermColor;
    const auto wrapped = [](const ui::TextStyle& style, std::string_view text) {
        return term::style_sequence(style) + std::string(text) + "\x1b[0m";
    };
    const ui::TextStyle label = ui::TextStyle{}.adding(Modifier::dim);
    const ui::TextStyle warning =
        ui::TextStyle{}.with_fg(TermColor{.kind = TermColor::Kind::yellow}).adding(Modifier::bold);
    const ui::TextStyle error = ui::TextStyle{}.with_fg(TermColor{.kind = TermColor::Kind::red}).adding(Modifier::bold);
    // The status line has three runs: a dim label, the word `partial` in bold yellow and a dim
    // remainder. The line feed stands between two resets and sequences, and `domain` has no style,
    // so it gets neither sequence nor reset.
    EXPECT_EQ(styled_compact_text("status: partial (x)\nerror: domain", false),
              wrapped(label, "status: ") + wrapped(warning, "partial") + wrapped(label, " (x)") + "\n" +
                  wrapped(error, "error: ") + "domain");
    look::replace(before);
}

// The styling of the whole text at once: its lines as `compact_lines` cuts
// them, each styled run between its sequence and a reset.
std::string styled_whole_text_for_pieces_test(std::string_view text, bool first_is_query) {
    // A second, simpler way to the same result: it sees all lines at once and keeps no state
    // between pieces, which makes it a reference for `StyledText`.
    std::string out;
    bool first = true;
    for (const ui::TextLine& line : ui::lines::compact_lines(text, first_is_query)) {
        // The feed goes before every line but the first, so nothing is added after the last one.
        if (!first) out += '\n';
        first = false;
        for (const ui::TextRun& run : line.runs) {
            const auto& style = run.style;
            const bool plain = !style.fg && !style.bg && style.add.empty() && style.sub.empty();
            // A run of white space alone is written bare even if it has a style, and so is a run
            // with no style.
            if (plain || platform::trim_white_space(run.text).empty()) {
                out += run.text;
            } else {
                out += term::style_sequence(style) + run.text + "\x1b[0m";
            }
        }
    }
    return out;
}

TEST(StyledCompactText, TextGivenInPiecesIsStyledAsTheWholeText) {
    // Pieces are joined by line feeds: each text is cut at every choice of its
    // line feeds, and the pieces must style as the whole text does.
    const std::vector<std::string> texts{
        "x^2/2\nstatus: cut (retry)\nerror: domain",
        "x^2/2\r\nsteps: verified\r\n  1. `x` then `y`\n  = x^2\n",
        "\n\nanswer: x\n\n",
        "f(x)\r",
        "a\r\n\r\nb\r",
        "\r\n",
        "\n",
        "",
        "Assumes: ``, `x > 0`, ``.\n  2 integrate.parts: x  [u = x; dv = e^x]\r\n",
    };
    for (const std::string& text : texts) {
        // The positions of the line feeds are the places where the text may be cut into pieces.
        std::vector<std::size_t> feeds;
        for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
            feeds.push_back(at);
        for (const bool query : {false, true}) {
            const std::string whole = styled_whole_text_for_pieces_test(text, query);
            EXPECT_EQ(styled_compact_text(text, query), whole) << text;
            // Each bit of `cuts` stands for one line feed, and a set bit cuts there. With two
            // feeds, 0 gives the whole text as one piece, 1 cuts at the first feed, 2 at the
            // second and 3 at both. The rounds double with each feed, so the texts have to stay
            // short: four feeds already mean 16 rounds.
            for (std::size_t cuts = 0; cuts < (std::size_t{1} << feeds.size()); ++cuts) {
                std::string out;
                // The sink holds a reference to `out`, which is declared first so that it outlives
                // the object writing to it.
                StyledText styled(query, [&out](std::string_view piece) { out += piece; });
                std::size_t start = 0;
                for (std::size_t i = 0; i < feeds.size(); ++i) {
                    // A feed that is not cut at stays inside its piece, so one piece can hold
                    // several lines.
                    if ((cuts >> i & 1) == 0) continue;
                    styled.piece(std::string_view(text).substr(start, feeds[i] - start));
                    // The feed itself is skipped, because the boundary between two pieces stands
                    // for it. A carriage return before it stays at the end of the piece, and must
                    // come out as it does in the whole text.
                    start = feeds[i] + 1;
                }
                // The last piece may be empty: `\n` cut at its feed gives two empty pieces, and an
                // empty text gives one.
                styled.piece(std::string_view(text).substr(start));
                // The result is compared after `finish`, since text may be held back until it is
                // known that no further piece follows.
                styled.finish();
                // The text is printed with its control characters escaped, so a failing case with
                // `\r` or `\n` can be read.
                EXPECT_EQ(out, whole) << "text " << ::testing::PrintToString(text) << " cuts " << cuts;
            }
        }
    }
}

}  // namespace
}  // namespace tessarin::commands::query
