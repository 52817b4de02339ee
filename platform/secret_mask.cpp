#include "platform/secret_mask.hpp"

#include <algorithm>

#include "platform/terminal_safe.hpp"
#include "platform/utf8_text.hpp"

namespace tessarin::platform {

std::string secret_mask(std::string_view secret) {
    std::string mask(secret.size() >= SECRET_MASK_SHOWN ? secret.substr(0, SECRET_MASK_SHOWN) : std::string_view());
    mask += "\u2026";
    return mask;
}

namespace {

/// The most bytes of what does not show between two characters of an
/// occurrence: it bounds what a stream holds back and the work per place.
constexpr std::size_t kMaxGap = 4096;

/// Characters that take no room on a terminal (Unicode's default-ignorable
/// code points).
bool is_invisible(char32_t c) {
    return c == 0x00AD || c == 0x034F || c == 0x061C || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5 ||
           (c >= 0x180B && c <= 0x180F) || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x206F) || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || c == 0xFFA0 ||
           (c >= 0xFFF0 && c <= 0xFFF8) || (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A) ||
           (c >= 0xE0000 && c <= 0xE0FFF);
}

enum class Skip { none, unit, more };

bool is_punctuation(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b > 0x20 && b < 0x7F && !(b >= '0' && b <= '9') && !(b >= 'a' && b <= 'z') && !(b >= 'A' && b <= 'Z');
}

bool in(unsigned char b, unsigned char low, unsigned char high) { return b >= low && b <= high; }

/// The body of a control string (OSC, DCS, SOS, PM, APC) from `at`, up to and
/// with its terminator (BEL, ESC and a backslash, or ST), or up to the escape that starts
/// something else. A string that does not end (within the widest gap) is
/// its introducer alone: a terminal hides what follows, the cleaning shows it.
Skip skip_string(std::string_view text, std::size_t at, std::size_t start, bool final, std::size_t& end) {
    std::size_t j = at;
    for (; j < text.size() && j - start <= kMaxGap; ++j) {
        const auto b = static_cast<unsigned char>(text[j]);
        if (b == 0x07 || (b == 0xC2 && j + 1 < text.size() && static_cast<unsigned char>(text[j + 1]) == 0x9C)) {
            end = j + (b == 0x07 ? 1 : 2);
            return Skip::unit;
        }
        if (b == 0x1B) {
            if (j + 1 == text.size() && !final) return Skip::more;
            end = j + 1 < text.size() && text[j + 1] == '\\' ? j + 2 : j;
            return Skip::unit;
        }
    }
    if (j == text.size() && !final) return Skip::more;
    end = at;
    return Skip::unit;
}

/// An escape sequence whose introducer (ESC, or a C1 CSI or string
/// introducer) runs from `start` to `at`, read as a terminal reads it. Where
/// a character of it is the secret's next one, the sequence stops before it:
/// the cleaned text shows that character, so it counts for the occurrence.
Skip skip_sequence(std::string_view text, std::size_t start, std::size_t at, char32_t intro, char expected, bool final,
                   std::size_t& end) {
    if (at >= text.size()) {
        if (!final) return Skip::more;
        end = at;
        return Skip::unit;
    }
    if (text[at] == expected) {
        end = at;
        return Skip::unit;
    }
    const auto final_at = [&](std::size_t f) {
        end = text[f] == expected ? f : f + 1;
        return Skip::unit;
    };
    // Bytes in 0x20..`high` (parameters, intermediates), then one final byte
    // in `first`..0x7E; without a final the sequence ends where they do.
    const auto with_final = [&](std::size_t i, unsigned char high, unsigned char first) {
        while (i < text.size() && in(static_cast<unsigned char>(text[i]), 0x20, high) && i - start <= kMaxGap) ++i;
        if (i - start > kMaxGap) return Skip::none;
        if (i == text.size() && !final) return Skip::more;
        if (i < text.size() && in(static_cast<unsigned char>(text[i]), first, 0x7E)) return final_at(i);
        end = i;
        return Skip::unit;
    };
    if (intro == 0x9B) return with_final(at, 0x3F, 0x40);
    if (intro != 0x1B) return skip_string(text, at, start, final, end);
    const auto next = static_cast<unsigned char>(text[at]);
    if (next == '[') return with_final(at + 1, 0x3F, 0x40);
    if (next == ']' || next == 'P' || next == 'X' || next == '^' || next == '_')
        return skip_string(text, at + 1, start, final, end);
    if (in(next, 0x20, 0x2F)) return with_final(at, 0x2F, 0x30);
    if (in(next, 0x30, 0x7E)) return final_at(at);
    end = at;
    return Skip::unit;
}

/// What stands at `at` that may lie inside an occurrence whose next
/// character is `expected`, and where it ends. `more` when the text ends
/// before that is known (a stream whose next piece decides).
Skip skip_unit(std::string_view text, std::size_t at, char expected, bool final, std::size_t& end) {
    const auto b = static_cast<unsigned char>(text[at]);
    if (b == '\\' && is_punctuation(expected)) {
        // Markdown and TeX escape punctuation ("tsk\_live"): the backslash does not show once rendered.
        if (at + 1 == text.size()) return final ? Skip::none : Skip::more;
        if (text[at + 1] != expected) return Skip::none;
        end = at + 1;
        return Skip::unit;
    }
    if (b > 0x20 && b < 0x7F) return Skip::none;  // what shows, the common case
    if (b == 0x20) {
        end = at + 1;
        return Skip::unit;
    }
    std::size_t next = at;
    const auto c = platform::decode_utf8(text, next);
    if (!c) return !final && platform::utf8_scan(text, at).truncated ? Skip::more : Skip::none;
    if (*c == 0x1B || *c == 0x9B || *c == 0x90 || *c == 0x98 || *c == 0x9D || *c == 0x9E || *c == 0x9F)
        return skip_sequence(text, at, next, *c, expected, final, end);
    if (!terminal_safe_removes(*c) && !platform::is_white_space(*c) && !is_invisible(*c)) return Skip::none;
    end = next;
    return Skip::unit;
}

/// The longest run of the secret's leading characters at `at`, where
/// `text[at]` is its first: where it ends, how many of the secret's
/// characters it holds, and whether the text ended before the run did.
struct Run {
    std::size_t end = 0;
    std::size_t matched = 0;
    bool cut = false;
    bool more = false;
};

/// Whether a run longer than the first character may start at `at`, where
/// `text[at]` is the secret's first. Not in the common case, settled at once:
/// a visible character other than the secret's next one (and no backslash,
/// which may escape it) follows the first.
bool may_start(std::string_view text, std::size_t at, std::string_view secret) {
    if (secret.size() < 2 || at + 1 >= text.size()) return true;
    const auto next = static_cast<unsigned char>(text[at + 1]);
    return !(next > 0x20 && next < 0x7F && next != '\\' && text[at + 1] != secret[1]);
}

/// Callers settle the common case with `may_start` first.
Run leading_run(std::string_view text, std::size_t at, std::string_view secret, bool final) {
    Run run{at + 1, 1, false, false};
    std::size_t i = at + 1;
    while (run.matched < secret.size()) {
        const char expected = secret[run.matched];
        const std::size_t gap = i;
        // A character that is the secret's next one counts as that, whatever else it could be.
        while (i < text.size() && text[i] != expected) {
            std::size_t end = i;
            const Skip skip = skip_unit(text, i, expected, final, end);
            if (skip == Skip::more) {
                run.cut = run.more = true;
                return run;
            }
            if (skip == Skip::none) break;
            i = end;
            if (i - gap > kMaxGap) return run;
        }
        if (i >= text.size()) {
            run.cut = true;
            run.more = !final;
            return run;
        }
        if (text[i] != expected) return run;
        run.end = ++i;
        ++run.matched;
    }
    return run;
}

/// Appends `text` with its occurrences masked to `out`. Unless `final`, stops
/// at the first place where the text ends before an occurrence is settled,
/// and returns it; else returns the text's size. With `at_cut`, a run the
/// end of the text cut is masked once it shows more than the mask.
std::size_t mask_occurrences(std::string_view text, std::string_view secret, bool final, bool at_cut,
                             std::string& out) {
    const std::size_t shown = secret.size() >= SECRET_MASK_SHOWN ? SECRET_MASK_SHOWN : 0;
    const std::size_t least = std::min(secret.size(), SECRET_MASK_SHOWN + 1);
    const std::string mask = secret_mask(secret);
    std::size_t copied = 0;
    std::size_t pos = 0;
    while (true) {
        const auto at = text.find(secret.front(), pos);
        if (at == std::string_view::npos) break;
        // No mask starts where no occurrence can (the mask's second byte is
        // the secret's, or for a short secret a byte that does not show).
        if (!may_start(text, at, secret)) {
            pos = at + 1;
            continue;
        }
        // A mask already there stays as it is (of a key of 8 it holds the key).
        if (text.substr(at).starts_with(mask)) {
            pos = at + mask.size();
            continue;
        }
        const Run run = leading_run(text, at, secret, final);
        if (run.more) {
            out.append(text.substr(copied, at - copied));
            return at;
        }
        if (run.matched >= least || (at_cut && run.cut && run.matched > shown)) {
            out.append(text.substr(copied, at - copied));
            out.append(mask);
            copied = pos = run.end;
        } else {
            pos = at + 1;
        }
    }
    out.append(text.substr(copied));
    return text.size();
}

/// Whether `text` holds an occurrence, without building anything.
bool holds_secret(std::string_view text, std::string_view secret) {
    const std::size_t least = std::min(secret.size(), SECRET_MASK_SHOWN + 1);
    for (auto at = text.find(secret.front()); at != std::string_view::npos; at = text.find(secret.front(), at + 1)) {
        if (may_start(text, at, secret) && leading_run(text, at, secret, true).matched >= least) return true;
    }
    return false;
}

}  // namespace

std::string mask_secret(std::string_view text, std::string_view secret) {
    if (secret.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    mask_occurrences(text, secret, true, false, out);
    return out;
}

void mask_secret_in_place(std::string& text, std::string_view secret) {
    if (secret.empty() || !holds_secret(text, secret)) return;
    text = mask_secret(text, secret);
}

std::string mask_secret_at_cut(std::string_view text, std::string_view secret) {
    if (secret.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    mask_occurrences(text, secret, true, true, out);
    return out;
}

std::string StreamMask::push(std::string_view piece) {
    if (secret_.empty()) return std::string(piece);
    std::string out;
    if (held_.empty()) {
        // Nothing held back: the piece is read where it stands, and only what
        // may begin an occurrence is kept.
        const std::size_t settled = mask_occurrences(piece, secret_, false, false, out);
        held_.assign(piece.substr(settled));
        return out;
    }
    held_ += piece;
    const std::size_t settled = mask_occurrences(held_, secret_, false, false, out);
    held_.erase(0, settled);
    return out;
}

std::string StreamMask::finish() {
    std::string out = mask_secret(held_, secret_);
    held_.clear();
    return out;
}

}  // namespace tessarin::platform
