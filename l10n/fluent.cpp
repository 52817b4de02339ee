/*
 * Turns Fluent source into patterns and patterns into text. `Parser` is a recursive descent over
 * one string with a single position: a message reads a pattern, a pattern reads placeables, and a
 * select placeable reads variants that hold patterns again. Any syntax error is thrown as
 * `ParseFailure` and ends the current entry, not the whole resource. Multi-line patterns are first
 * collected as raw pieces and then dedented, because the common indentation is known only after
 * the last line. `format_pattern` walks the finished elements and recurses into the chosen variant
 * of a select.
 */
#include "l10n/fluent.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "l10n/plain_symbols.hpp"

namespace tessarin::l10n::fluent {
namespace {

/// A number as messages show it: the shortest decimal form that reads back
/// the same, without exponent or grouping ("2", "2.5", "0.0000001").
void append_number(std::string& out, double value) {
    char buf[400];  // the longest fixed form of a double has 309 integer digits
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (r.ec == std::errc{}) out.append(buf, r.ptr);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Thrown from any depth of the parser and caught in `one_message` and `resource`, so it does not
// reach their callers.
struct ParseFailure {};

/// One element of a pattern before dedentation: text, a placeable, or the
/// line break and indentation in front of a continuation line.
struct RawElement {
    enum class Kind { text, indent, placeable };
    Kind kind;
    // For an indent this is the line ends followed by the spaces, an order `dedent` relies on when
    // it cuts from the end.
    std::string text;
    Element placeable;
};

class Parser {
public:
    explicit Parser(std::string_view source, std::size_t at = 0) : s_(source), i_(at) {}

    std::optional<Message> one_message() {
        try {
            return message();
        } catch (const ParseFailure&) {
            return std::nullopt;
        }
    }

    std::vector<Message> resource() {
        std::vector<Message> messages;
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (c == '\n') {
                ++i_;
            } else if (c == '#') {
                skip_line();
            } else if (is_id_start(c)) {
                const std::size_t start = i_;
                try {
                    messages.push_back(message());
                } catch (const ParseFailure&) {
                    // Going back to the entry's first line matters: the failure may lie several
                    // lines further on, and a good message may start in between.
                    i_ = start;
                    skip_junk();
                }
            } else {
                skip_junk();
            }
        }
        return messages;
    }

private:
    // Reading past the end gives '\0', which lets the scanning loops stop without a bounds check.
    // A NUL in the source looks the same, so code that must tell them apart asks `eof`.
    char cur() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    char at(std::size_t j) const { return j < s_.size() ? s_[j] : '\0'; }
    bool eof() const { return i_ >= s_.size(); }

    void skip_line() {
        while (!eof() && s_[i_] != '\n') ++i_;
        if (!eof()) ++i_;
    }

    /// Skips the rest of a broken entry: up to the next line that can start
    /// an entry (an identifier, a comment or a term).
    void skip_junk() {
        // The current line is dropped without a test, which guarantees progress when the broken
        // entry itself starts with an identifier.
        skip_line();
        while (!eof()) {
            const char c = s_[i_];
            if (is_id_start(c) || c == '#' || c == '-') return;
            skip_line();
        }
    }

    // Returns how many spaces were skipped, which `pattern` uses as the indentation of a line.
    // Tabs do not count as blanks.
    std::size_t skip_blank_inline() {
        const std::size_t start = i_;
        while (cur() == ' ') ++i_;
        return i_ - start;
    }

    /// Skips spaces and line ends.
    void skip_blank() {
        while (cur() == ' ' || cur() == '\n') ++i_;
    }

    void expect(char c) {
        if (cur() != c) throw ParseFailure{};
        ++i_;
    }

    std::string_view identifier() {
        if (!is_id_start(cur())) throw ParseFailure{};
        const std::size_t start = i_;
        while (is_id_char(cur())) ++i_;
        return s_.substr(start, i_ - start);
    }

    Message message() {
        Message m;
        m.id = identifier();
        skip_blank_inline();
        expect('=');
        auto value = maybe_pattern();
        if (!value) throw ParseFailure{};  // a message without a value
        // A pattern stops in front of the line end that closes it, so that line end is consumed
        // here; the last message may lack one.
        if (!eof()) expect('\n');
        m.value = std::move(*value);
        return m;
    }

    /// Counts the line ends of the blank lines starting at `j` (which holds a
    /// line end) and returns the position after them.
    std::size_t peek_blank_block(std::size_t j, std::size_t& line_ends) const {
        line_ends = 0;
        for (;;) {
            std::size_t k = j;
            while (at(k) == ' ') ++k;
            if (k < s_.size() && s_[k] == '\n') {
                ++line_ends;
                j = k + 1;
            } else {
                // This is the start of the first line that is not blank, before its indentation,
                // so the caller can still measure the indent.
                return j;
            }
        }
    }

    /// Whether the line at `j` continues the current pattern.
    bool is_continuation(std::size_t j) const {
        std::size_t k = j;
        while (at(k) == ' ') ++k;
        const char c = at(k);
        // An opening brace continues the pattern even in the first column; other text needs at
        // least one space of indentation.
        if (c == '{') return true;
        if (k == j || k >= s_.size()) return false;
        // These characters end a pattern when they open a line: '[' and '*' start the next variant
        // and '}' closes the select around it.
        return c != '}' && c != '.' && c != '[' && c != '*';
    }

    // Reads a value that starts on the current line, as in "a = Hi", or on an indented line below
    // it, as in "a =" followed by "    Hi". Returns none when neither is there; blank lines before
    // a value that starts below are dropped.
    std::optional<Pattern> maybe_pattern() {
        skip_blank_inline();
        if (!eof() && cur() != '\n') return pattern(false);
        if (eof()) return std::nullopt;
        std::size_t line_ends = 0;
        const std::size_t next = peek_blank_block(i_, line_ends);
        if (!is_continuation(next)) return std::nullopt;
        i_ = next;
        return pattern(true);
    }

    Pattern pattern(bool block) {
        std::vector<RawElement> raw;
        // The smallest indentation of the continuation lines. Text that starts right after "=" or
        // "]" has none to measure and does not take part. With later lines indented by 4 and 6
        // spaces this ends as 4, and the second of them keeps 2 spaces.
        std::size_t common = std::numeric_limits<std::size_t>::max();
        if (block) {
            const std::size_t indent = skip_blank_inline();
            raw.push_back({RawElement::Kind::indent, std::string(indent, ' '), {}});
            common = indent;
        }
        while (!eof()) {
            const char c = cur();
            if (c == '\n') {
                std::size_t line_ends = 0;
                const std::size_t next = peek_blank_block(i_, line_ends);
                // The position stays on the line end, where `message` expects it and where
                // `select_variants` skips it as a blank.
                if (!is_continuation(next)) break;
                i_ = next;
                const std::size_t indent = skip_blank_inline();
                common = std::min(common, indent);
                raw.push_back({RawElement::Kind::indent, std::string(line_ends, '\n') + std::string(indent, ' '), {}});
            } else if (c == '{') {
                ++i_;
                raw.push_back({RawElement::Kind::placeable, {}, placeable()});
            } else if (c == '}') {
                // A bare closing brace is not text. The brace that ends a select must therefore
                // stand on a later line than the last variant's text.
                throw ParseFailure{};
            } else {
                const std::size_t start = i_;
                while (!eof() && cur() != '{' && cur() != '}' && cur() != '\n') ++i_;
                raw.push_back({RawElement::Kind::text, std::string(s_.substr(start, i_ - start)), {}});
            }
        }
        return dedent(std::move(raw), common);
    }

    // Cuts the common indentation and joins neighbouring texts, so text, line breaks and string
    // literals in a row become one element.
    static Pattern dedent(std::vector<RawElement> raw, std::size_t common) {
        Pattern out;
        auto append_text = [&out](std::string text) {
            if (!out.empty() && out.back().kind == Element::Kind::text) {
                out.back().text += text;
            } else {
                Element e;
                e.text = std::move(text);
                out.push_back(std::move(e));
            }
        };
        for (auto& e : raw) {
            switch (e.kind) {
                case RawElement::Kind::placeable:
                    if (e.placeable.kind == Element::Kind::text) {
                        append_text(std::move(e.placeable.text));  // a string literal
                    } else {
                        out.push_back(std::move(e.placeable));
                    }
                    break;
                case RawElement::Kind::indent:
                    // Cutting from the end removes spaces and leaves the line ends in front. With
                    // a common indent of 4, a line break and 6 spaces become a line break and 2
                    // spaces.
                    e.text.resize(e.text.size() - std::min(common, e.text.size()));
                    if (!e.text.empty()) append_text(std::move(e.text));
                    break;
                case RawElement::Kind::text:
                    append_text(std::move(e.text));
                    break;
            }
        }
        // Trailing blanks and line ends of the last text are not part of the value.
        if (!out.empty() && out.back().kind == Element::Kind::text && !raw.empty() &&
            raw.back().kind != RawElement::Kind::placeable) {
            auto& t = out.back().text;
            while (!t.empty() && (t.back() == ' ' || t.back() == '\n')) t.pop_back();
            // The single space after "{ $n } " is trimmed to nothing, and its element goes too. A
            // pattern that ends in a placeable is not trimmed, which lets a literal such as {" "}
            // keep a final blank.
            if (t.empty()) out.pop_back();
        }
        return out;
    }

    std::string string_literal() {
        expect('"');
        std::string text;
        for (;;) {
            const char c = cur();
            // Tested before the position moves on, so a literal that is not closed on its own line
            // fails.
            if (eof() || c == '\n') throw ParseFailure{};
            ++i_;
            if (c == '"') return text;
            if (c == '\\') {
                const char e = cur();
                if (e != '\\' && e != '"') throw ParseFailure{};  // \u escapes are not used
                text.push_back(e);
                ++i_;
            } else {
                text.push_back(c);
            }
        }
    }

    // Accepts an optional minus, digits and an optional fraction. There is no exponent: in the key
    // "[1e5]" reading stops at "e", and the missing "]" then fails the entry.
    double number_literal() {
        const std::size_t start = i_;
        if (cur() == '-') ++i_;
        if (!is_digit(cur())) throw ParseFailure{};
        while (is_digit(cur())) ++i_;
        if (cur() == '.') {
            ++i_;
            if (!is_digit(cur())) throw ParseFailure{};
            while (is_digit(cur())) ++i_;
        }
        double value = 0;
        const auto* first = s_.data() + start;
        const auto* last = s_.data() + i_;
        if (std::from_chars(first, last, value).ptr != last) throw ParseFailure{};
        return value;
    }

    /// After the opening brace.
    Element placeable() {
        skip_blank();
        Element e;
        if (cur() == '$') {
            ++i_;
            e.kind = Element::Kind::variable;
            e.text = std::string(identifier());
        } else if (cur() == '"') {
            e.kind = Element::Kind::text;
            e.text = string_literal();
        } else {
            throw ParseFailure{};  // number literals, references and functions are not used
        }
        skip_blank();
        if (cur() == '-' && at(i_ + 1) == '>') {
            // A string literal cannot be a selector; only a variable has a value to choose by.
            if (e.kind != Element::Kind::variable) throw ParseFailure{};
            i_ += 2;
            // `text` still holds the variable's name, which `format_pattern` looks up to choose a
            // variant.
            e.kind = Element::Kind::select;
            select_variants(e);
            skip_blank();
        }
        expect('}');
        return e;
    }

    // Reads the variants after "->", which must start on a new line, and stops at the first thing
    // that is not a variant, leaving the closing brace to `placeable`.
    void select_variants(Element& e) {
        skip_blank_inline();
        if (cur() != '\n') throw ParseFailure{};
        bool have_default = false;
        for (;;) {
            skip_blank();
            bool is_default = false;
            if (cur() == '*') {
                is_default = true;
                ++i_;
            }
            if (cur() != '[') {
                if (is_default) throw ParseFailure{};
                break;
            }
            ++i_;
            skip_blank();
            Variant v;
            if (is_digit(cur()) || cur() == '-') {
                v.key = number_literal();
            } else {
                v.key = std::string(identifier());
            }
            skip_blank();
            expect(']');
            auto value = maybe_pattern();
            if (!value) throw ParseFailure{};
            v.pattern = std::move(*value);
            if (is_default) {
                if (have_default) throw ParseFailure{};
                have_default = true;
                // Taken before the variant is appended, so the size is the index it is about to
                // get: for "[one]" followed by "*[other]" it is 1.
                e.default_variant = e.variants.size();
            }
            e.variants.push_back(std::move(v));
        }
        // Exactly one default is required, so `choose_variant` can index `default_variant` without
        // a check.
        if (!have_default) throw ParseFailure{};
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

// The first matching variant in source order wins. With the keys 0, one and *other, the number 0
// takes the exact key, 1 takes "one" and 5 takes "other". An exact key placed after a matching
// plural name is not reached. A text argument matches identifier keys only.
const Variant& choose_variant(const Element& select, const std::optional<Value>& selector) {
    if (selector) {
        for (const auto& v : select.variants) {
            if (const auto* number = std::get_if<double>(&v.key)) {
                if (selector->is_number && selector->number == *number) return v;
            } else {
                const auto& name = std::get<std::string>(v.key);
                if (selector->is_number) {
                    // English cardinal plural rules: "one" for 1, "other" for the rest.
                    if (name == (selector->number == 1.0 ? "one" : "other")) return v;
                } else if (name == selector->text) {
                    return v;
                }
            }
        }
    }
    // Reached when the argument is missing or no key matches it.
    return select.variants[select.default_variant];
}

}  // namespace

std::vector<Message> parse_resource(std::string_view source) { return Parser(source).resource(); }

std::vector<MessageStart> message_starts(std::string_view source) {
    std::vector<MessageStart> starts;
    for_each_message_start(source, [&](std::string_view id, std::size_t offset) { starts.push_back({id, offset}); });
    return starts;
}

// The parser gets the whole source and starts at `offset`, so the id still points into the
// resource. Whatever follows the message is left unread.
std::optional<Message> parse_message_at(std::string_view source, std::size_t offset) {
    return Parser(source, offset).one_message();
}

void format_pattern(const Pattern& pattern, const ArgLookup& args, std::string& out) {
    for (const auto& e : pattern) {
        switch (e.kind) {
            case Element::Kind::text:
                // Only the pattern's own text goes through the symbol replacement; argument values
                // are appended unchanged.
                if (ascii_symbols()) {
                    append_ascii_symbols(out, e.text);
                } else {
                    out += e.text;
                }
                break;
            case Element::Kind::variable:
                if (auto value = args(e.text)) {
                    if (value->is_number) {
                        append_number(out, value->number);
                    } else {
                        out += value->text;
                    }
                } else {
                    out += "{$";
                    out += e.text;
                    out += '}';
                }
                break;
            case Element::Kind::select:
                // A missing selector gives the default variant here, not "{$name}". The variant is
                // formatted with the same arguments, so it may show the selector or use other
                // variables.
                format_pattern(choose_variant(e, args(e.text)).pattern, args, out);
                break;
        }
    }
}

}  // namespace tessarin::l10n::fluent
