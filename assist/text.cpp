#include "assist/text.hpp"

#include <string.h>

#include <algorithm>

#include "platform/utf8_text.hpp"

namespace tessarin::assist {
namespace {

bool is_removed(char32_t c) {
    if (c < 0x20) return c != '\t' && c != '\n';
    if (c >= 0x7F && c <= 0x9F) return true;
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

/// True when the last bytes of `out` are one whole multi-byte character that
/// ends in its last byte.
bool ends_in_character(std::string_view out) {
    for (std::size_t len = 2; len <= 4 && len <= out.size(); ++len) {
        if (platform::utf8_sequence_length(out, out.size() - len) == len) return true;
    }
    return false;
}

}  // namespace

std::string terminal_safe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // Printable ASCII is never removed and joins nothing: copied a run at a time.
        std::size_t run = i;
        while (run < text.size() && text[run] >= 0x20 && text[run] < 0x7F) ++run;
        if (run > i) {
            out.append(text, i, run - i);
            i = run;
            continue;
        }
        std::size_t next = i;
        const auto c = platform::decode_utf8(text, next);
        if (!c) {
            // Not UTF-8: kept, as it cannot form a character where it stands. Where a
            // removed character stood between it and a lone lead byte, the two would
            // join into one (a C1 control, a bidi override), so then it goes too.
            out += text[i];
            if (ends_in_character(out)) out.pop_back();
            ++i;
            continue;
        }
        if (!is_removed(*c)) out.append(text, i, next - i);
        i = next;
    }
    return out;
}

namespace {

bool is_name_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::string fill_template(std::string_view templ, std::span<const TemplateArg> args) {
    std::string out;
    out.reserve(templ.size() + 16);
    std::size_t pos = 0;
    while (pos < templ.size()) {
        const std::size_t open = templ.find("{{", pos);
        if (open == std::string_view::npos) break;
        out.append(templ, pos, open - pos);
        const std::size_t close = templ.find("}}", open + 2);
        const std::string_view name =
            close == std::string_view::npos ? std::string_view{} : templ.substr(open + 2, close - open - 2);
        bool valid = !name.empty();
        for (char c : name) valid = valid && is_name_byte(c);
        if (!valid) {
            // Not a placeholder: keep the braces and look again just after them.
            out += "{{";
            pos = open + 2;
            continue;
        }
        const TemplateArg* found = nullptr;
        for (const auto& a : args) {
            if (a.name == name) {
                found = &a;
                break;
            }
        }
        if (found != nullptr) {
            out += found->value;
        } else {
            out.append(templ, open, close + 2 - open);
        }
        pos = close + 2;
    }
    if (pos < templ.size()) out.append(templ, pos);
    return out;
}

std::string secret_mask(std::string_view secret) {
    std::string mask(secret.size() >= SECRET_MASK_SHOWN ? secret.substr(0, SECRET_MASK_SHOWN) : std::string_view());
    mask += "\u2026";
    return mask;
}

namespace {

/// The end of an occurrence of `secret` that starts at `at`, with characters
/// that `terminal_safe` removes allowed between its characters; npos when
/// none starts there.
std::size_t occurrence_end(std::string_view text, std::size_t at, std::string_view secret) {
    std::size_t i = at;
    for (std::size_t k = 0; k < secret.size(); ++k) {
        while (k > 0 && i < text.size()) {
            std::size_t next = i;
            const auto c = platform::decode_utf8(text, next);
            if (!c || !is_removed(*c)) break;
            i = next;
        }
        if (i >= text.size() || text[i] != secret[k]) return std::string_view::npos;
        ++i;
    }
    return i;
}

}  // namespace

std::string mask_secret(std::string_view text, std::string_view secret) {
    if (secret.empty()) return std::string(text);
    const std::string mask = secret_mask(secret);
    std::string out;
    std::size_t copied = 0;
    std::size_t pos = 0;
    while (true) {
        const auto at = text.find(secret.front(), pos);
        if (at == std::string_view::npos) break;
        const auto end = occurrence_end(text, at, secret);
        if (end == std::string_view::npos) {
            pos = at + 1;
            continue;
        }
        out.append(text.substr(copied, at - copied));
        out.append(mask);
        copied = pos = end;
    }
    out.append(text.substr(copied));
    return out;
}

std::string mask_secret_at_cut(std::string_view text, std::string_view secret) {
    std::string out = mask_secret(text, secret);
    if (secret.empty()) return out;
    const std::size_t shown = secret.size() >= SECRET_MASK_SHOWN ? SECRET_MASK_SHOWN : 0;
    // The longest tail that starts the secret (a whole one is masked already).
    for (std::size_t n = std::min(out.size(), secret.size() - 1); n > shown; --n) {
        if (std::string_view(out).substr(out.size() - n) == secret.substr(0, n)) {
            out.resize(out.size() - n);
            out += secret_mask(secret);
            break;
        }
    }
    return out;
}

bool contains_text(std::string_view haystack, std::string_view needle) {
    if (needle.empty()) return true;
    if (needle.size() > haystack.size()) return false;
    // glibc's memmem is linear in the worst case (two-way search).
    return memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
}

}  // namespace tessarin::assist
