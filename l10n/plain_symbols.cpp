/*
 * Keeps one process-wide switch and a replacer that copies a text while swapping the table's
 * symbols for ASCII. The replacer does not look at the switch, so its caller decides when to use
 * it.
 */
#include "l10n/plain_symbols.hpp"

#include <array>
#include <atomic>
#include <utility>

namespace tessarin::l10n {

namespace {

std::atomic<bool> ascii_symbols_on{false};

constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kAsciiForms{{
    {"\u2026", "..."},
    {"\u00B7", "-"},
}};

}  // namespace

void set_ascii_symbols(bool on) noexcept { ascii_symbols_on.store(on, std::memory_order_relaxed); }

bool ascii_symbols() noexcept { return ascii_symbols_on.load(std::memory_order_relaxed); }

void append_ascii_symbols(std::string& out, std::string_view text) {
    // Every symbol of the table begins with a byte of 0xC2 or more.
    std::size_t from = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (static_cast<unsigned char>(text[at]) < 0xC2) continue;
        for (const auto& [symbol, ascii] : kAsciiForms) {
            if (text.substr(at, symbol.size()) != symbol) continue;
            out.append(text.substr(from, at - from));
            out.append(ascii);
            // The loop's own ++at adds the last step: a three-byte symbol at 5 moves at to 7 and
            // from to 8.
            at += symbol.size() - 1;
            from = at + 1;
            break;
        }
    }
    out.append(text.substr(from));
}

}  // namespace tessarin::l10n
