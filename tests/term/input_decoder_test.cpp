#include "term/input_decoder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace tessarin::term {
namespace {

using namespace std::chrono_literals;
using TimePoint = InputDecoder::TimePoint;

const TimePoint t0{};

/// Every event the decoder has decided, as "A | B | C".
std::string drain(InputDecoder& decoder, TimePoint now) {
    std::string out;
    while (auto event = decoder.next(now)) {
        if (!out.empty()) out += " | ";
        out += describe(*event);
    }
    return out;
}

std::string join(const std::string& a, const std::string& b) { return a.empty() ? b : b.empty() ? a : a + " | " + b; }

/// The bytes fed in the given pieces, all at the same instant, then the
/// decoder settled (the wait for more bytes over).
std::string decode_pieces(const std::vector<std::string_view>& pieces) {
    InputDecoder decoder;
    std::string out;
    for (const auto piece : pieces) {
        decoder.feed(piece, t0);
        out = join(out, drain(decoder, t0));
    }
    out = join(out, drain(decoder, t0 + InputDecoder::escape_wait));
    EXPECT_EQ(decoder.held(), 0u);
    return out;
}

std::string decode(std::string_view bytes) { return decode_pieces({bytes}); }

/// Checks that `bytes` decode to `expected` whole, split in two at every
/// byte, and fed one byte at a time.
void expect_every_chunking(std::string_view bytes, const std::string& expected, const std::string& label) {
    EXPECT_EQ(decode(bytes), expected) << label << " whole";
    for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
        EXPECT_EQ(decode_pieces({bytes.substr(0, cut), bytes.substr(cut)}), expected) << label << " cut at " << cut;
    }
    std::vector<std::string_view> bytewise;
    for (std::size_t i = 0; i < bytes.size(); ++i) bytewise.push_back(bytes.substr(i, 1));
    EXPECT_EQ(decode_pieces(bytewise), expected) << label << " byte by byte";
}

TEST(InputDecoder, SingleKeysAndSequences) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        // Control bytes in raw mode: Enter is CR, Ctrl-J is LF, both Backspaces.
        {"\t", "Tab"},
        {"\r", "Enter"},
        {"\n", "Ctrl+'j'"},
        {"\x7f", "Backspace"},
        {"\x08", "Backspace"},
        {std::string_view("\0", 1), "Ctrl+' '"},
        {"\x1c\x1d\x1e\x1f", "Ctrl+'\\x5c' | Ctrl+']' | Ctrl+'^' | Ctrl+'_'"},
        {"\x01\x02\x03\x04\x05\x0b\x0c\x0e\x0f\x10\x12\x13\x14\x15\x17\x18\x19",
         "Ctrl+'a' | Ctrl+'b' | Ctrl+'c' | Ctrl+'d' | Ctrl+'e' | Ctrl+'k' | Ctrl+'l' | Ctrl+'n' | Ctrl+'o' | "
         "Ctrl+'p' | Ctrl+'r' | Ctrl+'s' | Ctrl+'t' | Ctrl+'u' | Ctrl+'w' | Ctrl+'x' | Ctrl+'y'"},
        {"aZ ~", "'a' | 'Z' | ' ' | '~'"},
        {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "'\\xc3\\xa9' | '\\xe2\\x82\\xac' | '\\xf0\\x9f\\x98\\x80'"},
        // Alt as an ESC in front of the key.
        {"\x1b"
         "1\x1b"
         "2\x1b"
         "3\x1b"
         "4",
         "Alt+'1' | Alt+'2' | Alt+'3' | Alt+'4'"},
        {"\x1by\x1bY", "Alt+'y' | Alt+'Y'"},
        {"\x1b\x7f\x1b\r\x1b\x01", "Alt+Backspace | Alt+Enter | Ctrl+Alt+'a'"},
        {"\x1b\xc3\xa9", "Alt+'\\xc3\\xa9'"},
        {"\x1b\x1b[A\x1b\x1bOD", "Alt+Up | Alt+Left"},
        {"\x1b\x1b", "Alt+Esc"},
        {"\x1b\x1b\x1b[A", "Esc | Alt+Up"},
        {"\x1b", "Esc"},
        {"\x1b[", "Alt+'['"},
        {"\x1bO", "Alt+'O'"},
        // Cursor keys in both cursor modes, with xterm's modifier parameter.
        {"\x1b[A\x1bOA\x1b[B\x1bOB", "Up | Up | Down | Down"},
        {"\x1b[1;2A\x1b[1;3D\x1b[1;3C\x1b[1;5A\x1b[1;5B", "Shift+Up | Alt+Left | Alt+Right | Ctrl+Up | Ctrl+Down"},
        {"\x1b[1;8H\x1b[1;6F\x1b[1;13A", "Ctrl+Alt+Shift+Home | Ctrl+Shift+End | Ctrl+Up"},
        {"\x1bO5A\x1bO1;3P", "Ctrl+Up | Alt+F1"},
        {"\x1b[Z\x1b\t", "Shift+BackTab | Shift+BackTab"},
        {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
         "Insert | Delete | PageUp | PageDown | Home | End | Home | End"},
        {"\x1b[3;5~\x1b[15;2~\x1b[24~\x1b[34~", "Ctrl+Delete | Shift+F5 | F12 | F20"},
        {"\x1bOP\x1b[1;5Q\x1b[[A\x1b[[E\x1b[11~", "F1 | Ctrl+F2 | F1 | F5 | F1"},
        {"\x1bOM\x1bOj\x1bOp\x1bOy", "Enter | '*' | '0' | '9'"},
        {"\x1b[E\x1bOE\x1b[G", "KeypadBegin | KeypadBegin | KeypadBegin"},
        // rxvt's own forms.
        {"\x1bOa\x1bOd\x1b[a\x1b[c", "Ctrl+Up | Ctrl+Left | Shift+Up | Shift+Right"},
        {"\x1b[3^\x1b[3@\x1b[3$\x1b[7$", "Ctrl+Delete | Ctrl+Shift+Delete | Shift+Delete | Shift+Home"},
        // Focus.
        {"\x1b[I\x1b[O", "FocusGained | FocusLost"},
        // Unknown sequences go to their final byte; what follows is kept.
        {"\x1b[?1;2cx", "'x'"},
        {"\x1b[99~\x1b[1;2;3;4;5;6Xy", "'y'"},
        {"\x1b[>0;95;0c\x1b[2 qz", "'z'"},
        {"\x1bOzq", "'q'"},
        {"\x1b[201~k", "'k'"},
        // Stray bytes are dropped, and break off a sequence they land in.
        {"\x80\xff"
         "a",
         "'a'"},
        {"\xc3(", "'('"},
        {"\xed\xa0\x80"
         "b",
         "'b'"},
        {"\x1b[1;\x01", "Ctrl+'a'"},
        {"\x1b[\x1b[A", "Up"},
        {"\x1bO\x1b", "Alt+'O' | Esc"},
    };
    for (const auto& [bytes, expected] : cases) EXPECT_EQ(decode(bytes), expected) << bytes;
}

TEST(InputDecoder, MouseReports) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"\x1b[<0;10;5M\x1b[<0;10;5m", "Press(Left) 9,4 | Release(Left) 9,4"},
        {"\x1b[<1;1;1M\x1b[<2;1;1M\x1b[<2;1;1m", "Press(Middle) 0,0 | Press(Right) 0,0 | Release(Right) 0,0"},
        {"\x1b[<32;3;4M\x1b[<34;3;4M\x1b[<35;3;4M", "Drag(Left) 2,3 | Drag(Right) 2,3 | Move 2,3"},
        {"\x1b[<64;1;1M\x1b[<65;1;1M\x1b[<66;1;1M\x1b[<67;1;1M",
         "WheelUp 0,0 | WheelDown 0,0 | WheelLeft 0,0 | WheelRight 0,0"},
        {"\x1b[<4;2;2M\x1b[<8;2;2M\x1b[<16;2;2M", "Shift+Press(Left) 1,1 | Alt+Press(Left) 1,1 | Ctrl+Press(Left) 1,1"},
        {"\x1b[<81;7;8M\x1b[<28;7;8M", "Ctrl+WheelDown 6,7 | Ctrl+Alt+Shift+Press(Left) 6,7"},
        {"\x1b[<0;0;0M\x1b[<0;65536;70000M\x1b[<0;99999999999999;1M",
         "Press(Left) 0,0 | Press(Left) 65535,65535 | Press(Left) 65535,0"},
        {"\x1b[<128;1;1M", "Press(Other) 0,0"},
        {"\x1b[<0;1M\x1b[<0;1;1;1Mq", "'q'"},
        // Without SGR coordinates: three bytes, each 32 over its value.
        {"\x1b[M !!\x1b[M#\"#\x1b[Ma((", "Press(Left) 0,0 | Release(Other) 1,2 | WheelDown 7,7"},
    };
    for (const auto& [bytes, expected] : cases) EXPECT_EQ(decode(bytes), expected) << bytes;
}

TEST(InputDecoder, PasteIsOneEventInEveryChunking) {
    // ESC bytes, CSI keys, a broken end marker and line breaks inside a paste
    // are text; the key after the paste is a key.
    const std::string paste = "\x1b[200~a\x1b[Ab\r\n\x1b\x1b[201\x1b[20\t\xc3\xa9\x1b[201~x";
    expect_every_chunking(paste, "Paste \"a\\x1b[Ab\\x0d\\x0a\\x1b\\x1b[201\\x1b[20\\x09\\xc3\\xa9\" | 'x'", "paste");
    expect_every_chunking("\x1b[200~\x1b[201~", "Paste \"\"", "empty paste");
    // Invalid UTF-8 in a paste becomes U+FFFD; the text is always UTF-8.
    EXPECT_EQ(decode("\x1b[200~a\xffz\xc3\x1b[201~"), "Paste \"a\\xef\\xbf\\xbdz\\xef\\xbf\\xbd\"");
}

TEST(InputDecoder, MixedStreamInEveryChunking) {
    const std::string bytes =
        "\x1b[1;5Aq\x1b[<0;3;4M\x1b"
        "y\xe2\x82\xac\x1b[Z\x1b[<65;1;1M\x1b[I\x1b[15~\r";
    expect_every_chunking(bytes,
                          "Ctrl+Up | 'q' | Press(Left) 2,3 | Alt+'y' | '\\xe2\\x82\\xac' | Shift+BackTab | "
                          "WheelDown 0,0 | FocusGained | F5 | Enter",
                          "mixed");
}

TEST(InputDecoder, LoneEscWaitsForTheRestOfASequence) {
    InputDecoder decoder;
    decoder.feed("\x1b", t0);
    EXPECT_EQ(drain(decoder, t0 + 29ms), "");
    ASSERT_TRUE(decoder.deadline());
    EXPECT_EQ(*decoder.deadline(), t0 + InputDecoder::escape_wait);
    EXPECT_EQ(drain(decoder, t0 + InputDecoder::escape_wait), "Esc");
    EXPECT_FALSE(decoder.deadline());

    // A byte within the wait makes Alt and the key.
    decoder.feed("\x1b", t0);
    decoder.feed("a", t0 + 10ms);
    EXPECT_EQ(drain(decoder, t0 + 10ms), "Alt+'a'");

    // A byte after it: Esc, then the key, even when nobody asked in between.
    decoder.feed("\x1b", t0);
    decoder.feed("a", t0 + 40ms);
    EXPECT_EQ(drain(decoder, t0 + 40ms), "Esc | 'a'");

    // The rest of a sequence that a slow link delivered late still completes
    // it when it comes within the wait.
    decoder.feed("\x1b[1;5", t0);
    decoder.feed("A", t0 + 20ms);
    EXPECT_EQ(drain(decoder, t0 + 20ms), "Ctrl+Up");

    // A partial sequence whose rest never comes is dropped, not kept to
    // swallow the next key.
    decoder.feed("\x1b[1;", t0);
    EXPECT_EQ(drain(decoder, t0 + 1s), "");
    decoder.feed("x", t0 + 2s);
    EXPECT_EQ(drain(decoder, t0 + 2s), "'x'");
    EXPECT_EQ(decoder.held(), 0u);

    // Half a UTF-8 character waits like an ESC.
    decoder.feed("\xe2\x82", t0);
    EXPECT_EQ(drain(decoder, t0), "");
    decoder.feed("\xac", t0 + 5ms);
    EXPECT_EQ(drain(decoder, t0 + 5ms), "'\\xe2\\x82\\xac'");
}

TEST(InputDecoder, OpenPasteIsNeverTimedOut) {
    InputDecoder decoder;
    decoder.feed("\x1b[200~abc\x1b[20", t0);
    EXPECT_EQ(drain(decoder, t0 + 1h), "");
    EXPECT_FALSE(decoder.deadline());
    decoder.feed("1~z", t0 + 2h);
    EXPECT_EQ(drain(decoder, t0 + 2h), "Paste \"abc\" | 'z'");

    // At the end of input, an open paste is delivered with what it has.
    decoder.feed("\x1b[200~de\x1b[2", t0);
    std::string finished;
    for (const auto& event : decoder.finish()) finished = join(finished, describe(event));
    EXPECT_EQ(finished, "Paste \"de\\x1b[2\"");
    EXPECT_EQ(decoder.held(), 0u);
}

// The key sequences that terminfo records for the terminals we meet (files
// captured with infocmp), each decoded whole and in every chunking.

/// A terminfo string with its escapes resolved.
std::string terminfo_bytes(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '^' && i + 1 < text.size()) {
            const char n = text[++i];
            out += n == '?' ? '\x7f' : static_cast<char>(n & 0x1f);
        } else if (c == '\\' && i + 1 < text.size()) {
            const char n = text[++i];
            switch (n) {
                case 'E':
                case 'e':
                    out += '\x1b';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 's':
                    out += ' ';
                    break;
                default:
                    if (n >= '0' && n <= '7') {
                        int value = 0;
                        for (int k = 0; k < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++k, ++i)
                            value = value * 8 + (text[i] - '0');
                        --i;
                        out += static_cast<char>(value == 0 ? 0x80 : value);
                    } else {
                        out += n;  // \\ \^ \, \:
                    }
            }
        } else {
            out += c;
        }
    }
    return out;
}

/// What each capability names, in the decoder's words.
std::map<std::string, std::string> expected_keys() {
    std::map<std::string, std::string> keys = {
        {"kcuu1", "Up"},      {"kcud1", "Down"},      {"kcub1", "Left"},         {"kcuf1", "Right"},
        {"khome", "Home"},    {"kend", "End"},        {"kich1", "Insert"},       {"kdch1", "Delete"},
        {"kpp", "PageUp"},    {"knp", "PageDown"},    {"kcbt", "Shift+BackTab"}, {"kcbt2", "Shift+BackTab"},
        {"kbs", "Backspace"}, {"kent", "Enter"},      {"kbeg", "KeypadBegin"},   {"kp5", "KeypadBegin"},
        {"kri", "Shift+Up"},  {"kind", "Shift+Down"}, {"kpADD", "'+'"},          {"kpSUB", "'-'"},
        {"kpMUL", "'*'"},     {"kpDIV", "'/'"},       {"kpDOT", "'.'"},          {"kpCMA", "','"},
        {"kpZRO", "'0'"},
    };
    for (int f = 1; f <= 12; ++f) keys["kf" + std::to_string(f)] = "F" + std::to_string(f);
    // The modified forms: kUP (Shift), kUP3 (Alt) … kUP7 (Ctrl and Alt).
    const std::pair<const char*, const char*> bases[] = {
        {"kUP", "Up"},   {"kDN", "Down"},   {"kLFT", "Left"},  {"kRIT", "Right"},  {"kHOM", "Home"},
        {"kEND", "End"}, {"kIC", "Insert"}, {"kDC", "Delete"}, {"kPRV", "PageUp"}, {"kNXT", "PageDown"}};
    const std::pair<const char*, const char*> mods[] = {{"", "Shift+"}, {"3", "Alt+"},        {"4", "Alt+Shift+"},
                                                        {"5", "Ctrl+"}, {"6", "Ctrl+Shift+"}, {"7", "Ctrl+Alt+"}};
    for (const auto& [cap, name] : bases) {
        for (const auto& [suffix, prefix] : mods) keys[std::string(cap) + suffix] = std::string(prefix) + name;
    }
    return keys;
}

TEST(InputDecoder, TerminfoKeySequencesOfFiveTerminals) {
    const auto keys = expected_keys();
    const std::filesystem::path dir = std::filesystem::path(TESSARIN_SOURCE_DIR) / "tests/term/terminfo";
    for (const char* terminal :
         {"xterm-256color", "tmux-256color", "screen-256color", "rxvt-unicode-256color", "linux"}) {
        std::ifstream file(dir / (std::string(terminal) + ".txt"));
        ASSERT_TRUE(file) << terminal;
        std::string line, all_bytes, all_expected;
        int checked = 0;
        while (std::getline(file, line)) {
            const auto eq = line.find('=');
            if (line.starts_with("#") || eq == std::string::npos) continue;
            const auto start = line.find_first_not_of(" \t");
            const std::string cap = line.substr(start, eq - start);
            const auto it = keys.find(cap);
            if (it == keys.end()) continue;
            std::string value = line.substr(eq + 1);
            if (value.ends_with(',')) value.pop_back();
            const std::string bytes = terminfo_bytes(value);
            expect_every_chunking(bytes, it->second, std::string(terminal) + " " + cap);
            all_bytes += bytes;
            all_expected = join(all_expected, it->second);
            ++checked;
        }
        EXPECT_GE(checked, 20) << terminal;
        // Back to back, as a fast typist or a key-repeat delivers them.
        EXPECT_EQ(decode(all_bytes), all_expected) << terminal;
    }
}

}  // namespace
}  // namespace tessarin::term
