/*
 * Turns drawn frames into the escape sequences that update a terminal. A frame is filled into a
 * blank buffer and compared with the previous one, and the differing cells are appended to one
 * string with the cursor moves and style changes they need. That string goes to the backend as a
 * write followed by a flush. The buffers swap after each comparison, so the frame just drawn
 * becomes the base for the next.
 */
#include "term/screen.hpp"

#include <array>
#include <charconv>
#include <utility>

#include "term/sequences.hpp"

namespace tessarin::term {
namespace {

// A cell position plus one is at most 65536, five digits, so it fits the buffer.
void append_number(std::string& out, unsigned n) {
    std::array<char, 8> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), n).ptr;
    out.append(digits.data(), end);
}

/// The parameters of one SGR sequence, gathered and written as one.
class Sgr {
public:
    explicit Sgr(std::string& out) : out_(out) {}
    // The closing letter is written on destruction, so nothing else may be appended to `out` while
    // an Sgr with parameters is alive. Without parameters nothing is written at all.
    ~Sgr() {
        if (open_) out_ += 'm';
    }
    Sgr(const Sgr&) = delete;
    Sgr& operator=(const Sgr&) = delete;

    void param(unsigned n) {
        out_ += open_ ? ";" : "\x1b[";
        open_ = true;
        append_number(out_, n);
    }
    /// A colon-separated parameter group ("58:5:n"), which a terminal that
    /// does not know it skips whole.
    void group(std::initializer_list<int> parts) {
        out_ += open_ ? ";" : "\x1b[";
        open_ = true;
        bool first = true;
        for (const int p : parts) {
            if (!first) out_ += ':';
            first = false;
            // A negative part leaves its place empty but keeps the colon: 58, 2, -1, 1, 2, 3
            // becomes "58:2::1:2:3".
            if (p >= 0) append_number(out_, static_cast<unsigned>(p));
        }
    }

private:
    std::string& out_;
    bool open_ = false;
};

using K = TermColor::Kind;

/// 0 to 15 for a named colour.
unsigned named_index(K kind) { return static_cast<unsigned>(kind) - static_cast<unsigned>(K::black); }

void colour(Sgr& sgr, const TermColor& c, bool background) {
    switch (c.kind) {
        case K::reset:
            sgr.param(background ? 49 : 39);
            return;
        case K::rgb:
            sgr.param(background ? 48 : 38);
            sgr.param(2);
            sgr.param(c.r);
            sgr.param(c.g);
            sgr.param(c.b);
            return;
        case K::indexed:
            sgr.param(background ? 48 : 38);
            sgr.param(5);
            sgr.param(c.index);
            return;
        default:
            break;
    }
    const unsigned i = named_index(c.kind);
    // Index 9 gives 91 as a foreground and 101 as a background, index 1 gives 31 and 41.
    sgr.param((i < 8 ? (background ? 40 : 30) : (background ? 100 : 90)) + i % 8);
}

// Underline colours have no short codes for the named colours, so those are sent as palette
// entries 0 to 15.
void underline_colour(Sgr& sgr, const TermColor& c) {
    switch (c.kind) {
        case K::reset:
            sgr.param(59);
            return;
        case K::rgb:
            sgr.group({58, 2, -1, c.r, c.g, c.b});
            return;
        case K::indexed:
            sgr.group({58, 5, c.index});
            return;
        default:
            sgr.group({58, 5, static_cast<int>(named_index(c.kind))});
            return;
    }
}

/// The SGR that takes the terminal from the look of `from` to that of `to`.
void change_style(const Cell& from, const Cell& to, std::string& out) {
    Sgr sgr(out);
    const unsigned before = from.modifiers.bits, after = to.modifiers.bits;
    unsigned removed = before & ~after;
    unsigned added = after & ~before;
    const auto bit = [](Modifier m) { return static_cast<unsigned>(m); };
    // One code ends both bold and dim, one both blinks: what stays is set again.
    const unsigned intensity = bit(Modifier::bold) | bit(Modifier::dim);
    const unsigned blink = bit(Modifier::slow_blink) | bit(Modifier::rapid_blink);
    // Going from bold and dim to dim alone writes "22;2": 22 ends both, then 2 brings dim back.
    if (removed & intensity) added |= after & intensity;
    if (removed & blink) added |= after & blink;
    static constexpr std::array<std::pair<Modifier, std::pair<unsigned, unsigned>>, 9> kCodes{{
        {Modifier::bold, {1, 22}},
        {Modifier::dim, {2, 22}},
        {Modifier::italic, {3, 23}},
        {Modifier::underlined, {4, 24}},
        {Modifier::slow_blink, {5, 25}},
        {Modifier::rapid_blink, {6, 25}},
        {Modifier::reversed, {7, 27}},
        {Modifier::hidden, {8, 28}},
        {Modifier::crossed_out, {9, 29}},
    }};
    // The ending codes must come before the starting ones, or a 22 would cancel a bold or dim set
    // just before it.
    for (const auto& [m, codes] : kCodes) {
        if (!(removed & bit(m))) continue;
        sgr.param(codes.second);
        // Clears both bits of a shared code, so losing bold and dim together writes 22 once.
        removed &= ~(codes.second == 22 ? intensity : codes.second == 25 ? blink : bit(m));
    }
    for (const auto& [m, codes] : kCodes) {
        if (added & bit(m)) sgr.param(codes.first);
    }
    if (from.fg != to.fg) colour(sgr, to.fg, false);
    if (from.bg != to.bg) colour(sgr, to.bg, true);
    if (from.underline_color != to.underline_color) underline_colour(sgr, to.underline_color);
}

// The sequence takes the row first and counts from 1: x 4, y 2 becomes "3;5".
void move_to(std::string& out, std::uint16_t x, std::uint16_t y) {
    out += "\x1b[";
    append_number(out, unsigned{y} + 1);
    out += ';';
    append_number(out, unsigned{x} + 1);
    out += 'H';
}

constexpr std::string_view kClear = "\x1b[2J";
constexpr std::string_view kReset = "\x1b[0m";

}  // namespace

std::expected<void, Error> TerminalBackend::write(std::string_view bytes) {
    pending_ += bytes;
    return {};
}

std::expected<void, Error> TerminalBackend::flush() {
    // Emptied before the write, so the bytes of a failed flush aren't sent again with the next
    // frame.
    std::string bytes = std::exchange(pending_, {});
    return terminal_.output().write(bytes);
}

void write_changes(const Buffer& before, const Buffer& after, bool repaint, std::string& out) {
    const Rect& area = after.area();
    // Cells are compared at the same position in both buffers, which needs equal areas; otherwise
    // `before` is not read.
    repaint = repaint || before.area() != area;
    const Cell plain;
    // Points to the last cell written, inside `after`, which must therefore stay unchanged during
    // the loop.
    const Cell* look = &plain;  // the style the terminal writes in
    bool wrote = false;
    for (std::uint16_t y = area.y; y < area.bottom(); ++y) {
        // Empty at the start of each row, so the first cell written there gets a cursor move.
        std::optional<std::uint16_t> next;  // the column the terminal's cursor stands at
        for (std::uint16_t x = area.x; x < area.right(); ++x) {
            const Cell& cell = after.at(x, y);
            // A covered cell belongs to the wide symbol on its left, and writing it would
            // overwrite half of that symbol.
            if (cell.covered() || (!repaint && cell == before.at(x, y))) continue;
            if (next != x) move_to(out, x, y);
            if (*look != cell) {
                // Cells that differ in their symbol but not in style add no bytes here.
                change_style(*look, cell, out);
                look = &cell;
            }
            out += cell.symbol();
            wrote = true;
            const bool wide = x + 1 < area.right() && after.at(static_cast<std::uint16_t>(x + 1), y).covered();
            // A wide symbol at column 3 leaves the cursor at 5, so a changed cell there needs no
            // move.
            next = static_cast<std::uint16_t>(x + (wide ? 2 : 1));
        }
    }
    if (wrote) out += kReset;
}

std::expected<void, Error> Screen::draw(const std::function<void(Frame&)>& fill) {
    // A failed size query returns before any state changes.
    const auto size = backend_.size();
    if (!size) return std::unexpected(size.error());
    out_.clear();
    // Also true when `size_` is empty, as before the first frame and after `invalidate`.
    if (size_ != *size) {
        const Rect area(0, 0, size->columns, size->rows);
        current_.resize(area);
        previous_.resize(area);
        size_ = *size;
        out_ += kClear;
        repaint_ = true;
    }
    Frame frame{current_, std::nullopt};
    fill(frame);
    write_changes(previous_, current_, repaint_, out_);
    // Comes after the cells because writing them moves the cursor. A position outside the screen
    // hides it.
    if (frame.cursor && frame.area().contains(frame.cursor->x, frame.cursor->y)) {
        move_to(out_, frame.cursor->x, frame.cursor->y);
        out_ += kCursorOn;
    } else {
        out_ += kCursorOff;
    }
    std::swap(current_, previous_);
    // Blanks the older frame's cells, so the next `fill` starts clean.
    current_.reset();
    // Set before the output and cleared after a successful flush, so either early return leaves
    // the next frame to repaint every cell.
    repaint_ = true;
    if (auto w = backend_.write(out_); !w) return w;
    if (auto f = backend_.flush(); !f) return f;
    repaint_ = false;
    return {};
}

}  // namespace tessarin::term
