/*
 * Pins down the exact bytes the screen layer sends to a terminal. The first test compares two
 * buffers through write_changes(); the later ones go through Screen::draw(), which hands a blank
 * frame to a callback, writes what differs from the previous frame, sets the cursor and flushes.
 * Most draw into a MemoryBackend that collects the bytes, and one uses a pseudo-terminal. Since a
 * Screen remembers its last frame, the order of draws inside a test decides what each one is
 * expected to write.
 */
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/utf8_text.hpp"
#include "term/memory_backend.hpp"
#include "term/screen.hpp"
#include "tests/term/pty.hpp"

namespace tessarin::term {
namespace {

using K = TermColor::Kind;

TextStyle with(Modifiers add) { return TextStyle{}.adding(add); }
TextStyle fg(TermColor c) { return TextStyle{c, {}, {}, {}, {}}; }

// Each case fills one of two blank 4x2 buffers, so the expected bytes come from the fill alone.
// Buffer coordinates are x, y from 0, while the move sequence is row;column from 1: set_string(2,
// 1, ...) becomes "\x1b[2;3H".
TEST(WriteChanges, MovesOnlyWhereACellDoesNotFollowAndStylesRelativeToTheLastCell) {
    struct Case {
        const char* what;
        std::function<void(Buffer&)> fill;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"nothing changed", [](Buffer&) {}, ""},
        {"one cell", [](Buffer& b) { b.set_string(0, 0, "a", {}); }, "\x1b[1;1Ha\x1b[0m"},
        {"neighbours need one move", [](Buffer& b) { b.set_string(2, 1, "ab", {}); }, "\x1b[2;3Hab\x1b[0m"},
        {"a gap needs a move",
         [](Buffer& b) {
             b.set_string(0, 0, "a", {});
             b.set_string(2, 0, "b", {});
         },
         "\x1b[1;1Ha\x1b[1;3Hb\x1b[0m"},
        {"the covered cell is skipped, the next one follows", [](Buffer& b) { b.set_string(0, 0, "\u4e2dx", {}); },
         "\x1b[1;1H\u4e2dx\x1b[0m"},
        {"a new row always moves",
         [](Buffer& b) {
             // "ab" ends in the last column and "c" starts the next row, so they are adjacent in
             // reading order. A move is still expected, so nothing relies on the terminal wrapping
             // by itself.
             b.set_string(2, 0, "ab", {});
             b.set_string(0, 1, "c", {});
         },
         "\x1b[1;3Hab\x1b[2;1Hc\x1b[0m"},
        {"bold, bold and dim, dim, plain: one code ends both, so what stays is set again",
         [](Buffer& b) {
             // From bold to bold and dim, "2" is enough. From there to dim alone, "22" ends bold
             // and dim together, so dim has to follow again as "22;2".
             b.set_string(0, 0, "a", with(Modifier::bold));
             b.set_string(1, 0, "b", with(Modifier::bold | Modifier::dim));
             b.set_string(2, 0, "c", with(Modifier::dim));
             b.set_string(3, 0, "d", {});
         },
         "\x1b[1;1H\x1b[1ma\x1b[2mb\x1b[22;2mc\x1b[22md\x1b[0m"},
        {"blinks, italic, reversed, hidden, crossed out",
         [](Buffer& b) {
             // Codes that end an attribute come before those that start one. Code 25 ends both
             // kinds of blink, so going from slow to rapid needs "25" and then "6".
             b.set_string(0, 0, "a", with(Modifier::slow_blink | Modifier::italic));
             b.set_string(1, 0, "b", with(Modifier::rapid_blink | Modifier::reversed));
             b.set_string(2, 0, "c", with(Modifier::hidden | Modifier::crossed_out | Modifier::underlined));
         },
         "\x1b[1;1H\x1b[3;5ma\x1b[23;25;6;7mb\x1b[25;27;4;8;9mc\x1b[0m"},
        {"colours: named, light, indexed, 24-bit and back to the default",
         [](Buffer& b) {
             // A colour that stays the same is not repeated: "c" keeps the light blue text, so
             // just its background 48;5;17 is written. "d" sets a new foreground and returns the
             // background to the default with 49.
             b.set_string(0, 0, "a", fg(TermColor::named(K::red)));
             TextStyle s = fg(TermColor::named(K::lightblue));
             s.bg = TermColor::named(K::lightgreen);
             b.set_string(1, 0, "b", s);
             s.bg = TermColor::from_index(17);
             b.set_string(2, 0, "c", s);
             b.set_string(3, 0, "d", fg(TermColor::from_rgb(1, 2, 3)));
             b.set_string(0, 1, "e", {});
         },
         "\x1b[1;1H\x1b[31ma\x1b[94;102mb\x1b[48;5;17mc\x1b[38;2;1;2;3;49md\x1b[2;1H\x1b[39me\x1b[0m"},
        {"underline colours as colon groups",
         [](Buffer& b) {
             // The named white goes out as palette entry 15, in the same 58:5:n form as an indexed
             // colour. Code 59 returns to the default underline colour.
             TextStyle s = with(Modifier::underlined);
             s.underline_color = TermColor::from_rgb(255, 0, 0);
             b.set_string(0, 0, "a", s);
             s.underline_color = TermColor::from_index(3);
             b.set_string(1, 0, "b", s);
             s.underline_color = TermColor::named(K::white);
             b.set_string(2, 0, "c", s);
             b.set_string(3, 0, "d", {});
         },
         "\x1b[1;1H\x1b[4;58:2::255:0:0ma\x1b[58:5:3mb\x1b[58:5:15mc\x1b[24;59md\x1b[0m"},
    };
    for (const Case& c : cases) {
        const Buffer before(Rect(0, 0, 4, 2));
        Buffer after(Rect(0, 0, 4, 2));
        c.fill(after);
        std::string out;
        write_changes(before, after, false, out);
        EXPECT_EQ(out, c.bytes) << c.what;
    }
}

// Draws one frame and returns the bytes of that frame alone, because take_bytes() also empties the
// backend's record. It holds references, so the screen and backend must outlive it.
struct Drawn {
    Screen& screen;
    MemoryBackend& backend;
    std::string operator()(const std::function<void(Frame&)>& fill) const {
        EXPECT_TRUE(screen.draw(fill));
        return backend.take_bytes();
    }
};

// In the 3x2 screens used below, "de" leaves the last cell of row 1 blank and plain. That is why a
// full repaint ends with "\x1b[22m " after the bold text.
void picture(Frame& f) {
    f.buffer.set_string(0, 0, "abc", {});
    f.buffer.set_string(0, 1, "de", with(Modifier::bold));
}

TEST(Screen, WritesOnlyWhatChangedSinceTheLastFrame) {
    MemoryBackend backend({3, 2});
    Screen screen(backend);
    const Drawn draw{screen, backend};

    EXPECT_EQ(draw(picture), "\x1b[2J\x1b[1;1Habc\x1b[2;1H\x1b[1mde\x1b[22m \x1b[0m\x1b[?25l")
        << "the first frame clears and writes every cell";
    EXPECT_EQ(draw(picture), "\x1b[?25l") << "an equal frame writes no cell";
    EXPECT_EQ(draw([](Frame& f) {
                  picture(f);
                  f.buffer.set_string(1, 1, "Z", {});
              }),
              "\x1b[2;2H\x1b[1mZ\x1b[0m\x1b[?25l")
        << "the text takes the bold of the cell it is written over";
    // The picture is drawn without the "Z" of the frame before, so the one changed cell is the "e"
    // at 1,1. The cursor position 2,1 then becomes "\x1b[2;3H".
    EXPECT_EQ(draw([](Frame& f) {
                  picture(f);
                  f.set_cursor({2, 1});
              }),
              "\x1b[2;2H\x1b[1me\x1b[0m\x1b[2;3H\x1b[?25h")
        << "the cursor is moved and shown";
    // Columns run from 0 to 2 here, so x = 3 is the first position outside.
    EXPECT_EQ(draw([](Frame& f) {
                  picture(f);
                  f.set_cursor({3, 0});
              }),
              "\x1b[?25l")
        << "a cursor outside the screen is hidden";
    // Five draws have run so far, and each flushed once, including the equal frame that changed no
    // cell.
    EXPECT_EQ(backend.flushes(), 5u);
    EXPECT_EQ(screen.last().rows(), (std::vector<std::string>{"abc", "de "}));

    // Just the backend learns the new size; the screen finds out when the next draw asks for it.
    backend.resize({2, 1});
    EXPECT_EQ(draw([](Frame& f) {
                  EXPECT_EQ(f.buffer.rows(), std::vector<std::string>{"  "}) << "a frame starts blank";
                  f.buffer.set_string(0, 0, "x", {});
              }),
              "\x1b[2J\x1b[1;1Hx \x1b[0m\x1b[?25l")
        << "a new size clears the screen and repaints every cell";
}

// An armed failure hits one draw; the draw after it must succeed. The bytes of that second draw
// show what the screen still believes about the terminal.
TEST(Screen, FailuresAreErrorsAndTheNextFrameRepaints) {
    struct Case {
        const char* what;
        std::function<void(MemoryBackend&)> arm;
        std::string_view operation;
    };
    const std::vector<Case> cases = {
        {"size", [](MemoryBackend& b) { b.fail_size(std::errc::io_error); }, "window size"},
        {"write", [](MemoryBackend& b) { b.fail_write(std::errc::broken_pipe); }, "write"},
        {"flush", [](MemoryBackend& b) { b.fail_flush(std::errc::no_space_on_device); }, "flush"},
    };
    for (const Case& c : cases) {
        MemoryBackend backend({3, 2});
        Screen screen(backend);
        ASSERT_TRUE(screen.draw(picture));
        // Drops the bytes of the first frame, so that the checks below see those of the failed
        // draw and the retry alone.
        backend.take_bytes();
        c.arm(backend);
        const auto failed = screen.draw(picture);
        ASSERT_FALSE(failed) << c.what;
        EXPECT_EQ(failed.error().operation, c.operation) << c.what;
        EXPECT_EQ(backend.take_bytes(), "") << c.what;
        ASSERT_TRUE(screen.draw(picture)) << c.what;
        const std::string again = backend.take_bytes();
        // The size is asked for before anything is written, so a failure there leaves the last
        // frame valid and the same picture changes no cell. After a failed write or flush it is
        // unknown what arrived, so all cells are written again, though without the "\x1b[2J" of a
        // first frame.
        if (c.operation == "window size") {
            EXPECT_EQ(again, "\x1b[?25l") << "nothing was lost: the screen is as it was";
        } else {
            EXPECT_EQ(again, "\x1b[1;1Habc\x1b[2;1H\x1b[1mde\x1b[22m \x1b[0m\x1b[?25l") << c.what;
        }
    }
}

TEST(TerminalBackend, DrawsAtTheTerminalsSizeAndWritesOnFlush) {
    testing::Pty pty;
    ASSERT_TRUE(pty.ok());
    pty.resize(4, 2);
    Terminal terminal(pty.follower, pty.follower);
    TerminalBackend backend(terminal);
    Screen screen(backend);
    ASSERT_TRUE(screen.draw([](Frame& f) { f.buffer.set_string(0, 1, "ab", {}); }));
    ASSERT_TRUE(terminal.output().write("<mark>"));
    EXPECT_EQ(pty.read_until("<mark>"), "\x1b[2J\x1b[1;1H    \x1b[2;1Hab  \x1b[0m\x1b[?25l");

    // A pipe has no window size, so the draw must fail before it writes anything.
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    Terminal not_a_tty(pipe_fds[0], pipe_fds[1]);
    TerminalBackend no_size(not_a_tty);
    const auto failed = Screen(no_size).draw([](Frame&) {});
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    // The checks come after both descriptors are closed, because a failing ASSERT leaves the test
    // at once and would skip the closing.
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().operation, "window size");
}

/// The output without the sequences the screen writes itself.
std::string without_own_sequences(const std::string& bytes) {
    // Matches ESC, "[", parameters and a final letter. The ESC characters in the text below are
    // followed by "]" or another control character, so one that leaked through would not be
    // removed here and would be found.
    static const std::regex own("\x1b\\[[0-9;:?]*[A-Za-z]");
    return std::regex_replace(bytes, own, "");
}

TEST(Screen, NoControlCharacterWrittenIntoTheBufferReachesTheOutput) {
    std::string hostile = "ok";
    // Takes in 0x00 to 0x1F and 0x7F to 0x9F, and skips the printable ASCII between them.
    for (char32_t c = 0; c < 0xA0; ++c) {
        if (c < 0x20 || c >= 0x7F) platform::append_utf8(hostile, c);
    }
    for (char32_t c : {U'\u061C', U'\u200E', U'\u200F', U'\u202A', U'\u202E', U'\u2066', U'\u2069'}) {
        platform::append_utf8(hostile, c);
    }
    // An OSC 52 clipboard sequence, then U+009B, the one-character form of ESC "[", then a stray
    // byte and a cut-off UTF-8 sequence. The literal is split after \x9b because the digits of
    // "31m" would otherwise be read as part of the hex escape.
    hostile +=
        "\x1b]52;c;aGk=\x07\xc2\x9b"
        "31m\xff\xc2";
    MemoryBackend backend({40, 2});
    Screen screen(backend);
    ASSERT_TRUE(screen.draw([&](Frame& f) {
        f.buffer.set_string(0, 0, hostile, {});
        // set_line() is a second way into the buffer, so it gets the same text, plus a run that
        // starts with a direction override.
        f.buffer.set_line(0, 1, TextLine{{TextRun{hostile, {}}, TextRun{"\u202e!", {}}}, {}, std::nullopt});
    }));
    const std::string shown = without_own_sequences(backend.bytes());
    for (std::size_t pos = 0; pos < shown.size();) {
        const auto c = platform::decode_utf8(shown, pos);
        ASSERT_TRUE(c) << "not UTF-8 at byte " << pos;
        EXPECT_FALSE(*c < 0x20 || (*c >= 0x7F && *c <= 0x9F) || *c == 0x061C || *c == 0x200E || *c == 0x200F ||
                     (*c >= 0x202A && *c <= 0x202E) || (*c >= 0x2066 && *c <= 0x2069))
            << "U+" << std::hex << static_cast<unsigned>(*c);
    }
    // The control characters take up no cell, while the printable rest of the sequences stays as
    // ordinary text: "]52;c;aGk=" and then "31" directly after "ok".
    EXPECT_EQ(screen.last().rows()[0].substr(0, 14), "ok]52;c;aGk=31");
}

}  // namespace
}  // namespace tessarin::term
