/*
 * Checks the ASCII forms of symbols twice, first straight through append_ascii_symbols, then
 * through the shared switch that message rendering obeys. The switch outlasts the call that sets
 * it, so the second test turns it off again itself.
 */
#include "l10n/plain_symbols.hpp"

#include <gtest/gtest.h>

#include <string>

#include "l10n/render.hpp"

namespace {

using namespace tessarin;

TEST(AsciiSymbols, EachSymbolOfTheCatalogueHasItsAsciiForm) {
    struct Case {
        const char* text;
        const char* ascii;
    };
    for (const Case c : {Case{"Working\u2026", "Working..."}, Case{"Enter run \u00B7 Tab", "Enter run - Tab"},
                         Case{"\u2026a\u00B7\u00B7b\u2026", "...a--b..."}, Case{"", ""}, Case{"plain", "plain"},
                         // What the catalogue does not use stays as it is.
                         Case{"\u00E9 \u25CF \u2718", "\u00E9 \u25CF \u2718"}}) {
        // The leading `<` proves that the function appends and leaves earlier content alone.
        std::string out = "<";
        l10n::append_ascii_symbols(out, c.text);
        EXPECT_EQ(out, std::string("<") + c.ascii) << c.text;
    }
}

TEST(AsciiSymbols, TheSwitchChangesTheCatalogueTextButNeverAnArgument) {
    // The argument `start` brings its own ellipsis, which must survive while the message's
    // ellipsis becomes `...`.
    const Text cut = Text::message("help-value-cut").arg("start", "x\u2026y").arg("shown", 1).arg("chars", 2);
    const std::string unicode = render_text_to_string(cut);
    EXPECT_EQ(render_message_id("tui-title-working"), "Working\u2026");
    l10n::set_ascii_symbols(true);
    EXPECT_TRUE(l10n::ascii_symbols());
    EXPECT_EQ(render_message_id("tui-title-working"), "Working...");
    EXPECT_EQ(render_text_to_string(cut), "x\u2026y... (the first 1 of 2 characters)");
    // A failed EXPECT does not leave the test, so this reset runs even after a mismatch above.
    l10n::set_ascii_symbols(false);
    EXPECT_EQ(render_text_to_string(cut), unicode);
}

}  // namespace
