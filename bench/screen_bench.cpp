// A workbench frame written to a terminal: the whole 200 x 60 screen of styled
// text changed, and one cell changed, drawn by our screen and, for scale, by
// ncurses (newterm on /dev/null as xterm-256color) from the same pictures.
// Each frame is rebuilt in full in the library's buffer, then only what
// changed is written. The bytes each writes per frame are counters.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "term/screen.hpp"

#define NCURSES_NOMACROS
#include <curses.h>

namespace {

namespace term = tessarin::term;
using K = term::TermColor::Kind;

constexpr int kColumns = 200;
constexpr int kRows = 60;
constexpr int kRun = 7;     // columns of one styled run
constexpr int kStyles = 6;  // the styles runs take in turn

/// The text of one run: lower case letters in one picture, upper case in the other.
std::string run_text(int x, int y, bool upper) {
    std::string s;
    for (int i = x; i < x + kRun && i < kColumns; ++i) s += static_cast<char>((upper ? 'A' : 'a') + (i + y) % 26);
    return s;
}

int style_of(int x, int y) { return (x / kRun + y) % kStyles; }

term::TextStyle our_style(int k) {
    term::TextStyle s;
    s.fg = term::TermColor::from_index(static_cast<std::uint8_t>(1 + k));
    if (k == 1) s.add = term::Modifier::bold;
    if (k == 3) s.add = term::Modifier::underlined;
    if (k == 5) s.add = term::Modifier::reversed;
    return s;
}

attr_t curses_attrs(int k) {
    attr_t a = static_cast<attr_t>(COLOR_PAIR(1 + k));
    if (k == 1) a |= A_BOLD;
    if (k == 3) a |= A_UNDERLINE;
    if (k == 5) a |= A_REVERSE;
    return a;
}

/// Which picture frame `i` shows: the full benchmark changes every cell, the
/// other only the cell at (100, 30).
struct Picture {
    bool upper = false;
    bool marked = false;
};

Picture picture(bool full, std::int64_t i) { return full ? Picture{i % 2 == 1, false} : Picture{false, i % 2 == 1}; }

/// A backend that writes to /dev/null and counts the bytes.
class NullBackend : public term::Backend {
public:
    NullBackend() : fd_(::open("/dev/null", O_WRONLY)) {}
    ~NullBackend() override { ::close(fd_); }
    std::expected<term::Size, term::Error> size() override { return term::Size{kColumns, kRows}; }
    std::expected<void, term::Error> write(std::string_view bytes) override {
        pending_ += bytes;
        return {};
    }
    std::expected<void, term::Error> flush() override {
        written += pending_.size();
        if (::write(fd_, pending_.data(), pending_.size()) < 0) return std::unexpected(term::last_error("write"));
        pending_.clear();
        return {};
    }
    std::size_t written = 0;

private:
    int fd_;
    std::string pending_;
};

void fill(term::Frame& f, Picture p) {
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < kColumns; x += kRun) {
            f.buffer.set_string(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), run_text(x, y, p.upper),
                                our_style(style_of(x, y)));
        }
    }
    if (p.marked) f.buffer.set_string(100, 30, "#", {});
}

void BM_Screen(benchmark::State& state) {
    const bool full = state.range(0) == 1;
    NullBackend backend;
    term::Screen screen(backend);
    (void)screen.draw([](term::Frame& f) { fill(f, {}); });
    const std::size_t start = backend.written;
    std::int64_t i = 1;
    for (auto _ : state) {
        const Picture p = picture(full, i++);
        if (!screen.draw([&](term::Frame& f) { fill(f, p); })) state.SkipWithError("write failed");
    }
    state.counters["bytes_per_frame"] =
        static_cast<double>(backend.written - start) / static_cast<double>(state.iterations());
    state.SetLabel(full ? "full frame" : "one cell");
}
BENCHMARK(BM_Screen)->Arg(1)->Arg(0);

void curses_fill(Picture p) {
    werase(stdscr);
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < kColumns; x += kRun) {
            const attr_t a = curses_attrs(style_of(x, y));
            wattrset(stdscr, static_cast<int>(a));
            const std::string text = run_text(x, y, p.upper);
            mvwaddnstr(stdscr, y, x, text.c_str(), static_cast<int>(text.size()));
        }
    }
    wattrset(stdscr, A_NORMAL);
    if (p.marked) mvwaddch(stdscr, 30, 100, '#');
}

/// An ncurses screen of our size on `out`, its colour pairs set, showing the
/// first picture.
SCREEN* open_curses(FILE* out, FILE* in) {
    SCREEN* screen = newterm("xterm-256color", out, in);
    if (screen == nullptr) return nullptr;
    set_term(screen);
    resizeterm(kRows, kColumns);
    start_color();
    use_default_colors();
    for (short k = 0; k < kStyles; ++k) init_pair(static_cast<short>(1 + k), static_cast<short>(1 + k), -1);
    curses_fill({});
    wrefresh(stdscr);
    return screen;
}

void close_curses(SCREEN* screen) {
    endwin();
    delscreen(screen);
}

/// The bytes ncurses writes per frame, over 16 frames into a file.
double curses_bytes_per_frame(bool full, FILE* in) {
    FILE* out = std::tmpfile();
    if (out == nullptr) return -1;
    SCREEN* screen = open_curses(out, in);
    if (screen == nullptr) return -1;
    std::fflush(out);
    const off_t before = ::lseek(fileno(out), 0, SEEK_END);
    for (std::int64_t i = 1; i <= 16; ++i) {
        curses_fill(picture(full, i));
        wrefresh(stdscr);
    }
    std::fflush(out);
    const off_t after = ::lseek(fileno(out), 0, SEEK_END);
    close_curses(screen);
    std::fclose(out);
    return static_cast<double>(after - before) / 16.0;
}

void BM_Ncurses(benchmark::State& state) {
    const bool full = state.range(0) == 1;
    ::setenv("TERM", "xterm-256color", 1);
    FILE* in = std::fopen("/dev/null", "r");
    FILE* out = std::fopen("/dev/null", "w");
    const double bytes = curses_bytes_per_frame(full, in);
    SCREEN* screen = open_curses(out, in);
    if (screen == nullptr || bytes < 0) {
        state.SkipWithError("newterm failed");
        return;
    }
    std::int64_t i = 1;
    for (auto _ : state) {
        curses_fill(picture(full, i++));
        wrefresh(stdscr);
    }
    state.counters["bytes_per_frame"] = bytes;
    state.SetLabel(full ? "full frame" : "one cell");
    close_curses(screen);
    std::fclose(out);
    std::fclose(in);
}
BENCHMARK(BM_Ncurses)->Arg(1)->Arg(0);

}  // namespace
