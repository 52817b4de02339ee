// The diff writer against an independent terminal emulator: the bytes of a
// sequence of frames are replayed into a vterm screen of the same size, and
// after every frame each cell there must show what the buffer holds.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <vterm.h>

#include "platform/utf8_text.hpp"
#include "term/memory_backend.hpp"
#include "term/screen.hpp"

namespace tessarin::term {
namespace {

using K = TermColor::Kind;

// Lets unique_ptr release the handle through the C library's own function.
struct VTermDeleter {
    void operator()(VTerm* vt) const { vterm_free(vt); }
};

// A vterm terminal that keeps its screen between calls to feed(), as a real one would. A cell that
// the diff writer wrongly leaves out therefore still shows its old content.
class Emulator {
public:
    // vterm takes rows before columns, the reverse of Size. UTF-8 has to be switched on before any
    // input, or multi-byte characters would be read as single bytes, and the screen needs a reset
    // before its first use.
    explicit Emulator(Size size) : vt_(vterm_new(size.rows, size.columns)) {
        vterm_set_utf8(vt_.get(), 1);
        screen_ = vterm_obtain_screen(vt_.get());
        vterm_screen_reset(screen_, 1);
    }
    void resize(Size size) { vterm_set_size(vt_.get(), size.rows, size.columns); }
    void feed(const std::string& bytes) { vterm_input_write(vt_.get(), bytes.data(), bytes.size()); }
    // VTermPos is row then column, so y goes first.
    VTermScreenCell cell(int x, int y) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{y, x}, &c);
        return c;
    }
    VTermPos cursor() const {
        VTermPos p{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &p);
        return p;
    }

private:
    std::unique_ptr<VTerm, VTermDeleter> vt_;
    // Belongs to the VTerm and goes away with it, so it must not be freed separately.
    VTermScreen* screen_ = nullptr;
};

// Both overloads turn a cell into code points, so that a symbol held as UTF-8 can be compared with
// vterm's array, combining marks included.
std::u32string chars_of(const std::string& symbol) {
    std::u32string out;
    std::size_t pos = 0;
    while (pos < symbol.size()) out += platform::decode_utf8(symbol, pos).value_or(U'?');
    return out;
}

// The array ends at the first zero. A cell that was never written, or was cleared, has no
// characters at all and counts as a space, which is what a blank buffer cell holds.
std::u32string chars_of(const VTermScreenCell& c) {
    std::u32string out;
    for (const std::uint32_t ch : c.chars) {
        if (ch == 0) break;
        out += static_cast<char32_t>(ch);
    }
    return out.empty() ? U" " : out;
}

/// Our colour as vterm reports it: "default", "i<n>" or "rgb<r,g,b>".
std::string expected_colour(const TermColor& c) {
    switch (c.kind) {
        case K::reset:
            return "default";
        case K::rgb:
            return "rgb" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
        case K::indexed:
            return "i" + std::to_string(c.index);
        default:
            // Relies on the named kinds following black in palette order. Light blue, sent as code
            // 94, must give "i12": 8 for the light half plus 4 for blue.
            return "i" + std::to_string(static_cast<unsigned>(c.kind) - static_cast<unsigned>(K::black));
    }
}

std::string vterm_colour(const VTermColor& c, bool background) {
    // The default has to be tested first, because a default colour in vterm also carries an
    // ordinary colour value and would otherwise be reported as that.
    if (background ? VTERM_COLOR_IS_DEFAULT_BG(&c) : VTERM_COLOR_IS_DEFAULT_FG(&c)) return "default";
    if (VTERM_COLOR_IS_INDEXED(&c)) return "i" + std::to_string(c.indexed.idx);
    return "rgb" + std::to_string(c.rgb.red) + "," + std::to_string(c.rgb.green) + "," + std::to_string(c.rgb.blue);
}

/// The attributes vterm keeps (no dim, no rapid blink, no hidden), as text.
std::string expected_attrs(Modifiers m) {
    // The letters are added in the same fixed order as in vterm_attrs(), so equal sets give equal
    // strings, such as "BU" for bold and underlined.
    std::string s;
    if (m.has(Modifier::bold)) s += 'B';
    if (m.has(Modifier::italic)) s += 'I';
    if (m.has(Modifier::underlined)) s += 'U';
    if (m.has(Modifier::slow_blink)) s += 'K';
    if (m.has(Modifier::reversed)) s += 'R';
    if (m.has(Modifier::crossed_out)) s += 'S';
    return s;
}

std::string vterm_attrs(const VTermScreenCellAttrs& a) {
    std::string s;
    if (a.bold) s += 'B';
    if (a.italic) s += 'I';
    // vterm stores the kind of underline as a number; a value other than zero counts as
    // underlined.
    if (a.underline) s += 'U';
    if (a.blink) s += 'K';
    if (a.reverse) s += 'R';
    if (a.strike) s += 'S';
    return s;
}

/// Every difference between the buffer and the emulator's screen.
std::vector<std::string> differences(const Buffer& buffer, const Emulator& vt) {
    // Collects all differences instead of stopping at the first, so a failure shows the whole
    // pattern. An empty result means the screens agree.
    std::vector<std::string> out;
    const Rect& a = buffer.area();
    for (std::uint16_t y = 0; y < a.height; ++y) {
        for (std::uint16_t x = 0; x < a.width; ++x) {
            const Cell& ours = buffer.at(x, y);
            const std::string at = "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
            if (ours.covered()) {
                // A covered cell is the right half of a wide character and has no content of its
                // own to compare; what counts is that the emulator has a cell of width 2 to its
                // left. Testing x == 0 first keeps the lookup from going to column -1.
                if (x == 0 || vt.cell(x - 1, y).width != 2) out.push_back(at + "covered, but no wide cell before it");
                continue;
            }
            const VTermScreenCell theirs = vt.cell(x, y);
            // The buffer shows a wide character through the covered cell after it. The bound comes
            // first so that the last column does not look past the row.
            const bool wide = x + 1 < a.width && buffer.at(static_cast<std::uint16_t>(x + 1), y).covered();
            if (chars_of(ours.symbol()) != chars_of(theirs)) out.push_back(at + "symbol " + ours.symbol());
            if (theirs.width != (wide ? 2 : 1)) out.push_back(at + "width " + std::to_string(theirs.width));
            if (expected_attrs(ours.modifiers) != vterm_attrs(theirs.attrs)) {
                out.push_back(at + "attributes " + expected_attrs(ours.modifiers) + " vs " + vterm_attrs(theirs.attrs));
            }
            if (expected_colour(ours.fg) != vterm_colour(theirs.fg, false)) {
                out.push_back(at + "fg " + expected_colour(ours.fg) + " vs " + vterm_colour(theirs.fg, false));
            }
            if (expected_colour(ours.bg) != vterm_colour(theirs.bg, true)) {
                out.push_back(at + "bg " + expected_colour(ours.bg) + " vs " + vterm_colour(theirs.bg, true));
            }
        }
    }
    return out;
}

TextStyle foreground(TermColor c) { return TextStyle{c, {}, {}, {}, {}}; }
TextStyle bg(TermColor c) { return TextStyle{{}, c, {}, {}, {}}; }
// Modifiers to add and to remove are the last two members; the colours stay unset.
TextStyle styled_with(Modifiers add, Modifiers sub = {}) { return TextStyle{{}, {}, {}, add, sub}; }

// One frame of the sequence. The fill starts from a blank buffer, so whatever it does not draw
// must vanish from the emulator if the frame before had it.
struct Step {
    const char* what;
    Size size;
    std::function<void(Frame&)> fill;
};

/// A base picture that several frames start from.
void base(Frame& f) {
    // Row 0 is full to the edge at 17 columns: "end" takes 12 to 14 and the wide character 15 and
    // 16. In row 1 the wide character takes columns 2 and 3, which later steps overwrite by
    // halves.
    Buffer& b = f.buffer;
    b.set_string(0, 0, "plain text", {});
    b.set_string(12, 0, "end\u4e2d", foreground(TermColor::named(K::red)));  // the wide one in the last two columns
    b.set_string(0, 1, "ab\u4e2dcd", {});
    b.set_string(0, 2, "bold", styled_with(Modifier::bold));
    b.set_string(5, 2, "dim+bold", styled_with(Modifier::bold | Modifier::dim));
}

// All steps run through one screen and one emulator, so each also tests the change from the step
// before it. Moving or removing a step changes what its neighbours cover.
TEST(ScreenOracle, EmulatorShowsEveryFrameAsTheBufferHoldsIt) {
    const Size big{17, 6};
    const Size small{11, 4};
    const std::vector<Step> steps = {
        {"base picture", big, base},
        {"a wide character at the last column does not fit and is left out", big,
         [](Frame& f) {
             base(f);
             // Column 16 is the last, and a wide character there would need column 17 too. In the
             // next row it starts at 15 and just fits.
             f.buffer.set_string(16, 3, "\u4e2d", {});
             f.buffer.set_string(14, 4, "x\u4e2d", {});
         }},
        {"the wide character overwritten by two narrow ones", big,
         [](Frame& f) {
             base(f);
             f.buffer.set_string(2, 1, "xy", {});
         }},
        {"and back", big, base},
        {"its right half overwritten, then its left half by another wide one", big,
         [](Frame& f) {
             // "z" lands on the covered column 3, so the wide character that began in column 2
             // cannot stay. The new one at 14 takes 14 and 15, which removes the left half of the
             // one at 15 and leaves column 16 without its partner.
             base(f);
             f.buffer.set_string(3, 1, "z", {});
             f.buffer.set_string(14, 0, "\u3042", {});
         }},
        {"combining marks stay in their cell", big,
         [](Frame& f) {
             // Eight code points for four cells; the last cell holds "n" with two marks, and all
             // three must come back from the emulator in order.
             base(f);
             f.buffer.set_string(0, 3, "e\u0301a\u0308 n\u0303\u0323", {});
         }},
        {"style and colour changes", big,
         [](Frame& f) {
             Buffer& b = f.buffer;
             b.set_string(0, 0, "dim", styled_with(Modifier::dim));
             b.set_string(3, 0, "bold", styled_with(Modifier::bold));  // bold after dim: the dim goes, bold comes
             b.set_string(7, 0, "both", styled_with(Modifier::bold | Modifier::dim));
             b.set_string(11, 0, "bo", styled_with(Modifier::bold));  // dim goes, bold stays
             b.set_string(13, 0, "dim", styled_with(Modifier::dim));  // bold goes, dim stays
             b.set_string(0, 1, "it", styled_with(Modifier::italic | Modifier::underlined));
             b.set_string(2, 1, "rev", styled_with(Modifier::reversed | Modifier::crossed_out));
             b.set_string(5, 1, "blink", styled_with(Modifier::slow_blink));
             b.set_string(10, 1, "fast", styled_with(Modifier::rapid_blink));
             b.set_string(0, 2, "red", foreground(TermColor::named(K::red)));
             b.set_string(3, 2, "lb", foreground(TermColor::named(K::lightblue)));
             b.set_string(5, 2, "i200", foreground(TermColor::from_index(200)));
             b.set_string(9, 2, "rgb", foreground(TermColor::from_rgb(12, 34, 56)));
             b.set_string(0, 3, "on", bg(TermColor::named(K::green)));
             b.set_string(2, 3, "grey", bg(TermColor::from_rgb(80, 80, 80)));
             b.set_string(6, 3, "cube", bg(TermColor::from_index(17)));
             // Underline colours are not among the things compared. These cells check that the
             // colon groups leave the text, attributes and other colours as they should be.
             TextStyle under = styled_with(Modifier::underlined);
             under.underline_color = TermColor::from_rgb(255, 0, 0);
             b.set_string(0, 4, "curly", under);
             under.underline_color = TermColor::from_index(3);
             b.set_string(5, 4, "idx", under);
             b.set_string(8, 4, "plain", {});
         }},
        {"attributes removed again", big,
         [](Frame& f) {
             // Built without the base picture, so the colours of the last frame must go as well.
             // "blink" changes from slow to rapid, which vterm does not keep, so there the check
             // is that the slow blink ended.
             Buffer& b = f.buffer;
             b.set_string(0, 0, "dim", {});
             b.set_string(3, 0, "bold", styled_with(Modifier::bold));
             b.set_string(0, 1, "it", styled_with(Modifier::italic));
             b.set_string(5, 1, "blink", styled_with(Modifier::rapid_blink));
         }},
        {"changes on two rows, the second one column right of the end of the first", big,
         [](Frame& f) {
             // After "p" the cursor stands in column 6 of row 3, and "q" belongs in column 6 of
             // row 4. The column alone would suggest that no move is needed, so the row must be
             // looked at too.
             base(f);
             f.buffer.set_string(5, 3, "p", {});
             f.buffer.set_string(6, 4, "q", {});
         }},
        {"control characters in the text never reach the terminal", big,
         [](Frame& f) {
             // The literal is split after \x9b so that the "2" is not read as another hex digit.
             f.buffer.set_string(0, 0,
                                 "a\x1b[31mb\tc\nd\re\x7f\xc2\x9b"
                                 "2Jf\u202eg\x07",
                                 {});
             f.buffer.set_string(0, 1, "\xff\xfe!", {});
         }},
        {"the cursor shown", big,
         [](Frame& f) {
             base(f);
             f.set_cursor({3, 2});
         }},
        {"and hidden", big, base},
        {"a resize repaints every cell", small,
         [](Frame& f) {
             // At 11x4 the base picture reaches past the edge: "end" starts at column 12 and is
             // lost, and "dim+bold" is cut after column 10. Row 3 is now the last one.
             base(f);
             f.buffer.set_string(0, 3, "after", styled_with(Modifier::reversed));
         }},
    };

    MemoryBackend backend(big);
    Screen screen(backend);
    Emulator vt(big);
    Size shown = big;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The backend and the emulator must change size together and before the draw, since the
        // screen paints for the size its backend reports.
        if (step.size != shown) {
            backend.resize(step.size);
            vt.resize(step.size);
            shown = step.size;
        }
        ASSERT_TRUE(screen.draw(step.fill));
        // Feeds the bytes of this frame alone; everything from earlier frames is already on the
        // emulator's screen.
        vt.feed(backend.take_bytes());
        EXPECT_EQ(differences(screen.last(), vt), std::vector<std::string>{});
    }
}

TEST(ScreenOracle, CursorIsMovedWhereTheFrameSetsIt) {
    MemoryBackend backend({10, 4});
    Screen screen(backend);
    Emulator vt({10, 4});
    ASSERT_TRUE(screen.draw([](Frame& f) {
        f.buffer.set_string(0, 0, "abc", styled_with(Modifier::bold));
        // Far from the end of "abc", where the cursor would stand if the move were missing. The
        // position is x, y from 0, as vterm reports it.
        f.set_cursor({7, 3});
    }));
    const std::string bytes = backend.take_bytes();
    vt.feed(bytes);
    EXPECT_EQ(vt.cursor().col, 7);
    EXPECT_EQ(vt.cursor().row, 3);
    // The emulator's cursor position says nothing about visibility, so that is checked in the
    // bytes.
    EXPECT_NE(bytes.find("\x1b[?25h"), std::string::npos);
}

}  // namespace
}  // namespace tessarin::term
